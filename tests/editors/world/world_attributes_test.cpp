// The attribute editor and the proportional rescale, driven through the
// command dispatcher and the attribute dialogs on a world the test builds:
// records added, changed and removed with undo and redo byte for byte, the
// standard attributes' rescale of a subtree, the drag snapshot's rescale, the
// refusal of records too long for the attribute block, and the viewer
// turning an object by the angular velocity typed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/autosound_dialogs.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/motion_dialogs.h"
#include "shell/core/view_option_dialogs.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
constexpr int32_t kWorldRoom = 65536;
constexpr uint32_t Cmd(int type) { return kAttributeCommandBase + uint32_t(type); }

struct Attributes : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;  // the clock starts again: no repeat is pending
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // Root 0 holds 1 (which holds 3 and 5) and 2; child 5 is as wide as 1.
    void Build(std::vector<Bytes> attrs1 = {}, std::vector<Bytes> attrs2 = {}, std::vector<Bytes> attrs3 = {}) {
        BuildTree(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, attrs1,
                           {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 0, attrs3},
                            Obj{5, {2000, 500, 500}, {4000, 1000, 1000}, 0}}},
                       Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0, attrs2}}});
    }
    void BuildTree(const Obj& root) {
        LoadWorldWithRoom(root, kWorldRoom);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    // The command with the script of its dialog (none: no dialog is expected).
    static void Run(uint32_t code, std::vector<T_DIALOGACTION> script) {
        if (!script.empty()) HeadlessDialogs().Queue(std::move(script));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    // The answer OK to the next alert (alerts take their turn among the scripts).
    static void Ok() { HeadlessDialogs().Queue({DialogPress(IDOK)}); }
    static size_t RunsOf(int32_t templateNumber) {
        size_t n = 0;
        for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs()) n += r.templateNumber == templateNumber;
        return n;
    }
    static void Undo() { Run(COMMONCMD_UNDO, {}); }
    static void Redo() { Run(WORLDCMD_REDO, {}); }
    static Bytes RecordOf(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    }
    static int32_t RunLength(int object) { return LoadU16(GetObjectHeader(uint32_t(object)), OBJ_RUN_LENGTH); }
    static std::array<int32_t, 3> Xyz(int object, int32_t at) {
        const uint8_t* h = GetObjectHeader(uint32_t(object));
        return {LoadI32(h, size_t(at)), LoadI32(h, size_t(at + 4)), LoadI32(h, size_t(at + 8))};
    }
};

}  // namespace

