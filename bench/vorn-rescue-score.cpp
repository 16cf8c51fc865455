// Scores a rescued copy against the source it was taken from, for bench/failing_drive.sh.
//
// BAD_RANGES holds the permanently bad byte ranges of the source, one "START-END" a line (bytes
// START to END-1, as faultfs --bad takes them); a 512-byte sector that overlaps one cannot be
// rescued, and an 8 KiB block holding such a sector cannot be rescued whole. Every other sector
// is rescuable: it counts as rescued when the copy holds its bytes unchanged. Bytes 28 to 31 of
// the file are not compared, since the engine writes the datafile header magic there. A copy
// shorter than the source lacks the bytes past its end, as ddrescue leaves unread areas unwritten.
//
// Prints two lines, "sectors RESCUED RESCUABLE" and "blocks RESCUED RESCUABLE".
//
// Usage: vorn-rescue-score SOURCE TARGET BAD_RANGES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kBlock = 8192;
constexpr std::uint64_t kChunk = 1 << 20; // a whole number of blocks
constexpr std::uint64_t kMagicStart = 28;
constexpr std::uint64_t kMagicEnd = 32;

void Fail(const char* what, const char* path) {
    std::fprintf(stderr, "vorn-rescue-score: %s: %s\n", path, what);
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file. -1 on an error.
std::int64_t ReadAt(int fd, const char* path, std::uint8_t* buffer, std::uint64_t size,
                    std::uint64_t offset) {
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(std::strerror(errno), path);
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// Marks every sector that overlaps a range of `path`; false when a line is not START-END with
// START < END.
bool ReadBadRanges(const char* path, std::vector<bool>& bad) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        Fail(std::strerror(errno), path);
        return false;
    }
    bool ok = true;
    std::uint64_t start = 0, end = 0;
    int fields;
    while ((fields = std::fscanf(file, "%" SCNu64 "-%" SCNu64 " ", &start, &end)) == 2) {
        if (start >= end) {
            ok = false;
            break;
        }
        const std::uint64_t last = std::min<std::uint64_t>((end - 1) / kSector + 1, bad.size());
        for (std::uint64_t s = start / kSector; s < last; ++s)
            bad[s] = true;
    }
    if (ok && fields != EOF)
        ok = false;
    if (!ok)
        Fail("a line is not START-END with START < END", path);
    if (std::ferror(file)) {
        Fail("read error", path);
        ok = false;
    }
    if (std::fclose(file) != 0) {
        Fail(std::strerror(errno), path);
        ok = false;
    }
    return ok;
}

// Whether the copy holds the source's bytes [at, at + n) of this chunk, magic bytes aside.
bool Same(const std::uint8_t* source, const std::uint8_t* target, std::uint64_t chunkStart,
          std::uint64_t at, std::uint64_t n, std::uint64_t targetHave) {
    if (at + n > targetHave)
        return false;
    const std::uint64_t fileAt = chunkStart + at;
    if (fileAt < kMagicEnd && kMagicStart < fileAt + n) {
        const std::uint64_t skipFrom = std::max(kMagicStart, fileAt) - chunkStart;
        const std::uint64_t skipTo = std::min(kMagicEnd, fileAt + n) - chunkStart;
        return std::memcmp(source + at, target + at, skipFrom - at) == 0 &&
               std::memcmp(source + skipTo, target + skipTo, at + n - skipTo) == 0;
    }
    return std::memcmp(source + at, target + at, n) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vorn-rescue-score SOURCE TARGET BAD_RANGES\n");
        return 2;
    }
    const char* sourcePath = argv[1];
    const char* targetPath = argv[2];
    const int source = open(sourcePath, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        Fail(std::strerror(errno), sourcePath);
        return 1;
    }
    // A copy that was never created holds nothing: every sector of it is lost.
    const int target = open(targetPath, O_RDONLY | O_CLOEXEC);
    if (target < 0 && errno != ENOENT) {
        Fail(std::strerror(errno), targetPath);
        return 1;
    }
    struct stat st;
    if (fstat(source, &st) != 0) {
        Fail(std::strerror(errno), sourcePath);
        return 1;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::vector<bool> bad((size + kSector - 1) / kSector);
    if (!ReadBadRanges(argv[3], bad))
        return 1;

    std::vector<std::uint8_t> sourceChunk(kChunk), targetChunk(kChunk);
    std::uint64_t sectors = 0, sectorsRescued = 0, blocks = 0, blocksRescued = 0;
    for (std::uint64_t chunkStart = 0; chunkStart < size; chunkStart += kChunk) {
        const std::uint64_t n = std::min(kChunk, size - chunkStart);
        const std::int64_t sourceHave =
            ReadAt(source, sourcePath, sourceChunk.data(), n, chunkStart);
        if (sourceHave < 0)
            return 1;
        if (static_cast<std::uint64_t>(sourceHave) != n) {
            Fail("shrank while being read", sourcePath);
            return 1;
        }
        std::int64_t targetHave = 0;
        if (target >= 0) {
            targetHave = ReadAt(target, targetPath, targetChunk.data(), n, chunkStart);
            if (targetHave < 0)
                return 1;
        }
        for (std::uint64_t block = 0; block < n; block += kBlock) {
            bool whole = true, wholeSame = true;
            for (std::uint64_t at = block; at < std::min(block + kBlock, n); at += kSector) {
                const std::uint64_t length = std::min(kSector, n - at);
                if (bad[(chunkStart + at) / kSector]) {
                    whole = false;
                    continue;
                }
                ++sectors;
                if (Same(sourceChunk.data(), targetChunk.data(), chunkStart, at, length,
                         static_cast<std::uint64_t>(targetHave)))
                    ++sectorsRescued;
                else
                    wholeSame = false;
            }
            blocks += whole;
            blocksRescued += whole && wholeSame;
        }
    }
    if (close(source) != 0) {
        Fail(std::strerror(errno), sourcePath);
        return 1;
    }
    if (target >= 0 && close(target) != 0) {
        Fail(std::strerror(errno), targetPath);
        return 1;
    }
    std::printf("sectors %" PRIu64 " %" PRIu64 "\nblocks %" PRIu64 " %" PRIu64 "\n", sectorsRescued,
                sectors, blocksRescued, blocks);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
