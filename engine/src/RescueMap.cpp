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
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    bool haveStatus = false;
    ULONGLONG currentPos = 0;
    char currentStatus = NON_TRIED;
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
            currentStatus = b[0];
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
        // Same-status neighbours are one block here.
        if (!blocks.empty() && blocks.back().cStatus == block.cStatus)
            blocks.back().nSize += block.nSize;
        else
            blocks.push_back(block);
    }
    if (!haveStatus) {
        strError = "no status line";
        return FALSE;
    }
    CRescueMap parsed;
    for (const Block& block : blocks)
        parsed.Insert(block);
    parsed.m_nSize = blocks.empty() ? 0 : blocks.back().nPos + blocks.back().nSize;
    parsed.m_nCurrentPos = currentPos;
    parsed.m_cCurrentStatus = currentStatus;
    parsed.m_nPass = pass;
    *this = std::move(parsed);
    return TRUE;
}

std::string CRescueMap::Format(const std::string& strTool) const {
    // A finished map says so on its status line, as ddrescue's do.
    const bool done = BytesWith(FINISHED) + BytesWith(BAD_SECTOR) == m_nSize;
    std::string text = "# Mapfile. Created by " + strTool + "\n";
    text += "# Current time: " + Now() + "\n";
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
