// The shape editor's point, facet and fragment commands on shapes the test
// builds: the shape bytes each command leaves, worked out by hand; undo gives
// the bytes before and redo the bytes after; the shape checker accepts every
// result; the limits refuse with the shape unchanged.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_facet_commands.h"
#include "editors/shape/shape_fragments.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_slot_commands.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape_editor_services.h"
#include "tests/editors/shape/shape_fixture.h"
#include "tests/engine/run/render_world.h"

using namespace shapetest;

namespace {

// The buffer as a stored shape in a chunk of its own, through the shape checker.
void ExpectSoundShape() {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    chunk.push_back(0xFF), chunk.push_back(0xFF);
    std::string why;
    EXPECT_EQ(CheckShapeChunk(chunk.data(), int32_t(chunk.size()), &why), 0) << why;
}

// Undo gives `before` back and redo `after`, byte for byte.
void ExpectUndoRedo(const Bytes& before, const Bytes& after) {
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), after);
}

void SetOptions(uint32_t options) { StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS, options); }

// Points 8 (absolute 10, 20, 30), 9 (40, 50, 60), 10 (70, 80, 90), 11
// (geometric on 9 and 10), 12 (absolute 1, 2, 3), 13 (geometric on 12 and
// corner 0); edges 0-8, 8-9, 9-0, 8-10, 10-12, 10-13, 0-10; facet 1 on the
// first three, facet 2 on 0-8, 8-10 and 10-0; colours 5 and 6.
Bytes NetPoints() {
    return I16s({0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 2, 9, 10, ShiftMult(1, 0), 0, 1, 2, 3, 2, 12, 0,
                 ShiftMult(1, 3)});
}
Bytes NetEdges() { return I16s({0, 8, 8, 9, 9, 0, 8, 10, 10, 12, 10, 13, 0, 10}); }
Bytes NetFacets() { return Cat({Bytes{3, 0}, I16s({1, 0, 1, 2}), Bytes{3, 0}, I16s({2, 0, 3, 0x8006})}); }
Bytes Size() { return Section(6, I32s({2000, 3000, 4000})); }
Bytes Net() {
    return Cat({Section(0, Cat({I16s({6, 1}), NetPoints()})), Section(1, Cat({I16s({7}), NetEdges()})),
                Section(2, Cat({I16s({2}), NetFacets()})), Section(3, Bytes{5, 6}), Size()});
}

// ---- picking ---------------------------------------------------------------------------------------

// Captured points laid out by hand: the main view's centre (160, 120) and
// half sizes (158, 118) with depth 158 put point i at column 160 + x and row
// 120 - y x 118 / 158 (y is kept 0 below, so rows are 120).
struct Picking : ShapeEditor {
    void Place(int i, int x, int depth = 158, int key = 100) {
        int16_t* r = gShapeTransformedPoints + i * kViewPointWords;
        r[0] = int16_t(x), r[1] = 0, r[2] = int16_t(depth), r[3] = int16_t(key), r[4] = 0;
        gShapePointClipCodes[i] = 0;
    }
    void Prepare() {
        Start(Net());
        gShapeScriptMode = 1;  // no redraw replaces the hand-made capture
        for (int i = 0; i < 14; ++i) gShapePointClipCodes[i] = 1;
        gTransformedPointCount = 14;
        StoreI16(gCurrentView, VIEWREC_CENTRE_X, 160);
        StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 120);
        StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, 158);
        StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, 118);
        SetOptions(0x11);
        SelectInOrder({});
    }
    void Click(int x, int y) {
        gMouseState->x = int16_t(x), gMouseState->y = int16_t(y), gMouseState->buttons = 0;
        ShapeViewClick();
    }
    std::vector<int> Selection() {
        std::vector<int> out;
        for (int p = gShapeSelectionHead; p >= 0; p = gPointSelectionLinks[p]) out.push_back(p);
        return out;
    }
};

