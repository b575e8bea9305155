// Files dropped on the program's main frame as the desktop drops them (a
// drop event with file URLs), and the Settings > Display Mode submenu as a
// user chooses from it, with the notices answered by a user at the keyboard.
// With FW_SHOT_FILE set (the test run under Xvfb) the open Display Mode
// submenu is photographed with ImageMagick's import.
#include <gtest/gtest.h>

#include <cctype>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_tree.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/display_modes.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// A user who answers every modal window: notes its texts (the alert's and
// the notice's message), ticks "Do not show this dialog again" when asked
// to, and presses Yes on a notice; alerts are closed.
struct User {
    std::vector<std::string> texts;
    bool tick = false;
    bool yes = true;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            for (const char* id : {"ctl1008", "ctl2793"})
                if (QObject* text = w->findChild<QObject*>(QString::fromLatin1(id)))
                    texts.push_back(text->property("text").toString().toStdString());
            if (auto* yesButton = w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDYES))) {
                if (tick) w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDC_NOTICE_DONT_SHOW))->click();
                (yes ? yesButton : w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDNO)))->click();
            } else {
                w->close();
            }
        });
        timer.start(0);
    }
};

// Drops `files` on the middle of the view as the desktop does.
void Drop(const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    mime.setUrls(urls);
    const QPoint at = gMainFrame->View()->mapTo(gMainFrame, gMainFrame->View()->rect().center());
    // The drag enters the window first: the drop goes to the window that accepted it.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gMainFrame, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gMainFrame, &drop);
    Passes(4);
    QApplication::processEvents();
}

std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

// The menu bar's Settings > Display Mode submenu (null without one).
QMenu* DisplayModeMenu() {
    for (QAction* top : gMainFrame->menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("&Settings"))
            for (QAction* a : top->menu()->actions())
                if (a->menu() && a->text() == QStringLiteral("&Display Mode")) return a->menu();
    return nullptr;
}

}  // namespace

TEST(FileDropProgram, DroppedFilesDoWhatTheirEditorTakesThemFor) {
    TempDir dir;
    const std::string start = dir.file("Start.ZQL");
    const std::string second = dir.file("Second.ZQL");
    SaveDefaultWorld(start);
    SaveDefaultWorld(second);
    for (const char* name : {"chair.vca", "bell.wav", "brick.pcx", "house.wrl", "notes.txt"})
        std::ofstream(dir.file(name)) << "x";
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(start)));
    StayInTheViewer();
    gMainFrame->resize(800, 600);
    gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    User user;

    // The viewer: three files dropped, the first world opens.
    Drop({second, start, dir.file("bell.wav")});
    EXPECT_EQ(gWorldFilePath, Canonical(second));
    EXPECT_EQ(gFileNameQueued, 0);
    // Kinds the viewer does not take, and unknown kinds: nothing queued, nothing opens.
    for (const char* name : {"bell.wav", "chair.vca", "notes.txt"}) {
        Drop({dir.file(name)});
        EXPECT_EQ(gFileNameQueued, 0) << name;
        EXPECT_EQ(gDialogueResult, 0) << name;
        EXPECT_EQ(gWorldFilePath, Canonical(second)) << name;
    }
    EXPECT_TRUE(user.texts.empty());
    // The frame's own Import and Export VRML items hand their codes to the engine.
    gMainFrame->OnCommand(ID_IMPORT_VRML);
    EXPECT_EQ(uint32_t(gDialogueResult), 0x4D0080B4u);
    gMainFrame->OnCommand(ID_EXPORT_VRML);
    EXPECT_EQ(uint32_t(gDialogueResult), 0x4600E000u);
    gDialogueResult = 0;

    // The world editor opens a dropped world.
    ShowMenus();
    MenuAction(ID_MODE_WORLD)->trigger();
    Passes(4);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    Drop({start});
    Passes(2);
    EXPECT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    EXPECT_EQ(gWorldFilePath, Canonical(start));
    // Clip art goes to Load VCA...: this file, which holds no clip art, is
    // refused by its name; nothing stays queued.
    user.texts.clear();
    Drop({dir.file("chair.vca")});
    Passes(2);
    ASSERT_FALSE(user.texts.empty());
    std::string refusal = user.texts.back();
    EXPECT_NE(refusal.find("cannot be loaded"), std::string::npos) << refusal;
    for (char& c : refusal) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(refusal.find("chair.vca"), std::string::npos) << refusal;
    EXPECT_EQ(gFileNameQueued, 0);
    EXPECT_EQ(gWorldFilePath, Canonical(start));
    // A sound file that is not one: the import names it and nothing is attached.
    user.texts.clear();
    Drop({dir.file("bell.wav")});
    ASSERT_EQ(user.texts.size(), 1u);
    EXPECT_NE(user.texts[0].find("bell.wav"), std::string::npos) << user.texts[0];
    EXPECT_EQ(gFileNameQueued, 0);
    // A picture that is not one: either nothing can be textured under the
    // drop point or the import fails, and it says so; nothing stays queued.
    for (const char* name : {"brick.pcx"}) {
        user.texts.clear();
        Drop({dir.file(name)});
        ASSERT_EQ(user.texts.size(), 1u) << name;
        const bool refused = user.texts[0] == "You can not texture this object." || user.texts[0] == "Error Importing texture.";
        EXPECT_TRUE(refused) << user.texts[0];
        EXPECT_EQ(gFileNameQueued, 0) << name;
        EXPECT_EQ(gWorldFilePath, Canonical(start)) << name;
    }
    // A VRML scene is imported at once: its object becomes current and the
    // world is changed; nothing stays queued.
    std::ofstream(dir.file("house.wrl"), std::ios::trunc)
        << "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0.9 0.2 0.1 } }\n"
           "  geometry Box { size 1 1 1 } }\n";
    user.texts.clear();
    const int16_t before = gCurrentObject;
    Drop({dir.file("house.wrl")});
    Passes(2);
    EXPECT_TRUE(user.texts.empty()) << user.texts[0];
    EXPECT_NE(gCurrentObject, before);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
    EXPECT_EQ(gFileNameQueued, 0);
    user.timer.stop();
    RunExitRoutines();
}

