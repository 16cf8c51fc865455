// The built vorn-verify on datafiles built from the block rules: the report as text and JSON,
// exit statuses, files that are not datafiles and files that must not be read.
#include "DatafileBuilder.h"
#include "ProgramRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// Copies the bytes into a string unchanged, since WriteFile takes text.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The default datafile (8 KiB, little-endian, relative file 7, file 9, 48 blocks, 40 formatted)
// with block 5 carrying block 6's address and block 9 marked corrupt.
std::vector<std::uint8_t> DamagedDatafile() {
    const datafile::Spec spec;
    auto bytes = datafile::Build(spec);
    // Block 5 starts at 5 * 8192 = 40960.
    std::uint8_t* five = bytes.data() + 5 * 8192;
    // Offset 4 holds the block's address. Writing block 6's gives the expected "stored 0x01c00006,
    // expected 0x01c00005", where 0x01c00000 is relative file 7 shifted left by 22.
    datafile::Store32(five + 4, datafile::AddressOf(spec, 6), spec.order);
    // The check value is recomputed after the edit, so the expected report names the address as
    // block 5's only fault.
    datafile::SetCheckValue(five, 8192, spec.order);
    std::uint8_t* nine = bytes.data() + 9 * 8192;
    // The expected report calls this byte "marked corrupt", and the JSON gives it as stored 255,
    // expected 0.
    nine[14] = 0xFF;
    // Rewriting the tail after the edit leaves the mark as the only fault the report lists for
    // block 9.
    datafile::SetTail(nine, 8192, spec.order);
    return bytes;
}

// The header section of a file with DatafileBuilder's default header.
const std::string kDefaultHeaderText =
    "Datafile header:\n"
    "  Database:           PROD, DBID 1234567\n"
    "  Tablespace:         USERS, number 4\n"
    "  File number:        absolute 9, relative 7\n"
    "  Bigfile tablespace: no\n"
    "  Block size:         8192\n"
    "  Size in blocks:     47 after block 0\n"
    "  Compatibility:      11.2.0.4\n"
    "  Creation:           SCN 4295090752 (0x0001.0001e240), 2013-05-17 09:30:00\n"
    "  Resetlogs:          SCN 4295090176 (0x0001.0001e000), 2013-05-17 09:25:12\n"
    "  Checkpoint:         SCN 8605269760 (0x0002.00e9ff00), 2024-11-30 23:59:58, log "
    "sequence 96\n"
    "  Open (fuzzy):       no\n"
    "  SYSTEM file:        no\n";
// Same header as kDefaultHeaderText, plus fields that appear only in JSON (checkpoint count,
// control sequence, file type, raw block address, status). 29360129 is 7 << 22 | 1.
const std::string kDefaultHeaderJson =
    "\"header\":{\"state\":\"read\",\"database_name\":\"PROD\",\"dbid\":1234567,"
    "\"tablespace_name\":\"USERS\",\"tablespace_number\":4,\"file_number\":9,"
    "\"relative_file_number\":7,\"bigfile\":false,\"block_size\":8192,\"size_in_blocks\":47,"
    "\"compatibility\":\"11.2.0.4\",\"creation_scn\":4295090752,"
    "\"creation_time\":\"2013-05-17T09:30:00\",\"resetlogs_scn\":4295090176,"
    "\"resetlogs_time\":\"2013-05-17T09:25:12\",\"checkpoint_scn\":8605269760,"
    "\"checkpoint_time\":\"2024-11-30T23:59:58\",\"checkpoint_log_sequence\":96,"
    "\"checkpoint_count\":77,\"control_sequence\":4321,\"file_type\":3,"
    "\"block_address\":29360129,\"status\":0,\"fuzzy\":false,\"system\":false,\"implausible\":[],"
    "\"advice\":[]}";

