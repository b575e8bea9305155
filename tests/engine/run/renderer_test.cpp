#include "engine/run/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>

#include "engine/run/facet_output.h"
#include "engine/run/transform.h"
#include "host/headless/headless_host.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

// A square of 200 x 200 at depth 1000 straight ahead, its corner 0 at (-100, -100).
Obj SquareAhead(int number, int shape, std::array<int32_t, 3> at = {-100, -100, 1000}, std::vector<Bytes> attrs = {}) {
    return Obj{number, at, {200, 200, 0}, int16_t(shape), attrs};
}

// Renders the view twice with the once-only warning not yet shown; how many
// "Drawing List too small!" warnings came.
int ListWarningsOverTwoViews(uint8_t* root) {
    gDrawListWarningShown = 0;
    HeadlessClearAlerts();
    RenderView(root);
    RenderView(root);
    int warnings = 0;
    for (const HeadlessAlert& a : HeadlessAlerts()) warnings += a.text.rfind("Drawing List too small!", 0) == 0;
    return warnings;
}

}  // namespace

TEST(Renderer, ProjectsAFacetExactlyAndFillsIt) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0)}});
    SetView({0, 0, 0});
    DrawFrame(root);

    // The list: a header, then one entry for object 1 with its one polygon.
    const uint8_t* list = gDrawListBuffers[0];
    EXPECT_EQ(LoadI16(list, 0), 0);
    EXPECT_EQ(LoadU16(list, 2), 24);
    EXPECT_EQ(LoadI16(list, 24), -1);
    std::vector<Polygon> polys = ListPolygons();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].object, 1);
    EXPECT_EQ(polys[0].colour, 12);
    // x = 100 + x * 100 / 1000, y = 100 - y * 100 / 1000.
    std::vector<std::array<int, 2>> expected = {{90, 110}, {110, 110}, {110, 90}, {90, 90}};
    EXPECT_EQ(polys[0].vertices, expected);
    EXPECT_EQ(gFacetCount, 1);

    EXPECT_EQ(Pixel(100, 100), 12);
    EXPECT_EQ(Pixel(95, 105), 12);
    EXPECT_NE(Pixel(85, 100), 12);
    EXPECT_NE(Pixel(100, 115), 12);
}

// A shape whose colour section is one byte long puts every section after it
// at an odd address (the shape editor leaves shapes so): the square is drawn
// exactly as from the usual layout, the edges read where they lie.
TEST(Renderer, ShapeSectionsAtAnOddAddressAreDrawnTheSame) {
    StartEngine();
    const Bytes odd = Cat({Section(SHAPE_SECTION_COLOURS, Bytes{12}), Section(SHAPE_SECTION_POINTS, I16s({0, 0})),
                           Section(SHAPE_SECTION_EDGES, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})),
                           Section(SHAPE_SECTION_FACETS, Cat({I16s({1}), Bytes{4, 0}, I16s({1, 0, 1, 2, 3})}))});
    std::vector<std::vector<Polygon>> drawn;
    std::vector<std::vector<int>> pixels;
    for (const Bytes& shape : {QuadShape(12), odd}) {
        LoadShapes({shape});
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0)}});
        SetView({0, 0, 0});
        DrawFrame(root);
        drawn.push_back(ListPolygons());
        std::vector<int> row;
        for (int y = 85; y <= 115; ++y)
            for (int x = 85; x <= 115; ++x) row.push_back(Pixel(x, y));
        pixels.push_back(row);
    }
    ASSERT_EQ(drawn[1].size(), 1u);
    const std::vector<std::array<int, 2>> expected = {{90, 110}, {110, 110}, {110, 90}, {90, 90}};
    EXPECT_EQ(drawn[1][0].vertices, expected);
    EXPECT_EQ(drawn[1][0].colour, 12);
    EXPECT_EQ(pixels[1], pixels[0]);
}

TEST(Renderer, BackFacesAreCulledUnlessDoubleSided) {
    StartEngine();
    // The square's outline walked the other way round faces away from the eye.
    auto reversed = [](int colour, int attributes) {
        return ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}}, {{attributes, 1, {3 | 0x8000, 2 | 0x8000, 1 | 0x8000, 0x8000}}},
                       {uint8_t(colour)});
    };
    LoadShapes({reversed(12, 0), reversed(13, 0x02)});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0), SquareAhead(2, 1)}});
    SetView({0, 0, 0});
    RenderView(root);
    std::vector<int> order;
    std::vector<Polygon> polys = ListPolygons(&order);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].colour, 13);
    // Object 1 made nothing, so its entry was taken back.
    EXPECT_EQ(order, (std::vector<int>{2}));
}

