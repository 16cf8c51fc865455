#include "run/MainThread.h"

int32_t TMainThread::RunEngine(const QString& Source, const QString& Dest, int32_t*) {
    TEnginePath source;
    TEnginePath dest;
    ToEnginePath(Source, source);
    ToEnginePath(Dest, dest);
    TVornMainThread* self = this; // alive for the whole call, as the callback needs
    return CallRescue(source.Data, dest.Data, FJob, MainThreadCallback, &self, FOutcome);
}
