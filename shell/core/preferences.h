// Preference values: settings of organisation "Halvorcast", application
// "Halvorcast 3D Fablewick", read from the user's scope ("user") or from the
// user's scope, then the machine's ("shared"), with section and value names
// matched without regard to case. The program keeps every preference in the
// section "Preferences"; an initialisation file name passed by a caller is
// never read. Integers are stored as decimal text (a value that is not a
// number reads as absent); texts as they are.
//
// The start-up preferences (DWORD values, read at start from the user's
// scope, all written back at exit):
//   "TextureMappingType" 0, "TextureMappingType1State" 36,
//   "TextureMappingType2State" 33, "TextureMappingType3State" 34,
//   "TextureMappingType4State" 35, "TextureMappingAltOnly" 0,
//   "TextureMappingAllChildren" 1, "TextureMappingAffectedByRotations" 1,
//   "TextureMappingFacetSelection" 1, "TextureMappingPurge" 1,
//   "ManipulatorMode" 1 (the world editor's flag word), "KPLSingleShot" 1.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kPreferencesSection = "Preferences";

// ReadSettingString (engine/shell_services.h) reads both scopes; this one
// the user's scope only. The default is copied when the value is absent.
void ReadUserSettingString(const char* section, const char* name, const char* def, char* out, int32_t size,
                           const char* iniName);
// The user's value, then the machine's, else the default.
uint32_t ReadSettingIntShared(const char* section, const char* name, uint32_t def, const char* iniName);
// The user's value, else the default.
uint32_t ReadSettingInt(const char* section, const char* name, uint32_t def);
// Stores a text / an integer in the user's scope (failures are ignored).
void WriteSettingString(const char* section, const char* name, const char* text, const char* iniName);
void WriteSettingInt(const char* section, const char* name, uint32_t value);

// A text of "Preferences" (both scopes), or the default.
std::string ReadPreference(const char* name, const char* def);
void WritePreference(const char* name, const char* text);

// The start-up preferences, in the order above.
struct T_STARTUPPREFERENCE {
    const char* key;
    uint32_t def;
    uint32_t (*get)();
    void (*set)(uint32_t);
};
constexpr int kStartupPreferenceCount = 12;
extern const T_STARTUPPREFERENCE kStartupPreferences[kStartupPreferenceCount];
// Reads all twelve into their globals (user's scope, defaults when absent).
void ReadStartupPreferences();
// Writes all twelve, in table order, whether or not they changed.
void WriteStartupPreferences();
