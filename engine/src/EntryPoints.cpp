// The library's exported entry points. Nothing is thrown across them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "Brevik.h"
#include "Communicator.h"
#include "DBFFile5.h"
#include "Messages.h"
#include "RescueLedger.h"
#include "StringTable.h"
#include "Verify.h"

// The macro gives each entry point C linkage and default visibility, so the names below are
// exported unmangled.
#define BREVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A null pointer becomes an empty string rather than being dereferenced, so the pass is handed an
// empty path.
CStringW CopyText(const BrevikChar* text) {
    return text ? CStringW(text) : CStringW();
}

// Runs one pass. Failures before the pass is guarded (the copy buffer or the
// reader's cache cannot be allocated) end the call with 0 and no message.
int RunPass(const BrevikChar* pszSource, const BrevikChar* pszDest, EngineCallback pfnCallback,
            uintptr_t nUserData) {
    // The communicator is declared before the pass that holds its address, so it is destroyed
    // after the pass. Repair's true becomes 1, and anything else, a throw included, becomes 0.
    try {
        const CCommunicator comm(pfnCallback, nUserData);
        CDBFFile5 pass(&comm);
        const CStringW dest = CopyText(pszDest);
        const CStringW source = CopyText(pszSource);
        return pass.Repair(source, dest) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Turns the pass's callbacks into the rescue interface's events, and answers
// the pass's questions about stopping.
class CEventSink : public IRescueObserver, public CStopSignal {
public:
    explicit CEventSink(const BrevikJob& job) : m_job(job) {}

    // The numbered messages of the pass: its log text, and each error pair
    // (the text for the log, then the one for the user's box) as an error
    // and its advice; progress is sent in bytes instead.
    static intptr_t Forward(int32_t code, const void* arg, uintptr_t nUserData) {
        auto* self = reinterpret_cast<CEventSink*>(nUserData);
        const auto text = [arg] { return ToNative(static_cast<const char16_t*>(arg)); };
        // The pass's error pairs: the source's open before the copy begins
        // (with its log text), the copy's after.
        const int32_t result = self->m_bCopying ? BREVIK_FAILED_COPY : BREVIK_FAILED_SOURCE;
        if (code == MSG_LOG_TEXT) {
            self->m_bCopying = true;
            self->OnLog(text());
        } else if (code == MSG_LOG_ERROR) {
            self->SendText(BREVIK_EVENT_ERROR, text(), result);
        } else if (code == MSG_SHOW_ERROR) {
            self->SendText(BREVIK_EVENT_ADVICE, text(), result);
        }
        // Every code returns 0; codes other than these three are dropped.
        return 0;
    }

    // Returns TRUE once the caller's callback has asked to stop, on this event or an earlier one,
    // which is how a stop reaches the pass.
    BOOL OnProgress(const CRescueProgress& progress) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_PROGRESS;
        event.nDone = progress.nDone;
        event.nTotal = progress.nTotal;
        event.nPass = static_cast<uint32_t>(progress.ePass);
        event.nRound = progress.nRound;
        event.nFailedReads = progress.nFailedReads;
        event.nMsSinceGoodRead = progress.nMsSinceGoodRead;
        event.nRate = progress.nRate;
        event.nUnreadableAreas = progress.nUnreadableAreas;
        event.nPercent = progress.nPercent;
        event.bChunk = progress.bChunk ? 1 : 0;
        event.nBlockSize = progress.nBlockSize;
        return Deliver(event);
    }
    void OnPass(ERescuePass ePass, DWORD nRound, const std::string& strName) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_PASS;
        event.nPass = static_cast<uint32_t>(ePass);
        event.nRound = nRound;
        // pszText points into this local string, so it stays valid only until Deliver returns; a
        // callback that keeps the text must copy it.
        const std::string text = ToShownUtf8(strName);
        event.pszText = text.c_str();
        Deliver(event);
    }
    BOOL OnUnreadable(ULONGLONG nOffset, ULONGLONG nLength) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_UNREADABLE;
        event.nOffset = nOffset;
        event.nLength = nLength;
        return Deliver(event);
    }
    void OnSpan(ULONGLONG nOffset, ULONGLONG nLength, char cStatus) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_SPAN;
        event.nOffset = nOffset;
        event.nLength = nLength;
        event.nStatus = static_cast<unsigned char>(cStatus);
        Deliver(event);
    }
    void OnLog(const std::string& strText) override { SendText(BREVIK_EVENT_LOG, strText); }
    // An error without advice of its own: the box says the same.
    void OnError(const std::string& strText, BOOL bTarget) override {
        const int32_t result = bTarget ? BREVIK_FAILED_TARGET : BREVIK_FAILED_MAP;
        SendText(BREVIK_EVENT_ERROR, strText, result);
        SendText(BREVIK_EVENT_ADVICE, strText, result);
    }
    // nResult stays 0 for plain log events; only error and advice events carry a result code.
    void SendText(uint32_t nKind, const std::string& strText, int32_t nResult = 0) {
        BrevikEvent event{};
        event.nKind = nKind;
        event.nResult = nResult;
        const std::string text = ToShownUtf8(strText);
        event.pszText = text.c_str();
        Deliver(event);
    }
    void OnFailingBlock(const CBlockReport& report) override {
        // The block lives on the stack for this call only, so pBlock is valid just while the
        // callback runs.
        const BrevikFailingBlock block = PublicBlock(report);
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_FAILING_BLOCK;
        event.pBlock = &block;
        Deliver(event);
    }
    // Stop is asked when any callback has returned nonzero, or when the caller's flag is set.
    // pnStop may be null, and is then ignored.
    bool IsRequested() const override {
        return m_bStopAsked || (m_job.pnStop && *m_job.pnStop != 0);
    }