TEST(Renderer, ClipsAtEachViewEdgeOntoTheViewBorder) {
    StartEngine();
    LoadShapes({QuadShape(20)});
    struct Case {
        std::array<int32_t, 3> at;
        int border;  // 0 left, 1 right, 2 top, 3 bottom
    } cases[] = {
        {{-1100, -100, 1000}, 0},
        {{900, -100, 1000}, 1},
        {{-100, 900, 1000}, 2},
        {{-100, -1100, 1000}, 3},
    };
    for (const Case& c : cases) {
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, c.at)}});
        SetView({0, 0, 0});
        RenderView(root);
        std::vector<Polygon> polys = ListPolygons();
        ASSERT_EQ(polys.size(), 1u) << c.border;
        EXPECT_EQ(polys[0].vertices.size(), 4u) << c.border;  // the visible part is still a rectangle
        bool onBorder = false;
        for (auto [x, y] : polys[0].vertices) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 200);
            EXPECT_GE(y, 0);
            EXPECT_LE(y, 200);
            int v[4] = {x, x, y, y};
            int border[4] = {0, 200, 0, 200};
            onBorder |= v[c.border] == border[c.border];
        }
        EXPECT_TRUE(onBorder) << c.border;
    }
    // Wholly left of the view: nothing.
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {-5000, -100, 1000})}});
    SetView({0, 0, 0});
    RenderView(root);
    EXPECT_TRUE(ListPolygons().empty());
}

// A square wholly right of the view, turned about its corner far enough to
// reach back across the right edge, is drawn up to that edge; unturned it is
// culled.
TEST(Renderer, TurnedObjectReachingIntoTheViewIsDrawn) {
    StartEngine();
    LoadShapes({QuadShape(20)});
    for (int turn : {0, 0x6000, 0x8000}) {
        std::vector<Bytes> attrs;
        if (turn) attrs.push_back(Rotations(0, 0, turn));
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {1100, -100, 1000}, attrs)}});
        SetView({0, 0, 0});
        RenderView(root);
        std::vector<Polygon> polys = ListPolygons();
        if (!turn) {
            EXPECT_TRUE(polys.empty());
            continue;
        }
        ASSERT_EQ(polys.size(), 1u) << turn;
        bool onRightBorder = false;
        for (auto [x, y] : polys[0].vertices) onRightBorder |= x == 200;
        EXPECT_TRUE(onRightBorder) << turn;
    }
}

TEST(Renderer, NearPlaneCornersAndWholeViewPolygons) {
    StartEngine();
    // A floor below the eye from behind it to far ahead: clipped at the near
    // plane, it fills the lower half of the view down to its bottom corners.
    Bytes floorShape = ShapeOf({{0, 4}, {4, 5}, {5, 1}, {1, 0}}, {{0, 1, {0, 1, 2, 3}}}, {30});
    // A square far larger than the view around the view axis.
    LoadShapes({floorShape, QuadShape(31)});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {-4000, -500, -1000}, {8000, 0, 9000}, 0}}});
    SetView({0, 0, 0});
    RenderView(root);
    std::vector<Polygon> polys = ListPolygons();
    ASSERT_EQ(polys.size(), 1u);
    // Corners 0 (left, bottom) and 1 (right, bottom) of the view are inserted.
    auto has = [&](int x, int y) {
        return std::count(polys[0].vertices.begin(), polys[0].vertices.end(), std::array<int, 2>{x, y}) == 1;
    };
    EXPECT_TRUE(has(0, 200));
    EXPECT_TRUE(has(200, 200));
    for (auto [x, y] : polys[0].vertices) EXPECT_GT(y, 100);

    root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 1, {-50000, -50000, 1000}, {})}});
    StoreI32(GetObjectHeader(1), OBJ_SIZE, 100000);
    StoreI32(GetObjectHeader(1), OBJ_SIZE + 4, 100000);
    SetView({0, 0, 0});
    RenderView(root);
    polys = ListPolygons();
    ASSERT_EQ(polys.size(), 1u);
    std::vector<std::array<int, 2>> corners = {{0, 200}, {200, 200}, {200, 0}, {0, 0}};
    EXPECT_EQ(polys[0].vertices, corners);
    EXPECT_EQ(polys[0].countWord, 0x8004);  // colour 31 of the shipped palette is plain
    EXPECT_EQ(gPolygonSkipCount, 1);
}

