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

// What a map in GNU ddrescue's mapfile format says.
struct TMapSummary {
    bool Valid = false;                 // it could be read and its areas follow each other from 0
    uint64_t Size = 0;                  // bytes of the source it describes
    uint64_t Pending = 0;               // bytes not tried yet, or tried but not finished
    std::vector<BrevikSpan> Unreadable; // bad-sector areas, in file order
    uint64_t UnreadableBytes() const;
};

// Reads the map at `APath`; not Valid when it is missing or malformed.
TMapSummary ReadMap(const QString& APath);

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
};

// After the engine has run for `ATarget` with `AMap` (empty for none):
// gathers the unreadable areas, and removes the map when every sector was
// read, or when the run made it and then wrote nothing; without a map,
// removes the one an earlier run left beside a target this run wrote.
void CompleteSalvage(TSalvage& ASalvage, const QString& ATarget, const QString& AMap,
                     bool AResumed);

// The block of log lines that says what a run salvaged; empty for a run
// that failed (its error lines say why).
QStringList SalvageLines(const TSalvage& ASalvage);

// The line the success report gains when sectors were unreadable or blocks
// are damaged; empty for a whole copy.
QString DamageLine(const TSalvage& ASalvage);

// The batch list's count of damaged blocks; empty when the copy was not
// checked.
QString DamagedBlocksText(const TSalvage& ASalvage);
