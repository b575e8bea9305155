// Dragging objects by their handles in the world editor's view, with the
// pointer scripted pump by pump on a world the test builds: a face-centre
// handle moves the object, a face-corner handle scales it, an edge handle
// turns it; collisions, the floor and grid lines stop a move; the second
// button slides the object along its parent's floor. Every drag is one undo
// step that gives the world's bytes back. Expected values come from the
// camera's projection worked out here: the camera looks along +z without
// rotation, so a world point (x, y, z) shows at
//   x' = centre x + (x - eye x) a_x w / ((z - eye z) s),
//   y' = centre y - (y - eye y) a_y h / ((z - eye z) s)
// (a the aspect factors, s the view scale, as 2.14 fractions; w, h the half
// width and height).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_drag_handles.h"
#include "editors/world/world_drag_loops.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_clock.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"
#include "devices/builtin_devices.h"
#include "engine/dialogue/manager.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
constexpr int32_t kEye[3] = {8000, 6000, 0};

// Root 0 holds object 1 (at the origin, where the camera's viewpoint is
// attached), object 4 (4000 x 8000 x 40000 at (-2000, 0, 20000), its child 6
// inside) and object 5 (2000 units a side) to its right at x 6000.
struct ObjectDrag : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {0, 0, 0}, {1, 1, 1}},
                       Obj{4, {-2000, 0, 20000}, {4000, 8000, 40000}, -1, {}, {Obj{6, {1000, 1000, 1000}, {2000, 2000, 2000}}}},
                       Obj{5, {6000, 0, 20000}, {2000, 2000, 2000}}}});
        // Room to grow in place, so that the run-time links compare equal after an undo.
        ReplaceWorldBytes(gWorldBlock + gWorldBlockUsed, 4096, 0, nullptr, nullptr);
        ReplaceWorldBytes(gWorldBlock + gWorldBlockUsed - 4096, 0, 4096, nullptr, nullptr);
        ResetUndoJournal();
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        for (int i = 0; i < 3; ++i) {
            StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), kEye[i]);
            StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), 0);
            StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), 0);
        }
        gWorldEditorFlags = WEFLAG_OBJECT_DRAGGING;
        SetCurrentObject(4);
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
        Tick();
        RedrawWorldView();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)), kEye[i]);
    }
    void TearDown() override {
        gGridSnapStep = 0;
        ExitWorldEditor();
        RunExitRoutines();
    }

    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static int32_t Field(int16_t n, int32_t field, int i) { return LoadI32(GetObjectHeader(uint32_t(n)), size_t(field + 4 * i)); }
    static void Tick() {
        gTimingDeviceStatus->milliseconds += 1000;
        gPointerPickCached = 0;
        WorldEditorTick();
    }
    // Scale, aspect and half sizes of the view as numbers.
    static double S() { return LoadI16(gCurrentView, VIEWREC_SCALE) / 16384.0; }
    static double Ax() { return LoadI16(gCurrentView, VIEWREC_ASPECT_X) / 16384.0; }
    static double Ay() { return LoadI16(gCurrentView, VIEWREC_ASPECT_Y) / 16384.0; }
    static double W() { return LoadI16(gCurrentView, VIEWREC_HALF_WIDTH); }
    static double H() { return LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT); }
    // World units per pixel across the view at depth z (from the eye).
    static double UnitsPerPixelX(double z) { return z * S() / (Ax() * W()); }
    static double UnitsPerPixelY(double z) { return z * S() / (Ay() * H()); }

    // A screen point over handle h of the current object in the frame just drawn.
    static bool FindHandle(int32_t h, int16_t* px, int16_t* py) {
        const uint32_t kept = gWorldConfigFlags;
        gWorldConfigFlags |= kConfigFlagShowInvisibleFacets;
        bool found = false;
        for (int16_t y = 0; y < 2 * H() && !found; ++y)
            for (int16_t x = 0; x < 2 * W() && !found; ++x) {
                T_PICKRESULT r{};
                PickAtPoint(x, y, &r, kPickSkipNone);
                if (r.object == gCurrentObject && uint16_t(r.facet) == kHandleFacetBase + h) *px = x, *py = y, found = true;
            }
        gWorldConfigFlags = kept;
        return found;
    }
    // Presses the main button over handle h, then moves the pointer by each
    // offset in turn (one pump each) and lets go; runs the tick that drags.
    static void Drag(int32_t h, std::vector<std::array<int, 2>> path, uint8_t modifiers = 0) {
        int16_t x = 0, y = 0;
        ASSERT_TRUE(FindHandle(h, &x, &y)) << "handle " << h << " is not in view";
        gMouseState->x = x;
        gMouseState->y = y;
        gMouseState->buttons = 1;
        gKeyboardState->modifiers = modifiers;
        for (const auto& p : path)
            HeadlessPostPerPump([=] {
                gMouseState->x = int16_t(x + p[0]);
                gMouseState->y = int16_t(y + p[1]);
            });
        HeadlessPostPerPump([] { gMouseState->buttons = 0; });
        Tick();
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        gKeyboardState->modifiers = 0;
        gMouseState->buttons = 0;
    }
    static void Undo() {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(COMMONCMD_UNDO);
    }
};

