// The single-file run, the batch run and their warnings driven through a
// small host of the test's own: no window, no widget, no engine. The host
// records what the runs show and answers the engine call from the test.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "resources/VornStrings.h"
#include "run/BatchList.h"
#include "run/BatchRun.h"
#include "run/RunHost.h"
#include "run/RunState.h"
#include "run/RunWarnings.h"
#include "run/Salvage.h"
#include "run/SingleFileRun.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

namespace {

// Runs drive this host instead of a window. It records each display change and engine call as a
// line in Events, and its flags choose the answers to the run's checks.
class TFakeHost : public TRunHost {
public:
    // The engine call: its result, 1 unless the test says otherwise.
    std::function<int32_t(const QString& ASource, bool AResume)> Recover;
    // These flags answer the extension check, the free-space check, the open-when-finished choice
    // and the keep-maps choice.
    bool ValidExt = true;
    bool EnoughSpace = true;
    bool Open = false;
    bool Keep = false;
    QStringList Log;
    // Every display change and engine call, in order.
    QStringList Events;

    bool IsValidDstFileExt(const QString&) const override { return ValidExt; }
    bool HasEnoughFreeSpace(const QString&, const QString&) const override { return EnoughSpace; }
    int32_t RecoverOneFile(const QString& ASource, const QString&, bool AResume,
                           TSalvage&) override {
        // For a resumed call the event reads "recover <source> (resumed)", which the resume test
        // looks for.
        Events << QStringLiteral("recover %1%2").arg(ASource, AResume ? " (resumed)" : "");
        // With no Recover set, every engine call succeeds.
        return Recover ? Recover(ASource, AResume) : 1;
    }
    void EnableInputControls(bool AEnabled) override {
        Events << (AEnabled ? "controls on" : "controls off");
    }
    // A fixed success text, which the tests expect as the last box of a successful single-file
    // run.
    QString GetSuccessText() const override { return QStringLiteral("Recovered."); }
    QString GetOpenHintText() const override { return QString(); }
    qint64 FileSizeOf(const QString&) const override { return 0; }
    void ShowRunButton(TRunKind, bool ARunning) override {
        Events << (ARunning ? "stop button" : "start button");
    }
    void ClearLog() override { Log.clear(); }
    void AppendLog(const QString& ALine) override { Log << ALine; }
    void StartTiming() override { Events << "timing"; }
    void StopTiming() override {}
    bool OpenWhenFinished() const override { return Open; }
    bool KeepMaps() const override { return Keep; }
};

// Records each opened target and reports success at once, so a run never waits on the shell.
class TFakeShell : public TShell {
public:
    QStringList Opened;
    void Open(const QString& ATarget, TOpenDone ADone) override {
        Opened << ATarget;
        if (ADone)
            ADone(true);
    }
};

QStringList Texts(const TScriptedMessage& ABox) {
    QStringList texts;
    for (const TScriptedMessage::TQuestion& question : ABox.Asked())
        texts << question.text;
    return texts;
}

std::vector<std::string> Std(const QStringList& AList) {
    std::vector<std::string> out;
    for (const QString& text : AList)
        out.push_back(text.toStdString());
    return out;
}

// The ASSERT ends only this helper, not the calling test, when the file cannot be created. The
// default content is one byte.
void Touch(const QString& APath, const QByteArray& ABytes = "x") {
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
}

// Each test gets a fresh temporary folder, host, run state, scripted box and shell.
class RunsWithoutWindow : public testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    QTemporaryDir FDir;
    TFakeHost FHost;
    TRunState FState;
    TScriptedMessage FBox;
    TFakeShell FShell;
};

