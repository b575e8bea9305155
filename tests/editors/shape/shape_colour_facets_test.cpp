// Color Facets in the shape editor opens the Facet Color window (the
// facet-colour dialogue EDIT_C_FACSHP) on the colour to paint; the colour the
// user picks is carried into the dialogue's block, and Close ends it with the
// shape unchanged.
#include <gtest/gtest.h>

#include "editors/world/world_colour_dialogues.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

TEST_F(ShapeEditor, ColourFacetsRunsTheFacetColourWindowUntilClose) {
    Start(Cat({Section(0, I16s({0, 0})), Section(3, Bytes{5, 6}), Section(6, I32s({1000, 1000, 1000}))}));
    const Bytes buffer = BufferBytes();
    gFacetColourBlock[FACETCOL_COLOUR] = 9;
    int32_t shownColour = -1;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_SHAPE_FACET_COLOUR);
        ASSERT_NE(w, nullptr);
        shownColour = w->Controls().Grid(IDC_SFACCOL_GRID)->SelectionStart();
        w->Act(DialogPickColour(IDC_SFACCOL_GRID, 33));
    });
    HeadlessPostPerPump([] { HeadlessDialogs().Modeless(IDD_SHAPE_FACET_COLOUR)->Act(DialogPress(IDOK)); });
    Command(0x4D00902D);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());  // no "not available"
    EXPECT_EQ(shownColour, 9);
    EXPECT_EQ(gFacetColourBlock[FACETCOL_COLOUR], 33);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(BufferBytes(), buffer);
}
