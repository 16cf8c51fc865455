// The real file dialog and the real opener of the desktop, driven as a
// person drives them: what the dialog offers, and how an "open" returns.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "run/MainFrm.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"
#include "widgets/QtFileDialogs.h"

using namespace testsupport;

namespace {

const QString kFilter = "Oracle database files (*.dbf)|*.dbf|All files (*.*)|*.*";

// What the open dialog shows in its list of file types, and whether the
// selected type admits each of `ANames`.
struct TShown {
    QStringList types;
    QString selectedType;
    std::vector<bool> admitted;
};

TShown OpenAndLook(int AFilterIndex, const QStringList& ANames) {
    TShown shown;
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(types, nullptr);
        ASSERT_NE(model, nullptr);
        for (int i = 0; i < types->count(); ++i)
            shown.types.append(types->itemText(i));
        shown.selectedType = types->currentText();
        for (const QString& name : ANames)
            shown.admitted.push_back(QDir::match(model->nameFilters(), name));
        dialog->reject();
    });
    TQtFileDialogs dialogs(nullptr);
    TOpenDialogRequest request;
    request.Filter = kFilter;
    request.FilterIndex = AFilterIndex;
    EXPECT_FALSE(dialogs.Open(request).Accepted);
    return shown;
}

// "All files (*.*)" shows as written and admits names without a dot, as a
// datafile's name often is; the first entry admits only datafiles.
TEST(OpenDialog, AllFilesAdmitsNamesWithoutAnExtension) {
    const QStringList names = {"users01.dbf", "USERS01.DBF", "users01", "notes.txt"};
    const struct {
        int index;
        QString selected;
        std::vector<bool> admitted;
    } cases[] = {
        {1, "Oracle database files (*.dbf)", {true, true, false, false}},
        {2, "All files (*.*)", {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const TShown shown = OpenAndLook(c.index, names);
        EXPECT_EQ(shown.types, QStringList({"Oracle database files (*.dbf)", "All files (*.*)"}));
        EXPECT_EQ(shown.selectedType, c.selected);
        EXPECT_EQ(shown.admitted, c.admitted);
    }
}

// Puts a stand-in for xdg-open first on PATH for its life: it records that
// it runs by holding the fifo "started" open, and ends only with the exit
// status written into the fifo "release".
class TOpener {
public:
    explicit TOpener(const TempDir& ADir) : FDir(ADir.makeDir("bin")) {
        const std::string script = FDir + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$1\" >\"$d/target\"\n"
                                 "s=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                 "printf '%s\\n' \"$s\" >\"$d/streams\"\n"
                                 "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat)\" >\"$d/session\"\n"
                                 "exec 4<>\"$d/release\"\n"
                                 "exec 3<\"$d/started\"\n"
                                 "read code <&4\n"
                                 "exit \"$code\"\n";
        if (::chmod(script.c_str(), 0755) != 0 ||
            ::mkfifo((FDir + "/release").c_str(), 0600) != 0 ||
            ::mkfifo((FDir + "/started").c_str(), 0600) != 0)
            throw std::system_error(errno, std::generic_category(), "opener in " + FDir);
        if (const char* path = std::getenv("PATH"))
            FSavedPath = path;
        if (::setenv("PATH", (FDir + ":" + FSavedPath.value_or("")).c_str(), 1) != 0)
            throw std::system_error(errno, std::generic_category(), "PATH");
    }
    ~TOpener() {
        if (FSavedPath ? ::setenv("PATH", FSavedPath->c_str(), 1) != 0 : ::unsetenv("PATH") != 0)
            ADD_FAILURE() << "cannot restore PATH";
    }

    // Waits until the opener runs (it opens "started" for reading).
    void WaitStarted() const {
        const int fd = ::open((FDir + "/started").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
    }
    // Whether the opener still runs: it holds "release" open for reading.
    bool Running() const {
        const int fd = ::open((FDir + "/release").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    // What the opener wrote of itself once it ran: `AName` is "target" (the
    // path it was given), "streams" (where its standard streams lead) or
    // "session" (its process and session ids).
    std::string Told(const std::string& AName) const {
        std::ifstream file(FDir + "/" + AName);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Lets the opener end with `ACode`.
    void Release(int ACode) const { std::ofstream(FDir + "/release") << ACode << "\n"; }

private:
    std::string FDir;
    std::optional<std::string> FSavedPath;
};

// An opener that runs its viewer in the foreground does not hold the window:
// Open returns while it runs, and its answer arrives when it ends, failure
// only when it failed.
TEST(XdgShell, OpenReturnsAtOnceAndAnswersWhenTheOpenerEnds) {
    TempDir dir;
    TOpener opener(dir);
    for (const int code : {0, 4}) {
        SCOPED_TRACE(code);
        std::optional<bool> opened;
        QEventLoop answered;
        TXdgShell shell;
        shell.Open(QString::fromStdString(dir / "out.dbf"), [&](bool AOpened) {
            opened = AOpened;
            answered.quit();
        });
        opener.WaitStarted();
        EXPECT_TRUE(opener.Running()) << "Open waited for the opener";
        EXPECT_FALSE(opened.has_value());

        opener.Release(code);
        if (!opened)
            answered.exec();
        EXPECT_EQ(opened, code == 0);
    }
}

// Nothing of the program reaches the opener: its standard streams are
// /dev/null and it leads a session of its own, so a viewer it starts is
// neither tied to the program's pipes nor to its terminal.
TEST(XdgShell, TheOpenerHasNoStreamOrSessionOfTheProgram) {
    TempDir dir;
    TOpener opener(dir);
    std::optional<bool> opened;
    QEventLoop answered;
    TXdgShell shell;
    shell.Open(QString::fromStdString(dir / "out.dbf"), [&](bool AOpened) {
        opened = AOpened;
        answered.quit();
    });
    opener.WaitStarted();

    EXPECT_EQ(opener.Told("streams"), "/dev/null\n/dev/null\n/dev/null\n");
    std::istringstream session(opener.Told("session"));
    pid_t pid = 0;
    pid_t sid = 0;
    ASSERT_TRUE(session >> pid >> sid) << opener.Told("session");
    EXPECT_EQ(sid, pid) << "the opener leads its own session";
    EXPECT_NE(sid, ::getsid(0));
    opener.Release(0);
    if (!opened)
        answered.exec();
    EXPECT_EQ(opened, true);
}

// The window of a run started with -O -E goes as soon as the run ends: the
// opener it started runs on after it, with the output as its argument.
TEST(XdgShell, TheOpenerOfACommandLineRunOutlivesTheWindow) {
    TempDir dir;
    TOpener opener(dir);
    const std::optional<std::string> savedConfig =
        std::getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                                       : std::nullopt;
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1), 0);
    std::ofstream(dir / "users01.dbf") << std::string(5000, 'x');
    TScriptedMessage box;
    box.Answer(TModalResult::mrOk);
    {
        TMainForm form(TFormServices{&box},
                       {"-O", "-E", QString::fromStdString(dir / "users01.dbf")});
        EXPECT_TRUE(form.TerminateRequested());
    }
    QCoreApplication::processEvents(); // the quit the E switch asked for

    opener.WaitStarted();
    EXPECT_TRUE(opener.Running());
    EXPECT_EQ(opener.Told("target"), (dir / "users01_recovered.dbf") + "\n");
    opener.Release(0);
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(box.Asked().size(), 1);
}

TEST(XdgShell, AnOpenerThatCannotStartIsAFailure) {
    TempDir dir;
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_EQ(::setenv("PATH", dir.path().c_str(), 1), 0);
    std::optional<bool> opened;
    QEventLoop answered;
    TXdgShell shell;
    shell.Open(QString::fromStdString(dir / "out.dbf"), [&](bool AOpened) {
        opened = AOpened;
        answered.quit();
    });
    if (!opened)
        answered.exec();
    ASSERT_EQ(::setenv("PATH", saved.c_str(), 1), 0);
    EXPECT_EQ(opened, false);
}

} // namespace
