// The four colour records edited through the attribute editor as a user does
// it: the command, the question whether to make the record, the colour-list
// window played between the engine's polls. The shape lists its three facets
// in the order 3, 1, 2 and colours them 10, 20, 30 (facets 1, 2, 3), so the
// window shows 30, 10, 20 and a change of its first row lands in record byte
// 6. The buttons move colours between the record, the shape's colour section
// and the sibling record; OK stores; one undo takes the edit back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editors/shape/facet_tree.h"
#include "editors/world/world_attributes.h"
#include "editors/world/world_colour_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/resources.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "tests/support/test_support.h"
#include "tests/editors/world/three_facet_shape.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
constexpr int32_t kWorldRoom = 65536;
constexpr uint32_t Cmd(int type) { return kAttributeCommandBase + uint32_t(type); }
const T_COLOURLISTDIALOG& kCurrent = kColourListDialogs[0];
const T_COLOURLISTDIALOG& kLit = kColourListDialogs[2];


struct ColourAttributes : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;
        const Block shapeHeader(gShapeBlock, gShapeBlock + kChunkHeaderSize);
        LoadShapes({ThreeFacetShape()});
        std::memcpy(gShapeBlock, shapeHeader.data(), kChunkHeaderSize);
        StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
        IndexShapeBlock();
        // Root 0 holds 1 (with initial colours 41, 42, 43), 2 and 3 (with current
        // colours 19, 16, 20), all of shape 0.
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, {Attr(ATTR_INITIAL_COLOURS, Bytes{41, 42, 43, 0})}},
                       Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0},
                       Obj{3, {9000, 0, 9000}, {2000, 2000, 2000}, 0, {Attr(ATTR_CURRENT_COLOURS, Bytes{19, 16, 20, 0})}}}}, kWorldRoom);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        CloseColourListWindow();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block World() { return Block(gWorldBlock + kChunkHeaderSize, gWorldBlock + gWorldBlockUsed); }
    static Block RecordOf(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    }
    static Block ShapeColours() {
        const uint8_t* s = FindShapeSection(gShapeRecordIndex[0], SHAPE_SECTION_COLOURS);
        return s ? Block(s + T_SHAPESECTION::kData, s + LoadU16(s, T_SHAPESECTION::kLength)) : Block{};
    }
    // The colours the window's block holds now (during a poll).
    static Block Shown() {
        const auto* b = static_cast<const uint8_t*>(gDialogueData);
        return b ? Block(b + 4, b + LoadI16(b, 2)) : Block{};
    }
    static ScriptedModelessWindow* Window(int32_t number) { return HeadlessDialogs().Modeless(number); }
    // One step per poll of the open window: the user's actions on it.
    static void Steps(std::vector<std::function<void()>> steps) {
        for (auto& s : steps) HeadlessPostPerPump(std::move(s));
    }
    // Selects row `row`, picks `colour` in the grid.
    static void Recolour(const T_COLOURLISTDIALOG& d, int32_t row, int32_t colour) {
        Window(d.number)->Act(DialogSelect(d.list, row));
        Window(d.number)->Act(DialogPickColour(d.grid, colour));
    }
    static void Press(const T_COLOURLISTDIALOG& d, int32_t id) { Window(d.number)->Act(DialogPress(id)); }
    static void Edit(int object, int type) {
        SetCurrentObject(int16_t(object));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(Cmd(type));
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    }
};

}  // namespace

TEST_F(ColourAttributes, NewRecordStartsFromTheShapeInFacetOrderAndOkStoresIt) {
    const Block original = World();
    Block seen, rowTexts;
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // make the record
    Steps({[&] {
        seen = Shown();
        // The rows are the facets in section order: 3, 1, 2.
        ASSERT_EQ(gFacetNodes.size(), 3u);
        EXPECT_EQ(gFacetNodes[0].number, 3);
        EXPECT_EQ(gFacetNodes[2].number, 2);
        EXPECT_EQ(gFacetNodes[0].colour, 30);
        // Selecting a row shows its colour in the grid; a pick recolours the row.
        Window(kCurrent.number)->Act(DialogSelect(kCurrent.list, 1));
        EXPECT_EQ(Window(kCurrent.number)->Controls().Grid(kCurrent.grid)->SelectionStart(), 10);
        Recolour(kCurrent, 0, 77);
        Press(kCurrent, kCurrent.ok);
    }});
    Edit(2, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(seen, (Block{30, 10, 20}));
    // Facet 3 is record byte 6; the pad byte of the shape's section comes along.
    EXPECT_EQ(RecordOf(2, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, Bytes{10, 20, 77, 0}));
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Window(kCurrent.number), nullptr);

    // Cancel after a pick changes nothing.
    const Block stored = World();
    Steps({[&] {
        Recolour(kCurrent, 2, 5);
        Press(kCurrent, kCurrent.cancel);
    }});
    Edit(2, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(World(), stored);

    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), original);
}

