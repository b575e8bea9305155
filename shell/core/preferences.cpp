/*
 * Turns stored settings into C strings, integers and global variables, and writes them back as
 * text. The readers fetch a std::string through SettingsRead or SettingsReadUser, fall back to the
 * caller's default, and finish in CopyOut or ParseStoredInt where a buffer or a number is wanted.
 * kStartupPreferences pairs each key with a getter and a setter, so the start and exit routines
 * are plain loops over it. The start-up read has to come before the write, or the globals' initial
 * values replace the stored ones.
 */
#include "shell/core/preferences.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "platform/settings.h"
#include "shell/core/shell_state.h"

namespace {

// Building a std::string from a null pointer is undefined, so null becomes the empty text here.
std::string Text(const char* s) { return s ? s : ""; }

// Cuts the text to size - 1 bytes and ends it with a zero: with size 4, "abcdef" becomes "abc". A
// null buffer or a size of 0 or less writes nothing.
void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// A stored integer: decimal (a leading '-' wraps to 32 bits) or "0x" hexadecimal.
bool ParseStoredInt(const std::string& s, uint32_t* out) {
    size_t i = 0;
    bool negative = false, hex = false;
    if (i < s.size() && s[i] == '-') negative = true, ++i;
    // The prefix is looked for after the sign, so "-0x10" gives 0xFFFFFFF0. A sign or prefix with
    // no digit behind it fails on the next line.
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) hex = true, i += 2;
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
              : -1;
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + uint64_t(d);
        // Tested after each digit, so v stays below 2^32 and the next multiplication cannot
        // overflow 64 bits; 4294967296 is refused.
        if (v > 0xFFFFFFFFu) return false;
    }
    *out = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    return true;
}

template <int32_t* G>
constexpr T_STARTUPPREFERENCE Pref(const char* key, uint32_t def) {
    return {key, def, [] { return uint32_t(*G); }, [](uint32_t v) { *G = int32_t(v); }};
}

}  // namespace

// ManipulatorMode has its own lambdas because its setter narrows to 16 bits: a stored 65537 sets
// the flags to 1.
const T_STARTUPPREFERENCE kStartupPreferences[kStartupPreferenceCount] = {
    Pref<&gTextureMappingType>("TextureMappingType", 0),
    Pref<&gTextureMappingType1State>("TextureMappingType1State", 36),
    Pref<&gTextureMappingType2State>("TextureMappingType2State", 33),
    Pref<&gTextureMappingType3State>("TextureMappingType3State", 34),
    Pref<&gTextureMappingType4State>("TextureMappingType4State", 35),
    Pref<&gTextureMappingAltOnly>("TextureMappingAltOnly", 0),
    Pref<&gTextureMappingAllChildren>("TextureMappingAllChildren", 1),
    Pref<&gTextureMappingAffectedByRotations>("TextureMappingAffectedByRotations", 1),
    Pref<&gTextureMappingFacetSelection>("TextureMappingFacetSelection", 1),
    Pref<&gTextureMappingPurge>("TextureMappingPurge", 1),
    {"ManipulatorMode", 1, [] { return uint32_t(gWorldEditorFlags); },
     [](uint32_t v) { gWorldEditorFlags = uint16_t(v); }},
    Pref<&gKplSingleShot>("KPLSingleShot", 1),
};

void ReadSettingString(const char* section, const char* name, const char* def, char* out, int32_t size,
                       const char*) {
    std::string v;
    if (!SettingsRead(Text(section), Text(name), v)) v = Text(def);
    CopyOut(out, size, v);
}

void ReadUserSettingString(const char* section, const char* name, const char* def, char* out, int32_t size,
                           const char*) {
    std::string v;
    if (!SettingsReadUser(Text(section), Text(name), v)) v = Text(def);
    CopyOut(out, size, v);
}

uint32_t ReadSettingIntShared(const char* section, const char* name, uint32_t def, const char*) {
    std::string v;
    uint32_t n;
    // n is read only when both calls succeed, because ParseStoredInt leaves it unset on failure. A
    // text that does not parse gives def.
    return SettingsRead(Text(section), Text(name), v) && ParseStoredInt(v, &n) ? n : def;
}

uint32_t ReadSettingInt(const char* section, const char* name, uint32_t def) {
    std::string v;
    uint32_t n;
    return SettingsReadUser(Text(section), Text(name), v) && ParseStoredInt(v, &n) ? n : def;
}

void WriteSettingString(const char* section, const char* name, const char* text, const char*) {
    SettingsWrite(Text(section), Text(name), Text(text));
}

void WriteSettingInt(const char* section, const char* name, uint32_t value) {
    // Written unsigned: a global of -1 is stored as 4294967295, which ParseStoredInt accepts and
    // the setter's cast turns back into -1.
    SettingsWrite(Text(section), Text(name), std::to_string(value));
}

std::string ReadPreference(const char* name, const char* def) {
    std::string v;
    return SettingsRead(kPreferencesSection, Text(name), v) ? v : Text(def);
}

void WritePreference(const char* name, const char* text) { SettingsWrite(kPreferencesSection, Text(name), Text(text)); }

void ReadStartupPreferences() {
    for (const T_STARTUPPREFERENCE& p : kStartupPreferences)
        p.set(ReadSettingInt(kPreferencesSection, p.key, p.def));
}

void WriteStartupPreferences() {
    std::vector<std::pair<std::string, std::string>> values;
    for (const T_STARTUPPREFERENCE& p : kStartupPreferences) values.emplace_back(p.key, std::to_string(p.get()));
    SettingsWriteAll(kPreferencesSection, values);
}
