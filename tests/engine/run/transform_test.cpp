#include "engine/run/transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/clipping.h"
#include "engine/run/renderer.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "tests/support/world_builder.h"

namespace {

using namespace worldtest;
using P3 = std::array<int32_t, 3>;

// A view looking down +z from the world origin: no zoom (scale 0x4000, so the
// zoomed depth equals z), square aspect, identity view matrix.
void PlainView(int scale = 0x4000) {
    std::memset(gCurrentView, 0, sizeof gCurrentView);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 0x4000);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 0x4000);
    StoreI16(gCurrentView, VIEWREC_SCALE, int16_t(scale));
    gViewMatrix = T_MATRIX3{{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}};
    gObjectRotationDepth = 0;
    gRotationShift = 0;
    gPlanView = 0;
    gObjectOriginX = gObjectOriginY = gObjectOriginZ = 0;
}

P3 At(int n) {
    const int16_t* p = gTransformedPoints + n * kViewPointWords;
    return {p[XP_X], p[XP_Y], p[XP_Z]};
}

// Sets the walk's origin to the header's and transforms its box.
uint16_t Box(uint32_t object, P3 origin) {
    gObjectOriginX = origin[0], gObjectOriginY = origin[1], gObjectOriginZ = origin[2];
    gCurrentBendAttribute = GetObjectAttr(object, ATTR_BENDING);
    gCurrentAnimAttribute = GetObjectAttr(object, ATTR_ANIMATIONS);
    int16_t* w = gTransformedPoints;
    return TransformObjectBox(GetObjectHeader(object), &w);
}

TEST(Transform, BoxCullingBehindBesideAndStraddling) {
    LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {100, 100, 100}}}});
    PlainView();
    struct {
        P3 origin;
        int andCodes, orCodes;
    } cases[] = {
        {{-50, -50, 1000}, 0, 0},                                            // ahead, wholly inside
        {{-50, -50, -1000}, 0x1F, 0x1F},                                    // behind: outside every plane
        {{5000, -50, 1000}, CLIP_RIGHT, CLIP_RIGHT},                        // beside
        {{-50, 3000, 1000}, CLIP_TOP, CLIP_TOP},                            // above
        {{950, -50, 1000}, 0, CLIP_RIGHT},                                  // straddling the right plane
        {{-50, -50, -50}, 0, 0x1F},                                         // the eye inside the box
    };
    for (auto c : cases) {
        uint16_t codes = Box(1, c.origin);
        EXPECT_EQ(codes & 0xFF, c.andCodes) << c.origin[0] << "," << c.origin[2];
        EXPECT_EQ(codes >> 8, c.orCodes) << c.origin[0] << "," << c.origin[2];
    }
    // Corners: i & 4 = x, i & 2 = y, i & 1 = z; corner 7 is the far one.
    Box(1, {-50, -50, 1000});
    EXPECT_EQ(At(0), (P3{-50, -50, 1000}));
    EXPECT_EQ(At(5), (P3{50, -50, 1100}));
    EXPECT_EQ(At(7), (P3{50, 50, 1100}));
    EXPECT_EQ(gTransformedPoints[7 * kViewPointWords + XP_DEPTH], 1100);
}

TEST(Transform, FarObjectsShiftAndKeepTheirLayout) {
    LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {16, 16, 16}}}});
    PlainView();
    Box(1, {0, 0, 100000});
    // (100000 + 16) >> 3 = 12502 is the first shift within 0x4900.
    EXPECT_EQ(gRotationShift, 3);
    EXPECT_EQ(gTransformedPoints[XP_SHIFT], 3);
    EXPECT_EQ(At(0), (P3{0, 0, 12500}));
    EXPECT_EQ(At(7), (P3{2, 2, 12502}));
    // The projection's ratio x / depth is kept: 16 / 100000 ~ 2 / 12500.
}