// Each generic kind: a new record with its defaults, a change, the delete;
// every step undone and redone byte for byte, and the delete leaves the world
// as it was before the record came.
TEST_F(Attributes, AddChangeAndRemoveEachKindWithUndoAndRedo) {
    const struct {
        int type;
        std::vector<T_DIALOGACTION> change;
        Bytes added, changed;
        int32_t deleteButton;
    } kinds[] = {
        {ATTR_INITIAL_SIZE, {DialogSetText(IDC_ISIZE_Y, "5"), DialogPress(IDOK)}, Attr(15, I32s({2000, 2000, 2000})),
         Attr(15, I32s({2000, 5, 2000})), IDC_ISIZE_DELETE},
        {ATTR_INITIAL_POSITION, {DialogSetText(IDC_IPOS_X, "-1"), DialogPress(IDOK)}, Attr(21, I32s({8000, 0, 8000})),
         Attr(21, I32s({-1, 0, 8000})), IDC_IPOS_DELETE},
        {ATTR_SORTING_CUBOID, {DialogSetText(IDC_SOR_X, "12abc"), DialogPress(IDOK)},
         Attr(27, I32s({0, 0, 0, 2000, 2000, 2000})), Attr(27, I32s({12, 0, 0, 2000, 2000, 2000})), IDC_SOR_DELETE},
        {ATTR_ROTATIONS, {DialogSetText(IDC_ROT_X, "-90"), DialogPress(IDOK)}, Rotations(0, 0, 0, {1000, 1000, 1000}),
         Attr(3, Cat({I16s({49152, 0, 0, 0, 0, 0, 0}), I32s({1000, 1000, 1000})})), IDC_ROT_DELETE},
        // A new light: brightness 80000 both, On, Initially On and Rotate
        // (0xC400), levels 200, six bytes of 255; the dialog's OK keeps it.
        {ATTR_LIGHT_SOURCE, {DialogSetText(IDC_LIG_BRIGHTNESS, "-500"), DialogPress(IDOK)},
         Attr(14, Cat({I32s({80000, 80000}), I16s({0xC400}), I32s({0, 0, 0, 0, 0, 0}), I16s({0, 0, 0, 0, 0, 0, 0, 0}),
                       I16s({200, 200}), Bytes(6, 0xFF), I16s({0, 0})})),
         Attr(14, Cat({I32s({-500, 80000}), I16s({0xC400}), I32s({0, 0, 0, 0, 0, 0}), I16s({0, 0, 0, 0, 0, 0, 0, 0}),
                       I16s({200, 200}), Bytes(6, 0xFF), I16s({0, 0})})),
         IDC_LIG_DELETE},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        Build();
        SetCurrentObject(2);
        const Block original = World();
        const int32_t length = RunLength(2);
        Ok();
        Run(Cmd(k.type), {DialogPress(IDOK)});
        // The user was asked whether to make it.
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("Create it?"), std::string::npos) << HeadlessAlerts()[0].text;
        EXPECT_EQ(RecordOf(2, k.type), k.added);
        EXPECT_EQ(RunLength(2), length + int32_t(k.added.size()));
        // A new rotations record sets the header's flag in a step of its own.
        const bool rotations = k.type == ATTR_ROTATIONS;
        EXPECT_EQ((LoadU32(GetObjectHeader(2), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS) != 0, rotations);
        const Block added = World();
        Undo();
        EXPECT_TRUE(RecordOf(2, k.type).empty());
        EXPECT_EQ(RunLength(2), length);
        if (!rotations) EXPECT_EQ(World(), original);
        Redo();
        EXPECT_EQ(World(), added);

        Run(Cmd(k.type), k.change);
        EXPECT_EQ(RecordOf(2, k.type), k.changed);
        const Block changed = World();
        Undo();
        EXPECT_EQ(World(), added);
        Redo();
        EXPECT_EQ(World(), changed);

        Run(Cmd(k.type), {DialogPress(k.deleteButton)});
        EXPECT_TRUE(RecordOf(2, k.type).empty());
        EXPECT_EQ(World(), original);
        Undo();
        EXPECT_EQ(World(), changed);
        Redo();
        EXPECT_EQ(World(), original);
        ExitWorldEditor();
        RunExitRoutines();
        ASSERT_EQ(InitEngine(nullptr), 0);
    }
}

