// The undo journal under the world editor's own commands, on a small world
// made here: a step kept for redo is forgotten once the world changed another
// way (a new step, a reopened world, a step a command took back), a layer
// edit that moves the record list ends the undo of what came before it,
// changes that come to nothing leave no step for Undo to spend itself on,
// and Edit Layers ends at once when its dialog cannot be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_remap.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/command_tables.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/remap_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/world_dialogs.h"
#include "tests/editors/world/scripted_user.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"
#include "tests/support/bridge_stand_ins.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;

constexpr uint32_t kNudgeForward = WORLDCMD_NUDGE_FIRST, kShrinkBack = WORLDCMD_NUDGE_FIRST + 13;

// A name record {0, 38, number, name}.
Bytes NameRecord(int number, const char* name) {
    Bytes r(kObjectNameRecordSize, 0);
    StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
    StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
    std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
    return r;
}
const Bytes kEnd = {0xFF, 0xFF};

// The world verifier's fault, "" when it accepts the world.
std::string Fault() {
    std::string why;
    return CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why) == 0 ? std::string() : why;
}

struct UndoJournal : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        // Root 0 holds 1 (which holds 3 "Knob" and 5), 2 "Lamp" and 4; the
        // record list holds the name groups of 2 and 3 and no layer record.
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, {},
                           {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 0}, Obj{5, {2000, 500, 500}, {1000, 1000, 1000}, 0}}},
                       Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0}, Obj{4, {12000, 0, 2000}, {2000, 2000, 2000}, 0}}});
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        const Bytes list = Cat({kEnd, NameRecord(2, "Lamp"), kEnd, NameRecord(3, "Knob"), kEnd, kEnd});
        const int32_t at = gWorldBlockUsed;
        ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
        gWorldRecordList = gWorldBlock + at;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ResetUndoJournal();
        ASSERT_EQ(EnterWorldEditor(), 0);
        ASSERT_EQ(Fault(), "");
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Select(int16_t n) {
        SetCurrentObject(n);
        ASSERT_EQ(gCurrentObject, n);
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    static void Rename(int16_t n, const char* name) {
        Select(n);
        HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, name), DialogPress(IDOK)});
        Run(WORLDCMD_RENAME);
    }
    static std::string Prompt() { return gEditorPromptText; }
};

// (a) Shrink Back on object 1, Undo, then a new step (object 3 taken out of
// 1 to the top level): Redo has nothing left, and the tree stays sound.
TEST_F(UndoJournal, RedoAfterANewStepChangesNothing) {
    Select(1);
    Run(kShrinkBack);
    Run(COMMONCMD_UNDO);
    Select(3);
    Run(WORLDCMD_TOP_LEVEL_OBJECT);
    const Block after = World();
    ASSERT_EQ(Fault(), "");
    Run(WORLDCMD_REDO);
    EXPECT_EQ(World(), after);
    EXPECT_EQ(Fault(), "");
    EXPECT_EQ(Prompt(), Msg(MSG_NOTHING_TO_REDO));
}

// Edit > Undo and Edit > Redo each say what they did, naming the step: a
// move of object 1 and a rename of 2, both undone, both redone in turn (a
// third Redo finds nothing), and the redone rename undone again.
TEST_F(UndoJournal, UndoAndRedoNameTheStepTheyTookBackOrGaveAgain) {
    const Block w0 = World();
    Select(1);
    Run(kNudgeForward);
    const Block w1 = World();
    Rename(2, "Lantern");
    const Block w2 = World();
    ASSERT_NE(w1, w0);
    ASSERT_NE(w2, w1);
    struct Press {
        uint32_t code;
        const char* prompt;
        const Block* world;
    } presses[] = {
        {COMMONCMD_UNDO, "Rename undone", &w1}, {COMMONCMD_UNDO, "Move undone", &w0},
        {WORLDCMD_REDO, "Move redone", &w1},    {WORLDCMD_REDO, "Rename redone", &w2},
        {WORLDCMD_REDO, "Nothing to redo", &w2}, {COMMONCMD_UNDO, "Rename undone", &w1},
    };
    int n = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(n++);
        Run(p.code);
        EXPECT_EQ(Prompt(), p.prompt);
        EXPECT_TRUE(World() == *p.world);
    }
    EXPECT_EQ(Fault(), "");
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// A command that was cancelled or changed nothing leaves no step: after a
// nudge, a Delete of three objects answered Cancel and a Remap Colours that
// finds nothing to remap (no colour records, nothing to add), one Undo takes
// the nudge back and a second finds nothing.
TEST_F(UndoJournal, CancelledAndEmptyCommandsLeaveNoStep) {
    const Block before = World();
    Select(1);
    Run(kNudgeForward);
    const Block nudged = World();
    ASSERT_NE(nudged, before);
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    Run(WORLDCMD_DELETE);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, FormatChecked(Msg(MSG_DELETE_CONFIRM), {3}));
    EXPECT_EQ(World(), nudged);
    std::memset(gRemapRanges, 0, sizeof gRemapRanges);
    gRemapOptions = REMAPOPT_MAP_CURRENT | REMAPOPT_MAP_LIT;
    RegisterWorldEditorDialogs();
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the options
    ScriptedUser user;
    user.On(IDD_REMAP_COLOURS, DialogPress(IDOK)).Start();
    Run(WORLDCMD_REMAP_COLOURS);
    HeadlessClearPerPump();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(World(), nudged);
    HeadlessClearAlerts();
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_NOTHING_TO_UNDO));
}

