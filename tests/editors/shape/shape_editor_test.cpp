// The shape editor on a world the test builds: entering it on the world
// editor's current object copies the shape byte for byte into the edit
// buffer and points the index at it; leaving with a commit writes it back
// (tidied); the view commands place the cameras as worked out by hand; the
// four views lie on the screen as the layout rules give them; the dispatcher's
// repeat guard, lights and history; deleting and moving the selected points.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/chunk_header.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace worldtest;
using namespace shapetest;

namespace {

using V3 = std::array<int32_t, 3>;
using A3 = std::array<int, 3>;

// Shape 0 "Wedge": points 8 (relative, half way along x, top, front) and 9
// (absolute 100, 200, 300); three edges around one triangle (0-4, 4-8, 8-0);
// facet 1; its colour; the stored size 2000 x 3000 x 4000.
Bytes PointsSection() { return Section(0, I16s({2, 1, 1, 8192, 16384, 0, 0, 100, 200, 300})); }
Bytes SizeSection() { return Section(6, I32s({2000, 3000, 4000})); }
Bytes TidyShape() {
    return Cat({PointsSection(), Section(1, I16s({3, 0, 4, 4, 8, 8, 0})),
                Section(2, Cat({I16s({3}), Bytes{3, 0}, I16s({1, 0, 1, 2})})), Section(3, Bytes{7}), SizeSection()});
}
// The same with a fourth edge no facet uses, colours for facets 1 to 3 and an
// empty text: the commit drops the edge, two colours and the text.
Bytes UntidyShape() {
    return Cat({PointsSection(), Section(1, I16s({4, 0, 4, 4, 8, 8, 0, 8, 9})),
                Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})})), Section(3, Bytes{7, 8, 9}),
                Section(5, Bytes{0}), SizeSection()});
}

V3 Eye(int view) {
    return {LoadI32(gShapeViews[view], VIEWREC_OFFSETS), LoadI32(gShapeViews[view], VIEWREC_OFFSETS + 4),
            LoadI32(gShapeViews[view], VIEWREC_OFFSETS + 8)};
}
A3 Turn(int view) {
    return {LoadU16(gShapeViews[view], VIEWREC_ROT_OFFSETS), LoadU16(gShapeViews[view], VIEWREC_ROT_OFFSETS + 2),
            LoadU16(gShapeViews[view], VIEWREC_ROT_OFFSETS + 4)};
}
std::array<int, 4> Rect(int view) {
    return {LoadI16(gShapeViews[view], VIEWREC_LEFT), LoadI16(gShapeViews[view], VIEWREC_TOP),
            LoadI16(gShapeViews[view], VIEWREC_RIGHT), LoadI16(gShapeViews[view], VIEWREC_BOTTOM)};
}

