// The "Facet Color" picker through the bridge as the engine drives it: the
// first request opens the window on the data block's colour, later polls
// carry the user's pick into the block and the engine's colour into the grid,
// the buttons leave their palette commands, and Close ends the window.
#include <gtest/gtest.h>

#include <vector>

#include "editors/shape/facet_tree.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kOk = 0x58000001;
constexpr int32_t kNothing = -1;

int32_t Ask() {
    int32_t result = 0x7777;
    return MfcDialogueForName("EDIT_C_FAC", &result) == 1 ? result : 0x7777;
}

class FacetColour : public ::testing::Test {
protected:
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        gMouseState = &pointer_;
        gColourDialogueObject = 0;
        block_.assign(1, 37);
        SetDialogueData(block_.data(), 0, 1);
    }
    void TearDown() override {
        CloseFacetColourWindow();
        gMouseState = nullptr;
        gDialogueData = nullptr;
    }
    ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_FACET_COLOUR); }
    PaletteGrid& Grid() { return *Window()->Controls().Grid(IDC_FACCOL_GRID); }
    // A click on swatch `index` of the grid painted 128 pixels square.
    void Click(int32_t index) {
        Grid().NotePaintSize(128, 128);
        Grid().LeftDown(index % 16 * 8 + 4, index / 16 * 8 + 4);
        Grid().ButtonUp();
    }
    T_MOUSESTATE pointer_{};
    std::vector<uint8_t> block_;
};

TEST_F(FacetColour, OpensOnTheColourAndCarriesPicksBothWays) {
    const uint32_t flags = gWorldConfigFlags;
    gWorldConfigFlags |= kConfigFlagInvisibleFacets;
    EXPECT_EQ(Ask(), kNothing);
    gWorldConfigFlags = flags;
    ASSERT_NE(Window(), nullptr);
    EXPECT_NE(gEditorDialogWnd, 0u);
    EXPECT_EQ(gColourGridRow, 16);
    EXPECT_EQ(Grid().SelectionStart(), 37);
    EXPECT_EQ(Grid().SelectionEnd(), 37);
    EXPECT_TRUE(Grid().Mode() & PALGRID_DITHER);
    EXPECT_TRUE(Window()->Control(IDC_FACCOL_INVIS)->checked);
    // No object with animation cells: Next and Previous stay disabled.
    EXPECT_FALSE(Window()->Control(IDC_FACCOL_NEXT)->enabled);
    EXPECT_FALSE(Window()->Control(IDC_FACCOL_PREVIOUS)->enabled);

    // The user picks colour 100 (row 6, column 4): the next poll writes it.
    Click(100);
    EXPECT_EQ(Ask(), kNothing);
    EXPECT_EQ(block_[0], 100);
    // The engine puts colour 5 there (a facet picked in the view): the grid follows.
    block_[0] = 5;
    EXPECT_EQ(Ask(), kNothing);
    EXPECT_EQ(Grid().SelectionStart(), 5);
    EXPECT_EQ(block_[0], 5);
    // A pointer button held over the view asks the engine to pick a facet.
    pointer_.buttons = 1;
    EXPECT_EQ(Ask(), kFacetColourPick);
    pointer_.buttons = 0;
}

TEST_F(FacetColour, ButtonsLeaveTheirCommandsAndCloseEndsTheWindow) {
    ASSERT_EQ(Ask(), kNothing);
    struct Case {
        int32_t control, result;
    };
    for (const Case& c : {Case{IDC_FACCOL_INVIS, kFacetColourInvis}, Case{IDC_FACCOL_UNDO, kFacetColourUndo},
                          Case{IDC_FACCOL_NEXT, kNothing}}) {  // disabled: no command
        Window()->Act(DialogPress(c.control));
        EXPECT_EQ(Ask(), c.result) << c.control;
    }
    Window()->Act(DialogPress(IDOK));
    EXPECT_EQ(Ask(), kOk);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(gColourGridRow, 0);
    EXPECT_EQ(Window(), nullptr);
    // The next run of the dialogue opens a new window.
    EXPECT_EQ(Ask(), kNothing);
    ASSERT_NE(Window(), nullptr);
    EXPECT_NE(gEditorDialogWnd, 0u);
}

// The shape editor's picker (EDIT_C_FACSHP) is dialog 392 with its own
// controls and the same answers; a pointer held over the view also asks the
// shape editor's loop for a pick (gFacetEditorState 1).
TEST_F(FacetColour, TheShapeEditorsPickerHasItsOwnControls) {
    auto ask = [] {
        int32_t result = 0x7777;
        return MfcDialogueForName("EDIT_C_FACSHP", &result) == 1 ? result : 0x7777;
    };
    gFacetEditorState = 0;
    ASSERT_EQ(ask(), kNothing);
    ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_SHAPE_FACET_COLOUR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(w->Title(), "Facet Color");
    EXPECT_EQ(w->Controls().Grid(IDC_SFACCOL_GRID)->SelectionStart(), 37);
    w->Act(DialogPickColour(IDC_SFACCOL_GRID, 120));
    EXPECT_EQ(ask(), kNothing);
    EXPECT_EQ(block_[0], 120);
    w->Act(DialogPress(IDC_SFACCOL_INVIS));
    EXPECT_EQ(ask(), kFacetColourInvis);
    w->Act(DialogPress(IDC_SFACCOL_UNDO));
    EXPECT_EQ(ask(), kFacetColourUndo);
    pointer_.buttons = 1;
    EXPECT_EQ(ask(), kFacetColourPick);
    pointer_.buttons = 0;
    EXPECT_EQ(gFacetEditorState, 1);
    gFacetEditorState = 0;
    w->Act(DialogPress(IDOK));
    EXPECT_EQ(ask(), kOk);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

}  // namespace
