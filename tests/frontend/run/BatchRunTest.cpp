// The Batch tab of the real main window: adding files to the list, taking
// them out again, and the batch run with its warnings and their to-all
// answers, its Cancel and Stop, the row statuses and the summary, with the
// real engine on real files.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include "RunTestUtil.h"

using namespace runtest;

namespace {

// Drives the real TMainForm's Batch tab against the engine on files in a temporary folder, with
// file dialogs and message boxes scripted through the fixture's Dialogs and Box or a per-case
// TScriptedMessage. Each test queues the answers the boxes should get, adds sources with
// AddFileToList or the Add Files dialog, and clicks the batch button through Start, which returns
// when the run is over. It then compares the boxes shown, the row statuses, the files written and
// the idle state of the window. Ask, Summary and NotFound build the expected box texts. Rows are
// read from BatchList's columns 0 (source), 1 (target) and 2 (status).
const QString kNotRecovered("Not Recovered");
const QString kSuccessful("Successful");
const QString kFailed("Failed");
const QString kAborted("Aborted");
const QString kAnalyzing("Analyzing the source file ...");

// A warning as the batch run asks it: with answers that may cover later rows.
QString Ask(const QString& AText) {
    // The button list includes NoToAll and YesToAll, so one answer can cover later rows; tests
    // queue TModalResult values that match these buttons.
    return "confirmation|Yes,No,Cancel,NoToAll,YesToAll|" + AText;
}
QString Summary(int ARecovered) {
    return Information(QString::number(ARecovered) + " file(s) recovered successfully");
}
// The engine's box for a source that is not there, named as it was passed.
QString NotFound(const QString& ASource) {
    // Names the source exactly as the row holds it, so a relative row gives a relative path in the
    // text.
    return Information("Error 1: Cannot open the file to be repaired. " + ASource +
                       " was not found.");
}
QString NotFound(const std::string& ASource) {
    return NotFound(Q(ASource));
}

// The default target of `ASource`: "_recovered" before the extension.
std::string Recovered(const std::string& ASource) {
    // Splits at the last dot, so "/d/a.dbf" gives "/d/a_recovered.dbf" and an upper-case extension
    // keeps its case.
    const std::size_t dot = ASource.rfind('.');
    return ASource.substr(0, dot) + "_recovered" + ASource.substr(dot);
}

// Each named control as "name: enabled", "name: disabled" or "name: missing".
QStringList States(const QWidget& AForm, const QStringList& ANames) {
    QStringList out;
    for (const QString& name : ANames) {
        // findChild searches by object name, so a renamed control shows as "missing" instead of
        // failing to build.
        const QWidget* control = AForm.findChild<QWidget*>(name);
        out.append(name + ": " +
                   (!control               ? "missing"
                    : control->isEnabled() ? "enabled"
                                           : "disabled"));
    }
    return out;
}
// The expected counterpart of States: the same state for every name.
QStringList All(const QStringList& ANames, const QString& AState) {
    QStringList out;
    for (const QString& name : ANames)
        out.append(name + ": " + AState);
    return out;
}

// During a run the list controls go disabled while the run controls stay enabled, as the summary
// snapshot checks.
const QStringList kListControls = {"FileList",       "btnAddFiles",  "btnSearchFiles",
                                   "btnRemoveFiles", "btnRemoveAll", "txtSrcFile"};
const QStringList kRunControls = {"btnRepairFiles", "btnRepairTab", "btnBatchRepairTab",
                                  "btnOptionsTab"};

class BatchRunTest : public TFormTest {
protected:
    static QStringList Column(const TMainForm& AForm, int AColumn) {
        QStringList out;
        // Reads one column of every row, in row order, through BatchList's Text.
        for (int i = 0; i < AForm.BatchList().Count(); ++i)
            out.append(AForm.BatchList().Text(i, static_cast<TBatchList::TColumn>(AColumn)));
        return out;
    }
    static QStringList Statuses(const TMainForm& AForm) { return Column(AForm, 2); }

    static void Add(TMainForm& AForm, const QStringList& AFiles) {
        for (const QString& file : AFiles)
            AForm.AddFileToList(file);
    }

    // Clicks the batch start button and returns once the run is over.
    static void Start(TMainForm& AForm) {
        // A fatal failure here returns only from Start; the caller goes on and fails on its own
        // expectations.
        ASSERT_TRUE(AForm.btnRepairFiles->isEnabled());
        // The stop test's zero-interval timer fires during this click, so the run lets events
        // through while it works.
        AForm.btnRepairFiles->click();
    }

    // The window is back to idle: start caption and skin, an empty log, the
    // list and its buttons enabled.
    static void ExpectIdle(const TMainForm& AForm) {
        EXPECT_FALSE(AForm.RunState().FRepairing);
        EXPECT_FALSE(AForm.RunState().FStopRequested);
        // The caption and the skin return to their start values after every run.
        EXPECT_EQ(Std(AForm.btnRepairFiles->text()), "&Start Recovery");
        EXPECT_EQ(Std(AForm.btnRepairFiles->property("skinElement").toString()), "startbutton");
        EXPECT_TRUE(LogLines(AForm).isEmpty()) << testing::PrintToString(Std(LogLines(AForm)));
        EXPECT_EQ(Std(States(AForm, kListControls + kRunControls)),
                  Std(All(kListControls + kRunControls, "enabled")));
    }

