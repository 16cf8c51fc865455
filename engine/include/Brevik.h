/*
 * Brevik.h - public interface of the Brevik datafile recovery engine.
 *
 * The engine copies a damaged datafile (the source) to a new file (the
 * destination) through a reader that survives unreadable sectors: a sector
 * that cannot be read arrives in the destination as zeros at its own offset.
 * Bytes 28 to 31 of the destination hold the datafile header magic: as the
 * source has it when it reads 7D 7C 7B 7A or, from a big-endian platform,
 * 7A 7B 7C 7D; otherwise 7A 7B 7C 7D when block 0's block size (offset 20)
 * is plausible only read big-endian, else 7D 7C 7B 7A. Everything else keeps
 * the source's length and offsets.
 *
 * One recovery is one call of an entry point. The engine keeps no state
 * between calls and starts no threads. Calls on different threads share one
 * thing: a process-wide table of the files the engine holds open (guarded by
 * a mutex), which refuses an open that the share modes of another call deny,
 * as Windows refuses it: a second rescue into the same target, or into the
 * source of another. To learn whether another process holds a file open,
 * the engine takes a lease on its own descriptor for an instant, having set
 * F_SETSIG to SIGURG on it: a process that opens the file at that instant
 * makes the kernel send SIGURG to the caller's process (ignored by default;
 * a handler the caller installed for SIGURG may see a spurious call). The
 * engine never writes to the source, and it never deletes the destination,
 * whatever happened.
 *
 * libBrevik.so exports two interfaces. ProcessDBFFileEx and ProcessDBFFile
 * run a pass and report through numbered messages with UTF-16 texts, as the
 * desktop program has always called them. BrevikRescue runs the same pass
 * with what a rescue of a failing disk needs besides: plain 8-bit paths, a
 * map of what was copied and what could not be read, resuming from that
 * map, typed events, a way to stop, and a report. Beside them it exports the
 * block check of BrevikVerify.h, nothing else.
 */
#ifndef BREVIK_H
#define BREVIK_H

#include <signal.h>
#include <stdint.h>

#include "BrevikVerify.h"