// A click toggles the nearest pickable point within 14 pixels (|dx| + |dy|);
// 15 away it empties the selection. Corners need option 0x10 and stored
// points 0x01; hidden and clipped points are never picked; on equal
// distance the point nearer the eye wins.
TEST_F(Picking, AClickTogglesTheNearestPointAndAMissEmptiesTheSelection) {
    Prepare();
    Place(8, 0), Place(9, 40), Place(3, -40);
    Click(160 + 14, 120);
    EXPECT_EQ(Selection(), (std::vector<int>{8}));
    Click(160 + 3, 120 + 2);  // toggled off again
    EXPECT_TRUE(Selection().empty());
    Click(200, 120);
    Click(120, 120);
    EXPECT_EQ(Selection(), (std::vector<int>{3, 9}));
    Click(160 + 15, 120 + 40);  // nearest is 15 + ... away: the selection empties
    EXPECT_TRUE(Selection().empty());
    struct Case {
        uint32_t options;
        int x;
        int want;  // -1: nothing picked
    };
    const Case cases[] = {{0x01, 120, -1}, {0x10, 120, 3}, {0x10, 200, -1}, {0x01, 200, 9}, {0x00, 160, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SetOptions(c.options);
        int distance = 0;
        const int p = NearestPickablePoint(c.x, 120, &distance);
        EXPECT_EQ(p == c.want || (c.want < 0 && distance >= 15), true) << p << " " << distance;
    }
    SetOptions(0x11);
    gShapePointShown[9] = 0;
    gShapePointClipCodes[8] = 4;
    int distance = 0;
    EXPECT_EQ(NearestPickablePoint(200, 120, &distance), 3);  // 9 hidden, 8 clipped
    // Equal distance: the smaller depth key wins whatever the order.
    gShapePointShown[9] = 255;
    gShapePointClipCodes[8] = 0;
    Place(8, 40, 158, 500), Place(9, 40, 158, 200);
    EXPECT_EQ(NearestPickablePoint(200, 120, &distance), 9);
    Place(8, 40, 158, 100);
    EXPECT_EQ(NearestPickablePoint(200, 120, &distance), 8);
}

// A dragged band adds the unselected pickable points inside it in number
// order and keeps those already selected where they are; a drag of 3 pixels
// in all is a click at its first corner, normalised.
TEST_F(Picking, ADraggedBandAddsThePointsInsideIt) {
    Prepare();
    Place(8, 0), Place(9, 20), Place(10, 40), Place(11, 100);
    SelectInOrder({9});
    gMouseState->x = 150, gMouseState->y = 110, gMouseState->buttons = 1;
    // The band follows the pointer while the button is held, then it is released.
    HeadlessPostPerPump([] { gMouseState->x = 205, gMouseState->y = 125; });
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    ShapeViewClick();
    EXPECT_EQ(Selection(), (std::vector<int>{10, 8, 9}));
    SelectInOrder({});
    gMouseState->x = 162, gMouseState->y = 122, gMouseState->buttons = 1;
    HeadlessPostPerPump([] { gMouseState->x = 160, gMouseState->y = 121; });
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    ShapeViewClick();
    EXPECT_EQ(Selection(), (std::vector<int>{8}));
}

// Show Selected Points hides all but the selection and consumes it; with an
// empty selection every point is hidden. Show All shows them again.
TEST_F(ShapeEditor, ShowSelectedPointsHidesTheOthers) {
    Start(Net());
    SelectInOrder({9, 12});
    Command(0x4D009032);
    for (int p = 0; p < 14; ++p) EXPECT_EQ(gShapePointShown[p], (p == 9 || p == 12) ? 255 : 0) << p;
    EXPECT_LT(gShapeSelectionHead, 0);
    EXPECT_TRUE(gShapeMenuFlags & SMFLAG_SELECTED_ONLY);
    Command(0x4D009032);
    for (int p = 0; p < 14; ++p) EXPECT_EQ(gShapePointShown[p], 0) << p;
    Command(0x4D009033);
    for (int p = 0; p < kShapePointSlots; ++p) ASSERT_EQ(gShapePointShown[p], 255) << p;
    EXPECT_FALSE(gShapeMenuFlags & SMFLAG_SELECTED_ONLY);
}

// Picking after a real redraw in each main view: relative points 8 near one
// corner of the box and 9 near the opposite one; a click where the main view
// captured point 9 picks 9, and one where it captured 8 picks 8.
TEST_F(ShapeEditor, PickingFollowsEachMainView) {
    Start(Cat({Section(0, I16s({2, 1, 1, 3000, 3000, 3000, 1, 13000, 13000, 13000})), Size()}));
    SetOptions(0x11);
    for (uint32_t code = 0x4D00906D; code <= 0x4D009073; ++code) {
        SCOPED_TRACE(code);
        Command(code);
        RedrawShapeEditor(0);
        for (int point : {8, 9}) {
            const int16_t* r = gShapeTransformedPoints + point * kViewPointWords;
            ASSERT_GE(r[2], 1);
            const int x = LoadI16(gCurrentView, VIEWREC_CENTRE_X) + r[0] * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2];
            const int y = LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - r[1] * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2];
            SelectInOrder({});
            gMouseState->x = int16_t(x), gMouseState->y = int16_t(y), gMouseState->buttons = 0;
            Command(0x4D00900A);
            EXPECT_EQ(gShapeSelectionHead, point);
        }
    }
}

