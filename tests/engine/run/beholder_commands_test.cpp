#include "engine/run/beholder_commands.h"

#include <gtest/gtest.h>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/palette_dialogs.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

// A copy of the shipped files: the save commands write beside the world.
struct BeholderCommandsTest : ::testing::Test {
    ShippedHome home;
    void SetUp() override {
        ASSERT_EQ(InitEngine(home.file("DEFAULT.KMX").c_str()), 0);
        ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    }
};

// How often a code went through the dispatch (the usage counts).
uint32_t Uses(uint32_t code) {
    for (int32_t i = 0; i < gCodeUseCount; ++i)
        if (gCodeUseCodes[i] == code) return gCodeUseCounts[i];
    return 0;
}

uint32_t gFallbackCode;
void RecordFallback(uint32_t code) { gFallbackCode = code; }

}  // namespace

TEST_F(BeholderCommandsTest, EachCommandCodeReachesItsHandler) {
    enum Reach { FUNCTION, MODE, REENTER, DIALOGUE };
    struct Row {
        uint32_t code;
        Reach reach;
        int32_t what;  // the function code, the mode code, or nothing
        void (*handler)();
    } rows[kBeholderCommandCount] = {
        {0x4D020000, REENTER, 320, nullptr},         {0x4D020001, FUNCTION, 315, nullptr},
        {0x4D020002, FUNCTION, 308, nullptr},        {0x4D020003, REENTER, -1, nullptr},
        {0x4D02000A, MODE, 0, nullptr},              {0x4D02002D, FUNCTION, 299, nullptr},
        {0x4D02000B, REENTER, 320, nullptr},         {0x4D02000D, FUNCTION, 308, nullptr},
        {0x4D02000E, REENTER, -1, nullptr},          {0x4D020024, FUNCTION, 108, nullptr},
        {0x4D020006, FUNCTION, 267, nullptr},        {0x4D020007, FUNCTION, 266, nullptr},
        {0x4D020008, FUNCTION, 298, nullptr},        {0x4D020009, FUNCTION, 335, nullptr},
        {0x4D020022, FUNCTION, 265, nullptr},        {0x4D020023, FUNCTION, 121, nullptr},
        {0x4D02002E, FUNCTION, 122, nullptr},        {0x4D02001C, FUNCTION, 340, nullptr},
        {0x4D02001D, FUNCTION, 342, nullptr},        {0x4D02001E, FUNCTION, 336, nullptr},
        {0x4D02001F, FUNCTION, 337, nullptr},        {0x4D02002F, DIALOGUE, 0, BeholderCmd_EditPalette},
        {0x4D020025, MODE, 0x4D000001, nullptr},     {0x4D020026, MODE, 0x4D000002, nullptr},
        {0x4D020027, MODE, 0x4D000003, nullptr},     {0x4D020029, MODE, 0x4D000006, nullptr},
        {0x4D02002A, MODE, 0x4D000008, nullptr},     {0x4D020030, MODE, 0x4D00000A, nullptr},
        {0x43000100, DIALOGUE, 0, BeholderCmd_EditCFac}, {0x43000103, FUNCTION, 54, nullptr},
        {0x43000104, DIALOGUE, 0, BeholderCmd_EditFacDir}, {0x43000105, FUNCTION, 56, nullptr},
    };
    gCommandFallback = reinterpret_cast<void*>(&RecordFallback);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(gBeholderCommands[i].code, r.code) << i;
        EXPECT_EQ(gBeholderCommands[i].flags, 0) << i;
        gNextModeCode = MODE_STAY;
        gFallbackCode = 0;
        gEditorKind = EDITOR_BEHOLDER;
        const uint32_t before = r.what >= 0 ? Uses(FunctionCode(uint32_t(r.what))) : 0;
        BeginUndoStep();  // something for a new world to forget
        // The facet-colour dialogue runs until the user closes its window.
        if (r.handler == BeholderCmd_EditCFac)
            HeadlessPostPerPump([] {
                if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_FACET_COLOUR)) w->Act(DialogPress(IDOK));
            });
        // So does the facet-direction dialogue (its window opens after the first pump).
        if (r.handler == BeholderCmd_EditFacDir)
            for (int k = 0; k < 2; ++k)
                HeadlessPostPerPump([] {
                    if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_FLIP_FACETS)) w->Act(DialogPress(IDOK));
                });
        // And the horizon dialogue (function 54; its window opens without a pump).
        if (r.code == 0x43000103)
            for (int k = 0; k < 2; ++k)
                HeadlessPostPerPump([] {
                    if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_HORIZON)) w->Act(DialogPress(IDCANCEL));
                });
        // And the palette editor.
        if (r.handler == BeholderCmd_EditPalette)
            HeadlessPostPerPump([] {
                if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR)) w->Act(DialogPress(IDOK));
            });
        DispatchBeholderCommand(r.code);
        EXPECT_EQ(gLastBeholderCommand, int32_t(r.code)) << i;
        EXPECT_EQ(gFallbackCode, 0u) << i;
        switch (r.reach) {
            case FUNCTION:
                EXPECT_EQ(Uses(FunctionCode(uint32_t(r.what))), before + 1) << std::hex << r.code;
                EXPECT_EQ(gNextModeCode, MODE_STAY);
                break;
            case MODE:
                EXPECT_EQ(gNextModeCode, r.what) << std::hex << r.code;
                break;
            case REENTER:
                // Left and entered again (with the open-world function between).
                if (r.what >= 0) {
                    EXPECT_EQ(Uses(FunctionCode(uint32_t(r.what))), before + 1) << std::hex << r.code;
                }
                EXPECT_EQ(gEditorKind, EDITOR_BEHOLDER) << std::hex << r.code;
                EXPECT_EQ(gNextModeCode, MODE_STAY);
                if (r.what < 0) {  // a new world starts with an empty undo journal
                    EXPECT_EQ(gUndoJournalTop, gUndoBuffer + gUndoBufferSize - 1) << std::hex << r.code;
                }
                break;
            case DIALOGUE:
                EXPECT_EQ(gBeholderCommands[i].handler, r.handler) << std::hex << r.code;
                EXPECT_EQ(gNextModeCode, MODE_STAY);
                break;
        }
    }
}

