// The block layer on datafiles built from the block rules: the layout found
// from blocks 0 and 1 or, where those are damaged, from the other blocks; each
// fault alone in each kind of file; unreadable spans; pieces of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>

#include "DatafileBuilder.h"
#include "OracleBlocks.h"

namespace {

using datafile::Order;
using datafile::Spec;

// A named spec; the name becomes part of each parameterized test's name.
struct Kind {
    const char* name;
    Spec spec;
};

// 8 KiB and two other sizes, both byte orders, ordinary and bigfile.
const Kind kKinds[] = {
    {"Little8kOrdinary", {8192, Order::little, false, 7, 9, 48, 40, {}}},
    {"Big8kOrdinary", {8192, Order::big, false, 1023, 1023, 48, 40, {}}},
    {"Little8kBigfile", {8192, Order::little, true, 0, 12, 48, 40, {}}},
    {"Big16kBigfile", {16384, Order::big, true, 0, 5, 24, 20, {}}},
    {"Little2kOrdinary", {2048, Order::little, false, 3, 3, 96, 90, {}}},
    {"Big32kOrdinary", {32768, Order::big, false, 44, 300, 16, 12, {}}},
};

// Maps the builder's byte order to the checker's enum so a found layout can be compared with the
// spec.
EByteOrder OrderOf(const Spec& spec) {
    return spec.order == Order::big ? EByteOrder::big : EByteOrder::little;
}

// Collects every failing block as "block: kind stored/expected, ..." lines.
struct Collector : CBlockChecker::CSink {
    // One line per failing block, in the order the checker reports them.
    std::vector<std::string> lines;

    void OnFailingBlock(const CBlockReport& report) override {
        std::ostringstream line;
        line << report.m_nBlock << ":";
        // All faults of a block go on one line; std::dec after each keeps the next fault's kind
        // number in decimal, as Line writes it.
        for (DWORD i = 0; i < report.m_nFaultCount; ++i) {
            const CBlockFault& f = report.m_faults[i];
            line << " " << static_cast<DWORD>(f.m_eKind) << " " << std::hex << f.m_nStored << "/"
                 << f.m_nExpected << std::dec;
        }
        lines.push_back(line.str());
    }
};

// What one run yields: the layout, if any was found, the summary and the failing lines.
struct Result {
    std::optional<CDatafileLayout> layout;
    CBlockSummary summary;
    std::vector<std::string> failing;
};

// Runs a checker over `bytes` fed in pieces of the given sizes (the last
// repeated until the end).
Result Check(const std::vector<BYTE>& bytes, std::vector<ZeroSpan> unreadable = {},
             std::vector<std::size_t> pieces = {1 << 20}) {
    Collector sink;
    CBlockChecker checker(bytes.size(), &sink);
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // The piece index stops at the last entry, and n at the bytes left: 100 bytes with pieces
        // {32, 50} are fed as 32, 50 and 18.
        const std::size_t n = std::min(pieces[std::min(i, pieces.size() - 1)], bytes.size() - at);
        // The same unreadable spans go with every piece and with Finish.
        checker.Feed(bytes.data() + at, n, unreadable);
        at += n;
    }
    checker.Finish(unreadable);
    Result r;
    // GetLayout gives a pointer; a null one leaves the optional empty.
    if (checker.GetLayout())
        r.layout = *checker.GetLayout();
    r.summary = checker.GetSummary();
    r.failing = sink.lines;
    return r;
}

