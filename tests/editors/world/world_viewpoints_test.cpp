// Viewpoints and their paths as the user edits them in the world editor:
// "Viewpoints..." opens the window, whose buttons the headless host's
// scripted user presses between the passes of the engine's loop; the stored
// entries are compared with records worked out by hand from the camera, and
// a path of three key frames previewed puts the camera where linear
// interpolation between the keys puts it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_viewpoints.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/shell_state.h"
#include "shell/core/viewpoint_dialogs.h"
#include "shell/core/world_dialogs.h"
#include "tests/editors/world/scripted_user.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Xyz = std::array<int32_t, 3>;
constexpr int16_t kZoom = 4096;
constexpr int16_t kRuntimeDefaultScale = 8192;  // what going to a viewpoint writes at +22 when it holds none
constexpr Xyz kTurn = {0x1000, 0x2000, 0x0100};

constexpr int32_t VP = IDD_VIEWPOINTS, PATH = IDD_VIEWPOINT_PATH;
T_DIALOGACTION Press(int32_t id) { return DialogPress(id); }

// The camera as the user leaves it: on the world itself (the built-in
// viewpoint on the root), at `eye`, turned by kTurn, zoomed kZoom.
void PlaceCamera(const Xyz& eye) {
    uint8_t* own = ViewpointRecord(kDefaultViewpoint);
    StoreI16(own, VPENT_OBJECT, 0);
    gViewViewpoints[gCurrentUser] = int16_t(kDefaultViewpoint);
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, int16_t(kDefaultViewpoint));
    gPlanView = 0;
    gCurrentView[VIEWREC_LOCKS] = 0;
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), eye[size_t(i)]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), uint16_t(kTurn[size_t(i)]));
    }
    StoreI16(gCurrentView, VIEWREC_SCALE, kZoom);
    PlaceEyeAtViewpoint();
}

Xyz Offsets() {
    Xyz v;
    for (int i = 0; i < 3; ++i) v[size_t(i)] = LoadI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i));
    return v;
}

Bytes PositionKey(int frame, const Xyz& p) { return Cat({I16s({frame}), Bytes{0, 1}, I32s({p[0], p[1], p[2]})}); }
Bytes FreeKey(int frame) { return I16s({frame, 0x8000 - 0x10000, kTurn[0], kTurn[1], kTurn[2], kZoom}); }
// A used entry: its head (frames, keys), then the keys.
Bytes Entry(int object, int frames, int currentFrame, uint8_t viewType, const std::vector<Bytes>& positions,
            const std::vector<Bytes>& turns) {
    Bytes e = I16s({0, object, -1, -1, -1, 0, 0, currentFrame, frames, int(positions.size()), int(turns.size()),
                    kRuntimeDefaultScale});
    e.push_back(0);
    e.push_back(viewType);
    for (const Bytes& k : positions) e = Cat({e, k});
    for (const Bytes& k : turns) e = Cat({e, k});
    StoreU16(e.data(), 0, uint16_t(e.size()));
    return e;
}
// The record holding `first` and 99 empty entries.
Bytes Record(const Bytes& first) {
    Bytes r = Cat({I16s({ATTR_VIEWPOINTS, 0, 100}), first});
    for (int i = 1; i < 100; ++i) r = Cat({r, I16s({4, -1})});
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(r.size()));
    return r;
}
Bytes StoredRecord() {
    const uint8_t* r = GetObjectAttr(0, ATTR_VIEWPOINTS);
    return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
}
Bytes WorldBytes() { return Bytes(gWorldBlock + kChunkHeaderSize, gWorldBlock + gWorldBlockUsed); }

struct Viewpoints : ::testing::Test {
    uint8_t viewType = 0;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        // Object 2 stands at (1000, 0, 2000), unturned.
        LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {Obj{2, {1000, 0, 2000}, {200, 100, 400}, -1, {}, {}}}}, 8192);
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        viewType = uint8_t(std::max<int16_t>(gViewTypeNumber, 0));
    }
    void TearDown() override {
        HeadlessClearPerPump();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(code);
    }
};

// A world without viewpoints: the window opens on viewpoint 1 (the world's
// starting viewpoint was gone to), the first of 100 empty ones; Store puts
// the camera there (attached to nothing, so to the world itself) and OK
// keeps it. The record is the
// hand-made one; Undo takes the whole edit back to the bytes before.
TEST_F(Viewpoints, StoreOnTheWorldGivesTheHandMadeRecordAndUndoTakesItBack) {
    PlaceCamera({1500, 300, 500});
    const Bytes before = WorldBytes();
    ASSERT_TRUE(StoredRecord().empty());
    uint8_t shownFirst = 0xFF;
    ScriptedUser user;
    user.Then(VP, [&] { shownFirst = gViewpointBlock[VPBLK_NUMBER]; })
        .On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDOK)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(shownFirst, 1);
    const Bytes expected = Record(Entry(0, 1, 0, viewType, {PositionKey(0, {1500, 300, 500})}, {FreeKey(0)}));
    EXPECT_EQ(StoredRecord(), expected);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
    // The camera went to the viewpoint and stands where it stood.
    EXPECT_EQ(gViewViewpoints[gCurrentUser], 0);
    EXPECT_EQ(Offsets(), (Xyz{1500, 300, 500}));

    WorldCmd_Undo();
    EXPECT_EQ(WorldBytes(), before);
}

