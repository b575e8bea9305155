/*
 * Looks up and stores named values in INI files through QSettings, with an in-memory map of host
 * defaults as the last resort. A read tries the user's file, then the system-wide one, then the
 * map, and the first hit wins; writes go to the user's file alone. Each file access builds its own
 * QSettings object, so what the calls share is the map, the folders given to setPath and a change
 * counter. SettingsUseFolder has to run before the reads and writes it should redirect.
 */
#include "platform/settings.h"
#include "platform/engine_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>

namespace {

const char* kOrganisation = "Halvorcast";
const char* kApplication = "Halvorcast 3D Fablewick";

uint64_t sChanges = 0;

// Built on first use, so a default can be registered without depending on the order of static
// initialisation.
std::map<std::string, std::string>& HostDefaults() {
    static std::map<std::string, std::string> m;
    return m;
}

// The cast matters: std::tolower on a negative char is undefined, and engine text has bytes above
// 127.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Goes through the stored names one by one, because a direct QSettings lookup may be
// case-sensitive. On a miss, out keeps its old content.
bool ReadScope(QSettings::Scope scope, const std::string& section, const std::string& name,
               std::string& out) {
    QSettings s(QSettings::IniFormat, scope, kOrganisation, kApplication);
    s.setFallbacksEnabled(false);  // each scope on its own: the caller decides the order
    const QString wantGroup = FromEngineText(section);
    const QString wantKey = FromEngineText(name);
    for (const QString& group : s.childGroups()) {
        if (group.compare(wantGroup, Qt::CaseInsensitive) != 0) continue;
        s.beginGroup(group);
        for (const QString& key : s.childKeys()) {
            if (key.compare(wantKey, Qt::CaseInsensitive) == 0) {
                out = ToEngineText(s.value(key).toString());
                s.endGroup();
                return true;
            }
        }
        s.endGroup();
    }
    return false;
}

}  // namespace

void SettingsUseFolder(const std::string& folder) {
    ++sChanges;
    QString f = QString::fromLocal8Bit(folder.c_str());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, f + "/user");
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, f + "/system");
}

void SettingsSetHostDefault(const std::string& section, const std::string& name,
                            const std::string& value) {
    ++sChanges;
    // The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // share the key "abc".
    HostDefaults()[Lower(section) + "\n" + Lower(name)] = value;
}

bool SettingsRead(const std::string& section, const std::string& name, std::string& out) {
    if (ReadScope(QSettings::UserScope, section, name, out)) return true;
    if (ReadScope(QSettings::SystemScope, section, name, out)) return true;
    return SettingsReadHostDefault(section, name, out);
}

bool SettingsReadHostDefault(const std::string& section, const std::string& name, std::string& out) {
    auto it = HostDefaults().find(Lower(section) + "\n" + Lower(name));
    if (it == HostDefaults().end()) return false;
    out = it->second;
    return true;
}

bool SettingsReadUser(const std::string& section, const std::string& name, std::string& out) {
    return ReadScope(QSettings::UserScope, section, name, out);
}

std::string SettingsUserFolder() {
    // The object is built only to ask for its path, so the result follows SettingsUseFolder: with
    // "/tmp/t" it is "/tmp/t/user/Halvorcast/Halvorcast 3D Fablewick/".
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    // The settings file is <folder>/<organisation>/<application>.ini.
    const QString folder = QFileInfo(s.fileName()).absolutePath() + QLatin1Char('/') +
                           QString::fromLatin1(kApplication) + QLatin1Char('/');
    return QFile::encodeName(folder).toStdString();
}

std::string SettingsUserDataFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
                           QString::fromLatin1(kOrganisation) + QLatin1Char('/') + QString::fromLatin1(kApplication) +
                           QLatin1Char('/');
    return QFile::encodeName(folder).toStdString();
}

void SettingsWrite(const std::string& section, const std::string& name, const std::string& value) {
    SettingsWriteAll(section, {{name, value}});
}

void SettingsWriteAll(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values) {
    ++sChanges;
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    // With fallbacks on, childGroups would also list groups from the system-wide file and their
    // spelling could be taken over.
    s.setFallbacksEnabled(false);
    // Keep the spelling of a section and of values that are already there.
    QString group = FromEngineText(section);
    for (const QString& g : s.childGroups())
        if (g.compare(group, Qt::CaseInsensitive) == 0) group = g;
    s.beginGroup(group);
    // Lists the keys of the current group, so it has to follow beginGroup.
    const QStringList existing = s.childKeys();
    for (const auto& [name, value] : values) {
        QString key = FromEngineText(name);
        for (const QString& k : existing)
            if (k.compare(key, Qt::CaseInsensitive) == 0) key = k;
        s.setValue(key, FromEngineText(value));
    }
    s.endGroup();
    s.sync();
}

uint64_t SettingsChangeCount() { return sChanges; }