    // A small source whose copy is WithMagic(Bytes(ASeed)).
    static std::vector<std::uint8_t> Bytes(int ASeed) {
        // The length 5000 + seed differs from source to source; each copy is expected to equal
        // WithMagic of these bytes.
        return patternBytes(5000 + static_cast<std::size_t>(ASeed), static_cast<uint64_t>(ASeed));
    }
    static void Source(const std::string& APath, int ASeed) { writeFile(APath, Bytes(ASeed)); }
};

TEST_F(BatchRunTest, SamePathIsListedOnceOtherLetterCasesAndFormsAreNot) {
    // Relative rows below resolve against FDir.
    TCurrentDir cwd(FDir.path());
    const QString dir = Q(FDir.path());
    const struct {
        QString path;
        std::optional<QString> target; // the new row's target; none for a duplicate
    } cases[] = {
        {dir + "/data/Users01.dbf", dir + "/data/Users01_recovered.dbf"},
        {dir + "/data/Users01.dbf", std::nullopt},
        {dir + "/DATA/USERS01.DBF", dir + "/DATA/USERS01_recovered.DBF"},
        {dir + "/data/users01.dbf", dir + "/data/users01_recovered.dbf"},
        {dir + "/data/users01.dbf", std::nullopt},
        {"data/Users01.dbf", "data/Users01_recovered.dbf"},
        {"DATA/users01.DBF", "DATA/users01_recovered.DBF"},
        {dir + "/data/./Users01.dbf", dir + "/data/./Users01_recovered.dbf"},
        {dir + "//data/Users01.dbf", dir + "//data/Users01_recovered.dbf"},
        {dir + "/data/Ärger.dbf", dir + "/data/Ärger_recovered.dbf"},
        {dir + "/data/äRGER.DBF", dir + "/data/äRGER_recovered.DBF"},
        {dir + "/data/Ärger.dbf", std::nullopt},
        {dir + "/data/Users01.bak", dir + "/data/Users01_recovered.bak"},
    };
    TMainForm form(Services());
    form.show();
    QStringList sources, targets, asked;
    // Only an identical string is a duplicate. Another letter case, a relative form, "./" or "//",
    // and a different case of Ä each make a new row. The target keeps the extension exactly as
    // written, and each duplicate shows one error and adds no row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        form.AddFileToList(c.path);
        if (c.target) {
            sources.append(c.path);
            targets.append(*c.target);
        } else {
            asked.append(Error("File already exists in the list"));
        }
        EXPECT_EQ(Std(Column(form, 0)), Std(sources));
        EXPECT_EQ(Std(Column(form, 1)), Std(targets));
        EXPECT_EQ(Std(Questions(Box)), Std(asked));
    }
    // New rows start as Not Recovered.
    EXPECT_EQ(Std(Statuses(form)), Std(QStringList(sources.size(), kNotRecovered)));
}

