#include "engine/storage/dxf_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "devices/device_api.h"
#include "devices/dxf_library.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "testkit/dxf_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Engine {
    ShippedHome home;
    TempDir work;
    Engine() {
        EXPECT_EQ(InitEngine(nullptr), 0);
        gDxfUnitScale = 1000.0;
        gDxfOptions = 0;  // no shading, cutting or reordering unless a test asks
    }
    ~Engine() {
        FinishDxfConversion();
        RunExitRoutines();
    }
    std::string Write(const std::string& text) {
        std::string path = work.path() + "/T.DXF";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// A shape run of the output list, read section by section.
struct Shape {
    std::vector<std::array<int16_t, 3>> points;
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::vector<std::vector<uint16_t>> facets;
    std::vector<uint8_t> facetFlags;
    std::vector<uint8_t> colours;
};

Shape ReadShape(int32_t s) {
    Shape out;
    int32_t length = 0;
    const uint8_t* run = DxfShapeRun(s, &length);
    EXPECT_NE(run, nullptr) << "shape " << s;
    if (!run) return out;
    for (int32_t off = 0; LoadI16(run, off) != -1;) {
        int32_t type = LoadI16(run, off), len = LoadU16(run, off + 2);
        const uint8_t* sec = run + off;
        if (type == 0)
            for (int32_t p = 0; p < LoadU16(sec, 4); ++p)
                out.points.push_back({LoadI16(sec, 10 + 8 * p), LoadI16(sec, 12 + 8 * p), LoadI16(sec, 14 + 8 * p)});
        if (type == 1)
            for (int32_t e = 0; e < LoadU16(sec, 4); ++e) out.edges.push_back({LoadU16(sec, 6 + 4 * e), LoadU16(sec, 8 + 4 * e)});
        if (type == 2)
            for (int32_t f = 0, at = 6; f < LoadU16(sec, 4); ++f) {
                int32_t n = sec[at];
                std::vector<uint16_t> refs;
                for (int32_t k = 0; k < n; ++k) refs.push_back(LoadU16(sec, at + 4 + 2 * k));
                out.facets.push_back(refs);
                out.facetFlags.push_back(sec[at + 1]);
                at += 4 + 2 * n;
            }
        if (type == 3) out.colours.assign(sec + 4, sec + len);
        off += len;
    }
    return out;
}

// A facet's sides as {from, to} corner pairs, in the direction it runs them
// (the other way with `turned`): independent of how the edges are numbered.
std::set<std::pair<std::array<int16_t, 3>, std::array<int16_t, 3>>> Sides(const Shape& s, size_t f, bool turned = false) {
    std::set<std::pair<std::array<int16_t, 3>, std::array<int16_t, 3>>> out;
    for (uint16_t r : s.facets[f]) {
        auto [a, b] = s.edges[r & 0x7FFF];
        if (r & 0x8000) std::swap(a, b);
        if (turned) std::swap(a, b);
        out.insert({s.points[size_t(a - 8)], s.points[size_t(b - 8)]});
    }
    return out;
}

// Each edge of a closed surface is used exactly once each way.
void ExpectClosedSurface(const Shape& s) {
    std::vector<int> forward(s.edges.size()), backward(s.edges.size());
    for (const auto& f : s.facets)
        for (uint16_t r : f) ((r & 0x8000) ? backward : forward)[r & 0x7FFF]++;
    for (size_t e = 0; e < s.edges.size(); ++e) {
        EXPECT_EQ(forward[e], 1) << "edge " << e;
        EXPECT_EQ(backward[e], 1) << "edge " << e;
    }
}

struct Object {
    int32_t offset, number, child, sibling, shape, layer;
    int32_t pos[3], size[3];
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> records;  // type, bytes after the head
};

std::vector<Object> ReadObjects() {
    std::vector<Object> out;
    for (int32_t off = gDxfRootLength; off < gDxfObjectBytes;) {
        const uint8_t* h = gDxfObjects + off;
        Object o{off, LoadI16(h, OBJ_NUMBER), LoadI32(h, OBJ_CHILD), LoadI32(h, OBJ_SIBLING), LoadI16(h, OBJ_SHAPE),
                 LoadI16(h, OBJ_LAYER), {}, {}, {}};
        for (int a = 0; a < 3; ++a) {
            o.pos[a] = LoadI32(h, OBJ_POSITION + 4 * a);
            o.size[a] = LoadI32(h, OBJ_SIZE + 4 * a);
        }
        for (int32_t r = OBJ_HEADER_SIZE; LoadI16(h, r) != -1;) {
            int32_t len = LoadU16(h, r + 2);
            o.records.push_back({LoadI16(h, r), std::vector<uint8_t>(h + r + 4, h + r + len)});
            r += len;
        }
        out.push_back(o);
        off += LoadU16(h, OBJ_RUN_LENGTH);
    }
    return out;
}

std::string ObjectName(int32_t i) {
    return std::string(reinterpret_cast<const char*>(gDxfObjectNames + i * kDxfNameRecordSize + 6),
                       strnlen(reinterpret_cast<const char*>(gDxfObjectNames + i * kDxfNameRecordSize + 6), 32));
}

// The averaged RGB of a palette colour (its four shading colours), as the host matches them.
std::array<int, 3> ColourRgb(int c) {
    std::array<int, 3> rgb{};
    const uint8_t* shade = gPaletteBlock + kDefaultPaletteColourInfo + c * 8;
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a) rgb[a] += gPaletteBlock[kDefaultPaletteRgb + shade[k] * 3 + a];
    for (int& v : rgb) v /= 4;
    return rgb;
}

Bytes WorldBytes() {
    Bytes b(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    b.insert(b.end(), gShapeBlock, gShapeBlock + gShapeBlockUsed);
    return b;
}

// ---- drawings through the converter -------------------------------------------------------------

TEST(DxfImport, CubeOfFacesGivesOneClosedShapeAndOneObject) {
    Engine e;
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    DxfUnitCube(w).EndSection();
    ASSERT_EQ(RunDxfConverter(e.Write(w.End()).c_str()), 0);

    ASSERT_EQ(gDxfShapeCount, 1);
    Shape s = ReadShape(0);
    EXPECT_EQ(s.points.size(), 8u);
    EXPECT_EQ(s.edges.size(), 12u);
    EXPECT_EQ(s.facets.size(), 6u);
    std::set<std::array<int16_t, 3>> corners(s.points.begin(), s.points.end());
    for (int16_t x : {0, 16384})
        for (int16_t y : {0, 16384})
            for (int16_t z : {0, 16384}) EXPECT_TRUE(corners.count({x, y, z})) << x << "," << y << "," << z;
    ExpectClosedSurface(s);
    EXPECT_STREQ(DxfShapeName(0), "*MODEL:SubOb000");

    // One object: unit scale 1000, box 0..1, base 0: position 0, size 1000.
    std::vector<Object> objs = ReadObjects();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0].number, 1);
    EXPECT_EQ(objs[0].shape, 0);
    EXPECT_EQ(objs[0].layer, 2);  // layer "0", the first listed
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(objs[0].pos[a], 0);
        EXPECT_EQ(objs[0].size[a], 1000);
    }
    EXPECT_EQ(LoadI32(gDxfObjects, OBJ_CHILD), gDxfRootLength);
    ASSERT_EQ(objs[0].records.size(), 1u);
    EXPECT_EQ(objs[0].records[0].first, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(objs[0].records[0].second.size(), 6u);
    EXPECT_EQ(ObjectName(0), "*MODEL[001]");
}

// With the direction check (block flag 0x0100) a cube whose top face came
// in the wrong way round is closed again: every edge used once each way.
// A face wound like the bottom has four corners on its plane and four on its
// negative side (score 4, marked to turn); the top face, wound the other way,
// has the four on its positive side (score 8, not marked), so it goes first
// and stays, and every other face turns to agree with it.
TEST(DxfImport, DirectionCheckTurnsFacetsToAgree) {
    const DxfPoint p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[6][4] = {{0, 3, 2, 1}, {7, 6, 5, 4}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    for (const auto& q : f) w.Face(p[q[0]], p[q[1]], p[q[2]], p[q[3]]);
    const std::string drawing = w.EndSection().End();
    Shape plain, checked;
    {
        Engine e;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        plain = ReadShape(0);
    }
    {
        Engine e;
        gDxfOptions = DXFBLOCKF_CHECK_FACETS;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        checked = ReadShape(0);
    }
    ASSERT_EQ(checked.facets.size(), 6u);
    ExpectClosedSurface(checked);
    // The top face came in the wrong way round and stays as the drawing gave
    // it; every other face runs its sides the other way.
    EXPECT_EQ(Sides(checked, 1), Sides(plain, 1));
    for (size_t f : {0, 2, 3, 4, 5}) EXPECT_EQ(Sides(checked, f), Sides(plain, f, true)) << "face " << f;
}

// With facet ordering (block flag 0x0200) the two triangles of a square
// come together although the drawing gave a triangle of another plane
// between them; the second carries the chained flag 0x40 and, wound the
// same way as the first, is not turned.
TEST(DxfImport, OrderingChainsCoplanarFacets) {
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    w.Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0});
    w.Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1});
    w.Face({0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0});
    const std::string drawing = w.EndSection().End();
    Shape plain, ordered;
    {
        Engine e;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        plain = ReadShape(0);
    }
    {
        Engine e;
        gDxfOptions = DXFBLOCKF_ORDER_FACETS;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        ordered = ReadShape(0);
    }
    ASSERT_EQ(plain.facets.size(), 3u);
    ASSERT_EQ(ordered.facets.size(), 3u);
    EXPECT_EQ(Sides(ordered, 0), Sides(plain, 0));
    EXPECT_EQ(Sides(ordered, 1), Sides(plain, 2));
    EXPECT_EQ(Sides(ordered, 2), Sides(plain, 1));
    EXPECT_EQ(plain.facetFlags, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(ordered.facetFlags, (std::vector<uint8_t>{0, 0x40, 0}));
}

