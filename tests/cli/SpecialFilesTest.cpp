// vorn-recover with special files, names that are not UTF-8, other processes racing it, and the
// progress bar of a copy that fails or reads a block device.
#include "ProgramRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// Builds the exception from the current errno, so it has to be called right after the failing
// call, before anything else can overwrite errno.
[[noreturn]] void Throw(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Another process that opens `path` with `flags` and closes it again, over and over, until
// destruction.
class RepeatedOpener {
public:
    // The child never leaves the loop and never returns into the test; only the destructor's
    // SIGKILL ends it. A failed open is ignored and retried, for example of a target the program
    // has not created yet.
    RepeatedOpener(const std::string& path, int flags) {
        pid_ = fork();
        if (pid_ < 0)
            Throw("fork");
        if (pid_ == 0) {
            for (;;) {
                const int fd = open(path.c_str(), flags | O_CLOEXEC);
                if (fd >= 0)
                    close(fd);
            }
        }
    }
    // Kills the child and then reaps it, so no zombie outlives the test. A failure of either step
    // is reported with ADD_FAILURE, not thrown from the destructor.
    ~RepeatedOpener() {
        int status = 0;
        if (kill(pid_, SIGKILL) != 0 || waitpid(pid_, &status, 0) != pid_)
            ADD_FAILURE() << "cannot end the opener: " << std::strerror(errno);
    }
    // Copying is deleted so that a single object owns the child and kills it once.
    RepeatedOpener(const RepeatedOpener&) = delete;
    RepeatedOpener& operator=(const RepeatedOpener&) = delete;

private:
    pid_t pid_ = -1;
};

struct RaceCase {
    const char* name;
    // true points the opener at the target path, false at the source path.
    bool opensTarget; // else the source
    int flags;
};

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaseRaceTest : public testing::TestWithParam<RaceCase> {};

// The share checks take a lease and give it back; an open by another process in between breaks
// it, and the signal that brings must never end the program.
TEST_P(LeaseRaceTest, NoRunEndsBySignal) {
    const RaceCase& c = GetParam();
    TempDir dir;
    const fs::path source = dir.path() / "source.dbf";
    const fs::path target = dir.path() / "target.dbf";
    WriteFile(source, SourceBytes(65536));
    const fs::path scratch = dir.path() / "scratch";
    fs::create_directory(scratch);
    // The opener starts before the first run and keeps opening through all of them, so every run's
    // lease checks compete with it.
    RepeatedOpener opener(c.opensTarget ? target : source, c.flags);

    // The race depends on timing, so the program runs many times to give the opener many chances
    // to land between a lease being taken and given back.
    constexpr int kRuns = 300;
    int deaths = 0;
    std::string firstDeath;
    for (int run = 0; run < kRuns; ++run) {
        // --force lets each run overwrite the target that the previous run left.
        const RunResult result = RunProgram({"--force", source, target}, scratch);
        // A hang stops the test at once instead of going on to count signals.
        ASSERT_FALSE(result.hung) << result.err;
        // The post-increment compares the old count, so only the first death's signal is recorded;
        // later deaths only raise the count.
        if (result.signal != 0 && deaths++ == 0)
            firstDeath = strsignal(result.signal);
    }
    EXPECT_EQ(deaths, 0) << "of " << kRuns << " runs; the first by " << firstDeath;
}

// Each row opens a file in the mode that conflicts with the program's own use of it: the target it
// writes is opened for reading, and the source it reads is opened for writing.
const RaceCase kRaceCases[] = {
    {"TargetOpenedForReading", true, O_RDONLY},
    {"SourceOpenedForWriting", false, O_WRONLY},
};

// Each instance is named by the case's name field, so these names have to stay valid parts of a
// test name.
INSTANTIATE_TEST_SUITE_P(Table, LeaseRaceTest, testing::ValuesIn(kRaceCases),
                         [](const testing::TestParamInfo<RaceCase>& info) {
                             return std::string(info.param.name);
                         });

// The kinds of file the fixture can place at the source path or the target path.
enum class Special { None, Fifo, CharDevice, LinkToOtherFile, HeldOpenFile };

struct SpecialCase {
    const char* name;
    Special source; // None: a regular source of kSourceSize bytes
    Special target; // None: no target
    int exitCode;
    std::vector<std::string> errHas; // each exactly once; {src} and {tgt} stand for the paths
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

// 1 MiB, the size of the regular source written when a case's source is None.
constexpr std::uint64_t kSourceSize = 1048576;
// Content of the file a link points to and of the held-open file; the test reads it back
// afterwards to show that the program left those files unchanged.
const std::string kOther = "the file a link points to\n";

class SpecialFileProgramTest : public testing::TestWithParam<SpecialCase> {
protected:
    // Makes `kind` at `path`; a held-open file stays held until the test ends.
    void Make(Special kind, const fs::path& path) {
        switch (kind) {
        case Special::None:
            break;
        case Special::Fifo:
            if (mkfifo(path.c_str(), 0600) != 0)
                Throw("mkfifo");
            break;
        case Special::CharDevice:
            if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                Throw("mknod");
            break;
        case Special::LinkToOtherFile:
            // The real file is the path plus ".other", so the test can find it later and check
            // that nothing was written through the link.
            WriteFile(path.string() + ".other", kOther);
            fs::create_symlink(path.string() + ".other", path);
            break;
        case Special::HeldOpenFile:
            WriteFile(path, kOther);
            // holder_ holds one file at most, and in the table only the target is ever held open.
            holder_.emplace(path.string());
            break;
        }
    }

    TempDir dir_;
    // Declared after dir_, so it is destroyed first and the hold ends before the temporary
    // directory goes away.
    std::optional<testsupport::WriterHold> holder_;
};

TEST_P(SpecialFileProgramTest, SaysWhy) {
    const SpecialCase& c = GetParam();
    // Creating a character device with mknod needs root, so these cases are skipped without it.
    if (c.source == Special::CharDevice || c.target == Special::CharDevice)
        SKIP_IF_MISSING(testsupport::missingRoot());
    const fs::path source = dir_.path() / "source.dbf";
    const fs::path target = dir_.path() / "target.dbf";
    // Make does nothing for None, so the regular source is written here, and a None target leaves
    // its path absent.
    if (c.source == Special::None)
        WriteFile(source, SourceBytes(kSourceSize));
    Make(c.source, source);
    Make(c.target, target);
    const fs::path scratch = dir_.path() / "scratch";
    fs::create_directory(scratch);

    const RunResult run = RunProgram({"--force", source, target}, scratch);

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // text is a copy, so the placeholder replacement leaves the shared table unchanged.
    for (std::string text : c.errHas) {
        for (const auto& [name, value] :
             {std::pair{"{src}", source.string()}, std::pair{"{tgt}", target.string()}})
            if (const std::size_t at = text.find(name); at != std::string::npos)
                text.replace(at, std::strlen(name), value);
        // Exactly once: a message printed twice fails just as a missing one does.
        EXPECT_EQ(CountOf(run.err, text), 1u) << text << " in:\n" << run.err;
    }
    // The file behind the link must still hold kOther, which shows the program refused before
    // writing through the link.
    if (c.target == Special::LinkToOtherFile) {
        EXPECT_EQ(ReadFile(target.string() + ".other"), kOther) << "the link was followed";
    }
    // The held file keeps its content, so the sharing violation stopped the program before it
    // wrote anything.
    if (c.target == Special::HeldOpenFile) {
        EXPECT_EQ(ReadFile(target), kOther);
    }
}

// Prefix of the program's own refusal; each target case appends the reason that fits its kind of
// file.
const std::string kRefused = "vorn-recover: cannot create the output file '{tgt}': ";

// Target cases expect the program's refusal, plus the engine's Error 4 line where the engine also
// reports one. Source cases expect the program's explanation, plus the engine's Error 1 line for
// the FIFO. Every case expects exit code 1.
const SpecialCase kSpecialCases[] = {
    {"FifoAsTarget",
     Special::None,
     Special::Fifo,
     1,
     {kRefused + "it is a FIFO, not a regular file\n"}},
    {"CharDeviceAsTarget",
     Special::None,
     Special::CharDevice,
     1,
     {kRefused + "it is a character device, not a regular file\n"}},
    {"LinkAsTarget",
     Special::None,
     Special::LinkToOtherFile,
     1,
     {"Error 4: Cannot create the recovered file. {tgt} contains an incorrect path.\n",
      kRefused + "it is a symbolic link, which is not followed for the output; give the path of "
                 "the file it points to\n"}},
    {"TargetHeldOpenByAnotherProcess",
     Special::None,
     Special::HeldOpenFile,
     1,
     {"Error 4: Cannot create the recovered file. Encountered a sharing violation while "
      "accessing {tgt}.\n"}},
    {"FifoAsSource",
     Special::Fifo,
     Special::None,
     1,
     {"Error 1: Cannot open the file to be repaired. Access to {src} was denied.\n",
      "vorn-recover: the source '{src}' is a FIFO; only a regular file or a block device can be "
      "recovered\n"}},
    {"CharDeviceAsSource",
     Special::CharDevice,
     Special::None,
     1,
     {"vorn-recover: the source '{src}' is a character device; only a regular file or a block "
      "device can be recovered\n"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SpecialFileProgramTest, testing::ValuesIn(kSpecialCases),
                         [](const testing::TestParamInfo<SpecialCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(NameProgramTest, NamesThatAreNotUtf8AreCopiedAndShownEscaped) {
    TempDir dir;
    // A lone \xE9 or \xFF byte is not valid UTF-8, so neither name can be shown without escaping.
    const fs::path source = dir.path() / "caf\xE9.dbf";
    const fs::path target = dir.path() / "out\xFF.dbf";
    const std::string bytes = SourceBytes(kSourceSize);
    WriteFile(source, bytes);
    const fs::path scratch = dir.path() / "scratch";
    fs::create_directory(scratch);

    // No --force is passed, since the target does not exist yet on this first run.
    const RunResult copied = RunProgram({source, target}, scratch);
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    std::string expected = bytes;
    // The expected copy is the source with bytes 28 to 31 replaced by the value given here.
    expected.replace(28, 4, "\x7D\x7C\x7B\x7A");
    // Comparing with == inside EXPECT_TRUE means a failure prints no contents of the 1 MiB
    // buffers.
    EXPECT_TRUE(ReadFile(target) == expected);

    // The first run left the target in place, so this run without --force is refused, and the
    // message shows the 0xFF byte as the text \xFF.
    const RunResult refused = RunProgram({source, target}, scratch);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "vorn-recover: the target '" + dir.path().string() +
                               "/out\\xFF.dbf' already exists; use --force to overwrite it\n");
}

// Names that would set the terminal's title, forge a line of the report, or pass for another
// name, as the text output and the JSON show them.
struct HostileName {
    const char* name;
    std::string bytes;
    // shown is the form in the text output and json the form inside a JSON string. In
    // ByteAndItsText, the raw byte and the literal text \xFF must come out different in both
    // forms.
    std::string shown;
    std::string json;
};

const HostileName kHostileNames[] = {
    {"TitleSequence", "t\x1B]0;owned\x07.dbf", "t\\x1B]0;owned\\a.dbf",
     "t\\u001b]0;owned\\u0007.dbf"},
    {"ForgedLine", "x\nEvery block is sound.\n", "x\\nEvery block is sound.\\n",
     "x\\u000aEvery block is sound.\\u000a"},
    {"C1AndDelete",
     "c\xC2\x9B"
     "2J\x7F",
     "c\\xC2\\x9B"
     "2J\\x7F",
     "c\\u009b"
     "2J\\u007f"},
    {"ByteAndItsText", "b\xFF\\xFF", "b\\xFF\\\\xFF", "b\\udcff\\\\xFF"},
};

TEST(NameProgramTest, ControlCharactersInNamesAreShownEscaped) {
    for (const HostileName& c : kHostileNames) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each name, so the files of one case never meet the next.
        TempDir dir;
        const std::string folder = dir.path().string() + "/";
        const fs::path scratch = dir.path() / "scratch";
        fs::create_directory(scratch);

        // The engine's error and the program's own both name the source.
        ASSERT_EQ(::mkfifo((folder + c.bytes).c_str(), 0600), 0) << std::strerror(errno);
        RunResult r = RunProgram({folder + c.bytes, folder + "copy.dbf"}, scratch);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Error 1: Cannot open the file to be repaired. Access to " + folder +
                             c.shown +
                             " was denied.\n"
                             "vorn-recover: the source '" +
                             folder + c.shown +
                             "' is a FIFO; only a regular file or a block device can be "
                             "recovered\n");

        r = RunProgram({"--json", folder + c.bytes, folder + "copy.dbf"}, scratch);
        EXPECT_EQ(r.exitCode, 1);
        // rfind from position 0 can only match at the start, so this checks that the output begins
        // with the source, the target and a null map.
        EXPECT_EQ(r.out.rfind("{\"source\":\"" + folder + c.json + "\",\"target\":\"" + folder +
                                  "copy.dbf\",\"map\":null,",
                              0),
                  0u)
            << r.out;

        // The FIFO made above is still in the directory, so using its name as the target now meets
        // an existing file and is refused without --force.
        const std::string source = folder + "source.dbf";
        WriteFile(source, SourceBytes(kSourceSize));
        r = RunProgram({source, folder + c.bytes}, scratch);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vorn-recover: the target '" + folder + c.shown +
                             "' already exists; use --force to overwrite it\n");
    }
}

TEST(BarProgramTest, FailedCopyShowsHowFarItGot) {
    // Mounting the tmpfs needs root.
    SKIP_IF_MISSING(testsupport::missingRoot());
    testsupport::TempDir dir;
    // Room for the header and the first chunk, not for the second.
    testsupport::TmpfsMount small(dir / "small", 6 * 1048576);
    const std::string source = dir / "source.dbf";
    // 10 MiB, which cannot fit in the 6 MiB filesystem.
    WriteFile(source, SourceBytes(10485760));

    const RunResult run = RunProgramOnTerminal({source, small.path() + "/target.dbf"});

    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("Error 2: General error. Disk full"), std::string::npos) << run.out;
    // 4 MiB of 10 MiB is 40%, and 40% of the 16-cell bar is 6.4 cells, drawn as 6 '#'; "failed"
    // follows the bar where it stopped.
    EXPECT_NE(run.out.find("\rcopy 1  40% [######          ] 4.0 MiB of 10.0 MiB  failed"),
              std::string::npos)
        << run.out;
    // No "100%" anywhere shows the bar never jumped to complete after the failure.
    EXPECT_EQ(run.out.find("100%"), std::string::npos) << run.out;
    // The header blocks, then the rest of the first chunk, up to 4 MiB.
    EXPECT_NE(run.out.find("Written: 4,194,304 bytes"), std::string::npos) << run.out;
}

TEST(BarProgramTest, BlockDeviceSourceShowsItsSize) {
    SKIP_IF_MISSING(testsupport::missingLoop());
    testsupport::TempDir dir;
    WriteFile(dir / "disk.img", SourceBytes(8 * 1048576));
    const testsupport::LoopDevice device(dir / "disk.img",
                                         testsupport::LoopDevice::Access::ReadWrite);

    // The loop device is a block device, so the total the bar shows must come from the device's
    // size, 8 MiB like the image.
    const RunResult run = RunProgramOnTerminal({device.path(), dir / "target.dbf"});

    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("\rcopy 1 100% [################] 8.0 MiB of 8.0 MiB"),
              std::string::npos)
        << run.out;
    // 8,388,608 is 8 × 1,048,576, the whole device.
    EXPECT_NE(run.out.find("Written: 8,388,608 bytes"), std::string::npos) << run.out;
}

} // namespace
} // namespace vorn::test
