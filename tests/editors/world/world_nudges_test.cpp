// Keyboard nudges and box steps driven through the world editor's command
// dispatcher on a world made here: the direction each view and turn gives,
// the limits of a shrink and of Collisions, the children rescaled or kept in
// place, a run of steps undone as one step back to the very bytes, and the
// prompt line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_nudges.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr uint32_t kForward = WORLDCMD_NUDGE_FIRST, kBack = WORLDCMD_NUDGE_FIRST + 1,
                   kLeft = WORLDCMD_NUDGE_FIRST + 2, kRight = WORLDCMD_NUDGE_FIRST + 3, kUp = WORLDCMD_NUDGE_FIRST + 4,
                   kExpandLeft = WORLDCMD_NUDGE_FIRST + 8, kExpandRight = WORLDCMD_NUDGE_FIRST + 9,
                   kExpandUp = WORLDCMD_NUDGE_FIRST + 10, kShrinkRight = WORLDCMD_NUDGE_FIRST + 15,
                   kShrinkDown = WORLDCMD_NUDGE_FIRST + 17;

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int32_t Pos(int n, int i) { return LoadI32(H(n), size_t(OBJ_POSITION + 4 * i)); }
int32_t Size(int n, int i) { return LoadI32(H(n), size_t(OBJ_SIZE + 4 * i)); }

struct Nudges : ::testing::Test {
    uint8_t* options = nullptr;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        HeadlessClearAlerts();
        gTimingDeviceStatus->milliseconds = 1000;
        // Root 0 holds 1 (100 cubed at 1000, 0, 1000), 2 (1000 cubed at 5000, 0,
        // 5000) with child 3 (100 cubed at 100, 100, 100), and 4 turned a
        // quarter turn about y (pivot at its corner).
        LoadWorld(Obj{0, {}, {100000, 100000, 100000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {100, 100, 100}},
                       Obj{2, {5000, 0, 5000}, {1000, 1000, 1000}, -1, {}, {Obj{3, {100, 100, 100}, {100, 100, 100}}}},
                       Obj{4, {20000, 0, 20000}, {100, 100, 100}, -1, {Rotations(0, 0x4000, 0)}}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        gLastCommandCode = gPreviousCommandCode = 0;
        gDefaultMoveStep = 10;
        Perspective(0);
        // The Position and Size dialogue's block with its option word.
        options = static_cast<uint8_t*>(AllocMemory(16));
        std::memset(options, 0, 16);
    }
    void TearDown() override {
        gPositionSizeBlock = nullptr;
        FreeMemory(options);
        RunExitRoutines();
    }
    static void Perspective(uint16_t yaw) {
        gPlanView = 0;
        StoreU16(gCurrentView, VIEWREC_ROT_Y, yaw);
        StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
    }
    static void Parallel(int16_t type) {
        gPlanView = 1;
        gViewType = type;
    }
    void Options(int32_t bits) {
        StoreI32(options, 4, bits);
        gPositionSizeBlock = options;
        SetDialogueData(options, 0, 16);
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce of a repeated command
        DispatchWorldCommand(code);
    }
    static std::vector<uint8_t> World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
};

// The first offset where two world images differ (-1: none), for the messages.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}
#define EXPECT_SAME_WORLD(a, b) EXPECT_EQ(FirstDifference(a, b), -1)

// Forward in perspective by the view's yaw: quadrant 0 (+z) up to 0x1FFF,
// quadrant 1 (-x) from 0x2000 exactly, then -z and +x.
TEST_F(Nudges, ForwardInPerspectiveFollowsTheYawQuadrant) {
    struct Case {
        uint16_t yaw;
        int32_t dx, dz;
    } cases[] = {{0, 0, 10}, {0x1FFF, 0, 10}, {0x2000, -10, 0}, {0x8000, 0, -10}, {0xC000, 10, 0}, {0xE000, 0, 10}};
    for (const Case& c : cases) {
        Perspective(c.yaw);
        SetCurrentObject(1);
        const int32_t x = Pos(1, 0), z = Pos(1, 2);
        Run(kForward);
        EXPECT_EQ(Pos(1, 0) - x, c.dx) << std::hex << c.yaw;
        EXPECT_EQ(Pos(1, 2) - z, c.dz) << std::hex << c.yaw;
        EXPECT_EQ(Pos(1, 1), 0);
    }
}

// In the plan view Forward moves an unturned object +z. Object 4 is turned a
// quarter turn about y (Sy 0x4000: the plan angle 0xC000 is quadrant 3): the
// command takes its -x axis, which the turn points at world +z, so on the
// plan it too goes up the screen. Left goes -x for both.
TEST_F(Nudges, PlanViewTakesTheAxisOfTheObjectsTurn) {
    Parallel(0);
    SetCurrentObject(1);
    Run(kForward);
    EXPECT_EQ(Pos(1, 2), 1010);
    Run(kLeft);
    EXPECT_EQ(Pos(1, 0), 990);
    int32_t axis = -1, sign = 0;
    bool high = false;
    ASSERT_TRUE(NudgeDirection(kForward, 0xC000, &axis, &sign, &high));
    EXPECT_EQ(axis, 0);
    EXPECT_EQ(sign, -1);
    SetCurrentObject(4);
    Run(kForward);
    EXPECT_EQ(Pos(4, 0), 20000);
    EXPECT_EQ(Pos(4, 2), 20010);
    Run(kBack);
    EXPECT_EQ(Pos(4, 2), 20000);
}

// Up, down and the top and bottom box commands do nothing in plan and
// elevation views; in perspective Up moves +y.
TEST_F(Nudges, UpAndDownOnlyInPerspective) {
    SetCurrentObject(1);
    const std::vector<uint8_t> before = World();
    for (int16_t type = 0; type <= 4; ++type) {
        Parallel(type);
        for (uint32_t code : {kUp, kExpandUp, kShrinkDown}) Run(code);
        EXPECT_SAME_WORLD(World(), before) << type;
    }
    Perspective(0);
    Run(kUp);
    EXPECT_EQ(Pos(1, 1), 10);
}

// Three forward moves in a row are one undo step, undone to the very bytes;
// a box step after them starts a step of its own.
TEST_F(Nudges, ARunOfMovesIsOneUndoStep) {
    SetCurrentObject(2);
    const std::vector<uint8_t> before = World();
    for (int k = 0; k < 3; ++k) Run(kForward);
    EXPECT_EQ(Pos(2, 2), 5030);
    const std::vector<uint8_t> moved = World();
    Run(kExpandRight);
    EXPECT_EQ(Size(2, 0), 1010);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), moved);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), before);
    EXPECT_EQ(Pos(2, 2), 5000);
    EXPECT_EQ(Pos(3, 2), 100);
}

