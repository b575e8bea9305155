// A waiting editor sleeps in the main loop until input or a timer wakes it:
// the Qt program's loop, run as the program runs it, makes a few passes per
// wake-up instead of spinning. Counted in passes over a scripted number of
// ticks of a Qt timer, so the outcome does not hang on the machine's speed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "editors/world/world_tree.h"
#include "shell/application.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/qt_loop_host.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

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
    const LoopCount count = RunWhileTicking();
    EXPECT_EQ(count.ticks, kTicks);
    EXPECT_LE(count.passes, uint32_t(3 * kTicks + 10));
    EXPECT_GE(count.waits, uint32_t(kTicks / 2));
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
    const LoopCount count = RunWhileTicking();
    EXPECT_EQ(count.ticks, kTicks);
    EXPECT_LE(count.passes, uint32_t(3 * kTicks + 10));
    EXPECT_GE(count.waits, uint32_t(kTicks / 2));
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
// without new input), and so does the Beholder, whose world runs on.
TEST(IdleEditor, HeldButtonsAndTheBeholderDoNotWait) {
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
    MenuAction(ID_MODE_BEHOLDER)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    EXPECT_FALSE(PassFoundNothing());
}
