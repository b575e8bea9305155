// The current view following its viewpoint's path: positions between keys,
// and a camera that keeps looking at an object's point.
#include <gtest/gtest.h>

#include "engine/run/dynamics.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

// Viewpoint 5 of a 10-frame path relative to the root: position keys at
// frames 0 (0, 0, 0) and 5 (1000, 0, 0); two orientation keys (frames 0 and 5)
// both looking at point (10, 10, 0) of object 3.
uint8_t gPath[26 + 2 * 16 + 2 * 12];
void SetPath() {
    std::memset(gPath, 0, sizeof gPath);
    StoreU16(gPath, 0, sizeof gPath);
    StoreU16(gPath, 2, 0);
    StoreU16(gPath, 16, 10);
    StoreU16(gPath, 18, 2);
    StoreU16(gPath, 20, 2);
    StoreU16(gPath, 22, 0x4000);
    StoreU16(gPath, 26 + 16, 5);
    StoreI32(gPath, 26 + 16 + 4, 1000);
    for (int k = 0; k < 2; ++k) {
        uint8_t* key = gPath + 26 + 32 + 12 * k;
        StoreU16(key, 0, uint16_t(5 * k));
        StoreI16(key, 2, 3);
        StoreI16(key, 4, 10);
        StoreI16(key, 6, 10);
        StoreU16(key, 10, 0xFFFF);  // no scale
    }
    gViewpointTable[5] = gPath;
    gViewpointPoints[5] = nullptr;
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, 5);
    gViewViewpoints[gCurrentUser] = 5;
}

int32_t Offset(int i) { return LoadI32(gCurrentView, size_t(66 + 4 * i)); }

}  // namespace

TEST(ViewPath, PositionsFollowTheKeysAndTheCameraLooksAtItsTarget) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    // Object 3's point (10, 10, 0) is the centre of its 20 x 20 square.
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{3, {490, 290, 1000}, {20, 20, 0}, 0}}});
    SetView({0, 0, 0});
    SetPath();
    // Frame by frame: 1000 x t / 5 going out, back towards key 0 (at frame 10)
    // after frame 5, and round to frame 0.
    const int32_t expectedX[10] = {200, 400, 600, 800, 1000, 800, 600, 400, 200, 0};
    for (int frame = 1; frame <= 10; ++frame) {
        StepViewPath();
        EXPECT_EQ(LoadU16(gPath, 14), frame % 10);
        EXPECT_EQ(Offset(0), expectedX[frame - 1]) << "frame " << frame;
        EXPECT_EQ(Offset(1), 0);
        EXPECT_EQ(Offset(2), 0);
        EXPECT_EQ(gCurrentView[VIEWREC_LOCKS], 7);
        EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_SCALE), 0x4000);  // no key scale: unchanged
        // Wherever the eye is, the target's centre is drawn at the view's centre.
        RenderView(root);
        std::vector<Polygon> polys = ListPolygons();
        ASSERT_EQ(polys.size(), 1u) << "frame " << frame;
        int sx = 0, sy = 0;
        for (const auto& v : polys[0].vertices) sx += v[0], sy += v[1];
        const int n = int(polys[0].vertices.size());
        EXPECT_NEAR(sx / n, 100, 1) << "frame " << frame;
        EXPECT_NEAR(sy / n, 100, 1) << "frame " << frame;
    }
}
