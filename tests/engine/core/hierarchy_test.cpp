#include "engine/core/hierarchy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "tests/support/world_builder.h"

namespace {

using namespace worldtest;

std::array<int32_t, 3> ToWorld(std::array<int32_t, 3> p, uint32_t object, int32_t mask, ANGLE16* angles = nullptr) {
    LocalToWorldPosition(&p[0], &p[1], &p[2], object, mask, angles);
    return p;
}
using P3 = std::array<int32_t, 3>;

// Root - A (rotated about y, at x 1000) - B (at x 100) - C (rotated about z
// around the pivot (5, 0, 0), at (10, 20, 30)).
Obj ThreeLevels(int ay) {
    Obj c{3, {10, 20, 30}, {0, 0, 0}, -1, {Rotations(0, 0, 0x4000, {5, 0, 0})}};
    Obj b{2, {100, 0, 0}, {0, 0, 0}, -1, {}, {c}};
    Obj a{1, {1000, 0, 0}, {0, 0, 0}, -1, {Rotations(0, ay, 0)}, {b}};
    return Obj{0, {}, {}, -1, {}, {a}};
}

TEST(Hierarchy, PositionsTravelThroughThreeLevels) {
    LoadWorld(ThreeLevels(0x4000));
    // C: (1,0,0) - pivot = (-4,0,0), quarter turn about z -> (0,4,0), + pivot and
    // position -> (15,24,30); B -> (115,24,30); A: quarter turn about y takes
    // (x, z) to (z, -x) -> (30,24,-115) + (1000,0,0).
    ANGLE16 angles[3];
    EXPECT_EQ(ToWorld({1, 0, 0}, 3, 0, angles), (P3{1030, 24, -115}));
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(angles[1], 0xC000);
    EXPECT_EQ(angles[2], 0xC000);
    // Mask 1 drops C's own z angle only; A's y angle still applies.
    EXPECT_EQ(ToWorld({1, 0, 0}, 3, 1, angles), (P3{1030, 20, -111}));
    EXPECT_EQ(angles[1], 0xC000);
    EXPECT_EQ(angles[2], 0);
    // From the middle of the chain, and the way back.
    EXPECT_EQ(ToWorld({0, 0, 0}, 2, 0), (P3{1000, 0, -100}));
    P3 p{1030, 24, -115};
    WorldToLocalPosition(&p[0], &p[1], &p[2], 3);
    EXPECT_EQ(p, (P3{1, 0, 0}));

    // No such object: everything becomes 0.
    EXPECT_EQ(ToWorld({5, 6, 7}, 9, 0, angles), (P3{0, 0, 0}));
    EXPECT_EQ(angles[1], 0);
}

TEST(Hierarchy, EighthTurnUsesTheMatrixWithFlooredRounding) {
    LoadWorld(ThreeLevels(0x2000));
    // (115,24,30) through A at 45 degrees (sin = cos = 11585):
    // x = (11585*115 + 11585*30 + 8192) >> 14 = 103, z = (-11585*115 + 11585*30 + 8192) >> 14 = -60.
    EXPECT_EQ(ToWorld({1, 0, 0}, 3, 0), (P3{1103, 24, -60}));
}

TEST(Hierarchy, AnglesCombineAlongTheChain) {
    LoadWorld(ThreeLevels(0x4000));
    ANGLE16 x, y, z;
    LocalToWorldAngles(1, &x, &y, &z);  // one rotating header: its own angles
    EXPECT_EQ((std::array<int, 3>{x, y, z}), (std::array<int, 3>{0, 0x4000, 0}));
    LocalToWorldAngles(3, &x, &y, &z);  // Ry(90).Rz(90) read back as angles
    EXPECT_EQ((std::array<int, 3>{x, y, z}), (std::array<int, 3>{0, 0x4000, 0x4000}));
    WorldToLocalAngles(&x, &y, &z, 3);  // and undone
    EXPECT_EQ((std::array<int, 3>{x, y, z}), (std::array<int, 3>{0, 0, 0}));
    LocalToWorldAngles(0, &x, &y, &z);
    EXPECT_EQ((std::array<int, 3>{x, y, z}), (std::array<int, 3>{0, 0, 0}));
}

TEST(Hierarchy, ParentChainThatLoopsStops) {
    LoadWorld(ThreeLevels(0x4000));
    // A damaged parent link from B back to C: the walk from C goes C, B, C,
    // B, ... and stops after kMaxObjects (32700) headers, 16350 of each.
    StoreU32(GetObjectHeader(2), OBJ_PARENT, RefOf(GetObjectHeader(3)));
    // One C-and-B step is v -> Rz(v - (5,0,0)) + (5,0,0) + (110,20,30), with
    // Rz taking (x, y) to (y, -x). Four steps turn once round: they add
    // (0, 0, 120). 16348 steps take (1,0,0) to (1, 0, 490440); the last two
    // give (115, 24, 490470), then (139, -90, 490500). C's z angle of a
    // quarter turn counts 16350 times: two quarter turns, 0x8000.
    ANGLE16 angles[3];
    EXPECT_EQ(ToWorld({1, 0, 0}, 3, 0, angles), (P3{139, -90, 490500}));
    EXPECT_EQ((std::array<int, 3>{angles[0], angles[1], angles[2]}), (std::array<int, 3>{0, 0, 0x8000}));
    // The way back walks the same 32700 headers.
    P3 p{139, -90, 490500};
    WorldToLocalPosition(&p[0], &p[1], &p[2], 3);
    EXPECT_EQ(p, (P3{1, 0, 0}));
    // The combined angles of 16350 quarter turns about z: a half turn.
    ANGLE16 x, y, z;
    LocalToWorldAngles(3, &x, &y, &z);
    T_MATRIX3 m, half;
    Mat3FromAnglesYXZ(x, y, z, &m);
    Mat3FromAnglesYXZ(0, 0, 0x8000, &half);
    EXPECT_EQ(std::memcmp(m.m, half.m, sizeof m.m), 0) << x << " " << y << " " << z;
}

TEST(Hierarchy, VectorToAngles) {
    struct {
        int32_t x, y, z;
        ANGLE16 heading, pitch;
    } cases[] = {
        {0, 0, 100, 0, 0},
        {100, 0, 0, 0x4000, 0},
        {0, 100, 100, 0, 0x2000},
        {100000, 100000, 0, 0x4000, 0x2000},  // halved to (25000, 25000, 0) first
    };
    for (auto c : cases) {
        ANGLE16 pitch = 1;
        EXPECT_EQ(VectorToAngles(c.x, c.y, c.z, &pitch), c.heading) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(pitch, c.pitch) << c.x << "," << c.y << "," << c.z;
    }
}

// Shape 0: points 8..13.
Bytes PointShape() {
    Bytes points = I16s({6, 3});  // six points beyond the corners, three cells
    auto add = [&](Bytes r) { points.insert(points.end(), r.begin(), r.end()); };
    add(I16s({0, 10, -20, 30}));                    // 8: absolute
    add(I16s({1, 0x4000, 0x2000, 0}));              // 9: scaled
    add(Cat({I16s({2, 8, 9}), Bytes{1, 0}}));       // 10: half way from 8 to 9
    add(I16s({3, 40000, 1, 2}));                    // 11: unsigned
    add(I16s({0x8000, 1, 1, 1, 2, 2, 2, 3, 3, 3}));  // 12: animated by entry 0
    add(Cat({I16s({2, 13, 8}), Bytes{1, 0}}));      // 13: names itself
    return Section(SHAPE_SECTION_POINTS, points);
}

Bytes Animation(int lowest, int word) {
    // The reset copies the initial cell word (+4) over the current one (+2).
    return Attr(ATTR_ANIMATIONS, Cat({I16s({1}), Bytes{uint8_t(lowest + 1), 2}, I16s({word, word}), Bytes(8, 0)}));
}
// One bend: current angles, initial angles, first, last, pivot selector.
Bytes Bending(int z, int first, int last, int pivot) {
    return Attr(ATTR_BENDING, Cat({I16s({1}), I16s({0, 0, z, 0, 0, z, first, last, pivot})}));
}

P3 Point(uint32_t object, uint32_t selector, bool bent = true) {
    P3 p{-1, -1, -1};
    (bent ? GetObjectPoint : GetObjectPointUnbent)(object, selector, &p[0], &p[1], &p[2]);
    return p;
}

TEST(Hierarchy, ObjectPointsOfEveryKind) {
    LoadShapes({PointShape(), Section(SHAPE_SECTION_SIZE, I32s({1, 1, 1}))});
    Obj plain{1, {}, {100001, 100000, 100000}, 0, {Animation(1, 0x0300)}};
    Obj bent{2, {}, {100001, 100000, 100000}, 0, {Bending(0x4000, 8, 8, 0)}};
    Obj other{3, {}, {1, 1, 1}, 1};
    // Sizes past 15 bits halved more than 14 times: the point is scaled up
    // by the halvings past 14.
    Obj huge{4, {}, {0x7FFFFFFF, 0x7FFFFFFF, 0x40000000}, 0};
    LoadWorld(Obj{0, {}, {}, -1, {}, {plain, bent, other, huge}});

    struct {
        uint32_t object, selector;
        bool bent;
        P3 expected;
    } cases[] = {
        {1, 5, true, {100001, 0, 100000}},  // corner: x and z sizes
        {1, 8, true, {10, -20, 30}},
        {1, 9, true, {100000, 50000, 0}},   // sizes halved twice before scaling
        {1, 9, false, {100001, 50000, 0}},  // unbent: no halving
        {1, 10, true, {50005, 24990, 15}},  // A + ((B - A) >> 1)
        {1, 11, true, {40000, 1, 2}},
        {1, 12, true, {3, 3, 3}},  // cell (0x03 - 1)
        {1, 13, true, {0, 0, 0}},  // a point defined by itself
        {1, 14, true, {0, 0, 0}},  // beyond the points
        {3, 8, true, {0, 0, 0}},   // shape without a point section
        {40000, 0, true, {0, 0, 0}},
        // Selectors near 2^31 find no point.
        {1, 0x80000000u, true, {0, 0, 0}},
        {1, 0x80000007u, true, {0, 0, 0}},
        {1, 0xFFFFFFFFu, true, {0, 0, 0}},
        // A quarter turn about z around corner 0 bends point 8 only; the
        // interpolated point uses the bent ends.
        {2, 8, true, {-20, -10, 30}},
        {2, 8, false, {10, -20, 30}},
        {2, 10, true, {49990, 24995, 15}},
        // 16 halvings to 0x7FFF: (0x4000 * 0x7FFF) << 2 and (0x2000 * 0x7FFF) << 2.
        {4, 9, true, {0x7FFF0000, 0x3FFF8000, 0}},
        // Unbent: the whole sizes, (0x4000 * 0x7FFFFFFF) >> 14.
        {4, 9, false, {0x7FFFFFFF, 0x3FFFFFFF, 0}},
    };
    for (auto c : cases) EXPECT_EQ(Point(c.object, c.selector, c.bent), c.expected) << c.object << ":" << c.selector;
}

TEST(Hierarchy, AnimationCellLimits) {
    LoadShapes({PointShape()});
    struct {
        int word;
        P3 bent, unbent;
    } cases[] = {
        {0x0100, {2, 2, 2}, {1, 1, 1}},  // below the lowest cell 1: raised only when bent
        {0x0900, {3, 3, 3}, {3, 3, 3}},  // beyond the cells: the last one
        {0x00FF, {1, 1, 1}, {1, 1, 1}},  // 255 or less: cell 0
    };
    for (auto c : cases) {
        LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {10, 10, 10}, 0, {Animation(1, c.word)}}}});
        EXPECT_EQ(Point(1, 12), c.bent) << c.word;
        EXPECT_EQ(Point(1, 12, false), c.unbent) << c.word;
    }
}

