/*
 * Turns a rescue map's span statuses into the grid of cell states. SpanMap keeps its spans in a
 * std::map keyed by offset that, once built, covers [0, size) without gaps. Add, Remove and
 * SplitAt keep the per-status byte and span totals in step with that map. Mark splits the map at
 * both ends of the range, drops the spans inside, and joins any neighbours with the new status.
 * CellLayout maps cells to byte ranges using 128-bit products, and CellsOf raises each cell to the
 * worst state of any span or failing block that touches it. RunFollower buffers span events until
 * the first progress event tells the length, then builds its SpanMap from them.
 */
#include "MapCells.h"

#include <algorithm>
#include <iterator>

#include "Brevik.h"

namespace vorn::mapcells {

// BREVIK_SPAN_NON_TRIED and any unknown status both fall through to the default and become
// NotTried.
CellState StateOfStatus(std::uint32_t status) {
    switch (status) {
    case BREVIK_SPAN_FINISHED:
        return CellState::Finished;
    case BREVIK_SPAN_NON_TRIMMED:
    case BREVIK_SPAN_NON_SCRAPED:
        return CellState::Waiting;
    case BREVIK_SPAN_BAD_SECTOR:
        return CellState::Unreadable;
    default:
        return CellState::NotTried;
    }
}

std::uint32_t StateColour(CellState state) {
    switch (state) {
    case CellState::Finished:
        return 0x56B4E9; // sky blue
    case CellState::NotTried:
        return 0xDDDDDD; // light grey
    case CellState::Waiting:
        return 0xF0E442; // yellow
    case CellState::FailsCheck:
        return 0x000000; // black
    case CellState::Unreadable:
        return 0xD55E00; // vermillion
    }
    // Reached only for a value outside the enum, which then gets the not-tried grey.
    return 0xDDDDDD;
}

SpanMap::SpanMap(std::uint64_t size) : FSize(size) {
    if (size > 0)
        Add(Span{0, size, BREVIK_SPAN_NON_TRIED}, FSpans.end());
}

// Fast path: spans that follow each other from 0 and fit inside `size` are appended in order, at
// linear cost. Checking `length <= size - end` also rules out `end + length` overflowing. The
// first span that breaks the chain, and every span after it, goes through Mark instead.
SpanMap::SpanMap(std::uint64_t size, std::span<const Span> spans) : FSize(size) {
    std::uint64_t end = 0;
    std::size_t i = 0;
    for (; i < spans.size() && spans[i].offset == end && spans[i].length <= size - end; ++i) {
        if (spans[i].length == 0)
            continue;
        auto last = FSpans.empty() ? FSpans.end() : std::prev(FSpans.end());
        // If this span has the same status as the last stored one, it extends that span. The byte
        // total grows but the span count does not, so neighbours stay joined.
        if (last != FSpans.end() && last->second.status == spans[i].status) {
            last->second.length += spans[i].length;
            FTotals[spans[i].status].bytes += spans[i].length;
        } else {
            Add(Span{end, spans[i].length, spans[i].status}, FSpans.end());
        }
        end += spans[i].length;
    }
    // Bytes the spans did not reach are filled as not tried, which keeps the map covering all of
    // [0, size).
    if (end < size)
        Add(Span{end, size - end, BREVIK_SPAN_NON_TRIED}, FSpans.end());
    // Leftover spans may overlap, leave gaps or run past the end; Mark clips them and joins
    // neighbours.
    for (; i < spans.size(); ++i)
        Mark(spans[i].offset, spans[i].length, spans[i].status);
}

// FTotals gains an entry for each status ever seen. Entries can drop to zero but are never erased,
// and BytesWith and AreasWith read such an entry as 0.
SpanMap::Iterator SpanMap::Add(const Span& span, Iterator hint) {
    Totals& totals = FTotals[span.status];
    totals.bytes += span.length;
    ++totals.areas;
    return FSpans.emplace_hint(hint, span.offset, span);
}

SpanMap::Iterator SpanMap::Remove(Iterator it) {
    Totals& totals = FTotals[it->second.status];
    totals.bytes -= it->second.length;
    --totals.areas;
    return FSpans.erase(it);
}

// After the split, a span starts exactly at `offset`. Offsets at or past the end need no split,
// because no span starts there.
void SpanMap::SplitAt(std::uint64_t offset) {
    if (offset >= FSize)
        return;
    // Because the spans cover [0, FSize) from 0, upper_bound always has a predecessor, and that
    // predecessor is the span holding `offset`.
    auto it = std::prev(FSpans.upper_bound(offset));
    if (it->first == offset)
        return;
    Span& span = it->second;
    const Span tail{offset, span.offset + span.length - offset, span.status};
    span.length = offset - span.offset;
    // The head's bytes are taken away here and added back by Add for the tail. The net effect is
    // one more span of that status with the same byte total.
    FTotals[span.status].bytes -= tail.length;
    Add(tail, std::next(it));
}

void SpanMap::Mark(std::uint64_t offset, std::uint64_t length, std::uint32_t status) {
    if (offset >= FSize || length == 0)
        return;
    // Written so that `offset + length` cannot overflow. For example, with size 100, Mark(90, 50,
    // s) ends at 100.
    const std::uint64_t end = std::min(FSize, offset + std::min(length, FSize - offset));
    SplitAt(offset);
    SplitAt(end);
    // Both splits mean a span starts at `offset`. The loop removes every span inside the range,
    // leaving `first` at the span that starts at `end`, or at end().
    auto first = FSpans.find(offset);
    while (first != FSpans.end() && first->first < end)
        first = Remove(first);
    // Join the neighbours of the same status.
    std::uint64_t start = offset, stop = end;
    // Worked example: with [0,10) finished, [10,20) not tried and [20,30) finished, Mark(10, 10,
    // finished) removes the middle span. It then absorbs both neighbours, leaving one finished
    // span [0,30).
    if (first != FSpans.begin()) {
        auto before = std::prev(first);
        if (before->second.status == status) {
            start = before->first;
            Remove(before);
        }
    }
    // Erasing `before` did not invalidate `first`, because std::map erase only invalidates the
    // erased element.
    if (first != FSpans.end() && first->second.status == status) {
        stop = first->second.offset + first->second.length;
        first = Remove(first);
    }
    // `first` is the span right after the new one, so it serves as the insertion hint.
    Add(Span{start, stop - start, status}, first);
}

std::vector<Span> SpanMap::Spans() const {
    std::vector<Span> spans;
    spans.reserve(FSpans.size());
    for (const auto& entry : FSpans)
        spans.push_back(entry.second);
    return spans;
}

std::uint64_t SpanMap::BytesWith(std::uint32_t status) const {
    const auto it = FTotals.find(status);
    return it == FTotals.end() ? 0 : it->second.bytes;
}

std::uint64_t SpanMap::AreasWith(std::uint32_t status) const {
    const auto it = FTotals.find(status);
    return it == FTotals.end() ? 0 : it->second.areas;
}

// A file smaller than `cells` gets one cell per byte. For example, 3 bytes with 2048 cells asked
// gives 3 cells.
CellLayout::CellLayout(std::uint64_t size, std::size_t cells)
    : FSize(size), FCount(static_cast<std::size_t>(std::min<std::uint64_t>(size, cells))) {}

// The products are taken in 128 bits because size * i can exceed 64 bits. For example, with size
// 10 and 4 cells the boundaries are 0, 2, 5, 7 and 10, so Range(1) is [2,5).
CellRange CellLayout::Range(std::size_t cell) const {
    using Wide = unsigned __int128;
    const auto at = [this](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<Wide>(FSize) * i / FCount);
    };
    return {at(cell), at(cell + 1)};
}

