// Text of the progress bar and the byte counts the program prints.
#ifndef VORN_RECOVER_PROGRESS_LINE_H
#define VORN_RECOVER_PROGRESS_LINE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// 10485760 -> "10,485,760".
std::string FormatCount(std::uint64_t value);

// A size in binary units with one decimal: "512 B", "1.5 KiB", "10.0 MiB", "1.0 GiB".
std::string FormatBytes(std::uint64_t bytes);

// A duration in whole seconds as "M:SS" under an hour, else "H:MM:SS".
std::string FormatDuration(std::uint64_t seconds);

// A BREVIK_PASS_ value as the JSON report names it: "header", "copy", "trim", "scrape", "retry",
// "lost blocks"; empty for any other value.
std::string_view PassName(std::uint32_t pass);

// The pass as the bar shows it: with its round for the copy ("copy 2") and the retries
// ("retry 3"), else as PassName.
std::string PassLabel(std::uint32_t pass, std::uint32_t round);

// How the copy stands when the bar is drawn.
enum class ProgressState {
    Running,    // copying, or completed with every byte of the source
    Failed,     // the engine reported an error
    EndedEarly, // the engine ended without an error before the source's length ("ended early")
    Stopped     // stopped when asked ("stopped")
};

struct ProgressSnapshot {
    unsigned percent = 0;      // the engine's figure, while Running
    std::uint64_t done = 0;    // bytes copied so far
    std::uint64_t total = 0;   // length of the source
    double elapsedSeconds = 0; // since the copy began
    ProgressState state = ProgressState::Running;
    std::uint64_t doneAtStart = 0;     // bytes a resumed copy had done before it began
    std::uint32_t pass = 0;            // a BREVIK_PASS_ value; 0 shows none
    std::uint32_t round = 0;           // of the pass
    std::uint64_t failedReads = 0;     // shown when not 0
    std::uint64_t unreadableAreas = 0; // shown when not 0
    std::uint64_t msSinceGoodRead = 0; // shown from a second, while Running
};

// One line of the bar, without line end, at most 79 columns:
// " 40% [######          ] 4.0 MiB of 10.0 MiB  20.0 MiB/s  0:01 left".
// The pass comes first when there is one ("copy 1  40% [...").
// The rate counts the bytes copied since the copy began; it is 0 and the time left "--:--" until
// some were copied in a measurable time;
// an estimate above 99:59:59 is shown as "--:--" too.
// A copy that did not complete shows the share of the source it reached, never the engine's
// closing 100, and says so in place of the rate and the time left:
// " 40% [######          ] 4.0 MiB of 10.0 MiB  failed".
// Then come the failed reads and the unreadable areas when there are any, and while Running the
// time since a read last succeeded from one second on: "  12 failed reads  3 bad areas  no good
// read for 0:05". What does not fit is left out, in this order: half the bar, the rest of the bar,
// the time left, the rate, the source's length; a line still too long is cut at 79 columns.
std::string FormatProgressLine(const ProgressSnapshot& snapshot);

} // namespace vorn

#endif
