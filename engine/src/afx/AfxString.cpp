/*
 * Converts between the engine's UTF-16 strings and the UTF-8 bytes the file system sees. Bytes
 * that are not UTF-8 travel as lone low surrogates, so a path survives the trip both ways.
 * PathToNative checks its own result by converting it back with PathFromNative. Both rest on the
 * local encoders and on the strict decoder DecodeUtf8, which ToShownUtf8 also uses to pick the
 * bytes it escapes for display. FormatString is the small %s substitution the engine's texts use.
 */
#include "afx/AfxString.h"

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes; U+00E9 is below 0x800, so it gives 0xC0|(0xE9>>6)
// = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A code point from U+10000 up becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
void AppendUtf16(CStringW& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// Length of the well-formed UTF-8 sequence at `text[i]`, with its code point
// in `cp`; 0 when the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF
    // and encoded surrogates, so each accepted sequence is the only spelling of its code point.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

constexpr char16_t kEscapeBase = 0xDC00; // + a byte 0x80..0xFF

} // namespace

BOOL PathToNative(std::u16string_view path, std::string& out) {
    out.clear();
    out.reserve(path.size());
    // The tests run in this order because the escapes U+DC80 to U+DCFF lie inside the
    // low-surrogate range: a high surrogate followed by a low one is a pair first, a lone unit in
    // the escape range is a raw byte, and any other surrogate fails.
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (path[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            out += static_cast<char>(unit - kEscapeBase);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return FALSE;
        } else {
            AppendUtf8(out, unit);
        }
    }
    // Escaped bytes that happen to form UTF-8 would name the file that the
    // plain characters name.
    return PathFromNative(out) == path;
}

std::string ToNative(std::u16string_view text) {
    std::string out;
    // On failure `out` holds the bytes before the surrogate that stopped it.
    static_cast<void>(PathToNative(text, out));
    return out;
}

std::string ToShownUtf8(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (const std::size_t n = DecodeUtf8(bytes, i, cp)) {
            shown.append(bytes.substr(i, n));
            i += n;
        } else {
            // A byte that starts no well-formed sequence is shown as \xHH and decoding resumes at
            // the next byte, so a lone 0xFF shows as \xFF.
            const auto b = static_cast<unsigned char>(bytes[i++]);
            shown += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        }
    }
    return shown;
}

CStringW PathFromNative(std::string_view native) {
    CStringW out;
    out.reserve(native.size());
    for (std::size_t i = 0; i < native.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(native, i, cp);
        // Only bytes of 0x80 or more can fail to decode, so escapes stay within U+DC80 to U+DCFF;
        // 0xFF becomes U+DCFF.
        if (length == 0) {
            out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(native[i]));
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += length;
        }
    }
    return out;
}

CStringW FormatString(std::u16string_view format, std::initializer_list<std::u16string_view> args) {
    CStringW out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" as the last unit, or before anything but s or %, falls through and is copied; "%s"
        // with no arguments left appends nothing.
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
