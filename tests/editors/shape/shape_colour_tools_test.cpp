// The shape editor's colour tools and the normals dialog's whole-chunk
// buttons, as a user drives them: Light Facets with its light tool window
// (the sliders moved, OK or Cancel), Animated Colors with its colour list
// window (a row chosen, a colour picked, the cells stepped, OK or Delete),
// and Normals... with "&All" and "&Delete All". Facet colours are worked out
// by hand from the light's direction and the palette's shade range; undo
// gives the edit buffer back byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_colour_tools.h"
#include "editors/shape/shape_normals.h"
#include "engine/core/config.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "shell/core/light_object_dialog.h"
#include "shell/core/anim_colours_dialog.h"
#include "shell/core/shape_normals_dialog.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

constexpr int R = 0x8000;  // an edge walked backwards
constexpr uint8_t kBase = 20;
constexpr int kShade = 8;  // the shade range of colour 20 in the test's palette

Bytes Edges(std::initializer_list<int> ends) { return Section(1, Cat({I16s({int(ends.size() / 2)}), I16s(ends)})); }
Bytes Facet(int number, std::initializer_list<int> refs) { return Cat({Bytes{uint8_t(refs.size()), 0}, I16s({number}), I16s(refs)}); }
Bytes Size1000() { return Section(6, I32s({1000, 1000, 1000})); }

// Three faces of the box, each of colour 20: facet 1 the top (y = 1, corners
// 3 2 6 7, facing +y), facet 2 the side x = 1 (4 5 7 6, facing +x), facet 3
// the side x = 0 (1 0 2 3, facing -x).
Bytes ThreeFaces(const Bytes& more = {}) {
    return Cat({Section(0, I16s({0, 1})),
                Edges({3, 2, 2, 6, 6, 7, 7, 3, 4, 5, 5, 7, 6, 4, 1, 0, 0, 2, 3, 1}),
                Section(2, Cat({I16s({3}), Facet(1, {0, 1, 2, 3}), Facet(2, {4, 5, 2 | R, 6}), Facet(3, {7, 8, 0 | R, 9})})),
                Section(3, Bytes{kBase, kBase, kBase}), Size1000(), more});
}

Bytes Colours() {
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_COLOURS];
    return s ? Bytes(s + 4, s + LoadU16(s, 2)) : Bytes{};
}
Bytes SectionOf(int type) {
    const uint8_t* s = gShapeEditSections[type];
    return s ? Bytes(s, s + LoadU16(s, 2)) : Bytes{};
}

// A palette whose only shade ramp runs from colour 20 (8 steps to its dark
// end) down to 28 (none).
struct ShadeRamp {
    std::array<uint8_t, 256> ranges{};
    uint8_t* saved = gPaletteShadeRanges;
    ShadeRamp() {
        for (int k = 0; k <= kShade; ++k) ranges[size_t(kBase + k)] = uint8_t(kShade - k);
        gPaletteShadeRanges = ranges.data();
    }
    ~ShadeRamp() { gPaletteShadeRanges = saved; }
};

// The user's part, one step per pump of the tool's loop: each step waits for
// what it needs (the window up, the engine's relight) before it acts.
struct UserSteps {
    int stage = 0;
    std::vector<Bytes> seen;  // the colours when each step acted
    int run = 0;              // steps queued for an earlier run do nothing
};
UserSteps sUser;
void QueueUser(void (*step)(), int pumps = 60) {
    const int run = sUser.run + 1;
    sUser = {};
    sUser.run = run;
    for (int i = 0; i < pumps; ++i)
        HeadlessPostPerPump([run, step] {
            if (sUser.run == run) step();
        });
}

struct ShapeColourTools : ShapeEditor {
    void SetUp() override { ResetLightShapeState(); }
    void TearDown() override {
        HeadlessClearPerPump();
        ShapeEditor::TearDown();
    }
};