private:
    // Any nonzero return from the callback latches m_bStopAsked, and nothing clears it. With no
    // callback the latch is never set, so this returns false.
    BOOL Deliver(const BrevikEvent& event) {
        if (m_job.pfnEvent && m_job.pfnEvent(&event, m_job.pUserData) != 0)
            m_bStopAsked = true;
        return m_bStopAsked;
    }

    // The sink holds a reference and must not outlive the job; in RunRescue both live for the
    // whole call.
    const BrevikJob& m_job;
    bool m_bStopAsked = false;
    bool m_bCopying = false; // both files are open: the copy has begun
};

int ToResult(CRescueOutcome::Result result) {
    switch (result) {
    case CRescueOutcome::done:
        return BREVIK_DONE;
    case CRescueOutcome::stopped:
        return BREVIK_STOPPED;
    case CRescueOutcome::failedSource:
        return BREVIK_FAILED_SOURCE;
    case CRescueOutcome::failedTarget:
        return BREVIK_FAILED_TARGET;
    case CRescueOutcome::failedMap:
        return BREVIK_FAILED_MAP;
    case CRescueOutcome::failedCopy:
        return BREVIK_FAILED_COPY;
    }
    // Reached only for a value outside the enumerators.
    return BREVIK_FAILED_COPY;
}

// The sink serves as the stop signal, the observer and, through the communicator, the target of
// the pass's numbered messages. The report is filled from the outcome however the pass ended;
// after a throw the outcome is marked failedCopy and its other figures stay as they were.
void RunRescue(const BrevikJob& job, BrevikReport& report) {
    CEventSink sink(job);
    CRescueOptions options;
    if (job.pszMap)
        options.strMapPath = job.pszMap;
    options.bResume = (job.nFlags & BREVIK_RESUME) != 0;
    options.nSectorTries = job.nSectorTries;
    options.pStop = &sink;
    options.pObserver = &sink;
    const CCommunicator comm(&CEventSink::Forward, reinterpret_cast<uintptr_t>(&sink));
    CRescueOutcome outcome;
    try {
        CDBFFile5 pass(&comm);
        pass.Repair(PathFromNative(job.pszSource), PathFromNative(job.pszTarget), &options,
                    &outcome);
    } catch (...) {
        // Only setting up throws: the copy buffer or the reader's cache.
        const std::string text = ToNative(GetExceptionText(CMemoryException(), IDS_ERROR_GENERAL));
        // The same text goes out as both error and advice, as OnError does.
        sink.SendText(BREVIK_EVENT_ERROR, text, BREVIK_FAILED_COPY);
        sink.SendText(BREVIK_EVENT_ADVICE, text, BREVIK_FAILED_COPY);
        outcome.Fail(CRescueOutcome::failedCopy);
    }
    report.nResult = ToResult(outcome.nResult);
    report.nSourceSize = outcome.nSourceSize;
    report.nBytesRead = outcome.nBytesRead;
    report.nBytesWritten = outcome.nBytesWritten;
    report.nBytesFinished = outcome.nBytesFinished;
    report.nBytesUnreadable = outcome.nBytesUnreadable;
    report.nUnreadableAreas = outcome.nUnreadableAreas;
    report.bStopped = outcome.nResult == CRescueOutcome::stopped;
    report.nOracleResult = outcome.nOracleResult;
    report.oracle = outcome.oracle;
    report.nFailedReads = outcome.nFailedReads;
    report.nFailedFile = static_cast<uint32_t>(outcome.nFailedFile);
    report.nOsError = static_cast<int32_t>(outcome.nOsError);
    // The assertion keeps the public and internal per-pass arrays the same length, so one index
    // serves both.
    static_assert(BREVIK_PASS_COUNT == RESCUE_PASS_COUNT);
    for (DWORD pass = 0; pass < RESCUE_PASS_COUNT; ++pass) {
        const CPassFigures& figures = outcome.aPasses[pass];
        report.aPasses[pass] = {figures.nBytesFinished, figures.nReads, figures.nFailedReads,
                                figures.nMilliseconds};
    }
}

} // namespace