TEST(Hierarchy, FireObjectAimsTheProjectileAlongTheGun) {
    Bytes shoot = Attr(ATTR_SHOOT, I16s({1, 0, 4}));  // from corner 0 to corner 4
    Bytes dynamics = Attr(ATTR_DYNAMICS, Bytes(254, 0));
    StoreU16(dynamics.data(), 26, 2);   // the projectile follows its own (absent) rotation
    StoreU16(dynamics.data(), 30, 77);
    Obj gun{1, {100, 0, 0}, {10, 0, 0}, -1, {shoot}};
    Obj shot{2, {}, {4, 4, 4}, -1, {dynamics}};
    LoadWorld(Obj{0, {}, {}, -1, {}, {gun, shot}});
    StoreU32(GetObjectHeader(2), OBJ_FLAGS_B, 0xF0000000u);
    FireObject(1, 0, 2);
    uint8_t* h = GetObjectHeader(2);
    uint8_t* d = GetObjectAttr(2, ATTR_DYNAMICS);
    // v = (10, 0, 0); position = A + 3v - half the size.
    EXPECT_EQ(LoadI32(h, OBJ_POSITION), 128);
    EXPECT_EQ(LoadI32(h, OBJ_POSITION + 4), -2);
    EXPECT_EQ(LoadU32(h, OBJ_FLAGS_B), 0x40000000u);
    EXPECT_EQ(LoadI32(d, 156), 10);
    EXPECT_EQ(LoadI32(d, 44), 10);
    EXPECT_EQ(LoadU16(d, 28), 77);
    // A pair beyond the record leaves everything alone.
    FireObject(1, 1, 2);
    EXPECT_EQ(LoadI32(h, OBJ_POSITION), 128);
}