// ---- cutting space into octants ("Cookie Cutter") ---------------------------------------------------

// Three triangles in a 4-unit box (4096 shape units a unit): one near the
// origin, one at the far corner, and one from x 1 to 3 that crosses the
// middle plane x = 2 at two of its edges and is split there into the
// quadrilateral (2,0,0) (3,0,0) (3,1,0) (2,0.5,0) and the triangle
// (2,0.5,0) (1,0,0) (2,0,0).
std::string OctantDrawing(bool withInsert) {
    DxfWriter w;
    w.Layers({{"0", 7}});
    if (withInsert) w.Section("BLOCKS").Block("B", {0, 0, 0}).Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}).EndBlock().EndSection();
    w.Section("ENTITIES");
    w.Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0});
    w.Face({4, 4, 4}, {3, 4, 4}, {4, 3, 4}, {4, 3, 4});
    w.Face({1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 1, 0});
    if (withInsert) w.Insert("B", {0, 0, 0}, {1, 1, 1}, 0);
    return w.EndSection().End();
}

// Sets the cutting options for one test and puts the defaults back after it.
struct Subdivision {
    uint8_t saved[sizeof gDxfSubdivision];
    int32_t savedLevels = gDxfUseLevels;
    Subdivision(int32_t facetLimit, std::array<int32_t, 3> levels, int32_t mergeLimit, bool useLevels) {
        std::memcpy(saved, gDxfSubdivision, sizeof saved);
        StoreI32(gDxfSubdivision, 8, facetLimit);
        for (int a = 0; a < 3; ++a) StoreI32(gDxfSubdivision, 12 + 4 * a, levels[size_t(a)]);
        StoreI32(gDxfSubdivision, 24, mergeLimit);
        gDxfUseLevels = useLevels;
    }
    ~Subdivision() {
        std::memcpy(gDxfSubdivision, saved, sizeof saved);
        gDxfUseLevels = savedLevels;
    }
};

// An object of the output as placed: its depth under the root, its place in
// the world (its parents' positions added) and its shape's name.
struct Placed {
    int depth;
    std::array<int32_t, 3> at;
    std::string shape;
    bool operator==(const Placed&) const = default;
};

void Walk(int32_t off, int depth, std::array<int32_t, 3> base, std::vector<Placed>& out) {
    for (;;) {
        const uint8_t* h = gDxfObjects + off;
        std::array<int32_t, 3> at;
        for (int a = 0; a < 3; ++a) at[size_t(a)] = base[size_t(a)] + LoadI32(h, OBJ_POSITION + 4 * a);
        int16_t shape = LoadI16(h, OBJ_SHAPE);
        out.push_back({depth, at, shape < 0 ? "" : DxfShapeName(shape)});
        if (int32_t child = LoadI32(h, OBJ_CHILD)) Walk(off + child, depth + 1, at, out);
        int32_t sibling = LoadI32(h, OBJ_SIBLING);
        if (!sibling) return;
        off += sibling;
    }
}

std::vector<Placed> PlacedObjects() {
    std::vector<Placed> out;
    if (gDxfObjectBytes > gDxfRootLength) Walk(gDxfRootLength, 0, {0, 0, 0}, out);
    return out;
}

// Facet limit 1: the box is cut at x = 2 (the crossing triangle split),
// the positive half again at y = 2; the negative half lies wholly below
// y = 2 and z = 2 and is cut in its own octant at x = 1. Nodes: 0 the
// root, 1 and 2 the x halves, 3 and 4 the y halves of 1, 5 and 6 the x
// halves of 2; one shape for each of 3 to 6, each relative to its own box.
TEST(DxfImport, CookieCutterSplitsFacetsIntoOctants) {
    Subdivision options(1, {1, 1, 1}, 8, false);
    Engine e;
    gDxfOptions = DXFBLOCKF_SUBDIVIDE;
    ASSERT_EQ(RunDxfConverter(e.Write(OctantDrawing(false)).c_str()), 0);

    ASSERT_EQ(gDxfShapeCount, 4);
    using Pts = std::vector<std::array<int16_t, 3>>;
    const struct {
        const char* name;
        Pts points;
    } shapes[4] = {
        {"*MODEL:SubOb003", {{16384, 16384, 0}, {0, 16384, 0}, {16384, 0, 0}}},               // far corner
        {"*MODEL:SubOb004", {{0, 0, 0}, {16384, 0, 0}, {16384, 16384, 0}, {0, 8192, 0}}},    // split, x >= 2
        {"*MODEL:SubOb005", {{16384, 16384, 0}, {0, 0, 0}, {16384, 0, 0}}},                  // split, x <= 2
        {"*MODEL:SubOb006", {{0, 0, 0}, {16384, 0, 0}, {0, 16384, 0}}},                      // origin
    };
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_STREQ(DxfShapeName(s), shapes[s].name);
        Shape got = ReadShape(s);
        EXPECT_EQ(got.points, shapes[s].points);
        ASSERT_EQ(got.facets.size(), 1u);
        EXPECT_EQ(got.facets[0].size(), shapes[s].points.size());
    }
    // Each part sits at its smallest corner times 1000 world units.
    const std::vector<Placed> want = {
        {0, {0, 0, 0}, ""},
        {1, {2000, 0, 0}, ""},
        {2, {3000, 3000, 4000}, "*MODEL:SubOb003"},
        {2, {2000, 0, 0}, "*MODEL:SubOb004"},
        {1, {0, 0, 0}, ""},
        {2, {1000, 0, 0}, "*MODEL:SubOb005"},
        {2, {0, 0, 0}, "*MODEL:SubOb006"},
    };
    EXPECT_EQ(PlacedObjects(), want);
}

// Level counts: (1, 0, 0) cuts once along x into the two halves; no
// counts at all is refused with an error and nothing built.
TEST(DxfImport, CookieCutterByLevelCounts) {
    {
        Subdivision options(50, {1, 0, 0}, 8, true);
        Engine e;
        gDxfOptions = DXFBLOCKF_SUBDIVIDE;
        ASSERT_EQ(RunDxfConverter(e.Write(OctantDrawing(false)).c_str()), 0);
        ASSERT_EQ(gDxfShapeCount, 2);
        EXPECT_STREQ(DxfShapeName(0), "*MODEL:SubOb001");
        EXPECT_STREQ(DxfShapeName(1), "*MODEL:SubOb002");
        Shape plus = ReadShape(0), minus = ReadShape(1);
        EXPECT_EQ(plus.facets.size(), 2u);   // far corner, split quadrilateral
        EXPECT_EQ(plus.points.size(), 7u);
        EXPECT_EQ(minus.facets.size(), 2u);  // origin triangle, split triangle
        EXPECT_EQ(minus.points.size(), 5u);  // (1,0,0) shared
    }
    {
        Subdivision options(50, {0, 0, 0}, 8, true);
        Engine e;
        gDxfOptions = DXFBLOCKF_SUBDIVIDE;
        EXPECT_NE(RunDxfConverter(e.Write(OctantDrawing(false)).c_str()), 0);
        EXPECT_EQ(gDxfShapeCount, 0);
    }
}

