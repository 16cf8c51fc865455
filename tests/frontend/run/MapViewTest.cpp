// The Map View tab of the real main window after a batch run with the real engine: a
// double-click on a batch row shows that file's final map, and Open Map shows the map a run kept
// beside its output.
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "DatafileBuilder.h"
#include "RunTestUtil.h"
#include "mapview/MapView.h"

using namespace runtest;
using vorn::mapcells::CellState;

namespace {

// The fixture gives each test a scratch folder, its own XDG_CONFIG_HOME and scripted boxes,
// dialogs and shell.
class MapViewTest : public TFormTest {
protected:
    // Counts the map grid's cells in AState over the whole grid, not only the visible part.
    static int Count(const TMainForm& AForm, CellState AState) {
        const auto& cells = AForm.palMapTab->Grid->Cells();
        return static_cast<int>(std::count(cells.begin(), cells.end(), AState));
    }
    // The single click selects the row at its visual centre before the double click. The form must
    // be shown, or visualRect gives no usable point.
    static void DoubleClickRow(TMainForm& AForm, int ARow) {
        const QModelIndex row = AForm.FileList->model()->index(ARow, 0);
        const QPoint at = AForm.FileList->visualRect(row).center();
        QTest::mouseClick(AForm.FileList->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(AForm.FileList->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(MapViewTest, ABatchRowShowsItsFileAndAKeptMapOpens) {
    SKIP_IF_MISSING(missingFuse());
    datafile::Spec spec;
    // The spec has 1200 blocks, of which 1100 are formatted. The same bytes back both files, so
    // only the fault mount makes them differ.
    spec.blocks = 1200;
    spec.formatted = 1100;
    const std::vector<std::uint8_t> bytes = datafile::Build(spec);
    writeFile(FDir / "backing.dbf", bytes);
    // Unreadable sectors in block 12 and across blocks 40 and 41.
    const FaultFsMount mount(FDir / "ff",
                             {FDir / "backing.dbf",
                              "users01.dbf",
                              {{12 * 8192, 12 * 8192 + 512}, {41 * 8192 - 512, 41 * 8192 + 512}},
                              {},
                              {}});
    const std::string run = FDir.makeDir("run");
    // The run folder links to the faulty file, so the batch row and the map subject name
    // users01.dbf under run rather than inside the mount.
    ASSERT_TRUE(QFile::link(Q(mount.filePath()), Q(run + "/users01.dbf")));
    writeFile(run + "/users02.dbf", bytes);

    TMainForm form(Services());
    form.show();
    // The files are added and run from tab 2. A double-click on a row moves to tab 5, as FMainTab
    // shows below.
    form.MainTabChange(2);
    form.AddFileToList(Q(run + "/users01.dbf"));
    form.AddFileToList(Q(run + "/users02.dbf"));
    // Only the closing summary box is answered; the targets do not exist yet, so no warning is
    // asked.
    Box.Answer(TModalResult::mrOk); // the summary
    form.btnRepairFiles->click();
    // The faults cover one range inside block 12 and one range that straddles the boundary of
    // blocks 40 and 41, hence three damaged blocks. The healthy copy has none.
    ASSERT_EQ(form.BatchList().Text(0, TBatchList::colDamagedBlocks), "3");
    ASSERT_EQ(form.BatchList().Text(1, TBatchList::colDamagedBlocks), "0");

    DoubleClickRow(form, 0);
    EXPECT_EQ(form.FMainTab, 5);
    EXPECT_TRUE(form.palMapTab->isVisible());
    EXPECT_EQ(Std(form.palMapTab->labSubject->text()), "Source: " + run + "/users01.dbf");
    EXPECT_GT(Count(form, CellState::Unreadable), 0);
    // No cell is left untried: the map shown is the file's final one.
    EXPECT_EQ(Count(form, CellState::NotTried), 0);
    EXPECT_TRUE(form.palMapTab->labFigures->text().contains("Damaged blocks: 3"))
        << Std(form.palMapTab->labFigures->text());

    form.MainTabChange(2);
    DoubleClickRow(form, 1);
    EXPECT_EQ(form.FMainTab, 5);
    EXPECT_EQ(Std(form.palMapTab->labSubject->text()), "Source: " + run + "/users02.dbf");
    // For the healthy file, every cell of the grid is Finished.
    EXPECT_EQ(Count(form, CellState::Finished),
              static_cast<int>(form.palMapTab->Grid->Cells().size()));

    // The damaged file's map was kept beside its output, the healthy one's removed.
    const QString map = Q(run + "/users01_recovered.dbf.map");
    ASSERT_TRUE(QFileInfo::exists(map));
    // The scripted open dialog returns the kept map path, so Open Map reads that file.
    Dialogs.OpenAnswers = {{true, {map}, 1}};
    form.palMapTab->btnOpenMap->click();
    EXPECT_EQ(Std(form.palMapTab->labSubject->text()), "Map file: " + Std(map));
    EXPECT_GT(Count(form, CellState::Unreadable), 0);
    EXPECT_TRUE(form.palMapTab->labFigures->text().contains("not kept in a map file"));
    // The whole test asks only one box, the summary, which counts both files, the damaged one
    // included, as recovered.
    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList{Information("2 file(s) recovered successfully")}));
}

} // namespace
