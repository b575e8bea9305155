#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>

#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

TEST(Settings, UserScopeThenMachineScopeThenHostDefaultKeysWithoutCase) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    {
        QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "Halvorcast", "Halvorcast 3D Fablewick");
        machine.setValue("Preferences/TempDir", "/machine/tmp");
        machine.setValue("Preferences/WarehousePath", "/machine/warehouse");
    }
    SettingsWrite("preferences", "TEMPDIR", "/user/tmp");
    SettingsSetHostDefault("Preferences", "TutorialsPath", "/host/tutorials");

    char out[64];
    ReadSettingString("Preferences", "tempdir", "none", out, sizeof out, "3DFABLEW.INI");
    EXPECT_STREQ(out, "/user/tmp");
    ReadSettingString("PREFERENCES", "warehousepath", "none", out, sizeof out, nullptr);
    EXPECT_STREQ(out, "/machine/warehouse");
    ReadSettingString("Preferences", "TutorialsPath", "none", out, sizeof out, nullptr);
    EXPECT_STREQ(out, "/host/tutorials");
    ReadSettingString("Preferences", "Missing", "fallback", out, sizeof out, nullptr);
    EXPECT_STREQ(out, "fallback");
    // The copy is cut to the caller's buffer.
    char small[5];
    ReadSettingString("Preferences", "TempDir", "", small, sizeof small, nullptr);
    EXPECT_STREQ(small, "/use");
}

TEST(Paths, EngineFormPathsFindFilesWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Worlds"));
    WriteBytes(dir.file("Worlds/City.kmx"), {1, 2, 3});

    const std::string upper = dir.path() + "\\WORLDS\\CITY.KMX";
    EXPECT_EQ(HostPath(upper), dir.path() + "/Worlds/City.kmx");
    EXPECT_TRUE(HostExists("C:" + dir.path() + "/worlds/city.KMX"));
    EXPECT_EQ(ExistingHostPath(dir.path() + "/WORLDS/missing.wld"), "");
    // A missing tail keeps its spelling under the real folder.
    EXPECT_EQ(HostPath(dir.path() + "/WORLDS/New.WLD"), dir.path() + "/Worlds/New.WLD");

    EXPECT_EQ(FindMemberSeparator("A\\City.Kmx\\CITY.WLD", ".KMX"), 6u);
    EXPECT_EQ(FindMemberSeparator("A/CITY.KMX/CITY.WLD", ".KMX"), 6u);
    EXPECT_EQ(FindMemberSeparator("A/CITY.KMX", ".KMX"), std::string::npos);

    // A member path keeps its member name after the canonical container path.
    char out[512];
    ASSERT_EQ(LocateFileShort((upper + "\\CITY.WLD").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir.path() + "/Worlds/City.kmx\\CITY.WLD");
    EXPECT_EQ(LocateFileShort((dir.path() + "/NOPE.KMX").c_str(), out, sizeof out), 0);

    std::string t1 = MakeUniqueTempFile(dir.path(), "fw");
    std::string t2 = MakeUniqueTempFile(dir.path(), "fw");
    EXPECT_FALSE(t1.empty());
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(FileExists(t1));
}