// The whole-screen view of the 320 x 240 screen is centred at (160, 120) with
// half sizes 159 x 119: its projection reaches columns 1..319 and lines
// 1..239. A facet around the view axis fills every pixel of the screen; one
// clipped at the left and top edges fills the first column and line as far as
// it fills the second.
TEST(Renderer, WholeScreenViewLeavesNoPixelUndrawn) {
    StartEngine();
    LoadShapes({QuadShape(31), QuadShape(12)});
    struct Case {
        const char* what;
        std::array<int32_t, 3> at, size;
        int shape;
        bool everyPixel;
    } cases[] = {
        {"around the view axis", {-50000, -50000, 1000}, {100000, 100000, 0}, 0, true},
        {"past the left and top edges", {-5000, 0, 1000}, {5000, 5000, 0}, 1, false},
        {"past the left edge only", {-5000, -200, 1000}, {5000, 400, 0}, 1, false},
    };
    for (const Case& c : cases) {
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, c.at, c.size, int16_t(c.shape), {}}}});
        SetView({0, 0, 0});
        ComputeViewRect(gCurrentView);
        ASSERT_EQ(LoadI16(gCurrentView, VIEWREC_LEFT), 1);
        ASSERT_EQ(LoadI16(gCurrentView, VIEWREC_TOP), 1);
        DrawFrame(root);
        T_DISPLAYSURFACE s = DisplayDeviceSurface();
        ASSERT_EQ(s.width, 320);
        ASSERT_EQ(s.height, 240);
        int undrawn = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) undrawn += Pixel(x, y) != 31;
        if (c.everyPixel) {
            EXPECT_EQ(undrawn, 0) << c.what;
        } else {
            EXPECT_EQ(Pixel(0, 100), 12) << c.what;
        }
        EXPECT_EQ(Pixel(0, 0), Pixel(1, 1)) << c.what;
        for (int y = 1; y < s.height; ++y) EXPECT_EQ(Pixel(0, y), Pixel(1, y)) << c.what << " line " << y;
        for (int x = 1; x < s.width; ++x) EXPECT_EQ(Pixel(x, 0), Pixel(x, 1)) << c.what << " column " << x;
    }
}

TEST(Renderer, DistanceInstancesSwitchWithHysteresis) {
    StartEngine();
    LoadShapes({QuadShape(12), QuadShape(13)});
    // Object 1: near 1000, far 2000, next instance 2; object 2 the far shape.
    Bytes lod = Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({1000, 2000}), I16s({2})}));
    Obj near{1, {0, 0, 0}, {0, 0, 0}, 0, {lod}};
    Obj far{2, {0, 0, 0}, {0, 0, 0}, 1, {}};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {near, far}});
    uint8_t* h1 = GetObjectHeader(1);
    struct Step {
        int32_t eyeZ;
        int16_t scale, detail;
        int expected;
    } steps[] = {
        {-1999, 0x4000, 0, 1}, {-2000, 0x4000, 0, 2}, {-1500, 0x4000, 0, 2}, {-1000, 0x4000, 0, 2},
        {-999, 0x4000, 0, 1},  {-1500, 0x4000, 0, 1},
        // Scale 0x1000 halves distances twice: 7996 counts as 1999.
        {-7996, 0x1000, 0, 1}, {-8000, 0x1000, 0, 2}, {-500, 0x4000, 0, 1},
        // Detail 1 shortens to 4/5, -1 lengthens to 5/4.
        {-2400, 0x4000, 1, 1}, {-2500, 0x4000, 1, 2}, {-500, 0x4000, 0, 1}, {-1600, 0x4000, -1, 2},
        // A scale of 0 keeps the distance (never loops).
        {-500, 0, 0, 1}, {-2500, 0, 0, 2},
    };
    for (const Step& s : steps) {
        SetView({0, 0, s.eyeZ}, s.scale);
        gDetailLevel = s.detail;
        StoreI32(gCurrentView, 54, 0);
        StoreI32(gCurrentView, 58, 0);
        StoreI32(gCurrentView, 62, s.eyeZ);
        uint8_t* chosen = SelectDistanceInstance(h1);
        ASSERT_NE(chosen, nullptr) << s.eyeZ;
        EXPECT_EQ(LoadI16(chosen, OBJ_NUMBER), s.expected) << s.eyeZ << " scale " << s.scale << " detail " << s.detail;
    }
    // A chain that leads to another parent draws nothing for the object.
    Obj strayNear{1, {}, {}, 0, {lod}};
    Obj holder{3, {}, {}, -1, {}, {Obj{2, {}, {}, 1}}};
    LoadWorld(Obj{0, {}, {}, -1, {}, {strayNear, holder}});
    SetView({0, 0, -5000});
    StoreI32(gCurrentView, 62, -5000);
    EXPECT_EQ(SelectDistanceInstance(GetObjectHeader(1)), nullptr);
    (void)root;
}

TEST(Renderer, HiddenLayerKeepsEntryForChildrenAndInvisibleObjectsNeedTheOption) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    Obj parent = SquareAhead(1, 0);
    parent.children = {SquareAhead(2, 0, {0, 0, 500})};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {parent}});
    StoreI16(GetObjectHeader(1), OBJ_LAYER, 5);
    gLayerVisibility[0] = 1u << 5;
    SetView({0, 0, 0});
    RenderView(root);
    std::vector<int> order;
    std::vector<Polygon> polys = ListPolygons(&order);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].object, 2);

    gLayerVisibility[0] = 0;
    StoreU32(GetObjectHeader(2), OBJ_FLAGS_B, 0x80000000u);
    RenderView(root);
    order.clear();
    polys = ListPolygons(&order);
    EXPECT_EQ(order, (std::vector<int>{1}));
    gWorldConfigFlags = 0x1000000;  // invisible objects as boxes in colour byte 28
    RenderView(root);
    order.clear();
    polys = ListPolygons(&order);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    int boxLines = 0;
    for (const Polygon& p : polys) boxLines += p.object == 2 && p.vertices.size() == 2;
    EXPECT_GT(boxLines, 0);
    for (const Polygon& p : polys) {
        if (p.object == 2) {
            EXPECT_EQ(p.vertices.size(), 2u);  // its facets are never drawn
        }
    }
}

