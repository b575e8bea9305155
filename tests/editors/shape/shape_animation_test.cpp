// The shape editor's animation cells on shapes the test builds: cells
// inserted (four places), deleted, stepped, copied from the mark and tweened
// (relative, unsigned absolute and geometric points), points made dynamic and
// static. Expected coordinates are worked out by hand; undo gives the buffer
// back byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "editors/shape/shape_animation.h"
#include "editors/shape/shape_commands.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/shape_animation_dialog.h"
#include "shell/core/shape_value_dialogs.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

constexpr int D = 0x8000;  // the dynamic bit of a kind word

// A points section of `count` points and `cells` cells.
Bytes CellPoints(int count, int cells, const Bytes& records) { return Section(0, Cat({I16s({count, cells}), records})); }
// A dynamic relative point whose cells hold x = the listed values, y = 7, z = -3.
Bytes DynamicX(std::initializer_list<int> xs, int channel = 0) {
    Bytes r = I16s({D | 1 | channel << 3});
    for (int x : xs) r = Cat({r, I16s({x, 7, -3})});
    return r;
}
Bytes Shape(const Bytes& points) {
    return Cat({points, Section(1, I16s({0})), Section(2, I16s({0})), Section(3, Bytes{}), Section(6, I32s({1000, 1000, 1000}))});
}

// The x of point n in every cell.
std::vector<int> Xs(int n) {
    std::vector<int> xs;
    for (int c = 1; c <= ShapeCellCount(); ++c) {
        const uint8_t* d = GetShapePointData(n, c, nullptr);
        xs.push_back(d ? LoadI16(d, 0) : -99999);
    }
    return xs;
}
int ChannelCell(int channel) { return LoadU16(gShapeEditObject + SEOBJ_ANIMATION + ATTRREC_ENTRIES + channel * kAnimEntrySize, ANIM_POSITION) / 256; }
int LastCell() { return gShapeEditObject[int(SEOBJ_ANIMATION) + int(ATTRREC_ENTRIES) + int(ANIM_LAST_CELL)]; }

void ExpectUndoRestores(const Bytes& before) {
    const Bytes after = BufferBytes();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), after);
}

bool AlertShown(int32_t message) {
    for (const HeadlessAlert& a : HeadlessAlerts())
        if (a.text == Msg(message)) return true;
    return false;
}

void GoToCell(int c) {
    while (gShapeCurrentCell != c) Command(SHAPECMD_NEXT_CELL);
}

}  // namespace

TEST_F(ShapeEditor, InsertedCellsCopyTheirNeighbourAndStaticPointsStay) {
    struct Case {
        uint32_t code;
        int current;
        std::vector<int> xs;  // point 8 after
        int shown;
    };
    const std::vector<Case> cases = {
        {SHAPECMD_INSERT_CELL_LAST, 1, {100, 200, 300, 300}, 4},
        {SHAPECMD_INSERT_CELL_FIRST, 3, {100, 100, 200, 300}, 1},
        {SHAPECMD_INSERT_CELL_BEFORE, 2, {100, 200, 200, 300}, 2},
        {SHAPECMD_INSERT_CELL_AFTER, 2, {100, 200, 200, 300}, 3},
    };
    // Point 8 dynamic over 3 cells, point 9 a static relative point; an
    // animated-colours section of 2 colours per cell.
    const Bytes shape = Cat({CellPoints(2, 3, Cat({DynamicX({100, 200, 300}), I16s({1, 5, 6, 7})})), Section(1, I16s({0})),
                             Section(2, I16s({0})), Section(3, Bytes{}), Section(8, Cat({I16s({2, 3}), Bytes{1, 2, 3, 4, 5, 6}})),
                             Section(6, I32s({1000, 1000, 1000}))});
    Start(shape);
    for (const Case& c : cases) {
        SCOPED_TRACE(ShapeCommandName(c.code));
        GoToCell(c.current);
        const Bytes before = BufferBytes();
        Command(c.code);
        EXPECT_EQ(ShapeCellCount(), 4);
        EXPECT_EQ(Xs(8), c.xs);
        EXPECT_EQ(Xs(9), (std::vector<int>{5, 5, 5, 5}));
        EXPECT_EQ(gShapeCurrentCell, c.shown);
        EXPECT_EQ(ChannelCell(0), c.shown);
        EXPECT_EQ(ChannelCell(6), c.shown);
        EXPECT_EQ(LastCell(), 4);
        // The colour row of the current cell is copied in at the new cell's place.
        const uint8_t* ac = gShapeEditSections[SHAPE_SECTION_ANIMCOLOURS];
        ASSERT_NE(ac, nullptr);
        EXPECT_EQ(LoadU16(ac, T_SHAPEANIMCOLOURS::kSteps), 4);
        const int row = c.shown - 1, from = c.current - 1;
        EXPECT_EQ(ac[8 + 2 * row], 1 + 2 * from);
        EXPECT_EQ(ac[9 + 2 * row], 2 + 2 * from);
        EXPECT_TRUE(gShapeEditModified);
        ExpectUndoRestores(before);
        UndoLastStep(UNDO_GROUP_SHAPE);
        ASSERT_EQ(BufferBytes(), before);
    }
}

