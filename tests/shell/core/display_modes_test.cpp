// The Display Mode commands and the card offer on the headless host: the
// display offers three modes (the program's own renderer, a 3D card's, and
// another renderer); the notices are played by the scripted runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devices/builtin_devices.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "shell/core/display_modes.h"
#include "shell/core/preferences.h"
#include "shell/core/startup_dialogs.h"
#include "tests/support/test_support.h"

namespace {

uint32_t gModeInfo[3] = {0x48, 0x210, 0x08};
const char* gModeNames[3] = {"Own renderer", "3D card", "Other renderer"};

struct DisplayModes : ::testing::Test {
    TempDir settings, home;
    std::string homeWas;
    void SetUp() override {
        SettingsUseFolder(settings.path());
        ASSERT_EQ(InitEngine(nullptr), 0);
        DisplayDeviceOfferConfigurations(gModeInfo, gModeNames, 3);
        HeadlessDialogs().ClearRuns();
        // The program's folder is one of the test's own, where nothing may be
        // saved; the preferences go to the user's folder under `settings`.
        homeWas = gHomeDir;
        gHomeDir = home.path() + "/";
    }
    void TearDown() override {
        gHomeDir = homeWas;
        DisplayDeviceOfferConfigurations(nullptr, nullptr, 0);
        RunExitRoutines();
    }
    static int16_t Current() { return CurrentScreen()->currentConfig; }
    static uint32_t Pref(const char* name) { return ReadSettingInt(kPreferencesSection, name, 99); }
    bool PreferencesSaved() const {
        EXPECT_FALSE(std::filesystem::exists(home.file(gConfigFileName))) << "written into the program's folder";
        return std::filesystem::exists(SettingsUserFolder() + gConfigFileName);
    }
    static size_t Notices() { return HeadlessDialogs().Runs().size(); }
};

}  // namespace

TEST_F(DisplayModes, ItemsAreTheDisplaysModesWithTheCurrentOneChecked) {
    std::vector<T_DISPLAYMODEITEM> items = DisplayModeItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 33398u);
    EXPECT_EQ(items[2].id, 33400u);
    EXPECT_EQ(items[1].name, "3D card");
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[1].checked);
    ChooseDisplayMode(1, 0);
    items = DisplayModeItems();
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    // A mode the device does not have changes nothing.
    ChooseDisplayMode(3, 1);
    EXPECT_EQ(Current(), 1);
    EXPECT_FALSE(PreferencesSaved());
    EXPECT_FALSE(RunDisplayModeCommand(33394));
}

TEST_F(DisplayModes, OwnRendererNeedsNoWarningAndIsKept) {
    ChooseDisplayMode(1, 0);
    EXPECT_TRUE(RunDisplayModeCommand(33398));
    EXPECT_EQ(Notices(), 0u);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Pref(kDisplayConfigurationPreference), 0u);
    EXPECT_TRUE(PreferencesSaved());
}

TEST_F(DisplayModes, OtherModesWarnAndTheBoxDecidesWhetherTheModeIsKept) {
    // No: nothing changes.
    HeadlessDialogs().Queue({DialogPress(IDNO)});
    RunDisplayModeCommand(33400);
    EXPECT_EQ(Current(), 0);
    ASSERT_EQ(Notices(), 1u);
    std::string text;
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().back().controls)
        if (c.id == IDC_NOTICE_TEXT) text = c.text;
    EXPECT_EQ(text, kDisplayModeWarning);
    // Yes without the box: the mode lasts until the program ends.
    HeadlessDialogs().Queue({DialogPress(IDYES)});
    RunDisplayModeCommand(33400);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Pref(kDisplayConfigurationPreference), 99u);
    EXPECT_FALSE(PreferencesSaved());
    EXPECT_EQ(Pref(kNoDisplayWarn), 0u);
    // Yes with "Do not show this dialog again": kept, and the warning stays away.
    ChooseDisplayMode(0, 0);
    HeadlessDialogs().Queue({DialogPress(IDC_NOTICE_DONT_SHOW), DialogPress(IDYES)});
    RunDisplayModeCommand(33400);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Pref(kDisplayConfigurationPreference), 2u);
    EXPECT_TRUE(PreferencesSaved());
    EXPECT_EQ(Pref(kNoDisplayWarn), 1u);
    const size_t shown = Notices();
    RunDisplayModeCommand(33399);
    EXPECT_EQ(Notices(), shown);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Pref(kDisplayConfigurationPreference), 1u);
    // The kept mode comes back when the device starts on its first one.
    ChooseDisplayMode(0, 0);
    RestoreSavedDisplayMode();
    EXPECT_EQ(Current(), 1);
}

TEST_F(DisplayModes, TheCardOfferSwitchesOnlyOnYesAndNeverWithNoHWDetect) {
    int fills = 0;
    static int* counter;
    counter = &fills;
    auto fill = [] { ++*counter; };
    WriteSettingInt(kPreferencesSection, kNoHWDetect, 1);
    OfferHardwareDisplayMode(fill);
    EXPECT_EQ(Notices(), 0u);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(fills, 1);

    WriteSettingInt(kPreferencesSection, kNoHWDetect, 0);
    HeadlessDialogs().Queue({DialogPress(IDNO)});
    OfferHardwareDisplayMode(fill);
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(Current(), 0);

    HeadlessDialogs().Queue({DialogPress(IDYES)});
    OfferHardwareDisplayMode(fill);
    EXPECT_EQ(Current(), 1);
    EXPECT_FALSE(PreferencesSaved());
    // The card's mode in use: no offer.
    OfferHardwareDisplayMode(fill);
    EXPECT_EQ(Notices(), 2u);
    // Yes with the box keeps the card's mode.
    ChooseDisplayMode(0, 0);
    HeadlessDialogs().Queue({DialogPress(IDC_NOTICE_DONT_SHOW), DialogPress(IDYES)});
    OfferHardwareDisplayMode(fill);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Pref(kDisplayConfigurationPreference), 1u);
    EXPECT_TRUE(PreferencesSaved());
}
