// What the program makes of the engine's events during one rescue run.
#ifndef VORN_RECOVER_SESSION_H
#define VORN_RECOVER_SESSION_H

#include "Brevik.h"
#include "MapCells.h"
#include "OracleReport.h"
#include "ProgressLine.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// An unreadable span of the source, as the engine reported it.
struct Area {
    std::uint64_t offset;
    std::uint64_t length;
    bool operator==(const Area&) const = default;
};

// Log texts go to `logFd`, and with them the text of each pass that begins after the first round
// of the copy (a healthy copy logs none); error texts go to `errFd`. When `drawProgress` is set,
// a progress bar is drawn on `errFd` from the engine's first progress figure (when the copy
// begins) until Finish(), redrawn in place and ended with a newline; texts printed meanwhile
// appear above it.
class Session {
public:
    // `names`: the paths the engine was given, which its texts are shown with (see DisplayText).
    // `followMap`: keep the map and the failing blocks as the events draw them (Follower()).
    Session(int logFd, int errFd, bool drawProgress, std::vector<std::string> names,
            bool followMap);

    // The engine's event callback; `userData` is the address of a Session. Never asks the
    // engine to stop: stops come from signals, through the job's stop flag.
    static int Callback(const BrevikEvent* event, void* userData) noexcept;

    // Ends the bar with how the run went.
    void Finish(const BrevikReport& report);

    // Writes `text` and a newline to `fd`, above the bar if one is shown.
    void PrintLine(int fd, std::string_view text);

    bool ErrorReported() const { return errorReported_; }
    // A message could not be printed in full (the descriptor refused it or memory ran out).
    bool OutputFailed() const { return outputFailed_; }
    // The engine's error texts, in order, as shown (see DisplayText).
    const std::vector<std::string>& Errors() const { return errors_; }
    // The unreadable spans found in this run, adjacent ones merged, in file order.
    const std::vector<Area>& Areas() const { return areas_; }
    // The blocks of the copy that failed the block check, in block order.
    const std::vector<DamagedBlock>& Blocks() const { return blocks_; }
    // The map and the failing blocks as the events drew them, when the session follows the map.
    const mapcells::RunFollower& Follower() const { return follower_; }

private:
    void Handle(const BrevikEvent& event);
    void DrawBar();
    void Write(int fd, std::string_view text);

    int logFd_;
    int errFd_;
    bool drawProgress_;
    std::vector<std::string> names_;

    bool errorReported_ = false;
    bool outputFailed_ = false;
    std::vector<std::string> errors_;
    std::vector<Area> areas_;
    std::vector<DamagedBlock> blocks_;
    bool followMap_;
    mapcells::RunFollower follower_;

    bool copying_ = false; // the bar is on screen
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t doneAtStart_ = 0;
    std::uint32_t pass_ = 0; // where the run is, as the engine last said
    std::uint32_t round_ = 0;
    std::uint64_t failedReads_ = 0;
    std::uint64_t unreadableAreas_ = 0;
    std::uint64_t msSinceGoodRead_ = 0;
    ProgressState state_ = ProgressState::Running;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    std::string bar_; // the line on screen, empty when none
};

} // namespace vorn

#endif
