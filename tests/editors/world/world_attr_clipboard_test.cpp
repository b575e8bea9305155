// The attribute clipboard through the world editor's commands, with the
// pick lists answered as a user answers them: records of every kind copied
// from one object and pasted onto one and onto many objects give hand-built
// records; a cut program takes its two name records along; Add replaces a
// record of the same type; a paste the object has no room for changes no
// byte of the world; Undo gives back the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_attr_clipboard.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/field_utils.h"
#include "engine/shape/name_table.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
const Bytes kEnd = {0xFF, 0xFF};

// A name record {0, 38, number, name}.
Bytes NameRecord(int number, const char* name) {
    Bytes r(kObjectNameRecordSize, 0);
    StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
    StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
    std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
    return r;
}
// A program's name record of `kind` with a few payload bytes.
Bytes ProgramNames(int kind, std::initializer_list<int> payload) { return Cat({I16s({kind, int(4 + 2 * payload.size())}), I16s(payload)}); }

const Bytes kText = Attr(ATTR_TEXT, {'H', 'i', 0, 0});
const Bytes kProgram = Attr(ATTR_PROGRAM, {1, 2, 3, 4, 5, 6});
const Bytes kTurn = Rotations(0x1000, 0x2000, 0x3000, {5, 6, 7});
const Bytes kVariables = ProgramNames(NAME_KIND_PROGRAM_VARIABLES, {21, 22, 23});
const Bytes kSymbols = ProgramNames(NAME_KIND_PROGRAM_SYMBOLS, {31, 32});
constexpr uint32_t kFlagsA = 0x11 | FLAGA_HAS_ROTATIONS;
constexpr uint32_t kFlagsB = 0x2200;

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
// The object's records after its header, as bytes.
Bytes Records(int n) {
    const uint8_t* h = H(n);
    const int32_t run = LoadU16(h, OBJ_RUN_LENGTH);
    return Bytes(h + OBJ_HEADER_SIZE, h + run - 2);
}
Bytes NameOf(int n, int kind) {
    const uint8_t* r = FindObjectRecord(uint32_t(n), uint32_t(kind));
    return r ? Bytes(r, r + LoadU16(r, T_NAMERECORD::kLength)) : Bytes{};
}
std::vector<int32_t> Xyz(int n, int32_t at) {
    return {LoadI32(H(n), size_t(at)), LoadI32(H(n), size_t(at + 4)), LoadI32(H(n), size_t(at + 8))};
}

struct AttrClipboard : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        RegisterPickDialogs();
        gTimingDeviceStatus->milliseconds = 1000;
        BuildWorld({});
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        gEditorClipboardKind = kClipboardKindNone;
        gPasteSelectionCount = 0;
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // Root 0 holds 1 "Box" (size 100, shape 0, flags kFlagsA/kFlagsB, a
    // turn, a text and a program with its two name records), 2 "Lamp" and
    // 3 "Cup" (bare boxes); `bulk` is a further record of object 3.
    static void BuildWorld(const Bytes& bulk) {
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        Obj box{1, {1000, 0, 1000}, {100, 100, 100}, 0, {kTurn, kText, kProgram}, {}, kFlagsA};
        Obj cup{3, {9000, 0, 9000}, {300, 300, 300}, -1};
        if (!bulk.empty()) cup.attrs.push_back(bulk);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {}, {box, Obj{2, {5000, 0, 5000}, {200, 200, 200}, -1}, cup}});
        StoreU32(H(1), OBJ_FLAGS_B, kFlagsB);
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
        const Bytes list = Cat({kEnd, NameRecord(1, "Box"), kVariables, kSymbols, kEnd, NameRecord(2, "Lamp"), kEnd,
                                NameRecord(3, "Cup"), kEnd, kEnd});
        const int32_t at = gWorldBlockUsed;
        ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
        gWorldRecordList = gWorldBlock + at;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ResetUndoJournal();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Run(int16_t object, uint32_t code) {
        SetCurrentObject(object);
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    static void ChooseAll() { HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)}); }
    // Rows of the list, sorted by name as the list shows them.
    static void Choose(std::initializer_list<int32_t> rows) {
        std::vector<T_DIALOGACTION> script;
        for (int32_t r : rows) script.push_back(DialogSelect(IDC_PICKMULTI_LIST, r));
        script.push_back(DialogPress(IDOK));
        HeadlessDialogs().Queue(script);
    }
    static const uint8_t* Clip() { return static_cast<const uint8_t*>(gEditorClipboard); }
};

