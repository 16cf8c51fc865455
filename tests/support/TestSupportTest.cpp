// The fixtures checked against the kernel they stand in front of: what faultfs answers to each
// read, what a small or read-only tmpfs refuses, and what a held writer does to a read lease.
#include "TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

namespace {

using namespace testsupport;

// The backing file is deliberately not a whole number of 512-byte sectors: 195 full sectors end at
// 99840, so a 512-byte read there returns only the last 160 bytes.
constexpr std::size_t kBackingSize = 100'000;

// Opens `path` read-only for the length of a test; the descriptor is closed at destruction.
class ReadOnlyFile {
public:
    // A failed open is reported without throwing, so the test goes on with a descriptor of -1 and
    // its later reads fail too.
    explicit ReadOnlyFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
        if (fd_ < 0)
            ADD_FAILURE() << "opening " << path << ": " << std::strerror(errno);
    }
    // Only a descriptor that was actually opened is closed. A failed close is reported rather than
    // thrown, because a destructor cannot throw.
    ~ReadOnlyFile() {
        if (fd_ >= 0 && close(fd_) != 0)
            ADD_FAILURE() << "closing: " << std::strerror(errno);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// `bytes` may be smaller than `size` for a read that runs past the end of the backing file, and is
// 0 for a read that starts at or beyond the end.
struct ReadCase {
    off_t offset;
    std::size_t size;
    bool fails;        // EIO expected
    std::size_t bytes; // bytes expected when it does not fail
};

// Reads each case with one pread(2) and checks the outcome against the backing bytes.
void expectReads(int fd, const std::vector<std::uint8_t>& backing,
                 const std::vector<ReadCase>& cases) {
    // pread leaves the file offset alone, so the descriptor holds no position between cases.
    // Faultfs counters for weak areas and for dying still depend on the order of the cases.
    for (const ReadCase& c : cases) {
        // The trace names the case in any failure reported below it, since one loop checks many
        // reads.
        SCOPED_TRACE("read of " + std::to_string(c.size) + " at " + std::to_string(c.offset));
        std::vector<std::uint8_t> buffer(c.size);
        const ssize_t n = pread(fd, buffer.data(), c.size, c.offset);
        if (c.fails) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(errno, EIO);
            continue;
        }
        // The ASSERT leaves expectReads at the first wrong count, skipping the remaining cases. As
        // a result, the comparison below only ever covers `n` bytes the read really filled.
        ASSERT_EQ(n, static_cast<ssize_t>(c.bytes)) << std::strerror(errno);
        // The comparison is against the same offset in the backing bytes. For example, the case at
        // 99840 compares 160 bytes, ending exactly at 100000.
        const auto begin = backing.begin() + c.offset;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, begin));
    }
}

class FaultFsTest : public ::testing::Test {
protected:
    // The skip comes first, so nothing is written when /dev/fuse or fusermount3 is missing. dir_
    // is a member and is created even for a skipped test.
    void SetUp() override {
        SKIP_IF_MISSING(missingFuse());
        backing_ = patternBytes(kBackingSize, 7);
        writeFile(dir_ / "backing", backing_);
    }

    // Only the backing path and the served name are set. Bad ranges, failFrom and the log stay
    // empty, and the delays, weak areas and dieAfterFailures keep their defaults.
    FaultFsOptions options() const { return {dir_ / "backing", "served.dbf", {}, {}, {}}; }

    // The mounts in the tests are locals, so they are gone before this folder is removed, as
    // TempDir requires.
    TempDir dir_;
    std::vector<std::uint8_t> backing_;
};

// Both ranges are half-open. A read ending at 1536 or starting at 1536 misses the first range, and
// 5001 is just past the one-byte range at 5000. The read of 512 at 4608 reaches 5120 and so covers
// 5000.
TEST_F(FaultFsTest, FailsExactlyTheReadsThatOverlapABadRange) {
    FaultFsOptions opts = options();
    opts.bad = {{1024, 1536}, {5000, 5001}};
    opts.logPath = dir_ / "reads.log";
    const std::vector<ReadCase> cases = {
        {0, 512, false, 512},          {512, 512, false, 512},
        {1024, 512, true, 0},          {1535, 1, true, 0},
        {1536, 512, false, 512},       {4608, 512, true, 0},
        {5001, 4000, false, 4000},     {0, 65536, true, 0},
        {8192, 65536, false, 65536},   {99840, 512, false, 160},
        {kBackingSize, 512, false, 0}, {kBackingSize + 4096, 512, false, 0},
    };
    {
        // The file is declared after the mount, so its descriptor is closed before unmounting. The
        // log is read only after this block, once the server has stopped.
        FaultFsMount mount(dir_ / "mnt", opts);
        ReadOnlyFile file(mount.filePath());
        expectReads(file.fd(), backing_, cases);
    }
    // Each read(2) arrived as one request of the size asked for.
    const std::vector<ReadRequest> log = readFaultFsLog(opts.logPath);
    // Equal counts show that each pread became exactly one request. This includes the 65536-byte
    // reads and the reads at or past the end of the file.
    ASSERT_EQ(log.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(log[i].offset, static_cast<std::uint64_t>(cases[i].offset)) << "request " << i;
        EXPECT_EQ(log[i].size, cases[i].size) << "request " << i;
    }
}