// Declining the question, and Cancel in the dialog, change nothing and
// record no step; a new angular velocity on an object without rotations
// leaves a rotations record (pivot at the box centre) even when cancelled.
TEST_F(Attributes, CancelChangesNothingButTheRotationsAVelocityNeeds) {
    Build();
    SetCurrentObject(2);
    const Block original = World();
    uint8_t* top = gUndoJournalTop;
    Run(Cmd(ATTR_INITIAL_SIZE), {DialogEscape()});  // the question declined
    EXPECT_EQ(RunsOf(IDD_INITIAL_SIZE), 0u);
    Ok();
    Run(Cmd(ATTR_INITIAL_SIZE), {DialogSetText(IDC_ISIZE_X, "3"), DialogEscape()});
    EXPECT_EQ(RunsOf(IDD_INITIAL_SIZE), 1u);
    Run(Cmd(ATTR_STANDARD), {DialogSetText(IDC_STD_SIZE_X, "3"), DialogEscape()});
    EXPECT_EQ(World(), original);
    EXPECT_EQ(gUndoJournalTop, top);

    Ok();
    Run(Cmd(ATTR_ANGULAR_VELOCITY), {DialogEscape()});
    EXPECT_EQ(RecordOf(2, ATTR_ROTATIONS), Rotations(0, 0, 0, {1000, 1000, 1000}));
    EXPECT_TRUE(RecordOf(2, ATTR_ANGULAR_VELOCITY).empty());
    EXPECT_NE(LoadU32(GetObjectHeader(2), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS, 0u);
    Undo();
    Undo();
    EXPECT_EQ(World(), original);
}

// Standard attributes at 50 %: the stored size times 0.01 in single
// precision, truncated (4000 gives 1999), the subtree rescaled from the old
// to the new size; the object's own position stays. With Affect Children off
// the children keep their world place when the object moves.
TEST_F(Attributes, StandardAttributesRescaleOrKeepTheChildren) {
    Build();
    SetCurrentObject(1);
    const Block original = World();
    Run(Cmd(ATTR_STANDARD), {DialogSetText(IDC_STD_RESCALE, "50"), DialogPress(IDOK)});
    EXPECT_EQ(Xyz(1, OBJ_SIZE), (std::array<int32_t, 3>{1999, 1999, 1999}));
    EXPECT_EQ(Xyz(1, OBJ_POSITION), (std::array<int32_t, 3>{1000, 0, 1000}));
    // 1000 x 1999 / 4000 = 499.75, 500 -> 249.875, 2000 -> 999.5, 4000 (the old size) -> 1999.
    EXPECT_EQ(Xyz(3, OBJ_SIZE), (std::array<int32_t, 3>{499, 499, 499}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::array<int32_t, 3>{249, 249, 249}));
    EXPECT_EQ(Xyz(5, OBJ_SIZE), (std::array<int32_t, 3>{1999, 499, 499}));
    EXPECT_EQ(Xyz(5, OBJ_POSITION), (std::array<int32_t, 3>{999, 249, 249}));
    const Block scaled = World();
    Undo();
    EXPECT_EQ(World(), original);
    Redo();
    EXPECT_EQ(World(), scaled);
    Undo();
    EXPECT_EQ(World(), original);

    Run(Cmd(ATTR_STANDARD), {DialogSetText(IDC_STD_POSITION_X, "1500"), DialogPress(IDC_STD_AFFECT_CHILDREN),
                             DialogPress(IDOK)});
    EXPECT_EQ(Xyz(1, OBJ_POSITION), (std::array<int32_t, 3>{1500, 0, 1000}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::array<int32_t, 3>{0, 500, 500}));
    EXPECT_EQ(Xyz(5, OBJ_POSITION), (std::array<int32_t, 3>{1500, 500, 500}));
    EXPECT_EQ(Xyz(5, OBJ_SIZE), (std::array<int32_t, 3>{4000, 1000, 1000}));
    Undo();
    EXPECT_EQ(World(), original);
}

// The drag snapshot: twice the width doubles the children's x sizes and
// positions (a child as wide as the root gets the new width exactly); back to
// the captured size restores every value; a root of zero height keeps y and
// gives a y size of 0 the new height and the centre half of it; only the
// first eight collision cuboids follow, where the size-block rescale takes
// all nine.
TEST_F(Attributes, SnapshotRescale) {
    Bytes cuboids = I16s({9});
    for (int i = 0; i < 9; ++i) cuboids = Cat({cuboids, I32s({100, 100, 100, 10, 10, 10, 100, 100, 100, 10, 10, 10})});
    Build({}, {}, {Attr(ATTR_COLLISION_CUBOIDS, cuboids), Rotations(0, 0, 0, {300, 300, 300})});
    SetCurrentObject(1);
    const Block original = World();
    RescaleGroup(8000, 4000, 4000);
    EXPECT_EQ(Xyz(3, OBJ_SIZE), (std::array<int32_t, 3>{2000, 1000, 1000}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::array<int32_t, 3>{1000, 500, 500}));
    EXPECT_EQ(Xyz(5, OBJ_SIZE), (std::array<int32_t, 3>{8000, 1000, 1000}));
    EXPECT_EQ(Xyz(5, OBJ_POSITION), (std::array<int32_t, 3>{4000, 500, 500}));
    const uint8_t* rot = GetObjectAttr(3, ATTR_ROTATIONS);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT), 600);
    const uint8_t* cub = GetObjectAttr(3, ATTR_COLLISION_CUBOIDS);
    EXPECT_EQ(LoadI32(cub, ATTRREC_ENTRIES + 7 * kCuboidEntrySize + CUBOID_SIZE), 200);
    EXPECT_EQ(LoadI32(cub, ATTRREC_ENTRIES + 7 * kCuboidEntrySize + CUBOID_OFFSET), 20);
    EXPECT_EQ(LoadI32(cub, ATTRREC_ENTRIES + 8 * kCuboidEntrySize + CUBOID_SIZE), 100);
    EXPECT_EQ(RescaleFromSnapshot(8000, 4000, 4000, true), 1);
    EXPECT_EQ(RescaleFromSnapshot(8001, 4000, 4000, true), 0);
    RescaleGroup(3000, 4000, 4000);
    RescaleGroup(4000, 4000, 4000);
    EXPECT_EQ(World(), original);

    // The size block treats every cuboid.
    uint8_t change[kSizeChangeSize];
    for (int i = 0; i < 3; ++i) {
        StoreI32(change, size_t(SIZECHANGE_NEW + 4 * i), 2000);
        StoreI32(change, size_t(SIZECHANGE_OLD + 4 * i), 1000);
    }
    {
        DialogueDataScope scope(change, 0, kSizeChangeSize);
        uint8_t* h3 = GetObjectHeader(3);
        const int32_t sibling = LoadI32(h3, OBJ_SIBLING);
        StoreI32(h3, OBJ_SIBLING, 0);
        ScaleObjectToSizeBlock(h3, true, false);
        StoreI32(GetObjectHeader(3), OBJ_SIBLING, sibling);
    }
    cub = GetObjectAttr(3, ATTR_COLLISION_CUBOIDS);
    EXPECT_EQ(LoadI32(cub, ATTRREC_ENTRIES + 8 * kCuboidEntrySize + CUBOID_SIZE), 200);
    EXPECT_EQ(Xyz(3, OBJ_SIZE), (std::array<int32_t, 3>{2000, 2000, 2000}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::array<int32_t, 3>{1000, 1000, 1000}));
    EXPECT_EQ(Xyz(5, OBJ_SIZE), (std::array<int32_t, 3>{4000, 1000, 1000}));
}

