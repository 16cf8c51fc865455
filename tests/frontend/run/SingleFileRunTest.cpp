// The Recovery tab of the real main window: the source and target fields,
// the four warnings, the log and the report of a run, the opening of the
// output and the Stop button, with the real engine on real files.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "RunTestUtil.h"
#include "widgets/VornPanel.h"

using namespace runtest;

namespace {

// Lines the log shows around every run: the start line opens each run, and the aborted line is the
// whole log tail when a warning is answered No.
const QString kStart("Start recovery process ...");
const QString kAborted("Recovery process is aborted.");
const QString kAnalyzing("Analyzing the source file ...");
const QString kCompletes("Recovery process completes.");
// The salvage line of a whole copy of a file that is no datafile.
const QString kNotADatafile("Every sector of the source was read; no Oracle check of the copy was "
                            "possible: it holds no Oracle file header and no valid block.");
// Matches only a run of under one minute: days, hours and minutes must read 0, and only the
// seconds and milliseconds may vary.
const QRegularExpression kConsumedTime(
    R"(^Consumed time: 0 day\(s\) 0 hour\(s\) 0 minute\(s\) \d+ second\(s\) \d+ millisecond\(s\)\.$)");

// Body of the success report, used both as a log line and, joined by "\r\n" with OpenHint, as the
// text of the closing information box.
QString SuccessText(const QString& ASourceName) {
    return "Oracle database '" + ASourceName + "' have been recovered successfully!";
}
// Second half of the success report; the target is quoted as it stood in the target field, so a
// relative target stays relative here.
QString OpenHint(const QString& ATarget) {
    return "Now you can open the recovered Oracle database '" + ATarget + "'.  ";
}

// Fixture for the single-file tab; Box, Shell, Dialogs, FDir and Services() come from TFormTest,
// and tests that need their own scripted answers pass a local TScriptedMessage to Services
// instead.
class SingleFileRunTest : public TFormTest {
protected:
    // Names the source and, when given, types the target over the proposed one.
    static void Name(TMainForm& AForm, const QString& ASource,
                     const std::optional<QString>& ATarget = std::nullopt) {
        // Typing the source replaces the target with the proposed one, so the target can only be
        // typed after it, or it would be overwritten.
        TypeInto(AForm.txtSrcFile, ASource);
        // With no target given, the field keeps the name the source change proposed.
        if (ATarget)
            TypeInto(AForm.txtDstFile, *ATarget);
    }

    // Clicks the start button and returns once the run is over.
    static void Start(TMainForm& AForm) {
        // An ASSERT in a helper returns from this helper only; the calling test goes on and then
        // checks an idle window.
        ASSERT_TRUE(AForm.btnRepair->isEnabled());
        // The tests rely on the click returning only after the run has ended, since every check
        // after Start reads the finished log, questions and files.
        AForm.btnRepair->click();
    }

    // The window is back to idle: start caption and skin, input enabled.
    static void ExpectIdle(const TMainForm& AForm) {
        // Both flags must be cleared, so a Stop request does not carry over into the next run.
        EXPECT_FALSE(AForm.RunState().FRepairing);
        EXPECT_FALSE(AForm.RunState().FStopRequested);
        EXPECT_EQ(Std(AForm.btnRepair->text()), "&Start Recovery");
        EXPECT_EQ(Std(AForm.btnRepair->property("skinElement").toString()), "startbutton");
        EXPECT_TRUE(AForm.txtSrcFile->isEnabled());
        EXPECT_TRUE(AForm.txtDstFile->isEnabled());
    }
};

// Emptying the source disables Start but keeps the last proposed target rather than clearing it.
TEST_F(SingleFileRunTest, SourceProposesTheTargetAndEnablesStart) {
    TMainForm form(Services());
    form.show();
    EXPECT_FALSE(form.btnRepair->isEnabled());

    TypeInto(form.txtSrcFile, "/data/users01.dbf");
    EXPECT_EQ(Std(form.txtDstFile->text()), "/data/users01_recovered.dbf");
    EXPECT_TRUE(form.btnRepair->isEnabled());

    TypeInto(form.txtSrcFile, "");
    EXPECT_FALSE(form.btnRepair->isEnabled());
    EXPECT_EQ(Std(form.txtDstFile->text()), "/data/users01_recovered.dbf");
}

// Blank-only text counts as empty in either field, while a target with blanks around a name still
// enables Start.
TEST_F(SingleFileRunTest, StartNeedsBothFieldsHoldingMoreThanBlanks) {
    const struct {
        QString source;
        std::optional<QString> target; // typed over the proposed one when set
        bool enabled;
    } cases[] = {
        {"/data/users01.dbf", std::nullopt, true},
        {"/data/users01.dbf", "  /data/out.dbf  ", true},
        {"/data/users01.dbf", "   ", false},
        {"/data/users01.dbf", "", false},
        {"   ", std::nullopt, false},
        {"   ", "/data/out.dbf", false},
    };
    TMainForm form(Services());
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(("source '" + c.source + "', target '" + c.target.value_or("(proposed)") + "'")
                         .toStdString());
        // Empties the previous case's target so each case begins from the same empty field before
        // the source is typed.
        TypeInto(form.txtDstFile, "");
        Name(form, c.source, c.target);
        EXPECT_EQ(form.btnRepair->isEnabled(), c.enabled);
    }
}