TEST_F(ShapeEditor, DeletingACellKeepsTheCurrentOrShowsTheNewLast) {
    Start(Shape(CellPoints(1, 4, DynamicX({10, 20, 30, 40}))));
    GoToCell(4);
    const Bytes before = BufferBytes();
    Command(SHAPECMD_DELETE_CELL);
    EXPECT_EQ(Xs(8), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(gShapeCurrentCell, 3);
    EXPECT_EQ(LastCell(), 3);
    ExpectUndoRestores(before);
    GoToCell(2);
    Command(SHAPECMD_DELETE_CELL);
    EXPECT_EQ(Xs(8), (std::vector<int>{10, 30}));
    EXPECT_EQ(gShapeCurrentCell, 2);
    Command(SHAPECMD_DELETE_CELL);
    EXPECT_EQ(Xs(8), (std::vector<int>{10}));
    // One cell is never deleted.
    const Bytes one = BufferBytes();
    Command(SHAPECMD_DELETE_CELL);
    EXPECT_EQ(BufferBytes(), one);
}

TEST_F(ShapeEditor, NextAndPreviousCellWrapAround) {
    Start(Shape(CellPoints(1, 3, DynamicX({1, 2, 3}))));
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) Command(SHAPECMD_NEXT_CELL), seen.push_back(gShapeCurrentCell);
    for (int i = 0; i < 2; ++i) Command(SHAPECMD_PREVIOUS_CELL), seen.push_back(gShapeCurrentCell);
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2, 1, 3}));
    EXPECT_EQ(ChannelCell(3), 3);
}

TEST_F(ShapeEditor, TweenInterpolatesBetweenTheMarkAndTheCurrentCellInEitherOrder) {
    // Point 8 relative x from 100 (cell 2) to 500 (cell 6); point 9 unsigned
    // absolute from 60000 to 60400; point 10 geometric from 1/2 (shift 1) to
    // 3/4 (shift 2, multiplier 3) over cells 1 and 3; point 11 dynamic, not selected.
    const Bytes p8 = DynamicX({0, 100, 0, 0, 0, 500});
    Bytes p9 = I16s({D | 3});
    for (int x : {0, 60000, 0, 0, 0, 60400}) p9 = Cat({p9, I16s({x, 0, 0})});
    Bytes p10 = I16s({D | 2});
    for (int c = 1; c <= 6; ++c) p10 = Cat({p10, I16s({0, 4, c == 3 ? ShiftMult(2, 3) : ShiftMult(1, 0)})});
    const Bytes p11 = DynamicX({9, 9, 9, 9, 9, 9});
    const Bytes shape = Shape(CellPoints(4, 6, Cat({p8, p9, p10, p11})));
    Start(shape);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "mark 6, current 2" : "mark 2, current 6");
        SelectInOrder({8, 9});
        GoToCell(reversed ? 6 : 2);
        Command(SHAPECMD_MARK_CELL);
        GoToCell(reversed ? 2 : 6);
        const Bytes before = BufferBytes();
        Command(SHAPECMD_TWEEN_CELLS);
        EXPECT_EQ(Xs(8), (std::vector<int>{0, 100, 200, 300, 400, 500}));
        std::vector<int> unsignedXs;
        for (int c = 1; c <= 6; ++c) unsignedXs.push_back(LoadU16(GetShapePointData(9, c, nullptr), 0));
        EXPECT_EQ(unsignedXs, (std::vector<int>{0, 60000, 60100, 60200, 60300, 60400}));
        EXPECT_EQ(Xs(11), (std::vector<int>{9, 9, 9, 9, 9, 9}));
        EXPECT_EQ(gShapeCurrentCell, 6);
        EXPECT_EQ(gShapeMarkedCell, 0);
        ExpectUndoRestores(before);
        UndoLastStep(UNDO_GROUP_SHAPE);
        ASSERT_EQ(BufferBytes(), before);
    }
    // The geometric point: 1/2 and 3/4 give 5/8 half way (shift 3, multiplier 5).
    SelectInOrder({10});
    GoToCell(1);
    Command(SHAPECMD_MARK_CELL);
    GoToCell(3);
    Command(SHAPECMD_TWEEN_CELLS);
    EXPECT_EQ(LoadU16(GetShapePointData(10, 2, nullptr), 4), ShiftMult(3, 5));
}

TEST_F(ShapeEditor, TweenFractionsFollowTheirCurves) {
    // Start, middle and end of each curve, worked from the sine table's quarter points.
    EXPECT_EQ(TweenFraction(TWEEN_LINEAR, 4096), 4096);
    for (int type : {TWEEN_SLOW_IN_OUT, TWEEN_OVERSHOOT, TWEEN_SLOW_OUT, TWEEN_SLOW_IN}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(TweenFraction(type, 0), 0);
        EXPECT_EQ(TweenFraction(type, 16384), 16384);
    }
    EXPECT_EQ(TweenFraction(TWEEN_SLOW_IN_OUT, 8192), 8192);
    // sin(pi/4) for the slow-out curve; the overshoot dips below 0 at the first quarter.
    EXPECT_EQ(TweenFraction(TWEEN_SLOW_OUT, 8192), gSineTable[1024]);
    EXPECT_LT(TweenFraction(TWEEN_OVERSHOOT, 4096), 0);
    EXPECT_GT(TweenFraction(TWEEN_OVERSHOOT, 12288), 16384);
}