TEST_F(BatchRunTest, AddFilesListsEachChosenFileOnceAndKeepsTheFilterIndex) {
    const std::string chosen = FDir.makeDir("chosen");
    const auto file = [&](const char* AName) { return Q(chosen + "/" + AName); };
    for (const char* name : {"a.dbf", "b.dbf", "c.dbf", "d.dbf", "e.dbf"})
        Source(chosen + "/" + name, 1);
    const QString filter = "Oracle database files (*.dbf)|*.dbf|All files (*.*)|*.*";
    // One answer per dialog, in order: both Browse clicks and the second Add Files are cancelled.
    // The first Add Files picks five files in the order e, b, a, d, c with filter index 2.
    Dialogs.OpenAnswers = {
        {}, // Browse
        {true, {file("e.dbf"), file("b.dbf"), file("a.dbf"), file("d.dbf"), file("c.dbf")}, 2},
        {}, // Add Files
        {}, // Browse
    };
    {
        TMainForm form(Services());
        form.show();
        Add(form, {file("b.dbf"), file("d.dbf")});
        form.btnSrcMore->click();
        // The folder the first Browse opened in, which every later dialog must also open in.
        const QString browsed = Dialogs.OpenAsked.value(0).Directory;

        form.btnAddFiles->click();

        // b and d were already listed, so each gives an error and the other three are appended in
        // the chosen order.
        EXPECT_EQ(Std(Column(form, 0)),
                  Std(QStringList({file("b.dbf"), file("d.dbf"), file("e.dbf"), file("a.dbf"),
                                   file("c.dbf")})));
        EXPECT_EQ(Std(Column(form, 1)),
                  Std(QStringList({file("b_recovered.dbf"), file("d_recovered.dbf"),
                                   file("e_recovered.dbf"), file("a_recovered.dbf"),
                                   file("c_recovered.dbf")})));
        EXPECT_EQ(Std(Statuses(form)), Std(QStringList(5, kNotRecovered)));
        EXPECT_EQ(Std(Questions(Box)),
                  Std(QStringList({Error("File already exists in the list"),
                                   Error("File already exists in the list")})));

        form.btnAddFiles->click();
        form.btnSrcMore->click();

        EXPECT_EQ(Column(form, 0).size(), 5) << "a cancelled choice adds nothing";
        EXPECT_EQ(Box.Asked().size(), 2);
        ASSERT_EQ(Dialogs.OpenAsked.size(), 4);
        const struct {
            const char* what;
            int filterIndex;
            bool multiSelect;
        } asked[] = {
            {"first Browse", 1, false},
            {"first Add Files", 1, true},
            {"second Add Files", 2, true},
            {"second Browse", 2, false},
        };
        // The filter index is 1 until the user picks index 2; from then on, the second Add Files
        // and the second Browse open with 2. MultiSelect is on only for Add Files.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(asked[i].what);
            const TOpenDialogRequest& request = Dialogs.OpenAsked[i];
            EXPECT_EQ(Std(request.Filter), Std(filter));
            EXPECT_EQ(request.FilterIndex, asked[i].filterIndex);
            EXPECT_EQ(request.MultiSelect, asked[i].multiSelect);
            EXPECT_EQ(Std(request.Directory), Std(browsed)) << "the chosen folder is not kept";
        }
        EXPECT_EQ(Dialogs.Unexpected, 0);
    }
    // The form's scope has ended, so the settings are read as the form left them.
    const QStringList stored = StoredSettings(
        ConfigHome(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The chosen filter index is stored, and no setting holds the chosen folder's name.
    EXPECT_TRUE(stored.contains(R"("OpenFilterIndex"=dword:00000002)"))
        << testing::PrintToString(Std(stored));
    for (const QString& line : stored)
        EXPECT_FALSE(line.contains("chosen")) << line.toStdString();
}

TEST_F(BatchRunTest, DeleteKeysAndRemoveButtonsTakeRowsWithoutAQuestion) {
    const QStringList files = {"/d/0.dbf", "/d/1.dbf", "/d/2.dbf", "/d/3.dbf", "/d/4.dbf"};
    const auto key = [](Qt::Key AKey, Qt::KeyboardModifiers AModifiers) {
        return [=](TMainForm& AForm) { QTest::keyClick(AForm.FileList, AKey, AModifiers); };
    };
    // Takes a pointer to the button member, so one helper serves both Remove buttons.
    const auto click = [](QPushButton* TMainForm::*AButton) {
        return [=](TMainForm& AForm) { (AForm.*AButton)->click(); };
    };
    const struct {
        const char* what;
        std::function<void(TMainForm&)> act;
        QList<int> selected;
        QList<int> left;
    } cases[] = {
        {"Delete", key(Qt::Key_Delete, Qt::NoModifier), {1, 3}, {0, 2, 4}},
        {"Delete, all selected", key(Qt::Key_Delete, Qt::NoModifier), {0, 1, 2, 3, 4}, {}},
        {"Delete, nothing selected", key(Qt::Key_Delete, Qt::NoModifier), {}, {0, 1, 2, 3, 4}},
        {"Shift+Delete", key(Qt::Key_Delete, Qt::ShiftModifier), {2}, {}},
        {"Shift+Delete, nothing selected", key(Qt::Key_Delete, Qt::ShiftModifier), {}, {}},
        {"Backspace", key(Qt::Key_Backspace, Qt::NoModifier), {1}, {0, 1, 2, 3, 4}},
        {"Ctrl+D", key(Qt::Key_D, Qt::ControlModifier), {1}, {0, 1, 2, 3, 4}},
        {"Remove Files", click(&TMainForm::btnRemoveFiles), {0, 4}, {1, 2, 3}},
        {"Remove Files, nothing selected", click(&TMainForm::btnRemoveFiles), {}, {0, 1, 2, 3, 4}},
        {"Remove All", click(&TMainForm::btnRemoveAll), {3}, {}},
        {"Remove All, nothing selected", click(&TMainForm::btnRemoveAll), {}, {}},
    };
    // Delete and Remove Files take the selected rows; Shift+Delete and Remove All empty the list
    // whatever is selected; Backspace and Ctrl+D remove nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedMessage box;
        TMainForm form(Services(box));
        form.show();
        Add(form, files);
        // Row 2 is made current before the selection is cleared, so the cases tell the current row
        // from selected rows: Delete with nothing selected removes no row.
        form.FileList->setCurrentIndex(form.BatchList().index(2, 0));
        form.FileList->clearSelection();
        for (int i : c.selected)
            form.FileList->selectionModel()->select(
                form.BatchList().index(i, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);

        c.act(form);

        QStringList left;
        for (int i : c.left)
            left.append(files[i]);
        EXPECT_EQ(Std(Column(form, 0)), Std(left));
        // No case asks a question.
        EXPECT_TRUE(box.Asked().isEmpty()) << testing::PrintToString(Std(Questions(box)));
    }
}

TEST_F(BatchRunTest, StartOnAnEmptyListOnlyAsksForFiles) {
    TMainForm form(Services());
    form.show();
    // A line already in the log shows that a refused start leaves the log as it was.
    form.AppendLog("an earlier line");
    const QString elapsed = form.labConsumedTime->text();

    Start(form);

    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Information("Please add files to the list first")})));
    EXPECT_EQ(Std(LogLines(form)), Std(QStringList({"an earlier line"})));
    // The elapsed-time label is left untouched.
    EXPECT_EQ(Std(form.labConsumedTime->text()), Std(elapsed));
    EXPECT_FALSE(form.RunState().FRepairing);
    EXPECT_EQ(Std(form.btnRepairFiles->text()), "&Start Recovery");
    EXPECT_EQ(form.BatchList().Count(), 0);
}

