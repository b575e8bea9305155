#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/device_library.h"
#include "engine/core/events.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::string Setting(const char* section, const char* name) {
    std::string v;
    SettingsRead(section, name, v);
    return v;
}

// Puts back, when it ends, the window place and bar layout the user's settings
// held when it began (absent ones are removed again): a frame closed before any
// event laid it out saves a place too small for a view, which every later start
// would take.
class KeptWindowPlace {
public:
    KeptWindowPlace() {
        const std::unique_ptr<QSettings> s = UserSettings();
        position_ = s->value(kPositionKey);
        s->beginGroup(kBarsGroup);
        for (const QString& key : s->childKeys()) bars_.append({key, s->value(key)});
    }
    ~KeptWindowPlace() {
        const std::unique_ptr<QSettings> s = UserSettings();
        if (position_.isValid())
            s->setValue(kPositionKey, position_);
        else
            s->remove(kPositionKey);
        s->remove(kBarsGroup);
        s->beginGroup(kBarsGroup);
        for (const auto& [key, value] : bars_) s->setValue(key, value);
        s->endGroup();
        s->sync();
    }
    KeptWindowPlace(const KeptWindowPlace&) = delete;
    KeptWindowPlace& operator=(const KeptWindowPlace&) = delete;

private:
    static constexpr const char* kPositionKey = "Preferences/Position";
    static constexpr const char* kBarsGroup = "Bars";
    static std::unique_ptr<QSettings> UserSettings() {
        auto s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Halvorcast", "Halvorcast 3D Fablewick");
        s->setFallbacksEnabled(false);
        return s;
    }
    QVariant position_;
    QList<std::pair<QString, QVariant>> bars_;
};

int gFrames;
int gCloseAfter;

// Closes the frame after `gCloseAfter` frames, as a user's click would (an event).
void CountAndClose() {
    if (++gFrames == gCloseAfter) QTimer::singleShot(0, [] { gMainFrame->close(); });
}

}  // namespace

// The program started on a web world in a folder with a blank in its name:
// the world is open in the Beholder mode, the title names it; closing the
// window ends the loop and saves the preferences.
TEST(Program, OpensTheWorldOfTheCommandLineRunsAndClosesCleanly) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("My Worlds"));
    std::string world = dir.file("My Worlds/CITY.ZQL");
    ASSERT_EQ(ZqlCompressFile((BuildDataDir() + "/DEFAULT.KMX").c_str(), world.c_str()), 0);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    EXPECT_EQ(gEngineRunning, 1);
    EXPECT_EQ(gStartupDone, 1);
    EXPECT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    EXPECT_EQ(HostPath(gWorldFilePath), ExistingHostPath(world));
    EXPECT_STREQ(gCommandLinePath, world.c_str());
    EXPECT_EQ(gMainFrame->windowTitle(), "CITY.ZQL - Halvorcast 3D Fablewick");
    EXPECT_TRUE(gMainFrame->isVisible());
    EXPECT_TRUE(gMainFrame->HasMenuBarItems());

    // The Beholder's frames are counted: the start's switch to the world
    // editor is dropped.
    gEventReadIndex = gEventWriteIndex;
    gCloseAfter = 4;
    gApiVectors[APICELL_FRAME_END] = reinterpret_cast<void*>(&CountAndClose);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(gFrames, 4);
    EXPECT_EQ(gPassCount, 4u);
    EXPECT_EQ(Setting("Preferences", "Running"), "off");
    EXPECT_EQ(Setting("Preferences", "KPLSingleShot"), "1");
    EXPECT_EQ(Setting("Preferences", "TextureMappingType1State"), "36");
    EXPECT_FALSE(Setting("Preferences", "Position").empty());
    EXPECT_FALSE(Setting("Bars", "Layout").empty());
    RunExitRoutines();
}

TEST(Program, AMissingWorldIsReportedAndTheDefaultWorldRuns) {
    QString shown;
    // The start passes events before the report (the Warehouse follows its
    // folder): the box is answered on the first pass that finds it open.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
            answer.stop();
        }
    });
    answer.start(10);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance("/no/such/folder/GONE.ZQL"));
    EXPECT_EQ(shown, "File Not Found");
    EXPECT_STREQ(gCommandLinePath, "");
    EXPECT_EQ(gEngineRunning, 1);
    EXPECT_EQ(gMainFrame->windowTitle(), "Halvorcast 3D Fablewick");
    RunExitRoutines();
}

// Closing asks to save changes first: Cancel keeps the program running,
// Discard lets it close.
TEST(Program, CloseAsksToSaveChanges) {
    const KeptWindowPlace kept;
    // No window place saved yet (an earlier test's close saved one).
    SettingsWrite("Preferences", "Position", "");
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    gDirtyFlags = CHUNKBIT_WORLD;
    auto answer = [](const char* button) {
        QTimer::singleShot(0, [button] {
            QWidget* alert = QApplication::activeModalWidget();
            ASSERT_NE(alert, nullptr);
            alert->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    };
    answer("ctl1043");  // "&Cancel"
    EXPECT_FALSE(gMainFrame->close());
    EXPECT_TRUE(gMainFrame->isVisible());
    EXPECT_EQ(Setting("Preferences", "Position"), "");
    answer("ctl1042");  // "&Discard"
    EXPECT_TRUE(gMainFrame->close());
    EXPECT_FALSE(Setting("Preferences", "Position").empty());
    RunExitRoutines();
    // The changes were made up by this test alone: a later frame has none to ask about.
    gDirtyFlags = 0;
}

// Numbers stay in the C form under a user's locale that writes "3,50".
TEST(Program, NumbersAreLocaleFreeAfterStart) {
    TempDir dir;
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "localedef could not build de_DE (package locales)";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);  // as QApplication does with the user's locale
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 3.5);
    ASSERT_STREQ(text, "3,50");
    UseLocaleFreeNumbers();
    std::snprintf(text, sizeof text, "%.2f", 3.5);
    EXPECT_STREQ(text, "3.50");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    EXPECT_STREQ(std::localeconv()->mon_decimal_point, ",");  // the rest follows the user
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}
