#include "engine/run/draw_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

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

namespace {

// One entry of a hand-laid drawing list: the object it draws (its number and
// whether the entry points at its header), the objects its attachment record
// names (bit 15 the flag), and its order flags.
struct ListEntry {
    int object;
    bool header;
    std::vector<int> attached;
    int16_t flags;
};

// Lays the entries out as chain 0 of drawing list 0, in their order.
void LayList(const std::vector<ListEntry>& entries) {
    uint8_t* list = gDrawListBuffers[0];
    std::memset(list, 0, kDrawEntryHeadSize);
    StoreU16(list, DLE_HEADER_LENGTH, kDrawEntryHeadSize);
    StoreI16(list, kDrawEntryHeadSize, -1);
    uint8_t* w = list + kDrawEntryHeadSize + 2;
    uint8_t* previous = nullptr;
    for (const ListEntry& le : entries) {
        std::memset(w, 0, kDrawEntryHeadSize);
        StoreU16(w, DLE_HEADER_LENGTH, kDrawEntryHeadSize);
        StoreI16(w, DLE_OBJECT, int16_t(le.object));
        StoreU32(w, DLE_HEADER, le.header ? RefOf(GetObjectHeader(uint16_t(le.object))) : 0);
        StoreU32(w, DLE_PREV, RefOf(previous));
        StoreI16(w, DLE_ORDER, le.flags);
        StoreU32(previous ? previous : list, previous ? DLE_NEXT : DLE_FIRST_CHILD, RefOf(w));
        uint32_t at = kDrawEntryHeadSize;
        if (!le.attached.empty()) {
            StoreI16(w, at + DRAWREC_KIND, DRAWREC_ATTACHMENTS);
            StoreU16(w, at + DRAWREC_LENGTH, uint16_t(DRAWREC_DATA + 2 * le.attached.size()));
            for (size_t i = 0; i < le.attached.size(); ++i) StoreU16(w, at + DRAWREC_DATA + 2 * i, uint16_t(le.attached[i]));
            at += DRAWREC_DATA + 2 * uint32_t(le.attached.size());
        }
        StoreI16(w, at, -1);
        previous = w;
        w += at + 2;
    }
    StoreI16(w, DLE_TYPE, kDrawListEnd);
}

// Each entry of chain 0 as it stands: its place in the list as laid (which
// tells entries of one object apart) and its order flags.
std::vector<std::pair<long, int16_t>> ChainNow() {
    std::vector<std::pair<long, int16_t>> out;
    for (const uint8_t* e = Link(gDrawListBuffers[0], DLE_FIRST_CHILD); e; e = Link(e, DLE_NEXT))
        out.emplace_back(long(e - gDrawListBuffers[0]), LoadI16(e, DLE_ORDER));
    return out;
}

// The order as the drawing order defines it, every pair compared: the first
// unplaced entry a meets every later entry b in turn; a b that must be drawn
// before a and is not placed moves to stand directly before a; a placed one
// is a cycle, marked for the depth buffer where one resolves it; the first b
// moved is examined next. Leaves the list's links as they were.
std::vector<std::pair<long, int16_t>> FullPairwiseOrder() {
    std::vector<uint8_t*> v;
    for (uint8_t* e = Link(gDrawListBuffers[0], DLE_FIRST_CHILD); e; e = Link(e, DLE_NEXT)) v.push_back(e);
    const int n = int(v.size());
    const uint32_t mode = LoadU32(gEnvironment, ENV_OPTIONS) & kEnvDepthModeBits;
    const bool depthDevice = mode != 3 && (CurrentScreen()->flags & SCREEN_DEPTH_BUFFER);
    auto add = [](uint8_t* e, int16_t bits) { StoreI16(e, DLE_ORDER, int16_t(LoadI16(e, DLE_ORDER) | bits)); };
    if (mode == 1)
        for (uint8_t* e : v) add(e, ORDER_DEPTH_RESOLVE);
    const int32_t eye[3] = {LoadI32(gCurrentView, VIEWREC_EYE), LoadI32(gCurrentView, VIEWREC_EYE + 4),
                            LoadI32(gCurrentView, VIEWREC_EYE + 8)};
    gSortEyeX = eye[0] - gObjectOriginX;
    gSortEyeY = eye[1] - gObjectOriginY;
    gSortEyeZ = eye[2] - gObjectOriginZ;
    EXPECT_EQ(BuildSortRecords(v[0]), 1);
    std::vector<uint8_t> placed(size_t(n), 0);
    int cursor = 0;
    for (int pass = 0; pass < n; ++pass) {
        int j = cursor;
        while (j < n && placed[size_t(j)]) ++j;
        if (j >= n) break;
        uint8_t* a = v[size_t(j)];
        int firstMoved = -1;
        for (int k = j + 1; k < n; ++k) {
            uint8_t* b = v[size_t(k)];
            int16_t r = CompareEntryOrder(a, b);
            const int16_t fa = LoadI16(a, DLE_ORDER), fb = LoadI16(b, DLE_ORDER);
            if (r & 2) {
                add(a, ORDER_DEPTH_RESOLVE);
                add(b, ORDER_DEPTH_RESOLVE);
            } else if ((fa & fb & ORDER_DEPTH_RESOLVE) && !((fa | fb) & ORDER_BY_DISTANCE)) {
                r = 0;
            }
            if (!(r & 1)) continue;
            if (placed[size_t(k)]) {
                if (depthDevice) {
                    add(a, ORDER_DEPTH_RESOLVE);
                    add(b, ORDER_DEPTH_RESOLVE);
                }
                continue;
            }
            std::rotate(v.begin() + j, v.begin() + k, v.begin() + k + 1);
            std::rotate(placed.begin() + j, placed.begin() + k, placed.begin() + k + 1);
            if (firstMoved < 0) firstMoved = j;
            ++j;
        }
        placed[size_t(j)] = 1;
        cursor = firstMoved < 0 ? j + 1 : firstMoved;
    }
    RestoreEntryNumbers(Link(gDrawListBuffers[0], DLE_FIRST_CHILD), n);
    std::vector<std::pair<long, int16_t>> out;
    for (uint8_t* e : v) out.emplace_back(long(e - gDrawListBuffers[0]), LoadI16(e, DLE_ORDER));
    return out;
}

}  // namespace

