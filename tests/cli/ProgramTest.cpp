// The built vorn-recover on real files: exit statuses, messages and what ends up on disk.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// Marks a case with no source file: Runs neither writes a source before the run nor checks one
// after it, and no case uses the all-ones value as a real size.
constexpr std::uint64_t kNoSource = ~std::uint64_t{0};
// Written into the target by TargetSetup::OldFile; TargetAfter::Old then requires the target to
// hold exactly these bytes, which shows that a refused run left it alone.
const std::string kOldTarget = "the previous content of the target\n";

// What sits at the target path before the run: nothing, an ordinary file, a hard link or a
// symbolic link to the source (both must be recognised as the source itself), or a directory.
enum class TargetSetup { None, OldFile, HardLinkToSource, SymlinkToSource, Folder };
// How the target is judged afterwards: Recovered compares it with the repaired copy of the source,
// Old with kOldTarget, Absent requires that nothing exists at the path (not even a dangling link),
// and NotChecked skips the check.
enum class TargetAfter { Recovered, Old, Absent, NotChecked };

// One row of kProgramCases; Runs reads every field, and name becomes the test's name, so it must
// be unique and made only of letters, digits and underscores.
struct ProgramCase {
    const char* name;
    std::uint64_t sourceSize; // kNoSource: no source file
    TargetSetup setup;
    bool holdSourceForWriting; // another opener keeps the source open for writing
    // {src}, {tgt} and {dir} stand for the source, the target and the folder; {long} for a
    // source path of more than 260 characters.
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> outHas; // each exactly once
    std::vector<std::string> errHas; // each exactly once; none means stderr stays empty
    TargetAfter after;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

// Each test instance gets its own fixture, so every case runs in a fresh temporary folder that is
// removed afterwards.
class ProgramTest : public testing::TestWithParam<ProgramCase> {
protected:
    // Replaces every placeholder in text with its path; the search resumes just past the inserted
    // value, so a path that contains placeholder text is not expanded again. Example:
    // "{dir}/./source.dbf" becomes the folder's path followed by "/./source.dbf", a second
    // spelling of source_.
    std::string Expand(std::string text) const {
        // {long} is the folder plus a 300-character name, so it exceeds 260 characters whatever
        // the folder's own length; nothing is created there.
        const std::pair<std::string, std::string> names[] = {
            {"{src}", source_.string()},
            {"{tgt}", target_.string()},
            {"{dir}", dir_.path().string()},
            {"{long}", (dir_.path() / std::string(300, 'a')).string()},
        };
        for (const auto& [name, value] : names) {
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }

    // Declared before source_ and target_ because members are initialised in declaration order and
    // both paths are built from dir_.path().
    TempDir dir_;
    fs::path source_ = dir_.path() / "source.dbf";
    fs::path target_ = dir_.path() / "target.dbf";
};

// Builds the case's files and runs the program once. It then checks the exit status, each expected
// message, an empty stderr when none is expected, the untouched source and the target.
TEST_P(ProgramTest, Runs) {
    const ProgramCase& c = GetParam();
    std::string sourceBytes;
    if (c.sourceSize != kNoSource) {
        sourceBytes = SourceBytes(c.sourceSize);
        WriteFile(source_, sourceBytes);
    }
    switch (c.setup) {
    case TargetSetup::None:
        break;
    case TargetSetup::OldFile:
        WriteFile(target_, kOldTarget);
        break;
    case TargetSetup::HardLinkToSource:
        fs::create_hard_link(source_, target_);
        break;
    case TargetSetup::SymlinkToSource:
        fs::create_symlink(source_, target_);
        break;
    case TargetSetup::Folder:
        fs::create_directory(target_);
        break;
    }
    // A second descriptor stays open for writing during the whole run; O_CLOEXEC keeps it from
    // being inherited across exec by the program, so only the test holds it.
    int writer = -1;
    if (c.holdSourceForWriting) {
        writer = open(source_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(Expand(arg));
    // The files that capture stdout and stderr live inside the case's folder and go away with it.
    const fs::path scratch = dir_.path() / "scratch";
    fs::create_directory(scratch);

    const RunResult run = RunProgram(args, scratch);

    // Closed only once the run is over, so the writer was open for all of it.
    if (writer >= 0) {
        ASSERT_EQ(close(writer), 0);
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Expected texts are expanded too, so they name the same paths as the arguments; requiring
    // exactly one occurrence also catches a message printed twice.
    for (const std::string& text : c.outHas)
        EXPECT_EQ(CountOf(run.out, Expand(text)), 1u) << Expand(text) << " in:\n" << run.out;
    for (const std::string& text : c.errHas)
        EXPECT_EQ(CountOf(run.err, Expand(text)), 1u) << Expand(text) << " in:\n" << run.err;
    // A case without expected stderr text requires stderr to be completely empty, not just free of
    // errors.
    if (c.errHas.empty()) {
        EXPECT_EQ(run.err, "");
    }

    // symlink_status makes a source replaced by a link fail, and the byte comparison fails on any
    // change the run made to its input.
    if (c.sourceSize != kNoSource) {
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(source_)));
        EXPECT_TRUE(ReadFile(source_) == sourceBytes) << "the source was changed";
    }
    switch (c.after) {
    case TargetAfter::Recovered: {
        std::string expected = sourceBytes;
        // A recovered target holds at least a whole 32-byte header, so the expected copy is padded
        // with zero bytes up to 32 when the source is shorter.
        expected.resize(std::max<std::size_t>(expected.size(), 32));
        const std::string actual = ReadFile(target_);
        ASSERT_EQ(actual.size(), expected.size());
        // The engine leaves the header bytes past the end of a short source unspecified.
        for (std::size_t i = sourceBytes.size(); i < 28; ++i)
            expected[i] = actual[i];
        // The four bytes at offsets 28 to 31 of a recovered target are expected to be these.
        // SourceBytes keeps the source's own bytes there different, so equality shows the repair
        // was applied.
        expected.replace(28, 4, "\x7D\x7C\x7B\x7A");
        EXPECT_TRUE(actual == expected) << "the target is not the repaired copy of the source";
        break;
    }
    case TargetAfter::Old:
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target_)));
        EXPECT_EQ(ReadFile(target_), kOldTarget);
        break;
    case TargetAfter::Absent:
        EXPECT_FALSE(fs::exists(fs::symlink_status(target_)));
        break;
    case TargetAfter::NotChecked:
        break;
    }
}

