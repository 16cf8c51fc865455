/*
 * Table-driven tests of ParseArguments. Each case gives the arguments without the program name and
 * the expected Arguments fields. ArgumentsTest covers the command chosen, where --force and the
 * paths may stand, the -- separator, which of --help, --version and errors wins, and how error
 * messages escape the arguments they quote. RescueOptionsTest covers --map, --tries, -v/--verbose,
 * --json and --map-picture, always with the paths a.dbf and b.dbf. Both suites name each generated
 * test after the case's name field, so those names must be unique and made of letters, digits and
 * underscores.
 */
#include "Arguments.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// force, source and target are compared only when the expected command is Recover; for other
// commands their values in the table are placeholders.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string_view> args;
    Command command;
    bool force;
    std::string source;
    std::string target;
    std::string error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentsTest, Parses) {
    const ArgumentsCase& c = GetParam();
    const Arguments parsed = ParseArguments(c.args);
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.error, c.error);
    // Help, Version and UsageError results carry no paths worth checking, so only Recover cases
    // compare them.
    if (c.command == Command::Recover) {
        EXPECT_EQ(parsed.force, c.force);
        EXPECT_EQ(parsed.source, c.source);
        EXPECT_EQ(parsed.target, c.target);
    }
}

// The table expects the first deciding argument to win in order: --help before --bogus gives Help,
// --bogus before --help gives the error, and --version before --help gives Version. Too many paths
// do not stop --help. In quoted arguments, control bytes become escapes such as \r, \a and \x1B, a
// backslash is doubled, and bytes like 0x7F and 0xFF appear as \x followed by two hex digits.
const ArgumentsCase kArgumentsCases[] = {
    {"NoArguments", {}, Command::UsageError, false, "", "", "missing SOURCE and TARGET"},
    {"OneArgument", {"a.dbf"}, Command::UsageError, false, "", "", "missing TARGET"},
    {"ForceAlone", {"--force"}, Command::UsageError, false, "", "", "missing SOURCE and TARGET"},
    {"ThreeArguments",
     {"a.dbf", "b.dbf", "c.dbf"},
     Command::UsageError,
     false,
     "",
     "",
     "too many arguments, starting with 'c.dbf'"},
    {"UnknownLongOption",
     {"--fast", "a.dbf", "b.dbf"},
     Command::UsageError,
     false,
     "",
     "",
     "unknown option '--fast'"},
    {"UnknownShortOption",
     {"a.dbf", "-x", "b.dbf"},
     Command::UsageError,
     false,
     "",
     "",
     "unknown option '-x'"},
    {"ForceWithValue",
     {"--force=yes", "a.dbf", "b.dbf"},
     Command::UsageError,
     false,
     "",
     "",
     "unknown option '--force=yes'"},
    // A usage error shows the arguments it quotes as paths are shown.
    {"ControlsInThirdPath",
     {"a.dbf", "b.dbf", "c\x1B]0;t\x07\\\xFF"},
     Command::UsageError,
     false,
     "",
     "",
     "too many arguments, starting with 'c\\x1B]0;t\\a\\\\\\xFF'"},
    {"ControlsInOption",
     {"--\r\x7F", "a.dbf", "b.dbf"},
     Command::UsageError,
     false,
     "",
     "",
     "unknown option '--\\r\\x7F'"},
    {"TwoPaths", {"a.dbf", "b.dbf"}, Command::Recover, false, "a.dbf", "b.dbf", ""},
    {"AbsolutePaths",
     {"/data/users01.dbf", "/tmp/out.dbf"},
     Command::Recover,
     false,
     "/data/users01.dbf",
     "/tmp/out.dbf",
     ""},
    {"ForceFirst", {"--force", "a.dbf", "b.dbf"}, Command::Recover, true, "a.dbf", "b.dbf", ""},
    {"ForceBetween", {"a.dbf", "--force", "b.dbf"}, Command::Recover, true, "a.dbf", "b.dbf", ""},
    {"ForceLast", {"a.dbf", "b.dbf", "--force"}, Command::Recover, true, "a.dbf", "b.dbf", ""},
    {"ShortForce", {"-f", "a.dbf", "b.dbf"}, Command::Recover, true, "a.dbf", "b.dbf", ""},
    {"ForceTwice",
     {"-f", "a.dbf", "--force", "b.dbf"},
     Command::Recover,
     true,
     "a.dbf",
     "b.dbf",
     ""},
    {"DoubleDashMakesOptionsPaths",
     {"--", "--force", "-b.dbf"},
     Command::Recover,
     false,
     "--force",
     "-b.dbf",
     ""},
    {"ForceBeforeDoubleDash",
     {"--force", "--", "-a.dbf", "b.dbf"},
     Command::Recover,
     true,
     "-a.dbf",
     "b.dbf",
     ""},
    {"DoubleDashTwice", {"--", "--", "b.dbf"}, Command::Recover, false, "--", "b.dbf", ""},
    {"HelpAfterDoubleDashIsAPath",
     {"--", "--help", "b.dbf"},
     Command::Recover,
     false,
     "--help",
     "b.dbf",
     ""},
    {"LoneDashIsAPath", {"-", "b.dbf"}, Command::Recover, false, "-", "b.dbf", ""},
    {"Help", {"--help"}, Command::Help, false, "", "", ""},
    {"ShortHelp", {"-h"}, Command::Help, false, "", "", ""},
    {"HelpWinsOverPaths", {"a.dbf", "b.dbf", "c.dbf", "--help"}, Command::Help, false, "", "", ""},
    {"HelpBeforeUnknownOption", {"--help", "--bogus"}, Command::Help, false, "", "", ""},
    {"UnknownOptionBeforeHelp",
     {"--bogus", "--help"},
     Command::UsageError,
     false,
     "",
     "",
     "unknown option '--bogus'"},
    {"Version", {"--version"}, Command::Version, false, "", "", ""},
    {"VersionBeforeHelp", {"--version", "--help"}, Command::Version, false, "", "", ""},
};