#ifdef __cplusplus
extern "C" {
typedef char16_t BrevikChar;
#else
#include <uchar.h>
typedef char16_t BrevikChar;
#endif

/* The length in characters from which a path is refused as a bad path: a
 * path must fit a buffer of this many characters with its terminating NUL. */
#define BREVIK_MAX_PATH 260

/* The value of the byte every byte of a ProcessParams record is XORed with
 * before it is handed to ProcessDBFFileEx. Both sides use this one value. */
#define BREVIK_PARAMS_MASK 0x5Au

/* Message codes sent through EngineCallback. They coincide with the window
 * message numbers under which the desktop program forwards them, so they
 * must never change. */

/* arg: const uint8_t*, a percentage. First message of every call (0); after
 * each full 4 MiB chunk of the copy when the source is not empty; last
 * message of every call (100), also after a failure. */
#define MSG_PROGRESS 1524
/* arg: const BrevikChar*, the source path as the caller gave it. Sent once,
 * right after the first MSG_PROGRESS, before the source is opened. */
#define MSG_SOURCE_FILE 1535
/* arg: const BrevikChar*, "Analyzing the source file ...". Sent once, after
 * both files were opened. */
#define MSG_LOG_TEXT 1568
/* arg: const BrevikChar*, an error text for the log. Sent once for each
 * failure, immediately before MSG_SHOW_ERROR. */
#define MSG_LOG_ERROR 1577
/* arg: const uint64_t*, the number of bytes written to the destination.
 * Sent once at the end of every call, just before the final MSG_PROGRESS. */
#define MSG_OUTPUT_SIZE 1581
/* arg: const BrevikChar*, an error text meant to be shown to the user. Sent
 * once for each failure. */
#define MSG_SHOW_ERROR 1724

/* The caller's callback. It runs synchronously on the thread that called the
 * entry point. `arg` points into engine memory that is valid only until the
 * callback returns: copy what you keep. Texts are NUL-terminated UTF-16.
 * `nUserData` is the record's value, unchanged. The result is ignored; the
 * callback cannot cancel a pass. It must not throw or unwind through the
 * engine. */
typedef intptr_t (*EngineCallback)(int32_t code, const void* arg, uintptr_t nUserData);

/* The argument record of ProcessDBFFileEx: six machine words (48 bytes on a
 * 64-bit build), native byte order. It is passed masked: every byte XORed
 * with BREVIK_PARAMS_MASK (see BrevikMaskParams). The record and both path
 * texts belong to the caller and must stay valid until the call returns; the
 * engine unmasks a private copy and never writes to the caller's record. */
typedef struct ProcessParams {
    const BrevikChar* pszSource; /* source path, NUL-terminated; null = empty */
    uintptr_t nReserved1;        /* not read by the engine */
    uintptr_t nReserved2;        /* not read by the engine */
    const BrevikChar* pszDest;   /* destination path, NUL-terminated; null = empty */
    EngineCallback pfnCallback;  /* may be null: the pass then sends nothing */
    uintptr_t nUserData;         /* handed back as the callback's third argument */
} ProcessParams;

/* XORs every byte of `params` with BREVIK_PARAMS_MASK. Applying it twice
 * gives the original record back. */
static inline void BrevikMaskParams(ProcessParams* params) {
    unsigned char* p = (unsigned char*)params;
    for (unsigned i = 0; i < sizeof(ProcessParams); ++i)
        p[i] ^= (unsigned char)BREVIK_PARAMS_MASK;
}

/* Runs one recovery pass with the masked record at `maskedParams`.
 *
 * Messages, in this order: MSG_PROGRESS 0; MSG_SOURCE_FILE; then, when the
 * source cannot be opened, MSG_LOG_ERROR and MSG_SHOW_ERROR; when the
 * destination cannot be created (or names the source itself), nothing; else
 * MSG_LOG_TEXT, a MSG_PROGRESS per full chunk and, when the copy fails, one
 * MSG_LOG_ERROR/MSG_SHOW_ERROR pair; always MSG_OUTPUT_SIZE and MSG_PROGRESS
 * 100 at the end.
 *
 * An existing destination is truncated and overwritten. A destination that is
 * the source itself (by any path, hard link or symbolic link) is refused
 * before anything is truncated.
 *
 * Returns 1 when at least one byte was written to the destination, else 0.
 * This says whether anything was written, not whether the pass succeeded: a
 * failure after the 32-byte header was written sends the error pair and still
 * returns 1. Paths of BREVIK_MAX_PATH characters or more are refused as bad
 * paths. */
int ProcessDBFFileEx(const ProcessParams* maskedParams);

/* The same pass without a callback: no message is sent. `pszSource` and
 * `pszDest` are NUL-terminated UTF-16 paths owned by the caller (null gives
 * an empty path). Returns as ProcessDBFFileEx. */
int ProcessDBFFile(const BrevikChar* pszSource, const BrevikChar* pszDest);

/* ---- The rescue interface --------------------------------------------- */

/* The passes of a run, in the order they run. A failing drive gets worse
 * with every failed read, so the good data comes first and whole Oracle
 * blocks before fragments of blocks already lost:
 *  HEADER       the datafile header blocks (the first two blocks, or the
 *               first 64 KiB while the block size is unknown), to the
 *               sector, each sector tried nSectorTries times;
 *  COPY         large reads front to back; near a failure the reads shrink
 *               to one block. Round 1 leaves each failed read for trimming
 *               and skips ahead, the skip growing while reads keep failing;
 *               round 2 reads what round 1 skipped;
 *  TRIM         each failed span sector by sector from both edges inward,
 *               until a sector fails on each side;
 *  SCRAPE       what is left, sector by sector; once the block size is known
 *               the other sectors of a block that holds an unreadable sector
 *               are put off (the block is lost to the database whatever they
 *               hold);
 *  RETRY        the unreadable sectors read again, one round per try left
 *               (nSectorTries - 1), those whose block would then be whole
 *               first; where a retry leaves a block without unreadable
 *               sectors, the sectors put off in it are read at once;
 *  LOST_BLOCKS  last, the sectors put off in lost blocks, read once each:
 *               the tries are spent where they can make a block whole.
 * A pass with nothing to do is not announced. */
#define BREVIK_PASS_HEADER 1
#define BREVIK_PASS_COPY 2
#define BREVIK_PASS_TRIM 3
#define BREVIK_PASS_SCRAPE 4
#define BREVIK_PASS_RETRY 5
#define BREVIK_PASS_LOST_BLOCKS 6
#define BREVIK_PASS_COUNT 6

/* Kinds of BrevikEvent. */
/* nDone of nTotal bytes of the source are finished: copied, or given up as
 * unreadable. Sent when the copy begins, after each 4 MiB chunk of the first
 * copy round, about once a second in the other passes, and at the end. Also
 * carries nPass and nRound (where the run is), nFailedReads,
 * nMsSinceGoodRead, nRate, nUnreadableAreas and nBlockSize. */
#define BREVIK_EVENT_PROGRESS 1
/* nLength bytes at nOffset of the source could not be read: the target holds
 * zeros there. Sent at the end of a run, stopped or not, once per span the
 * map gives up as unreadable, in file order. */
#define BREVIK_EVENT_UNREADABLE 2
/* pszText: a line for the log. */
#define BREVIK_EVENT_LOG 3
/* pszText: why the run failed, for a log. Always followed by one
 * BREVIK_EVENT_ADVICE. The run ends after them. */
#define BREVIK_EVENT_ERROR 4
/* pBlock: a block of the copy that fails the block check (BrevikVerify.h),
 * damaged by unreadable sectors or otherwise. Sent in block order while the
 * copy is made, or after it for a resumed run. */
#define BREVIK_EVENT_FAILING_BLOCK 5
/* A pass begins: nPass (a BREVIK_PASS_ value), nRound (of the copy: 1 or 2;
 * of the retries: 1 and up; else 1), pszText its name for a log. */
#define BREVIK_EVENT_PASS 6
/* pszText: what to tell the user, in a box, about the error just sent: the
 * engine's advice where it has one (after a sharing violation), else the
 * error's own text. Sent once right after each BREVIK_EVENT_ERROR. */
#define BREVIK_EVENT_ADVICE 7
/* The map changed: the nLength bytes at nOffset of the source now have the
 * status nStatus (a BREVIK_SPAN_ value). Sent just before each
 * BREVIK_EVENT_PROGRESS for the spans whose status changed since the
 * PROGRESS before it, in file order, one event per span of one status, so
 * that a caller who applies them in order holds the map as the run does;
 * before the first PROGRESS, for the whole source (a resumed run's map as
 * it was read). A caller that draws the map redraws at most once per
 * PROGRESS. */
#define BREVIK_EVENT_SPAN 8

/* Status of a span of the map (BrevikEvent.nStatus, BrevikReadMapSpans),
 * the status characters of GNU ddrescue's mapfile format. */
#define BREVIK_SPAN_NON_TRIED '?'   /* not read yet */
#define BREVIK_SPAN_NON_TRIMMED '*' /* a read failed in it: waits for trimming */
#define BREVIK_SPAN_NON_SCRAPED '/' /* trimmed: waits for scraping */
#define BREVIK_SPAN_BAD_SECTOR '-'  /* given up as unreadable: zeros in the target */
#define BREVIK_SPAN_FINISHED '+'    /* read and copied */

/* One event. Only the fields its kind names are meaningful; the others are
 * 0 or null. The record and its text belong to the engine and are valid only
 * until the callback returns. Fields are only ever added at the end, for new
 * kinds: a caller built against an older layout reads its own fields as
 * before and never sees the new kinds' meaning (it ignores unknown kinds). */
typedef struct BrevikEvent {
    uint32_t nKind;                   /* a BREVIK_EVENT_ value */
    uint64_t nDone;                   /* PROGRESS */
    uint64_t nTotal;                  /* PROGRESS: the source's length */
    uint64_t nOffset;                 /* UNREADABLE */
    uint64_t nLength;                 /* UNREADABLE */
    const char* pszText;              /* LOG, ERROR, ADVICE, PASS: NUL-terminated
                                         UTF-8; bytes of a path that are not UTF-8
                                         appear as \xHH */
    const BrevikFailingBlock* pBlock; /* FAILING_BLOCK */
    uint32_t nPass;                   /* PROGRESS, PASS: a BREVIK_PASS_ value */
    uint32_t nRound;                  /* PROGRESS, PASS: the pass's round, from 1 */
    uint64_t nFailedReads;            /* PROGRESS: reads of the source that failed in
                                         this run so far */
    uint64_t nMsSinceGoodRead;        /* PROGRESS: milliseconds since a read of the
                                         source last succeeded */
    uint64_t nRate;                   /* PROGRESS: bytes finished per second lately */
    uint64_t nUnreadableAreas;        /* PROGRESS: spans given up so far */
    uint32_t nPercent;                /* PROGRESS: what a gauge shows, 0 to 100: in
                                         the header and the first copy round the
                                         share the chunks passed so far make (the
                                         k-th chunk ends at 32 + k * 4 MiB, as
                                         ProcessDBFFileEx counts), else the share
                                         of the source finished */
    uint32_t bChunk;                  /* PROGRESS: 1 on the events that follow a
                                         full 4 MiB chunk of the first copy round,
                                         where ProcessDBFFileEx sends MSG_PROGRESS */
    int32_t nResult;                  /* ERROR, ADVICE: the BREVIK_ result the
                                         error ends the run with; for
                                         BREVIK_FAILED_TARGET (the target cannot be
                                         opened or created) ProcessDBFFileEx sends
                                         no message at all */
    uint32_t nStatus;                 /* SPAN: a BREVIK_SPAN_ value */
    uint32_t nBlockSize;              /* PROGRESS: the datafile's block size once
                                         the run knows it (from the header blocks
                                         or the blocks copied), else 0; the
                                         blocks of FAILING_BLOCK are of this size */
} BrevikEvent;

/* Receives every event of a run, synchronously on the thread that called
 * BrevikRescue. A nonzero result asks the run to stop, as pnStop does. It must
 * not throw or unwind through the engine. */
typedef int (*BrevikEventCallback)(const BrevikEvent* pEvent, void* pUserData);

/* BrevikJob.nFlags: continue from the map when it exists. The target must
 * then exist too; only what the map does not mark finished is read, and
 * finished bytes of the target are not written. Without this flag an
 * existing map is replaced and the target truncated. */
#define BREVIK_RESUME 0x1u

/* What to rescue. Owned by the caller; read, never written, by the engine;
 * it and everything it points to must stay valid until BrevikRescue returns
 * (pnStop may be written meanwhile). */
typedef struct BrevikJob {
    uint32_t cbSize;               /* sizeof(BrevikJob): lets the record grow;
                                      a record of an older, shorter layout is
                                      read as far as it goes, the fields past
                                      it taken as 0 (at least up to pszTarget) */
    uint32_t nFlags;               /* BREVIK_RESUME or 0 */
    const char* pszSource;         /* the damaged datafile, a path as the file
                                      system takes it (any bytes but NUL) */
    const char* pszTarget;         /* the copy; same rules as the source's path */
    const char* pszMap;            /* the map file, GNU ddrescue's mapfile
                                      format; null for none */
    uint32_t nSectorTries;         /* reads of a sector before it is given up;
                                      0 for the default, 2 */
    BrevikEventCallback pfnEvent;  /* may be null */
    void* pUserData;               /* handed to pfnEvent unchanged */
    volatile sig_atomic_t* pnStop; /* may be null; set it nonzero from any
                                      thread or a signal handler to stop */
} BrevikJob;

/* BrevikReport.nResult and the result of BrevikRescue. */
/* Every byte of the source is finished. */
#define BREVIK_DONE 0
/* Stopped when asked; the map tells what is left. */
#define BREVIK_STOPPED 1
/* The source cannot be opened. */
#define BREVIK_FAILED_SOURCE 2
/* The target cannot be opened or created. */
#define BREVIK_FAILED_TARGET 3
/* The map cannot be read, does not fit the source or the target, or cannot
 * be saved. */
#define BREVIK_FAILED_MAP 4
/* Writing the target failed (a full disk), or memory ran out. */
#define BREVIK_FAILED_COPY 5
/* A null record, one too short to hold pszTarget, or a null path. */
#define BREVIK_BAD_JOB 6

/* What one pass did in a run. */
typedef struct BrevikPassFigures {
    uint64_t nBytesFinished; /* read from the source in the pass */
    uint64_t nReads;         /* reads of the source the pass made */
    uint64_t nFailedReads;   /* of those, the ones that failed */
    uint64_t nMilliseconds;  /* time spent in the pass */
} BrevikPassFigures;

/* How a run went. The caller sets cbSize to sizeof(BrevikReport); the engine
 * fills the rest, also when the run fails. */
typedef struct BrevikReport {
    uint32_t cbSize;
    int32_t nResult;           /* a BREVIK_ result */
    uint64_t nSourceSize;      /* the source's length */
    uint64_t nBytesRead;       /* read from the source in this run */
    uint64_t nBytesWritten;    /* written to the target in this run */
    uint64_t nBytesFinished;   /* of the whole source: copied or given up */
    uint64_t nBytesUnreadable; /* of the whole source: zeros in the target */
    uint64_t nUnreadableAreas; /* unreadable spans, adjacent ones as one */
    uint32_t bStopped;         /* 1 when the run stopped because it was asked */
    /* The block check of the copy, as BrevikVerifyDatafile would report it
     * (unreadable spans included): a BREVIK_VERIFY_ result (SOUND, FAILING,
     * TOO_SHORT, NOT_DATAFILE), or BREVIK_ORACLE_NOT_CHECKED when the run
     * did not end with the whole copy (stopped or failed). */
    int32_t nOracleResult;
    BrevikVerifyReport oracle;                    /* its figures for SOUND and FAILING */
    uint64_t nFailedReads;                        /* reads of the source that failed in this run */
    BrevikPassFigures aPasses[BREVIK_PASS_COUNT]; /* by BREVIK_PASS_ value - 1 */
    uint32_t nFailedFile; /* for a failed run, the file that failed: a
                             BREVIK_FILE_ value (0 when none did, as when
                             memory ran out) */
    int32_t nOsError;     /* the errno of the failure where the OS gave one,
                             else 0 */
} BrevikReport;

/* BrevikReport.nFailedFile. */
#define BREVIK_FILE_NONE 0
#define BREVIK_FILE_SOURCE 1
#define BREVIK_FILE_TARGET 2
#define BREVIK_FILE_MAP 3

/* BrevikReport.nOracleResult when no block check was made. */
#define BREVIK_ORACLE_NOT_CHECKED (-1)

/* Copies `pJob->pszSource` to `pJob->pszTarget` as ProcessDBFFileEx does
 * (unreadable sectors as zeros, the header magic forced, the source never
 * written, the target never more readable than the source, the copy on the
 * medium before a result of BREVIK_DONE), and with a map:
 *  - the map is written atomically every few seconds and at the end, after
 *    the target was flushed, so that what it calls finished is on the medium;
 *  - the source is read in the passes described at BREVIK_PASS_HEADER, and
 *    the map says where every byte stands in GNU ddrescue's terms (non-tried,
 *    non-trimmed, non-scraped, bad sector, finished), with the pass on its
 *    status line; a resumed run continues that pass;
 *  - a stop (pnStop, or a nonzero answer of pfnEvent) ends the run before
 *    the next read, with the target flushed and the map saved;
 *  - with BREVIK_RESUME, a map that does not fit (another size, a malformed
 *    line, a gap or an overlap, a target shorter than what the map says was
 *    done) is refused before anything is written;
 *  - every block of the copy is checked as BrevikVerifyDatafile checks it: on
 *    the bytes as they are written (a few per cent of the copy's time), or,
 *    for a resumed run, by reading the finished copy back.
 * Without a map a stopped run leaves a partial target that only a new run
 * can complete. Returns the same value as `pReport->nResult`; `pReport` may
 * be null. Runs on the calling thread; calls share no state. */
int BrevikRescue(const BrevikJob* pJob, BrevikReport* pReport);

/* ---- Maps ---------------------------------------------------------------- */

/* BrevikMapInfo.nVerdict and the result of BrevikReadMap: what a
 * BrevikRescue with BREVIK_RESUME would do with the map. */
/* There is no map at the path, or nothing in it is done (an empty file
 * included) and the target is missing or empty: the copy starts over. */
#define BREVIK_MAP_NEW 0
/* The run continues the map: it fits the source and the target. */
#define BREVIK_MAP_RESUMES 1
/* The run refuses the map before writing anything; szReason says why. */
#define BREVIK_MAP_REFUSED 2
/* A null map path or record, or cbSize too small. */
#define BREVIK_MAP_BAD_CALL 3

/* What BrevikReadMap found. The caller owns it and sets cbSize. */
typedef struct BrevikMapInfo {
    uint32_t cbSize;           /* sizeof(BrevikMapInfo); an older, shorter
                                  record is filled as far as it goes (it must
                                  hold nVerdict) */
    uint32_t nVerdict;         /* a BREVIK_MAP_ value */
    uint64_t nSize;            /* bytes the map describes; 0 without a map */
    uint64_t nCopied;          /* finished: read and copied */
    uint64_t nUnreadable;      /* finished: given up as unreadable */
    uint64_t nUnreadableAreas; /* unreadable spans */
    uint64_t nLeft;            /* not finished yet */
    char szReason[1024];       /* REFUSED: why, the text of BrevikRescue's
                                  error event (UTF-8, cut to fit); else "" */
} BrevikMapInfo;

/* Receives one span of a map; see BrevikReadMap. */
typedef void (*BrevikSpanCallback)(uint64_t nOffset, uint64_t nLength, void* pUserData);

/* Reads the map (GNU ddrescue's mapfile format) at `pszMap` and tells, in
 * the return value and `pInfo->nVerdict`, what BrevikRescue with
 * BREVIK_RESUME would do with it for `pszSource` and `pszTarget`: the same
 * rule, in the same order, with nothing written. Either path may be null;
 * then the checks against that file are left out (with no source, the map's
 * own size is taken). `pfnUnreadable` (may be null) receives the unreadable
 * spans in file order. Never blocks: a map that is not a regular file is
 * refused without being opened. Runs on the calling thread. */
int BrevikReadMap(const char* pszMap, const char* pszSource, const char* pszTarget,
                  BrevikSpanCallback pfnUnreadable, void* pUserData, BrevikMapInfo* pInfo);

/* Receives one span of a map with its status, a BREVIK_SPAN_ value; see
 * BrevikReadMapSpans. */
typedef void (*BrevikStatusSpanCallback)(uint64_t nOffset, uint64_t nLength, uint32_t nStatus,
                                         void* pUserData);

/* Reads the map at `pszMap` as BrevikReadMap does with no source and no
 * target (the map's own size is taken), to look at it: `pfnSpan` (may be
 * null) receives every span of the map with its status, in file order, the
 * spans covering the map without gap, unless the map is refused. Returns
 * and fills `pInfo` as BrevikReadMap. Never blocks. Runs on the calling
 * thread. */
int BrevikReadMapSpans(const char* pszMap, BrevikStatusSpanCallback pfnSpan, void* pUserData,
                       BrevikMapInfo* pInfo);

/* ---- The library -------------------------------------------------------- */

/* The engine's version, "MAJOR.MINOR.PATCH.TWEAK"; a static text. */
const char* BrevikVersion(void);

/* A BREVIK_ result (of BrevikRescue) in a few English words, such as "the
 * target could not be written"; a static text, "unknown result" for any
 * other value. */
const char* BrevikResultText(int nResult);

#ifdef __cplusplus
}
#endif

#endif /* BREVIK_H */
