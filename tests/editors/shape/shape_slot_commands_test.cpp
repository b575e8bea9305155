// The shape editor's slot commands on chunks the test builds: Create,
// Duplicate, Rename and Delete as a user gives them (the command, the name
// dialog answered by script), the chunk bytes worked out by hand, undo and
// redo byte for byte, and the shape checker accepting every chunk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/common/common_commands.h"
#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_slot_commands.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/run/beholder.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shape_name_dialog.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

constexpr uint32_t kCreate = 0x4D00901A, kDuplicate = 0x4D00904A, kRename = 0x4D009017,
                   kNext = 0x4D009014;

Bytes Shape(int x) { return Cat({Section(0, I16s({1, 1, 0, x, 0, 0})), Section(6, I32s({1000, 1000, 1000}))}); }
Bytes Name(const std::string& text) {
    Bytes field(32, 0);
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

// The chunk the fixture builds for `shapes` (each stored as given, then its
// end mark), with `front` name groups before the shapes' own groups.
Bytes Chunk(const std::vector<std::pair<std::string, Bytes>>& shapes, const Bytes& front = {}) {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    for (const auto& [name, shape] : shapes) chunk = Cat({chunk, shape, I16s({-1})});
    chunk = Cat({chunk, I16s({-1})});
    const int32_t table = int32_t(chunk.size());
    chunk = Cat({chunk, I16s({-1}), front});
    for (size_t n = 0; n < shapes.size(); ++n) chunk = Cat({chunk, I16s({1, 38, int(n)}), Name(shapes[n].first), I16s({-1})});
    chunk = Cat({chunk, I16s({-1})});
    StoreI32(chunk.data(), 240, table);
    return chunk;
}
Bytes Group(int slot, const std::string& name) { return Cat({I16s({1, 38, slot}), Name(name), I16s({-1})}); }

void ExpectSoundChunk() {
    std::string why;
    EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
}

struct Slots : ShapeEditor {
    // The name dialog's answers: each a text typed then OK ("" for Cancel),
    // with an OK for the alert that refuses each answer but the last.
    static void Answer(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty() && i + 1 == names.size()) {
                HeadlessDialogs().Queue({DialogEscape()});
                continue;
            }
            HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_NAME, names[i]), DialogPress(IDOK)});
            if (i + 1 < names.size()) HeadlessDialogs().Queue({DialogPress(IDOK)});
        }
    }
    static std::vector<std::string> AlertTexts() {
        std::vector<std::string> out;
        for (const HeadlessAlert& a : HeadlessAlerts()) out.push_back(a.text);
        return out;
    }
    static std::string StoredName(int slot) {
        const uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(slot), NAME_KIND_SHAPE);
        return rec ? std::string(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName)) : "(none)";
    }
    void SetUp() override { HeadlessDialogs().ClearRuns(); }
};

// Rename refuses an empty name (2575) and another slot's name (2576), asking
// again each time; the accepted name is the shape's from the next commit on.
// The shape's own name is accepted. Undo gives the old name back.
TEST_F(Slots, RenameRefusesEmptyAndTakenNames) {
    StartOn({{"b", Shape(1)}, {"A", Shape(2)}}, 1);
    ResetUndoJournal();
    Answer({"", "b", "Cone"});
    Command(kRename);
    EXPECT_STREQ(gShapeEditName, "Cone");
    EXPECT_EQ(AlertTexts(), (std::vector<std::string>{Msg(MSG_SHAPE_NAME_EMPTY), Msg(MSG_SHAPE_NAME_TAKEN)}));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 5u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_SHAPE_NAME);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_STREQ(gShapeEditName, "A");
    RedoLastStep(UNDO_GROUP_SHAPE);
    Command(kNext);  // the commit names the slot
    EXPECT_EQ(StoredName(1), "Cone");
    EXPECT_EQ(StoredName(0), "b");
    ExpectSoundChunk();

    HeadlessClearAlerts();
    Answer({"b"});  // shape 0's own name, unchanged
    Command(kRename);
    EXPECT_STREQ(gShapeEditName, "b");
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Create puts the template after the last shape as shape 1, its name group
// ("__EMPTY" until the commit) first among the groups, and the object takes
// it; undo gives chunk and buffer back.
TEST_F(Slots, CreateAddsASlotAfterTheLast) {
    StartOn({{"Wedge", Shape(5)}}, 0);
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    ASSERT_EQ(ChunkBytes(), Chunk({{"Wedge", Shape(5)}}));
    Answer({"Cone"});
    Command(kCreate);
    const Bytes after = Chunk({{"Wedge", Shape(5)}}, Group(1, "__EMPTY"));
    Bytes expected = after;
    // The template goes in front of the list end.
    const size_t listEnd = 256 + kEmptySlotShapeSize + Shape(5).size() + 2;
    expected.insert(expected.begin() + long(listEnd), gNewShapeTemplate, gNewShapeTemplate + kNewShapeTemplateSize);
    StoreI32(expected.data(), 240, LoadI32(after.data(), 240) + kNewShapeTemplateSize);
    EXPECT_EQ(ChunkBytes(), expected);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_STREQ(gShapeEditName, "Cone");
    ExpectSoundChunk();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
}