// Lowercase hex without a prefix, the form Collector's std::hex writes.
std::string Hex(ULONGLONG v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// "block: kind stored/expected" as Collector writes it, for one fault.
std::string Line(ULONGLONG block, EBlockFault kind, ULONGLONG stored, ULONGLONG expected) {
    // Block 5 with stored 0x1a and expected 0x2b gives "5: K 1a/2b", K being the kind's number.
    return std::to_string(block) + ": " + std::to_string(static_cast<DWORD>(kind)) + " " +
           Hex(stored) + "/" + Hex(expected);
}

class KindTest : public testing::TestWithParam<Kind> {};

TEST_P(KindTest, HealthyFileHasItsLayoutAndNoFailingBlock) {
    const Spec& spec = GetParam().spec;
    const Result r = Check(datafile::Build(spec));

    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.layout->m_nBlockSize, spec.blockSize);
    EXPECT_EQ(r.layout->m_nBlockCount, spec.blocks);
    EXPECT_EQ(r.layout->m_eByteOrder, OrderOf(spec));
    EXPECT_EQ(r.layout->m_bBigfile, spec.bigfile);
    EXPECT_TRUE(r.layout->m_bAddressingKnown);
    EXPECT_EQ(r.layout->m_nRelativeFile, spec.relativeFile);
    EXPECT_EQ(r.layout->m_nFileNumber, spec.fileNumber);
    EXPECT_TRUE(r.layout->m_bFromFileHeader);
    EXPECT_TRUE(r.layout->m_bFileNumberFromHeader);
    EXPECT_EQ(r.failing, std::vector<std::string>{});
    EXPECT_EQ(r.summary.m_nExamined, spec.blocks);
    EXPECT_EQ(r.summary.m_nFormatted, spec.formatted);
    EXPECT_EQ(r.summary.m_nEmpty, spec.blocks - spec.formatted);
    EXPECT_EQ(r.summary.m_nFailing, 0u);
    EXPECT_EQ(r.summary.m_nMissing, 0u);
    // The test expects the last formatted block to carry the highest SCN.
    EXPECT_EQ(r.summary.m_nHighestScn, datafile::ScnOf(spec.formatted - 1));
    EXPECT_EQ(r.summary.m_nHighestScnBlock, spec.formatted - 1);
}

