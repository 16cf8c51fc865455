// The shipped program on a virtual X display, as a person watches a rescue of a failing disk:
// the Map View tab during the run shows finished cells and cells not tried yet, and after it the
// final state, with the unreadable sectors and the block that fails the check. The window is
// pictured as the screen shows it and its grid read by colour.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DatafileBuilder.h"
#include "MapCells.h"
#include "TestSupport.h"

namespace {

using testsupport::TempDir;
using vorn::mapcells::CellState;
using vorn::mapcells::StateColour;

QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

std::string missingX() {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is not installed (packages xvfb, xdotool and imagemagick)";
    return {};
}

// Runs a tool on the display; false when it fails. `AOutput` receives what it printed.
bool Tool(const QString& AProgram, const QStringList& AArguments, const QString& ADisplay,
          QString* AOutput = nullptr) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ADisplay);
    process.setProcessEnvironment(env);
    process.start(AProgram, AArguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (AOutput)
        *AOutput = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

// A virtual X display for the life of the object.
class TDisplay {
public:
    TDisplay() {
        for (int n = 120; n < 220 && FName.isEmpty(); ++n)
            if (!QFile::exists(QString("/tmp/.X%1-lock").arg(n)) &&
                !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                FName = QString(":%1").arg(n);
        FServer.start("Xvfb", {FName, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        FServer.waitForStarted();
        for (int i = 0; i < 100 && !Tool("xdotool", {"getdisplaygeometry"}, FName); ++i)
            QThread::msleep(100);
    }
    ~TDisplay() {
        FServer.terminate();
        FServer.waitForFinished();
    }
    const QString& Name() const { return FName; }

private:
    QString FName;
    QProcess FServer;
};

// How many pixels of each state's colour the grid of the Map View tab shows in the window
// picture at `APng`.
std::map<CellState, int> GridColours(const QString& APng) {
    const QImage image(APng);
    std::map<CellState, int> counts;
    // The grid's place in the window: the tab panel at (10, 72), the grid at (14, 88) in it.
    for (int y = 72 + 88; y < 72 + 88 + 322 && y < image.height(); ++y)
        for (int x = 10 + 14; x < 10 + 14 + 600 && x < image.width(); ++x)
            for (std::size_t s = 0; s < vorn::mapcells::CELL_STATE_COUNT; ++s)
                if ((image.pixel(x, y) & 0xFFFFFF) == StateColour(static_cast<CellState>(s)))
                    ++counts[static_cast<CellState>(s)];
    return counts;
}

TEST(MapViewProgramTest, TheMapViewFollowsARunOnAFailingDiskAndKeepsItsEnd) {
    SKIP_IF_MISSING(testsupport::missingFuse());
    SKIP_IF_MISSING(missingX());
    TempDir dir;
    datafile::Spec spec;
    spec.blocks = 3200;
    spec.formatted = 3000;
    std::vector<std::uint8_t> bytes = datafile::Build(spec);
    bytes[2000 * 8192 + 4000] ^= 0xFF; // a corrupt block that reads without fault
    testsupport::writeFile(dir / "backing.dbf", bytes);
    // A slow disk: every read takes 20 ms, so the run lasts seconds.
    const testsupport::FaultFsMount mount(
        dir / "mnt", {dir / "backing.dbf",
                      "users01.dbf",
                      {{12 * 8192, 12 * 8192 + 512}, {2800 * 8192, 2800 * 8192 + 4096}},
                      {},
                      {},
                      20000});
    ASSERT_TRUE(QDir().mkpath(Q(dir / "run")));
    ASSERT_TRUE(QFile::link(Q(mount.filePath()), Q(dir / "run/users01.dbf")));

    const TDisplay display;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", Q(dir / "config"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(VORN_SHIPPED_PROGRAM_PATH, {Q(dir / "run/users01.dbf")});
    ASSERT_TRUE(program.waitForStarted());
    const auto windows = [&] {
        QString out;
        Tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())},
             display.Name(), &out);
        return out.isEmpty() ? QStringList() : out.split('\n');
    };
    QStringList shown;
    for (int i = 0; i < 300 && shown.isEmpty(); ++i, QThread::msleep(100))
        shown = windows();
    ASSERT_FALSE(shown.isEmpty()) << "the window did not show on " << display.Name().toStdString();
    const QString window = shown.first();
    ASSERT_TRUE(Tool("xdotool", {"windowfocus", "--sync", window}, display.Name()));
    ASSERT_TRUE(Tool("xdotool", {"key", "--clearmodifiers", "alt+i"}, display.Name()));

    // During the run: cells finished and cells not tried yet, side by side.
    const QString picture = Q(dir / "window.png");
    bool seenRunning = false;
    for (int i = 0; i < 200 && !seenRunning && windows().size() == 1; ++i) {
        ASSERT_TRUE(Tool("import", {"-window", window, picture}, display.Name()));
        const std::map<CellState, int> counts = GridColours(picture);
        seenRunning = counts.count(CellState::Finished) && counts.count(CellState::NotTried);
    }
    EXPECT_TRUE(seenRunning) << "no picture showed the run in progress";

    // The report box ends the run; the view keeps its final state once it is closed.
    for (int i = 0; i < 1200 && windows().size() < 2; ++i)
        QThread::msleep(100);
    ASSERT_EQ(windows().size(), 2) << "no report box";
    ASSERT_TRUE(Tool("xdotool", {"key", "--clearmodifiers", "Return"}, display.Name()));
    for (int i = 0; i < 100 && windows().size() > 1; ++i)
        QThread::msleep(100);
    QThread::msleep(500); // the view redraws within its interval
    ASSERT_TRUE(Tool("import", {"-window", window, picture}, display.Name()));
    const std::map<CellState, int> counts = GridColours(picture);
    EXPECT_GT(counts.count(CellState::Finished) ? counts.at(CellState::Finished) : 0, 0);
    EXPECT_EQ(counts.count(CellState::NotTried), 0u);
    EXPECT_EQ(counts.count(CellState::Waiting), 0u);
    EXPECT_GT(counts.count(CellState::Unreadable) ? counts.at(CellState::Unreadable) : 0, 0);
    EXPECT_GT(counts.count(CellState::FailsCheck) ? counts.at(CellState::FailsCheck) : 0, 0);

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