// ---- point commands -----------------------------------------------------------------------------------

// Create Relative in front of the most recent point 10: the new point takes
// number 10 at the box centre, and every number from 10 up moves up by one in
// the geometric points and the edges. One undo step.
TEST_F(ShapeEditor, CreateRelativeInsertsInFrontOfTheSelectedPoint) {
    Start(Net());
    const Bytes before = BufferBytes();
    gShapeScriptMode = 1;
    SelectInOrder({8, 10});
    Command(0x4D009016);
    const Bytes after = Cat({Section(0, I16s({7, 1, 0, 10, 20, 30, 0, 40, 50, 60, 1, 8192, 8192, 8192, 0, 70, 80, 90, 2,
                                              9, 11, ShiftMult(1, 0), 0, 1, 2, 3, 2, 13, 0, ShiftMult(1, 3)})),
                             Section(1, I16s({7, 0, 8, 8, 9, 9, 0, 8, 11, 11, 13, 11, 14, 0, 11})),
                             Section(2, Cat({I16s({2}), NetFacets()})), Section(3, Bytes{5, 6}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    EXPECT_EQ(gShapeSelectionHead, 10);
    EXPECT_EQ(gShapeSelectionCount, 1);
    EXPECT_EQ(gShapeEditModified, 1);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// Create Geometric with 9, then 12 selected: {2, 9, 12, shift 1, multiplier 0}
// appended as point 14; fewer than two points selected do nothing.
TEST_F(ShapeEditor, CreateGeometricMakesTheMidpointOfTheLastTwo) {
    Start(Net());
    const Bytes before = BufferBytes();
    SelectInOrder({9});
    Command(0x4D009026);
    EXPECT_EQ(BufferBytes(), before);
    SelectInOrder({9, 12});
    Command(0x4D009026);
    const Bytes after = Cat({Section(0, Cat({I16s({7, 1}), NetPoints(), I16s({2, 9, 12, ShiftMult(1, 0)})})),
                             Section(1, Cat({I16s({7}), NetEdges()})), Section(2, Cat({I16s({2}), NetFacets()})),
                             Section(3, Bytes{5, 6}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    EXPECT_EQ(gShapeSelectionHead, 14);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// At 2040 stored points the commands that add points refuse with message
// 2577 and the shape stays as it is.
TEST_F(ShapeEditor, CommandsThatAddPointsRefuseAtTheLimit) {
    Bytes points = I16s({2040, 1});
    for (int i = 0; i < 2040; ++i) points = Cat({points, I16s({0, i, 0, 0})});
    Start(Cat({Section(0, points), Size()}));
    const Bytes before = BufferBytes();
    SelectInOrder({8, 9});
    for (uint32_t code : {0x4D009016u, 0x4D009026u}) {
        HeadlessClearAlerts();
        Command(code);
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << code;
        EXPECT_EQ(HeadlessAlerts()[0].text, Msg(2577));
        EXPECT_EQ(BufferBytes(), before);
    }
}

// Six presses of +X and one of -Y are one undo step; relative point 8 moves
// by the step 100 in object units: 100 x 16384 / 2000 (rounded) = 819 per step
// on x, (-100 x 16384 + 1500) / 3000 = -545 (toward zero) on y.
TEST_F(ShapeEditor, AnUnbrokenRunOfStepMovesIsOneUndoStep) {
    Start(Cat({Section(0, I16s({1, 1, 1, 1000, 2000, 3000})), Size()}));
    StoreI16(gCnfgSettings, SETTINGS_RELATIVE_STEP, 100);
    const Bytes before = BufferBytes();
    SelectInOrder({8});
    for (int i = 0; i < 6; ++i) Command(0x4D009006);
    Command(0x4D009005);
    const uint8_t* d = GetShapePointData(8, 1, nullptr);
    EXPECT_EQ((std::array<int, 3>{LoadI16(d, 0), LoadI16(d, 2), LoadI16(d, 4)}), (std::array<int, 3>{1000 + 6 * 819, 2000 - 545, 3000}));
    const Bytes after = BufferBytes();
    ExpectUndoRedo(before, after);
}

// Delete through the command: one step, undone and redone byte for byte.
TEST_F(ShapeEditor, DeleteCommandIsOneUndoStep) {
    Start(Net());
    const Bytes before = BufferBytes();
    SelectInOrder({12});
    Command(0x4D009010);
    const Bytes after = BufferBytes();
    EXPECT_EQ(ShapeStoredPointCount(), 4);  // 12 and 13 (built on 12)
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// Reorder with 20, 10 and 15 selected in that order: old 20 becomes 10, old 10
// becomes 15 and old 15 becomes 20; edges and geometric bases follow.
TEST_F(ShapeEditor, ReorderPutsTheSelectionInItsOwnOrder) {
    Bytes points = I16s({14, 1});
    for (int n = 8; n <= 20; ++n) points = Cat({points, I16s({0, n, 0, 0})});
    points = Cat({points, I16s({2, 10, 15, ShiftMult(1, 0)})});
    Start(Cat({Section(0, points), Section(1, I16s({2, 10, 20, 15, 8})), Size()}));
    const Bytes before = BufferBytes();
    SelectInOrder({20, 10, 15});
    Command(0x4D009051);
    auto x = [](int n) { return LoadI16(GetShapePointData(n, 1, nullptr), 0); };
    EXPECT_EQ(x(10), 20);
    EXPECT_EQ(x(15), 10);
    EXPECT_EQ(x(20), 15);
    EXPECT_EQ(x(11), 11);
    const uint8_t* g = GetShapePointData(21, 1, nullptr);
    EXPECT_EQ((std::array<int, 2>{LoadI16(g, 0), LoadI16(g, 2)}), (std::array<int, 2>{15, 20}));
    const uint8_t* e = gShapeEditSections[SHAPE_SECTION_EDGES] + 6;
    EXPECT_EQ((std::array<int, 4>{LoadU16(e, 0), LoadU16(e, 2), LoadU16(e, 4), LoadU16(e, 6)}),
              (std::array<int, 4>{15, 10, 20, 8}));
    EXPECT_LT(gShapeSelectionHead, 0);
    ExpectSoundShape();
    ExpectUndoRedo(before, BufferBytes());
}

// Copy Geometric Network with anchors 9 then 10: point 11 (on 9 and 10) is the
// network, point 13 (on 12) is not. Pasted on 8 then 12, it becomes point 14
// on 8 and 12. A paste on the wrong number of anchors changes nothing.
TEST_F(ShapeEditor, GeometricNetworkCopiesAndPastesOntoNewAnchors) {
    Start(Net());
    SelectInOrder({9, 10});
    Command(0x4D009054);
    ASSERT_EQ(gEditorClipboardKind, 2);
    const uint8_t* clip = static_cast<const uint8_t*>(gEditorClipboard);
    EXPECT_EQ(Bytes(clip, clip + 14), I16s({1, 2, 2, 1, 0, ShiftMult(1, 0), 1}));
    EXPECT_LT(gShapeSelectionHead, 0);
    const Bytes before = BufferBytes();
    SelectInOrder({8});
    Command(0x4D009055);
    EXPECT_EQ(BufferBytes(), before);
    SelectInOrder({8, 12});
    Command(0x4D009055);
    const Bytes after = Cat({Section(0, Cat({I16s({7, 1}), NetPoints(), I16s({2, 8, 12, ShiftMult(1, 0)})})),
                             Section(1, Cat({I16s({7}), NetEdges()})), Section(2, Cat({I16s({2}), NetFacets()})),
                             Section(3, Bytes{5, 6}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// Purge: 9 equals 8 and is merged into it; the edge 10-8 that no facet uses
// goes, and with it point 10; geometric point 11 keeps its bases 12 and 13.
TEST_F(ShapeEditor, PurgeMergesDuplicatesAndRemovesUnusedPoints) {
    Start(Cat({Section(0, I16s({6, 1, 1, 100, 200, 300, 1, 100, 200, 300, 0, 7, 7, 7, 2, 12, 13, ShiftMult(1, 0), 0, 1,
                                 1, 1, 0, 2, 2, 2})),
               Section(1, I16s({4, 0, 9, 9, 11, 11, 0, 10, 8})), Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})})),
               Section(3, Bytes{4}), Size()}));
    const Bytes before = BufferBytes();
    gMessageTable[647] = "%d point%s removed";
    Command(0x4D009066);
    const Bytes after = Cat({Section(0, I16s({4, 1, 1, 100, 200, 300, 2, 10, 11, ShiftMult(1, 0), 0, 1, 1, 1, 0, 2, 2, 2})),
                             Section(1, I16s({3, 0, 8, 8, 9, 9, 0})),
                             Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})})), Section(3, Bytes{4}), Size(),
                             AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    ASSERT_NE(gShapeStatusText, nullptr);
    EXPECT_STREQ(gShapeStatusText, "2 points removed");
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// ---- facet commands -------------------------------------------------------------------------------------

// Points 8, 9, 10; edge {9, 8}; facets 1, 2 and 4; colours 11 to 14.
Bytes Facets124() {
    return Cat({Section(0, I16s({3, 1, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0})), Section(1, I16s({1, 9, 8})),
                Section(2, Cat({I16s({3}), Bytes{1, 0}, I16s({1, 0}), Bytes{1, 0}, I16s({2, 0}), Bytes{1, 0}, I16s({4, 0})})),
                Section(3, Bytes{11, 12, 13, 14}), Size()});
}

// The new facet takes the free number 3; its first side runs along the
// existing edge {9, 8} backwards, the other two get new edges; it takes the
// current facet colour.
TEST_F(ShapeEditor, CreateFacetUsesTheFreeNumberAndExistingEdges) {
    Start(Facets124());
    const Bytes before = BufferBytes();
    gShapeFacetColour = 40;
    SetOptions(0x20000);
    HeadlessClearAlerts();
    SelectInOrder({});
    Command(0x4D00900F);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(2638));
    SelectInOrder({8, 9, 10});
    Command(0x4D00900F);
    const Bytes after =
        Cat({Section(0, I16s({3, 1, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0})), Section(1, I16s({3, 9, 8, 9, 10, 10, 8})),
             Section(2, Cat({I16s({4}), Bytes{1, 0}, I16s({1, 0}), Bytes{1, 0}, I16s({2, 0}), Bytes{1, 0}, I16s({4, 0}),
                             Bytes{3, 0}, I16s({3, 0x8000, 1, 2})})),
             Section(3, Bytes{11, 12, 40, 14}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    EXPECT_EQ(gShapeLastFacet, 3);
    EXPECT_LT(gShapeSelectionHead, 0);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
    // Alternating colours: 41, 40, 41 for facets 5, 6 and 7 (the colours grow to 7 bytes).
    for (int i = 0; i < 3; ++i) {
        SelectInOrder({8, 9, 10});
        Command(0x4D00900F);
    }
    const uint8_t* c = gShapeEditSections[SHAPE_SECTION_COLOURS];
    ASSERT_EQ(LoadU16(c, 2), 4 + 7);
    EXPECT_EQ((std::array<int, 3>{c[4 + 4], c[4 + 5], c[4 + 6]}), (std::array<int, 3>{41, 40, 41}));
}

TEST(FacetColours, FollowTheOptionBits) {
    struct Case {
        uint32_t options;
        int colour, next;
    };
    for (const Case& c : {Case{0, 10, 16}, Case{0, 16, 17}, Case{0, 255, 0}, Case{0x20000, 40, 41}, Case{0x20000, 41, 40},
                          Case{0x40000, 40, 40}, Case{0x60000, 40, 40}})
        EXPECT_EQ(NextFacetColour(uint8_t(c.colour), c.options), c.next) << c.options << " " << c.colour;
}

Bytes MeshBlock(int nx, int nz) { return I32s({1000, 1000, nx, nz, 0, 0, 0}); }
Bytes EmptySections() { return Cat({Section(0, I16s({0, 1})), Section(1, I16s({0})), Section(2, I16s({0})), Section(3, {}), Size()}); }

// A 2 x 2 mesh in the 2000 x 3000 x 4000 box: four points, five edges, a head
// and two triangles, colours alternating from 20.
TEST_F(ShapeEditor, MeshOfTwoByTwo) {
    Start(EmptySections());
    const Bytes before = BufferBytes();
    gShapeFacetColour = 20;
    ASSERT_TRUE(BuildFacetMesh(MeshBlock(2, 2).data()));
    const Bytes after = Cat(
        {Section(0, I16s({4, 1, 1, 0, 0, 0, 1, 8192, 0, 0, 1, 0, 0, 4096, 1, 8192, 0, 4096})),
         Section(1, I16s({5, 8, 9, 8, 11, 8, 10, 9, 11, 10, 11})),
         Section(2, Cat({I16s({3}), Bytes{4, 0x10}, I16s({1, 1, 2, 0, 0}), Bytes{3, 0}, I16s({2, 0, 3, 0x8001}), Bytes{3, 0},
                         I16s({3, 1, 0x8004, 0x8002})})),
         Section(3, Bytes{20, 21, 20}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// Counts of bigger meshes; one point per row gives only column edges; the
// numbers start above the highest facet number in use; the limits refuse.
TEST_F(ShapeEditor, MeshCountsNumbersAndLimits) {
    Start(Cat({Section(0, I16s({0, 1})), Section(1, I16s({1, 0, 1})), Section(2, Cat({I16s({1}), Bytes{1, 0}, I16s({5, 0})})),
               Section(3, Bytes{1, 2, 3, 4, 5}), Size()}));
    ASSERT_TRUE(BuildFacetMesh(MeshBlock(10, 10).data()));
    EXPECT_EQ(ShapeStoredPointCount(), 100);
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_EDGES], 4), 1 + 261);
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_FACETS], 4), 1 + 163);
    EXPECT_EQ(ShapeHighestFacetNumber(), 5 + 163);
    const uint8_t* head = gShapeEditSections[SHAPE_SECTION_FACETS] + 6 + 6;
    EXPECT_EQ(LoadU16(head, 2), 6);
    ExpectSoundShape();
    ASSERT_TRUE(BuildFacetMesh(MeshBlock(1, 3).data()));
    EXPECT_EQ(ShapeStoredPointCount(), 103);
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_EDGES], 4), 1 + 261 + 2);
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_FACETS], 4), 1 + 163 + 1);
    const Bytes before = BufferBytes();
    EXPECT_FALSE(BuildFacetMesh(MeshBlock(50, 50).data()));
    EXPECT_STREQ(gShapeStatusText, "Cannot make mesh: too many points");
    EXPECT_FALSE(BuildFacetMesh(MeshBlock(30, 30).data()));
    EXPECT_STREQ(gShapeStatusText, "Cannot make mesh: too many edges");
    EXPECT_EQ(BufferBytes(), before);
}

