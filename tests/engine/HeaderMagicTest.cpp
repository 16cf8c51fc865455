// The copy's header magic in the byte order of the source: a magic already in
// either order stays, a missing one is written in the order block 0's block
// size shows.
#include <gtest/gtest.h>

#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

const std::vector<unsigned char> kLittle{0x7D, 0x7C, 0x7B, 0x7A};
const std::vector<unsigned char> kBig{0x7A, 0x7B, 0x7C, 0x7D};

struct MagicCase {
    const char* name;
    std::vector<unsigned char> sizeField;  // bytes 20 to 23 of the source
    std::vector<unsigned char> magicField; // bytes 28 to 31 of the source
    std::vector<unsigned char> expected;   // bytes 28 to 31 of the copy
};

class HeaderMagicTest : public testing::TestWithParam<MagicCase> {};

TEST_P(HeaderMagicTest, CopyHoldsTheMagicInTheSourcesOrder) {
    const MagicCase& c = GetParam();
    TempDir dir;
    auto data = patternBytes(100000, 3);
    std::copy(c.sizeField.begin(), c.sizeField.end(), data.begin() + 20);
    std::copy(c.magicField.begin(), c.magicField.end(), data.begin() + 28);
    writeFile(dir / "in.dbf", data);
    Recorder rec;

    ASSERT_EQ(CallEngine(dir / "in.dbf", dir / "out.dbf", &rec), 1);

    auto expected = data;
    std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 28);
    EXPECT_EQ(readFile(dir / "out.dbf"), expected);
    EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, LOG, SIZE 100000, PROGRESS 100");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderMagicTest,
    testing::Values(
        MagicCase{"BigEndianMagicUntouched", {0x00, 0x00, 0x20, 0x00}, kBig, kBig},
        MagicCase{"LittleEndianMagicUntouched", {0x00, 0x20, 0x00, 0x00}, kLittle, kLittle},
        // The order of a magic that is there wins over the block size.
        MagicCase{
            "LittleEndianMagicBesideABigEndianSize", {0x00, 0x00, 0x40, 0x00}, kLittle, kLittle},
        MagicCase{"BigEndianMagicBesideALittleEndianSize", {0x00, 0x20, 0x00, 0x00}, kBig, kBig},
        MagicCase{"MissingWithABigEndianSize", {0x00, 0x00, 0x80, 0x00}, {1, 2, 3, 4}, kBig},
        MagicCase{"MissingWithABigEndian2k", {0x00, 0x00, 0x08, 0x00}, {0, 0, 0, 0}, kBig},
        MagicCase{"MissingWithALittleEndianSize", {0x00, 0x40, 0x00, 0x00}, {1, 2, 3, 4}, kLittle},
        MagicCase{"MissingWithNoPlausibleSize", {0x00, 0x00, 0x30, 0x00}, {1, 2, 3, 4}, kLittle},
        MagicCase{
            "MissingWithABigEndianSizeTooLarge", {0x00, 0x01, 0x00, 0x00}, {9, 9, 9, 9}, kLittle},
        MagicCase{"ReversedHalves", {0x00, 0x00, 0x20, 0x00}, {0x7C, 0x7D, 0x7A, 0x7B}, kBig}),
    [](const auto& info) { return std::string(info.param.name); });

// A resumed run whose header an earlier run wrote leaves a magic in either
// order there, and writes a missing one in the order of the block size.
TEST(HeaderMagicTest, ResumedRunKeepsOrWritesTheMagicInTheSourcesOrder) {
    const std::vector<unsigned char> bigSize{0x00, 0x00, 0x20, 0x00};
    const struct {
        const char* name;
        std::vector<unsigned char> inTarget; // bytes 28 to 31 the earlier run left
        std::vector<unsigned char> expected;
    } cases[] = {
        {"big-endian magic kept", kBig, kBig},
        {"little-endian magic kept", kLittle, kLittle},
        {"missing magic written big-endian", {0, 0, 0, 0}, kBig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto data = patternBytes(100000, 5);
        std::copy(bigSize.begin(), bigSize.end(), data.begin() + 20);
        writeFile(dir / "in.dbf", data);
        auto earlier = data;
        std::copy(c.inTarget.begin(), c.inTarget.end(), earlier.begin() + 28);
        writeFile(dir / "out.dbf", earlier);
        const std::string map = "# current_pos  current_status  current_pass\n0x0 ? 1\n"
                                "0x0 0x1000 +\n0x1000 0x176A0 ?\n";
        writeFile(dir / "out.map", std::vector<unsigned char>(map.begin(), map.end()));
        const std::string source = dir / "in.dbf";
        const std::string target = dir / "out.dbf";
        const std::string mapPath = dir / "out.map";
        BrevikJob job{};
        job.cbSize = sizeof job;
        job.nFlags = BREVIK_RESUME;
        job.pszSource = source.c_str();
        job.pszTarget = target.c_str();
        job.pszMap = mapPath.c_str();
        BrevikReport report{};
        report.cbSize = sizeof report;

        ASSERT_EQ(BrevikRescue(&job, &report), BREVIK_DONE);

        auto expected = data;
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 28);
        EXPECT_EQ(readFile(target), expected);
    }
}

} // namespace
