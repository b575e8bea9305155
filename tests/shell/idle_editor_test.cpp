// A waiting editor sleeps in the main loop until input or a timer wakes it,
// and so does the Beholder after a frame that changed nothing on screen:
// the Qt program's loop, run as the program runs it, makes a few passes per
// wake-up instead of spinning. Counted in passes over a scripted number of
// ticks of a Qt timer, so the outcome does not hang on the machine's speed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

#include "editors/world/world_tree.h"
#include "devices/builtin_devices.h"
#include "engine/core/config.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/qt_loop_host.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

constexpr int kTicks = 20;
constexpr int kTickMs = 25;

struct LoopCount {
    uint32_t passes = 0;
    uint32_t waits = 0;
    int ticks = 0;
};

// Runs the program's main loop while a timer ticks kTicks times (every
// kTickMs), then asks the program to quit: the passes and waits it made.
// Each tick wakes the loop once; the engine's own timers (the shell's
// refresh every 5 s, the pointer's) add a few wake-ups more.
LoopCount RunWhileTicking() {
    LoopCount count;
    const uint32_t passes = gPassCount;
    const uint32_t waits = IdleWaitCount();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++count.ticks == kTicks) RequestShellQuit();
    });
    ticker.start(kTickMs);
    RunMainLoop();
    count.passes = gPassCount - passes;
    count.waits = IdleWaitCount() - waits;
    return count;
}

// While the timer ticks, the loop passes about once per tick and waits
// between (a loop that does not wait makes thousands of passes meanwhile).
void ExpectTheLoopWaitsWhileTicking() {
    const LoopCount count = RunWhileTicking();
    EXPECT_EQ(count.ticks, kTicks);
    EXPECT_LE(count.passes, uint32_t(3 * kTicks + 10));
    EXPECT_GE(count.waits, uint32_t(kTicks / 2));
}

// A point of the view where nothing is picked (the sky above the ground)
// and no other window covers the view.
QPoint EmptyGround() {
    for (int y = 2; y < gViewObject->height(); y += 4)
        for (int x = gViewObject->width() - 2; x > 0; x -= 16) {
            T_PICKRESULT hit{};
            PickAtPoint(int16_t(x), int16_t(y), &hit, kPickSkipNone);
            if (hit.object <= 0 && QApplication::widgetAt(gViewObject->mapToGlobal(QPoint(x, y))) == gViewObject)
                return {x, y};
        }
    ADD_FAILURE() << "every point of the view picks an object";
    return {};
}

// A click there as the window system brings it: the press handled at once,
// the release queued behind whatever the press did (the editor's command
// lights its button through the tool menu, which drops the input waiting
// from before), and taken by the next passes. The release goes the way the
// press went, so that no button stays held for the window system.
void ClickOnEmptyGround() {
    const QPoint at = EmptyGround();
    QCursor::setPos(gViewObject->mapToGlobal(at));
    QApplication::processEvents();
    QTest::mousePress(gViewObject, Qt::LeftButton, {}, at);
    QTimer::singleShot(0, gViewObject, [at] { QTest::mouseRelease(gViewObject, Qt::LeftButton, {}, at); });
    Passes(3);
}

// A menu of the menu bar opened by its key and closed with Escape. The keys
// reach the view through the frame, as they do when another of the frame's
// controls has the keyboard (a tool bar's, after a click on it): Alt goes
// down in the view, Alt with the letter opens the menu, and the keys let go
// while the menu is up are the menu's (the view never sees them come up).
void MenuByItsKeyAndEscape(Qt::Key letter) {
    QApplication::setActiveWindow(gMainFrame);
    gViewObject->clearFocus();
    QTest::keyPress(gMainFrame, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(KeyboardDeviceKeyHeld());
    QTest::keyPress(gMainFrame, letter, Qt::AltModifier);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(qobject_cast<QMenu*>(menu), nullptr) << "Alt+" << QKeySequence(letter).toString().toStdString();
    QTest::keyRelease(menu, letter, Qt::AltModifier);
    QTest::keyRelease(menu, Qt::Key_Alt);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Passes(3);
}

}  // namespace

// The world editor, left alone after its start, passes about once per tick
// (a loop that does not wait makes thousands of passes meanwhile).
TEST(IdleEditor, WorldEditorSleepsUntilInputOrATimer) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    Passes(3);
    ExpectTheLoopWaitsWhileTicking();
}

// An editor entered from the Mode menu does the same.
void EditorFromTheModeMenuSleeps(uint32_t item, uint32_t mode) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    SetCurrentObject(1);
    MenuAction(item)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, mode);
    ExpectTheLoopWaitsWhileTicking();
}

TEST(IdleEditor, ShapeEditorSleepsUntilInputOrATimer) {
    EditorFromTheModeMenuSleeps(ID_MODE_SHAPE, uint32_t(MODE_SHAPE_EDITOR));
}