// Each test gets a fresh temporary directory holding three files. One is the damaged default
// datafile. One is a sound 4 KiB big-endian datafile of 20 blocks, all formatted. One is a text
// file.
class VerifyProgramTest : public testing::Test {
protected:
    TempDir dir_;
    // These paths use dir_.path(), so dir_ must stay declared above them: members are initialised
    // in declaration order.
    fs::path damaged_ = dir_.path() / "users01.dbf";
    fs::path sound_ = dir_.path() / "system01.dbf";
    fs::path text_ = dir_.path() / "notes.txt";

    void SetUp() override {
        WriteBytes(damaged_, DamagedDatafile());
        datafile::Spec spec;
        spec.blockSize = 4096;
        spec.order = datafile::Order::big;
        spec.blocks = 20;
        spec.formatted = 20;
        WriteBytes(sound_, datafile::Build(spec));
        // 10000 bytes is more than the 2048-byte smallest block. The file is therefore rejected as
        // not a datafile rather than as too short.
        WriteFile(text_, std::string(10000, 'x'));
    }
};

TEST_F(VerifyProgramTest, TextReportNamesEveryFailingBlockThenTheSummary) {
    const RunResult r = RunProgram({damaged_.string()}, dir_.path());

    // 1 means at least one block failed and every file was verified.
    EXPECT_EQ(r.exitCode, 1);
    // The failing blocks come first, in block order, then the layout line and the counts. 8 empty
    // blocks are the 48 examined less the 40 formatted.
    EXPECT_EQ(r.out,
              "Verifying '" + damaged_.string() +
                  "'\n"
                  "Block 5 failed: address mismatch: stored 0x01c00006, expected 0x01c00005\n"
                  "Block 9 failed: marked corrupt\n"
                  "Datafile: block size 8192, 48 blocks, little-endian, file number 9, "
                  "ordinary tablespace\n"
                  "Blocks examined:                      48\n"
                  "Blocks formatted:                     40\n"
                  "Blocks empty:                         8\n"
                  "Blocks failing:                       2\n"
                  "Blocks marked corrupt:                1\n"
                  "Blocks damaged by unreadable sectors: 0\n"
                  "Highest SCN:                          8605270423 (0x0002.00ea0197) in "
                  "block 39\n" +
                  kDefaultHeaderText);
    EXPECT_EQ(r.err, "");
}

TEST_F(VerifyProgramTest, JsonReportHoldsEveryFileInOneObject) {
    const RunResult r = RunProgram({"--json", damaged_.string(), text_.string()}, dir_.path());

    // The text file could not be verified, which outranks the failing blocks and gives 2.
    EXPECT_EQ(r.exitCode, 2);
    // Both files sit in one "files" array, in the order given. The non-datafile gets an "error"
    // member and no layout, summary or header.
    EXPECT_EQ(r.out,
              "{\"files\":[{\"path\":\"" + damaged_.string() +
                  "\",\"failing_blocks\":["
                  "{\"block\":5,\"faults\":[{\"fault\":\"address\",\"stored\":29360134,"
                  "\"expected\":29360133}]},"
                  "{\"block\":9,\"faults\":[{\"fault\":\"marked_corrupt\",\"stored\":255,"
                  "\"expected\":0}]}],"
                  "\"result\":\"failing\",\"layout\":{\"block_size\":8192,\"block_count\":48,"
                  "\"byte_order\":\"little-endian\",\"file_number\":9,\"bigfile\":false,"
                  "\"from_file_header\":true,\"file_number_from_header\":true,"
                  "\"addresses_checked_in_full\":true},\"summary\":{\"examined\":48,"
                  "\"formatted\":40,\"empty\":8,\"failing\":2,\"marked_corrupt\":1,"
                  "\"unreadable\":0,\"missing\":0,\"unreadable_bytes\":0,"
                  "\"highest_scn\":8605270423,\"highest_scn_block\":39}," +
                  kDefaultHeaderJson +
                  "},"
                  "{\"path\":\"" +
                  text_.string() +
                  "\",\"failing_blocks\":[],\"result\":\"not_datafile\",\"error\":\"is not an "
                  "Oracle datafile: neither a file header in its first block nor a valid cache "
                  "header in any of its first blocks\"}]}\n");
    // In JSON mode the non-datafile's reason goes into the object only. The text mode writes it to
    // stderr, as the next test shows.
    EXPECT_EQ(r.err, "");
}