TEST_F(BatchRunTest, EachRowShowsTheOutcomeOfItsRecovery) {
    TCurrentDir cwd(FDir.path());
    const struct {
        QString source;          // as added
        std::optional<int> seed; // the source's bytes; none for a missing source
        std::string target;
        QString status;
    } rows[] = {
        {Q(FDir / "a.dbf"), 1, FDir / "a_recovered.dbf", kSuccessful},
        {Q(FDir / "gone.dbf"), std::nullopt, FDir / "gone_recovered.dbf", kFailed},
        {"c.dbf", 3, FDir / "c_recovered.dbf", kSuccessful},
        {Q(FDir / "gone2.dbf"), std::nullopt, FDir / "gone2_recovered.dbf", kFailed},
        {Q(FDir / "e.dbf"), 5, FDir / "e_recovered.dbf", kSuccessful},
    };
    // Only rows with a seed get a source file, written under FDir by its last path part, so
    // "c.dbf" lands where the relative row resolves.
    for (const auto& row : rows)
        if (row.seed)
            Source(FDir / row.source.section('/', -1).toStdString(), *row.seed);
    // Five Ok answers are queued, and three boxes show: two not-found errors and the summary.
    for (int i = 0; i < 5; ++i)
        Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    for (const auto& row : rows)
        form.AddFileToList(row.source);
    form.AppendLog("an earlier line");
    struct {
        bool seen = false;
        QString caption;
        QString skin;
        QStringList statuses;
        QStringList log;
        QStringList controls;
    } atSummary;
    // Takes a snapshot when the summary box opens, before the window returns to idle.
    Box.SetOnShow([&](const TScriptedMessage::TQuestion& AQuestion) {
        if (!AQuestion.text.endsWith("recovered successfully"))
            return;
        atSummary = {true,
                     form.btnRepairFiles->text(),
                     form.btnRepairFiles->property("skinElement").toString(),
                     Statuses(form),
                     LogLines(form),
                     States(form, kListControls + kRunControls)};
    });

    Start(form);

    // Missing sources fail in the engine without ending the run, and the summary counts the three
    // that succeeded.
    EXPECT_EQ(Std(Questions(Box)), Std(QStringList({NotFound(FDir / "gone.dbf"),
                                                    NotFound(FDir / "gone2.dbf"), Summary(3)})));
    QStringList statuses;
    for (const auto& row : rows) {
        statuses.append(row.status);
        SCOPED_TRACE(row.target);
        if (row.seed)
            EXPECT_EQ(readFile(row.target), WithMagic(Bytes(*row.seed)));
        else
            EXPECT_FALSE(Exists(row.target));
    }
    EXPECT_EQ(Std(Statuses(form)), Std(statuses));
    ASSERT_TRUE(atSummary.seen);
    EXPECT_EQ(Std(atSummary.statuses), Std(statuses));
    // While the summary shows, the button still reads Stop and the list controls are disabled.
    EXPECT_EQ(Std(atSummary.caption), "&Stop Recovery");
    EXPECT_EQ(Std(atSummary.skin), "stopbutton");
    EXPECT_EQ(Std(atSummary.controls),
              Std(All(kListControls, "disabled") + All(kRunControls, "enabled")));
    // The engine's lines of every row, none of the run's own nor the old ones.
    EXPECT_EQ(atSummary.log.count(kAnalyzing), 3) << testing::PrintToString(Std(atSummary.log));
    EXPECT_FALSE(atSummary.log.contains("an earlier line"));
    EXPECT_FALSE(atSummary.log.contains("Start recovery process ..."));
    // Once the summary is answered, the window is idle again and its log is empty.
    ExpectIdle(form);
}

// A row whose copy fills its disk failed: it reads "Failed" and is not
// counted as recovered; the next row goes on.
TEST_F(BatchRunTest, RowWhoseCopyFillsTheDiskFailsAndIsNotCounted) {
    // Mounting the 2 MiB tmpfs needs root.
    SKIP_IF_MISSING(missingRoot());
    TmpfsMount mount(FDir / "small", 2 << 20);
    // A 10 MiB source cannot fit in a 2 MiB tmpfs.
    writeFile(FDir / "big.dbf", patternBytes(10 << 20, 1));
    Source(FDir / "a.dbf", 1);
    const QString full = Q(FDir / "small/big_recovered.dbf");
    // Yes to Warning 3, then Ok to the disk-full error and to the summary.
    Box.Answer(TModalResult::mrYes);
    Box.Answer(TModalResult::mrOk);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    form.AddFileToList(Q(FDir / "big.dbf"));
    form.AddFileToList(Q(FDir / "a.dbf"));
    // Points the first row's target into the small tmpfs.
    form.BatchList().SetText(0, TBatchList::colTarget, full);

    Start(form);

    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList(
                  {Ask(Warning3(Q(FDir / "small"), full)),
                   Information("Error 2: General error. Disk full while accessing " + full + "."),
                   Summary(1)})));
    // The disk-full row is Failed, and the summary counts only a.dbf.
    EXPECT_EQ(Std(Statuses(form)), Std(QStringList({kFailed, kSuccessful})));
    EXPECT_EQ(readFile(FDir / "a_recovered.dbf"), WithMagic(Bytes(1)));
    ExpectIdle(form);
}

