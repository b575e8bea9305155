#include "shell/core/device_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/storage/data_files.h"
#include "engine/core/device_library.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "shell/core/device_setup.h"
#include "shell/core/inf_file.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

TEST(InfFile, Numbers) {
    const struct {
        const char* text;
        int32_t value;
    } kCases[] = {
        {"0x1F", 31}, {"$1F", 31}, {"31", 31},     {"0X1f;", 31}, {"31 x", 31},   {"31\t", 31},  {"31\r\n", 31},
        {"31x", -1},  {"$", -1},   {"0x", -1},     {"", -1},      {"-5", -1},     {"x31", -1},   {"1F", -1},
        {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999", -1},
    };
    for (const auto& c : kCases) EXPECT_EQ(ParseInfNumber(c.text), c.value) << c.text;
}

TEST(InfFile, LinesAndTokens) {
    const std::string kDelimiters = "\t ;,";
    T_INFDEVICE d = ReadInfText("GLOVE.DEV ; the library\nGLOVE.RSC\n5\n$20\n 3 1 0x10 zz 7\n", kDelimiters);
    EXPECT_EQ(d.library, "GLOVE.DEV");
    EXPECT_EQ(d.resource, "GLOVE.RSC");
    EXPECT_EQ(d.deviceClass, 5);
    EXPECT_EQ(d.deviceType, 32);
    EXPECT_EQ(d.settings, (std::vector<uint8_t>{1, 16, 255}));
    // A blank or empty second line: no resource; a count above 44 takes 44 values.
    std::string many = "A.DEV\n\n9\n7\n60";
    for (int i = 0; i < 60; ++i) many += " " + std::to_string(i);
    d = ReadInfText(many, kDelimiters);
    EXPECT_EQ(d.resource, "");
    EXPECT_EQ(d.settings.size(), 44u);
    EXPECT_EQ(d.settings[43], 43);
    d = ReadInfText("A.DEV\n  B.RSC\n9\n7\nmany 1 2\n", kDelimiters);
    EXPECT_EQ(d.resource, "");
    EXPECT_TRUE(d.settings.empty()) << "a count that is not a number";
    // A file that ends early gives the values it has.
    d = ReadInfText("A.DEV\n\n9\n7\n5 1 2", kDelimiters);
    EXPECT_EQ(d.settings, (std::vector<uint8_t>{1, 2}));
    // A long first name is cut to 12; a line of more than 79 characters goes on in the next read.
    d = ReadInfText("ABCDEFGHIJKLMNOP.DEV\n" + std::string(85, 'x') + "\n9\n7\n0", kDelimiters);
    EXPECT_EQ(d.library, "ABCDEFGHIJKL");
    EXPECT_EQ(d.deviceClass, -1) << "the rest of the long line";
}

TEST(InfFile, Refusals) {
    const struct {
        const char* library;
        const char* resource;
        int32_t cls, type;
        bool refused;
    } kCases[] = {
        {"FWTEST.DEV", "", 9, 7, false}, {"fwtest.dev", "X.RSC", 0, 255, false},
        {"../EVIL.DEV", "", 9, 7, true}, {"SUB/X.DEV", "", 9, 7, true},    {"C:X.DEV", "", 9, 7, true},
        {"..DEV", "", 9, 7, true},       {".DEV", "", 9, 7, true},         {"LEW.CFG", "", 9, 7, true},
        {"", "", 9, 7, true},            {"A.DEV", "../R.RSC", 9, 7, true}, {"A.DEV", "", 10, 7, true},
        {"A.DEV", "", -1, 7, true},      {"A.DEV", "", 9, 256, true},      {"A\x01.DEV", "", 9, 7, true},
    };
    for (const auto& c : kCases) {
        T_INFDEVICE d;
        d.library = c.library;
        d.resource = c.resource;
        d.deviceClass = c.cls;
        d.deviceType = c.type;
        EXPECT_EQ(InfRefusal(d) != nullptr, c.refused) << c.library << " " << c.resource;
    }
}

namespace {

std::string TestLibrary() { return BuildDataDir() + "/../testdev/FWTEST.DEV"; }

// The folder a device comes in: its library and its .inf.
struct Package {
    TempDir dir;
    Package() { fs::copy_file(TestLibrary(), dir.file("FWTEST.DEV")); }
    std::string Inf(const std::string& text, const std::string& name = "device.inf") const {
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    }
};

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Preferences() { return std::vector<uint8_t>(gConfigBlock, gConfigBlock + gConfigBlockUsed); }

}  // namespace

// Hostile or refused .inf files change nothing: no file in the device folder
// or anywhere else, the preferences' bytes as they were.
TEST(DeviceInstall, RefusedInformationFilesChangeNothing) {
    UserDataHome data;
    ShippedEngine engine;
    Package package;
    TempDir outside;
    const std::string user = SettingsUserDataFolder();
    fs::create_directories(user);
    fs::create_symlink(TestLibrary(), package.dir.file("LINKED.DEV"));
    fs::create_directory(package.dir.file("SUB.DEV"));
    std::ofstream(package.dir.file("BIG.DEV")).close();
    fs::resize_file(package.dir.file("BIG.DEV"), uintmax_t(kMaxDeviceLibraryBytes) + 1);
    // A link in the user's folder named like the library: a write would land outside.
    fs::create_symlink(outside.file("TRAP.DEV"), user + "TRAP.DEV");
    fs::copy_file(TestLibrary(), package.dir.file("TRAP.DEV"));
    const auto home = Listing(engine.home.path());
    const auto own = Listing(user);
    const std::vector<uint8_t> prefs = Preferences();
    const struct {
        const char* inf;
        T_INSTALLRESULT result;
        int32_t message;  // shown (0: none, -1: a file error)
    } kCases[] = {
        {"../FWTEST.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
        {"SUB/FWTEST.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
        {"LEW.CFG\n\n9\n7\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
        {"FWTEST.DEV\n\n12\n7\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
        {"FWTEST.DEV\n\n9\n300\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
        {"FWTEST.DEV\n\n2\n7\n0\n", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},   // no block for the class
        {"FWKEYB.DEV\n\n0\n1\n0\n", T_INSTALLRESULT::CopyFailed, -1},                       // not in the package
        {"MISSING.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::CopyFailed, -1},
        {"LINKED.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::CopyFailed, -1},
        {"SUB.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::CopyFailed, -1},
        {"BIG.DEV\n\n9\n7\n0\n", T_INSTALLRESULT::CopyFailed, -1},
        {"", T_INSTALLRESULT::Refused, MSG_DEVICE_INSTALL_REFUSED},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.inf);
        HeadlessClearAlerts();
        bool copied = true;
        EXPECT_EQ(InstallDeviceFromInfFile(package.Inf(c.inf), &copied), c.result);
        EXPECT_FALSE(copied);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        if (c.message > 0) EXPECT_EQ(HeadlessAlerts()[0].text, Msg(c.message));
        else EXPECT_NE(HeadlessAlerts()[0].text.find(c.inf == std::string() ? "" : std::string(c.inf).substr(0, std::string(c.inf).find('\n'))), std::string::npos);
        EXPECT_EQ(Listing(engine.home.path()), home);
        EXPECT_EQ(Listing(user), own);
        EXPECT_EQ(Preferences(), prefs);
    }
    // The link's name in the user's folder: the library takes the name (the link goes), nothing lands outside.
    HeadlessClearAlerts();
    bool copied = false;
    EXPECT_EQ(InstallDeviceFromInfFile(package.Inf("TRAP.DEV\n\n9\n7\n0\n"), &copied), T_INSTALLRESULT::Installed);
    EXPECT_FALSE(fs::exists(outside.file("TRAP.DEV")));
    EXPECT_FALSE(fs::is_symlink(user + "TRAP.DEV"));
    EXPECT_EQ(Listing(engine.home.path()), home);
    // The same type again is refused and copies nothing.
    HeadlessClearAlerts();
    const std::vector<uint8_t> entered = Preferences();
    EXPECT_EQ(InstallDeviceFromInfFile(package.Inf("FWTEST.DEV\n\n9\n7\n0\n"), &copied), T_INSTALLRESULT::Refused);
    EXPECT_FALSE(fs::exists(engine.home.file("FWTEST.DEV")));
    EXPECT_FALSE(fs::exists(user + "FWTEST.DEV"));
    EXPECT_EQ(Preferences(), entered);
    // An .inf that cannot be opened shows nothing.
    HeadlessClearAlerts();
    EXPECT_EQ(InstallDeviceFromInfFile(package.dir.file("none.inf"), &copied), T_INSTALLRESULT::NotOpened);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// An installed device is entered with its settings, its library copied into
// the user's own folder (a fresh XDG_DATA_HOME; the program's folder is left
// as it was); after the preferences are saved and the engine started again
// the library is found there and the device listed.
TEST(DeviceInstall, InstalledDeviceIsListedAfterRestart) {
    UserDataHome data;
    ShippedEngine engine;
    Package package;
    const auto home = Listing(engine.home.path());
    const std::vector<uint8_t> shipped = ReadBytes(engine.home.file("LEW.CFG"));
    bool copied = false;
    ASSERT_EQ(InstallDeviceFromInfFile(package.Inf("FWTEST.DEV ; serial test device\n\n9\n7\n3 1 $20 x\n"), &copied),
              T_INSTALLRESULT::Installed);
    EXPECT_TRUE(copied);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_DEVICE_INSTALLED));
    EXPECT_EQ(ReadBytes(data.dir.path() + "/Halvorcast/Halvorcast 3D Fablewick/FWTEST.DEV"), ReadBytes(TestLibrary()));
    EXPECT_EQ(Listing(engine.home.path()), home);
    // The engine's pointers follow the moved bytes: the list walks to its new record.
    T_DEVICEROWS rows;
    BuildDeviceRows(rows, true);
    EXPECT_EQ(rows.rowCount, 5) << "listed once the library is loaded";
    uint8_t* entry = gDeviceList - kConfigEntryHead;
    ASSERT_EQ(ConfigEntryType(entry), CFG_DEVICE_LIST);
    const int32_t length = ConfigEntryLength(entry);
    const std::vector<uint8_t> record = {7, 0, 0, 3, 0, 1, 32, 255};
    EXPECT_TRUE(std::search(entry, entry + length, record.begin(), record.end()) != entry + length);
    gSavingInPlace = 1;
    ASSERT_EQ(FileCmd_SaveConfig(), 0);
    gSavingInPlace = 0;
    RunExitRoutines();
    ASSERT_EQ(InitEngine(nullptr), 0);
    BuildDeviceRows(rows, true);
    ASSERT_EQ(rows.rowCount, 6);
    EXPECT_EQ(DeviceRowLabel(rows, 5), "Serial:      \tTest device     \tDisabled");
    EXPECT_NE(FindLibraryInfo("FWTEST"), nullptr);
    // The program's folder is untouched.
    EXPECT_EQ(Listing(engine.home.path()), home);
    EXPECT_EQ(ReadBytes(engine.home.file("LEW.CFG")), shipped);
}
