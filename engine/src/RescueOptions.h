// What a rescue run is given (CRescueOptions), whom it tells what happens
// (IRescueObserver) and how it ended (CRescueOutcome). A rescue run reads a
// failing source in passes, good data first:
//   header     the datafile header blocks, to the sector, with the retries;
//   copy       large reads front to back, skipping past failures (round 1),
//              then what was skipped (round 2);
//   trim       each failed span sector by sector from both edges inward;
//   scrape     the rest sector by sector, passing over the other sectors of
//              an Oracle block one unreadable sector has already lost;
//   retry      the unreadable sectors again, those whose block would then
//              be whole first;
//   lostBlocks last, the sectors passed over in lost blocks, once each.
#pragma once

#include <string>

#include "BrevikVerify.h"
#include "FileEx.h"
#include "OracleBlocks.h"

enum class ERescuePass : DWORD { header = 1, copy, trim, scrape, retry, lostBlocks };
constexpr DWORD RESCUE_PASS_COUNT = 6;

// Where a run is and how the drive is doing, with every progress event.
struct CRescueProgress {
    ULONGLONG nDone = 0;  // source bytes finished: copied, or given up as unreadable
    ULONGLONG nTotal = 0; // the source's length
    ERescuePass ePass = ERescuePass::header;
    DWORD nRound = 1;               // of the pass: copy 1 or 2, retry 1 to tries - 1
    ULONGLONG nFailedReads = 0;     // reads of the source that failed, this run
    ULONGLONG nMsSinceGoodRead = 0; // since the last read that succeeded
    ULONGLONG nRate = 0;            // bytes finished per second, lately
    ULONGLONG nUnreadableAreas = 0; // spans given up as unreadable so far
    DWORD nPercent = 0;             // for a gauge: see BrevikEvent.nPercent
    BOOL bChunk = FALSE;            // sent for a full chunk of the first copy round
    DWORD nBlockSize = 0;           // the datafile's, once known; else 0
};

// What one pass did in a run.
struct CPassFigures {
    ULONGLONG nBytesFinished = 0; // read in the pass (bytes given up are not counted)
    ULONGLONG nReads = 0;
    ULONGLONG nFailedReads = 0;
    ULONGLONG nMilliseconds = 0;
};

// Receives the typed events of a rescue run, on the run's thread; as a
// block sink, the failing blocks of the copy's check, in block order.
class IRescueObserver : public CBlockChecker::CSink {
public:
    virtual ~IRescueObserver() = default;
    // Sent when the copy begins, after each 4 MiB chunk of the first copy
    // round, about once a second in the other passes, and at the end. TRUE
    // asks for a stop.
    virtual BOOL OnProgress(const CRescueProgress& progress) = 0;
    // A pass with something to do begins; `strName` names it in UTF-8.
    virtual void OnPass(ERescuePass ePass, DWORD nRound, const std::string& strName) = 0;
    // A span given up as unreadable, zeros in the target, each sector tried
    // as often as the run tries. TRUE asks for a stop.
    virtual BOOL OnUnreadable(ULONGLONG nOffset, ULONGLONG nLength) = 0;
    // The map's status (a CRescueMap status character) of the span at
    // `nOffset`, sent just before a progress report for the spans whose
    // status changed since the one before (for the first: the whole map).
    virtual void OnSpan(ULONGLONG nOffset, ULONGLONG nLength, char cStatus) = 0;
    // Texts of the rescue itself (the map), in UTF-8.
    virtual void OnLog(const std::string& strText) = 0;
    // Why the run fails with a failed map, or a failed target with
    // `bTarget` (the target cannot be opened or created).
    virtual void OnError(const std::string& strText, BOOL bTarget = FALSE) = 0;
};

// What a rescue run adds to a pass. Every member may stay empty.
struct CRescueOptions {
    std::string strMapPath;             // native path of the map; empty for none
    BOOL bResume = FALSE;               // continue from the map when it exists
    DWORD nSectorTries = 0;             // 0: the reader's default
    const CStopSignal* pStop = nullptr; // asked between reads
    IRescueObserver* pObserver = nullptr;
};

// How a rescue run ended; the figures cover what the report record names.
struct CRescueOutcome {
    enum Result { done, stopped, failedSource, failedTarget, failedMap, failedCopy };
    enum File { fileNone, fileSource, fileTarget, fileMap };
    Result nResult = done;
    File nFailedFile = fileNone;
    long nOsError = 0;
    // Records a failure: the file is the result's own unless `file` says
    // otherwise; `osError` is an errno, or 0 or less for none.
    void Fail(Result result, long osError = 0, File file = fileNone) {
        nResult = result;
        nOsError = osError > 0 ? osError : 0;
        nFailedFile = file != fileNone         ? file
                      : result == failedSource ? fileSource
                      : result == failedTarget ? fileTarget
                      : result == failedMap    ? fileMap
                                               : fileNone;
    }
    ULONGLONG nSourceSize = 0;
    ULONGLONG nBytesRead = 0;
    ULONGLONG nBytesWritten = 0;
    ULONGLONG nBytesFinished = 0;
    ULONGLONG nBytesUnreadable = 0;
    ULONGLONG nUnreadableAreas = 0;
    ULONGLONG nFailedReads = 0;
    CPassFigures aPasses[RESCUE_PASS_COUNT] = {}; // by ERescuePass - 1
    // The block check of the copy: a BREVIK_VERIFY_ result, or
    // NOT_CHECKED when the run did not end with the whole copy.
    static constexpr int NOT_CHECKED = -1;
    int nOracleResult = NOT_CHECKED;
    BrevikVerifyReport oracle{};
};