// Merging small groups: with an insert the facets hang under a holder
// node that has a parent. Its two halves are groups of two; with merge
// limit 8 both halves are dissolved and the four pieces come directly
// under the holder (same places in the world); with limit 2 the holder's
// two children are enough and the tree stays as cut.
TEST(DxfImport, SmallGroupsMergeIntoTheirParent) {
    const struct {
        int32_t mergeLimit;
        std::vector<Placed> want;
    } cases[] = {
        {8,
         {{0, {0, 0, 0}, ""},
          {1, {0, 0, 0}, ""},
          {2, {3000, 3000, 4000}, "*MODEL:SubOb004"},
          {2, {2000, 0, 0}, "*MODEL:SubOb005"},
          {2, {1000, 0, 0}, "*MODEL:SubOb006"},
          {2, {0, 0, 0}, "*MODEL:SubOb007"}}},
        {2,
         {{0, {0, 0, 0}, ""},
          {1, {0, 0, 0}, ""},
          {2, {2000, 0, 0}, ""},
          {3, {3000, 3000, 4000}, "*MODEL:SubOb004"},
          {3, {2000, 0, 0}, "*MODEL:SubOb005"},
          {2, {0, 0, 0}, ""},
          {3, {1000, 0, 0}, "*MODEL:SubOb006"},
          {3, {0, 0, 0}, "*MODEL:SubOb007"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mergeLimit);
        Subdivision options(1, {1, 1, 1}, c.mergeLimit, false);
        Engine e;
        gDxfOptions = DXFBLOCKF_SUBDIVIDE;
        ASSERT_EQ(RunDxfConverter(e.Write(OctantDrawing(true)).c_str()), 0);
        std::vector<Placed> got = PlacedObjects();
        // The inserted block's object follows the model's tree as the root's last child.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().shape, "B:SubOb000");
        got.pop_back();
        EXPECT_EQ(got, c.want);
    }
}

TEST(DxfImport, PolyfaceMeshGivesATetrahedron) {
    Engine e;
    DxfWriter w;
    w.Section("ENTITIES").Polyface({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
                                   {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}});
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    Shape s = ReadShape(0);
    EXPECT_EQ(s.points.size(), 4u);
    EXPECT_EQ(s.edges.size(), 6u);
    ASSERT_EQ(s.facets.size(), 4u);
    for (const auto& f : s.facets) EXPECT_EQ(f.size(), 3u);
    ExpectClosedSurface(s);
    std::set<std::array<int16_t, 3>> pts(s.points.begin(), s.points.end());
    EXPECT_EQ(pts, (std::set<std::array<int16_t, 3>>{{0, 0, 0}, {16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}));
    std::vector<Object> objs = ReadObjects();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0].size[0], 2000);
}

// A pyramid on a square base as a polyface mesh: the base's face record
// names four corners (groups 71 to 74) and comes in as one facet of four
// edges beside the four triangles: 5 points, 8 edges, a closed surface. The
// box is 2 on every axis: 8192 shape units a drawing unit.
TEST(DxfImport, PolyfaceMeshKeepsFacesOfFourCorners) {
    Engine e;
    DxfWriter w;
    w.Section("ENTITIES").Polyface({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 2}},
                                   {{1, 4, 3, 2}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}});
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 5u);
    EXPECT_EQ(s.points.size(), 5u);
    EXPECT_EQ(s.edges.size(), 8u);
    std::multiset<size_t> sizes;
    for (const auto& f : s.facets) sizes.insert(f.size());
    EXPECT_EQ(sizes, (std::multiset<size_t>{3, 3, 3, 3, 4}));
    ExpectClosedSurface(s);
    const std::set<std::array<int16_t, 3>> pts(s.points.begin(), s.points.end());
    EXPECT_EQ(pts, (std::set<std::array<int16_t, 3>>{{0, 0, 0}, {16384, 0, 0}, {16384, 16384, 0}, {0, 16384, 0},
                                                     {8192, 8192, 16384}}));
}

using Sided = std::set<std::pair<std::array<int16_t, 3>, std::array<int16_t, 3>>>;

// A polygon mesh (POLYLINE flag 16) of 3 x 2 vertices, rows along y, comes
// in as its (3 - 1) x (2 - 1) quadrilaterals, each running from its vertex
// (m, n) to (m, n + 1), (m + 1, n + 1) and (m + 1, n): in shape units (the
// box 1 x 2: 16384 a unit along x, 8192 along y) the squares of rows 0-1 and
// 1-2. A square tube of 4 x 4 vertices (each row a unit square at z = row)
// closed in M and in N (flags 1 and 32) comes in as 4 x 4 quadrilaterals,
// the closing ones too: 16 points, 32 edges, a closed surface. A mesh whose
// vertices do not make its M x N refuses the drawing, saying so.
TEST(DxfImport, PolygonMeshesComeInAsTheirQuadrilaterals) {
    {
        Engine e;
        DxfWriter w;
        w.Section("ENTITIES").PolygonMesh(3, 2, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}});
        ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
        const Shape s = ReadShape(0);
        ASSERT_EQ(s.facets.size(), 2u);
        EXPECT_EQ(s.points.size(), 6u);
        EXPECT_EQ(s.edges.size(), 7u);
        EXPECT_EQ(Sides(s, 0), (Sided{{{0, 0, 0}, {16384, 0, 0}}, {{16384, 0, 0}, {16384, 8192, 0}},
                                      {{16384, 8192, 0}, {0, 8192, 0}}, {{0, 8192, 0}, {0, 0, 0}}}));
        EXPECT_EQ(Sides(s, 1), (Sided{{{0, 8192, 0}, {16384, 8192, 0}}, {{16384, 8192, 0}, {16384, 16384, 0}},
                                      {{16384, 16384, 0}, {0, 16384, 0}}, {{0, 16384, 0}, {0, 8192, 0}}}));
    }
    {
        Engine e;
        std::vector<DxfPoint> tube;
        for (int m = 0; m < 4; ++m)
            for (const DxfPoint& corner : {DxfPoint{0, 0, 0}, DxfPoint{1, 0, 0}, DxfPoint{1, 1, 0}, DxfPoint{0, 1, 0}})
                tube.push_back({corner.x, corner.y, double(m)});
        constexpr int kClosedM = 1, kClosedN = 32;
        DxfWriter w;
        w.Section("ENTITIES").PolygonMesh(4, 4, kClosedM | kClosedN, tube);
        ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
        const Shape s = ReadShape(0);
        EXPECT_EQ(s.facets.size(), 16u);
        for (const auto& f : s.facets) EXPECT_EQ(f.size(), 4u);
        EXPECT_EQ(s.points.size(), 16u);
        EXPECT_EQ(s.edges.size(), 32u);
        ExpectClosedSurface(s);
    }
    {
        Engine e;
        DxfWriter w;
        w.Section("ENTITIES").PolygonMesh(3, 3, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("A polygon mesh of 3 x 3 vertices has 5"), std::string::npos)
            << HeadlessAlerts()[0].text;
    }
}

