// vorn-recover as a rescue tool: --map and resuming, a clean stop on Ctrl-C and SIGTERM, the
// summary and the JSON report, on a source that faultfs serves with bad sectors.
#include "DatafileBuilder.h"
#include "ProgramRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using testsupport::ByteRange;

// One mebibyte, 1,048,576 bytes; the sizes and offsets below are built from it.
constexpr std::uint64_t kMiB = 1048576;

// A source of `size` bytes served by faultfs with `bad` unreadable, and the copy it must give.
class ServedSource {
public:
    // Writes the source bytes to backing.dbf, then mounts faultfs at mnt to serve them as
    // source.dbf. Reads in the bad ranges fail, each answered request is logged to reads.log, and
    // each is delayed by delayMicroseconds. The mount and log live inside dir, so the tests
    // declare the TempDir before this object.
    ServedSource(const TempDir& dir, std::uint64_t size, std::vector<ByteRange> bad,
                 std::uint64_t delayMicroseconds = 0)
        : bytes_(SourceBytes(size)), log_(dir.path() / "reads.log") {
        // The backing file must exist before the mount that serves it.
        WriteFile(dir.path() / "backing.dbf", bytes_);
        // Held in an optional so it can be built here in the body, after the backing file is
        // written, instead of in the initialiser list.
        mount_.emplace((dir.path() / "mnt").string(),
                       testsupport::FaultFsOptions{(dir.path() / "backing.dbf").string(),
                                                   "source.dbf",
                                                   bad,
                                                   {},
                                                   log_.string(),
                                                   delayMicroseconds});
        // The expected copy has the unreadable ranges turned into zero bytes, then bytes 28 to 31
        // set as the repair writes them. Replacing after the zero fill keeps those four bytes even
        // where a bad range covers them. Each range must end within size.
        expected_ = bytes_;
        for (const ByteRange& r : bad)
            std::fill(expected_.begin() + static_cast<std::ptrdiff_t>(r.start),
                      expected_.begin() + static_cast<std::ptrdiff_t>(r.end), '\0');
        expected_.replace(28, 4, "\x7D\x7C\x7B\x7A");
    }

    // The path of the served file inside the mount; the program is given this as its source.
    std::string path() const { return mount_->filePath(); }
    const std::string& expected() const { return expected_; }
    // Read requests faultfs has answered so far.
    std::size_t reads() const {
        // Counts newline characters in the log, one per answered read. The file is reopened on
        // each call, so the count grows while a run goes on, and StopTest can poll it.
        std::ifstream log(log_);
        return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(log),
                                                   std::istreambuf_iterator<char>(), '\n'));
    }

private:
    std::string bytes_;
    std::string expected_;
    fs::path log_;
    std::optional<testsupport::FaultFsMount> mount_;
};