TEST(Renderer, KeepFillingFacetIsWithdrawnWhenTheNextIsNotDrawn) {
    StartEngine();
    // Facet 1 keeps filling into facet 2; facet 2 faces away. In both paths
    // facet 1 is taken back, so its spans cannot merge into a later fill.
    Bytes shape = ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}},
                          {{0x08, 1, {0, 1, 2, 3}}, {0, 2, {3 | 0x8000, 2 | 0x8000, 1 | 0x8000, 0 | 0x8000}}},
                          {12, 13});
    LoadShapes({shape, QuadShape(14)});
    for (int32_t x : {-100, -150}) {  // inside the view, then straddling the left edge
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {x * 10, -100, 1000}), SquareAhead(2, 1)}});
        SetView({0, 0, 0});
        RenderView(root);
        std::vector<Polygon> polys = ListPolygons();
        ASSERT_EQ(polys.size(), 1u) << x;
        EXPECT_EQ(polys[0].object, 2);
    }
}

TEST(Renderer, DrawingListMarginLeavesObjectsOutAndWarnsOnce) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    std::vector<Obj> many;
    for (int i = 1; i <= 2000; ++i) many.push_back(SquareAhead(i, 0));
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, many});
    SetView({0, 0, 0});
    EXPECT_EQ(ListWarningsOverTwoViews(root), 1);
    std::vector<Polygon> polys = ListPolygons();
    EXPECT_GT(polys.size(), 100u);
    EXPECT_LT(polys.size(), 2000u);
    EXPECT_LE(gDrawListWritePtrs[0], gDrawListBuffers[0] + gDrawListCapacity);
}

// One object whose facets need more room than the list has left after its
// start: it is drawn in part, and the warning comes once all the same.
TEST(Renderer, ObjectCutShortByAFullDrawingListWarnsOnce) {
    StartEngine();
    // A 20 x 20 grid of quads over the whole view, 400 polygons of about 22 bytes.
    constexpr int kSide = 20;
    std::vector<std::array<int, 3>> points;
    for (int i = 0; i <= kSide; ++i)
        for (int j = 0; j <= kSide; ++j) points.push_back({100 * i, 100 * j, 0});
    auto point = [](int i, int j) { return 8 + i * (kSide + 1) + j; };
    std::vector<std::array<int, 2>> edges;
    std::vector<Facet> facets;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            const int e = int(edges.size());
            edges.push_back({point(i, j), point(i + 1, j)});
            edges.push_back({point(i + 1, j), point(i + 1, j + 1)});
            edges.push_back({point(i + 1, j + 1), point(i, j + 1)});
            edges.push_back({point(i, j + 1), point(i, j)});
            facets.push_back({0, int(facets.size()) + 1, {e, e + 1, e + 2, e + 3}});
        }
    LoadShapes({ShapeOf(edges, facets, Bytes(facets.size(), 12), points)});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {-1000, -1000, 1000}, {2000, 2000, 0}, 0}}});
    SetView({0, 0, 0});
    RenderView(root);
    ASSERT_EQ(ListPolygons().size(), size_t(kSide * kSide));  // all of it while the list has room

    gDrawListCapacity = 6000;
    EXPECT_EQ(ListWarningsOverTwoViews(root), 1);
    const size_t drawn = ListPolygons().size();
    EXPECT_GT(drawn, 100u);
    EXPECT_LT(drawn, size_t(kSide * kSide));
    EXPECT_LE(gDrawListWritePtrs[0], gDrawListBuffers[0] + gDrawListCapacity);
}

TEST(Renderer, TrianglePastAViewCornerGetsTheCornerInserted) {
    StartEngine();
    Bytes triangle = ShapeOf({{8, 9}, {9, 10}, {10, 8}}, {{0, 1, {0, 1, 2}}}, {21},
                             {{-1500, -500, 0}, {500, 1500, 0}, {-1500, 1500, 0}});
    LoadShapes({triangle});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 0, 1000}, {0, 0, 0}, 0}}});
    SetView({0, 0, 0});
    RenderView(root);
    std::vector<Polygon> polys = ListPolygons();
    ASSERT_EQ(polys.size(), 1u);
    // The edge (-1500, -500) - (500, 1500) crosses the left border at y = 0
    // and the top border at x = 0; the corner (left, top) closes the outline.
    std::vector<std::array<int, 2>> v = polys[0].vertices;
    EXPECT_EQ(std::count(v.begin(), v.end(), std::array<int, 2>{0, 0}), 1);
    EXPECT_EQ(std::count(v.begin(), v.end(), std::array<int, 2>{0, 100}), 1);
    EXPECT_EQ(std::count(v.begin(), v.end(), std::array<int, 2>{100, 0}), 1);
    EXPECT_EQ(v.size(), 3u);
}

