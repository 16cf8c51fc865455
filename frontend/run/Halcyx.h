// Binding of the recovery engine: the UTF-16 path buffers the worker hands
// to the engine, and the rescue interface heard as the numbered messages of
// the first one.
#pragma once

#include <QString>

#include <csignal>
#include <vector>

#include "Brevik.h"
#include "BrevikVerify.h"

class TLiveMap;

// Longest path, in UTF-16 units, that reaches the engine; a longer one
// reaches it as the empty text.
constexpr int ENGINE_PATH_MAX = 256;

// A path as the engine receives it: at most ENGINE_PATH_MAX units and a NUL.
struct TEnginePath {
    char16_t Data[ENGINE_PATH_MAX + 1];
};

// Fills `ABuffer` with `APath`, or with the empty text when the path needs
// more than ENGINE_PATH_MAX units.
void ToEnginePath(const QString& APath, TEnginePath& ABuffer);

// What a rescue run is asked besides its paths.
struct TRescueJob {
    // The map of the run (GNU ddrescue's mapfile format); empty for none.
    QString Map;
    // Continue from the map instead of starting afresh.
    bool Resume = false;
    // Set nonzero from any thread to stop the run at its next chunk; must
    // outlive the call. Null: the run cannot be stopped.
    volatile sig_atomic_t* Stop = nullptr;
    // Hears every engine event of the run, on the worker's thread; must
    // outlive the call. Null: nobody draws the run.
    TLiveMap* Live = nullptr;
};

// What a rescue run reported besides its numbered messages.
struct TRescueOutcome {
    BrevikReport Report{};
    // The spans found unreadable in this run, in file order, adjacent ones
    // joined.
    std::vector<BrevikSpan> Unreadable;
    // The blocks of the copy that failed the run's block check, ascending.
    std::vector<uint64_t> Failing;
};

// Runs BrevikRescue for the two paths and sends, through `Callback` with
// `UserData`, the numbered messages ProcessDBFFileEx would have sent for the
// same pass, in the same order and with the same texts and figures:
// progress 0 and the source first, the engine's log and error texts as they
// come, a percentage after each full 4 MiB chunk, and the size written and
// progress 100 last. The texts are the engine's; the paths follow the rules
// of ToEnginePath. Fills `AOutcome` and returns 1 for a run the engine
// finished (BREVIK_DONE) that wrote anything or resumed a map, else 0: a run
// that failed, even after writing part of the copy, or stopped.
int CallRescue(const char16_t* Source, const char16_t* Dest, const TRescueJob& AJob,
               EngineCallback Callback, void* UserData, TRescueOutcome& AOutcome);