// The worst FILE decides: a file that was not verified over a failing block over a sound file.
TEST_F(VerifyProgramTest, ExitStatusAndReasons) {
    const fs::path fifo = dir_.path() / "pipe.dbf";
    // A FIFO with no writer can block a reader. That makes it a file the program must refuse
    // without reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        std::vector<std::string> files;
        int exitCode;
        std::string err;
    };
    // The cases run from sound (0) through failing (1) to not verified (2). The third shows a
    // later sound file does not lower the status.
    const Case cases[] = {
        {{sound_}, 0, ""},
        {{sound_, damaged_}, 1, ""},
        {{damaged_, text_, sound_},
         2,
         "vorn-verify: '" + text_.string() +
             "' is not an Oracle datafile: neither a file header in its first block nor a valid "
             "cache header in any of its first blocks\n"},
        {{fifo},
         2,
         "vorn-verify: '" + fifo.string() +
             "' is a FIFO; only a regular file or a block device can be verified\n"},
        {{dir_.path() / "missing.dbf"},
         2,
         "vorn-verify: '" + (dir_.path() / "missing.dbf").string() +
             "' cannot be opened: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        const RunResult r = RunProgram(c.files, dir_.path());
        // RunProgram reports hung for a run that did not end, such as one stuck opening or reading
        // the FIFO.
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        // Every FILE is reported, the ones after a bad one too.
        EXPECT_EQ(CountOf(r.out, "Verifying '"), c.files.size());
    }
}

// A copy whose block 3 became zeros where a sector could not be read looks like an empty block;
// its map says otherwise.
TEST_F(VerifyProgramTest, MapNamesBlocksThatLostSectors) {
    const datafile::Spec spec;
    auto bytes = datafile::Build(spec);
    // Zeroes all of block 3, bytes 24576 to 32767, as a copy does for sectors it could not read.
    std::fill_n(bytes.begin() + 3 * 8192, 8192, 0);
    const fs::path copy = dir_.path() / "copy.dbf";
    WriteBytes(copy, bytes);
    const fs::path map = dir_.path() / "copy.map";
    const std::string total = std::to_string(bytes.size());
    // 0x6000 is 3 * 8192 and 0x2000 is 8192, so the "-" line marks exactly block 3 unreadable. The
    // last line runs to the end, so the map's length equals the file's.
    WriteFile(map, "# Mapfile\n0x0 + 1\n0x0 0x6000 +\n0x6000 0x2000 -\n0x8000 " +
                       std::to_string(bytes.size() - 0x8000) + " +\n");

    RunResult r = RunProgram({copy.string()}, dir_.path());
    // Without the map the zeroed block passes as an empty one, so nothing fails.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = RunProgram({"--map", map.string(), copy.string()}, dir_.path());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // With the map, block 3 fails, and all 8192 of its bytes are counted unreadable.
    EXPECT_EQ(CountOf(r.out, "Block 3 failed: damaged by unreadable sectors: 8192 of 8192 bytes "
                             "unreadable\n"),
              1u)
        << r.out;

    // This map covers only 0x1000 bytes, so it describes a file of another length and is refused.
    WriteFile(map, "0x0 + 1\n0x0 0x1000 +\n");
    r = RunProgram({"--map", map.string(), copy.string()}, dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vorn-verify: '" + copy.string() +
                         "' cannot be verified with that map: it cannot be read, is not a "
                         "mapfile, or describes a file of another length\n");
}

