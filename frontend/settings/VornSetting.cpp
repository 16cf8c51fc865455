/*
 * Derives the settings key from the program file's name and reads or writes the framework's values
 * through a TRegistryIniFile opened anew for each call. The tracking code is read the same way,
 * once per call.
 */
#include "settings/VornSetting.h"

#include "settings/Registry.h"
#include "util/VornUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The running program file, or `AProgramFile` when it is not empty.
QString ProgramFilePath(const QString& AProgramFile) {
    // An empty path falls back to the program running now, so settings made with no path follow
    // the executable.
    return AProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : AProgramFile;
}

} // namespace

QString SettingsKeyPath(const QString& AProgramFile) {
    // fileName drops the folder, so copies with one file name in different folders share one key.
    return QStringLiteral("\\Software\\") + RemoveFileExt(QFileInfo(AProgramFile).fileName());
}

QString ReadTrackingCode(const QString& AProgramFile) {
    TRegistryIniFile ini(SettingsKeyPath(ProgramFilePath(AProgramFile)));
    return ini.ReadString(SettingsSection, QStringLiteral("TrackingCode"), QString());
}

QString GetTrackingCode() {
    return ReadTrackingCode();
}

QString AddTrackingParam(const QString& ALink) {
    const QString code = GetTrackingCode();
    return code.isEmpty() ? ALink : ALink + QStringLiteral("?utm_source=") + code;
}

TVornSetting::TVornSetting(const QString& AProgramFile) : FProgramFile(AProgramFile) {}

QString TVornSetting::ProgramFile() const {
    return ProgramFilePath(FProgramFile);
}

void TVornSetting::Save() {
    TRegistryIniFile ini(SettingsKeyPath(ProgramFile()));
    ini.WriteString(SettingsSection, QStringLiteral("OpenDirectory"), OpenDirectory);
    ini.WriteInteger(SettingsSection, QStringLiteral("OpenFilterIndex"), OpenFilterIndex);
    ini.WriteInteger(SettingsSection, QStringLiteral("SaveFilterIndex"), SaveFilterIndex);
}

void TVornSetting::Load() {
    TRegistryIniFile ini(SettingsKeyPath(ProgramFile()));
    // Taken before any value is read and through the virtual GetDefaultOpenDir, so a derived
    // class's folder is the default.
    const QString defaultDir = GetDefaultOpenDir();
    OpenDirectory = ini.ReadString(SettingsSection, QStringLiteral("OpenDirectory"), defaultDir);
    OpenFilterIndex = ini.ReadInteger(SettingsSection, QStringLiteral("OpenFilterIndex"), 1);
    SaveFilterIndex = ini.ReadInteger(SettingsSection, QStringLiteral("SaveFilterIndex"), 1);
}
