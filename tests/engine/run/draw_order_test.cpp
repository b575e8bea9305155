#include "engine/run/draw_order.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

// A box of 200 x 200 x 200 (drawn as its near face) with corner 0 at `at`.
Obj BoxAt(int number, std::array<int32_t, 3> at, std::vector<Bytes> attrs = {}, int shape = 0) {
    return Obj{number, at, {200, 200, 200}, int16_t(shape), attrs};
}

std::vector<int> SortedOrder(uint8_t* root) {
    RenderView(root);
    SortDrawingList();
    std::vector<int> order;
    ListPolygons(&order);
    return order;
}

}  // namespace

TEST(DrawOrder, OverlappingObjectsAreDrawnBackToFront) {
    StartEngine();
    LoadShapes({QuadShape(12), QuadShape(13)});
    // The near box comes first in the tree; the far one, larger on screen, second.
    Obj nearBox = BoxAt(1, {-100, -100, 1000});
    Obj farBox{2, {-400, -400, 2000}, {800, 800, 200}, 1};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {nearBox, farBox}});
    SetView({0, 0, 0});
    DrawFrame(root);
    std::vector<int> order;
    ListPolygons(&order);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(Pixel(100, 100), 12);  // the near square covers the far one
    EXPECT_EQ(Pixel(100, 85), 13);

    // A device that needs no order keeps the tree order.
    CurrentScreen()->flags |= SCREEN_NO_ORDER;
    DrawFrame(root);
    order.clear();
    ListPolygons(&order);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(Pixel(100, 100), 13);
    CurrentScreen()->flags &= ~SCREEN_NO_ORDER;
}

TEST(DrawOrder, VotesOfSeparatingAxes) {
    StartEngine();
    // Shape 1 is the box's far face (z = size), seen from inside the box.
    LoadShapes({QuadShape(12), ShapeOf({{1, 5}, {5, 7}, {7, 3}, {3, 1}}, {{0, 1, {0, 1, 2, 3}}}, {14})});
    struct Case {
        const char* what;
        std::array<int32_t, 3> first, second;
        std::vector<int> expected;
        int firstShape = 0;
    } cases[] = {
        // Apart along z only, both ahead: the farther one goes first.
        {"far behind near", {-100, -100, 1000}, {-100, -100, 3000}, {2, 1}},
        {"already in order", {-100, -100, 3000}, {-100, -100, 1000}, {1, 2}},
        // The first straddles the eye plane in z: it is drawn over the other.
        {"straddles the eye", {-100, -100, -100}, {-100, -100, 1000}, {2, 1}, 1},
        // Apart only along x, one on each side of the eye: no vote, order kept.
        {"either side of the eye", {-900, -100, 1000}, {700, -100, 1000}, {1, 2}},
        {"either side, swapped", {700, -100, 1000}, {-900, -100, 1000}, {1, 2}},
    };
    for (const Case& c : cases) {
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {BoxAt(1, c.first, {}, c.firstShape), BoxAt(2, c.second)}});
        SetView({0, 0, 0});
        EXPECT_EQ(SortedOrder(root), c.expected) << c.what;
    }
}

TEST(DrawOrder, AttachedObjectFollowsItsHost) {
    StartEngine();
    // The host's facet 1 faces away (its attachment bit stays clear), facet 2
    // faces the eye so that the host is drawn.
    Bytes host = ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}},
                         {{0, 1, {3 | 0x8000, 2 | 0x8000, 1 | 0x8000, 0x8000}}, {0, 2, {0, 1, 2, 3}}}, {12, 12});
    LoadShapes({host, QuadShape(13)});
    Bytes attachments = Attr(ATTR_ATTACHMENTS, Cat({I16s({1}), I16s({1, 2, 0})}));
    for (bool attached : {false, true}) {
        std::vector<Bytes> attrs;
        if (attached) attrs.push_back(attachments);
        uint8_t* root = LoadWorld(
            Obj{0, {}, {}, -1, {}, {BoxAt(1, {-100, -100, 1000}, attrs, 0), BoxAt(2, {-100, -100, 3000}, {}, 1)}});
        SetView({0, 0, 0});
        EXPECT_EQ(SortedOrder(root), attached ? (std::vector<int>{1, 2}) : (std::vector<int>{2, 1})) << attached;
    }
}

