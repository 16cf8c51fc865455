// The datafile header block decoded through BrevikReadDatafileHeader, on
// datafiles built from the header's field table: both byte orders, 8 KiB and
// 16 KiB blocks, a bigfile file, a fuzzy one, unreadable and implausible
// fields, damaged headers, files of another length; and Oracle times.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BrevikVerify.h"
#include "DatafileBuilder.h"
#include "TestSupport.h"

namespace {

using datafile::HeaderSpec;
using datafile::Order;
using datafile::Spec;
using testsupport::TempDir;

// One bit for each of the 21 fields DecodesEveryField checks. A case that reads every field
// expects this whole mask in nReadFields.
constexpr std::uint32_t ALL_FIELDS = (1u << 21) - 1;

// Replaces any earlier contents of path. The ASSERT ends only this helper, not the calling test.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// Keeps embedded NULs, so fixed-size name fields compare byte for byte.
std::string Text(const std::uint8_t* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Truncates or NUL-pads text to exactly n bytes, as the record's fixed name fields hold it:
// Padded("PROD", 8) gives "PROD" followed by four NULs.
std::string Padded(const std::string& text, std::size_t n) {
    std::string padded = text.substr(0, n);
    padded.resize(n, '\0');
    return padded;
}

// One row of the header table: the file's shape, an edit to its header fields, damage to its
// bytes, the spans reported as unreadable, and the expected verdict, read-field mask and
// implausible-field mask.
struct Case {
    const char* name;
    Spec spec;
    // Changes the header HeaderFor gives the shape before the file is built.
    std::function<void(HeaderSpec&)> edit;
    // Changes the built file's bytes.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // Passed to BrevikReadDatafileHeader as unreadable. They do not change the bytes written to
    // the file.
    std::vector<BrevikSpan> spans;
    int result;
    std::uint32_t read;
    std::uint32_t implausible;
};

// A 12-block file with 10 blocks formatted and file number 9. A bigfile gets relative file 0 and
// any other file gets 7. The decoder is expected to report blocks - 1 header blocks, which is 11.
Spec Shape(std::uint32_t size, Order order, bool bigfile = false) {
    Spec spec;
    spec.blockSize = size;
    spec.order = order;
    spec.bigfile = bigfile;
    spec.relativeFile = bigfile ? 0 : 7;
    spec.fileNumber = 9;
    spec.blocks = 12;
    spec.formatted = 10;
    return spec;
}

std::vector<Case> Cases() {
    // No-op edit and damage for cases that use the header and the bytes as built.
    const auto none = [](HeaderSpec&) {};
    const auto intact = [](std::vector<std::uint8_t>&) {};
    std::vector<Case> cases = {
        {"Little8k",
         Shape(8192, Order::little),
         none,
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         0},
        {"Big8k", Shape(8192, Order::big), none, intact, {}, BREVIK_HEADER_READ, ALL_FIELDS, 0},
        {"Little16k",
         Shape(16384, Order::little),
         none,
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         0},
        {"Big16k", Shape(16384, Order::big), none, intact, {}, BREVIK_HEADER_READ, ALL_FIELDS, 0},
        {"BigfileBig8k",
         Shape(8192, Order::big, true),
         none,
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         0},
        {"FuzzySystemLittle16k",
         Shape(16384, Order::little),
         [](HeaderSpec& h) {
             // A fuzzy SYSTEM file whose name length 6 matches "SYSTEM", with tablespace number
             // set to 0.
             h.status = BREVIK_HEADER_STATUS_FUZZY | BREVIK_HEADER_STATUS_SYSTEM;
             h.tablespaceName = "SYSTEM";
             h.tablespaceNameLength = 6;
             h.tablespaceNumber = 0;
         },
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         0},
        // The DBID and the database name (bytes 28 to 39 of block 1) could not be read.
        {"UnreadableDbidAndName",
         Shape(8192, Order::big),
         none,
         intact,
         {{8192 + 30, 6}},
         BREVIK_HEADER_PARTLY_UNREADABLE,
         ALL_FIELDS & ~(BREVIK_HEADER_FIELD_DBID | BREVIK_HEADER_FIELD_DATABASE_NAME),
         0},
        // One unreadable byte inside the checkpoint SCN and one in the tablespace name.
        {"UnreadableCheckpointAndTablespace",
         Shape(16384, Order::little),
         none,
         intact,
         {{16384 + 489, 1}, {16384 + 360, 1}},
         BREVIK_HEADER_PARTLY_UNREADABLE,
         ALL_FIELDS & ~(BREVIK_HEADER_FIELD_CHECKPOINT_SCN | BREVIK_HEADER_FIELD_TABLESPACE_NAME),
         0},
        // The 2 bytes after the SCN's wrap are not part of it.
        {"UnreadableScnFillerOnly",
         Shape(8192, Order::little),
         none,
         intact,
         {{8192 + 106, 2}},
         BREVIK_HEADER_PARTLY_UNREADABLE,
         ALL_FIELDS,
         0},
        {"UnreadableFileHeader",
         Shape(8192, Order::little),
         none,
         intact,
         {{20, 4}},
         BREVIK_HEADER_NO_FILE_HEADER,
         0,
         0},
        {"UnreadableType",
         Shape(8192, Order::big),
         none,
         intact,
         {{8192, 1}},
         BREVIK_HEADER_UNREADABLE,
         0,
         0},
        {"BigfileWithAnOrdinaryAddress",
         Shape(16384, Order::little, true),
         none,
         [](std::vector<std::uint8_t>& b) {
             // Gives a bigfile's header block, at byte 4 of block 1, the address an ordinary file
             // would carry: relative file 7 above the low 22 bits and block 1 below them.
             datafile::Store32(b.data() + 16384 + 4, 7u << 22 | 1, Order::little);
             // The tail and check value are redone after the edit so the block still passes its
             // checks. Only the address is odd, so the verdict stays READ with the address flagged
             // implausible.
             datafile::SetTail(b.data() + 16384, 16384, Order::little);
             datafile::SetCheckValue(b.data() + 16384, 16384, Order::little);
         },
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         BREVIK_HEADER_FIELD_BLOCK_ADDRESS},
        {"WrongCheckValue",
         Shape(8192, Order::big),
         none,
         [](std::vector<std::uint8_t>& b) { b[8192 + 200] ^= 0x10; },
         {},
         BREVIK_HEADER_DAMAGED,
         0,
         0},
        {"WrongType",
         Shape(8192, Order::little),
         none,
         [](std::vector<std::uint8_t>& b) {
             // Overwrites the type byte at the start of block 1.
             b[8192] = 0x06;
             // The tail and check value are redone so the type alone is wrong, and the case still
             // expects DAMAGED, the same verdict a bad check value gives.
             datafile::SetTail(b.data() + 8192, 8192, Order::little);
             datafile::SetCheckValue(b.data() + 8192, 8192, Order::little);
         },
         {},
         BREVIK_HEADER_DAMAGED,
         0,
         0},
        {"TooShort",
         Shape(8192, Order::little),
         none,
         [](std::vector<std::uint8_t>& b) { b.resize(8192 + 4096); },
         {},
         BREVIK_HEADER_TOO_SHORT,
         0,
         0},
        {"TruncatedCopy",
         Shape(8192, Order::big),
         none,
         [](std::vector<std::uint8_t>& b) { b.resize(8 * 8192); },
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         BREVIK_HEADER_FIELD_FILE_SIZE},
        {"GrewAfterTheHeader",
         Shape(16384, Order::little),
         none,
         [](std::vector<std::uint8_t>& b) { b.resize(b.size() + 3 * 16384, 0); },
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         BREVIK_HEADER_FIELD_FILE_SIZE},
        {"ImplausibleEverywhere",
         Shape(8192, Order::little),
         [](HeaderSpec& h) {
             // Each assignment here targets one field of the expected implausible mask. The fields
             // are still read, so their values must come back exactly as written.
             h.compatibility = 0x05000000;
             h.dbid = 0;
             // Three bytes with a control byte inside the name.
             h.databaseName = std::string("PR\x01", 3);
             h.fileSize = 100;
             // 5000 is not a power of two.
             h.blockSize = 5000;
             h.fileNumber = 0;
             h.fileType = 2;
             h.creationScn = 0x0003'00000000;
             h.resetlogsScn = 0x0003'00000001;
             // February 30 does not exist, and OracleTimeTest likewise expects BrevikOracleTime to
             // flag 2023-02-29 as not existing.
             h.creationTime = datafile::OracleTime(2023, 2, 30, 0, 0, 0);
             h.resetlogsTime = 0;
             h.checkpointTime = datafile::OracleTime(2001, 1, 1, 0, 0, 0);
             // Longer than the 30 bytes of aTablespaceName the test compares.
             h.tablespaceNameLength = 31;
             h.relativeFile = 0;
         },
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         BREVIK_HEADER_FIELD_COMPATIBILITY | BREVIK_HEADER_FIELD_DBID |
             BREVIK_HEADER_FIELD_DATABASE_NAME | BREVIK_HEADER_FIELD_FILE_SIZE |
             BREVIK_HEADER_FIELD_BLOCK_SIZE | BREVIK_HEADER_FIELD_FILE_NUMBER |
             BREVIK_HEADER_FIELD_FILE_TYPE | BREVIK_HEADER_FIELD_CREATION_SCN |
             BREVIK_HEADER_FIELD_RESETLOGS_SCN | BREVIK_HEADER_FIELD_CREATION_TIME |
             BREVIK_HEADER_FIELD_RESETLOGS_TIME | BREVIK_HEADER_FIELD_CHECKPOINT_TIME |
             BREVIK_HEADER_FIELD_TABLESPACE_NAME | BREVIK_HEADER_FIELD_RELATIVE_FILE},
        // A block size that is a datafile's but not block 0's; a name with text after its NUL;
        // a tablespace name that is not printable; a relative file number over 1024.
        {"ImplausibleButWellFormed",
         Shape(8192, Order::big),
         [](HeaderSpec& h) {
             h.blockSize = 16384;
             h.databaseName = std::string("PR\0D", 4);
             h.tablespaceName = "US\tRS";
             h.relativeFile = 1025;
         },
         intact,
         {},
         BREVIK_HEADER_READ,
         ALL_FIELDS,
         BREVIK_HEADER_FIELD_BLOCK_SIZE | BREVIK_HEADER_FIELD_DATABASE_NAME |
             BREVIK_HEADER_FIELD_TABLESPACE_NAME | BREVIK_HEADER_FIELD_RELATIVE_FILE},
    };
    return cases;
}

// Runs DecodesEveryField once for each row of Cases().
class DatafileHeaderTest : public testing::TestWithParam<Case> {};

TEST_P(DatafileHeaderTest, DecodesEveryField) {
    const Case& c = GetParam();
    Spec spec = c.spec;
    // The header fields follow from the shape. The case's edit changes them, and the edited header
    // is put back into the spec so Build writes the edited values.
    HeaderSpec h = datafile::HeaderFor(spec);
    c.edit(h);
    spec.header = h;
    std::vector<std::uint8_t> bytes = datafile::Build(spec);
    // Damage comes after Build, so the builder does not redo the tail or check value over it.
    // Cases that want a consistent block redo those themselves.
    c.damage(bytes);
    TempDir dir;
    const std::string path = dir / "file.dbf";
    WriteBytes(path, bytes);

    // Zero-initialised, so every field the reader leaves alone reads as 0, which the field lambda
    // expects of unread fields.
    BrevikDatafileHeader got{};
    got.cbSize = sizeof got;
    // A wrong verdict stops the test before the field checks.
    ASSERT_EQ(BrevikReadDatafileHeader(path.c_str(), c.spans.data(), c.spans.size(), &got),
              c.result);

    // The reader must leave cbSize as given.
    EXPECT_EQ(got.cbSize, sizeof got);
    EXPECT_EQ(got.nOsError, 0);
    EXPECT_EQ(got.nFileType, unsigned{S_IFREG});
    // The file's length after damage, so TooShort expects 8192 + 4096 = 12288.
    EXPECT_EQ(got.nFileLength, bytes.size());
    EXPECT_EQ(got.nReadFields, c.read);
    EXPECT_EQ(got.nImplausibleFields, c.implausible);
    // Without a file header, the byte order and block size are not checked.
    if (c.result != BREVIK_HEADER_NO_FILE_HEADER) {
        EXPECT_EQ(got.nByteOrder,
                  spec.order == Order::big ? BREVIK_BIG_ENDIAN : BREVIK_LITTLE_ENDIAN);
        EXPECT_EQ(got.nFileHeaderBlockSize, spec.blockSize);
        // Shape's 12 blocks give 11.
        EXPECT_EQ(got.nFileHeaderBlockCount, spec.blocks - 1);
    }

    // Each field: its value when read, else 0.
    const auto field = [&](std::uint32_t bit, auto value, auto expected) {
        SCOPED_TRACE(bit);
        using T = decltype(value);
        EXPECT_EQ(value, (c.read & bit) ? static_cast<T>(expected) : T{});
    };
    // The expected address is read back from byte 4 of block 1 of the file as built and damaged,
    // so BigfileWithAnOrdinaryAddress expects the rewritten value.
    field(BREVIK_HEADER_FIELD_BLOCK_ADDRESS, got.nBlockAddress,
          datafile::Load32(bytes.data() + spec.blockSize + 4, spec.order));
    field(BREVIK_HEADER_FIELD_COMPATIBILITY, got.nCompatibility, h.compatibility);
    field(BREVIK_HEADER_FIELD_DBID, got.nDbid, h.dbid);
    // All 8 raw bytes are compared, so text after a NUL, as in ImplausibleButWellFormed, must come
    // back too.
    EXPECT_EQ(Text(got.aDatabaseName, 8), (c.read & BREVIK_HEADER_FIELD_DATABASE_NAME)
                                              ? Padded(h.databaseName, 8)
                                              : std::string(8, '\0'));
    field(BREVIK_HEADER_FIELD_CONTROL_SEQUENCE, got.nControlSequence, h.controlSequence);
    field(BREVIK_HEADER_FIELD_FILE_SIZE, got.nFileSize, h.fileSize);
    field(BREVIK_HEADER_FIELD_BLOCK_SIZE, got.nBlockSize, h.blockSize);
    field(BREVIK_HEADER_FIELD_FILE_NUMBER, got.nFileNumber, h.fileNumber);
    field(BREVIK_HEADER_FIELD_FILE_TYPE, got.nFileKind, h.fileType);
    field(BREVIK_HEADER_FIELD_CREATION_SCN, got.nCreationScn, h.creationScn);
    field(BREVIK_HEADER_FIELD_CREATION_TIME, got.nCreationTime, h.creationTime);
    field(BREVIK_HEADER_FIELD_RESETLOGS_TIME, got.nResetlogsTime, h.resetlogsTime);
    field(BREVIK_HEADER_FIELD_RESETLOGS_SCN, got.nResetlogsScn, h.resetlogsScn);
    field(BREVIK_HEADER_FIELD_STATUS, got.nStatus, h.status);
    field(BREVIK_HEADER_FIELD_CHECKPOINT_COUNT, got.nCheckpointCount, h.checkpointCount);
    field(BREVIK_HEADER_FIELD_TABLESPACE_NUMBER, got.nTablespaceNumber, h.tablespaceNumber);
    field(BREVIK_HEADER_FIELD_TABLESPACE_NAME, got.nTablespaceNameLength, h.tablespaceNameLength);
    // 30 raw bytes, NUL-padded.
    EXPECT_EQ(Text(got.aTablespaceName, 30), (c.read & BREVIK_HEADER_FIELD_TABLESPACE_NAME)
                                                 ? Padded(h.tablespaceName, 30)
                                                 : std::string(30, '\0'));
    field(BREVIK_HEADER_FIELD_RELATIVE_FILE, got.nRelativeFile, h.relativeFile);
    field(BREVIK_HEADER_FIELD_CHECKPOINT_SCN, got.nCheckpointScn, h.checkpointScn);
    field(BREVIK_HEADER_FIELD_CHECKPOINT_TIME, got.nCheckpointTime, h.checkpointTime);
    field(BREVIK_HEADER_FIELD_LOG_SEQUENCE, got.nCheckpointLogSequence, h.logSequence);
}

// Each row's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(Headers, DatafileHeaderTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A record ending before nBlockAddress is filled as far as it goes, and the rest is left alone.
TEST(DatafileHeaderCallTest, ShorterRecordIsFilledAsFarAsItGoes) {
    TempDir dir;
    const std::string path = dir / "file.dbf";
    WriteBytes(path, datafile::Build(Spec{}));
    BrevikDatafileHeader got;
    // Filled with 0xAB so that a write past cbSize would show.
    std::memset(&got, 0xAB, sizeof got);
    got.cbSize = offsetof(BrevikDatafileHeader, nBlockAddress);

    EXPECT_EQ(BrevikReadDatafileHeader(path.c_str(), nullptr, 0, &got), BREVIK_HEADER_READ);

    EXPECT_EQ(got.cbSize, offsetof(BrevikDatafileHeader, nBlockAddress));
    // nReadFields lies inside the short record and still reports every field read.
    EXPECT_EQ(got.nReadFields, ALL_FIELDS);
    // nBlockAddress starts exactly at cbSize, so it must keep the 0xAB bytes from the memset.
    EXPECT_EQ(got.nBlockAddress, 0xABABABABu);
}

// Each refusal leaves nReadFields at 0, while nFileType and nOsError say why the file was refused.
TEST(DatafileHeaderCallTest, RefusalsReadNothing) {
    TempDir dir;
    const std::string fifo = dir / "pipe.dbf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* path;
        std::size_t spans;
        int result;
        std::uint32_t type;
        int error;
    };
    const std::string missing = dir / "missing.dbf";
    // A FIFO and a directory are refused as not files and report their S_IF type. A missing path
    // fails to open with ENOENT. A null path, or a span count with null spans, is a bad argument.
    const Case cases[] = {
        {fifo.c_str(), 0, BREVIK_HEADER_NOT_A_FILE, S_IFIFO, 0},
        {dir.path().c_str(), 0, BREVIK_HEADER_NOT_A_FILE, S_IFDIR, 0},
        {missing.c_str(), 0, BREVIK_HEADER_OPEN_FAILED, 0, ENOENT},
        {nullptr, 0, BREVIK_HEADER_BAD_ARGUMENT, 0, 0},
        {fifo.c_str(), 2, BREVIK_HEADER_BAD_ARGUMENT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        BrevikDatafileHeader got{};
        got.cbSize = sizeof got;
        EXPECT_EQ(BrevikReadDatafileHeader(c.path, nullptr, c.spans, &got), c.result);
        EXPECT_EQ(got.nFileType, c.type);
        EXPECT_EQ(got.nOsError, c.error);
        EXPECT_EQ(got.nReadFields, 0u);
    }
    // A null record is a bad argument even for a path that would otherwise be refused as
    // NOT_A_FILE.
    EXPECT_EQ(BrevikReadDatafileHeader(fifo.c_str(), nullptr, 0, nullptr),
              BREVIK_HEADER_BAD_ARGUMENT);
}

// Served by faultfs: sectors that answer EIO are read around and count as unreadable, and
// nothing past block 1 is read, however long the file.
TEST(DatafileHeaderCallTest, ReadsOnlyTheFirstTwoBlocksAroundBadSectors) {
    // faultfs needs FUSE.
    SKIP_IF_MISSING(testsupport::missingFuse());
    struct Case {
        const char* name;
        std::uint64_t badStart;
        int result;
        std::uint32_t read;
    };
    // A bad sector inside block 1 but outside every field leaves all fields read. One at the start
    // of block 1 or of block 0 stops the decode, and one in block 0 past its first sector changes
    // nothing.
    const Case cases[] = {
        {"sector in the middle of block 1", 8192 + 4096, BREVIK_HEADER_PARTLY_UNREADABLE,
         ALL_FIELDS},
        {"first sector of block 1", 8192, BREVIK_HEADER_UNREADABLE, 0},
        {"sector of block 0 past its magic", 1024, BREVIK_HEADER_READ, ALL_FIELDS},
        {"first sector of block 0", 0, BREVIK_HEADER_NO_FILE_HEADER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Spec spec;
        // 2000 blocks of the 8192 bytes the offsets above assume make 16,384,000 bytes, far past
        // the 1 MiB bound checked below, so a read of the whole file would fail the test.
        spec.blocks = 2000;
        spec.formatted = 10;
        WriteBytes(dir / "backing.dbf", datafile::Build(spec));
        testsupport::FaultFsOptions options;
        options.backing = dir / "backing.dbf";
        options.name = "users01.dbf";
        // One 512-byte bad sector starting at badStart.
        options.bad = {{c.badStart, c.badStart + 512}};
        options.logPath = dir / "reads.log";
        std::uint64_t furthest = 0;
        {
            const testsupport::FaultFsMount mount(dir / "mnt", options);
            BrevikDatafileHeader got{};
            got.cbSize = sizeof got;
            EXPECT_EQ(BrevikReadDatafileHeader(mount.filePath().c_str(), nullptr, 0, &got),
                      c.result);
            EXPECT_EQ(got.nReadFields, c.read);
            EXPECT_EQ(got.nImplausibleFields, 0u);
            if (c.read) {
                // The name the builder writes when the spec leaves it alone.
                EXPECT_EQ(Text(got.aDatabaseName, 8), Padded("PROD", 8));
            }
        }
        // The furthest byte any logged read reached.
        for (const testsupport::ReadRequest& read : testsupport::readFaultFsLog(options.logPath))
            furthest = std::max(furthest, read.offset + read.size);
        EXPECT_GT(furthest, 0u);
        // The kernel may read ahead up to its page-cache window, never the whole file.
        EXPECT_LE(furthest, std::uint64_t{1} << 20);
    }
}

// BrevikOracleTime returns whether the date exists, and fills the calendar fields even when it
// does not.
TEST(OracleTimeTest, CalendarDatesOfOracleTimes) {
    struct Case {
        std::uint32_t time;
        BrevikCalendarTime expected;
        int exists;
    };
    // Time 0 is 1988-01-01 00:00:00. 2023-02-29, 2100-02-29 and April 31 come back as given but
    // flagged as not existing, while 2000-02-29 and 2024-02-29 exist.
    const Case cases[] = {
        {0, {1988, 1, 1, 0, 0, 0}, 1},
        {datafile::OracleTime(2013, 5, 17, 9, 30, 0), {2013, 5, 17, 9, 30, 0}, 1},
        {datafile::OracleTime(2024, 2, 29, 23, 59, 59), {2024, 2, 29, 23, 59, 59}, 1},
        {datafile::OracleTime(2023, 2, 29, 12, 0, 1), {2023, 2, 29, 12, 0, 1}, 0},
        {datafile::OracleTime(2000, 2, 29, 0, 0, 0), {2000, 2, 29, 0, 0, 0}, 1},
        {datafile::OracleTime(2100, 2, 29, 0, 0, 0), {2100, 2, 29, 0, 0, 0}, 0},
        {datafile::OracleTime(2024, 4, 31, 1, 2, 3), {2024, 4, 31, 1, 2, 3}, 0},
        {datafile::OracleTime(2024, 12, 31, 23, 59, 59), {2024, 12, 31, 23, 59, 59}, 1},
        // 32,140,800 seconds a year of twelve 31-day months: the last one is in 2121.
        {0xFFFFFFFFu, {2121, 8, 18, 6, 28, 15}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        BrevikCalendarTime got{};
        EXPECT_EQ(BrevikOracleTime(c.time, &got), c.exists);
        EXPECT_EQ(got.nYear, c.expected.nYear);
        EXPECT_EQ(got.nMonth, c.expected.nMonth);
        EXPECT_EQ(got.nDay, c.expected.nDay);
        EXPECT_EQ(got.nHour, c.expected.nHour);
        EXPECT_EQ(got.nMinute, c.expected.nMinute);
        EXPECT_EQ(got.nSecond, c.expected.nSecond);
    }
    // Without an output record the call returns 0.
    EXPECT_EQ(BrevikOracleTime(0, nullptr), 0);
}

} // namespace