// A typed target lasts only until the source changes again; the new source then proposes its own
// target over it.
TEST_F(SingleFileRunTest, NextChangeOfTheSourceReplacesAHandTypedTarget) {
    TMainForm form(Services());
    form.show();
    Name(form, "/data/users01.dbf", "/backup/mine.dbf");
    EXPECT_EQ(Std(form.txtDstFile->text()), "/backup/mine.dbf");

    TypeInto(form.txtSrcFile, "/data/users02.dbf");
    EXPECT_EQ(Std(form.txtDstFile->text()), "/data/users02_recovered.dbf");
}

// Only the last dot of the file name counts: "/my.dir/file" has no extension, so the suffix goes
// at the end, and "/x/name." keeps its empty extension, giving "name_recovered.".
TEST_F(SingleFileRunTest, DefaultTargetPutsRecoveredBeforeTheLastExtension) {
    const struct {
        QString source;
        QString target;
    } cases[] = {
        {"/data/users01.dbf", "/data/users01_recovered.dbf"},
        {"/x/archive.tar.dbf", "/x/archive.tar_recovered.dbf"},
        {"/x/noext", "/x/noext_recovered"},
        {"/x/name.", "/x/name_recovered."},
        {"/my.dir/file", "/my.dir/file_recovered"},
        {"relative.DBF", "relative_recovered.DBF"},
    };
    TMainForm form(Services());
    for (const auto& c : cases)
        EXPECT_EQ(Std(form.GetDefaultDstFileName(c.source)), Std(c.target))
            << c.source.toStdString();
}

// Only the file name's last extension is checked, case-insensitively: "/x.dbf/out" has the dot in
// its folder and "/x/dbf" has no dot, so both are rejected.
TEST_F(SingleFileRunTest, OnlyTheDbfExtensionInAnyCaseIsValidForTheTarget) {
    const struct {
        QString target;
        bool valid;
    } cases[] = {
        {"/x/out.dbf", true}, {"/x/out.DBF", true}, {"/x/out.Dbf", true}, {"/x/out.dbf.bak", false},
        {"/x/out", false},    {"/x/out.db", false}, {"/x/dbf", false},    {"/x.dbf/out", false},
    };
    TMainForm form(Services());
    for (const auto& c : cases)
        EXPECT_EQ(form.IsValidDstFileExt(c.target), c.valid) << c.target.toStdString();
}

// One drop of three files takes only the first, and a dropped folder is taken as the source just
// like a file.
TEST_F(SingleFileRunTest, DroppedFilesGiveTheFirstAsTheSource) {
    const std::string folder = FDir.makeDir("data.d");
    const struct {
        QStringList dropped;
        QString source;
    } cases[] = {
        {{Q(FDir / "a.dbf"), Q(FDir / "b.dbf"), Q(FDir / "c.dbf")}, Q(FDir / "a.dbf")},
        {{Q(folder)}, Q(folder)},
    };
    TMainForm form(Services());
    form.show();
    ASSERT_TRUE(form.txtSrcFile->acceptDrops());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped.join(", ").toStdString());
        // Starts each case from a hand-typed target, so the check below shows the drop replaces it
        // with the proposed one.
        Name(form, "/elsewhere/old.dbf", "/elsewhere/typed.dbf");
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : c.dropped)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        // Drops at the centre of the source field; the drag-enter event takes an integer point and
        // the drop event a floating one.
        const QPointF at = QRectF(form.txtSrcFile->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.txtSrcFile, &enter);
        // The drop is only sent once the enter event was accepted, just as a real drag would need.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.txtSrcFile, &drop);

        EXPECT_EQ(Std(form.txtSrcFile->text()), Std(c.source));
        EXPECT_EQ(Std(form.txtDstFile->text()), Std(form.GetDefaultDstFileName(c.source)));
    }
}

// Both the absolute and the relative target need a folder two levels deep that does not exist yet;
// the relative one is resolved under FDir through TCurrentDir.
TEST_F(SingleFileRunTest, MissingFolderIsOfferedAfterTheExtensionAndCreated) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    TCurrentDir cwd(FDir.path());
    const struct {
        QString target; // as typed
        QString folder; // the expanded target's folder
        std::string written;
    } cases[] = {
        {Q(FDir / "new/sub/out.bak"), Q(FDir / "new/sub/"), FDir / "new/sub/out.bak"},
        {"rel/deeper/out.bak", Q(FDir / "rel/deeper/"), FDir / "rel/deeper/out.bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // Answers in the order asked: Yes to Warning 2 for the ".bak" extension, Yes to Warning 4
        // for the missing folder, then OK to the success report.
        TScriptedMessage box;
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        // Turns opening the output off so a successful run asks nothing of the shell.
        SetOpenFixed(form, false);
        Name(form, Q(FDir / "in.dbf"), c.target);

        Start(form);

        // Warning 4 names the expanded folder with a trailing slash, while the open hint quotes
        // the target exactly as it was typed.
        EXPECT_EQ(
            Std(Questions(box)),
            Std(QStringList({Confirmation(Warning2("out.bak")),
                             Confirmation(Warning4(c.folder, "out.bak")),
                             Information(SuccessText("in.dbf") + "\r\n" + OpenHint(c.target))})));
        EXPECT_TRUE(QFileInfo(c.folder).isDir());
        EXPECT_EQ(readFile(c.written), WithMagic(patternBytes(5000, 1)));
        ExpectIdle(form);
    }
}

