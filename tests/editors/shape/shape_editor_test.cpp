// The shape editor on a world the test builds: entering it on the world
// editor's current object copies the shape byte for byte into the edit
// buffer and points the index at it; leaving with a commit writes it back
// (tidied); the view commands place the cameras as worked out by hand; the
// four views lie on the screen as the layout rules give them; the dispatcher's
// repeat guard, lights and history.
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
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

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

// A shape chunk: header, shape -1 (the empty slot), shape 0, the list end, and
// a name table naming shape 0.
void LoadNamedShape(const Bytes& shape) {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    chunk.insert(chunk.end(), shape.begin(), shape.end());
    chunk.push_back(0xFF), chunk.push_back(0xFF);  // shape 0's end mark
    chunk.push_back(0xFF), chunk.push_back(0xFF);  // the list end
    const int32_t table = int32_t(chunk.size());
    Bytes name(32, 0);
    std::memcpy(name.data(), "Wedge", 5);
    const Bytes names = Cat({I16s({-1}), I16s({1, 38, 0}), name, I16s({-1}), I16s({-1})});
    chunk.insert(chunk.end(), names.begin(), names.end());
    StoreI32(chunk.data(), 240, table);
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = gShapeBlockCapacity = int32_t(chunk.size());
    IndexShapeBlock();
}

std::vector<uint8_t> ChunkBytes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }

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

// A command as a user gives it, past the repeat guard of the one before.
void Command(uint32_t code) {
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchShapeCommand(code);
}

struct ShapeEditor : ::testing::Test {
    void Start(const Bytes& shape) {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadNamedShape(shape);
        // Object 1 of the world, 1000 a side with shape 0; the world editor's current object.
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {Obj{1, {5000, 0, 0}, {1000, 1000, 1000}, 0}}});
        // The built world has no record list, and room for the editor's copy of
        // the object (the run-time parent links stay where they are).
        gWorldRecordList = nullptr;
        gWorldBlock = static_cast<uint8_t*>(ReallocMemory(gWorldBlock, gWorldBlockUsed + 1024));
        gWorldBlockCapacity = gWorldBlockUsed + 1024;
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        gTimingDeviceStatus->milliseconds = 1000;
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        // The views' kinds as the program starts (they are kept from one use of the editor to the next).
        const uint8_t kinds[4] = {SVIEW_PERSPECTIVE, SVIEW_SOUTH | SVIEW_HIDDEN, SVIEW_WEST | SVIEW_HIDDEN, SVIEW_PLAN | SVIEW_HIDDEN};
        std::memcpy(gShapeViewKinds, kinds, sizeof kinds);
        original = ChunkBytes();
        world.assign(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        ASSERT_EQ(EnterShapeEditor(), 0);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        if (gShapeEditObject) ExitShapeEditor();
        RunExitRoutines();
    }
    std::vector<uint8_t> original, world;
};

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

// The repeat guard swallows the same waiting-release command within 250 ms of
// the first; another command in between ends it. Commands not in the program
// yet say so and change nothing; a code the table lacks goes to the fallback.
TEST_F(ShapeEditor, DispatcherGuardsRepeatsAndRefusesWhatIsNotThere) {
    Start(TidyShape());
    Command(SHAPECMD_SUB_VIEWS);  // shows the sub-views
    Command(SHAPECMD_SIDE_SUB_VIEW);
    ASSERT_EQ(gShapeViewKinds[2], SVIEW_EAST);
    gTimingDeviceStatus->milliseconds += 100;
    DispatchShapeCommand(SHAPECMD_SIDE_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_EAST);  // swallowed
    DispatchShapeCommand(0x4D020027);           // Shape Editor: the fallback, nothing visible
    DispatchShapeCommand(SHAPECMD_SIDE_SUB_VIEW);
    EXPECT_EQ(gShapeViewKinds[2], SVIEW_WEST);
    // The history holds the top-level commands that have a menu item, newest
    // first: Perspective, not the Reset View it runs inside.
    gModeCode = uint32_t(MODE_SHAPE_EDITOR);
    Command(SHAPECMD_PERSPECTIVE);
    EXPECT_EQ(gShapeCommandHistory.codes[0], uint32_t(SHAPECMD_PERSPECTIVE));
    EXPECT_NE(gShapeCommandHistory.codes[1], uint32_t(SHAPECMD_RESET_VIEW));
    // A command whose work is not in the program yet.
    const std::vector<uint8_t> before(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    Command(0x4D009010);  // Points > Delete
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("Delete"), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed), before);
    EXPECT_FALSE(ShapeCommandAvailable(0x4D009010));
    EXPECT_TRUE(ShapeCommandAvailable(SHAPECMD_RESET_VIEW));
    // No light stays on after a command.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gShapeMenuData[SMENU_LIGHTS + i], 0) << i;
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

}  // namespace
