#include "Recovery.h"

#include "Brevik.h"
#include "BrevikVerify.h"
#include "MapPicture.h"
#include "Output.h"
#include "Session.h"
#include "Summary.h"
#include "Utf.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

int Fail(int errFd, const std::string& message) {
    // The process ends right after this; a refused write has nowhere else to go.
    static_cast<void>(WriteAll(errFd, "vorn-recover: " + message + "\n"));
    return kExitFailure;
}

// What the engine's error for a target it could not create leaves out, found without changing
// anything: a target that is a link or no regular file, or whose permissions only its owner may
// narrow (`osError` is the engine's errno); empty when the engine's error says it all.
std::string TargetRefusal(const std::string& target, const std::string& source, int osError) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, which is not followed for the output; give the path of the "
               "file it points to";
    if (!S_ISREG(st.st_mode))
        return std::string("it is ") + KindOf(st.st_mode) + ", not a regular file";
    // The engine takes from the file the permissions the source lacks, which only its owner may
    // do.
    struct stat sourceStat {};
    if (osError == EPERM && stat(source.c_str(), &sourceStat) == 0 &&
        (st.st_mode & 07777 & ~(sourceStat.st_mode & 0777)) != 0 && geteuid() != 0 &&
        geteuid() != st.st_uid)
        return "its permissions are wider than the source's and only its owner may narrow them";
    return {};
}

// The signal that asked the run to stop, 0 while none did. Written by the handler only.
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

// Ctrl-C, SIGTERM and SIGHUP (the terminal of a remote session went away) ask the engine to stop
// instead of ending the process, for as long as the object lives; the dispositions before it are
// restored at its end.
class StopSignals {
public:
    StopSignals() {
        g_stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            installed_[i] = sigaction(kSignals[i], &action, &old_[i]) == 0;
    }
    ~StopSignals() {
        // Restoring what was there cannot fail for these signals.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (installed_[i])
                static_cast<void>(sigaction(kSignals[i], &old_[i], nullptr));
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[std::size(kSignals)]{};
    bool installed_[std::size(kSignals)] = {};
};

void CollectSpan(std::uint64_t offset, std::uint64_t length, void* spans) {
    static_cast<std::vector<BrevikSpan>*>(spans)->push_back({offset, length});
}

// The datafile header of the copy at `target`, which a finished run made: its sectors that were
// never read (the map's when there is one, earlier runs' included, else this run's `areas`)
// read as unknown.
CopyHeader ReadCopyHeader(const std::string& target, const std::string& map,
                          const std::vector<Area>& areas) {
    std::vector<BrevikSpan> spans;
    BrevikMapInfo info{};
    info.cbSize = sizeof info;
    if (map.empty() || BrevikReadMap(map.c_str(), nullptr, nullptr, &CollectSpan, &spans, &info) ==
                           BREVIK_MAP_REFUSED) {
        spans.clear();
        for (const Area& area : areas)
            spans.push_back({area.offset, area.length});
    }
    CopyHeader copy;
    copy.header.cbSize = sizeof copy.header;
    copy.result =
        BrevikReadDatafileHeader(target.c_str(), spans.data(), spans.size(), &copy.header);
    return copy;
}

// The datafile header that every copy carries.
constexpr off_t kHeaderSize = 32;

} // namespace

