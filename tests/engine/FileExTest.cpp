// The fault-tolerant reader, through an OS-call seam that reads a real file
// but fails chosen spans, checks the rules of direct I/O, and records every
// physical read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "FileEx.h"

using namespace enginetest;

namespace {

// One call to the seam's ReadAt as recorded: where, how many bytes, and whether O_DIRECT was in
// effect.
struct PhysicalRead {
    long long offset;
    std::size_t size;
    bool direct;
    bool operator==(const PhysicalRead&) const = default;
};

// Lets gtest print reads in failure messages, for example "direct 65536+1048576".
void PrintTo(const PhysicalRead& r, std::ostream* os) {
    *os << (r.direct ? "direct " : "cached ") << r.offset << "+" << r.size;
}

// Stands in for the OS calls. ReadAt passes through to pread on the real file unless a rule below
// makes it fail, and it records every read that gets past the drop-behind check.
class FaultyIo : public CFileIo {
public:
    long long ReadAt(int fd, void* buffer, std::size_t count, long long offset,
                     BOOL bDropBehind) override {
        // A refused drop-behind read returns before it is recorded, so it never appears in reads.
        if (bDropBehind && !dropBehindWorks) {
            errno = EOPNOTSUPP;
            return -1;
        }
        // Recorded before the alignment, refusal and bad-span checks, so failed reads are counted
        // too, which ReadsOf depends on.
        reads.push_back({offset, count, direct});
        // A direct read must align its offset, count and buffer address to sectorSize. A
        // misaligned one fails both the test and the call.
        if (direct && (offset % sectorSize != 0 || count % sectorSize != 0 ||
                       reinterpret_cast<std::uintptr_t>(buffer) % sectorSize != 0)) {
            ADD_FAILURE() << "misaligned direct read " << offset << "+" << count;
            errno = EINVAL;
            return -1;
        }
        if (direct && refuseDirectReads) {
            errno = EINVAL;
            return -1;
        }
        // Like a short answer of a network file system: the bytes before
        // `shortAt`, once.
        if (shortAt > offset && shortAt < offset + static_cast<long long>(count)) {
            count = static_cast<std::size_t>(shortAt - offset);
            shortAt = -1;
        }
        // Any overlap with a bad span fails the whole read with EIO. failures counts down to 0,
        // after which the span reads normally; -1 never reaches 0, so that span fails for good.
        for (auto& bad : badSpans) {
            if (offset < bad.end && offset + static_cast<long long>(count) > bad.start &&
                bad.failures != 0) {
                if (bad.failures > 0)
                    --bad.failures;
                errno = EIO;
                return -1;
            }
        }
        return ::pread(fd, buffer, count, offset);
    }
    long long Seek(int fd, long long offset, int whence) override {
        // Only absolute seeks fail.
        if (failSeeks && whence == SEEK_SET) {
            errno = EINVAL;
            return -1;
        }
        return CFileIo::Seek(fd, offset, whence);
    }
    // Records the mode so later reads are logged as direct or cached.
    BOOL SetDirect(int, BOOL bDirect) override {
        if (bDirect && refuseDirect) {
            errno = EINVAL;
            return FALSE;
        }
        direct = bDirect;
        return TRUE;
    }
    // Gives the same answer for every range.
    BOOL IsCached(int, ULONGLONG, ULONGLONG) override { return cached; }
    DWORD GetSectorSize(int) override { return sectorSize; }

    // Reads that touch the sector at `offset`.
    std::size_t ReadsOf(long long offset, std::size_t sector = 512) const {
        // Counts recorded reads that overlap [offset, offset + sector). A 1 MiB read at 65536 ends
        // at 1114112, so it touches the sector at 1048576.
        return std::count_if(reads.begin(), reads.end(), [&](const PhysicalRead& r) {
            return r.offset < offset + static_cast<long long>(sector) &&
                   r.offset + static_cast<long long>(r.size) > offset;
        });
    }

