// The facet-colour dialogue of the world editor: the loop carries the colour
// picked in the Facet Color window into the facet-colour block and ends with
// Close, leaving the grid's keys and the picked object behind.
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
        SetView({0, 0, 0});
        DrawFrame(root);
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
