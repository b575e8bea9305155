// The shipped files as a test's home folder, and readers and editors of what
// they hold: configuration entries and container members.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

// Copies the shipped files (the engine's, not the shell's picture folders)
// into `home` and makes it the home folder; a copy of the preferences an
// earlier test saved for the user is dropped, so the shipped ones count.
inline void UseShippedFilesAsHome(const TempDir& home) {
    for (const auto& e : std::filesystem::directory_iterator(BuildDataDir()))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), home.file(e.path().filename().string()));
    SettingsWrite("Preferences", "Path", home.path());
    std::error_code ec;
    std::filesystem::remove(SettingsUserFolder() + "LEW.CFG", ec);
}

// A copy of the shipped files in a folder of its own, made the home folder;
// the "Path" setting is written back at the end, as the folder goes.
struct ShippedHome {
    TempDir dir;
    std::string keptPath;
    ShippedHome() {
        SettingsReadUser("Preferences", "Path", keptPath);
        UseShippedFilesAsHome(dir);
    }
    ~ShippedHome() { SettingsWrite("Preferences", "Path", keptPath); }
    const std::string& path() const { return dir.path(); }
    std::string file(const std::string& name) const { return dir.file(name); }
};

// The engine started on a copy of the shipped files, with a work folder
// whose "tmp" is the "Tempdir" folder; the exit routines run at the end.
struct ShippedEngine {
    TempDir home, work;
    std::string keptTempdir, keptPath;  // the settings before, written back at the end
    ShippedEngine() {
        SettingsReadUser("Preferences", "Path", keptPath);
        UseShippedFilesAsHome(home);
        std::filesystem::create_directory(work.file("tmp"));
        SettingsReadUser("Preferences", "Tempdir", keptTempdir);
        SettingsWrite("Preferences", "Tempdir", work.file("tmp"));
        EXPECT_EQ(InitEngine(nullptr), 0);
    }
    ~ShippedEngine() {
        RunExitRoutines();
        // The folders go with this: the settings name them no longer.
        SettingsWrite("Preferences", "Tempdir", keptTempdir);
        SettingsWrite("Preferences", "Path", keptPath);
    }
    std::string file(const std::string& name) const { return work.file(name); }
    bool TempdirEmpty() const { return std::filesystem::is_empty(work.file("tmp")); }
};

// The built-in world (never saved) with its folder at `folder` while this
// stands, so that its programs may load the files there.
struct BuiltInWorldFolder {
    std::string kept;
    explicit BuiltInWorldFolder(const std::string& folder) : kept(UseDefaultWorldFolder(folder)) {
        gWorldFilePath.clear();
    }
    ~BuiltInWorldFolder() { UseDefaultWorldFolder(kept); }
    BuiltInWorldFolder(const BuiltInWorldFolder&) = delete;
    BuiltInWorldFolder& operator=(const BuiltInWorldFolder&) = delete;
};

// Offset of the terminating entry of a configuration chunk.
inline size_t ConfigEnd(const std::vector<uint8_t>& cfg) {
    size_t at = 256;
    while (at + 4 <= cfg.size() && LoadI16(cfg.data(), at) >= 0) at += size_t(LoadI16(cfg.data(), at + 2));
    return at;
}

// Adds the entry {type, length, payload} before the terminating entry.
inline void InsertConfigEntry(std::vector<uint8_t>& cfg, int16_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> entry(4);
    StoreI16(entry.data(), 0, type);
    StoreI16(entry.data(), 2, int16_t(payload.size() + 4));
    entry.insert(entry.end(), payload.begin(), payload.end());
    cfg.insert(cfg.begin() + long(ConfigEnd(cfg)), entry.begin(), entry.end());
}

// Adds a device-library entry (type 6) naming `name` to the home folder's
// preferences.
inline void AddPreferencesLibrary(const ShippedHome& home, const std::string& name) {
    std::vector<uint8_t> cfg = ReadBytes(home.file("LEW.CFG"));
    std::vector<uint8_t> payload(80, 0);
    std::memcpy(payload.data(), name.data(), std::min<size_t>(name.size(), 79));
    InsertConfigEntry(cfg, 6, payload);
    WriteBytes(home.file("LEW.CFG"), cfg);
}

// The members of a container file's bytes, {name, bytes} in directory order.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ContainerMembers(const std::vector<uint8_t>& kmx) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
    int count = LoadI16(kmx.data(), 256);
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = kmx.data() + 258 + 22 * i;
        int32_t off = LoadI32(e, 14), len = LoadI32(e, 18);
        members.push_back({reinterpret_cast<const char*>(e),
                           std::vector<uint8_t>(kmx.begin() + off, kmx.begin() + off + len)});
    }
    return members;
}

// The container a compressed world file holds.
inline std::vector<uint8_t> ExpandedContainer(const std::string& path) {
    TempDir t;
    EXPECT_EQ(ZqlDecompressFile(path.c_str(), t.file("x.kmx").c_str()), 0) << path;
    return ReadBytes(t.file("x.kmx"));
}
