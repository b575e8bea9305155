#include "engine/core/device_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The external test libraries the build writes beside the data folder.
std::string TestLibrary(const char* name) { return BuildDataDir() + "/../testdev/" + name; }

// A device folder holding a copy of the test libraries; it becomes gDeviceDir.
struct DeviceFolder {
    TempDir dir;
    DeviceFolder() {
        for (const char* n : {"FWTEST.DEV", "FWNOENT.DEV"})
            std::filesystem::copy_file(TestLibrary(n), dir.file(n));
        gDeviceDir = dir.path() + "/";
    }
};

int16_t Status(void* record) { return record ? LoadI16(static_cast<uint8_t*>(record), 0) : int16_t(-99); }

T_DEVICEOPS gDummyOps;

}  // namespace

// Every test ends as the engine's exit does: each library unloaded and the
// device tables cleared, whatever the test left loaded or registered.
class DeviceLibrary : public ::testing::Test {
protected:
    void TearDown() override {
        UnloadMarkedDevices();
        FreeUnkeptDeviceLibraries();
    }
};

TEST_F(DeviceLibrary, EachBuiltInLoadsRegistersOpensClosesAndUnloads) {
    const struct {
        const char* path;  // built-in names are found wherever the path points
        int32_t cls;
    } kCases[] = {{"FWTIME.DEV", DEVCLASS_TIMING},
                  {"c:\\anywhere\\fwkeyb.dev", DEVCLASS_KEYBOARD},
                  {"/no/such/folder/FWPOINT.DEV", DEVCLASS_POINTING},
                  {"FWDISP.DEV", DEVCLASS_DISPLAY},
                  {"FWSOUND.DEV", DEVCLASS_SOUND}};
    T_DISPLAYPARAMS display{};
    setenv("SDL_AUDIODRIVER", "none", 1);  // no sound hardware needed
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        int16_t slot = LoadDeviceLibrary(c.path, 0, 0);
        ASSERT_GE(slot, 0);
        const T_DEVICESLOT& s = gDeviceLibraries[slot];
        EXPECT_NE(s.module, 0u);
        EXPECT_NE(s.module, kSlotNoLibrary);
        EXPECT_STREQ(s.loadedPath, "");  // no file was read
        ASSERT_EQ(gRegisteredDeviceCounts[c.cls], 1);
        EXPECT_EQ(DeviceTableOwner(c.cls, 0), slot);

        // Query: a description with its type byte and name.
        auto* info = static_cast<uint8_t*>(CallDeviceOp(c.cls, 0, 0, nullptr));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info[2], 1);
        EXPECT_GT(std::strlen(reinterpret_cast<char*>(info + kDeviceInfoName)), 0u);

        // Open, then unload with the device still open: the loader closes it.
        gDeviceParamBlock = {gDeviceOpTables, gActiveDeviceCounts, gActiveDeviceUnits, &display};
        EXPECT_EQ(Status(CallDeviceOp(c.cls, 0, 0, &gDeviceParamBlock)), 0);
        gDeviceOpened[c.cls][0] = true;
        EXPECT_EQ(UnloadDeviceLibrary(slot), 0);
        EXPECT_FALSE(gDeviceOpened[c.cls][0]);
        EXPECT_EQ(gDeviceOpTables[c.cls][0], nullptr);
        EXPECT_EQ(gRegisteredDeviceCounts[c.cls], 0);
        EXPECT_EQ(gDeviceLibraries[slot].module, 0u);
    }
    EXPECT_FALSE(DisplayDeviceSurface().open);
}

