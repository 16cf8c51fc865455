#include "RescueMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>

#include "afx/AfxException.h"

namespace {

// A map file larger than this is not a map.
constexpr std::size_t MAX_MAP_FILE_SIZE = 64u << 20;

bool IsBlockStatus(char c) {
    return std::strchr("?*/-+", c) != nullptr && c != '\0';
}
bool IsCurrentStatus(char c) {
    return std::strchr("?*/-FG+", c) != nullptr && c != '\0';
}

// The greatest position GNU ddrescue knows: numbers above it read as it,
// and a block that would end past it ends there.
constexpr ULONGLONG MAX_POSITION = 0x7FFFFFFFFFFFFFFFull;
// GNU ddrescue reads only this many characters of a line, after the white
// space that begins it; the rest of the line is lost.
constexpr std::size_t MAX_LINE_LENGTH = 127;

// The comment line that names the datafile a map was written for; GNU
// ddrescue reads past it as past any comment.
constexpr std::string_view IDENTITY_PREFIX = "# Source datafile: ";

// White space as the C locale has it.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What GNU ddrescue reads of one line of a mapfile: the line without a
// comment ('#' to the end of the line, wherever it starts) and without the
// white space that begins it, cut to MAX_LINE_LENGTH characters. Empty for
// a blank or comment line.
std::string_view Significant(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::size_t first = 0;
    while (first < line.size() && IsSpace(line[first]))
        ++first;
    return line.substr(first, MAX_LINE_LENGTH);
}

// A line read field by field as C's sscanf reads it: each field may follow
// white space and ends where its characters do, so that a field may run
// into the next one and text after the last field is ignored. A NUL ends
// the line.
class CFieldScanner {
public:
    explicit CFieldScanner(std::string_view line) : m_line(line.substr(0, line.find('\0'))) {}

    // A number in any C base: an optional sign, then "0x" hexadecimal (no
    // digit after the "0x" reads as 0), a leading "0" octal or decimal,
    // up to the first character that is not a digit of that base. Negative
    // numbers other than 0 are refused; values above MAX_POSITION read as
    // MAX_POSITION.
    bool Position(ULONGLONG& value) {
        bool negative = false;
        ULONGLONG magnitude = 0;
        if (!Number(0, negative, magnitude) || (negative && magnitude != 0))
            return false;
        value = magnitude;
        return true;
    }

    // A decimal number with an optional sign as a C int of 32 bits gets it
    // on 64-bit Linux: the value, saturated to a 64-bit long, keeps its low
    // 32 bits (so 4294967297 reads as 1 and 2147483648 as a negative).
    bool Int(int& value) {
        bool negative = false;
        ULONGLONG magnitude = 0;
        if (!Number(10, negative, magnitude))
            return false;
        const std::int64_t asLong = !negative ? static_cast<std::int64_t>(magnitude)
                                    : magnitude > MAX_POSITION
                                        ? INT64_MIN
                                        : -static_cast<std::int64_t>(magnitude);
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(asLong));
        return true;
    }

    // The next character that is not white space.
    bool Char(char& c) {
        SkipSpace();
        if (m_at == m_line.size())
            return false;
        c = m_line[m_at++];
        return true;
    }

private:
    void SkipSpace() {
        while (m_at < m_line.size() && IsSpace(m_line[m_at]))
            ++m_at;
    }

    char Peek(std::size_t ahead = 0) const {
        return m_at + ahead < m_line.size() ? m_line[m_at + ahead] : '\0';
    }

    static int Digit(char c, int base) {
        int d = base;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        return d < base ? d : -1;
    }

    // `base` 0 picks the base from the prefix. The magnitude saturates
    // just above MAX_POSITION.
    bool Number(int base, bool& negative, ULONGLONG& magnitude) {
        SkipSpace();
        negative = Peek() == '-';
        if (Peek() == '-' || Peek() == '+')
            ++m_at;
        if (Digit(Peek(), 10) < 0)
            return false;
        if (base == 0 && Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            base = 16;
            m_at += 2;
        } else if (base == 0) {
            base = Peek() == '0' ? 8 : 10;
        }
        magnitude = 0;
        for (int d; (d = Digit(Peek(), base)) >= 0; ++m_at)
            magnitude =
                magnitude > (MAX_POSITION + 1 - d) / base ? MAX_POSITION + 1 : magnitude * base + d;
        if (!negative && magnitude > MAX_POSITION)
            magnitude = MAX_POSITION;
        return true;
    }

