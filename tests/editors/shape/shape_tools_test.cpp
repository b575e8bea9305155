// The shape editor's whole-shape tools on shapes the test builds: the
// transforms, the box size (through its dialog) and the box steps, Flip
// Geometric, Wrap Bounding Cube, Extrude and Spin, and the vertex normals.
// Expected points, edges, facets and normals are worked out by hand; every
// result passes the shape chunk check, and undo gives the buffer back byte
// for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_extrude.h"
#include "editors/shape/shape_normals.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_transforms.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "shell/core/shape_value_dialogs.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

constexpr int R = 0x8000;  // an edge walked backwards

void ExpectSoundShape() {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    chunk.push_back(0xFF), chunk.push_back(0xFF);
    std::string why;
    EXPECT_EQ(CheckShapeChunk(chunk.data(), int32_t(chunk.size()), &why), 0) << why;
}

Bytes SectionBytes(int type) {
    const uint8_t* s = gShapeEditSections[type];
    return s ? Bytes(s, s + LoadU16(s, 2)) : Bytes{};
}
std::vector<int32_t> BoxNow() {
    return {LoadI32(gShapeEditObject, OBJ_SIZE), LoadI32(gShapeEditObject, OBJ_SIZE + 4), LoadI32(gShapeEditObject, OBJ_SIZE + 8)};
}
std::vector<int> PointWords(int n) {
    int16_t kind = 0;
    const uint8_t* d = GetShapePointData(n, 1, &kind);
    if (!d) return {};
    return {uint16_t(kind), LoadI16(d, 0), LoadI16(d, 2), LoadI16(d, 4)};
}
Bytes Size(int x, int y, int z) { return Section(6, I32s({x, y, z})); }
Bytes Points(std::initializer_list<int> words, int count) { return Section(0, Cat({I16s({count, 1}), I16s(words)})); }
Bytes Edges(std::initializer_list<int> ends) { return Section(1, Cat({I16s({int(ends.size() / 2)}), I16s(ends)})); }
Bytes Facets(int count, const Bytes& records) { return Section(2, Cat({I16s({count}), records})); }
Bytes Facet(int number, std::initializer_list<int> refs) {
    return Cat({Bytes{uint8_t(refs.size()), 0}, I16s({number}), I16s(refs)});
}

void ExpectUndoRestores(const Bytes& before, const std::vector<int32_t>& boxBefore) {
    const Bytes after = BufferBytes();
    const std::vector<int32_t> boxAfter = BoxNow();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(BoxNow(), boxBefore);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), after);
    EXPECT_EQ(BoxNow(), boxAfter);
}

// ---- transforms -------------------------------------------------------------------------------------

// Point 8 relative (16384, 0, 4096), point 9 geometric half way from corner
// 0 to corner 4, point 10 absolute (100, 200, 300); edges 0-4, 4-8, 8-0 and
// the triangle over them; box 1000 x 2000 x 3000.
Bytes TransformShapeBytes() {
    return Cat({Points({1, 16384, 0, 4096, 2, 0, 4, ShiftMult(1, 0), 0, 100, 200, 300}, 3), Edges({0, 4, 4, 8, 8, 0}),
                Facets(1, Facet(1, {0, 1, 2})), Section(3, Bytes{20}), Size(1000, 2000, 3000)});
}

struct TransformCase {
    uint32_t code;
    const char* axes;            // where each axis of the result comes from, "-" negating
    std::vector<int> relative;   // point 8 after, worked by hand
    std::vector<int> absolute;   // point 10 after (centre 500, 1000, 1500)
    std::vector<int32_t> box;
    bool mirror;                 // facets reversed
};

// A corner's image from the transform's description: each axis of the
// result is a corner coordinate (0 or 1) of the source axis, 1 - v when negated.
int CornerImage(const char* axes, int k) {
    const int v[3] = {(k >> 2) & 1, (k >> 1) & 1, k & 1};
    int image = 0;
    const char* p = axes;
    for (int a = 0; a < 3; ++a) {
        const bool negate = *p == '-';
        if (negate) ++p;
        const int c = v[*p - 'x'];
        ++p;
        image |= (negate ? 1 - c : c) << (2 - a);
    }
    return image;
}