// The target exists, has the wrong extension and lacks space, so three warnings are expected. The
// last answer confirms the success box.
TEST_F(RunsWithoutWindow, TheWarningsComeInTheirOrderBeforeTheSingleFileRun) {
    const QString source = Path("in.dbf");
    const QString target = Path("out.txt");
    Touch(source);
    Touch(target);
    FHost.ValidExt = false;
    FHost.EnoughSpace = false;
    for (int i = 0; i < 3; ++i)
        FBox.Answer(TModalResult::mrYes);
    FBox.Answer(TModalResult::mrOk);

    TSingleFileRun(FHost, FState, FBox, FShell).Click(source, target);

    // The order is fixed: the extension warning, then the existing-file warning, then the
    // free-space warning with its drive and target.
    EXPECT_EQ(Std(Texts(FBox)),
              Std({Format(LoadStr(TStringId::Warning2), {"out.txt"}),
                   Format(LoadStr(TStringId::Warning1), {"out.txt"}),
                   Format(LoadStr(TStringId::Warning3), {DrivePartOf(target), target}),
                   "Recovered."}));
    // The stop button and disabled controls come before timing and the engine call. They are
    // switched back only after the engine returns.
    EXPECT_EQ(Std(FHost.Events), Std({"stop button", "controls off", "timing",
                                      "recover " + source, "start button", "controls on"}));
    EXPECT_FALSE(FState.FRepairing);
    EXPECT_TRUE(FShell.Opened.isEmpty());
}

// Only the existing-target warning is asked. A No logs the aborted line last and never calls the
// engine.
TEST_F(RunsWithoutWindow, ANoToAWarningAbortsTheSingleFileRunBeforeTheEngine) {
    const QString source = Path("in.dbf");
    Touch(source);
    Touch(Path("out.dbf"));
    FBox.Answer(TModalResult::mrNo);

    TSingleFileRun(FHost, FState, FBox, FShell).Click(source, Path("out.dbf"));

    EXPECT_EQ(FBox.Asked().size(), 1);
    EXPECT_EQ(FHost.Log.constLast(), LoadStr(TStringId::AbortedLine));
    EXPECT_FALSE(FHost.Events.join('|').contains("recover"));
}

TEST_F(RunsWithoutWindow, AWarningForAFolderThatIsMissingCreatesItOnAYes) {
    const QString target = Path("new/folder/out.dbf");
    FBox.Answer(TModalResult::mrYes);

    TRunWarnings warnings(FHost, FBox, TRunWarnings::TMode::wmYesNo);
    // The target's folder is missing, so a Yes to Warning 4 creates the nested folders and the run
    // may proceed.
    EXPECT_EQ(warnings.Ask(Path("in.dbf"), target), TRunWarnings::TOutcome::woProceed);

    EXPECT_EQ(Std(Texts(FBox)), Std({Format(LoadStr(TStringId::Warning4),
                                             {TargetFolderOf(target), "out.dbf"})}));
    EXPECT_TRUE(QDir(Path("new/folder")).exists());
}

// The engine callback clicks the run again, and that click acts as the stop button. It must set
// FStopEngine to 1 while the engine is still inside the call.
TEST_F(RunsWithoutWindow, AClickDuringTheSingleFileRunStopsIt) {
    const QString source = Path("in.dbf");
    Touch(source);
    FBox.Answer(TModalResult::mrOk);
    TSingleFileRun run(FHost, FState, FBox, FShell);
    FHost.Open = true;
    FHost.Recover = [&](const QString&, bool) {
        EXPECT_TRUE(FState.FRepairing);
        run.Click(source, Path("out.dbf")); // the stop button
        EXPECT_EQ(FState.FStopEngine, 1);
        return 0;
    };

    run.Click(source, Path("out.dbf"));

    // After the stop, the only box says the user aborted. All stop flags are cleared, and nothing
    // is opened even though Open is set.
    EXPECT_EQ(Std(Texts(FBox)), Std({LoadStr(TStringId::UserAborts)}));
    EXPECT_FALSE(FState.FRepairing);
    EXPECT_FALSE(FState.FStopRequested);
    EXPECT_EQ(FState.FStopEngine, 0);
    EXPECT_TRUE(FShell.Opened.isEmpty());
}