TEST(DrawOrder, ChildrenAreSortedInsideTheirParent) {
    StartEngine();
    LoadShapes({QuadShape(12)});
    // Children are positioned relative to the parent at z 1000.
    Obj parent = BoxAt(1, {-100, -100, 1000});
    parent.children = {BoxAt(2, {0, 0, 100}), BoxAt(3, {0, 0, 2000})};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {parent}});
    SetView({0, 0, 0});
    EXPECT_EQ(SortedOrder(root), (std::vector<int>{1, 3, 2}));
}

// Boxes that overlap along all three axes are ordered by the distance of
// their centres (|x| + |y| + |z|), which cannot order every such pair: a low
// box just in front of a tall one counts as the farther (2050 against 1800)
// and is drawn first, so the tall box's face covers it where they meet on
// screen. The boxes, from the eye: near x -200..200, y -1000..-700, z
// 1000..1400, its face at z 1000 on rows 170..200; tall x -200..200, y
// -1000..200, z 1200..1600, its face at z 1200 on rows 83..183.
TEST(DrawOrder, BoxesOverlappingOnEveryAxisGoByTheDistanceOfTheirCentres) {
    StartEngine();
    LoadShapes({QuadShape(12), QuadShape(13)});
    Obj nearLow{1, {-200, -1000, 1000}, {400, 300, 400}, 0};
    Obj farTall{2, {-200, -1000, 1200}, {400, 1200, 400}, 1};
    for (bool nearFirst : {true, false}) {
        std::vector<Obj> chain = nearFirst ? std::vector<Obj>{nearLow, farTall} : std::vector<Obj>{farTall, nearLow};
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, chain});
        SetView({0, 0, 0});
        EXPECT_EQ(SortedOrder(root), (std::vector<int>{1, 2})) << nearFirst;
        DrawFrame(root);
        EXPECT_EQ(Pixel(100, 190), 12) << nearFirst;  // the near face alone
        EXPECT_EQ(Pixel(100, 150), 13) << nearFirst;  // the tall face alone
        EXPECT_EQ(Pixel(100, 177), 13) << nearFirst;  // both: the farther face is drawn over the nearer
    }
}

// Boxes scattered all around the eye, in front, behind, above and below: the
// sort compares only pairs whose angular extents meet (debug builds check that
// every pair left out compares as unordered) and leaves a well-formed chain
// holding every object once.
TEST(DrawOrder, ManyBoxesAllAroundTheEye) {
    StartEngine();
    LoadShapes({QuadShape(12), ShapeOf({{1, 5}, {5, 7}, {7, 3}, {3, 1}}, {{0x02, 1, {0, 1, 2, 3}}}, {14})});
    uint32_t seed = 12345;
    auto next = [&](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
    };
    std::vector<Obj> boxes;
    for (int i = 1; i <= 300; ++i) {
        std::array<int32_t, 3> at{next(-30000, 30000), next(-3000, 3000), next(-30000, 30000)};
        boxes.push_back(Obj{i, at, {next(100, 3000), next(100, 3000), next(100, 3000)}, int16_t(i % 2)});
    }
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, boxes});
    for (std::array<int32_t, 3> eye : {std::array<int32_t, 3>{0, 0, 0}, {5000, 1000, -7000}}) {
        SetView(eye);
        RenderView(root);
        SortDrawingList();
        std::vector<int> seen;
        const uint8_t* previous = nullptr;
        for (const uint8_t* e = Link(gDrawListBuffers[0], DLE_FIRST_CHILD); e; e = Link(e, DLE_NEXT)) {
            EXPECT_EQ(Link(e, DLE_PREV), previous);
            seen.push_back(LoadI16(e, DLE_OBJECT));
            previous = e;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        EXPECT_GT(seen.size(), 50u);
        for (int object : seen) EXPECT_TRUE(object >= 1 && object <= 300) << object;
    }
}

TEST(DrawOrder, PlaneAngularOverlap) {
    // Boxes seen from the eye at the origin in the (u, v) plane, v the depth.
    struct Case {
        int32_t a[4], b[4];
        int16_t expected;
    } cases[] = {
        {{-10, 10, 100, 120}, {-10, 10, 200, 220}, 1},   // one behind the other
        {{-10, 10, 100, 120}, {500, 600, 200, 220}, 0},  // far off to the side
        {{100, 120, 100, 120}, {190, 230, 200, 220}, 1}, // on the same ray
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaneAngularOverlap(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]), c.expected)
            << c.a[0] << " " << c.b[0];
}
