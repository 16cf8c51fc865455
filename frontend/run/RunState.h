// TRunState: what the single-file and the batch run share while one of them
// is in progress: whether a run is, whether the user asked it to stop, and
// when its timing started. The window keeps one for the runs and only reads
// it; RunFramed gives both runs their one start and end.
#pragma once

#include <QDateTime>

#include <csignal>
#include <functional>

class TRunHost;
class TSkinMessage;
enum class TRunKind;

struct TRunState {
    // The user's stop: the run in progress is reported as stopped, and the
    // engine ends its copy at the next chunk.
    void RequestStop() {
        FStopRequested = true;
        FStopEngine = 1;
    }
    // A new run begins with no stop asked.
    void ClearStop() {
        FStopRequested = false;
        FStopEngine = 0;
    }
    // The click on a start button: during a run it asks the run to stop and
    // returns true; otherwise false.
    bool StopIfRunning() {
        if (FRepairing)
            RequestStop();
        return FRepairing;
    }

    // When the current run's timing started.
    QDateTime FStartTime;
    bool FRepairing = false;
    bool FStopRequested = false;
    // The engine's stop flag, read by the worker: set only through
    // RequestStop, cleared only through ClearStop while no worker runs.
    volatile sig_atomic_t FStopEngine = 0;
};

// Runs `ABody` as a run of kind `AKind`: marks the run in progress, turns
// its start button into the stop button, empties the log and disables the
// input controls; then shows the text of an exception of `ABody` in an error
// box; then undoes all of that and stops the timing.
void RunFramed(TRunHost& AHost, TRunState& AState, TSkinMessage& AMessage, TRunKind AKind,
               const std::function<void()>& ABody);

// Starts the timing of a run: the state's start time is now and the host
// shows the elapsed time of zero.
void StartTiming(TRunHost& AHost, TRunState& AState);