// Attached to object 2 (as the pick in the view leaves the block), Store
// records the camera in the object's frame: the eye less the object's
// place. Cancel then puts the record back as it was before the run.
TEST_F(Viewpoints, StoreOnAnObjectIsRelativeToItAndCancelPutsTheRecordBack) {
    PlaceCamera({1500, 300, 500});
    ScriptedUser user;
    user.Then(VP, [] { StoreI16(gViewpointBlock, VPBLK_ATTACHED, 2); })
        .On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDOK)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    HeadlessClearPerPump();
    const Bytes stored = Record(Entry(2, 1, 0, viewType, {PositionKey(0, {500, 300, -1500})}, {FreeKey(0)}));
    EXPECT_EQ(StoredRecord(), stored);
    // Going to it from elsewhere puts the eye back at (1500, 300, 500).
    PlaceCamera({-7, -8, -9});
    GoToViewpoint(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)), (Xyz{1500, 300, 500})[size_t(i)]);

    const uint32_t dirty = gDirtyFlags;
    PlaceCamera({1, 2, 3});
    ScriptedUser again;
    again.On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDC_VP_CLEAR)).On(VP, Press(IDCANCEL)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(StoredRecord(), stored);
    EXPECT_EQ(gDirtyFlags, dirty);
}

// A world without viewpoints: the window makes the record it edits. Cancel
// takes the whole step back, the record included: the world is as it was,
// and Undo then takes back the step before it (a nudge of object 2) exactly.
TEST_F(Viewpoints, CancelOnAWorldWithoutViewpointsLeavesNoRecordBehind) {
    PlaceCamera({1500, 300, 500});
    const Bytes start = WorldBytes();
    SetCurrentObject(2);
    Run(WORLDCMD_NUDGE_FIRST);
    const Bytes nudged = WorldBytes();
    ASSERT_NE(nudged, start);
    ScriptedUser user;
    user.On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDCANCEL)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    EXPECT_TRUE(StoredRecord().empty());
    EXPECT_EQ(WorldBytes(), nudged);
    WorldCmd_Undo();
    EXPECT_EQ(WorldBytes(), start);
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
}

// Clearing the viewpoint the camera looks through leaves the camera where
// it is (on viewpoint 100, on the same object) and the entry empty.
TEST_F(Viewpoints, ClearingTheViewpointLookedThroughKeepsTheCamera) {
    PlaceCamera({1500, 300, 500});
    ScriptedUser user;
    user.On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDC_VP_CLEAR)).On(VP, Press(IDOK)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(StoredRecord(), Record(I16s({4, -1})));
    EXPECT_EQ(gViewViewpoints[gCurrentUser], kDefaultViewpoint);
    EXPECT_EQ(LoadI16(ViewpointRecord(kDefaultViewpoint), VPENT_OBJECT), 0);
    EXPECT_EQ(Offsets(), (Xyz{1500, 300, 500}));
}

// Frame `n` (from 1) chosen through "Select..." and the frame dialog.
void ChooseFrame(ScriptedUser& user, const char* n) {
    user.Then(PATH, [n] { HeadlessDialogs().Queue({DialogSetText(IDC_VPF_FRAME, n), DialogPress(IDOK)}); })
        .On(PATH, Press(IDC_VPP_SELECT));
}

