// The built vorn-scan on a folder tree: renamed datafiles of two databases among files that are
// not datafiles, symbolic links that must not be followed, and a FIFO that must not be opened.
#include "DatafileBuilder.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// kOldScn is kNewScn minus 0xFF00 (65,280), so the files written with it are the ones the scan
// reports as older than file 1.
constexpr std::uint64_t kNewScn = 0x0002'00E9FF00; // 8605269760
constexpr std::uint64_t kOldScn = 0x0002'00E90000; // 8605204480

// A datafile of database `name` (`dbid`) holding file `number` of `tablespace`.
void WriteDatafile(const fs::path& path, std::uint32_t dbid, const std::string& name,
                   std::uint32_t number, const std::string& tablespace, std::uint64_t scn,
                   std::uint32_t blockSize = 2048,
                   datafile::Order order = datafile::Order::little) {
    // The expected tables show 6 blocks in both header and file for every datafile built here,
    // which is 6 × 2048 = 12,288 bytes at the default block size.
    datafile::Spec spec;
    spec.blockSize = blockSize;
    spec.order = order;
    spec.relativeFile = number;
    spec.fileNumber = number;
    spec.blocks = 6;
    spec.formatted = 4;
    // HeaderFor fills the header from spec; only the fields the scan prints are then overwritten,
    // and the name length is set to match, e.g. 5 for USERS.
    datafile::HeaderSpec header = datafile::HeaderFor(spec);
    header.dbid = dbid;
    header.databaseName = name;
    header.tablespaceName = tablespace;
    header.tablespaceNameLength = static_cast<std::uint32_t>(tablespace.size());
    header.checkpointScn = scn;
    spec.header = header;
    const auto bytes = datafile::Build(spec);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// dir_ is declared before tree_ and outside_, so it exists when their initialisers call
// dir_.path(); every test gets a freshly built tree.
class ScanProgramTest : public testing::Test {
protected:
    TempDir dir_;
    fs::path tree_ = dir_.path() / "tree";
    fs::path outside_ = dir_.path() / "outside";

    void SetUp() override {
        // The renamed files are named against their contents (#1234567 holds file 4, #99 holds
        // file 7), so only their headers can place them.
        fs::create_directories(tree_ / "lost+found");
        fs::create_directories(tree_ / "u02" / "deep");
        fs::create_directories(outside_);
        // PROD (DBID 1234567): files 1, 4 and 7; 4 and 7 behind on their checkpoint.
        WriteDatafile(tree_ / "lost+found" / "#1234567", 1234567, "PROD", 4, "USERS", kOldScn);
        WriteDatafile(tree_ / "u02" / "deep" / "system01.dbf", 1234567, "PROD", 1, "SYSTEM",
                      kNewScn);
        WriteDatafile(tree_ / "lost+found" / "#99", 1234567, "PROD", 7, "USERS", kOldScn);
        // TEST (DBID 42): files 3 and 5, big-endian with 4 KiB blocks, one checkpoint.
        WriteDatafile(tree_ / "u02" / "a", 42, "TEST", 5, "DATA", kNewScn, 4096,
                      datafile::Order::big);
        WriteDatafile(tree_ / "b", 42, "TEST", 3, "UNDO", kNewScn, 4096, datafile::Order::big);
        // Not datafiles: random bytes, text, nothing, a datafile's size without the magic.
        std::string noise(8192, '\0');
        std::mt19937 random(7);
        for (char& c : noise) {
            c = static_cast<char>(random());
        }
        WriteFile(tree_ / "noise.bin", noise);
        // notes.txt (15 bytes) and empty (0 bytes) fail the size test, which keeps them out of the
        // files a tree scan reads.
        WriteFile(tree_ / "notes.txt", "not a datafile\n");
        WriteFile(tree_ / "empty", "");
        // looks-like.dbf has the size of a six-block 2 KiB datafile, so it is read and rejected by
        // its content.
        WriteFile(tree_ / "u02" / "looks-like.dbf", SourceBytes(6 * 2048));
        // Outside the tree, reached only through a link.
        WriteDatafile(outside_ / "hidden.dbf", 777, "OTHER", 2, "USERS", kNewScn);
        // hidden.dbf is reachable only through these links; the count of 5 datafiles in the first
        // test shows the tree walk follows none of them.
        fs::create_symlink(outside_ / "hidden.dbf", tree_ / "link.dbf");
        fs::create_directory_symlink(outside_, tree_ / "u02" / "outside");
        // up resolves to u02, so following it inside the walk would revisit the tree without end.
        fs::create_directory_symlink("..", tree_ / "u02" / "deep" / "up");
        // loop names itself, so resolving it can never succeed.
        fs::create_symlink("loop", tree_ / "loop");
        // Opening a FIFO for reading blocks until a writer opens it, so a scan that opened pipe
        // would hang.
        if (::mkfifo((tree_ / "pipe").c_str(), 0600) != 0) {
            ADD_FAILURE() << std::strerror(errno);
        }
    }
};

// Files read are 7: the 5 datafiles plus noise.bin and looks-like.dbf. DBID 42 is listed ahead of
// 1234567 and each database's files by file number; only PROD's files 4 and 7 carry kOldScn, which
// yields the checkpoint warning.
TEST_F(ScanProgramTest, ListsExactlyTheDatafilesByDatabaseAndFileNumber) {
    const RunResult r = RunProgram({tree_.string()}, dir_.path());

    const std::string t = tree_.string();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "Database TEST, DBID 42: 2 datafiles\n"
        "  FILE  TABLESPACE  BLOCK SIZE  BLOCKS HEADER/FILE  CHECKPOINT SCN  CHECKPOINT TIME      "
        "PATH\n"
        "  3     UNDO        4096        6/6                 8605269760      2024-11-30 23:59:58 "
        " " +
            t +
            "/b\n"
            "  5     DATA        4096        6/6                 8605269760      2024-11-30 "
            "23:59:58  " +
            t +
            "/u02/a\n"
            "\n"
            "Database PROD, DBID 1234567: 3 datafiles\n"
            "  FILE  TABLESPACE  BLOCK SIZE  BLOCKS HEADER/FILE  CHECKPOINT SCN  CHECKPOINT TIME "
            "     PATH\n"
            "  1     SYSTEM      2048        6/6                 8605269760      2024-11-30 "
            "23:59:58  " +
            t +
            "/u02/deep/system01.dbf\n"
            "  4     USERS       2048        6/6                 8605204480      2024-11-30 "
            "23:59:58  " +
            t +
            "/lost+found/#1234567\n"
            "  7     USERS       2048        6/6                 8605204480      2024-11-30 "
            "23:59:58  " +
            t +
            "/lost+found/#99\n"
            "  checkpoint SCNs differ: files 4 and 7 are older than file 1 (SCN 8605269760, "
            "2024-11-30 23:59:58): recover them with the archived logs, or restore a consistent "
            "set, before the database opens\n"
            "\n"
            "Found 5 datafiles of 2 databases (7 files read)\n");
}