// An engine result of 0 shows the failure text for the source and opens nothing.
TEST_F(RunsWithoutWindow, AFailedSingleFileRunSaysSoAndOpensNothing) {
    const QString source = Path("in.dbf");
    Touch(source);
    FBox.Answer(TModalResult::mrOk);
    FHost.Open = true;
    FHost.Recover = [](const QString&, bool) { return 0; };

    TSingleFileRun(FHost, FState, FBox, FShell).Click(source, Path("out.dbf"));

    EXPECT_EQ(Std(Texts(FBox)), Std({Format(LoadStr(TStringId::FailToRecover), {source})}));
    EXPECT_TRUE(FShell.Opened.isEmpty());
}

// With Open set and a result of 1, the shell receives the target path.
TEST_F(RunsWithoutWindow, ASucceededSingleFileRunOpensItsOutputWhenAsked) {
    const QString source = Path("in.dbf");
    Touch(source);
    FBox.Answer(TModalResult::mrOk);
    FHost.Open = true;

    TSingleFileRun(FHost, FState, FBox, FShell).Click(source, Path("out.dbf"));

    EXPECT_EQ(Std(FShell.Opened), Std({Path("out.dbf")}));
}

// The 8192-byte source has a 4096-byte target beside it, plus a map file. With maps kept, the run
// asks with Resume, Start Over and Cancel buttons. A Resume answer calls the engine with AResume
// true, and the second answer confirms the success box.
TEST_F(RunsWithoutWindow, ATargetLeftByAStoppedRunAsksWhetherToResume) {
    const QString source = Path("in.dbf");
    const QString target = Path("out.dbf");
    QByteArray bytes(8192, 'a');
    Touch(source, bytes);
    Touch(target, bytes.left(4096));
    Touch(MapPathOf(target), "# Mapfile. Created by the Brevik rescue engine\n"
                             "0x1000     ?               1\n"
                             "0x00000000  0x00001000  +\n"
                             "0x00001000  0x00001000  ?\n");
    FHost.Keep = true;
    FBox.Answer(TModalResult::mrResume);
    FBox.Answer(TModalResult::mrOk);

    TSingleFileRun(FHost, FState, FBox, FShell).Click(source, target);

    ASSERT_EQ(FBox.Asked().size(), 2);
    EXPECT_EQ(FBox.Asked()[0].buttons, mbResume | mbStartOver | mbCancel);
    EXPECT_TRUE(FHost.Events.contains("recover " + source + " (resumed)"))
        << testing::PrintToString(Std(FHost.Events));
}

class BatchWithoutWindow : public RunsWithoutWindow {
protected:
    // Rows a.dbf, b.dbf and c.dbf, each with an existing target.
    void AddRows() {
        // Every row's target already exists, so each row raises Warning 1 unless a to-all answer
        // covers it.
        for (const char* name : {"a", "b", "c"}) {
            Touch(Path(QString(name) + ".dbf"));
            Touch(Path(QString(name) + "_out.dbf"));
            FList.Append(Path(QString(name) + ".dbf"), Path(QString(name) + "_out.dbf"),
                         LoadStr(TStringId::StatusNotRecovered));
        }
    }
    QStringList Statuses() const {
        QStringList out;
        for (int i = 0; i < FList.Count(); ++i)
            out << FList.Text(i, TBatchList::colStatus);
        return out;
    }
    QString Summary(int ARecovered) const {
        return Format(LoadStr(TStringId::BatchSummary), {ARecovered});
    }

    TBatchList FList;
};