// After Undo and Redo, or a step of another command, the next move starts a
// step of its own: Undo then takes back that move alone.
TEST_F(Nudges, ARunEndsWhenTheJournalChanged) {
    SetCurrentObject(2);
    Run(kForward);
    Run(COMMONCMD_UNDO);
    Run(WORLDCMD_REDO);
    const std::vector<uint8_t> redone = World();
    Run(kForward);
    EXPECT_EQ(Pos(2, 2), 5020);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), redone);

    // A run broken by an undo made outside the command table (the editor's
    // own Undo buttons call the journal directly).
    Run(kForward);
    const std::vector<uint8_t> moved = World();
    UndoLastStep(UNDO_GROUP_WORLD);
    RedoLastStep(UNDO_GROUP_WORLD);
    ASSERT_EQ(World(), moved);
    Run(kForward);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), moved);
}

// A move into another object's box hands the object to it (by position) and
// the undo gives the old chain back.
TEST_F(Nudges, AMoveIntoABoxChangesParentAndUndoes) {
    gDefaultMoveStep = 4050;
    SetCurrentObject(1);
    const std::vector<uint8_t> before = World();
    Run(kForward);  // z 1000 -> 5050
    gDefaultMoveStep = 4050;
    Run(kRight);  // x 1000 -> 5050: inside 2
    const uint8_t* parent = PtrAs<uint8_t>(LoadU32(H(1), OBJ_PARENT));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(LoadI16(parent, OBJ_NUMBER), 2);
    EXPECT_EQ(Pos(1, 0), 50);
    EXPECT_EQ(Pos(1, 2), 50);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), before);
}