TEST_F(Attributes, SnapshotOfARootWithoutHeight) {
    BuildTree(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                  {Obj{2, {8000, 0, 8000}, {2000, 0, 2000}, 0, {},
                       {Obj{3, {500, 70, 500}, {1000, 0, 1000}, 0, {Rotations(0, 0, 0, {500, 0, 500})}}}}}});
    SetCurrentObject(2);
    RescaleGroup(4000, 300, 2000);
    // fx = 2, fy = 1 (no height), fz = 1: y stays, the flat y size becomes
    // the new height, the centre's y half of it.
    EXPECT_EQ(Xyz(3, OBJ_SIZE), (std::array<int32_t, 3>{2000, 300, 1000}));
    EXPECT_EQ(Xyz(3, OBJ_POSITION), (std::array<int32_t, 3>{1000, 70, 500}));
    const uint8_t* rot = GetObjectAttr(3, ATTR_ROTATIONS);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT), 1000);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 4), 150);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 8), 500);
}

// A record longer than the attribute block holds, or a list that would grow
// past it, is refused with the message; the world stays as it was.
TEST_F(Attributes, RecordsTooLongForTheBlockAreRefused) {
    Bytes entries = I16s({5328});
    entries.resize(2 + 5328 * 6, 0);
    Build({Attr(ATTR_INITIAL_SIZE, Bytes(31996, 0))}, {Attr(ATTR_ATTACHMENTS, entries)});
    SetCurrentObject(1);
    const Block original = World();
    Run(Cmd(ATTR_INITIAL_SIZE), {DialogPress(IDOK)});
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("too long"), std::string::npos);
    EXPECT_EQ(RunsOf(IDD_INITIAL_SIZE), 0u);
    EXPECT_EQ(World(), original);

    // 31974 bytes open; one more entry would need 31988 with the shown entry:
    // refused, the dialog comes again, the user cancels.
    HeadlessClearAlerts();
    SetCurrentObject(2);
    HeadlessDialogs().Queue({DialogPress(IDC_ATT_INSERT)});
    HeadlessDialogs().Queue({DialogPress(IDC_INSERT_LAST)});
    Ok();
    Run(Cmd(ATTR_ATTACHMENTS), {DialogEscape()});
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("too long"), std::string::npos);
    EXPECT_EQ(RunsOf(IDD_ATTACHMENTS), 2u);
    EXPECT_EQ(World(), original);
}