TEST_F(ShapeEditor, TransformsMovePointsCornersFacetsAndTheBox) {
    const std::vector<TransformCase> cases = {
        {SHAPECMD_REFLECT_X, "-xyz", {0, 0, 4096}, {900, 200, 300}, {1000, 2000, 3000}, true},
        {SHAPECMD_REFLECT_Y, "x-yz", {16384, 16384, 4096}, {100, 1800, 300}, {1000, 2000, 3000}, true},
        {SHAPECMD_REFLECT_Z, "xy-z", {16384, 0, 12288}, {100, 200, 2700}, {1000, 2000, 3000}, true},
        {SHAPECMD_ROTATE_X_PLUS, "xz-y", {16384, 4096, 16384}, {100, -200, 2300}, {1000, 3000, 2000}, false},
        {SHAPECMD_ROTATE_Y_PLUS, "zy-x", {4096, 0, 0}, {-700, 200, 1900}, {3000, 2000, 1000}, false},
        {SHAPECMD_ROTATE_Z_PLUS, "y-xz", {0, 0, 4096}, {-300, 1400, 300}, {2000, 1000, 3000}, false},
        {SHAPECMD_ROTATE_X_MINUS, "x-zy", {16384, 12288, 0}, {100, 2200, 700}, {1000, 3000, 2000}, false},
        {SHAPECMD_ROTATE_Y_MINUS, "-zyx", {12288, 0, 16384}, {1700, 200, 1100}, {3000, 2000, 1000}, false},
        {SHAPECMD_ROTATE_Z_MINUS, "-yxz", {16384, 16384, 4096}, {1300, 600, 300}, {2000, 1000, 3000}, false},
        {SHAPECMD_REFLECT_X_TO_Y, "yxz", {0, 16384, 4096}, {-300, 600, 300}, {2000, 1000, 3000}, true},
        {SHAPECMD_REFLECT_X_TO_Z, "zyx", {4096, 0, 16384}, {-700, 200, 1100}, {3000, 2000, 1000}, true},
        {SHAPECMD_REFLECT_Y_TO_Z, "xzy", {16384, 4096, 0}, {100, -200, 700}, {1000, 3000, 2000}, true},
    };
    Start(TransformShapeBytes());
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(ShapeCommandName(c.code));
        ResetUndoJournal();
        const Bytes before = BufferBytes();
        const std::vector<int32_t> boxBefore = BoxNow();
        Command(c.code);
        EXPECT_EQ(PointWords(8), (std::vector<int>{1, c.relative[0], c.relative[1], c.relative[2]}));
        EXPECT_EQ(PointWords(10), (std::vector<int>{0, c.absolute[0], c.absolute[1], c.absolute[2]}));
        const int c0 = CornerImage(c.axes, 0), c4 = CornerImage(c.axes, 4);
        EXPECT_EQ(PointWords(9), (std::vector<int>{2, c0, c4, ShiftMult(1, 0)}));
        EXPECT_EQ(SectionBytes(SHAPE_SECTION_EDGES), Edges({c0, c4, c4, 8, 8, c0}));
        // A mirror image walks each facet the other way round: the triangle
        // 0, 4, 8 becomes 8, 4, 0.
        EXPECT_EQ(SectionBytes(SHAPE_SECTION_FACETS),
                  Facets(1, c.mirror ? Facet(1, {1 | R, 0 | R, 2 | R}) : Facet(1, {0, 1, 2})));
        EXPECT_EQ(BoxNow(), c.box);
        EXPECT_EQ(gShapeEditModified, 1);
        ExpectSoundShape();
        ExpectUndoRestores(before, boxBefore);
        UndoLastStep(UNDO_GROUP_SHAPE);
        ASSERT_EQ(BufferBytes(), before);
    }
}

