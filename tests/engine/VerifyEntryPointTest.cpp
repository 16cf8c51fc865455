// BrevikVerifyDatafile through libBrevik.so: datafiles built from the block
// rules on disk, spans passed in, sectors that answer EIO (faultfs), files
// that are not datafiles and paths that name no file to read.
#include "BrevikVerify.h"
#include "DatafileBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Builds datafiles with datafile::Build or plants odd files, passes each path to
// BrevikVerifyDatafile through the Verify helper, and checks the returned code, the report fields
// and the blocks handed to the callback. Seen gathers every BrevikFailingBlock the library
// reports. Its address goes to the library as the uintptr_t user value and comes back to Callback,
// which copies the block into the vector. Verify sets cbSize before each call and passes null for
// an empty span list and for an absent Seen. The cases are sound files, spans given by the caller,
// sectors that fail with EIO under faultfs, cut and padded files, non-datafiles, bad arguments and
// a report record shorter than the full structure.
struct Seen {
    std::vector<BrevikFailingBlock> blocks;

    static void Callback(const BrevikFailingBlock* block, uintptr_t nUserData) {
        reinterpret_cast<Seen*>(nUserData)->blocks.push_back(*block);
    }
    // Block numbers in the order the callback delivered them; the span test expects ascending
    // order even though its spans were passed unsorted.
    std::vector<uint64_t> Numbers() const {
        std::vector<uint64_t> numbers;
        for (const BrevikFailingBlock& b : blocks)
            numbers.push_back(b.nBlock);
        return numbers;
    }
};

int Verify(const std::string& path, const std::vector<BrevikSpan>& spans, Seen* seen,
           BrevikVerifyReport* report) {
    // cbSize is set on every call, so a report can be reused across calls; the shorter-report test
    // shows that the library writes only as far as cbSize reaches.
    report->cbSize = sizeof *report;
    return BrevikVerifyDatafile(path.c_str(), spans.empty() ? nullptr : spans.data(), spans.size(),
                                seen ? &Seen::Callback : nullptr, reinterpret_cast<uintptr_t>(seen),
                                report);
}

TEST(VerifyEntryPointTest, SoundBigEndianBigfileDatafile) {
    TempDir dir;
    datafile::Spec spec;
    spec.blockSize = 16384;
    spec.order = datafile::Order::big;
    spec.bigfile = true;
    spec.fileNumber = 1021;
    // 300 blocks of 16 KiB, 280 of them formatted: the report must count 280 formatted and 20
    // empty blocks, and a file length of 300 × 16384 = 4,915,200 bytes.
    spec.blocks = 300;
    spec.formatted = 280;
    writeFile(dir / "users01.dbf", datafile::Build(spec));
    Seen seen;
    BrevikVerifyReport report{};

    EXPECT_EQ(Verify(dir / "users01.dbf", {}, &seen, &report), BREVIK_VERIFY_SOUND);

    EXPECT_TRUE(seen.blocks.empty());
    EXPECT_EQ(report.cbSize, sizeof report);
    EXPECT_EQ(report.nFileType, unsigned{S_IFREG});
    EXPECT_EQ(report.nFileLength, 300u * 16384);
    EXPECT_EQ(report.nBlockSize, 16384u);
    EXPECT_EQ(report.nByteOrder, BREVIK_BIG_ENDIAN);
    EXPECT_EQ(report.nBlockCount, 300u);
    EXPECT_EQ(report.nFileNumber, 1021u);
    EXPECT_EQ(report.nLayoutFlags, BREVIK_LAYOUT_BIGFILE | BREVIK_LAYOUT_FROM_FILE_HEADER |
                                       BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER |
                                       BREVIK_LAYOUT_ADDRESSING_KNOWN);
    EXPECT_EQ(report.nExamined, 300u);
    EXPECT_EQ(report.nFormatted, 280u);
    EXPECT_EQ(report.nEmpty, 20u);
    EXPECT_EQ(report.nFailing, 0u);
    // The highest SCN is expected at block 279, the last formatted block.
    EXPECT_EQ(report.nHighestScn, datafile::ScnOf(279));
    EXPECT_EQ(report.nHighestScnBlock, 279u);
}