// Each case answers No to its last warning; the log must then hold only the start, separator and
// aborted lines, and nothing may be created or changed on disk.
TEST_F(SingleFileRunTest, NoToAWarningEndsTheRunBeforeTheEngine) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    // Both existing targets hold the same bytes, so each case can check that neither was touched
    // by any earlier case.
    const std::vector<std::uint8_t> existing = patternBytes(300, 7);
    writeFile(FDir / "old.dbf", existing);
    writeFile(FDir / "old.bak", existing);
    // The cases fix the order of the warnings: the extension (2) comes before the missing folder
    // (4) and before the existing file (1).
    const struct {
        const char* what;
        std::string target;
        std::vector<TModalResult> answers;
        QStringList asked;
    } cases[] = {
        {"Warning 2", FDir / "out.txt", {TModalResult::mrNo}, {Confirmation(Warning2("out.txt"))}},
        {"Warning 4",
         FDir / "missing/out.dbf",
         {TModalResult::mrNo},
         {Confirmation(Warning4(Q(FDir / "missing/"), "out.dbf"))}},
        {"Warning 2 then 4",
         FDir / "missing/out.txt",
         {TModalResult::mrYes, TModalResult::mrNo},
         {Confirmation(Warning2("out.txt")),
          Confirmation(Warning4(Q(FDir / "missing/"), "out.txt"))}},
        {"Warning 1", FDir / "old.dbf", {TModalResult::mrNo}, {Confirmation(Warning1("old.dbf"))}},
        {"Warning 2 then 1",
         FDir / "old.bak",
         {TModalResult::mrYes, TModalResult::mrNo},
         {Confirmation(Warning2("old.bak")), Confirmation(Warning1("old.bak"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedMessage box;
        for (TModalResult answer : c.answers)
            box.Answer(answer);
        TMainForm form(Services(box));
        form.show();
        Name(form, Q(FDir / "in.dbf"), Q(c.target));

        Start(form);

        // Only the questions up to the first No are asked, so a later warning never appears after
        // an earlier refusal.
        EXPECT_EQ(Std(Questions(box)), Std(c.asked));
        EXPECT_EQ(Std(LogLines(form)), Std(QStringList({kStart, kSeparator, kAborted})));
        EXPECT_FALSE(Exists(FDir / "missing"));
        EXPECT_FALSE(Exists(FDir / "out.txt"));
        EXPECT_EQ(readFile(FDir / "old.dbf"), existing);
        EXPECT_EQ(readFile(FDir / "old.bak"), existing);
        EXPECT_TRUE(Shell.Opened.isEmpty());
        ExpectIdle(form);
    }
}

// Each run is refused at Warning 2 for ".txt"; two runs leave one run's lines, so the log is
// cleared at each start rather than appended to.
TEST_F(SingleFileRunTest, EachRunStartsWithAnEmptyLog) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    Box.Answer(TModalResult::mrNo);
    Box.Answer(TModalResult::mrNo);
    TMainForm form(Services());
    form.show();
    Name(form, Q(FDir / "in.dbf"), Q(FDir / "out.txt"));

    Start(form);
    Start(form);

    // Exactly one question per run, so the second run asked again instead of reusing the first
    // answer.
    EXPECT_EQ(Box.Asked().size(), 2);
    EXPECT_EQ(Std(LogLines(form)), Std(QStringList({kStart, kSeparator, kAborted})));
}

// A plain file stands where a parent folder is needed, so creating "plain/sub/" fails after
// Warning 4 was answered Yes.
TEST_F(SingleFileRunTest, FolderThatCannotBeCreatedEndsTheRun) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    writeFile(FDir / "plain", patternBytes(10, 1)); // a file where a folder is needed
    Box.Answer(TModalResult::mrYes);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    Name(form, Q(FDir / "in.dbf"), Q(FDir / "plain/sub/out.dbf"));

    Start(form);

    const QString folder = Q(FDir / "plain/sub/");
    // No Warning 2 here, since the target ends in ".dbf"; the error box is answered OK and the run
    // is aborted.
    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Confirmation(Warning4(folder, "out.dbf")),
                               Error("Cannot create the directory '" + folder + "'!")})));
    EXPECT_EQ(Std(LogLines(form)), Std(QStringList({kStart, kSeparator, kAborted})));
    ExpectIdle(form);
}

