#include "run/Halcyx.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The pass's chunk and header, which its percentages count in.
constexpr uint64_t kChunkSize = 4u << 20;
constexpr uint64_t kHeaderSize = 32;

// Hears the events of one rescue run and says them as numbered messages.
// The events tell less than the messages do in two places, so one message
// of each kind waits for the next event:
//  - a progress event after a full chunk looks like the one that ends the
//    copy, and only the former has a percentage; the last progress event of
//    a run is the end, every one before it a chunk;
//  - an error text may be followed by the advice meant for the user's box
//    instead of it; the box gets the advice when it comes, else the text.
class TMessageTranslator {
public:
    TMessageTranslator(EngineCallback ACallback, void* AUserData, bool AResume)
        : FCallback(ACallback), FUserData(reinterpret_cast<uintptr_t>(AUserData)),
          FResume(AResume) {}

    static int OnEvent(const BrevikEvent* AEvent, void* AUserData) {
        static_cast<TMessageTranslator*>(AUserData)->Hear(*AEvent);
        return 0;
    }

    void Send(int32_t ACode, const void* AArg) const {
        if (FCallback)
            FCallback(ACode, AArg, FUserData);
    }

    // Says what still waits: the run has ended, so a waiting percentage was
    // the end's and is dropped, and a waiting error text goes to the box.
    void Finish() {
        FChunkPercent.reset();
        SendPendingError();
    }

    std::vector<BrevikSpan> TakeUnreadable() { return std::move(FUnreadable); }
    std::vector<uint64_t> TakeFailing() { return std::move(FFailing); }

private:
    void Hear(const BrevikEvent& AEvent) {
        switch (AEvent.nKind) {
        case BREVIK_EVENT_PROGRESS:
        case BREVIK_EVENT_LOG:
        case BREVIK_EVENT_ERROR:
            break;
        case BREVIK_EVENT_PASS:
            // Every run reads the header and copies; the log names the
            // passes a failing source adds.
            if (IsFirstCopy(AEvent))
                return;
            break;
        case BREVIK_EVENT_UNREADABLE:
            if (!FUnreadable.empty() &&
                FUnreadable.back().nOffset + FUnreadable.back().nLength == AEvent.nOffset)
                FUnreadable.back().nLength += AEvent.nLength;
            else
                FUnreadable.push_back({AEvent.nOffset, AEvent.nLength});
            return;
        case BREVIK_EVENT_FAILING_BLOCK:
            FFailing.push_back(AEvent.pBlock->nBlock);
            return;
        default: // kinds without a message say nothing, and change no waiting one
            return;
        }
        if (AEvent.nKind != BREVIK_EVENT_ERROR)
            SendPendingError();
        SendPendingChunk();
        switch (AEvent.nKind) {
        case BREVIK_EVENT_PROGRESS:
            if (FProgressSeen++ != 0 && AEvent.nTotal != 0)
                FChunkPercent = Percent(AEvent.nDone, AEvent.nTotal, IsFirstCopy(AEvent));
            break;
        case BREVIK_EVENT_LOG:
        case BREVIK_EVENT_PASS:
            Send(MSG_LOG_TEXT, ToUtf16(AEvent.pszText).c_str());
            break;
        case BREVIK_EVENT_ERROR:
            if (FPendingError) {
                Send(MSG_SHOW_ERROR, ToUtf16(AEvent.pszText).c_str());
                FPendingError.reset();
            } else {
                FPendingError = ToUtf16(AEvent.pszText);
                Send(MSG_LOG_ERROR, FPendingError->c_str());
            }
            break;
        }
    }

    // The header and the first copy round, which every run makes.
    static bool IsFirstCopy(const BrevikEvent& AEvent) {
        return AEvent.nPass == BREVIK_PASS_HEADER ||
               (AEvent.nPass == BREVIK_PASS_COPY && AEvent.nRound == 1);
    }

    // The first copy round counts the header and every full chunk it passes,
    // so a fresh run's k-th chunk is at 32 + k * 4 MiB whatever its finished
    // bytes say. A resumed run, and the passes after the first copy round,
    // have no such count: their figure is the share finished.
    uint8_t Percent(uint64_t ADone, uint64_t ATotal, bool AFirstCopy) {
        const uint64_t taken =
            FResume || !AFirstCopy ? ADone : kHeaderSize + ++FChunks * kChunkSize;
        const double ratio = static_cast<double>(taken) * 100.0 / static_cast<double>(ATotal);
        return static_cast<uint8_t>(static_cast<uint64_t>(ratio));
    }

    void SendPendingChunk() {
        if (!FChunkPercent)
            return;
        const uint8_t percent = *FChunkPercent;
        FChunkPercent.reset();
        Send(MSG_PROGRESS, &percent);
    }

    void SendPendingError() {
        if (!FPendingError)
            return;
        const std::u16string text = std::move(*FPendingError);
        FPendingError.reset();
        Send(MSG_SHOW_ERROR, text.c_str());
    }

    static std::u16string ToUtf16(const char* AText) {
        return QString::fromUtf8(AText ? AText : "").toStdU16String();
    }

    const EngineCallback FCallback;
    const uintptr_t FUserData;
    const bool FResume;
    uint64_t FProgressSeen = 0;
    uint64_t FChunks = 0;
    std::optional<uint8_t> FChunkPercent;
    std::optional<std::u16string> FPendingError;
    std::vector<BrevikSpan> FUnreadable;
    std::vector<uint64_t> FFailing;
};

} // namespace

void ToEnginePath(const QString& APath, TEnginePath& ABuffer) {
    const qsizetype n = APath.size() <= ENGINE_PATH_MAX ? APath.size() : 0;
    std::copy_n(reinterpret_cast<const char16_t*>(APath.utf16()), n, ABuffer.Data);
    ABuffer.Data[n] = 0;
}

int CallRescue(const char16_t* Source, const char16_t* Dest, const TRescueJob& AJob,
               EngineCallback Callback, void* UserData, TRescueOutcome& AOutcome) {
    TMessageTranslator translator(Callback, UserData, AJob.Resume);
    const uint8_t zero = 0;
    translator.Send(MSG_PROGRESS, &zero);
    translator.Send(MSG_SOURCE_FILE, Source);

    const QByteArray source = QFile::encodeName(QString::fromUtf16(Source));
    const QByteArray dest = QFile::encodeName(QString::fromUtf16(Dest));
    const QByteArray map = QFile::encodeName(AJob.Map);
    BrevikJob job{};
    job.cbSize = sizeof job;
    job.nFlags = AJob.Resume ? BREVIK_RESUME : 0;
    job.pszSource = source.constData();
    job.pszTarget = dest.constData();
    job.pszMap = map.isEmpty() ? nullptr : map.constData();
    job.pfnEvent = &TMessageTranslator::OnEvent;
    job.pUserData = &translator;
    job.pnStop = AJob.Stop;
    AOutcome = {};
    AOutcome.Report.cbSize = sizeof AOutcome.Report;
    BrevikRescue(&job, &AOutcome.Report);
    translator.Finish();
    AOutcome.Unreadable = translator.TakeUnreadable();
    AOutcome.Failing = translator.TakeFailing();

    const uint64_t written = AOutcome.Report.nBytesWritten;
    translator.Send(MSG_OUTPUT_SIZE, &written);
    const uint8_t hundred = 100;
    translator.Send(MSG_PROGRESS, &hundred);
    if (AOutcome.Report.nResult != BREVIK_DONE)
        return 0;
    return written != 0 || AJob.Resume ? 1 : 0;
}
