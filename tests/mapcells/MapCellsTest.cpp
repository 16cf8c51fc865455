// The grid of cells from small maps, the span map the events keep, and the picture's PNG file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Brevik.h"
#include "MapCells.h"
#include "MapPicture.h"
#include "TestSupport.h"

namespace {

using namespace vorn::mapcells;
using testsupport::TempDir;

// A map as the letters of its statuses, one per `unit` bytes: "++--??".
std::vector<Span> SpansOf(const std::string& letters, std::uint64_t unit) {
    // Each letter marks `unit` bytes, and the returned spans come back joined. For example, "++--"
    // with unit 512 gives {0,1024,'+'} then {1024,1024,'-'}.
    SpanMap map(letters.size() * unit);
    for (std::size_t i = 0; i < letters.size(); ++i)
        map.Mark(i * unit, unit, static_cast<unsigned char>(letters[i]));
    return map.Spans();
}

// The precedence shown by the rows is '-' over failing 'x' over '*' over '?' over '+', and '/'
// shows as '*'. Failing block indexes count in blockSize bytes. Block 1 of 1024 covers bytes 1024
// to 2047: in 4096 bytes over 4 cells that is cell 1, and over 8 cells of 512 it is cells 2 and 3.
TEST(MapCellsTest, EachCellTakesTheWorstStateOfItsBytes) {
    const struct {
        const char* name;
        // "Fewer bytes than cells" yields only as many cells as there are bytes: 2 bytes asked
        // into 4 cells give 2.
        const char* map; // statuses, one per 512 bytes
        std::size_t cells;
        std::vector<std::uint64_t> failing;
        std::uint32_t blockSize;
        const char* expected;
    } cases[] = {
        {"all finished", "++++++++", 4, {}, 0, "++++"},
        {"nothing tried", "????????", 4, {}, 0, "????"},
        {"one cell per byte run", "+?*/-+", 6, {}, 0, "+?**-+"},
        {"a bad sector spoils its cell", "+++-++++", 4, {}, 0, "+-++"},
        {"waiting beats not tried", "?*??????", 2, {}, 0, "*?"},
        {"unreadable beats waiting", "*-", 1, {}, 0, "-"},
        {"cells of unequal runs", "+++-+", 2, {}, 0, "+-"},
        {"fewer bytes than cells", "+-", 4, {}, 0, "+-"},
        {"failing blocks once checked", "++++++++", 4, {1, 3}, 1024, "+x+x"},
        {"failing blocks wait for the block size", "++++++++", 4, {1}, 0, "++++"},
        {"unreadable beats failing", "+-++++++", 4, {0}, 1024, "-+++"},
        {"a failing block across cells", "++++++++", 8, {1}, 1024, "++xx++++"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string letters = c.map;
        // One byte a letter when there are fewer letters than cells: a file of a few bytes.
        const std::uint64_t unit = letters.size() < c.cells ? 1 : 512;
        // "+++-+" is 2560 bytes in 2 cells, so the cells cannot be equal, yet the '-' in the
        // fourth run still lands in the second cell.
        const CellLayout layout(letters.size() * unit, c.cells);
        EXPECT_EQ(CellText(ComputeCells(layout, SpansOf(letters, unit), c.failing, c.blockSize)),
                  c.expected);
    }
}

// For every size, up to ~0ull where an end offset could overflow, the cells tile [0, size) with no
// gap or overlap. Each is non-empty, and CellOf maps both its first and last byte back to it.
TEST(MapCellsTest, CellsCoverTheFileWithoutGapOrOverlap) {
    for (const std::uint64_t size : {1ull, 7ull, 1000ull, 0x123456789ull, ~0ull}) {
        for (const std::size_t cells : {1u, 3u, 64u, 2048u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in " + std::to_string(cells));
            const CellLayout layout(size, cells);
            ASSERT_GT(layout.Count(), 0u);
            EXPECT_EQ(layout.Range(0).first, 0u);
            EXPECT_EQ(layout.Range(layout.Count() - 1).end, size);
            for (std::size_t i = 0; i < layout.Count(); ++i) {
                const CellRange range = layout.Range(i);
                ASSERT_LT(range.first, range.end);
                if (i + 1 < layout.Count()) {
                    EXPECT_EQ(range.end, layout.Range(i + 1).first);
                }
                EXPECT_EQ(layout.CellOf(range.first), i);
                EXPECT_EQ(layout.CellOf(range.end - 1), i);
            }
        }
    }
    // An empty file has no cells at all.
    EXPECT_EQ(CellLayout(0, 64).Count(), 0u);
}

// A mark overwrites whatever it covers, is cut at the map's end, and joins neighbours of the same
// status. Unmarked bytes read as '?'. Here [0,10), [10,30) and [30,35) join into one '+' span,
// split only by the bad byte at 35.
TEST(MapCellsTest, MarksReplaceAndJoinSpans) {
    SpanMap map(100);
    map.Mark(10, 20, BREVIK_SPAN_FINISHED);
    map.Mark(30, 10, BREVIK_SPAN_FINISHED);
    map.Mark(35, 1, BREVIK_SPAN_BAD_SECTOR);
    map.Mark(90, 50, BREVIK_SPAN_NON_TRIMMED); // past the end: cut
    map.Mark(0, 10, BREVIK_SPAN_FINISHED);
    EXPECT_EQ(map.Spans(),
              (std::vector<Span>{
                  {0, 35, '+'}, {35, 1, '-'}, {36, 4, '+'}, {40, 50, '?'}, {90, 10, '*'}}));
    // Re-marking the bad byte and the rest as finished leaves a single span over the whole map.
    map.Mark(35, 1, BREVIK_SPAN_FINISHED);
    map.Mark(40, 60, BREVIK_SPAN_FINISHED);
    EXPECT_EQ(map.Spans(), (std::vector<Span>{{0, 100, '+'}}));
    EXPECT_EQ(map.BytesWith(BREVIK_SPAN_FINISHED), 100u);
}

// Building from a list must act like marking in list order: a later span overwrites an earlier
// one, anything past 100 is cut, and a gap stays '?'.
TEST(MapCellsTest, AMapMadeFromSpansEqualsOneMarkedWithThem) {
    const struct {
        const char* name;
        std::vector<Span> spans;
    } cases[] = {
        {"a whole map in order", {{0, 10, '+'}, {10, 5, '-'}, {15, 5, '+'}, {20, 80, '?'}}},
        {"neighbours of one status", {{0, 10, '+'}, {10, 10, '+'}, {20, 80, '*'}}},
        {"short of the end", {{0, 30, '+'}}},
        {"out of order", {{0, 50, '+'}, {10, 5, '-'}, {90, 10, '/'}}},
        {"past the end", {{0, 60, '+'}, {60, 60, '-'}}},
        {"with a gap", {{0, 10, '+'}, {20, 10, '-'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpanMap marked(100);
        for (const Span& span : c.spans)
            marked.Mark(span.offset, span.length, span.status);
        const SpanMap made(100, c.spans);
        EXPECT_EQ(made.Spans(), marked.Spans());
        for (const std::uint32_t status : {'?', '*', '/', '-', '+'}) {
            std::uint64_t bytes = 0, areas = 0;
            // Expected totals are counted from the marked spans, so BytesWith adds lengths and
            // AreasWith counts separate spans of a status.
            for (const Span& span : marked.Spans())
                if (span.status == status) {
                    bytes += span.length;
                    ++areas;
                }
            EXPECT_EQ(made.BytesWith(status), bytes) << char(status);
            EXPECT_EQ(marked.BytesWith(status), bytes) << char(status);
            EXPECT_EQ(made.AreasWith(status), areas) << char(status);
            EXPECT_EQ(marked.AreasWith(status), areas) << char(status);
        }
    }
}

// Every pair of states gets a different colour, so no cell in the picture is ambiguous.
TEST(MapCellsTest, TheStatesKeepApartColours) {
    for (std::size_t a = 0; a < CELL_STATE_COUNT; ++a)
        for (std::size_t b = a + 1; b < CELL_STATE_COUNT; ++b)
            EXPECT_NE(StateColour(static_cast<CellState>(a)),
                      StateColour(static_cast<CellState>(b)));
}

// PNG stores chunk lengths and image sizes as big-endian 32-bit numbers.
std::uint32_t Big32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(MapCellsTest, ThePictureIsAPngOfTheCellsAndWrittenAtomically) {
    const std::vector<CellState> cells(100, CellState::Unreadable);
    const Raster raster = DrawPicture(cells);
    EXPECT_EQ(raster.width, PICTURE_COLUMNS * PICTURE_CELL_SIDE + 1);
    // Two rows of cells, the legend below.
    EXPECT_GT(raster.height, 2 * PICTURE_CELL_SIDE);
    // At 3 bytes a pixel, (width + 1) * 3 is row 1, column 1, a pixel inside the first cell.
    const std::uint8_t* first = &raster.rgb[(raster.width + 1) * 3];
    EXPECT_EQ((first[0] << 16 | first[1] << 8 | first[2]), StateColour(CellState::Unreadable));

    const std::vector<std::uint8_t> png = EncodePng(raster);
    ASSERT_GT(png.size(), 33u);
    // The 8-byte PNG signature holds "PNG" at bytes 1 to 3. The IHDR chunk follows as a 4-byte
    // length, the type at 12, then width at 16 and height at 20.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(Big32(png, 16), raster.width);
    EXPECT_EQ(Big32(png, 20), raster.height);
    // The stored blocks hold the rows as they are, each after its filter byte.
    const std::size_t idat = 33;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    // After the IDAT length and type come the 2-byte zlib header and then the first deflate block
    // header. A stored block header byte is followed by 4 bytes of LEN and NLEN, hence the filter
    // byte at +5 and the first pixel at +6.
    const std::size_t stream = idat + 8 + 2;
    EXPECT_EQ(png[stream], 0);     // a stored block that is not the last
    EXPECT_EQ(png[stream + 5], 0); // the first row's filter
    EXPECT_TRUE(std::equal(raster.rgb.begin(), raster.rgb.begin() + raster.width * 3,
                           png.begin() + static_cast<std::ptrdiff_t>(stream + 6)));

    TempDir dir;
    const std::string path = dir / "map.png";
    // An existing file with other contents, so the write has something to replace.
    testsupport::writeFile(path, std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, png, error)) << error;
    EXPECT_EQ(testsupport::readFile(path), png);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u); // never wider than the file it replaced
    // A new picture gets what the umask allows, which the write leaves as it was.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(WriteFileAtomically(dir / "new.png", png, error)) << error;
    EXPECT_EQ(::umask(mask), 027u);
    ASSERT_EQ(::stat((dir / "new.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The folder does not exist, and the error text must name the path.
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/map.png", png, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

} // namespace