// Handle 37 (the centre of the near face) drags the object across its face:
// 16 pixels right at the face's depth of 20000 move it by 16 units per pixel
// times the projection's factor; the move is one undo step.
TEST_F(ObjectDrag, FaceCentreHandleMovesTheObjectAndUndoGivesTheBytesBack) {
    const Block before = World();
    const double perPixel = UnitsPerPixelX(20000);
    Drag(37, {{16, 0}, {16, -8}});
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0), -2000 + 16 * perPixel, 1.0);
    EXPECT_NEAR(Field(4, OBJ_POSITION, 1), 8 * UnitsPerPixelY(20000), 1.0);
    EXPECT_EQ(Field(4, OBJ_POSITION, 2), 20000);
    EXPECT_EQ(Field(4, OBJ_SIZE, 0), 4000);
    // The child moves with it.
    EXPECT_EQ(Field(6, OBJ_POSITION, 0), 1000);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
    Undo();
    EXPECT_EQ(World(), before);
}

// A release before the pointer left its 2-pixel slack changes nothing and
// records nothing; Escape during a drag puts everything back.
TEST_F(ObjectDrag, NoMoveOrEscapeLeavesTheWorldAsItWas) {
    const Block before = World();
    uint8_t* top = gUndoJournalTop;
    Drag(37, {{2, -2}});
    EXPECT_EQ(World(), before);
    EXPECT_EQ(gUndoJournalTop, top);
    int16_t x, y;
    ASSERT_TRUE(FindHandle(37, &x, &y));
    gMouseState->x = x, gMouseState->y = y, gMouseState->buttons = 1;
    HeadlessPostPerPump([=] { gMouseState->x = int16_t(x + 30); });
    HeadlessPostPerPump([] { gKeyboardState->keyStates[kCancelKey] |= KEYSTATE_DOWN; });
    Tick();
    gMouseState->buttons = 0;
    EXPECT_EQ(gKeyboardState->keyStates[kCancelKey] & KEYSTATE_DOWN, 0);
    EXPECT_EQ(World(), before);
}

// (c) A drag given up with Escape keeps nothing for redo: Redo changes
// nothing. (e) The same with a change between the Escape and the Redo: the
// world stays as that change left it and passes the verifier.
TEST_F(ObjectDrag, AnEscapedDragLeavesNothingToRedo) {
    const auto escapedDrag = [this] {
        int16_t x, y;
        ASSERT_TRUE(FindHandle(37, &x, &y));
        gMouseState->x = x, gMouseState->y = y, gMouseState->buttons = 1;
        HeadlessPostPerPump([=] { gMouseState->x = int16_t(x + 30); });
        HeadlessPostPerPump([] { gKeyboardState->keyStates[kCancelKey] |= KEYSTATE_DOWN; });
        Tick();
        gMouseState->buttons = 0;
    };
    const auto redo = [] {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(WORLDCMD_REDO);
    };
    const Block before = World();
    escapedDrag();
    ASSERT_EQ(World(), before);
    redo();
    EXPECT_EQ(World(), before);

    escapedDrag();
    ASSERT_EQ(World(), before);
    // A change of its own between: object 5 nudged forward.
    SetCurrentObject(5);
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(WORLDCMD_NUDGE_FIRST);
    ASSERT_NE(World(), before);
    const Block nudged = World();
    redo();
    EXPECT_EQ(World(), nudged);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
}

// Moving right into object 5 stops with the two boxes touching (x max 6000);
// with Alt (bit 3) the object passes through.
TEST_F(ObjectDrag, AMoveStopsAtANeighbourUnlessCollisionsAreOff) {
    const int dx = int(std::ceil(6000 / UnitsPerPixelX(20000)));
    Drag(37, {{dx, 0}});
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0), 2000, 1.0);
    EXPECT_LE(Field(4, OBJ_POSITION, 0), 2000);
    Undo();
    Drag(37, {{dx, 0}}, kModNoCollision);
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0), -2000 + dx * UnitsPerPixelX(20000), 1.0);
}

