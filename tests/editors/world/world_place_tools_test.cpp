// The Position and Size tool and the Rotate tool run through the world
// editor's command table with their windows scripted between polls: typed
// steps and angles give hand-worked object records, a held arrow repeats
// once a poll after one wait of the (faked) repeat clock, Wrap fits a box
// round its children, and one Undo gives back the world's exact bytes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_place_tools.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/place_tool_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int32_t Pos(int n, int i) { return LoadI32(H(n), size_t(OBJ_POSITION + 4 * i)); }
int32_t Size(int n, int i) { return LoadI32(H(n), size_t(OBJ_SIZE + 4 * i)); }
std::vector<int32_t> Xyz(int n, int32_t at) {
    return {LoadI32(H(n), size_t(at)), LoadI32(H(n), size_t(at + 4)), LoadI32(H(n), size_t(at + 8))};
}
Bytes RotRecord(int n) {
    const uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_ROTATIONS);
    return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
}

int gWaits = 0;
constexpr int32_t kWorldRoom = 4096;
void CountWait(uint32_t) { ++gWaits; }

struct PlaceTools : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        HeadlessClearAlerts();
        HeadlessClearPerPump();
        // Root 0 holds 1 (100 cubed at 1000, 0, 1000), 2 (1000 cubed at 5000,
        // 0, 5000) with children 3 (100 cubed at 100, 100, 100) and 5 (100
        // cubed at 300, 0, 200), and 4 turned a quarter turn about y.
        // Room behind the objects, so that a record put in does not move the
        // block (the run-time parent words then stay as they were).
        LoadWorldWithRoom(Obj{0, {}, {100000, 100000, 100000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {100, 100, 100}},
                       Obj{2, {5000, 0, 5000}, {1000, 1000, 1000}, -1, {},
                           {Obj{3, {100, 100, 100}, {100, 100, 100}}, Obj{5, {300, 0, 200}, {100, 100, 100}}}},
                       Obj{4, {20000, 0, 20000}, {100, 100, 100}, -1, {Rotations(0, 0x4000, 0)}, {}, FLAGA_HAS_ROTATIONS}}},
                          kWorldRoom);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        gLastCommandCode = gPreviousCommandCode = 0;
        gPlanView = 0;
        StoreU16(gCurrentView, VIEWREC_ROT_Y, 0);
        StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
        gWaits = 0;
        SetBoxRepeatWait(CountWait);
        gDefaultMoveStep = 7;
    }
    void TearDown() override {
        SetBoxRepeatWait(nullptr);
        HeadlessClearPerPump();
        ClosePolledWindows();
        gEditorDialogWnd = 0;
        RunExitRoutines();
    }
    static std::vector<uint8_t> World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static ScriptedModelessWindow* Box(int32_t number) { return HeadlessDialogs().Modeless(number); }
    // One action for each poll of the window, in order (each poll pumps once).
    static void Polls(std::vector<std::function<void()>> actions) {
        for (auto& a : actions) HeadlessPostPerPump(std::move(a));
    }
    static std::function<void()> Act(int32_t box, T_DIALOGACTION action) {
        return [box, action] {
            ScriptedModelessWindow* w = Box(box);
            ASSERT_NE(w, nullptr);
            w->Act(action);
        };
    }
    static std::function<void()> Nothing() {
        return [] {};
    }
};