TEST_F(BeholderCommandsTest, RepeatsRunTwiceAndUnknownCodesGoToTheFallback) {
    gCommandFallback = reinterpret_cast<void*>(&RecordFallback);
    // The same command twice in one frame runs twice (no entry guards repeats).
    const uint32_t before = Uses(FunctionCode(315));
    DispatchBeholderCommand(0x4D020001);
    DispatchBeholderCommand(0x4D020001);
    EXPECT_EQ(Uses(FunctionCode(315)), before + 2);
    // A dialogue result is not in the table.
    DispatchBeholderCommand(0x58000001);
    EXPECT_EQ(gFallbackCode, 0x58000001u);
    // -1 and 0 are ignored.
    gFallbackCode = 0;
    DispatchBeholderCommand(0);
    DispatchBeholderCommand(0xFFFFFFFFu);
    EXPECT_EQ(gFallbackCode, 0u);
    // A pending engine message is shown first and the code dropped.
    gPendingMessageFormat = "Pending";
    DispatchBeholderCommand(0x4D020001);
    EXPECT_EQ(Uses(FunctionCode(315)), before + 2);
    EXPECT_EQ(gPendingMessageFormat, nullptr);  // OK was answered
}

TEST_F(BeholderCommandsTest, TheExitCommandEndsTheFrameStepWithZero) {
    PostEvent(0x4D02000A, 0);
    HeadlessFrameRun run = HeadlessRunFrames(3);
    EXPECT_EQ(run.frames, 1);
    EXPECT_EQ(run.modeCode, MODE_QUIT);
}
