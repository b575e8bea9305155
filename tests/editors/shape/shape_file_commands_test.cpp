// The shape editor's file commands as a user gives them: the shape file
// saved, started anew and opened again (the file read back and compared
// with the chunk byte for byte), a selection of shapes saved to a file of its
// own (its bytes worked out by hand) and merged into another set of shapes,
// and the shape file as a script grey while no script editor is there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/common/common_commands.h"
#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_file_commands.h"
#include "editors/world/world_clip_art.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "tests/editors/shape/shape_fixture.h"
#include "tests/support/test_support.h"

using namespace shapetest;

namespace {

constexpr uint32_t kOpenShapeFile = 0x4D020000, kSaveShapeFile = 0x4D020002, kNewShapeFile = 0x4D020003,
                   kLoadSelection = 0x4D020004, kSaveSelection = 0x4D020005, kMoveUp = 0x4D009004;

// One stored point at (x, 0, 0) and a triangle over corners 0, 1 and 2 (a
// shape without facets would merge onto any other facetless shape).
Bytes Shape(int x) {
    return Cat({Section(0, I16s({1, 1, 0, x, 0, 0})), Section(1, I16s({3, 0, 1, 1, 2, 2, 0})),
                Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})})), Section(6, I32s({1000, 1000, 1000}))});
}
Bytes Name(const std::string& text) {
    Bytes field(32, 0);
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

// The bytes of a chunk file's chunk, read as the program reads one.
Bytes ReadChunk(const std::string& path) {
    const int32_t size = GetChunkFileSize(path.c_str(), "SHAP", 0);
    if (size < 0) return {};
    Bytes out(size_t(size), 0);
    auto* buffer = static_cast<uint8_t*>(AllocMemory(size));
    const int32_t n = LoadChunkFile(path.c_str(), buffer, size, "SHAP", 0);
    if (n >= 0) out.assign(buffer, buffer + n);
    FreeMemory(buffer);
    return out;
}

// The shape list as a user works it: row `row` of the list (the names
// sorted) clicked, then OK; the list is "Select Object" or "Select Objects"
// as the command asks for one shape or several.
void ChooseRow(int row) {
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogSelect(IDC_PICKMULTI_LIST, row), DialogPress(IDOK)});
}

struct ShapeFiles : ShapeEditor {
    void SetUp() override {
        gMessageTable[MSG_CHOOSE_SHAPES_TO_SAVE] = "Choose the shapes to save";
        gMessageTable[MSG_SHAPE_FIRST_DEFAULT_NAME] = "Bounding cube";
        gMessageTable[MSG_SHAPE_SELECTION_NAME] = "SELECT.SHP";
        gMessageTable[MSG_SAVE_SELECTION_TITLE] = "Save Shape Selection";
        gMessageTable[MSG_LOAD_SELECTION_TITLE] = "Load Shape Selection";
        gMessageTable[MSG_SHAPE_EXPORT_HEADER] = "%s #%d v%d.%d";
        gMessageTable[MSG_NAME_NUMBER] = "[%d]";
        HeadlessClearFileDialogs();
    }
    static std::string StoredName(int slot) {
        const uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(slot), NAME_KIND_SHAPE);
        return rec ? std::string(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName)) : "(none)";
    }
    // The editor on shapes whose chunk has a shape file's header (the
    // built-in one's, with this chunk's name table), as a file holds one.
    void StartOnFile(const std::vector<std::pair<std::string, Bytes>>& shapes, int shapeNumber) {
        StartOn(shapes, shapeNumber);
        const int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
        std::memcpy(gShapeBlock, gDefaultShapeData, kShapeChunkHeader);
        StoreI32(gShapeBlock, kShapeNameTableField, table);
        StoreI32(gShapeBlock, kShapeStampField, 0);
        original = ChunkBytes();
    }
    static int EditedShape() { return LoadI16(gSelectedObject, OBJ_SHAPE); }
    // The first stored point's x under edit.
    static int EditedX() { return LoadI16(GetShapePointData(8, 1, nullptr), 0); }
};

