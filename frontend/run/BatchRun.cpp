#include "run/BatchRun.h"

#include <exception>

#include "resources/VornStrings.h"
#include "run/RunHost.h"
#include "run/RunWarnings.h"
#include "run/Salvage.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

TBatchRun::TBatchRun(TRunHost& AHost, TSkinMessage& AMessage) : FHost(AHost), FMessage(AMessage) {}

void TBatchRun::Click() {
    if (FHost.FRepairing) {
        FHost.RequestStop();
        return;
    }
    if (FHost.BatchRowCount() == 0) {
        FMessage.MessageDlg(LoadStr(TStringId::AddFilesFirst), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    FHost.FRepairing = true;
    FHost.ClearStop();
    FHost.ShowRunButton(TRunKind::rkBatch, true);
    FHost.ClearLog();
    FHost.EnableInputControls(false);
    try {
        const int recovered = Run();
        FHost.StopTiming();
        FMessage.MessageDlg(Format(LoadStr(TStringId::BatchSummary), {recovered}),
                            TMsgDlgType::mtInformation, mbOK);
    } catch (const std::exception& error) {
        FMessage.MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    FHost.FRepairing = false;
    FHost.ClearStop();
    FHost.ShowRunButton(TRunKind::rkBatch, false);
    FHost.StopTiming();
    FHost.EnableInputControls(true);
    FHost.ClearLog();
}

int TBatchRun::Run() {
    TRunWarnings warnings(FHost, FMessage, TRunWarnings::TMode::wmWithToAll);
    FHost.StartTiming();
    const int rows = FHost.BatchRowCount();
    for (int i = 0; i < rows; ++i) {
        FHost.SetBatchStatus(i, LoadStr(TStringId::StatusNotRecovered));
        FHost.SetBatchDamagedBlocks(i, QString());
    }

    int recovered = 0;
    for (int i = 0; i < rows; ++i) {
        if (FHost.FStopRequested || i >= FHost.BatchRowCount())
            break;
        const QString source = FHost.BatchSource(i);
        const QString target = FHost.BatchTarget(i);
        const TRunWarnings::TOutcome outcome = warnings.Ask(source, target);
        if (outcome == TRunWarnings::TOutcome::woCancel)
            break;
        if (outcome == TRunWarnings::TOutcome::woDecline)
            continue;

        TSalvage salvage;
        const bool succeeded =
            FHost.RecoverOneFile(source, target, outcome == TRunWarnings::TOutcome::woResume,
                                 salvage) != 0;
        if (succeeded) {
            ++recovered;
            FHost.SetBatchDamagedBlocks(i, DamagedBlocksText(salvage));
        }
        FHost.SetBatchStatus(i, LoadStr(succeeded              ? TStringId::StatusSuccessful
                                        : FHost.FStopRequested ? TStringId::StatusAborted
                                                               : TStringId::StatusFailed));
    }
    return recovered;
}