    struct BadSpan {
        long long start, end; // [start, end)
        int failures = -1;    // reads that fail before it reads; -1: all
    };
    std::vector<BadSpan> badSpans;
    std::vector<PhysicalRead> reads;
    DWORD sectorSize = 512;
    bool failSeeks = false;
    bool refuseDirect = false;      // O_DIRECT cannot be set
    bool refuseDirectReads = false; // O_DIRECT can be set, but its reads fail
    bool dropBehindWorks = true;
    // -1 means no short answer.
    long long shortAt = -1;
    bool cached = false; // the page cache holds the whole file
    bool direct = false;
};

// io is declared before file, so the seam exists when file is constructed with it.
class FileExTest : public ::testing::Test {
protected:
    // Writes a file of `size` pattern bytes and opens it through the reader.
    void OpenFile(std::size_t size) {
        data = patternBytes(size, 1);
        path = dir / "source.dbf";
        writeFile(path, data);
        const std::u16string path16(path.begin(), path.end());
        ASSERT_TRUE(file.Open(path16.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    }
    bool MatchesSource(const std::vector<unsigned char>& buffer, std::size_t fileOffset,
                       std::size_t count, std::size_t bufferOffset = 0) const {
        return std::memcmp(buffer.data() + bufferOffset, data.data() + fileOffset, count) == 0;
    }
    // The source with the given spans zeroed, as the reader must deliver it.
    std::vector<unsigned char> Expected(std::vector<std::pair<std::size_t, std::size_t>> zeros,
                                        std::size_t from, std::size_t count) const {
        // zeros holds file offsets, which are shifted by from into the copy.
        std::vector<unsigned char> bytes(data.begin() + from, data.begin() + from + count);
        for (const auto& [offset, length] : zeros)
            std::fill_n(bytes.begin() + (offset - from), length, 0);
        return bytes;
    }

    TempDir dir;
    std::string path;
    std::vector<unsigned char> data;
    FaultyIo io;
    CFileEx file{io};
};

constexpr UINT MiB = 1024 * 1024;

TEST_F(FileExTest, WorkedExampleCostsFewLargeReads) {
    OpenFile(16 * MiB);
    std::vector<unsigned char> buffer(4 * MiB);

    // A 32-byte read at 0 costs one direct 64 KiB read, which becomes window A.
    ASSERT_EQ(file.Read(buffer.data(), 32), 32u);
    EXPECT_TRUE(MatchesSource(buffer, 0, 32));
    EXPECT_EQ(io.reads, (std::vector<PhysicalRead>{{0, 65536, true}}));
    EXPECT_EQ(file.GetWindowA().nStart, 0u);
    EXPECT_EQ(file.GetWindowA().nCount, 65536u);

    io.reads.clear();
    // Bytes 32 to 65535 come from window A. Bytes 65536 to 4194304 are read straight into the
    // buffer in 1 MiB direct reads, the last of 4194304 - 65536 - 3 MiB = 983040. The final 32
    // bytes come from window B, read at 4194304.
    ASSERT_EQ(file.Read(buffer.data(), 4 * MiB), 4 * MiB);
    EXPECT_TRUE(MatchesSource(buffer, 32, 4 * MiB));
    EXPECT_EQ(file.GetPosition(), 4194336u);
    // The direct span from 65,536 in 1 MiB direct reads, then window B.
    EXPECT_EQ(io.reads, (std::vector<PhysicalRead>{{65536, MiB, true},
                                                   {65536 + MiB, MiB, true},
                                                   {65536 + 2 * MiB, MiB, true},
                                                   {65536 + 3 * MiB, 983040, true},
                                                   {4194304, 65536, true}}));
    EXPECT_EQ(file.GetWindowB().nStart, 4194304u);

    io.reads.clear();
    // From 4194336, window B serves up to 4259840. The next 4128768 bytes take three 1 MiB reads
    // and one of 983040, and the last 32 come from a window at 8388608: five reads in all.
    ASSERT_EQ(file.Read(buffer.data(), 4 * MiB), 4 * MiB);
    EXPECT_TRUE(MatchesSource(buffer, 4194336, 4 * MiB));
    // Both windows start before the position and A starts lower: A is refilled.
    EXPECT_EQ(file.GetWindowA().nStart, 8388608u);
    EXPECT_EQ(file.GetWindowB().nStart, 4194304u);
    EXPECT_EQ(io.reads.size(), 5u);
    EXPECT_FALSE(file.IsEndReached());
    EXPECT_TRUE(file.GetZeroSpans().empty());
}

TEST_F(FileExTest, CachedSpanIsReadFromTheCacheStraightIntoTheBuffer) {
    // With the whole file cached, the request is read in one cached read of exactly its size, at
    // an unaligned offset, without windows.
    io.cached = true;
    OpenFile(16 * MiB);
    std::vector<unsigned char> buffer(4 * MiB);
    file.Seek(32, CFile::begin);
    ASSERT_EQ(file.Read(buffer.data(), 4 * MiB), 4 * MiB);
    EXPECT_TRUE(MatchesSource(buffer, 32, 4 * MiB));
    EXPECT_EQ(io.reads, (std::vector<PhysicalRead>{{32, 4 * MiB, false}}));
}

TEST_F(FileExTest, FailedLargeReadIsReadAgainInPiecesAndOnlyTheBadSectorBecomesZeros) {
    OpenFile(8 * MiB);
    // One bad sector at 1 MiB, inside the first 1 MiB read from 65536, which covers 65536 to
    // 1114112.
    io.badSpans = {{1048576, 1048576 + 512}};
    file.Seek(65536, CFile::begin);
    std::vector<unsigned char> buffer(4 * MiB, 0xEE);

    ASSERT_EQ(file.Read(buffer.data(), 4 * MiB), 4 * MiB);
    EXPECT_EQ(file.GetPosition(), 65536u + 4 * MiB);
    EXPECT_FALSE(file.IsEndReached());
    EXPECT_EQ(buffer, Expected({{1048576, 512}}, 65536, 4 * MiB));
    EXPECT_EQ(file.GetZeroSpans(), (std::vector<ZeroSpan>{{1048576, 512}}));

    // The large read failed; its span was read again in direct 64 KiB pieces,
    // only the piece holding the bad sector sector by sector, and the rest of
    // the request in large reads again.
    ASSERT_FALSE(io.reads.empty());
    EXPECT_EQ(io.reads.front(), (PhysicalRead{65536, MiB, true}));
    std::size_t large = 0, pieces = 0, sectors = 0;
    for (std::size_t i = 1; i < io.reads.size(); ++i) {
        const PhysicalRead& r = io.reads[i];
        EXPECT_TRUE(r.direct) << "read " << i;
        if (r.size == MiB) {
            ++large;
            EXPECT_GE(r.offset, 65536 + MiB);
        } else if (r.size == 65536) {
            ++pieces;
            EXPECT_LT(r.offset, 65536 + MiB);
        } else {
            ++sectors;
            EXPECT_EQ(r.size, 512u);
            EXPECT_GE(r.offset, 1048576);
            EXPECT_LT(r.offset, 1048576 + 65536);
        }
    }
    // After the first MiB, the span from 1114112 to 4259840 takes three more 1 MiB reads.
    EXPECT_EQ(large, 3u);
    // 1 MiB in 64 KiB pieces is 16 pieces, and the last one, at 1048576, holds the bad sector.
    EXPECT_EQ(pieces, 16u);
    // That piece has 128 sectors: 127 are read at the first try, and the bad one is tried
    // SECTOR_READ_TRIES times.
    EXPECT_EQ(sectors, 127u + CFileEx::SECTOR_READ_TRIES);
    // The large read, its piece, and the tries of its own.
    EXPECT_EQ(io.ReadsOf(1048576), 2u + CFileEx::SECTOR_READ_TRIES);
}

TEST_F(FileExTest, SectorThatReadsOnALaterTryIsKept) {
    OpenFile(MiB);
    // Fails in the large read, in its piece and in the first sector try.
    io.badSpans = {{300000, 300001, 3}};
    // There are at least two tries, so the sector's second try, the fourth read overall, can
    // succeed.
    static_assert(CFileEx::SECTOR_READ_TRIES >= 2);
    std::vector<unsigned char> buffer(MiB);
    file.Seek(131072, CFile::begin);
    ASSERT_EQ(file.Read(buffer.data(), 524288), 524288u);
    EXPECT_TRUE(MatchesSource(buffer, 131072, 524288));
    // The sector read on a later try, so nothing is zeroed.
    EXPECT_TRUE(file.GetZeroSpans().empty());
}

TEST_F(FileExTest, WithoutDirectIoTheFailedSpanIsReadSectorBySectorThroughTheCache) {
    for (const bool refuseFlag : {true, false}) {
        SCOPED_TRACE(refuseFlag ? "O_DIRECT refused" : "direct reads refused");
        FaultyIo seam;
        seam.refuseDirect = refuseFlag;
        // When O_DIRECT can be set but its reads fail, each failed direct read is still recorded;
        // that is the extra read counted below.
        seam.refuseDirectReads = !refuseFlag;
        // 70000 lies in the sector at 69632. The span from 600000 to 600512 crosses from the
        // sector at 599552 into the one at 600064, so 1024 bytes are zeroed.
        seam.badSpans = {{70000, 70001}, {600000, 600512}};
        CFileEx reader(seam);
        data = patternBytes(MiB, 1);
        writeFile(dir / "plain.dbf", data);
        const std::u16string p16 = toUtf16(dir / "plain.dbf");
        ASSERT_TRUE(reader.Open(p16.c_str(), CFile::modeRead));
        std::vector<unsigned char> buffer(MiB);

        ASSERT_EQ(reader.Read(buffer.data(), MiB), MiB);
        EXPECT_EQ(buffer, Expected({{69632, 512}, {599552, 1024}}, 0, MiB));
        EXPECT_EQ(reader.GetZeroSpans(), (std::vector<ZeroSpan>{{69632, 512}, {599552, 1024}}));
        // The large read (twice where the direct try was refused), the piece, then the
        // sector's own tries.
        EXPECT_EQ(seam.ReadsOf(69632), 2u + CFileEx::SECTOR_READ_TRIES + !refuseFlag);
    }
}

TEST_F(FileExTest, MisalignedReadZeroesOnlyTheBytesOfTheBadSectorItAsked) {
    OpenFile(MiB);
    io.badSpans = {{0, 512}};
    file.Seek(100, CFile::begin);
    std::vector<unsigned char> buffer(200000, 0xEE);

    ASSERT_EQ(file.Read(buffer.data(), 200000), 200000u);
    // Sector 0 is bad, but the read starts at 100, so only bytes 100 to 512, 412 of them, are
    // zeroed and listed.
    EXPECT_EQ(buffer, Expected({{100, 412}}, 100, 200000));
    EXPECT_EQ(file.GetZeroSpans(), (std::vector<ZeroSpan>{{100, 412}}));
}

TEST_F(FileExTest, ZeroSpansAreMergedAndInFileOrderWhateverTheReadOrder) {
    OpenFile(2 * MiB);
    // The first and third spans touch sectors 999936 to 1001472 and 1000960 to 1001984, which
    // merge into 999936 + 2048. 200000 lies in the sector at 199680.
    io.badSpans = {{1000000, 1001000}, {200000, 200001}, {1001000, 1001500}};
    std::vector<unsigned char> buffer(MiB);
    file.Seek(MiB, CFile::begin);
    ASSERT_EQ(file.Read(buffer.data(), MiB), MiB);
    file.Seek(0, CFile::begin);
    ASSERT_EQ(file.Read(buffer.data(), MiB), MiB);
    // Reading the bad area a second time adds no duplicate span.
    file.Seek(900000, CFile::begin); // over the bad area again
    ASSERT_EQ(file.Read(buffer.data(), 200000), 200000u);

    EXPECT_EQ(file.GetZeroSpans(), (std::vector<ZeroSpan>{{199680, 512}, {999936, 2048}}));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 200000),
              Expected({{999936, 2048}}, 900000, 200000));
}

TEST_F(FileExTest, ShortAnswerBeforeTheLengthIsReadAgainNotTakenAsTheEnd) {
    OpenFile(MiB);
    // The answer to the read at 0 is cut at 400000, well before the file's length.
    io.shortAt = 400000;
    std::vector<unsigned char> buffer(MiB);
    ASSERT_EQ(file.Read(buffer.data(), MiB), MiB);
    EXPECT_TRUE(MatchesSource(buffer, 0, MiB));
    EXPECT_FALSE(file.IsEndReached());
}

TEST_F(FileExTest, FailedReadsPastTheLengthAreTheEndNotZeros) {
    // A device that went away: everything from 290,000 fails, past the end too.
    OpenFile(300000);
    // 289792 is the start of sector 566, the 512-byte sector that holds 290000.
    io.badSpans = {{289792, 1LL << 40}};
    std::vector<unsigned char> buffer(100000, 0xEE);
    file.Seek(200000, CFile::begin);

    // Inside the length, the bad area from 289792 to 300000 becomes 10208 zeros.
    ASSERT_EQ(file.Read(buffer.data(), 100000), 100000u);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 100000),
              Expected({{289792, 10208}}, 200000, 100000));
    EXPECT_EQ(file.GetZeroSpans(), (std::vector<ZeroSpan>{{289792, 10208}}));
    // Past the length a failing read means the end: nothing is delivered and no zero span is
    // added.
    EXPECT_EQ(file.Read(buffer.data(), 100), 0u);
    EXPECT_TRUE(file.IsEndReached());
    EXPECT_EQ(file.GetZeroSpans(), (std::vector<ZeroSpan>{{289792, 10208}}));
}