// Reflect X twice gives every point back; a coordinate outside the box
// reflects to the other side of the centre and stays outside the box.
TEST_F(ShapeEditor, ReflectingTwiceRestoresAndOutsideCoordinatesStayOutside) {
    Start(Cat({Points({1, -8192, 20000, 0}, 1), Edges({}), Facets(0, {}), Section(3, Bytes{}), Size(1000, 1000, 1000)}));
    Command(SHAPECMD_REFLECT_X);
    EXPECT_EQ(PointWords(8), (std::vector<int>{1, 24576, 20000, 0}));
    Command(SHAPECMD_REFLECT_Y);
    EXPECT_EQ(PointWords(8), (std::vector<int>{1, 24576, -3616, 0}));
    Command(SHAPECMD_REFLECT_Y);
    Command(SHAPECMD_REFLECT_X);
    EXPECT_EQ(PointWords(8), (std::vector<int>{1, -8192, 20000, 0}));
}

// ---- the box --------------------------------------------------------------------------------------------

// Shape Size through its dialog: x from 1000 to 2000. "Resize Points"
// checked (as it opens) moves the relative points with the box; unchecked
// halves their x so that they stay where they were. Cancel changes nothing.
TEST_F(ShapeEditor, ShapeSizeDialogResizesTheBoxKeepingPointsOrNot) {
    struct Case {
        bool untick;
        std::vector<int> point;
    };
    bool first = true;
    for (const Case& c : {Case{false, {1, 8192, 4096, 16384}}, Case{true, {1, 4096, 4096, 16384}}}) {
        if (!first) TearDown();
        first = false;
        Start(Cat({Points({1, 8192, 4096, 16384}, 1), Edges({}), Facets(0, {}), Section(3, Bytes{}), Size(1000, 2000, 3000)}));
        ResetUndoJournal();
        const Bytes before = BufferBytes();
        std::vector<T_DIALOGACTION> script = {DialogSetText(IDC_SHAPE_CUBE_X, "2000")};
        if (c.untick) script.push_back(DialogPress(IDC_SHAPE_CUBE_RESIZE_POINTS));
        script.push_back(DialogPress(IDOK));
        HeadlessDialogs().Queue(script);
        Command(SHAPECMD_SHAPE_SIZE);
        EXPECT_EQ(BoxNow(), (std::vector<int32_t>{2000, 2000, 3000}));
        EXPECT_EQ(PointWords(8), c.point);
        ExpectUndoRestores(before, {1000, 2000, 3000});
        HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_CUBE_Y, "5"), DialogEscape()});
        const Bytes now = BufferBytes();
        Command(SHAPECMD_SHAPE_SIZE);
        EXPECT_EQ(BufferBytes(), now);
        EXPECT_EQ(BoxNow(), (std::vector<int32_t>{2000, 2000, 3000}));
    }
}

// The box steps add or take the relative step; a run of them is one undo step;
// no lower limit.
TEST_F(ShapeEditor, BoxStepsRunAsOneUndoStepAndMayGoNegative) {
    Start(Cat({Points({1, 0, 0, 0}, 1), Edges({}), Facets(0, {}), Section(3, Bytes{}), Size(100, 2000, 3000)}));
    StoreI16(gCnfgSettings, SETTINGS_RELATIVE_STEP, 100);
    ResetUndoJournal();
    for (uint32_t code : {SHAPECMD_BOX_X_PLUS, SHAPECMD_BOX_Y_MINUS, SHAPECMD_BOX_X_MINUS, SHAPECMD_BOX_X_MINUS,
                          SHAPECMD_BOX_X_MINUS, SHAPECMD_BOX_Z_PLUS})
        Command(code);
    EXPECT_EQ(BoxNow(), (std::vector<int32_t>{-100, 1900, 3100}));
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BoxNow(), (std::vector<int32_t>{100, 2000, 3000}));
}

// ---- geometric points and the bounding cube -----------------------------------------------------------------