// Step 250 typed, a click on the right arrow, Close: object 1 moves +250 on
// x (perspective, yaw 0); the step is kept for the next opening while the
// editor's own step comes back; one Undo gives back every byte.
TEST_F(PlaceTools, ATypedStepAndAClickMoveTheObjectOnce) {
    SetCurrentObject(1);
    const std::vector<uint8_t> before = World();
    Polls({[] {
               ScriptedModelessWindow* w = Box(IDD_MOVE_BOX);
               ASSERT_NE(w, nullptr);
               // The step field checks the radio of its value, or none.
               w->Act(DialogSetText(IDC_MOVBOX_STEP, "1000"));
               EXPECT_TRUE(w->Control(IDC_MOVBOX_STEP_1K)->checked);
               w->Act(DialogSetText(IDC_MOVBOX_STEP, "999"));
               for (int32_t id = IDC_MOVBOX_STEP_1; id <= IDC_MOVBOX_STEP_100K; ++id) EXPECT_FALSE(w->Control(id)->checked);
               w->Act(DialogSetText(IDC_MOVBOX_STEP, "250"));
               w->Act(DialogPress(IDC_MOVBOX_ARROW_RIGHT));
           },
           Nothing(), Act(IDD_MOVE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_POSITION_AND_SIZE);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(Xyz(1, OBJ_POSITION), (std::vector<int32_t>{1250, 0, 1000}));
    EXPECT_EQ(Xyz(1, OBJ_SIZE), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(gWaits, 1);
    EXPECT_EQ(gMoveBoxStep, 250);
    EXPECT_EQ(gDefaultMoveStep, 7);
    EXPECT_EQ(gMoveBoxActive, 0);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// An arrow held over three polls: the first waits once for the repeat delay,
// then every poll hands the command on; three steps of 10 make one undo step.
TEST_F(PlaceTools, AHeldArrowStepsOncePerPollAfterOneWait) {
    SetCurrentObject(1);
    const std::vector<uint8_t> before = World();
    const int32_t right = int32_t(WORLDCMD_NUDGE_FIRST + 3);
    Polls({[right] {
               Box(IDD_MOVE_BOX)->Act(DialogSetText(IDC_MOVBOX_STEP, "10"));
               gMoveBoxHeldCommand = right;  // the button drawn pressed
           },
           Nothing(), Nothing(), [] { gMoveBoxHeldCommand = 0; }, Nothing(), Act(IDD_MOVE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_POSITION_AND_SIZE);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(Pos(1, 0), 1030);
    EXPECT_EQ(gWaits, 1);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// The Expand tab puts 6 into the block; the top arrow then asks for Expand
// Forward, which grows the box's +z face by the step. Shrink and the same
// arrow take 40 off again; expanding and shrinking are one run, undone at once.
TEST_F(PlaceTools, TheTabChoosesExpandOrShrink) {
    SetCurrentObject(1);
    // A code handed out at one poll acts after that poll's pump.
    Polls({[] {
               ScriptedModelessWindow* w = Box(IDD_MOVE_BOX);
               w->Act(DialogSelect(IDC_MOVBOX_TAB, MOVBOX_TAB_EXPAND));
               w->Act(DialogSetText(IDC_MOVBOX_STEP, "100"));
               w->Act(DialogPress(IDC_MOVBOX_ARROW_TOP));
           },
           Nothing(),
           [] {
               EXPECT_EQ(Xyz(1, OBJ_SIZE), (std::vector<int32_t>{100, 100, 200}));
               ScriptedModelessWindow* w = Box(IDD_MOVE_BOX);
               w->Act(DialogSelect(IDC_MOVBOX_TAB, MOVBOX_TAB_SHRINK));
               w->Act(DialogSetText(IDC_MOVBOX_STEP, "40"));
               w->Act(DialogPress(IDC_MOVBOX_ARROW_TOP));
           },
           Nothing(), Act(IDD_MOVE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_POSITION_AND_SIZE);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(Xyz(1, OBJ_SIZE), (std::vector<int32_t>{100, 100, 160}));
    EXPECT_EQ(Xyz(1, OBJ_POSITION), (std::vector<int32_t>{1000, 0, 1000}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(Xyz(1, OBJ_SIZE), (std::vector<int32_t>{100, 100, 100}));
}

// Wrap on object 2: its children span (100, 0, 100) .. (400, 200, 300), so
// the box moves to (5100, 0, 5100) with size (300, 200, 200) and the children
// keep their world places. Wrap on a leaf changes nothing. One Undo.
TEST_F(PlaceTools, WrapFitsTheBoxAroundTheChildren) {
    SetCurrentObject(2);
    const std::vector<uint8_t> before = World();
    Polls({Act(IDD_MOVE_BOX, DialogPress(IDC_MOVBOX_WRAP)), Act(IDD_MOVE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_POSITION_AND_SIZE);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(Xyz(2, OBJ_POSITION), (std::vector<int32_t>{5100, 0, 5100}));
    EXPECT_EQ(Xyz(2, OBJ_SIZE), (std::vector<int32_t>{300, 200, 200}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::vector<int32_t>{0, 100, 0}));
    EXPECT_EQ(Xyz(5, OBJ_POSITION), (std::vector<int32_t>{200, 0, 100}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
    SetCurrentObject(1);
    WrapBoxAroundChildren();
    EXPECT_EQ(World(), before);
}

// Rotate on object 1 (no rotations record): 90 typed into X and Close give
// it the record {3, 30, X 16384, initial X 16384, centre at half its size}.
// A turn then Cancel on an object without a record takes the record away.
TEST_F(PlaceTools, TypedAnglesAndCloseGiveARotationsRecord) {
    SetCurrentObject(1);
    const std::vector<uint8_t> before = World();
    Polls({[] {
        ScriptedModelessWindow* w = Box(IDD_ROTATE_BOX);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Control(IDC_ROTBOX_STEP)->text, "45.0");
        EXPECT_EQ(w->Control(IDC_ROTBOX_X)->text, "0.00");
        w->Act(DialogSetText(IDC_ROTBOX_X, "90"));
        w->Act(DialogPress(IDOK));
    }});
    DispatchWorldCommand(WORLDCMD_ROTATE_OBJECT);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(RotRecord(1), Cat({I16s({3, 30, 16384, 0, 0, 16384, 0, 0, 0}), I32s({50, 50, 50})}));
    EXPECT_TRUE(LoadU32(H(1), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS);
    EXPECT_EQ(gRotateBoxActive, 0);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);

    // A click on X plus with the step 45, then Cancel: no record is left.
    Polls({Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_X_PLUS)), Nothing(),
           [] { EXPECT_EQ(RotRecord(1), Cat({I16s({3, 30, 8192, 0, 0, 8192, 0, 0, 0}), I32s({50, 50, 50})})); },
           Act(IDD_ROTATE_BOX, DialogPress(IDCANCEL))});
    DispatchWorldCommand(WORLDCMD_ROTATE_OBJECT);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(RotRecord(1), Bytes{});
    EXPECT_FALSE(LoadU32(H(1), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS);
}

// Object 4 has a record: two clicks of Y minus at step 15 degrees (2730
// units) turn it 0x4000 - 5460, the initial Y following; Close keeps it.
// Cancel after a turn gives back its 30 bytes.
TEST_F(PlaceTools, ArrowsTurnByTheStepAndCancelGivesTheRecordBack) {
    SetCurrentObject(4);
    const Bytes found = RotRecord(4);
    Polls({Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_STEP_15)), Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_Y_MINUS)),
           Nothing(), Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_Y_MINUS)), Nothing(),
           [] { EXPECT_EQ(Box(IDD_ROTATE_BOX)->Control(IDC_ROTBOX_Y)->text, "60.01"); },
           Act(IDD_ROTATE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_ROTATE_OBJECT);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    const int y = 0x4000 - 2 * 2730;
    EXPECT_EQ(RotRecord(4), Cat({I16s({3, 30, 0, y, 0, 0, y, 0, 0}), I32s({0, 0, 0})}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(RotRecord(4), found);

    Polls({Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_Z_PLUS)), Nothing(), Act(IDD_ROTATE_BOX, DialogPress(IDCANCEL))});
    DispatchWorldCommand(WORLDCMD_ROTATE_OBJECT);
    EXPECT_EQ(RotRecord(4), found);
}

// Parent on a top-level object keeps it current in both tools.
TEST_F(PlaceTools, ParentOnATopLevelObjectKeepsIt) {
    SetCurrentObject(3);
    Polls({Act(IDD_MOVE_BOX, DialogPress(IDC_MOVBOX_PARENT)), Act(IDD_MOVE_BOX, DialogPress(IDC_MOVBOX_PARENT)),
           Act(IDD_MOVE_BOX, DialogPress(IDOK))});
    DispatchWorldCommand(WORLDCMD_POSITION_AND_SIZE);
    EXPECT_EQ(gCurrentObject, 2);
    Polls({Act(IDD_ROTATE_BOX, DialogPress(IDC_ROTBOX_PARENT)), Act(IDD_ROTATE_BOX, DialogPress(IDCANCEL))});
    DispatchWorldCommand(WORLDCMD_ROTATE_OBJECT);
    EXPECT_EQ(gCurrentObject, 2);
}

// The boxes' number fields: angles to ANGLE16 truncated and kept modulo a
// turn, text that is no number as 0, at most nine characters read.
TEST(PlaceToolFields, DegreesAndSteps) {
    const struct {
        const char* text;
        uint16_t angle;
    } cases[] = {{"90", 16384}, {"45.0", 8192}, {"-10", 63716}, {"360", 0}, {"450", 16384}, {"x", 0}, {"", 0},
                 {"1.0", 182}, {"0.01", 1}};
    for (const auto& c : cases) EXPECT_EQ(DegreesToAngle(BoxFieldDegrees(c.text)), c.angle) << c.text;
    EXPECT_EQ(AngleText(16384), "90.00");
    EXPECT_EQ(AngleText(63716), "350.00");
    EXPECT_EQ(BoxFieldInteger("12345678901"), 123456789);
    EXPECT_EQ(BoxFieldInteger("abc"), 0);
}

}  // namespace
