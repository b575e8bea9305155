// Placement of inserted objects on worlds made here, seen through a
// perspective view with the eye at (0, 200, 0) looking along +z: a 200 by
// 200 pixel view centred at (100, 100), scale 8192 and aspects 16384, so the
// ray through pixel (x, y) runs along ((x - 100) / 200, (100 - y) / 200, 1).
// The object placed is 100 x 50 x 200 (diagonal 229.13, reach 916).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "editors/world/world_placement.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
std::array<int32_t, 3> Position(int n) {
    return {LoadI32(H(n), OBJ_POSITION), LoadI32(H(n), OBJ_POSITION + 4), LoadI32(H(n), OBJ_POSITION + 8)};
}

struct Placement : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        gPlacementTrail[0] = 0;
        gKeyboardState->modifiers = 0;
    }
    void TearDown() override { RunExitRoutines(); }
    // Loads the world, then the view (a world reset selects a view of its own).
    static void Load(const Obj& root) {
        LoadWorld(root);
        gPlanView = 0;
        const int32_t eye[3] = {0, 200, 0};
        for (int i = 0; i < 3; ++i) {
            StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), eye[i]);
            StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), 0);
            StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), 0);
        }
        StoreI16(gCurrentView, VIEWREC_CENTRE_X, 100);
        StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 100);
        StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, 100);
        StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, 100);
        StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
        StoreI16(gCurrentView, VIEWREC_ASPECT_X, 16384);
        StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 16384);
    }
    static void Settle(int n, int16_t mode, int32_t x, int32_t y) {
        gPastePointX = x;
        gPastePointY = y;
        gPlacementMode = mode;
        SettleInsertedObject(H(n));
        EXPECT_EQ(gPlacementMode, 0);
    }
};

constexpr std::array<int32_t, 3> kBox = {100, 50, 200};

// A new object pasted over empty space: on the ground plane (low y at 0,
// centred on the hit in x and z) when the ray meets it within the reach,
// else centred on the point `reach` ahead along the ray. A drag move (mode
// 2) is not held to the reach. A drop (mode 3) takes the last drag position.
TEST_F(Placement, PasteOverEmptySpace) {
    struct Case {
        int16_t mode;
        int32_t y;
        std::array<int32_t, 3> expected;
    } cases[] = {
        {1, 200, {-50, 0, 300}},   // ground hit (0, 0, 400), 447 from the eye
        {1, 110, {-50, 130, 816}}, // ground hit 4005 away: fallback (0, 155, 916)
        {2, 110, {-50, 0, 3900}},  // the same hit kept
    };
    for (const Case& c : cases) {
        Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {Obj{1, {0, 0, 0}, kBox}}});
        Settle(1, c.mode, 100, c.y);
        EXPECT_EQ(Position(1), c.expected) << c.mode << " " << c.y;
    }
    gLastDragX = 7, gLastDragY = 8, gLastDragZ = 9;
    Settle(1, 3, 100, 200);
    EXPECT_EQ(Position(1), (std::array<int32_t, 3>{7, 8, 9}));
}

// Near the coordinate limits: with the eye at x -2,147,000,000 the ground is
// hit at (-2147000000, 0, 400); a box 2,000,000,000 wide centred on the hit
// would start at x -3,147,000,000, past the least coordinate, and is held
// there (-2147483648) instead of wrapping round to the far side.
TEST_F(Placement, NearTheCoordinateLimitsTheTargetIsHeldToThem) {
    Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {Obj{1, {5, 5, 5}, {2000000000, 50, 200}}}});
    StoreI32(gCurrentView, VIEWREC_EYE, -2147000000);
    Settle(1, 1, 100, 200);
    EXPECT_EQ(Position(1), (std::array<int32_t, 3>{INT32_MIN, 0, 300}));
}

// Dropped onto a neighbour's top: the ray meets its high-y face at (0, 100,
// 200); the object's low y is that face and the trail holds it as contact.
TEST_F(Placement, OntoANeighboursTop) {
    Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{2, {-500, 0, 100}, {1000, 100, 1000}}, Obj{1, {5, 5, 5}, kBox}}});
    Settle(1, 2, 100, 200);
    EXPECT_EQ(Position(1), (std::array<int32_t, 3>{-50, 100, 100}));
    EXPECT_EQ(gPlacementTrail[0], 2);
    EXPECT_EQ(gPlacementTrail[1], 1);
    EXPECT_EQ(gPlacementTrail[2], int16_t(2 | 0x8000));
}

// A child is placed on its parent's inner floor (the parent's frame starts
// at (-500, 0, 100)): the hit (980, 0, 300) would put it out past x 1000, so
// it is held at x 900; the parent is its contact.
TEST_F(Placement, AChildStaysInsideItsParent) {
    Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{2, {-500, 0, 100}, {1000, 1000, 1000}, -1, {}, {Obj{6, {10, 10, 10}, kBox}}}}});
    Settle(6, 2, 340, 200);
    EXPECT_EQ(Position(6), (std::array<int32_t, 3>{900, 0, 200}));
    EXPECT_EQ(gPlacementTrail[0], 2);
    EXPECT_EQ(gPlacementTrail[2], int16_t(2 | 0x8000));
}

// The target (-50, 0, 300) overlaps object 3 (z from 450): from (-300, 0, 0)
// the object goes the whole way in x, then backs off in z to 250, where it
// just touches 3. With Alt held it stays overlapping at the target.
TEST_F(Placement, BacksOffAlongEachAxis) {
    for (bool alt : {false, true}) {
        Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {-300, 0, 0}, kBox}, Obj{3, {30, 0, 450}, {100, 100, 100}}}});
        gKeyboardState->modifiers = alt ? 0x08 : 0;
        Settle(1, 1, 100, 200);
        EXPECT_EQ(Position(1), (std::array<int32_t, 3>{-50, 0, alt ? 300 : 250})) << alt;
    }
}

// The placement distance: the largest switch distance of the subtree's
// distance records (not looking below them); a shape without one makes it
// the environment's default. A world point into a turned object's frame.
TEST_F(Placement, DistanceAndFrames) {
    const Bytes far = Attr(ATTR_DISTANCE_INSTANCE, I32s({5000, 0}));
    const Bytes near = Attr(ATTR_DISTANCE_INSTANCE, I32s({3000, 0}));
    Load(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{7, {}, {10, 10, 10}, -1, {},
                       {Obj{8, {}, {1, 1, 1}, -1, {far}, {Obj{9, {}, {1, 1, 1}, 0}}}, Obj{10, {}, {1, 1, 1}, -1, {near}}}},
                   Obj{11, {1000, 0, 0}, {10, 10, 10}, -1, {Rotations(0, 0x4000, 0)}, {Obj{12, {}, {1, 1, 1}, 0}}}}});
    EXPECT_EQ(PlacementDistance(H(7)), 5000);
    EXPECT_EQ(PlacementDistance(H(11)), LoadI32(gEnvironment, ENV_FAR_CLIP));
    // Turned a quarter turn about y, 11's x axis points along world -z.
    int32_t p[3] = {1000, 0, 100};
    ObjectBoxInParentFrame(H(11), p);
    EXPECT_EQ(p[0], -100);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
}

}  // namespace
