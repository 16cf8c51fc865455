// TBatchRun: the run of the Batch tab over the rows of the batch list, from
// the click on its start button to the summary.
#pragma once

class TBatchList;
class TRunHost;
struct TRunState;
class TSkinMessage;

class TBatchRun {
public:
    // Everything given must outlive the object.
    TBatchRun(TRunHost& AHost, TRunState& AState, TBatchList& AList, TSkinMessage& AMessage);

    // The click on the batch start button. During a run of either kind it
    // only asks that run to stop; otherwise it returns when the run is over
    // and the window idle again.
    void Click();

private:
    // The rows from the first to the one that was last when the run began;
    // returns the number recovered.
    int Run();

    TRunHost& FHost;
    TRunState& FState;
    TBatchList& FList;
    TSkinMessage& FMessage;
};