TEST_F(DeviceLibrary, SlotsWithoutLibraryAndAFullTable) {
    // Any kind but 0 and 8 takes a slot without a library.
    int16_t slot = LoadDeviceLibrary("WHATEVER.DEV", 0, 4);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(gDeviceLibraries[0].module, kSlotNoLibrary);
    EXPECT_EQ(gDeviceLibraries[0].entry, nullptr);
    EXPECT_STREQ(gDeviceLibraries[0].name, "WHATEVER.DEV");
    EXPECT_EQ(gDeviceLibraries[0].flags, 4);
    EXPECT_EQ(UnloadDeviceLibrary(0), 0);
    EXPECT_EQ(UnloadDeviceLibrary(0), -1);

    for (int i = 0; i < kDeviceSlotCount; ++i) ASSERT_EQ(LoadDeviceLibrary("X.DEV", 0, 4), i);
    EXPECT_EQ(LoadDeviceLibrary("FWTIME.DEV", 0, 0), -1);
    EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_TIMING], 0);  // no library was called
}

TEST_F(DeviceLibrary, RegistrationLimits) {
    for (int i = 0; i < kDevicesPerClass; ++i) ASSERT_EQ(RegisterDeviceOps(&gDummyOps, DEVCLASS_SERIAL), i);
    EXPECT_EQ(RegisterDeviceOps(nullptr, DEVCLASS_SERIAL), -1);
    EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], kDevicesPerClass);
    EXPECT_EQ(gDeviceOpTables[DEVCLASS_SERIAL][15], &gDummyOps);

    EXPECT_EQ(SetDeviceOp(nullptr, DEVCLASS_SERIAL, 0, 32), -1);
    EXPECT_EQ(SetDeviceOp(nullptr, DEVCLASS_SERIAL, 0, 31), 0);
    EXPECT_EQ(SetDeviceOp(nullptr, DEVCLASS_SERIAL, 16, 0), -1);
    EXPECT_EQ(SetDeviceOp(nullptr, DEVCLASS_SOUND, 0, 0), -1);  // no table there
    EXPECT_EQ(ReplaceDeviceOps(&gDummyOps, DEVCLASS_SOUND, 0), -1);
    EXPECT_EQ(ReplaceDeviceOps(&gDummyOps, DEVCLASS_SERIAL, 3), 3);

    T_LIBRARYINFO info = {"ZARIDODA", 5, nullptr};
    EXPECT_EQ(SetLibraryInfo(0, &info), -1);  // slot free
    ASSERT_EQ(LoadDeviceLibrary("FWTIME.DEV", 0, 0), 0);
    EXPECT_EQ(SetLibraryInfo(0, &info), 0);
    EXPECT_EQ(SetLibraryInfo(100, &info), -1);
    ASSERT_NE(FindLibraryInfo("ZARIDODA"), nullptr);
    EXPECT_EQ(FindLibraryInfo("ZARIDODA")->data, 5u);
    EXPECT_EQ(FindLibraryInfo("zaridoda"), nullptr);
    EXPECT_EQ(FindLibraryInfo(nullptr), nullptr);
    UnloadDeviceLibrary(0);
    EXPECT_EQ(FindLibraryInfo("ZARIDODA"), nullptr);
}

TEST_F(DeviceLibrary, ExternalLibraryRunsFromTheDeviceFolder) {
    DeviceFolder folder;
    // Named in another case: components match without regard to case.
    int16_t slot = LoadDeviceLibrary((folder.dir.path() + "/fwtest.dev").c_str(), 0, 0);
    ASSERT_GE(slot, 0) << gMessageText;
    EXPECT_STREQ(gDeviceLibraries[slot].name, "FWTEST.DEV");
    EXPECT_NE(std::string(gDeviceLibraries[slot].loadedPath).find("FWTEST.DEV"), std::string::npos);
    // It registered through the service table and published its block.
    ASSERT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], 1);
    EXPECT_EQ(DeviceTableOwner(DEVCLASS_SERIAL, 0), slot);
    T_LIBRARYINFO* info = FindLibraryInfo("FWTEST");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->data, 7u);
    auto* counters = static_cast<int32_t*>(info->function(0, nullptr));

    EXPECT_EQ(Status(CallDeviceOp(DEVCLASS_SERIAL, 0, 0, &gDeviceParamBlock)), 0);
    gDeviceOpened[DEVCLASS_SERIAL][0] = true;
    EXPECT_EQ(counters[0], 1);
    // The library answers its close call with 1 if its device is still open:
    // the device must be closed first.
    EXPECT_EQ(UnloadDeviceLibrary(slot), 0);
    EXPECT_EQ(gDeviceOpTables[DEVCLASS_SERIAL][0], nullptr);
    EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], 0);
    EXPECT_EQ(FindLibraryInfo("FWTEST"), nullptr);

    // LoadDeviceEntry takes a bare name from the device folder and keeps it.
    ASSERT_EQ(LoadDeviceEntry("FWTEST.DEV"), 0);
    EXPECT_EQ(gDeviceLibraries[0].flags & 1, 1);
    UnloadMarkedDevices();
    EXPECT_EQ(gDeviceLibraries[0].module, 0u);
}