// A path of 21 frames with position keys at frames 0, 10 and 20 (the
// camera at E0, E1, E2), made key by key in the path window: the entry is
// the hand-made one, and Goto on frames 6 and 16 (from 1) puts the camera
// halfway between E0 and E1 and halfway between E1 and E2.
TEST_F(Viewpoints, AThreeKeyPathPreviewsAtTheInterpolatedCamera) {
    const Xyz e0 = {1000, 200, -4000}, e1 = {3000, 200, -2000}, e2 = {3000, 1200, 0};
    PlaceCamera(e0);
    Xyz atFrame6{}, atFrame16{};
    ScriptedUser user;
    user.On(VP, Press(IDC_VP_STORE)).On(VP, Press(IDC_VP_PATH));
    user.On(PATH, DialogSetText(IDC_VPP_VALUE12, "21")).On(PATH, Press(IDC_VPP_STORE));
    for (const Xyz* e : {&e1, &e2}) {
        ChooseFrame(user, e == &e1 ? "11" : "21");
        user.Then(PATH, [e] { PlaceCamera(*e); }).On(PATH, Press(IDC_VPP_POSITION_MOVE)).On(PATH, Press(IDC_VPP_STORE));
    }
    ChooseFrame(user, "6");
    user.On(PATH, Press(IDC_VPP_GOTO)).Then(PATH, [&] { atFrame6 = Offsets(); });
    ChooseFrame(user, "16");
    user.On(PATH, Press(IDC_VPP_GOTO)).Then(PATH, [&] { atFrame16 = Offsets(); });
    user.On(PATH, Press(IDOK)).On(VP, Press(IDOK)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(atFrame6, (Xyz{2000, 200, -3000}));
    EXPECT_EQ(atFrame16, (Xyz{3000, 700, -1000}));
    const Bytes entry = Entry(0, 21, 0, viewType, {PositionKey(0, e0), PositionKey(10, e1), PositionKey(20, e2)}, {FreeKey(0)});
    const Bytes stored = StoredRecord();
    ASSERT_GE(stored.size(), 6 + entry.size());
    Bytes first(stored.begin() + 6, stored.begin() + 6 + long(entry.size()));
    // The current path frame is the run time's; the rest is the hand-made entry.
    StoreU16(first.data(), VPENT_FRAME, 0);
    EXPECT_EQ(first, entry);
}

// In the path window, a key inserted between two keys keeps the list
// sorted; Next from the last key frame wraps to the first and Previous from
// the first to the last; deleting the only rotation key leaves none; Cancel
// gives back the entry and the camera.
TEST_F(Viewpoints, PathKeysStaySortedNextWrapsAndCancelRestores) {
    PlaceCamera({0, 0, -1000});
    std::vector<int16_t> framesSeen;
    Bytes entryBeforePath, entryAfterCancel, sortedKeys;
    uint8_t viewBefore[kViewRecordSize] = {}, viewAfter[kViewRecordSize] = {};
    auto entryNow = [] {
        const Bytes r = StoredRecord();
        return Bytes(r.begin() + 6, r.begin() + 6 + LoadU16(r.data() + 6, 0));
    };
    auto note = [&] { framesSeen.push_back(LoadI16(gViewpointBlock, VPBLK_FRAME)); };
    ScriptedUser user;
    user.On(VP, Press(IDC_VP_STORE)).Then(VP, [&] {
        entryBeforePath = entryNow();
        std::memcpy(viewBefore, gCurrentView, sizeof viewBefore);
    });
    user.On(VP, Press(IDC_VP_PATH)).On(PATH, DialogSetText(IDC_VPP_VALUE12, "30")).On(PATH, Press(IDC_VPP_STORE));
    ChooseFrame(user, "21");
    user.On(PATH, Press(IDC_VPP_POSITION_MOVE)).On(PATH, Press(IDC_VPP_STORE));
    ChooseFrame(user, "11");
    user.On(PATH, Press(IDC_VPP_POSITION_CURVE)).On(PATH, Press(IDC_VPP_STORE)).Then(PATH, [&] { sortedKeys = entryNow(); });
    ChooseFrame(user, "21");
    user.On(PATH, Press(IDC_VPP_NEXT)).Then(PATH, note).On(PATH, Press(IDC_VPP_PREVIOUS)).Then(PATH, note);
    ChooseFrame(user, "1");
    user.On(PATH, Press(IDC_VPP_CLEAR)).Then(PATH, [&] {
        const Bytes e = entryNow();
        EXPECT_EQ(LoadU16(e.data(), VPENT_ANGLE_SWITCH), 0);
        EXPECT_EQ(LoadU16(e.data(), VPENT_KEYS) & 0xFFF, 2);
    });
    user.On(PATH, Press(IDCANCEL)).Then(VP, [&] {
        entryAfterCancel = entryNow();
        std::memcpy(viewAfter, gCurrentView, sizeof viewAfter);
    });
    user.On(VP, Press(IDCANCEL)).Start();
    Run(WORLDCMD_VIEWPOINTS);
    EXPECT_TRUE(user.Done());
    // Keys stored at 0, 20 and 10: the list is 0, 10, 20, the one at 10 a curve key.
    ASSERT_FALSE(sortedKeys.empty());
    EXPECT_EQ(LoadU16(sortedKeys.data(), VPENT_KEYS) & 0xFFF, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(LoadU16(sortedKeys.data(), size_t(VPENT_FIRST_KEY + 16 * k)), 10 * k);
    EXPECT_EQ(sortedKeys[VPENT_FIRST_KEY + 16 + VPKEY_KIND], 2);
    EXPECT_EQ(framesSeen, (std::vector<int16_t>{1, 21}));
    ASSERT_FALSE(entryAfterCancel.empty());
    StoreU16(entryBeforePath.data(), VPENT_FRAME, 0);
    StoreU16(entryAfterCancel.data(), VPENT_FRAME, 0);
    EXPECT_EQ(entryAfterCancel, entryBeforePath);
    EXPECT_EQ(0, std::memcmp(viewAfter, viewBefore, sizeof viewBefore));
}

// A protected world refuses the editor with the not-editable message.
TEST_F(Viewpoints, AProtectedWorldIsRefused) {
    gChunkAccessFlags[ChunkKindIndex("WRLD")] |= kChunkAccessNoEdit;
    Run(WORLDCMD_VIEWPOINTS);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_WORLD_NOT_EDITABLE));
    EXPECT_TRUE(StoredRecord().empty());
}

}  // namespace
