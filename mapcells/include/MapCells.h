// The state of a rescued file as a grid of cells. Each cell stands for an equal run of the file
// and takes the worst state of any byte in it; the states come from the rescue map (its span
// statuses, BREVIK_SPAN_ values) and, once the block check has run, from the Oracle blocks that
// fail it.
//
// Plain values, no locks: one thread at a time per object.
#ifndef VORN_MAP_CELLS_H
#define VORN_MAP_CELLS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Brevik.h"

namespace vorn::mapcells {

// A cell's state, from the best to the worst: a cell takes the greatest of its bytes' states.
enum class CellState : std::uint8_t {
    Finished,   // read and copied
    NotTried,   // not read yet
    Waiting,    // a read failed: waits for trimming or scraping
    FailsCheck, // read, but holds Oracle blocks that fail the block check
    Unreadable, // given up: zeros in the copy
};
constexpr std::size_t CELL_STATE_COUNT = 5;

// The state of the bytes of a span with the map status `status` (a BREVIK_SPAN_ value); any
// other value is taken as not tried.
CellState StateOfStatus(std::uint32_t status);

// An RGB colour as 0xRRGGBB. The palette is Okabe and Ito's, made to stay apart for readers with
// red-green colour blindness: the states differ in lightness and on the blue-yellow axis.
std::uint32_t StateColour(CellState state);

struct Span {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint32_t status; // a BREVIK_SPAN_ value
    bool operator==(const Span&) const = default;
};

// The statuses of a file's bytes, as span events or a map file give them: spans contiguous from
// 0, neighbours of one status joined. Marking costs the logarithm of the number of spans; the
// bytes and spans of each status are counted as the map changes.
class SpanMap {
public:
    // `size` bytes, not tried.
    explicit SpanMap(std::uint64_t size = 0);
    // `size` bytes marked with `spans` in order: in linear time when they follow each other from
    // 0, as a whole map's spans do.
    SpanMap(std::uint64_t size, std::span<const Span> spans);

    // Gives [offset, offset + length) the status `status`; the part past the end is ignored.
    void Mark(std::uint64_t offset, std::uint64_t length, std::uint32_t status);
    std::uint64_t Size() const { return FSize; }
    // The spans in file order.
    std::vector<Span> Spans() const;
    // Bytes, and spans, with the status `status`.
    std::uint64_t BytesWith(std::uint32_t status) const;
    std::uint64_t AreasWith(std::uint32_t status) const;
    // Calls `visit` with each span in file order, without copying them.
    template <class F> void ForEachSpan(F&& visit) const {
        for (const auto& entry : FSpans)
            visit(entry.second);
    }

private:
    struct Totals {
        std::uint64_t bytes = 0;
        std::uint64_t areas = 0;
    };
    using Iterator = std::map<std::uint64_t, Span>::iterator;
    // Inserts or erases a span, keeping the totals.
    Iterator Add(const Span& span, Iterator hint);
    Iterator Remove(Iterator it);
    void SplitAt(std::uint64_t offset);
    std::uint64_t FSize;
    std::map<std::uint64_t, Span> FSpans;    // by offset
    std::map<std::uint32_t, Totals> FTotals; // by status
};

// The byte range [first, end) of a cell.
struct CellRange {
    std::uint64_t first;
    std::uint64_t end;
};

// The grid of a file of `size` bytes in at most `cells` cells: as many as asked, or one per byte
// of a smaller file. Cell i covers [size * i / n, size * (i + 1) / n).
class CellLayout {
public:
    CellLayout(std::uint64_t size, std::size_t cells);
    std::size_t Count() const { return FCount; }
    std::uint64_t Size() const { return FSize; }
    CellRange Range(std::size_t cell) const;
    // The cell holding byte `offset` (< Size()).
    std::size_t CellOf(std::uint64_t offset) const;

private:
    std::uint64_t FSize;
    std::size_t FCount;
};

// The state of each cell of `layout` for the spans `spans` (in file order, as SpanMap gives
// them) and the blocks `failing` (ascending block numbers) of `blockSize` bytes that fail the
// check (ignored while `blockSize` is 0). Costs the spans, the blocks and the cells.
std::vector<CellState> ComputeCells(const CellLayout& layout, std::span<const Span> spans,
                                    std::span<const std::uint64_t> failing,
                                    std::uint32_t blockSize);
// The same for the spans of `map`.
std::vector<CellState> ComputeCells(const CellLayout& layout, const SpanMap& map,
                                    std::span<const std::uint64_t> failing,
                                    std::uint32_t blockSize);

// What the drawing of a run needs from the engine's events (Brevik.h): the map as the span
// events change it, the blocks failing the check, the block size and the latest progress
// figures. Fed on the thread that runs the engine; the caller guards it when another thread
// reads it meanwhile.
class RunFollower {
public:
    RunFollower() = default;
    // A run that ended long ago, known only by its map.
    explicit RunFollower(SpanMap map) : FStarted(true), FMap(std::move(map)) {}

    // Takes one event of a run; kinds without a part in the drawing are ignored.
    void Hear(const BrevikEvent& event);

    // Whether a progress event told the source's length yet: until then Map() is empty.
    bool Started() const { return FStarted; }
    const SpanMap& Map() const { return FMap; }
    // Ascending block numbers.
    const std::vector<std::uint64_t>& Failing() const { return FFailing; }
    // The datafile's block size, once the run knew it; else 0.
    std::uint32_t BlockSize() const { return FBlockSize; }
    // The last progress event (kind 0 before the first), its text pointers cleared.
    const BrevikEvent& Progress() const { return FProgress; }
    // The grid of at most `cells` cells as the run stands.
    std::vector<CellState> Cells(std::size_t cells) const;
    // Counts the progress events: the drawing changes only with them.
    std::uint64_t Generation() const { return FGeneration; }

private:
    bool FStarted = false;
    SpanMap FMap;
    std::vector<Span> FPending; // span events before the length was known
    std::vector<std::uint64_t> FFailing;
    std::uint32_t FBlockSize = 0;
    BrevikEvent FProgress{};
    std::uint64_t FGeneration = 0;
};

// The cells as one character each, for tests and logs: '+' finished, '?' not tried, '*' waiting,
// 'x' fails the check, '-' unreadable.
std::string CellText(std::span<const CellState> cells);

} // namespace vorn::mapcells

#endif