// Free space is measured on the target's file system: a small tmpfs holds
// the target while the source lies elsewhere.
TEST_F(SingleFileRunTest, TooLittleFreeSpaceOnTheTargetsDriveIsAskedLast) {
    // Skips the test when missingRoot() reports a lack, since the tmpfs mount below depends on it.
    SKIP_IF_MISSING(missingRoot());
    const std::string mountDir = FDir / "mnt";
    // A 1 MiB tmpfs holds the target while the sources stay in FDir, so free space differs between
    // the two file systems.
    TmpfsMount mount(mountDir, 1 << 20);
    const std::vector<std::uint8_t> existing = patternBytes(100, 3);
    writeFile(mountDir + "/old.bak", existing);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(mountDir.c_str(), &fs), 0);
    // Blocks free to an unprivileged user times the fragment size gives the bytes the target's
    // file system can still take.
    const qint64 freeBytes = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
    // The largest source that still fits with its hundredth to spare.
    qint64 fits = freeBytes * 100 / 101;
    // The estimate from the division can be off by a byte either way, so the first loop moves up
    // while the next size still fits.
    while (fits + 1 + (fits + 1) / 100 <= freeBytes)
        ++fits;
    // The second loop moves back down while the current size does not fit.
    while (fits + fits / 100 > freeBytes)
        --fits;
    writeFile(FDir / "fits.dbf", patternBytes(static_cast<std::size_t>(fits), 1));
    // One byte more than the largest size that fits, so this source fails the free-space check by
    // the smallest margin.
    writeFile(FDir / "toobig.dbf", patternBytes(static_cast<std::size_t>(fits + 1), 1));

    {
        TMainForm form(Services());
        EXPECT_TRUE(form.HasEnoughFreeSpace(Q(FDir / "fits.dbf"), Q(mountDir + "/x.dbf")));
        EXPECT_FALSE(form.HasEnoughFreeSpace(Q(FDir / "toobig.dbf"), Q(mountDir + "/x.dbf")));
        // The same oversized source fits when the target lies in FDir, outside the small mount.
        EXPECT_TRUE(form.HasEnoughFreeSpace(Q(FDir / "toobig.dbf"), Q(FDir / "x.dbf")));
        // A source that does not exist counts as fitting, so this check never stops a run for a
        // missing source.
        EXPECT_TRUE(form.HasEnoughFreeSpace(Q(FDir / "missing.dbf"), Q(mountDir + "/x.dbf")));
    }

    {
        // old.bak is not a ".dbf" file, exists and is too big for the mount, so all three warnings
        // come up, with Warning 3 asked last and refused.
        SCOPED_TRACE("too big: Warnings 2, 1 and 3 in that order");
        TScriptedMessage box;
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrNo);
        TMainForm form(Services(box));
        form.show();
        const QString target = Q(mountDir + "/old.bak");
        Name(form, Q(FDir / "toobig.dbf"), target);

        Start(form);

        EXPECT_EQ(
            Std(Questions(box)),
            Std(QStringList({Confirmation(Warning2("old.bak")), Confirmation(Warning1("old.bak")),
                             Confirmation(Warning3(Q(mountDir), target))})));
        EXPECT_EQ(Std(LogLines(form)), Std(QStringList({kStart, kSeparator, kAborted})));
        EXPECT_EQ(readFile(mountDir + "/old.bak"), existing);
    }
    {
        SCOPED_TRACE("fits: no Warning 3");
        TScriptedMessage box;
        // Only the success report is asked, because the target is a new ".dbf" file that fits.
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);
        const QString target = Q(mountDir + "/fits.dbf");
        Name(form, Q(FDir / "fits.dbf"), target);

        Start(form);

        EXPECT_EQ(
            Std(Questions(box)),
            Std(QStringList({Information(SuccessText("fits.dbf") + "\r\n" + OpenHint(target))})));
        EXPECT_EQ(readFile(mountDir + "/fits.dbf"),
                  WithMagic(patternBytes(static_cast<std::size_t>(fits), 1)));
    }
}

// The source size is chosen so the log must print it with thousands separators; the pattern bytes
// carry no datafile header, so the salvage line says no check was possible.
TEST_F(SingleFileRunTest, SuccessfulRunLogsEachStepAndReportsTheResult) {
    const std::vector<std::uint8_t> source = patternBytes(1234567, 1);
    writeFile(FDir / "users01.dbf", source);
    TCurrentDir cwd(FDir.path());
    const struct {
        const char* what;
        QString source; // as typed; the target is the proposed one
    } cases[] = {
        {"full path", Q(FDir / "users01.dbf")},
        {"relative to the current folder", "users01.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's output so the second case is not asked Warning 1 for an
        // existing target.
        std::filesystem::remove(FDir / "users01_recovered.dbf");
        TScriptedMessage box;
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);
        Name(form, c.source);
        // Reads back the target the source proposed, as the log and the hint are expected to quote
        // it.
        const QString target = form.txtDstFile->text();
        struct {
            QString caption;
            QString skin;
            bool repairing = false;
        } during;
        // The success report is shown while the run is still marked as repairing, so its callback
        // captures the button in its running state.
        box.SetOnShow([&](const TScriptedMessage::TQuestion&) {
            during = {form.btnRepair->text(), form.btnRepair->property("skinElement").toString(),
                      form.RunState().FRepairing};
        });

        Start(form);

        const QStringList log = LogLines(form);
        // Fourteen lines: eight fixed lines, the consumed time line, then five fixed lines; the
        // log is printed in full if the count differs.
        ASSERT_EQ(log.size(), 14) << testing::PrintToString(Std(log));
        EXPECT_EQ(Std(log.mid(0, 8)),
                  Std(QStringList(
                      {kStart, kSeparator,
                       "File to be recovered: '" + c.source + "'; File size = 1,234,567 bytes",
                       "Output recovered file as: '" + target + "'", kSeparator, kAnalyzing,
                       kNotADatafile, kSeparator})));
        EXPECT_TRUE(kConsumedTime.match(log[8]).hasMatch()) << log[8].toStdString();
        EXPECT_EQ(Std(log.mid(9)),
                  Std(QStringList({kSeparator, kCompletes, kSeparator, SuccessText("users01.dbf"),
                                   OpenHint(target)})));
        EXPECT_EQ(Std(Questions(box)), Std(QStringList({Information(SuccessText("users01.dbf") +
                                                                    "\r\n" + OpenHint(target))})));
        // Compared with WithMagic applied to the source bytes, not with the raw source.
        EXPECT_EQ(readFile(FDir / "users01_recovered.dbf"), WithMagic(source));
        EXPECT_EQ(Std(during.caption), "&Stop Recovery");
        EXPECT_EQ(Std(during.skin), "stopbutton");
        EXPECT_TRUE(during.repairing);
        ExpectIdle(form);
    }
}