// A stop signal and the exit status expected after the program handles it: 130 for SIGINT,
// otherwise 128 plus the signal number.
struct StopCase {
    const char* name;
    int signal;
    int exitCode;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopTest : public testing::TestWithParam<StopCase> {};

// Interrupts a slow copy once it is under way and checks that the program stopped on its own and
// left a map. It then runs the same command again and expects a resume that ends in the full
// repaired copy.
TEST_P(StopTest, StopsCleanlyAndTheSameCommandResumes) {
    // Skips when FUSE is not available, since faultfs serves the source.
    SKIP_IF_MISSING(testsupport::missingFuse());
    const StopCase& c = GetParam();
    TempDir dir;
    // A slow disk: every read request takes 20 ms, so the copy takes a few seconds.
    const ServedSource source(dir, 12 * kMiB, {{5 * kMiB, 5 * kMiB + 512}}, 20000);
    const fs::path target = dir.path() / "target.dbf";
    const fs::path map = dir.path() / "target.map";
    // One argument list for both runs: resuming must need nothing more than repeating the command.
    const std::vector<std::string> command = {"--map", map, source.path(), target};
    fs::create_directory(dir.path() / "scratch");

    // The signal goes out once faultfs has answered three reads. At 20 ms a read this is early in
    // a 12 MiB copy, so the run is interrupted well before its end.
    const RunResult stopped = RunProgram(command, dir.path() / "scratch",
                                         {c.signal, [&] { return source.reads() >= 3; }});

    // A signal of 0 means the program handled the signal and exited normally instead of being
    // killed by it.
    EXPECT_EQ(stopped.signal, 0) << "ended by the signal instead of stopping";
    EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.err;
    // The stop message names the map to resume from, and a partial "Done so far" line goes to
    // stdout.
    EXPECT_EQ(CountOf(stopped.err, "vorn-recover: stopped; run the same command again to resume "
                                   "from the map '" +
                                       map.string() + "'\n"),
              1u)
        << stopped.err;
    EXPECT_EQ(CountOf(stopped.out, "Done so far: "), 1u) << stopped.out;
    // The map must exist and the target still be short of 12 MiB, which shows the copy really was
    // cut off.
    ASSERT_TRUE(fs::is_regular_file(map));
    EXPECT_LT(fs::file_size(target), 12 * kMiB);

    // No signal this time, so the run goes to the end.
    const RunResult resumed = RunProgram(command, dir.path() / "scratch");
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_EQ(CountOf(resumed.out, "Resuming from the map: "), 1u) << resumed.out;
    // 12,582,912 is 12 × 1,048,576 bytes, the whole source.
    EXPECT_EQ(CountOf(resumed.out, "Done: 12,582,912 of 12,582,912 bytes (100%)"), 1u)
        << resumed.out;
    // Compared with expected(), so the bad sector at 5 MiB must be zeros and bytes 28 to 31
    // repaired.
    EXPECT_TRUE(ReadFile(target) == source.expected()) << "the resumed copy differs";
}

const StopCase kStopCases[] = {
    {"CtrlC", SIGINT, 130},
    {"Sigterm", SIGTERM, 128 + SIGTERM},
    {"HangUp", SIGHUP, 128 + SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Table, StopTest, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// Standard output is a pipe nobody reads any more: writes to it fail, and the copy goes on.
TEST(StopTest, ReaderOfTheOutputThatWentAwayDoesNotEndTheCopy) {
    TempDir dir;
    const fs::path source = dir.path() / "source.dbf", target = dir.path() / "target.dbf";
    const std::string bytes = SourceBytes(9 * kMiB);
    WriteFile(source, bytes);
    // ends[0] is the read end and is closed at once, so nothing ever reads. Writes to stdout then
    // fail, and the test requires the program to exit rather than be killed.
    int ends[2];
    // With O_CLOEXEC neither end reaches the child except through the dup2 below, whose new
    // descriptor has close-on-exec cleared.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(close(ends[0]), 0);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO), 0);
    // stderr goes to /dev/null, so only stdout meets the broken pipe.
    ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
              0);
    // Started directly rather than through RunProgram, which captures stdout through a file. The
    // argv entries point into line, which must stay alive until posix_spawn returns.
    std::vector<std::string> line = {VORN_RECOVER_PATH, source.string(), target.string()};
    std::vector<char*> argv;
    for (std::string& arg : line)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // environ hands the test's own environment to the program.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    ASSERT_EQ(posix_spawn_file_actions_destroy(&actions), 0);
    // After this only the child holds the write end.
    ASSERT_EQ(close(ends[1]), 0);
    int status = 0;
    // Waits with no deadline, unlike RunProgram.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // Status 1 reports the failed output, while the target must still be the complete repaired
    // copy.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string expected = bytes;
    expected.replace(28, 4, "\x7D\x7C\x7B\x7A");
    EXPECT_TRUE(ReadFile(target) == expected);
}

// Twelve bad sectors, one in each of twelve 256 KiB steps.
std::vector<ByteRange> TwelveBadSectors() {
    // 262,144 bytes is 256 KiB. Sector i starts at 1,048,576 + i × 262,144, so the first is at
    // 1,048,576 and the twelfth at 1,048,576 + 11 × 262,144 = 3,932,160.
    std::vector<ByteRange> bad;
    for (std::uint64_t i = 0; i < 12; ++i)
        bad.push_back({kMiB + i * 262144, kMiB + i * 262144 + 512});
    return bad;
}

// Runs the same source twice, plain and with --verbose; --force is always given because the first
// run leaves out.dbf behind.
TEST(SummaryTest, NamesTheFirstAreasOrAllOfThemWithVerbose) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    TempDir dir;
    const ServedSource source(dir, 5 * kMiB, TwelveBadSectors());
    fs::create_directory(dir.path() / "scratch");
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "plain");
        std::vector<std::string> args = {"--force", source.path(), dir.path() / "out.dbf"};
        if (verbose)
            args.insert(args.begin(), "--verbose");
        const RunResult run = RunProgram(args, dir.path() / "scratch");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // 12 × 512 = 6,144 bytes in all; the list begins with sectors 0 and 1, at 1,048,576 and
        // 1,310,720.
        EXPECT_EQ(CountOf(run.out, "Unreadable: 12 sectors of 512 bytes (6,144 bytes) in 12 "
                                   "areas\n  at byte 1,048,576: 512 bytes\n  at byte 1,310,720: "
                                   "512 bytes\n"),
                  1u)
            << run.out;
        // The tenth sector, at 1,048,576 + 9 × 262,144 = 3,407,872, is listed either way and the
        // twelfth only with --verbose. Without it the last two fold into one "and 2 more" line, so
        // a plain summary lists ten areas.
        EXPECT_EQ(CountOf(run.out, "  at byte 3,407,872: 512 bytes\n"), 1u) << run.out;
        EXPECT_EQ(CountOf(run.out, "  at byte 3,932,160: 512 bytes\n"), verbose ? 1u : 0u)
            << run.out;
        EXPECT_EQ(CountOf(run.out, "  and 2 more (--verbose lists them all)\n"), verbose ? 0u : 1u)
            << run.out;
        // Zeros where the twelve sectors were, and the repaired bytes 28 to 31.
        EXPECT_TRUE(ReadFile(dir.path() / "out.dbf") == source.expected());
    }
}