// Entering copies the stored shape as it is and adds the text, program,
// textures and texture list in their empty forms; the shape's index entries and the copy's
// colour slot point into the buffer; an object without children takes the
// shape's stored size.
TEST_F(ShapeEditor, EnteringCopiesTheShapeIntoTheEditBuffer) {
    Start(TidyShape());
    const Bytes expected = Cat({TidyShape(), Bytes{5, 0, 5, 0, 0}, Bytes{7, 0, 5, 0, 0}, Bytes{9, 0, 6, 0, 0, 0},
                                Bytes{10, 0, 8, 0, 1, 0, 0, 0}, I16s({-1})});
    ASSERT_EQ(gShapeEditUsed, int32_t(expected.size()));
    EXPECT_EQ(Bytes(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed), expected);
    EXPECT_EQ(gShapeRecordTable[1], gShapeEditBuffer);
    // Points 24 bytes, edges 18, facets 16: the index entries point at the count words.
    EXPECT_EQ(gShapeEdgeSections[1], gShapeEditBuffer + 24 + 4);
    EXPECT_EQ(gShapeFacetSections[1], gShapeEditBuffer + 24 + 18 + 4);
    const int16_t number = LoadI16(gShapeEditObject, OBJ_NUMBER);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(GetObjectAttr(1, ATTR_CURRENT_COLOURS), gShapeEditBuffer + 24 + 18 + 16);
    EXPECT_EQ(GetObjectHeader(1), gShapeEditObject);
    EXPECT_EQ((V3{LoadI32(gShapeEditObject, OBJ_SIZE), LoadI32(gShapeEditObject, OBJ_SIZE + 4),
                  LoadI32(gShapeEditObject, OBJ_SIZE + 8)}),
              (V3{2000, 3000, 4000}));
    EXPECT_STREQ(gShapeEditName, "Wedge");
    EXPECT_EQ(gEditorKind, EDITOR_SHAPE);
    EXPECT_EQ(ShapeCellCount(), 1);
    // Point data: a corner from the corner table, point 9 from the buffer, cell 0 nothing.
    int16_t kind = 0;
    const uint8_t* corner = GetShapePointData(3, 1, &kind);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ((A3{LoadI16(corner, 0), LoadI16(corner, 2), LoadI16(corner, 4)}), (A3{0, 16384, 16384}));
    const uint8_t* p9 = GetShapePointData(9, 1, &kind);
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ((A3{LoadI16(p9, 0), LoadI16(p9, 2), LoadI16(p9, 4)}), (A3{100, 200, 300}));
    EXPECT_EQ(GetShapePointData(9, 0, nullptr), nullptr);
    EXPECT_EQ(GetShapePointData(10, 1, nullptr), nullptr);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// The world with the copy under edit in it passes the world verifier: the
// copy's textures-used record has its type's least length.
TEST_F(ShapeEditor, TheWorldWithTheEditCopyPassesTheVerifier) {
    Start(TidyShape());
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    const uint8_t* used = gShapeEditObject + SEOBJ_TEXTURES_USED;
    EXPECT_EQ(LoadI16(used, ATTRHEAD_TYPE), ATTR_TEXTURES_USED);
    EXPECT_EQ(LoadU16(used, ATTRHEAD_LENGTH), gAttrMinLength[ATTR_TEXTURES_USED]);
    EXPECT_EQ(LoadI16(gShapeEditObject, SEOBJ_END), -1);
}

// Leaving after a change commits: a shape the tidy leaves as it is comes back
// byte for byte (the sections the copy added are dropped again), and the
// world and the original object's record are as they were.
TEST_F(ShapeEditor, LeavingWithACommitWritesTheUnchangedShapeBackByteForByte) {
    Start(TidyShape());
    gShapeEditModified = 1;
    gShapeEditorExitCode = MODE_WORLD_EDITOR;
    ExitShapeEditor();
    EXPECT_EQ(ChunkBytes(), original);
    EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), world);
    EXPECT_EQ(GetObjectHeader(1), gSelectedObject);
    EXPECT_EQ(LoadI32(gSelectedObject, OBJ_POSITION), 5000);
    EXPECT_EQ(gShapeEditBuffer, nullptr);
    EXPECT_EQ(gEditorKind, EDITOR_NONE);
    EXPECT_EQ(gShapeRecordTable[1], gShapeBlock + kChunkHeaderSize + kEmptySlotShapeSize);
}

// The commit's tidy: the edge no facet uses, the colours past the highest
// facet number and the empty text go; the name stays.
TEST_F(ShapeEditor, CommitDropsUnusedEdgesSurplusColoursAndEmptyText) {
    Start(UntidyShape());
    CommitShapeEditBuffer();
    const Bytes tidied = Cat({PointsSection(), Section(1, I16s({3, 0, 4, 4, 8, 8, 0})),
                              Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})})), Section(3, Bytes{7}),
                              SizeSection(), I16s({-1})});
    const uint8_t* stored = gShapeBlock + kChunkHeaderSize + kEmptySlotShapeSize;
    EXPECT_EQ(Bytes(stored, stored + tidied.size()), tidied);
    EXPECT_EQ(LoadI16(stored + tidied.size(), 0), -1);  // the list end follows
    EXPECT_STREQ(gShapeEditName, "Wedge");
    // The buffer holds the shape again as the copy makes it.
    EXPECT_EQ(gShapeRecordTable[1], gShapeEditBuffer);
    EXPECT_EQ(gShapeEditModified, 0);
}