// Input controls are disabled during a run, while Start, which then works as Stop, the tab buttons
// and the open option stay usable.
TEST_F(SingleFileRunTest, RunningWindowDisablesOnlyTheInputControls) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    const QStringList input = {"txtSrcFile", "btnSrcMore", "btnSrcSearch",
                               "txtDstFile", "btnDstMore", "btnSaveLog"};
    const QStringList usable = {"btnRepair",     "btnRepairTab", "btnBatchRepairTab",
                                "btnOptionsTab", "btnAboutTab",  "chkOpenFixed"};
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, false);
    Name(form, Q(FDir / "in.dbf"));
    // Each control as "name: enabled", "name: disabled" or "name: missing".
    const auto states = [&form](const QStringList& ANames) {
        QStringList out;
        for (const QString& name : ANames) {
            const QWidget* control = form.findChild<QWidget*>(name);
            out.append(name + ": " +
                       (!control               ? "missing"
                        : control->isEnabled() ? "enabled"
                                               : "disabled"));
        }
        return out;
    };
    const auto all = [](const QStringList& ANames, const QString& AState) {
        QStringList out;
        for (const QString& name : ANames)
            out.append(name + ": " + AState);
        return out;
    };
    QStringList during;
    // Captures the states when the success report is shown during the run; the check after Start
    // then shows all are enabled again.
    Box.SetOnShow([&](const TScriptedMessage::TQuestion&) { during = states(input + usable); });

    Start(form);

    EXPECT_EQ(Std(during), Std(all(input, "disabled") + all(usable, "enabled")));
    EXPECT_EQ(Std(states(input + usable)), Std(all(input + usable, "enabled")));
}

