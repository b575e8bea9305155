/*
 * Checks the order and text encoding of settings lookups, and how engine paths are resolved to
 * real files. Each test works in its own TempDir. The settings tests first point the settings at
 * that folder with SettingsUseFolder, then fill it through QSettings, SettingsWrite or a file
 * written by hand, and read the values back as engine bytes. The path test makes one file in a
 * mixed-case folder and asks for it in other spellings.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <fstream>

#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

TEST(Settings, UserScopeThenMachineScopeThenHostDefaultKeysWithoutCase) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    {
        // The block ends this object's life before the reads: the QSettings destructor writes its
        // pending values out to the machine scope's file.
        QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "Halvorcast", "Halvorcast 3D Fablewick");
        machine.setValue("Preferences/TempDir", "/machine/tmp");
        machine.setValue("Preferences/WarehousePath", "/machine/warehouse");
    }
    SettingsWrite("preferences", "TEMPDIR", "/user/tmp");
    SettingsSetHostDefault("Preferences", "TutorialsPath", "/host/tutorials");

    char out[64];
    // Both scopes hold this key, so the result shows that the user's value hides the machine's.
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
    // Five bytes hold four characters and the closing null, so "/user/tmp" is cut to "/use".
    ReadSettingString("Preferences", "TempDir", "", small, sizeof small, nullptr);
    EXPECT_STREQ(small, "/use");
}

// A settings file edited by hand (in UTF-8) gives engine text in
// Windows-1252, and what the engine writes comes back as it was.
TEST(Settings, ValuesAreWindows1252EngineText) {
    TempDir dir;
    SettingsUseFolder(dir.path());
    std::filesystem::create_directories(dir.file("user/Halvorcast"));
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before SettingsRead opens it.
    std::ofstream(dir.file("user/Halvorcast/Halvorcast 3D Fablewick.ini"))
        << "[Preferences]\n"
           "Path=/data/\xC5\x92uvre \xE2\x82\xAC/M\xC3\xBCller\n"  // Œuvre €/Müller
           "Title=\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x84\xA2\n"  // “quoted” — ™
           "Other=\xE6\x97\xA5 \xF0\x9F\x98\x80 x\n";  // a CJK character, an emoji
    struct Case {
        const char* name;
        std::string engine;
    } cases[] = {
        {"Path", "/data/\x8Cuvre \x80/M\xFCller"},
        {"Title", "\x93quoted\x94 \x97 \x99"},
        {"Other", "? ? x"},  // outside Windows-1252: one '?' per character
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(SettingsRead("Preferences", c.name, out)) << c.name;
        EXPECT_EQ(out, c.engine) << c.name;
    }
    // Every byte Windows-1252 defines survives a write and a read; the five
    // it leaves undefined come back as '?'.
    std::string all, expected;
    // Starts at 1, so a zero byte is not covered by this round trip.
    for (int b = 1; b < 256; ++b) {
        all.push_back(char(b));
        bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        expected.push_back(undefined ? '?' : char(b));
    }
    SettingsWrite("Preferences", "Every", all);
    std::string back;
    ASSERT_TRUE(SettingsRead("Preferences", "Every", back));
    EXPECT_EQ(back, expected);
    // Read through Qt itself, the title is still Unicode after the write of another key to the
    // same settings.
    QSettings user(QSettings::IniFormat, QSettings::UserScope, "Halvorcast", "Halvorcast 3D Fablewick");
    QString title = user.value("Preferences/Title").toString();
    EXPECT_EQ(title, QString::fromUtf8("\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x84\xA2"));
    EXPECT_EQ(FromEngineText("\x80\x9F"), QString::fromUtf8("\xE2\x82\xAC\xC5\xB8"));  // € Ÿ
}

TEST(Paths, EngineFormPathsFindFilesWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Worlds"));
    WriteBytes(dir.file("Worlds/City.kmx"), {1, 2, 3});

    const std::string upper = dir.path() + "\\WORLDS\\CITY.KMX";
    EXPECT_EQ(HostPath(upper), dir.path() + "/Worlds/City.kmx");
    // The drive prefix is dropped, and the rest is looked up as an absolute host path.
    EXPECT_TRUE(HostExists("C:" + dir.path() + "/worlds/city.KMX"));
    // ExistingHostPath answers a missing file with an empty string, where HostPath still gives a
    // path to create it at.
    EXPECT_EQ(ExistingHostPath(dir.path() + "/WORLDS/missing.wld"), "");
    // A missing tail keeps its spelling under the real folder.
    EXPECT_EQ(HostPath(dir.path() + "/WORLDS/New.WLD"), dir.path() + "/Worlds/New.WLD");

    // The result is the index of the container's extension, not of the slash after it: in
    // "A\City.Kmx\CITY.WLD" the dot is at 6 and the slash at 10.
    EXPECT_EQ(FindMemberSeparator("A\\City.Kmx\\CITY.WLD", ".KMX"), 6u);
    EXPECT_EQ(FindMemberSeparator("A/CITY.KMX/CITY.WLD", ".KMX"), 6u);
    // With no member after the container there is nothing to separate, hence npos.
    EXPECT_EQ(FindMemberSeparator("A/CITY.KMX", ".KMX"), std::string::npos);

    // A member path keeps its member name after the canonical container path.
    char out[512];
    ASSERT_EQ(LocateFileShort((upper + "\\CITY.WLD").c_str(), out, sizeof out), 1);
    // Only the container part takes the spelling on disk; the backslash and the member name stay
    // as the caller gave them.
    EXPECT_EQ(std::string(out), dir.path() + "/Worlds/City.kmx\\CITY.WLD");
    EXPECT_EQ(LocateFileShort((dir.path() + "/NOPE.KMX").c_str(), out, sizeof out), 0);

    // The call creates the file as well as naming it, so the second call with the same prefix must
    // give another name.
    std::string t1 = MakeUniqueTempFile(dir.path(), "fw");
    std::string t2 = MakeUniqueTempFile(dir.path(), "fw");
    EXPECT_FALSE(t1.empty());
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(FileExists(t1));
}
