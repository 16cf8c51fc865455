// The desktop program's command line read without a window.
#include <gtest/gtest.h>

#include "run/CommandLine.h"

namespace {

// "-x" is skipped as a switch. "/o" sets OpenWhenFinished whatever its case. "b.dbf" is ignored
// because a file is already named. "/E" sets ExitAfterwards.
TEST(ParseCommandLine, TheFirstArgumentThatIsNoSwitchNamesTheFile) {
    const TCommandLine line = ParseCommandLine({"-x", "/o", "a.dbf", "b.dbf", "/E"});
    EXPECT_EQ(line.FileName.toStdString(), "a.dbf");
    EXPECT_TRUE(line.OpenWhenFinished);
    EXPECT_TRUE(line.ExitAfterwards);
}

// "--open" is neither a file nor the open switch, so OpenWhenFinished stays false. A lowercase
// "-e" still sets ExitAfterwards.
TEST(ParseCommandLine, SwitchesCountWhereverTheyStandAndLongOptionsAreNoFile) {
    const TCommandLine line = ParseCommandLine({"--open", "-e", "/data/x.dbf"});
    EXPECT_EQ(line.FileName.toStdString(), "/data/x.dbf");
    EXPECT_FALSE(line.OpenWhenFinished);
    EXPECT_TRUE(line.ExitAfterwards);
}

// "-1" counts as a switch, so no file name is taken.
TEST(ParseCommandLine, WithoutAFileTheNameIsEmpty) {
    const TCommandLine line = ParseCommandLine({"/O", "-1"});
    EXPECT_TRUE(line.FileName.isEmpty());
    EXPECT_TRUE(line.OpenWhenFinished);
    EXPECT_FALSE(line.ExitAfterwards);
}

} // namespace