// Save Selection with Cone alone chosen writes a shape file of the world's shape -1
// (added in front, as the user did not choose it), then Cone as shape 0 with
// its name; Load Selection in another set of shapes merges Cone as a new
// shape under its name and edits it; loading it again adds nothing (the
// shape is already there).
TEST_F(ShapeFiles, ASavedSelectionMergesIntoOtherShapes) {
    StartOnFile({{"Wedge", Shape(5)}, {"Cone", Shape(7)}, {"Ball", Shape(9)}}, 0);
    TempDir dir;
    const std::string path = dir.file("CONE.SHP");
    // The list (sorted: Ball, Cone, Wedge) opens with the shape under edit
    // (Wedge) chosen: the user takes it out and chooses Cone.
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKMULTI_LIST, 2), DialogSelect(IDC_PICKMULTI_LIST, 1), DialogPress(IDOK)});
    HeadlessQueueFileChoice(dir.file("CONE"));
    Command(kSaveSelection);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].title, "Save Shape Selection");
    EXPECT_TRUE(HeadlessFileDialogs()[0].save);
    const Bytes file = ReadChunk(path);
    ASSERT_GT(file.size(), 256u);
    // After the header: shape -1, Cone and its end mark, the list end, then
    // the name table: its leading -1, Cone's group as slot 0, the table end.
    const Bytes cone = Cat({Shape(7), I16s({-1})});
    Bytes body(gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    body = Cat({body, cone, I16s({-1}), I16s({-1}), I16s({1, 38, 0}), Name("Cone"), I16s({-1}), I16s({-1})});
    EXPECT_EQ(Bytes(file.begin() + 256, file.end()), body);
    EXPECT_EQ(LoadI32(file.data(), 240), int32_t(256 + kEmptySlotShapeSize + cone.size() + 2));
    EXPECT_EQ(LoadI32(file.data(), 236), 0);
    EXPECT_EQ(ChunkBytes(), original) << "saving a selection leaves the world's shapes alone";
}

// Load Selection of a shape file holding shape -1 and Cone (written as Save
// Selection writes one) merges Cone as a new shape under its name and edits
// it; loading it again adds nothing.
TEST_F(ShapeFiles, ALoadedSelectionMergesIntoOtherShapes) {
    TempDir dir;
    const std::string path = dir.file("CONE.SHP");
    StartOnFile({{"Wedge", Shape(5)}}, 0);
    Bytes file(gDefaultShapeData, gDefaultShapeData + kShapeChunkHeader);
    file.insert(file.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    file = Cat({file, Shape(7), I16s({-1}), I16s({-1})});
    StoreI32(file.data(), kShapeNameTableField, int32_t(file.size()));
    StoreI32(file.data(), kShapeStampField, 0);
    file = Cat({file, I16s({-1}), I16s({1, 38, 0}), Name("Cone"), I16s({-1}), I16s({-1})});
    ASSERT_EQ(SaveChunkFile(path.c_str(), file.data(), int32_t(file.size()), "SHAP", 0), int32_t(file.size()));
    ChooseRow(0);  // the file lists Cone alone
    HeadlessQueueFileChoice(path);
    Command(kLoadSelection);
    EXPECT_EQ(EditedShape(), 1);
    EXPECT_STREQ(gShapeEditName, "Cone");
    EXPECT_EQ(EditedX(), 7);
    EXPECT_EQ(StoredName(1), "Cone");
    EXPECT_NE(gDirtyFlags & CHUNKBIT_SHAPES, 0u);
    std::string why;
    EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
    const Bytes merged = ChunkBytes();

    // Loaded again: Cone is there already, nothing is added.
    ChooseRow(0);
    HeadlessQueueFileChoice(path);
    Command(kLoadSelection);
    EXPECT_EQ(ChunkBytes(), merged);
    EXPECT_EQ(EditedShape(), 1);
}

// A file that is not a shape file is refused with a message; nothing is merged.
TEST_F(ShapeFiles, LoadSelectionRefusesADamagedFile) {
    StartOn({{"Wedge", Shape(5)}}, 0);
    TempDir dir;
    const std::string path = dir.file("BAD.SHP");
    std::ofstream(path, std::ios::binary) << std::string(40, 'Z');
    HeadlessQueueFileChoice(path);
    Command(kLoadSelection);
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(EditedShape(), 0);
    EXPECT_FALSE(HeadlessAlerts().empty());
    EXPECT_NE(gShapeEditObject, nullptr);
}

// Open Shape File of a file that lacks a shape the world's objects use (a
// saved selection of one shape, a clip-art file of the object) is refused
// with a message naming the object: the shapes, the world and the shape
// under edit stay as they were.
TEST_F(ShapeFiles, OpenRefusesAFileWithoutAShapeAnObjectUses) {
    StartOnFile({{"Wedge", Shape(5)}, {"Cone", Shape(7)}, {"Ball", Shape(9)}}, 2);
    gDirtyFlags = 0;  // nothing to save first
    TempDir dir;
    const std::string selection = dir.file("ONE.SHP"), clipArt = dir.file("BALL.VCA");
    ChooseRow(1);  // Cone alone
    HeadlessQueueFileChoice(selection);
    Command(kSaveSelection);
    std::string why;
    ASSERT_EQ(SaveClipArtFile(1, clipArt.c_str(), &why), 0) << why;
    for (const std::string& path : {selection, clipArt}) {
        SCOPED_TRACE(path);
        ASSERT_GT(ReadChunk(path).size(), 256u) << "the file holds shapes";
        HeadlessClearAlerts();
        const Bytes chunk = ChunkBytes();
        const std::vector<uint8_t> worldBefore(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        HeadlessQueueFileChoice(path);
        Command(kOpenShapeFile);
        ASSERT_NE(gShapeEditObject, nullptr);
        EXPECT_EQ(ChunkBytes(), chunk);
        EXPECT_EQ(EditedShape(), 2);
        EXPECT_STREQ(gShapeEditName, "Ball");
        EXPECT_EQ(EditedX(), 9);
        EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), worldBefore);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("object 1 uses shape 2"), std::string::npos) << HeadlessAlerts()[0].text;
    }
}