int RunRecovery(const Arguments& args, int outFd, int errFd, bool drawProgress) {
    const auto started = std::chrono::steady_clock::now();

    // Early refusals with a clear message. The engine decides again on the files it opens.
    struct stat sourceStat {};
    const bool sourceFound = stat(args.source.c_str(), &sourceStat) == 0;
    struct stat targetStat {};
    if (sourceFound && stat(args.target.c_str(), &targetStat) == 0 &&
        targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
        return Fail(errFd, "the target " + Quoted(args.target) +
                               " is the source file itself; choose another target");
    // The picture replaces the file at its path: never one of the run's own.
    if (!args.picture.empty()) {
        struct stat pictureStat {};
        const bool pictureFound = stat(args.picture.c_str(), &pictureStat) == 0;
        for (const std::string* own : {&args.source, &args.target, &args.map}) {
            struct stat ownStat {};
            if (!own->empty() &&
                (*own == args.picture ||
                 (pictureFound && stat(own->c_str(), &ownStat) == 0 &&
                  ownStat.st_dev == pictureStat.st_dev && ownStat.st_ino == pictureStat.st_ino)))
                return Fail(errFd, "the map picture " + Quoted(args.picture) + " is " +
                                       Quoted(*own) + " itself; choose another file");
        }
    }
    // Nothing shorter than the header can be a datafile; a copy of it would
    // be a header the tool made up.
    if (sourceFound && S_ISREG(sourceStat.st_mode) && sourceStat.st_size < kHeaderSize)
        return Fail(errFd, "the source " + Quoted(args.source) + " holds " +
                               std::to_string(sourceStat.st_size) +
                               " bytes, fewer than the 32 of a datafile header: there is "
                               "nothing to salvage");
    // A map that exists is resumed, and with it the target it describes.
    struct stat mapStat {};
    const bool resume = !args.map.empty() && stat(args.map.c_str(), &mapStat) == 0;
    if (!args.force && !resume && lstat(args.target.c_str(), &targetStat) == 0)
        return Fail(errFd, "the target " + Quoted(args.target) +
                               " already exists; use --force to overwrite it");

    // With --json standard output carries the report alone.
    Session session(args.json ? errFd : outFd, errFd, drawProgress,
                    {args.source, args.target, args.map}, !args.picture.empty());
    BrevikReport report{};
    report.cbSize = sizeof report;
    {
        const StopSignals signals;
        BrevikJob job{};
        job.cbSize = sizeof job;
        job.nFlags = resume ? BREVIK_RESUME : 0;
        job.pszSource = args.source.c_str();
        job.pszTarget = args.target.c_str();
        job.pszMap = args.map.empty() ? nullptr : args.map.c_str();
        job.nSectorTries = args.tries;
        job.pfnEvent = &Session::Callback;
        job.pUserData = &session;
        job.pnStop = &g_stopSignal;
        BrevikRescue(&job, &report);
    }
    session.Finish(report);

    RunSummary summary;
    summary.source = args.source;
    summary.target = args.target;
    summary.map = args.map;
    summary.report = report;
    summary.areas = session.Areas();
    summary.blocks = session.Blocks();
    summary.errors = session.Errors();
    if (report.nResult == BREVIK_DONE && (report.nOracleResult == BREVIK_VERIFY_SOUND ||
                                          report.nOracleResult == BREVIK_VERIFY_FAILING))
        summary.header = ReadCopyHeader(args.target, args.map, summary.areas);
    auto explain = [&](const std::string& line) {
        session.PrintLine(errFd, line);
        summary.errors.push_back(line);
    };
    switch (report.nResult) {
    case BREVIK_DONE:
        summary.exitStatus = kExitSuccess;
        break;
    case BREVIK_STOPPED:
        summary.exitStatus = g_stopSignal != 0 ? 128 + g_stopSignal : kExitFailure;
        explain(args.map.empty()
                    ? "vorn-recover: stopped; without --map the copy cannot be resumed, so the "
                      "next run starts again from the beginning"
                    : "vorn-recover: stopped; run the same command again to resume from the "
                      "map " +
                          Quoted(args.map));
        break;
    case BREVIK_FAILED_SOURCE:
        summary.exitStatus = kExitFailure;
        // The engine's text for a refused source type is only "access denied".
        if (stat(args.source.c_str(), &sourceStat) == 0 && !S_ISREG(sourceStat.st_mode) &&
            !S_ISBLK(sourceStat.st_mode))
            explain("vorn-recover: the source " + Quoted(args.source) + " is " +
                    KindOf(sourceStat.st_mode) +
                    "; only a regular file or a block device can be recovered");
        break;
    case BREVIK_FAILED_TARGET:
        summary.exitStatus = kExitFailure;
        if (const std::string why = TargetRefusal(args.target, args.source, report.nOsError);
            !why.empty())
            explain("vorn-recover: cannot create the output file " + Quoted(args.target) + ": " +
                    why);
        break;
    default:
        summary.exitStatus = kExitFailure;
        break;
    }
    if (!args.picture.empty()) {
        // The picture of a run that got as far as the copy, whatever its end.
        std::string why = "the copy did not begin";
        if (session.Follower().Started() &&
            mapcells::WriteFileAtomically(args.picture,
                                          mapcells::EncodePng(mapcells::DrawPicture(
                                              session.Follower().Cells(mapcells::PICTURE_CELLS))),
                                          why))
            why.clear();
        if (!why.empty()) {
            explain("vorn-recover: cannot draw the map picture " + Quoted(args.picture) + ": " +
                    DisplayPath(why));
            if (summary.exitStatus == kExitSuccess)
                summary.exitStatus = kExitFailure;
        }
    }
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::string text = args.json ? FormatJson(summary) : FormatSummary(summary, args.verbose);
    if (!WriteAll(outFd, text) || session.OutputFailed())
        return Fail(errFd, "not every message of the engine could be printed");
    return summary.exitStatus;
}

} // namespace vorn