// A read fails when its last byte is at 65536 or later. The read of 512 at 65024 ends on byte
// 65535 and succeeds, while 513 bytes reach 65536 and fail. Reads past the end fail too, instead
// of returning 0 bytes.
TEST_F(FaultFsTest, FailFromFailsEverythingFromThereOnIncludingPastTheEnd) {
    FaultFsOptions opts = options();
    opts.failFrom = 65536;
    FaultFsMount mount(dir_ / "mnt", opts);
    ReadOnlyFile file(mount.filePath());
    expectReads(file.fd(), backing_,
                {
                    {0, 65536, false, 65536},
                    {65024, 512, false, 512},
                    {65024, 513, true, 0},
                    {65536, 512, true, 0},
                    {99840, 512, true, 0},
                    {kBackingSize, 512, true, 0},
                    {kBackingSize + 1'000'000, 512, true, 0},
                });
}

// Trace: the first read at 1024 uses up one of that area's two failures. The read at 1500 spans
// 1500 to 4500, using the second failure there and the only one at 4096. The read of 8192 bytes
// from 0 stops just short of 8192. The bad read at 8192 spends that area's single count, but the
// area keeps failing because it is also bad. The area at 20000 has a count of 0 and reads at once.
TEST_F(FaultFsTest, WeakAreasFailTheirCountThenServeTheirBytesAndTheLogSaysWhichFailed) {
    FaultFsOptions opts = options();
    opts.weak = {{{1024, 1536}, 2}, {{4096, 4608}, 1}, {{8192, 8704}, 1}, {{20000, 20512}, 0}};
    opts.bad = {{8192, 8704}};
    opts.logPath = dir_ / "reads.log";
    const std::vector<ReadCase> cases = {
        {1024, 512, true, 0},
        {0, 512, false, 512},
        // Overlaps both of the first two areas: the last failure of one, the only one of the other.
        {1500, 3000, true, 0},
        {1024, 512, false, 512},
        {4096, 512, false, 512},
        {0, 8192, false, 8192},
        // Bad as well as weak: still fails once its count is spent.
        {8192, 512, true, 0},
        {8192, 512, true, 0},
        {20000, 512, false, 512},
    };
    {
        FaultFsMount mount(dir_ / "mnt", opts);
        ReadOnlyFile file(mount.filePath());
        expectReads(file.fd(), backing_, cases);
    }
    const std::vector<ReadRequest> log = readFaultFsLog(opts.logPath);
    ASSERT_EQ(log.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(log[i].offset, static_cast<std::uint64_t>(cases[i].offset)) << "request " << i;
        EXPECT_EQ(log[i].size, cases[i].size) << "request " << i;
        // Here the log also records each outcome, unlike the test above, which checks only offsets
        // and sizes.
        EXPECT_EQ(log[i].failed, cases[i].fails) << "request " << i;
    }
}

// In the first case, the bad read and the weak read are failures one and two, after which
// everything fails. In the second case, the single failure from failFrom is enough. With a count
// of 0, even the first read fails.
TEST_F(FaultFsTest, DiesAfterItsCountOfFailedReadsWhateverFailedThem) {
    struct Case {
        std::string cause;
        std::vector<ByteRange> bad;
        std::vector<WeakArea> weak;
        std::optional<std::uint64_t> failFrom;
        std::uint64_t dieAfter;
        std::vector<ReadCase> reads;
    };
    const Case cases[] = {
        {"a bad range and a weak area",
         {{1024, 1536}},
         {{{4096, 4608}, 1}},
         {},
         2,
         {
             {0, 512, false, 512},
             {1024, 512, true, 0},
             {2048, 512, false, 512},
             {4096, 512, true, 0},
             // Dead: good areas, the spent weak area and the end of the file fail alike.
             {0, 512, true, 0},
             {2048, 512, true, 0},
             {4096, 512, true, 0},
             {kBackingSize, 512, true, 0},
         }},
        {"fail-from",
         {},
         {},
         65536,
         1,
         {{0, 512, false, 512}, {65536, 512, true, 0}, {0, 512, true, 0}, {8192, 4096, true, 0}}},
        {"nothing: dead from the start", {}, {}, {}, 0, {{0, 512, true, 0}}},
    };
    // Each case mounts afresh on the same folder, so the failure counters and weak areas start
    // over. The previous mount is destroyed at the end of its iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        FaultFsOptions opts = options();
        opts.bad = c.bad;
        opts.weak = c.weak;
        opts.failFrom = c.failFrom;
        opts.dieAfterFailures = c.dieAfter;
        FaultFsMount mount(dir_ / "mnt", opts);
        ReadOnlyFile file(mount.filePath());
        expectReads(file.fd(), backing_, c.reads);
    }
}