TEST_F(FileExTest, DropBehindIsGivenUpWhereTheFileSystemRefusesIt) {
    io.dropBehindWorks = false;
    io.refuseDirect = true;
    OpenFile(MiB);
    std::vector<unsigned char> buffer(MiB);
    ASSERT_EQ(file.Read(buffer.data(), MiB), MiB);
    EXPECT_TRUE(MatchesSource(buffer, 0, MiB));
    // The refused drop-behind read is not recorded, so the single entry is the plain read that
    // delivered the data.
    EXPECT_EQ(io.reads.size(), 1u);
}

TEST_F(FileExTest, EndOfFileCases) {
    struct Case {
        const char* name;
        ULONGLONG position;
        UINT count;
        UINT delivered;
    };
    const std::size_t size = 300000;
    // Each case delivers min(count, size - position), so asking for 70000 at 300000 - 1001 gives
    // 1001, and a read at or past the end gives 0. Every case sets the end flag.
    const Case cases[] = {
        {"at the end, small", size, 10, 0},
        {"beyond the end, small", size + 5000, 10, 0},
        {"at the end, large", size, 200000, 0},
        {"crossing the end, small", size - 7, 100, 7},
        {"crossing the end, large", size - 100000, 200000, 100000},
        {"crossing the end, misaligned", size - 1001, 70000, 1001},
    };
    OpenFile(size);
    std::vector<unsigned char> buffer(200000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reader serves every case, and only this seek moves its position.
        file.Seek(static_cast<LONGLONG>(c.position), CFile::begin);
        EXPECT_EQ(file.Read(buffer.data(), c.count), c.delivered);
        EXPECT_TRUE(file.IsEndReached());
        EXPECT_TRUE(MatchesSource(buffer, c.position, c.delivered));
        EXPECT_EQ(file.GetPosition(), c.position + c.delivered);
    }
}