TEST(Renderer, SortedFacetGroupIsEmittedFarthestFirst) {
    StartEngine();
    // A group head (3 x 4 + 1 members) and thirteen lines at shuffled depths;
    // a head of 65535 x 65535 is held to the largest group (its product once
    // overflowed).
    const int depths[13] = {300, 100, 1200, 700, 50, 900, 1100, 0, 500, 800, 200, 1000, 600};
    for (int size : {3, 0xFFFF}) {
        std::vector<std::array<int, 3>> points;
        std::vector<std::array<int, 2>> edges;
        std::vector<Facet> facets = {{0x10, 0, {size, size == 3 ? 4 : size, 0, 0}}};
        Bytes colours;
        for (int i = 0; i < 13; ++i) {
            points.push_back({-60 + 10 * i, 0, depths[i]});
            points.push_back({-60 + 10 * i, 50, depths[i]});
            edges.push_back({8 + 2 * i, 9 + 2 * i});
            facets.push_back({0, i + 1, {i, i | 0x8000}});
            colours.push_back(uint8_t(40 + i));
        }
        FreeMemory(gShapeBlock);
        FreeMemory(gWorldBlock);
        LoadShapes({ShapeOf(edges, facets, colours, points)});
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 0, 1000}, {0, 0, 0}, 0}}});
        SetView({0, 0, 0});
        RenderView(root);
        std::vector<Polygon> polys = ListPolygons();
        ASSERT_EQ(polys.size(), 13u) << size;
        for (size_t i = 1; i < polys.size(); ++i)
            EXPECT_GT(depths[polys[i - 1].facet - 1], depths[polys[i].facet - 1]) << size << ": " << i;
    }
}

namespace {

// World images: image 1 is 4 x 4 pixels of colours 40 .. 55, row by row.
void LoadImages() {
    const int32_t size = 258 + 8 * 2 + 16;
    gImageBlock = static_cast<uint8_t*>(AllocMemory(size));
    gImageBlockCapacity = gImageBlockUsed = size;
    StoreI16(gImageBlock, 256, 2);
    uint8_t* pixels = gImageBlock + 258 + 16;
    for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(40 + i);
    StoreU16(gImageBlock, 258 + 8, 4);
    StoreU16(gImageBlock, 258 + 10, 4);
    StoreU32(gImageBlock, 258 + 12, RefOf(pixels));
}

Bytes TextureRecord(int image, int level) {
    // Current fields, then the initial ones the reset copies back.
    Bytes entry = I16s({1, image, 256, 256, 0, 0, level, image, 256, 256, 0, 0, level});
    return Attr(ATTR_TEXTURE, Cat({I16s({1}), entry}));
}

}  // namespace

TEST(Renderer, TexturedFacetRecordAndItsPixels) {
    StartEngine();
    LoadImages();
    LoadShapes({QuadShape(12)});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {-100, -100, 1000}, {TextureRecord(1, 0)})}});
    SetView({0, 0, 0});
    RenderView(root);
    std::vector<Polygon> polys = ListPolygons();
    ASSERT_EQ(polys.size(), 2u);
    const uint8_t* record = polys[0].item;
    EXPECT_EQ(polys[0].attributes, 0x10);
    EXPECT_EQ(polys[0].facet, 1);
    EXPECT_EQ(polys[0].countWord, (4 + 41 + 6 * 4) / 4);
    EXPECT_EQ(LoadI16(record, 6), 4);
    EXPECT_EQ(LoadI16(record, 8), 4);
    EXPECT_EQ(LoadI16(record, 14), 256);
    EXPECT_EQ(LoadI16(record, 42), 0x4000);
    EXPECT_EQ(polys[1].attributes, 0);  // the polygon it textures follows
    EXPECT_EQ(polys[1].facet, 1);

    ClearAllScreens();
    ASSERT_EQ(DrawTexturedPolygon(record, polys[1].item), 1);
    // Vertex 0 maps to (0, 0), vertex 1 to (0, 1), vertex 2 to (1, 1): the
    // image's columns run up the square and its rows across it.
    EXPECT_EQ(Pixel(93, 93), 40 + 3);
    EXPECT_EQ(Pixel(107, 93), 40 + 15);
    EXPECT_EQ(Pixel(93, 107), 40 + 0);
    EXPECT_EQ(Pixel(107, 107), 40 + 12);
    EXPECT_EQ(Pixel(85, 100), 1);

    // The frame's own replay of the list draws the texture the same way.
    DrawFrame(root);
    EXPECT_EQ(Pixel(93, 93), 40 + 3);
    EXPECT_EQ(Pixel(107, 93), 40 + 15);
    EXPECT_EQ(Pixel(93, 107), 40 + 0);
    EXPECT_EQ(Pixel(107, 107), 40 + 12);
    EXPECT_EQ(Pixel(85, 100), 1);

    // Texture detail: 4 turns textures off; with 2, level 2 is dropped.
    for (auto [detail, level, textured] : {std::tuple{4, 0, false}, {2, 2, false}, {2, 1, true}}) {
        root = LoadWorld(Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {-100, -100, 1000}, {TextureRecord(1, level)})}});
        SetView({0, 0, 0});
        gTextureDetail = uint8_t(detail);
        RenderView(root);
        EXPECT_EQ(ListPolygons().size(), textured ? 2u : 1u) << detail << " " << level;
    }
}

