#include "RescueMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>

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

// One whitespace-separated number in any C base ("0x" hexadecimal, leading
// "0" octal, else decimal), filling the whole token.
bool ParseNumber(const std::string& token, ULONGLONG& value) {
    if (token.empty() || token[0] == '-' || token[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (errno != 0 || end != token.c_str() + token.size())
        return false;
    value = v;
    return true;
}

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
        m_blocks.push_back({0, nSize, NON_TRIED});
}

BOOL CRescueMap::Parse(const std::string& text, std::string& strError) {
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    bool haveStatus = false;
    ULONGLONG currentPos = 0;
    int pass = 1;
    std::vector<Block> blocks;
    auto fail = [&](const std::string& why) {
        strError = "line " + std::to_string(lineNumber) + ": " + why;
        return FALSE;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        std::string a, b, c, extra;
        fields >> a >> b >> c >> extra;
        if (!haveStatus) {
            ULONGLONG passNumber = 1;
            if (!ParseNumber(a, currentPos) || b.size() != 1 || !IsCurrentStatus(b[0]) ||
                (!c.empty() && (!ParseNumber(c, passNumber) || passNumber > 1000)) ||
                !extra.empty())
                return fail("not a status line \"pos status [pass]\"");
            pass = static_cast<int>(passNumber);
            haveStatus = true;
            continue;
        }
        Block block{};
        if (!ParseNumber(a, block.nPos) || !ParseNumber(b, block.nSize) || c.size() != 1 ||
            !IsBlockStatus(c[0]) || !extra.empty())
            return fail("not a block line \"pos size status\"");
        block.cStatus = c[0];
        const ULONGLONG expected = blocks.empty() ? 0 : blocks.back().nPos + blocks.back().nSize;
        if (block.nPos != expected)
            return fail(block.nPos < expected ? "the block overlaps the one before it"
                                              : "a gap before the block");
        if (block.nSize == 0 || block.nPos + block.nSize < block.nPos)
            return fail("a block of no size");
        blocks.push_back(block);
    }
    if (!haveStatus) {
        strError = "no status line";
        return FALSE;
    }
    // Same-status neighbours are one block here.
    std::vector<Block> merged;
    for (const Block& block : blocks) {
        if (!merged.empty() && merged.back().cStatus == block.cStatus)
            merged.back().nSize += block.nSize;
        else
            merged.push_back(block);
    }
    m_nSize = merged.empty() ? 0 : merged.back().nPos + merged.back().nSize;
    m_nCurrentPos = currentPos;
    m_nPass = pass;
    m_blocks = std::move(merged);
    return TRUE;
}

std::string CRescueMap::Format(const std::string& strTool) const {
    // A finished map says so on its status line, as ddrescue's do.
    const bool done = std::none_of(m_blocks.begin(), m_blocks.end(), [](const Block& b) {
        return b.cStatus != FINISHED && b.cStatus != BAD_SECTOR;
    });
    std::string text = "# Mapfile. Created by " + strTool + "\n";
    text += "# Current time: " + Now() + "\n";
    if (done)
        text += "# Finished\n";
    text += "# current_pos  current_status  current_pass\n";
    text += Hex(m_nCurrentPos) + "     " + (done ? '+' : '?') + "               " +
            std::to_string(m_nPass) + "\n";
    text += "#      pos        size  status\n";
    for (const Block& b : m_blocks)
        text += Hex(b.nPos) + "  " + Hex(b.nSize) + "  " + b.cStatus + "\n";
    return text;
}

void CRescueMap::Mark(ULONGLONG nPos, ULONGLONG nSize, char cStatus) {
    if (nPos >= m_nSize || nSize == 0)
        return;
    const ULONGLONG end = std::min(m_nSize, nPos + nSize);
    try {
        std::vector<Block> next;
        next.reserve(m_blocks.size() + 2);
        auto add = [&next](Block b) {
            if (b.nSize == 0)
                return;
            if (!next.empty() && next.back().cStatus == b.cStatus)
                next.back().nSize += b.nSize;
            else
                next.push_back(b);
        };
        bool placed = false;
        for (const Block& b : m_blocks) {
            const ULONGLONG bEnd = b.nPos + b.nSize;
            if (bEnd <= nPos || b.nPos >= end) {
                if (b.nPos >= end && !placed) {
                    add({nPos, end - nPos, cStatus});
                    placed = true;
                }
                add(b);
                continue;
            }
            add({b.nPos, std::max(b.nPos, nPos) - b.nPos, b.cStatus});
            if (!placed) {
                add({nPos, end - nPos, cStatus});
                placed = true;
            }
            add({end, bEnd > end ? bEnd - end : 0, b.cStatus});
        }
        m_blocks.swap(next);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

ULONGLONG CRescueMap::BytesWith(char cStatus) const {
    ULONGLONG total = 0;
    for (const Block& b : m_blocks)
        if (b.cStatus == cStatus)
            total += b.nSize;
    return total;
}

ULONGLONG CRescueMap::BlocksWith(char cStatus) const {
    return static_cast<ULONGLONG>(
        std::count_if(m_blocks.begin(), m_blocks.end(),
                      [cStatus](const Block& b) { return b.cStatus == cStatus; }));
}

ULONGLONG CRescueMap::TriedEnd() const {
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        if (it->cStatus != NON_TRIED)
            return it->nPos + it->nSize;
    return 0;
}

BOOL ReadMapFile(const std::string& path, std::string& text, BOOL& bMissing,
                 std::string& strError) {
    bMissing = FALSE;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        bMissing = errno == ENOENT;
        strError = ErrorText("cannot open the map", errno);
        return FALSE;
    }
    struct stat st {};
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