// The missing PATH sets exit code 2 and adds a problem entry with path_failed, yet the datafile
// from the other PATH is still reported and files_read counts only b.
TEST_F(ScanProgramTest, JsonHoldsTheDatabasesInOneObject) {
    const fs::path missing = dir_.path() / "missing";
    const fs::path file = tree_ / "b";
    const RunResult r = RunProgram({"--json", file.string(), missing.string()}, dir_.path());

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vorn-scan: " + missing.string() + ": No such file or directory\n");
    EXPECT_EQ(r.out, "{\"databases\":[{\"dbid\":42,\"name\":\"TEST\",\"files\":[{\"path\":\"" +
                         file.string() +
                         "\",\"file_number\":3,\"tablespace\":\"UNDO\",\"block_size\":4096,"
                         "\"header_blocks\":6,\"file_blocks\":6,\"checkpoint_scn\":8605269760,"
                         "\"checkpoint_time\":\"2024-11-30T23:59:58\",\"header\":\"read\"}],"
                         "\"checkpoints_differ\":false,\"older_paths\":[],"
                         "\"newest_checkpoint_scn\":8605269760}],\"datafiles\":1,"
                         "\"files_read\":1,\"problems\":[{\"path\":\"" +
                         missing.string() +
                         "\",\"error\":\"No such file or directory\",\"path_failed\":true}]}\n");
}

