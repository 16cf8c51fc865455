#include "run/Halcyx.h"

#include <QFile>

#include <algorithm>
#include <string>

#include "mapview/LiveMap.h"

namespace {

// Says the events of one rescue run as the numbered messages the window
// handles, each event as it comes: the events carry what the messages need.
class TMessageTranslator {
public:
    TMessageTranslator(EngineCallback ACallback, void* AUserData, TLiveMap* ALive)
        : FCallback(ACallback), FUserData(reinterpret_cast<uintptr_t>(AUserData)), FLive(ALive) {}

    static int OnEvent(const BrevikEvent* AEvent, void* AUserData) {
        static_cast<TMessageTranslator*>(AUserData)->Hear(*AEvent);
        return 0;
    }

    void Send(int32_t ACode, const void* AArg) const {
        if (FCallback)
            FCallback(ACode, AArg, FUserData);
    }

    std::vector<BrevikSpan> TakeUnreadable() { return std::move(FUnreadable); }
    std::vector<uint64_t> TakeFailing() { return std::move(FFailing); }

private:
    void Hear(const BrevikEvent& AEvent) {
        if (FLive)
            FLive->Hear(AEvent);
        switch (AEvent.nKind) {
        case BREVIK_EVENT_PROGRESS:
            // The gauge moves after each chunk of the first copy round, as
            // it always has, and with each report of the passes after it.
            if (AEvent.bChunk || !IsFirstCopy(AEvent)) {
                const uint8_t percent =
                    static_cast<uint8_t>(std::min<uint32_t>(AEvent.nPercent, 100));
                Send(MSG_PROGRESS, &percent);
            }
            break;
        case BREVIK_EVENT_PASS:
            // Every run reads the header and copies; the log names the
            // passes a failing source adds.
            if (!IsFirstCopy(AEvent))
                Send(MSG_LOG_TEXT, ToUtf16(AEvent.pszText).c_str());
            break;
        case BREVIK_EVENT_LOG:
            Send(MSG_LOG_TEXT, ToUtf16(AEvent.pszText).c_str());
            break;
        // A target that cannot be created is reported by the window itself,
        // as it always has been: the engine's messages say nothing of it.
        case BREVIK_EVENT_ERROR:
            if (AEvent.nResult != BREVIK_FAILED_TARGET)
                Send(MSG_LOG_ERROR, ToUtf16(AEvent.pszText).c_str());
            break;
        case BREVIK_EVENT_ADVICE:
            if (AEvent.nResult != BREVIK_FAILED_TARGET)
                Send(MSG_SHOW_ERROR, ToUtf16(AEvent.pszText).c_str());
            break;
        case BREVIK_EVENT_UNREADABLE:
            if (!FUnreadable.empty() &&
                FUnreadable.back().nOffset + FUnreadable.back().nLength == AEvent.nOffset)
                FUnreadable.back().nLength += AEvent.nLength;
            else
                FUnreadable.push_back({AEvent.nOffset, AEvent.nLength});
            break;
        case BREVIK_EVENT_FAILING_BLOCK:
            FFailing.push_back(AEvent.pBlock->nBlock);
            break;
        default: // kinds without a message say nothing
            break;
        }
    }

    // The header and the first copy round, which every run makes.
    static bool IsFirstCopy(const BrevikEvent& AEvent) {
        return AEvent.nPass == BREVIK_PASS_HEADER ||
               (AEvent.nPass == BREVIK_PASS_COPY && AEvent.nRound == 1);
    }

    static std::u16string ToUtf16(const char* AText) {
        return QString::fromUtf8(AText ? AText : "").toStdU16String();
    }

    const EngineCallback FCallback;
    const uintptr_t FUserData;
    TLiveMap* const FLive;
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
    TMessageTranslator translator(Callback, UserData, AJob.Live);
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
