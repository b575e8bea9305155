// The program on the default world in the Beholder: its menus and tool bars
// as the tables give them, the function bar with two proportional devices,
// the status panes with the engine's values, and the bars as the user left
// them after a restart. With FW_SHOT (FW_SHOT_EDITOR) set to a file name the
// screen is written there once the Beholder's (the world editor's) bars are
// up (run under Xvfb with the xcb platform).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <regex>
#include <string>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "platform/clock.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/menu_captions.h"
#include "shell/core/shell_state.h"
#include "shell/core/status_panes.h"
#include "shell/frame_control_bars.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"

namespace {

QAction* Item(uint32_t id) {
    gMainFrame->UpdateCommandUI();
    std::vector<QAction*> a = gMainFrame->ActionsFor(id);
    return a.empty() ? nullptr : a.front();
}

QLabel* Caption(int k) {
    return gMainFrame->Bar(BAR_FUNCTION)->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_FUNCTION_CAPTION1 + k));
}

std::string PaneText(int32_t id) { return gMainFrame->Pane(id)->text().toStdString(); }

// The program started on the default world, shown, in the Beholder (which
// the start shows with the browser-style menu until the Beholder is chosen).
void Start(CWinKMXApp& app) {
    ASSERT_TRUE(app.InitInstance(""));
    gMainFrame->show();
    QApplication::processEvents();
    StayInTheViewer();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    ASSERT_EQ(gMainFrame->MenuShown(), FindMenuResource(kBrowserMenuName));
    Item(ID_MODE_BEHOLDER)->trigger();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
}

// The mode chosen in the Mode menu.
void Choose(uint32_t modeCommand, uint32_t mode) {
    Item(modeCommand)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, mode);
}

// The device configuration lists `n` proportional devices (units 0 to n - 1).
void ProportionalDevices(int n) {
    gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] = int16_t(n);
    for (int i = 0; i < n; ++i) gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][i] = int16_t(i);
}

}  // namespace