// SOLID and TRACE are filled quadrilaterals whose corners are drawn in the
// order first, second, fourth, third; a third corner repeated as the fourth
// makes a triangle. A TRACE seen from below (extrusion 0, 0, -1) lies in a
// plane whose x runs the other way. Corners in shape units: the boxes are 2
// wide (8192 a unit) and 1 high (16384).
TEST(DxfImport, SolidsAndTracesComeInAsTheFacetsTheyFill) {
    DxfWriter solid, triangle, below;
    solid.Section("ENTITIES").Filled("SOLID", {{{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}}).EndSection();
    triangle.Section("ENTITIES").Filled("SOLID", {{{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 1, 0}}}).EndSection();
    below.Section("ENTITIES").Filled("TRACE", {{{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}});
    below.Pair(210, 0.0).Pair(220, 0.0).Pair(230, -1.0).EndSection();
    const struct {
        const char* name;
        std::string drawing;
        Sided sides;
    } cases[] = {
        {"solid", solid.End(),
         {{{0, 0, 0}, {16384, 0, 0}}, {{16384, 0, 0}, {16384, 16384, 0}}, {{16384, 16384, 0}, {0, 16384, 0}},
          {{0, 16384, 0}, {0, 0, 0}}}},
        {"triangle", triangle.End(),
         {{{0, 0, 0}, {16384, 0, 0}}, {{16384, 0, 0}, {8192, 16384, 0}}, {{8192, 16384, 0}, {0, 0, 0}}}},
        {"trace seen from below", below.End(),
         {{{16384, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 16384, 0}}, {{0, 16384, 0}, {16384, 16384, 0}},
          {{16384, 16384, 0}, {16384, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        ASSERT_EQ(RunDxfConverter(e.Write(c.drawing).c_str()), 0);
        const Shape s = ReadShape(0);
        ASSERT_EQ(s.facets.size(), 1u);
        EXPECT_EQ(Sides(s, 0), c.sides);
    }
}

// The colour of an object's facets: the first byte of its colour record.
int ObjectColour(const Object& o) {
    for (const auto& [type, bytes] : o.records)
        if (type == ATTR_CURRENT_COLOURS && !bytes.empty()) return bytes[0];
    return -1;
}

// A block's by-block face (colour 0) takes the colour of the insert that
// places it: the insert's own (red), its layer's when it is by layer (blue,
// given; green, the default), and through a by-block insert the colour of
// the block that holds it (P placed in yellow). The drawing's own by-block
// face is drawn in colour 7 (white), whatever its layer's colour. Expected
// colours are the palette colours the layers of those colours get.
TEST(DxfImport, ByBlockEntitiesTakeTheColourOfTheirInsert) {
    const std::vector<std::pair<std::string, int>> layers = {
        {"0", 6}, {"RED", 1}, {"GREEN", 3}, {"BLUE", 5}, {"YELLOW", 2}, {"WHITE", 7}};
    auto layerColour = [&](const char* name) {
        for (size_t k = 0; k < layers.size(); ++k)
            if (layers[k].first == name) return int(LoadI32(gDxfLayers, int32_t(k) * kDxfLayerSize + DXFLAYER_COLOUR));
        return -1;
    };
    {
        Engine e;
        DxfWriter w;
        w.Layers(layers).Section("BLOCKS").Block("B", {0, 0, 0});
        w.Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, "0", 0).EndBlock();
        w.Block("P", {0, 0, 0}).Insert("B", {0, 0, 0}, {1, 1, 1}, 0, "0", 0).EndBlock().EndSection();
        w.Section("ENTITIES").Insert("B", {0, 0, 0}, {1, 1, 1}, 0, "0", 1);
        w.Insert("B", {2, 0, 0}, {1, 1, 1}, 0, "BLUE", 256).Insert("B", {4, 0, 0}, {1, 1, 1}, 0, "GREEN");
        w.Insert("P", {6, 0, 0}, {1, 1, 1}, 0, "0", 2);
        ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
        // The drawing's group, the three B, P and the B it holds.
        const std::vector<Object> o = ReadObjects();
        ASSERT_EQ(o.size(), 6u);
        EXPECT_EQ(ObjectColour(o[1]), layerColour("RED"));
        EXPECT_EQ(ObjectColour(o[2]), layerColour("BLUE"));
        EXPECT_EQ(ObjectColour(o[3]), layerColour("GREEN"));
        EXPECT_EQ(ObjectColour(o[5]), layerColour("YELLOW"));
        EXPECT_NE(layerColour("RED"), layerColour("YELLOW"));
    }
    {
        Engine e;
        DxfWriter w;
        w.Layers(layers).Section("ENTITIES").Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, "0", 0);
        ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
        const std::vector<Object> o = ReadObjects();
        ASSERT_EQ(o.size(), 1u);
        EXPECT_EQ(ObjectColour(o[0]), layerColour("WHITE"));
        EXPECT_NE(layerColour("WHITE"), layerColour("0"));
    }
}

// The corners of facet f of a shape, in shape units.
std::set<std::array<int16_t, 3>> FacetCorners(const Shape& s, size_t f) {
    std::set<std::array<int16_t, 3>> out;
    for (const auto& [from, to] : Sides(s, f)) out.insert(from);
    return out;
}

// A closed polyline in the shape of an L (concave at (1, 1)) comes in as two
// convex quadrilaterals, cut along (0, 0)-(1, 1); a face whose third corner
// lies 0.0001 above its base has area, but none on the shape grid (a unit
// is 8192 shape units, so it lands at 0.8192, on 0), and stays out.
TEST(DxfImport, ConcaveFacesComeInAsConvexFacets) {
    Engine e;
    DxfWriter w;
    w.Section("ENTITIES").LwPolyline({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true);
    w.Face({0, 0, 0}, {2, 0, 0}, {1, 0.0001, 0}, {1, 0.0001, 0});
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    const Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 2u);
    const std::set<std::set<std::array<int16_t, 3>>> got = {FacetCorners(s, 0), FacetCorners(s, 1)};
    const std::set<std::set<std::array<int16_t, 3>>> want = {
        {{0, 0, 0}, {16384, 0, 0}, {16384, 8192, 0}, {8192, 8192, 0}},
        {{0, 0, 0}, {8192, 8192, 0}, {8192, 16384, 0}, {0, 16384, 0}}};
    EXPECT_EQ(got, want);
}

// A closed outline of more corners than a face may have refuses the
// drawing, saying how many it has and how many a face may have.
TEST(DxfImport, AFaceOfTooManyCornersIsRefusedSayingTheLimit) {
    Engine e;
    std::vector<std::array<double, 3>> round;
    for (int k = 0; k < 300; ++k) round.push_back({std::cos(k * M_PI / 150), std::sin(k * M_PI / 150), 0});
    DxfWriter w;
    w.Section("ENTITIES").LwPolyline(round, true);
    HeadlessClearAlerts();
    EXPECT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("A face with 300 corners, more than the 255 a face may have"),
              std::string::npos)
        << HeadlessAlerts()[0].text;
}

// A 3DFACE whose corners were given in the order of a Z, (0, 0) (2, 0)
// (0, 2) (2, 2), crosses itself at (1, 1): it comes in as the two triangles
// it encloses (8192 shape units a unit), not as triangles over the middle.
// An outline that runs round a square and then round a part inside it the
// other way (a hole, which a facet cannot leave) is left out, and a warning
// says so after the import, naming its layer.
TEST(DxfImport, FacesThatCrossThemselvesComeInAsWhatTheyEnclose) {
    Engine e;
    DxfWriter w;
    w.Layers({{"0", 7}, {"PLAN", 3}}).Section("ENTITIES").Face({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0});
    w.Pair(0, "LWPOLYLINE").Pair(8, "PLAN").Int(90, 10).Int(70, 1);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 6}, {7, 6}, {7, 3}, {3, 3}, {3, 8}, {-1, 8}})
        w.Pair(10, x / 5).Pair(20, y / 5);
    HeadlessClearAlerts();
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    const Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 2u);
    const std::set<std::set<std::array<int16_t, 3>>> got = {FacetCorners(s, 0), FacetCorners(s, 1)};
    const std::set<std::set<std::array<int16_t, 3>>> want = {{{0, 0, 0}, {16384, 0, 0}, {8192, 8192, 0}},
                                                             {{0, 16384, 0}, {16384, 16384, 0}, {8192, 8192, 0}}};
    EXPECT_EQ(got, want);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text,
              "1 face crossing itself round a hole, which a facet cannot leave, or more than 32 times, was left out "
              "(the first on layer PLAN).");
}

// A block turned inside a block scaled unevenly (2 along x, 1 along y) would
// be slanted: it comes in turned but not slanted, and an alert says so,
// naming it. The same block inside an evenly scaled one, or unturned, or
// turned a half turn, is what the world shows: nothing is said of it.
TEST(DxfImport, TurnedBlocksInUnevenlyScaledBlocksAreTold) {
    Engine e;
    DxfWriter w;
    w.Section("BLOCKS").Block("WHEEL", {0, 0, 0}).Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}).EndBlock();
    w.Block("CART", {0, 0, 0}).Insert("WHEEL", {0, 0, 0}, {1, 1, 1}, 30).Insert("WHEEL", {3, 0, 0}, {1, 1, 1}, 180);
    w.EndBlock().Block("SLED", {0, 0, 0}).Insert("WHEEL", {0, 0, 0}, {1, 1, 1}, 0).EndBlock().EndSection();
    w.Section("ENTITIES").Insert("CART", {0, 0, 0}, {2, 1, 1}, 0).Insert("CART", {10, 0, 0}, {2, 2, 2}, 0);
    w.Insert("SLED", {20, 0, 0}, {2, 1, 1}, 0);
    HeadlessClearAlerts();
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text,
              "1 block turned inside an unevenly scaled block (the first: WHEEL) came in turned but not slanted: an "
              "object of the world cannot be slanted.");
}

// An ellipse comes in as an arc does, a whole turn cut into the options' arc
// iterations (8): a whole one of major axis 2 along x and ratio 0.5 a facet
// of 8 corners on x^2 / 4 + y^2 = 1, half of one (parameters 0 to pi) 4
// lines on its upper half. A drawing of ellipses alone imports.
TEST(DxfImport, EllipsesComeInAsArcsDo) {
    Engine e;
    gDxfArcSteps = 8;
    DxfWriter w;
    w.Section("ENTITIES").Ellipse({0, 0, 0}, {2, 0, 0}, 0.5, 0, 2 * M_PI).Ellipse({0, 0, 0}, {2, 0, 0}, 0.5, 0, M_PI);
    HeadlessClearAlerts();
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0)
        << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    const Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 5u);
    // The drawing spans x -2 to 2, y -1 to 1: 4096 and 8192 shape units a unit.
    auto drawing = [](const std::array<int16_t, 3>& p) {
        return std::array<double, 2>{-2 + p[0] / 4096.0, -1 + p[1] / 8192.0};
    };
    EXPECT_EQ(s.facets[0].size(), 8u);
    for (size_t f = 0; f < s.facets.size(); ++f) {
        if (f > 0) EXPECT_EQ(s.facets[f].size(), 2u);
        for (const auto& corner : FacetCorners(s, f)) {
            const auto p = drawing(corner);
            EXPECT_NEAR(p[0] * p[0] / 4 + p[1] * p[1], 1.0, 0.002) << f;
            if (f > 0) EXPECT_GE(p[1], -0.001) << "the half from 0 to pi lies above the major axis";
        }
    }
}