// ---- picking ----------------------------------------------------------------------------------------

struct ListBuilder {
    Bytes bytes;
    size_t Entry(int object) {
        size_t at = bytes.size();
        Bytes head(24, 0);
        StoreU16(head.data(), 2, 24);
        StoreI16(head.data(), 4, int16_t(object));
        bytes.insert(bytes.end(), head.begin(), head.end());
        return at;
    }
    // A primitive section of items {facet, flags, pickable, points}.
    void Items(std::vector<std::tuple<int, int, int, std::vector<std::pair<int, int>>>> items) {
        Bytes rec = I16s({1, 0, int(items.size())});
        for (auto& [facet, flags, pickable, pts] : items) {
            Bytes item = Cat({I16s({facet}), Bytes{uint8_t(flags), uint8_t(pickable)}, I16s({int(pts.size())})});
            for (auto [x, y] : pts) item = Cat({item, I16s({x, y})});
            rec.insert(rec.end(), item.begin(), item.end());
        }
        StoreU16(rec.data(), 2, uint16_t(rec.size()));
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    void End() { bytes.push_back(0xFF), bytes.push_back(0xFF); }
};

// Copies the list into engine memory and turns entry offsets into links.
uint8_t* Place(ListBuilder& b, std::vector<std::tuple<size_t, int, size_t>> links) {
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(int32_t(b.bytes.size())));
    std::memcpy(block, b.bytes.data(), b.bytes.size());
    for (auto [from, field, to] : links) StoreU32(block + from, size_t(field), RefOf(block + to));
    return block;
}