// A named file is read whatever its size; one that is no datafile is said so without failing the
// run; a FIFO or a missing PATH fails it, and the other PATHs are still searched.
TEST_F(ScanProgramTest, PathsGivenByName) {
    // Files read are 4: notes.txt, #1234567, #99 and link.dbf; the pipe is reported without being
    // read. The named link is followed, so DBID 777 appears, giving 3 datafiles of 2 databases.
    const fs::path text = tree_ / "notes.txt";
    const fs::path pipe = tree_ / "pipe";
    const RunResult r = RunProgram({text.string(), pipe.string(), (tree_ / "lost+found").string(),
                                    (tree_ / "link.dbf").string()},
                                   dir_.path());

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vorn-scan: " + text.string() +
                         ": not a datafile: its blocks 0 and 1 are no datafile's header blocks\n"
                         "vorn-scan: " +
                         pipe.string() + ": neither a folder, a regular file nor a block device\n");
    EXPECT_NE(r.out.find("Database OTHER, DBID 777: 1 datafile\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Found 3 datafiles of 2 databases (4 files read)\n"), std::string::npos)
        << r.out;
}

TEST_F(ScanProgramTest, NamesThatCouldSteerTheTerminalAreEscaped) {
    // The newline and ESC must come out as the escapes \n and \x1B, with no raw ESC byte left
    // anywhere in the output.
    const fs::path odd = tree_ / "u02" / "new\nline\x1b[2J";
    // Renaming keeps TEST's file 5 under the odd name, so the scan still reports it.
    fs::rename(tree_ / "u02" / "a", odd);
    const RunResult r = RunProgram({(tree_ / "u02").string()}, dir_.path());

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("/u02/new\\nline\\x1B[2J\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A kernel file system given by name is not entered; a PATH through a link is the user's to give.
TEST_F(ScanProgramTest, KernelFileSystemsAndNothingFoundAreNoFailure) {
    // outside_ holds only hidden.dbf, hence 1 datafile from 1 file read; /proc is refused on
    // stderr while the exit code stays 0.
    const RunResult r = RunProgram({outside_.string(), "/proc"}, dir_.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "vorn-scan: /proc: not searched: a kernel file system holds no datafiles\n");
    EXPECT_NE(r.out.find("Found 1 datafile of 1 database (1 file read)\n"), std::string::npos)
        << r.out;

    // The first PATH resolves through up to u02/deep, whose only regular file is system01.dbf; the
    // second passes through the outside link and back to looks-like.dbf. Two files read and one
    // datafile show that up is not followed again inside the walk, and a file that is no datafile
    // does not fail the run.
    const RunResult none =
        RunProgram({(tree_ / "u02" / "deep" / "up" / "deep").string(),
                    (tree_ / "u02" / "outside").string() + "/../tree/u02/looks-like.dbf"},
                   dir_.path());
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out.substr(none.out.find("Found")),
              "Found 1 datafile of 1 database (2 files read)\n");
}

TEST_F(ScanProgramTest, HelpVersionAndUsage) {
    const RunResult help = RunProgram({"--help"}, dir_.path());
    EXPECT_EQ(help.exitCode, 0);
    // rfind(prefix, 0) == 0 checks that the text starts with prefix.
    EXPECT_EQ(help.out.rfind("Usage: vorn-scan [--json] PATH...\n", 0), 0u);
    const RunResult version = RunProgram({"--version"}, dir_.path());
    EXPECT_EQ(version.out, "vorn-scan " VORN_EXPECTED_VERSION "\n");
    // With no arguments the usage goes to stderr with exit code 2 and nothing reaches stdout.
    const RunResult usage = RunProgram({}, dir_.path());
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err.rfind("vorn-scan: missing PATH\n\nUsage:", 0), 0u);
    EXPECT_EQ(usage.out, "");
}

} // namespace
} // namespace vorn::test