TEST_F(FileExTest, ReadOfNothingLeavesTheEndFlag) {
    OpenFile(1000);
    unsigned char byte;
    file.Seek(1000, CFile::begin);
    ASSERT_EQ(file.Read(&byte, 1), 0u);
    ASSERT_TRUE(file.IsEndReached());
    // A zero-byte read leaves the flag as it was.
    EXPECT_EQ(file.Read(&byte, 0), 0u);
    EXPECT_TRUE(file.IsEndReached());
    EXPECT_TRUE(io.reads.size() > 0);
}

TEST_F(FileExTest, SeekMovesOnlyTheLogicalPosition) {
    OpenFile(5000);
    unsigned char byte;
    file.Seek(5000, CFile::begin);
    file.Read(&byte, 1);
    ASSERT_TRUE(file.IsEndReached());

    EXPECT_EQ(file.Seek(5000, CFile::begin), 5000u);
    EXPECT_TRUE(file.IsEndReached()) << "a seek to the same position keeps the flag";
    // Origin 3 is none of begin, current and end.
    EXPECT_EQ(file.Seek(-10, 3), 5000u) << "an unknown origin leaves the position";
    EXPECT_TRUE(file.IsEndReached());
    // Moving the position clears the flag.
    EXPECT_EQ(file.Seek(-10, CFile::current), 4990u);
    EXPECT_FALSE(file.IsEndReached());
    // Seeking -1 from the end of 5000 bytes gives 4999.
    EXPECT_EQ(file.Seek(-1, CFile::end), 4999u);
    EXPECT_EQ(file.Seek(3, CFile::begin), 3u);
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, data[3]);
}