// The map of a copy drawn with the blocks that fail the check: block 3 lost a sector, block 10 is
// corrupt where it reads.
TEST_F(VerifyProgramTest, MapPictureDrawsTheMapAndTheFailingBlocks) {
    datafile::Spec spec;
    spec.blocks = 2048; // 16 MiB: one cell of 8 KiB a block
    spec.formatted = 2048;
    auto bytes = datafile::Build(spec);
    std::fill_n(bytes.begin() + 3 * 8192, 8192, 0);
    // Flips one byte at offset 4000 inside block 10. The map calls that byte readable, so the
    // block fails the check rather than counting as unreadable.
    bytes[10 * 8192 + 4000] ^= 0xFF;
    const fs::path copy = dir_.path() / "copy.dbf";
    WriteBytes(copy, bytes);
    const fs::path map = dir_.path() / "copy.map";
    WriteFile(map, "0x0 + 1\n0x0 0x6000 +\n0x6000 0x2000 -\n0x8000 " +
                       std::to_string(bytes.size() - 0x8000) + " +\n");
    const fs::path picture = dir_.path() / "copy.png";
    RunResult r = RunProgram(
        {"--map", map.string(), "--map-picture", picture.string(), copy.string()}, dir_.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string png = ReadFile(picture);
    // With 2048 blocks each cell is one block. The colour distinguishes finished, unreadable and
    // failing cells.
    EXPECT_EQ(testsupport::mapPictureCell(png, 2), 0x56B4E9u);  // finished
    EXPECT_EQ(testsupport::mapPictureCell(png, 3), 0xD55E00u);  // unreadable
    EXPECT_EQ(testsupport::mapPictureCell(png, 10), 0x000000u); // fails the check
    // The last block, 2047, is checked to show the picture reaches the end of the file.
    EXPECT_EQ(testsupport::mapPictureCell(png, 2047), 0x56B4E9u);

    // Never over the file checked or its map.
    for (const fs::path& own : {copy, map}) {
        // The content is saved so the test can prove the refusal wrote nothing.
        const std::string before = ReadFile(own);
        r = RunProgram({"--map", map.string(), "--map-picture", own.string(), copy.string()},
                       dir_.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "vorn-verify: the map picture '" + own.string() + "' is '" + own.string() +
                             "' itself; choose another file\n");
        EXPECT_EQ(ReadFile(own), before);
    }
}

// Each case gives raw file-name bytes, their text form on stdout and stderr, and their form in the
// JSON path string.
TEST_F(VerifyProgramTest, ControlCharactersInNamesAreShownEscaped) {
    struct Case {
        std::string bytes;
        std::string shown;
        std::string json;
    };
    const Case cases[] = {
        {"t\x1B]0;owned\x07", "t\\x1B]0;owned\\a", "t\\u001b]0;owned\\u0007"},
        {"x\nEvery block is sound.\n", "x\\nEvery block is sound.\\n",
         "x\\u000aEvery block is sound.\\u000a"},
        {"c\xC2\x9B"
         "2J\x7F",
         "c\\xC2\\x9B"
         "2J\\x7F",
         "c\\u009b"
         "2J\\u007f"},
        {"b\xFF\\xFF", "b\\xFF\\\\xFF", "b\\udcff\\\\xFF"},
    };
    // The directory part is printed unchanged, so only the name's bytes need escaping.
    const std::string folder = dir_.path().string() + "/";
    const std::string notDatafile = "' is not an Oracle datafile: neither a file header in its "
                                    "first block nor a valid cache header in any of its first "
                                    "blocks\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The name itself is the test. The content is only long enough to be rejected as not a
        // datafile.
        WriteFile(folder + c.bytes, std::string(10000, 'x'));
        RunResult r = RunProgram({folder + c.bytes}, dir_.path());
        EXPECT_EQ(r.exitCode, 2);
        // stdout holds just the "Verifying" line, since the rejection goes to stderr.
        EXPECT_EQ(r.out, "Verifying '" + folder + c.shown + "'\n");
        EXPECT_EQ(r.err, "vorn-verify: '" + folder + c.shown + notDatafile);

        r = RunProgram({"--json", folder + c.bytes}, dir_.path());
        EXPECT_EQ(r.exitCode, 2);
        // rfind at 0 checks the JSON output starts with the escaped path.
        EXPECT_EQ(r.out.rfind("{\"files\":[{\"path\":\"" + folder + c.json + "\",", 0), 0u)
            << r.out;
    }
}

