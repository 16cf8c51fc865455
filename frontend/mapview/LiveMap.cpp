/*
 * Keeps the map view's state of a rescue and makes its texts. TLiveMap takes engine events on the
 * worker's thread into the current picture under a mutex, and parks them in a backlog while the
 * window's thread holds it. Begin and End bracket each run, and a generation counter tells the
 * view when something worth drawing changed. DrawPicture turns a picture into cells and figures;
 * LoadMapPicture builds one from a map file through the engine's span reader.
 */
#include "mapview/LiveMap.h"

#include <QFile>

#include <algorithm>

#include "resources/VornStrings.h"
#include "util/VornUtils.h"

using vorn::mapcells::CellRange;
using vorn::mapcells::CellState;
using vorn::mapcells::RunFollower;
using vorn::mapcells::SpanMap;

namespace {

constexpr double kMiB = 1048576.0;

// "0:42", "1:02:03".
QString DurationText(std::uint64_t ASeconds) {
    // 3723 seconds gives hours 1, minutes 62 % 60 = 2 and seconds 3, so "1:02:03"; 42 seconds
    // gives "0:42".
    const std::uint64_t hours = ASeconds / 3600, minutes = ASeconds / 60 % 60,
                        seconds = ASeconds % 60;
    return hours > 0 ? Format("%u:%.2u:%.2u", {hours, minutes, seconds})
                     : Format("%u:%.2u", {minutes, seconds});
}

// Only the copy and retry names carry the round; any pass value not listed gets the lost-blocks
// name.
QString PassName(std::uint32_t APass, std::uint32_t ARound) {
    switch (APass) {
    case BREVIK_PASS_HEADER:
        return LoadStr(TStringId::PassHeader);
    case BREVIK_PASS_COPY:
        return Format(LoadStr(TStringId::PassCopy), {ARound});
    case BREVIK_PASS_TRIM:
        return LoadStr(TStringId::PassTrim);
    case BREVIK_PASS_SCRAPE:
        return LoadStr(TStringId::PassScrape);
    case BREVIK_PASS_RETRY:
        return Format(LoadStr(TStringId::PassRetry), {ARound});
    default:
        return LoadStr(TStringId::PassLostBlocks);
    }
}

} // namespace

// A drawing of 3 ms times 50 is 150 ms, below the floor, so 250 ms; one of 8 ms waits 400 ms.
// Rounding up keeps a partial millisecond from shortening the wait.
std::chrono::milliseconds NextDrawAfter(std::chrono::steady_clock::duration ALastDrawing) {
    return std::max(std::chrono::milliseconds(MAP_REDRAW_MS),
                    std::chrono::ceil<std::chrono::milliseconds>(ALastDrawing * MAP_DRAW_SHARE));
}

// Touching the backlog is safe here only because the worker has not started yet. The new run
// number lets the view tell this run from the last one.
void TLiveMap::Begin(const QString& ASource, const QString& ATarget) {
    const std::lock_guard<std::mutex> lock(FLock);
    FBacklog.clear();
    FCurrent = TMapPicture{};
    FCurrent.Subject = ASource;
    FCurrent.FromRun = true;
    FCurrent.Running = true;
    FCurrent.RunNumber = ++FRuns;
    FTarget = ATarget;
    ++FGeneration;
}

void TLiveMap::Hear(const BrevikEvent& AEvent) {
    // try_to_lock keeps the worker from waiting on the window. A busy lock copies the event with
    // its text dropped and its block copied. The old pBlock value is kept only to mark that there
    // was a block; ApplyBacklog repoints it to the copy.
    std::unique_lock<std::mutex> lock(FLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        TKeptEvent kept{AEvent, {}};
        kept.Event.pszText = nullptr;
        if (AEvent.pBlock)
            kept.Block = *AEvent.pBlock;
        FBacklog.push_back(kept);
        return;
    }
    // The backlog goes first so that events are applied in the order the worker heard them.
    ApplyBacklog();
    Apply(AEvent);
}