std::vector<std::pair<int, int>> Square(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

T_PICKRESULT Pick(const uint8_t* list, int x, int y, uint16_t skip = kPickSkipNone) {
    T_PICKRESULT r{-1, -1};
    PickInDrawList(list, int16_t(x), int16_t(y), &r, skip);
    return r;
}

TEST(Hierarchy, PickFindsTheLastDrawnItemUnderThePoint) {
    gWorldConfigFlags = 0;
    // Header -> object 1 (a big square, facet 1) -> object 2 (a smaller square
    // drawn after it, facet 2), which has child 3 (a dot, facet 3) and an item
    // drawn before its children (facet 4, a line).
    ListBuilder b;
    size_t header = b.Entry(0);
    b.End();
    size_t one = b.Entry(1);
    b.Items({{1, 0, 5, Square(0, 0, 100, 100)}});
    b.End();
    size_t two = b.Entry(2);
    b.Items({{2, 0, 5, Square(40, 40, 60, 60)}, {4, 0x20, 5, {{70, 10}, {90, 10}}}});
    b.End();
    size_t three = b.Entry(3);
    b.Items({{3, 0, 5, {{20, 20}}}, {5, 0x10, 5, {{80, 80}, {5, 0}}}});
    b.End();
    uint8_t* list = Place(b, {{header, DLE_FIRST_CHILD, one}, {one, DLE_NEXT, two}, {two, DLE_FIRST_CHILD, three}});

    struct {
        int x, y;
        uint16_t skip;
        int object, facet;
    } cases[] = {
        {50, 50, kPickSkipNone, 2, 2},  // the nearer square wins
        {60, 45, kPickSkipNone, 2, 2},  // on its edge
        {10, 90, kPickSkipNone, 1, 1},
        {50, 50, 2, 1, 1},              // object 2 and its child skipped
        {21, 21, kPickSkipNone, 3, 3},  // within 2 pixels of the dot
        {22, 20, kPickSkipNone, 1, 1},  // not strictly within
        {80, 11, kPickSkipNone, 2, 4},  // beside the line, inside its one-pixel widening
        {80, 12, kPickSkipNone, 1, 1},
        {83, 83, kPickSkipNone, 3, 5},  // inside the circle of radius 5
        {84, 84, kPickSkipNone, 1, 1},
        {150, 50, kPickSkipNone, 0, 0},
    };
    for (auto c : cases) {
        T_PICKRESULT r = Pick(list, c.x, c.y, c.skip);
        EXPECT_EQ(r.object, c.object) << c.x << "," << c.y;
        EXPECT_EQ(r.facet, c.facet) << c.x << "," << c.y;
    }
    // Through the frame's list and the pointer, once per frame.
    gDrawListFrameStart[0] = list;
    T_PICKRESULT r;
    EXPECT_EQ(PickAtPoint(50, 50, &r, kPickSkipNone)->object, 2);
}

TEST(Hierarchy, PickPassThroughAndUnpickableItems) {
    gWorldConfigFlags = 0;
    ListBuilder b;
    size_t one = b.Entry(1);
    // A pass-through item over the square hides the item tested right after it.
    b.Items({{1, 0x08, 5, Square(0, 0, 10, 10)}, {2, 0, 5, Square(0, 0, 10, 10)}, {3, 0, 0, Square(20, 0, 30, 10)},
             {4, 0, 5, Square(0, 0, 10, 10)}});
    b.End();
    uint8_t* list = Place(b, {});
    (void)one;
    T_PICKRESULT r = Pick(list, 5, 5);
    EXPECT_EQ(r.facet, 4);  // item 1 passes, item 2 is passed over, item 4 hits
    EXPECT_EQ(Pick(list, 25, 5).object, 0);  // unpickable
    gWorldConfigFlags |= 0x40000;            // everything counts
    EXPECT_EQ(Pick(list, 25, 5).facet, 3);
    EXPECT_EQ(Pick(list, 5, 5).facet, 4);
}

// ---- viewpoints ---------------------------------------------------------------------------------------

// A VIEWPOINTS record with one viewpoint on `object`.
Bytes OneViewpoint(int object, int scale, int locks, std::vector<P3> keys, std::vector<int> angleRecord = {}) {
    Bytes vp(26, 0);
    StoreU16(vp.data(), 2, uint16_t(object));
    StoreU16(vp.data(), 18, uint16_t(keys.size()));
    StoreU16(vp.data(), 20, angleRecord.empty() ? 0 : 1);
    StoreI16(vp.data(), 22, int16_t(scale));
    vp[24] = uint8_t(locks);
    vp[25] = 0xFF;
    for (P3 k : keys) vp = Cat({vp, I16s({0, 0}), I32s({k[0], k[1], k[2]})});
    if (!angleRecord.empty()) {
        Bytes a(12, 0);
        for (size_t i = 0; i < angleRecord.size(); ++i) StoreI16(a.data(), 2 * i, int16_t(angleRecord[i]));
        vp = Cat({vp, a});
    }
    vp = Cat({vp, Bytes(16, 0)});  // room up to the record's least length
    StoreU16(vp.data(), 0, uint16_t(vp.size()));
    return Attr(ATTR_VIEWPOINTS, Cat({I16s({1}), vp}));
}

P3 ViewInts(int at) { return {LoadI32(gCurrentView, at), LoadI32(gCurrentView, at + 4), LoadI32(gCurrentView, at + 8)}; }
std::array<int, 3> ViewWords(int at) {
    return {LoadU16(gCurrentView, at), LoadU16(gCurrentView, at + 2), LoadU16(gCurrentView, at + 4)};
}

TEST(Hierarchy, GoToViewpointPlacesTheCamera) {
    Obj target{1, {1000, 0, 0}, {10, 10, 10}, -1, {Rotations(0, 0x4000, 0)}};
    LoadWorld(Obj{0, {}, {}, -1, {OneViewpoint(1, 100, 0, {{0, 0, -500}})}, {target}});
    gCurrentViewpoint = 255;
    GoToViewpoint(0);
    EXPECT_EQ(gCurrentViewpoint, 0);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_VIEWPOINT), 0);
    EXPECT_EQ(LoadI16(gViewpointTable[0], 22), 8192);  // scale 100 is out of range
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_SCALE), 8192);
    EXPECT_EQ(ViewInts(66), (P3{0, 0, -500}));    // offsets: key 0
    EXPECT_EQ(ViewInts(54), (P3{500, 0, 0}));     // eye through the object's turn
    EXPECT_EQ(ViewWords(78), (std::array<int, 3>{0, 0xC000, 0}));

    // A viewpoint that does not exist, with no viewpoint entered before:
    // the whole-world view of the root's first child.
    gCurrentViewpoint = 255;
    GoToViewpoint(7);
    EXPECT_EQ(gCurrentViewpoint, 7);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_VIEWPOINT), kDefaultViewpoint);
    EXPECT_EQ(ViewInts(66), (P3{5, 5, -30}));
    EXPECT_EQ(ViewInts(54), (P3{-30 + 1000, 5, -5}));
    EXPECT_EQ(LoadU16(ViewpointRecord(kDefaultViewpoint), 2), 1);
}

