/*
 * Wraps a run so that its start and its end set the state, run button, log, timing and controls in
 * a fixed order. An exception from the body is shown in a box, and the ending steps still run.
 */
#include "run/RunState.h"

#include <exception>

#include "run/RunHost.h"
#include "util/SkinMessage.h"

void RunFramed(TRunHost& AHost, TRunState& AState, TSkinMessage& AMessage, TRunKind AKind,
               const std::function<void()>& ABody) {
    AState.FRepairing = true;
    AState.ClearStop();
    AHost.ShowRunButton(AKind, true);
    AHost.ClearLog();
    AHost.EnableInputControls(false);
    try {
        ABody();
    } catch (const std::exception& error) {
        AMessage.MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    AState.FRepairing = false;
    // Cleared again at the end, so a stop clicked late in this run cannot carry over into the next
    // one.
    AState.ClearStop();
    AHost.ShowRunButton(AKind, false);
    AHost.StopTiming();
    AHost.EnableInputControls(true);
}

void StartTiming(TRunHost& AHost, TRunState& AState) {
    AState.FStartTime = QDateTime::currentDateTime();
    AHost.StartTiming();
}