// Every kind of warning answered No skips its row; the warnings come in the
// order 2, 4, 1, 3.
TEST_F(BatchRunTest, RunWithEveryRowSkippedReportsNoneRecovered) {
    TCurrentDir cwd(FDir.path());
    const std::vector<std::uint8_t> existing = patternBytes(100, 9);
    Source(FDir / "a.bak", 1);
    Source(FDir / "b.dbf", 2);
    writeFile(FDir / "b_recovered.dbf", existing);
    const QString dir = Q(FDir.path());
    struct TRow {
        QString source;
        std::vector<TModalResult> answers;
        QStringList asked;
    };
    // For each row, the answers its warnings get and the texts they show. Here a .bak source
    // raises Warning 2, an existing target Warning 1 and a missing folder Warning 4, and d.bak
    // shows Warning 2 before Warning 4.
    std::vector<TRow> rows = {
        {dir + "/a.bak", {TModalResult::mrNo}, {Ask(Warning2("a_recovered.bak"))}},
        {dir + "/b.dbf", {TModalResult::mrNo}, {Ask(Warning1("b_recovered.dbf"))}},
        {"missing/c.dbf",
         {TModalResult::mrNo},
         {Ask(Warning4(dir + "/missing/", "c_recovered.dbf"))}},
        {dir + "/gone/d.bak",
         {TModalResult::mrYes, TModalResult::mrNo},
         {Ask(Warning2("d_recovered.bak")), Ask(Warning4(dir + "/gone/", "d_recovered.bak"))}},
    };
    // Too little room for a copy: a tmpfs that holds the source leaves less
    // than its size free.
    std::optional<TmpfsMount> mount;
    if (missingRoot().empty()) {
        // A 1 MiB tmpfs that holds a 600 KiB source leaves less than 600 KiB free, so e.bak meets
        // Warnings 2, 1 and 3 in turn. Warning 3 names the target relative, as the row gives it.
        mount.emplace(FDir / "mnt", 1 << 20);
        writeFile(FDir / "mnt/e.bak", patternBytes(600 << 10, 5));
        writeFile(FDir / "mnt/e_recovered.bak", existing);
        rows.push_back({"mnt/e.bak",
                        {TModalResult::mrYes, TModalResult::mrYes, TModalResult::mrNo},
                        {Ask(Warning2("e_recovered.bak")), Ask(Warning1("e_recovered.bak")),
                         Ask(Warning3(dir + "/mnt", "mnt/e_recovered.bak"))}});
    } else {
        // Without root the run has only four rows.
        std::cout << "Warning 3 not covered: " << missingRoot() << '\n';
    }
    // Every answer is queued in row order before the form exists, followed by one Ok for the
    // summary.
    QStringList asked;
    for (const TRow& row : rows) {
        for (TModalResult answer : row.answers)
            Box.Answer(answer);
        asked += row.asked;
    }
    Box.Answer(TModalResult::mrOk);
    {
        TMainForm form(Services());
        form.show();
        for (const TRow& row : rows)
            form.AddFileToList(row.source);

        Start(form);

        // Every row was answered No, so the summary reports none recovered and each row stays Not
        // Recovered.
        EXPECT_EQ(Std(Questions(Box)), Std(asked + QStringList{Summary(0)}));
        EXPECT_EQ(Std(Statuses(form)),
                  Std(QStringList(static_cast<qsizetype>(rows.size()), kNotRecovered)));
        ExpectIdle(form);
    }
    // No answer of No writes a file, overwrites a target or makes a folder.
    EXPECT_FALSE(Exists(FDir / "a_recovered.bak"));
    EXPECT_EQ(readFile(FDir / "b_recovered.dbf"), existing);
    EXPECT_FALSE(Exists(FDir / "missing"));
    EXPECT_FALSE(Exists(FDir / "gone"));
    if (mount) {
        EXPECT_EQ(readFile(FDir / "mnt/e_recovered.bak"), existing);
    }
}

