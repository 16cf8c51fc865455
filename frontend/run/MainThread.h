// The product's worker: converts the paths and runs the engine's rescue of
// the file, heard as the engine's numbered messages.
#pragma once

#include "run/Halcyx.h"
#include "run/VornMainThread.h"

class TMainThread : public TVornMainThread {
public:
    // `AJob` (its stop flag among it) must outlive the thread.
    TMainThread(TEngineForm* AForm, const QString& ASource, const QString& ADest,
                const TRescueJob& AJob = {})
        : TVornMainThread(AForm, ASource, ADest), FJob(AJob) {}

    // What the run reported; read it after the thread has ended.
    const TRescueOutcome& Outcome() const { return FOutcome; }

protected:
    int32_t RunEngine(const QString& Source, const QString& Dest, int32_t* ResultWord) override;

private:
    const TRescueJob FJob;
    TRescueOutcome FOutcome;
};