// Point 8 a quarter of the way from corner 0 to corner 4, point 9 half way
// from corner 2 to corner 6; both flipped: 8 a quarter of the way from 4 to 0
// (x 750 of 1000), 9 where it was.
TEST_F(ShapeEditor, FlipGeometricSwapsTheBasesOfTheSelectedPoints) {
    Start(Cat({Points({2, 0, 4, ShiftMult(2, 1), 2, 2, 6, ShiftMult(1, 1), 1, 0, 0, 0}, 3), Edges({}), Facets(0, {}),
               Section(3, Bytes{}), Size(1000, 1000, 1000)}));
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    SelectInOrder({8, 9, 10});
    Command(SHAPECMD_FLIP_GEOMETRIC);
    EXPECT_EQ(PointWords(8), (std::vector<int>{2, 4, 0, ShiftMult(2, 1)}));
    EXPECT_EQ(PointWords(9), (std::vector<int>{2, 6, 2, ShiftMult(1, 1)}));
    EXPECT_EQ(PointWords(10), (std::vector<int>{1, 0, 0, 0}));
    int32_t at[3];
    ASSERT_EQ(ShapePointPosition(gShapeEditBuffer, 8, 1, 1000, 1000, 1000, at), 1);
    EXPECT_EQ(at[0], 750);
    ASSERT_EQ(ShapePointPosition(gShapeEditBuffer, 9, 1, 1000, 1000, 1000, at), 1);
    EXPECT_EQ(std::vector<int32_t>(at, at + 3), (std::vector<int32_t>{500, 1000, 0}));
    ExpectUndoRestores(before, {1000, 1000, 1000});
}

// Relative points spanning x 4096..12288 and y, z 0..16384: the box's x
// halves, the points map to 0 and 16384; the edge that no facet uses goes.
TEST_F(ShapeEditor, WrapBoundingCubeFitsTheBoxToTheRelativePoints) {
    Start(Cat({Points({1, 4096, 0, 0, 1, 12288, 16384, 16384}, 2), Edges({8, 9, 9, 8}), Facets(1, Facet(1, {0, 0 | R})),
               Section(3, Bytes{20}), Size(1000, 2000, 3000)}));
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    Command(SHAPECMD_WRAP_BOUNDING_CUBE);
    EXPECT_EQ(BoxNow(), (std::vector<int32_t>{500, 2000, 3000}));
    EXPECT_EQ(PointWords(8), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(PointWords(9), (std::vector<int>{1, 16384, 16384, 16384}));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_EDGES), Edges({8, 9}));
    ExpectSoundShape();
    ExpectUndoRestores(before, {1000, 2000, 3000});
}

// ---- drag ----------------------------------------------------------------------------------------------------

// Drag in a perspective view: message 2568, nothing changes. In the plan
// view, with relative points 8 and 9 and geometric point 10 selected, a press
// on point 8 and a move to the right take 8 and 9 along by the same amount in
// the plan (y stays), the geometric point leaves the selection and stays;
// undo gives the points back.
TEST_F(ShapeEditor, DragMovesTheSelectedRelativePointsTogether) {
    Start(Cat({Points({1, 4096, 8192, 4096, 1, 12288, 8192, 12288, 2, 8, 9, ShiftMult(1, 0)}, 3), Edges({}), Facets(0, {}),
               Section(3, Bytes{}), Size(1000, 1000, 1000)}));
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    SelectInOrder({8, 9, 10});
    Command(SHAPECMD_DRAG);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_SHAPE_DRAG_VIEW));
    EXPECT_EQ(BufferBytes(), before);

    StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS, LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) | 0x01);
    StoreI16(gCnfgSettings, SETTINGS_RELATIVE_STEP, 1);
    gShapeViewKinds[0] = SVIEW_PLAN;
    RedrawShapeEditor(1);
    const int16_t* r = gShapeTransformedPoints + 8 * kViewPointWords;
    ASSERT_GT(r[2], 0);
    const int x = LoadI16(gCurrentView, VIEWREC_CENTRE_X) + r[0] * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2];
    const int y = LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - r[1] * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2];
    gMouseState->x = int16_t(x), gMouseState->y = int16_t(y), gMouseState->buttons = 0;
    HeadlessPostPerPump([=] { gMouseState->buttons = 1; });
    for (int k = 1; k <= 3; ++k) HeadlessPostPerPump([=] { gMouseState->x = int16_t(x + 20 * k); });
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    Command(SHAPECMD_DRAG);
    const std::vector<int> p8 = PointWords(8), p9 = PointWords(9);
    ASSERT_EQ(p8.size(), 4u);
    EXPECT_GT(p8[1], 4096);
    EXPECT_EQ(p8[2], 8192);
    // The same change for both, in the 16-bit arithmetic of the coordinates.
    EXPECT_EQ(int16_t(p9[1] - 12288), int16_t(p8[1] - 4096));
    EXPECT_EQ(int16_t(p9[3] - 12288), int16_t(p8[3] - 4096));
    EXPECT_EQ(p9[2], 8192);
    EXPECT_EQ(PointWords(10), (std::vector<int>{2, 8, 9, ShiftMult(1, 0)}));
    EXPECT_FALSE(PointSelected(10));
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
}