TEST_F(BatchRunTest, NoToAllAtWarning1SkipsLaterExistingTargetsWithoutAsking) {
    const std::vector<std::uint8_t> existing = patternBytes(100, 9);
    const struct {
        std::string name;
        std::string target;
        bool targetExists;
        QString status;
    } rows[] = {
        {"a.dbf", "a_recovered.dbf", true, kNotRecovered},
        {"b.dbf", "b_recovered.dbf", true, kNotRecovered},
        {"c.dbf", "c_recovered.dbf", false, kSuccessful},
        {"d.bak", "d_recovered.bak", true, kNotRecovered},
        {"e.dbf", "e_recovered.dbf", false, kSuccessful},
    };
    // NoToAll at a's Warning 1 skips b silently. d.bak still gets Warning 2, answered Yes, but no
    // Warning 1, so it is skipped too. c and e have no target and are copied.
    Box.Answer(TModalResult::mrNoToAll);
    Box.Answer(TModalResult::mrYes);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    QStringList statuses;
    int seed = 0;
    for (const auto& row : rows) {
        Source(FDir / row.name, ++seed);
        if (row.targetExists)
            writeFile(FDir / row.target, existing);
        form.AddFileToList(Q(FDir / row.name));
        statuses.append(row.status);
    }

    Start(form);

    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Ask(Warning1("a_recovered.dbf")), Ask(Warning2("d_recovered.bak")),
                               Summary(2)})));
    EXPECT_EQ(Std(Statuses(form)), Std(statuses));
    seed = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        ++seed;
        // Skipped rows keep the old target, and the others hold the copy of their seed, seeds
        // counted in row order.
        EXPECT_EQ(readFile(FDir / row.target),
                  row.targetExists ? existing : WithMagic(Bytes(seed)));
    }
    ExpectIdle(form);
}

TEST_F(BatchRunTest, YesToAllAtWarning4CreatesLaterFoldersWithoutAsking) {
    TCurrentDir cwd(FDir.path());
    Source(FDir / "c.dbf", 3);
    // A plain file named plain stands where d.dbf's folder would be.
    writeFile(FDir / "plain", patternBytes(10, 1)); // a file where a folder is needed
    const QString dir = Q(FDir.path());
    const struct {
        QString source;
        std::string folder; // the target's folder; empty when it exists already
        QString status;
    } rows[] = {
        {dir + "/m1/a.dbf", FDir / "m1", kFailed},
        {dir + "/m2/deep/b.dbf", FDir / "m2/deep", kFailed},
        {dir + "/c.dbf", "", kSuccessful},
        {dir + "/plain/d.dbf", "", kNotRecovered},
        {"rel/e.dbf", FDir / "rel", kFailed},
    };
    // YesToAll at the first Warning 4 lets m2/deep and rel be made without asking; five Ok answers
    // follow for the four errors and the summary.
    Box.Answer(TModalResult::mrYesToAll);
    for (int i = 0; i < 5; ++i)
        Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    QStringList statuses;
    for (const auto& row : rows) {
        form.AddFileToList(row.source);
        statuses.append(row.status);
    }

    Start(form);

    // The missing sources fail in the engine once their folders are there;
    // the engine is given each path as it stands in the row.
    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Ask(Warning4(dir + "/m1/", "a_recovered.dbf")),
                               NotFound(FDir / "m1/a.dbf"), NotFound(FDir / "m2/deep/b.dbf"),
                               Error("Cannot create the directory '" + dir + "/plain/'!"),
                               NotFound(QString("rel/e.dbf")), Summary(1)})));
    // d.dbf's row is Not Recovered rather than Failed: its folder could not be made, and no
    // not-found box shows for it.
    EXPECT_EQ(Std(Statuses(form)), Std(statuses));
    for (const auto& row : rows) {
        if (!row.folder.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(row.folder)) << row.folder;
        }
    }
    // c.dbf, whose folder existed, is copied.
    EXPECT_EQ(readFile(FDir / "c_recovered.dbf"), WithMagic(Bytes(3)));
    ExpectIdle(form);
}

TEST_F(BatchRunTest, CancelAtTheThirdOfFiveRowsEndsTheRunThere) {
    const std::vector<std::uint8_t> existing = patternBytes(100, 9);
    const struct {
        const char* what;
        std::string third;                 // the third row's source, in the case's folder
        bool targetExists;                 // the third row's target is there before the run
        std::vector<TModalResult> answers; // to the third row's questions
        std::function<QStringList(const QString&)> asked; // of the case's folder
    } cases[] = {
        {"Warning 2",
         "c.bak",
         false,
         {TModalResult::mrCancel},
         [](const QString&) { return QStringList{Ask(Warning2("c_recovered.bak"))}; }},
        {"Warning 4",
         "missing/c.dbf",
         false,
         {TModalResult::mrCancel},
         [](const QString& ADir) {
             return QStringList{Ask(Warning4(ADir + "/missing/", "c_recovered.dbf"))};
         }},
        {"Warning 1",
         "c.dbf",
         true,
         {TModalResult::mrCancel},
         [](const QString&) { return QStringList{Ask(Warning1("c_recovered.dbf"))}; }},
        {"Warning 1 after a Yes to All at Warning 2",
         "c.bak",
         true,
         {TModalResult::mrYesToAll, TModalResult::mrCancel},
         [](const QString&) {
             return QStringList{Ask(Warning2("c_recovered.bak")), Ask(Warning1("c_recovered.bak"))};
         }},
    };
    // Each case has its own folder and box, so nothing carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string third = dir / c.third;
        const std::string thirdTarget = Recovered(third);
        // The Warning 4 case gets no source, because its folder does not exist.
        if (c.third.find('/') == std::string::npos)
            Source(third, 3);
        if (c.targetExists)
            writeFile(thirdTarget, existing);
        const std::string sources[] = {dir / "a.dbf", dir / "b.dbf", third, dir / "d.dbf",
                                       dir / "e.dbf"};
        const std::string targets[] = {dir / "a_recovered.dbf", dir / "b_recovered.dbf",
                                       thirdTarget, dir / "d_recovered.dbf",
                                       dir / "e_recovered.dbf"};
        // Rows 1, 2, 4 and 5 get seeds 1, 2, 4 and 5.
        for (int i : {0, 1, 3, 4})
            Source(sources[i], i + 1);
        TScriptedMessage box;
        for (TModalResult answer : c.answers)
            box.Answer(answer);
        // One Ok for the summary, which counts the two rows done before Cancel.
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        for (const std::string& source : sources)
            form.AddFileToList(Q(source));

        Start(form);

        // After Cancel no further warning shows: rows 3 to 5 stay Not Recovered and get no files.
        EXPECT_EQ(Std(Questions(box)), Std(c.asked(Q(dir.path())) + QStringList{Summary(2)}));
        EXPECT_EQ(Std(Statuses(form)), Std(QStringList({kSuccessful, kSuccessful, kNotRecovered,
                                                        kNotRecovered, kNotRecovered})));
        EXPECT_EQ(readFile(targets[0]), WithMagic(Bytes(1)));
        EXPECT_EQ(readFile(targets[1]), WithMagic(Bytes(2)));
        if (c.targetExists)
            EXPECT_EQ(readFile(thirdTarget), existing);
        else
            EXPECT_FALSE(Exists(thirdTarget));
        EXPECT_FALSE(Exists(dir / "missing"));
        EXPECT_FALSE(Exists(targets[3]));
        EXPECT_FALSE(Exists(targets[4]));
        ExpectIdle(form);
    }
}