TEST_F(FileExTest, SectorSizeComesFromTheVolumeOr512) {
    // A reported size of 0, of 1000 (not a power of two) or of 1 MiB falls back to 512, while 4096
    // is kept.
    for (const auto& [reported, used] :
         {std::pair<DWORD, DWORD>{0, 512}, {4096, 4096}, {1000, 512}, {1 << 20, 512}}) {
        SCOPED_TRACE(reported);
        FaultyIo seam;
        seam.sectorSize = reported;
        seam.badSpans = {{50000, 50001}};
        CFileEx reader(seam);
        writeFile(dir / "sized.dbf", patternBytes(100000, 1));
        const std::u16string p16 = toUtf16(dir / "sized.dbf");
        ASSERT_TRUE(reader.Open(p16.c_str(), CFile::modeRead));
        EXPECT_EQ(reader.GetSectorSize(), used);
        // From here the seam checks direct reads against the size in use.
        seam.sectorSize = used; // what direct reads must be aligned to
        std::vector<unsigned char> buffer(100000);
        ASSERT_EQ(reader.Read(buffer.data(), 100000), 100000u);
        // The bad byte at 50000 zeroes only the sector that holds it: 49664 with 512-byte sectors,
        // 49152 with 4096.
        EXPECT_EQ(reader.GetZeroSpans(), (std::vector<ZeroSpan>{{50000 / used * used, used}}));
    }
}

