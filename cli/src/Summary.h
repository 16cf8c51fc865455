// The report at the end of a run: a few lines for people, or one JSON object for scripts.
#ifndef VORN_RECOVER_SUMMARY_H
#define VORN_RECOVER_SUMMARY_H

#include "Brevik.h"
#include "BrevikVerify.h"
#include "OracleReport.h"
#include "Session.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Unreadable areas the summary lists without --verbose.
inline constexpr std::size_t kAreasShown = 10;

// What BrevikReadDatafileHeader read of the copy.
struct CopyHeader {
    int result = 0;
    BrevikDatafileHeader header{};
};

struct RunSummary {
    std::string source; // as given, bytes
    std::string target;
    std::string map; // empty without --map
    BrevikReport report{};
    std::vector<Area> areas;          // found in this run, in file order
    std::vector<DamagedBlock> blocks; // of the copy, failing the block check
    std::vector<std::string> errors;  // the engine's and the program's, as shown
    // Only for a run that ended with the whole copy of what the block check took for a datafile.
    std::optional<CopyHeader> header;
    double seconds = 0;
    int exitStatus = 0;
};

// "done", "stopped", "source failed", ... for a BrevikRescue result.
std::string ResultName(int result);

// The lines after the copy, each ending with a newline:
//   Written: 10,485,760 bytes
//   Unreadable: 3 sectors of 512 bytes (1,536 bytes) in 2 areas
//     at byte 1,048,576: 512 bytes
//     ...
//   Failed reads: 14                  (only when a read failed)
//   Done: 10,485,760 of 10,485,760 bytes (100%) in 0:02
// then the block check of the copy and what to do about damaged blocks (see OracleText), then
// the copy's "Datafile header" section as vorn-verify gives it, when there is a header. Only the
// first kAreasShown areas are listed unless `verbose` is set.
std::string FormatSummary(const RunSummary& summary, bool verbose);

// The same as one JSON object on one line, ending with a newline. Its fields are listed in the
// README; "header" is vorn-verify's header object, or null without a header. Paths are written as
// JsonString writes them; the error texts as they were printed.
std::string FormatJson(const RunSummary& summary);

} // namespace vorn

#endif