// ---- fragments ----------------------------------------------------------------------------------------------

// Facets 1 and 2 share edge 0-8: one copied edge; the fragment's sections in
// their order, renumbered from the start.
TEST_F(ShapeEditor, FragmentCopyAndPaste) {
    Start(Net());
    for (int16_t& f : gFacetSelection) f = -1;
    gFacetSelection[2] = 1, gFacetSelection[1] = -2, gFacetSelectionHead = 2;
    uint8_t* fragment = CopySelectedFacets();
    ASSERT_NE(fragment, nullptr);
    const Bytes expected = Cat({Section(2, Cat({I16s({2}), Bytes{3, 0}, I16s({1, 0, 1, 2}), Bytes{3, 0}, I16s({2, 0, 3, 0x8004})})),
                                Section(9, I16s({0})), Section(3, Bytes{5, 6}),
                                Section(1, I16s({5, 0, 8, 8, 9, 9, 0, 8, 10, 0, 10})),
                                Section(0, I16s({3, 1, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90})), I16s({-1})});
    EXPECT_EQ(Bytes(fragment, fragment + expected.size()), expected);
    // Pasted into the same shape: points 14 to 16, edges from 7, facets 3 and 4.
    const Bytes before = BufferBytes();
    BeginUndoStep();
    ASSERT_TRUE(PasteShapeFragment(fragment));
    RecordUndoStepHeader(4);
    FreeMemory(fragment);
    const Bytes after = Cat(
        {Section(0, Cat({I16s({9, 1}), NetPoints(), I16s({0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90})})),
         Section(1, Cat({I16s({12}), NetEdges(), I16s({0, 14, 14, 15, 15, 0, 14, 16, 0, 16})})),
         Section(2, Cat({I16s({4}), NetFacets(), Bytes{3, 0}, I16s({3, 7, 8, 9}), Bytes{3, 0}, I16s({4, 7, 10, 0x800B})})),
         Section(3, Bytes{5, 6, 5, 6}), Size(), AddedSections()});
    EXPECT_EQ(BufferBytes(), after);
    ExpectSoundShape();
    ExpectUndoRedo(before, after);
}