// The first estimate rounds offset * n / size up, and the two loops then step to the exact cell.
// For example, with size 10, 4 cells and offset 5, the estimate is (20 + 3) / 10 = 2. Range(2)
// starts at 5 and Range(3) at 7, so the answer is cell 2.
std::size_t CellLayout::CellOf(std::uint64_t offset) const {
    using Wide = unsigned __int128;
    // The greatest i with size * i / n <= offset.
    std::size_t cell =
        static_cast<std::size_t>((static_cast<Wide>(offset) * FCount + FCount - 1) / FSize);
    while (cell > 0 && Range(cell).first > offset)
        --cell;
    while (cell + 1 < FCount && Range(cell + 1).first <= offset)
        ++cell;
    return cell;
}

namespace {

// Raises the cells holding [offset, end) to at least `state`.
void Raise(std::vector<CellState>& cells, const CellLayout& layout, std::uint64_t offset,
           std::uint64_t end, CellState state) {
    end = std::min(end, layout.Size());
    if (offset >= end)
        return;
    // The end is exclusive, so the last byte covered is `end - 1`.
    const std::size_t last = layout.CellOf(end - 1);
    for (std::size_t cell = layout.CellOf(offset); cell <= last; ++cell)
        cells[cell] = std::max(cells[cell], state);
}

// The cells for the spans `forEachSpan` visits.
template <class ForEach>
std::vector<CellState> CellsOf(const CellLayout& layout, ForEach&& forEachSpan,
                               std::span<const std::uint64_t> failing, std::uint32_t blockSize) {
    // Cells start as Finished, the best state, so each cell ends up as the worst state of
    // everything that touches it.
    std::vector<CellState> cells(layout.Count(), CellState::Finished);
    forEachSpan([&](const Span& span) {
        Raise(cells, layout, span.offset, span.offset + span.length, StateOfStatus(span.status));
    });
    // Failing blocks are raised only to FailsCheck, so they never lower an Unreadable cell.
    if (blockSize != 0)
        for (const std::uint64_t block : failing)
            Raise(cells, layout, block * blockSize, (block + 1) * blockSize, CellState::FailsCheck);
    return cells;
}

} // namespace