// ---- extrude and spin ------------------------------------------------------------------------------------

struct Sweep : ShapeEditor {
    void Settings(int angle, int axis, int c1, int c2, int steps, int flags, std::array<int, 3> move = {0, 0, 0},
                  int scale = 100) {
        ResetExtrudeSettings();
        StoreI32(gExtrudeSettings, EXTRUDE_MOVE_X, move[0]);
        StoreI32(gExtrudeSettings, EXTRUDE_MOVE_Y, move[1]);
        StoreI32(gExtrudeSettings, EXTRUDE_MOVE_Z, move[2]);
        StoreI32(gExtrudeSettings, EXTRUDE_ANGLE, angle);
        StoreI32(gExtrudeSettings, EXTRUDE_AXIS, axis);
        StoreI32(gExtrudeSettings, EXTRUDE_CENTRE_1, c1);
        StoreI32(gExtrudeSettings, EXTRUDE_CENTRE_2, c2);
        StoreI32(gExtrudeSettings, EXTRUDE_STEPS, steps);
        StoreI32(gExtrudeSettings, EXTRUDE_FLAGS, flags);
        StoreI32(gExtrudeSettings, EXTRUDE_SCALE, scale);
    }
    void TearDown() override {
        ResetExtrudeSettings();
        ShapeEditor::TearDown();
    }
};

// A square profile (points 8..11 selected in that order, so swept 11, 10, 9,
// 8) moved 3000 along z in one step with squares: four new points a box
// height up and the four sides of the tube, coloured 20 and 21 in turn.
TEST_F(Sweep, SquareProfileExtrudedGivesTheTubeSides) {
    Start(Cat({Points({1, 0, 0, 0, 1, 16384, 0, 0, 1, 16384, 16384, 0, 1, 0, 16384, 0}, 4), Edges({}), Facets(0, {}),
               Section(3, Bytes{}), Size(1000, 2000, 3000)}));
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    Settings(0, 2, 0, 0, 1, EXTRUDEFLAG_SQUARES, {0, 0, 3000});
    gShapeFacetColour = 20;
    SelectInOrder({8, 9, 10, 11});
    Command(SHAPECMD_EXTRUDE_AND_SPIN);
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_POINTS),
              Points({1, 0, 0, 0, 1, 16384, 0, 0, 1, 16384, 16384, 0, 1, 0, 16384, 0,  // the profile
                      1, 0, 16384, 16384, 1, 16384, 16384, 16384, 1, 16384, 0, 16384, 1, 0, 0, 16384},
                     8));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_EDGES),
              Edges({11, 10, 10, 9, 9, 8, 8, 11,       // the profile's ring, its closing edge last
                     11, 12, 10, 13, 12, 13, 9, 14,    // sweeps and new ring edges
                     13, 14, 8, 15, 14, 15, 15, 12}));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_FACETS),
              Facets(4, Cat({Facet(1, {0, 5, 6 | R, 4 | R}), Facet(2, {1, 7, 8 | R, 5 | R}), Facet(3, {2, 9, 10 | R, 7 | R}),
                             Facet(4, {3, 4, 11 | R, 9 | R})})));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_COLOURS), Section(3, Bytes{20, 21, 20, 21}));
    // The new ring is selected.
    EXPECT_EQ(gShapeSelectionCount, 4);
    EXPECT_TRUE(PointSelected(12) && PointSelected(15) && !PointSelected(8));
    ExpectSoundShape();
    ExpectUndoRestores(before, {1000, 2000, 3000});
}