// The engine cannot be cancelled: a stop request decides only how the row
// in progress ends when its recovery fails, and that no later row starts.
TEST_F(BatchRunTest, StopDuringTheThirdOfFiveRowsLeavesTheLaterRowsAlone) {
    // A 64 MiB file of zeros, grown with resize_file, keeps the third row's copy busy long enough
    // to stop it partway.
    constexpr std::uintmax_t kBig = 64u << 20;
    const struct {
        const char* what;
        QPushButton* TMainForm::*button; // the button that is clicked to stop
        bool thirdExists;                // the third row's source is there (and big)
    } cases[] = {
        {"batch button, recovery stops", &TMainForm::btnRepairFiles, true},
        {"batch button, recovery fails", &TMainForm::btnRepairFiles, false},
        {"Recovery tab's button, recovery stops", &TMainForm::btnRepair, true},
        {"Recovery tab's button, recovery fails", &TMainForm::btnRepair, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string sources[] = {dir / "a.dbf", dir / "b.dbf", dir / "c.dbf", dir / "d.dbf",
                                       dir / "e.dbf"};
        for (int i : {0, 1, 3, 4})
            Source(sources[i], i + 1);
        if (c.thirdExists) {
            writeFile(sources[2], {});
            std::filesystem::resize_file(sources[2], kBig);
        }
        TScriptedMessage box;
        // A missing third source adds the engine's not-found box before the summary.
        if (!c.thirdExists)
            box.Answer(TModalResult::mrOk);
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        for (const std::string& source : sources)
            form.AddFileToList(Q(source));
        TypeInto(form.txtSrcFile, Q(dir / "single.dbf")); // enables the Recovery tab's button
        // A person who clicks Stop once the third row's recovery is under
        // way: the first two are done and, for a big source, the gauge moves.
        struct {
            bool clicked = false;
            QString caption;
            QStringList statuses;
        } stop;
        // A zero-interval timer acts as the person. It fires from the run's event processing and
        // clicks only when the first two rows are Successful, a run is in progress and, for the
        // big source, the gauge is strictly between 0 and 100.
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            const int gauge = form.Gauge->value();
            if (stop.clicked || !form.RunState().FRepairing ||
                Statuses(form) != QStringList({kSuccessful, kSuccessful, kNotRecovered,
                                               kNotRecovered, kNotRecovered}) ||
                (c.thirdExists && (gauge == 0 || gauge == 100)))
                return;
            QPushButton* button = form.*c.button;
            stop.caption = form.btnRepairFiles->text();
            stop.statuses = Statuses(form);
            EXPECT_TRUE(button->isEnabled());
            button->click();
            // Records whether the click set FStopRequested.
            stop.clicked = form.RunState().FStopRequested;
            person.stop();
        });
        // Started before Start, so that it fires inside the run.
        person.start(0);

        Start(form);

        ASSERT_TRUE(stop.clicked) << "the Stop click was not seen during the third row";
        EXPECT_EQ(Std(stop.caption), "&Stop Recovery");
        // Stopped or failed, the third row reads Aborted, the later rows stay Not Recovered, and
        // the summary counts two.
        EXPECT_EQ(Std(Statuses(form)), Std(QStringList({kSuccessful, kSuccessful, kAborted,
                                                        kNotRecovered, kNotRecovered})));
        EXPECT_EQ(Std(Questions(box)),
                  Std(c.thirdExists ? QStringList{Summary(2)}
                                    : QStringList{NotFound(sources[2]), Summary(2)}));
        if (c.thirdExists) {
            // Stopped at a chunk: a part of the output, and the map to resume it.
            EXPECT_LT(std::filesystem::file_size(dir / "c_recovered.dbf"), kBig);
            EXPECT_TRUE(Exists(dir / "c_recovered.dbf.map"));
        }
        EXPECT_FALSE(Exists(dir / "d_recovered.dbf"));
        EXPECT_FALSE(Exists(dir / "e_recovered.dbf"));
        // The Recovery tab's button, clicked during a batch run, stops the run and starts no
        // single-file recovery.
        EXPECT_FALSE(Exists(dir / "single_recovered.dbf"));
        ExpectIdle(form);
    }
}

