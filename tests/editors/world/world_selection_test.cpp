// Choosing, naming and deleting objects in the world editor, driven through
// the command dispatcher on a world the test builds: navigation by keys,
// selection at the pointer, rename through the name dialog, delete with its
// subtree; each change undone and redone byte for byte, and kept by a save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_clock.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/object_name_dialog.h"
#include "testkit/large_world.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;

// A name record {0, 38, number, name}.
Bytes NameRecord(int number, const char* name) {
    Bytes r(kObjectNameRecordSize, 0);
    StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
    StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
    std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
    return r;
}
const Bytes kEnd = {0xFF, 0xFF};

struct Selection : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        BuildWorld(true);
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }

    // Root 0 holds 1 (which holds 3 "Knob" and 5), 2 "Lamp" and 4. With
    // `names`, the record list: no world-level records, then the groups of 2
    // and 3. The chunk header is the built-in world's.
    static void BuildWorld(bool names) {
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        const int16_t shape = 0;
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, shape, {},
                           {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, shape}, Obj{5, {2000, 500, 500}, {1000, 1000, 1000}, shape}}},
                       Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, shape}, Obj{4, {12000, 0, 2000}, {2000, 2000, 2000}, shape}}});
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
        gWorldRecordList = nullptr;
        if (names) {
            const Bytes list = Cat({kEnd, NameRecord(2, "Lamp"), kEnd, NameRecord(3, "Knob"), kEnd, kEnd});
            const int32_t at = gWorldBlockUsed;
            ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
            gWorldRecordList = gWorldBlock + at;
            StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        }
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ResetUndoJournal();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Block List() { return {gWorldRecordList, gWorldBlock + gWorldBlockUsed}; }
    static void Select(int16_t n) {
        SetCurrentObject(n);
        ASSERT_EQ(gCurrentObject, n);
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    // Undo gives `before` back, redo gives `after`.
    static void ExpectUndoRedo(const Block& before, const Block& after) {
        Run(COMMONCMD_UNDO);
        EXPECT_EQ(World(), before);
        EXPECT_NE(std::string(gEditorPromptText).find("undone"), std::string::npos) << gEditorPromptText;
        Run(WORLDCMD_REDO);
        EXPECT_EQ(World(), after);
    }
    static std::string NameOf(int16_t n) {
        const uint8_t* r = FindObjectNameRecord(n);
        return r ? std::string(reinterpret_cast<const char*>(r + OBJNAMEREC_NAME)) : "(none)";
    }
};

// Child, Parent, Next and Previous Sibling walk the tree; where there is no
// object to go to nothing changes and nothing is said.
TEST_F(Selection, NavigationByKeys) {
    const struct {
        int16_t from;
        uint32_t code;
        int16_t to;
    } cases[] = {
        {1, WORLDCMD_CHILD, 3},          {3, WORLDCMD_NEXT_SIBLING, 5},  {5, WORLDCMD_PREVIOUS_SIBLING, 3},
        {3, WORLDCMD_PARENT, 1},         {1, WORLDCMD_NEXT_SIBLING, 2},  {4, WORLDCMD_PREVIOUS_SIBLING, 2},
        {1, WORLDCMD_PARENT, 0},         {0, WORLDCMD_CHILD, 1},
        // Nowhere to go.
        {3, WORLDCMD_PREVIOUS_SIBLING, 3}, {3, WORLDCMD_CHILD, 3}, {4, WORLDCMD_NEXT_SIBLING, 4}, {0, WORLDCMD_PARENT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << std::hex << c.code);
        Select(c.from);
        Run(c.code);
        EXPECT_EQ(gCurrentObject, c.to);
        EXPECT_EQ(gSelectedObject, c.to > 0 ? GetObjectHeader(uint32_t(c.to)) : nullptr);
        EXPECT_TRUE(HeadlessAlerts().empty());
    }
    // Without a current object each says so.
    SetCurrentObject(-1);
    for (uint32_t code : {WORLDCMD_CHILD, WORLDCMD_PARENT, WORLDCMD_NEXT_SIBLING, WORLDCMD_PREVIOUS_SIBLING}) Run(code);
    ASSERT_EQ(HeadlessAlerts().size(), 4u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "There is no current object. Select an object first.");
}

