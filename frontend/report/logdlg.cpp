/*
 * Saves the log: TSaveLogDialog is Qt's own file dialog with an extra panel holding the
 * system-information check box, and it remembers the chosen name between Execute calls.
 * TScriptedLogDialog replays prepared answers so tests run without a person. LogViewLines turns
 * the view into lines. WriteLogFile turns those lines into the file: either the bare log, or the
 * separator, the system report, the settings and the log, written through QSaveFile so a failed
 * write leaves no partial file.
 */
#include "report/logdlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QToolTip>

#include "report/VornInfo.h"
#include "resources/VornStrings.h"
#include "ui_LOGDLGTEMPLATE.h"
#include "util/VornUtils.h"
#include "widgets/QtFileDialogs.h"

TSaveLogDialog::TSaveLogDialog(QWidget* AParent)
    : QFileDialog(AParent), FTemplate(std::make_unique<Ui::LOGDLGTEMPLATE>()) {
    // Set before anything else. The panel is later put into the widget dialog's own QGridLayout,
    // and a native dialog would have no such layout for qobject_cast to find.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(ToNameFilters(LoadStr(TStringId::SaveLogFilter)));
    setDefaultSuffix(QStringLiteral("log"));
    setSizeGripEnabled(true);

    InfoPanel = new QFrame(this);
    FTemplate->setupUi(InfoPanel);
    SystemInfoCheckBox = FTemplate->SystemInfoCheckBox;
    SystemInfoCheckBox->setText(LoadStr(TStringId::IncludeSysInfoCaption));
    SystemInfoCheckBox->setToolTip(LoadStr(TStringId::IncludeSysInfoHint));
    // Below the file name and type fields, lined up with them.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    // Adds a new row below the last one, starting at column 1 and spanning the remaining columns.
    // The panel then lines up with the name and type fields, not with their labels in column 0.
    grid->addWidget(InfoPanel, grid->rowCount(), 1, 1, grid->columnCount() - 1);
}

TSaveLogDialog::~TSaveLogDialog() = default;

bool TSaveLogDialog::Execute(QString& AFileName) {
    // Proposes the last accepted name again; on the first call nothing is preselected.
    if (!FFileName.isEmpty())
        selectFile(FFileName);
    // On cancel, or on acceptance with no selection, both FFileName and AFileName keep their old
    // values.
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return false;
    FFileName = selectedFiles().constFirst();
    AFileName = FFileName;
    return true;
}

bool TSaveLogDialog::IncludeSysInfo() const {
    return SystemInfoCheckBox->isChecked();
}

void TSaveLogDialog::SetIncludeSysInfo(bool AValue) {
    SystemInfoCheckBox->setChecked(AValue);
}

void TSaveLogDialog::done(int AResult) {
    QToolTip::hideText();
    QFileDialog::done(AResult);
}

bool TScriptedLogDialog::Execute(QString& AFileName) {
    // Records the box as the dialog opens, before this answer changes it, so a test can check what
    // the user was shown.
    BoxShown.append(FIncludeSysInfo);
    if (Answers.isEmpty()) {
        ++Unexpected;
        return false;
    }
    const TAnswer answer = Answers.takeFirst();
    if (answer.IncludeSysInfo)
        FIncludeSysInfo = *answer.IncludeSysInfo;
    // An empty name cancels, but any change to the box made just above stays, just as when a
    // person ticks it and then cancels.
    if (answer.FileName.isEmpty())
        return false;
    AFileName = answer.FileName;
    return true;
}

QStringList LogViewLines(const QPlainTextEdit& AView) {
    QStringList lines;
    // One line per QTextBlock. A view ending in a line break therefore gives an empty last line,
    // and an empty view gives one empty line.
    for (QTextBlock block = AView.document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

void WriteLogFile(const QString& AFileName, const QStringList& ALogLines, bool AIncludeSysInfo,
                  const QStringList& ASettingsLines) {
    const QString lineBreak = QStringLiteral("\r\n");
    QString text;
    if (!AIncludeSysInfo) {
        // Joined without a trailing CR LF, so the file holds exactly the view's text.
        text = ALogLines.join(lineBreak);
    } else {
        QStringList lines{LoadStr(TStringId::LogSeparator)};
        AddSystemInfo(lines);
        lines.append(ASettingsLines);
        lines.append(ALogLines);
        // Drops the view's empty last line; otherwise the loop below would end the file with an
        // extra CR LF. For log lines ["a", ""] the file ends "a\r\n", not "a\r\n\r\n".
        if (!ALogLines.isEmpty() && ALogLines.constLast().isEmpty())
            lines.removeLast();
        for (const QString& line : lines)
            text += line + lineBreak;
    }

    // QSaveFile writes to a temporary file and replaces AFileName only on commit; if the object is
    // destroyed while a throw leaves the function, the uncommitted data is discarded.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TFileError(Format(LoadStr(TStringId::CannotCreateFile), {AFileName}),
                         file.errorString());
    const QByteArray data = text.toUtf8();
    // A short write counts as a failure as well as a failed commit; both throw with Qt's error
    // text as the detail.
    if (file.write(data) != data.size() || !file.commit())
        throw TFileError(LoadStr(TStringId::StreamWriteError), file.errorString());
}
