#include "Session.h"

#include "Output.h"
#include "ProgressLine.h"
#include "Utf.h"

#include <algorithm>

namespace vorn {
namespace {

// The bar is redrawn when the percentage changes, and at least this often for the rate.
constexpr std::chrono::seconds kRedrawInterval{1};

unsigned PercentOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return 0;
    return static_cast<unsigned>(static_cast<double>(std::min(done, total)) * 100.0 /
                                 static_cast<double>(total));
}

} // namespace

Session::Session(int logFd, int errFd, bool drawProgress, std::vector<std::string> names,
                 bool followMap)
    : logFd_(logFd), errFd_(errFd), drawProgress_(drawProgress), names_(std::move(names)),
      followMap_(followMap) {}

int Session::Callback(const BrevikEvent* event, void* userData) noexcept {
    auto* session = static_cast<Session*>(userData);
    try {
        session->Handle(*event);
    } catch (...) {
        // Nothing may unwind through the engine; the run is reported as failed instead.
        session->outputFailed_ = true;
    }
    return 0;
}

void Session::Handle(const BrevikEvent& event) {
    if (followMap_)
        follower_.Hear(event);
    switch (event.nKind) {
    case BREVIK_EVENT_LOG:
        PrintLine(logFd_, DisplayText(event.pszText, names_));
        break;
    case BREVIK_EVENT_ERROR:
        errorReported_ = true;
        errors_.push_back(DisplayText(event.pszText, names_));
        PrintLine(errFd_, errors_.back());
        break;
    case BREVIK_EVENT_ADVICE: {
        // The advice for the error just printed, where the engine has more to say.
        std::string advice = DisplayText(event.pszText, names_);
        if (errors_.empty() || advice != errors_.back()) {
            errors_.push_back(std::move(advice));
            PrintLine(errFd_, errors_.back());
        }
        break;
    }
    case BREVIK_EVENT_UNREADABLE:
        if (!areas_.empty() && areas_.back().offset + areas_.back().length == event.nOffset)
            areas_.back().length += event.nLength;
        else
            areas_.push_back({event.nOffset, event.nLength});
        break;
    case BREVIK_EVENT_FAILING_BLOCK: {
        std::uint32_t faults = 0;
        for (std::uint32_t i = 0; i < event.pBlock->nFaultCount; ++i)
            faults |= event.pBlock->aFaults[i].nFault;
        blocks_.push_back({event.pBlock->nBlock, faults});
        break;
    }
    case BREVIK_EVENT_PASS: {
        const bool moved = event.nPass != pass_ || event.nRound != round_;
        pass_ = event.nPass;
        round_ = event.nRound;
        if (copying_ && moved)
            DrawBar();
        // A healthy copy reads only the header and the first round of the copy: it logs no pass.
        if (event.nPass != BREVIK_PASS_HEADER &&
            !(event.nPass == BREVIK_PASS_COPY && event.nRound == 1))
            PrintLine(logFd_, DisplayText(event.pszText, names_));
        break;
    }
    case BREVIK_EVENT_PROGRESS: {
        const unsigned shown = PercentOf(done_, total_);
        done_ = event.nDone;
        total_ = event.nTotal;
        pass_ = event.nPass;
        round_ = event.nRound;
        failedReads_ = event.nFailedReads;
        unreadableAreas_ = event.nUnreadableAreas;
        msSinceGoodRead_ = event.nMsSinceGoodRead;
        if (!copying_) {
            // The first figure comes when the copy begins.
            copying_ = drawProgress_;
            doneAtStart_ = done_;
            start_ = std::chrono::steady_clock::now();
            if (copying_)
                DrawBar();
        } else if (done_ < total_ &&
                   (PercentOf(done_, total_) != shown ||
                    std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval)) {
            // The last figure is drawn by Finish, with how the run ended.
            DrawBar();
        }
        break;
    }
    default:
        break;
    }
}

void Session::Finish(const BrevikReport& report) {
    if (!copying_)
        return;
    done_ = report.nBytesFinished;
    total_ = report.nSourceSize;
    failedReads_ = report.nFailedReads;
    unreadableAreas_ = report.nUnreadableAreas;
    msSinceGoodRead_ = 0;
    if (report.nResult == BREVIK_STOPPED)
        state_ = ProgressState::Stopped;
    else if (report.nResult != BREVIK_DONE || errorReported_)
        state_ = ProgressState::Failed;
    else if (done_ < total_)
        state_ = ProgressState::EndedEarly;
    DrawBar();
    Write(errFd_, "\n");
    bar_.clear();
    copying_ = false;
}

void Session::DrawBar() {
    lastDraw_ = std::chrono::steady_clock::now();
    ProgressSnapshot snapshot{PercentOf(done_, total_), done_, total_,
                              std::chrono::duration<double>(lastDraw_ - start_).count(), state_};
    snapshot.doneAtStart = doneAtStart_;
    snapshot.pass = pass_;
    snapshot.round = round_;
    snapshot.failedReads = failedReads_;
    snapshot.unreadableAreas = unreadableAreas_;
    snapshot.msSinceGoodRead = msSinceGoodRead_;
    std::string line = FormatProgressLine(snapshot);
    std::string out = "\r" + line;
    if (line.size() < bar_.size())
        out.append(bar_.size() - line.size(), ' ');
    Write(errFd_, out);
    bar_ = std::move(line);
}

void Session::PrintLine(int fd, std::string_view text) {
    if (!bar_.empty())
        Write(errFd_, "\r" + std::string(bar_.size(), ' ') + "\r");
    Write(fd, std::string(text) + "\n");
    if (!bar_.empty())
        Write(errFd_, bar_);
}

void Session::Write(int fd, std::string_view text) {
    if (!WriteAll(fd, text))
        outputFailed_ = true;
}

} // namespace vorn
