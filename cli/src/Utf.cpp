#include "Utf.h"

#include <sys/stat.h>

namespace vorn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kEscapeBase = 0xDC00; // + an undecodable byte 0x80..0xFF
constexpr char kHex[] = "0123456789ABCDEF";

// C0, DEL and C1: the code points a terminal may act on instead of showing.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void AppendByteEscape(std::string& out, unsigned byte) {
    out += "\\x";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at `text[i]`, with its code point in `cp`; 0 when the
// bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte))
            return 0;
        cp = (cp << 6) | (byte & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::u16string PathToUtf16(std::string_view path) {
    std::u16string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(path, i, cp);
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            AppendByteEscape(out, unit - kEscapeBase);
            continue;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            cp = kReplacement;
        }
        static constexpr std::string_view kNamed = "abtnvfr"; // for 0x07 to 0x0D
        if (cp == '\\') {
            out += "\\\\";
        } else if (cp >= 0x07 && cp <= 0x0D) {
            out += '\\';
            out += kNamed[cp - 0x07];
        } else if (IsControl(cp)) {
            std::string encoded;
            AppendUtf8(encoded, cp);
            for (const char c : encoded)
                AppendByteEscape(out, static_cast<unsigned char>(c));
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

std::string DisplayPath(std::string_view path) {
    return Utf16ToUtf8(PathToUtf16(path));
}

std::string EngineForm(std::string_view bytes) {
    std::string form;
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t n = DecodeUtf8(bytes, i, cp)) {
            form.append(bytes.substr(i, n));
            i += n;
        } else {
            AppendByteEscape(form, static_cast<unsigned char>(bytes[i++]));
        }
    }
    return form;
}

std::string DisplayText(std::string_view text, std::span<const std::string> names) {
    std::string out;
    const auto showLines = [&out](std::string_view lines) {
        for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos;
             lines.remove_prefix(end + 1))
            out += DisplayPath(lines.substr(0, end)) + "\n";
        out += DisplayPath(lines);
    };
    std::size_t shown = 0; // the text before this is in `out`
    for (std::size_t i = 0; i < text.size();) {
        // The longest name at `i`, as given or in the engine's form of it (its
        // bytes that are not UTF-8 as \xHH).
        std::size_t length = 0;
        const std::string* name = nullptr;
        for (const std::string& candidate : names)
            for (const std::string& form : {candidate, EngineForm(candidate)})
                if (form.size() > length && text.substr(i).starts_with(form))
                    length = form.size(), name = &candidate;
        if (!name) {
            ++i;
            continue;
        }
        showLines(text.substr(shown, i - shown));
        out += DisplayPath(*name);
        i += length;
        shown = i;
    }
    showLines(text.substr(shown));
    return out;
}

std::string JsonString(std::string_view bytes) {
    static constexpr char kLowerHex[] = "0123456789abcdef";
    std::string json = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            json += "\\udc";
            json.push_back(kLowerHex[byte >> 4]);
            json.push_back(kLowerHex[byte & 0xF]);
            ++i;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            json += '\\';
            json += static_cast<char>(cp);
        } else if (IsControl(cp)) {
            json += "\\u00";
            json.push_back(kLowerHex[cp >> 4]);
            json.push_back(kLowerHex[cp & 0xF]);
        } else {
            json.append(bytes.substr(i, length));
        }
        i += length;
    }
    return json + "\"";
}

std::string Quoted(std::string_view path) {
    return "'" + DisplayPath(path) + "'";
}

const char* KindOf(unsigned mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

} // namespace vorn