// The shell is asked to open the target only when the option is on; a shell failure adds an error
// box after the success report.
TEST_F(SingleFileRunTest, OutputIsOpenedAfterASuccessWhenAsked) {
    writeFile(FDir / "in.dbf", patternBytes(5000, 1));
    const QString target = Q(FDir / "in_recovered.dbf");
    const struct {
        const char* what;
        bool openFixed;
        bool shellOpens;
        QStringList opened;
        QStringList asked;
    } cases[] = {
        {"opened",
         true,
         true,
         {target},
         {Information(SuccessText("in.dbf") + "\r\n" + OpenHint(target))}},
        {"shell fails",
         true,
         false,
         {target},
         {Information(SuccessText("in.dbf") + "\r\n" + OpenHint(target)),
          Error("Cannot open the recovered Oracle database '" + target + "'!")}},
        {"not asked",
         false,
         true,
         {},
         {Information(SuccessText("in.dbf") + "\r\n" + OpenHint(target))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(FDir / "in_recovered.dbf");
        TScriptedMessage box;
        // Two OK answers cover the success report and, in the shell-failure case, the error that
        // follows it.
        box.Answer(TModalResult::mrOk);
        box.Answer(TModalResult::mrOk);
        TScriptedShell shell;
        shell.Result = c.shellOpens;
        QStringList openedWhileRunning;
        // Uses a local shell instead of the fixture's, so each case can set its own result and
        // list of opened files.
        TMainForm form(TFormServices{&box, &Dialogs, &shell});
        form.show();
        SetOpenFixed(form, c.openFixed);
        Name(form, Q(FDir / "in.dbf"));
        // Copies the shell's opened list only while the run is still marked as repairing; it must
        // stay empty, so opening happens after the report.
        box.SetOnShow([&](const TScriptedMessage::TQuestion&) {
            if (form.RunState().FRepairing)
                openedWhileRunning = shell.Opened;
        });

        Start(form);

        EXPECT_EQ(Std(shell.Opened), Std(c.opened));
        EXPECT_TRUE(openedWhileRunning.isEmpty()) << "the output is opened after the report";
        EXPECT_EQ(Std(Questions(box)), Std(c.asked));
        ExpectIdle(form);
    }
}

// The engine reports the missing source by its full path, while the log quotes it as typed;
// opening is on, to show a failed run opens nothing.
TEST_F(SingleFileRunTest, MissingSourceFailsWithTheEnginesErrorAndOpensNothing) {
    TCurrentDir cwd(FDir.path());
    const QString error = "Error 1: Cannot open the file to be repaired. " +
                          Q(FDir / "missing.dbf") + " was not found.";
    Box.Answer(TModalResult::mrOk);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, true);
    Name(form, "missing.dbf");

    Start(form);

    const QStringList log = LogLines(form);
    // Fourteen lines again, but with a size of 0 bytes, no analysis line, and the engine's error
    // between separators.
    ASSERT_EQ(log.size(), 14) << testing::PrintToString(Std(log));
    EXPECT_EQ(Std(log.mid(0, 9)),
              Std(QStringList({kStart, kSeparator,
                               "File to be recovered: 'missing.dbf'; File size = 0 bytes",
                               "Output recovered file as: 'missing_recovered.dbf'", kSeparator,
                               kSeparator, error, kSeparator, kSeparator})));
    EXPECT_TRUE(kConsumedTime.match(log[9]).hasMatch()) << log[9].toStdString();
    EXPECT_EQ(Std(log.mid(10)), Std(QStringList({kSeparator, kCompletes, kSeparator,
                                                 "Fail to recover file 'missing.dbf'!"})));
    // Both the engine's error and the failure report are shown as information boxes, each answered
    // OK.
    EXPECT_EQ(
        Std(Questions(Box)),
        Std(QStringList({Information(error), Information("Fail to recover file 'missing.dbf'!")})));
    EXPECT_TRUE(Shell.Opened.isEmpty());
    ExpectIdle(form);
}

// A copy that fills its disk is a failure: the engine's error, then the
// failure report, and the output is not opened.
TEST_F(SingleFileRunTest, CopyThatFillsTheDiskIsReportedAsAFailureAndNotOpened) {
    SKIP_IF_MISSING(missingRoot());
    const std::string mountDir = FDir / "small";
    TmpfsMount mount(mountDir, 2 << 20);
    writeFile(FDir / "big.dbf", patternBytes(10 << 20, 1));
    const QString source = Q(FDir / "big.dbf");
    const QString target = Q(mountDir + "/big_recovered.dbf");
    // The engine's disk-full message names the target with its full path.
    const QString diskFull = "Error 2: General error. Disk full while accessing " + target + ".";
    const QString failed = "Fail to recover file '" + source + "'!";
    Box.Answer(TModalResult::mrYes);
    Box.Answer(TModalResult::mrOk);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, true);
    Name(form, source, target);

    Start(form);

    EXPECT_EQ(Std(Questions(Box)), Std(QStringList({Confirmation(Warning3(Q(mountDir), target)),
                                                    Information(diskFull), Information(failed)})));
    // The failure report is the log's last line.
    EXPECT_EQ(Std(LogLines(form).last()), Std(failed));
    EXPECT_TRUE(Shell.Opened.isEmpty()) << testing::PrintToString(Std(Shell.Opened));
    ExpectIdle(form);
}

// A 64 MiB source keeps the run going long enough for the timer to click Stop while the copy is in
// progress.
TEST_F(SingleFileRunTest, StopDuringARunReportsTheUserAbortAndOpensNothing) {
    const std::vector<std::uint8_t> source = patternBytes(64 << 20, 1);
    writeFile(FDir / "big.dbf", source);
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, true);
    Name(form, Q(FDir / "big.dbf"));
    // A person who clicks Stop once the gauge has started to move.
    bool stopClicked = false;
    QString captionAtStop;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        // Waits until the run is marked as repairing and the gauge has moved, so Stop lands during
        // the copy and not before it starts.
        if (stopClicked || !form.RunState().FRepairing || form.Gauge->value() == 0)
            return;
        captionAtStop = form.btnRepair->text();
        form.btnRepair->click();
        // Counts as clicked only if the click set the stop request, which shows the button was in
        // its Stop role.
        stopClicked = form.RunState().FStopRequested;
        person.stop();
    });
    // A zero-interval timer fires each time the event loop runs, so this depends on the run
    // processing events while it copies.
    person.start(0);

    Start(form);

    ASSERT_TRUE(stopClicked) << "the Stop click was not seen during the run";
    EXPECT_EQ(Std(captionAtStop), "&Stop Recovery");
    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Information("User aborts the recovery process")})));
    const QStringList log = LogLines(form);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(Std(log.last()), "User aborts the recovery process");
    // The completion line is still logged once after an abort, before the abort report.
    EXPECT_EQ(log.count(kCompletes), 1);
    EXPECT_TRUE(Shell.Opened.isEmpty());
    // The engine stopped at a chunk: the output holds the part copied so far,
    // and its map is kept for a later run to resume.
    const std::vector<std::uint8_t> output = readFile(FDir / "big_recovered.dbf");
    // std::equal walks the output's length only, so this checks that the partial output is a
    // prefix of the full expected copy.
    EXPECT_LT(output.size(), source.size());
    const std::vector<std::uint8_t> copied = WithMagic(source);
    EXPECT_TRUE(std::equal(output.begin(), output.end(), copied.begin()));
    EXPECT_TRUE(Exists(FDir / "big_recovered.dbf.map"));
    ExpectIdle(form);
}

