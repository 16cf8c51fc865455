/* A caller of the rescue interface written in C, as programs outside the project write one: the
 * header must compile as C, and the records it fills are read through C's own layout. */
#include <stddef.h>
#include <string.h>

#include "Brevik.h"
#include "CallerInC.h"

static int OnEvent(const BrevikEvent* pEvent, void* pUserData) {
    CallerRun* run = (CallerRun*)pUserData;
    if (pEvent->nKind == BREVIK_EVENT_ERROR && run->nErrors++ == 0 && pEvent->pszText)
        strncpy(run->szFirstError, pEvent->pszText, sizeof run->szFirstError - 1);
    if (pEvent->nKind == BREVIK_EVENT_ADVICE)
        ++run->nAdvice;
    return 0;
}

int CallerRescue(const char* pszSource, const char* pszTarget, uint32_t cbReport, CallerRun* run) {
    BrevikJob job;
    BrevikReport report;
    memset(&job, 0, sizeof job);
    memset(&report, 0xAB, sizeof report);
    job.cbSize = sizeof job;
    job.pszSource = pszSource;
    job.pszTarget = pszTarget;
    job.pfnEvent = OnEvent;
    job.pUserData = run;
    report.cbSize = cbReport;
    run->nResult = BrevikRescue(&job, &report);
    run->nFailedFile =
        cbReport >= offsetof(BrevikReport, nOsError) ? report.nFailedFile : 0xFFFFFFFFu;
    run->nOsError = cbReport > offsetof(BrevikReport, nOsError) ? report.nOsError : -1;
    /* The bytes past an older record's size are the caller's and stay as they were. */
    run->bTailUntouched = 1;
    for (size_t i = cbReport; i < sizeof report; ++i)
        if (((const unsigned char*)&report)[i] != 0xAB)
            run->bTailUntouched = 0;
    return run->nResult;
}

/* The job as a caller built against a layout that ended at the target's path would pass it. */
int CallerRescueWithOldJob(const char* pszSource, const char* pszTarget) {
    BrevikJob job;
    memset(&job, 0xCD, sizeof job); /* what lies past the old record is not the engine's */
    job.cbSize = (uint32_t)(offsetof(BrevikJob, pszTarget) + sizeof job.pszTarget);
    job.nFlags = 0;
    job.pszSource = pszSource;
    job.pszTarget = pszTarget;
    return BrevikRescue(&job, NULL);
}

int CallerReadMap(const char* pszMap, const char* pszSource, const char* pszTarget, char* pszReason,
                  size_t nReason) {
    BrevikMapInfo info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    const int verdict = BrevikReadMap(pszMap, pszSource, pszTarget, NULL, NULL, &info);
    strncpy(pszReason, info.szReason, nReason - 1);
    pszReason[nReason - 1] = '\0';
    return verdict;
}

const char* CallerVersion(void) {
    return BrevikVersion();
}

const char* CallerResultText(int nResult) {
    return BrevikResultText(nResult);
}
