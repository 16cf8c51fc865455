/*
 * Checks the text helpers behind the progress line against fixed tables: thousands grouping,
 * binary byte units, pass names and labels, and durations. It then checks whole lines that
 * FormatProgressLine builds from ProgressSnapshot rows. Each row pairs an input with the exact
 * string expected, so any change in spacing, rounding or wording fails a test. The line suite is
 * parameterized over kLineCases and makes one test per row, named after the row.
 */
#include "ProgressLine.h"

#include "Brevik.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace vorn {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;
// The largest count, used for the widest figures and for the cut of an over-long line.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Digits are grouped in threes from the right, up to the full 20-digit maximum of a 64-bit value.
TEST(FormatCountTest, GroupsThousandsWithCommas) {
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {10485760, "10,485,760"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(FormatCount(value), text);
}

// Values below 1024 stay whole bytes; others use the largest binary unit with one rounded decimal,
// and rounding can carry into the next unit: kMiB − 1 = 1,048,575 bytes is 1023.999 KiB, shown as
// "1.0 MiB" rather than "1024.0 KiB".
TEST(FormatBytesTest, UsesBinaryUnitsWithOneDecimal) {
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {kMiB - 1, "1.0 MiB"},
        {10 * kMiB, "10.0 MiB"},
        {kGiB, "1.0 GiB"},
        {std::numeric_limits<std::uint64_t>::max(), "16.0 EiB"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(FormatBytes(value), text);
}

// In these rows only copy and retry add their round to the label ("copy 2", "retry 3"); lost
// blocks with round 2 stays bare. Pass 0 and one past BREVIK_PASS_COUNT give an empty name and
// label.
TEST(PassTest, NamesEachPassAndItsRound) {
    const std::tuple<std::uint32_t, std::uint32_t, const char*, const char*> rows[] = {
        {BREVIK_PASS_HEADER, 1, "header", "header"},
        {BREVIK_PASS_COPY, 2, "copy", "copy 2"},
        {BREVIK_PASS_TRIM, 1, "trim", "trim"},
        {BREVIK_PASS_SCRAPE, 1, "scrape", "scrape"},
        {BREVIK_PASS_RETRY, 3, "retry", "retry 3"},
        {BREVIK_PASS_LOST_BLOCKS, 2, "lost blocks", "lost blocks"},
        {0, 1, "", ""},
        {BREVIK_PASS_COUNT + 1, 1, "", ""},
    };
    for (const auto& [pass, round, name, label] : rows) {
        EXPECT_EQ(PassName(pass), name);
        EXPECT_EQ(PassLabel(pass, round), label);
    }
}

// Minutes are unpadded below an hour and seconds always have two digits; hours are not folded into
// days: 90061 = 25 × 3600 + 61 seconds gives "25:01:01".
TEST(FormatDurationTest, ShowsHoursOnlyFromOneHour) {
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0:00"},     {59, "0:59"},      {61, "1:01"},
        {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(FormatDuration(value), text);
}

// One line case: a snapshot, filled positionally or with designated fields, and the exact line
// expected from it.
struct LineCase {
    const char* name;
    ProgressSnapshot snapshot;
    const char* line;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressLineTest : public testing::TestWithParam<LineCase> {};

// Besides the exact text, every line must fit in 79 characters, so the widest and the absurd rows
// show that the formatter shortens or cuts.
TEST_P(ProgressLineTest, Formats) {
    const LineCase& c = GetParam();
    const std::string line = FormatProgressLine(c.snapshot);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), 79u);
}

// In TimeLeft, 4,194,336 bytes after 2 s is about 2.0 MiB/s, and the 6,291,424 bytes left give
// 0:03. The resumed row counts only the 2 MiB read after 4 MiB, so 1.0 MiB/s with 4 MiB left gives
// 0:04. The bar has 16 cells, and 40% fills 6. It is halved to 8 in the row with one failed read.
// Failed states take the percentage from bytes, flooring 10 MiB − 1 to 99%.
const LineCase kLineCases[] = {
    {"Start", {0, 0, 10 * kMiB, 0.0}, "  0% [                ] 0 B of 10.0 MiB  0 B/s  --:-- left"},
    {"NoTimeElapsedYet",
     {40, 4194336, 10 * kMiB, 0.0},
     " 40% [######          ] 4.0 MiB of 10.0 MiB  0 B/s  --:-- left"},
    {"TimeLeft",
     {40, 4194336, 10 * kMiB, 2.0},
     " 40% [######          ] 4.0 MiB of 10.0 MiB  2.0 MiB/s  0:03 left"},
    {"MinutesLeft",
     {0, 4194336, kGiB, 10.0},
     "  0% [                ] 4.0 MiB of 1.0 GiB  409.6 KiB/s  42:30 left"},
    {"HoursLeft",
     {0, 4194336, 100 * kGiB, 10.0},
     "  0% [                ] 4.0 MiB of 100.0 GiB  409.6 KiB/s  71:06:29 left"},
    {"EstimateTooLong",
     {0, 1024, 1024 * kGiB, 100.0},
     "  0% [                ] 1.0 KiB of 1.0 TiB  10 B/s  --:-- left"},
    {"Finished",
     {100, 10 * kMiB, 10 * kMiB, 4.0},
     "100% [################] 10.0 MiB of 10.0 MiB  2.5 MiB/s  0:00 left"},
    {"ZeroTotalAtStart", {0, 0, 0, 0.0}, "  0% [                ] 0 B of 0 B  0 B/s  --:-- left"},
    {"ZeroTotalFinished",
     {100, 0, 0, 0.5},
     "100% [################] 0 B of 0 B  0 B/s  --:-- left"},
    {"PercentAboveHundredIsCapped",
     {255, 0, 0, 0.0},
     "100% [################] 0 B of 0 B  0 B/s  --:-- left"},
    {"WidestFigures",
     {100, 1099404253593, 1099404253593ull * 359001 + 549702126796, 1.0},
     "100% [################] 1023.9 GiB of 350.6 PiB  1023.9 GiB/s  99:43:21 left"},
    {"FailedAfterOneChunk",
     {100, 4194336, 10 * kMiB, 3.0, ProgressState::Failed},
     " 40% [######          ] 4.0 MiB of 10.0 MiB  failed"},
    {"FailedBeforeAnyByte",
     {100, 0, 10 * kMiB, 1.0, ProgressState::Failed},
     "  0% [                ] 0 B of 10.0 MiB  failed"},
    {"FailedOneByteShort",
     {100, 10 * kMiB - 1, 10 * kMiB, 1.0, ProgressState::Failed},
     " 99% [############### ] 10.0 MiB of 10.0 MiB  failed"},
    {"FailedAfterTheLastByte",
     {100, 10 * kMiB, 10 * kMiB, 1.0, ProgressState::Failed},
     "100% [################] 10.0 MiB of 10.0 MiB  failed"},
    {"FailedWithoutATotal",
     {100, 0, 0, 1.0, ProgressState::Failed},
     "  0% [                ] 0 B of 0 B  failed"},
    {"EndedEarly",
     {100, 8388640, 10 * kMiB, 1.0, ProgressState::EndedEarly},
     " 80% [############    ] 8.0 MiB of 10.0 MiB  ended early"},
    {"Stopped",
     {100, 5 * kMiB, 10 * kMiB, 1.0, ProgressState::Stopped},
     " 50% [########        ] 5.0 MiB of 10.0 MiB  stopped"},
    {"ResumedRateCountsOnlyThisRun",
     {60, 6 * kMiB, 10 * kMiB, 2.0, ProgressState::Running, 4 * kMiB},
     " 60% [#########       ] 6.0 MiB of 10.0 MiB  1.0 MiB/s  0:04 left"},
    {"HeaderAtStart",
     {.total = 10 * kMiB, .pass = BREVIK_PASS_HEADER, .round = 1},
     "header   0% [                ] 0 B of 10.0 MiB  0 B/s  --:-- left"},
    {"FirstCopyRound",
     {40, 4194336, 10 * kMiB, 2.0, ProgressState::Running, 0, BREVIK_PASS_COPY, 1},
     "copy 1  40% [######          ] 4.0 MiB of 10.0 MiB  2.0 MiB/s  0:03 left"},
    {"OneFailedReadHalvesTheBar",
     {40, 4194336, 10 * kMiB, 2.0, ProgressState::Running, 0, BREVIK_PASS_COPY, 2, 1},
     "copy 2  40% [###     ] 4.0 MiB of 10.0 MiB  2.0 MiB/s  0:03 left  1 failed read"},
    {"FailuresLeaveOutTheBarAndTheTimeLeftButNoQuietUnderASecond",
     {97, 10171187, 10 * kMiB, 100.0, ProgressState::Running, 0, BREVIK_PASS_TRIM, 1, 12, 3, 999},
     "trim  97%  9.7 MiB of 10.0 MiB  99.3 KiB/s  12 failed reads  3 bad areas"},
    {"QuietDriveLeavesOutTheRateAndTheLength",
     {99, 10480000, 10 * kMiB, 200.0, ProgressState::Running, 0, BREVIK_PASS_RETRY, 2, 1, 1, 5999},
     "retry 2  99%  10.0 MiB  1 failed read  1 bad area  no good read for 0:05"},
    {"StoppedKeepsThePassAndTheFailuresButNoQuiet",
     {100, 5 * kMiB, 10 * kMiB, 1.0, ProgressState::Stopped, 0, BREVIK_PASS_SCRAPE, 1, 7, 2, 9000},
     "scrape  50%  5.0 MiB of 10.0 MiB  stopped  7 failed reads  2 bad areas"},
    {"AbsurdCountsAreCut",
     {0, 0, 0, 0.0, ProgressState::Running, 0, BREVIK_PASS_LOST_BLOCKS, 1, kMax, kMax, kMax},
     "lost blocks   0%  0 B  18,446,744,073,709,551,615 failed reads  18,446,744,073,"},
};

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Table, ProgressLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vorn
