// The search window with the real search on real folders, opened from the
// real main window; boxes answered from a script.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DatafileBuilder.h"
#include "TestSupport.h"
#include "run/MainFrm.h"
#include "search/SearchFrm.h"
#include "widgets/DragEdit.h"
#include "widgets/QtFileDialogs.h"

using namespace testsupport;

namespace {

// A folder with `AFolders` subfolders, each holding one datafile and one
// other file.
void MakeTree(const TempDir& ADir, int AFolders) {
    for (int i = 0; i < AFolders; ++i) {
        const std::string sub = ADir.makeDir("d" + std::to_string(i));
        writeFile(sub + "/users0" + std::to_string(i) + ".dbf", patternBytes(100, i));
        writeFile(sub + "/notes.txt", patternBytes(10, i));
    }
}

TEST(SearchFormTest, ResultsStayBetweenOpeningsAndOneRowBecomesTheSource) {
    TempDir dir;
    MakeTree(dir, 3);
    TScriptedMessage box;
    // One scripted answer is queued, and the completion box takes it; any further box would find
    // no answer left.
    box.Answer(TModalResult::mrOk); // "Search is completed. 3 file(s) found."
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    // The search window is not built by the test but reached through the main form's FSearchForm
    // member, so both tests of the Recovery and Batch openings act on the same window and its kept
    // rows.
    TMainForm form(TFormServices{&box, &dialogs, &shell, nullptr});
    TSearchForm& search = *form.FSearchForm;
    search.cmbDirectory->setEditText(QString::fromStdString(dir.path()));

    // A zero timer fires only when an event loop runs, which is while the opening call below has
    // the window open, so the lambda clicks the window's buttons from inside that opening.
    QTimer::singleShot(0, &search, [&] {
        search.btnSearchClick();
        // Three rows, one per subfolder: each notes.txt is left out and only the users0N.dbf files
        // are listed.
        EXPECT_EQ(search.fl->topLevelItemCount(), 3);
        EXPECT_TRUE(search.btnSelectAll->isHidden()) << "single selection from the Recovery tab";
        // Row 1 rather than row 0 is picked, so the source check below proves the selected row is
        // taken and not simply the first.
        search.fl->topLevelItem(1)->setSelected(true);
        search.btnAddSelectedClick();
    });
    // The call returns only after the queued lambda has clicked Add Selected and the window has
    // closed.
    form.btnSrcSearchClick();

    // value(0) yields an empty entry when nothing was asked, so a missing box fails the comparison
    // instead of indexing past the end.
    const QStringList asked = {box.Asked().value(0).text};
    EXPECT_EQ(asked, QStringList({"Search is completed. 3 file(s) found."}));
    const QTreeWidgetItem* row = search.fl->topLevelItem(1);
    // Column 1 holds the folder and column 0 the file name; joined with '/' they give the full
    // path written into the source field.
    const QString chosen = row->text(1) + '/' + row->text(0);
    EXPECT_EQ(form.txtSrcFile->text(), chosen);
    EXPECT_TRUE(chosen.endsWith(".dbf"));

    // Opened again from the Batch tab: the rows are still there; Close adds nothing.
    int rowsWhenReopened = -1;
    // The row count is taken as soon as the window is shown again, before any new search, so it
    // measures what the window kept from the first opening.
    QTimer::singleShot(0, &search, [&] {
        rowsWhenReopened = search.fl->topLevelItemCount();
        search.btnCloseClick();
    });
    form.btnSearchFilesClick();
    EXPECT_EQ(rowsWhenReopened, 3);
    // Close on the Batch opening must leave the batch list empty even though the rows are still
    // present.
    EXPECT_EQ(form.BatchList().Count(), 0);
}

TEST(SearchFormTest, ClosingDuringASearchAnsweredNoLetsItFinish) {
    TempDir dir;
    // Twenty subfolders give the search many directory changes, so a close request can arrive
    // while it is still running.
    MakeTree(dir, 20);
    TScriptedMessage box;
    // The answers are used in order: No goes to the close question raised mid-search, Ok to the
    // completion box afterwards.
    box.Answer(TModalResult::mrNo); // the close question
    box.Answer(TModalResult::mrOk); // the completed box
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    TSearchForm search(box, dialogs, shell, QString());
    search.cmbDirectory->setEditText(QString::fromStdString(dir.path()));
    search.show();
    bool posted = false;
    // The `posted` flag makes only the first directory change queue a close; later changes do
    // nothing, so the close question is asked once.
    QObject::connect(search.lf, &TFileSearch::OnDirChange, &search, [&] {
        if (!posted) {
            posted = true;
            // The close is queued rather than called here, so it runs from the event loop the
            // running search keeps turning, as a user's click would.
            QTimer::singleShot(0, &search, [&] { search.close(); });
        }
    });

    // The call returns only when the search has ended, which it reaches here because the close
    // question was answered No.
    search.btnSearchClick();

    ASSERT_EQ(box.Asked().size(), 2);
    EXPECT_EQ(box.Asked()[0].text, "Cancel the current search and close the search window?");
    EXPECT_EQ(box.Asked()[1].text, "Search is completed. 20 file(s) found.");
    // Answering No keeps the window open and lets the search run to the end with all 20 rows.
    EXPECT_TRUE(search.isVisible());
    EXPECT_EQ(search.fl->topLevelItemCount(), 20);
}

TEST(SearchFormTest, TwoFoldersAndSizeBoundsComeFromTheCriteria) {
    TempDir dir;
    const std::string a = dir.makeDir("a");
    const std::string b = dir.makeDir("b");
    // 10240 bytes is exactly 10 units of 1024 and 10241 is one byte over; the count of 2 below
    // fits bounds of 10 to 10 that include their ends, leaving out two.dbf.
    writeFile(a + "/one.dbf", patternBytes(10240, 1));
    writeFile(b + "/two.dbf", patternBytes(10241, 2));
    writeFile(b + "/three.dbf", patternBytes(10240, 3));
    TScriptedMessage box;
    // Two answers: one for the completion box of the first search, one for the error box of the
    // second.
    box.Answer(TModalResult::mrOk);
    box.Answer(TModalResult::mrOk);
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    TSearchForm search(box, dialogs, shell, QString());
    // The look-in text has a leading space and an empty part between the two semicolons, yet files
    // from both folders are found.
    search.cmbDirectory->setEditText(QString::fromStdString(" " + a + " ;; " + b));
    search.gbFileSize->setChecked(true);
    search.chkFileMinSize->setChecked(true);
    search.chkFileMaxSize->setChecked(true);
    search.txtMinSize->setValue(10);
    search.txtMaxSize->setValue(10);

    search.btnSearchClick();
    EXPECT_EQ(box.Asked().value(0).text, "Search is completed. 2 file(s) found.");

    // A minimum of 11 above a maximum of 10 is refused before any search starts.
    search.txtMinSize->setValue(11);
    search.btnSearchClick();
    EXPECT_EQ(box.Asked().value(1).text,
              "For file size, at least value must be less than or equal to at most value! "
              "Please correct the values!");
    // The rows of the first search stay, which shows the refused click cleared nothing.
    EXPECT_EQ(search.fl->topLevelItemCount(), 2) << "no search started";
}

// Names that differ only in letter case are two files on Linux: both are
// listed, and both reach the batch list.
TEST(SearchFormTest, NamesDifferingInLetterCaseAreTwoRows) {
    TempDir dir;
    // The two names differ only in letter case and hold different bytes, so they are separate
    // files.
    writeFile(dir / "users01.dbf", patternBytes(100, 1));
    writeFile(dir / "USERS01.dbf", patternBytes(100, 2));
    TScriptedMessage box;
    box.Answer(TModalResult::mrOk); // "Search is completed. 2 file(s) found."
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    TMainForm form(TFormServices{&box, &dialogs, &shell, nullptr});
    TSearchForm& search = *form.FSearchForm;
    search.cmbDirectory->setEditText(QString::fromStdString(dir.path()));

    // All rows are selected and added in one opening; only the Batch tab opening is used, since it
    // allows more than one selected row.
    QTimer::singleShot(0, &search, [&] {
        search.btnSearchClick();
        search.btnSelectAllClick();
        search.btnAddSelectedClick();
    });
    form.btnSearchFilesClick();

    // The label reports two files, so neither name hid the other.
    EXPECT_EQ(search.labProgress->text(), "2 file(s) found");
    QStringList listed;
    for (int i = 0; i < form.BatchList().Count(); ++i)
        listed.append(form.BatchList().Source(i));
    // Sorting makes the check independent of the order in which the search listed the rows.
    listed.sort();
    EXPECT_EQ(listed, QStringList({QString::fromStdString(dir / "USERS01.dbf"),
                                   QString::fromStdString(dir / "users01.dbf")}));
    // Only the completion box appears; adding the rows raises no question.
    EXPECT_EQ(box.Asked().size(), 1);
}

// Rows selected in an opening from the Batch tab are not taken over by an
// opening from the Recovery tab, where only one row can be selected.
TEST(SearchFormTest, OpeningForASingleFileStartsWithNoRowSelected) {
    TempDir dir;
    MakeTree(dir, 3);
    TScriptedMessage box;
    box.Answer(TModalResult::mrOk); // "Search is completed. 3 file(s) found."
    // The second answer is for the warning raised when Add Selected is clicked with no row
    // selected.
    box.Answer(TModalResult::mrOk); // "Please select the file(s) ..."
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    TMainForm form(TFormServices{&box, &dialogs, &shell, nullptr});
    TSearchForm& search = *form.FSearchForm;
    search.cmbDirectory->setEditText(QString::fromStdString(dir.path()));
    QTimer::singleShot(0, &search, [&] {
        search.btnSearchClick();
        // Rows 0 and 2 are selected in the Batch tab opening and then left with Close.
        search.fl->topLevelItem(0)->setSelected(true);
        search.fl->topLevelItem(2)->setSelected(true);
        search.btnCloseClick();
    });
    form.btnSearchFilesClick();
    // The two selections are still held after Close, so the zero count below shows the Recovery
    // opening dropped them.
    ASSERT_EQ(search.SelectedFiles().size(), 2);

    int selectedWhenOpened = -1;
    QTimer::singleShot(0, &search, [&] {
        selectedWhenOpened = static_cast<int>(search.fl->selectedItems().size());
        // With no row selected, Add Selected only warns and fills nothing.
        search.btnAddSelectedClick();
        search.btnCloseClick();
    });
    form.btnSrcSearchClick();

    EXPECT_EQ(selectedWhenOpened, 0);
    ASSERT_EQ(box.Asked().size(), 2);
    EXPECT_EQ(box.Asked()[1].text,
              "Please select the file(s) to be recovered from the search results!");
    // The Recovery tab source field stays empty because no row was taken.
    EXPECT_TRUE(form.txtSrcFile->text().isEmpty());
}

// The folder browser opens in the folder typed into the look-in box when
// that folder exists, and with no start folder otherwise.
TEST(SearchFormTest, FolderBrowserStartsInTheTypedFolder) {
    TempDir dir;
    const std::string typed = dir.makeDir("typed");
    const std::string chosen = dir.makeDir("chosen");
    TScriptedMessage box;
    // Real Qt file dialogs are used here so that a QFileDialog is actually shown and can be
    // inspected.
    TQtFileDialogs dialogs(nullptr);
    TScriptedShell shell;
    TSearchForm search(box, dialogs, shell, QString());
    const struct {
        QString typed;
        QString expectedStart; // empty: the dialog's own choice
    } cases[] = {
        {QString::fromStdString(typed), QString::fromStdString(typed)},
        {QString::fromStdString(dir / "missing"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search.cmbDirectory->setEditText(c.typed);
        QString shownAt;
        QTimer::singleShot(0, &search, [&] {
            // The folder browser is the active modal widget while the queued lambda runs inside
            // its own event loop.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownAt = dialog->directory().absolutePath();
            // The dialog is moved to `chosen` and that folder is selected before the accept button
            // is clicked, so the browser returns `chosen`.
            dialog->setDirectory(QString::fromStdString(chosen));
            dialog->selectFile(QString::fromStdString(chosen));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            // The button with the accept role is clicked, as a user pressing the dialog's confirm
            // button would.
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    button->click();
        });
        search.btnSelectDirClick();
        // For a missing folder the dialog's own start folder is not fixed, so the check only
        // proves it is not the folder typed before.
        if (!c.expectedStart.isEmpty())
            EXPECT_EQ(shownAt, c.expectedStart);
        else
            EXPECT_NE(shownAt, QString::fromStdString(typed));
        // In both cases the chosen folder is written back into the look-in box.
        EXPECT_EQ(search.cmbDirectory->currentText(), QString::fromStdString(chosen));
    }
}

} // namespace

// Datafiles by contents: names do not count, and the rows show each file's
// database and tablespace in two columns that only such a search shows.
TEST(SearchFormTest, DatafilesByContentsShowTheirDatabaseAndTablespace) {
    TempDir dir;
    // Datafile contents under a name with no datafile extension, so only a search by contents can
    // find it.
    writeFile(dir / "users.bak", datafile::BuildNamed("PROD", "USERS"));
    // A datafile whose database and tablespace names are both empty.
    writeFile(dir / "blank", datafile::BuildNamed("", ""));
    // Pattern bytes under a datafile name: it matches by name but not by contents.
    writeFile(dir / "users01.dbf", patternBytes(8192, 1));
    TScriptedMessage box;
    box.Answer(TModalResult::mrOk);
    box.Answer(TModalResult::mrOk);
    TScriptedDialogs dialogs;
    TScriptedShell shell;
    TSearchForm search(box, dialogs, shell, QString());
    search.cmbDirectory->setEditText(QString::fromStdString(dir.path()));
    QTreeWidget& fl = *search.fl;
    // The two extra column headers exist before any search; only their visibility changes.
    EXPECT_EQ(fl.headerItem()->text(TSearchForm::COL_DATABASE), "Database");
    EXPECT_EQ(fl.headerItem()->text(TSearchForm::COL_TABLESPACE), "Tablespace");

    // Checking the contents box disables the file name box, since names do not count in that
    // search.
    search.chkDatafilesByContents->setChecked(true);
    EXPECT_FALSE(search.cmbFileName->isEnabled());
    search.btnSearchClick();
    EXPECT_FALSE(fl.isColumnHidden(TSearchForm::COL_DATABASE));
    EXPECT_FALSE(fl.isColumnHidden(TSearchForm::COL_TABLESPACE));
    QStringList rows;
    for (int i = 0; i < fl.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = fl.topLevelItem(i);
        rows.append(row->text(0) + ' ' + row->text(TSearchForm::COL_DATABASE) + ' ' +
                    row->text(TSearchForm::COL_TABLESPACE));
    }
    rows.sort();
    // Empty names show as "unknown", and users01.dbf is missing because its bytes are not a
    // datafile.
    EXPECT_EQ(rows, QStringList({"blank unknown unknown", "users.bak PROD USERS"}));

    // Unchecking restores the name box; the next search by name hides the two columns again and
    // lists only users01.dbf.
    search.chkDatafilesByContents->setChecked(false);
    EXPECT_TRUE(search.cmbFileName->isEnabled());
    search.btnSearchClick();
    EXPECT_TRUE(fl.isColumnHidden(TSearchForm::COL_DATABASE));
    EXPECT_TRUE(fl.isColumnHidden(TSearchForm::COL_TABLESPACE));
    ASSERT_EQ(fl.topLevelItemCount(), 1);
    EXPECT_EQ(fl.topLevelItem(0)->text(0), "users01.dbf");
}