TEST(ProgramBars, TheBeholderShowsTheTablesMenusFunctionBarAndStatusPanes) {
    CWinKMXApp app;
    Start(app);
    // The frame menu, every command of its table present; the items whose
    // window is not in the program are grey.
    const T_MENURESOURCE* menu = FindMenuResource(IDR_FRAME_MENU);
    ASSERT_EQ(gMainFrame->MenuShown(), menu);
    for (uint32_t id : MenuCommandIds(*menu)) {
        // The Display Mode placeholder has given way to the display's modes.
        QAction* a = Item(id == ID_DISPLAY_MODE_DUMMY ? ID_DISPLAY_MODE_DUMMY + 4 : id);
        ASSERT_NE(a, nullptr) << id;
        if (!CommandInProgram(id)) {
            EXPECT_FALSE(a->isEnabled()) << id;
        }
    }
    // No proportional device: "Function Bar" is grey and the bar hidden.
    ASSERT_LE(gActiveDeviceCounts[DEVCLASS_PROPORTIONAL], 1);
    EXPECT_FALSE(Item(ID_VIEW_FUNCTION_BAR)->isEnabled());
    EXPECT_FALSE(gMainFrame->BarVisible(BAR_FUNCTION));
    // The default world binds no digit key: the ten viewpoint commands are grey.
    for (uint32_t id : kViewpointCommands) EXPECT_FALSE(Item(id)->isEnabled()) << id;
    // The editors' tool bars wait for their editor; each holds its table's
    // commands (the placeholders as their controls).
    for (int32_t bar : kRememberedToolBars) {
        EXPECT_FALSE(gMainFrame->BarVisible(bar)) << bar;
        for (const T_TOOLBUTTON& b : FindToolBarResource(bar)->buttons)
            if (b.slot == T_TOOLSLOT::Button) {
                EXPECT_FALSE(gMainFrame->ActionsFor(b.id).empty()) << bar << " " << b.id;
            }
    }
    EXPECT_TRUE(gMainFrame->BarVisible(BAR_STATUS));

    // Two proportional devices: the item acts and the bar shows the eight captions.
    const int16_t devices = gActiveDeviceCounts[DEVCLASS_PROPORTIONAL];
    ProportionalDevices(2);
    ASSERT_TRUE(Item(ID_VIEW_FUNCTION_BAR)->isEnabled());
    Item(ID_VIEW_FUNCTION_BAR)->trigger();
    EXPECT_TRUE(gMainFrame->BarVisible(BAR_FUNCTION));
    EXPECT_TRUE(Item(ID_VIEW_FUNCTION_BAR)->isChecked());
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Caption(k)->text().toStdString(), FunctionBarCaption(k)) << k;
        EXPECT_FALSE(Caption(k)->text().isEmpty()) << k;
    }
    // Off again; a caption set meanwhile shows when the bar comes back.
    Item(ID_VIEW_FUNCTION_BAR)->trigger();
    EXPECT_FALSE(gMainFrame->BarVisible(BAR_FUNCTION));
    EXPECT_FALSE(Item(ID_VIEW_FUNCTION_BAR)->isChecked());
    EXPECT_EQ(SetFunctionBarCaption(2, "Jump"), 1);
    Caption(2)->clear();
    Item(ID_VIEW_FUNCTION_BAR)->trigger();
    EXPECT_EQ(Caption(2)->text(), "Jump");
    // A click on a caption gives the keyboard focus back to the view.
    QApplication::setActiveWindow(gMainFrame);
    gMainFrame->statusBar()->setFocusPolicy(Qt::StrongFocus);
    gMainFrame->statusBar()->setFocus();
    ASSERT_FALSE(gMainFrame->View()->hasFocus());
    QTest::mouseClick(Caption(5), Qt::LeftButton);
    EXPECT_TRUE(gMainFrame->View()->hasFocus());

    // The panes show what the engine holds: the turn step in degrees, the
    // move step, the frame rate, the display's size and the time.
    gDefaultTurnStep = 16384;
    gDefaultMoveStep = 250;
    gMainFrame->RedrawFrame();
    Passes(3);
    gPassCount += 3;  // (the main loop counts its passes; Passes runs only their steps)
    // The rate is the passes over the milliseconds since the last refresh:
    // the clock moves on first.
    while (MonotonicMs() == gLastRateTick) QThread::yieldCurrentThread();
    gMainFrame->RedrawFrame();
    EXPECT_EQ(PaneText(0x9003), "90");
    EXPECT_EQ(PaneText(0x9004), "250");
    EXPECT_TRUE(std::regex_match(PaneText(0x9005), std::regex("[0-9]+\\.[0-9]"))) << PaneText(0x9005);
    ASSERT_NE(CurrentScreen(), nullptr);
    EXPECT_EQ(PaneText(0x9000), std::to_string(CurrentScreen()->width) + "x" + std::to_string(CurrentScreen()->height));
    EXPECT_TRUE(std::regex_match(PaneText(0x9002), std::regex("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)"))) << PaneText(0x9002);
    // A command's prompt shows in the prompt pane; "Ready" shows nothing.
    QStatusTipEvent tip(QStringLiteral("Opens a world."));
    QApplication::sendEvent(gMainFrame, &tip);
    EXPECT_EQ(gMainFrame->statusBar()->currentMessage(), "Opens a world.");
    if (const char* shot = std::getenv("FW_SHOT")) {
        gMainFrame->resize(900, 640);
        QTest::qWait(300);
        Passes(3);
        QTest::qWait(300);
        std::system(("import -window root '" + std::string(shot) + "'").c_str());
    }
    QStatusTipEvent ready(QStringLiteral("Ready"));
    QApplication::sendEvent(gMainFrame, &ready);
    EXPECT_EQ(gMainFrame->statusBar()->currentMessage(), "");

    // Down to one device: the item takes the bar away and greys itself.
    ProportionalDevices(1);
    Item(ID_VIEW_FUNCTION_BAR)->trigger();
    EXPECT_FALSE(gMainFrame->BarVisible(BAR_FUNCTION));
    EXPECT_FALSE(Item(ID_VIEW_FUNCTION_BAR)->isEnabled());
    ProportionalDevices(devices);
    gMainFrame->close();
    RunExitRoutines();
}

// What the user turned on or off shows so again after a restart: the world
// editor's tool bar, and the move bar once the Beholder is entered (the
// frame's creation itself always shows the move bar).
TEST(ProgramBars, TheBarsAsTheUserLeftThemSurviveARestart) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        {
            CWinKMXApp app;
            Start(app);
            if (gMainFrame->BarVisible(BAR_MOVE) != shown) Item(ID_VIEW_MOVE_BAR)->trigger();
            ASSERT_EQ(gMainFrame->BarVisible(BAR_MOVE), shown);
            Choose(ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR));
            if (gMainFrame->BarVisible(BAR_WORLD_TOOLS) != shown) Item(ID_VIEW_TOOLBAR)->trigger();
            ASSERT_EQ(gMainFrame->BarVisible(BAR_WORLD_TOOLS), shown);
            gDirtyFlags = 0;
            ASSERT_TRUE(gMainFrame->close());
            RunExitRoutines();
        }
        CWinKMXApp app;
        Start(app);  // (it enters the Beholder again)
        EXPECT_EQ(gMainFrame->BarVisible(BAR_MOVE), shown);
        EXPECT_TRUE(gMainFrame->BarVisible(BAR_STATUS));
        Choose(ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_EQ(gMainFrame->BarVisible(BAR_WORLD_TOOLS), shown);
        if (const char* shot = std::getenv("FW_SHOT_EDITOR"); shot && shown) {
            gMainFrame->resize(1000, 700);
            QTest::qWait(300);
            Passes(3);
            QTest::qWait(300);
            std::system(("import -window root '" + std::string(shot) + "'").c_str());
        }
        gDirtyFlags = 0;
        gMainFrame->close();
        RunExitRoutines();
    }
}