// With Grid Snap on (step 10000) the right edge (at 2000) is held on the
// line x = 10000 when pulled 1000 past it, and goes free 9600 past it (more
// than three quarters of a step).
TEST_F(ObjectDrag, GridSnapHoldsAnEdgeOnAGridLine) {
    // Object 5 out of the way, far behind.
    StoreI32(GetObjectHeader(5), OBJ_POSITION + 8, 500000);
    gGridSpacing = 10000;
    gGridSnapStep = 10000;
    Tick();
    const double perPixel = UnitsPerPixelX(20000);
    Drag(37, {{int(std::lround(9000 / perPixel)), 0}});
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0) + 4000, 10000, 1.0);
    EXPECT_LE(Field(4, OBJ_POSITION, 0) + 4000, 10000);
    Undo();
    const int far = int(std::lround(17600 / perPixel));
    Drag(37, {{far, 0}});
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0), -2000 + far * perPixel, 1.0);
}

// Handle 16 (near face, minimum x and y corner): 16 pixels left move the
// minimum-x face out by 16 pixels' worth while the maximum-x face stays;
// pulling the minimum-y face down is stopped by the floor; the child is
// rescaled from the snapshot (x by 5000 / 4000). One undo step.
TEST_F(ObjectDrag, FaceCornerHandleScalesFromTheOppositeCorner) {
    const Block before = World();
    const double dx = 16 * UnitsPerPixelX(20000);
    Drag(16, {{-16, 12}});
    const int32_t sizeX = Field(4, OBJ_SIZE, 0);
    // The grabbed point and the offset are each truncated.
    EXPECT_NEAR(sizeX, 4000 + dx, 2.0);
    EXPECT_EQ(Field(4, OBJ_POSITION, 0) + sizeX, 2000);
    EXPECT_EQ(Field(4, OBJ_SIZE, 1), 8000);
    EXPECT_EQ(Field(4, OBJ_POSITION, 1), 0);
    EXPECT_EQ(Field(4, OBJ_SIZE, 2), 40000);
    EXPECT_EQ(Field(6, OBJ_SIZE, 0), int32_t(2000.0f * (float(sizeX) / 4000.0f)));
    EXPECT_EQ(Field(6, OBJ_POSITION, 0), int32_t(1000.0f * (float(sizeX) / 4000.0f)));
    Undo();
    EXPECT_EQ(World(), before);
    // Upwards the minimum-y face follows the pointer.
    Drag(16, {{0, -12}});
    EXPECT_NEAR(Field(4, OBJ_POSITION, 1), 12 * UnitsPerPixelY(20000), 1.0);
    EXPECT_EQ(Field(4, OBJ_POSITION, 1) + Field(4, OBJ_SIZE, 1), 8000);
}

// Handle 9 (the near right edge, along y): the pivot is the box's centre
// (0, 4000, 40000 in the world), 20099.75 from the edge across y; W pixels
// (the screen width of twice that at the pivot's depth) turn the object half
// a turn about y. With Shift the turn goes in eighths. Ending where it
// started leaves no rotations record behind.
TEST_F(ObjectDrag, EdgeHandleTurnsTheObject) {
    const Block before = World();
    const double r = std::sqrt(2000.0 * 2000.0 + 20000.0 * 20000.0);
    const int32_t w = int32_t(2 * r / UnitsPerPixelX(40000));
    auto matrix = [] {
        const uint8_t* rot = GetObjectAttr(4, ATTR_ROTATIONS);
        T_MATRIX3 m{};
        if (rot) Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), &m);
        return m;
    };
    Drag(9, {{w, 0}});
    ASSERT_NE(GetObjectAttr(4, ATTR_ROTATIONS), nullptr);
    EXPECT_NE(LoadU32(GetObjectHeader(4), OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS, 0u);
    T_MATRIX3 m = matrix();
    // Half a turn about y: diag(-1, 1, -1).
    const int expected[9] = {-16384, 0, 0, 0, 16384, 0, 0, 0, -16384};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expected[i], 2) << i;
    const uint8_t* rot = GetObjectAttr(4, ATTR_ROTATIONS);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT), 2000);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 8), 20000);
    EXPECT_EQ(0, std::memcmp(rot + ROT_INITIAL, rot + ROT_ANGLES, 6));
    Undo();
    EXPECT_EQ(World(), before);
    // A little more than an eighth of a turn, with Shift: exactly an eighth.
    Drag(9, {{w / 4 + w / 40, 0}}, 0x01);
    m = matrix();
    EXPECT_NEAR(m.m[0], 11585, 2);
    EXPECT_NEAR(std::abs(m.m[2]), 11585, 2);
    EXPECT_NEAR(m.m[4], 16384, 2);
    Undo();
    EXPECT_EQ(World(), before);
    // Out and back: no record stays.
    Drag(9, {{40, 0}, {0, 0}});
    EXPECT_EQ(GetObjectAttr(4, ATTR_ROTATIONS), nullptr);
    EXPECT_EQ(World(), before);
}

