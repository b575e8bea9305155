// The distance editor as the user runs it: "Distance Editor..." on a level
// of a chain shows the whole chain in the window, whose buttons, list,
// in-place editor and row drags the headless host's scripted user works
// between the passes of the engine's loop. The records and flags left in
// the world are worked out by hand; the renderer then shows the level the
// hand-worked distances call for.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_distance_editor.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/renderer.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/distance_editor_dialog.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"
#include "tests/editors/world/scripted_user.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr int kParent = 1, kA = 2, kB = 3, kC = 4, kD = 5;

constexpr int32_t W = IDD_DISTANCE_EDITOR;
ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(W); }

Bytes Distance(int32_t d, int next) { return Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({d, d * 5 / 4}), I16s({next})})); }

// The object's distance record as {distance, distance x 5 / 4, next}, or {} for none.
std::vector<int32_t> RecordOf(int n) {
    const uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_DISTANCE_INSTANCE);
    if (!r) return {};
    return {LoadI32(r, DISTINST_KEEP_PASSED), LoadI32(r, DISTINST_PASS), LoadI16(r, DISTINST_NEXT)};
}
bool IsLevel(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    return (LoadU32(h, OBJ_FLAGS_A) & kLevelFlagA) && (LoadU32(h, OBJ_FLAGS_B) & kLevelFlagB);
}
bool IsHead(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    return !(LoadU32(h, OBJ_FLAGS_A) & kLevelFlagA) && !(LoadU32(h, OBJ_FLAGS_B) & ~kHeadMaskB);
}
// The chain as the world holds it: each object's record and level bits.
std::vector<std::vector<int32_t>> ChainState() {
    std::vector<std::vector<int32_t>> out;
    for (int n : {2, 3, 4, 5}) {
        std::vector<int32_t> s = RecordOf(n);
        const uint8_t* h = GetObjectHeader(uint32_t(n));
        s.push_back(int32_t(LoadU32(h, OBJ_FLAGS_A) & kLevelFlagA));
        s.push_back(int32_t(LoadU32(h, OBJ_FLAGS_B) & kLevelFlagB));
        out.push_back(s);
    }
    return out;
}

// The levels the block lists: {object, distance word}.
std::vector<std::array<uint32_t, 2>> Listed() {
    const uint8_t* b = gWorldEditBuffer + kWorldStatusBlockOffset;
    std::vector<std::array<uint32_t, 2>> out;
    for (int i = 0; i < LoadI16(b, DISTBLK_COUNT); ++i) {
        const uint8_t* e = b + DISTBLK_LEVELS + kDistanceLevelSize * i;
        out.push_back({uint32_t(LoadI16(e, DISTLEVEL_OBJECT)), LoadU32(e, DISTLEVEL_DISTANCE)});
    }
    return out;
}
using List = std::vector<std::array<uint32_t, 2>>;
constexpr uint32_t kMark = kDistanceSelectedBit;

// Under object 1: A (head, 1000, next B), B (level, 5000, next C), C (level,
// no record), D (a sibling of its own). All of size 0 at the origin.
struct DistanceEditor : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {Obj{kParent, {}, {}, -1, {}, {
                                  Obj{kA, {}, {}, -1, {Distance(1000, kB)}, {}},
                                  Obj{kB, {}, {}, -1, {Distance(5000, kC)}, {}, kLevelFlagA},
                                  Obj{kC, {}, {}, -1, {}, {}, kLevelFlagA},
                                  Obj{kD, {}, {}, -1, {}, {}}}}}},
                          8192);
        for (int n : {kB, kC}) {
            uint8_t* h = GetObjectHeader(uint32_t(n));
            StoreU32(h, OBJ_FLAGS_B, LoadU32(h, OBJ_FLAGS_B) | kLevelFlagB);
        }
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        RegisterPickDialogs();
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
    }
    void TearDown() override {
        HeadlessClearPerPump();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run() {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(WORLDCMD_DISTANCE_EDITOR);
    }
};