// Whether a file is a datafile shows in its first 4 MiB, however long the file is.
TEST_F(VerifyProgramTest, LongSparseFileThatIsNotADatafile) {
    const fs::path sparse = dir_.path() / "sparse.img";
    WriteFile(sparse, std::string(10000, 'x'));
    // 3 << 30 is 3 GiB. The resize leaves a hole after the first 10000 bytes, so the file costs
    // almost no disk.
    fs::resize_file(sparse, std::uint64_t{3} << 30);

    const RunResult r = RunProgram({"--json", sparse.string()}, dir_.path());

    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("\"result\":\"not_datafile\""), std::string::npos) << r.out;
}

// The end of the furthest read of the file that faultfs served, from its log of read requests.
std::uint64_t FurthestRead(const std::string& log) {
    // Each log line gives one request's offset and size, and offset + size is the byte after its
    // end.
    std::uint64_t furthest = 0;
    for (const testsupport::ReadRequest& read : testsupport::readFaultFsLog(log))
        furthest = std::max(furthest, read.offset + read.size);
    return furthest;
}

// Only the start of a file that is not a datafile is read.
TEST(VerifyReadsTest, FileThatIsNotADatafileIsReadOnlyAtItsStart) {
    // The test needs FUSE to mount faultfs and is skipped where it is unavailable.
    SKIP_IF_MISSING(testsupport::missingFuse());
    testsupport::TempDir dir;
    const std::string backing = dir / "backing.img";
    WriteFile(backing, std::string(10000, 'x'));
    // 64 << 20 is 64 MiB: 10000 bytes of 'x' and then a hole.
    fs::resize_file(backing, std::uint64_t{64} << 20);
    testsupport::FaultFsOptions options;
    options.backing = backing;
    options.name = "long.img";
    // faultfs logs each read request, and with direct I/O each read the program makes arrives as
    // one request of its size.
    options.logPath = dir / "reads.log";
    const testsupport::FaultFsMount mount(dir / "mnt", options);

    const RunResult r = RunProgram({"--json", mount.filePath()}, dir.path());

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("\"result\":\"not_datafile\""), std::string::npos) << r.out;
    // A positive end shows the log recorded reads, so the next check cannot pass on an empty log.
    EXPECT_GT(FurthestRead(options.logPath), 0u);
    // 4 << 20 is 4194304 bytes. No request may end beyond the first 4 MiB of the 64 MiB file.
    EXPECT_LE(FurthestRead(options.logPath), std::uint64_t{4} << 20);
}