TEST(DxfImport, BlockInsertedWithScaleRotationAndMirror) {
    Engine e;
    DxfWriter w;
    w.Section("BLOCKS").Block("B", {0, 0, 0}).Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}).EndBlock().EndSection();
    w.Section("ENTITIES").Insert("B", {10, 0, 0}, {1, 1, 1}, 0).Insert("B", {20, 0, 0}, {2, 2, 2}, 90);
    w.Insert("B", {30, 0, 0}, {-1, 1, 1}, 0).Insert("B", {40, 0, 0}, {-1, 1, 1}, 0).EndSection();
    ASSERT_EQ(RunDxfConverter(e.Write(w.End()).c_str()), 0);

    // Shapes: the block's square and one mirrored copy, shared by both mirrored inserts.
    ASSERT_EQ(gDxfShapeCount, 2);
    EXPECT_STREQ(DxfShapeName(0), "B:SubOb000");
    EXPECT_STREQ(DxfShapeName(1), "B:SubOb000(-X+Y+Z)");
    Shape square = ReadShape(0), mirrored = ReadShape(1);
    ASSERT_EQ(square.points.size(), 4u);
    for (size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(mirrored.points[p][0], 16384 - square.points[p][0]);
        EXPECT_EQ(mirrored.points[p][1], square.points[p][1]);
    }
    ASSERT_EQ(square.facets.size(), 1u);
    EXPECT_EQ(square.facets[0], (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(mirrored.facets[0], (std::vector<uint16_t>{0x8003, 0x8002, 0x8001, 0x8000}));

    // Objects: the drawing's group, then the four inserts as its children.
    std::vector<Object> o = ReadObjects();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o[0].shape, -1);
    EXPECT_EQ(o[0].pos[0], 10000);  // the box of the insertion points starts at x 10
    EXPECT_EQ(o[0].size[0], 30000);
    // The inserts' places are relative to the drawing's object at x 10: the
    // mirrored ones start one unit before their insertion points.
    EXPECT_EQ(o[0].child, o[1].offset - o[0].offset);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(o[k].sibling, o[k + 1].offset - o[k].offset);
    EXPECT_EQ(o[4].sibling, 0);
    struct Want {
        int32_t pos0, size0, size1, shape;
    } want[4] = {{0, 1000, 1000, 0}, {10000, 2000, 2000, 0}, {19000, 1000, 1000, 1}, {29000, 1000, 1000, 1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(o[k + 1].pos[0], want[k].pos0);
        EXPECT_EQ(o[k + 1].pos[1], 0);
        EXPECT_EQ(o[k + 1].size[0], want[k].size0);
        EXPECT_EQ(o[k + 1].size[1], want[k].size1);
        EXPECT_EQ(o[k + 1].size[2], 0);
        EXPECT_EQ(o[k + 1].shape, want[k].shape);
        EXPECT_EQ(ObjectName(k + 1), "B[00" + std::to_string(k + 2) + "]");
    }
    // The rotated insert: 90 degrees counter-clockwise about z is -16384 in
    // the world's sense (+a turns x to -y), and its extents.
    ASSERT_EQ(o[2].records.size(), 3u);
    EXPECT_EQ(o[2].records[0].first, ATTR_ROTATIONS);
    const uint8_t* rot = o[2].records[0].second.data();
    EXPECT_EQ(LoadI16(rot, 0), 0);
    EXPECT_EQ(LoadI16(rot, 4), -16384);
    EXPECT_EQ(LoadI16(rot, 10), -16384);
    EXPECT_EQ(o[2].records[1].first, ATTR_SORTING_CUBOID);
    EXPECT_EQ(LoadI32(o[2].records[1].second.data(), 12), 2000);
    EXPECT_EQ(o[1].records.size(), 1u);  // colours only
}

TEST(DxfImport, LayerColoursReachFacetsAndObjects) {
    Engine e;
    DxfWriter w;
    w.Layers({{"0", 7}, {"RED", 1}, {"BLUE", 5}}).Section("ENTITIES");
    w.Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, "RED", 256);  // by layer RED
    w.Face({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}, "0", 5);      // blue itself
    w.Face({0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {1, 1, 2}, "0", 256);    // by the block's layer "0"
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);

    ASSERT_EQ(gDxfLayerCount, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(gDxfLayers + kDxfLayerSize), "RED");
    auto red = ColourRgb(LoadI32(gDxfLayers, kDxfLayerSize + DXFLAYER_COLOUR));
    EXPECT_GT(red[0], 150);
    EXPECT_LT(red[1], 80);
    EXPECT_LT(red[2], 80);
    Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 3u);
    auto c0 = ColourRgb(s.colours[0]), c1 = ColourRgb(s.colours[1]), c2 = ColourRgb(s.colours[2]);
    EXPECT_EQ(s.colours[0], LoadI32(gDxfLayers, kDxfLayerSize + DXFLAYER_COLOUR));
    EXPECT_GT(c0[0], c0[2] + 80);                                   // red
    EXPECT_GT(c1[2], c1[0] + 80);                                   // blue
    EXPECT_EQ(s.colours[2], LoadI32(gDxfLayers, DXFLAYER_COLOUR));  // layer "0"
    EXPECT_GT(c2[0] + c2[1] + c2[2], 500);                          // white
    std::vector<Object> o = ReadObjects();
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].records[0].second, (std::vector<uint8_t>{s.colours[0], s.colours[1], s.colours[2]}));
}

// A block's entities on layer 0 take the layer of the insert that places
// them, and their by-layer colour that layer's: a cube inserted on RED comes
// in red on RED, one inserted on 0 white on 0; a block inside a block
// inserted on layer 0 keeps the layer its parent's insert gave it.
TEST(DxfImport, BlocksOnLayerZeroTakeTheInsertsLayer) {
    Engine e;
    DxfWriter w;
    w.Layers({{"0", 7}, {"RED", 1}}).Section("BLOCKS").Block("BOX", {0, 0, 0});
    DxfUnitCube(w, 256);
    w.EndBlock().Block("PAIR", {0, 0, 0}).Insert("BOX", {0, 0, 0}, {1, 1, 1}, 0, "0").EndBlock().EndSection();
    w.Section("ENTITIES").Insert("BOX", {0, 0, 0}, {1, 1, 1}, 0, "RED").Insert("BOX", {3, 0, 0}, {1, 1, 1}, 0, "0");
    w.Insert("PAIR", {6, 0, 0}, {1, 1, 1}, 0, "RED");
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    const uint8_t red = uint8_t(LoadI32(gDxfLayers, kDxfLayerSize + DXFLAYER_COLOUR));
    const uint8_t white = uint8_t(LoadI32(gDxfLayers, DXFLAYER_COLOUR));
    const auto redRgb = ColourRgb(red);
    ASSERT_GT(redRgb[0], redRgb[2] + 80);
    // Layer numbers: a layer's place in the table plus 2.
    constexpr int32_t kLayerZero = 2, kLayerRed = 3;
    std::vector<Object> o = ReadObjects();
    // The drawing's object, the two cubes, PAIR and the cube inside it.
    ASSERT_EQ(o.size(), 5u);
    const struct {
        size_t object;
        int32_t layer;
        uint8_t colour;
    } want[] = {{1, kLayerRed, red}, {2, kLayerZero, white}, {3, kLayerRed, 0}, {4, kLayerRed, red}};
    for (const auto& c : want) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(o[c.object].layer, c.layer);
        if (c.colour == 0) continue;  // PAIR holds no facets
        ASSERT_EQ(o[c.object].records.size(), 1u);
        EXPECT_EQ(o[c.object].records[0].second, std::vector<uint8_t>(6, c.colour));
    }
}

// A facet whose x extent is a denormal number gives its block an infinite
// scale on x, and a shading light off the y-z plane no finite place: the
// facet is lit evenly (intensity 0), not by a number made of a NaN.
TEST(DxfImport, AFacetOfNoFiniteScaleUnderShadingGetsAnEvenLight) {
    Engine e;
    ResetDxfState();
    uint8_t* b = AddDxfBlock();
    ASSERT_NE(b, nullptr);
    StoreU16(b, DXFBLOCK_FLAGS, uint16_t(LoadU16(b, DXFBLOCK_FLAGS) | DXFBLOCKF_SHADE));
    uint8_t* f = AddDxfFacet(3);
    ASSERT_NE(f, nullptr);
    const double corners[3][3] = {{0, 0, 0}, {1e-310, 0, 1}, {0, 1, 0}};
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 3; ++a)
            fwbytes::Store<double>(f, kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X + 8 * a, corners[v][a]);
    gDxfLightPosition[0] = int16_t(kDxfShapeUnits);
    const int32_t built = BuildDxfShapes(b);
    gDxfLightPosition[0] = 0;
    ASSERT_EQ(built, 0);
    ASSERT_EQ(LoadI32(b, DXFBLOCK_BUILT_FACETS), 1);
    const auto* pairs = PtrAs<uint8_t>(LoadU32(b, DXFBLOCK_PAIRS));
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(LoadI16(pairs, DXFPAIR_INTENSITY), 0);
}

// Curves come in as straight pieces, a whole turn cut into the options' arc
// iterations: with 8, a circle of radius 1 is a facet of 8 corners on the
// circle; a quarter arc two line pieces through the point at 45 degrees; an
// open polyline whose side bulges by 1 (a half circle) four. A drawing of
// curves alone imports.
TEST(DxfImport, ArcsAndCirclesBecomeStraightPieces) {
    Engine e;
    gDxfArcSteps = 8;
    DxfWriter w;
    w.Section("ENTITIES").Circle({0, 0, 0}, 1).Arc({4, 0, 0}, 1, 0, 90).LwPolyline({{8, 0, 1}, {10, 0, 0}}, false);
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0) << HeadlessAlerts().size();
    Shape s = ReadShape(0);
    ASSERT_EQ(s.facets.size(), 1u + 2u + 4u);
    // The drawing spans x -1 to 10, y -1 to 1 (the half circle dips to y -1 under (9, 0)).
    auto drawing = [&](const std::array<int16_t, 3>& p) {
        return std::array<double, 2>{-1 + p[0] * 11.0 / 16384, -1 + p[1] * 2.0 / 16384};
    };
    constexpr double kUnit = 11.0 / 16384 * 2;  // two shape units' rounding
    EXPECT_EQ(s.facets[0].size(), 8u);
    for (const auto& [from, to] : Sides(s, 0)) {
        const auto p = drawing(from);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, kUnit);
    }
    std::set<std::array<long, 2>> arcPoints;
    for (size_t f = 1; f < 3; ++f)
        for (const auto& [from, to] : Sides(s, f)) {
            const auto p = drawing(from);
            arcPoints.insert({std::lround(p[0] * 100), std::lround(p[1] * 100)});
        }
    EXPECT_EQ(arcPoints, (std::set<std::array<long, 2>>{{500, 0}, {471, 71}, {400, 100}}));
    for (size_t f = 3; f < 7; ++f) {
        EXPECT_EQ(s.facets[f].size(), 2u);
        for (const auto& [from, to] : Sides(s, f)) {
            const auto p = drawing(from);
            EXPECT_NEAR(std::hypot(p[0] - 9, p[1]), 1.0, kUnit);
            EXPECT_LE(p[1], kUnit) << "a bulge of +1 from (8, 0) to (10, 0) turns counter-clockwise, below the chord";
        }
    }
}