// A paste that would pass 2040 points is refused with message 2582.
TEST_F(ShapeEditor, FragmentPastePastThePointLimitIsRefused) {
    Bytes points = I16s({2000, 1});
    for (int i = 0; i < 2000; ++i) points = Cat({points, I16s({0, i, 0, 0})});
    Start(Cat({Section(0, points), Size()}));
    Bytes fpoints = I16s({41, 1});
    for (int i = 0; i < 41; ++i) fpoints = Cat({fpoints, I16s({0, i, 1, 1})});
    const Bytes fragment = Cat({Section(2, I16s({0})), Section(9, I16s({0})), Section(3, {}), Section(1, I16s({0})),
                                Section(0, fpoints), I16s({-1})});
    const Bytes before = BufferBytes();
    HeadlessClearAlerts();
    EXPECT_FALSE(PasteShapeFragment(fragment.data()));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(2582));
    EXPECT_EQ(BufferBytes(), before);
}

// ---- shape slots -------------------------------------------------------------------------------------------

// Shapes b, A and c (0, 1, 2) with A under edit: Next gives b, Previous from
// A wraps to c (names compare without regard to case); from c, Next wraps
// round to A. Each change is an undo step that gives A back.
TEST_F(ShapeEditor, NextAndPreviousFollowTheNameOrder) {
    auto shape = [](int x) { return Cat({Section(0, I16s({1, 1, 0, x, 0, 0})), Size()}); };
    StartOn({{"b", shape(1)}, {"A", shape(2)}, {"c", shape(3)}}, 1);
    auto x8 = [] { return LoadI16(GetShapePointData(8, 1, nullptr), 0); };
    ASSERT_EQ(x8(), 2);
    Command(0x4D009014);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
    EXPECT_STREQ(gShapeEditName, "b");
    EXPECT_EQ(x8(), 1);
    Command(0x4D020019);  // Undo
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_EQ(x8(), 2);
    Command(0x4D009015);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 2);
    EXPECT_STREQ(gShapeEditName, "c");
    Command(0x4D009014);
    EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 1);
    EXPECT_STREQ(gShapeEditName, "A");
}