// The spun shape of the tests below: points 8 (x 1000, y 0, z 500) and 9
// (1000, 1000, 500) in a 1000 box, selected 8 then 9, spun a full turn about
// Y round (500, 500) in four steps with squares and open ends: rings at
// (500, _, 1000), (0, _, 500), (500, _, 0), the last ring the profile.
Bytes SpinProfile() {
    return Cat({Points({1, 16384, 0, 8192, 1, 16384, 16384, 8192}, 2), Edges({}), Facets(0, {}), Section(3, Bytes{}),
                Size(1000, 1000, 1000)});
}

TEST_F(Sweep, FullTurnSpinClosesOnTheProfile) {
    Start(SpinProfile());
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    Settings(kExtrudeFullTurn, 1, 500, 500, 4, EXTRUDEFLAG_SQUARES | EXTRUDEFLAG_OPEN);
    gShapeFacetColour = 30;
    SelectInOrder({8, 9});
    Command(SHAPECMD_EXTRUDE_AND_SPIN);
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_POINTS),
              Points({1, 16384, 0, 8192, 1, 16384, 16384, 8192,       //
                      1, 8192, 16384, 16384, 1, 8192, 0, 16384,       // step 1: a quarter turn
                      1, 0, 16384, 8192, 1, 0, 0, 8192,               // step 2
                      1, 8192, 16384, 0, 1, 8192, 0, 0},              // step 3
                     8));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_EDGES), Edges({9, 8, 9, 10, 8, 11, 10, 11, 10, 12, 11, 13, 12, 13, 12, 14, 13, 15,
                                                        14, 15, 14, 9, 15, 8}));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_FACETS),
              Facets(4, Cat({Facet(1, {0, 2, 3 | R, 1 | R}), Facet(2, {3, 5, 6 | R, 4 | R}), Facet(3, {6, 8, 9 | R, 7 | R}),
                             Facet(4, {9, 11, 0 | R, 10 | R})})));
    EXPECT_EQ(SectionBytes(SHAPE_SECTION_COLOURS), Section(3, Bytes{30, 31, 30, 31}));
    ExpectSoundShape();
    ExpectUndoRestores(before, {1000, 1000, 1000});
}

// The counts of the sweeps the spinning and extruding cases name: new
// points, edges and facets, and the facets' colours.
TEST_F(Sweep, SweepCountsForEachFacetKind) {
    struct Case {
        const char* what;
        int points;  // the profile: 1 or 4 points
        int angle, axis, steps, flags;
        std::array<int, 3> move;
        int newPoints, newEdges, newFacets, vertices;
        bool openAfter;
    };
    const std::vector<Case> cases = {
        {"squares", 4, kExtrudeFullTurn, 1, 8, EXTRUDEFLAG_SQUARES, {0, 0, 0}, 28, 64, 32, 4, false},
        {"triangles", 4, kExtrudeFullTurn, 1, 8, EXTRUDEFLAG_TRIANGLES, {0, 0, 0}, 28, 96, 64, 3, false},
        {"one point", 1, 0, 2, 5, EXTRUDEFLAG_TRIANGLES, {1000, 0, 0}, 5, 5, 5, 2, true},
        {"none", 4, kExtrudeFullTurn, 1, 8, EXTRUDEFLAG_NO_FACETS, {0, 0, 0}, 28, 0, 0, 0, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) TearDown();
        first = false;
        Start(Cat({Points({1, 16384, 0, 0, 1, 16384, 4096, 0, 1, 12288, 8192, 0, 1, 8192, 16384, 0}, 4), Edges({}),
                   Facets(0, {}), Section(3, Bytes{}), Size(1000, 1000, 1000)}));
        Settings(c.angle, c.axis, 0, 0, c.steps, c.flags, c.move);
        gShapeFacetColour = 40;
        c.points == 1 ? SelectInOrder({8}) : SelectInOrder({8, 9, 10, 11});
        Command(SHAPECMD_EXTRUDE_AND_SPIN);
        EXPECT_EQ(ShapeStoredPointCount(), 4 + c.newPoints);
        EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_EDGES], 4), c.newEdges);
        const uint8_t* f = gShapeEditSections[SHAPE_SECTION_FACETS];
        ASSERT_EQ(LoadU16(f, 4), c.newFacets);
        for (int i = 0; i < c.newFacets; ++i) {
            EXPECT_EQ(f[6 + i * (4 + 2 * c.vertices)], c.vertices);
            // Squares and lines alternate colours; so do the two triangles of each square.
            const int colour = gShapeEditSections[SHAPE_SECTION_COLOURS][4 + i];
            EXPECT_EQ(colour, i % 2 ? 41 : 40) << i;
        }
        EXPECT_EQ((LoadI32(gExtrudeSettings, EXTRUDE_FLAGS) & EXTRUDEFLAG_OPEN) != 0, c.openAfter);
        ExpectSoundShape();
    }
}

