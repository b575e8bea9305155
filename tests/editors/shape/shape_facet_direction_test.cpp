// The facet dialogues in the shape editor's own view: Flip Facets turns the
// facet under a pressed pointer button round in the edit buffer (the shape
// chunk keeps the stored shape until the editor is left), and Color Facets
// paints the facet under the second button (its colour byte and its byte of
// the current cell of the animated colours) or takes its colour with the
// first. The shape: the box face z = 0 (corners 0, 4, 6, 2) as facet 1, drawn
// from both sides, colour 5; animated colours of 2 facets in 3 cells.
#include <gtest/gtest.h>

#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_commands.h"
#include "editors/world/world_colour_dialogues.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

Bytes Facets(std::initializer_list<int> refs) {
    return Section(SHAPE_SECTION_FACETS, Cat({I16s({1}), Bytes{uint8_t(refs.size()), FACET_BOTH_SIDES}, I16s({1}), I16s(refs)}));
}
const Bytes kFacets = Facets({0, 1, 2, 3});
const Bytes kTurned = Facets({3 | 0x8000, 2 | 0x8000, 1 | 0x8000, 0 | 0x8000});
Bytes AnimatedColours(const Bytes& table) { return Section(SHAPE_SECTION_ANIMCOLOURS, Cat({I16s({2, 3}), table})); }
const Bytes kCells = AnimatedColours(Bytes{11, 12, 21, 22, 31, 32});

Bytes Face(const Bytes& facets) {
    return Cat({Section(SHAPE_SECTION_POINTS, I16s({0, 3})), Section(SHAPE_SECTION_EDGES, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})),
                facets, Section(SHAPE_SECTION_COLOURS, Bytes{5, 0}), kCells,
                Section(SHAPE_SECTION_SIZE, I32s({1000, 1000, 1000}))});
}

// The section of the given type in a shape, whole (empty when it has none).
Bytes SectionOf(const uint8_t* shape, int16_t type) {
    const uint8_t* s = FindShapeSection(shape, type);
    return s ? Bytes(s, s + LoadU16(s, T_SHAPESECTION::kLength)) : Bytes{};
}

struct ShapeFacetDialogues : ShapeEditor {
    int x = -1, y = -1;  // a point of the main view showing facet 1
    void SetUp() override {
        Start(Face(kFacets));
        // The second of the three animation cells is current.
        gShapeCurrentCell = 2;
        uint8_t* a = gShapeEditObject + SEOBJ_ANIMATION;
        for (int c = 0; c < kShapeAnimChannels; ++c) StoreU16(a + ATTRREC_ENTRIES + c * kAnimEntrySize, ANIM_POSITION, 2 * 256);
        RedrawShapeEditor(0);
        const int16_t self = LoadI16(gShapeEditObject, OBJ_NUMBER);
        for (int py = 0; py < 240 && x < 0; py += 2)
            for (int px = 0; px < 320 && x < 0; px += 2) {
                T_PICKRESULT r{0, 0};
                PickAtPoint(int16_t(px), int16_t(py), &r, kPickSkipNone);
                if (r.object == self && r.facet == 1) x = px, y = py;
            }
        ASSERT_GE(x, 0) << "facet 1 is not in the main view";
        HeadlessClearAlerts();
    }
    void Press(int buttons) {
        gMouseState->x = int16_t(x), gMouseState->y = int16_t(y);
        gMouseState->buttons = uint8_t(buttons);
    }
};

void Act(int32_t window, int32_t id) {
    ScriptedModelessWindow* w = HeadlessDialogs().Modeless(window);
    ASSERT_NE(w, nullptr);
    w->Act(DialogPress(id));
}

}  // namespace

TEST_F(ShapeFacetDialogues, FlipFacetsTurnsTheEditBufferAndTheChunkOnLeaving) {
    HeadlessPostPerPump([&] { Press(1); });
    HeadlessPostPerPump([&] { Press(1); });  // held over a poll: flipped once only
    HeadlessPostPerPump([&] { Press(0); });
    HeadlessPostPerPump([] { Act(IDD_FLIP_FACETS, IDOK); });
    Command(0x4D009048);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());  // no "not available"
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(SectionOf(gShapeEditBuffer, SHAPE_SECTION_FACETS), kTurned);
    EXPECT_EQ(gShapeEditModified, 1);
    EXPECT_EQ(ChunkBytes(), original);  // the stored shape waits for the commit
    // One undo step against the edit buffer.
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(SectionOf(gShapeEditBuffer, SHAPE_SECTION_FACETS), kFacets);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(SectionOf(gShapeEditBuffer, SHAPE_SECTION_FACETS), kTurned);
    ExitShapeEditor();
    EXPECT_EQ(SectionOf(gShapeRecordIndex[0], SHAPE_SECTION_FACETS), kTurned);
}

// The second button paints colour 9 into the colour section and into the
// current (second) cell's row of the animated colours, as one undo step;
// the first button takes the current cell's colour.
TEST_F(ShapeFacetDialogues, ColorFacetsPaintsTheColourAndTheCurrentCell) {
    const Bytes before = BufferBytes();
    gFacetColourBlock[FACETCOL_COLOUR] = 9;
    HeadlessPostPerPump([&] { Press(2); });
    HeadlessPostPerPump([&] { Press(2); });  // held over a poll: still one step
    HeadlessPostPerPump([&] { Press(0); });
    HeadlessPostPerPump([] { Act(IDD_SHAPE_FACET_COLOUR, IDOK); });
    Command(0x4D00902D);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(SectionOf(gShapeEditBuffer, SHAPE_SECTION_COLOURS), Section(SHAPE_SECTION_COLOURS, Bytes{9, 0}));
    EXPECT_EQ(SectionOf(gShapeEditBuffer, SHAPE_SECTION_ANIMCOLOURS), AnimatedColours(Bytes{11, 12, 9, 22, 31, 32}));
    EXPECT_EQ(ChunkBytes(), original);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);

    gFacetColourBlock[FACETCOL_COLOUR] = 9;
    HeadlessPostPerPump([&] { Press(1); });
    HeadlessPostPerPump([&] { Press(0); });
    HeadlessPostPerPump([] { Act(IDD_SHAPE_FACET_COLOUR, IDOK); });
    Command(0x4D00902D);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(gFacetColourBlock[FACETCOL_COLOUR], 21);
    EXPECT_EQ(BufferBytes(), before);
}

// A press in the view while Color Facets runs, then Facet Editor: the window
// lists the shape's facet, as it does when it is the first window opened.
TEST_F(ShapeFacetDialogues, FacetEditorAfterColorFacetsListsTheShapesFacets) {
    gFacetColourBlock[FACETCOL_COLOUR] = 9;
    HeadlessPostPerPump([&] { Press(2); });
    HeadlessPostPerPump([&] { Press(0); });
    HeadlessPostPerPump([] { Act(IDD_SHAPE_FACET_COLOUR, IDOK); });
    Command(0x4D00902D);
    ASSERT_EQ(HeadlessPerPumpLeft(), 0);

    std::vector<int32_t> rows;
    HeadlessPostPerPump([&] {
        for (const T_FACETNODE& n : gFacetNodes)
            if (!n.folder) rows.push_back(n.number);
    });
    HeadlessPostPerPump([] { Act(IDD_FACET_EDITOR, IDOK); });
    Command(SHAPECMD_FACET_EDITOR);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(rows, std::vector<int32_t>{1});
}