BREVIK_EXPORT int BrevikRescue(const BrevikJob* pJob, BrevikReport* pReport) {
    // The report starts as BREVIK_BAD_JOB with the Oracle check unrun. A null job, a record too
    // short to hold pszTarget, or a missing source or target therefore returns that without
    // running anything.
    BrevikReport report{};
    report.nResult = BREVIK_BAD_JOB;
    report.nOracleResult = BREVIK_ORACLE_NOT_CHECKED;
    // A record of an older, shorter layout: the fields it lacks are 0.
    BrevikJob job{};
    // The copy is capped at sizeof job, so a longer record from a newer caller is cut to the
    // fields this build knows.
    if (pJob && pJob->cbSize >= offsetof(BrevikJob, pszTarget) + sizeof job.pszTarget)
        std::memcpy(&job, pJob, std::min<std::size_t>(pJob->cbSize, sizeof job));
    if (job.pszSource && job.pszTarget) {
        try {
            RunRescue(job, report);
        } catch (...) {
            // Out of memory before the run could report anything.
            report.nResult = BREVIK_FAILED_COPY;
        }
    }
    // A caller built against an older, shorter record gets what fits in it.
    if (pReport && pReport->cbSize >= offsetof(BrevikReport, nResult) + sizeof report.nResult) {
        // The caller's own cbSize is written back into the report, and at most that many bytes are
        // copied into its record.
        report.cbSize = pReport->cbSize;
        std::memcpy(pReport, &report, std::min<std::size_t>(pReport->cbSize, sizeof report));
    }
    // The result is returned even when pReport is null or too short to be filled.
    return report.nResult;
}

// The parameters are copied before BrevikMaskParams works on them, so the caller's record is left
// unchanged. A null pointer returns 0.
BREVIK_EXPORT int ProcessDBFFileEx(const ProcessParams* maskedParams) {
    if (!maskedParams)
        return 0;
    ProcessParams params;
    std::memcpy(&params, maskedParams, sizeof params);
    BrevikMaskParams(&params);
    return RunPass(params.pszSource, params.pszDest, params.pfnCallback, params.nUserData);
}

// The pass runs with no callback and user data 0.
BREVIK_EXPORT int ProcessDBFFile(const BrevikChar* pszSource, const BrevikChar* pszDest) {
    return RunPass(pszSource, pszDest, nullptr, 0);
}

