// Fixtures for tests that run against the real kernel: scratch folders, tmpfs and faultfs
// mounts, files with known contents and processes that hold a file open.
//
// Constructors throw std::system_error or std::runtime_error when they cannot set up what they
// promise; GoogleTest reports that as a failure of the test. Destructors cannot throw, so they
// report a failed clean-up with ADD_FAILURE().
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Why a capability is missing, or an empty string when it is there.
std::string missingRoot();
std::string missingFuse();
// Root, /dev/loop-control and losetup, for LoopDevice.
std::string missingLoop();
// mkfs.ext4, for makeExt4().
std::string missingExt4();

// Skips the current test, printing "SKIPPED: <reason>", when `reason` is not empty.
#define SKIP_IF_MISSING(reason)                                                                    \
    do {                                                                                           \
        if (const std::string skipReason_ = (reason); !skipReason_.empty())                        \
            GTEST_SKIP() << "SKIPPED: " << skipReason_;                                            \
    } while (false)

// A fresh folder under /tmp, removed with everything in it at destruction. Mounts below it must
// be gone by then (declare the TempDir before the mounts); one that is still there is detached
// and reported instead of being emptied.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(std::string_view name) const;
    // Creates the folder `name` inside this one and returns its path.
    std::string makeDir(std::string_view name) const;

private:
    std::string path_;
};

// A tmpfs of `sizeBytes` mounted on `dir` (created when missing) until destruction. Needs root.
class TmpfsMount {
public:
    enum class Access { ReadWrite, ReadOnly };

    TmpfsMount(std::string dir, std::uint64_t sizeBytes, Access access = Access::ReadWrite);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    const std::string& path() const { return dir_; }

private:
    std::string dir_;
};

// A half-open span of file offsets [start, end).
struct ByteRange {
    std::uint64_t start;
    std::uint64_t end;
};

// A weak area: reads overlapping `range` fail with EIO until `failuresBeforeRead` of them have
// failed, then it reads normally. Every failed read that overlaps it counts, whatever made it fail.
struct WeakArea {
    ByteRange range;
    unsigned failuresBeforeRead;
};

struct FaultFsOptions {
    std::string backing;                   // the file whose bytes are served
    std::string name;                      // the served file's name in the mount's root
    std::vector<ByteRange> bad;            // reads overlapping one of these fail with EIO
    std::optional<std::uint64_t> failFrom; // reads reaching this offset or beyond fail with EIO
    std::string logPath;                   // when set, faultfs logs each read request here
    std::uint64_t delayMicroseconds = 0;   // each read is answered this late, like a slow disk
    // Each failing read is answered this much later still, like a drive retrying a bad sector.
    std::uint64_t failDelayMicroseconds = 0;
    std::vector<WeakArea> weak = {}; // areas whose reads fail a number of times, then read
    // After this many failed reads, whatever made them fail, every read fails with EIO.
    std::optional<std::uint64_t> dieAfterFailures = {};
};

// The faultfs file system mounted on `dir` (created when missing), served by a child process
// until destruction. Needs /dev/fuse and fusermount3 (see missingFuse()).
class FaultFsMount {
public:
    FaultFsMount(std::string dir, FaultFsOptions options);
    ~FaultFsMount();
    FaultFsMount(const FaultFsMount&) = delete;
    FaultFsMount& operator=(const FaultFsMount&) = delete;

    // The served file's path.
    const std::string& filePath() const { return filePath_; }

private:
    void unmount();

    std::string dir_;
    std::string filePath_;
    pid_t child_ = -1;
};

// A loop block device backed by `file` until destruction; /dev/loopN with 512-byte sectors.
// Needs what missingLoop() checks. A read-only one can be backed by a faultfs file, which makes a
// block device whose chosen sectors answer EIO through the real block layer.
class LoopDevice {
public:
    enum class Access { ReadWrite, ReadOnly };

    LoopDevice(const std::string& file, Access access);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An ext4 file system on `device` mounted on `dir` (created when missing) until destruction.
// Read-only mounts skip the journal, so a device that is read-only itself mounts too.
class Ext4Mount {
public:
    enum class Access { ReadWrite, ReadOnly };

    Ext4Mount(const std::string& device, std::string dir, Access access);
    ~Ext4Mount();
    Ext4Mount(const Ext4Mount&) = delete;
    Ext4Mount& operator=(const Ext4Mount&) = delete;

    const std::string& path() const { return dir_; }

private:
    std::string dir_;
};

// Makes an ext4 file system of `sizeBytes` in the file `image` (created or replaced).
void makeExt4(const std::string& image, std::uint64_t sizeBytes);

// Where the bytes of a file lie on its device: `length` bytes at file offset `logical` are at
// device offset `physical`.
struct Extent {
    std::uint64_t logical;
    std::uint64_t physical;
    std::uint64_t length;
};
// The extents of `path` after its data has been written out (FIEMAP), in file order.
std::vector<Extent> physicalExtents(const std::string& path);
// The device offsets of the file bytes in `fileRange`, by `extents`.
std::vector<ByteRange> onDevice(const std::vector<Extent>& extents, ByteRange fileRange);

// One read request as faultfs logged it.
struct ReadRequest {
    std::uint64_t offset;
    std::uint64_t size;
    bool failed = false; // answered with EIO; false too in a log that does not record outcomes
};
// The requests of a faultfs log in order. Takes lines "OFFSET SIZE ok", "OFFSET SIZE EIO" and
// the older "OFFSET SIZE"; throws std::runtime_error on any other line.
std::vector<ReadRequest> readFaultFsLog(const std::string& path);

// Another process that holds `path` open for writing until destruction.
class WriterHold {
public:
    explicit WriterHold(const std::string& path);
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

private:
    pid_t child_ = -1;
    int releaseFd_ = -1;
};

// `size` bytes of a pattern that depends on `seed` and on each byte's offset, so that no two
// sectors of a file are alike and a byte out of place shows.
std::vector<std::uint8_t> patternBytes(std::size_t size, std::uint64_t seed);
// Creates or replaces `path` with `bytes`.
void writeFile(const std::string& path, std::span<const std::uint8_t> bytes);
// All bytes of `path`.
std::vector<std::uint8_t> readFile(const std::string& path);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The colour of cell `cell` of a map picture the programs wrote (8-bit RGB, stored deflate
// blocks, 64 cells a row, 10 pixels a side), read at the cell's middle, as 0xRRGGBB.
std::uint32_t mapPictureCell(const std::string& png, std::uint32_t cell);

} // namespace testsupport
