/*
 * Runs one rescue on the worker thread. Both paths are converted to the engine's form, and the
 * engine gets the job and a callback that reaches this thread. The salvage is then completed from
 * the converted paths.
 */
#include "run/MainThread.h"

int32_t TMainThread::RunEngine(const QString& Source, const QString& Dest, int32_t*) {
    TEnginePath source;
    TEnginePath dest;
    ToEnginePath(Source, source);
    ToEnginePath(Dest, dest);
    TVornMainThread* self = this; // alive for the whole call, as the callback needs
    const int32_t result =
        CallRescue(source.Data, dest.Data, FJob, MainThreadCallback, &self, FSalvage.Rescue);
    CompleteSalvage(FSalvage, QString::fromUtf16(source.Data), QString::fromUtf16(dest.Data),
                    FJob.Map, FJob.Resume);
    return result;
}