// Pieces that cut blocks anywhere give what one piece gives: a 32-byte
// header first, then chunks that are not multiples of the block size.
TEST_P(KindTest, PiecesOfAnySizeGiveTheSameReport) {
    Spec spec = GetParam().spec;
    // Longer than the prefix kept for the layout, so blocks are checked both
    // from the kept prefix and in place.
    spec.blocks = CBlockChecker::DETECT_PREFIX / spec.blockSize + 40;
    // The last 8 blocks are left empty.
    spec.formatted = spec.blocks - 8;
    auto bytes = datafile::Build(spec);
    // Faults in blocks on both sides of the prefix's end (blocks of even
    // number keep a check value) and a span across blocks.
    for (const std::uint32_t n : {4u, (spec.blocks - 20) & ~1u})
        bytes[std::size_t{spec.blockSize} * n + 100] ^= 0x40;
    // The span starts 512 bytes before block 6 and ends 512 bytes into it, so it straddles blocks
    // 5 and 6.
    const std::vector<ZeroSpan> spans{{std::uint64_t{spec.blockSize} * 6 - 512, 1024}};
    // One piece holding the whole file is the reference each split is compared with.
    const Result whole = Check(bytes, spans, {bytes.size()});
    ASSERT_FALSE(whole.failing.empty());

    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{32, 4194304}, {1, 7, 8191, 3000, 65537}, {spec.blockSize}}) {
        const Result r = Check(bytes, spans, pieces);
        EXPECT_EQ(r.failing, whole.failing);
        EXPECT_EQ(r.summary.m_nExamined, whole.summary.m_nExamined);
        EXPECT_EQ(r.summary.m_nFormatted, whole.summary.m_nFormatted);
        EXPECT_EQ(r.summary.m_nEmpty, whole.summary.m_nEmpty);
        EXPECT_EQ(r.summary.m_nFailing, whole.summary.m_nFailing);
        EXPECT_EQ(r.summary.m_nUnreadable, whole.summary.m_nUnreadable);
        EXPECT_EQ(r.summary.m_nHighestScn, whole.summary.m_nHighestScn);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindTest, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// One fault put into a built file, and the one failing line it must give.
struct Fault {
    const char* name;
    // Damages `bytes` and returns the expected line; may add unreadable spans.
    std::string (*apply)(const Spec&, std::vector<BYTE>&, std::vector<ZeroSpan>&);
    // Expected summary counts once the fault is in.
    ULONGLONG failing, unreadable, markedCorrupt; // summary counts after the fault
    int emptyChange;                              // empty blocks gained (lost when negative)
};

// The offset is taken in size_t, so n times the block size is not done in a narrower type.
BYTE* BlockAt(const Spec& spec, std::vector<BYTE>& bytes, std::uint32_t n) {
    return bytes.data() + std::size_t{spec.blockSize} * n;
}

const Fault kFaults[] = {
    {"AddressOfAnotherBlock",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         BYTE* b = BlockAt(s, bytes, 5);
         // Block 6's address goes into block 5, and the check value is set again so the address is
         // the only fault.
         datafile::Store32(b + 4, datafile::AddressOf(s, 6), s.order);
         datafile::SetCheckValue(b, s.blockSize, s.order);
         return Line(5, EBlockFault::address, datafile::AddressOf(s, 6), datafile::AddressOf(s, 5));
     },
     1, 0, 0, 0},
    {"AddressOfAnotherFile",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         BYTE* b = BlockAt(s, bytes, 4);
         // << binds before ^, so bits 22 and 23 of the address are flipped: the stored value is
         // AddressOf(s, 4) ^ 0xC00000.
         const std::uint32_t stored = datafile::AddressOf(s, 4) ^ 3u << 22;
         datafile::Store32(b + 4, stored, s.order);
         datafile::SetCheckValue(b, s.blockSize, s.order);
         return Line(4, EBlockFault::address, stored, datafile::AddressOf(s, 4));
     },
     1, 0, 0, 0},
    {"Tail",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         BYTE* b = BlockAt(s, bytes, 6);
         const std::uint32_t expected = datafile::Load32(b + s.blockSize - 4, s.order);
         // The last 4 bytes of the block hold the tail word; flipping bit 16 makes it differ, and
         // the check value is set again after so only the tail fails.
         datafile::Store32(b + s.blockSize - 4, expected ^ 0x00010000, s.order);
         datafile::SetCheckValue(b, s.blockSize, s.order);
         return Line(6, EBlockFault::tail, expected ^ 0x00010000, expected);
     },
     1, 0, 0, 0},
    {"CheckValue",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         BYTE* b = BlockAt(s, bytes, 8);
         const std::uint32_t stored = datafile::Load16(b + 16, s.order);
         // The check value is not set again, so the stored one at offset 16 now differs from the
         // computed one by 0x2100 in big-endian files and 0x0021 in little-endian ones.
         b[s.blockSize / 2] ^= 0x21; // the high byte of a big-endian word, the low of a little
         const std::uint32_t delta = s.order == Order::big ? 0x2100 : 0x0021;
         return Line(8, EBlockFault::checkValue, stored, stored ^ delta);
     },
     1, 0, 0, 0},
    {"MarkedCorrupt",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         BYTE* b = BlockAt(s, bytes, 9);
         // SetTail keeps the tail consistent with the changed byte 14, so only the 0xFF marker is
         // reported, against an expected 0.
         b[14] = 0xFF;
         datafile::SetTail(b, s.blockSize, s.order);
         return Line(9, EBlockFault::markedCorrupt, 0xFF, 0);
     },
     1, 0, 1, 0},
    {"UnreadableSectorInADataBlock",
     [](const Spec& s, std::vector<BYTE>& bytes, std::vector<ZeroSpan>& spans) {
         // Block 7 keeps no check value: the zeros alone do not show.
         BYTE* b = BlockAt(s, bytes, 7);
         std::memset(b + 1024, 0, 512);
         spans.push_back({std::uint64_t{s.blockSize} * 7 + 1024, 512});
         // Stored is the count of unreadable bytes in the block, expected the block size.
         return Line(7, EBlockFault::unreadable, 512, s.blockSize);
     },
     1, 1, 0, 0},
    {"UnreadableSectorInAnEmptyBlock",
     [](const Spec& s, std::vector<BYTE>&, std::vector<ZeroSpan>& spans) {
         // A block past the formatted ones, e.g. block 41 of 48 when 40 are formatted; its bytes
         // stay as built, and it moves from the empty count to the unreadable one, hence
         // emptyChange -1.
         const std::uint32_t n = s.formatted + 1;
         spans.push_back({std::uint64_t{s.blockSize} * n, 512});
         return Line(n, EBlockFault::unreadable, 512, s.blockSize);
     },
     1, 1, 0, -1},
    {"HeaderMagic",
     [](const Spec&, std::vector<BYTE>& bytes, std::vector<ZeroSpan>&) {
         std::memset(bytes.data() + 28, 0, 4);
         // Zeroed magic at bytes 28 to 31 is reported against the expected value 0x7A7B7C7D.
         return Line(0, EBlockFault::headerMagic, 0, 0x7A7B7C7D);
     },
     1, 0, 0, 0},
};