// With --json, stdout carries only the report and the usual progress text moves to stderr.
TEST(SummaryTest, JsonIsTheOnlyOutputOnStandardOutput) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    TempDir dir;
    const ServedSource source(dir, 3 * kMiB, {{2 * kMiB, 2 * kMiB + 1024}});
    fs::create_directory(dir.path() / "scratch");
    const RunResult run = RunProgram({"--json", "--tries", "3", "--map", dir.path() / "out.map",
                                      source.path(), dir.path() / "out.dbf"},
                                     dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Exactly one newline: the report is a single line with nothing printed before or after it.
    EXPECT_EQ(CountOf(run.out, "\n"), 1u) << run.out;
    ASSERT_TRUE(run.out.starts_with("{\"source\":\"" + source.path() + "\",")) << run.out;
    // 3 MiB is 3,145,728 bytes, and with 1,024 unreadable, 3,144,704 were read. Written and
    // finished count the whole file, with the unreadable area included as zeros.
    for (const std::string& field :
         {"\"map\":\"" + (dir.path() / "out.map").string() + "\"",
          std::string("\"result\":\"done\""), std::string("\"exit_status\":0"),
          std::string("\"source_size\":3145728"), std::string("\"bytes_read\":3144704"),
          std::string("\"bytes_written\":3145728"), std::string("\"bytes_finished\":3145728"),
          std::string("\"bytes_unreadable\":1024"), std::string("\"unreadable_areas\":1"),
          std::string("\"areas\":[{\"offset\":2097152,\"length\":1024}]"),
          std::string("\"errors\":[]")})
        EXPECT_EQ(CountOf(run.out, field), 1u) << field << " in " << run.out;
    // The analysis line went to stderr instead of stdout.
    EXPECT_EQ(CountOf(run.err, "Analyzing the source file ...\n"), 1u) << run.err;
}

// A set of bad ranges; an empty set means a healthy source.
struct PassesCase {
    const char* name;
    std::vector<ByteRange> bad;
};

void PrintTo(const PassesCase& c, std::ostream* os) {
    *os << c.name;
}

class PassesTest : public testing::TestWithParam<PassesCase> {};