// A map as the engine writes it, over `ASize` bytes of which the first
// `ACopied` are done and the rest not tried.
std::string EngineMap(std::uint64_t ASize, std::uint64_t ACopied) {
    // Builds the map in three snprintf steps with one 512-byte buffer; each piece is short enough
    // to fit.
    char text[512];
    std::snprintf(text, sizeof(text),
                  "# Mapfile. Created by the Brevik rescue engine\n"
                  "# current_pos  current_status  current_pass\n"
                  "0x%llX     ?               1\n"
                  "#      pos        size  status\n",
                  static_cast<unsigned long long>(ACopied));
    std::string map = text;
    // With nothing copied, no done ("+") range is written and the untried ("?") range starts at 0.
    if (ACopied != 0) {
        std::snprintf(text, sizeof(text), "0x%08llX  0x%08llX  +\n", 0ULL,
                      static_cast<unsigned long long>(ACopied));
        map += text;
    }
    // For ASize 1234567 and ACopied 600000 this gives "0x000927C0  0x0009ACE7  ?", after the done
    // range "0x00000000  0x000927C0  +".
    std::snprintf(text, sizeof(text), "0x%08llX  0x%08llX  ?\n",
                  static_cast<unsigned long long>(ACopied),
                  static_cast<unsigned long long>(ASize - ACopied));
    return map + text;
}

// Writes the text's characters as raw bytes, with no terminator and no line-ending conversion.
void WriteText(const std::string& APath, const std::string& AText) {
    writeFile(APath, std::vector<std::uint8_t>(AText.begin(), AText.end()));
}

// Whatever sits at the output's map path without this program having written
// it for this output is neither read as a map nor replaced without a yes, and
// with maps off it is left as it is; the run itself goes on as usual.
TEST_F(SingleFileRunTest, SomethingElseAtTheMapsPathIsLeftAloneOrReplacedOnlyWithAYes) {
    // The target already exists, so each case asks Warning 1 before the run; the map path holds
    // either a FIFO or a plain text file.
    const std::vector<std::uint8_t> source = patternBytes(1234567, 1);
    writeFile(FDir / "in.dbf", source);
    const std::string target = FDir / "out.dbf";
    const std::string map = target + ".map";
    const std::string notes = "my own notes, nothing the engine wrote\n";
    const struct {
        const char* what;
        bool fifo;
        bool keepMaps;
    } cases[] = {
        {"FIFO, maps on", true, true},
        {"FIFO, maps off", true, false},
        {"foreign file, maps on", false, true},
        {"foreign file, maps off", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(target, patternBytes(300, 7));
        std::filesystem::remove(map);
        // Removes whatever the previous case left at the map path first, since mkfifo fails if the
        // path exists.
        if (c.fifo)
            ASSERT_EQ(mkfifo(map.c_str(), 0600), 0);
        else
            WriteText(map, notes);
        TScriptedMessage box;
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);
        // Clicks only when the option differs, so the check below confirms the state each case
        // needs.
        if (form.chkKeepMap->isChecked() != c.keepMaps)
            form.chkKeepMap->click();
        ASSERT_EQ(form.chkKeepMap->isChecked(), c.keepMaps);
        Name(form, Q(FDir / "in.dbf"), Q(target));

        Start(form);

        // With maps on, Warning 1 also names the map it would replace; with maps off it names only
        // the output.
        const QString warning1 =
            c.keepMaps ? Warning1WithMap("out.dbf", "out.dbf.map") : Warning1("out.dbf");
        EXPECT_EQ(
            Std(Questions(box)),
            Std(QStringList({Confirmation(warning1),
                             Information(SuccessText("in.dbf") + "\r\n" + OpenHint(Q(target)))})));
        EXPECT_EQ(readFile(target), WithMagic(source));
        if (c.keepMaps) {
            // The run completes over the foreign entry; with maps on its own map replaces it and
            // is removed at the end.
            EXPECT_FALSE(Exists(map)) << "the run's own map goes once every sector was read";
        } else if (c.fifo) {
            struct stat st {};
            // lstat reads the entry itself, to show a FIFO is still there and was not replaced by
            // a regular file.
            ASSERT_EQ(lstat(map.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            const std::vector<std::uint8_t> kept = readFile(map);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), notes);
        }
        ExpectIdle(form);
    }
}