// The quick cull answers "outside" only where the box test culls too, with
// the shift the box test takes; random boxes, turned or not, about random
// pivots, at distances that take every shift from 0 to 5, many near the
// sides of the view, under a plain and a turned, squeezed view.
TEST(Transform, QuickCullOnlyWhereTheBoxTestCulls) {
    std::mt19937 rng(7);
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    std::vector<Obj> objects;
    constexpr int kObjects = 60;
    for (int n = 1; n <= kObjects; ++n) {
        Obj o{n, {}, {uniform(-3000, 3000), uniform(-3000, 3000), uniform(-3000, 3000)}};
        const int turn = n % 3;  // none, quarter turns, any angles
        if (turn == 1) o.attrs.push_back(Rotations(uniform(0, 3) * 0x4000, uniform(0, 3) * 0x4000, 0x4000));
        if (turn == 2)
            o.attrs.push_back(Rotations(uniform(0, 0xFFFF), uniform(0, 0xFFFF), uniform(0, 0xFFFF),
                                        {uniform(-4000, 4000), uniform(-4000, 4000), uniform(-4000, 4000)}));
        objects.push_back(o);
    }
    LoadWorld(Obj{0, {}, {}, -1, {}, objects});
    int quick = 0, culled = 0;
    for (int view = 0; view < 2; ++view) {
        PlainView();
        if (view == 1) {
            T_MATRIX3 turn;
            Mat3FromAnglesZXY(0x1800, 0xE000, 0x0900, &turn);
            T_MATRIX3 squeeze{{0x3000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}};
            Mat3Multiply(&squeeze, &turn, &gViewMatrix);
        }
        for (int k = 0; k < 4000; ++k) {
            const uint8_t* h = GetObjectHeader(uint32_t(uniform(1, kObjects)));
            // A direction near a side of the view (or anywhere), at a distance from 1,000 to 500,000.
            const double distance = 1000 * std::pow(500.0, uniform(0, 1000) / 1000.0);
            double d[3] = {uniform(-1000, 1000) / 1000.0, uniform(-1000, 1000) / 1000.0, 1};
            d[uniform(0, 1)] = uniform(0, 1) ? d[2] : -d[2];
            if (k % 4 == 0) d[2] = uniform(-1000, 1000) / 1000.0;
            gObjectOriginX = int32_t(distance * d[0]);
            gObjectOriginY = int32_t(distance * d[1]);
            gObjectOriginZ = int32_t(distance * d[2]);
            gObjectRotationDepth = 0;
            const bool surely = ObjectSurelyOutsideView(h);
            const int32_t shift = gRotationShift;
            const int32_t pushed = PushObjectRotation(h);
            int16_t* w = gTransformedPoints;
            const bool boxCulled = (TransformObjectBox(h, &w) & 0xFF) != 0;
            if (pushed) PopObjectRotation();
            quick += surely;
            culled += boxCulled;
            if (surely) {
                ASSERT_TRUE(boxCulled) << "object " << LoadI16(h, OBJ_NUMBER) << " at " << gObjectOriginX << ","
                                       << gObjectOriginY << "," << gObjectOriginZ << " view " << view;
                EXPECT_EQ(shift, gRotationShift);
            }
        }
    }
    // The quick cull takes more than half of what the box test culls, though
    // most boxes here lie close to a side.
    EXPECT_GT(quick, culled / 2);
}

// Shape 0: the points a walk transforms after the corners.
Bytes PointShape() {
    Bytes points = I16s({6, 2});
    auto add = [&](Bytes r) { points.insert(points.end(), r.begin(), r.end()); };
    add(I16s({0, 10, -20, 30}));                    // 8: absolute
    add(I16s({1, 8192, 8192, 8192}));               // 9: the box centre
    add(Cat({I16s({2, 8, 0}), Bytes{1, 0}}));       // 10: half way from 8 to corner 0
    add(I16s({3, 40000, 0, 0}));                    // 11: unsigned
    add(I16s({0x8000, 1, 1, 1, 2, 2, 2}));          // 12: animated, two cells
    add(I16s({0x4000 | 1, 0, 0, 0}));               // 13: relative corner 0, new base
    return Section(SHAPE_SECTION_POINTS, points);
}