// Two turns of the image up the square (scale x 2.0) and one mirrored across
// it (scale y -1.0): u = (110 - y) / 10 and v = -(x - 90) / 20 wrapped into
// [0, 1), so the column is 4 frac(u) and the row 4 frac(v): at y = 93, 98,
// 103 and 107 columns 2, 0, 2 and 1; at x = 93 row 3 and at x = 107 row 0. The
// same on a display that draws pixel rows and on one that takes spans only.
// (A suite of its own: one process starts the engine only so many times.)
TEST(TexturedRows, TexturesWrapAndMirrorWithOrWithoutPixelRows) {
    StartEngine();
    LoadImages();
    LoadShapes({QuadShape(12)});
    Bytes entry = I16s({1, 1, 512, -256, 0, 0, 0, 1, 512, -256, 0, 0, 0});
    uint8_t* root = LoadWorld(
        Obj{0, {}, {}, -1, {}, {SquareAhead(1, 0, {-100, -100, 1000}, {Attr(ATTR_TEXTURE, Cat({I16s({1}), entry}))})}});
    SetView({0, 0, 0});
    const int d = gCurrentDisplayDevice;
    T_DEVICEOPS* own = gDeviceOpTables[DEVCLASS_DISPLAY][d];
    static T_DEVICEOPS spansOnly;
    spansOnly = *own;
    spansOnly.op[DISPOP_PIXEL_ROW] = nullptr;
    for (T_DEVICEOPS* ops : {own, &spansOnly}) {
        gDeviceOpTables[DEVCLASS_DISPLAY][d] = ops;
        DrawFrame(root);
        const bool rows = ops == own;
        for (auto [y, column] : {std::pair{93, 2}, {98, 0}, {103, 2}, {107, 1}}) {
            EXPECT_EQ(Pixel(93, y), 40 + 4 * 3 + column) << rows << " " << y;
            EXPECT_EQ(Pixel(107, y), 40 + column) << rows << " " << y;
        }
        EXPECT_EQ(Pixel(85, 100), 1) << rows;
        EXPECT_EQ(Pixel(100, 85), 1) << rows;
    }
    gDeviceOpTables[DEVCLASS_DISPLAY][d] = own;
}