// The light tool opens at 45 degrees up, azimuth 0, brightness 3000, ambient
// 64. Its direction (cos 0 x (4000 cos 45 >> 14) >> 14, sin 45 x 4000 >> 14,
// 0) = (2828, 2828, 0), length 3999.4; the light reaches the facets at
// 3000 / 3999.4 = 0.750. The top and the +x side each turn 45 degrees from it:
// 0.25 + 0.707 x 0.750 = 0.780, so 20 + trunc(8 x 0.220 + 0.49) = 22; the -x
// side turns away and keeps the ambient 0.25: 20 + trunc(8 x 0.75 + 0.49) = 26.
// The sliders then move the light straight up (elevation thumb at the top,
// +1 = 16384) at brightness 4000 with no ambient: the top gets 1.0 (20), the
// sides 0 (28). OK keeps that; the world's ambient level comes back; undo
// gives the buffer back and redo the lit colours.
TEST_F(ShapeColourTools, LightFacetsRelightsByTheSlidersAndOkKeepsIt) {
    Start(ThreeFaces());
    ShadeRamp ramp;
    gAmbientLight = 77;
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    QueueUser([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_LIGHT_OBJECT);
                if (!w || !w->Visible()) return;
        if (sUser.stage == 0) {
            sUser.seen.push_back(Colours());
            w->Act(DialogScroll(IDC_LIGHT_ELEVATION, kLightElevationMin));
            w->Act(DialogScroll(IDC_LIGHT_BRIGHTNESS, 4000));
            w->Act(DialogScroll(IDC_LIGHT_AMBIENT, 0));
            sUser.stage = 1;
        } else if (sUser.stage == 1 && Colours() != sUser.seen.back()) {
            sUser.seen.push_back(Colours());
            w->Act(DialogPress(IDOK));
            sUser.stage = 2;
        }
    });
    Command(SHAPECMD_LIGHT_FACETS);
    ASSERT_EQ(sUser.stage, 2);
    EXPECT_EQ(sUser.seen[0], (Bytes{22, 22, 26}));
    EXPECT_EQ(sUser.seen[1], (Bytes{20, 28, 28}));
    EXPECT_EQ(Colours(), (Bytes{20, 28, 28}));
    EXPECT_EQ(gAmbientLight, 77);
    EXPECT_TRUE(gShapeEditModified);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_LIGHT_OBJECT), nullptr);
    // The tool opens on the values it was left with.
    const T_LIGHTSHAPESTATE st = LightShapeState();
    EXPECT_EQ(st.angle1, 16384);
    EXPECT_EQ(st.brightness, 4000);
    EXPECT_EQ(st.ambient, 0);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(Colours(), (Bytes{20, 28, 28}));
}

// Cancel puts the colours back and keeps no step; the relit colours of a
// shape with animated colours go to the current cell's row, whose colours
// the tool starts from.
TEST_F(ShapeColourTools, LightFacetsCancelRestoresAndAnimatedRowsFollow) {
    // Two cells of three colours: {5 6 7} and {20 20 20}; the editor on cell 2.
    Start(ThreeFaces(Section(8, Cat({I16s({3, 2}), Bytes{5, 6, 7, kBase, kBase, kBase}}))));
    ShadeRamp ramp;
    StoreU16(gShapeEditSections[SHAPE_SECTION_POINTS], kPointsCells, 2);
    gShapeCurrentCell = 2;
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    QueueUser([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_LIGHT_OBJECT);
        if (!w || !w->Visible() || sUser.stage != 0) return;
        sUser.seen.push_back(SectionOf(SHAPE_SECTION_ANIMCOLOURS));
        sUser.seen.push_back(Colours());
        w->Act(DialogPress(IDCANCEL));
        sUser.stage = 1;
    });
    Command(SHAPECMD_LIGHT_FACETS);
    ASSERT_EQ(sUser.stage, 1);
    EXPECT_EQ(sUser.seen[0], Cat({I16s({8, 14, 3, 2}), Bytes{5, 6, 7, 22, 22, 26}}));
    EXPECT_EQ(sUser.seen[1], (Bytes{22, 22, 26}));
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_FALSE(UndoHistoryHeld());
}

