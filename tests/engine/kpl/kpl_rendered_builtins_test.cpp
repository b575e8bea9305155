// What the object built-ins change is what the renderer draws: a program run
// by the scheduler recolours a facet, moves an object, moves or switches a
// light, changes the ambient level or bakes the lighting, and the next frame
// shows it. Pixels are probed against colours worked out by hand.
//
// The scene: a square of 200 x 200 at depth 1000 straight ahead (object 2),
// its left half facet 1 and its right half facet 2, seen from an eye at the
// origin, so that it covers pixels 90..110 of the 200 x 200 view, the halves
// meeting at x = 100. Object 3, at the eye, holds a point light of reach 1000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/run/transform.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

// Colour 16 starts a ramp of 10 darker shades (16 .. 26).
uint8_t gRamp[256];

Bytes HalvesShape() {
    // Points 8 and 9 halve the box face z = 0 at x = 100.
    return ShapeOf({{0, 8}, {8, 9}, {9, 2}, {2, 0}, {8, 4}, {4, 6}, {6, 9}, {9, 8}},
                   {{0, 1, {0, 1, 2, 3}}, {0, 2, {4, 5, 6, 7}}}, {12, 13}, {{100, 0, 0}, {100, 200, 0}});
}

// A point light at its object: reach 1000, on, falloff 1.0.
Bytes PointLight() {
    Bytes r(64, 0);
    StoreI32(r.data(), 4, 1000);
    StoreU16(r.data(), 8, 0x4000);
    StoreU16(r.data(), 52, 100);
    return Attr(ATTR_LIGHT_SOURCE, r);
}

struct Probe {
    int x, y, colour;
};

struct Case {
    const char* name;
    const char* source;
    bool liveLighting;  // lighting computed while drawing (world flag 0x200)
    std::vector<Probe> probes;
};

TEST(KplRenderedBuiltins, ChangesShowInTheNextFrame) {
    const Case cases[] = {
        {"as built", "long z;", false, {{95, 100, 12}, {105, 100, 13}}},
        {"setcol recolours the right half", "setcol(40, 2, #2);", false, {{95, 100, 12}, {105, 100, 40}}},
        {"color assigned through its keyword", "color(1, #2) = 41;", false, {{95, 100, 41}, {105, 100, 13}}},
        // 100 units to the right: the halves cover 100..110 and 110..120.
        {"jumpby moves the square", "jumpby(100, 0, 0, #2);", false,
         {{95, 100, -1}, {105, 100, 12}, {115, 100, 13}}},
        // The light at the eye, 1000 from the facets: full light, the top of the ramp.
        {"lit by the light at the eye", "long z;", true, {{95, 100, 16}, {105, 100, 16}}},
        // Moved 1000 back: reach 1000 over 2000, half light: 16 + trunc(10 x 0.5 + 0.49) = 21.
        {"lzoff moves the light away", "lzoff(#3) = -1000;", true, {{95, 100, 21}, {105, 100, 21}}},
        {"lsoff and half the ambient level", "lsoff(#3); ambient = 128;", true, {{95, 100, 21}, {105, 100, 21}}},
        {"no light at all: the dark end", "lsoff(#3);", true, {{95, 100, 26}}},
        // Baked with no light and no ambient level: 16 and its 10 shades, drawn
        // from the current colours.
        {"relight bakes the lighting", "lsoff(#3); relight;", false, {{95, 100, 26}, {105, 100, 26}}},
    };
    StartEngine();
    for (int c = 0; c <= 10; ++c) gRamp[16 + c] = uint8_t(10 - c);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadShapes({HalvesShape()});
        kpltest::Compiled program = kpltest::Compile(c.source);
        Obj square{2,
                   {-100, -100, 1000},
                   {200, 200, 0},
                   0,
                   {Attr(ATTR_CURRENT_COLOURS, Bytes(2, 0)), Attr(ATTR_INITIAL_COLOURS, Bytes{12, 13}),
                    Attr(ATTR_LIT_COLOURS, Bytes(2, 0)), Attr(ATTR_INITIAL_LIT_COLOURS, Bytes{16, 16})},
                   {},
                   kFlagsAMovable};
        Obj light{3, {}, {}, -1, {PointLight()}};
        Obj one{1, {}, {}, -1, {Attr(ATTR_PROGRAM, program.code)}};
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {one, square, light}});
        SetView({0, 0, 0});
        gPaletteShadeRanges = gRamp;
        gAmbientLight = 0;
        gWorldConfigFlags = c.liveLighting ? 0x200 : 0;
        ASSERT_EQ(kpltest::RunFrames(1, 1), 0);
        DrawFrame(root);
        for (const Probe& p : c.probes) {
            if (p.colour < 0)
                EXPECT_TRUE(Pixel(p.x, p.y) != 12 && Pixel(p.x, p.y) != 13) << p.x << "," << p.y;
            else
                EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        }
    }
}

}  // namespace