TEST_F(ShapeEditor, CopyAndTweenRefuseWithoutAUsableMark) {
    Start(Shape(CellPoints(1, 3, DynamicX({1, 2, 3}))));
    // No dynamic point selected: message 2578, the mark stays.
    Command(SHAPECMD_MARK_CELL);
    Command(SHAPECMD_NEXT_CELL);
    const Bytes before = BufferBytes();
    Command(SHAPECMD_COPY_MARKED_CELL);
    EXPECT_TRUE(AlertShown(MSG_SHAPE_NO_DYNAMIC_CHANGED));
    EXPECT_EQ(gShapeMarkedCell, 1);
    EXPECT_EQ(BufferBytes(), before);
    // Mark = current: 2580; a mark beyond the cells: 2579 and the mark is cleared.
    HeadlessClearAlerts();
    gShapeMarkedCell = gShapeCurrentCell;
    Command(SHAPECMD_TWEEN_CELLS);
    EXPECT_TRUE(AlertShown(MSG_SHAPE_MARK_IS_CURRENT));
    HeadlessClearAlerts();
    gShapeMarkedCell = 7;
    Command(SHAPECMD_COPY_MARKED_CELL);
    EXPECT_TRUE(AlertShown(MSG_SHAPE_MARK_INVALID));
    EXPECT_EQ(gShapeMarkedCell, 0);
    // With the point selected the copy is made and the mark cleared.
    SelectInOrder({8});
    Command(SHAPECMD_MARK_CELL);  // cell 2
    Command(SHAPECMD_NEXT_CELL);
    Command(SHAPECMD_COPY_MARKED_CELL);
    EXPECT_EQ(Xs(8), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(gShapeMarkedCell, 0);
}

TEST_F(ShapeEditor, StaticToDynamicAndBack) {
    // A relative point in a shape of 5 cells (another point already dynamic).
    Start(Shape(CellPoints(2, 5, Cat({I16s({1, 11, 12, 13}), DynamicX({1, 2, 3, 4, 5})}))));
    SelectInOrder({8});
    const Bytes before = BufferBytes();
    HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_ANICON_CHANNEL, "3"), DialogPress(IDOK)});
    Command(SHAPECMD_STATIC_TO_DYNAMIC);
    int16_t kind = 0;
    GetShapePointData(8, 1, &kind);
    EXPECT_EQ(uint16_t(kind), D | 2 << 3 | 1);
    EXPECT_EQ(Xs(8), (std::vector<int>{11, 11, 11, 11, 11}));
    // 8 bytes became 32.
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_POINTS], 2), 8 + 32 + 32);
    ExpectUndoRestores(before);
    // Cancel changes nothing.
    const Bytes dynamic = BufferBytes();
    SelectInOrder({9});
    HeadlessDialogs().Queue({DialogEscape()});
    Command(SHAPECMD_STATIC_TO_DYNAMIC);
    EXPECT_EQ(BufferBytes(), dynamic);
    // Dynamic to Static keeps the current cell's position and the channel bits.
    GoToCell(4);
    Command(SHAPECMD_DYNAMIC_TO_STATIC);
    GetShapePointData(9, 1, &kind);
    EXPECT_EQ(uint16_t(kind), 1);
    EXPECT_EQ(Xs(9), (std::vector<int>{4, 4, 4, 4, 4}));
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_POINTS], 2), 8 + 32 + 8);
}

TEST_F(ShapeEditor, TheAnimationDialogRunsEachButtonAndOpensAgainWhereItWas) {
    Start(Shape(CellPoints(1, 3, DynamicX({1, 2, 3}))));
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogMove({40, 50, 40 + 452, 50 + 236}), DialogPress(IDC_ANIM_NEXT)});
    HeadlessDialogs().Queue({DialogPress(IDC_ANIM_LAST)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Command(SHAPECMD_ANIMATION);
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 3u);
    // The first run shows cell 1 of 3, the next cell 2 at the place the first was left.
    const auto text = [&](size_t run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : runs[run].controls)
            if (c.id == id) return c.text;
        return std::string("?");
    };
    EXPECT_EQ(text(0, IDC_ANIM_CURRENT), "1");
    EXPECT_EQ(text(0, IDC_ANIM_CELLS), "3");
    EXPECT_EQ(text(1, IDC_ANIM_CURRENT), "2");
    EXPECT_EQ(runs[1].openedAt.left, runs[0].closedAt.left);
    EXPECT_EQ(runs[1].openedAt.top, runs[0].closedAt.top);
    EXPECT_EQ(text(2, IDC_ANIM_CELLS), "4");
    // Last inserted a copy of cell 3 at the end and shows it.
    EXPECT_EQ(Xs(8), (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(gShapeCurrentCell, 4);
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
}