// Spans in any order, one in an empty block and one across two data blocks.
TEST(VerifyEntryPointTest, SpansPassedInDamageTheirBlocks) {
    TempDir dir;
    const datafile::Spec spec;
    writeFile(dir / "users01.dbf", datafile::Build(spec));
    // With the default 8 KiB blocks, the first span starts 4096 bytes into block 44, an empty
    // block. The second runs from 512 bytes before block 10 to 512 bytes into it, so it touches
    // blocks 9 and 10 with 512 bytes each.
    const std::vector<BrevikSpan> spans{{8192 * 44 + 4096, 512}, {8192 * 10 - 512, 1024}};
    Seen seen;
    BrevikVerifyReport report{};

    EXPECT_EQ(Verify(dir / "users01.dbf", spans, &seen, &report), BREVIK_VERIFY_FAILING);

    // Blocks are reported in ascending order, although the spans were passed with block 44 first.
    EXPECT_EQ(seen.Numbers(), (std::vector<uint64_t>{9, 10, 44}));
    for (const BrevikFailingBlock& b : seen.blocks) {
        ASSERT_EQ(b.nFaultCount, 1u);
        EXPECT_EQ(b.aFaults[0].nFault, BREVIK_FAULT_UNREADABLE);
        // 512 is the part of each block that a span covers, and 8192 is the block size.
        EXPECT_EQ(b.aFaults[0].nStored, 512u);
        EXPECT_EQ(b.aFaults[0].nExpected, 8192u);
    }
    EXPECT_EQ(report.nFailing, 3u);
    EXPECT_EQ(report.nUnreadable, 3u);
    // Block 44 counts as failing, not empty, so the empty count is one below blocks − formatted.
    EXPECT_EQ(report.nEmpty, spec.blocks - spec.formatted - 1);
    // Spans given by the caller add nothing to the unreadable byte count; the EIO test below sees
    // that count grow.
    EXPECT_EQ(report.nUnreadableBytes, 0u);
}

// A file cut short fails for the blocks it no longer holds; a longer one does not.
TEST(VerifyEntryPointTest, BlocksMissingAtTheEndFail) {
    TempDir dir;
    // The default spec has 48 blocks, as the examined count of the longer file shows.
    const auto bytes = datafile::Build(datafile::Spec{});
    auto cut = bytes;
    // Dropping 8192 + 100 bytes removes the last block whole and the final 100 bytes of the one
    // before it, which leaves 46 complete blocks: blocks 46 and 47 are missing.
    cut.resize(bytes.size() - 8192 - 100);
    writeFile(dir / "cut.dbf", cut);
    auto longer = bytes;
    // Three extra blocks of 0xEE past the end still leave the examined count at the spec's 48.
    longer.resize(bytes.size() + 8192 * 3, 0xEE);
    writeFile(dir / "longer.dbf", longer);
    BrevikVerifyReport report{};

    EXPECT_EQ(Verify(dir / "cut.dbf", {}, nullptr, &report), BREVIK_VERIFY_FAILING);
    EXPECT_EQ(report.nMissing, 2u);
    // Missing blocks are counted apart from failing ones.
    EXPECT_EQ(report.nFailing, 0u);
    EXPECT_EQ(report.nExamined, 46u);

    EXPECT_EQ(Verify(dir / "longer.dbf", {}, nullptr, &report), BREVIK_VERIFY_SOUND);
    EXPECT_EQ(report.nMissing, 0u);
    EXPECT_EQ(report.nExamined, 48u);
}

// Sectors that answer EIO are read around and reported as unreadable.
TEST(VerifyEntryPointTest, SectorsThatCannotBeReadDamageTheirBlocks) {
    SKIP_IF_MISSING(missingFuse());
    TempDir dir;
    datafile::Spec spec;
    spec.blocks = 700; // longer than one read
    spec.formatted = 690;
    writeFile(dir / "backing.dbf", datafile::Build(spec));
    {
        // The faulted ranges are 512 bytes in block 3, the first 1024 bytes of block 600 and the
        // first 512 bytes of block 695: 2048 unreadable bytes in three blocks.
        FaultFsMount mount(dir / "mnt", {dir / "backing.dbf",
                                         "damaged.dbf",
                                         {{8192 * 3 + 1024, 8192 * 3 + 1536},
                                          {8192 * 600, 8192 * 600 + 1024},
                                          {8192 * 695, 8192 * 695 + 512}},
                                         {},
                                         {}});
        Seen seen;
        BrevikVerifyReport report{};

        EXPECT_EQ(Verify(mount.filePath(), {}, &seen, &report), BREVIK_VERIFY_FAILING);

        EXPECT_EQ(seen.Numbers(), (std::vector<uint64_t>{3, 600, 695}));
        EXPECT_EQ(report.nUnreadableBytes, 2048u);
        EXPECT_EQ(report.nUnreadable, 3u);
        EXPECT_EQ(report.nExamined, 700u);
        // Block 695 lies past the 690 formatted blocks, so, as with spans, the failing empty block
        // leaves 700 − 690 − 1 = 9 empty.
        EXPECT_EQ(report.nEmpty, 9u);
    }
}

