// TSingleFileRun: the run of the Recovery tab, from the click on its start
// button to the report and the opening of the output.
#pragma once

#include <QString>

class TRunHost;
struct TRunState;
class TShell;
class TSkinMessage;

class TSingleFileRun {
public:
    // Everything given must outlive the object.
    TSingleFileRun(TRunHost& AHost, TRunState& AState, TSkinMessage& AMessage, TShell& AShell);

    // The click on the start button with the source and the target as
    // typed. During a run of either kind it only asks that run to stop;
    // otherwise it returns when the run is over and the window idle again.
    void Click(const QString& ASource, const QString& ATarget);

private:
    enum class TRunEnd { reAborted, reStopped, reFailed, reSucceeded };
    // From the opening log lines to the report.
    TRunEnd Run(const QString& ASource, const QString& ATarget);
    // Ends a run at a warning: writes the aborted line.
    TRunEnd Abort();

    TRunHost& FHost;
    TRunState& FState;
    TSkinMessage& FMessage;
    TShell& FShell;
};