// The list editor: a new attachment list, entries inserted and stepped
// through, the record stored on OK; the last entry's delete removes the
// record; undo and redo byte for byte.
TEST_F(Attributes, AttachmentList) {
    Build();
    SetCurrentObject(1);
    const Block original = World();
    Ok();
    HeadlessDialogs().Queue({DialogSetText(IDC_ATT_FACET, "3"), DialogPress(IDC_ATT_INSERT)});
    HeadlessDialogs().Queue({DialogPress(IDC_INSERT_LAST)});
    HeadlessDialogs().Queue({DialogSetText(IDC_ATT_FACET, "9"), DialogPress(IDC_ATT_PREVIOUS)});
    Run(Cmd(ATTR_ATTACHMENTS), {DialogPress(IDOK)});
    EXPECT_EQ(RecordOf(1, ATTR_ATTACHMENTS), Attr(11, Cat({I16s({2}), I16s({3, 0, 0}), I16s({9, 0, 0})})));
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 5u);  // the question, three passes and the Insert Item dialog
    EXPECT_EQ(RunsOf(IDD_ATTACHMENTS), 3u);
    const Block stored = World();
    Undo();
    EXPECT_EQ(World(), original);
    Redo();
    EXPECT_EQ(World(), stored);

    // Delete the first entry, then the only one: the record goes.
    HeadlessDialogs().Queue({DialogPress(IDC_ATT_DELETE)});
    Run(Cmd(ATTR_ATTACHMENTS), {DialogPress(IDC_ATT_DELETE)});
    EXPECT_TRUE(RecordOf(1, ATTR_ATTACHMENTS).empty());
    EXPECT_EQ(World(), original);
    Undo();
    EXPECT_EQ(World(), stored);
}

// An angular velocity typed in degrees turns the object in the viewer by
// that many 16-bit steps per frame: 1.5 degrees is 273, ten frames 2730.
TEST_F(Attributes, TheViewerTurnsTheObjectByTheTypedVelocity) {
    Build({}, {Rotations(0, 0, 0, {1000, 1000, 1000})});
    SetCurrentObject(2);
    Ok();
    Run(Cmd(ATTR_ANGULAR_VELOCITY), {DialogSetText(IDC_ANG_Y, "1.5"), DialogSetText(IDC_ANG_INITIAL_Y, "1.5"), DialogPress(IDOK)});
    EXPECT_EQ(RecordOf(2, ATTR_ANGULAR_VELOCITY), Attr(5, I16s({0, 273, 0, 0, 273, 0})));
    ExitWorldEditor();
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    const uint16_t before = LoadU16(GetObjectAttr(2, ATTR_ROTATIONS), ROT_ANGLES + 2);
    ASSERT_EQ(HeadlessRunFrames(10).frames, 10);
    EXPECT_EQ(uint16_t(LoadU16(GetObjectAttr(2, ATTR_ROTATIONS), ROT_ANGLES + 2) - before), 2730);
    LeaveBeholder();
    ASSERT_EQ(EnterWorldEditor(), 0);
}

// The dynamics sheet: Cancel leaves the world byte for byte; OK stores the
// typed drive, and the viewer moves the object by it in every frame (no
// gravity, collisions not checked): eight frames of (250, 0, -40) are
// (2000, 0, -320).
TEST_F(Attributes, TheViewerMovesTheObjectByTheDriveTypedInTheDynamicsSheet) {
    Build();
    SetCurrentObject(2);
    const Block original = World();
    Ok();
    Run(Cmd(ATTR_DYNAMICS), {DialogSetText(IDC_DYN_DRIVE, "250"), DialogEscape()});
    EXPECT_EQ(World(), original);
    Ok();
    Run(Cmd(ATTR_DYNAMICS),
        {DialogSetText(IDC_DYN_GRAVITY, "0"), DialogSetText(IDC_DYN_INITIAL_GRAVITY, "0"),
         DialogPress(IDC_DYN_CHECK_COLLISIONS), DialogPress(IDC_DYN_INITIAL_CHECK_COLLISIONS),
         DialogSetText(IDC_DYN_DRIVE, "250"), DialogSetText(IDC_DYN_DRIVE + 2, "-40"),
         DialogSetText(IDC_DYN_INITIAL_DRIVE, "250"), DialogSetText(IDC_DYN_INITIAL_DRIVE + 2, "-40"), DialogPress(IDOK)});
    const Bytes rec = RecordOf(2, ATTR_DYNAMICS);
    ASSERT_EQ(rec.size(), 258u);
    EXPECT_EQ(LoadU32(rec.data(), DYNREC_MOVEMENT), 0x80000011u);  // type 1 of a new record kept
    EXPECT_EQ(LoadU32(rec.data(), DYNREC_INITIAL_MOVEMENT), 0x80000011u);
    EXPECT_EQ(LoadU16(rec.data(), DYNREC_GRAVITY), 0);
    EXPECT_EQ(LoadI32(rec.data(), DYNREC_DRIVE), 250);
    EXPECT_EQ(LoadI32(rec.data(), DYNREC_INITIAL_DRIVE + 8), -40);
    ExitWorldEditor();
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    const std::array<int32_t, 3> before = Xyz(2, OBJ_POSITION);
    ASSERT_EQ(HeadlessRunFrames(8).frames, 8);
    EXPECT_EQ(Xyz(2, OBJ_POSITION), (std::array<int32_t, 3>{before[0] + 2000, before[1], before[2] - 320}));
    LeaveBeholder();
    ASSERT_EQ(EnterWorldEditor(), 0);
}