TEST(Hierarchy, GoToViewpointPresetsAPlanView) {
    Obj target{1, {1000, 0, 0}, {10, 10, 10}};
    // Preset 1 (plan), plan shift 2 in the key word's top bits, angle record
    // {0, 0x8000 target, 0, 0, 5000 distance, scale 300}.
    Bytes vps = OneViewpoint(1, 8192, 1 << 5 | 3, {{0, 0, -500}}, {0, -32768, 0, 0, 5000, 300});
    StoreU16(vps.data(), 6 + 18, uint16_t(1 | 2 << 12));
    LoadWorld(Obj{0, {}, {}, -1, {vps}, {target}});
    GoToViewpoint(0);
    EXPECT_EQ(gPlanView, 5000);
    EXPECT_EQ(gPlanViewKind, 2);
    EXPECT_EQ(gViewType, 0);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_SCALE), 300);
    EXPECT_EQ(gCurrentView[VIEWREC_LOCKS], 3);
    EXPECT_EQ(ViewWords(84), (std::array<int, 3>{0x4000, 0, 0}));
    EXPECT_EQ(ViewInts(66), (P3{1000, 0, -500}));
    EXPECT_EQ(ViewInts(54), (P3{1000, 0, -500}));  // a plan view's eye is the offsets
    EXPECT_EQ(ViewWords(78), (std::array<int, 3>{0, 0, 0}));
}

TEST(Hierarchy, WorldResetPutsEveryViewAtItsViewpoint) {
    uint8_t view[kViewRecordSize] = {};
    StoreI16(view, VIEWREC_START_VIEWPOINT, 0);
    StoreI16(view, VIEWREC_NEXT, 1);  // a chain that loops on itself
    StoreU16(view, VIEWREC_FLAGS, 0x04);
    gViewTable[1] = view;
    gViewCount = 2;
    gMainViewNumber = 1;
    Obj target{1, {0, 0, 0}, {10, 10, 10}};
    LoadWorld(Obj{0, {}, {}, -1, {OneViewpoint(1, 4000, 2, {{1, 2, 3}})}, {target}});
    EXPECT_EQ(LoadI32(view, 66), 1);
    EXPECT_EQ(LoadI32(view, 74), 3);
    EXPECT_EQ(LoadI16(view, VIEWREC_SCALE), 4000);
    EXPECT_EQ(view[VIEWREC_LOCKS], 2);
    gViewTable[1] = nullptr;
}

}  // namespace