TEST_F(ColourAttributes, TheFiveButtonsMoveColoursBetweenRecordShapeAndSibling) {
    const Block original = World();
    const Block shapeBefore = ShapeColours();
    std::vector<Block> shown;
    Block sibling, shape;
    HeadlessDialogs().Queue({DialogPress(IDOK)});                                 // make the record
    HeadlessDialogs().Queue({DialogPickColour(IDC_SELCOL_GRID, 99), DialogPress(IDOK)});  // All 1 Color
    Steps({
        [&] {
            // The new record starts from the sibling's 41, 42, 43.
            shown.push_back(Shown());
            Press(kCurrent, kCurrent.fromShape);
        },
        [&] {
            shown.push_back(Shown());
            Recolour(kCurrent, 1, 55);  // facet 1
            Press(kCurrent, kCurrent.toSibling);
        },
        [&] {
            sibling = RecordOf(1, ATTR_INITIAL_COLOURS);
            Recolour(kCurrent, 2, 66);  // facet 2
            Press(kCurrent, kCurrent.toShape);
        },
        [&] {
            shape = ShapeColours();
            Recolour(kCurrent, 0, 12);  // facet 3, then taken back from the sibling
            Press(kCurrent, kCurrent.fromSibling);
        },
        [&] {
            shown.push_back(Shown());
            Press(kCurrent, kCurrent.setAll);
        },
        [&] {
            // The picker's choice, after the window came back.
            shown.push_back(Shown());
            Press(kCurrent, kCurrent.ok);
        },
    });
    Edit(1, ATTR_CURRENT_COLOURS);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], (Block{43, 41, 42}));  // from the sibling, in facet order
    EXPECT_EQ(shown[1], (Block{30, 10, 20}));  // < Shape
    // > Initial: the sibling takes the record's colours, its own type kept.
    EXPECT_EQ(sibling, Attr(ATTR_INITIAL_COLOURS, Bytes{55, 20, 30, 0}));
    // > Shape: facet 2 is 66 now.
    EXPECT_EQ(shape, (Block{55, 66, 30, 0}));
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_SHAPES, CHUNKBIT_SHAPES);
    // < Initial: facet 3's pick is gone.
    EXPECT_EQ(shown[2], (Block{30, 55, 20}));
    EXPECT_EQ(shown[3], (Block{99, 99, 99}));
    // All 1 Color covers the pad byte too.
    EXPECT_EQ(RecordOf(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, Bytes{99, 99, 99, 99}));

    // One undo takes back the record, the sibling and the shape's colours.
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), original);
    EXPECT_EQ(ShapeColours(), shapeBefore);
}

TEST_F(ColourAttributes, LitNormalizeLowersEachColourToItsShadeRangeStart) {
    // Colours 16..19 one shade range (3, 2, 1, 0), 20 a lone colour.
    int8_t* shade = reinterpret_cast<int8_t*>(gPaletteShadeRanges);
    ASSERT_NE(shade, nullptr);
    const std::vector<int8_t> kept(shade, shade + 256);
    for (int c = 14; c <= 21; ++c) shade[c] = 0;
    for (int k = 0; k < 4; ++k) shade[16 + k] = int8_t(3 - k);
    Block shown;
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Steps({[&] { Press(kLit, kLit.toShape); },  // "&Normalize"
           [&] {
               shown = Shown();
               Press(kLit, kLit.ok);
           }});
    Edit(3, ATTR_LIT_COLOURS);
    // The lit record starts from the current colours (no initial lit record):
    // 19 -> 16, 16 stays (the first of its range), 20 stays, 0 stays.
    EXPECT_EQ(shown, (Block{20, 16, 16}));
    EXPECT_EQ(RecordOf(3, ATTR_LIT_COLOURS), Attr(ATTR_LIT_COLOURS, Bytes{16, 16, 20, 0}));
    std::copy(kept.begin(), kept.end(), shade);
}

TEST_F(ColourAttributes, AShapeWithoutFacetsGetsNoRecord) {
    // Object 2 on a shape number that has no shape.
    StoreI16(GetObjectHeader(2), OBJ_SHAPE, 5);
    const Block before = World();
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Edit(2, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(World(), before);
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_EQ(LoadI16(gWorldEditBuffer, COLOURLIST_COUNT), 0);
}
