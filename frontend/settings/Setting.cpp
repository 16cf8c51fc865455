/*
 * Adds the product's four options to the framework's settings, in the same key and section. Load
 * and Save each run the framework's layer first, then open the key afresh for their own values.
 */
#include "settings/Setting.h"

#include "settings/Registry.h"
#include "util/VornUtils.h"

#include <QFileInfo>

QString TSetting::GetDefaultOpenDir() const {
    QString folder = QFileInfo(ProgramFile()).absolutePath();
    // Only a folder that already ends in "/", the root, is left as it is: "/opt/q/tool" gives
    // "/opt/q/", and "/tool" gives "/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void TSetting::Save() {
    TVornSetting::Save();
    TRegistryIniFile ini(SettingsKeyPath(ProgramFile()));
    ini.WriteBool(SettingsSection, QStringLiteral("OpenFixed"), OpenFixed);
    ini.WriteString(SettingsSection, QStringLiteral("TempDir"), TempDir);
    ini.WriteInteger(SettingsSection, QStringLiteral("BufSize"), BufSize);
    ini.WriteBool(SettingsSection, QStringLiteral("KeepMap"), KeepMap);
}

void TSetting::Load() {
    TVornSetting::Load();
    TRegistryIniFile ini(SettingsKeyPath(ProgramFile()));
    OpenFixed = ini.ReadBool(SettingsSection, QStringLiteral("OpenFixed"), true);
    const QString defaultTempDir = GetTempDirectory();
    TempDir = ini.ReadString(SettingsSection, QStringLiteral("TempDir"), defaultTempDir);
    BufSize = ini.ReadInteger(SettingsSection, QStringLiteral("BufSize"), 512);
    KeepMap = ini.ReadBool(SettingsSection, QStringLiteral("KeepMap"), true);
}
