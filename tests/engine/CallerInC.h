/* The C caller's functions, for the C++ test that drives them. */
#ifndef CALLER_IN_C_H
#define CALLER_IN_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What one rescue told its C caller. */
typedef struct CallerRun {
    int nResult;
    int nErrors; /* error events */
    int nAdvice; /* advice events */
    char szFirstError[512];
    uint32_t nFailedFile; /* from the report, or 0xFFFFFFFF when its record is too short */
    int32_t nOsError;     /* from the report, or -1 when its record is too short */
    int bTailUntouched;   /* the report's bytes past cbReport were left alone */
} CallerRun;

/* Runs BrevikRescue with a report record of `cbReport` bytes; `run` must be zeroed. */
int CallerRescue(const char* pszSource, const char* pszTarget, uint32_t cbReport, CallerRun* run);
/* Runs BrevikRescue with a job record of an older layout that ends at pszTarget. */
int CallerRescueWithOldJob(const char* pszSource, const char* pszTarget);
/* BrevikReadMap's verdict, with its reason copied to `pszReason`. */
int CallerReadMap(const char* pszMap, const char* pszSource, const char* pszTarget, char* pszReason,
                  size_t nReason);
/* The map a run's span events draw, one status character per `nUnit` bytes of the source
 * (`nUnits` of them), as the events left it when the first progress event came (`pszFirst`) and
 * at the end (`pszLast`); both hold nUnits + 1 characters, '.' where no span said anything. Runs
 * BrevikRescue with the map `pszMap`, resuming it when `bResume`. */
int CallerRescueSpans(const char* pszSource, const char* pszTarget, const char* pszMap, int bResume,
                      uint64_t nUnit, size_t nUnits, char* pszFirst, char* pszLast);
/* The map at `pszMap` as BrevikReadMapSpans gives it, drawn as CallerRescueSpans draws it. */
int CallerReadMapSpans(const char* pszMap, uint64_t nUnit, size_t nUnits, char* pszDrawn);
const char* CallerVersion(void);
const char* CallerResultText(int nResult);

#ifdef __cplusplus
}
#endif

#endif /* CALLER_IN_C_H */