uint16_t Shape(uint32_t object, P3 origin) {
    Box(object, origin);
    int16_t* w = gTransformedPoints + 8 * kViewPointWords;
    return TransformShapePoints(gShapeRecordTable[1 + LoadI16(GetObjectHeader(object), OBJ_SHAPE)], &w);
}

TEST(Transform, ShapePointsOfEveryKind) {
    LoadShapes({PointShape()});
    Bytes anim = Attr(ATTR_ANIMATIONS, Cat({I16s({1}), Bytes{1, 2}, I16s({0x0200, 0x0200}), Bytes(8, 0)}));
    LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {100, 200, 300}, 0, {anim}}}});
    PlainView();
    uint16_t codes = Shape(1, {0, 0, 1000});
    EXPECT_EQ(codes & 0xFF, 0);
    EXPECT_EQ(gTransformedPointCount, 14);
    EXPECT_EQ(At(8), (P3{10, -20, 1030}));
    // (100 * 8192 + 8192) >> 14 = 50 and so on: the middle of the box.
    EXPECT_EQ(At(9), (P3{50, 100, 1150}));
    EXPECT_EQ(At(10), (P3{5, -10, 1015}));
    EXPECT_EQ(At(11), (P3{int16_t(40000), 0, 1000}));  // 40000 + 0 stays in 32 bits, then 16-bit
    EXPECT_EQ(At(12), (P3{2, 2, 1002}));                  // cell 0x02 - 1
    EXPECT_EQ(At(13), (P3{0, 0, 1000}));
}

TEST(Transform, RotationsOfThreeLevelsAgreeWithTheHierarchy) {
    LoadShapes({Section(SHAPE_SECTION_POINTS, I16s({1, 0, 0, 100, 0, 50}))});
    Obj leaf{3, {0, 0, 0}, {1, 1, 1}, 0, {Rotations(0, 0, 0x4000)}};
    Obj mid{2, {0, 0, 0}, {1, 1, 1}, -1, {}, {leaf}};
    Obj top{1, {0, 0, 1000}, {1, 1, 1}, -1, {Rotations(0, 0x4000, 0)}, {mid}};
    LoadWorld(Obj{0, {}, {}, -1, {}, {top}});
    PlainView();
    // The walk's pushes, outermost first, with the origin growing down the chain.
    gObjectOriginZ = 1000;
    ASSERT_EQ(PushObjectRotation(GetObjectHeader(1)), 1);
    EXPECT_EQ(PushObjectRotation(GetObjectHeader(2)), 0);
    ASSERT_EQ(PushObjectRotation(GetObjectHeader(3)), 1);
    Shape(3, {0, 0, 1000});
    // Leaf: (100, 0, 50) turned about z -> (0, -100, 50); top: about y -> (50, -100, 0); + (0, 0, 1000).
    EXPECT_EQ(At(8), (P3{50, -100, 1000}));
    P3 w{100, 0, 50};
    LocalToWorldPosition(&w[0], &w[1], &w[2], 3, 0, nullptr);
    EXPECT_EQ(At(8), w);
    PopObjectRotation();
    PopObjectRotation();
    EXPECT_EQ(gObjectRotationDepth, 0);
}

TEST(Transform, BendsPlanViewsAndDepthLimits) {
    LoadShapes({Section(SHAPE_SECTION_POINTS, I16s({2, 0, 0, 10, 0, 0, 0, 0, 0, 32000}))});
    Bytes bend = Attr(ATTR_BENDING, Cat({I16s({1}), I16s({0, 0, 0x4000, 0, 0, 0x4000, 8, 8, 0})}));
    LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {1, 1, 1}, 0, {bend}}, Obj{2, {}, {1, 1, 1}, 0}}});
    PlainView();
    Shape(1, {0, 0, 1000});
    // Point 8 turns about corner 0 by a quarter turn about z: (10, 0) -> (0, -10).
    EXPECT_EQ(At(8), (P3{0, -10, 1000}));
    EXPECT_EQ(At(9), (P3{0, 0, 33000 - 65536}));  // 1000 + 32000 wraps in 16 bits
    EXPECT_EQ(gCornerCount, 10);                    // corners plus the two points' object coordinates

    // A zoomed depth beyond 16 bits is held at the limit.
    PlainView(18724);
    Shape(2, {0, 0, 0});
    EXPECT_EQ(At(9)[2], 32000);
    EXPECT_EQ(gTransformedPoints[9 * kViewPointWords + XP_DEPTH], 32767);

    // Plan view: a constant depth, x and y shifted by the plan kind.
    PlainView();
    gPlanView = 4000;
    gPlanViewKind = 1;
    Shape(2, {0, 0, 1000});
    EXPECT_EQ(At(8), (P3{5, 0, 4000}));
    gPlanView = 0;
}