// Copy of every kind from Box (flags, header, turn, text, program with its
// names), then Paste of all onto Lamp: Lamp takes Box's flags, size and shape
// but keeps its number, place and position; each record goes in right after
// the header (so they stand in the reverse order); the program's names join
// Lamp's group with their own kinds. One Undo gives back every byte.
TEST_F(AttrClipboard, EveryKindCopiedAndPastedOntoOneObject) {
    ChooseAll();
    Run(1, WORLDCMD_COPY_ATTRIBUTES);
    ASSERT_EQ(gEditorClipboardKind, kClipboardKindAttributes);
    // Flags record, header, turn, text, program, its symbols and variables, end.
    // (The run keeps some bits of flags B of its own: the word as Box has it.)
    const uint32_t boxFlagsB = LoadU32(H(1), OBJ_FLAGS_B);
    const Bytes flags = Cat({I16s({0x4000, 12}), I32s({int32_t(kFlagsA), int32_t(boxFlagsB)})});
    const Bytes boxHeader(H(1), H(1) + OBJ_HEADER_SIZE);
    Bytes symbols = kSymbols, variables = kVariables;
    StoreU16(symbols.data(), 0, 0x8000);
    StoreU16(variables.data(), 0, 0x8001);
    const Bytes expected = Cat({Bytes{1}, flags, boxHeader, kTurn, kText, kProgram, symbols, variables, kEnd});
    EXPECT_EQ(Bytes(Clip(), Clip() + expected.size()), expected);

    const Block before = World();
    Bytes lampHeader(H(2), H(2) + OBJ_HEADER_SIZE);
    ChooseAll();
    Run(2, WORLDCMD_PASTE_ATTRIBUTES);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(Records(2), Cat({kProgram, kText, kTurn}));
    EXPECT_EQ(Xyz(2, OBJ_SIZE), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(Xyz(2, OBJ_POSITION), (std::vector<int32_t>{5000, 0, 5000}));
    EXPECT_EQ(LoadI16(H(2), OBJ_NUMBER), 2);
    EXPECT_EQ(LoadI16(H(2), OBJ_SHAPE), 0);
    EXPECT_EQ(LoadU32(H(2), OBJ_FLAGS_A), kFlagsA);
    EXPECT_EQ(LoadU32(H(2), OBJ_FLAGS_B), boxFlagsB);
    EXPECT_EQ(NameOf(2, NAME_KIND_PROGRAM_VARIABLES), kVariables);
    EXPECT_EQ(NameOf(2, NAME_KIND_PROGRAM_SYMBOLS), kSymbols);
    EXPECT_EQ(Clip()[ATTRCLIP_FLAG], 0);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// Paste to Multiple Objects: the turn alone onto Cup and Lamp (rows 0 and 2
// of "Box, Cup, Lamp"); each object is its own undo step; the last stays current.
TEST_F(AttrClipboard, PasteOntoManyObjects) {
    ChooseAll();
    Run(1, WORLDCMD_COPY_ATTRIBUTES);
    const Block before = World();
    // The clipboard's list: Flags, Has Program, Has Rotations, Has Text, Standard Attributes.
    Choose({2});
    Choose({1, 2});
    Run(1, WORLDCMD_PASTE_TO_MULTIPLE);
    EXPECT_EQ(Records(2), kTurn);
    EXPECT_EQ(Records(3), kTurn);
    EXPECT_TRUE(LoadU32(H(3), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS);
    EXPECT_EQ(gCurrentObject, 3);
    EXPECT_EQ(gPasteSelectionCount, 1);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(Records(2), kTurn);
    EXPECT_EQ(Records(3), Bytes{});
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
    // Paste Again replays the selection on the current object.
    Run(1, WORLDCMD_PASTE_ATTRIBUTES_AGAIN);
    EXPECT_EQ(Records(1), Cat({kTurn, kText, kProgram}));
}

// Cut of the program takes it and both of its name records out of Box; a
// paste onto Cup gives Cup the program and the names with their own kinds.
// Undo of the cut gives Box back byte for byte.
TEST_F(AttrClipboard, ACutProgramTakesItsNamesAlong) {
    const Block before = World();
    // Box's list after its header: Has Program, Has Rotations, Has Text.
    Choose({0});
    Run(1, WORLDCMD_CUT_ATTRIBUTES);
    EXPECT_EQ(Records(1), Cat({kTurn, kText}));
    EXPECT_EQ(NameOf(1, NAME_KIND_PROGRAM_VARIABLES), Bytes{});
    EXPECT_EQ(NameOf(1, NAME_KIND_PROGRAM_SYMBOLS), Bytes{});
    ChooseAll();
    Run(3, WORLDCMD_PASTE_ATTRIBUTES);
    EXPECT_EQ(Records(3), kProgram);
    EXPECT_EQ(NameOf(3, NAME_KIND_PROGRAM_VARIABLES), kVariables);
    EXPECT_EQ(NameOf(3, NAME_KIND_PROGRAM_SYMBOLS), kSymbols);
    UndoLastStep(UNDO_GROUP_WORLD);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// Add of a type the clipboard holds replaces it: one turn record, Lamp's.
// An object with nothing but its header cannot be cut from.
TEST_F(AttrClipboard, AddReplacesTheRecordOfItsType) {
    Choose({2});  // Flags, Has Program, Has Rotations, ...
    Run(1, WORLDCMD_ADD_ATTRIBUTES);
    SetCurrentObject(1);
    EXPECT_EQ(Bytes(Clip() + 1, Clip() + 1 + kTurn.size() + 2), Cat({kTurn, kEnd}));
    // Lamp gets a turn of its own through the clipboard, then Add takes it.
    const Bytes lampTurn = Rotations(0x0100, 0, 0, {1, 1, 1});
    InsertAttribute(2, lampTurn);
    Choose({1});  // Flags, Has Rotations, Standard Attributes
    Run(2, WORLDCMD_ADD_ATTRIBUTES);
    EXPECT_EQ(Bytes(Clip() + 1, Clip() + 1 + lampTurn.size() + 2), Cat({lampTurn, kEnd}));
    HeadlessClearAlerts();
    Run(3, WORLDCMD_CUT_ATTRIBUTES);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_HEADER_CANNOT_BE_CUT));
}

// Cup already holds 60000 bytes of records: Box's program does not fit
// into an object's 65535 bytes, so the paste says so and no byte changes.
TEST_F(AttrClipboard, APasteThatDoesNotFitChangesNothing) {
    ExitWorldEditor();
    BuildWorld(Attr(ATTR_TEXT, Bytes(60000, 'x')));
    ASSERT_EQ(EnterWorldEditor(), 0);
    const Bytes big = Attr(20, Bytes(8000, 7));
    InsertAttribute(1, big);
    Choose({1});  // Flags, Has Collision Cuboids, ...
    Run(1, WORLDCMD_COPY_ATTRIBUTES);
    const Block before = World();
    HeadlessClearAlerts();
    ChooseAll();
    Run(3, WORLDCMD_PASTE_ATTRIBUTES);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_ATTRIBUTE_TOO_LONG));
    EXPECT_EQ(World(), before);
    // An empty clipboard is said to be so.
    gEditorClipboardKind = kClipboardKindNone;
    HeadlessClearAlerts();
    Run(3, WORLDCMD_PASTE_ATTRIBUTES_AGAIN);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_CLIPBOARD_EMPTY));
}

}  // namespace