// Only progress events raise the generation; other changes are drawn with the next progress event
// or at End.
void TLiveMap::Apply(const BrevikEvent& AEvent) {
    FCurrent.Run.Hear(AEvent);
    if (AEvent.nKind == BREVIK_EVENT_PROGRESS)
        ++FGeneration;
}

void TLiveMap::ApplyBacklog() {
    for (TKeptEvent& kept : FBacklog) {
        kept.Event.pBlock = kept.Event.pBlock ? &kept.Block : nullptr;
        Apply(kept.Event);
    }
    FBacklog.clear();
}

// Here the lock is waited for, since the worker has ended, and the events parked by its last
// failed attempts are applied. A later run into the same target replaces the kept picture.
void TLiveMap::End() {
    const std::lock_guard<std::mutex> lock(FLock);
    ApplyBacklog();
    FCurrent.Running = false;
    FFinished[FTarget] = FCurrent;
    ++FGeneration;
}

std::uint64_t TLiveMap::Generation() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FGeneration;
}

TMapDrawing TLiveMap::DrawCurrent(std::size_t ACapacity) const {
    const std::lock_guard<std::mutex> lock(FLock);
    // The cells are computed under the lock, so a worker event arriving meanwhile goes to the
    // backlog rather than waiting.
    return DrawPicture(FCurrent, ACapacity);
}

TMapDrawing DrawPicture(const TMapPicture& APicture, std::size_t ACapacity) {
    TMapDrawing drawing;
    drawing.Subject = APicture.Subject;
    drawing.FromRun = APicture.FromRun;
    drawing.Running = APicture.Running;
    drawing.RunNumber = APicture.RunNumber;
    drawing.Size = APicture.Run.Map().Size();
    drawing.BlockSize = APicture.Run.BlockSize();
    drawing.Cells = APicture.Run.Cells(ACapacity);
    drawing.Figures = MapFigureLines(APicture);
    drawing.Progress = APicture.Run.Progress();
    return drawing;
}

bool TLiveMap::Finished(const QString& ATarget, TMapPicture& APicture) const {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto it = FFinished.find(ATarget);
    if (it == FFinished.end())
        return false;
    APicture = it->second;
    return true;
}

bool LoadMapPicture(const QString& AMap, TMapPicture& APicture, QString& AError) {
    // The engine reports each span to OnSpan with the vector as its user pointer. The spans are
    // collected first because SpanMap needs the map's size, which is known only from `info` once
    // the read has returned.
    struct TReader {
        static void OnSpan(uint64_t AOffset, uint64_t ALength, uint32_t AStatus, void* AUser) {
            auto* spans = static_cast<std::vector<vorn::mapcells::Span>*>(AUser);
            spans->push_back({AOffset, ALength, AStatus});
        }
    };
    std::vector<vorn::mapcells::Span> spans;
    BrevikMapInfo info{};
    info.cbSize = sizeof info;
    const QByteArray path = QFile::encodeName(AMap);
    const int verdict = BrevikReadMapSpans(path.constData(), &TReader::OnSpan, &spans, &info);
    if (verdict == BREVIK_MAP_REFUSED) {
        AError =
            Format(LoadStr(TStringId::MapCannotShow), {AMap, QString::fromUtf8(info.szReason)});
        return false;
    }
    // A verdict other than refused still counts as missing when neither a size nor any span came
    // back.
    if (info.nSize == 0 && spans.empty()) {
        AError = Format(LoadStr(TStringId::MapNotThere), {AMap});
        return false;
    }
    SpanMap map(info.nSize);
    for (const vorn::mapcells::Span& span : spans)
        map.Mark(span.offset, span.length, span.status);
    // A fresh picture leaves FromRun false and RunNumber 0, so the figures show failed reads and
    // damaged blocks as unknown.
    APicture = TMapPicture{};
    APicture.Subject = AMap;
    APicture.Run = RunFollower(std::move(map));
    return true;
}