// Random chains, sorted, against the order every pair compared gives: boxes
// near and far around the eye (coordinates small enough for the exact test
// to take them as they are, and large enough that it halves them), crowds of
// overlapping boxes, a view full of boxes laid far to near (as a renderer's
// scene comes), boxes with a side in line with the eye, turned boxes,
// sorting boxes, flat and inside-out boxes,
// entries without an object, attachments, two entries of one object, entries
// already marked, on a plain device and on one with a depth buffer in each
// depth mode. The order and every entry's order flags must agree.
TEST(DrawOrder, MatchesTheFullPairwiseOrderOnRandomChains) {
    StartEngine();
    uint32_t seed = 2024;
    auto next = [&](int64_t lo, int64_t hi) {
        seed = seed * 1664525u + 1013904223u;
        const uint64_t high = seed;
        seed = seed * 1664525u + 1013904223u;
        const uint64_t wide = (high << 32) | seed;
        return lo + int64_t(wide % uint64_t(hi - lo + 1));
    };
    auto chance = [&](int percent) { return next(0, 99) < percent; };
    const struct {
        int objects;
        int32_t reach;  // positions within this of the eye
        int32_t size;   // sizes up to this
        int crowd;      // percent of boxes put in one of a few crowds
        bool view;      // the others in front of the eye (+z), laid far to near
    } kinds[] = {{40, 3000, 2000, 30, false},
                 {120, 30000, 3000, 50, false},
                 {250, 2000000, 200000, 30, false},
                 {200, 100000, 40000, 10, false},
                 {1200, 60000, 3000, 20, false},
                 {1000, 60000, 1500, 5, true}};
    constexpr int kKinds = int(std::size(kinds));
    int compared = 0, moved = 0, marked = 0;
    for (int round = 0; round < 6 * kKinds; ++round) {
        const auto& kind = kinds[round % kKinds];
        const bool depthBuffer = round / kKinds % 2 == 1;
        const uint32_t mode = round / (2 * kKinds) == 1 ? 1 : round / (2 * kKinds) == 2 ? 3 : 0;
        const std::array<int32_t, 3> eye = {int32_t(next(-kind.reach / 4, kind.reach / 4)),
                                            int32_t(next(-kind.reach / 4, kind.reach / 4)),
                                            int32_t(next(-kind.reach / 4, kind.reach / 4))};
        std::vector<Obj> objects;
        std::array<int64_t, 3> crowds[3];
        for (auto& c : crowds)
            for (auto& v : c) v = next(-kind.reach, kind.reach);
        for (int i = 1; i <= kind.objects; ++i) {
            Obj o{i};
            const bool inCrowd = chance(kind.crowd);
            const auto& c = crowds[next(0, 2)];
            for (int k = 0; k < 3; ++k) {
                o.position[k] = int32_t(inCrowd ? c[size_t(k)] + next(-kind.size, kind.size) : next(-kind.reach, kind.reach));
                o.size[k] = int32_t(chance(5) ? 0 : chance(3) ? -next(1, kind.size) : next(1, kind.size));
            }
            if (kind.view && !inCrowd) {  // within a cone of view, about eye height
                const int64_t depth = next(kind.reach / 30, kind.reach);
                o.position = {int32_t(eye[0] + next(-depth * 7 / 10, depth * 7 / 10)),
                              int32_t(eye[1] + next(-2 * kind.size, kind.size)), int32_t(eye[2] + depth)};
            }
            if (chance(8)) {  // a side in line with the eye
                const size_t k = size_t(next(0, 2));
                o.position[k] = chance(50) ? eye[k] : eye[k] - o.size[k];
            }
            if (chance(15)) {
                o.flagsA |= FLAGA_HAS_ROTATIONS;
                const int a[3] = {int(next(-32768, 32767)), int(next(-32768, 32767)), int(next(-32768, 32767))};
                o.attrs.push_back(Attr(ATTR_ROTATIONS, Cat({I16s({a[0], a[1], a[2], a[0], a[1], a[2], 0}),
                                                            I32s({o.size[0] / 2, o.size[1] / 2, o.size[2] / 2})})));
            }
            if (chance(8))
                o.attrs.push_back(Attr(ATTR_SORTING_CUBOID,
                                       I32s({int32_t(next(-kind.size, 0)), int32_t(next(-kind.size, 0)),
                                             int32_t(next(-kind.size, 0)), int32_t(next(0, 2 * kind.size)),
                                             int32_t(next(0, 2 * kind.size)), int32_t(next(0, 2 * kind.size))})));
            objects.push_back(o);
        }
        LoadWorld(Obj{0, {}, {}, -1, {}, objects});
        std::vector<ListEntry> entries;
        for (int i = 1; i <= kind.objects; ++i) {
            ListEntry le{i, !chance(4), {}, int16_t(chance(10) ? ORDER_BY_DISTANCE : 0)};
            if (chance(5))
                for (int64_t k = next(1, 3); k > 0; --k)
                    le.attached.push_back(int(next(1, kind.objects)) | (chance(50) ? 0x8000 : 0));
            if (chance(5)) le.flags |= ORDER_DEPTH_RESOLVE;
            entries.push_back(le);
            if (chance(3)) entries.push_back(ListEntry{i, true, {}, 0});  // a second instance of the object
        }
        if (kind.view)
            std::stable_sort(entries.begin(), entries.end(), [&](const ListEntry& a, const ListEntry& b) {
                return objects[size_t(a.object - 1)].position[2] > objects[size_t(b.object - 1)].position[2];
            });
        for (int k = 0; k < 3; ++k) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * k), eye[size_t(k)]);
        if (depthBuffer)
            CurrentScreen()->flags |= SCREEN_DEPTH_BUFFER;
        else
            CurrentScreen()->flags &= ~SCREEN_DEPTH_BUFFER;
        StoreU32(gEnvironment, ENV_OPTIONS, (LoadU32(gEnvironment, ENV_OPTIONS) & ~kEnvDepthModeBits) | mode);
        gObjectOriginX = gObjectOriginY = gObjectOriginZ = 0;

        LayList(entries);
        const std::vector<std::pair<long, int16_t>> laid = ChainNow();
        const std::vector<std::pair<long, int16_t>> expected = FullPairwiseOrder();
        LayList(entries);
        SortDrawingList();
        EXPECT_EQ(ChainNow(), expected) << "round " << round;
        // The links run both ways, and every object number is back.
        const uint8_t* previous = nullptr;
        for (const uint8_t* e = Link(gDrawListBuffers[0], DLE_FIRST_CHILD); e; e = Link(e, DLE_NEXT)) {
            EXPECT_EQ(Link(e, DLE_PREV), previous);
            previous = e;
        }
        for (size_t i = 0; i < laid.size(); ++i)
            EXPECT_EQ(LoadI16(gDrawListBuffers[0] + laid[i].first, DLE_OBJECT), entries[i].object);
        compared += int(expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            moved += expected[i].first != laid[i].first;
            marked += (expected[i].second & ~laid[i].second & ORDER_DEPTH_RESOLVE) != 0;
        }
    }
    // The rounds reorder a good share of their entries and mark some.
    EXPECT_GT(moved, compared / 10);
    EXPECT_GT(marked, 20);
    CurrentScreen()->flags &= ~SCREEN_DEPTH_BUFFER;
}

