/*
 * Holds the scripted dialogs, which hand out queued answers in order, and the xdg-open shell. The
 * shell spawns the opener detached and watches its pidfd with a QSocketNotifier parented to
 * FOpeners. When the opener ends, the shell reaps it and gives its answer from the event loop.
 */
#include "util/FileDialogs.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

TOpenDialogResult TScriptedDialogs::Open(const TOpenDialogRequest& ARequest) {
    OpenAsked.append(ARequest);
    if (OpenAnswers.isEmpty()) {
        ++Unexpected;
        return {};
    }
    return OpenAnswers.takeFirst();
}

TSaveDialogResult TScriptedDialogs::Save(const TSaveDialogRequest& ARequest) {
    SaveAsked.append(ARequest);
    if (SaveAnswers.isEmpty()) {
        ++Unexpected;
        return {};
    }
    return SaveAnswers.takeFirst();
}

bool TScriptedDialogs::BrowseFolder(const QString& APrompt, QString& AFolder) {
    FolderAsked.append(APrompt);
    if (FolderAnswers.isEmpty()) {
        ++Unexpected;
        return false;
    }
    const QString answer = FolderAnswers.takeFirst();
    // An empty answer is used up and cancels, leaving AFolder as it was.
    if (answer.isEmpty())
        return false;
    AFolder = answer;
    return true;
}

TXdgShell::~TXdgShell() {
    // The openers are left running; only the watches end.
    for (QSocketNotifier* watch : FOpeners.findChildren<QSocketNotifier*>()) {
        // The notifier's socket is the opener's pidfd; the watch goes before its descriptor is
        // closed.
        const int exited = static_cast<int>(watch->socket());
        delete watch;
        ::close(exited);
    }
}

void TXdgShell::Open(const QString& ATarget, TOpenDone ADone) {
    const QByteArray target = QFile::encodeName(ATarget);
    char program[] = "xdg-open";
    // argv points into program and target, which must live until posix_spawnp returns.
    char* const argv[] = {program, const_cast<char*>(target.constData()), nullptr};
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The opener gets an empty signal mask and every signal at its default action, not what the
    // program blocks or ignores.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &streams, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&streams);

    // The answer comes from the event loop, as when the opener ends.
    auto answer = [this, ADone](bool AOpened) {
        // The single-shot call has FOpeners as its context, so it is dropped when the shell is
        // destroyed first.
        if (ADone)
            QTimer::singleShot(0, &FOpeners, [ADone, AOpened] { ADone(AOpened); });
    };
    if (error != 0) {
        answer(false);
        return;
    }
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) {
        // Without a way to hear its end, an opener that started is the answer.
        answer(true);
        return;
    }
    auto* watch = new QSocketNotifier(exited, QSocketNotifier::Read, &FOpeners);
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, exited, pid, ADone] {
        // Disabled and deleted later because the slot runs inside the notifier's own signal; this
        // way the slot runs once.
        watch->setEnabled(false);
        watch->deleteLater();
        int status = 0;
        pid_t waited = -1;
        do
            waited = ::waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        ::close(exited);
        // Only an exit status of 0 counts as opened; an opener ended by a signal, or a failed
        // wait, answers false.
        if (ADone)
            ADone(waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
}