const std::string kUsage = "Usage: vorn-recover [OPTIONS] SOURCE TARGET";
const std::string kNotFound = "Error 1: Cannot open the file to be repaired. {src} was not found.";
// kItself ends without a newline, so a line that goes on after it still counts as one match.
const std::string kItself = "vorn-recover: the target '{tgt}' is the source file itself";

// 10485760 is 10 MiB and prints as 10,485,760; 32 + 4194304 + 4097 = 4,198,433 bytes. Sources
// under 32 bytes and argument errors leave no target, while an existing target without --force
// keeps kOldTarget.
const ProgramCase kProgramCases[] = {
    {"GoodCopy",
     10485760,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}"},
     0,
     {"Analyzing the source file ...\n", "Written: 10,485,760 bytes\n"},
     {},
     TargetAfter::Recovered},
    {"GoodCopyOfAnOddSize",
     32 + 4194304 + 4097,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}"},
     0,
     {"Analyzing the source file ...\n", "Written: 4,198,433 bytes\n"},
     {},
     TargetAfter::Recovered},
    // Nothing shorter than a header is a datafile: no made-up header is written.
    {"EmptySourceIsRefused",
     0,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}"},
     1,
     {},
     {"vorn-recover: the source '{src}' holds 0 bytes, fewer than the 32 of a datafile header: "
      "there is nothing to salvage\n"},
     TargetAfter::Absent},
    {"SourceShorterThanAHeaderIsRefused",
     31,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}"},
     1,
     {},
     {"vorn-recover: the source '{src}' holds 31 bytes, fewer than the 32 of a datafile header: "
      "there is nothing to salvage\n"},
     TargetAfter::Absent},
    {"MissingSource",
     kNoSource,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}"},
     1,
     {"Written: 0 bytes\n"},
     {kNotFound + "\n"},
     TargetAfter::Absent},
    {"SourceHeldOpenForWriting",
     10485760,
     TargetSetup::None,
     true,
     {"{src}", "{tgt}"},
     1,
     {"Written: 0 bytes\n"},
     {"Error 1: Cannot open the file to be repaired. Encountered a sharing violation while "
      "accessing {src}.\n",
      "Share violation when opening the source file '{src}'.\nPlease close any other "
      "applications accessing the file and try again.\n"},
     TargetAfter::Absent},
    {"SourcePathOfMoreThan260Characters",
     kNoSource,
     TargetSetup::None,
     false,
     {"{long}", "{tgt}"},
     1,
     {},
     {"Error 1: Cannot open the file to be repaired. {long} contains an incorrect path.\n"},
     TargetAfter::Absent},
    {"ExistingTargetWithoutForce",
     10485760,
     TargetSetup::OldFile,
     false,
     {"{src}", "{tgt}"},
     1,
     {},
     {"vorn-recover: the target '{tgt}' already exists; use --force to overwrite it\n"},
     TargetAfter::Old},
    {"ExistingTargetWithForce",
     10485760,
     TargetSetup::OldFile,
     false,
     {"--force", "{src}", "{tgt}"},
     0,
     {"Written: 10,485,760 bytes\n"},
     {},
     TargetAfter::Recovered},
    {"TargetIsTheSourcePath",
     10485760,
     TargetSetup::None,
     false,
     {"{src}", "{src}"},
     1,
     {},
     {"vorn-recover: the target '{src}' is the source file itself"},
     TargetAfter::NotChecked},
    {"TargetIsTheSourcePathWithForce",
     10485760,
     TargetSetup::None,
     false,
     {"--force", "{src}", "{src}"},
     1,
     {},
     {"vorn-recover: the target '{src}' is the source file itself"},
     TargetAfter::NotChecked},
    {"TargetIsAnotherPathToTheSource",
     10485760,
     TargetSetup::None,
     false,
     {"--force", "{src}", "{dir}/./source.dbf"},
     1,
     {},
     {"vorn-recover: the target '{dir}/./source.dbf' is the source file itself"},
     TargetAfter::NotChecked},
    {"TargetIsAHardLinkToTheSource",
     10485760,
     TargetSetup::HardLinkToSource,
     false,
     {"--force", "{src}", "{tgt}"},
     1,
     {},
     {kItself},
     TargetAfter::NotChecked},
    {"TargetIsASymlinkToTheSource",
     10485760,
     TargetSetup::SymlinkToSource,
     false,
     {"--force", "{src}", "{tgt}"},
     1,
     {},
     {kItself},
     TargetAfter::NotChecked},
    {"TargetInAMissingFolder",
     10485760,
     TargetSetup::None,
     false,
     {"{src}", "{dir}/missing/out.dbf"},
     1,
     {"Written: 0 bytes\n"},
     {"Error 4: Cannot create the recovered file. {dir}/missing/out.dbf was not found.\n"},
     TargetAfter::Absent},
    {"TargetIsAFolder",
     10485760,
     TargetSetup::Folder,
     false,
     {"--force", "{src}", "{tgt}"},
     1,
     {"Written: 0 bytes\n"},
     {"Error 4: Cannot create the recovered file. Access to {tgt} was denied.\n"},
     TargetAfter::NotChecked},
    {"TargetPathOfMoreThan260Characters",
     10485760,
     TargetSetup::None,
     false,
     {"{src}", "{long}"},
     1,
     {"Written: 0 bytes\n"},
     {"Error 4: Cannot create the recovered file. {long} contains an incorrect path.\n"},
     TargetAfter::Absent},
    {"MissingSourceWhoseNameIsNotUtf8",
     kNoSource,
     TargetSetup::None,
     false,
     {"{dir}/caf\xE9.dbf", "{tgt}"},
     1,
     {"Written: 0 bytes\n"},
     {"Error 1: Cannot open the file to be repaired. {dir}/caf\\xE9.dbf was not found.\n"},
     TargetAfter::Absent},

    {"NoArguments",
     kNoSource,
     TargetSetup::None,
     false,
     {},
     2,
     {},
     {"vorn-recover: missing SOURCE and TARGET\n", kUsage},
     TargetAfter::Absent},
    {"OneArgument",
     10485760,
     TargetSetup::None,
     false,
     {"{src}"},
     2,
     {},
     {"vorn-recover: missing TARGET\n", kUsage},
     TargetAfter::Absent},
    {"ThreeArguments",
     10485760,
     TargetSetup::None,
     false,
     {"{src}", "{tgt}", "{dir}/third.dbf"},
     2,
     {},
     {"too many arguments", kUsage},
     TargetAfter::Absent},
    {"UnknownOption",
     10485760,
     TargetSetup::None,
     false,
     {"--overwrite", "{src}", "{tgt}"},
     2,
     {},
     {"vorn-recover: unknown option '--overwrite'\n", kUsage},
     TargetAfter::Absent},
    {"Help",
     kNoSource,
     TargetSetup::None,
     false,
     {"--help"},
     0,
     {kUsage, "Exit status:"},
     {},
     TargetAfter::Absent},
    {"Version",
     kNoSource,
     TargetSetup::None,
     false,
     {"--version"},
     0,
     {"vorn-recover " VORN_EXPECTED_VERSION "\n"},
     {},
     TargetAfter::Absent},
};

// Names each instance after its case instead of a running index.
INSTANTIATE_TEST_SUITE_P(Table, ProgramTest, testing::ValuesIn(kProgramCases),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vorn::test