class FaultTest : public testing::TestWithParam<std::tuple<Kind, Fault>> {};

TEST_P(FaultTest, EachFaultAloneFailsItsBlockOnly) {
    const auto& [kind, fault] = GetParam();
    auto bytes = datafile::Build(kind.spec);
    std::vector<ZeroSpan> spans;
    const std::string expected = fault.apply(kind.spec, bytes, spans);

    const Result r = Check(bytes, spans);

    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.layout->m_nBlockSize, kind.spec.blockSize);
    EXPECT_EQ(r.layout->m_eByteOrder, OrderOf(kind.spec));
    EXPECT_EQ(r.failing, std::vector<std::string>{expected});
    EXPECT_EQ(r.summary.m_nExamined, kind.spec.blocks);
    EXPECT_EQ(r.summary.m_nFailing, fault.failing);
    EXPECT_EQ(r.summary.m_nUnreadable, fault.unreadable);
    EXPECT_EQ(r.summary.m_nMarkedCorrupt, fault.markedCorrupt);
    // E.g. 48 blocks with 40 formatted and emptyChange -1 expect 7 empty blocks.
    EXPECT_EQ(
        r.summary.m_nEmpty,
        static_cast<ULONGLONG>(int(kind.spec.blocks - kind.spec.formatted) + fault.emptyChange));
    // Every examined block counts as formatted or empty, failing ones included.
    EXPECT_EQ(r.summary.m_nFormatted + r.summary.m_nEmpty, r.summary.m_nExamined);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Where blocks 0 and 1 are damaged the layout comes from the other blocks.
struct DamagedHeader {
    const char* name;
    bool zeroBlock0;
    bool unreadableBlock0;
    bool damagedSizeField; // the magic intact, the block size at offset 20 not
    bool zeroBlock1;
};

class DamagedHeaderTest : public testing::TestWithParam<std::tuple<Kind, DamagedHeader>> {};

TEST_P(DamagedHeaderTest, LayoutComesFromTheOtherBlocks) {
    const auto& [kind, damage] = GetParam();
    const Spec& spec = kind.spec;
    auto bytes = datafile::Build(spec);
    std::vector<ZeroSpan> spans;
    if (damage.zeroBlock0)
        std::memset(bytes.data(), 0, spec.blockSize);
    if (damage.unreadableBlock0) {
        std::memset(bytes.data(), 0, 512);
        spans.push_back({0, 512});
    }
    if (damage.damagedSizeField)
        datafile::Store32(bytes.data() + 20, 1000, spec.order);
    if (damage.zeroBlock1)
        std::memset(bytes.data() + spec.blockSize, 0, spec.blockSize);

    const Result r = Check(bytes, spans);

    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.layout->m_nBlockSize, spec.blockSize);
    EXPECT_EQ(r.layout->m_nBlockCount, spec.blocks);
    EXPECT_EQ(r.layout->m_eByteOrder, OrderOf(spec));
    EXPECT_EQ(r.layout->m_bBigfile, spec.bigfile);
    // Any of these three damages takes the layout from the other blocks rather than block 0.
    const bool headerLost = damage.zeroBlock0 || damage.unreadableBlock0 || damage.damagedSizeField;
    EXPECT_EQ(r.layout->m_bFromFileHeader, !headerLost);
    EXPECT_EQ(r.layout->m_bFileNumberFromHeader, !damage.zeroBlock1);
    // Without block 1 an ordinary file's number is its relative number; a bigfile's is unknown.
    const std::uint32_t fileNumber = !damage.zeroBlock1 ? spec.fileNumber
                                     : spec.bigfile     ? 0
                                                        : spec.relativeFile;
    EXPECT_EQ(r.layout->m_nFileNumber, fileNumber);
    ASSERT_FALSE(r.failing.empty());
    // The first failing line names block 0 when it was damaged, otherwise the zeroed block 1.
    EXPECT_EQ(r.failing.front().substr(0, 2), headerLost ? "0:" : "1:");
}