// ---- lighting ---------------------------------------------------------------------------------------

uint8_t gRanges[256];

// A triangle at depth 1000 facing the eye, centred on the view axis: points
// 0..2, edges 0-1, 1-2, 2-0.
const uint8_t kFacet[] = {3, 0, 1, 0, 0, 0, 1, 0, 2, 0};
const int16_t kEdges[] = {0, 1, 1, 2, 2, 0};

void Triangle() {
    const int16_t pts[3][3] = {{-100, -100, 1000}, {100, -100, 1000}, {0, 200, 1000}};
    for (int i = 0; i < 3; ++i) {
        int16_t* p = gTransformedPoints + i * kViewPointWords;
        p[XP_X] = pts[i][0];
        p[XP_Y] = pts[i][1];
        p[XP_Z] = pts[i][2];
    }
}

// A LIGHT_SOURCE record: range, flags, position, angles, spot exponent and falloff
// (hundredths).
Bytes Light(int32_t range, int flags, P3 pos, int angleY = 0, int exponent = 0, int falloff = 100) {
    Bytes r(64, 0);
    StoreI32(r.data(), 0, range);
    StoreI32(r.data(), 4, range);
    StoreU16(r.data(), 8, uint16_t(flags | ((flags & LIGHT_ON) >> 1)));  // the reset takes bit 15 from bit 14
    for (int i = 0; i < 3; ++i) StoreI32(r.data(), 10 + 4 * i, pos[i]), StoreI32(r.data(), 22 + 4 * i, pos[i]);
    StoreI16(r.data(), 36, int16_t(angleY));
    StoreI16(r.data(), 42, int16_t(angleY));
    StoreU16(r.data(), 46, uint16_t(exponent));
    StoreU16(r.data(), 48, uint16_t(exponent));
    StoreU16(r.data(), 50, uint16_t(falloff));
    StoreU16(r.data(), 52, uint16_t(falloff));
    return Attr(ATTR_LIGHT_SOURCE, r);
}

uint8_t Lit(std::vector<Bytes> lights, int ambient) {
    std::vector<Obj> objects;
    for (size_t i = 0; i < lights.size(); ++i) objects.push_back(Obj{int(i + 1), {}, {1, 1, 1}, -1, {lights[i]}});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, objects});
    PlainView();
    // Colour 16 starts a ramp of 10 darker shades.
    for (int c = 0; c <= 10; ++c) gRanges[16 + c] = uint8_t(10 - c);
    gPaletteShadeRanges = gRanges;
    gAmbientLight = uint8_t(ambient);
    gLightCount = 0;
    SetUpLights(root);
    Triangle();
    gShadeCache = -1;
    return ShadeFacet(kFacet, kEdges, 16);
}