// Layout blocks and blocks nothing inserts are neither offered nor built, and
// a face without area adds nothing; the one inserted block and the drawing's
// own face come in.
TEST(DxfImport, OnlyWhatTheDrawingShowsIsBuilt) {
    Engine e;
    DxfWriter w;
    w.Section("BLOCKS").Block("*Model_Space", {0, 0, 0}).EndBlock().Block("*Paper_Space", {0, 0, 0}).EndBlock();
    w.Block("SPARE", {0, 0, 0});
    DxfUnitCube(w);
    w.EndBlock().Block("BOX", {0, 0, 0});
    DxfUnitCube(w);
    w.EndBlock().EndSection().Section("ENTITIES").Insert("BOX", {5, 0, 0}, {1, 1, 1}, 0);
    w.Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}).Face({0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 0, 1});
    ASSERT_EQ(RunDxfConverter(e.Write(w.EndSection().End()).c_str()), 0);
    EXPECT_EQ(gDxfBlockCount, 2);
    ASSERT_EQ(gDxfShapeCount, 2);
    EXPECT_STREQ(DxfShapeName(0), "BOX:SubOb000");
    EXPECT_STREQ(DxfShapeName(1), "*MODEL:SubOb001");
    EXPECT_EQ(ReadShape(1).facets.size(), 1u) << "the face whose corners lie on one line adds nothing";
}

// A damaged drawing or one the user stops leaves the world byte for byte as it was.
TEST(DxfImport, FailedOrStoppedImportLeavesTheWorld) {
    struct Case {
        const char* what;
        std::string drawing;
        bool stop;
    };
    DxfWriter bad;
    bad.Section("ENTITIES").Polyface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 9}}).EndSection();
    DxfWriter good;
    good.Section("BLOCKS").Block("B", {0, 0, 0}).Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}).EndBlock();
    good.EndSection().Section("ENTITIES").Insert("B", {5, 0, 0}, {1, 1, 1}, 0).Insert("B", {9, 0, 0}, {1, 1, 1}, 0);
    good.EndSection();
    std::string goodText = good.End();
    const Case cases[] = {
        {"mesh face naming a missing vertex", bad.End(), false},
        {"truncated drawing", goodText.substr(0, goodText.size() / 2), false},
        {"not a drawing", "\x01\x02garbage", false},
        {"stopped and abandoned", goodText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        Bytes before = WorldBytes();
        static bool stop;
        stop = c.stop;
        if (c.stop) {
            // A stop request arrives while the first insert is expanded; the answer is Abort.
            gApiVectors[APICELL_DXF_INSERT_CALLBACK] = reinterpret_cast<void*>(+[](uint8_t*, uint8_t*) {
                if (stop) gDxfStopRequested = 1;
            });
            gDxfProgressMode = 2;
            HeadlessQueueAlertAnswer(RESULT_CANCEL);
        }
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(e.Write(c.drawing).c_str()), -1);
        FinishDxfConversion();
        gApiVectors[APICELL_DXF_INSERT_CALLBACK] = nullptr;
        EXPECT_EQ(WorldBytes(), before);
        EXPECT_EQ(gDxfObjects, nullptr);
        EXPECT_EQ(gDxfShapes, nullptr);
        EXPECT_EQ(gDxfBlocks, nullptr);
        ASSERT_FALSE(HeadlessAlerts().empty());
        const std::string& text = HeadlessAlerts().back().text;
        if (c.stop)
            EXPECT_NE(text.find("Data Conversion Interrupted"), std::string::npos);
        else
            EXPECT_NE(text.find("An error has occured during the conversion."), std::string::npos) << text;
    }
}

// The host's facet service, counting the facets the converter hands it.
FWAPI_DxfAddFacet gHostAddFacet;
int32_t gFacetsHanded;
uint8_t* CountedAddFacet(int32_t n) {
    ++gFacetsHanded;
    return gHostAddFacet(n);
}

// What no stored shape can hold is refused with its own cause, with the
// direction check and the ordering on: a block of more points than its point
// list numbers (16,300 separate unit squares, 65,200 points, as a drawing
// and handed to the host as one facet list), and one part of more than 2048
// edges (a flat grid of 50 x 50 squares, row by row: 151 edges in the first
// row and 101 in each further one pass 2048 in the twentieth row, when the
// points, 102 and then 51 a row, are about 1000).
TEST(DxfImport, LimitsAreRefusedWithTheirCause) {
    {
        // The same through the converter, as a drawing: refused before any
        // of its facets is handed to the host.
        SCOPED_TRACE("drawing of 65,200 points");
        Engine e;
        DxfWriter w;
        w.Section("ENTITIES");
        for (int k = 0; k < 16300; ++k) {
            const double x = 2.0 * (k % 128), y = 2.0 * (k / 128);
            w.Face({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0});
        }
        const std::string path = e.Write(w.EndSection().End());
        gHostAddFacet = reinterpret_cast<FWAPI_DxfAddFacet>(gApiVectors[APICELL_DXF_ADD_FACET]);
        gApiVectors[APICELL_DXF_ADD_FACET] = reinterpret_cast<void*>(&CountedAddFacet);
        gFacetsHanded = 0;
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(path.c_str()), -1);
        gApiVectors[APICELL_DXF_ADD_FACET] = reinterpret_cast<void*>(gHostAddFacet);
        EXPECT_EQ(gFacetsHanded, 0);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("A block of the drawing has more than 65000 points"), std::string::npos)
            << HeadlessAlerts()[0].text;
    }
    {
        SCOPED_TRACE("block of 65,200 points");
        Engine e;
        ResetDxfState();
        gDxfOptions = DXFBLOCKF_CHECK_FACETS | DXFBLOCKF_ORDER_FACETS;
        uint8_t* block = AddDxfBlock();
        ASSERT_NE(AddDxfFacet(4), nullptr);
        constexpr int32_t kSquares = 16300, kRecord = 4 * kDxfVertexSize + kDxfFacetHead;
        gDxfFacets = static_cast<uint8_t*>(DxfRealloc(gDxfFacets, kSquares * kRecord));
        ASSERT_NE(gDxfFacets, nullptr);
        std::memset(gDxfFacets, 0, size_t(kSquares) * kRecord);
        const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int32_t k = 0; k < kSquares; ++k) {
            uint8_t* rec = gDxfFacets + k * kRecord;
            StoreU8(rec, DXFFACET_COUNT, 4);
            for (int v = 0; v < 4; ++v) {
                uint8_t* vx = rec + kDxfFacetHead + v * kDxfVertexSize;
                fwbytes::Store<double>(vx, DXFVERTEX_X, 2.0 * (k % 128) + corner[v][0]);
                fwbytes::Store<double>(vx, DXFVERTEX_X + 8, 2.0 * (k / 128) + corner[v][1]);
            }
        }
        gDxfFacetBytes = kSquares * kRecord;
        gDxfFacetCount = kSquares;
        HeadlessClearAlerts();
        EXPECT_EQ(BuildDxfShapes(block), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("A block of the drawing has more than 65000 points"), std::string::npos)
            << HeadlessAlerts()[0].text;
    }
    {
        SCOPED_TRACE("part of 5100 edges");
        DxfWriter grid;
        grid.Layers({{"0", 7}}).Section("ENTITIES");
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                grid.Face({x + 0.0, y + 0.0, 0}, {x + 1.0, y + 0.0, 0}, {x + 1.0, y + 1.0, 0}, {x + 0.0, y + 1.0, 0});
        Engine e;
        gDxfOptions = DXFBLOCKF_CHECK_FACETS | DXFBLOCKF_ORDER_FACETS;
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(e.Write(grid.EndSection().End()).c_str()), -1);
        ASSERT_FALSE(HeadlessAlerts().empty());
        EXPECT_NE(HeadlessAlerts().back().text.find("A part of the drawing has more than 2048 edges."), std::string::npos)
            << HeadlessAlerts().back().text;
    }
}

