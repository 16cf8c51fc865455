// What a recovery salvaged, told the way an Oracle administrator needs it:
// the map kept beside the output, the unreadable areas, the block check of
// the copy, and the log lines and report line that say it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "run/Halcyx.h"

// The map of the output `ATarget`, kept beside it: "OUTPUT.map".
QString MapPathOf(const QString& ATarget);

// What the engine's map reader tells of the map at `AMap` for recovering
// `ASource` into `ATarget` (either may be empty: not checked against it).
// `AUnreadable`, when given, receives the map's unreadable areas in file
// order. Never blocks, whatever is at `AMap`.
BrevikMapInfo ReadMap(const QString& AMap, const QString& ASource, const QString& ATarget,
                      std::vector<BrevikSpan>* AUnreadable = nullptr);

// Whether the map at `AMap` is one this program wrote for recovering
// `ASource` into `ATarget`: the engine's own first line, and the engine
// does not refuse it for these files.
bool IsOwnMap(const QString& AMap, const QString& ASource, const QString& ATarget);

// Everything one recovery found. The block check of the copy is the run's
// own (Rescue.Report.nOracleResult and .oracle, Rescue.Failing).
struct TSalvage {
    TRescueOutcome Rescue;
    // Every unreadable area of the source known after the run: the map's
    // when there is one (earlier runs' included), else this run's.
    std::vector<BrevikSpan> Unreadable;
    QString Map;          // the map used, or empty
    bool MapKept = false; // it is still beside the output
    QString MapError;     // why a map that was to be removed is still there
    // The copy's datafile header, read (HeaderRead) only after a run that
    // ended with the whole copy of a datafile; its never-read sectors
    // (Unreadable) read as unknown. HeaderResult is BrevikReadDatafileHeader's.
    bool HeaderRead = false;
    int HeaderResult = 0;
    BrevikDatafileHeader Header{};
};

// After the engine has run for `ASource` into `ATarget` with `AMap` (empty
// for none): gathers the unreadable areas, and removes the map when every
// sector was read and it is this program's own (IsOwnMap), or when the run
// made it and then wrote nothing; without a map, removes the one an earlier
// run left beside a target this run completed, only when it is this
// program's own. Any other file at the map's path is left alone.
void CompleteSalvage(TSalvage& ASalvage, const QString& ASource, const QString& ATarget,
                     const QString& AMap, bool AResumed);

// The block of log lines that says what a run salvaged, ending with the
// copy's datafile header and its notes when it was read; empty for a run
// that failed (its error lines say why).
QStringList SalvageLines(const TSalvage& ASalvage);

// The line the success report gains when sectors were unreadable or blocks
// are damaged; empty for a whole copy.
QString DamageLine(const TSalvage& ASalvage);

// The batch list's count of damaged blocks; empty when the copy was not
// checked.
QString DamagedBlocksText(const TSalvage& ASalvage);