TEST(DisplayModeProgram, TheSubmenuListsTheModesAndATickedChoiceSurvivesRestart) {
    TempDir home;
    std::error_code none;
    fs::remove(SettingsUserFolder() + "LEW.CFG", none);  // no copy saved by an earlier test
    uint32_t info[3] = {0x48, 0x210, 0x08};
    const char* names[3] = {"Own renderer", "3D card", "Other renderer"};
    DisplayDeviceOfferConfigurations(info, names, 3);
    // The user said the card offer is not to come again: it never switches.
    WriteSettingInt(kPreferencesSection, kNoHWDetect, 1);
    User user;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        StayInTheViewer();
        gMainFrame->resize(800, 600);
        gMainFrame->show();
        QApplication::processEvents();
        Passes(2);
        EXPECT_TRUE(user.texts.empty());
        EXPECT_EQ(CurrentScreen()->currentConfig, 0);
        const std::string homeWas = gHomeDir;
        gHomeDir = home.path() + "/";  // the preferences file is saved in the test's folder
        ShowMenus();
        QMenu* modes = DisplayModeMenu();
        ASSERT_NE(modes, nullptr);
        std::vector<std::string> shown;
        for (QAction* a : modes->actions()) shown.push_back(a->text().toStdString() + (a->isChecked() ? " *" : ""));
        EXPECT_EQ(shown, (std::vector<std::string>{"Own renderer *", "3D card", "Other renderer"}));
        if (std::getenv("FW_SHOT_FILE")) {
            for (QAction* top : gMainFrame->menuBar()->actions())
                if (top->text() == QStringLiteral("&Settings")) gMainFrame->menuBar()->setActiveAction(top);
            QApplication::processEvents();
            QMenu* settings = qobject_cast<QMenu*>(modes->parentWidget());
            settings->setActiveAction(modes->menuAction());
            QTest::keyClick(settings, Qt::Key_Right);
            EventsUntil([modes] { return modes->isVisible(); });
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         QString::fromLocal8Bit(std::getenv("FW_SHOT_FILE"))});
            modes->close();
            settings->close();
            QApplication::processEvents();
        }

        // "Other renderer" warns; Yes without the box: the mode lasts until the program ends.
        MenuAction(ID_DISPLAY_MODE_FIRST + 2)->trigger();
        Passes(2);
        ASSERT_EQ(user.texts.size(), 1u);
        EXPECT_EQ(user.texts[0], kDisplayModeWarning);
        EXPECT_EQ(CurrentScreen()->currentConfig, 2);
        EXPECT_FALSE(fs::exists(SettingsUserFolder() + gConfigFileName));
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_DISPLAY_MODE_FIRST + 2)->isChecked());
        EXPECT_FALSE(MenuAction(ID_DISPLAY_MODE_FIRST)->isChecked());
        // "3D card" with the box ticked: kept, the preferences file saved.
        user.tick = true;
        MenuAction(ID_DISPLAY_MODE_FIRST + 1)->trigger();
        Passes(2);
        EXPECT_EQ(user.texts.size(), 2u);
        EXPECT_EQ(CurrentScreen()->currentConfig, 1);
        // Saved for the user, never into the program's folder.
        EXPECT_TRUE(fs::exists(SettingsUserFolder() + gConfigFileName));
        EXPECT_FALSE(fs::exists(home.file(gConfigFileName)));
        gHomeDir = homeWas;
        RunExitRoutines();
    }
    user.texts.clear();
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    Passes(2);
    EXPECT_EQ(CurrentScreen()->currentConfig, 1);
    ShowMenus();
    EXPECT_TRUE(MenuAction(ID_DISPLAY_MODE_FIRST + 1)->isChecked());
    // The warning stays away now: "Other renderer" is chosen at once, and kept.
    const std::string homeWas = gHomeDir;
    gHomeDir = home.path() + "/";
    MenuAction(ID_DISPLAY_MODE_FIRST + 2)->trigger();
    Passes(2);
    EXPECT_TRUE(user.texts.empty());
    EXPECT_EQ(CurrentScreen()->currentConfig, 2);
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kDisplayConfigurationPreference, 99), 2u);
    gHomeDir = homeWas;
    user.timer.stop();
    DisplayDeviceOfferConfigurations(nullptr, nullptr, 0);
    RunExitRoutines();
}