TEST(VerifyEntryPointTest, WhatIsNotADatafileOrNotAFile) {
    TempDir dir;
    writeFile(dir / "short.dbf", std::vector<std::uint8_t>(2000, 0x11));
    writeFile(dir / "zeros.dbf", std::vector<std::uint8_t>(1 << 20, 0));
    // A FIFO supplies a path whose type is neither a regular file nor a folder; ASSERT stops the
    // test if the FIFO cannot be made.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        std::string path;
        int result;
        int osError;
        unsigned fileType;
    };
    // 2000 bytes is too short, while 1 MiB of zeros is long enough but is not a datafile.
    // Non-regular paths report their S_IF type, and the missing path reports ENOENT with type 0.
    const Case cases[] = {
        {dir / "short.dbf", BREVIK_VERIFY_TOO_SHORT, 0, S_IFREG},
        {dir / "zeros.dbf", BREVIK_VERIFY_NOT_DATAFILE, 0, S_IFREG},
        {dir / "fifo", BREVIK_VERIFY_NOT_A_FILE, 0, S_IFIFO},
        {dir.path(), BREVIK_VERIFY_NOT_A_FILE, 0, S_IFDIR},
        {"/dev/null", BREVIK_VERIFY_NOT_A_FILE, 0, S_IFCHR},
        {dir / "missing.dbf", BREVIK_VERIFY_OPEN_FAILED, ENOENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Seen seen;
        BrevikVerifyReport report{};
        EXPECT_EQ(Verify(c.path, {}, &seen, &report), c.result);
        EXPECT_EQ(report.nOsError, c.osError);
        EXPECT_EQ(report.nFileType, c.fileType);
        // No case examines a block or calls back.
        EXPECT_EQ(report.nExamined, 0u);
        EXPECT_TRUE(seen.blocks.empty());
    }
}

TEST(VerifyEntryPointTest, BadArguments) {
    BrevikVerifyReport report{};
    report.cbSize = sizeof report;
    // A null path is refused.
    EXPECT_EQ(BrevikVerifyDatafile(nullptr, nullptr, 0, nullptr, 0, &report),
              BREVIK_VERIFY_BAD_ARGUMENT);
    // Null spans with a nonzero count are refused.
    EXPECT_EQ(BrevikVerifyDatafile("/dev/null", nullptr, 1, nullptr, 0, &report),
              BREVIK_VERIFY_BAD_ARGUMENT);
    // A null report is refused.
    EXPECT_EQ(BrevikVerifyDatafile("/dev/null", nullptr, 0, nullptr, 0, nullptr),
              BREVIK_VERIFY_BAD_ARGUMENT);
    // A cbSize too small to hold even the cbSize field is refused.
    report.cbSize = sizeof report.cbSize - 1;
    EXPECT_EQ(BrevikVerifyDatafile("/dev/null", nullptr, 0, nullptr, 0, &report),
              BREVIK_VERIFY_BAD_ARGUMENT);
}

TEST(VerifyEntryPointTest, OlderShorterReportIsFilledAsFarAsItGoes) {
    TempDir dir;
    datafile::Spec spec;
    writeFile(dir / "users.dbf", datafile::Build(spec));
    BrevikVerifyReport report;
    // Every byte starts as 0xAB, so any write past cbSize shows up.
    std::memset(&report, 0xAB, sizeof report);
    // The claimed record ends just before nBlockCount; nBlockSize lies inside it and must still be
    // filled, and cbSize must come back unchanged.
    report.cbSize = offsetof(BrevikVerifyReport, nBlockCount);
    EXPECT_EQ(BrevikVerifyDatafile((dir / "users.dbf").c_str(), nullptr, 0, nullptr, 0, &report),
              BREVIK_VERIFY_SOUND);
    EXPECT_EQ(report.cbSize, offsetof(BrevikVerifyReport, nBlockCount));
    EXPECT_EQ(report.nBlockSize, spec.blockSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&report);
    // Every byte from cbSize to the end of the structure must still hold 0xAB.
    for (std::size_t i = report.cbSize; i < sizeof report; ++i)
        ASSERT_EQ(bytes[i], 0xAB) << "byte " << i << " is past the caller's record";
}

} // namespace