// Create takes the first slot named "__EMPTY" (its stored bytes replaced by
// the template); a cancelled name leaves chunk and buffer as before.
TEST_F(Slots, CreateReusesAFreeSlotAndCancelLeavesAll) {
    StartOn({{"Wedge", Shape(5)}, {"__EMPTY", Shape(7)}, {"Cube", Shape(9)}}, 0);
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    Answer({""});
    Command(kCreate);
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);

    Answer({"Cone"});
    Command(kCreate);
    // Slot 1's bytes replaced by the template (which brings its own end mark).
    Bytes expected = Chunk({{"Wedge", Shape(5)}, {"__EMPTY", Shape(7)}, {"Cube", Shape(9)}});
    const size_t at = 256 + kEmptySlotShapeSize + Shape(5).size() + 2;
    expected.erase(expected.begin() + long(at), expected.begin() + long(at + Shape(7).size() + 2));
    expected.insert(expected.begin() + long(at), gNewShapeTemplate, gNewShapeTemplate + kNewShapeTemplateSize);
    StoreI32(expected.data(), 240, LoadI32(expected.data(), 240) + kNewShapeTemplateSize - int(Shape(7).size()) - 2);
    EXPECT_EQ(ChunkBytes(), expected);

    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    ExpectSoundChunk();
}

// Duplicate asks with the old name, which is taken; a new name keeps the old
// shape in the buffer, and the commit writes it into the new slot.
TEST_F(Slots, DuplicateCopiesTheShapeUnderANewName) {
    StartOn({{"Wedge", Shape(5)}}, 0);
    ResetUndoJournal();
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the prefilled name
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the alert
    HeadlessDialogs().Queue({DialogEscape()});
    Command(kDuplicate);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Msg(MSG_SHAPE_NAME_TAKEN)});
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);

    const Bytes buffer = BufferBytes();
    Answer({"Wedge 2"});
    Command(kDuplicate);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_EQ(BufferBytes(), buffer);
    Command(kNext);
    EXPECT_EQ(StoredName(1), "Wedge 2");
    IndexShapeBlock();  // the index of the chunk, not of the buffer
    ASSERT_NE(gShapeRecordTable[2], nullptr);
    EXPECT_EQ(ShapeStoredLength(gShapeRecordTable[1], nullptr), ShapeStoredLength(gShapeRecordTable[2], nullptr));
    const int32_t length = ShapeStoredLength(gShapeRecordTable[1], nullptr);
    EXPECT_EQ(Bytes(gShapeRecordTable[1], gShapeRecordTable[1] + length), Bytes(gShapeRecordTable[2], gShapeRecordTable[2] + length));
    ExpectSoundChunk();
}

// A Duplicate cancelled at its name takes its step back and keeps nothing
// for redo: back in the world editor, Redo changes neither the shapes nor the
// world.
TEST_F(Slots, ACancelledDuplicateLeavesNothingToRedo) {
    StartOn({{"Wedge", Shape(5)}}, 0);
    ResetUndoJournal();
    Answer({""});
    Command(kDuplicate);
    EXPECT_EQ(ChunkBytes(), original);
    gShapeEditorExitCode = MODE_WORLD_EDITOR;
    ExitShapeEditor();
    ASSERT_EQ(EnterWorldEditor(), 0);
    const Bytes chunk = ChunkBytes();
    const Bytes worldNow(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    HeadlessClearAlerts();
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(WORLDCMD_REDO);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
    EXPECT_STREQ(gEditorPromptText, Msg(MSG_NOTHING_TO_REDO));
    EXPECT_EQ(ChunkBytes(), chunk);
    EXPECT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), worldNow);
    ExitWorldEditor();
}