namespace {

// Reads the map at `pszMap` as BrevikReadMap describes, into `map` and
// `info` (whose cbSize the caller set). Throws std::bad_alloc.
void ReadMapInfo(const char* pszMap, const char* pszSource, const char* pszTarget, CRescueMap& map,
                 BrevikMapInfo& info) {
    // The source as a run sees it: followed where it is a link, refused
    // (not looked at) where it cannot be stat'ed.
    struct stat source {};
    // stat follows links, so a link to a device is judged by the device.
    const bool haveSource = pszSource && ::stat(pszSource, &source) == 0;
    // Its header blocks are read where that cannot block: a file or a disk.
    const int sourceFd = haveSource && (S_ISREG(source.st_mode) || S_ISBLK(source.st_mode))
                             ? ::open(pszSource, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                             : -1;
    // The empty string is never seen by Check: with no target it gets a null pointer instead.
    const std::string target = pszTarget ? pszTarget : "";
    std::string reason;
    const CRescueLedger::EVerdict verdict =
        CRescueLedger::Check(pszMap, haveSource ? &source : nullptr, sourceFd,
                             pszTarget ? &target : nullptr, map, reason);
    // The descriptor is needed only during Check and is closed before the verdict is used.
    if (sourceFd >= 0)
        ::close(sourceFd);
    switch (verdict) {
    case CRescueLedger::fresh:
        info.nVerdict = BREVIK_MAP_NEW;
        break;
    case CRescueLedger::resumes:
        info.nVerdict = BREVIK_MAP_RESUMES;
        break;
    case CRescueLedger::refused:
        info.nVerdict = BREVIK_MAP_REFUSED;
        break;
    }
    // What is neither finished nor unreadable counts as left: a map of 1000 bytes with 600
    // finished and 100 unreadable leaves 300.
    info.nSize = map.GetSize();
    info.nCopied = map.BytesWith(CRescueMap::FINISHED);
    info.nUnreadable = map.BytesWith(CRescueMap::BAD_SECTOR);
    info.nUnreadableAreas = map.BlocksWith(CRescueMap::BAD_SECTOR);
    info.nLeft = map.GetSize() - info.nCopied - info.nUnreadable;
    const std::string text = ToShownUtf8(reason);
    // Cut on a character boundary.
    std::size_t n = std::min(text.size(), sizeof info.szReason - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(info.szReason, text.data(), n);
}

// The record must reach at least past nVerdict, or the verdict could not be handed back.
bool MapCallOk(const char* pszMap, const BrevikMapInfo* pInfo) {
    return pszMap && pInfo &&
           pInfo->cbSize >= offsetof(BrevikMapInfo, nVerdict) + sizeof pInfo->nVerdict;
}

// Out of memory: the map cannot be used.
void OutOfMemory(BrevikMapInfo& info) {
    // Everything the partial read had filled in is discarded. cbSize is set here, but GiveMapInfo
    // replaces it with the caller's.
    info = BrevikMapInfo{};
    info.cbSize = sizeof info;
    info.nVerdict = BREVIK_MAP_REFUSED;
    std::strcpy(info.szReason, "out of memory");
}

int GiveMapInfo(const BrevikMapInfo& info, BrevikMapInfo* pInfo) {
    const uint32_t cbSize = pInfo->cbSize;
    // The copy overwrites the caller's cbSize with info's, so it is restored after. The verdict
    // doubles as the return value.
    std::memcpy(pInfo, &info, std::min<std::size_t>(cbSize, sizeof info));
    pInfo->cbSize = cbSize;
    return static_cast<int>(info.nVerdict);
}

} // namespace

BREVIK_EXPORT int BrevikReadMap(const char* pszMap, const char* pszSource, const char* pszTarget,
                                BrevikSpanCallback pfnUnreadable, void* pUserData,
                                BrevikMapInfo* pInfo) {
    // A bad call returns without writing to pInfo.
    if (!MapCallOk(pszMap, pInfo))
        return BREVIK_MAP_BAD_CALL;
    BrevikMapInfo info{};
    try {
        CRescueMap map;
        ReadMapInfo(pszMap, pszSource, pszTarget, map, info);
        // Spans are reported only for a map that is not refused, and all of them are sent before
        // the figures are handed back.
        if (pfnUnreadable && info.nVerdict != BREVIK_MAP_REFUSED)
            for (const ZeroSpan& span : UnreadableSpans(map))
                pfnUnreadable(span.nOffset, span.nLength, pUserData);
    } catch (...) {
        OutOfMemory(info);
    }
    return GiveMapInfo(info, pInfo);
}

BREVIK_EXPORT int BrevikReadMapSpans(const char* pszMap, BrevikStatusSpanCallback pfnSpan,
                                     void* pUserData, BrevikMapInfo* pInfo) {
    if (!MapCallOk(pszMap, pInfo))
        return BREVIK_MAP_BAD_CALL;
    BrevikMapInfo info{};
    try {
        CRescueMap map;
        // With no source or target, Check can judge only the map itself. Every block is then
        // reported with its status, not just the unreadable ones.
        ReadMapInfo(pszMap, nullptr, nullptr, map, info);
        if (pfnSpan && info.nVerdict != BREVIK_MAP_REFUSED)
            for (const CRescueMap::Block& block : map.GetBlocks())
                pfnSpan(block.nPos, block.nSize, static_cast<unsigned char>(block.cStatus),
                        pUserData);
    } catch (...) {
        OutOfMemory(info);
    }
    return GiveMapInfo(info, pInfo);
}

BREVIK_EXPORT const char* BrevikVersion(void) {
    return BREVIK_VERSION_TEXT;
}

// The texts are static literals, and codes outside the list get "unknown result".
BREVIK_EXPORT const char* BrevikResultText(int nResult) {
    switch (nResult) {
    case BREVIK_DONE:
        return "done";
    case BREVIK_STOPPED:
        return "stopped when asked";
    case BREVIK_FAILED_SOURCE:
        return "the source could not be opened";
    case BREVIK_FAILED_TARGET:
        return "the target could not be opened or created";
    case BREVIK_FAILED_MAP:
        return "the map could not be used or saved";
    case BREVIK_FAILED_COPY:
        return "the copy failed: the target could not be written, or memory ran out";
    case BREVIK_BAD_JOB:
        return "the job was incomplete";
    default:
        return "unknown result";
    }
}