// Only a map the engine would continue for this source and this output is
// offered for resuming; any other gets no question, the run starts over, and
// Warning 1 names the map it replaces.
TEST_F(SingleFileRunTest, MapThatDoesNotFitIsNotOfferedForResuming) {
    // The output already holds the first 600000 raw source bytes, so each case finds an existing,
    // partial target next to its map.
    const std::vector<std::uint8_t> source = patternBytes(1234567, 1);
    writeFile(FDir / "in.dbf", source);
    const std::string target = FDir / "out.dbf";
    const std::string map = target + ".map";
    const struct {
        const char* what;
        std::string map;
        QString warning1;
    } cases[] = {
        {"written for a source of another size", EngineMap(2 * 1234567, 600000),
         Warning1WithMap("out.dbf", "out.dbf.map")},
        {"naming nothing done over an existing output", EngineMap(1234567, 0),
         Warning1WithMap("out.dbf", "out.dbf.map")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(target, std::vector<std::uint8_t>(source.begin(), source.begin() + 600000));
        WriteText(map, c.map);
        TScriptedMessage box;
        box.Answer(TModalResult::mrYes);
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);
        ASSERT_TRUE(form.chkKeepMap->isChecked());
        Name(form, Q(FDir / "in.dbf"), Q(target));

        Start(form);

        EXPECT_EQ(
            Std(Questions(box)),
            Std(QStringList({Confirmation(c.warning1),
                             Information(SuccessText("in.dbf") + "\r\n" + OpenHint(Q(target)))})));
        // No resume line is logged, so the run started over rather than continuing from the map.
        EXPECT_EQ(LogLines(form).filter("Resuming from the map").size(), 0);
        EXPECT_EQ(readFile(target), WithMagic(source));
        // The replaced map is gone after the complete run.
        EXPECT_FALSE(Exists(map));
        ExpectIdle(form);
    }
}

// This program's own map of the output is offered for resuming with maps on,
// and with maps off it goes once a run has completed the output.
TEST_F(SingleFileRunTest, OwnMapOfTheOutputIsResumedOrRemovedAfterACompleteRun) {
    // The output holds the first 600000 bytes of the expected copy and the map says 600000 of
    // 1234567 are done, so they fit the source and output.
    const std::vector<std::uint8_t> source = patternBytes(1234567, 1);
    writeFile(FDir / "in.dbf", source);
    const std::string target = FDir / "out.dbf";
    const std::string map = target + ".map";
    for (const bool keepMaps : {true, false}) {
        SCOPED_TRACE(keepMaps ? "maps on" : "maps off");
        const std::vector<std::uint8_t> copied = WithMagic(source);
        writeFile(target, std::vector<std::uint8_t>(copied.begin(), copied.begin() + 600000));
        WriteText(map, EngineMap(1234567, 600000));
        TScriptedMessage box;
        // With maps on, the resume question is answered Resume; with maps off, only Warning 1
        // comes up and is answered Yes.
        box.Answer(keepMaps ? TModalResult::mrResume : TModalResult::mrYes);
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);
        if (!keepMaps)
            form.chkKeepMap->click();
        ASSERT_EQ(form.chkKeepMap->isChecked(), keepMaps);
        Name(form, Q(FDir / "in.dbf"), Q(target));

        Start(form);

        // Counts in the question use thousands separators, and the first segment lists the three
        // buttons offered.
        const QString first =
            keepMaps ? "confirmation|Resume,StartOver,Cancel|'" + Q(target) +
                           "' holds a recovery of '" + Q(FDir / "in.dbf") +
                           "' that is not complete: 600,000 of 1,234,567 bytes are done, 0 bytes "
                           "could not be read. Its map '" +
                           Q(map) +
                           "' lets the recovery go on from there.\n\nResume the recovery, or "
                           "start over?"
                     : Confirmation(Warning1("out.dbf"));
        EXPECT_EQ(Std(Questions(box)),
                  Std(QStringList(
                      {first, Information(SuccessText("in.dbf") + "\r\n" + OpenHint(Q(target)))})));
        // Both ways end with the full expected copy, whether continued from byte 600000 or started
        // over.
        EXPECT_EQ(readFile(target), copied);
        EXPECT_FALSE(Exists(map));
        ExpectIdle(form);
    }
}

// The elapsed-time label grows with its text, on either tab, so a run of
// hours or days is shown whole beside its prompt.
TEST_F(SingleFileRunTest, ElapsedTimeOfALongRunIsShownWhole) {
    TMainForm form(Services());
    form.show();
    // Checks the label on both tabs, since its width must hold on either one.
    for (QPushButton* tab : {form.btnRepairTab, form.btnBatchRepairTab}) {
        SCOPED_TRACE(tab->objectName().toStdString());
        tab->click();
        // Fakes a running state with a start time 26 hours and 11 minutes ago and calls the timer
        // handler directly, with no real run.
        form.RunState().FRepairing = true;
        form.RunState().FStartTime = QDateTime::currentDateTime().addSecs(-(26 * 3600 + 11 * 60));
        // 26 hours show as 1 day and 2 hours; the expected text ends in a space after the minutes
        // and holds no seconds.
        form.TimerTimer();
        // Puts the window back to idle before the next tab and before the form is destroyed.
        form.RunState().FRepairing = false;

        const QLabel* label = form.labConsumedTime;
        EXPECT_EQ(Std(label->text()), "1 day(s) 2 hour(s) 11 minute(s) ");
        // The width must be at least the size hint, so the text is not clipped, and the label must
        // still end inside the progress panel.
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_LE(label->x() + label->width(), form.palProgress->width());
        // The prompt must end at or left of where the label starts, so the grown label never
        // covers it.
        EXPECT_LE(form.labConsumedTimePrompt->x() + form.labConsumedTimePrompt->width(),
                  label->x());
    }
}

} // namespace
