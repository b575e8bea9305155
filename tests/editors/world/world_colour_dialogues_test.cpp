// The facet-colour dialogue of the world editor: a facet picked in the view
// is painted into the object's own colours (made first from the shape's) and
// its initial colours, as one undo step; its colour can be taken back; the
// dialogue's loop carries the colour picked in the Facet Color window and
// ends with Close. Object 1, seen from the origin, covers pixel (100, 100)
// with facet 2 of its shape (facets listed 3, 1, 2, coloured 10, 20, 30).
#include <gtest/gtest.h>

#include <vector>

#include "editors/world/world_colour_dialogues.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/undo.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

using Block = std::vector<uint8_t>;

struct FacetColours : ::testing::Test {
    uint8_t* root = nullptr;
    void SetUp() override {
        StartEngine();
        LoadShapes({ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}},
                            {{0, 3, {0, 1, 2, 3}}, {0, 1, {0, 1, 2, 3}}, {0, 2, {0, 1, 2, 3}}}, {10, 20, 30})});
        root = LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                             {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0, {Attr(ATTR_INITIAL_COLOURS, Bytes{1, 2, 3, 4})}}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        root = gWorldBlock + kChunkHeaderSize;
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        Frame();
    }
    // This frame's drawing list, the one picks search.
    static void Frame() {
        SetView({0, 0, 0});
        RenderView(gWorldBlock + kChunkHeaderSize);
        gDrawListFrameStart[0] = SortDrawingList();
    }
    void TearDown() override {
        CloseFacetColourWindow();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block RecordOf(int type) {
        const uint8_t* r = GetObjectAttr(1, type);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    }
};

}  // namespace

TEST_F(FacetColours, PaintingGivesTheObjectItsOwnColoursAndUndoTakesThemBack) {
    const Block before(gWorldBlock + kChunkHeaderSize, gWorldBlock + gWorldBlockUsed);
    uint8_t taken = 0;
    ASSERT_TRUE(TakeFacetColourAt(100, 100, &taken));
    EXPECT_EQ(taken, 20);  // from the shape: the object has no colours of its own
    ASSERT_TRUE(PaintFacetAt(100, 100, 77));
    EXPECT_EQ(RecordOf(ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, Bytes{10, 77, 30, 0}));
    EXPECT_EQ(RecordOf(ATTR_INITIAL_COLOURS), Attr(ATTR_INITIAL_COLOURS, Bytes{1, 77, 3, 4}));
    EXPECT_EQ(gColourDialogueObject, 1);
    Frame();
    ASSERT_TRUE(TakeFacetColourAt(100, 100, &taken));
    EXPECT_EQ(taken, 77);
    // Nothing under the pointer: nothing painted.
    EXPECT_FALSE(PaintFacetAt(5, 5, 9));
    // Undo: the object's records as they were (the frames rewrite the
    // headers' run-time fields, so the records are compared).
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(gWorldBlockUsed - kChunkHeaderSize, int32_t(before.size()));
    EXPECT_TRUE(RecordOf(ATTR_CURRENT_COLOURS).empty());
    EXPECT_EQ(RecordOf(ATTR_INITIAL_COLOURS), Attr(ATTR_INITIAL_COLOURS, Bytes{1, 2, 3, 4}));
}

TEST_F(FacetColours, TheLoopCarriesThePickedColourAndEndsWithClose) {
    gFacetColourBlock[FACETCOL_COLOUR] = 37;
    HeadlessPostPerPump([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_FACET_COLOUR);
        ASSERT_NE(w, nullptr);
        w->Act(DialogPickColour(IDC_FACCOL_GRID, 100));
    });
    HeadlessPostPerPump([] { HeadlessDialogs().Modeless(IDD_FACET_COLOUR)->Act(DialogPress(IDOK)); });
    RunFacetColourDialogue("EDIT_C_FAC");
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(gFacetColourBlock[FACETCOL_COLOUR], 100);
    EXPECT_EQ(gColourGridRow, 0);
    EXPECT_EQ(gColourDialogueObject, 0);
}

// A button held over several passes paints the same facet again and again:
// only the first paint is a step, so one Undo takes the paint back.
TEST_F(FacetColours, APaintThatChangesNothingIsNoUndoStep) {
    ASSERT_TRUE(PaintFacetAt(100, 100, 77));
    Frame();
    ASSERT_TRUE(PaintFacetAt(100, 100, 77));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_TRUE(RecordOf(ATTR_CURRENT_COLOURS).empty());
    EXPECT_EQ(RecordOf(ATTR_INITIAL_COLOURS), Attr(ATTR_INITIAL_COLOURS, Bytes{1, 2, 3, 4}));
}
