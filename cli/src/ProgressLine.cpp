/*
 * Formats counts, byte sizes, durations and pass names, and builds the single progress line from a
 * ProgressSnapshot. FormatProgressLine first works out the percent, the rate, the time left, the
 * outcome and the trouble notes. It then tries the layouts of kLayouts from widest to narrowest
 * and returns the first line that fits in 79 columns.
 */
#include "ProgressLine.h"

#include "Brevik.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vorn {
namespace {

constexpr std::size_t kBarWidth = 16;

// What a line shows: narrower from one to the next, until one fits.
struct Layout {
    std::size_t barWidth; // 0: no bar
    bool left;
    bool rate;
    bool total;
};
// Each layout drops one more part than the one before: half the bar, the rest of the bar, the time
// left, the rate, then the source's length. The trouble notes appear in every layout.
constexpr Layout kLayouts[] = {
    {kBarWidth, true, true, true}, {kBarWidth / 2, true, true, true}, {0, true, true, true},
    {0, false, true, true},        {0, false, false, true},           {0, false, false, false},
};

constexpr std::size_t kMaxColumns = 79;

// Estimates beyond this many seconds (99:59:59) are shown as unknown.
constexpr double kMaxSecondsLeft = 359999;

std::string Counted(std::uint64_t n, const char* one, const char* many) {
    return FormatCount(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string_view PassName(std::uint32_t pass) {
    switch (pass) {
    case BREVIK_PASS_HEADER:
        return "header";
    case BREVIK_PASS_COPY:
        return "copy";
    case BREVIK_PASS_TRIM:
        return "trim";
    case BREVIK_PASS_SCRAPE:
        return "scrape";
    case BREVIK_PASS_RETRY:
        return "retry";
    case BREVIK_PASS_LOST_BLOCKS:
        return "lost blocks";
    default:
        return {};
    }
}

std::string PassLabel(std::uint32_t pass, std::uint32_t round) {
    std::string label(PassName(pass));
    // Only the copy and the retries show their round; the header pass is "header" whatever `round`
    // holds.
    if (pass == BREVIK_PASS_COPY || pass == BREVIK_PASS_RETRY)
        label += " " + std::to_string(round);
    return label;
}

std::string FormatCount(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for 1234567
        // that is i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatBytes(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    static constexpr std::array<const char*, 6> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // 1048575 bytes is 1023.999 KiB, which "%.1f" would print as 1024.0, so the loop moves on to
    // "1.0 MiB". EiB holds any 64-bit value, which stays under 16 EiB.
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Move up while the value would print as 1024.0 or more.
    while (value >= 1023.95 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
    return text.data();
}

std::string FormatDuration(std::uint64_t seconds) {
    std::array<char, 48> text{};
    const std::uint64_t hours = seconds / 3600;
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    // Hours do not wrap at a day: 3725 gives "1:02:05" and 65 gives "1:05".
    if (hours == 0)
        std::snprintf(text.data(), text.size(), "%u:%02u", minutes, secs);
    else
        std::snprintf(text.data(), text.size(), "%llu:%02u:%02u",
                      static_cast<unsigned long long>(hours), minutes, secs);
    return text.data();
}

std::string FormatProgressLine(const ProgressSnapshot& snapshot) {
    const bool running = snapshot.state == ProgressState::Running;
    unsigned percent = std::min(snapshot.percent, 100u);
    // A copy that is not running shows the share it reached, with done clamped to total and 0 for
    // an empty source, so the engine's closing 100 never shows.
    if (!running) {
        const std::uint64_t done = std::min(snapshot.done, snapshot.total);
        percent = snapshot.total == 0 ? 0
                                      : static_cast<unsigned>(static_cast<double>(done) * 100.0 /
                                                              static_cast<double>(snapshot.total));
    }
    std::string rate;
    std::string left;
    if (running) {
        double perSecond = 0;
        // Only bytes copied in this run count: with 30 MiB done, 10 MiB of it before a resume, and
        // 2 s elapsed, the rate is 10 MiB/s. The min keeps a done below doneAtStart from wrapping
        // the unsigned difference.
        if (snapshot.elapsedSeconds > 0)
            perSecond =
                static_cast<double>(snapshot.done - std::min(snapshot.done, snapshot.doneAtStart)) /
                snapshot.elapsedSeconds;
        rate = FormatBytes(static_cast<std::uint64_t>(perSecond)) + "/s";
        left = "--:--";
        if (perSecond > 0) {
            const std::uint64_t remaining =
                snapshot.total - std::min(snapshot.total, snapshot.done);
            // Rounding up makes a last fraction of a second show as 0:01 rather than 0:00.
            const double seconds = std::ceil(static_cast<double>(remaining) / perSecond);
            if (seconds <= kMaxSecondsLeft)
                left = FormatDuration(static_cast<std::uint64_t>(seconds));
        }
        left += " left";
    }
    const char* outcome = snapshot.state == ProgressState::Failed       ? "failed"
                          : snapshot.state == ProgressState::Stopped    ? "stopped"
                          : snapshot.state == ProgressState::EndedEarly ? "ended early"
                                                                        : "";
    std::string trouble;
    if (snapshot.failedReads != 0)
        trouble += "  " + Counted(snapshot.failedReads, "failed read", "failed reads");
    if (snapshot.unreadableAreas != 0)
        trouble += "  " + Counted(snapshot.unreadableAreas, "bad area", "bad areas");
    if (running && snapshot.msSinceGoodRead >= 1000)
        trouble += "  no good read for " + FormatDuration(snapshot.msSinceGoodRead / 1000);

    std::array<char, 8> percentText{};
    // Width 3 right-aligns the figure, from "  5%" to "100%", so the rest of the line keeps its
    // place as the percent grows.
    std::snprintf(percentText.data(), percentText.size(), "%3u%%", percent);
    std::string head = PassLabel(snapshot.pass, snapshot.round);
    if (!head.empty())
        head += " ";
    head += percentText.data();

    std::string line;
    for (const Layout& layout : kLayouts) {
        line = head;
        if (layout.barWidth != 0) {
            // Truncates: 40% of a 16-cell bar fills 6 cells.
            const std::size_t filled = percent * layout.barWidth / 100;
            line +=
                " [" + std::string(filled, '#') + std::string(layout.barWidth - filled, ' ') + "] ";
        } else {
            line += "  ";
        }
        line += FormatBytes(snapshot.done);
        if (layout.total)
            line += " of " + FormatBytes(snapshot.total);
        if (!running)
            line += std::string("  ") + outcome;
        if (running && layout.rate)
            line += "  " + rate;
        if (running && layout.left)
            line += "  " + left;
        line += trouble;
        if (line.size() <= kMaxColumns)
            return line;
    }
    // Long trouble notes can push even the narrowest layout past 79 columns, so the last attempt
    // is cut.
    line.resize(kMaxColumns);
    return line;
}

} // namespace vorn
