// vorn-recover on a pseudo-terminal draws its progress bar there.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::test {
namespace {

TEST(TerminalTest, DrawsTheBarInPlaceWhileCopying) {
    TempDir dir;
    const auto source = dir.path() / "source.dbf";
    WriteFile(source, SourceBytes(10485760));

    const RunResult run = RunProgramOnTerminal({source, dir.path() / "target.dbf"});

    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The terminal turns each "\n" into "\r\n".
    const std::string analyzing = "Analyzing the source file ...\r\n";
    // Each frame begins with "\r", so it overwrites the previous frame on the same line.
    const std::string start = "\rheader   0% [                ] 0 B of 10.0 MiB";
    // 4 MiB of 10 MiB is 40%, which fills 6 of the 16 cells.
    const std::string chunk = "\rcopy 1  40% [######          ] 4.0 MiB of 10.0 MiB";
    const std::string last = "\rcopy 1 100% [################] 10.0 MiB of 10.0 MiB";
    const std::string written = "Written: 10,485,760 bytes\r\n";
    // Every piece must be found, and the sorted positions prove the pieces appear in this order,
    // from the analysis line to the final count.
    const std::size_t at[] = {run.out.find(analyzing), run.out.find(start), run.out.find(chunk),
                              run.out.find(last), run.out.find(written)};
    for (std::size_t position : at)
        ASSERT_NE(position, std::string::npos) << run.out;
    EXPECT_TRUE(std::is_sorted(std::begin(at), std::end(at))) << run.out;
    EXPECT_EQ(CountOf(run.out, last), 1u) << run.out;
    // After the final frame, the bar's line ends with text ending in " left".
    EXPECT_NE(run.out.find(" left\r\n", run.out.find(last)), std::string::npos) << run.out;
}

TEST(TerminalTest, DrawsNoBarWhenTheSourceCannotBeOpened) {
    TempDir dir;
    const auto source = dir.path() / "missing.dbf";

    const RunResult run = RunProgramOnTerminal({source, dir.path() / "target.dbf"});

    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find(source.string() + " was not found."), std::string::npos) << run.out;
    // "% [" is part of every bar frame, so its absence means no bar was drawn.
    EXPECT_EQ(run.out.find("% ["), std::string::npos) << run.out;
}

} // namespace
} // namespace vorn::test
