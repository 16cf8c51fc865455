/*
 * Turns the scripted box's questions into "kind|buttons|text" strings through the same Describe
 * used by Confirmation, Information and Error. A recorded question therefore equals an expected
 * one only when kind, button set and text all match. It also builds the fixed warning texts and
 * reads one settings section from the hive file. TCurrentDir and TFormTest change process-wide
 * state, the current folder and XDG_CONFIG_HOME, for one object's or one test's life, and restore
 * it when it ends.
 */
#include "RunTestUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace runtest {

namespace {

QString KindName(TMsgDlgType AType) {
    switch (AType) {
    case TMsgDlgType::mtInformation:
        return QStringLiteral("information");
    case TMsgDlgType::mtError:
        return QStringLiteral("error");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("confirmation");
    case TMsgDlgType::mtWarning:
        return QStringLiteral("warning");
    }
    // Reached only for a value the switch does not list.
    return QStringLiteral("unknown");
}

// Names follow this table's order, not the order the flags were combined in. So mbNo | mbYes gives
// "Yes,No", and no buttons give an empty string.
QString ButtonNames(TMsgDlgButtons AButtons) {
    static const struct {
        TMsgDlgBtn button;
        const char* name;
    } names[] = {
        {mbYes, "Yes"}, {mbNo, "No"},         {mbResume, "Resume"},   {mbStartOver, "StartOver"},
        {mbOK, "OK"},   {mbCancel, "Cancel"}, {mbNoToAll, "NoToAll"}, {mbYesToAll, "YesToAll"}};
    QStringList shown;
    for (const auto& n : names)
        if (AButtons.testFlag(n.button))
            shown.append(QString::fromLatin1(n.name));
    return shown.join(u',');
}

QString Describe(TMsgDlgType AType, TMsgDlgButtons AButtons, const QString& AText) {
    return KindName(AType) + u'|' + ButtonNames(AButtons) + u'|' + AText;
}

void SetConfigHome(const std::string& APath) {
    // The last argument, 1, replaces any existing value. Throwing makes SetUp fail the test
    // instead of running it against the user's own settings.
    if (::setenv("XDG_CONFIG_HOME", APath.c_str(), 1) != 0)
        throw std::runtime_error("cannot set XDG_CONFIG_HOME");
}

} // namespace

QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

std::string Std(const QString& AText) {
    return AText.toStdString();
}

std::vector<std::string> Std(const QStringList& ALines) {
    std::vector<std::string> out;
    for (const QString& line : ALines)
        out.push_back(line.toStdString());
    return out;
}

void TypeInto(QLineEdit* AEdit, const QString& AText) {
    // The whole text is selected first so that typing replaces it. With nothing to type, one
    // Backspace clears the selection; typing an empty string would leave the old text.
    AEdit->selectAll();
    if (AText.isEmpty())
        QTest::keyClick(AEdit, Qt::Key_Backspace);
    else
        QTest::keyClicks(AEdit, AText);
}

void SetOpenFixed(TMainForm& AForm, bool AChecked) {
    // Clicking, rather than setting the state, runs the same handlers a user's click would.
    if (AForm.chkOpenFixed->isChecked() != AChecked)
        AForm.chkOpenFixed->click();
}

QStringList LogLines(const TMainForm& AForm) {
    const QString text = AForm.txtRepairLog->toPlainText();
    // An empty log gives an empty list rather than a list holding one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList Questions(const TScriptedMessage& ABox) {
    QStringList out;
    for (const TScriptedMessage::TQuestion& q : ABox.Asked())
        out.append(Describe(q.type, q.buttons, q.text));
    return out;
}

QString Confirmation(const QString& AText) {
    return Describe(TMsgDlgType::mtConfirmation, mbYes | mbNo, AText);
}

QString Information(const QString& AText) {
    return Describe(TMsgDlgType::mtInformation, mbOK, AText);
}

QString Error(const QString& AText) {
    return Describe(TMsgDlgType::mtError, mbOK, AText);
}

QString Warning1(const QString& AName) {
    return "Warning 1: A file named '" + AName + "' already exists. Overwrite it?";
}

QString Warning1WithMap(const QString& AName, const QString& AMapName) {
    return "Warning 1: Files named '" + AName + "' and '" + AMapName +
           "' already exist. Overwrite them?";
}

QString Warning2(const QString& AName) {
    return "Warning 2: Extension of destination file '" + AName + "' is invalid! Still proceed?";
}

QString Warning3(const QString& ADrive, const QString& ATarget) {
    return "Warning 3: Free spaces on drive '" + ADrive +
           "' may not be enough for destination file '" + ATarget + "'! Still proceed?";
}

QString Warning4(const QString& AFolder, const QString& AName) {
    return "Warning 4: The path '" + AFolder + "' for destination file '" + AName +
           "' does not exist. Create it?";
}

bool Exists(const std::string& APath) {
    return std::filesystem::exists(APath);
}

// Only lines under the exact header "[HKEY_CURRENT_USER\Software\<AProgram>\Misc]" are kept. Any
// other bracketed line ends the section, and a repeat of the header resumes it. Lines are trimmed
// and blank ones skipped. A file that cannot be opened gives an empty list.
QStringList StoredSettings(const std::string& AConfigHome, const QString& AProgram) {
    QFile file(Q(AConfigHome) + "/Quorvane/HKCU.reg");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString header = "[HKEY_CURRENT_USER\\Software\\" + AProgram + "\\Misc]";
    QStringList lines;
    bool inSection = false;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'['))
            inSection = line == header;
        else if (inSection && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// The current folder is saved before the change. If the change fails, the constructor throws, so
// no destructor runs and nothing needs restoring.
TCurrentDir::TCurrentDir(const std::string& ADir) : FSaved(QDir::currentPath()) {
    if (!QDir::setCurrent(Q(ADir)))
        throw std::runtime_error("cannot change to " + ADir);
}

TCurrentDir::~TCurrentDir() {
    // A failure is recorded instead of thrown, because this runs in a destructor.
    if (!QDir::setCurrent(FSaved))
        ADD_FAILURE() << "cannot change back to " << FSaved.toStdString();
}

void TFormTest::SetUp() {
    // The value is copied at once into the optional, before SetConfigHome changes the environment
    // that the returned pointer points into.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        FSavedConfigHome = old;
    SetConfigHome(ConfigHome());
}

void TFormTest::TearDown() {
    // The variable is restored if it was set before the test and unset otherwise, so the next test
    // sees the same environment as this one did.
    if (FSavedConfigHome)
        SetConfigHome(*FSavedConfigHome);
    else if (::unsetenv("XDG_CONFIG_HOME") != 0)
        ADD_FAILURE() << "cannot unset XDG_CONFIG_HOME";
}

} // namespace runtest