TEST_F(FaultFsTest, FailingReadsComeTheFailDelayLaterStill) {
    constexpr auto kDelay = std::chrono::milliseconds(20);
    constexpr auto kFailDelay = std::chrono::milliseconds(200);
    FaultFsOptions opts = options();
    opts.bad = {{1024, 1536}};
    // Faultfs takes microseconds, so 20 ms becomes 20000 and 200 ms becomes 200000.
    opts.delayMicroseconds = std::chrono::microseconds(kDelay).count();
    opts.failDelayMicroseconds = std::chrono::microseconds(kFailDelay).count();
    FaultFsMount mount(dir_ / "mnt", opts);
    ReadOnlyFile file(mount.filePath());
    // Only lower bounds: a busy machine answers later, never sooner.
    const struct {
        ReadCase read;
        std::chrono::milliseconds atLeast;
    } cases[] = {
        {{1024, 512, true, 0}, kDelay + kFailDelay},
        {{0, 512, false, 512}, kDelay},
    };
    // Each case is timed around its single read. The failing read must take at least 220 ms, and
    // the good read at least 20 ms.
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        expectReads(file.fd(), backing_, {c.read});
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast)
            << "read at " << c.read.offset;
    }
}

// The first line is the older form without an outcome, so it parses as not failed.
TEST(FaultFsLogTest, ReadsLinesWithAndWithoutTheOutcome) {
    TempDir dir;
    const std::string path = dir / "reads.log";
    const std::string text = "0 512\n512 4096 ok\n1024 512 EIO\n";
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::vector<ReadRequest> log = readFaultFsLog(path);
    ASSERT_EQ(log.size(), 3u);
    const ReadRequest expected[] = {{0, 512, false}, {512, 4096, false}, {1024, 512, true}};
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].offset, expected[i].offset) << "line " << i;
        EXPECT_EQ(log[i].size, expected[i].size) << "line " << i;
        EXPECT_EQ(log[i].failed, expected[i].failed) << "line " << i;
    }
    // Each bad log is rejected: one with a size missing, junk after a number, an outcome in lower
    // case, or an extra field. writeFile replaces the log every time.
    for (const std::string bad : {"0\n", "0 512x\n", "0 512 eio\n", "0 512 ok 1\n"}) {
        writeFile(path, std::vector<std::uint8_t>(bad.begin(), bad.end()));
        EXPECT_THROW(readFaultFsLog(path), std::runtime_error) << bad;
    }
}