// The lambda turns each case's name into the test name, so listings show, for example,
// Table/ArgumentsTest.Parses/TwoPaths.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentsTest, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) {
                             return std::string(info.param.name);
                         });

// tries is 0 in the expectations when --tries is absent; a given value must lie between 1 and 100.
struct RescueOptionsCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string map;
    unsigned tries;
    bool verbose;
    bool json;
    std::string error; // empty: parsed, with "a.dbf" and "b.dbf" as the paths
};

void PrintTo(const RescueOptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class RescueOptionsTest : public testing::TestWithParam<RescueOptionsCase> {};

// When an error is expected, only the message and the UsageError command are checked, and the
// parsed fields are left unexamined.
TEST_P(RescueOptionsTest, Parses) {
    const RescueOptionsCase& c = GetParam();
    const Arguments parsed = ParseArguments(c.args);
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty()) {
        EXPECT_EQ(parsed.command, Command::UsageError);
        return;
    }
    EXPECT_EQ(parsed.command, Command::Recover);
    EXPECT_EQ(parsed.map, c.map);
    EXPECT_EQ(parsed.tries, c.tries);
    EXPECT_EQ(parsed.verbose, c.verbose);
    EXPECT_EQ(parsed.json, c.json);
    EXPECT_EQ(parsed.source, "a.dbf");
    EXPECT_EQ(parsed.target, "b.dbf");
}

// The cases show that --map takes the next argument even if it looks like an option, that a
// missing value at the end and an empty value after '=' give different messages, that --tries
// rejects 0, 101, negatives, trailing characters and embedded control bytes, and that --mapfile=x
// is not read as --map.
const RescueOptionsCase kRescueOptionsCases[] = {
    {"None", {"a.dbf", "b.dbf"}, "", 0, false, false, ""},
    {"MapAsNextArgument", {"--map", "m.map", "a.dbf", "b.dbf"}, "m.map", 0, false, false, ""},
    {"MapAfterEquals", {"a.dbf", "--map=m.map", "b.dbf"}, "m.map", 0, false, false, ""},
    {"MapThatLooksLikeAnOption",
     {"--map", "--json", "a.dbf", "b.dbf"},
     "--json",
     0,
     false,
     false,
     ""},
    {"MapMissing",
     {"a.dbf", "b.dbf", "--map"},
     "",
     0,
     false,
     false,
     "option '--map' needs a value"},
    {"MapEmpty",
     {"--map=", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--map' needs a file name"},
    {"Tries", {"--tries", "5", "a.dbf", "b.dbf"}, "", 5, false, false, ""},
    {"TriesAfterEquals", {"--tries=100", "a.dbf", "b.dbf"}, "", 100, false, false, ""},
    {"TriesZero",
     {"--tries=0", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--tries' needs a number from 1 to 100, not '0'"},
    {"TriesTooMany",
     {"--tries", "101", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--tries' needs a number from 1 to 100, not '101'"},
    {"TriesNotANumber",
     {"--tries", "2x", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--tries' needs a number from 1 to 100, not '2x'"},
    {"TriesNegative",
     {"--tries=-1", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--tries' needs a number from 1 to 100, not '-1'"},
    {"TriesWithControls",
     {"--tries", "2\n3", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--tries' needs a number from 1 to 100, not '2\\n3'"},
    {"VerboseAndJson", {"-v", "--json", "a.dbf", "b.dbf"}, "", 0, true, true, ""},
    {"LongVerbose", {"a.dbf", "b.dbf", "--verbose"}, "", 0, true, false, ""},
    {"MapPictureMissing",
     {"a.dbf", "b.dbf", "--map-picture"},
     "",
     0,
     false,
     false,
     "option '--map-picture' needs a value"},
    {"MapPictureEmpty",
     {"--map-picture=", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "option '--map-picture' needs a file name"},
    {"MapPrefixIsNotMap",
     {"--mapfile=x", "a.dbf", "b.dbf"},
     "",
     0,
     false,
     false,
     "unknown option '--mapfile=x'"},
};

INSTANTIATE_TEST_SUITE_P(Table, RescueOptionsTest, testing::ValuesIn(kRescueOptionsCases),
                         [](const testing::TestParamInfo<RescueOptionsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vorn