TEST_F(DeviceLibrary, ExternalLibraryIsRefusedFromAnywhereElse) {
    DeviceFolder folder;
    TempDir elsewhere;
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), elsewhere.file("FWTEST.DEV"));
    std::filesystem::create_directory(folder.dir.file("SUB"));
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), folder.dir.file("SUB/FWTEST.DEV"));
    const struct {
        std::string path;
        const char* why;
    } kCases[] = {
        {elsewhere.file("FWTEST.DEV"), "device folder"},
        {folder.dir.file("SUB/FWTEST.DEV"), "device folder"},
        {folder.dir.path() + "/SUB/../SUB/FWTEST.DEV", "device folder"},
        {folder.dir.path() + "/WORLD.KMX\\FWTEST.DEV", "container"},
        {folder.dir.path() + "/CLIPS.VCA\\OTHER.DEV", "container"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadDeviceLibrary(c.path.c_str(), 0, 0), -30);
        EXPECT_NE(std::string(gMessageText).find(c.why), std::string::npos) << gMessageText;
        EXPECT_EQ(gDeviceLibraries[0].module, 0u);
        EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], 0);
    }
    // With the report flag the refusal is an alert.
    HeadlessClearAlerts();
    EXPECT_EQ(LoadDeviceLibrary(elsewhere.file("FWTEST.DEV").c_str(), 1, 0), -30);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("FWTEST.DEV"), std::string::npos);
    // A library that does not exist.
    EXPECT_EQ(LoadDeviceLibrary("NOSUCH.DEV", 0, 0), -30);
    EXPECT_NE(std::string(gMessageText).find("NOSUCH.DEV"), std::string::npos);
}

// The user's own folder (the user's data folder) holds the libraries the
// user installed: a bare name is found there as in the program's device
// folder, the user's copy before the program's; a link there, or in the
// program's folder, is never followed, wherever it points.
TEST_F(DeviceLibrary, ExternalLibraryFromTheUsersFolderNeverThroughALink) {
    UserDataHome data;
    TempDir program;
    gDeviceDir = program.path() + "/";
    const std::string user = SettingsUserDataFolder();
    std::filesystem::create_directories(user);
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), user + "FWTEST.DEV");
    // Only the user has it.
    ASSERT_EQ(LoadDeviceEntry("FWTEST.DEV"), 0) << gMessageText;
    EXPECT_NE(FindLibraryInfo("FWTEST"), nullptr);
    UnloadMarkedDevices();
    EXPECT_EQ(gDeviceLibraries[0].module, 0u);
    // The program's copy has no entry point: the user's is the one loaded.
    std::filesystem::copy_file(TestLibrary("FWNOENT.DEV"), program.file("FWTEST.DEV"));
    HeadlessClearAlerts();
    ASSERT_EQ(LoadDeviceEntry("FWTEST.DEV"), 0) << gMessageText;
    EXPECT_TRUE(HeadlessAlerts().empty());
    UnloadMarkedDevices();

    // Links in either folder, to a library outside or inside the other folder.
    std::filesystem::remove(program.file("FWTEST.DEV"));
    std::filesystem::remove(user + "FWTEST.DEV");
    std::filesystem::create_symlink(TestLibrary("FWTEST.DEV"), user + "FWTEST.DEV");
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), program.file("REAL.DEV"));
    std::filesystem::create_symlink(program.file("REAL.DEV"), user + "INNER.DEV");
    std::filesystem::create_symlink(TestLibrary("FWTEST.DEV"), program.file("LINKED.DEV"));
    for (const char* name : {"FWTEST.DEV", "INNER.DEV", "LINKED.DEV"}) {
        SCOPED_TRACE(name);
        gMessageText = "";
        EXPECT_LT(LoadDeviceEntry(name), 0);
        EXPECT_NE(std::string(gMessageText).find(name), std::string::npos) << gMessageText;
        EXPECT_EQ(gDeviceLibraries[0].module, 0u);
        EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], 0);
    }
    gMessageText = "";
    EXPECT_LT(LoadDeviceEntry("FWTEST.DEV"), 0);
    EXPECT_NE(std::string(gMessageText).find("link"), std::string::npos) << gMessageText;
    // The program's own file still loads.
    ASSERT_EQ(LoadDeviceEntry("REAL.DEV"), 0) << gMessageText;
    UnloadMarkedDevices();
}

