/*
 * Drives a batch run. Click turns a second press into a stop request, refuses an empty list, and
 * otherwise runs Run inside RunFramed before showing the recovered count. Run resets the status
 * and damaged-block cells of every row. It then handles the rows in turn: the warnings decide each
 * source and target pair, the host recovers the file, and the outcome is written back into the
 * list. FState.FStopRequested, the cancel answer, or rows that were removed can end the loop
 * early.
 */
#include "run/BatchRun.h"

#include "resources/VornStrings.h"
#include "run/BatchList.h"
#include "run/RunHost.h"
#include "run/RunState.h"
#include "run/RunWarnings.h"
#include "run/Salvage.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

TBatchRun::TBatchRun(TRunHost& AHost, TRunState& AState, TBatchList& AList,
                     TSkinMessage& AMessage)
    : FHost(AHost), FState(AState), FList(AList), FMessage(AMessage) {}

void TBatchRun::Click() {
    if (FState.StopIfRunning())
        return;
    if (FList.Count() == 0) {
        FMessage.MessageDlg(LoadStr(TStringId::AddFilesFirst), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    RunFramed(FHost, FState, FMessage, TRunKind::rkBatch, [this] {
        const int recovered = Run();
        FHost.StopTiming();
        FMessage.MessageDlg(Format(LoadStr(TStringId::BatchSummary), {recovered}),
                            TMsgDlgType::mtInformation, mbOK);
    });
    // This runs only after RunFramed returns, so the log is cleared once the summary has been
    // dismissed.
    FHost.ClearLog();
}

int TBatchRun::Run() {
    // One warnings object serves the whole loop, so an answer given "to all" carries over to the
    // later rows.
    TRunWarnings warnings(FHost, FMessage, TRunWarnings::TMode::wmWithToAll);
    StartTiming(FHost, FState);
    // The count is taken once, so rows appended during the run are never visited.
    const int rows = FList.Count();
    for (int i = 0; i < rows; ++i) {
        FList.SetText(i, TBatchList::colStatus, LoadStr(TStringId::StatusNotRecovered));
        FList.SetText(i, TBatchList::colDamagedBlocks, QString());
    }

    int recovered = 0;
    for (int i = 0; i < rows; ++i) {
        if (FState.FStopRequested || i >= FList.Count())
            break;
        const QString source = FList.Source(i);
        const QString target = FList.Target(i);
        const TRunWarnings::TOutcome outcome = warnings.Ask(source, target);
        if (outcome == TRunWarnings::TOutcome::woCancel)
            break;
        // A declined row keeps the "not recovered" status set above.
        if (outcome == TRunWarnings::TOutcome::woDecline)
            continue;

        TSalvage salvage;
        const bool succeeded =
            FHost.RecoverOneFile(source, target, outcome == TRunWarnings::TOutcome::woResume,
                                 salvage) != 0;
        if (succeeded) {
            ++recovered;
            FList.SetText(i, TBatchList::colDamagedBlocks, DamagedBlocksText(salvage));
        }
        FList.SetText(i, TBatchList::colStatus,
                      LoadStr(succeeded              ? TStringId::StatusSuccessful
                              : FState.FStopRequested ? TStringId::StatusAborted
                                                      : TStringId::StatusFailed));
    }
    return recovered;
}