// Entering places the cameras by Reset View: with the box 2000 x 3000 x 4000
// (S = 9000) the main view and view 1 stand at z = 2000 - 9000 looking along
// +z, view 2 at x = 1000 - 9000 turned west, view 3 at y = 1500 + 9000 looking
// down. Each elevation steps back from the box centre by L = 9000 (the main
// eye's distance summed over the axes) along its axis; Perspective resets.
TEST_F(ShapeEditor, ViewCommandsPlaceTheCameras) {
    Start(TidyShape());
    EXPECT_EQ(Eye(0), (V3{1000, 1500, -7000}));
    EXPECT_EQ(Eye(1), (V3{1000, 1500, -7000}));
    EXPECT_EQ(Eye(2), (V3{-8000, 1500, 2000}));
    EXPECT_EQ(Turn(2), (A3{0, 0xC000, 0}));
    EXPECT_EQ(Eye(3), (V3{1000, 10500, 2000}));
    EXPECT_EQ(Turn(3), (A3{0x4000, 0, 0}));
    EXPECT_EQ(gShapeViewKinds[0], SVIEW_PERSPECTIVE);
    EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION), SETVIEW_PERSPECTIVE);
    struct Case {
        uint32_t code;
        V3 eye;
        A3 turn;
        int16_t settingsKind;
    };
    const Case cases[] = {
        {SHAPECMD_PLAN, {1000, 10500, 2000}, {0x4000, 0, 0}, 0},
        {SHAPECMD_NORTH, {1000, 1500, 11000}, {0, 0x8000, 0}, 1},
        {SHAPECMD_SOUTH, {1000, 1500, -7000}, {0, 0, 0}, 2},
        {SHAPECMD_EAST, {10000, 1500, 2000}, {0, 0x4000, 0}, 3},
        {SHAPECMD_WEST, {-8000, 1500, 2000}, {0, 0xC000, 0}, 4},
        {SHAPECMD_UNDERSIDE, {1000, -7500, 2000}, {0xC000, 0, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Command(c.code);
        EXPECT_EQ(gShapeViewKinds[0], uint8_t(c.code - SHAPECMD_PLAN));
        EXPECT_EQ(Eye(0), c.eye);
        EXPECT_EQ(Turn(0), c.turn);
        EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION), c.settingsKind);
        EXPECT_EQ(gShapePlanDistance, 9000);
        EXPECT_EQ(gPlanViewKind, 0);
        EXPECT_EQ(LoadI16(gShapeMenuData, SMENU_MAIN_VIEW_KIND), int16_t(c.code - SHAPECMD_PLAN));
        // The working copy is the main view: the tick stores it back.
        EXPECT_EQ(std::memcmp(gCurrentView + VIEWREC_OFFSETS, gShapeViews[0] + VIEWREC_OFFSETS, 12), 0);
        Command(SHAPECMD_PERSPECTIVE);
        EXPECT_EQ(gShapeViewKinds[0], SVIEW_PERSPECTIVE);
        EXPECT_EQ(Eye(0), (V3{1000, 1500, -7000}));
        EXPECT_EQ(Turn(0), (A3{0, 0, 0}));
        EXPECT_EQ(gPlanView, 0);
        EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION), SETVIEW_PERSPECTIVE);
    }
    // The same elevation again changes nothing; Reset View in the west
    // elevation keeps it, with the eye at the reset distance.
    // (The commands work on the working copy of the main view, as the tick hands it.)
    Command(SHAPECMD_EAST);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, 1600);
    Command(SHAPECMD_EAST);
    EXPECT_EQ(Eye(0), (V3{10000, 1600, 2000}));
    Command(SHAPECMD_WEST);
    StoreI32(gCurrentView, VIEWREC_OFFSETS, -20000);
    Command(SHAPECMD_RESET_VIEW);
    EXPECT_EQ(gShapeViewKinds[0], SVIEW_WEST);
    EXPECT_EQ(Eye(0), (V3{-8000, 1500, 2000}));
    EXPECT_EQ(Turn(0), (A3{0, 0xC000, 0}));
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Eye distances up to 32000 are kept; longer ones count the halvings that
// bring them to 64001 or less, plus one, and keep half the halved distance.
TEST(ShapePlanDistance, HalvesLongEyeDistances) {
    struct Case {
        int64_t distance;
        int16_t plan, halvings;
    };
    for (const Case& c : {Case{32000, 32000, 0}, Case{40000, 20000, 1}, Case{64001, 32000, 1}, Case{70000, 17500, 2},
                          Case{300000, 18750, 4}}) {
        int16_t plan = 0, halvings = 0;
        ShapePlanDistanceFor(c.distance, &plan, &halvings);
        EXPECT_EQ(plan, c.plan) << c.distance;
        EXPECT_EQ(halvings, c.halvings) << c.distance;
    }
}