// Started on the last level, the window lists the whole chain from its head,
// which becomes current; Scale by 50 halves every distance, the selection
// mark kept, and writes the records at once.
TEST_F(DistanceEditor, StartsAtTheHeadAndScaleHalvesEveryDistance) {
    SetCurrentObject(kC);
    List shown;
    int16_t currentWhileOpen = -1;
    std::string rows;
    ScriptedUser user;
    user.Then(W, [&] {
            shown = Listed();
            currentWhileOpen = gCurrentObject;
            rows = Window()->Control(IDC_DIST_LIST)->text;
        })
        .On(W, DialogSetText(IDC_DIST_PERCENT, "50")).On(W, DialogPress(IDC_DIST_SCALE)).Wait(2)
        .On(W, DialogPress(IDOK)).Start();
    Run();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(shown, (List{{kA, 1000 | kMark}, {kB, 5000}, {kC, 0}}));
    EXPECT_EQ(currentWhileOpen, kA);
    EXPECT_EQ(rows, "(no name)\t1000\n(no name)\t5000\n(no name)\t0");
    EXPECT_EQ(Listed(), (List{{kA, 500 | kMark}, {kB, 2500}, {kC, 0}}));
    EXPECT_EQ(RecordOf(kA), (std::vector<int32_t>{500, 625, kB}));
    EXPECT_EQ(RecordOf(kB), (std::vector<int32_t>{2500, 3125, kC}));
    EXPECT_TRUE(RecordOf(kC).empty());
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
}

// D inserted after B takes B's distances and B's next; deleting the head
// makes B the head and the current object; the editor's Undo twice gives the
// chain back as it was.
TEST_F(DistanceEditor, InsertAfterALevelDeleteTheHeadAndUndoBoth) {
    SetCurrentObject(kA);
    const auto before = ChainState();
    List afterInsert, afterDelete;
    std::vector<int32_t> dRecord, bRecord;
    bool dLevel = false, bHead = false;
    int16_t currentAfterDelete = -1;
    ScriptedUser user;
    user.On(W, DialogSelect(IDC_DIST_LIST, 1)).Wait(2)
        .Then(W, [] { HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 0), DialogPress(IDOK)}); })
        .On(W, DialogPress(IDC_DIST_INSERT)).Wait(2)
        .Then(W, [&] {
            afterInsert = Listed();
            dRecord = RecordOf(kD);
            bRecord = RecordOf(kB);
            dLevel = IsLevel(kD);
        })
        .On(W, DialogSelect(IDC_DIST_LIST, 0)).Wait(2).On(W, DialogPress(IDC_DIST_DELETE)).Wait(2)
        .Then(W, [&] {
            afterDelete = Listed();
            bHead = IsHead(kB);
            currentAfterDelete = gCurrentObject;
        })
        .On(W, DialogPress(IDC_DIST_UNDO)).Wait(2).On(W, DialogPress(IDC_DIST_UNDO)).Wait(2)
        .On(W, DialogPress(IDOK)).Start();
    Run();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(afterInsert, (List{{kA, 1000}, {kB, 5000}, {kD, 5000 | kMark}, {kC, 0}}));
    EXPECT_EQ(dRecord, (std::vector<int32_t>{5000, 6250, kC}));
    EXPECT_EQ(bRecord, (std::vector<int32_t>{5000, 6250, kD}));
    EXPECT_TRUE(dLevel);
    EXPECT_EQ(afterDelete, (List{{kB, 5000 | kMark}, {kD, 5000}, {kC, 0}}));
    EXPECT_TRUE(bHead);
    EXPECT_EQ(currentAfterDelete, kB);
    EXPECT_EQ(ChainState(), before);
}

// A distance typed in place into the last level gives it a record; "abc"
// changes nothing; typing 0 there again takes the record away.
TEST_F(DistanceEditor, InPlaceDistancesWriteAndDeleteTheLastRecord) {
    SetCurrentObject(kA);
    std::vector<int32_t> cWith, cAfterAbc;
    ScriptedUser user;
    for (const char* typed : {" 9000", "abc", "0"}) {
        user.On(W, DialogDoubleClick(IDC_DIST_LIST, 2, 200)).On(W, DialogSetText(IDC_DIST_EDIT, typed))
            .On(W, DialogEnter()).Wait(2);
        if (typed[1] == '9') user.Then(W, [&] { cWith = RecordOf(kC); });
        if (typed[0] == 'a') user.Then(W, [&] { cAfterAbc = RecordOf(kC); });
    }
    user.On(W, DialogPress(IDOK)).Start();
    Run();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(cWith, (std::vector<int32_t>{9000, 11250, 0}));
    EXPECT_EQ(cAfterAbc, cWith);
    EXPECT_TRUE(RecordOf(kC).empty());
    EXPECT_EQ(RecordOf(kB), (std::vector<int32_t>{5000, 6250, kC}));
}