// (b) Nudge, Undo, save, reopen: the reopened world has nothing to redo.
TEST_F(UndoJournal, AReopenedWorldHasNothingToRedo) {
    Select(2);
    Run(kNudgeForward);
    Run(COMMONCMD_UNDO);
    TempDir dir;
    const std::string path = dir.file("REDO.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_OPEN);
    ASSERT_TRUE(HeadlessAlerts().empty());
    const Block reopened = World();
    Run(WORLDCMD_REDO);
    EXPECT_EQ(World(), reopened);
    EXPECT_EQ(Fault(), "");
}

// A layer edit that makes the layer record moves the record list under the
// rename recorded before it: the journal ends there, the prompt line says so,
// and Undo leaves the world as the layer edit made it.
TEST_F(UndoJournal, ALayerRecordThatGrowsEndsTheUndoOfEarlierChanges) {
    Rename(2, "Desk");
    ASSERT_EQ(FindLayerRecord(), nullptr);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(WORLDCMD_EDIT_LAYERS);
    ASSERT_NE(FindLayerRecord(), nullptr);
    EXPECT_EQ(Prompt(), Msg(MSG_LAYERS_END_UNDO));
    const Block layered = World();
    ASSERT_EQ(Fault(), "");
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), layered);
    EXPECT_EQ(Fault(), "");
    EXPECT_EQ(FindObjectByName("Desk"), 2);

    // A layer edit that keeps the length (OK with nothing changed) keeps the
    // journal: the rename after the record was made undoes as ever.
    Rename(4, "Shelf");
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(WORLDCMD_EDIT_LAYERS);
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), layered);
}

// Changes that come to nothing (Top Level Object on the root's first child,
// which is at the top level already; the Flags dialog's OK with nothing
// changed) leave no step behind: the next Undo takes back the nudge before
// them.
TEST_F(UndoJournal, ChangesThatComeToNothingLeaveNoStepToUndo) {
    const Block before = World();
    Select(2);
    Run(kNudgeForward);
    const Block nudged = World();
    ASSERT_NE(nudged, before);
    Select(1);  // the root's first child: taken to the top level, it stays where it is
    Run(WORLDCMD_TOP_LEVEL_OBJECT);
    Select(2);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(WORLDCMD_FLAGS);
    ASSERT_EQ(World(), nudged);
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(Fault(), "");
}

// A clone of an object without a name keeps the record list's end mark:
// the world passes the verifier, and Undo gives the bytes before it back.
TEST_F(UndoJournal, ACloneOfAnUnnamedObjectKeepsTheRecordListsEnd) {
    const Block before = World();
    Select(4);
    Run(WORLDCMD_CLONE);
    ASSERT_NE(World(), before);
    EXPECT_EQ(Fault(), "");
    EXPECT_EQ(Block(gWorldBlock + gWorldBlockUsed - 4, gWorldBlock + gWorldBlockUsed), Cat({kEnd, kEnd}));
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
}

// Without its dialog (no dialog class serves it and the resources hold none)
// Edit Layers says the dialog is not available and ends as Cancel: the layer
// record stays as it was.
TEST_F(UndoJournal, WithoutItsDialogEditLayersSaysSoAndEndsAtOnce) {
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(WORLDCMD_EDIT_LAYERS);  // makes the layer record
    const Block layered = World();
    HeadlessClearAlerts();
    {
        BridgeStandIns standIns;
        standIns.Register({"CEditLayersDlg", &kLayersTemplate, nullptr, nullptr});
        Run(WORLDCMD_EDIT_LAYERS);
    }
    EXPECT_EQ(World(), layered);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_UNKNOWN_DIALOGUE));
}

}  // namespace

