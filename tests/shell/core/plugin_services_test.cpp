// The plug-in's services that need no window: the shared page's name and
// place in each mode, and the anchors read from an object's text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/core/bytes.h"
#include "engine/shell_services.h"
#include "platform/settings.h"
#include "shell/core/anchors.h"
#include "shell/core/shared_page_service.h"
#include "shell/core/shell_state.h"
#include "tests/support/test_support.h"

// Checks how the shared page is named and stored, and how link data is parsed from text. The page
// name is built from a window number, and SharedPagePath places it in a folder chosen by plug-in
// mode. The inputs are process-wide globals and environment variables, so the tests set them
// before each call that reads them.
TEST(PluginSharedPage, NameCarriesTheHostTopWindowInLowerCaseHex) {
    const struct {
        uintptr_t window;
        const char* name;
    } kCases[] = {{0x1, "VODeviz:1"}, {0x2c00007, "VODeviz:2c00007"}, {0xABCDEF, "VODeviz:abcdef"}, {0, "VODeviz:0"}};
    for (const auto& c : kCases) EXPECT_EQ(PluginSharedPageName(c.window), c.name);
}

TEST(PluginSharedPage, PluginAndStandAlonePagesLieInTheUsersPrivateFolders) {
    TempDir dir;
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The plug-in's page, named after the host's top-level window.
    gPluginMode = 1;
    gHostTopWindow = 0x2c00007;
    const std::string pluginPage = runtime + "/fablewick-share/VODeviz:2c00007";
    EXPECT_EQ(SharedPagePath(), pluginPage);
    // Drops any page still open, so that SharedPage opens the file at the path just selected.
    CloseSharedPage();
    int32_t* page = SharedPage();
    ASSERT_NE(page, nullptr);
    // The offset is in bytes: 4 * 5 = 20, the sixth 32-bit slot.
    StoreI32(page, 4 * 5, 1234);
    CloseSharedPage();
    // Reading the file after the close shows that the store reached the disk file and not just
    // memory.
    std::vector<uint8_t> bytes = ReadBytes(pluginPage);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(LoadI32(bytes.data(), 4 * 5), 1234);
    struct stat st {};
    ASSERT_EQ(stat((runtime + "/fablewick-share").c_str(), &st), 0);
    // The mask drops the file type bits. The test made only the runtime folder, so the share
    // folder's owner-only mode comes from the page code.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Standing alone with no "TempDir": SHARE.QH in the user's own temporary folder.
    gPluginMode = 0;
    SettingsWrite("Preferences", "TempDir", "");
    const std::string own = "/tmp/fablewick-" + std::to_string(geteuid());
    // The skip returns from the test here, but the plug-in checks above have already run.
    if (const char* t = std::getenv("TMPDIR"); t && *t) GTEST_SKIP() << "TMPDIR moves the temporary folder";
    EXPECT_EQ(SharedPagePath(), own + "/SHARE.QH");
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(Anchors, TextsGiveAddressTargetAndDescription) {
    gPluginBase = "http://base.test/worlds";
    const struct {
        const char* text;
        // Follows the WWWAnchor keyword, not the address: a bare keyword gives true with an empty
        // address.
        bool found;
        const char* address;
        const char* target;
        const char* description;
    } kCases[] = {
        {"WWWAnchor http://a.test/x.html", true, "http://a.test/x.html", "", ""},
        {"WWWDesc  \"The hall\" WWWAnchor\tnext.zql WWWTarget _blank", true, "next.zql", "_blank", "The hall"},
        {"WWWAnchor /door.zql", true, "http://base.test/worlds/door.zql", "", ""},
        {"WWWAnchor \\door.zql", true, "http://base.test/worlds\\door.zql", "", ""},
        {"WWWDesc \"only a description\"", false, "", "", "only a description"},
        {"WWWDesc \"unclosed WWWAnchor a", true, "a", "", ""},
        {"WWWAnchor", true, "", "", ""},
        {"nothing here", false, "", "", ""},
    };
    for (const auto& c : kCases) {
        // A fresh record for each row keeps one row's fields out of the next.
        T_ANCHOR a;
        EXPECT_EQ(ParseAnchorText(c.text, std::strlen(c.text), &a), c.found) << c.text;
        EXPECT_EQ(a.address, c.address) << c.text;
        EXPECT_EQ(a.target, c.target) << c.text;
        EXPECT_EQ(a.description, c.description) << c.text;
    }
    // The text's length bounds the search: no terminator is needed.
    const char unterminated[] = {'W', 'W', 'W', 'A', 'n', 'c', 'h', 'o', 'r', ' ', 'x', 'y', 'z'};
    T_ANCHOR a;
    // Nine keyword letters, the space and x make 11, so y and z must stay out of the address.
    EXPECT_TRUE(ParseAnchorText(unterminated, 11, &a));
    EXPECT_EQ(a.address, "x");
    gPluginBase.clear();
}