// Ordering with many facets on two planes given in turn (a floor square, a
// wall square, ...): the floor's facets come first in their order as one
// chain, then the wall's, none turned (each plane's squares are wound
// alike); each chain's members after its first carry 0x40.
TEST(DxfImport, OrderingChainsEachPlaneInTheDrawingsOrder) {
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    constexpr int kSquares = 40;
    for (int k = 0; k < kSquares; ++k) {
        const double x = k;
        w.Face({x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0});  // floor, z = 0
        w.Face({x, 0, 0}, {x, 0, 1}, {x + 1, 0, 1}, {x + 1, 0, 0});  // wall, y = 0
    }
    const std::string drawing = w.EndSection().End();
    Shape plain, ordered;
    {
        Engine e;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        plain = ReadShape(0);
    }
    {
        Engine e;
        gDxfOptions = DXFBLOCKF_ORDER_FACETS;
        ASSERT_EQ(RunDxfConverter(e.Write(drawing).c_str()), 0);
        ordered = ReadShape(0);
    }
    ASSERT_EQ(plain.facets.size(), size_t(2 * kSquares));
    ASSERT_EQ(ordered.facets.size(), size_t(2 * kSquares));
    for (size_t k = 0; k < size_t(kSquares); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Sides(ordered, k), Sides(plain, 2 * k));
        EXPECT_EQ(Sides(ordered, size_t(kSquares) + k), Sides(plain, 2 * k + 1));
        EXPECT_EQ(ordered.facetFlags[k], k == 0 ? 0 : 0x40);
        EXPECT_EQ(ordered.facetFlags[size_t(kSquares) + k], k == 0 ? 0 : 0x40);
    }
}

// ---- host services on their own -------------------------------------------------------------------

TEST(DxfHost, FormatterAndStatusText) {
    Engine e;
    FormatDxfText("%5.2f|%.2f|%d|%s|%%|%q", 3.14159, 7, "ab");
    EXPECT_STREQ(gDxfText, " 3.14|.2f|7|ab|%|q");
    ShowDxfStatus("ten chars!");
    EXPECT_EQ(std::string(gDxfText), "ten chars!" + std::string(22, ' '));
    std::string longText(400, 'x');
    FormatDxfText("%s", longText.c_str());
    EXPECT_EQ(std::strlen(gDxfText), 255u);
}

TEST(DxfHost, AllocationTableAndRecordLists) {
    Engine e;
    ResetDxfState();
    for (int i = 0; i < kDxfAllocSlots; ++i) ASSERT_NE(DxfAlloc(1, 8), nullptr);
    EXPECT_EQ(DxfAlloc(1, 8), reinterpret_cast<void*>(intptr_t(-1)));
    EXPECT_EQ(DxfAlloc(-1, 8), nullptr);
    int untracked;
    EXPECT_EQ(DxfRealloc(&untracked, 16), nullptr);
    DxfFreeAll();

    // Deleting a block removes exactly the inserts of it; the others still name theirs.
    ResetDxfState();
    for (const char* n : {"A", "B", "C"}) std::strcpy(reinterpret_cast<char*>(AddDxfBlock()), n);
    auto insert = [](const char* into, int32_t target) { StoreI32(AddDxfInsert(into), DXFINSERT_BLOCK, target); };
    insert("A", 2);
    insert("A", 3);
    insert("C", 2);
    insert("C", 1);
    ASSERT_NE(DeleteDxfBlock("B"), nullptr);
    EXPECT_EQ(gDxfBlockCount, 2);
    uint8_t* a = FindDxfBlock("A");
    uint8_t* c = FindDxfBlock("C");
    ASSERT_EQ(LoadI16(a, DXFBLOCK_INSERT_COUNT), 1);
    EXPECT_EQ(LoadI32(DxfInsertArray(a), DXFINSERT_BLOCK), 2);  // C, now second
    ASSERT_EQ(LoadI16(c, DXFBLOCK_INSERT_COUNT), 1);
    EXPECT_EQ(LoadI32(DxfInsertArray(c), DXFINSERT_BLOCK), 1);  // A
    EXPECT_EQ(FindDxfBlock("a"), nullptr);                       // names are case-sensitive
    EXPECT_EQ(RemoveDxfInsert("A", 5), DxfInsertArray(a));
    EXPECT_EQ(LoadI16(a, DXFBLOCK_INSERT_COUNT), 1);

    AddDxfLayer();
    AddDxfLayer();
    EXPECT_EQ(RemoveDxfLayer(3), 3);
    EXPECT_EQ(RemoveDxfLayer(1), 1);
    EXPECT_EQ(RemoveDxfFacet(0), 0);
    AddDxfFacet(3);
    AddDxfFacet(4);
    EXPECT_EQ(RemoveDxfFacet(0), 1);
    EXPECT_EQ(LoadU8(gDxfFacets, 0), 4);
    EXPECT_EQ(gDxfFacetBytes, 4 * kDxfVertexSize + kDxfFacetHead);
}

// Counts, indices and records the converter hands over are checked: a bad one
// is a conversion error that abandons everything.
TEST(DxfHost, HostileRecordsAbandonTheConversion) {
    auto square = [](uint8_t* rec) {
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int v = 0; v < 4; ++v) {
            fwbytes::Store<double>(rec, kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X, xy[v][0]);
            fwbytes::Store<double>(rec, kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X + 8, xy[v][1]);
        }
    };
    struct Case {
        const char* what;
        bool (*run)(void (*square)(uint8_t*));
    } cases[] = {
        {"facet of 300 corners", [](auto) { return AddDxfFacet(300) == nullptr; }},
        {"facet count byte raised past the list",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             uint8_t* f = AddDxfFacet(4);
             sq(f);
             StoreU8(f, DXFFACET_COUNT, 200);
             return BuildDxfShapes(b) == -1;
         }},
        {"coordinate not a number",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             uint8_t* f = AddDxfFacet(4);
             sq(f);
             fwbytes::Store<double>(f, kDxfFacetHead + DXFVERTEX_X, std::nan(""));
             return BuildDxfShapes(b) == -1;
         }},
        {"facet colour out of range",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             uint8_t* f = AddDxfFacet(4);
             sq(f);
             StoreI32(f, DXFFACET_COLOUR, 999);
             return BuildDxfShapes(b) == -1;
         }},
        {"block record not in the table",
         [](auto) {
             uint8_t* b = AddDxfBlock();
             AddDxfFacet(2);
             return BuildDxfShapes(b + 1) == -1;
         }},
        {"insert naming block 7 of 1",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             sq(AddDxfFacet(4));
             StoreI32(AddDxfInsert("NULL"), DXFINSERT_BLOCK, 7);
             if (BuildDxfShapes(b) != 0) return false;
             return ExpandDxfBlockInsert(FindDxfBlock("NULL"), 0, 0, nullptr) == nullptr;
         }},
        {"insert count raised past its array",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             sq(AddDxfFacet(4));
             AddDxfInsert("NULL");
             StoreI16(b, DXFBLOCK_INSERT_COUNT, 500);
             return BuildDxfShapes(b) == -1;
         }},
        {"parent offset not an object",
         [](auto sq) {
             uint8_t* b = AddDxfBlock();
             sq(AddDxfFacet(4));
             if (BuildDxfShapes(b) != 0) return false;
             return ExpandDxfBlockInsert(FindDxfBlock("NULL"), 12, 0, nullptr) == nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ResetDxfState();
        HeadlessClearAlerts();
        EXPECT_TRUE(c.run(square));
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find("DXF Error"), std::string::npos);
        EXPECT_EQ(gDxfState, DXFSTATE_ABANDON);
        EXPECT_EQ(gDxfBlocks, nullptr);
        EXPECT_EQ(gDxfFacets, nullptr);
        EXPECT_EQ(AskDxfInterrupted(), DXFSTATE_ABANDON);
    }
}

TEST(DxfHost, GreyMatchesTheGreyRamp) {
    Engine e;
    gDxfPalette = gPaletteBlock;
    int32_t c = NearestPaletteColour(128, 128, 128, 0);
    EXPECT_GE(c, 16);
    EXPECT_LE(c, 47);
}

TEST(DxfHost, StopInModeOneAbandonsWithoutAsking) {
    Engine e;
    ResetDxfState();
    HeadlessClearAlerts();
    gDxfProgressMode = 1;
    gDxfStopRequested = 1;
    EXPECT_EQ(AskDxfInterrupted(), DXFSTATE_ABANDON);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(AskDxfInterrupted(), DXFSTATE_ABANDON);  // stays until the next reset
    ResetDxfState();
    gDxfProgressMode = 2;
    gDxfStopRequested = 1;
    HeadlessQueueAlertAnswer(RESULT_OK);  // Retry
    EXPECT_EQ(AskDxfInterrupted(), DXFSTATE_RUNNING);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
}

}  // namespace

namespace {

// A drawing as pairs of group code and value.
using Groups = std::vector<std::pair<int32_t, std::string>>;

std::string AsciiDxf(const Groups& groups) {
    std::string out;
    for (const auto& [code, text] : groups) out += std::to_string(code) + "\n" + text + "\n";
    return out;
}

}  // namespace

