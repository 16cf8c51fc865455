// The datafiles vorn-scan found, in words or as JSON: grouped by database (DBID), sorted by file
// number, with the checkpoints of one database's files compared.
#ifndef VORN_SCAN_REPORT_H
#define VORN_SCAN_REPORT_H

#include "TreeScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::scan {

// The datafiles of one database: those whose headers carry one DBID, or those whose DBID is
// unknown.
struct Database {
    std::optional<std::uint32_t> dbid;
    std::vector<const Datafile*> files; // by file number (unknown last), then by path
    // When the files with a known checkpoint SCN do not all share it: those behind the newest
    // SCN and those at it; both empty when they agree. The newest SCN of any file.
    std::vector<const Datafile*> older;
    std::vector<const Datafile*> newest;
    std::optional<std::uint64_t> newestScn;
};

// The found datafiles by DBID, ascending, the unknown DBID last. The pointers are into `result`.
std::vector<Database> GroupByDatabase(const ScanResult& result);

// The sentence that flags differing checkpoints ("checkpoint SCNs differ: files 4 and 7 are
// older than file 9 (SCN ..., time)"), or empty when they agree.
std::string CheckpointText(const Database& database);

// The text report: a table per database, the checkpoint sentence under it, a summary line.
std::string ReportText(const ScanResult& result);

// One JSON object, ending with a newline: the databases with their files (null for what is
// unknown), the problems, and the counts.
std::string ReportJson(const ScanResult& result);

// A problem as the line written to standard error.
std::string ProblemText(const Problem& problem);

} // namespace vorn::scan

#endif