const DamagedHeader kDamages[] = {
    {"Block0Zeros", true, false, false, false},     {"Block0Unreadable", false, true, false, false},
    {"BlockSizeField", false, false, true, false},  {"Block1Zeros", false, false, false, true},
    {"Blocks0And1Zeros", true, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Damages, DamagedHeaderTest,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(OracleBlocksTest, FilesThatAreNotDatafiles) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        CDatafileLayout::EFailure failure;
    };
    std::vector<BYTE> text(100000);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<BYTE>("the quick brown fox\n"[i % 20]);
    const Case cases[] = {
        {"Empty", {}, CDatafileLayout::EFailure::tooShort},
        {"ShorterThanABlock", std::vector<BYTE>(2047, 1), CDatafileLayout::EFailure::tooShort},
        {"Zeros", std::vector<BYTE>(1 << 20, 0), CDatafileLayout::EFailure::noDatafileSign},
        {"Text", text, CDatafileLayout::EFailure::noDatafileSign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collector sink;
        CBlockChecker checker(c.bytes.size(), &sink);
        checker.Feed(c.bytes.data(), c.bytes.size(), {});
        checker.Finish({});
        // The checker is decided even with no layout, nothing examined and nothing reported.
        EXPECT_TRUE(checker.IsDecided());
        EXPECT_EQ(checker.GetLayout(), nullptr);
        EXPECT_EQ(checker.GetFailure(), c.failure);
        EXPECT_EQ(checker.GetSummary().m_nExamined, 0u);
        EXPECT_TRUE(sink.lines.empty());
    }
}

// The header's count decides which blocks are examined: a file cut short
// misses blocks, a longer one has bytes past the datafile.
TEST(OracleBlocksTest, BlockCountComesFromTheHeader) {
    const Spec spec = kKinds[0].spec;
    auto bytes = datafile::Build(spec);

    auto cut = bytes;
    // Three blocks plus 100 bytes are cut, leaving the fourth-last block partial, so 4 blocks are
    // missing: 48 - 4 = 44 examined.
    cut.resize(cut.size() - spec.blockSize * 3 - 100);
    Result r = Check(cut);
    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.summary.m_nExamined, spec.blocks - 4);
    EXPECT_EQ(r.summary.m_nMissing, 4u);

    auto longer = bytes;
    // Two extra blocks of 0xEE lie past the header's count; they are neither examined nor failing.
    longer.resize(longer.size() + spec.blockSize * 2, 0xEE);
    r = Check(longer);
    EXPECT_EQ(r.summary.m_nExamined, spec.blocks);
    EXPECT_EQ(r.summary.m_nFailing, 0u);
    EXPECT_EQ(r.summary.m_nMissing, 0u);
}

TEST(OracleBlocksTest, SpansAreNormalizedAndCounted) {
    std::vector<ZeroSpan> spans{{100, 50}, {0, 10}, {10, 5}, {120, 100}, {500, 0}, {300, 1}};
    NormalizeSpans(spans);
    // Spans are sorted, touching or overlapping ones merged ({0,10} and {10,5} give {0,15};
    // {100,50} and {120,100} cover 100 to 220, giving {100,120}), and zero-length ones dropped.
    EXPECT_EQ(spans, (std::vector<ZeroSpan>{{0, 15}, {100, 120}, {300, 1}}));
    // 15 + 120 + 1 = 136 unreadable bytes in all.
    EXPECT_EQ(UnreadableBytesIn(spans, 0, 1000), 136u);
    EXPECT_EQ(UnreadableBytesIn(spans, 15, 85), 0u);
    // Bytes 14 to 100 touch byte 14 of the first span and byte 100 of the second: 2 bytes.
    EXPECT_EQ(UnreadableBytesIn(spans, 14, 87), 2u);
    // Bytes 219 to 300 touch byte 219 and byte 300: 2 bytes.
    EXPECT_EQ(UnreadableBytesIn(spans, 219, 82), 2u);
    EXPECT_EQ(UnreadableBytesIn({}, 0, 1000), 0u);
}

TEST(OracleBlocksTest, BlockSizes) {
    // Only the five powers of two from 2048 to 32768 are accepted; every other size up to 65536,
    // such as 512, 1024 and 65536, is rejected.
    for (DWORD size = 0; size <= 65536; ++size)
        EXPECT_EQ(IsDatafileBlockSize(size),
                  size == 2048 || size == 4096 || size == 8192 || size == 16384 || size == 32768)
            << size;
}

} // namespace
