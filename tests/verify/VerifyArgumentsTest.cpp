// The command line of vorn-verify.
#include "VerifyArguments.h"

#include <gtest/gtest.h>

namespace vorn::verify {
namespace {

// One command line and every field ParseArguments is expected to produce. map and picture default
// to empty, so most cases leave them out.
struct ArgumentsCase {
    std::vector<std::string_view> args;
    Command command;
    bool json;
    std::vector<std::string> files;
    std::string error;
    std::string map = {};
    std::string picture = {};
};

TEST(VerifyArgumentsTest, Parses) {
    // Cases show these rules: "--" makes everything after it a file, and --json is kept even when
    // the command is a usage error. Both "--map X" and "--map=X" are accepted, but an empty
    // "--map=" is not. The files are still recorded when --map meets two of them. Parsing ends at
    // --version or -h, so a later unknown option is not an error. Control characters in an unknown
    // option come back escaped.
    const ArgumentsCase cases[] = {
        {{"a.dbf"}, Command::Verify, false, {"a.dbf"}, ""},
        {{"a.dbf", "--json", "b.dbf"}, Command::Verify, true, {"a.dbf", "b.dbf"}, ""},
        {{"--", "--json", "-"}, Command::Verify, false, {"--json", "-"}, ""},
        {{}, Command::UsageError, false, {}, "missing FILE"},
        {{"--json"}, Command::UsageError, true, {}, "missing FILE"},
        {{"a.dbf", "--map"}, Command::UsageError, false, {"a.dbf"}, "option '--map' needs a value"},
        {{"--map", "a.map", "a.dbf"}, Command::Verify, false, {"a.dbf"}, "", "a.map"},
        {{"a.dbf", "--map=a.map"}, Command::Verify, false, {"a.dbf"}, "", "a.map"},
        {{"--map=", "a.dbf"}, Command::UsageError, false, {}, "option '--map' needs a file name"},
        {{"--map", "a.map", "a.dbf", "b.dbf"},
         Command::UsageError,
         false,
         {"a.dbf", "b.dbf"},
         "--map describes one FILE, but 2 were given",
         "a.map"},
        {{"--map", "a.map", "--map-picture", "a.png", "a.dbf"},
         Command::Verify,
         false,
         {"a.dbf"},
         "",
         "a.map",
         "a.png"},
        {{"--map-picture=a.png", "a.dbf"},
         Command::UsageError,
         false,
         {"a.dbf"},
         "--map-picture draws the map given with --map, but none was given",
         "",
         "a.png"},
        {{"a.dbf", "--map-picture"},
         Command::UsageError,
         false,
         {"a.dbf"},
         "option '--map-picture' needs a value"},
        {{"--version", "a.dbf"}, Command::Version, false, {}, ""},
        {{"a.dbf", "-h", "--bogus"}, Command::Help, false, {"a.dbf"}, ""},
        {{"--b\x1B[2J\n"}, Command::UsageError, false, {}, "unknown option '--b\\x1B[2J\\n'"},
    };
    // Each field is compared on its own, so a failure names the field that differs.
    for (const ArgumentsCase& c : cases) {
        const Arguments parsed = ParseArguments(c.args);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.json, c.json);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.map, c.map);
        EXPECT_EQ(parsed.picture, c.picture);
    }
}

} // namespace
} // namespace vorn::verify
