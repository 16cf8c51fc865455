/*
 * Drives the recovery of one file, from the click on the start button to the report. Click either
 * asks a run already going to stop, or frames a new run through RunFramed with Run as its body.
 * Run asks the warnings, logs the source and target, times the engine's RecoverOneFile, logs what
 * was salvaged and the elapsed time, and builds the report that is shown in a box and copied to
 * the log. The run state shared with the host carries the start time and the stop request that Run
 * reads after the engine returns. The way the run ended decides whether Click then asks the shell
 * to open the output.
 */
#include "run/SingleFileRun.h"

#include <QFileInfo>

#include "resources/VornStrings.h"
#include "run/RunHost.h"
#include "run/RunState.h"
#include "run/RunWarnings.h"
#include "run/Salvage.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

namespace {

// A day in milliseconds: durations are handed around in days.
constexpr double kMsPerDay = 86400000.0;

} // namespace

TSingleFileRun::TSingleFileRun(TRunHost& AHost, TRunState& AState, TSkinMessage& AMessage,
                               TShell& AShell)
    : FHost(AHost), FState(AState), FMessage(AMessage), FShell(AShell) {}

void TSingleFileRun::Click(const QString& ASource, const QString& ATarget) {
    if (FState.StopIfRunning())
        return;
    // Stays reAborted unless RunFramed calls the body, so in that case nothing is opened.
    TRunEnd end = TRunEnd::reAborted;
    RunFramed(FHost, FState, FMessage, TRunKind::rkSingleFile,
              [&] { end = Run(ASource, ATarget); });
    if (end == TRunEnd::reSucceeded && FHost.OpenWhenFinished()) {
        // The answer may come after this run object is gone; the box outlives
        // the shell.
        TSkinMessage* message = &FMessage;
        // The target is captured by copy for the same reason as the box: the callback may run
        // after this call has returned.
        FShell.Open(ATarget, [message, ATarget](bool AOpened) {
            if (!AOpened)
                message->MessageDlg(Format(LoadStr(TStringId::CannotOpenRecovered), {ATarget}),
                                    TMsgDlgType::mtError, mbOK);
        });
    }
}

TSingleFileRun::TRunEnd TSingleFileRun::Abort() {
    FHost.AppendLog(LoadStr(TStringId::AbortedLine));
    return TRunEnd::reAborted;
}

TSingleFileRun::TRunEnd TSingleFileRun::Run(const QString& ASource, const QString& ATarget) {
    const QString separator = LoadStr(TStringId::LogSeparator);
    FHost.AppendLog(LoadStr(TStringId::StartRecoveryLine));
    FHost.AppendLog(separator);

    // Only woProceed and woResume go on; any other answer logs the aborted line and ends the run.
    // woResume is later handed to the engine as the resume flag.
    TRunWarnings warnings(FHost, FMessage, TRunWarnings::TMode::wmYesNo);
    const TRunWarnings::TOutcome outcome = warnings.Ask(ASource, ATarget);
    if (outcome != TRunWarnings::TOutcome::woProceed && outcome != TRunWarnings::TOutcome::woResume)
        return Abort();

    FHost.AppendLog(Format(LoadStr(TStringId::FileToRecoverLine),
                           {ASource, static_cast<double>(FHost.FileSizeOf(ASource))}));
    FHost.AppendLog(Format(LoadStr(TStringId::OutputAsLine), {ATarget}));
    FHost.AppendLog(separator);

    StartTiming(FHost, FState);
    TSalvage salvage;
    // Both paths are made absolute before they reach the engine. A nonzero result counts as
    // success. The salvage is filled either way, and SalvageLines gives nothing for a failed run.
    const bool succeeded =
        FHost.RecoverOneFile(QFileInfo(ASource).absoluteFilePath(),
                             QFileInfo(ATarget).absoluteFilePath(),
                             outcome == TRunWarnings::TOutcome::woResume, salvage) != 0;
    for (const QString& line : SalvageLines(salvage))
        FHost.AppendLog(line);

    FHost.AppendLog(separator);
    FHost.StopTiming();
    // The host keeps durations in days. For example, 90 minutes is 5,400,000 ms, and 5,400,000 /
    // 86,400,000 gives 0.0625 days.
    const double days =
        static_cast<double>(FState.FStartTime.msecsTo(QDateTime::currentDateTime())) / kMsPerDay;
    FHost.AppendLog(FormatElapsedTime(LoadStr(TStringId::ElapsedLogPattern), days));
    FHost.AppendLog(separator);
    FHost.AppendLog(LoadStr(TStringId::CompletesLine));
    FHost.AppendLog(separator);

    QString report;
    TRunEnd end;
    // The stop request is tested before success, so a run the user stopped reports the abort even
    // when the engine returned nonzero.
    if (FState.FStopRequested) {
        end = TRunEnd::reStopped;
        report = LoadStr(TStringId::UserAborts);
    } else if (succeeded) {
        end = TRunEnd::reSucceeded;
        report = FHost.GetSuccessText();
        const QString hint = FHost.GetOpenHintText();
        if (!hint.isEmpty())
            report += "\r\n" + hint;
        const QString damage = DamageLine(salvage);
        if (!damage.isEmpty())
            report += "\r\n" + damage;
    } else {
        end = TRunEnd::reFailed;
        report = Format(LoadStr(TStringId::FailToRecover), {ASource});
    }
    // Splitting on CRLF puts the success text, the hint and the damage line each on a log line of
    // its own, matching the box.
    for (const QString& line : report.split("\r\n"))
        FHost.AppendLog(line);
    FMessage.MessageDlg(report, TMsgDlgType::mtInformation, mbOK);
    return end;
}
