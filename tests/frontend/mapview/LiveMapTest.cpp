// The map view's state without widgets: a run followed from its events draws the map it saves;
// a map GNU ddrescue wrote draws the same cells as one this program wrote for the same disk; the
// pass line shows an estimate only where the pass allows one.
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DatafileBuilder.h"
#include "MapCells.h"
#include "TestSupport.h"
#include "mapview/LiveMap.h"
#include "mapview/MapView.h"
#include "run/Halcyx.h"

namespace {

using testsupport::ByteRange;
using testsupport::TempDir;
using vorn::mapcells::CellText;

// Checks the map view's state classes: TLiveMap follows a rescue made through CallRescue while a
// second thread draws it, and its picture must match the map that LoadMapPicture reads back from
// the saved file. TFailingDisk serves one datafile through faultfs, with unreadable sectors and
// one corrupt block, to both this program's rescue and GNU ddrescue, and the two maps must give
// the same cells. Other tests cover map load errors, the cell under a pointer in a TMapGrid and
// its tip text, NextDrawAfter's wait, and PassLineText's pass line. Q turns a std::string into a
// QString for the Qt calls.
QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

std::string missingDdrescue() {
    // The shell's command -v exits nonzero when ddrescue is not on the PATH; an empty result means
    // the test may run.
    if (std::system("command -v ddrescue >/dev/null") != 0)
        return "GNU ddrescue is not installed (package gddrescue)";
    return {};
}

// A datafile of 8 KiB blocks with a corrupt block 300 (read without fault, failing the check)
// served by faultfs with unreadable sectors in blocks 12, 40 and 41, and 700.
class TFailingDisk {
public:
    explicit TFailingDisk(const TempDir& ADir) {
        datafile::Spec spec;
        spec.blocks = 1200;
        spec.formatted = 1000;
        std::vector<std::uint8_t> bytes = datafile::Build(spec);
        // Flipping one byte at offset 4000 of block 300 leaves the block readable but failing the
        // block check.
        bytes[300 * 8192 + 4000] ^= 0xFF;
        testsupport::writeFile(ADir / "backing.dbf", bytes);
        // The mount is made only after the backing file is written, hence the optional and
        // emplace. Faulted bytes: 512 in block 12, the last 512 of block 40 with the first 512 of
        // block 41, and the first 512 of block 700, which makes 2048 bytes in three ranges.
        FMount.emplace(ADir / "mnt",
                       testsupport::FaultFsOptions{ADir / "backing.dbf",
                                                   "users01.dbf",
                                                   {{12 * 8192 + 1024, 12 * 8192 + 1536},
                                                    {40 * 8192 + 7680, 41 * 8192 + 512},
                                                    {700 * 8192, 700 * 8192 + 512}},
                                                   {},
                                                   {}});
    }
    std::string Path() const { return FMount->filePath(); }

private:
    std::optional<testsupport::FaultFsMount> FMount;
};

// The cells of `APicture` at a few grid sizes, one text each.
std::vector<std::string> CellsAtSizes(const TMapPicture& APicture) {
    std::vector<std::string> texts;
    // 64 cells, one cell per block at 1200, and 2376 cells.
    for (const std::size_t cells : {64u, 1200u, 2376u})
        texts.push_back(CellText(APicture.Run.Cells(cells)));
    return texts;
}

TEST(LiveMapTest, ARunFollowedWhileDrawnDrawsTheMapItSavesAndIsKeptByItsTarget) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    TempDir dir;
    const TFailingDisk disk(dir);
    TLiveMap live;
    const QString target = Q(dir / "copy.dbf");
    // Begin names the source and the target; before any event arrives, the picture already reads
    // as running.
    live.Begin(Q(disk.Path()), target);
    EXPECT_TRUE(live.DrawCurrent(64).Running);
    TRescueJob job;
    job.Map = Q(dir / "copy.map");
    job.Live = &live;
    TRescueOutcome outcome;
    const std::u16string source = Q(disk.Path()).toStdU16String(), dest = target.toStdU16String();
    // A window draws the run all the while, so that events also arrive while it holds the state.
    std::atomic<bool> running = true;
    // The flag is atomic because this thread reads it while the main thread clears it.
    std::thread window([&] {
        while (running)
            live.DrawCurrent(2376);
    });
    // The flag is cleared and the thread joined before End, so no drawing overlaps End.
    EXPECT_EQ(CallRescue(source.c_str(), dest.c_str(), job, nullptr, nullptr, outcome), 1);
    running = false;
    window.join();
    live.End();