QString PassLineText(const BrevikEvent& AProgress) {
    if (AProgress.nKind != BREVIK_EVENT_PROGRESS)
        return {};
    QString line = Format(LoadStr(TStringId::PassLine),
                          {PassName(AProgress.nPass, AProgress.nRound), AProgress.nFailedReads,
                           DurationText(AProgress.nMsSinceGoodRead / 1000),
                           static_cast<double>(AProgress.nRate) / kMiB});
    // Only the header and the copy read at a pace that holds for what is
    // left; the later passes read sector by sector where reads fail.
    const bool steady =
        AProgress.nPass == BREVIK_PASS_HEADER || AProgress.nPass == BREVIK_PASS_COPY;
    // 6 GiB left at 100 MiB/s is 6442450944 / 104857600 = 61 seconds, "1:01". The checks keep out
    // a division by zero and an unsigned wrap when done exceeds total.
    if (steady && AProgress.nRate > 0 && AProgress.nTotal >= AProgress.nDone)
        line += Format(LoadStr(TStringId::PassLineTimeLeft),
                       {DurationText((AProgress.nTotal - AProgress.nDone) / AProgress.nRate)});
    return line;
}

QStringList MapFigureLines(const TMapPicture& APicture) {
    const SpanMap& map = APicture.Run.Map();
    const std::uint64_t unreadable = map.BytesWith(BREVIK_SPAN_BAD_SECTOR);
    const std::uint64_t finished = map.BytesWith(BREVIK_SPAN_FINISHED);
    const std::uint64_t areas = map.AreasWith(BREVIK_SPAN_BAD_SECTOR);
    QStringList lines;
    // The first figure counts unreadable bytes together with finished ones, against the map's
    // size.
    lines << Format(LoadStr(TStringId::MapFigureFinished),
                    {finished + unreadable, APicture.Run.Map().Size()});
    lines << Format(LoadStr(TStringId::MapFigureUnreadable), {unreadable, areas});
    if (APicture.FromRun) {
        lines << Format(LoadStr(TStringId::MapFigureFailedReads),
                        {APicture.Run.Progress().nFailedReads});
        lines << Format(LoadStr(TStringId::MapFigureDamagedBlocks),
                        {static_cast<std::uint64_t>(APicture.Run.Failing().size())});
    } else {
        lines << LoadStr(TStringId::MapFigureFailedReadsUnknown);
        lines << LoadStr(TStringId::MapFigureDamagedBlocksUnknown);
    }
    return lines;
}

QString CellTipText(const CellRange& ARange, std::uint32_t ABlockSize) {
    // A cell's range ends one past its last byte. [4096, 8192) with 4096-byte blocks shows bytes
    // 4096 to 8191 and block 1; [0, 10000) shows blocks 0 to 2. A block size of 0 leaves out the
    // block line.
    QString text = Format(LoadStr(TStringId::MapCellBytes), {ARange.first, ARange.end - 1});
    if (ABlockSize != 0) {
        const std::uint64_t first = ARange.first / ABlockSize, last = (ARange.end - 1) / ABlockSize;
        text += '\n' + (first == last ? Format(LoadStr(TStringId::MapCellBlock), {first})
                                      : Format(LoadStr(TStringId::MapCellBlocks), {first, last}));
    }
    return text;
}

QString StateName(CellState AState) {
    switch (AState) {
    case CellState::Finished:
        return LoadStr(TStringId::MapStateFinished);
    case CellState::NotTried:
        return LoadStr(TStringId::MapStateNotTried);
    case CellState::Waiting:
        return LoadStr(TStringId::MapStateWaiting);
    case CellState::FailsCheck:
        return LoadStr(TStringId::MapStateFailsCheck);
    case CellState::Unreadable:
        return LoadStr(TStringId::MapStateUnreadable);
    }
    return {};
}