namespace {

// A texture record as the list holds it, with its own image, against the
// view SetView makes.
struct RayTexture {
    int w, h, su, sv, ou, ov;
    std::array<std::array<int16_t, 3>, 3> plane;
    std::vector<uint8_t> image;
};

// The texel the ray through pixel (x, y) meets on the plane, worked out on
// its own, the plain way: the ray d = ((x - 100) / 100, (100 - y) / 100, 1)
// meets the plane at t d; the point's coordinates along the edges p0p1 and
// p1p2, scaled and offset, wrapped into the image. 0 where the ray runs
// along the plane.
uint8_t RayTexel(const RayTexture& m, int x, int y) {
    double p[3][3], e0[3], e1[3];
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i) p[v][i] = m.plane[v][i];
    for (int i = 0; i < 3; ++i) e0[i] = p[1][i] - p[0][i], e1[i] = p[2][i] - p[1][i];
    const double nrm[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
    int drop = 2;
    if (std::fabs(nrm[0]) >= std::fabs(nrm[1]) && std::fabs(nrm[0]) >= std::fabs(nrm[2])) drop = 0;
    else if (std::fabs(nrm[1]) >= std::fabs(nrm[2])) drop = 1;
    const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
    const double det = e1[i0] * e0[i1] - e1[i1] * e0[i0];
    const double planeD = nrm[0] * p[0][0] + nrm[1] * p[0][1] + nrm[2] * p[0][2];
    const double d[3] = {(x - 100.0) / 100.0, (100.0 - y) / 100.0, 1.0};
    const double den = nrm[0] * d[0] + nrm[1] * d[1] + nrm[2] * d[2];
    if (den == 0) return 0;
    const double t = planeD / den;
    const double q[3] = {t * d[0] - p[0][0], t * d[1] - p[0][1], t * d[2] - p[0][2]};
    const double a = (q[i0] * e0[i1] - q[i1] * e0[i0]) / det;
    const double b = (e1[i0] * q[i1] - e1[i1] * q[i0]) / det;
    double u = a * (m.su / 256.0) + m.ou / 256.0, v = b * (m.sv / 256.0) + m.ov / 256.0;
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    u -= std::floor(u);
    v -= std::floor(v);
    const int tx = std::clamp(int(u * m.w), 0, m.w - 1), ty = std::clamp(int(v * m.h), 0, m.h - 1);
    return m.image[size_t(ty * m.w + tx)];
}

// The record (its image in engine memory at `pixels`) and a polygon of the given vertices.
Bytes RayTextureRecord(const RayTexture& m, uint8_t* pixels) {
    Bytes r(TEXREC_POINTS, 0);
    r[POLY_FLAGS] = POLYFLAG_ELLIPSE;
    StoreI16(r.data(), TEXREC_WIDTH, int16_t(m.w));
    StoreI16(r.data(), TEXREC_HEIGHT, int16_t(m.h));
    StoreU32(r.data(), TEXREC_PIXELS, RefOf(pixels));
    StoreI16(r.data(), TEXREC_SCALE_X, int16_t(m.su));
    StoreI16(r.data(), TEXREC_SCALE_Y, int16_t(m.sv));
    StoreU16(r.data(), TEXREC_OFFSET_X, uint16_t(m.ou));
    StoreU16(r.data(), TEXREC_OFFSET_Y, uint16_t(m.ov));
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i) StoreI16(r.data(), size_t(TEXREC_PLANE + kTexRecPointSize * v + 2 * i), m.plane[v][i]);
    return r;
}
Bytes PolygonOf(const std::vector<std::array<int, 2>>& corners) {
    Bytes p(size_t(POLY_VERTICES + gDrawListPointSize * int(corners.size())), 0);
    StoreU16(p.data(), POLY_COUNT, uint16_t(corners.size()));
    for (size_t v = 0; v < corners.size(); ++v) {
        StoreI16(p.data(), POLY_VERTICES + v * size_t(gDrawListPointSize) + VERTEX_X, int16_t(corners[v][0]));
        StoreI16(p.data(), POLY_VERTICES + v * size_t(gDrawListPointSize) + VERTEX_Y, int16_t(corners[v][1]));
    }
    return p;
}

}  // namespace

