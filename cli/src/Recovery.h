// One run of vorn-recover: the checks on SOURCE and TARGET, the engine call and the exit status.
#ifndef VORN_RECOVER_RECOVERY_H
#define VORN_RECOVER_RECOVERY_H

#include "Arguments.h"

namespace vorn {

// Recovers `args.source` into `args.target` (a Command::Recover result of ParseArguments),
// printing the engine's log on `outFd` (on `errFd` with --json), its errors on `errFd`, a
// progress bar on `errFd` when `drawProgress` is set, and the summary (or the JSON report) on
// `outFd`. With --map an existing map is resumed. SIGINT and SIGTERM stop the run cleanly while
// it lasts. Paths are byte strings and reach the engine unchanged; bytes that are not UTF-8 are
// shown as "\xHH".
// Returns the exit status:
// - kExitFailure without calling the engine when TARGET is the source file itself (by any path,
//   hard link or symbolic link; --force does not change this), or when TARGET exists, no map is
//   resumed and `args.force` is not set;
// - kExitFailure when the engine reported an error or refused the target or the map;
// - 128 + the signal when a signal stopped the run (130 for Ctrl-C);
// - kExitSuccess otherwise.
int RunRecovery(const Arguments& args, int outFd, int errFd, bool drawProgress);

} // namespace vorn

#endif
