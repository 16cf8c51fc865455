/*
 * Renders a cell grid into an RGB raster and encodes it as a PNG without a compression library,
 * then writes the file in place. DrawPicture paints the cells and a legend on a white background.
 * EncodePng prefixes every row with filter byte 0 and wraps the rows in stored deflate blocks,
 * with zlib's header and Adler-32 trailer. It frames the result in chunks that each carry a
 * CRC-32. WriteFileAtomically writes a temporary file beside the target, flushes it, renames it
 * over the target, and then flushes the folder.
 */
#include "MapPicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vorn::mapcells {

namespace {

// Three cell heights below the grid hold a one-cell gap, a row of swatches one cell high, and the
// space under them.
constexpr std::uint32_t kLegendHeight = 3 * PICTURE_CELL_SIDE;

// Pixels past the raster's right or bottom edge are skipped, so a rectangle that sticks out is
// clipped.
void Fill(Raster& raster, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
          std::uint32_t colour) {
    for (std::uint32_t row = y; row < y + h && row < raster.height; ++row)
        for (std::uint32_t col = x; col < x + w && col < raster.width; ++col) {
            // Pixels are stored as R, G, B bytes taken from the 0xRRGGBB colour.
            std::uint8_t* p = &raster.rgb[(static_cast<std::size_t>(row) * raster.width + col) * 3];
            p[0] = static_cast<std::uint8_t>(colour >> 16);
            p[1] = static_cast<std::uint8_t>(colour >> 8);
            p[2] = static_cast<std::uint8_t>(colour);
        }
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    // The 256-entry table is built on the first call and reused; a function-local static is
    // initialised only once, even across threads.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting before and after lets a caller pass a previous result as `crc` to continue over
    // more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and data but not the length field, as PNG requires. The CRC is
    // stored big-endian.
    PutBig32(out, Crc32(&out[start], out.size() - start));
}

// `raw` as a zlib stream of stored deflate blocks.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    // A zlib header for deflate data, followed by stored blocks that are copied rather than
    // compressed.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    // The do-while emits one final empty block even for empty input, so the stream is never left
    // without a block.
    do {
        // A stored block holds at most 65535 bytes. For example, 100000 bytes become blocks of
        // 65535 and 34465, and only the second is marked last.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // The block header byte sets BFINAL on the last block and uses type 0, stored.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // LEN and its one's complement NLEN are written little-endian, as deflate's stored blocks
        // require.
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 of the uncompressed bytes, as zlib ends its stream. Reducing after every byte
    // keeps a and b below 65521, so they cannot overflow.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);
    return z;
}

// Must be called before anything else can change errno.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

Raster DrawPicture(std::span<const CellState> cells) {
    const std::size_t rows = (cells.size() + PICTURE_COLUMNS - 1) / PICTURE_COLUMNS;
    Raster raster;
    // 64 columns of 10 pixels plus one closing white line gives a width of 641.
    raster.width = static_cast<std::uint32_t>(PICTURE_COLUMNS) * PICTURE_CELL_SIDE + 1;
    // For the full 2048 cells the height is 32 rows * 10 + 1 + 30 = 351. A partly filled last row
    // still counts as a whole row.
    raster.height = static_cast<std::uint32_t>(rows) * PICTURE_CELL_SIDE + 1 + kLegendHeight;
    // Every byte starts at 0xFF, so the gaps between cells stay white.
    raster.rgb.assign(static_cast<std::size_t>(raster.width) * raster.height * 3, 0xFF);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Each cell paints a 9 by 9 square offset by one pixel, leaving a one-pixel white line on
        // every side.
        const auto x = static_cast<std::uint32_t>(i % PICTURE_COLUMNS) * PICTURE_CELL_SIDE + 1;
        const auto y = static_cast<std::uint32_t>(i / PICTURE_COLUMNS) * PICTURE_CELL_SIDE + 1;
        Fill(raster, x, y, PICTURE_CELL_SIDE - 1, PICTURE_CELL_SIDE - 1, StateColour(cells[i]));
    }
    // The legend: one swatch of each state, two cells wide, spaced by a cell.
    const std::uint32_t legendY =
        static_cast<std::uint32_t>(rows) * PICTURE_CELL_SIDE + 1 + PICTURE_CELL_SIDE;
    // Swatches start every three cells and are just under two cells wide, so all five end at pixel
    // 140, well inside the width.
    for (std::size_t s = 0; s < CELL_STATE_COUNT; ++s)
        Fill(raster, static_cast<std::uint32_t>(1 + s * 3 * PICTURE_CELL_SIDE), legendY,
             2 * PICTURE_CELL_SIDE - 1, PICTURE_CELL_SIDE - 1,
             StateColour(static_cast<CellState>(s)));
    return raster;
}

std::vector<std::uint8_t> EncodePng(const Raster& raster) {
    // The fixed eight-byte PNG signature.
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(header, raster.width);
    PutBig32(header, raster.height);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods all 0.
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    PutChunk(out, "IHDR", header);
    // Each row with filter type 0.
    const std::size_t stride = static_cast<std::size_t>(raster.width) * 3;
    std::vector<std::uint8_t> raw;
    // Each row is its RGB bytes plus one leading filter byte.
    raw.reserve((stride + 1) * raster.height);
    for (std::uint32_t row = 0; row < raster.height; ++row) {
        raw.push_back(0);
        const auto begin = raster.rgb.begin() + static_cast<std::ptrdiff_t>(row * stride);
        raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(stride));
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

namespace {

// The process's umask, read without changing it: setting it to learn it would open a window in
// which files other threads create get every permission. 077 where it cannot be read, which errs
// narrow.
mode_t CurrentUmask() {
    // Reads the Umask field of the Linux /proc status file. If the file cannot be read, the loop
    // ends and the fallback applies.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value after the field name is parsed as octal, and only the permission bits are
        // kept.
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 077;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error) {
    // The folder is what gets flushed after the rename. For example, "a.png" gives ".", "/a.png"
    // gives "/", and "out/a.png" gives "out".
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system.
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the X's in place in `temp`, which is why `temp` is passed as a writable
    // buffer.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = ErrnoText("cannot create a file beside", path);
        return false;
    }
    // Used while the descriptor is still open: it records the error, closes the descriptor and
    // removes the temporary file.
    const auto fail = [&](const char* what) {
        error = ErrnoText(what, temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // mkstemp makes 0600; a new picture gets the mode the umask allows, a replaced one keeps the
    // narrower of its own and that.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    // Masking with 07777 keeps only permission and special bits of the old file. Since 0666
    // carries no special bits, none survive.
    if (::stat(path.c_str(), &old) == 0)
        mode &= old.st_mode & 07777;
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions of");
    // Short writes are resumed from where they stopped, and a write interrupted by a signal is
    // retried.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the name never points at an unwritten file.
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    // The descriptor is already closed here, so `fail`, which would close it again, is not used.
    if (::close(fd) != 0) {
        error = ErrnoText("cannot close", temp);
        ::unlink(temp.c_str());
        return false;
    }
    // On failure the target has not been touched, and only the temporary file is removed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = ErrnoText("cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename has already happened here, so there is no temporary file left to remove. Flushing
    // the folder makes the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        error = ErrnoText("cannot flush the folder", folder);
        if (dir >= 0)
            ::close(dir);
        return false;
    }
    // Both the folder flush and the close of its descriptor must succeed before the write is
    // reported as done.
    if (::close(dir) != 0) {
        error = ErrnoText("cannot close the folder", folder);
        return false;
    }
    return true;
}

} // namespace vorn::mapcells
