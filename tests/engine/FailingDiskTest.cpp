// Recovery passes from a disk that fails like a real one: faultfs serves a disk image with bad
// sectors as the backing of a loop block device, so every read goes through the kernel's block
// layer, its page cache and its read-ahead, as it would on a damaged drive. The source is the
// block device itself (a datafile on a raw partition) or a datafile on an ext4 file system on
// it. Either way the copy must lose exactly the bad sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineTestUtil.h"

namespace {

using namespace enginetest;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSector = 512;

// The source with `bad` zeroed, as its copy must read.
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> source,
                                  const std::vector<ByteRange>& bad) {
    for (const ByteRange& range : bad)
        std::fill(source.begin() + static_cast<std::ptrdiff_t>(range.start),
                  source.begin() + static_cast<std::ptrdiff_t>(
                                       std::min<std::uint64_t>(range.end, source.size())),
                  0);
    return WithMagic(std::move(source));
}

// Where two copies differ: the number of differing sectors and the first few, or nothing.
std::string Difference(const std::vector<std::uint8_t>& actual,
                       const std::vector<std::uint8_t>& expected) {
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
               " were expected";
    std::string first;
    std::size_t sectors = 0;
    for (std::size_t at = 0; at < actual.size(); at += kSector) {
        const std::size_t n = std::min<std::size_t>(kSector, actual.size() - at);
        if (std::equal(actual.begin() + at, actual.begin() + at + n, expected.begin() + at))
            continue;
        if (++sectors <= 8)
            first += " " + std::to_string(at);
    }
    return sectors == 0 ? std::string() : std::to_string(sectors) + " sectors differ, at" + first;
}

// One sector of the source at `offset`, and the sector that holds its last byte.
ByteRange SectorAt(std::uint64_t offset) {
    return {offset, offset + kSector};
}

// The bad sectors every case places: in the first 64 KiB, in the middle of the second 4 MiB
// chunk, a run of three across a page boundary, and the sector that holds the last byte.
std::vector<ByteRange> BadSectorsOf(std::uint64_t length) {
    return {SectorAt(1536),
            SectorAt(6 * kMiB + 2048),
            {7 * kMiB - kSector, 7 * kMiB + 2 * kSector},
            SectorAt((length - 1) / kSector * kSector)};
}

void ExpectCleanCopy(const Recorder& rec, int result, std::uint64_t length) {
    EXPECT_EQ(result, 1);
    const std::string summary = rec.Summary();
    EXPECT_EQ(summary.find("ERROR"), std::string::npos) << summary;
    EXPECT_NE(summary.find("SIZE " + std::to_string(length) + ","), std::string::npos) << summary;
}

TEST(FailingDiskTest, RawBlockDeviceLosesExactlyItsBadSectors) {
    SKIP_IF_MISSING(missingFuse());
    SKIP_IF_MISSING(missingLoop());
    TempDir dir;
    // A raw device ends on a sector; its last chunk is a partial one.
    const std::uint64_t length = 9 * kMiB + 7 * kSector;
    const std::vector<std::uint8_t> disk = patternBytes(length, 21);
    writeFile(dir / "disk.img", disk);
    const std::vector<ByteRange> bad = BadSectorsOf(length);
    const std::string out = dir / "out.dbf";
    Recorder rec;
    {
        FaultFsMount failing(dir / "ff", {dir / "disk.img", "disk.img", bad, {}, {}});
        LoopDevice device(failing.filePath(), LoopDevice::Access::ReadOnly);
        const int result = CallEngine(device.path(), out, &rec);
        ExpectCleanCopy(rec, result, length);
    }
    EXPECT_EQ(Difference(readFile(out), Damaged(disk, bad)), "");
}

TEST(FailingDiskTest, DatafileOnExt4LosesExactlyItsBadSectors) {
    SKIP_IF_MISSING(missingFuse());
    SKIP_IF_MISSING(missingLoop());
    SKIP_IF_MISSING(missingExt4());
    TempDir dir;
    const std::uint64_t length = 9 * kMiB + 1000; // ends in a partial block
    const std::vector<std::uint8_t> datafile = patternBytes(length, 22);
    const std::string image = dir / "disk.img";
    makeExt4(image, 48 * kMiB);
    std::vector<Extent> extents;
    {
        LoopDevice device(image, LoopDevice::Access::ReadWrite);
        Ext4Mount fs(device.path(), dir / "mnt", Ext4Mount::Access::ReadWrite);
        writeFile(fs.path() + "/users01.dbf", datafile);
        extents = physicalExtents(fs.path() + "/users01.dbf");
    }

    // The same disk again, now with bad sectors under the datafile.
    const std::vector<ByteRange> bad = BadSectorsOf(length);
    std::vector<ByteRange> badOnDisk;
    for (const ByteRange& range : bad) {
        const std::vector<ByteRange> placed = onDevice(extents, range);
        badOnDisk.insert(badOnDisk.end(), placed.begin(), placed.end());
    }
    const std::string out = dir / "out.dbf";
    Recorder rec;
    {
        FaultFsMount failing(dir / "ff", {image, "disk.img", badOnDisk, {}, {}});
        LoopDevice device(failing.filePath(), LoopDevice::Access::ReadOnly);
        Ext4Mount fs(device.path(), dir / "mnt", Ext4Mount::Access::ReadOnly);
        const int result = CallEngine(fs.path() + "/users01.dbf", out, &rec);
        ExpectCleanCopy(rec, result, length);
    }
    EXPECT_EQ(Difference(readFile(out), Damaged(datafile, bad)), "");
}

} // namespace
