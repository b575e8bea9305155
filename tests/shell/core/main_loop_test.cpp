#include <gtest/gtest.h>

#include <functional>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

// What the Beholder's frame-end cell runs after frame n (counted from 1).
std::function<void(int)> gAtFrameEnd;
int gFrames;

void FrameEnd() {
    ++gFrames;
    if (gAtFrameEnd) gAtFrameEnd(gFrames);
}

// The engine on the shipped default world, started as the program starts it
// (the display sized to a window of 640 x 480).
void StartWorld() {
    gFrames = 0;
    ASSERT_EQ(StartEngine(), 1);
    gStartupDone = 1;
    SizeDisplayToView(640, 480);
    gApiVectors[APICELL_FRAME_END] = reinterpret_cast<void*>(&FrameEnd);
    // The pump has done no idle work yet, as in a program just started (an
    // earlier test's pumps may have found the queue empty and idled).
    gIdleCount = 0;
}

// A chain of `n` jobs, each posting the next; the last runs `last`.
void PostChain(int n, std::function<void()> last) {
    if (n <= 1) {
        HeadlessPost(std::move(last));
        return;
    }
    HeadlessPost([n, last] { PostChain(n - 1, last); });
}

// The engine a test started stops at its end, as the program's end stops
// it: the next test starts its own.
struct MainLoop : ::testing::Test {
    void TearDown() override {
        gAtFrameEnd = nullptr;
        RunExitRoutines();
    }
};

}  // namespace

// Passes: 1 idle (empty queue), step 1 | 2 no idle (idle done), step 2 posts |
// 3 the work runs, idle again, step 3 | 4 step 4 | 5 step 5 asks to quit |
// 6 the pump answers 0 and the loop ends.
TEST_F(MainLoop, StepsEveryPassAndIdlesOncePerEmptyQueue) {
    StartWorld();
    int ran = 0;
    gAtFrameEnd = [&](int frame) {
        if (frame == 2) HeadlessPost([&] { ++ran; });
        if (frame == 5) HeadlessRequestQuit();
    };
    int32_t presented = DisplayDeviceSurface().presentCount;
    int32_t idle = HeadlessIdleCalls();
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(gFrames, 5);
    EXPECT_EQ(ViewStepFrames(), 5u);
    EXPECT_EQ(gPassCount, 5u);
    EXPECT_EQ(DisplayDeviceSurface().presentCount - presented, 5);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(HeadlessIdleCalls() - idle, 2);
    // The quit request stays: every later pump answers 0.
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(PumpMessages(), 0);
}

// A chain of 40 jobs keeps the queue busy for three passes (16
// rounds each at most); the view step waits while gSkipViewStep is set, and
// the pass counter with it. The last job clears it in pass 3, which then
// idles and steps; step 2 asks to quit.
TEST_F(MainLoop, SkippedStepsDoNotCountAndBusyQueuesDoNotStopTheLoop) {
    StartWorld();
    gSkipViewStep = 1;
    int32_t idle = HeadlessIdleCalls();
    PostChain(40, [] { gSkipViewStep = 0; });
    gAtFrameEnd = [](int frame) {
        if (frame == 2) HeadlessRequestQuit();
    };
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(gFrames, 2);
    EXPECT_EQ(gPassCount, 2u);
    EXPECT_EQ(HeadlessIdleCalls() - idle, 1);
}

// A step that answers 0 closes the frame; here that ends the loop.
TEST_F(MainLoop, StepAnsweringQuitClosesTheFrame) {
    StartWorld();
    gAtFrameEnd = [](int frame) {
        if (frame == 3) gNextModeCode = MODE_QUIT;
    };
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(gFrames, 3);
    EXPECT_EQ(gPassCount, 3u);
}

TEST_F(MainLoop, WithoutTheEngineTheFrameworkLoopRuns) {
    gEngineRunning = 0;
    const uint32_t passes = gPassCount;  // an earlier run's
    int ran = 0;
    HeadlessPost([&] { ++ran; });
    HeadlessPost([] { HeadlessRequestQuit(); });
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(gPassCount, passes);  // no pass counted
}

// The menus are greyed once when an engine dialog takes the input and
// enabled once when it goes, however often the idle work runs.
TEST_F(MainLoop, MenusGreyAndReturnOncePerChange) {
    int32_t changes = HeadlessMenuGreyChanges();
    gEditorDialogWnd = 1;
    for (int i = 0; i < 3; ++i) {
        HeadlessPost([] {});
        EXPECT_EQ(PumpMessages(), 1);
    }
    EXPECT_TRUE(HeadlessMenusGreyed());
    EXPECT_EQ(gMenusGreyed, 1);
    EXPECT_EQ(HeadlessMenuGreyChanges() - changes, 1);
    gEditorDialogWnd = 0;
    for (int i = 0; i < 3; ++i) {
        HeadlessPost([] {});
        EXPECT_EQ(PumpMessages(), 1);
    }
    EXPECT_FALSE(HeadlessMenusGreyed());
    EXPECT_EQ(HeadlessMenuGreyChanges() - changes, 2);
}

TEST_F(MainLoop, RandomSeedOfTheLocalTime) {
    // ((((s << 8) + m) << 15) + h * 320 + d) << 3, wrapping at 32 bits.
    EXPECT_EQ(RandomSeedFromTime(0, 0, 0, 1), 8u);
    EXPECT_EQ(RandomSeedFromTime(0, 1, 2, 3), ((1u << 15) + 643u) << 3);
    EXPECT_EQ(RandomSeedFromTime(59, 59, 23, 31), 3974948600u);
}