// The passes after the first copy round are logged and counted in the summary and the JSON; a
// healthy copy shows none of it.
TEST_P(PassesTest, ShowInTheLogTheSummaryAndTheJson) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    const PassesCase& c = GetParam();
    // Any bad range makes reads fail and brings in the trim pass.
    const bool failing = !c.bad.empty();
    TempDir dir;
    const ServedSource source(dir, 3 * kMiB, c.bad);
    fs::create_directory(dir.path() / "scratch");

    // A text run first, then a JSON run into a different target, so neither needs --force.
    const RunResult text =
        RunProgram({source.path(), dir.path() / "text.dbf"}, dir.path() / "scratch");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // Each text with whether it must appear once (true) or not at all (false). The header pass and
    // copy round 1 must not appear, and trim and the failed reads line appear only when reads
    // failed.
    const std::pair<const char*, bool> logged[] = {
        {"Reading the datafile header blocks.", false},
        {"Copying, round 1", false},
        {"Trimming the areas that failed, sector by sector from their edges.\n", failing},
        {"Failed reads: ", failing},
    };
    for (const auto& [line, shown] : logged)
        EXPECT_EQ(CountOf(text.out, line), shown ? 1u : 0u) << line << " in:\n" << text.out;

    const RunResult json =
        RunProgram({"--json", source.path(), dir.path() / "json.dbf"}, dir.path() / "scratch");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // The first "failed_reads" is the run's; those of the passes follow it.
    const std::string field = "\"failed_reads\":";
    // find returns the first match, the run's total, since the per-pass counts come after it.
    const std::size_t at = json.out.find(field);
    ASSERT_NE(at, std::string::npos) << json.out;
    // stoull reads the digits right after the field and stops at the next non-digit.
    EXPECT_EQ(std::stoull(json.out.substr(at + field.size())) > 0, failing) << json.out;
    // The copy pass gets one entry in both cases, the trim pass only when reads failed.
    EXPECT_EQ(CountOf(json.out, "{\"pass\":\"copy\",\"bytes_finished\":"), 1u) << json.out;
    EXPECT_EQ(CountOf(json.out, "{\"pass\":\"trim\",\"bytes_finished\":"), failing ? 1u : 0u)
        << json.out;
}

// A healthy 3 MiB source, and one with 1,024 unreadable bytes at 2 MiB.
const PassesCase kPassesCases[] = {
    {"Healthy", {}},
    {"BadSectors", {{2 * kMiB, 2 * kMiB + 1024}}},
};

INSTANTIATE_TEST_SUITE_P(Table, PassesTest, testing::ValuesIn(kPassesCases),
                         [](const testing::TestParamInfo<PassesCase>& info) {
                             return std::string(info.param.name);
                         });

// Needs no FUSE, since an ordinary source file is enough. The first run makes the map and target,
// and the repeated command succeeds without --force because the map is there. Once the source
// shrinks to 90,000 bytes the map no longer fits and the run is refused.
TEST(SummaryTest, ExistingMapAndTargetNeedNoForceButAMismatchIsRefused) {
    TempDir dir;
    fs::create_directory(dir.path() / "scratch");
    const fs::path source = dir.path() / "source.dbf", target = dir.path() / "target.dbf",
                   map = dir.path() / "target.map";
    WriteFile(source, SourceBytes(100000));
    ASSERT_EQ(RunProgram({"--map", map, source, target}, dir.path() / "scratch").exitCode, 0);
    const std::string copy = ReadFile(target);

    RunResult run = RunProgram({"--map", map, source, target}, dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The repeated run leaves the finished target byte for byte as it was.
    EXPECT_TRUE(ReadFile(target) == copy);

    // The same map for a source of another size.
    WriteFile(source, SourceBytes(90000));
    run = RunProgram({"--map", map, source, target}, dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountOf(run.err, "The map '" + map.string() +
                                   "' cannot be used: it describes 100000 bytes, but the "
                                   "source has 90000. Nothing was written.\n"),
              1u)
        << run.err;
    // The refused run changed nothing: the target is still the first copy.
    EXPECT_TRUE(ReadFile(target) == copy);
}

// A datafile of 8 KiB blocks, file number 12, as bytes.
std::string Datafile() {
    datafile::Spec spec;
    // 1024 blocks of 8 KiB make 8 MiB, the size the picture test divides into cells.
    spec.blocks = 1024;
    spec.formatted = 800;
    spec.fileNumber = 12;
    const std::vector<std::uint8_t> bytes = datafile::Build(spec);
    return std::string(bytes.begin(), bytes.end());
}

// One bad range holds 512 bytes at 3 × 8192 + 1024 = 25,600, inside block 3. The other holds 1,024
// bytes from 501 × 8192 − 512 = 4,103,680: its first half ends block 500 and its second starts
// block 501. Hence the damaged blocks are 3 and 500-501.
TEST(OracleReportTest, NamesTheDamagedBlocksAndWhatToDoNext) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    TempDir dir;
    fs::create_directory(dir.path() / "scratch");
    const std::string source = Datafile();
    WriteFile(dir.path() / "backing.dbf", source);
    const std::uint64_t block = 8192;
    const testsupport::FaultFsMount mount(
        (dir.path() / "mnt").string(),
        {(dir.path() / "backing.dbf").string(),
         "users01.dbf",
         {{3 * block + 1024, 3 * block + 1536}, {501 * block - 512, 501 * block + 512}},
         {},
         {}});

    RunResult run = RunProgram({mount.filePath(), dir.path() / "out.dbf"}, dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& line :
         {std::string("Oracle check of the copy:\nDatafile: block size 8192, 1024 blocks, "
                      "little-endian, file number 12, ordinary tablespace\n"),
          std::string("Blocks damaged by unreadable sectors: 3\n"),
          std::string("Damaged blocks of datafile 12: 3, 500-501\n"),
          std::string("    RECOVER DATAFILE 12 BLOCK 3, 500, 501;\n"),
          std::string("    SELECT owner, segment_name, segment_type, partition_name, block_id, "
                      "blocks FROM dba_extents WHERE file_id = 12 AND ((block_id <= 3 AND "
                      "block_id + blocks > 3) OR (block_id <= 501 AND block_id + blocks > 500)) "
                      "ORDER BY block_id;\n")})
        EXPECT_EQ(CountOf(run.out, line), 1u) << line << " in:\n" << run.out;

    // This run writes over out.dbf again, hence --force.
    run = RunProgram({"--json", "--force", mount.filePath(), dir.path() / "out.dbf"},
                     dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* field :
         {"\"oracle\":{\"checked\":true,\"result\":\"failing\",\"layout\":{\"block_size\":8192,",
          // The zeros of a lost sector also break the tail or the address of its block.
          "\"damaged_blocks\":[{\"block\":3,\"faults\":[\"unreadable\"]},{\"block\":500,"
          "\"faults\":[\"unreadable\",\"tail\",\"check_value\"]},{\"block\":501,\"faults\":"
          "[\"unreadable\",\"address\",\"tail\"]}]",
          "\"restore_whole_datafile\":false,\"rman\":\"RECOVER DATAFILE 12 BLOCK 3, 500, 501;\""})
        EXPECT_EQ(CountOf(run.out, field), 1u) << field << " in:\n" << run.out;
}