TEST(ShapeNames, CompareWithoutCaseThenByBytes) {
    EXPECT_LT(CompareListNames("A", "b"), 0);
    EXPECT_GT(CompareListNames("c", "B"), 0);
    EXPECT_LT(CompareListNames("ABC", "abc"), 0);
    EXPECT_EQ(CompareListNames("abc", "abc"), 0);
    EXPECT_LT(CompareListNames("ab", "abc"), 0);
    EXPECT_LT(CompareListNames("zz", std::string(7, '\x7F').c_str()), 0);
}

}  // namespace

// The world viewer draws a shape as the editor left it: points 8 to 11 (in
// object units) over the left half of the box's z = 0 face, no facet; the user selects them in
// order and creates a facet (colour 12), leaves the editor. Seen from 1000
// in front of the face's centre, the box spans pixels 50 to 150 across and
// down: the new facet fills x 50..100 and nothing lies right of it.
TEST_F(ShapeEditor, TheViewerDrawsTheCreatedFacet) {
    Start(Cat({Section(0, I16s({4, 1, 0, 0, 0, 0, 0, 500, 0, 0, 0, 500, 1000, 0, 0, 0, 1000, 0})),
               Section(6, I32s({1000, 1000, 1000}))}));
    uint8_t* root = gWorldBlock + kChunkHeaderSize;
    auto draw = [&] {
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        rendertest::SetView({5500, 500, -1000});
        rendertest::DrawFrame(root);
    };
    gShapeFacetColour = 12;
    SelectInOrder({8, 9, 10, 11});
    Command(0x4D00900F);  // Create Facet
    ExitShapeEditor();
    draw();
    EXPECT_EQ(rendertest::Pixel(75, 100), 12);
    EXPECT_EQ(rendertest::Pixel(55, 60), 12);
    EXPECT_EQ(rendertest::Pixel(95, 140), 12);
    EXPECT_NE(rendertest::Pixel(125, 100), 12);
    EXPECT_NE(rendertest::Pixel(75, 160), 12);
}