// The work block of the colour list: the list's row of facet `number`.
int RowOfFacet(int number) {
    for (size_t i = 0; i < gFacetNodes.size(); ++i)
        if (IsRecordRow(gFacetNodes[i]) && gFacetNodes[i].number == number) return int(i);
    return -1;
}

// A shape of three facets and two cells without animated colours: the list
// opens on cell 1 with the shape's colours {20 21 22} in both rows. Facet 2
// of cell 1 gets 40; Next; facet 3 of cell 2 gets 50; OK makes the section
// {8, 14, 3, 2, 20 40 22, 20 21 50}. Undo takes it away again.
TEST_F(ShapeColourTools, AnimatedColorsEditsEachCellsRowAndOkStoresTheSection) {
    Start(Cat({Section(0, I16s({0, 2})), Edges({0, 1, 1, 2, 2, 0}),
               Section(2, Cat({I16s({3}), Facet(1, {0, 1, 2}), Facet(2, {0, 1, 2}), Facet(3, {0, 1, 2})})),
               Section(3, Bytes{20, 21, 22}), Size1000()}));
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    QueueUser([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_SHAPE_ANIM_COLOURS);
        if (!w || !w->Visible()) return;
        const T_SCRIPTEDCONTROL* cell = w->Control(IDC_SACL_CELL);
        if (sUser.stage == 0) {
            EXPECT_EQ(cell->text, "1");
            EXPECT_EQ(w->Control(IDC_SACL_CELLS)->text, "2");
            w->Act(DialogSelect(IDC_SACL_TREE, RowOfFacet(2)));
            w->Act(DialogPickColour(IDC_SACL_GRID, 40));
            sUser.stage = 1;
        } else if (sUser.stage == 1) {
            w->Act(DialogPress(IDC_SACL_NEXT));
            sUser.stage = 2;
        } else if (sUser.stage == 2 && cell->text == "2") {
            w->Act(DialogSelect(IDC_SACL_TREE, RowOfFacet(3)));
            w->Act(DialogPickColour(IDC_SACL_GRID, 50));
            sUser.stage = 3;
        } else if (sUser.stage == 3) {
            w->Act(DialogPress(IDOK));
            sUser.stage = 4;
        }
    });
    Command(SHAPECMD_ANIMATED_COLOURS);
    ASSERT_EQ(sUser.stage, 4);
    EXPECT_EQ(SectionOf(SHAPE_SECTION_ANIMCOLOURS), Cat({I16s({8, 14, 3, 2}), Bytes{20, 40, 22, 20, 21, 50}}));
    EXPECT_EQ(Colours(), (Bytes{20, 21, 22}));
    EXPECT_TRUE(gShapeEditModified);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
}

// Delete on cell 2 leaves its row as the shape's colours and removes the
// section; Cancel changes nothing.
TEST_F(ShapeColourTools, AnimatedColorsDeleteKeepsTheCurrentRowAndCancelNothing) {
    Start(Cat({Section(0, I16s({0, 2})), Edges({0, 1, 1, 2, 2, 0}),
               Section(2, Cat({I16s({2}), Facet(1, {0, 1, 2}), Facet(2, {0, 1, 2})})), Section(3, Bytes{20, 21}),
               Size1000(), Section(8, Cat({I16s({2, 2}), Bytes{30, 31, 40, 41}}))}));
    gShapeCurrentCell = 2;
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    QueueUser([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_SHAPE_ANIM_COLOURS);
        if (!w || !w->Visible() || sUser.stage != 0) return;
        w->Act(DialogEscape());
        sUser.stage = 1;
    });
    Command(SHAPECMD_ANIMATED_COLOURS);
    ASSERT_EQ(sUser.stage, 1);
    EXPECT_EQ(BufferBytes(), before);
    QueueUser([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_SHAPE_ANIM_COLOURS);
        if (!w || !w->Visible() || sUser.stage != 0) return;
        EXPECT_EQ(w->Control(IDC_SACL_CELL)->text, "2");
        w->Act(DialogPress(IDC_SACL_DELETE));
        sUser.stage = 1;
    });
    Command(SHAPECMD_ANIMATED_COLOURS);
    ASSERT_EQ(sUser.stage, 1);
    EXPECT_EQ(SectionOf(SHAPE_SECTION_ANIMCOLOURS), Bytes{});
    EXPECT_EQ(Colours(), (Bytes{40, 41}));
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
}

