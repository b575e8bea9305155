#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/views.h"
#include "engine/core/startup.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "tests/support/test_support.h"

// The engine starts once, on the default world when the command line names
// a container (which the application opens afterwards, so its path stays),
// in the Beholder mode with every display mode filling the view.
// The link library: without it a plug-in ends; the program runs on.
TEST(EngineStart, StartsOnceAndAPlugInNeedsTheLinkLibrary) {
    std::strcpy(gCommandLinePath, "/some/where/City.Kmx");
    gShellBusy = 1;
    ASSERT_EQ(StartEngine(), 1);
    EXPECT_EQ(gConfigFromFile, 0);  // not handed to the engine's start
    EXPECT_STREQ(gCommandLinePath, "/some/where/City.Kmx");
    EXPECT_EQ(gEngineRunning, 1);
    EXPECT_EQ(gEngineStarted, 1);
    EXPECT_EQ(gEditorKind, 0x10);
    EXPECT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    EXPECT_EQ(gDisplayMode, 3);
    EXPECT_EQ(gConfigDisplayMode, 3);
    EXPECT_EQ(gShellBusy, 0);
    EXPECT_EQ(gCurrentViewNumber, 1);
    EXPECT_EQ(gEventReadIndex, gEventWriteIndex);
    EXPECT_EQ(gLinkLibrary, nullptr);
    EXPECT_FALSE(LoopHost()->QuitPending());
    gShellBusy = 1;
    EXPECT_EQ(StartEngine(), 1);  // a second start does nothing
    EXPECT_EQ(gShellBusy, 1);

    RunExitRoutines();
    EXPECT_EQ(gEngineRunning, 0);  // the engine's exit ends the view's run
    gPluginMode = 1;
    EXPECT_EQ(StartEngine(), 0);
    EXPECT_TRUE(LoopHost()->QuitPending());
    gPluginMode = 0;
    RunExitRoutines();
}