// Renaming a named object rewrites its record in place; undo and redo give
// the bytes of before and after; a save keeps the new name.
// The chosen object is the world's: the engine started again in the same
// program (a second session) enters the editor with nothing chosen.
TEST_F(Selection, ASecondRunBeginsWithNothingChosen) {
    SetCurrentObject(2);
    ASSERT_NE(gSelectedObject, nullptr);
    ExitWorldEditor();
    RunExitRoutines();
    EXPECT_EQ(gSelectedObject, nullptr);
    // The status line names nothing of the freed world.
    for (int32_t slot : {WMENU_OBJECT_NAME, WMENU_SHAPE_NAME, WMENU_PROMPT}) EXPECT_EQ(LoadU32(gWorldMenuBlock, slot), 0u) << slot;
    EXPECT_NE(gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_NO_OBJECT, 0);
    ASSERT_EQ(InitEngine(nullptr), 0);
    BuildWorld(true);
    ASSERT_EQ(EnterWorldEditor(), 0);
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(gSelectedObject, nullptr);
}

TEST_F(Selection, RenameANamedObject) {
    Select(2);
    const Block before = World();
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Desk"), DialogPress(IDOK)});
    Run(WORLDCMD_RENAME);
    EXPECT_EQ(NameOf(2), "Desk");
    EXPECT_EQ(List(), Cat({kEnd, NameRecord(2, "Desk"), kEnd, NameRecord(3, "Knob"), kEnd, kEnd}));
    EXPECT_EQ(World().size(), before.size());
    const Block after = World();
    ExpectUndoRedo(before, after);

    TempDir dir;
    const std::string path = dir.file("NAMED.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_OPEN);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(FindObjectByName("Desk"), 2);
    EXPECT_EQ(FindObjectByName("Lamp"), -1);
    EXPECT_EQ(FindObjectByName("Knob"), 3);
}

// An unnamed object gets its group before every other group; a name in use
// is refused and the dialog asks again; a name of 32 characters keeps 31.
TEST_F(Selection, RenameAnUnnamedObjectRefusingANameInUse) {
    Select(4);
    const Block before = World();
    const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Knob"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({});  // the alert that refuses it
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, name32), DialogPress(IDOK)});
    Run(WORLDCMD_RENAME);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("already has this name"), std::string::npos);
    EXPECT_EQ(NameOf(4), name32.substr(0, 31));
    EXPECT_EQ(List(), Cat({kEnd, NameRecord(4, name32.substr(0, 31).c_str()), kEnd, NameRecord(2, "Lamp"), kEnd,
                           NameRecord(3, "Knob"), kEnd, kEnd}));
    EXPECT_EQ(World().size(), before.size() + 40);
    const Block after = World();
    ExpectUndoRedo(before, after);
}