// The head dragged onto the last row goes after it: B becomes the head and
// the current object, A the last level with its distance; C, now between,
// got a record (its list distance, 0) leading to A.
TEST_F(DistanceEditor, DraggingTheHeadToTheEndMakesTheSecondLevelTheHead) {
    SetCurrentObject(kA);
    ScriptedUser user;
    user.On(W, DialogDrag(IDC_DIST_LIST, 0, 2, false)).Wait(5).On(W, DialogDragRelease(IDC_DIST_LIST, 2)).Wait(3)
        .On(W, DialogPress(IDOK)).Start();
    Run();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(Listed(), (List{{kB, 5000}, {kC, 0}, {kA, 1000 | kMark}}));
    EXPECT_EQ(gCurrentObject, kB);
    EXPECT_TRUE(IsHead(kB));
    EXPECT_TRUE(IsLevel(kA));
    EXPECT_EQ(RecordOf(kB), (std::vector<int32_t>{5000, 6250, kC}));
    EXPECT_EQ(RecordOf(kC), (std::vector<int32_t>{0, 0, kA}));
    EXPECT_EQ(RecordOf(kA), (std::vector<int32_t>{1000, 1250, 0}));
}

// Delete of the one level of an object outside every chain (no distance
// record, already a head) changes nothing of the world, and the window ends
// with the list: no undo step is left for it, and the world editor's Undo
// after it takes back the change made before (a rename of D).
TEST_F(DistanceEditor, ADeleteThatChangesNothingLeavesNothingToUndo) {
    SetCurrentObject(kD);
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Dee"), DialogPress(IDOK)});
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(WORLDCMD_RENAME);
    ASSERT_NE(FindObjectNameRecord(kD), nullptr);
    const auto chain = ChainState();
    List shown;
    ScriptedUser user;
    user.Then(W, [&] { shown = Listed(); }).On(W, DialogSelect(IDC_DIST_LIST, 0)).Wait(2).On(W, DialogPress(IDC_DIST_DELETE)).Start();
    Run();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(shown, (List{{kD, 0 | kMark}}));
    EXPECT_EQ(Window() == nullptr || !Window()->Visible(), true);
    EXPECT_EQ(ChainState(), chain);
    EXPECT_TRUE(RecordOf(kD).empty());
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_STREQ(gEditorPromptText, "Rename undone");
    EXPECT_EQ(FindObjectNameRecord(kD), nullptr);
}

// The renderer's choice along the chain A (to 1000) - B (to 5000) - C, by
// the eye's distance from the head's centre (the sum of the axis distances):
// a level is passed from its distance on once it was passed, else from
// distance x 5 / 4 on.
TEST_F(DistanceEditor, TheRendererShowsTheLevelTheDistancesCallFor) {
    StoreI16(gCurrentView, VIEWREC_SCALE, 0x4000);
    gDetailLevel = 0;
    struct Case {
        int32_t x, y, z;
        int shown;
    } cases[] = {
        {600, 0, 300, kA},     // 900
        {700, 300, 200, kA},   // 1200: not past 1250 yet
        {1000, 300, 0, kB},    // 1300
        {1000, 0, 100, kB},    // 1100: passed once, so past 1000
        {6000, 0, 0, kB},      // 6000: not past 6250 yet
        {4000, 3000, 0, kC},   // 7000
        {0, 0, -5500, kC},     // 5500: passed once
        {0, 0, -900, kA},      // 900
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.y + c.z);
        StoreI32(gCurrentView, VIEWREC_EYE, c.x);
        StoreI32(gCurrentView, VIEWREC_EYE + 4, c.y);
        StoreI32(gCurrentView, VIEWREC_EYE + 8, c.z);
        const uint8_t* shown = SelectDistanceInstance(GetObjectHeader(kA));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(LoadI16(shown, OBJ_NUMBER), c.shown);
    }
}

// Without a current object the editor says so and does not open.
TEST_F(DistanceEditor, NoCurrentObjectIsRefused) {
    SetCurrentObject(-1);
    Run();
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(Window(), nullptr);
}

}  // namespace
