/*
 * Replaces the message box and the desktop shell with scripted versions for end-to-end tests:
 * boxes are answered from a preset list and each request is logged instead of shown. Both versions
 * write through Record, which appends one line per call to the record file and stops the program
 * if that file cannot be opened. EnvironmentScript builds the pair only when VORN_TEST_ANSWERS is
 * set and otherwise leaves both pointers null.
 */
#include "scripted/EnvironmentScript.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace {

void Record(const QString& ALine) {
    // With no record file configured, nothing is written and the tests only get the answers.
    const QString path = qEnvironmentVariable("VORN_TEST_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        qFatal("cannot append to %s", qPrintable(path));
    QString line = ALine;
    // Escaping carriage returns and line feeds keeps each record on one line: "a", line break, "b"
    // is written as a\nb.
    line.replace('\r', QStringLiteral("\\r")).replace('\n', QStringLiteral("\\n"));
    file.write((line + '\n').toUtf8());
}

class TEnvironmentMessage : public TSkinMessage {
public:
    explicit TEnvironmentMessage(const QStringList& AAnswers) : FAnswers(AAnswers) {}

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons) override {
        static const char* const kTypes[] = {"information", "error", "confirmation", "warning"};
        Record(QString::fromLatin1(kTypes[static_cast<int>(type)]) + '|' + text);
        static const QHash<QString, TModalResult> kAnswers = {
            {"yes", TModalResult::mrYes},         {"no", TModalResult::mrNo},
            {"ok", TModalResult::mrOk},           {"cancel", TModalResult::mrCancel},
            {"notoall", TModalResult::mrNoToAll}, {"yestoall", TModalResult::mrYesToAll},
            {"resume", TModalResult::mrResume},   {"startover", TModalResult::mrStartOver},
        };
        if (FAnswers.isEmpty())
            return TModalResult::mrNone;
        // Each box consumes one answer, matched after trimming and lower-casing, so " Yes" works;
        // an unknown word such as none gives mrNone.
        return kAnswers.value(FAnswers.takeFirst().trimmed().toLower(), TModalResult::mrNone);
    }

private:
    QStringList FAnswers;
};

class TEnvironmentShell : public TShell {
public:
    void Open(const QString& ATarget, TOpenDone ADone) override {
        Record("open|" + ATarget);
        // Completion is reported as success at once, without the desktop.
        if (ADone)
            ADone(true);
    }
};

} // namespace

TEnvironmentScript EnvironmentScript() {
    TEnvironmentScript script;
    if (!qEnvironmentVariableIsSet("VORN_TEST_ANSWERS"))
        return script;
    const QString answers = qEnvironmentVariable("VORN_TEST_ANSWERS");
    // A variable that is set but empty gives an empty list rather than one empty answer, so every
    // box answers none.
    script.Message = std::make_unique<TEnvironmentMessage>(answers.isEmpty() ? QStringList()
                                                                             : answers.split(','));
    script.Shell = std::make_unique<TEnvironmentShell>();
    return script;
}