    std::string_view m_line;
    std::size_t m_at = 0;
};

std::string Hex(ULONGLONG value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08" PRIX64, static_cast<std::uint64_t>(value));
    return text;
}

std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (t != static_cast<std::time_t>(-1) && localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string ErrorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

CRescueMap::CRescueMap(ULONGLONG nSize) : m_nSize(nSize) {
    if (nSize != 0)
        Insert({0, nSize, NON_TRIED});
}

int CRescueMap::StatusIndex(char cStatus) {
    switch (cStatus) {
    case NON_TRIED:
        return 0;
    case NON_TRIMMED:
        return 1;
    case NON_SCRAPED:
        return 2;
    case BAD_SECTOR:
        return 3;
    default:
        return 4;
    }
}

void CRescueMap::Insert(const Block& block) {
    m_blocks.emplace(block.nPos, block);
    m_aBytes[StatusIndex(block.cStatus)] += block.nSize;
    ++m_aBlocks[StatusIndex(block.cStatus)];
}

void CRescueMap::Erase(std::map<ULONGLONG, Block>::iterator it) {
    m_aBytes[StatusIndex(it->second.cStatus)] -= it->second.nSize;
    --m_aBlocks[StatusIndex(it->second.cStatus)];
    m_blocks.erase(it);
}

void CRescueMap::SplitAt(ULONGLONG nPos) {
    auto it = m_blocks.upper_bound(nPos);
    if (it == m_blocks.begin())
        return;
    --it;
    const Block b = it->second;
    if (b.nPos == nPos || b.nPos + b.nSize <= nPos)
        return;
    Erase(it);
    Insert({b.nPos, nPos - b.nPos, b.cStatus});
    Insert({nPos, b.nPos + b.nSize - nPos, b.cStatus});
}

BOOL CRescueMap::Parse(const std::string& text, std::string& strError) {
    // A map is read as GNU ddrescue reads one: what it takes is taken and
    // what it refuses is refused. A file with no status line is an empty
    // map. Blocks of no size (only at position 0) hold nothing and are
    // dropped; the bytes before the first block are non-tried, so that the
    // blocks kept start at 0.
    int lineNumber = 0;
    bool haveStatus = false;
    ULONGLONG currentPos = 0;
    char currentStatus = NON_TRIED;
    int pass = 1;
    bool haveBlock = false;
    ULONGLONG end = 0;
    std::vector<Block> blocks;
    auto fail = [&](const std::string& why) {
        strError = "line " + std::to_string(lineNumber) + ": " + why;
        return FALSE;
    };
    auto append = [&](const Block& block) {
        // Same-status neighbours are one block here.
        if (!blocks.empty() && blocks.back().cStatus == block.cStatus)
            blocks.back().nSize += block.nSize;
        else
            blocks.push_back(block);
    };
    std::string identity;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t newline = std::min(text.find('\n', at), text.size());
        const std::string_view raw = std::string_view(text).substr(at, newline - at);
        if (raw.starts_with(IDENTITY_PREFIX)) {
            identity = raw.substr(IDENTITY_PREFIX.size());
            while (!identity.empty() && IsSpace(identity.back()))
                identity.pop_back();
        }
        const std::string_view line = Significant(raw);
        at = newline + 1;
        ++lineNumber;
        if (line.empty())
            continue;
        CFieldScanner fields(line);
        if (!haveStatus) {
            if (!fields.Position(currentPos) || !fields.Char(currentStatus) ||
                !IsCurrentStatus(currentStatus))
                return fail("not a status line \"pos status [pass]\"");
            if (fields.Int(pass) && pass < 1)
                return fail("a pass below 1");
            haveStatus = true;
            continue;
        }
        Block block{};
        if (!fields.Position(block.nPos) || !fields.Position(block.nSize) ||
            !fields.Char(block.cStatus) || !IsBlockStatus(block.cStatus))
            return fail("not a block line \"pos size status\"");
        if (block.nSize == 0 && block.nPos != 0)
            return fail("a block of no size");
        block.nSize = std::min(block.nSize, MAX_POSITION - block.nPos);
        if (haveBlock && block.nPos != end)
            return fail(block.nPos < end ? "the block overlaps the one before it"
                                         : "a gap before the block");
        haveBlock = true;
        end = block.nPos + block.nSize;
        if (block.nSize == 0)
            continue;
        if (blocks.empty() && block.nPos != 0)
            append({0, block.nPos, NON_TRIED});
        append(block);
    }
    CRescueMap parsed;
    for (const Block& block : blocks)
        parsed.Insert(block);
    parsed.m_nSize = blocks.empty() ? 0 : blocks.back().nPos + blocks.back().nSize;
    parsed.m_nCurrentPos = currentPos;
    parsed.m_cCurrentStatus = currentStatus;
    parsed.m_nPass = pass;
    parsed.m_strIdentity = std::move(identity);
    *this = std::move(parsed);
    return TRUE;
}

