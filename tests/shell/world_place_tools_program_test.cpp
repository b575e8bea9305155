// The Position and Size window in the Qt program, as a user works it: with
// an object current, Object > Position and Size... opens the window beside
// the view; the user clears "Collisions", types the step 250 and clicks the
// right arrow, which moves the object once; Close; File > Save; the program
// started again on that file shows the object where the step put it. Two
// quick clicks on an arrow move the object two steps, not three.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <array>
#include <string>

#include "editors/world/world_place_tools.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/place_tool_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// An object without a turn whose parent is the root, and no turned ancestor.
int16_t PlainTopLevelObject() {
    for (int16_t n = 1; n < 2000; ++n) {
        const uint8_t* h = GetObjectHeader(uint32_t(n));
        if (!h || GetObjectAttr(uint32_t(n), ATTR_ROTATIONS)) continue;
        const uint8_t* parent = PtrAs<uint8_t>(LoadU32(h, OBJ_PARENT));
        if (parent && LoadI16(parent, OBJ_NUMBER) == 0) return n;
    }
    return 0;
}

std::array<int32_t, 3> PositionOf(int16_t n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    return {LoadI32(h, OBJ_POSITION), LoadI32(h, OBJ_POSITION + 4), LoadI32(h, OBJ_POSITION + 8)};
}

QWidget* MoveBoxWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(IDD_MOVE_BOX) && w->isVisible()) return w;
    return nullptr;
}
template <typename T>
T* Control(QWidget* w, int32_t id) {
    return w->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

}  // namespace

TEST(PlaceToolsProgram, APositionTypedInThePositionAndSizeWindowIsThereAfterSaveAndRestart) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Placed World.ZQL");
    SaveDefaultWorld(world);
    int16_t chosen = 0;
    std::array<int32_t, 3> expected{};
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        chosen = PlainTopLevelObject();
        ASSERT_GT(chosen, 0);
        SetCurrentObject(chosen);
        // Perspective looking down +z: the right arrow is +x.
        gPlanView = 0;
        StoreU16(gCurrentView, VIEWREC_ROT_Y, 0);
        StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
        expected = PositionOf(chosen);
        expected[0] += 250;
        ShowMenus();
        QAction* open = MenuAction(ID_POSITION_AND_SIZE);
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());

        // The user's steps once the window is up; OK once the arrow's
        // step came after its repeat delay (the object moved).
        bool shown = false;
        const std::array<int32_t, 3> before = PositionOf(chosen);
        auto up = [] { return MoveBoxWindow() != nullptr; };
        LoopSteps user;
        user.steps.push_back({up, [&] {
                                  shown = true;
                                  if (auto* b = Control<QAbstractButton>(MoveBoxWindow(), IDC_MOVBOX_COLLISIONS)) b->click();
                              }});
        user.steps.push_back({up, [] {
                                  if (auto* e = Control<QLineEdit>(MoveBoxWindow(), IDC_MOVBOX_STEP)) {
                                      e->setFocus();
                                      e->selectAll();
                                      QTest::keyClicks(e, "250");
                                  }
                              }});
        user.steps.push_back({up, [] {
                                  if (auto* b = Control<QAbstractButton>(MoveBoxWindow(), IDC_MOVBOX_ARROW_RIGHT))
                                      QTest::mouseClick(b, Qt::LeftButton);
                              }});
        user.steps.push_back({[&] { return up() && PositionOf(chosen) != before; }, [] {
                                  ShootScreen("-window");
                                  if (auto* b = Control<QAbstractButton>(MoveBoxWindow(), IDOK)) b->click();
                              }});
        open->trigger();
        PassesWithSteps(user);
        PassesUntil([] { return !gMoveBoxActive; });
        ASSERT_TRUE(shown);
        EXPECT_EQ(gMoveBoxActive, 0);
        EXPECT_EQ(MoveBoxWindow(), nullptr);
        EXPECT_EQ(PositionOf(chosen), expected);
        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    ASSERT_NE(GetObjectHeader(uint32_t(chosen)), nullptr);
    EXPECT_EQ(PositionOf(chosen), expected);
    RunExitRoutines();
}

namespace {

// Two quick clicks on an arrow: the first press is let go and the second
// made while the window waits out the first press's repeat delay, before the
// next poll; the second press is let go while its own repeat delay runs.
QPointer<QAbstractButton> gQuickArrow;
int gQuickWaits = 0;
void QuickClicksDuringTheRepeatWait(uint32_t) {
    ++gQuickWaits;
    if (!gQuickArrow) return;
    QTest::mouseRelease(gQuickArrow, Qt::LeftButton);
    if (gQuickWaits == 1) QTest::mousePress(gQuickArrow, Qt::LeftButton);
    QApplication::processEvents();
}

}  // namespace

TEST(PlaceToolsProgram, TwoQuickClicksOnAnArrowMoveTheObjectTwice) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Clicked World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const int16_t chosen = PlainTopLevelObject();
    ASSERT_GT(chosen, 0);
    SetCurrentObject(chosen);
    gPlanView = 0;
    StoreU16(gCurrentView, VIEWREC_ROT_Y, 0);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
    std::array<int32_t, 3> expected = PositionOf(chosen);
    expected[0] += 2 * 250;
    QAction* open = EnabledMenuItem(ID_POSITION_AND_SIZE);
    ASSERT_NE(open, nullptr);

    gQuickWaits = 0;
    SetBoxRepeatWait(QuickClicksDuringTheRepeatWait);
    // Each step once the window is up and two passes of the loop came after
    // the one before (the window reads its controls on each pass).
    int step = 0;
    uint32_t stepPump = PumpCount(), pressPump = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, gMainFrame, [&] {
        QWidget* w = MoveBoxWindow();
        if (!w || PumpCount() < stepPump + 2) return;
        stepPump = PumpCount();
        if (step == 0) {
            if (auto* b = Control<QAbstractButton>(w, IDC_MOVBOX_COLLISIONS)) b->click();
            if (auto* e = Control<QLineEdit>(w, IDC_MOVBOX_STEP)) {
                e->setFocus();
                e->selectAll();
                QTest::keyClicks(e, "250");
            }
            step = 1;
        } else if (step == 1) {
            gQuickArrow = Control<QAbstractButton>(w, IDC_MOVBOX_ARROW_RIGHT);
            if (gQuickArrow) QTest::mousePress(gQuickArrow, Qt::LeftButton);
            pressPump = PumpCount();
            step = 2;
        } else if (step == 2) {
            // Let go of whatever is still held once both clicks had their
            // chance (some passes of the loop, each a poll of the window).
            if (gQuickArrow && gQuickArrow->isDown() && PumpCount() > pressPump + 20)
                QTest::mouseRelease(gQuickArrow, Qt::LeftButton);
            if (gQuickArrow && !gQuickArrow->isDown() && gQuickWaits >= 1 && PumpCount() > pressPump + 30) step = 3;
        } else if (step == 3) {
            if (auto* b = Control<QAbstractButton>(w, IDOK)) b->click();
            step = 4;
        }
    });
    steps.start(0);
    open->trigger();
    PassesUntil([&] { return !gMoveBoxActive && step >= 4; });
    steps.stop();
    SetBoxRepeatWait(nullptr);
    EXPECT_EQ(step, 4);
    EXPECT_EQ(gQuickWaits, 2) << "each press waited the repeat delay once";
    EXPECT_EQ(PositionOf(chosen), expected) << "two clicks, two steps";
    RunExitRoutines();
}