// The Escape key's scan code and character.
constexpr uint8_t kScanEscape = 0x01;
constexpr uint8_t kEscapeChar = 27;

// Escape, down and up, pump after pump while an in-world menu is open.
void CloseMenuWithEscape(int tries = 0) {
    HeadlessPostPerPump([tries] {
        if (gOpenDialogueCount == 0 || tries > 200) return;
        KeyboardDeviceKey(kScanEscape, true, kEscapeChar, 0);
        HeadlessPostPerPump([tries] {
            KeyboardDeviceKey(kScanEscape, false, 0, 0);
            CloseMenuWithEscape(tries + 1);
        });
    });
}

// The second button with Ctrl slides the object on its parent's floor through
// the placement code: its bottom centre goes where the pointer's ray meets
// y = 0 (a place clear of the other objects); without Ctrl the button belongs
// to the command history and nothing moves.
TEST_F(ObjectDrag, SecondButtonSlidesAlongTheFloor) {
    const Block before = World();
    const int16_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    const int16_t px = int16_t(cx - 83), py = int16_t(cy + 100);
    // The ray through (px, py) meets y = 0 at depth t.
    const double t = kEye[1] / ((py - cy) * S() / (Ay() * H()));
    const double hitX = kEye[0] + t * (px - cx) * S() / (Ax() * W()), hitZ = kEye[2] + t;
    gHistoryMenuSetting = 1;
    // Without Ctrl the button belongs to the command history: its menu opens
    // under the pointer (and stays open when the button comes up over an
    // entry, as menus opened by the second button do); Escape closes it.
    gMouseState->x = px, gMouseState->y = py, gMouseState->buttons = 2;
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    CloseMenuWithEscape();
    Tick();
    gMouseState->buttons = 0;
    HeadlessClearAlerts();
    EXPECT_EQ(World(), before);
    gKeyboardState->modifiers = 0x04;
    gMouseState->x = px, gMouseState->y = py, gMouseState->buttons = 2;
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    Tick();
    EXPECT_NEAR(Field(4, OBJ_POSITION, 0) + 2000, hitX, 2.0);
    EXPECT_NEAR(Field(4, OBJ_POSITION, 2) + 20000, hitZ, 2.0);
    EXPECT_EQ(Field(4, OBJ_POSITION, 1), 0);
    Tick();
    EXPECT_EQ(gPlacementDragActive, 0);
    Undo();
    EXPECT_EQ(World(), before);
}

// Edit > Object Dragging turns the handles off (no pick finds one) and on.
TEST_F(ObjectDrag, ObjectDraggingCommandHidesAndShowsTheHandles) {
    int16_t x, y;
    ASSERT_TRUE(FindHandle(37, &x, &y));
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(WORLDCMD_OBJECT_DRAGGING);
    EXPECT_EQ(gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING, 0);
    EXPECT_EQ(gRenderOptionFlags & RENDEROPT_HANDLES, 0);
    EXPECT_FALSE(FindHandle(37, &x, &y));
    gMouseState->x = x, gMouseState->y = y, gMouseState->buttons = 1;
    const Block before = World();
    Tick();
    gMouseState->buttons = 0;
    EXPECT_EQ(World(), before);
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(WORLDCMD_OBJECT_DRAGGING);
    Tick();
    EXPECT_TRUE(FindHandle(37, &x, &y));
}

// The handle box: every axis at least max(128, largest / 16), centred.
TEST(HandleBox, FlatAndSmallBoxesAreWidenedAboutTheirCentre) {
    struct Case {
        std::array<int32_t, 3> size, offset, box;
    } const cases[] = {
        {{1000, 0, 1000}, {0, -64, 0}, {1000, 128, 1000}},
        {{64000, 1000, 3999}, {0, -1500, 0}, {64000, 4000, 4000}},
        {{0, 0, 0}, {-64, -64, -64}, {128, 128, 128}},
        {{1000, 101, 1000}, {0, -13, 0}, {1000, 128, 1000}},
    };
    for (const Case& c : cases) {
        uint8_t h[OBJ_HEADER_SIZE] = {};
        for (int i = 0; i < 3; ++i) StoreI32(h, size_t(OBJ_SIZE + 4 * i), c.size[size_t(i)]);
        int32_t off[3], box[3];
        GetHandleBox(h, off, box);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(off[i], c.offset[size_t(i)]) << c.size[0] << " axis " << i;
            EXPECT_EQ(box[i], c.box[size_t(i)]) << c.size[0] << " axis " << i;
        }
    }
}

}  // namespace