TEST(IdleEditor, ImageEditorSleepsUntilInputOrATimer) {
    EditorFromTheModeMenuSleeps(ID_MODE_IMAGE, uint32_t(MODE_IMAGE_EDITOR));
}

TEST(IdleEditor, SoundEditorSleepsUntilInputOrATimer) {
    EditorFromTheModeMenuSleeps(ID_MODE_SOUND, uint32_t(MODE_SOUND_EDITOR));
}

TEST(IdleEditor, ResourceEditorSleepsUntilInputOrATimer) {
    EditorFromTheModeMenuSleeps(ID_MODE_RESOURCE, MODE_RESOURCE_EDITOR);
}

// A held pointer button keeps the loop stepping (a held arrow button repeats
// without new input).
TEST(IdleEditor, HeldButtonsDoNotWait) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    for (int i = 0; i < 10 && !PassFoundNothing(); ++i) Passes(1);
    ASSERT_TRUE(PassFoundNothing());
    ASSERT_NE(gMouseState, nullptr);
    gMouseState->buttons = POINTER_BUTTON_MAIN;
    EXPECT_FALSE(PassFoundNothing());
    gMouseState->buttons = 0;
}

// A click on empty ground leaves no button held, so the editor goes back to sleep.
TEST(IdleEditor, ClickOnEmptyGroundLeavesTheLoopWaiting) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_NE(gViewObject, nullptr);
    ClickOnEmptyGround();
    EXPECT_EQ(gMouseState->buttons & (POINTER_BUTTONS | POINTER_BUTTON_MIDDLE), 0);
    ExpectTheLoopWaitsWhileTicking();
}

// Nor does a menu opened by its key and closed again leave a key held.
TEST(IdleEditor, MenuByItsKeyLeavesTheLoopWaiting) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_NE(gViewObject, nullptr);
    ASSERT_NO_FATAL_FAILURE(MenuByItsKeyAndEscape(Qt::Key_M));
    EXPECT_FALSE(KeyboardDeviceKeyHeld());
    ExpectTheLoopWaitsWhileTicking();
}

// The Beholder on a world, the world's minimum frame time at its longest so
// that only events wake a waiting loop: the frames and waits of the loop
// while the timer ticks.
struct BeholderCount {
    uint32_t frames = 0;
    LoopCount loop;
};
BeholderCount RunTheBeholder(const std::function<void()>& prepare) {
    TempDir dir;
    const std::string world = dir.file("Idle.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    EXPECT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    QApplication::processEvents();
    StayInTheViewer();
    Passes(3);
    EXPECT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    const uint16_t minFrameTime = gMinFrameTime;
    gMinFrameTime = kMaxMinFrameTime;
    prepare();
    Passes(3);
    BeholderCount count;
    const uint32_t frames = ViewStepFrames();
    count.loop = RunWhileTicking();
    count.frames = ViewStepFrames() - frames;
    gMinFrameTime = minFrameTime;
    return count;
}

// Nothing moves in the default world: after a frame that changed no pixel
// the loop waits, so frames come about once per tick (a loop that does not
// wait draws thousands meanwhile).
TEST(IdleBeholder, StillWorldDrawsAsEventsCome) {
    const BeholderCount count = RunTheBeholder([] {});
    EXPECT_EQ(count.loop.ticks, kTicks);
    EXPECT_LE(count.frames, uint32_t(3 * kTicks + 10));
    EXPECT_GE(count.loop.waits, uint32_t(kTicks / 2));
}

// View opened by its key and closed with Escape leaves no key held: the
// still world goes on drawing only as events come.
TEST(IdleBeholder, MenuByItsKeyLeavesTheLoopWaiting) {
    const BeholderCount count = RunTheBeholder([] {
        gMainFrame->show();
        QApplication::processEvents();
        MenuByItsKeyAndEscape(Qt::Key_V);
        EXPECT_FALSE(KeyboardDeviceKeyHeld());
    });
    EXPECT_EQ(count.loop.ticks, kTicks);
    EXPECT_LE(count.frames, uint32_t(3 * kTicks + 10));
    EXPECT_GE(count.loop.waits, uint32_t(kTicks / 2));
}

// The default world's one object (the anchor) turning 4.5 degrees a frame
// changes the picture in every frame: the loop draws frame after frame and
// never waits.
TEST(IdleBeholder, TurningObjectKeepsTheLoopDrawing) {
    constexpr int kTurn = 820;  // 4.5 degrees in turn units (65536 a whole turn)
    const BeholderCount count = RunTheBeholder([] {
        worldtest::InsertAttribute(1, worldtest::Rotations(0, 0, 0));
        worldtest::InsertAttribute(1, worldtest::Attr(ATTR_ANGULAR_VELOCITY, worldtest::I16s({0, kTurn, 0, 0, kTurn, 0})));
    });
    EXPECT_EQ(count.loop.ticks, kTicks);
    EXPECT_GT(count.frames, 0u);
    EXPECT_EQ(count.loop.waits, 0u);
}
