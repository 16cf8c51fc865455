#include "run/SingleFileRun.h"

#include <QFileInfo>

#include <exception>

#include "resources/VornStrings.h"
#include "run/RunHost.h"
#include "run/RunWarnings.h"
#include "run/Salvage.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

namespace {

// A day in milliseconds: durations are handed around in days.
constexpr double kMsPerDay = 86400000.0;

} // namespace

TSingleFileRun::TSingleFileRun(TRunHost& AHost, TSkinMessage& AMessage, TShell& AShell)
    : FHost(AHost), FMessage(AMessage), FShell(AShell) {}

void TSingleFileRun::Click(const QString& ASource, const QString& ATarget) {
    if (FHost.FRepairing) {
        FHost.RequestStop();
        return;
    }
    FHost.FRepairing = true;
    FHost.ClearStop();
    FHost.ShowRunButton(TRunKind::rkSingleFile, true);
    FHost.ClearLog();
    FHost.EnableInputControls(false);
    TRunEnd end = TRunEnd::reAborted;
    try {
        end = Run(ASource, ATarget);
    } catch (const std::exception& error) {
        FMessage.MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    FHost.FRepairing = false;
    FHost.ClearStop();
    FHost.ShowRunButton(TRunKind::rkSingleFile, false);
    FHost.StopTiming();
    FHost.EnableInputControls(true);
    if (end == TRunEnd::reSucceeded && FHost.OpenWhenFinished()) {
        // The answer may come after this run object is gone; the box outlives
        // the shell.
        TSkinMessage* message = &FMessage;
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

    TRunWarnings warnings(FHost, FMessage, TRunWarnings::TMode::wmYesNo);
    const TRunWarnings::TOutcome outcome = warnings.Ask(ASource, ATarget);
    if (outcome != TRunWarnings::TOutcome::woProceed && outcome != TRunWarnings::TOutcome::woResume)
        return Abort();

    FHost.AppendLog(Format(LoadStr(TStringId::FileToRecoverLine),
                           {ASource, static_cast<double>(FHost.FileSizeOf(ASource))}));
    FHost.AppendLog(Format(LoadStr(TStringId::OutputAsLine), {ATarget}));
    FHost.AppendLog(separator);

    FHost.StartTiming();
    TSalvage salvage;
    const bool succeeded =
        FHost.RecoverOneFile(QFileInfo(ASource).absoluteFilePath(),
                             QFileInfo(ATarget).absoluteFilePath(),
                             outcome == TRunWarnings::TOutcome::woResume, salvage) != 0;
    for (const QString& line : SalvageLines(salvage))
        FHost.AppendLog(line);

    FHost.AppendLog(separator);
    FHost.StopTiming();
    const double days =
        static_cast<double>(FHost.FStartTime.msecsTo(QDateTime::currentDateTime())) / kMsPerDay;
    FHost.AppendLog(FormatElapsedTime(LoadStr(TStringId::ElapsedLogPattern), days));
    FHost.AppendLog(separator);
    FHost.AppendLog(LoadStr(TStringId::CompletesLine));
    FHost.AppendLog(separator);

    QString report;
    TRunEnd end;
    if (FHost.FStopRequested) {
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
    for (const QString& line : report.split("\r\n"))
        FHost.AppendLog(line);
    FMessage.MessageDlg(report, TMsgDlgType::mtInformation, mbOK);
    return end;
}