TEST_F(BatchRunTest, SecondRunStartsAfreshAndAsksEveryWarningAgain) {
    const std::vector<std::uint8_t> existing = patternBytes(100, 9);
    Source(FDir / "a.dbf", 1);
    Source(FDir / "b.dbf", 2);
    Source(FDir / "c.bak", 3);
    Source(FDir / "d.bak", 4);
    writeFile(FDir / "a_recovered.dbf", existing);
    writeFile(FDir / "b_recovered.dbf", existing);
    // First run: YesToAll at a's Warning 1 overwrites b without asking, and NoToAll at c's Warning
    // 2 skips d silently. Then Ok goes to gone.dbf's error and to the summary.
    for (TModalResult answer : {TModalResult::mrYesToAll, TModalResult::mrNoToAll,
                                TModalResult::mrOk, TModalResult::mrOk})
        Box.Answer(answer);
    TMainForm form(Services());
    form.show();
    for (const char* name : {"a.dbf", "b.dbf", "c.bak", "d.bak", "gone.dbf"})
        form.AddFileToList(Q(FDir / name));

    Start(form);

    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Ask(Warning1("a_recovered.dbf")), Ask(Warning2("c_recovered.bak")),
                               NotFound(FDir / "gone.dbf"), Summary(2)})));
    EXPECT_EQ(Std(Statuses(form)),
              Std(QStringList({kSuccessful, kSuccessful, kNotRecovered, kNotRecovered, kFailed})));
    ExpectIdle(form);

    // Second run: No to all four warnings and Ok to two boxes; the first run's to-all answers must
    // not carry over.
    for (TModalResult answer : {TModalResult::mrNo, TModalResult::mrNo, TModalResult::mrNo,
                                TModalResult::mrNo, TModalResult::mrOk, TModalResult::mrOk})
        Box.Answer(answer);
    std::optional<QStringList> atFirstQuestion;
    const qsizetype before = Box.Asked().size();
    // Records the statuses when the first box opens, to show that every row was reset to Not
    // Recovered before the run asked anything.
    Box.SetOnShow([&](const TScriptedMessage::TQuestion&) {
        if (!atFirstQuestion)
            atFirstQuestion = Statuses(form);
    });

    Start(form);

    ASSERT_TRUE(atFirstQuestion);
    EXPECT_EQ(Std(*atFirstQuestion), Std(QStringList(5, kNotRecovered)));
    // Compares only the boxes of the second run.
    EXPECT_EQ(Std(Questions(Box).mid(before)),
              Std(QStringList({Ask(Warning1("a_recovered.dbf")), Ask(Warning1("b_recovered.dbf")),
                               Ask(Warning2("c_recovered.bak")), Ask(Warning2("d_recovered.bak")),
                               NotFound(FDir / "gone.dbf"), Summary(0)})));
    EXPECT_EQ(Std(Statuses(form)), Std(QStringList({kNotRecovered, kNotRecovered, kNotRecovered,
                                                    kNotRecovered, kFailed})));
    // a_recovered.dbf still holds the first run's copy, and c_recovered.bak still does not exist.
    EXPECT_EQ(readFile(FDir / "a_recovered.dbf"), WithMagic(Bytes(1)));
    EXPECT_FALSE(Exists(FDir / "c_recovered.bak"));
    ExpectIdle(form);
}

// A target that is a folder is no file that a run would overwrite: the batch
// run asks no Warning 1 for it, as the single-file run does not, and the
// engine's failure marks the row.
TEST_F(BatchRunTest, TargetThatIsAFolderIsNotOfferedForOverwriting) {
    Source(FDir / "a.dbf", 1);
    Source(FDir / "b.dbf", 2);
    // A folder takes a_recovered.dbf's name: no Warning 1 is asked for it, and the engine fails on
    // it.
    std::filesystem::create_directory(FDir / "a_recovered.dbf");
    writeFile(FDir / "b_recovered.dbf", patternBytes(100, 9));
    Box.Answer(TModalResult::mrYes); // Warning 1 of the file
    Box.Answer(TModalResult::mrOk);  // the summary
    TMainForm form(Services());
    form.show();
    Add(form, {Q(FDir / "a.dbf"), Q(FDir / "b.dbf")});

    Start(form);

    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Ask(Warning1("b_recovered.dbf")), Summary(1)})));
    EXPECT_EQ(Std(Statuses(form)), Std(QStringList({kFailed, kSuccessful})));
    // The folder is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(FDir / "a_recovered.dbf"));
    ExpectIdle(form);
}

} // namespace
