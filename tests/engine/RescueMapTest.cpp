// The map of a rescue: GNU ddrescue's mapfile format read and written, and marking spans.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "RescueMap.h"

namespace {

using Block = CRescueMap::Block;
using enginetest::TempDir;
using enginetest::writeFile;

// A new map of 10000 bytes is one non-tried block. Marking 0 to 4096 '+' comes first. The '-' at
// 1024 then splits it into 0–1024 '+', 1024–1536 '-' and 1536–4096 '+'. The '+' over 4096–5096
// joins the '+' before it, giving 1536 with size 3560. The mark at 9000 keeps only the 1000 bytes
// up to the size, and the one at 20000 changes nothing.
TEST(RescueMapTest, MarkSplitsAndMergesBlocks) {
    CRescueMap map(10000);
    map.Mark(0, 4096, '+');
    map.Mark(1024, 512, '-');
    map.Mark(4096, 1000, '+');
    map.Mark(9000, 5000, '-'); // past the end: cut at it
    map.Mark(20000, 10, '+');  // outside: ignored
    EXPECT_EQ(map.GetBlocks(), (std::vector<Block>{{0, 1024, '+'},
                                                   {1024, 512, '-'},
                                                   {1536, 3560, '+'},
                                                   {5096, 3904, '?'},
                                                   {9000, 1000, '-'}}));
    map.Mark(1024, 512, '+'); // a sector read on a later try
    // Marking the sector '+' leaves three neighbouring '+' blocks, which merge into one block of
    // 5096 bytes.
    EXPECT_EQ(map.GetBlocks().front(), (Block{0, 5096, '+'}));
    EXPECT_EQ(map.BytesWith('-'), 1000u);
    EXPECT_EQ(map.BlocksWith('-'), 1u);
    // The last block, 9000 to 10000, is '-', and the tried end comes out as the full 10000.
    EXPECT_EQ(map.TriedEnd(), 10000u);
}

TEST(RescueMapTest, FormatThenParseGivesTheSameMap) {
    // 0x1312D00 is 20000000 bytes.
    CRescueMap map(0x1312D00);
    map.Mark(0, 0x100000, '+');
    map.Mark(0x100000, 0x200, '-');
    map.SetCurrentPos(0x100200);
    const std::string text = map.Format("vorn-recover");
    // The status line holds the current position as 0x plus eight hexadecimal digits, then status
    // and pass, and block lines pad position and size the same way.
    EXPECT_NE(text.find("\n0x00100200     ?               1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0x00100000  0x00000200  -\n"), std::string::npos) << text;

    // Default-constructed; Parse takes the size from the text, as the end of its last block.
    CRescueMap parsed;
    std::string error;
    ASSERT_TRUE(parsed.Parse(text, error)) << error;
    EXPECT_EQ(parsed.GetBlocks(), map.GetBlocks());
    EXPECT_EQ(parsed.GetSize(), map.GetSize());
}

TEST(RescueMapTest, ParsesWhatGnuDdrescueWrites) {
    const std::string text = "# Mapfile. Created by GNU ddrescue version 1.27\n"
                             "# Command line: ddrescue -n /dev/sdb1 out.dbf out.map\n"
                             "# current_pos  current_status  current_pass\n"
                             "0x00300000     ?               1\n"
                             "#      pos        size  status\n"
                             "0x00000000  0x00200000  +\n"
                             "0x00200000  0x00010000  *\n"
                             "0x00210000  0x000F0000  +\n"
                             "0x00300000  0x01012D00  ?\n";
    CRescueMap map;
    std::string error;
    ASSERT_TRUE(map.Parse(text, error)) << error;
    // Comment lines are skipped, and the size is the end of the last block, 0x300000 + 0x1012D00.
    EXPECT_EQ(map.GetSize(), 0x1312D00u);
    EXPECT_EQ(map.GetBlocks().size(), 4u);
    // The '*' status is kept as written, not folded into its '+' neighbours.
    EXPECT_EQ(map.GetBlocks()[1], (Block{0x200000, 0x10000, '*'}));
}

// One map text and whether GNU ddrescue takes it; `reason` is the error of a refused one.
struct MapCase {
    std::string name;
    std::string text;
    bool accepted;
    std::string reason;
};

// Maps on both sides of what `ddrescuelog -t` takes.
std::vector<MapCase> MapCases() {
    const std::string zeros(119, '0');  // with "0 0x10 +" a block line of 127 characters
    const std::string spaces(300, ' '); // white space that begins a line does not count
    // Blocks must follow on with no gap or overlap but need not start at 0. A block of size 0 is
    // taken only at position 0 before any data. The status line takes the extra statuses F and G,
    // which a block line refuses, while a lower-case f on the status line is refused.
    const std::string block = "0x0 ? 1\n0x0 0x10 +\n";
    // Positions and sizes use C base prefixes, so "08" reads as position 0 then size 8, while "09"
    // leaves '9' where a status must stand. A bare "0x" reads as 0. Values above 2^63-1 read as
    // 2^63-1. The pass is decimal, wraps to 32 bits and is read as signed, so 4294967297 is 1,
    // 4294967296 is 0 and 2147483648 is negative. A line of 128 characters after its leading white
    // space is refused.
    return {
        // Taken.
        {"what ddrescue writes",
         "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  "
         "current_pass\n0x00000200     *               2\n#      pos        size  status\n"
         "0x00000000  0x00000200  +\n0x00000200  0x00000400  *\n0x00000600  0x00000200  ?\n",
         true, ""},
        {"empty", "", true, ""},
        {"only comments", "# nothing\n", true, ""},
        {"blank lines only", "\n  \t\n\n", true, ""},
        {"status line alone", "0x0 ? 1\n", true, ""},
        {"no pass", "0x0 ?\n0x0 0x10 +\n", true, ""},
        {"text after the pass", "0x0 ? 1 extra\n0x0 0x10 +\n", true, ""},
        {"text instead of the pass", "0x0 ? x\n0x0 0x10 +\n", true, ""},
        {"text run into the status", "0x0 ?extra\n0x0 0x10 +\n", true, ""},
        {"too many fields", "0x0 ? 1\n0x0 0x10 + extra\n", true, ""},
        {"text run into a block status", "0x0 ? 1\n0x0 0x10 +extra\n", true, ""},
        {"fields without spaces", "0x0?1\n0x0 0x10+\n", true, ""},
        {"plus signs", "+0x0 ? +1\n+0x0 +0x10 +\n", true, ""},
        {"minus zero", "-0 ? 1\n-0 0x10 +\n", true, ""},
        {"pass above 1000", "0x0 ? 1001\n0x0 0x10 +\n", true, ""},
        {"greatest pass", "0x0 ? 2147483647\n0x0 0x10 +\n", true, ""},
        {"pass 4294967297 is 1", "0x0 ? 4294967297\n0x0 0x10 +\n", true, ""},
        {"pass with leading zero is decimal", "0x0 ? 010\n0x0 0x10 +\n", true, ""},
        {"every status", "0 / 3\n0 1 ?\n1 1 *\n2 1 /\n3 1 -\n4 1 +\n", true, ""},
        {"status F", "0x0 F 1\n0x0 0x10 +\n", true, ""},
        {"status G", "0x0 G 1\n0x0 0x10 +\n", true, ""},
        {"empty block", "0x0 ? 1\n0x0 0x0 +\n", true, ""},
        {"empty blocks at 0 then data", "0x0 ? 1\n0x0 0x0 +\n0x0 0x0 -\n0x0 0x10 +\n", true, ""},
        {"not from 0", "0x0 ? 1\n0x10 0x10 +\n", true, ""},
        {"current position past the blocks", "0x100 ? 1\n0x0 0x10 +\n", true, ""},
        {"0x without digits is 0", "0 ? 1\n0x 16 +\n", true, ""},
        {"octal ends at 8", "0 ? 1\n08 +\n", true, ""},
        {"octal", "0 ? 1\n0 010 +\n8 1 -\n", true, ""},
        {"comment after a block", "0 ? 1 # c\n0 16 + # c\n", true, ""},
        {"CRLF", "0x0 ? 1\r\n0x0 0x10 +\r\n", true, ""},
        {"white space around lines", "  0x0 ? 1\n\n\t0x0 0x10 +\f\n\n16 16 -\v\n", true, ""},
        {"numbers above 2^63-1 read as it",
         "0xFFFFFFFFFFFFFFFFFFFF ? 1\n0 0x10 +\n0x10 0xFFFFFFFFFFFFFFFFFFFF -\n", true, ""},
        {"block cut at 2^63-1, then one there",
         "0 ? 1\n0 0x10 +\n0x10 0xFFFFFFFFFFFFFFFF +\n0x7FFFFFFFFFFFFFFF 5 -\n", true, ""},
        {"only a block at 2^63-1", "0 ? 1\n0x7FFFFFFFFFFFFFFF 1 +\n", true, ""},
        {"line of 127 characters", "0x0 ? 1\n" + zeros + "0 0x10 +\n", true, ""},
        {"long text after a block", block + "0x10 0x10 -" + spaces + "garbage\n", true, ""},
        {"long white space before a line", spaces + "0x0 ? 1\n" + spaces + zeros + "0 0x10 +\n",
         true, ""},
        {"NUL after a block", std::string("0 ? 1\n0 16 +\0garbage\n", 21), true, ""},
        {"no newline at the end", "0x0 ? 1\n0x0 0x10 +", true, ""},

        // Refused.
        {"bad status line", "0x0 X 1\n0x0 0x10 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"block status on the status line", "0x0 f 1\n0x0 0x10 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"status line without status", "0x0\n0x0 0x10 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"negative current position", "-1 ? 1\n0x0 0x10 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"sign without digits", "+ ? 1\n0x0 0x10 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"comment before the status", "0 # ? 1\n0 16 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"a block for the status line", "0x0 0x186A0 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"pass 0", "0x0 ? 0\n0x0 0x10 +\n", false, "line 1: a pass below 1"},
        {"pass -0", "0x0 ? -0\n0x0 0x10 +\n", false, "line 1: a pass below 1"},
        {"pass 2147483648 is negative", "0x0 ? 2147483648\n0x0 0x10 +\n", false,
         "line 1: a pass below 1"},
        {"pass 4294967296 is 0", "0x0 ? 4294967296\n0x0 0x10 +\n", false, "line 1: a pass below 1"},
        {"pass in hexadecimal is 0", "0x0 ? 0x5\n0x0 0x10 +\n", false, "line 1: a pass below 1"},
        {"bad status character", "0x0 ? 1\n0x0 0x10 x\n", false,
         "line 2: not a block line \"pos size status\""},
        {"F on a block", "0x0 ? 1\n0x0 0x10 F\n", false,
         "line 2: not a block line \"pos size status\""},
        {"not a number", "0x0 ? 1\n0x0 0xZZ +\n", false,
         "line 2: not a block line \"pos size status\""},
        {"0x then no hexadecimal digit", "0 ? 1\n0 0xg +\n", false,
         "line 2: not a block line \"pos size status\""},
        {"9 in octal", "0 ? 1\n0 09 +\n", false, "line 2: not a block line \"pos size status\""},
        {"numbers run together", "0x0 ? 1\n0x00x10+\n", false,
         "line 2: not a block line \"pos size status\""},
        {"negative", "0x0 ? 1\n0x0 -16 +\n", false, "line 2: not a block line \"pos size status\""},
        {"negative hexadecimal", "0x0 ? 1\n0x0 -0x10 +\n", false,
         "line 2: not a block line \"pos size status\""},
        {"block without status", "0x0 ? 1\n0x0 0x10\n", false,
         "line 2: not a block line \"pos size status\""},
        {"comment splits a block", "0 ? 1\n0 16 #c\n+\n", false,
         "line 2: not a block line \"pos size status\""},
        {"NUL inside a block", std::string("0 ? 1\n0 16\0 +\n", 14), false,
         "line 2: not a block line \"pos size status\""},
        {"NUL begins the status line",
         std::string("\0"
                     "0 ? 1\n0 16 +\n",
                     13),
         false, "line 1: not a status line \"pos status [pass]\""},
        {"line of 128 characters", "0x0 ? 1\n0" + zeros + "0 0x10 +\n", false,
         "line 2: not a block line \"pos size status\""},
        {"thousands of leading zeros", "0x0 ? 1\n" + std::string(5000, '0') + " 0x10 +\n", false,
         "line 2: not a block line \"pos size status\""},
        {"status line of 128 characters", std::string(126, '0') + " ?\n0 16 +\n", false,
         "line 1: not a status line \"pos status [pass]\""},
        {"pass cut off", "0 ? " + std::string(123, '0') + "1\n0 16 +\n", false,
         "line 1: a pass below 1"},
        {"gap", "0x0 ? 1\n0x0 0x10 +\n0x20 0x10 -\n", false, "line 3: a gap before the block"},
        {"overlap", "0x0 ? 1\n0x0 0x10 +\n0x8 0x10 -\n", false,
         "line 3: the block overlaps the one before it"},
        {"empty block after 0", "0 ? 1\n0 16 +\n16 0 -\n", false, "line 3: a block of no size"},
        {"empty block first, not at 0", "0 ? 1\n0x10 0 +\n", false, "line 2: a block of no size"},
        {"empty block at 0, then a gap", "0 ? 1\n0 0 +\n0x10 0x10 +\n", false,
         "line 3: a gap before the block"},
        {"empty block at 0 after data", "0 ? 1\n0 0x10 +\n0 0 -\n", false,
         "line 3: the block overlaps the one before it"},
        {"blocks past 2^63-1", "0 ? 1\n0 0xFFFFFFFFFFFFFFFF +\n0x7FFFFFFFFFFFFFFF 0 -\n", false,
         "line 3: a block of no size"},
    };
}

// Each map starts at size 100 so a refused parse can be seen to leave it unchanged. A refused map
// must also give the exact reason with its line number.
TEST(RescueMapTest, TakesWhatGnuDdrescueTakes) {
    for (const MapCase& c : MapCases()) {
        SCOPED_TRACE(c.name);
        CRescueMap map(100);
        std::string error;
        EXPECT_EQ(map.Parse(c.text, error), c.accepted ? TRUE : FALSE) << error;
        if (c.accepted)
            continue;
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(map.GetSize(), 100u) << "a refused map leaves the old one";
    }
}

// Runs every case through the installed ddrescuelog -t and requires Parse to agree with its
// verdict; without the tool the test is skipped.
TEST(RescueMapTest, TakesTheSameMapsAsDdrescuelog) {
    if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "SKIPPED: ddrescuelog is not installed (package gddrescue)";
    TempDir dir;
    const std::string path = dir / "case.map";
    for (const MapCase& c : MapCases()) {
        SCOPED_TRACE(c.name);
        // The text is written as raw bytes of its full length, so embedded NULs reach the file.
        writeFile(path,
                  std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()));
        // std::system returns a wait status, so WIFEXITED must hold before WEXITSTATUS is read;
        // the path is quoted for the shell.
        const int status = std::system(("ddrescuelog -t '" + path + "' >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // 0: read; 2: refused as a mapfile.
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
        CRescueMap map;
        std::string error;
        // Only the verdict is compared; ddrescuelog's own messages are discarded.
        EXPECT_EQ(map.Parse(c.text, error) == TRUE, WEXITSTATUS(status) == 0) << error;
    }
}

// Checks what a taken map becomes. Empty blocks are dropped, and bytes before the first block are
// added as non-tried, joining a non-tried first block. Anything at or past 2^63-1 is cut there,
// and the current position is cut too. With no status line, the position is 0, the status '?' and
// the pass 1. "-x 2y" gives status '-' with pass 1.
TEST(RescueMapTest, TakenMapsBecomeBlocksFromZero) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Block> blocks;
        ULONGLONG currentPos;
        char status;
        int pass;
    } cases[] = {
        {"empty", "", {}, 0, '?', 1},
        {"status line alone", "0x200 * 3\n", {}, 0x200, '*', 3},
        {"no pass", "0x10 /\n0 0x20 +\n", {{0, 0x20, '+'}}, 0x10, '/', 1},
        {"text after the fields", "0x10 -x 2y\n0 0x20 +z\n", {{0, 0x20, '+'}}, 0x10, '-', 1},
        {"plus signs", "+0x10 ? +7\n+0 +0x20 +\n", {{0, 0x20, '+'}}, 0x10, '?', 7},
        {"pass above 1000", "0 ? 5000\n0 1 +\n", {{0, 1, '+'}}, 0, '?', 5000},
        {"pass 4294967297", "0 ? 4294967297\n0 1 +\n", {{0, 1, '+'}}, 0, '?', 1},
        {"octal and 0x", "0 ? 1\n0x 010 -\n8 0X8 +\n", {{0, 8, '-'}, {8, 8, '+'}}, 0, '?', 1},
        {"empty blocks dropped",
         "0 ? 1\n0 0 +\n0 0 -\n0 0x10 -\n0x10 0x10 +\n",
         {{0, 0x10, '-'}, {0x10, 0x10, '+'}},
         0,
         '?',
         1},
        {"bytes before the first block are non-tried",
         "0 ? 1\n0x10 0x10 -\n0x20 0x10 +\n",
         {{0, 0x10, '?'}, {0x10, 0x10, '-'}, {0x20, 0x10, '+'}},
         0,
         '?',
         1},
        {"non-tried first block joins the bytes before it",
         "0 ? 1\n0x10 0x10 ?\n",
         {{0, 0x20, '?'}},
         0,
         '?',
         1},
        {"cut at 2^63-1",
         "0xFFFFFFFFFFFFFFFFFF ? 1\n0 0x10 +\n0x10 0xFFFFFFFFFFFFFFFF -\n0x7FFFFFFFFFFFFFFF 1 +\n",
         {{0, 0x10, '+'}, {0x10, 0x7FFFFFFFFFFFFFEFull, '-'}},
         0x7FFFFFFFFFFFFFFFull,
         '?',
         1},
        {"nothing below 2^63-1", "0 ? 1\n0x7FFFFFFFFFFFFFFF 1 +\n", {}, 0, '?', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRescueMap map(100);
        std::string error;
        ASSERT_TRUE(map.Parse(c.text, error)) << error;
        EXPECT_EQ(map.GetBlocks(), c.blocks);
        // The size must be the end of the last block, 0 when no block is left.
        EXPECT_EQ(map.GetSize(),
                  c.blocks.empty() ? 0 : c.blocks.back().nPos + c.blocks.back().nSize);
        EXPECT_EQ(map.GetCurrentPos(), c.currentPos);
        EXPECT_EQ(map.GetCurrentStatus(), c.status);
        EXPECT_EQ(map.GetCurrentPass(), c.pass);
    }
}

// Two writes to one path must leave only the second text, with mode 0600. They must leave no other
// regular file in the folder, so a write leaves nothing beside the map.
TEST(RescueMapTest, MapFileIsReplacedWholeAndPrivate) {
    enginetest::TempDir dir;
    const std::string path = dir / "run.map";
    std::string error;
    ASSERT_TRUE(WriteMapFile(path, "first\n", error)) << error;
    ASSERT_TRUE(WriteMapFile(path, "second\n", error)) << error;
    std::string text;
    BOOL missing = TRUE;
    ASSERT_TRUE(ReadMapFile(path, text, missing, error)) << error;
    EXPECT_EQ(text, "second\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A path that does not exist fails with missing set.
    EXPECT_FALSE(ReadMapFile(dir / "none.map", text, missing, error));
    EXPECT_TRUE(missing);
    // A folder exists, so it fails with missing cleared and its own reason.
    EXPECT_FALSE(ReadMapFile(dir.path(), text, missing, error));
    EXPECT_FALSE(missing);
    EXPECT_EQ(error, "the map is not a regular file");
    // A write into a folder that does not exist fails.
    EXPECT_FALSE(WriteMapFile(dir / "no/such/folder.map", "x", error));
}

// Links are followed before the check, so a link to a FIFO, a device or a folder is refused like
// the thing itself, and a link to a map is read. A dangling link counts as missing and carries the
// open error text.
TEST(RescueMapTest, MapThatIsNotARegularFileIsNotOpened) {
    TempDir dir;
    const std::string text = "0x0 ? 1\n0x0 0x10 +\n";
    writeFile(dir / "real.map",
              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_EQ(::mkfifo((dir / "fifo.map").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", (dir / "null.map").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "fifo.map").c_str(), (dir / "to-fifo.map").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "to-folder.map").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "real.map").c_str(), (dir / "to-real.map").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone.map").c_str(), (dir / "dangling.map").c_str()), 0);
    const struct {
        const char* name;
        bool read;
        bool missing;
        const char* error;
    } cases[] = {
        // A FIFO with no writer would block an open without O_NONBLOCK and
        // a read with it: the call returns only because neither happens.
        {"fifo.map", false, false, "the map is not a regular file"},
        {"to-fifo.map", false, false, "the map is not a regular file"},
        {"null.map", false, false, "the map is not a regular file"},
        {"to-folder.map", false, false, "the map is not a regular file"},
        {"to-real.map", true, false, ""},
        {"dangling.map", false, true, "cannot open the map: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // read starts as "old" and is compared only when a map is read.
        std::string read = "old", error;
        // missing starts opposite to the expected value, so each case proves the call sets it.
        BOOL missing = !c.missing;
        EXPECT_EQ(ReadMapFile(dir / c.name, read, missing, error), c.read ? TRUE : FALSE);
        EXPECT_EQ(missing, c.missing ? TRUE : FALSE);
        EXPECT_EQ(error, c.error);
        if (c.read) {
            EXPECT_EQ(read, text);
        }
    }
}

} // namespace
