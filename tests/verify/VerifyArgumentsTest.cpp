// The command line of vorn-verify.
#include "VerifyArguments.h"

#include <gtest/gtest.h>

namespace vorn::verify {
namespace {

struct ArgumentsCase {
    std::vector<std::string_view> args;
    Command command;
    bool json;
    std::vector<std::string> files;
    std::string error;
};

TEST(VerifyArgumentsTest, Parses) {
    const ArgumentsCase cases[] = {
        {{"a.dbf"}, Command::Verify, false, {"a.dbf"}, ""},
        {{"a.dbf", "--json", "b.dbf"}, Command::Verify, true, {"a.dbf", "b.dbf"}, ""},
        {{"--", "--json", "-"}, Command::Verify, false, {"--json", "-"}, ""},
        {{}, Command::UsageError, false, {}, "missing FILE"},
        {{"--json"}, Command::UsageError, true, {}, "missing FILE"},
        {{"a.dbf", "--map"}, Command::UsageError, false, {"a.dbf"}, "unknown option '--map'"},
        {{"--version", "a.dbf"}, Command::Version, false, {}, ""},
        {{"a.dbf", "-h", "--bogus"}, Command::Help, false, {"a.dbf"}, ""},
    };
    for (const ArgumentsCase& c : cases) {
        const Arguments parsed = ParseArguments(c.args);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.json, c.json);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
} // namespace vorn::verify