// Cancel, and a name left as it was, change nothing and record no step.
TEST_F(Selection, RenameCancelledOrUnchangedChangesNothing) {
    Select(2);
    const Block before = World();
    uint8_t* top = gUndoJournalTop;
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Desk"), DialogEscape()});
    Run(WORLDCMD_RENAME);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(WORLDCMD_RENAME);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(gUndoJournalTop, top);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// A world without a record list gets an empty one at its end, then the group.
TEST_F(Selection, RenameInAWorldWithoutNames) {
    ExitWorldEditor();
    BuildWorld(false);
    ASSERT_EQ(EnterWorldEditor(), 0);
    Select(5);
    const int32_t used = gWorldBlockUsed;
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Hinge"), DialogPress(IDOK)});
    Run(WORLDCMD_RENAME);
    ASSERT_NE(gWorldRecordList, nullptr);
    EXPECT_EQ(gWorldRecordList, gWorldBlock + used);
    EXPECT_EQ(LoadI32(gWorldBlock, CHUNK_TABLE_OFFSET), used);
    EXPECT_EQ(List(), Cat({kEnd, NameRecord(5, "Hinge"), kEnd, kEnd}));
    EXPECT_EQ(FindObjectByName("Hinge"), 5);
}

// Delete asks before it takes more than one object, removes the subtree
// with its names, says how many went, and is one undo step. After undoing a
// delete the journal offers no redo.
TEST_F(Selection, DeleteASubtree) {
    Select(1);
    const Block before = World();
    const int32_t records = 3 * (OBJ_HEADER_SIZE + 2) + 40;  // objects 1, 3, 5 and the group of 3
    HeadlessQueueAlertAnswer(RESULT_OK);
    Run(WORLDCMD_DELETE);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Delete 3 objects (the object and everything it holds)?");
    for (uint32_t n : {1u, 3u, 5u}) EXPECT_EQ(GetObjectHeader(n), nullptr) << n;
    for (uint32_t n : {2u, 4u}) EXPECT_NE(GetObjectHeader(n), nullptr) << n;
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(World().size(), before.size() - size_t(records));
    EXPECT_EQ(List(), Cat({kEnd, NameRecord(2, "Lamp"), kEnd, kEnd}));
    EXPECT_STREQ(gEditorPromptText, "3 objects deleted.");
    const Block after = World();
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(NameOf(3), "Knob");
    Run(WORLDCMD_REDO);
    EXPECT_EQ(World(), before);

    // Saved after the delete, the world opens without the subtree.
    Select(1);
    HeadlessQueueAlertAnswer(RESULT_OK);
    Run(WORLDCMD_DELETE);
    EXPECT_EQ(World(), after);
    TempDir dir;
    const std::string path = dir.file("CUT.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_OPEN);
    EXPECT_EQ(GetObjectHeader(1), nullptr);
    EXPECT_EQ(FindObjectByName("Knob"), -1);
    EXPECT_EQ(FindObjectByName("Lamp"), 2);
}

// The refusals: no current object, the root, a cancelled question; one
// object goes without a question.
TEST_F(Selection, DeleteRefusalsAndASingleObject) {
    const Block before = World();
    SetCurrentObject(-1);
    Run(WORLDCMD_DELETE);
    Select(0);
    Run(WORLDCMD_DELETE);
    Select(1);
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    Run(WORLDCMD_DELETE);
    ASSERT_EQ(HeadlessAlerts().size(), 3u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "There is no current object. Select an object first.");
    EXPECT_EQ(HeadlessAlerts()[1].text, "The world itself cannot be deleted.");
    EXPECT_EQ(World(), before);
    EXPECT_EQ(gCurrentObject, 1);
    HeadlessClearAlerts();
    Select(4);
    Run(WORLDCMD_DELETE);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(GetObjectHeader(4), nullptr);
    EXPECT_STREQ(gEditorPromptText, "1 object deleted.");
    Run(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
}

// The records of the newest undo step (up to its separator).
int32_t RecordsOfNewestStep() {
    int32_t n = 0;
    for (const uint8_t* p = gUndoJournalTop; *p != UNDO_GROUP_SEPARATOR && *p != UNDO_GROUP_END; ++n)
        p += UNDOREC_HEADER_SIZE + LoadI32(p, UNDOREC_LENGTH);
    return n;
}

// In a world of 10,000 named objects, a subtree of 1,000 whose names lie
// scattered among the others' goes as one step of a few records (one for its
// objects, one for its names, the unlinked words and the step header), not
// several per object; Undo gives the world back byte for byte, and so does a
// second delete and undo after a save and reopen.
TEST_F(Selection, DeleteAndUndoInALargeWorld) {
    constexpr int32_t kJournal = 4 << 20;
    FreeMemory(gUndoBuffer);
    gUndoBufferSize = kJournal;
    gUndoBuffer = static_cast<uint8_t*>(AllocMemory(kJournal));
    const LargeWorld large = MakeLargeWorld(10000, 1000, true);
    // Room to grow in place: a block that moved would renew every run-time
    // parent reference in it.
    LoadLargeWorld(large, 1 << 20);
    ResetUndoJournal();
    const Block before = World();
    Select(large.top);
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    ASSERT_EQ(CountSubtreeObjects(GetObjectHeader(uint32_t(large.top))), 1000);
    EXPECT_EQ(gSubtreeNameBytes, 1000 * (kObjectNameRecordSize + 2));
    HeadlessQueueAlertAnswer(RESULT_OK);
    Run(WORLDCMD_DELETE);
    EXPECT_STREQ(gEditorPromptText, "1000 objects deleted.");
    EXPECT_EQ(World().size(), before.size() - 1000 * size_t(OBJ_HEADER_SIZE + 2 + kObjectNameRecordSize + 2));
    EXPECT_EQ(GetObjectHeader(uint32_t(large.top)), nullptr);
    EXPECT_LE(RecordsOfNewestStep(), 5);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    Run(COMMONCMD_UNDO);
    EXPECT_TRUE(World() == before);
    EXPECT_NE(GetObjectHeader(uint32_t(large.top)), nullptr);

    TempDir dir;
    const std::string path = dir.file("LARGE.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_OPEN);
    const Block reopened = World();
    Select(large.top);
    HeadlessQueueAlertAnswer(RESULT_OK);
    Run(WORLDCMD_DELETE);
    EXPECT_EQ(GetObjectHeader(uint32_t(large.top)), nullptr);
    Run(COMMONCMD_UNDO);
    EXPECT_TRUE(World() == reopened);
}

// A script's delete shows nothing, records nothing and leaves the count on
// the value stack (0 for the root).
TEST_F(Selection, ScriptDeletePushesItsCount) {
    uint8_t* top = gUndoJournalTop;
    gKplObjectCall = 1;
    gKplStackDepth = 0;
    Select(1);
    WorldCmd_Delete();
    Select(0);
    WorldCmd_Delete();
    gKplObjectCall = 0;
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gUndoJournalTop, top);
    EXPECT_EQ(GetObjectHeader(5), nullptr);
    ASSERT_EQ(gKplStackDepth, 2);
    EXPECT_EQ(PopKplValue(0), 0);
    EXPECT_EQ(PopKplValue(0), 3);
}

// The main button over an object selects it; with the button up, or over
// nothing, the selection stays.
TEST_F(Selection, SelectAtThePointer) {
    RedrawWorldView();
    // Finds a screen point over object 2 in the frame just drawn.
    int16_t px = -1, py = -1;
    for (int16_t y = 0; y < 480 && px < 0; y += 2)
        for (int16_t x = 0; x < 640 && px < 0; x += 2) {
            T_PICKRESULT r{};
            if (PickAtPoint(x, y, &r, kPickSkipNone)->object == 2) px = x, py = y;
        }
    ASSERT_GE(px, 0) << "object 2 is not in view";
    Select(4);
    gMouseState->x = px;
    gMouseState->y = py;
    gMouseState->buttons = 0;
    gPointerPickCached = 0;
    Run(WORLDCMD_SELECT_AT_POINTER);
    EXPECT_EQ(gCurrentObject, 4);
    gMouseState->buttons = 1;
    // The command waits for the button to come up.
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    Run(WORLDCMD_SELECT_AT_POINTER);
    EXPECT_EQ(gCurrentObject, 2);
    EXPECT_EQ(gSelectedObject, GetObjectHeader(2));
    EXPECT_EQ(gCommandObjectRecord, GetObjectHeader(2));
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
}

// Play switches moving and running on and off together; the decompile
// options set byte 19 and the option bit.
TEST_F(Selection, PlayAndDecompileOptions) {
    uint8_t* s = gCnfgSettings;
    ASSERT_NE(s, nullptr);
    s[SETTINGS_PLAY_OPTIONS] = 0x08;
    Run(WORLDCMD_PLAY);
    EXPECT_EQ(s[SETTINGS_PLAY_OPTIONS], 0x8B);
    EXPECT_NE(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_PLAY, 0);
    s[SETTINGS_PLAY_OPTIONS] = 0x93;
    Run(WORLDCMD_PLAY);
    EXPECT_EQ(s[SETTINGS_PLAY_OPTIONS], 0x10);
    EXPECT_EQ(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_PLAY, 0);
    Run(WORLDCMD_DECOMPILE_OBJECT_NUMBERS);
    EXPECT_EQ(s[SETTINGS_OBJECT_NUMBERS], 1);
    EXPECT_NE(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_OBJECT_NUMBERS, 0);
    Run(WORLDCMD_DECOMPILE_OBJECT_NAMES);
    EXPECT_EQ(s[SETTINGS_OBJECT_NUMBERS], 0);
    EXPECT_EQ(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_OBJECT_NUMBERS, 0);
}

// The name list lists every named object in record order; with a display
// filter in force only the filter's objects, in its order.
TEST_F(Selection, NameListFollowsTheDisplayFilter) {
    auto names = [] {
        std::string out;
        for (const T_PICKENTRY& e : BuildObjectNameList())
            out += e.text ? std::string(e.text) + "=" + std::to_string(e.value) + " " : "|";
        return out;
    };
    EXPECT_EQ(names(), "Lamp=2 Knob=3 |");
    Select(1);
    Run(WORLDCMD_SHOW_SELECTED_OBJECTS);
    ASSERT_NE(gDisplayFilterList, nullptr);
    EXPECT_EQ(names(), "Knob=3 |");
    Run(WORLDCMD_SHOW_ALL_OBJECTS);
}

}  // namespace