// Without a script editor the shape file's script row is grey; reached
// anyway it says so and leaves the undo history alone.
TEST_F(ShapeFiles, ShapeScriptWithoutAnEditorIsGrey) {
    StartOn({{"Wedge", Shape(5)}}, 0);
    ASSERT_FALSE(ShapeScriptEditorPresent());
    EXPECT_FALSE(ShapeCommandAvailable(COMMONCMD_EDIT_WORLD_SCRIPT));
    for (uint32_t code : {kOpenShapeFile, kSaveShapeFile, kNewShapeFile, kLoadSelection, kSaveSelection,
                          uint32_t(COMMONCMD_OPEN), uint32_t(COMMONCMD_SAVE_WORLD), uint32_t(COMMONCMD_SAVE_AS),
                          uint32_t(COMMONCMD_NEW)})
        EXPECT_TRUE(ShapeCommandAvailable(code)) << std::hex << code;
    SelectInOrder({8});
    Command(kMoveUp);
    Command(COMMONCMD_EDIT_WORLD_SCRIPT);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(EditedX(), 5) << "the move before is still there to undo";
}

// Save Shape File writes the chunk with the edited buffer committed; New puts
// the built-in shapes in place and the editor on their shape 0; Open reads
// the saved file back: the chunk is the saved one byte for byte and the
// editor shows its shape 0. A cancelled open changes nothing.
TEST_F(ShapeFiles, SavedShapeFileOpensAgainAfterNew) {
    StartOnFile({{"Wedge", Shape(5)}, {"Cone", Shape(7)}}, 1);
    TempDir dir;
    const std::string path = dir.file("PARTS.SHP");
    Command(0x4D009001);  // clear the selection
    SelectInOrder({8});
    Command(kMoveUp);
    ASSERT_EQ(gShapeEditModified, 1);
    HeadlessQueueFileChoice(dir.file("PARTS"));  // the extension comes with the kind
    Command(kSaveShapeFile);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_TRUE(HeadlessFileDialogs()[0].save);
    const Bytes saved = ChunkBytes();
    ASSERT_NE(saved, original) << "the moved point went into the chunk";
    for (const auto& a : HeadlessAlerts()) ADD_FAILURE() << a.text;
    EXPECT_EQ(ReadChunk(path), saved);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_SHAPES, 0u);
    EXPECT_EQ(gShapeEditModified, 0);

    Command(kNewShapeFile);
    ASSERT_NE(gShapeEditObject, nullptr);
    EXPECT_EQ(ChunkBytes(), Bytes(gDefaultShapeData, gDefaultShapeData + gDefaultShapeLength));
    EXPECT_EQ(EditedShape(), 0);

    HeadlessQueueFileChoice(path);
    Command(kOpenShapeFile);
    ASSERT_NE(gShapeEditObject, nullptr);
    EXPECT_EQ(ChunkBytes(), saved);
    EXPECT_EQ(EditedShape(), 0);
    EXPECT_STREQ(gShapeEditName, "Wedge");
    EXPECT_EQ(EditedX(), 5);

    // Cancel in the file dialog: the chunk and the shape under edit stay.
    Command(0x4D009014);  // Next: Cone
    ASSERT_EQ(EditedShape(), 1);
    const Bytes beforeCancel = ChunkBytes();
    HeadlessQueueFileChoice("");
    Command(kOpenShapeFile);
    EXPECT_EQ(ChunkBytes(), beforeCancel);
    EXPECT_EQ(EditedShape(), 1);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

}  // namespace