// The sub-views: shown and hidden together; view 2 turns east of view 1's eye
// and view 3 looks up from below it, each by S; the layout follows.
TEST_F(ShapeEditor, SubViewsToggleAndLieInACornerOfTheMainView) {
    Start(TidyShape());
    const T_SCREENDESC* screen = CurrentScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->width, 320);
    ASSERT_EQ(screen->height, 240);
    // Main view: half sizes 158 x 118 about (160, 120); sub-views 39 x 29.
    EXPECT_EQ(Rect(0), (std::array<int, 4>{2, 2, 318, 238}));
    Command(SHAPECMD_SUB_VIEWS);
    EXPECT_EQ(gShapeViewKinds[1], SVIEW_SOUTH);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_WEST);
    EXPECT_EQ(gShapeViewKinds[3], SVIEW_PLAN);
    EXPECT_TRUE(gShapeMenuFlags & SMFLAG_SUB_VIEWS);
    // View 1 in the bottom right corner, view 2 to its left, view 3 above it.
    EXPECT_EQ(Rect(1), (std::array<int, 4>{240, 180, 318, 238}));
    EXPECT_EQ(Rect(2), (std::array<int, 4>{160, 180, 238, 238}));
    EXPECT_EQ(Rect(3), (std::array<int, 4>{240, 120, 318, 178}));
    // View 2 east: view 1 moves to the left edge, view 2 to its right.
    Command(SHAPECMD_SIDE_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_EAST);
    EXPECT_EQ(Eye(2)[0], 1000 + 9000);
    EXPECT_EQ(Turn(2), (A3{0, 0x4000, 0}));
    EXPECT_EQ(Rect(1), (std::array<int, 4>{2, 180, 80, 238}));
    EXPECT_EQ(Rect(2), (std::array<int, 4>{82, 180, 160, 238}));
    // View 3 from below: views 1 and 2 to the top, view 3 under view 1.
    Command(SHAPECMD_TOP_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[3], SVIEW_PERSPECTIVE);
    EXPECT_EQ(Eye(3)[1], 1500 - 9000);
    EXPECT_EQ(Turn(3), (A3{0xC000, 0, 0}));
    EXPECT_EQ(Rect(1), (std::array<int, 4>{2, 2, 80, 60}));
    EXPECT_EQ(Rect(3), (std::array<int, 4>{2, 62, 80, 120}));
    Command(SHAPECMD_SUB_VIEWS);
    EXPECT_FALSE(gShapeMenuFlags & SMFLAG_SUB_VIEWS);
    EXPECT_TRUE(gShapeViewKinds[1] & SVIEW_HIDDEN);
}

// A waiting-release command chosen again at once without a pointer press
// runs again (the repeat guard is for a press delivered twice). Options, the last command
// that came into the program, runs its dialog and says nothing; a code the
// table lacks goes to the fallback.
TEST_F(ShapeEditor, DispatcherGuardsRepeatsAndRefusesWhatIsNotThere) {
    Start(TidyShape());
    Command(SHAPECMD_SUB_VIEWS);  // shows the sub-views
    Command(SHAPECMD_SIDE_SUB_VIEW);
    ASSERT_EQ(gShapeViewKinds[2], SVIEW_EAST);
    // Chosen again at once with no pointer press (a key, a menu pick): the
    // user's own second choice runs.
    gTimingDeviceStatus->milliseconds += 100;
    DispatchShapeCommand(SHAPECMD_SIDE_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_WEST);
    DispatchShapeCommand(0x4D020027);  // Shape Editor: the fallback, nothing visible
    DispatchShapeCommand(SHAPECMD_SIDE_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_EAST);
    // The history holds the top-level commands that have a menu item, newest
    // first: Perspective, not the Reset View it runs inside.
    gModeCode = uint32_t(MODE_SHAPE_EDITOR);
    Command(SHAPECMD_PERSPECTIVE);
    EXPECT_EQ(gShapeCommandHistory.codes[0], uint32_t(SHAPECMD_PERSPECTIVE));
    EXPECT_NE(gShapeCommandHistory.codes[1], uint32_t(SHAPECMD_RESET_VIEW));
    const std::vector<uint8_t> before(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    Command(SHAPECMD_OPTIONS);
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(std::vector<uint8_t>(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed), before);
    EXPECT_TRUE(ShapeCommandAvailable(SHAPECMD_OPTIONS));
    EXPECT_TRUE(ShapeCommandAvailable(SHAPECMD_RESET_VIEW));
    // No light stays on after a command.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gShapeMenuData[SMENU_LIGHTS + i], 0) << i;
}

// Palette... (0x4D02002F) runs the palette editor; with no window serving it, the editor
// says so and ends, and the shape is as it was.
constexpr uint32_t kShapePalette = 0x4D02002F;

TEST_F(ShapeEditor, PaletteRunsThePaletteEditor) {
    Start(TidyShape());
    EXPECT_TRUE(ShapeCommandAvailable(kShapePalette));
    HeadlessClearAlerts();
    const std::vector<uint8_t> before(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    bool shown = false;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
        ASSERT_NE(w, nullptr);
        shown = true;
        w->Act(DialogPress(IDOK));
    });
    Command(kShapePalette);
    EXPECT_TRUE(shown);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(std::vector<uint8_t>(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed), before);
}