// Delete frees the slot (template, "__EMPTY") and moves on to the shape whose
// name follows the deleted one's; one undo gives chunk, buffer, name and
// object back, redo the state after, byte for byte.
TEST_F(Slots, DeleteFreesTheSlotAndMovesOn) {
    StartOn({{"b", Shape(1)}, {"A", Shape(2)}, {"c", Shape(3)}}, 1);
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    Command(0x4D00901B);
    EXPECT_EQ(StoredName(1), "__EMPTY");
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
    EXPECT_STREQ(gShapeEditName, "b");
    // Slot 1 holds the committed template in place of shape A: the commit
    // drops its empty sections and gives its size the object's.
    const Bytes expected = Chunk({{"b", Shape(1)}, {"__EMPTY", Section(6, I32s({1000, 1000, 1000}))}, {"c", Shape(3)}});
    EXPECT_EQ(ChunkBytes(), expected);
    ExpectSoundChunk();
    const Bytes bufferAfter = BufferBytes();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_STREQ(gShapeEditName, "A");
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(ChunkBytes(), expected);
    EXPECT_EQ(BufferBytes(), bufferAfter);
    EXPECT_STREQ(gShapeEditName, "b");
    EXPECT_TRUE(HeadlessAlerts().empty());
    // The freed slot is left out of the order from then on.
    Command(kNext);
    EXPECT_STREQ(gShapeEditName, "c");
    Command(kNext);
    EXPECT_STREQ(gShapeEditName, "b");
}

// A step that commits a shape the user shortened: Next after deleting a point
// of A. Undo gives chunk, buffer and object back; redo the state after, byte
// for byte, with no alert; a second round does the same.
TEST_F(Slots, CommitOfAShortenedShapeIsUndoneAndRedone) {
    const Bytes two = Cat({Section(0, I16s({2, 1, 0, 4, 0, 0, 0, 6, 0, 0})), Section(6, I32s({1000, 1000, 1000}))});
    StartOn({{"b", Shape(1)}, {"A", two}, {"c", Shape(3)}}, 1);
    ResetUndoJournal();
    SelectInOrder({9});
    Command(0x4D009010);  // Delete Points
    const Bytes edited = BufferBytes();
    Command(kNext);
    const Bytes chunkAfter = ChunkBytes(), bufferAfter = BufferBytes(), worldAfter(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    ASSERT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
    ASSERT_LT(chunkAfter.size(), original.size());
    for (int round = 0; round < 2; ++round) {
        UndoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(ChunkBytes(), original);
        EXPECT_EQ(BufferBytes(), edited);
        EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
        EXPECT_STREQ(gShapeEditName, "A");
        RedoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(ChunkBytes(), chunkAfter);
        EXPECT_EQ(BufferBytes(), bufferAfter);
        EXPECT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), worldAfter);
        EXPECT_STREQ(gShapeEditName, "b");
        EXPECT_TRUE(HeadlessAlerts().empty()) << AlertTexts().front();
    }
    ExpectSoundChunk();
}

// Next Shape and Previous Shape on shapes stored without a name table (as
// an older shape file holds them; without names the order keeps shape 0):
// the commit writes the shape's name into a table it makes, and the
// editor's Undo takes the table away with the rest, the chunk byte for byte
// as it was.
TEST_F(Slots, NextAndPreviousOnShapesWithoutNamesUndoToTheChunk) {
    StartOn({{"b", Shape(1)}, {"A", Shape(2)}}, 0);
    ExitShapeEditor();
    gShapeBlockUsed = LoadI32(gShapeBlock, kShapeNameTableField);
    StoreI32(gShapeBlock, kShapeNameTableField, 0);
    IndexShapeBlock();
    ASSERT_EQ(EnterShapeEditor(), 0);
    const Bytes before = ChunkBytes();
    for (const uint32_t code : {uint32_t(SHAPECMD_NEXT_SHAPE), uint32_t(SHAPECMD_PREVIOUS_SHAPE)}) {
        SCOPED_TRACE(code == SHAPECMD_NEXT_SHAPE ? "Next" : "Previous");
        Command(code);
        ASSERT_NE(LoadI32(gShapeBlock, kShapeNameTableField), 0) << "the commit wrote the name into a table";
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
        EXPECT_EQ(ChunkBytes(), before);
        EXPECT_EQ(LoadI32(gShapeBlock, kShapeNameTableField), 0);
        ExpectSoundChunk();
    }
}