namespace {

// The world's bytes less each object's run-time references (its parent and
// its attribute array), which follow the block where it moves.
Block Stored() {
    Block b(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    for (uint32_t n = 0; n < uint32_t(kMaxObjects); ++n) {
        const uint8_t* h = GetObjectHeader(n);
        if (!h || h < gWorldBlock || size_t(h - gWorldBlock) + OBJ_HEADER_SIZE > b.size()) continue;
        const size_t at = size_t(h - gWorldBlock);
        std::fill_n(b.begin() + ptrdiff_t(at + OBJ_PARENT), 4, uint8_t(0));
        std::fill_n(b.begin() + ptrdiff_t(at + OBJ_ATTRS), 4, uint8_t(0));
    }
    return b;
}

// An older world's Knob (3) holds a colour record of one facet in 5 bytes,
// below the least length the editor writes. Cut Object and Delete of its
// parent, Duplicate Replacement of it and a Clone of its parent are each
// undone to the byte (the copies made whole, the record as it was), and the
// world passes the verifier after each; Redo takes back what it keeps.
TEST_F(UndoJournal, CopiesAndCutsOfAnOlderShortRecordUndoToTheByte) {
    const Bytes shortRecord = {uint8_t(ATTR_CURRENT_COLOURS), 0, 5, 0, 16};
    uint8_t* knob = GetObjectHeader(3);
    ReplaceWorldBytes(knob + OBJ_HEADER_SIZE, int32_t(shortRecord.size()), 0, gWorldBlock + gWorldBlockUsed,
                      shortRecord.data());
    knob = GetObjectHeader(3);
    StoreU16(knob, OBJ_RUN_LENGTH, uint16_t(LoadU16(knob, OBJ_RUN_LENGTH) + shortRecord.size()));
    RebuildObjectTables();
    ResetUndoJournal();
    ASSERT_EQ(Fault(), "");
    const struct {
        int16_t object;
        uint32_t code;
        const char* name;
    } cases[] = {{1, WORLDCMD_CUT_OBJECT, "Cut Object"},
                 {3, WORLDCMD_DUPLICATE_REPLACEMENT, "Duplicate Replacement"},
                 {1, WORLDCMD_CLONE, "Clone"},
                 {1, WORLDCMD_DELETE, "Delete"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Block before = Stored();
        Select(c.object);
        HeadlessQueueAlertAnswer(RESULT_OK);  // Delete asks about the subtree
        Run(c.code);
        ASSERT_NE(Stored(), before);
        EXPECT_EQ(Fault(), "");
        const Block after = Stored();
        Run(COMMONCMD_UNDO);
        EXPECT_EQ(Stored(), before);
        EXPECT_EQ(Fault(), "");
        Run(WORLDCMD_REDO);
        if (Prompt() != Msg(MSG_NOTHING_TO_REDO)) {
            EXPECT_EQ(Stored(), after);
            Run(COMMONCMD_UNDO);
            EXPECT_EQ(Stored(), before);
        }
        HeadlessClearAlerts();
    }
}

// A clock that stands still: every pass of the editor comes at once.
uint32_t StillClock() { return 50000; }

// Edit > Undo picked twice quickly, as the shell hands a menu command to the
// editor's next pass (the clock standing still between them), takes two
// steps back. A repeat is swallowed only when a pointer press chose the
// command.
TEST_F(UndoJournal, UndoPickedTwiceQuicklyTakesTwoStepsBack) {
    const Block before = World();
    Select(1);
    Run(kNudgeForward);
    Select(4);
    Run(kShrinkBack);
    const Block after = World();
    ASSERT_NE(after, before);
    SetTimingClock(StillClock);
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    for (uint32_t id : {uint32_t(ID_EDIT_UNDO), uint32_t(ID_EDIT_UNDO)}) {
        ASSERT_EQ(ViewOnCmdMsg(id, true), T_VIEWROUTE::Handled);
        WorldEditorTick();
    }
    EXPECT_EQ(World(), before) << "the second Undo was lost";
    SetTimingClock(nullptr);
}

}  // namespace
