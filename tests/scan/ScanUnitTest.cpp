// vorn-scan's command line and the sizes it opens.
#include "ScanArguments.h"
#include "TreeScan.h"

#include <gtest/gtest.h>

namespace vorn::scan {
namespace {

TEST(ScanArgumentsTest, CommandLines) {
    struct Case {
        std::vector<std::string_view> args;
        Command command;
        bool json;
        std::vector<std::string> paths;
    };
    // After --, every argument is a PATH, even --json and -. A usage error still records --json
    // and clears the paths; --help keeps the paths before it, and --version ahead of an unknown
    // option still yields Version.
    const Case cases[] = {
        {{"/data"}, Command::Scan, false, {"/data"}},
        {{"a", "--json", "b"}, Command::Scan, true, {"a", "b"}},
        {{"--", "--json", "-"}, Command::Scan, false, {"--json", "-"}},
        {{}, Command::UsageError, false, {}},
        {{"--json"}, Command::UsageError, true, {}},
        {{"--deep", "a"}, Command::UsageError, false, {}},
        {{"a", "--help"}, Command::Help, false, {"a"}},
        {{"--version", "--bad"}, Command::Version, false, {}},
    };
    for (const Case& c : cases) {
        const Arguments parsed = ParseArguments(c.args);
        EXPECT_EQ(parsed.command, c.command) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.json, c.json) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.paths, c.paths) << testing::PrintToString(c.args);
    }
    // Control bytes in an unknown option are escaped in the message, ESC as \x1B.
    EXPECT_EQ(ParseArguments({"--x\x1b"}).error, "unknown option '--x\\x1B'");
}

// A datafile is (blocks) x block size bytes, block 0 included, with at least blocks 0 and 1;
// every block size is a multiple of 2,048.
TEST(ScanSizeTest, OnlyWholeBlocksOfTwoKibibytesCanBeDatafiles) {
    // 4096 is the smallest size holding blocks 0 and 1; 10000 is no multiple of 2048 and 8192 × 48
    // + 1 misses by one byte, while 1 << 40 shows no upper limit in this check.
    const std::pair<std::uint64_t, bool> sizes[] = {
        {0, false},     {2048, false},      {4095, false},          {4096, true},
        {6144, true},   {8192 * 48, true},  {8192 * 48 + 1, false}, {32768 * 2, true},
        {10000, false}, {1ull << 40, true},
    };
    for (const auto& [size, can] : sizes) {
        EXPECT_EQ(CanBeDatafile(size), can) << size;
    }
}

} // namespace
} // namespace vorn::scan
