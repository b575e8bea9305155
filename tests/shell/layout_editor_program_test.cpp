// The layout editor in the Qt program, as a user reaches it: Mode > Layout
// Editor, the whole-screen window clicked (selected) and sized by its
// bottom-right handle with the mouse, what is not in the program yet greyed,
// File > Save As (which commits) and the program started again on the saved
// world: the window is where it was put.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Runs the steps one every 100 ms while the program's passes run, until all
// ran and `done` holds.
void RunSteps(const std::vector<std::function<void()>>& work, std::function<bool()> done) {
    size_t step = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, gMainFrame->View(), [&] {
        if (step < work.size()) work[step++]();
    });
    steps.start(100);
    for (int i = 0; i < 80 && !(step == work.size() && done()); ++i) {
        Passes(1);
        QTest::qWait(50);
    }
    steps.stop();
}

int WindowElement() {
    for (int k = 0; k < kLayoutElementSlots; ++k)
        if (gLayoutElements[k].kind == LAYKIND_WINDOW && gLayoutElements[k].view == 1) return k;
    return -1;
}

}  // namespace

TEST(LayoutEditorProgram, AWindowSizedWithTheMouseIsWhereItWasPutAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Laid Out.ZQL");
    const std::string saved = dir.file("Laid Out Again.ZQL");
    SaveDefaultWorld(world);
    int16_t wantRight = 0, wantBottom = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
        EXPECT_EQ(gEditorKind, EDITOR_LAYOUT);
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_LAYOUT)->isChecked());
        EXPECT_FALSE(MenuAction(ID_LAYOUT_NEW_WINDOW)->isEnabled());
        EXPECT_FALSE(MenuAction(ID_LAYOUT_DELETE)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_SHOW_WINDOWS)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_SHOW_WINDOWS)->isChecked());

        // The window covers the screen; a click selects it.
        const int w = WindowElement();
        ASSERT_GE(w, 0);
        const T_LAYOUTELEMENT start = gLayoutElements[w];
        ASSERT_EQ(start.left, 0);
        ASSERT_EQ(start.top, 0);
        ASSERT_GT(start.right, 100);
        QWidget* view = gMainFrame->View();
        const QPoint middle((start.left + start.right) / 3, (start.top + start.bottom) / 3);
        auto press = [view](QPoint at) { QTest::mousePress(view, Qt::LeftButton, {}, at); };
        auto release = [view](QPoint at) { QTest::mouseRelease(view, Qt::LeftButton, {}, at); };
        RunSteps({[&] { QTest::mouseMove(view, middle); }, [&] { press(middle); }, [&] { release(middle); }},
                 [&] { return (gLayoutElements[WindowElement()].flags & LAYELEM_CURRENT) != 0; });
        ASSERT_NE(gLayoutElements[WindowElement()].flags & LAYELEM_CURRENT, 0);

        // Its bottom-right handle dragged to the middle of the screen: the
        // edges move in steps of 2 pixels from the left and top edges at 0.
        const QPoint corner(start.right - 1, start.bottom - 1);
        const QPoint to(start.right / 2 + 1, start.bottom / 2 + 1);
        wantRight = int16_t(2 * (to.x() / 2));
        wantBottom = int16_t(2 * (to.y() / 2));
        bool dragReleased = false;
        RunSteps({[&] { QTest::mouseMove(view, corner); },
                  [&] {
                      QTimer::singleShot(150, view, [&] { QTest::mouseMove(view, corner - QPoint(40, 30)); });
                      QTimer::singleShot(300, view, [&] { QTest::mouseMove(view, to); });
                      QTimer::singleShot(450, view, [&] {
                          release(to);
                          dragReleased = true;
                      });
                      press(corner);
                  }},
                 [&] { return dragReleased && gLayoutElements[WindowElement()].right != start.right; });
        for (int i = 0; i < 5; ++i) Passes(1), QTest::qWait(30);
        const T_LAYOUTELEMENT& sized = gLayoutElements[WindowElement()];
        EXPECT_EQ(sized.left, 0);
        EXPECT_EQ(sized.top, 0);
        EXPECT_EQ(sized.right, wantRight);
        EXPECT_EQ(sized.bottom, wantBottom);
        EXPECT_TRUE(gLayoutChanged);
        ShootScreen();

        // File > Save As commits and saves.
        QueueFileChoice(saved);
        EnabledMenuItem(ID_FILE_SAVE_AS)->trigger();
        Passes(3);
        EXPECT_FALSE(gLayoutChanged);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_CONFIG, 0u);
        ASSERT_TRUE(FileExists(saved));
        RunExitRoutines();
    }
    // Started again on the saved world: the window's record holds the new
    // geometry (no longer the whole screen, its scales following it), and
    // the layout editor shows it there.
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    const uint8_t* v = ViewRecord(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(LoadU16(v, VIEWREC_FLAGS) & (VIEWFLAG_WHOLE_SCREEN | VIEWFLAG_ASPECT), VIEWFLAG_ASPECT);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_X), wantRight / 2);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), wantRight / 2);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_Y), wantBottom / 2);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_HEIGHT), wantBottom / 2);
    EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
    const int w = WindowElement();
    ASSERT_GE(w, 0);
    EXPECT_EQ(gLayoutElements[w].right, wantRight);
    EXPECT_EQ(gLayoutElements[w].bottom, wantBottom);
    Passes(2);
    ShootScreen("-again");
    RunExitRoutines();
}
