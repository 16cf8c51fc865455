// What the map view shows of a rescue, without widgets: the state of one
// run as the engine's events tell it while the worker runs, a run's final
// state kept by its target, or a map file read from disk; and the texts the
// view and the pass line say about it.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Brevik.h"
#include "MapCells.h"

// How often, at most, the view draws a run it follows anew.
constexpr int MAP_REDRAW_MS = 250;
// The view waits at least this many times as long as its last drawing took
// before it draws again, so that drawing a map of many areas takes no more
// than this share of a core from the copy.
constexpr int MAP_DRAW_SHARE = 50;

// How long the view waits before it draws a run again, after a drawing that
// took `ALastDrawing`.
std::chrono::milliseconds NextDrawAfter(std::chrono::steady_clock::duration ALastDrawing);

// One rescue as the view draws it.
struct TMapPicture {
    // The file drawn: the source of a run, or the map file opened.
    QString Subject;
    // Whether the figures are a run's (failed reads, damaged blocks) or only
    // a map file's.
    bool FromRun = false;
    // Whether the run is still going: the pass line and the view follow it.
    bool Running = false;
    // Counts the runs since the program started; 0 for a map file.
    std::uint64_t RunNumber = 0;
    vorn::mapcells::RunFollower Run;
};

// What the view draws of a picture for a grid of at most `ACapacity`
// cells: computed from the picture at once, so that a run in progress is
// held only as long as its cells take to compute, whatever the size of its
// map.
struct TMapDrawing {
    QString Subject;
    bool FromRun = false;
    bool Running = false;
    std::uint64_t RunNumber = 0;
    std::uint64_t Size = 0;
    std::uint32_t BlockSize = 0;
    std::vector<vorn::mapcells::CellState> Cells;
    QStringList Figures; // MapFigureLines
    BrevikEvent Progress{};
};

// The drawing of `APicture` in at most `ACapacity` cells.
TMapDrawing DrawPicture(const TMapPicture& APicture, std::size_t ACapacity);

// The state of the run in progress, fed by the worker's engine events and
// read by the window's thread; and the final states of the runs since the
// program started, by target, so that a batch row can show its file again.
// The worker never waits for the window: while the window holds the state
// to draw it, the events the worker hears wait in a backlog of the worker's
// own and are applied with the next event that finds the state free.
class TLiveMap {
public:
    // A run of `ASource` into `ATarget` begins: the view shows it from now.
    // On the window's thread, before the worker starts.
    void Begin(const QString& ASource, const QString& ATarget);
    // One engine event of the run begun last; on the worker's thread only.
    void Hear(const BrevikEvent& AEvent);
    // The run ended: its backlog is applied and its final state kept for its
    // target. After the worker has ended.
    void End();

    // Counts the changes the view draws: a new run, a progress event, the end.
    std::uint64_t Generation() const;
    // The run in progress, or the last one, drawn in at most `ACapacity`
    // cells.
    TMapDrawing DrawCurrent(std::size_t ACapacity) const;
    // The final state of the last run into `ATarget`; false when there was
    // none since the program started.
    bool Finished(const QString& ATarget, TMapPicture& APicture) const;

private:
    // An event kept past its callback: the block it points to copied.
    struct TKeptEvent {
        BrevikEvent Event;
        BrevikFailingBlock Block;
    };
    void Apply(const BrevikEvent& AEvent);
    void ApplyBacklog();

    mutable std::mutex FLock;
    // The worker's, outside the lock: events heard while the window drew.
    std::vector<TKeptEvent> FBacklog;
    TMapPicture FCurrent;
    QString FTarget;
    std::uint64_t FGeneration = 0;
    std::uint64_t FRuns = 0;
    std::map<QString, TMapPicture> FFinished;
};

// Reads the map file at `AMap` (this program's or GNU ddrescue's) into
// `APicture`; false with the engine's reason in `AError` when it is refused
// or missing.
bool LoadMapPicture(const QString& AMap, TMapPicture& APicture, QString& AError);

// The line under the progress bar for the run's last progress event: the
// pass, the failed reads, the time since the last good read, the rate and,
// in the passes that read at a steady pace (the header and the copy), the
// time left at that rate. Empty before the first progress event.
QString PassLineText(const BrevikEvent& AProgress);

// The figures beside the grid: bytes finished, unreadable, failed reads and
// damaged blocks, one a line.
QStringList MapFigureLines(const TMapPicture& APicture);

// What pointing at the cell covering `ARange` says: its byte range and, once
// the block size is known, its block numbers.
QString CellTipText(const vorn::mapcells::CellRange& ARange, std::uint32_t ABlockSize);

// The legend's text for each cell state, in the order of CellState.
QString StateName(vorn::mapcells::CellState AState);
