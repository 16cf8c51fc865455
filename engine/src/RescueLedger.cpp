#include "RescueLedger.h"

#include <sys/stat.h>

#include <cerrno>

#include "Messages.h"
#include "StringTable.h"

namespace {

std::string Format(UINT id, std::initializer_list<std::u16string_view> args) {
    return ToNative(FormatString(LoadEngineString(id), args));
}

CStringW FromNumber(ULONGLONG value) {
    return PathFromNative(std::to_string(value));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the paths `a` and `b` name the same file, existing or not: the
// same file where both exist, else the same name in the same folder (the
// folder compared as a file, so "t" and "./t" are one place).
bool SamePlace(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    const bool hasA = ::stat(a.c_str(), &sa) == 0;
    const bool hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA || hasB)
        return hasA && hasB && SameFile(sa, sb);
    auto split = [](const std::string& path, std::string& folder, std::string& name) {
        const std::size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    };
    std::string folderA, nameA, folderB, nameB;
    split(a, folderA, nameA);
    split(b, folderB, nameB);
    return nameA == nameB && ::stat(folderA.c_str(), &sa) == 0 &&
           ::stat(folderB.c_str(), &sb) == 0 && SameFile(sa, sb);
}

} // namespace

BOOL CRescueLedger::Load(int sourceFd, const std::string& strTarget) {
    if (!HasMap())
        return TRUE;
    struct stat mapStat {};
    struct stat other {};
    if ((::stat(m_strPath.c_str(), &mapStat) == 0 && ::fstat(sourceFd, &other) == 0 &&
         SameFile(mapStat, other)) ||
        SamePlace(m_strPath, strTarget))
        return Refuse(IDS_MAP_NAMES_A_FILE);
    if (!m_options.bResume)
        return Save();
    std::string text, error;
    BOOL missing = FALSE;
    if (!ReadMapFile(m_strPath, text, missing, error))
        return missing ? Save() : Refuse(error);
    CRescueMap loaded;
    if (!loaded.Parse(text, error))
        return Refuse(error);
    // A map that describes nothing (an empty file) starts over, as GNU
    // ddrescue starts over with it.
    if (loaded.GetSize() == 0)
        loaded = CRescueMap(m_map.GetSize());
    if (loaded.GetSize() != m_map.GetSize())
        return Refuse(Format(IDS_MAP_OTHER_SIZE,
                             {FromNumber(loaded.GetSize()), FromNumber(m_map.GetSize())}));
    m_map = std::move(loaded);
    m_bResuming = m_map.TriedEnd() != 0;
    // A run that resumes nothing would start the target over: not a file
    // that holds something the map knows nothing of.
    if (!m_bResuming && ::stat(strTarget.c_str(), &other) == 0 && S_ISREG(other.st_mode) &&
        other.st_size > 0)
        return Refuse(
            Format(IDS_MAP_NOTHING_DONE, {FromNumber(static_cast<ULONGLONG>(other.st_size))}));
    if (m_bResuming && ::stat(strTarget.c_str(), &other) != 0 && errno == ENOENT)
        return Refuse(IDS_MAP_TARGET_MISSING);
    if (m_bResuming)
        Log(Format(IDS_MAP_RESUMING, {FromNumber(Finished()), FromNumber(m_map.GetSize())}));
    return TRUE;
}

BOOL CRescueLedger::Fits(ULONGLONG targetLength) {
    // Bytes given up or not read yet need not be there: GNU ddrescue never
    // writes them, and a target it left ends at its last finished byte.
    ULONGLONG finishedEnd = 0;
    for (ULONGLONG pos = 0;;) {
        const std::optional<CRescueMap::Block> b = m_map.NextWith(CRescueMap::FINISHED, pos);
        if (!b)
            break;
        finishedEnd = pos = b->nPos + b->nSize;
    }
    if (targetLength >= finishedEnd)
        return TRUE;
    return Refuse(
        Format(IDS_MAP_TARGET_SHORT, {FromNumber(targetLength), FromNumber(finishedEnd)}));
}

std::vector<ZeroSpan> CRescueLedger::Unreadable() const {
    std::vector<ZeroSpan> spans;
    for (ULONGLONG pos = 0;;) {
        const std::optional<CRescueMap::Block> b = m_map.NextWith(CRescueMap::BAD_SECTOR, pos);
        if (!b)
            return spans;
        spans.push_back({b->nPos, b->nSize});
        pos = b->nPos + b->nSize;
    }
}

BOOL CRescueLedger::SaveIfDue(CFile& dest) {
    if (!HasMap() || Clock::now() - m_lastSave < std::chrono::seconds(MAP_SAVE_SECONDS))
        return TRUE;
    dest.Flush();
    return Save();
}

BOOL CRescueLedger::Save() {
    if (!HasMap())
        return TRUE;
    std::string error;
    if (!WriteMapFile(m_strPath, m_map.Format("the Brevik rescue engine"), error)) {
        Error(Format(IDS_MAP_NOT_SAVED, {PathFromNative(m_strPath), PathFromNative(error)}));
        return FALSE;
    }
    m_lastSave = Clock::now();
    return TRUE;
}

BOOL CRescueLedger::Refuse(const std::string& reason) {
    Error(Format(IDS_MAP_UNUSABLE, {PathFromNative(m_strPath), PathFromNative(reason)}));
    return FALSE;
}

BOOL CRescueLedger::Refuse(UINT id) {
    return Refuse(ToNative(LoadEngineString(id)));
}

void CRescueLedger::Log(const std::string& text) {
    if (m_options.pObserver)
        m_options.pObserver->OnLog(text);
}

void CRescueLedger::Error(const std::string& text) {
    if (m_options.pObserver)
        m_options.pObserver->OnError(text);
}
