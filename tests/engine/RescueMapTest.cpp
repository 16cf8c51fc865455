// The map of a rescue: GNU ddrescue's mapfile format read and written, and marking spans.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "EngineTestUtil.h"
#include "RescueMap.h"

namespace {

using Block = CRescueMap::Block;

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
    EXPECT_EQ(map.GetBlocks().front(), (Block{0, 5096, '+'}));
    EXPECT_EQ(map.BytesWith('-'), 1000u);
    EXPECT_EQ(map.BlocksWith('-'), 1u);
    EXPECT_EQ(map.TriedEnd(), 10000u);
}

TEST(RescueMapTest, FormatThenParseGivesTheSameMap) {
    CRescueMap map(0x1312D00);
    map.Mark(0, 0x100000, '+');
    map.Mark(0x100000, 0x200, '-');
    map.SetCurrentPos(0x100200);
    const std::string text = map.Format("vorn-recover");
    EXPECT_NE(text.find("\n0x00100200     ?               1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0x00100000  0x00000200  -\n"), std::string::npos) << text;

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
    EXPECT_EQ(map.GetSize(), 0x1312D00u);
    EXPECT_EQ(map.GetBlocks().size(), 4u);
    EXPECT_EQ(map.GetBlocks()[1], (Block{0x200000, 0x10000, '*'}));
}

TEST(RescueMapTest, RefusesMapsThatAreNotMaps) {
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"empty", "", "no status line"},
        {"only comments", "# nothing\n", "no status line"},
        {"bad status line", "0x0 X 1\n0x0 0x10 +\n",
         "line 1: not a status line \"pos status [pass]\""},
        {"bad status character", "0x0 ? 1\n0x0 0x10 x\n",
         "line 2: not a block line \"pos size status\""},
        {"too many fields", "0x0 ? 1\n0x0 0x10 + extra\n",
         "line 2: not a block line \"pos size status\""},
        {"not a number", "0x0 ? 1\n0x0 0xZZ +\n", "line 2: not a block line \"pos size status\""},
        {"negative", "0x0 ? 1\n0x0 -16 +\n", "line 2: not a block line \"pos size status\""},
        {"gap", "0x0 ? 1\n0x0 0x10 +\n0x20 0x10 -\n", "line 3: a gap before the block"},
        {"overlap", "0x0 ? 1\n0x0 0x10 +\n0x8 0x10 -\n",
         "line 3: the block overlaps the one before it"},
        {"not from 0", "0x0 ? 1\n0x10 0x10 +\n", "line 2: a gap before the block"},
        {"empty block", "0x0 ? 1\n0x0 0x0 +\n", "line 2: a block of no size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRescueMap map(100);
        std::string error;
        EXPECT_FALSE(map.Parse(c.text, error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(map.GetSize(), 100u) << "a refused map leaves the old one";
    }
}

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

    EXPECT_FALSE(ReadMapFile(dir / "none.map", text, missing, error));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(ReadMapFile(dir.path(), text, missing, error));
    EXPECT_FALSE(missing);
    EXPECT_EQ(error, "the map is not a regular file");
    EXPECT_FALSE(WriteMapFile(dir / "no/such/folder.map", "x", error));
}

} // namespace
