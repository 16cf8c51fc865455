// The library's exported entry points. Nothing is thrown across them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "Brevik.h"
#include "Communicator.h"
#include "DBFFile5.h"
#include "Messages.h"
#include "StringTable.h"
#include "Verify.h"

#define BREVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CStringW CopyText(const BrevikChar* text) {
    return text ? CStringW(text) : CStringW();
}

// Runs one pass. Failures before the pass is guarded (the copy buffer or the
// reader's cache cannot be allocated) end the call with 0 and no message.
int RunPass(const BrevikChar* pszSource, const BrevikChar* pszDest, EngineCallback pfnCallback,
            uintptr_t nUserData) {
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

    // The numbered messages of the pass: its log text and its error texts
    // become events (the text for the user only where it differs from the
    // one for the log, as the advice after a sharing violation does);
    // progress is sent in bytes instead.
    static intptr_t Forward(int32_t code, const void* arg, uintptr_t nUserData) {
        auto* self = reinterpret_cast<CEventSink*>(nUserData);
        if (code != MSG_LOG_TEXT && code != MSG_LOG_ERROR && code != MSG_SHOW_ERROR)
            return 0;
        const std::string text = ToNative(static_cast<const char16_t*>(arg));
        if (code == MSG_LOG_TEXT)
            self->OnLog(text);
        else if (code == MSG_LOG_ERROR || text != self->m_strLastError)
            self->OnError(text);
        return 0;
    }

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
        return Deliver(event);
    }
    void OnPass(ERescuePass ePass, DWORD nRound, const std::string& strName) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_PASS;
        event.nPass = static_cast<uint32_t>(ePass);
        event.nRound = nRound;
        event.pszText = strName.c_str();
        Deliver(event);
    }
    BOOL OnUnreadable(ULONGLONG nOffset, ULONGLONG nLength) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_UNREADABLE;
        event.nOffset = nOffset;
        event.nLength = nLength;
        return Deliver(event);
    }
    void OnLog(const std::string& strText) override {
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_LOG;
        event.pszText = strText.c_str();
        Deliver(event);
    }
    void OnError(const std::string& strText) override {
        m_strLastError = strText;
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_ERROR;
        event.pszText = strText.c_str();
        Deliver(event);
    }
    void OnFailingBlock(const CBlockReport& report) override {
        const BrevikFailingBlock block = PublicBlock(report);
        BrevikEvent event{};
        event.nKind = BREVIK_EVENT_FAILING_BLOCK;
        event.pBlock = &block;
        Deliver(event);
    }
    bool IsRequested() const override {
        return m_bStopAsked || (m_job.pnStop && *m_job.pnStop != 0);
    }

private:
    BOOL Deliver(const BrevikEvent& event) {
        if (m_job.pfnEvent && m_job.pfnEvent(&event, m_job.pUserData) != 0)
            m_bStopAsked = true;
        return m_bStopAsked;
    }

    const BrevikJob& m_job;
    bool m_bStopAsked = false;
    std::string m_strLastError;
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
    return BREVIK_FAILED_COPY;
}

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
        sink.OnError(ToNative(GetExceptionText(CMemoryException(), IDS_ERROR_GENERAL)));
        outcome.nResult = CRescueOutcome::failedCopy;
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
    static_assert(BREVIK_PASS_COUNT == RESCUE_PASS_COUNT);
    for (DWORD pass = 0; pass < RESCUE_PASS_COUNT; ++pass) {
        const CPassFigures& figures = outcome.aPasses[pass];
        report.aPasses[pass] = {figures.nBytesFinished, figures.nReads, figures.nFailedReads,
                                figures.nMilliseconds};
    }
}

} // namespace

BREVIK_EXPORT int BrevikRescue(const BrevikJob* pJob, BrevikReport* pReport) {
    BrevikReport report{};
    report.nResult = BREVIK_BAD_JOB;
    report.nOracleResult = BREVIK_ORACLE_NOT_CHECKED;
    if (pJob && pJob->cbSize >= sizeof(BrevikJob) && pJob->pszSource && pJob->pszTarget) {
        try {
            RunRescue(*pJob, report);
        } catch (...) {
            // Out of memory before the run could report anything.
            report.nResult = BREVIK_FAILED_COPY;
        }
    }
    // A caller built against an older, shorter record gets what fits in it.
    if (pReport && pReport->cbSize >= offsetof(BrevikReport, nResult) + sizeof report.nResult) {
        report.cbSize = pReport->cbSize;
        std::memcpy(pReport, &report, std::min<std::size_t>(pReport->cbSize, sizeof report));
    }
    return report.nResult;
}

BREVIK_EXPORT int ProcessDBFFileEx(const ProcessParams* maskedParams) {
    if (!maskedParams)
        return 0;
    ProcessParams params;
    std::memcpy(&params, maskedParams, sizeof params);
    BrevikMaskParams(&params);
    return RunPass(params.pszSource, params.pszDest, params.pfnCallback, params.nUserData);
}

BREVIK_EXPORT int ProcessDBFFile(const BrevikChar* pszSource, const BrevikChar* pszDest) {
    return RunPass(pszSource, pszDest, nullptr, 0);
}