    TMapPicture followed;
    ASSERT_TRUE(live.Finished(target, followed));
    EXPECT_FALSE(followed.Running);
    // Finished answers only for the target the run began with, and asking with a wrong target does
    // not discard the picture: asking again still succeeds.
    EXPECT_FALSE(live.Finished(Q(dir / "other.dbf"), followed));
    ASSERT_TRUE(live.Finished(target, followed));
    TMapPicture saved;
    QString error;
    ASSERT_TRUE(LoadMapPicture(job.Map, saved, error)) << error.toStdString();
    // The spans followed from events equal those read back from the saved map file.
    EXPECT_EQ(followed.Run.Map().Spans(), saved.Run.Map().Spans());
    // One cell a block: the bad sectors and the corrupt block where they are.
    const std::string cells = CellText(followed.Run.Cells(1200));
    EXPECT_EQ(cells[12], '-');
    EXPECT_EQ(cells[40], '-');
    EXPECT_EQ(cells[41], '-');
    EXPECT_EQ(cells[700], '-');
    EXPECT_EQ(cells[300], 'x');
    // The other 1195 cells are all finished.
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '+'), 1200 - 5) << cells;
    EXPECT_EQ(followed.Run.BlockSize(), 8192u);
    const QStringList figures = MapFigureLines(followed);
    EXPECT_EQ(figures.size(), 4);
    // Five damaged blocks: 12, 40, 41 and 700 are unreadable, and 300 fails the check.
    EXPECT_TRUE(figures.contains("Damaged blocks: 5")) << figures.join('|').toStdString();
    EXPECT_TRUE(figures.contains("Unreadable: 2,048 bytes in 3 areas"))
        << figures.join('|').toStdString();
}

TEST(LiveMapTest, AMapGnuDdrescueWroteDrawsTheCellsOfOneThisProgramWrote) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    SKIP_IF_MISSING(missingDdrescue());
    TempDir dir;
    const TFailingDisk disk(dir);
    // ddrescue -q copies the same faulted source to peer.dbf and writes peer.map; each path is
    // single-quoted for the shell.
    const std::string command = "ddrescue -q '" + disk.Path() + "' '" + (dir / "peer.dbf") + "' '" +
                                (dir / "peer.map") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TRescueJob job;
    job.Map = Q(dir / "own.map");
    TRescueOutcome outcome;
    const std::u16string source = Q(disk.Path()).toStdU16String(),
                         dest = Q(dir / "own.dbf").toStdU16String();
    ASSERT_EQ(CallRescue(source.c_str(), dest.c_str(), job, nullptr, nullptr, outcome), 1);

    TMapPicture peer, own;
    QString error;
    ASSERT_TRUE(LoadMapPicture(Q(dir / "peer.map"), peer, error)) << error.toStdString();
    ASSERT_TRUE(LoadMapPicture(job.Map, own, error)) << error.toStdString();
    // The two pictures are compared at each of the three grid sizes in CellsAtSizes.
    EXPECT_EQ(CellsAtSizes(peer), CellsAtSizes(own));
    EXPECT_EQ(CellText(peer.Run.Cells(1200))[700], '-');
    // Neither map knows the block check: the figures say so.
    EXPECT_TRUE(MapFigureLines(peer).contains("Damaged blocks: not kept in a map file"));
}

TEST(LiveMapTest, AMapThatCannotBeShownSaysWhy) {
    TempDir dir;
    // A map file holding only an x line is the malformed case.
    testsupport::writeFile(dir / "bad.map", std::vector<std::uint8_t>{'x', '\n'});
    const struct {
        const char* name;
        std::string map;
        const char* error;
    } cases[] = {
        {"missing", dir / "none.map", "There is no map at "},
        {"malformed", dir / "bad.map", "cannot be shown: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMapPicture picture;
        QString error;
        // Each failure text gives both the reason and the map's path.
        EXPECT_FALSE(LoadMapPicture(Q(c.map), picture, error));
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        EXPECT_TRUE(error.contains(Q(c.map))) << error.toStdString();
    }
}

TEST(LiveMapTest, PointingAtACellShowsItsBytesAndItsBlocks) {
    // A 1 MiB file in a grid of 768 x 384 pixels: 64 x 32 cells of 512 bytes, 12 pixels a side.
    vorn::mapcells::SpanMap map(1 << 20);
    // Marks the first 512 KiB finished: the first 1024 cells read '+' and the other 1024 stay '?'.
    map.Mark(0, 1 << 19, BREVIK_SPAN_FINISHED);
    TMapPicture picture;
    picture.Subject = "users01.dbf";
    picture.Run = vorn::mapcells::RunFollower(std::move(map));
    TMapGrid grid;
    grid.resize(768, 384);
    grid.show();
    // 768 / 12 = 64 columns and 384 / 12 = 32 rows give 2048 cells.
    ASSERT_EQ(grid.Capacity(), 2048u);
    grid.SetDrawing(DrawPicture(picture, grid.Capacity()));
    EXPECT_EQ(CellText(grid.Cells()), std::string(1024, '+') + std::string(1024, '?'));
    const struct {
        QPoint at;
        const char* tip;
    } cases[] = {
        {{6, 6}, "Bytes 0 to 511"},
        {{12 * 7 + 6, 12 * 4 + 6}, "Bytes 134,656 to 135,167"},
        {{800, 6}, ""}, // past the last column of cells
    };
    // Pixel (90, 54) lies in column 7, row 4, which is cell 4 × 64 + 7 = 263; its bytes start at
    // 263 × 512 = 134,656. At x = 800, past the 768 pixels, CellAt is negative and no tip is
    // expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        EXPECT_EQ(grid.CellAt(c.at) < 0, *c.tip == '\0');
        if (grid.CellAt(c.at) >= 0) {
            // A block size of 0 leaves only the byte line in the tip.
            EXPECT_EQ(CellTipText(vorn::mapcells::CellLayout(1 << 20, 2048)
                                      .Range(static_cast<std::size_t>(grid.CellAt(c.at))),
                                  0)
                          .toStdString(),
                      c.tip);
        }
    }
    const vorn::mapcells::CellRange cell{606208, 622592};
    // Range ends are exclusive: 606,208 / 8192 = 74 and 622,592 / 8192 = 76, which gives blocks 74
    // to 75. A range of one block names that block alone.
    EXPECT_EQ(CellTipText(cell, 8192).toStdString(), "Bytes 606,208 to 622,591\nBlocks 74 to 75");
    EXPECT_EQ(CellTipText({8192, 16384}, 8192).toStdString(), "Bytes 8,192 to 16,383\nBlock 1");
}

