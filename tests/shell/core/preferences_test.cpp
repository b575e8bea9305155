/*
 * Checks the stored preferences and window position texts through the shell's own functions,
 * opening the settings files directly with QSettings where the stored form matters. Tests that
 * touch storage first point the settings at a fresh temporary folder, so values left by one cannot
 * reach another. The start-up values pass through process-wide globals: reading fills them from
 * storage, writing stores them back. Position texts are parsed and formatted without any storage.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include <memory>
#include <string>

#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "platform/settings.h"
#include "shell/core/frame_bars.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "tests/support/test_support.h"

namespace {

// The format, scope and both names together select the file, so they must match what the settings
// code uses; otherwise the direct checks would look at a different store.
std::unique_ptr<QSettings> Scope(QSettings::Scope scope) {
    return std::make_unique<QSettings>(QSettings::IniFormat, scope, "Halvorcast", "Halvorcast 3D Fablewick");
}

}  // namespace

TEST(Preferences, WrittenAndReadBackThroughKeysOfAnyCase) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    WriteSettingInt("preferences", "TEXTUREMAPPINGTYPE", 3);
    EXPECT_EQ(ReadSettingInt("Preferences", "TextureMappingType", 0), 3u);
    // A second write under another spelling replaces the same value.
    WriteSettingInt("PREFERENCES", "texturemappingtype", 4);
    EXPECT_EQ(ReadSettingInt("Preferences", "TextureMappingType", 0), 4u);
    // Counts the stored keys: had the second spelling been kept as its own entry, this would be 2.
    EXPECT_EQ(Scope(QSettings::UserScope)->allKeys().size(), 1);

    // The largest 32-bit value shows that the number is not limited to the signed range.
    WriteSettingInt("Preferences", "Big", 0xFFFFFFFFu);
    EXPECT_EQ(ReadSettingInt("preferences", "big", 0), 0xFFFFFFFFu);
    WriteSettingString("Preferences", "Word", "abc", "3DFABLEW.INI");
    // With 7 as the default, a failed conversion that gave 0 would be noticed.
    EXPECT_EQ(ReadSettingInt("Preferences", "Word", 7), 7u);  // not a number: absent
    WritePreference("Position", "max");
    EXPECT_EQ(ReadPreference("POSITION", "none"), "max");
    EXPECT_EQ(ReadPreference("Missing", "none"), "none");
}

TEST(Preferences, UserValuesOnlyOrTheUsersThenTheMachines) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    {
        // The inner block destroys this object before the reads below, and QSettings writes
        // pending changes out when destroyed.
        auto machine = Scope(QSettings::SystemScope);
        machine->setValue("Preferences/TextureMappingType", "5");
        machine->setValue("Preferences/WarehousePath", "/machine/warehouse");
        machine->setValue("Preferences/Shared", "9");
    }
    EXPECT_EQ(ReadSettingInt("Preferences", "TextureMappingType", 0), 0u);
    EXPECT_EQ(ReadSettingIntShared("Preferences", "Shared", 1, nullptr), 9u);
    char out[64];
    ReadSettingString("Preferences", "WarehousePath", ".", out, sizeof out, nullptr);
    EXPECT_STREQ(out, "/machine/warehouse");
    // The buffer still holds the machine's path here, so finding "." proves that the default was
    // copied over it.
    ReadUserSettingString("Preferences", "WarehousePath", ".", out, sizeof out, nullptr);
    EXPECT_STREQ(out, ".");
    ReadStartupPreferences();
    EXPECT_EQ(gTextureMappingType, 0);
}

TEST(Preferences, TheTwelveStartUpValues) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    // Only three of the twelve values are stored; the others must come from their defaults, such
    // as 33 for TextureMappingType2State.
    WriteSettingInt("Preferences", "TextureMappingType1State", 7);
    WriteSettingInt("Preferences", "ManipulatorMode", 2);
    WriteSettingInt("Preferences", "KPLSingleShot", 0);
    ReadStartupPreferences();
    EXPECT_EQ(gTextureMappingType, 0);
    EXPECT_EQ(gTextureMappingType1State, 7);
    EXPECT_EQ(gTextureMappingType2State, 33);
    EXPECT_EQ(gTextureMappingType3State, 34);
    EXPECT_EQ(gTextureMappingType4State, 35);
    EXPECT_EQ(gTextureMappingAltOnly, 0);
    EXPECT_EQ(gTextureMappingAllChildren, 1);
    EXPECT_EQ(gTextureMappingAffectedByRotations, 1);
    EXPECT_EQ(gTextureMappingFacetSelection, 1);
    EXPECT_EQ(gTextureMappingPurge, 1);
    // The stored ManipulatorMode arrives in this global and goes back under the same key below.
    EXPECT_EQ(gWorldEditorFlags, 2);
    EXPECT_EQ(gKplSingleShot, 0);

    gTextureMappingPurge = 0;
    WriteStartupPreferences();
    auto user = Scope(QSettings::UserScope);
    user->beginGroup("Preferences");
    // All twelve are written, including those that were only defaults when read.
    EXPECT_EQ(user->childKeys().size(), 12);
    EXPECT_EQ(user->value("TextureMappingPurge").toString(), "0");
    EXPECT_EQ(user->value("TextureMappingType4State").toString(), "35");
    EXPECT_EQ(user->value("ManipulatorMode").toString(), "2");
}

TEST(Preferences, WindowPositionTexts) {
    struct Case {
        const char* text;
        T_POSITIONKIND kind;
        T_WINDOWRECT rect;
    };
    // Numbers are left, top, right, bottom: "5,5,5,9" has no width and "10,10,5,50" ends left of
    // its start, so both give None.
    const Case cases[] = {
        {"max", T_POSITIONKIND::Maximised, {}},
        {"MAX", T_POSITIONKIND::Maximised, {}},
        {"Min", T_POSITIONKIND::Minimised, {}},
        {"10,10,610,410", T_POSITIONKIND::Rectangle, {10, 10, 610, 410}},
        {" -20, -30,100,200", T_POSITIONKIND::Rectangle, {-20, -30, 100, 200}},
        {"1,2,3", T_POSITIONKIND::None, {}},
        {"a,b,c,d", T_POSITIONKIND::None, {}},
        {"none", T_POSITIONKIND::None, {}},
        {"", T_POSITIONKIND::None, {}},
        {"5,5,5,9", T_POSITIONKIND::None, {}},
        {"10,10,5,50", T_POSITIONKIND::None, {}},
        {"99999999999,0,1,1", T_POSITIONKIND::None, {}},
    };
    for (const Case& c : cases) {
        T_WINDOWRECT r{};
        EXPECT_EQ(ParsePosition(c.text, &r), c.kind) << c.text;
        // Other kinds leave the rectangle unchecked, so nothing here fixes what it holds then.
        if (c.kind == T_POSITIONKIND::Rectangle) {
            EXPECT_EQ(r.left, c.rect.left) << c.text;
            EXPECT_EQ(r.top, c.rect.top) << c.text;
            EXPECT_EQ(r.right, c.rect.right) << c.text;
            EXPECT_EQ(r.bottom, c.rect.bottom) << c.text;
        }
    }
    EXPECT_EQ(FormatPosition(T_POSITIONKIND::Rectangle, {10, 20, 630, 500}), "10,20,630,500");
    EXPECT_EQ(FormatPosition(T_POSITIONKIND::Maximised, {}), "max");
    EXPECT_EQ(FormatPosition(T_POSITIONKIND::Minimised, {}), "min");
}
