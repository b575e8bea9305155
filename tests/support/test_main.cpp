// Every test process starts the headless host with its settings in a private
// temporary folder, so no test reads or writes the user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "shell/core/preferences.h"
#include "shell/core/properties_dialogs.h"
#include "tests/support/test_support.h"

namespace {

// Every test starts with the headless host's scripts and records empty: an
// answer, a file choice or a dialog script an earlier test queued and left
// unused answers for no later one, and what a test finds recorded is its own.
// So do the settings: each test reads and writes a settings folder of its
// own, empty but for the switch that keeps the hint after the first
// insertion away (its tests put it back), so that what an earlier test saved
// (a preference, a display mode, a box's "do not show again") is not read.
class FreshScripts : public ::testing::EmptyTestEventListener {
public:
    explicit FreshScripts(std::string folder) : folder_(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        SettingsUseFolder(folder_ + "/settings-" + std::to_string(++tests_));
        WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 0);
        HeadlessClearAlertAnswers();
        HeadlessClearAlerts();
        HeadlessClearFileChoices();
        HeadlessClearFileDialogs();
        HeadlessClearPerPump();
        HeadlessClearQuit();
        HeadlessClearShellCalls();
        HeadlessDialogs().ClearQueue();
        HeadlessDialogs().ClearRuns();
    }

private:
    std::string folder_;
    int tests_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the program again rather than fork it: a forked child
    // of a process with the sound thread running can hang on a lock that
    // thread held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InstallTestWatchdog(FW_TEST_TIMEOUT);
    TempDir settings;
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshScripts(settings.path()));
    // What the program adds to the user's data folder lands in the test's own.
    ::setenv("XDG_DATA_HOME", (settings.path() + "/data").c_str(), 1);
    HeadlessStart(settings.path());
    // The hint after the first insertion from the Warehouse or the clipboard
    // stays away; its tests put it back.
    WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 0);
    return RUN_ALL_TESTS();
}