TEST_F(DeviceLibrary, EntryPointMissingOrRefusing) {
    DeviceFolder folder;
    HeadlessClearAlerts();
    EXPECT_EQ(LoadDeviceLibrary(folder.dir.file("FWNOENT.DEV").c_str(), 0, 0), -30);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("DLL Entry Point Error"), std::string::npos);
    EXPECT_EQ(gDeviceLibraries[0].module, 0u);

    setenv("FWTEST_REFUSE", "1", 1);
    EXPECT_EQ(LoadDeviceLibrary(folder.dir.file("FWTEST.DEV").c_str(), 0, 0), -29);
    unsetenv("FWTEST_REFUSE");
    EXPECT_NE(HeadlessAlerts().back().text.find("DLL Entry Point Call Error"), std::string::npos);
    EXPECT_EQ(gDeviceLibraries[0].module, 0u);
    EXPECT_EQ(gRegisteredDeviceCounts[DEVCLASS_SERIAL], 0);
}

TEST_F(DeviceLibrary, UnloadingLeavesOtherTemporaryFilesAlone) {
    DeviceFolder folder;
    TempDir temp;
    std::string copy = temp.file("MEMBER.TMP");
    WriteBytes(copy, {1, 2, 3});
    gTempFileNames.push_back(copy);  // the newest temporary copy belongs to someone else
    int16_t slot = LoadDeviceLibrary(folder.dir.file("FWTEST.DEV").c_str(), 0, 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(UnloadDeviceLibrary(slot), 0);
    EXPECT_TRUE(FileExists(copy));
    EXPECT_TRUE(FileExists(folder.dir.file("FWTEST.DEV")));  // nor the library itself
    gTempFileNames.clear();
}

TEST_F(DeviceLibrary, ScriptKeywordsTakePlaceholders) {
    // A table of one keyword and three placeholders 0x400..0x402.
    std::vector<uint8_t> table(4 * 27, 0);
    std::memcpy(table.data(), "print", 5);
    StoreU16(table.data(), 10, 12);
    for (int i = 1; i < 4; ++i) {
        uint8_t* r = table.data() + i * 27;
        std::memcpy(r, "APP", 3);
        StoreU16(r, 10, uint16_t(0x400 + i - 1));
        StoreU16(r, 14, 0x800);
    }
    gKplKeywordTable = table.data();
    gKplKeywordTableCount = 4;
    auto keyword = [](const char* name, uint16_t opcode, uint8_t cls, uint16_t kind) {
        std::vector<uint8_t> r(27, 0);
        std::memcpy(r.data(), name, std::strlen(name));
        StoreU16(r.data(), 10, opcode);
        r[13] = cls;
        StoreU16(r.data(), 14, kind);
        r[17] = 3;
        return r;
    };
    auto handler = [] {};
    void (*h)() = handler;

    EXPECT_EQ(RegisterKplFunction(keyword("print", 0x401, 0, 0).data(), h), -4);
    EXPECT_EQ(RegisterKplFunction(keyword("ext", 0x401, 1, 0).data(), h), -2);
    EXPECT_EQ(RegisterKplFunction(keyword("ext", 0x401, 0, 0x200).data(), h), -3);
    // The wanted placeholder when it is free, else the first free one.
    EXPECT_EQ(RegisterKplFunction(keyword("second", 0x401, 0, 0x100).data(), h), 0x401);
    EXPECT_EQ(gKplExtensions[1], h);
    uint8_t* r = table.data() + 2 * 27;
    EXPECT_STREQ(reinterpret_cast<char*>(r), "second");
    EXPECT_EQ(r[17], 3);
    EXPECT_EQ(RegisterKplFunction(keyword("other", 0x401, 0, 0).data(), h), 0x400);
    EXPECT_EQ(RegisterKplFunction(keyword("third", 0x999, 0, 0x2100).data(), h), 0x402);
    EXPECT_EQ(RegisterKplFunction(keyword("fourth", 0x402, 0, 0).data(), h), -1);

    EXPECT_EQ(UnregisterKplFunction(0x101), 0);
    EXPECT_EQ(gKplExtensions[1], nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(r), "APP");
    EXPECT_EQ(LoadU16(r, 14), 0x800);
    EXPECT_EQ(LoadU16(r, 10), 0x401);
    EXPECT_EQ(r[17], 0);
    EXPECT_EQ(UnregisterKplFunction(0x05), -1);
    gKplKeywordTable = nullptr;
}

// ---- start-up and shut-down on the shipped files ---------------------------------------------


TEST_F(DeviceLibrary, StartUpOpensEveryDeviceAndShutsDownCleanly) {
    ShippedHome home;
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), home.file("FWTEST.DEV"));
    AddPreferencesLibrary(home, "FWTEST.DEV");
    setenv("SDL_AUDIODRIVER", "none", 1);  // no sound hardware: the silent device
    ASSERT_EQ(InitEngine(nullptr), 0);
    for (int cls : {DEVCLASS_KEYBOARD, DEVCLASS_POINTING, DEVCLASS_DISPLAY, DEVCLASS_TIMING, DEVCLASS_SOUND})
        EXPECT_TRUE(gDeviceOpened[cls][0]) << cls;
    EXPECT_TRUE(SoundDeviceIsSilent());
    EXPECT_EQ(gSoundDeviceCount, 1);
    // The external library came from the home folder, the device folder.
    ASSERT_NE(FindLibraryInfo("FWTEST"), nullptr);
    // The five devices, the editing-functions library and the test's library stay loaded.
    ASSERT_NE(FindLibraryInfo("FWFUNCS"), nullptr);
    int kept = 0;
    for (const T_DEVICESLOT& s : gDeviceLibraries) kept += (s.module != 0 && (s.flags & 1)) ? 1 : 0;
    EXPECT_EQ(kept, 7);

    RunExitRoutines();
    for (const T_DEVICESLOT& s : gDeviceLibraries) EXPECT_EQ(s.module, 0u);
    for (int cls = 0; cls < kDeviceClassCount; ++cls) {
        EXPECT_EQ(gRegisteredDeviceCounts[cls], 0);
        for (int d = 0; d < kDevicesPerClass; ++d) {
            EXPECT_EQ(gDeviceOpTables[cls][d], nullptr);
            EXPECT_FALSE(gDeviceOpened[cls][d]);
        }
    }
    EXPECT_FALSE(DisplayDeviceSurface().open);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(DeviceLibraryDeathTest, PreferencesNamingALibraryOutsideTheDeviceFolderAreFatal) {
    ShippedHome home;
    TempDir elsewhere;
    std::filesystem::copy_file(TestLibrary("FWTEST.DEV"), elsewhere.file("FWTEST.DEV"));
    AddPreferencesLibrary(home, elsewhere.file("FWTEST.DEV"));
    EXPECT_EXIT(InitEngine(nullptr), testing::ExitedWithCode(255), "FWTEST\\.DEV.*device folder");
}