// The header section in text and JSON: every field, "unknown" and null where block 1 cannot be
// read, and a note for each thing the administrator must act on.
TEST_F(VerifyProgramTest, HeaderSectionAndWhatItAsks) {
    // edit changes the header before the file is built, and damage changes the built bytes.
    struct Case {
        const char* name;
        datafile::Spec spec;
        std::function<void(datafile::HeaderSpec&)> edit;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::vector<std::string> text; // lines the text report holds
        std::vector<std::string> json; // pieces of the "header" member
    };
    // A big-endian bigfile with 16 KiB blocks and relative file 0, all 20 blocks formatted.
    datafile::Spec bigfile;
    bigfile.blockSize = 16384;
    bigfile.order = datafile::Order::big;
    bigfile.bigfile = true;
    bigfile.relativeFile = 0;
    bigfile.fileNumber = 1;
    bigfile.blocks = 20;
    bigfile.formatted = 20;
    const auto none = [](datafile::HeaderSpec&) {};
    const auto intact = [](std::vector<std::uint8_t>&) {};
    const Case cases[] = {
        {"fuzzy SYSTEM bigfile, big-endian, 16 KiB",
         bigfile,
         [](datafile::HeaderSpec& h) {
             // The expected report reads this status as both open (fuzzy) and SYSTEM. Because the
             // file is fuzzy, the note gives the checkpoint SCN and log sequence.
             h.status = 0x2004;
             h.databaseName = "ORCL";
             h.dbid = 4000000001u;
             h.tablespaceName = "SYSTEM";
             h.tablespaceNameLength = 6;
             h.tablespaceNumber = 0;
             // The expected report prints this compatibility as 19.0.0.0.
             h.compatibility = 0x13000000;
         },
         intact,
         {"Datafile header:\n"
          "  Database:           ORCL, DBID 4000000001\n"
          "  Tablespace:         SYSTEM, number 0\n"
          "  File number:        absolute 1, relative 1024\n"
          "  Bigfile tablespace: yes\n"
          "  Block size:         16384\n"
          "  Size in blocks:     19 after block 0\n"
          "  Compatibility:      19.0.0.0\n"
          "  Creation:           SCN 4295090752 (0x0001.0001e240), 2013-05-17 09:30:00\n"
          "  Resetlogs:          SCN 4295090176 (0x0001.0001e000), 2013-05-17 09:25:12\n"
          "  Checkpoint:         SCN 8605269760 (0x0002.00e9ff00), 2024-11-30 23:59:58, log "
          "sequence 96\n"
          "  Open (fuzzy):       yes\n"
          "  SYSTEM file:        yes\n"
          "Note: The file was open (fuzzy) when its header was last written: it needs media "
          "recovery from SCN 8605269760 (0x0002.00e9ff00) on. Keep or restore the archived logs "
          "from log sequence 96 on, then run RECOVER DATAFILE 1 before the file is opened.\n"},
         {"\"bigfile\":true", "\"fuzzy\":true,\"system\":true", "\"compatibility\":\"19.0.0.0\"",
          "\"advice\":[\"The file was open (fuzzy)"}},
        {"grew after the header was written",
         {},
         none,
         [](std::vector<std::uint8_t>& b) { b.resize(b.size() + 2 * 8192); },
         {"Note: The file holds 409600 bytes, but its header says 47 blocks after block 0 "
          "(393216 bytes): it is longer,",
          "  Size in blocks:     47 after block 0 (implausible)\n"},
         {"\"implausible\":[\"size_in_blocks\"]", "it is longer"}},
        {"truncated copy",
         {},
         none,
         [](std::vector<std::uint8_t>& b) { b.resize(40 * 8192); },
         {"it is shorter, most likely a truncated copy."},
         {"it is shorter"}},
        {"block size of another block 0",
         {},
         [](datafile::HeaderSpec& h) { h.blockSize = 4096; },
         intact,
         {"  Block size:         4096 (implausible)\n",
          "Note: The header's block size (4096 bytes) disagrees with block 0's (8192 bytes)"},
         {"\"block_size\":4096", "\"implausible\":[\"block_size\"]"}},
        {"file number of another file",
         {},
         [](datafile::HeaderSpec& h) { h.relativeFile = 12; },
         intact,
         {"Note: The header names relative file number 12, but the blocks' addresses carry "
          "relative file number 7: the header and the blocks do not belong to the same file."},
         {"\"relative_file_number\":12", "do not belong to the same file"}},
        {"damaged header block",
         {},
         none,
         [](std::vector<std::uint8_t>& b) { b[8192 + 300] ^= 1; },
         {"Datafile header:\n"
          "  (block 1 is not a sound datafile header block (its type, tail or check value is "
          "wrong); every field is unknown)\n"
          "  Database:           unknown, DBID unknown\n"
          "  Tablespace:         unknown, number unknown\n"
          "  File number:        absolute unknown, relative unknown\n"
          "  Bigfile tablespace: unknown\n"
          "  Block size:         unknown\n"
          "  Size in blocks:     unknown\n"
          "  Compatibility:      unknown\n"
          "  Creation:           SCN unknown, unknown\n"
          "  Resetlogs:          SCN unknown, unknown\n"
          "  Checkpoint:         SCN unknown, unknown, log sequence unknown\n"
          "  Open (fuzzy):       unknown\n"
          "  SYSTEM file:        unknown\n"},
         {"\"header\":{\"state\":\"damaged\",\"database_name\":null,\"dbid\":null,"
          "\"tablespace_name\":null,\"tablespace_number\":null,\"file_number\":null,"
          "\"relative_file_number\":null,\"bigfile\":null,\"block_size\":null,"
          "\"size_in_blocks\":null,\"compatibility\":null,\"creation_scn\":null,"
          "\"creation_time\":null,\"resetlogs_scn\":null,\"resetlogs_time\":null,"
          "\"checkpoint_scn\":null,\"checkpoint_time\":null,\"checkpoint_log_sequence\":null,"
          "\"checkpoint_count\":null,\"control_sequence\":null,\"file_type\":null,"
          "\"block_address\":null,\"status\":null,\"fuzzy\":null,\"system\":null,\"implausible\":[]"
          ",\"advice\":[]}"}},
        {"name that is not text",
         {},
         [](datafile::HeaderSpec& h) { h.databaseName = "P\x1BR"; },
         intact,
         {"  Database:           P\\x1BR (implausible), DBID 1234567\n"},
         {"\"database_name\":\"P\\u001bR\"", "\"implausible\":[\"database_name\"]"}},
    };
    // The same case table drives a text run and a JSON run of the same file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datafile::Spec spec = c.spec;
        // HeaderFor gives the header that Build writes by default for this spec. The case edits
        // that, not a header built from nothing.
        datafile::HeaderSpec header = datafile::HeaderFor(spec);
        c.edit(header);
        spec.header = header;
        auto bytes = datafile::Build(spec);
        // Damage comes after Build, so it reaches the file as it is. In the "damaged header block"
        // case, the one flipped bit in block 1 makes every field unknown.
        c.damage(bytes);
        // Each case writes the same path, replacing the previous case's file.
        const fs::path file = dir_.path() / "header.dbf";
        WriteBytes(file, bytes);

        RunResult r = RunProgram({file.string()}, dir_.path());
        // Header problems are reported on stdout as fields and notes, never as an error on stderr.
        EXPECT_EQ(r.err, "");
        for (const std::string& line : c.text)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;

        r = RunProgram({"--json", file.string()}, dir_.path());
        // Every case, the damaged one included, still has a "header" member.
        EXPECT_NE(r.out.find("\"header\":{"), std::string::npos) << r.out;
        for (const std::string& piece : c.json)
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\nin\n" << r.out;
    }
}

