#include "RescueLedger.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "Messages.h"
#include "RescueRun.h"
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

// Whether the map at `strMap` is the source (`pSource`, may be null) or the
// target (`pTarget`, may be null) itself.
bool NamesAFile(const std::string& strMap, const struct stat* pSource, const std::string* pTarget) {
    struct stat mapStat {};
    return (pSource && ::stat(strMap.c_str(), &mapStat) == 0 && SameFile(mapStat, *pSource)) ||
           (pTarget && SamePlace(strMap, *pTarget));
}

// The end of the last finished byte: what a target must hold at least.
ULONGLONG FinishedEnd(const CRescueMap& map) {
    ULONGLONG end = 0;
    for (ULONGLONG pos = 0;;) {
        const std::optional<CRescueMap::Block> b = map.NextWith(CRescueMap::FINISHED, pos);
        if (!b)
            return end;
        end = pos = b->nPos + b->nSize;
    }
}

} // namespace

CRescueLedger::EVerdict CRescueLedger::Check(const std::string& strMap, const struct stat* pSource,
                                             int nSourceFd, const std::string* pTarget,
                                             CRescueMap& map, std::string& strReason) {
    auto refuse = [&strReason](const std::string& reason) {
        strReason = reason;
        return refused;
    };
    struct stat other {};
    if (NamesAFile(strMap, pSource, pTarget))
        return refuse(ToNative(LoadEngineString(IDS_MAP_NAMES_A_FILE)));
    std::string text, error;
    BOOL missing = FALSE;
    if (!ReadMapFile(strMap, text, missing, error))
        return missing ? fresh : refuse(error);
    CRescueMap loaded;
    if (!loaded.Parse(text, error))
        return refuse(error);
    const ULONGLONG length = pSource ? static_cast<ULONGLONG>(pSource->st_size) : loaded.GetSize();
    // A map that describes nothing (an empty file) starts over, as GNU
    // ddrescue starts over with it.
    if (loaded.GetSize() == 0)
        loaded = CRescueMap(length);
    if (loaded.GetSize() != length)
        return refuse(
            Format(IDS_MAP_OTHER_SIZE, {FromNumber(loaded.GetSize()), FromNumber(length)}));
    // A map that names its datafile fits no other, however alike in size.
    if (!loaded.GetIdentity().empty() && nSourceFd >= 0) {
        std::vector<BYTE> prefix(CRescueRun::HEADER_AREA);
        const ssize_t n = ::pread(nSourceFd, prefix.data(), prefix.size(), 0);
        if (n > 0) {
            prefix.resize(static_cast<std::size_t>(n));
            const std::optional<CDatafileIdentity> identity = CDatafileIdentity::Read(prefix, {});
            if (identity && identity->Describe() != loaded.GetIdentity())
                return refuse(
                    Format(IDS_MAP_OTHER_DATAFILE, {PathFromNative(loaded.GetIdentity()),
                                                    PathFromNative(identity->Describe())}));
        }
    }
    map = std::move(loaded);
    if (!pTarget)
        return map.TriedEnd() != 0 ? resumes : fresh;
    const bool targetFound = ::stat(pTarget->c_str(), &other) == 0;
    if (map.TriedEnd() == 0) {
        // A run that resumes nothing starts the target over: not a file
        // that holds something the map knows nothing of.
        if (targetFound && S_ISREG(other.st_mode) && other.st_size > 0)
            return refuse(
                Format(IDS_MAP_NOTHING_DONE, {FromNumber(static_cast<ULONGLONG>(other.st_size))}));
        return fresh;
    }
    if (!targetFound && errno == ENOENT)
        return refuse(ToNative(LoadEngineString(IDS_MAP_TARGET_MISSING)));
    if (targetFound && S_ISREG(other.st_mode) &&
        static_cast<ULONGLONG>(other.st_size) < FinishedEnd(map))
        return refuse(TargetShort(static_cast<ULONGLONG>(other.st_size), map));
    return resumes;
}

std::string CRescueLedger::TargetShort(ULONGLONG targetLength, const CRescueMap& map) {
    return Format(IDS_MAP_TARGET_SHORT, {FromNumber(targetLength), FromNumber(FinishedEnd(map))});
}

BOOL CRescueLedger::Load(int sourceFd, const std::string& strTarget) {
    if (!HasMap())
        return TRUE;
    struct stat source {};
    if (::fstat(sourceFd, &source) != 0)
        return Refuse(std::strerror(errno));
    // The length taken when the source was opened is the one the run reads.
    source.st_size = static_cast<off_t>(m_map.GetSize());
    if (!m_options.bResume)
        return NamesAFile(m_strPath, &source, &strTarget) ? Refuse(IDS_MAP_NAMES_A_FILE) : Save();
    std::string reason;
    CRescueMap loaded;
    switch (Check(m_strPath, &source, sourceFd, &strTarget, loaded, reason)) {
    case refused:
        return Refuse(reason);
    case fresh:
        return Save();
    case resumes:
        break;
    }
    m_map = std::move(loaded);
    m_bResuming = TRUE;
    Log(Format(IDS_MAP_RESUMING, {FromNumber(Finished()), FromNumber(m_map.GetSize())}));
    return TRUE;
}

BOOL CRescueLedger::Fits(ULONGLONG targetLength) {
    // Bytes given up or not read yet need not be there: GNU ddrescue never
    // writes them, and a target it left ends at its last finished byte.
    if (targetLength >= FinishedEnd(m_map))
        return TRUE;
    return Refuse(TargetShort(targetLength, m_map));
}

std::vector<ZeroSpan> UnreadableSpans(const CRescueMap& map) {
    std::vector<ZeroSpan> spans;
    for (ULONGLONG pos = 0;;) {
        const std::optional<CRescueMap::Block> b = map.NextWith(CRescueMap::BAD_SECTOR, pos);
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
