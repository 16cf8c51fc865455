// vorn-map-view-bench with|fed|without SOURCE TARGET MAP [RESUME_MAP]: copies SOURCE to TARGET
// with the map MAP through the desktop program's engine binding, with nobody watching ("without"),
// with the run's events feeding the view's TLiveMap but nobody drawing it ("fed"), or with the
// map view attached as the Map View tab attaches it ("with"): the events feed a TLiveMap and
// another thread, standing for the window, takes its drawing for a full grid whenever it changed,
// paced as the view paces it (NextDrawAfter). With RESUME_MAP the run resumes from a copy of it
// (TARGET must then hold what it calls finished). Prints the run's wall-clock time in seconds and
// the time the window spent holding the view's state to draw it (0 unless "with"). For
// bench/map_view.sh.
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "mapview/LiveMap.h"
#include "run/Halcyx.h"

namespace {

// The grid of the Map View tab at the window's size: 66 x 36 cells.
constexpr std::size_t kGridCells = 66 * 36;

struct TTimes {
    double Run = 0;
    double Drawing = 0;
};

TTimes Run(const char* ASource, const char* ATarget, const char* AMap, const char* AResume,
           bool AFed, bool AWatched) {
    namespace fs = std::filesystem;
    if (AResume)
        fs::copy_file(AResume, AMap, fs::copy_options::overwrite_existing);
    else
        fs::remove(AMap);
    TLiveMap live;
    TRescueJob job;
    job.Map = QFile::decodeName(AMap);
    job.Resume = AResume != nullptr;
    job.Live = AFed ? &live : nullptr;
    const std::u16string source = QFile::decodeName(ASource).toStdU16String(),
                         target = QFile::decodeName(ATarget).toStdU16String();
    live.Begin(QFile::decodeName(ASource), QFile::decodeName(ATarget));
    std::atomic<bool> done = false;
    std::size_t drawn = 0;
    double drawing = 0;
    std::thread window;
    if (AWatched)
        window = std::thread([&] {
            std::uint64_t shown = 0;
            std::chrono::milliseconds wait(MAP_REDRAW_MS);
            while (!done) {
                std::this_thread::sleep_for(wait);
                wait = std::chrono::milliseconds(MAP_REDRAW_MS);
                if (live.Generation() == shown)
                    continue;
                shown = live.Generation();
                const auto begin = std::chrono::steady_clock::now();
                const TMapDrawing picture = live.DrawCurrent(kGridCells);
                const auto took = std::chrono::steady_clock::now() - begin;
                drawing += std::chrono::duration<double>(took).count();
                wait = NextDrawAfter(took);
                drawn += picture.Cells.size() + PassLineText(picture.Progress).size();
            }
        });
    const auto start = std::chrono::steady_clock::now();
    TRescueOutcome outcome;
    const int result = CallRescue(source.c_str(), target.c_str(), job, nullptr, nullptr, outcome);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    if (window.joinable())
        window.join();
    if (result != 1 || (AWatched && drawn == 0)) {
        std::fprintf(stderr, "vorn-map-view-bench: the run failed (%s)\n",
                     BrevikResultText(outcome.Report.nResult));
        std::exit(1);
    }
    return {seconds, drawing};
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((argc != 5 && argc != 6) || (mode != "with" && mode != "fed" && mode != "without")) {
        std::fprintf(
            stderr, "usage: vorn-map-view-bench with|fed|without SOURCE TARGET MAP [RESUME_MAP]\n");
        return 2;
    }
    const TTimes times = Run(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr,
                             mode != "without", mode == "with");
    std::printf("%.3f %.6f\n", times.Run, times.Drawing);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