// Scale 200 percent in two steps, no turn, no move, about (0, 0, 0): the
// rings lie at 150 and 200 percent of the profile's distance from it.
TEST_F(Sweep, ScaledRingsGrowStepByStep) {
    // A box of 1024 keeps the conversions to object units and back exact.
    Start(Cat({Points({1, 4096, 2048, 1024}, 1), Edges({}), Facets(0, {}), Section(3, Bytes{}), Size(1024, 1024, 1024)}));
    Settings(0, 2, 0, 0, 2, EXTRUDEFLAG_NO_FACETS, {0, 0, 0}, 200);
    SelectInOrder({8});
    Command(SHAPECMD_EXTRUDE_AND_SPIN);
    EXPECT_EQ(PointWords(9), (std::vector<int>{1, 6144, 3072, 1536}));
    EXPECT_EQ(PointWords(10), (std::vector<int>{1, 8192, 4096, 2048}));
}

// No selection: message 2583 and nothing changes. A sweep past the limits
// (2040 points, 2048 edges) is refused with its message, the shape unchanged.
TEST_F(Sweep, RefusalsLeaveTheShapeAsItWas) {
    Start(SpinProfile());
    ResetUndoJournal();
    const Bytes before = BufferBytes();
    struct Case {
        std::vector<int> selection;
        int steps, flags, message;
    };
    for (const Case& c : {Case{{}, 4, 0, MSG_SHAPE_EXTRUDE_NO_PROFILE},
                          Case{{8, 9}, 999, EXTRUDEFLAG_SQUARES | EXTRUDEFLAG_OPEN, MSG_SHAPE_EXTRUDE_TOO_MANY_EDGES},
                          Case{{0, 1, 8, 9}, 999, EXTRUDEFLAG_NO_FACETS, MSG_SHAPE_EXTRUDE_TOO_MANY_POINTS}}) {
        HeadlessClearAlerts();
        Settings(kExtrudeFullTurn, 1, 500, 500, c.steps, c.flags);
        SelectInOrder({});
        for (int p : c.selection) AddPointToSelection(p);
        Command(SHAPECMD_EXTRUDE_AND_SPIN);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text, Msg(c.message));
        EXPECT_EQ(BufferBytes(), before);
        EXPECT_EQ(gShapeEditModified, 0);
    }
}

// ---- normals ---------------------------------------------------------------------------------------------------

void SetSmoothingCosine(float c) {
    ASSERT_NE(gEnvironment, nullptr);
    std::memcpy(gEnvironment + ENV_SMOOTHING_COSINE, &c, sizeof c);
}
std::vector<int> NormalWords() {
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_NORMALS];
    std::vector<int> out;
    if (!s) return out;
    for (int i = T_SHAPENORMALS::kHeadSize; i < LoadU16(s, 2); i += 2) out.push_back(LoadI16(s, size_t(i)));
    return out;
}
uint16_t XorOf(const Bytes& b) {
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2) x ^= uint16_t(b[i] | b[i + 1] << 8);
    return x;
}