// A Yes to All on a's warning covers b and c, so only two boxes are asked and all three rows
// succeed. A batch adds nothing to the log.
TEST_F(BatchWithoutWindow, AYesToAllCoversTheLaterRowsOfItsWarning) {
    AddRows();
    FBox.Answer(TModalResult::mrYesToAll);
    FBox.Answer(TModalResult::mrOk);

    TBatchRun(FHost, FState, FList, FBox).Click();

    EXPECT_EQ(Std(Texts(FBox)),
              Std({Format(LoadStr(TStringId::Warning1), {"a_out.dbf"}), Summary(3)}));
    const QString ok = LoadStr(TStringId::StatusSuccessful);
    EXPECT_EQ(Std(Statuses()), Std({ok, ok, ok}));
    EXPECT_TRUE(FHost.Log.isEmpty());
}

// Yes for a, then No to All on b's warning, skips both b and c. They keep the not-recovered
// status, and the summary counts 1.
TEST_F(BatchWithoutWindow, ANoToAllSkipsTheLaterRowsOfItsWarning) {
    AddRows();
    FBox.Answer(TModalResult::mrYes);
    FBox.Answer(TModalResult::mrNoToAll);
    FBox.Answer(TModalResult::mrOk);

    TBatchRun(FHost, FState, FList, FBox).Click();

    EXPECT_EQ(Std(Texts(FBox)), Std({Format(LoadStr(TStringId::Warning1), {"a_out.dbf"}),
                                     Format(LoadStr(TStringId::Warning1), {"b_out.dbf"}),
                                     Summary(1)}));
    const QString none = LoadStr(TStringId::StatusNotRecovered);
    EXPECT_EQ(Std(Statuses()), Std({LoadStr(TStringId::StatusSuccessful), none, none}));
}

// The second click during b's engine call stops the batch. b is marked aborted, c is left not
// recovered, and the summary still comes, counting only a.
TEST_F(BatchWithoutWindow, AStopEndsTheBatchAtTheRowInProgress) {
    AddRows();
    FBox.Answer(TModalResult::mrYesToAll);
    FBox.Answer(TModalResult::mrOk);
    TBatchRun run(FHost, FState, FList, FBox);
    FHost.Recover = [&](const QString& ASource, bool) {
        if (!ASource.endsWith("b.dbf"))
            return 1;
        run.Click(); // the stop button
        return 0;
    };

    run.Click();

    EXPECT_EQ(Std(Texts(FBox)).back(), Summary(1).toStdString());
    EXPECT_EQ(Std(Statuses()),
              Std({LoadStr(TStringId::StatusSuccessful), LoadStr(TStringId::StatusAborted),
                   LoadStr(TStringId::StatusNotRecovered)}));
    EXPECT_FALSE(FState.FRepairing);
    EXPECT_FALSE(FState.FStopRequested);
}

// A 0 for a marks that row failed without stopping the batch, so b and c are recovered and the
// summary counts 2.
TEST_F(BatchWithoutWindow, AFailedRowIsMarkedAndTheRunGoesOn) {
    AddRows();
    FBox.Answer(TModalResult::mrYesToAll);
    FBox.Answer(TModalResult::mrOk);
    FHost.Recover = [](const QString& ASource, bool) { return ASource.endsWith("a.dbf") ? 0 : 1; };

    TBatchRun(FHost, FState, FList, FBox).Click();

    const QString ok = LoadStr(TStringId::StatusSuccessful);
    EXPECT_EQ(Std(Statuses()), Std({LoadStr(TStringId::StatusFailed), ok, ok}));
    EXPECT_EQ(Std(Texts(FBox)).back(), Summary(2).toStdString());
}

// With no rows, the run asks only for files and records no event, not even a change of buttons or
// controls.
TEST_F(BatchWithoutWindow, AnEmptyListOnlyAsksForFiles) {
    FBox.Answer(TModalResult::mrOk);

    TBatchRun(FHost, FState, FList, FBox).Click();

    EXPECT_EQ(Std(Texts(FBox)), Std({LoadStr(TStringId::AddFilesFirst)}));
    EXPECT_TRUE(FHost.Events.isEmpty());
}

} // namespace