// A header block the map gives as lost is unknown, however it reads now.
TEST_F(VerifyProgramTest, HeaderBlockLostInTheCopyIsUnknown) {
    const fs::path copy = dir_.path() / "copy.dbf";
    WriteBytes(copy, datafile::Build(datafile::Spec{}));
    const fs::path map = dir_.path() / "copy.map";
    // 0x2000 0x200 marks bytes 8192 to 8703, the first 512 bytes of block 1, as lost. The rest of
    // the map runs to 48 * 8192 bytes, the file's length.
    WriteFile(map, "0x0 + 1\n0x0 0x2000 +\n0x2000 0x200 -\n0x2200 " +
                       std::to_string(48 * 8192 - 0x2200) + " +\n");

    const RunResult r = RunProgram({"--json", "--map", map.string(), copy.string()}, dir_.path());

    // The copy's block 1 is intact, so the "unreadable" state and the null fields come from the
    // map alone.
    EXPECT_NE(r.out.find("\"header\":{\"state\":\"unreadable\",\"database_name\":null"),
              std::string::npos)
        << r.out;
}

// Help and version go to stdout with status 0. A usage error gives status 2 with nothing on
// stdout, and one message plus one usage text on stderr.
TEST_F(VerifyProgramTest, HelpVersionAndUsageErrors) {
    RunResult r = RunProgram({"--help"}, dir_.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind(
                  "Usage: vorn-verify [--json] [--map MAP [--map-picture FILE.png]] FILE...\n", 0),
              0u);
    EXPECT_EQ(r.err, "");

    r = RunProgram({"--version"}, dir_.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "vorn-verify " VORN_EXPECTED_VERSION "\n");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--map", "m", damaged_.string(), sound_.string()}}) {
        r = RunProgram(args, dir_.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vorn-verify: ", 0), 0u);
        EXPECT_EQ(CountOf(r.err, "Usage: vorn-verify"), 1u);
    }
}

} // namespace
} // namespace vorn::test
