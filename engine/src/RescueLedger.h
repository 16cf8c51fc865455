// CRescueLedger: the map side of a rescue run. It holds the map of what is
// finished, reads the map a run resumes from and refuses one that does not
// fit, and saves the map on its schedule, always after the target was
// flushed, so that the map never calls finished what the medium lacks.
//
// Without a map file the ledger still keeps the map in memory: the passes
// work from it either way.
//
// One thread at a time; no locks.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "RescueMap.h"
#include "RescueOptions.h"
#include "afx/AfxFile.h"

// The spans `map` gives up as unreadable, in file order.
std::vector<ZeroSpan> UnreadableSpans(const CRescueMap& map);

class CRescueLedger {
public:
    static constexpr DWORD MAP_SAVE_SECONDS = 5;

    // A map of `length` bytes, all non-tried. `options` must outlive the
    // ledger.
    CRescueLedger(const CRescueOptions& options, ULONGLONG length)
        : m_options(options), m_map(length), m_strPath(options.strMapPath) {}

    BOOL HasMap() const { return !m_strPath.empty(); }
    CRescueMap& Map() { return m_map; }
    const CRescueMap& Map() const { return m_map; }

    // What a run resuming from a map would do with it.
    enum EVerdict { fresh, resumes, refused };
    // Reads the map at `strMap` and decides, without writing anything, what
    // a run that resumes from it does: start over (no map, or nothing done
    // in it), continue it, or refuse it with the reason in `strReason`. With
    // `pSource` (its length the source's), `nSourceFd` (open on the source,
    // or -1) and `pTarget` the map is checked against them as a run checks
    // it: it must not be either file, must describe the source's length and,
    // where it names a datafile, the source's own; the target must hold what
    // the map calls finished (and nothing, when the map says nothing is
    // done). `map` receives the map when it is read. One rule for the run
    // and for BrevikReadMap.
    static EVerdict Check(const std::string& strMap, const struct stat* pSource, int nSourceFd,
                          const std::string* pTarget, CRescueMap& map, std::string& strReason);

    // Reads the map to resume from, or starts a new one. FALSE after an
    // error event when the map cannot be used.
    BOOL Load(int sourceFd, const std::string& strTarget);
    // A resumed target must hold everything the map says was done; FALSE
    // after an error event when it does not.
    BOOL Fits(ULONGLONG targetLength);
    BOOL IsResuming() const { return m_bResuming; }

    // Bytes finished: copied, or given up as unreadable.
    ULONGLONG Finished() const {
        return m_map.BytesWith(CRescueMap::FINISHED) + m_map.BytesWith(CRescueMap::BAD_SECTOR);
    }
    // The spans the map gives up as unreadable, in file order.
    std::vector<ZeroSpan> Unreadable() const { return UnreadableSpans(m_map); }

    // Saves the map when MAP_SAVE_SECONDS passed since the last save; `dest`
    // is flushed first. FALSE after an error event when it cannot be saved.
    BOOL SaveIfDue(CFile& dest);
    // Saves the map now (the caller flushed the target).
    BOOL Save();

private:
    static std::string TargetShort(ULONGLONG targetLength, const CRescueMap& map);
    BOOL Refuse(const std::string& reason);
    BOOL Refuse(UINT id);
    void Log(const std::string& text);
    void Error(const std::string& text);

    using Clock = std::chrono::steady_clock;
    const CRescueOptions& m_options;
    CRescueMap m_map;
    std::string m_strPath;
    BOOL m_bResuming = FALSE;
    Clock::time_point m_lastSave = Clock::now();
};
