// Fog in the renderer: a square facing the eye at a known depth, a grey
// palette (entry c is c, c, c), fog from 1000 to 3000 in colour 40, 40, 40.
// The facet's colour 200 blends into the fog colour by (d - 1000) / 2000 in
// 256ths and is drawn as the nearest palette entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/run/fog.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/plain_display.h"

using namespace rendertest;

namespace {

struct Fog : ::testing::Test {
    uint8_t grey[768];
    uint8_t* savedRgb = nullptr;
    uint8_t environment[kEnvironmentSize] = {};
    uint8_t* savedEnvironment = nullptr;
    void SetUp() override {
        StartEngine();
        int w = 0, h = 0;
        DrawColoursAsTheirIndex(&w, &h);
        for (int c = 0; c < 256; ++c) grey[3 * c] = grey[3 * c + 1] = grey[3 * c + 2] = uint8_t(c);
        savedRgb = gPaletteRgb;
        gPaletteRgb = grey;
        savedEnvironment = gEnvironment;
        if (savedEnvironment) std::memcpy(environment, savedEnvironment, kEnvironmentSize);
        gEnvironment = environment;
        StoreU32(environment, ENV_OPTIONS, 0x10);
        // The reset for a run puts each initial value into its current one.
        for (int32_t at : {ENV_FOG_START, ENV_FOG_START_INITIAL}) StoreI32(environment, at, 1000);
        for (int32_t at : {ENV_FOG_END, ENV_FOG_END_INITIAL}) StoreI32(environment, at, 3000);
        std::memset(environment + ENV_FOG_COLOUR, 40, 3);
        std::memset(environment + ENV_FOG_COLOUR_INITIAL, 40, 3);
        LoadShapes({QuadShape(200)});
    }
    void TearDown() override {
        gPaletteRgb = savedRgb;
        gEnvironment = savedEnvironment;
        RunExitRoutines();
    }
    // The centre pixel of the square put at depth z in front of the eye.
    int CentreAt(int32_t z) {
        uint8_t* root = LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                                      {Obj{1, {-100, -100, z}, {200, 200, 200}, 0, {}}}});
        gEnvironment = environment;  // the reset for the run may point it elsewhere
        gPaletteRgb = grey;          // and select the world's palette
        SetView({0, 0, 0});
        DrawFrame(root);
        return Pixel(100, 100);
    }
};

}  // namespace

TEST_F(Fog, AFacetBlendsIntoTheFogColourByItsDepth) {
    struct Case {
        int32_t depth;
        int colour;
    } cases[] = {
        {500, 200},   // before the start: its own colour
        {1000, 200},  // at the start
        // Halfway: f = 128, (200 x 128 + 40 x 128 + 128) >> 8 = 120.
        {2000, 120},
        // A quarter: f = 64, (200 x 192 + 40 x 64 + 128) >> 8 = 160.
        {1500, 160},
        {3000, 40},  // at the end and beyond: the fog colour
        {6000, 40},
    };
    for (const Case& c : cases) EXPECT_EQ(CentreAt(c.depth), c.colour) << "depth " << c.depth;
}

TEST_F(Fog, NoFogModeLeavesColoursAndBlackFogTakesTheNearestDrawableEntry) {
    StoreU32(environment, ENV_OPTIONS, 0x3);  // other option bits, no fog mode
    EXPECT_EQ(CentreAt(6000), 200);
    // Fog colour 0, 0, 0: entry 0 is never chosen, entry 1 (1, 1, 1) is nearest.
    StoreU32(environment, ENV_OPTIONS, 0x20);
    std::memset(environment + ENV_FOG_COLOUR_INITIAL, 0, 3);
    EXPECT_EQ(CentreAt(6000), 1);
    // An end before the start fogs everything from the start on.
    StoreI32(environment, ENV_FOG_END_INITIAL, 500);
    EXPECT_EQ(CentreAt(999), 200);
    EXPECT_EQ(CentreAt(1001), 1);
}