TEST_F(FaultFsTest, ServesOneReadOnlyFileOfTheBackingSize) {
    FaultFsMount mount(dir_ / "mnt", options());
    struct stat st;
    ASSERT_EQ(stat(mount.filePath().c_str(), &st), 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, static_cast<off_t>(kBackingSize));

    std::set<std::string> names;
    // directory_iterator leaves out "." and "..", so the set must hold only the served name.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "mnt"))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"served.dbf"});

    // Opening with O_RDONLY | O_TRUNC is refused too, because truncating would write. errno is
    // cleared first so that a stale EROFS cannot pass the check.
    for (const int flags : {O_WRONLY, O_RDWR, O_RDONLY | O_TRUNC}) {
        errno = 0;
        EXPECT_EQ(open(mount.filePath().c_str(), flags), -1) << "flags " << flags;
        EXPECT_EQ(errno, EROFS) << "flags " << flags;
    }
    errno = 0;
    EXPECT_EQ(open((dir_ / "mnt/other").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

// is_empty throws on a missing path, so this also checks that the mount point folder is left
// behind, empty, after unmounting.
TEST_F(FaultFsTest, UnmountsAtDestruction) {
    const std::string served = dir_ / "mnt/served.dbf";
    { FaultFsMount mount(dir_ / "mnt", options()); }
    EXPECT_FALSE(std::filesystem::exists(served));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "mnt"));
}

// The tmpfs is 1 MiB: 512 KiB fits, 2 MiB runs out of space, and even one byte is refused on a
// read-only mount. writeFile reports the errno as a std::system_error.
TEST(TmpfsMountTest, RefusesWritesBeyondItsSizeAndWhenReadOnly) {
    SKIP_IF_MISSING(missingRoot());
    TempDir dir;
    struct Case {
        TmpfsMount::Access access;
        std::size_t bytes;
        int error;
    };
    const Case cases[] = {
        {TmpfsMount::Access::ReadWrite, 512 * 1024, 0},
        {TmpfsMount::Access::ReadWrite, 2 * 1024 * 1024, ENOSPC},
        {TmpfsMount::Access::ReadOnly, 1, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("writing " + std::to_string(c.bytes) + " bytes");
        // Each case remounts on the same folder, so nothing written by one case is seen by the
        // next.
        TmpfsMount mount(dir / "mnt", 1024 * 1024, c.access);
        const std::string file = mount.path() + "/file";
        if (c.error == 0) {
            writeFile(file, patternBytes(c.bytes, 1));
            EXPECT_EQ(readFile(file), patternBytes(c.bytes, 1));
            continue;
        }
        try {
            writeFile(file, patternBytes(c.bytes, 1));
            ADD_FAILURE() << "the write succeeded";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << e.what();
        }
    }
}

// A read lease fails with EAGAIN while any process has the file open for writing. The same
// descriptor gets the lease once the writer's process is gone, and F_UNLCK gives it back.
TEST(WriterHoldTest, AnotherProcessHoldingTheFileBlocksAReadLease) {
    TempDir dir;
    const std::string path = dir / "held.dbf";
    writeFile(path, patternBytes(4096, 3));
    ReadOnlyFile file(path);
    {
        WriterHold writer(path);
        errno = 0;
        EXPECT_EQ(fcntl(file.fd(), F_SETLEASE, F_RDLCK), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
    ASSERT_EQ(fcntl(file.fd(), F_SETLEASE, F_RDLCK), 0) << std::strerror(errno);
    EXPECT_EQ(fcntl(file.fd(), F_SETLEASE, F_UNLCK), 0) << std::strerror(errno);
}

// The parent folder does not exist, so the constructor must throw with ENOENT rather than start a
// process.
TEST(WriterHoldTest, ReportsAFileItCannotOpen) {
    TempDir dir;
    try {
        WriterHold writer(dir / "missing/file");
        ADD_FAILURE() << "the missing file was held";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT) << e.what();
    }
}

// A nested folder, a file and a symbolic link must all go when the TempDir is destroyed.
TEST(TempDirTest, RemovesEverythingInside) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        writeFile(dir.makeDir("sub") + "/file", patternBytes(100, 1));
        ASSERT_EQ(symlink("sub/file", (dir / "link").c_str()), 0) << std::strerror(errno);
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// `path` is static because EXPECT_NONFATAL_FAILURE cannot refer to local variables. The mount left
// inside must produce exactly one non-fatal failure containing the text, and the folder must still
// be removed.
TEST(TempDirTest, DetachesAndReportsAMountLeftInside) {
    SKIP_IF_MISSING(missingRoot());
    static std::string path;
    EXPECT_NONFATAL_FAILURE(
        {
            TempDir dir;
            path = dir.makeDir("mnt");
            ASSERT_EQ(mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k"), 0)
                << std::strerror(errno);
            writeFile(path + "/file", patternBytes(100, 1));
        },
        "was still mounted");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// 1 MiB holds 2048 sectors of 512 bytes, and the set must keep all 2048 as distinct. The same seed
// must repeat the bytes, while another seed must change them.
TEST(PatternTest, RepeatsForASeedAndNoTwoSectorsMatch) {
    const std::vector<std::uint8_t> bytes = patternBytes(1 << 20, 42);
    EXPECT_EQ(bytes, patternBytes(1 << 20, 42));
    EXPECT_NE(bytes, patternBytes(1 << 20, 43));
    std::set<std::vector<std::uint8_t>> sectors;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 512)
        sectors.emplace(bytes.begin() + offset, bytes.begin() + offset + 512);
    EXPECT_EQ(sectors.size(), bytes.size() / 512);
}

// The last good case lies above U+FFFF, so it takes a surrogate pair in UTF-16. Malformed input
// must throw std::invalid_argument, and only valid strings are converted back to UTF-8.
TEST(UtfTest, ConvertsBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"/tmp/a.dbf", u"/tmp/a.dbf"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.utf8;
    }
    for (const std::string bad : {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_THROW(toUtf16(bad), std::invalid_argument);
}

} // namespace
