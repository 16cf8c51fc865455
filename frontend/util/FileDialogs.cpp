#include "util/FileDialogs.h"

#include <QProcess>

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
    if (answer.isEmpty())
        return false;
    AFolder = answer;
    return true;
}

TXdgShell::~TXdgShell() {
    for (QProcess* opener : FOpeners.findChildren<QProcess*>()) {
        opener->disconnect();
        opener->kill();
        opener->waitForFinished();
    }
}

void TXdgShell::Open(const QString& ATarget, TOpenDone ADone) {
    auto* opener = new QProcess(&FOpeners);
    // Ends the open with `AOpened`: the answer goes out once, the opener
    // goes once control is back in the event loop.
    auto finish = [opener, ADone](bool AOpened) {
        opener->disconnect();
        opener->deleteLater();
        if (ADone)
            ADone(AOpened);
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [finish](int AExitCode, QProcess::ExitStatus AStatus) {
                         finish(AStatus == QProcess::NormalExit && AExitCode == 0);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [finish](QProcess::ProcessError AError) {
                         if (AError == QProcess::FailedToStart)
                             finish(false);
                     });
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {ATarget});
}