// Layer colours come from binary drawings as from text ones: a drawing of the
// later form (subclass markers, a plot flag of one byte, line weights)
// written with one-byte and with two-byte group codes gives the layers and
// the by-layer colours of its text form, red on RED and blue on BLUE.
TEST(DxfImport, BinaryDrawingsGiveTheLayersColours) {
    Groups g = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {5, "2"}, {100, "AcDbSymbolTable"}, {70, "3"}};
    const std::pair<const char*, int> layers[] = {{"0", 7}, {"RED", 1}, {"BLUE", 5}};
    for (auto [name, colour] : layers)
        g.insert(g.end(), {{0, "LAYER"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, name},
                           {70, "0"}, {62, std::to_string(colour)}, {6, "Continuous"}, {290, "1"}, {370, "-3"}, {390, "F"}});
    g.insert(g.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    for (auto [layer, x] : {std::pair<const char*, int>{"RED", 0}, {"BLUE", 20}}) {
        g.insert(g.end(), {{0, "3DFACE"}, {100, "AcDbEntity"}, {8, layer}, {100, "AcDbFace"}});
        const int corners[4][2] = {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}};
        for (int k = 0; k < 4; ++k)
            g.insert(g.end(), {{10 + k, std::to_string(corners[k][0])}, {20 + k, std::to_string(corners[k][1])}, {30 + k, "0"}});
    }
    g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});

    // The facet colours of a conversion; its layers' colours and their RGB.
    auto convert = [&](const std::string& file, std::vector<int32_t>* layerColours,
                       std::vector<std::array<int, 3>>* rgb = nullptr) {
        Engine e;
        EXPECT_EQ(RunDxfConverter(e.Write(file).c_str()), 0);
        for (int32_t l = 0; l < 3; ++l) layerColours->push_back(LoadI32(gDxfLayers, l * kDxfLayerSize + DXFLAYER_COLOUR));
        if (rgb)
            for (int32_t c : *layerColours) rgb->push_back(ColourRgb(c));
        std::vector<std::vector<uint8_t>> colours;
        for (const Object& o : ReadObjects())
            for (const auto& r : o.records) colours.push_back(r.second);
        return colours;
    };
    std::vector<int32_t> textLayers;
    std::vector<std::array<int, 3>> rgb;
    const auto textColours = convert(AsciiDxf(g), &textLayers, &rgb);
    // One object of one shape: its colour record holds the two facets' colours.
    ASSERT_EQ(textColours.size(), 1u);
    ASSERT_GE(textColours[0].size(), 2u);
    EXPECT_EQ(textColours[0][0], uint8_t(textLayers[1]));
    EXPECT_EQ(textColours[0][1], uint8_t(textLayers[2]));
    const auto red = rgb[1], blue = rgb[2];
    EXPECT_GT(red[0], red[2] + 80);
    EXPECT_GT(blue[2], blue[0] + 80);
    for (bool twoByteCodes : {false, true}) {
        SCOPED_TRACE(twoByteCodes ? "two-byte group codes" : "one-byte group codes");
        std::vector<int32_t> binaryLayers;
        EXPECT_EQ(convert(DxfBinary(AsciiDxf(g), twoByteCodes), &binaryLayers), textColours);
        EXPECT_EQ(binaryLayers, textLayers);
    }
}

namespace {

// A drawing of release 2000 as its writers make it: a CLASSES section (with
// 32-bit counts and 16-bit flags), handles, owners, subclass markers, a plot
// flag of one byte and line weights; layers 0, RED, GREEN and BLUE, and a
// square face on each coloured layer.
std::string Release2000Drawing(const std::vector<std::pair<int32_t, std::string>>& extra = {}) {
    DxfWriter w;
    w.Section("HEADER").Pair(9, "$ACADVER").Pair(1, "AC1015").EndSection();
    w.Section("CLASSES").Pair(0, "CLASS").Pair(1, "ACDBDICTIONARYWDFLT").Pair(2, "AcDbDictionaryWithDefault");
    w.Pair(3, "ObjectDBX Classes").Int(90, 0).Int(91, 0).Int(280, 0).Int(281, 0).EndSection();
    w.Section("TABLES").Pair(0, "TABLE").Pair(2, "LAYER").Pair(5, "2").Pair(330, "0").Pair(100, "AcDbSymbolTable");
    w.Int(70, 4);
    int handle = 0x20;
    for (const auto& [name, colour] : std::vector<std::pair<std::string, int>>{{"0", 7}, {"RED", 1}, {"GREEN", 3}, {"BLUE", 5}}) {
        char h[8];
        std::snprintf(h, sizeof h, "%X", handle++);
        w.Pair(0, "LAYER").Pair(5, h).Pair(330, "2").Pair(100, "AcDbSymbolTableRecord").Pair(100, "AcDbLayerTableRecord");
        w.Pair(2, name).Int(70, 0).Int(62, colour).Pair(6, "Continuous").Int(290, 1).Int(370, -3).Pair(390, "F");
    }
    w.Pair(0, "ENDTAB").EndSection().Section("ENTITIES");
    double x = 0;
    for (const char* layer : {"RED", "GREEN", "BLUE"}) {
        char h[8];
        std::snprintf(h, sizeof h, "%X", handle++);
        w.Pair(0, "3DFACE").Pair(5, h).Pair(330, "1F").Pair(100, "AcDbEntity").Pair(8, layer).Pair(100, "AcDbFace");
        for (const auto& [code, value] : extra) w.Pair(code, value);
        w.Point(10, {x, 0, 0}).Point(11, {x + 1, 0, 0}).Point(12, {x + 1, 1, 0}).Point(13, {x, 1, 0});
        x += 2;
    }
    return w.EndSection().End();
}

}  // namespace

// A binary drawing of release 2000 gives the layer colours and the facet
// colours of its text form (the library alone read RED, GREEN and BLUE as
// colour 7), with two-byte group codes as its writers use and with one-byte
// ones; a damaged one is refused naming what could not be read, and the
// world stays as it was.
TEST(DxfImport, BinaryDrawingOfRelease2000KeepsItsLayerColours) {
    const std::string text = Release2000Drawing();
    // The facet colours of a conversion, its layers' colours and their RGB.
    auto convert = [](const std::string& file, std::vector<int32_t>& layers, std::vector<std::array<int, 3>>* rgb = nullptr) {
        Engine e;
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(e.Write(file).c_str()), 0) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
        for (int32_t l = 0; l < gDxfLayerCount; ++l) layers.push_back(LoadI32(gDxfLayers, l * kDxfLayerSize + DXFLAYER_COLOUR));
        if (rgb)
            for (int32_t c : layers) rgb->push_back(ColourRgb(c));
        std::vector<std::vector<uint8_t>> colours;
        for (const Object& o : ReadObjects())
            for (const auto& r : o.records) colours.push_back(r.second);
        return colours;
    };
    std::vector<int32_t> textLayers;
    std::vector<std::array<int, 3>> rgb;
    const auto textColours = convert(text, textLayers, &rgb);
    ASSERT_EQ(textLayers.size(), 4u);
    // Each coloured layer's palette colour leans to its own channel.
    for (size_t channel = 0; channel < 3; ++channel)
        for (size_t other = 0; other < 3; ++other)
            if (other != channel) EXPECT_GT(rgb[1 + channel][channel], rgb[1 + channel][other] + 30) << channel;
    ASSERT_EQ(textColours.size(), 1u);
    EXPECT_EQ(textColours[0], (std::vector<uint8_t>{uint8_t(textLayers[1]), uint8_t(textLayers[2]), uint8_t(textLayers[3])}));
    for (bool twoByteCodes : {true, false}) {
        SCOPED_TRACE(twoByteCodes ? "two-byte group codes" : "one-byte group codes");
        std::vector<int32_t> binaryLayers;
        EXPECT_EQ(convert(DxfBinary(text, twoByteCodes), binaryLayers), textColours);
        EXPECT_EQ(binaryLayers, textLayers);
    }

    // The drawing ends with ENDSEC (2 + 7 bytes) and EOF (2 + 4): 20 bytes
    // fewer cut the last double, the fourth corner's z (code 33), short.
    const std::string binary = DxfBinary(text, true);
    const size_t groups = size_t(std::count(text.begin(), text.end(), '\n')) / 2;
    const std::string cut = "The binary drawing is cut short in group " + std::to_string(groups - 2) + " (code 33)";
    struct Case {
        const char* name;
        std::string file;
        std::string why;
    } cases[] = {
        {"cut short", binary.substr(0, binary.size() - 20), cut},
        {"no end", binary.substr(0, binary.size() - 6), "The binary drawing ends without its end-of-file group"},
        {"a code without a form", DxfBinary(Release2000Drawing({{1234, "7"}}), true), "(code 1234), a code that has no value form"},
        {"a number that is not finite", DxfBinary(Release2000Drawing({{40, "nan"}}), true), "a number that is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        const Bytes before = WorldBytes();
        HeadlessClearAlerts();
        EXPECT_EQ(RunDxfConverter(e.Write(c.file).c_str()), -1);
        FinishDxfConversion();
        EXPECT_EQ(WorldBytes(), before);
        ASSERT_FALSE(HeadlessAlerts().empty());
        EXPECT_NE(HeadlessAlerts().back().text.find(c.why), std::string::npos) << HeadlessAlerts().back().text;
    }
}