// Normals... > All gives every shape of the chunk with edges and facets its
// normals (the one under edit too), after the warning that undo is lost; >
// Delete All takes them all away; Cancel at the warning changes nothing.
TEST_F(ShapeColourTools, NormalsAllAndDeleteAllActOnEveryShape) {
    const Bytes tri = Cat({Section(0, I16s({0, 1})), Edges({0, 4, 4, 6, 6, 0}), Section(2, Cat({I16s({1}), Facet(1, {0, 1, 2})})),
                           Section(3, Bytes{20}), Size1000()});
    StartOn({{"One", tri}, {"Two", tri}, {"Bare", Size1000()}}, 0);
    const Bytes chunk = ChunkBytes();
    HeadlessDialogs().Queue({DialogPress(IDC_NORMALS_ALL)});
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    Command(SHAPECMD_NORMALS);
    EXPECT_EQ(ChunkBytes(), chunk);
    gDirtyFlags = 0;
    HeadlessDialogs().Queue({DialogPress(IDC_NORMALS_ALL)});
    HeadlessQueueAlertAnswer(RESULT_OK);
    Command(SHAPECMD_NORMALS);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_SHAPES, 0u);
    for (int n : {0, 1}) {
        const uint8_t* normals = FindShapeSection(gShapeRecordTable[n + 1], SHAPE_SECTION_NORMALS);
        ASSERT_NE(normals, nullptr) << n;
        // One cell of three slots, 12 + 18 bytes.
        EXPECT_EQ(LoadU16(normals, 2), 30) << n;
    }
    EXPECT_EQ(FindShapeSection(gShapeRecordTable[3], SHAPE_SECTION_NORMALS), nullptr);
    EXPECT_NE(gShapeEditSections[SHAPE_SECTION_NORMALS], nullptr);
    EXPECT_FALSE(UndoHistoryHeld());
    HeadlessDialogs().Queue({DialogPress(IDC_NORMALS_DELETE_ALL)});
    HeadlessQueueAlertAnswer(RESULT_OK);
    Command(SHAPECMD_NORMALS);
    for (int n : {0, 1, 2}) EXPECT_EQ(FindShapeSection(gShapeRecordTable[n + 1], SHAPE_SECTION_NORMALS), nullptr) << n;
    EXPECT_EQ(gShapeEditSections[SHAPE_SECTION_NORMALS], nullptr);
}

// The smoothing angle: typing 45 sets the cosine 0.7071 and moves the slider
// to 45; 120 changes nothing; the slider at 30 shows "30.0".
TEST_F(ShapeColourTools, NormalsDialogEditsTheSmoothingAngle) {
    Start(ThreeFaces());
    auto cosine = [] {
        float c = 0;
        std::memcpy(&c, gEnvironment + ENV_SMOOTHING_COSINE, sizeof c);
        return c;
    };
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSetText(IDC_NORMALS_ANGLE, "45"), DialogEscape()});
    Command(SHAPECMD_NORMALS);
    EXPECT_NEAR(cosine(), 0.7071f, 1e-4);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs()[0].controls)
        if (c.id == IDC_NORMALS_SLIDER) EXPECT_EQ(c.position, 45);
    HeadlessDialogs().Queue({DialogSetText(IDC_NORMALS_ANGLE, "120"), DialogEscape()});
    Command(SHAPECMD_NORMALS);
    EXPECT_NEAR(cosine(), 0.7071f, 1e-4);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogScroll(IDC_NORMALS_SLIDER, 30), DialogEscape()});
    Command(SHAPECMD_NORMALS);
    EXPECT_NEAR(cosine(), 0.8660f, 1e-4);
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs()[0].controls)
        if (c.id == IDC_NORMALS_ANGLE) EXPECT_EQ(c.text, "30.0");
}

}  // namespace
