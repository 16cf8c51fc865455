// The product's worker: converts the paths, runs the engine's rescue of the
// file, heard as the engine's numbered messages, and gathers what it found.
#pragma once

#include "run/Halcyx.h"
#include "run/Salvage.h"
#include "run/VornMainThread.h"

class TMainThread : public TVornMainThread {
public:
    // The stop flag `AJob` names must outlive the thread.
    TMainThread(TEngineForm* AForm, const QString& ASource, const QString& ADest,
                const TRescueJob& AJob = {})
        : TVornMainThread(AForm, ASource, ADest), FJob(AJob) {}

    // What the run found; read it after the thread has ended.
    const TSalvage& Salvage() const { return FSalvage; }

protected:
    int32_t RunEngine(const QString& Source, const QString& Dest, int32_t* ResultWord) override;

private:
    const TRescueJob FJob;
    TSalvage FSalvage;
};