TEST(LiveMapTest, DrawingsOfALargeMapComeLessOften) {
    using namespace std::chrono;
    const struct {
        microseconds drawing;
        milliseconds wait;
    } cases[] = {
        {microseconds(0), milliseconds(250)},
        {microseconds(4000), milliseconds(250)},
        {microseconds(10000), milliseconds(500)},
        {microseconds(40010), milliseconds(2001)},
    };
    // The expected waits fit fifty times the drawing time, rounded up to whole milliseconds, with
    // 250 ms at least. 4 ms gives 200, raised to 250; 10 ms gives 500; 40.01 ms gives 2000.5,
    // rounded up to 2001.
    for (const auto& c : cases)
        EXPECT_EQ(NextDrawAfter(c.drawing), c.wait) << c.drawing.count() << " us";
}

TEST(LiveMapTest, ThePassLineEstimatesTheTimeLeftOnlyWhereThePassAllowsIt) {
    const struct {
        uint32_t pass;
        uint32_t round;
        const char* line;
    } cases[] = {
        {BREVIK_PASS_HEADER, 1,
         "Pass: header    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 MiB/s    "
         "Time left: 0:50"},
        {BREVIK_PASS_COPY, 2,
         "Pass: copy, round 2    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 "
         "MiB/s    Time left: 0:50"},
        {BREVIK_PASS_TRIM, 1,
         "Pass: trimming    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 MiB/s"},
        {BREVIK_PASS_SCRAPE, 1,
         "Pass: scraping    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 MiB/s"},
        {BREVIK_PASS_RETRY, 3,
         "Pass: retry, round 3    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 "
         "MiB/s"},
        {BREVIK_PASS_LOST_BLOCKS, 1,
         "Pass: lost blocks    Failed reads: 1,234    Last good read: 1:05 ago    Rate: 2.0 MiB/s"},
    };
    // Every pass uses the same figures: 100 MiB of 200 MiB left at 2 MiB/s gives 0:50, and 65,400
    // ms since a good read shows as 1:05. Only the header and copy lines carry the estimate, and
    // the round number appears here for copy and retry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BrevikEvent progress{};
        progress.nKind = BREVIK_EVENT_PROGRESS;
        progress.nPass = c.pass;
        progress.nRound = c.round;
        progress.nTotal = 200u << 20;
        progress.nDone = 100u << 20;
        progress.nRate = 2u << 20;
        progress.nFailedReads = 1234;
        progress.nMsSinceGoodRead = 65400;
        EXPECT_EQ(PassLineText(progress).toStdString(), c.line);
    }
    // No estimate before anything was read at a measurable rate; no line before the first event.
    BrevikEvent start{};
    start.nKind = BREVIK_EVENT_PROGRESS;
    start.nPass = BREVIK_PASS_COPY;
    start.nRound = 1;
    start.nTotal = 1000;
    EXPECT_FALSE(PassLineText(start).contains("Time left"));
    // A default event, never set to the progress kind, gives an empty line.
    EXPECT_TRUE(PassLineText(BrevikEvent{}).isEmpty());
}

} // namespace
