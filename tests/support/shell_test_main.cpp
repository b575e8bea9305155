// The test programs of the Qt program run offscreen on its own host: a
// QApplication, the Qt dialog runner and the Qt main-loop host, with the
// settings in a private temporary folder.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/preferences.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/dialog_framework.h"
#include "shell/dde_transport.h"
#include "shell/qt_dialog_runner.h"
#include "platform/paths.h"
#include "shell/qt_loop_host.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {
TempDir* gSettings;
std::string gTestSettings;

// The settings every test starts from: the first run's greeting stays away
// (the tests of the greeting take the switch off), and so does the hint
// after the first insertion (its test puts it back).
void StartSettings() {
    WriteSettingInt(kPreferencesSection, "NoInitialDialog", 1);
    WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 0);
}

// Each test starts from those settings alone, in a folder of its own, as it
// does in a process of its own: what one test's frame saves on closing (its
// bars, its place, its preferences) is no other test's start.
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        gTestSettings = gSettings->path() + "/test" + std::to_string(++count_);
        SettingsUseFolder(gTestSettings);
        StartSettings();
    }
    int count_ = 0;
};
}  // namespace

const std::string& ShellTestSettingsFolder() { return gTestSettings; }

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    UseLocaleFreeNumbers();
    ::testing::InitGoogleTest(&argc, argv);
    InstallTestWatchdog(FW_TEST_TIMEOUT);
    TempDir settings;
    gSettings = &settings;
    // What the program adds to the user's data folder lands in the test's own.
    ::setenv("XDG_DATA_HOME", (settings.path() + "/data").c_str(), 1);
    SettingsUseFolder(settings.path());
    UseDefaultWorldFolder(settings.path() + "/Default world");
    SetDdeSocketFolder(settings.path() + "/dde");  // no test run shares another's sockets
    CWinKMXApp::RegisterHomeFolder();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    QtDialogRunner runner;
    SetDialogRunner(&runner);
    InstallQtLoopHost();
    int result = RUN_ALL_TESTS();
    SetDialogRunner(nullptr);
    return result;
}