// The tick leaves for the mode a command chose, and the world editor's menu
// command reaches the editor as the shell leaves it.
TEST_F(ShapeEditor, TickLeavesForTheChosenMode) {
    Start(TidyShape());
    EXPECT_EQ(ShapeEditorTick(), MODE_STAY);
    PostEvent(0x4D020026, 0);  // Editor > World Editor
    EXPECT_EQ(ShapeEditorTick(), MODE_WORLD_EDITOR);
    EXPECT_EQ(ExitShapeEditor(), MODE_WORLD_EDITOR);
    EXPECT_EQ(ChunkBytes(), original);
}

// ---- the point primitives --------------------------------------------------------------------------

// Points 8 (0: 10, 20, 30), 9 (0: 40, 50, 60), 10 (0: 70, 80, 90), 11
// (geometric on 9 and 10), 12 (0: 1, 2, 3), 13 (geometric on 12 and corner 0);
// edges 0-8, 8-9, 9-0, 8-10, 10-12, 10-13, 0-10; facet 1 on the first three,
// facet 2 on 0-8, 8-10 and 10-0 (the last one reversed).
Bytes NetworkShape() {
    return Cat({Section(0, I16s({6, 1, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 2, 9, 10, ShiftMult(1, 0), 0, 1, 2,
                                 3, 2, 12, 0, ShiftMult(1, 3)})),
                Section(1, I16s({7, 0, 8, 8, 9, 9, 0, 8, 10, 10, 12, 10, 13, 0, 10})),
                Section(2, Cat({I16s({2}), Bytes{3, 0}, I16s({1, 0, 1, 2}), Bytes{3, 0}, I16s({2, 0, 3, 0x8006})})),
                Section(3, Bytes{5, 6}), SizeSection()});
}

// Deleting points 12 and 9 (corner 0 selected too): geometric point 13 built
// on 12 and point 11 built on 9 go with them; edges 8-9, 9-0, 10-12 and 10-13
// go, and facet 1 with them; the points above each deleted one move down, in
// the edges and the facet's references alike. The corner is only unselected,
// and the display flags follow the renumbering. Undone inside a step that
// journals the whole buffer around it, as the Delete command does, the shape
// comes back byte for byte.
TEST_F(ShapeEditor, DeletingSelectedPointsTakesTheirEdgesFacetsAndGeometricPoints) {
    Start(NetworkShape());
    const Bytes before = BufferBytes();
    SelectInOrder({0, 9, 12});
    gShapePointShown[10] = 0;
    BeginUndoStep();
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, gShapeEditUsed, 0, gShapeEditBuffer);
    DeleteSelectedPoints();
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 0, gShapeEditUsed, gShapeEditBuffer);
    RecordUndoStepHeader(6);
    const Bytes expected =
        Cat({Section(0, I16s({2, 1, 0, 10, 20, 30, 0, 70, 80, 90})), Section(1, I16s({3, 0, 8, 8, 9, 0, 9})),
             Section(2, Cat({I16s({1}), Bytes{3, 0}, I16s({2, 0, 1, 0x8002})})), Section(3, Bytes{5, 6}), SizeSection(),
             AddedSections()});
    EXPECT_EQ(BufferBytes(), expected);
    EXPECT_LT(gShapeSelectionHead, 0);
    EXPECT_EQ(gShapeSelectionCount, 0);
    for (int p = 0; p < kShapePointSlots; ++p) ASSERT_EQ(gPointSelectionLinks[p], -1) << p;
    EXPECT_EQ((A3{gShapePointShown[8], gShapePointShown[9], gShapePointShown[10]}), (A3{255, 0, 255}));
    EXPECT_EQ(ShapeStoredPointCount(), 2);
    EXPECT_EQ(gShapeEdgeSections[1], gShapeEditBuffer + 24 + 4);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    EXPECT_EQ(gShapeEdgeSections[1], gShapeEditBuffer + 56 + 4);
}