TEST(Transform, AmbientAndLightSources) {
    const int on = LIGHT_ON, dir = LIGHT_ON | LIGHT_DIRECTIONAL, oneSided = LIGHT_ON | LIGHT_ONE_SIDED;
    struct {
        const char* what;
        std::vector<Bytes> lights;
        int ambient;
        int colour;
    } cases[] = {
        {"full ambient keeps the ramp top", {}, 255, 16},
        {"no light: the dark end", {}, 0, 26},
        {"half ambient", {}, 128, 16 + 5},                             // trunc(10 * 0.5 + 0.49)
        {"point light at the eye, full reach", {Light(1000, on, {0, 0, 0})}, 0, 16},
        {"point light at half reach", {Light(500, on, {0, 0, 0})}, 0, 21},  // (500 / 1000)^1
        {"light off", {Light(1000, 0, {0, 0, 0})}, 0, 26},
        // 0.25 ambient + 0.25 from a point light + 0.25 from a directional light
        // along the facet normal: I = 0.75 -> trunc(2.5 + 0.49) = 2.
        {"several lights", {Light(250, on, {0, 0, 0}), Light(1000, dir, {0, 0, -4000})}, 64, 18},
        // Behind the facet: a one-sided light adds nothing.
        {"one-sided light behind", {Light(1000, oneSided, {0, 0, 2000})}, 128, 21},
        // A spot with exponent 0 lights like a point light; one turned away adds nothing.
        {"spot exponent 0", {Light(500, on, {0, 0, 0}, 0x8000, 0)}, 0, 21},
        {"spot turned away", {Light(500, on, {0, 0, 0}, 0x8000, 100)}, 0, 26},
        {"spot facing", {Light(500, on, {0, 0, 0}, 0, 100)}, 0, 21},
    };
    for (auto& c : cases) EXPECT_EQ(Lit(c.lights, c.ambient), c.colour) << c.what;
}

TEST(Transform, LightTableHoldsTenAndSamePlaneReusesTheShade) {
    std::vector<Bytes> lights;
    for (int i = 0; i < 11; ++i) lights.push_back(Light(1000, LIGHT_ON, {i, 0, 0}));
    Lit(lights, 0);
    EXPECT_EQ(gLightCount, 10);
    EXPECT_EQ(int(gLightTable[9].object), 10);
    EXPECT_EQ(int(gLightTable[0].pad[0]), 0xFF);

    Lit({}, 128);
    uint8_t samePlane[sizeof kFacet];
    std::memcpy(samePlane, kFacet, sizeof kFacet);
    samePlane[1] = 0x04;
    gAmbientLight = 0;  // not looked at: the cached intensity 0.5 is reused
    EXPECT_EQ(ShadeFacet(samePlane, kEdges, 16), 21);
    EXPECT_EQ(ShadeFacet(nullptr, kEdges, 16), 16);
}

TEST(Transform, RelightWorldBakesCurrentColours) {
    Bytes points = Section(SHAPE_SECTION_POINTS, I16s({3, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0}));
    Bytes edges = Section(SHAPE_SECTION_EDGES, I16s({3, 8, 9, 9, 10, 10, 8}));
    Bytes facets = Section(SHAPE_SECTION_FACETS, Cat({I16s({1}), Bytes{3, 0}, I16s({1, 0, 1, 2})}));
    LoadShapes({Cat({points, edges, facets})});
    Obj withLit{1, {}, {100, 100, 100}, 0, {Attr(ATTR_CURRENT_COLOURS, {20, 0}), Attr(ATTR_LIT_COLOURS, {16, 0})}};
    Obj withoutLit{2, {}, {100, 100, 100}, 0, {Attr(ATTR_CURRENT_COLOURS, {20, 0})}};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {withLit, withoutLit}});
    PlainView();
    for (int c = 0; c <= 10; ++c) gRanges[16 + c] = uint8_t(10 - c);
    gPaletteShadeRanges = gRanges;
    gAmbientLight = 0;
    RelightWorld(root, 0);
    EXPECT_EQ(GetObjectAttr(1, ATTR_CURRENT_COLOURS)[4], 26);  // lit colour 16 + its 10 shades
    EXPECT_EQ(GetObjectAttr(2, ATTR_CURRENT_COLOURS)[4], 20);  // not forced: left alone
    RelightWorld(root, 1);
    EXPECT_EQ(GetObjectAttr(2, ATTR_CURRENT_COLOURS)[4], 26);  // from the top of 20's ramp
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_ASPECT_X), 0x4000);
}

}  // namespace