std::vector<CellState> ComputeCells(const CellLayout& layout, std::span<const Span> spans,
                                    std::span<const std::uint64_t> failing,
                                    std::uint32_t blockSize) {
    return CellsOf(
        layout,
        [spans](auto&& visit) {
            for (const Span& span : spans)
                visit(span);
        },
        failing, blockSize);
}

std::vector<CellState> ComputeCells(const CellLayout& layout, const SpanMap& map,
                                    std::span<const std::uint64_t> failing,
                                    std::uint32_t blockSize) {
    // Visits the spans in the map itself, so no vector of spans is built.
    return CellsOf(
        layout, [&map](auto&& visit) { map.ForEachSpan(visit); }, failing, blockSize);
}

void RunFollower::Hear(const BrevikEvent& event) {
    switch (event.nKind) {
    case BREVIK_EVENT_SPAN:
        // Before the first progress event the length is unknown, so spans cannot be marked yet and
        // are kept in order.
        if (FStarted)
            FMap.Mark(event.nOffset, event.nLength, event.nStatus);
        else
            FPending.push_back({event.nOffset, event.nLength, event.nStatus});
        break;
    case BREVIK_EVENT_PROGRESS:
        if (!FStarted) {
            FStarted = true;
            // The buffered spans usually follow each other from 0, so the constructor's linear
            // fast path handles them.
            FMap = SpanMap(event.nTotal, FPending);
            FPending = {};
        }
        // A progress event with block size 0 keeps the block size already known.
        if (event.nBlockSize != 0)
            FBlockSize = event.nBlockSize;
        FProgress = event;
        // The stored copy keeps the figures but none of the event's pointers.
        FProgress.pszText = nullptr;
        FProgress.pBlock = nullptr;
        ++FGeneration;
        break;
    case BREVIK_EVENT_FAILING_BLOCK:
        // Block numbers are appended in the order the events arrive.
        FFailing.push_back(event.pBlock->nBlock);
        break;
    default:
        break;
    }
}

std::vector<CellState> RunFollower::Cells(std::size_t cells) const {
    return ComputeCells(CellLayout(FMap.Size(), cells), FMap, FFailing, FBlockSize);
}

std::string CellText(std::span<const CellState> cells) {
    // Indexed by the enum value, so these letters follow the order of CellState.
    static constexpr char kLetters[CELL_STATE_COUNT] = {'+', '?', '*', 'x', '-'};
    std::string text;
    text.reserve(cells.size());
    for (const CellState state : cells)
        text += kLetters[static_cast<std::size_t>(state)];
    return text;
}

} // namespace vorn::mapcells