// Textured polygons drawn row by row against each pixel's ray worked out on
// its own: random planes (steep, edge-on, reaching behind the eye), images of
// any size, scales, mirrors and offsets, on polygons over the whole view (every
// pixel of it drawn) and small triangles and quads such as a scene of many
// objects gives (every pixel they drew). The reference pixels go through the
// display's own pixel rows one at a time, so both pass the same colour
// information.
TEST(TexturedRowsAgainstRays, EveryPixelShowsTheTexelItsRayMeets) {
    StartEngine();
    SetView({0, 0, 0});
    std::mt19937 rng(20261217);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int kSide = 200;  // the view's pixels run 0 .. kSide both ways
    auto frame = [] {
        std::vector<uint8_t> f;
        for (int y = 0; y <= kSide; ++y)
            for (int x = 0; x <= kSide; ++x) f.push_back(uint8_t(Pixel(x, y)));
        return f;
    };
    ClearAllScreens();
    const std::vector<uint8_t> clear = frame();
    int compared = 0;
    for (int c = 0; c < 400; ++c) {
        SCOPED_TRACE(c);
        RayTexture m;
        const bool pow2 = uniform(0, 1) == 1;
        m.w = pow2 ? 1 << uniform(0, 5) : uniform(1, 40);
        m.h = pow2 ? 1 << uniform(0, 5) : uniform(1, 40);
        m.su = uniform(-1024, 1024), m.sv = uniform(-1024, 1024), m.ou = uniform(0, 255), m.ov = uniform(0, 255);
        for (bool flat = true; flat;) {
            for (auto& point : m.plane) point = {int16_t(uniform(-3000, 3000)), int16_t(uniform(-3000, 3000)), int16_t(uniform(-200, 4000))};
            if (c % 4 == 1) m.plane[2][2] = m.plane[1][2] = m.plane[0][2];  // square to the view axis
            if (c % 4 == 2) m.plane[2][0] = m.plane[1][0] = m.plane[0][0];  // a wall seen along
            if (c % 4 == 3) {
                // Round figures square to the view axis: texel edges fall right on pixels.
                const int16_t z = int16_t(500 * uniform(1, 4));
                for (auto& point : m.plane) point = {int16_t(250 * uniform(-4, 4)), int16_t(250 * uniform(-4, 4)), z};
                const int scales[] = {256, -256, 512, 128, 1024};
                m.su = scales[uniform(0, 4)], m.sv = scales[uniform(0, 4)], m.ou = 128 * uniform(0, 1), m.ov = 128 * uniform(0, 1);
            }
            // Three points on one line span no plane.
            int64_t e0[3], e1[3];
            for (int i = 0; i < 3; ++i) e0[i] = m.plane[1][i] - m.plane[0][i], e1[i] = m.plane[2][i] - m.plane[1][i];
            flat = e0[1] * e1[2] == e0[2] * e1[1] && e0[2] * e1[0] == e0[0] * e1[2] && e0[0] * e1[1] == e0[1] * e1[0];
        }
        for (int i = 0; i < m.w * m.h; ++i) m.image.push_back(uint8_t(uniform(1, 255)));
        auto* pixels = static_cast<uint8_t*>(AllocMemory(int32_t(m.image.size())));
        std::memcpy(pixels, m.image.data(), m.image.size());
        const Bytes record = RayTextureRecord(m, pixels);
        const bool wholeView = c % 8 == 0;
        std::vector<std::array<int, 2>> corners;
        if (wholeView) {
            corners = {{-40, -30}, {kSide + 50, -20}, {kSide + 30, kSide + 60}, {-20, kSide + 10}};
        } else {
            const int x = uniform(-10, kSide), y = uniform(-10, kSide), size = uniform(1, 30);
            corners = {{x, y}, {x + uniform(0, size), y + uniform(1, size)}, {x - uniform(0, size), y + uniform(1, size)}};
            if (uniform(0, 1)) corners = {{x, y}, {x + size, y + uniform(0, 3)}, {x + size - uniform(0, 3), y + size}, {x, y + size}};
        }
        ClearAllScreens();
        ASSERT_EQ(DrawTexturedPolygon(record.data(), PolygonOf(corners).data()), 1);
        const std::vector<uint8_t> drawn = frame();
        ClearAllScreens();
        for (int y = 0; y <= kSide; ++y)
            for (int x = 0; x <= kSide; ++x) {
                const size_t at = size_t(y * (kSide + 1) + x);
                if (!wholeView && drawn[at] == clear[at]) continue;
                uint8_t texel = RayTexel(m, x, y);
                T_PIXELROW row{int16_t(y), int16_t(x), 1, &texel};
                CallDisplayOp(DISPOP_PIXEL_ROW, &row);
                ++compared;
            }
        const std::vector<uint8_t> expected = frame();
        int wrong = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != expected[i] && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << i % (kSide + 1) << ", " << i / (kSide + 1) << "): " << int(drawn[i])
                              << " drawn, " << int(expected[i]) << " by its ray";
        EXPECT_EQ(wrong, 0);
        FreeMemory(pixels);
    }
    EXPECT_GT(compared, 50 * (kSide + 1) * (kSide + 1));
}

// The walk follows a link only forward to a header the index holds: a world
// whose links were damaged after it was indexed draws what the good links
// reach, and the lights are gathered the same way.
TEST(Renderer, TheWalkFollowsOnlyLinksToIndexedHeaders) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    Obj a = SquareAhead(1, 0, {-100, -100, 1000}, {Rotations(0, 0, 0)});
    a.children = {SquareAhead(3, 0, {0, 0, 500})};
    Obj b = SquareAhead(2, 0, {-100, -100, 1000}, {Attr(30, Bytes(72, 0))});
    const Obj world{0, {}, {}, -1, {}, {a, b}};
    auto header = [](int n) { return GetObjectHeader(uint32_t(n)); };
    auto link = [](uint8_t* from, int32_t field, const uint8_t* to) { StoreI32(from, field, int32_t(to - from)); };
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<int> drawn;
    } cases[] = {
        {"sibling link into a record", [&] { link(header(1), OBJ_SIBLING, header(1) + OBJ_HEADER_SIZE + 4); }, {1, 3}},
        {"sibling link past the data", [&] { StoreI32(header(1), OBJ_SIBLING, 0x7FFFFFF0); }, {1, 3}},
        {"child link back to the root", [&] { link(header(1), OBJ_CHILD, header(0)); }, {1, 2}},
        {"child link to a copy of a header inside a record",
         [&] {
             uint8_t* copy = header(2) + OBJ_HEADER_SIZE + 4;
             std::memcpy(copy, header(2), OBJ_HEADER_SIZE);
             StoreI32(copy, OBJ_SIBLING, 0);
             StoreI16(copy, OBJ_HEADER_SIZE, -1);
             link(header(1), OBJ_CHILD, copy);
         },
         {1, 2}},
        {"root's child link past the data", [&] { StoreI32(header(0), OBJ_CHILD, 0x7FFFFFF0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t* root = LoadWorld(world);
        c.damage();
        SetView({0, 0, 0});
        gWorldConfigFlags = 0x200;  // real-time lighting walks the tree too
        RenderView(root);
        std::vector<int> order;
        ListPolygons(&order);
        EXPECT_EQ(order, c.drawn);
    }
}
