/* A caller of the rescue interface written in C, as programs outside the project write one: the
 * header must compile as C, and the records it fills are read through C's own layout. */
#include <stddef.h>
#include <string.h>

#include "Brevik.h"
#include "CallerInC.h"

/* Counts error and advice events into the CallerRun passed as user data, and returns 0 for every
   event. */
static int OnEvent(const BrevikEvent* pEvent, void* pUserData) {
    CallerRun* run = (CallerRun*)pUserData;
    /* Only the first error's text is kept, because nErrors is tested before its increment and the
       second error sees 1. strncpy stops one byte short of the buffer, and the terminator comes
       from the run the caller zeroed beforehand. */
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
    /* The report is filled with 0xAB rather than zeros, so the loop at the end can tell whether
       any byte past cbReport was written. */
    memset(&report, 0xAB, sizeof report);
    job.cbSize = sizeof job;
    job.pszSource = pszSource;
    job.pszTarget = pszTarget;
    job.pfnEvent = OnEvent;
    job.pUserData = run;
    /* cbReport may be smaller than sizeof report, which makes the engine see an older, shorter
       record. */
    report.cbSize = cbReport;
    run->nResult = BrevikRescue(&job, &report);
    /* nFailedFile is taken once the record reaches the start of nOsError, and nOsError only when
       the record holds at least one byte past that offset. Otherwise the sentinels CallerRun
       documents are stored. */
    run->nFailedFile =
        cbReport >= offsetof(BrevikReport, nOsError) ? report.nFailedFile : 0xFFFFFFFFu;
    run->nOsError = cbReport > offsetof(BrevikReport, nOsError) ? report.nOsError : -1;
    /* The bytes past an older record's size are the caller's and stay as they were. */
    run->bTailUntouched = 1;
    /* Scans from cbReport to the end of the local record, and any byte that is no longer 0xAB
       clears bTailUntouched. When cbReport equals sizeof report the loop does not run and the flag
       stays 1. */
    for (size_t i = cbReport; i < sizeof report; ++i)
        if (((const unsigned char*)&report)[i] != 0xAB)
            run->bTailUntouched = 0;
    return run->nResult;
}

/* The job as a caller built against a layout that ended at the target's path would pass it. */
int CallerRescueWithOldJob(const char* pszSource, const char* pszTarget) {
    BrevikJob job;
    memset(&job, 0xCD, sizeof job); /* what lies past the old record is not the engine's */
    /* The size covers every byte up to the end of pszTarget and none after it, so everything past
       that, still 0xCD, lies outside the record the engine is told about. */
    job.cbSize = (uint32_t)(offsetof(BrevikJob, pszTarget) + sizeof job.pszTarget);
    job.nFlags = 0;
    job.pszSource = pszSource;
    job.pszTarget = pszTarget;
    /* No report record is passed. */
    return BrevikRescue(&job, NULL);
}

int CallerReadMap(const char* pszMap, const char* pszSource, const char* pszTarget, char* pszReason,
                  size_t nReason) {
    BrevikMapInfo info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    /* Only the verdict and info.szReason are used from this call. */
    const int verdict = BrevikReadMap(pszMap, pszSource, pszTarget, NULL, NULL, &info);
    /* The reason is cut to nReason - 1 characters and always terminated, so nReason must be at
       least 1. */
    strncpy(pszReason, info.szReason, nReason - 1);
    pszReason[nReason - 1] = '\0';
    return verdict;
}

/* State shared between an event callback and Draw: nUnit source bytes per character and nUnits
   characters. pszLast is drawn as spans arrive, pszFirst is a snapshot taken once at the first
   progress event, and bFirstSeen is set once that snapshot exists. */
typedef struct SpanDrawing {
    uint64_t nUnit;
    size_t nUnits;
    char* pszLast;
    char* pszFirst;
    int bFirstSeen;
} SpanDrawing;

/* Marks every unit the span [nOffset, nOffset + nLength) touches with nStatus cast to a character,
   starting at the unit holding nOffset and stopping at nUnits. With nUnit 4096, a span at 5000 of
   length 4000 marks units 1 and 2, since unit 3 starts at 12288, past 9000. */
static void Draw(SpanDrawing* drawing, uint64_t nOffset, uint64_t nLength, uint32_t nStatus) {
    for (uint64_t unit = nOffset / drawing->nUnit;
         unit < drawing->nUnits && unit * drawing->nUnit < nOffset + nLength; ++unit)
        drawing->pszLast[unit] = (char)nStatus;
}

static int OnSpanEvent(const BrevikEvent* pEvent, void* pUserData) {
    SpanDrawing* drawing = (SpanDrawing*)pUserData;
    if (pEvent->nKind == BREVIK_EVENT_SPAN)
        Draw(drawing, pEvent->nOffset, pEvent->nLength, pEvent->nStatus);
    if (pEvent->nKind == BREVIK_EVENT_PROGRESS && !drawing->bFirstSeen) {
        drawing->bFirstSeen = 1;
        /* Copying nUnits + 1 bytes takes the terminator too, and later progress events leave
           pszFirst alone. */
        memcpy(drawing->pszFirst, drawing->pszLast, drawing->nUnits + 1);
    }
    return 0;
}

int CallerRescueSpans(const char* pszSource, const char* pszTarget, const char* pszMap, int bResume,
                      uint64_t nUnit, size_t nUnits, char* pszFirst, char* pszLast) {
    /* The initialiser follows SpanDrawing's field order. bFirstSeen starts at 0 so the first
       progress event takes the snapshot. */
    SpanDrawing drawing = {nUnit, nUnits, pszLast, pszFirst, 0};
    /* Both drawings start as nUnits dots plus a terminator, so units no span reaches show '.', and
       each buffer needs nUnits + 1 bytes. */
    memset(pszFirst, '.', nUnits);
    pszFirst[nUnits] = '\0';
    memset(pszLast, '.', nUnits);
    pszLast[nUnits] = '\0';
    BrevikJob job;
    memset(&job, 0, sizeof job);
    job.cbSize = sizeof job;
    /* With bResume set, the run resumes the map at pszMap. */
    job.nFlags = bResume ? BREVIK_RESUME : 0;
    job.pszSource = pszSource;
    job.pszTarget = pszTarget;
    job.pszMap = pszMap;
    job.pfnEvent = OnSpanEvent;
    job.pUserData = &drawing;
    return BrevikRescue(&job, NULL);
}

static void OnMapSpan(uint64_t nOffset, uint64_t nLength, uint32_t nStatus, void* pUserData) {
    Draw((SpanDrawing*)pUserData, nOffset, nLength, nStatus);
}

int CallerReadMapSpans(const char* pszMap, uint64_t nUnit, size_t nUnits, char* pszDrawn) {
    /* No snapshot is taken here: pszFirst is null and bFirstSeen is already 1, and OnMapSpan only
       calls Draw. */
    SpanDrawing drawing = {nUnit, nUnits, pszDrawn, NULL, 1};
    memset(pszDrawn, '.', nUnits);
    pszDrawn[nUnits] = '\0';
    BrevikMapInfo info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    return BrevikReadMapSpans(pszMap, OnMapSpan, &drawing, &info);
}

const char* CallerVersion(void) {
    return BrevikVersion();
}

const char* CallerResultText(int nResult) {
    return BrevikResultText(nResult);
}
