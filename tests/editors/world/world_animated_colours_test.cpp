// An object's animated colours edited cell by cell through the attribute
// editor's EDIT_W_ACL window, played between the engine's polls. The shape
// lists its three facets in the order 3, 1, 2; the record holds two cells of
// four colours, cell 1 {10, 20, 30, 0} and cell 2 {11, 21, 31, 0} for facets
// 1, 2, 3 and a pad. A colour picked for a row goes into the cell at once;
// "&Next" shows the second cell; OK stores both; Cancel keeps the record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/shape/facet_tree.h"
#include "editors/world/world_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/anim_colours_dialog.h"
#include "tests/support/test_support.h"
#include "tests/editors/world/three_facet_shape.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;

// Four colours a cell, two cells.
Bytes TwoCells(Bytes first, Bytes second) { return Attr(ATTR_ANIMATED_COLOURS, Cat({I16s({4, 2}), first, second})); }

ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_WORLD_ANIM_COLOURS); }
void Steps(std::vector<std::function<void()>> steps) {
    for (auto& s : steps) HeadlessPostPerPump(std::move(s));
}
std::string Field(int32_t id) { return Window()->Control(id)->text; }
int32_t GridColour() { return Window()->Controls().Grid(IDC_WACL_GRID)->SelectionStart(); }

struct AnimatedColours : ::testing::Test {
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
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                              {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0,
                                   {TwoCells({10, 20, 30, 0}, {11, 21, 31, 0})}}}},
                          65536);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        CloseWorldAnimColoursWindow();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block Record() {
        const uint8_t* r = GetObjectAttr(1, ATTR_ANIMATED_COLOURS);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    }
    static void Edit() {
        SetCurrentObject(1);
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(kAttributeCommandBase + ATTR_ANIMATED_COLOURS);
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    }
};

}  // namespace

// Row 0 is facet 3 (cell 1: 30); 77 picked for it; "&Next" shows cell 2 of
// 2, where row 1 (facet 1) shows 11 and takes 88; OK: both cells stored.
TEST_F(AnimatedColours, ColoursPickedCellByCellAreStoredByOk) {
    std::string cell1, cells, cell2;
    int32_t facet3 = -1, facet1InCell2 = -1;
    uint32_t answerAfterPick = 0;
    Steps({[&] {
               cell1 = Field(IDC_WACL_CELL);
               cells = Field(IDC_WACL_CELLS);
               Window()->Act(DialogSelect(IDC_WACL_TREE, 0));
               facet3 = GridColour();
               Window()->Act(DialogPickColour(IDC_WACL_GRID, 77));
           },
           [&] {
               // The poll before this one gave the colour to the engine.
               answerAfterPick = uint32_t(gDialogueResult);
               Window()->Act(DialogPress(IDC_WACL_NEXT));
           },
           [&] {
               cell2 = Field(IDC_WACL_CELL);
               Window()->Act(DialogSelect(IDC_WACL_TREE, 1));
               facet1InCell2 = GridColour();
               Window()->Act(DialogPickColour(IDC_WACL_GRID, 88));
               Window()->Act(DialogPress(IDC_WACL_OK));
           }});
    Edit();
    EXPECT_EQ(cell1, "1");
    EXPECT_EQ(cells, "2");
    EXPECT_EQ(facet3, 30);
    EXPECT_EQ(answerAfterPick, uint32_t(kWorldAnimColourChanged));
    EXPECT_EQ(cell2, "2");
    EXPECT_EQ(facet1InCell2, 11);
    EXPECT_EQ(Record(), TwoCells({10, 20, 77, 0}, {88, 21, 31, 0}));
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
}

// A colour picked and then Cancel: the record is as it was.
TEST_F(AnimatedColours, CancelKeepsTheRecord) {
    const Block before = Record();
    Steps({[] {
               Window()->Act(DialogSelect(IDC_WACL_TREE, 2));
               Window()->Act(DialogPickColour(IDC_WACL_GRID, 5));
           },
           [] { Window()->Act(DialogPress(IDC_WACL_CANCEL)); }});
    Edit();
    EXPECT_EQ(Record(), before);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

// A new list on an object that has none takes the object's current colours
// {7, 8, 9, 0} as its one cell. With 40 picked for facet 1 and stored,
// deleting the only cell removes the list and leaves {40, 8, 9, 0} as the
// object's current and initial colours; Undo gives both back.
TEST_F(AnimatedColours, ANewListTakesTheCurrentColoursAndTheLastCellStaysTheObjects) {
    ExitWorldEditor();
    LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                          {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0,
                               {Attr(ATTR_CURRENT_COLOURS, Bytes{7, 8, 9, 0}), Attr(ATTR_INITIAL_COLOURS, Bytes{7, 8, 9, 0})}}}},
                      65536);
    ASSERT_EQ(EnterWorldEditor(), 0);
    ResetUndoJournal();
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the question: make the list
    std::string cells;
    Steps({[&] {
        cells = Field(IDC_WACL_CELLS);
        Window()->Act(DialogSelect(IDC_WACL_TREE, 1));
        Window()->Act(DialogPickColour(IDC_WACL_GRID, 40));
    },
           [] { Window()->Act(DialogPress(IDC_WACL_OK)); }});
    Edit();
    EXPECT_EQ(cells, "1");
    EXPECT_EQ(Record(), Attr(ATTR_ANIMATED_COLOURS, Cat({I16s({4, 1}), Bytes{40, 8, 9, 0}})));
    const Block stored(gWorldBlock, gWorldBlock + gWorldBlockUsed);

    Steps({[] { Window()->Act(DialogPress(IDC_WACL_DELETE)); }});
    Edit();
    EXPECT_TRUE(Record().empty());
    auto colours = [](int type) {
        const uint8_t* r = GetObjectAttr(1, type);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    };
    EXPECT_EQ(colours(ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, Bytes{40, 8, 9, 0}));
    EXPECT_EQ(colours(ATTR_INITIAL_COLOURS), Attr(ATTR_INITIAL_COLOURS, Bytes{40, 8, 9, 0}));
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(Block(gWorldBlock, gWorldBlock + gWorldBlockUsed), stored);
}