// Bending as a list: a bend of 180 degrees about X over points 0 to 7,
// inserted again after itself with its initial Z at 359.99 degrees (65534).
TEST_F(Attributes, BendingList) {
    Build();
    SetCurrentObject(1);
    const Block original = World();
    Ok();
    HeadlessDialogs().Queue({DialogSetText(IDC_BEN_CURRENT_X, "180"), DialogSetText(IDC_BEN_LAST, "7"),
                             DialogPress(IDC_BEN_INSERT)});
    HeadlessDialogs().Queue({DialogPress(IDC_INSERT_LAST)});
    Run(Cmd(ATTR_BENDING), {DialogSetText(IDC_BEN_INITIAL_Z, "359.99"), DialogPress(IDOK)});
    EXPECT_EQ(RecordOf(1, ATTR_BENDING), Attr(16, Cat({I16s({2}), I16s({32768, 0, 0, 0, 0, 0, 0, 7, 0}),
                                                       I16s({32768, 0, 0, 0, 0, 65534, 0, 7, 0})})));
    const Block stored = World();
    Undo();
    EXPECT_EQ(World(), original);
    Redo();
    EXPECT_EQ(World(), stored);
}

// "Current Dist": object 2 (8000, 0, 8000, size 2000) has its centre at
// (9000, 1000, 9000); the eye at (1000, 1000, 1000) is 8000 + 0 + 8000 =
// 16000 away, halved twice while the view's scale 0x1000 doubles to 0x4000:
// 4000, and the next level takes over at 4000 x 17 / 16 = 4250.
TEST_F(Attributes, CurrentDistanceIsTheViewsDistanceFromTheCentre) {
    Build();
    SetCurrentObject(2);
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), 1000);
    StoreI16(gCurrentView, VIEWREC_SCALE, 0x1000);
    Ok();
    HeadlessDialogs().Queue({DialogPress(IDC_DIS_CURRENT)});
    Run(Cmd(ATTR_DISTANCE_INSTANCE), {DialogPress(IDOK)});
    EXPECT_EQ(RecordOf(2, ATTR_DISTANCE_INSTANCE), Attr(4, Cat({I32s({4000, 4250}), I16s({0})})));
    EXPECT_TRUE(HeadlessAlerts().size() == 1u) << "only the question";
}

// Delete with "Purge unused 'sounds used' entries" ticked: the deleted
// autosound's entry of the sounds-used list is freed (-1) at once; when the
// list has no sound left it goes too. Undo takes each step back.
TEST_F(Attributes, DeleteWithPurgeFreesTheSoundsUsedEntry) {
    auto entry = [](int sound) { return Cat({I16s({17, sound, 64}), Bytes{1, 0}, I32s({127, -1})}); };
    Build({}, {Attr(ATTR_SOUNDS_USED, I16s({2, 5, 6})), Attr(ATTR_AUTOSOUNDS, Cat({I16s({2}), entry(1), entry(2)}))});
    SetCurrentObject(2);
    gAutosoundPurgeUnused = 1;
    const Block original = World();
    HeadlessDialogs().Queue({DialogPress(IDC_ASN_DELETE)});
    Run(Cmd(ATTR_AUTOSOUNDS), {DialogPress(IDOK)});
    EXPECT_EQ(RecordOf(2, ATTR_SOUNDS_USED), Attr(ATTR_SOUNDS_USED, I16s({2, -1, 6})));
    EXPECT_EQ(RecordOf(2, ATTR_AUTOSOUNDS), Attr(ATTR_AUTOSOUNDS, Cat({I16s({1}), entry(2)})));
    const Block one = World();

    Run(Cmd(ATTR_AUTOSOUNDS), {DialogPress(IDC_ASN_DELETE)});
    EXPECT_TRUE(RecordOf(2, ATTR_SOUNDS_USED).empty());
    EXPECT_TRUE(RecordOf(2, ATTR_AUTOSOUNDS).empty());
    Undo();
    Undo();
    EXPECT_EQ(World(), one);
    Undo();
    Undo();
    EXPECT_EQ(World(), original);
}