std::string CRescueMap::Format(const std::string& strTool) const {
    // A finished map says so on its status line, as ddrescue's do.
    const bool done = BytesWith(FINISHED) + BytesWith(BAD_SECTOR) == m_nSize;
    std::string text = "# Mapfile. Created by " + strTool + "\n";
    text += "# Current time: " + Now() + "\n";
    if (!m_strIdentity.empty())
        text += std::string(IDENTITY_PREFIX) + m_strIdentity + "\n";
    if (done)
        text += "# Finished\n";
    text += "# current_pos  current_status  current_pass\n";
    text += Hex(m_nCurrentPos) + "     " + (done ? FINISHED : m_cCurrentStatus) +
            "               " + std::to_string(m_nPass) + "\n";
    text += "#      pos        size  status\n";
    for (const auto& [pos, b] : m_blocks)
        text += Hex(b.nPos) + "  " + Hex(b.nSize) + "  " + b.cStatus + "\n";
    return text;
}

void CRescueMap::Mark(ULONGLONG nPos, ULONGLONG nSize, char cStatus) {
    if (nPos >= m_nSize || nSize == 0)
        return;
    const ULONGLONG end = nSize > m_nSize - nPos ? m_nSize : nPos + nSize;
    try {
        SplitAt(nPos);
        SplitAt(end);
        auto it = m_blocks.lower_bound(nPos);
        while (it != m_blocks.end() && it->first < end)
            Erase(it++);
        ULONGLONG start = nPos;
        ULONGLONG stop = end;
        // Merge with same-status neighbours.
        auto next = m_blocks.find(end);
        if (next != m_blocks.end() && next->second.cStatus == cStatus) {
            stop += next->second.nSize;
            Erase(next);
        }
        auto prev = m_blocks.lower_bound(nPos);
        if (prev != m_blocks.begin()) {
            --prev;
            if (prev->second.cStatus == cStatus) {
                start = prev->second.nPos;
                Erase(prev);
            }
        }
        Insert({start, stop - start, cStatus});
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

std::vector<CRescueMap::Block> CRescueMap::GetBlocks() const {
    std::vector<Block> blocks;
    blocks.reserve(m_blocks.size());
    for (const auto& [pos, b] : m_blocks)
        blocks.push_back(b);
    return blocks;
}

std::optional<CRescueMap::Block> CRescueMap::BlockAt(ULONGLONG nPos) const {
    auto it = m_blocks.upper_bound(nPos);
    if (it == m_blocks.begin())
        return std::nullopt;
    --it;
    if (nPos >= it->second.nPos + it->second.nSize)
        return std::nullopt;
    return it->second;
}

std::optional<CRescueMap::Block> CRescueMap::NextWith(char cStatus, ULONGLONG nFrom) const {
    auto it = m_blocks.upper_bound(nFrom);
    if (it != m_blocks.begin())
        --it;
    for (; it != m_blocks.end(); ++it) {
        const Block& b = it->second;
        if (b.cStatus != cStatus || b.nPos + b.nSize <= nFrom)
            continue;
        const ULONGLONG start = std::max(b.nPos, nFrom);
        return Block{start, b.nPos + b.nSize - start, cStatus};
    }
    return std::nullopt;
}

BOOL CRescueMap::AnyWith(ULONGLONG nPos, ULONGLONG nSize, char cStatus) const {
    auto it = m_blocks.upper_bound(nPos);
    if (it != m_blocks.begin())
        --it;
    for (; it != m_blocks.end() && it->first < nPos + nSize; ++it)
        if (it->second.cStatus == cStatus && it->first + it->second.nSize > nPos)
            return TRUE;
    return FALSE;
}

BOOL CRescueMap::AllWith(ULONGLONG nPos, ULONGLONG nSize, char cStatus) const {
    const std::optional<Block> b = BlockAt(nPos);
    return b && b->cStatus == cStatus && b->nPos + b->nSize >= nPos + nSize;
}

ULONGLONG CRescueMap::BytesWith(char cStatus) const {
    return IsBlockStatus(cStatus) ? m_aBytes[StatusIndex(cStatus)] : 0;
}

ULONGLONG CRescueMap::BlocksWith(char cStatus) const {
    return IsBlockStatus(cStatus) ? m_aBlocks[StatusIndex(cStatus)] : 0;
}

ULONGLONG CRescueMap::TriedEnd() const {
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        if (it->second.cStatus != NON_TRIED)
            return it->second.nPos + it->second.nSize;
    return 0;
}

BOOL ReadMapFile(const std::string& path, std::string& text, BOOL& bMissing,
                 std::string& strError) {
    bMissing = FALSE;
    // Opening a device can act on it (a tape rewinds): the path is looked
    // at before it is opened. What is opened is looked at again, for the
    // path may have been replaced in between; O_NONBLOCK keeps a FIFO put
    // there from blocking the open.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        bMissing = errno == ENOENT;
        strError = ErrorText("cannot open the map", errno);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode)) {
        strError = "the map is not a regular file";
        return FALSE;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        bMissing = errno == ENOENT;
        strError = ErrorText("cannot open the map", errno);
        return FALSE;
    }
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        strError = ErrorText("cannot examine the map", errno);
    else if (!S_ISREG(st.st_mode))
        strError = "the map is not a regular file", ok = false;
    else if (static_cast<std::size_t>(st.st_size) > MAX_MAP_FILE_SIZE)
        strError = "the map is too large to be a map", ok = false;
    text.clear();
    char block[65536];
    while (ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            strError = ErrorText("cannot read the map", errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > MAX_MAP_FILE_SIZE) {
            strError = "the map is too large to be a map";
            ok = false;
        } else {
            text.append(block, static_cast<std::size_t>(n));
        }
    }
    if (::close(fd) != 0 && ok) {
        strError = ErrorText("cannot close the map", errno);
        ok = false;
    }
    return ok ? TRUE : FALSE;
}

BOOL WriteMapFile(const std::string& path, const std::string& text, std::string& strError) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        strError = ErrorText("cannot create a new map beside " + path, errno);
        return FALSE;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            strError = ErrorText("cannot write the map", n < 0 ? errno : ENOSPC);
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        strError = ErrorText("cannot flush the map", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        strError = ErrorText("cannot close the map", errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        strError = ErrorText("cannot replace the map", errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str()); // best effort: the new file is useless now
        return FALSE;
    }
    // The rename is durable once the folder is.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        strError = ErrorText("cannot open the map's folder", errno);
        return FALSE;
    }
    ok = ::fsync(dir) == 0;
    if (!ok)
        strError = ErrorText("cannot flush the map's folder", errno);
    if (::close(dir) != 0 && ok) {
        strError = ErrorText("cannot close the map's folder", errno);
        ok = false;
    }
    return ok ? TRUE : FALSE;
}
