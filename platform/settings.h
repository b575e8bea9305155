// Program settings: organisation "Halvorcast", application
// "Halvorcast 3D Fablewick"; the user's scope first, then the machine's, then
// the defaults the host registered. Section and value names are matched
// without regard to case. Names and values are engine text (Windows-1252);
// the settings files hold them in Unicode (engine_text.h converts).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Points both scopes at `folder` (tests and tools use a temporary folder).
void SettingsUseFolder(const std::string& folder);
// A value the host supplies when neither scope has one (the home folder the
// build wrote its files to, for instance).
void SettingsSetHostDefault(const std::string& section, const std::string& name,
                            const std::string& value);
bool SettingsRead(const std::string& section, const std::string& name, std::string& out);
// The host's default alone (what SettingsRead gives when neither scope has a
// value); false when the host registered none.
bool SettingsReadHostDefault(const std::string& section, const std::string& name, std::string& out);
// The user's scope only (no machine value, no host default).
bool SettingsReadUser(const std::string& section, const std::string& name, std::string& out);
void SettingsWrite(const std::string& section, const std::string& name, const std::string& value);
// Several values of one section in one write of the settings file.
void SettingsWriteAll(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
// A count that moves whenever this program changes what SettingsRead may give
// (a write, another folder, a host default), so that a value read once may be
// kept while the count stays. A settings file changed by another program is
// not seen.
uint64_t SettingsChangeCount();

// The folder of the user's own copies of the program's files (the device
// settings the user saves, for instance): "<organisation>/<application>/"
// beside the user's settings file ($XDG_CONFIG_HOME, else ~/.config), as a
// host path with a trailing '/'. It is not made here.
std::string SettingsUserFolder();
// The folder of what the user adds to the program (the device libraries the
// user installs): "<organisation>/<application>/" in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), as a host path with a trailing '/'.
// It is not made here.
std::string SettingsUserDataFolder();