// Pairs the exact test finds overlapping though their silhouettes lie well
// apart: a box with a side in line with the eye, and a box close to the eye
// beside one so far away that the test halves the coordinates of both until
// the near one's are a few units. The full comparison draws the second box of
// each chain first, and so does the sort.
TEST(DrawOrder, PairsTheExactTestCannotTellApartAreCompared) {
    StartEngine();
    struct Case {
        const char* what;
        std::array<int32_t, 3> position[2], size[2];
    } cases[] = {
        // x -67..0 (in line with the eye) and z 219..287, 17 degrees to the left
        // at most; the other 57 degrees to the right.
        {"in line", {{-67, -50, 219}, {18381, -50, 11715}}, {{67, 100, 68}, {588, 100, 588}}},
        // x -102..8, z 55..166 against a box over a million units away, 0.6
        // radians apart.
        {"halved", {{-102, -100, 55}, {1153247, -1000000, 868988}}, {{110, 200, 111}, {364846, 2000000, 364845}}},
    };
    for (const Case& c : cases) {
        LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, c.position[0], c.size[0]}, Obj{2, c.position[1], c.size[1]}}});
        for (int k = 0; k < 3; ++k) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * k), 0);
        const std::vector<ListEntry> entries = {{1, true, {}, 0}, {2, true, {}, 0}};
        LayList(entries);
        const std::vector<std::pair<long, int16_t>> laid = ChainNow();
        LayList(entries);
        const std::vector<std::pair<long, int16_t>> expected = FullPairwiseOrder();
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(expected[0].first, laid[1].first) << c.what;  // the second box first
        LayList(entries);
        SortDrawingList();
        EXPECT_EQ(ChainNow(), expected) << c.what;
    }
}