TEST(MapPictureTest, DrawsTheCellsOfTheFailingDiskAndNeverReplacesTheRunsOwnFiles) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    TempDir dir;
    fs::create_directory(dir.path() / "scratch");
    WriteFile(dir.path() / "backing.dbf", Datafile());
    const std::uint64_t block = 8192;
    const testsupport::FaultFsMount mount((dir.path() / "mnt").string(),
                                          {(dir.path() / "backing.dbf").string(),
                                           "users01.dbf",
                                           {{3 * block + 1024, 3 * block + 1536}},
                                           {},
                                           {}});
    const fs::path picture = dir.path() / "map.png";
    RunResult run = RunProgram({"--map-picture", picture, mount.filePath(), dir.path() / "out.dbf"},
                               dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // 8 MiB in 64 x 32 cells of 4 KiB, 10 pixels a side: block 3 is cells 6 and 7; its bad
    // sector lies in cell 6, and cell 7 holds the rest of a block that fails the check.
    const std::string png = ReadFile(picture);
    // Returns the colour of cell i of the picture, compared below as a 24-bit value.
    const auto cell = [&png](std::uint32_t i) { return testsupport::mapPictureCell(png, i); };
    EXPECT_EQ(cell(5), 0x56B4E9u); // finished
    EXPECT_EQ(cell(6), 0xD55E00u); // unreadable
    EXPECT_EQ(cell(7), 0x000000u); // fails the check
    EXPECT_EQ(cell(8), 0x56B4E9u);
    // 2047 is the last of 64 × 32 = 2,048 cells.
    EXPECT_EQ(cell(2047), 0x56B4E9u);

    // The picture is refused where it would replace the target.
    const std::string copy = ReadFile(dir.path() / "out.dbf");
    // Here the picture path is the target itself; even with --force the run must be refused with
    // exit 1 and the copy left as it was.
    run = RunProgram({"--force", "--map-picture", dir.path() / "out.dbf", mount.filePath(),
                      dir.path() / "out.dbf"},
                     dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is '" + (dir.path() / "out.dbf").string() + "' itself"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(ReadFile(dir.path() / "out.dbf") == copy);
}

// One run on a sound datafile and one on a file that is no datafile; both still exit 0.
TEST(OracleReportTest, SoundDatafileAndAFileThatIsNoDatafile) {
    TempDir dir;
    fs::create_directory(dir.path() / "scratch");
    WriteFile(dir.path() / "sound.dbf", Datafile());
    RunResult run =
        RunProgram({dir.path() / "sound.dbf", dir.path() / "out.dbf"}, dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The column spacing is part of the expected text.
    EXPECT_EQ(CountOf(run.out, "Blocks failing:                       0\nBlocks marked corrupt:"),
              1u)
        << run.out;
    EXPECT_EQ(CountOf(run.out, "Every block is sound.\n"), 1u) << run.out;
    // A sound file prints no "Next steps" section.
    EXPECT_EQ(CountOf(run.out, "Next steps"), 0u) << run.out;

    // Bytes without a datafile layout: the copy succeeds, but no block check can be made.
    WriteFile(dir.path() / "text.dbf", SourceBytes(100000));
    run = RunProgram({dir.path() / "text.dbf", dir.path() / "copy.dbf"}, dir.path() / "scratch");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountOf(run.out, "No Oracle check was possible: the copy is not a recognisable "
                               "Oracle datafile.\n"),
              1u)
        << run.out;
}

// The copy's datafile header, shown as vorn-verify shows it, with its notes; none for a copy that
// is no datafile.
TEST(OracleReportTest, ShowsTheDatafileHeaderOfTheCopy) {
    // plain keeps every default of datafile::Spec.
    datafile::Spec plain;
    datafile::Spec fuzzy;
    // fuzzy gets an explicit header from HeaderFor, which is then edited before Build uses it.
    fuzzy.header = datafile::HeaderFor(fuzzy);
    fuzzy.header->status = 0x0004; // fuzzy
    // Builds a spec and returns its bytes as a string for WriteFile.
    const auto bytes = [](const datafile::Spec& spec) {
        const std::vector<std::uint8_t> built = datafile::Build(spec);
        return std::string(built.begin(), built.end());
    };
    const std::string checkpoint = "SCN 8605269760 (0x0002.00e9ff00), 2024-11-30 23:59:58";
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> text;  // each once in the summary
        std::vector<std::string> json;  // each once in the JSON report
        std::vector<std::string> never; // in neither
    } cases[] = {
        {"sound header",
         bytes(plain),
         {"Every block is sound.\nDatafile header:\n  Database:           PROD, DBID 1234567\n"
          "  Tablespace:         USERS, number 4\n  File number:        absolute 9, relative 7\n",
          "  Block size:         8192\n  Size in blocks:     47 after block 0\n",
          "  Checkpoint:         " + checkpoint + ", log sequence 96\n  Open (fuzzy):       no\n"},
         {"\"header\":{\"state\":\"read\",\"database_name\":\"PROD\",\"dbid\":1234567,",
          "\"checkpoint_scn\":8605269760,\"checkpoint_time\":\"2024-11-30T23:59:58\","
          "\"checkpoint_log_sequence\":96,",
          "\"fuzzy\":false,\"system\":false,\"implausible\":[],\"advice\":[]}"},
         {"Note:"}},
        {"fuzzy header",
         bytes(fuzzy),
         {"  Open (fuzzy):       yes\n",
          "Note: The file was open (fuzzy) when its header was last written: it needs media "
          "recovery from SCN 8605269760 (0x0002.00e9ff00) on. Keep or restore the archived logs "
          "from log sequence 96 on, then run RECOVER DATAFILE 9 before the file is opened.\n"},
         {"\"fuzzy\":true,", "\"advice\":[\"The file was open (fuzzy) when"},
         {}},
        {"no datafile", SourceBytes(100000), {}, {"\"header\":null"}, {"Datafile header", "Note:"}},
    };
    // Each case gets its own folder; the second run uses --force because the first already wrote
    // out.dbf.
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path() / "scratch");
        WriteFile(dir.path() / "source.dbf", c.source);
        const RunResult run =
            RunProgram({dir.path() / "source.dbf", dir.path() / "out.dbf"}, dir.path() / "scratch");
        const RunResult json =
            RunProgram({"--json", "--force", dir.path() / "source.dbf", dir.path() / "out.dbf"},
                       dir.path() / "scratch");
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        EXPECT_EQ(json.exitCode, 0) << c.name << json.err;
        for (const std::string& line : c.text)
            EXPECT_EQ(CountOf(run.out, line), 1u) << c.name << ": " << line << " in:\n" << run.out;
        for (const std::string& field : c.json)
            EXPECT_EQ(CountOf(json.out, field), 1u) << c.name << ": " << field << " in:\n"
                                                    << json.out;
        // Searched in both outputs joined, so one check covers the summary and the report.
        for (const std::string& absent : c.never)
            EXPECT_EQ(CountOf(run.out + json.out, absent), 0u) << c.name << ": " << absent;
    }
}

} // namespace
} // namespace vorn::test