// Shrinking the high face of a 100-wide box by a step of 1000 stops at width
// 0; expanding the low face by 100 moves the position and rescales the child
// (x 1.1), and with "children stay" the child keeps its world place instead.
TEST_F(Nudges, BoxStepsOnTheHighAndLowFaces) {
    SetCurrentObject(1);
    gDefaultMoveStep = 1000;
    Run(kShrinkRight);
    EXPECT_EQ(Size(1, 0), 0);
    EXPECT_EQ(Pos(1, 0), 1000);

    gDefaultMoveStep = 100;
    SetCurrentObject(2);
    const std::vector<uint8_t> before = World();
    Run(kExpandLeft);
    EXPECT_EQ(Pos(2, 0), 4900);
    EXPECT_EQ(Size(2, 0), 1100);
    EXPECT_EQ(Pos(3, 0), 110);
    EXPECT_EQ(Size(3, 0), 110);
    EXPECT_EQ(Pos(3, 1), 100);
    Run(kExpandLeft);  // the same run: rescaled from the snapshot, 1.2
    EXPECT_EQ(Pos(2, 0), 4800);
    EXPECT_EQ(Pos(3, 0), 120);
    Run(COMMONCMD_UNDO);
    EXPECT_SAME_WORLD(World(), before);

    Options(NUDGEOPT_CHILDREN_STAY);
    Run(kExpandLeft);
    EXPECT_EQ(Pos(2, 0), 4900);
    EXPECT_EQ(Size(2, 0), 1100);
    EXPECT_EQ(Pos(3, 0), 200);
    EXPECT_EQ(Size(3, 0), 100);
    Run(kRight);  // a move with the children staying: 3 goes back by the step
    EXPECT_EQ(Pos(2, 0), 5000);
    EXPECT_EQ(Pos(3, 0), 100);
}

// With Collisions an object touching its parent's maximum x does not grow
// or move past it; without, it does.
TEST_F(Nudges, CollisionsKeepTheObjectInsideItsParent) {
    StoreI32(H(3), OBJ_POSITION, 900);
    SetCurrentObject(3);
    Options(NUDGEOPT_COLLISIONS);
    Run(kExpandRight);
    EXPECT_EQ(Size(3, 0), 100);
    Run(kRight);
    EXPECT_EQ(Pos(3, 0), 900);
    Options(0);
    Run(kExpandRight);
    EXPECT_EQ(Size(3, 0), 110);
}

// Nothing current, the root, or a free slot: nothing changes.
TEST_F(Nudges, NoObjectNothingChanges) {
    const std::vector<uint8_t> before = World();
    for (int16_t n : {int16_t(-1), int16_t(0)}) {
        SetCurrentObject(n);
        Run(kForward);
        Run(kExpandRight);
    }
    MoveObjectByStep(99, 10, 0, 0);
    ResizeBoxSide(99, 10, 0, 0, false);
    EXPECT_SAME_WORLD(World(), before);
}

// The prompt line: at most 256 characters, shown for the number of redraws
// in its number slot; null clears it. Undo shows the journal's text.
TEST_F(Nudges, ThePromptLine) {
    const std::string longText(300, 'a');
    ShowEditorPrompt(longText.c_str(), 1);
    EXPECT_EQ(std::string(gEditorPromptText), std::string(256, 'a'));
    EXPECT_TRUE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_PROMPT);
    EXPECT_EQ(PtrOf(LoadU32(gWorldMenuBlock, WMENU_PROMPT)), static_cast<void*>(gEditorPromptText));
    EXPECT_EQ(LoadI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS), 1);
    RedrawWorldView();
    EXPECT_TRUE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_PROMPT);
    RedrawWorldView();
    EXPECT_FALSE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_PROMPT);
    EXPECT_EQ(LoadU32(gWorldMenuBlock, WMENU_PROMPT), 0u);
    ShowEditorPrompt("x", 5);
    ShowEditorPrompt(nullptr, 0);
    EXPECT_FALSE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_PROMPT);
    EXPECT_EQ(LoadU32(gWorldMenuBlock, WMENU_PROMPT), 0u);
    EXPECT_EQ(LoadI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS), 0);

    SetCurrentObject(1);
    Run(kForward);
    Run(COMMONCMD_UNDO);
    EXPECT_TRUE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_PROMPT);
    EXPECT_NE(std::string(gEditorPromptText).find("undone"), std::string::npos) << gEditorPromptText;
}

}  // namespace