// Two faces of the box: x = 0 (corners 0, 1, 3, 2) and y = 0 (0, 4, 5, 1),
// at 90 degrees. Not smoothed (cosine 0.866): every slot its facet's normal
// of length 32767; smoothed (cosine -1): at corners 0 and 1, the sum of both
// normalised, 32767 / sqrt 2 = 23169 on x and y.
TEST_F(ShapeEditor, NormalsOfTwoBoxFacesSmoothedOrNot) {
    const Bytes edges = Edges({0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 4, 5, 5, 1});
    const Bytes facets = Facets(2, Cat({Facet(1, {0, 1, 2, 3}), Facet(2, {4, 5, 6, 0 | R})}));
    struct Case {
        float cosine;
        std::vector<int> slots;
    };
    const int k = 32767, h = 23169;
    for (const Case& c : {Case{0.866f, {k, 0, 0, k, 0, 0, k, 0, 0, k, 0, 0, 0, k, 0, 0, k, 0, 0, k, 0, 0, k, 0}},
                          Case{-1.0f, {h, h, 0, h, h, 0, k, 0, 0, k, 0, 0, h, h, 0, 0, k, 0, 0, k, 0, h, h, 0}}}) {
        if (c.cosine < 0) TearDown();
        Start(Cat({Points({}, 0), edges, facets, Section(3, Bytes{20, 21}), Size(1000, 1000, 1000)}));
        SetSmoothingCosine(c.cosine);
        ResetUndoJournal();
        const Bytes before = BufferBytes();
        Command(SHAPECMD_NORMALS);
        const uint8_t* s = gShapeEditSections[SHAPE_SECTION_NORMALS];
        ASSERT_NE(s, nullptr);
        // Eight slots in one cell; the check word of the edges and facets (no points).
        EXPECT_EQ(Bytes(s, s + 12), I16s({11, 12 + 8 * 6, 8, 1, 0, XorOf(edges) ^ XorOf(facets)}));
        EXPECT_EQ(NormalWords(), c.slots);
        ExpectSoundShape();
        ExpectUndoRestores(before, {1000, 1000, 1000});
    }
}

// The spun shape's four sides: unsmoothed each gets its own normal (the
// diagonal ones 23169 = 32767 / sqrt 2 a component); smoothed at 120 degrees
// each vertex sums its two sides, giving normals along x or z.
TEST_F(Sweep, NormalsOfASpunShape) {
    const int h = 23169, k = 32767;
    struct Case {
        float cosine;
        std::vector<int> slots;
    };
    for (const Case& c :
         {Case{0.866f, {h, 0, -h, h, 0, -h, h, 0, -h, h, 0, -h, -h, 0, -h, -h, 0, -h, -h, 0, -h, -h, 0, -h,
                        -h, 0, h, -h, 0, h, -h, 0, h, -h, 0, h, h, 0, h, h, 0, h, h, 0, h, h, 0, h}},
          Case{-0.5f, {k, 0, 0, k, 0, 0, 0, 0, -k, 0, 0, -k, 0, 0, -k, 0, 0, -k, -k, 0, 0, -k, 0, 0,
                       -k, 0, 0, -k, 0, 0, 0, 0, k, 0, 0, k, 0, 0, k, 0, 0, k, k, 0, 0, k, 0, 0}}}) {
        if (c.cosine < 0) TearDown();
        Start(SpinProfile());
        Settings(kExtrudeFullTurn, 1, 500, 500, 4, EXTRUDEFLAG_SQUARES | EXTRUDEFLAG_OPEN);
        SelectInOrder({8, 9});
        Command(SHAPECMD_EXTRUDE_AND_SPIN);
        SetSmoothingCosine(c.cosine);
        Command(SHAPECMD_NORMALS);
        EXPECT_EQ(NormalWords(), c.slots);
    }
}

// A point moved after the normals were made: the next redraw makes them anew.
TEST_F(Sweep, MovingAPointRefreshesStaleNormals) {
    Start(SpinProfile());
    Settings(kExtrudeFullTurn, 1, 500, 500, 4, EXTRUDEFLAG_SQUARES | EXTRUDEFLAG_OPEN);
    SelectInOrder({8, 9});
    Command(SHAPECMD_EXTRUDE_AND_SPIN);
    SetSmoothingCosine(0.866f);
    Command(SHAPECMD_NORMALS);
    const std::vector<int> first = NormalWords();
    uint8_t* p = const_cast<uint8_t*>(GetShapePointData(11, 1, nullptr));
    StoreI16(p, 0, 0);  // point 11 to x 0
    RedrawShapeEditor(1);
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_NORMALS];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(LoadU16(s, T_SHAPENORMALS::kCheck), ShapeNormalsCheckWord(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed));
    EXPECT_NE(NormalWords(), first);
    EXPECT_EQ(NormalWords().size(), first.size());
}

}  // namespace