constexpr uint32_t kSelect = 0x4D009018, kPurge = 0x4D009065;

// Select by name lists the names sorted (A, b, c); the third row and OK
// take shape 2; undo gives A and its buffer back; Escape changes nothing.
TEST_F(Slots, SelectTakesTheShapeChosenFromTheList) {
    StartOn({{"b", Shape(1)}, {"A", Shape(2)}, {"c", Shape(3)}}, 1);
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 2), DialogPress(IDOK)});
    Command(kSelect);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 2);
    EXPECT_STREQ(gShapeEditName, "c");
    EXPECT_EQ(LoadI16(GetShapePointData(8, 1, nullptr), 0), 3);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_STREQ(gShapeEditName, "A");
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(ChunkBytes(), original);

    HeadlessDialogs().Queue({DialogEscape()});
    Command(kSelect);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_EQ(BufferBytes(), before);
}

// Shapes 0 to 4 with only 1 (the object under edit) and 3 (the root) in use:
// the others go with their names, 1 becomes 0 and 3 becomes 1, the objects
// follow, and the editor is on shape 0. Cancel at the question changes nothing.
TEST_F(Slots, PurgeKeepsTheUsedShapesInOrder) {
    StartOn({{"s0", Shape(10)}, {"s1", Shape(11)}, {"s2", Shape(12)}, {"s3", Shape(13)}, {"s4", Shape(14)}}, 1);
    uint8_t* root = gWorldBlock + kChunkHeaderSize;
    StoreI16(root, OBJ_SHAPE, 3);
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    Command(kPurge);
    EXPECT_EQ(ChunkBytes(), original);

    Command(kPurge);
    IndexShapeBlock();
    EXPECT_EQ(CountIndexedShapes(), 3);  // -1, 0 and 1
    EXPECT_EQ(StoredName(0), "s1");
    EXPECT_EQ(StoredName(1), "s3");
    for (int slot : {2, 3, 4}) EXPECT_EQ(StoredName(slot), "(none)") << slot;
    // Shape 1 is old shape 3, stored as it was; the name groups in their old order.
    const int32_t length = ShapeStoredLength(gShapeRecordTable[2], gShapeBlock + gShapeBlockUsed);
    EXPECT_EQ(Bytes(gShapeRecordTable[2], gShapeRecordTable[2] + length), Cat({Shape(13), I16s({-1})}));
    const int32_t table = LoadI32(gShapeBlock, 240);
    EXPECT_EQ(Bytes(gShapeBlock + table, gShapeBlock + gShapeBlockUsed),
              Cat({I16s({-1}), Group(0, "s1"), Group(1, "s3"), I16s({-1})}));
    EXPECT_EQ(LoadI16(root, OBJ_SHAPE), 1);
    EXPECT_EQ(LoadI16(gShapeOriginalObject, OBJ_SHAPE), 0);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
    EXPECT_STREQ(gShapeEditName, "s1");
    EXPECT_EQ(LoadI16(GetShapePointData(8, 1, nullptr), 0), 11);
    EXPECT_EQ(gDirtyFlags & (CHUNKBIT_WORLD | CHUNKBIT_SHAPES), uint32_t(CHUNKBIT_WORLD | CHUNKBIT_SHAPES));
    ExpectSoundChunk();
}

// A shape number past the last stored shape (the root's 9 here) lies outside
// the purge map: it marks nothing and is kept as it stands.
TEST_F(Slots, PurgeLeavesNumbersPastTheLastShapeAlone) {
    StartOn({{"s0", Shape(10)}, {"s1", Shape(11)}}, 1);
    uint8_t* root = gWorldBlock + kChunkHeaderSize;
    StoreI16(root, OBJ_SHAPE, 9);
    Command(kPurge);
    EXPECT_EQ(LoadI16(root, OBJ_SHAPE), 9);
    EXPECT_EQ(LoadI16(gShapeOriginalObject, OBJ_SHAPE), 0);
    EXPECT_EQ(StoredName(0), "s1");
    EXPECT_EQ(StoredName(1), "(none)");
    ExpectSoundChunk();
}

}  // namespace