// Points 8 (relative 8192, 16384, 0), 9 (absolute 100, 200, 300), 10 (relative,
// one record per cell: 1000, 2000, 3000 and 1100, 2100, 3100) and 11
// (geometric, half way from 8 to 9); two cells; the box 2000 x 3000 x 4000.
Bytes MovingShape() {
    return Cat({Section(0, I16s({4, 2, 1, 8192, 16384, 0, 0, 100, 200, 300, 0x8001, 1000, 2000, 3000, 1100, 2100, 3100,
                                 2, 8, 9, ShiftMult(1, 0)})),
                SizeSection()});
}
A3 Coords(int point, int cell) {
    const uint8_t* d = GetShapePointData(point, cell, nullptr);
    return {LoadI16(d, 0), LoadI16(d, 2), LoadI16(d, 4)};
}

// A move changes the current cell of the selected points of the head's kind
// only: relative steps (100, -50, 7) become (100 x 16384 + 1000) / 2000 = 819,
// (-50 x 16384 + 1500) / 3000 = -272 (toward zero) and (7 x 16384 + 2000) / 4000
// = 29; absolute points move by the step itself. Journalled before the move,
// undo gives the buffer back byte for byte.
TEST_F(ShapeEditor, MovingSelectedPointsChangesTheCurrentCellOfTheHeadsKind) {
    Start(MovingShape());
    const Bytes before = BufferBytes();
    SelectInOrder({9, 8, 10});
    gShapeCurrentCell = 2;
    gShapeEditModified = 0;
    BeginUndoStep();
    SaveSelectedPointsForUndo();
    RecordUndoStepHeader(1);
    MoveSelectedPoints(100, -50, 7);
    EXPECT_EQ(Coords(8, 2), (A3{8192 + 819, 16384 - 272, 29}));
    EXPECT_EQ(Coords(10, 1), (A3{1000, 2000, 3000}));
    EXPECT_EQ(Coords(10, 2), (A3{1100 + 819, 2100 - 272, 3100 + 29}));
    EXPECT_EQ(Coords(9, 1), (A3{100, 200, 300}));
    EXPECT_EQ(gShapeEditModified, 1);
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    // An absolute head: only the absolute point moves.
    SelectInOrder({9});
    MoveSelectedPoints(5, -6, 7);
    EXPECT_EQ(Coords(9, 1), (A3{105, 194, 307}));
    EXPECT_EQ(Coords(8, 1), (A3{8192, 16384, 0}));
    EXPECT_EQ(Coords(10, 2), (A3{1100, 2100, 3100}));
}

// A geometric point moves along its line by one step of 1 / 2^exponent (the
// sign of dy only), kept in lowest terms, a multiplier of 1 stored as 0. A
// multiplier that would pass its byte leaves the point as it is.
TEST_F(ShapeEditor, MovingAGeometricPointStepsItsFraction) {
    Start(MovingShape());
    struct Case {
        int exponent, shift, mult, dy, wantShift, wantMult;
    };
    const Case cases[] = {
        {4, 1, 0, 1, 4, 9},    // 1/2 + 1/16 = 9/16
        {4, 1, 0, -1, 4, 7},   // 1/2 - 1/16 = 7/16
        {3, 3, 3, 5, 1, 0},    // 3/8 + 1/8 = 1/2
        {3, 3, 1, -2, 3, 0},   // 1/8 - 1/8 = 0, taken as 1/8
        {3, 2, 3, 0, 2, 3},    // no step: 3/4 stays
        {8, 0, 255, 1, 0, 255},  // 255 + 1/256 does not fit
    };
    SelectInOrder({11});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.mult << " " << c.dy);
        StoreI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP, int16_t(c.exponent));
        uint8_t* d = const_cast<uint8_t*>(GetShapePointData(11, 1, nullptr));
        d[4] = uint8_t(c.shift), d[5] = uint8_t(c.mult);
        MoveSelectedPoints(0, c.dy, 0);
        EXPECT_EQ((std::array<int, 2>{d[4], d[5]}), (std::array<int, 2>{c.wantShift, c.wantMult}));
        EXPECT_EQ((std::array<int, 2>{LoadI16(d, 0), LoadI16(d, 2)}), (std::array<int, 2>{8, 9}));
    }
}

}  // namespace