TEST_F(FileExTest, RealVolumeSectorSizeIsAPowerOfTwo) {
    // Built without a seam, so the sector size comes from the real volume.
    CFileEx reader;
    const std::string p = dir / "real.dbf";
    writeFile(p, patternBytes(10, 1));
    const std::u16string p16(p.begin(), p.end());
    ASSERT_TRUE(reader.Open(p16.c_str(), CFile::modeRead));
    const DWORD s = reader.GetSectorSize();
    EXPECT_GE(s, 512u);
    // s & (s - 1) is 0 only for a power of two.
    EXPECT_EQ(s & (s - 1), 0u);
}

TEST_F(FileExTest, FailingPositionEndsTheReadShort) {
    OpenFile(MiB);
    // Every SEEK_SET fails, so the read delivers nothing and sets the end flag.
    io.failSeeks = true;
    std::vector<unsigned char> buffer(100);
    EXPECT_EQ(file.Read(buffer.data(), 100), 0u);
    EXPECT_TRUE(file.IsEndReached());
}

TEST_F(FileExTest, UnsupportedOperationsAlwaysRaise) {
    OpenFile(1000);
    EXPECT_THROW(file.Duplicate(), CNotSupportedException);
    EXPECT_THROW(file.LockRange(0, 10), CNotSupportedException);
    EXPECT_THROW(file.UnlockRange(0, 10), CNotSupportedException);
    // The run-time class is named CFileEx and derives from CFile.
    EXPECT_STREQ(file.GetRuntimeClass()->m_lpszClassName, "CFileEx");
    EXPECT_TRUE(file.GetRuntimeClass()->IsDerivedFrom(&CFile::classCFile));
}

TEST_F(FileExTest, CloseClearsTheEndFlag) {
    OpenFile(10);
    unsigned char buffer[20];
    ASSERT_EQ(file.Read(buffer, 20), 10u);
    ASSERT_TRUE(file.IsEndReached());
    file.Close();
    EXPECT_FALSE(file.IsEndReached());
}

} // namespace
