// Importing a VRML 2.0 scene written here into the world through the VRML
// import library, the clipboard pseudo-file and the paste of its objects:
// shapes, objects, places, turns and colours worked out by hand; damaged
// scenes change neither the world, nor its shapes, nor the clipboard.
//
// Axes and units: the scene's (x, y, z) is the world's (x, y, -z); a metre is
// 1000 world units. The default palette's colour c (16 and up) is matched by
// its own RGB (its four shades are c itself): pure red is nearest to colour
// 168 (0xb53e12: 3*74^2 + 6*62^2 + 18^2 = 39816, the least), pure blue to
// colour 143 (0x002854: 6*40^2 + 171^2 = 38841).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_object_paste.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "shell/core/vrml_import.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRed = 168, kBlue = 143;
constexpr int16_t kQuarterTurnBack = -16384;  // 270 degrees as the world stores it

// A red unit cube of six faces (DEF BOX) at (1, 0, -2); the same cube again
// (USE BOX) stretched to 2 along its x, turned a quarter about y and moved
// to (3, 0, 0); a blue Box primitive of size 1 at (0, 0, 5).
const char* kScene = R"(#VRML V2.0 utf8
Transform {
  translation 1 0 -2
  children [
    DEF BOX Shape {
      appearance Appearance { material Material { diffuseColor 1 0 0 } }
      geometry IndexedFaceSet {
        coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }
        coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 3 7 6 2 -1, 0 4 7 3 -1, 1 2 6 5 -1 ]
      }
    }
  ]
}
Transform {
  translation 3 0 0
  rotation 0 1 0 1.5707963267948966
  children [ Transform { scale 2 1 1 children [ USE BOX ] } ]
}
Transform {
  translation 0 0 5
  children [ Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } geometry Box { size 1 1 1 } } ]
}
)";

struct VrmlImport : ::testing::Test {
    ShippedHome home;
    TempDir work;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        HeadlessClearAlerts();
        ASSERT_EQ(EnterWorldEditor(), 0);
        // Something in the clipboard already.
        Bytes chunk(kChunkHeaderSize + 10, 0x5A);
        ASSERT_GE(ClipboardPutChunk(chunk.data(), int32_t(chunk.size()), "ZZZZ"), 0);
    }
    void TearDown() override { RunExitRoutines(); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = work.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static Bytes WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Bytes ShapeBytes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }
    static Bytes ClipboardBytes() { return {gClipboardData, gClipboardData + gClipboardSize}; }
};

std::vector<const uint8_t*> Children(const uint8_t* h) {
    std::vector<const uint8_t*> out;
    for (const uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c && out.size() < 100; c = FollowObjectLink(c, OBJ_SIBLING))
        out.push_back(c);
    return out;
}

std::string ShapeName(int s) {
    uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(s), NAME_KIND_SHAPE);
    return rec ? std::string(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName)) : "";
}

// The stored points of a shape, and the colours of its facets.
std::set<std::tuple<int, int, int>> Points(int s) {
    std::set<std::tuple<int, int, int>> out;
    const uint8_t* sec = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_POINTS);
    if (!sec) return out;
    const int n = LoadU16(sec, kPointsCount);
    for (int k = 0; k < n; ++k) {
        const uint8_t* p = sec + kPointsFirst + k * T_SHAPEPOINT::kStaticSize;
        out.insert({LoadI16(p, 2), LoadI16(p, 4), LoadI16(p, 6)});
    }
    return out;
}
std::set<int> FacetColours(int s) {
    std::set<int> out;
    const uint8_t* facets = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_FACETS);
    const uint8_t* colours = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_COLOURS);
    if (!facets || !colours) return out;
    for (int k = 0; k < LoadU16(facets, kSectionCount); ++k) out.insert(colours[T_SHAPESECTION::kData + k]);
    return out;
}

std::array<int32_t, 3> Triple(const uint8_t* h, int field) {
    return {LoadI32(h, size_t(field)), LoadI32(h, size_t(field + 4)), LoadI32(h, size_t(field + 8))};
}

TEST_F(VrmlImport, BoxesComeInWithTheirPlacesTurnsAndColours) {
    IndexShapeBlock();
    const int firstShape = CountIndexedShapes() - 1;
    const size_t topBefore = Children(GetObjectHeader(0)).size();

    ASSERT_TRUE(ImportVrmlFile(Write("BOXES.WRL", kScene))) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    EXPECT_TRUE(HeadlessAlerts().empty());

    // Two shapes: the cube named by its DEF, used twice, and the Box; each a
    // box of 8 corner points at 0 or 16384 on every axis.
    IndexShapeBlock();
    ASSERT_EQ(CountIndexedShapes() - 1, firstShape + 2);
    EXPECT_EQ(ShapeName(firstShape).substr(0, 3), "BOX");
    std::set<std::tuple<int, int, int>> corners;
    for (int x : {0, 16384})
        for (int y : {0, 16384})
            for (int z : {0, 16384}) corners.insert({x, y, z});
    for (int s : {firstShape, firstShape + 1}) EXPECT_EQ(Points(s), corners) << "shape " << s;
    EXPECT_EQ(FacetColours(firstShape), std::set<int>{kRed});
    EXPECT_EQ(FacetColours(firstShape + 1), std::set<int>{kBlue});

    // One new object under the root holding the three placed boxes.
    const std::vector<const uint8_t*> top = Children(GetObjectHeader(0));
    ASSERT_EQ(top.size(), topBefore + 1);
    const std::vector<const uint8_t*> boxes = Children(top.back());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(LoadI16(boxes[0], OBJ_SHAPE), firstShape);
    EXPECT_EQ(LoadI16(boxes[1], OBJ_SHAPE), firstShape);
    EXPECT_EQ(LoadI16(boxes[2], OBJ_SHAPE), firstShape + 1);
    // Sizes: the cube 1 m, the stretched cube 2 m along its own x, the Box 1 m.
    EXPECT_EQ(Triple(boxes[0], OBJ_SIZE), (std::array<int32_t, 3>{1000, 1000, 1000}));
    EXPECT_EQ(Triple(boxes[1], OBJ_SIZE), (std::array<int32_t, 3>{2000, 1000, 1000}));
    EXPECT_EQ(Triple(boxes[2], OBJ_SIZE), (std::array<int32_t, 3>{1000, 1000, 1000}));
    // Places (the low corner before any turn), relative to the first cube
    // (the paste moves the whole group): the cube spans world z 1000..2000
    // from (1000, 0, 1000); the stretched one (3000, 0, -1000), turned about
    // (3000, 0, 0); the Box centred on (0, 0, -5000): low corner (-500, -500, -5500).
    const auto a = Triple(boxes[0], OBJ_POSITION), b = Triple(boxes[1], OBJ_POSITION), c = Triple(boxes[2], OBJ_POSITION);
    EXPECT_EQ((std::array<int32_t, 3>{b[0] - a[0], b[1] - a[1], b[2] - a[2]}), (std::array<int32_t, 3>{2000, 0, -2000}));
    EXPECT_EQ((std::array<int32_t, 3>{c[0] - a[0], c[1] - a[1], c[2] - a[2]}), (std::array<int32_t, 3>{-1500, -500, -6500}));
    // Only the second cube turns: a quarter about y, scene x going to world +z.
    EXPECT_EQ(GetObjectAttr(LoadI16(boxes[0], OBJ_NUMBER), ATTR_ROTATIONS), nullptr);
    const uint8_t* turn = GetObjectAttr(LoadI16(boxes[1], OBJ_NUMBER), ATTR_ROTATIONS);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(LoadI16(turn, ROT_ANGLES), 0);
    EXPECT_EQ(LoadI16(turn, ROT_ANGLES + 2), kQuarterTurnBack);
    EXPECT_EQ(LoadI16(turn, ROT_ANGLES + 4), 0);
    EXPECT_EQ((std::array<int32_t, 3>{LoadI32(turn, ROT_PIVOT), LoadI32(turn, ROT_PIVOT + 4), LoadI32(turn, ROT_PIVOT + 8)}),
              (std::array<int32_t, 3>{0, 0, 1000}));
    EXPECT_EQ(GetObjectAttr(LoadI16(boxes[2], OBJ_NUMBER), ATTR_ROTATIONS), nullptr);

    // The clipboard now holds the converted objects and shapes.
    EXPECT_GT(ClipboardChunkSize("WRLD"), 0);
    EXPECT_GT(ClipboardChunkSize("SHAP"), 0);
    EXPECT_EQ(ClipboardChunkSize("ZZZZ"), 0);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
}

// Which face of the unit cube each facet of shape s is, as {axis, 0 or
// 16384}: the axis on which all its points agree.
std::vector<std::pair<int, int>> FacetPlanes(int s) {
    std::vector<std::pair<int, int>> out;
    const uint8_t* points = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_POINTS);
    const uint8_t* edges = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_EDGES);
    const uint8_t* facets = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_FACETS);
    if (!points || !edges || !facets) return out;
    auto point = [&](int p, int axis) { return LoadI16(points, kPointsFirst + (p - 8) * T_SHAPEPOINT::kStaticSize + 2 + 2 * axis); };
    for (int f = 0, at = kSectionRecords; f < LoadU16(facets, kSectionCount); ++f) {
        const int n = facets[at];
        std::pair<int, int> plane{-1, -1};
        for (int axis = 0; axis < 3 && plane.first < 0; ++axis) {
            std::set<int> values;
            for (int k = 0; k < n; ++k) {
                const int e = LoadU16(facets, at + 4 + 2 * k) & 0x7FFF;
                values.insert(point(LoadU16(edges, kSectionRecords + 4 * e), axis));
            }
            if (values.size() == 1) plane = {axis, *values.begin()};
        }
        out.push_back(plane);
        at += 4 + 2 * n;
    }
    return out;
}

// A cube whose Color node gives its faces red and blue in turn (a colour per
// face by colorIndex) over a red material, and a triangle whose three
// vertices are blue (a colour per vertex) over a red material. The scene's z
// is the world's -z: the scene's face at z 0 is the shape's face at z 16384.
TEST_F(VrmlImport, ColorNodesColourTheFaces) {
    const char* scene = R"(#VRML V2.0 utf8
Shape {
  appearance Appearance { material Material { diffuseColor 1 0 0 } }
  geometry IndexedFaceSet {
    coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }
    coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 3 7 6 2 -1, 0 4 7 3 -1, 1 2 6 5 -1 ]
    color Color { color [ 1 0 0, 0 0 1 ] }
    colorPerVertex FALSE
    colorIndex [ 0 1 0 1 0 1 ]
  }
}
Transform {
  translation 5 0 0
  children [ Shape {
    appearance Appearance { material Material { diffuseColor 1 0 0 } }
    geometry IndexedFaceSet {
      coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }
      coordIndex [ 0 1 2 -1 ]
      color Color { color [ 0 0 1, 0 0 1, 0 0 1 ] }
    }
  } ]
}
)";
    IndexShapeBlock();
    const int firstShape = CountIndexedShapes() - 1;
    ASSERT_TRUE(ImportVrmlFile(Write("COLOURS.WRL", scene))) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    IndexShapeBlock();
    ASSERT_EQ(CountIndexedShapes() - 1, firstShape + 2);
    const std::map<std::pair<int, int>, int> want = {{{2, 16384}, kRed}, {{2, 0}, kBlue}, {{1, 0}, kRed},
                                                     {{1, 16384}, kBlue}, {{0, 0}, kRed}, {{0, 16384}, kBlue}};
    const std::vector<std::pair<int, int>> planes = FacetPlanes(firstShape);
    const uint8_t* colours = FindShapeSection(gShapeRecordIndex[firstShape], SHAPE_SECTION_COLOURS);
    ASSERT_EQ(planes.size(), 6u);
    ASSERT_NE(colours, nullptr);
    std::map<std::pair<int, int>, int> got;
    for (size_t f = 0; f < planes.size(); ++f) got[planes[f]] = colours[T_SHAPESECTION::kData + f];
    EXPECT_EQ(got, want);
    EXPECT_EQ(FacetColours(firstShape + 1), std::set<int>{kBlue});
}

// The stored corners of each facet of shape s.
std::vector<std::set<std::tuple<int, int, int>>> FacetCorners(int s) {
    std::vector<std::set<std::tuple<int, int, int>>> out;
    const uint8_t* points = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_POINTS);
    const uint8_t* edges = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_EDGES);
    const uint8_t* facets = FindShapeSection(gShapeRecordIndex[s], SHAPE_SECTION_FACETS);
    if (!points || !edges || !facets) return out;
    auto point = [&](int p) {
        const uint8_t* at = points + kPointsFirst + (p - 8) * T_SHAPEPOINT::kStaticSize;
        return std::tuple<int, int, int>{LoadI16(at, 2), LoadI16(at, 4), LoadI16(at, 6)};
    };
    for (int f = 0, at = kSectionRecords; f < LoadU16(facets, kSectionCount); ++f) {
        const int n = facets[at];
        std::set<std::tuple<int, int, int>> corners;
        for (int k = 0; k < n; ++k) {
            const int e = LoadU16(facets, at + 4 + 2 * k) & 0x7FFF;
            corners.insert(point(LoadU16(edges, kSectionRecords + 4 * e)));
            corners.insert(point(LoadU16(edges, kSectionRecords + 4 * e + 2)));
        }
        out.push_back(corners);
        at += 4 + 2 * n;
    }
    return out;
}

// One mesh (convex FALSE) of an L of three unit squares, concave at
// (1, 1, 0), and three faces without area: one naming a corner twice, one
// along a line, and a sliver whose third corner lies 0.0001 above the base,
// which on the shape grid (8192 units a metre across the L's 2 m) lands at
// 0.8192, on 0. The L comes in as two convex quadrilaterals cut along
// (0, 0)-(1, 1); the others stay out.
TEST_F(VrmlImport, ConcaveFacesComeInAsConvexFacetsAndFacesWithoutAreaStayOut) {
    const char* scene = R"(#VRML V2.0 utf8
Shape {
  appearance Appearance { material Material { diffuseColor 1 0 0 } }
  geometry IndexedFaceSet {
    convex FALSE
    coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0, 1 0.0001 0, 1 0 0 ] }
    coordIndex [ 0 1 2 3 4 5 -1, 0 1 1 -1, 0 7 1 -1, 0 1 6 -1 ]
  }
}
)";
    IndexShapeBlock();
    const int shape = CountIndexedShapes() - 1;
    ASSERT_TRUE(ImportVrmlFile(Write("ELL.WRL", scene))) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    IndexShapeBlock();
    ASSERT_EQ(CountIndexedShapes() - 1, shape + 1);
    const auto facets = FacetCorners(shape);
    const std::set<std::set<std::tuple<int, int, int>>> got(facets.begin(), facets.end());
    const std::set<std::set<std::tuple<int, int, int>>> want = {
        {{0, 0, 0}, {16384, 0, 0}, {16384, 8192, 0}, {8192, 8192, 0}},
        {{0, 0, 0}, {8192, 8192, 0}, {8192, 16384, 0}, {0, 16384, 0}}};
    EXPECT_EQ(facets.size(), 2u);
    EXPECT_EQ(got, want);
}

// The scene's object spans what the scene shows: the cube (x 1..2, y 0..1,
// z -2..-1), the stretched and turned cube (x 3..4, y 0..1, z -2..0) and
// the Box (x -0.5..0.5, y -0.5..0.5, z 4.5..5.5) lie in x -0.5..4, y
// -0.5..1 and z -2..5.5, so the object is 4500 x 1500 x 7500 with its low
// corner at world (-500, -500, -5500). Its children stand inside it: the
// first cube at (1500, 500, 6500) from that corner (its world z 1000..2000),
// the Box at the corner itself.
TEST_F(VrmlImport, TheScenesObjectHoldsWhatItShows) {
    ASSERT_TRUE(ImportVrmlFile(Write("BOXES.WRL", kScene))) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    const uint8_t* group = Children(GetObjectHeader(0)).back();
    const std::array<int32_t, 3> size = Triple(group, OBJ_SIZE);
    const std::array<int32_t, 3> want = {4500, 1500, 7500};
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(size[size_t(a)], want[size_t(a)], 2) << "axis " << a;
    const std::vector<const uint8_t*> boxes = Children(group);
    ASSERT_EQ(boxes.size(), 3u);
    const std::array<int32_t, 3> cube = Triple(boxes[0], OBJ_POSITION), box = Triple(boxes[2], OBJ_POSITION);
    const std::array<int32_t, 3> cubeWant = {1500, 500, 6500};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(cube[size_t(a)], cubeWant[size_t(a)], 2) << "axis " << a;
        EXPECT_NEAR(box[size_t(a)], 0, 2) << "axis " << a;
    }
}

// The engine memory a VRML import leaves behind once the world is new again:
// the same scene imported over and over leaves the same amount each time
// after the first import has grown the blocks that keep to the largest world
// seen (a leak would add to it with every import).
TEST_F(VrmlImport, RepeatedImportsLeaveTheEngineMemoryAsItWas) {
    std::vector<size_t> held;
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(ImportVrmlFile(Write("BOXES.WRL", kScene)));
        ClearClipboard();
        LeaveWorldEditorMode();
        NewWorld();
        ASSERT_EQ(EnterWorldEditor(), 0);
        held.push_back(ArenaBytesInUse());
    }
    for (size_t k = 2; k < held.size(); ++k) EXPECT_EQ(held[k], held[1]) << "import " << k + 1;
}

// Scenes the reader or the checks refuse: each says why in an alert and leaves
// the world, its shapes and the clipboard byte for byte as they were.
TEST_F(VrmlImport, DamagedScenesChangeNothing) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes(), clipboard = ClipboardBytes();
    const std::string huge = work.path() + "/HUGE.WRL";
    {
        std::ofstream(huge, std::ios::binary) << "#VRML V2.0 utf8\n";
        std::filesystem::resize_file(huge, (64u << 20) + 1);
    }
    // 700 separate triangles: 2100 points in one shape, more than a shape holds.
    std::string manyPoints = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [";
    std::string faces;
    for (int k = 0; k < 700; ++k) {
        manyPoints += std::to_string(k) + " 0 0, " + std::to_string(k) + " 1 0, " + std::to_string(k) + " 0 1, ";
        faces += std::to_string(3 * k) + " " + std::to_string(3 * k + 1) + " " + std::to_string(3 * k + 2) + " -1 ";
    }
    manyPoints += "] } coordIndex [ " + faces + "] } }\n";
    // A flat grid of 50 x 50 squares: its edges pass 2048 before its points do.
    std::string grid = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [";
    std::string squares;
    for (int y = 0; y <= 50; ++y)
        for (int x = 0; x <= 50; ++x) grid += std::to_string(x) + " " + std::to_string(y) + " 0, ";
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const int p = y * 51 + x;
            squares += std::to_string(p) + " " + std::to_string(p + 1) + " " + std::to_string(p + 52) + " " +
                       std::to_string(p + 51) + " -1 ";
        }
    grid += "] } coordIndex [ " + squares + "] } }\n";
    // One face of 300 corners round a circle.
    std::string wide = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [";
    std::string round;
    for (int k = 0; k < 300; ++k) {
        wide += std::to_string(std::cos(k * M_PI / 150)) + " " + std::to_string(std::sin(k * M_PI / 150)) + " 0, ";
        round += std::to_string(k) + " ";
    }
    wide += "] } coordIndex [ " + round + "-1 ] } }\n";
    std::string manyShapes = "#VRML V2.0 utf8\n";
    for (int i = 0; i <= 20000; ++i) manyShapes += "Shape { }\n";
    // More shapes than the drawing tables take blocks, each a box.
    std::string manyBoxes = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 10000; ++i) manyBoxes += "Shape { geometry Box { } }\n";
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"too many shapes", Write("MANY.WRL", manyShapes)},
        {"more shapes than blocks", Write("MANYBOX.WRL", manyBoxes)},
        {"too many points in a shape", Write("POINTS.WRL", manyPoints)},
        {"too many edges in a shape", Write("EDGES.WRL", grid)},
        {"too many corners in a face", Write("ROUND.WRL", wide)},
        {"cut short", Write("CUT.WRL", std::string(kScene).substr(0, 300))},
        {"point out of range", Write("RANGE.WRL", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate "
                                                  "{ point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 7 -1 ] } }\n")},
        {"no shapes", Write("EMPTY.WRL", "#VRML V2.0 utf8\nTransform { translation 1 2 3 }\n")},
        {"not VRML 2.0", Write("OLD.WRL", "#VRML V1.0 ascii\nSeparator { Cube { } }\n")},
        {"not a scene", Write("BIN.WRL", std::string("\x7f\x45LF\x02\x01\x01\0\0\0garbage", 18))},
        {"flattened", Write("FLAT.WRL", "#VRML V2.0 utf8\nTransform { scale 0 1 1 children [ Shape { geometry Box { } } ] }\n")},
        {"too large", huge},
        {"missing", work.path() + "/NONE.WRL"},
        // A node the reader does not know: the message names it.
        {"unknown node", Write("ODD.WRL", "#VRML V2.0 utf8\nShape { geometry Box { } }\nWobbleSurface { }\n")},
        // A prototype from another file, which exists and holds a box: the
        // scene imports only from its own file.
        {"external prototype", (Write("FAR.WRL", "#VRML V2.0 utf8\nPROTO Far [ ] { Shape { geometry Box { } } }\n"),
                                Write("NEAR.WRL", "#VRML V2.0 utf8\nEXTERNPROTO Far [ ] [ \"FAR.WRL\", \"" + work.path() +
                                                      "/FAR.WRL\" ]\nFar { }\n"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessClearAlerts();
        EXPECT_FALSE(ImportVrmlFile(c.path));
        EXPECT_EQ(HeadlessAlerts().size(), 1u);
        if (HeadlessAlerts().empty()) continue;
        EXPECT_EQ(HeadlessAlerts()[0].text.rfind("The VRML file cannot be imported: ", 0), 0u) << HeadlessAlerts()[0].text;
        // The host's reasons end in a full stop of their own; the alert has one.
        EXPECT_EQ(HeadlessAlerts()[0].text.find(".."), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("POINTS.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("more than 2048 points"), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("EDGES.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("more than 2048 edges."), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("ROUND.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("a face has 300 corners, more than the 255 a face may have"),
                      std::string::npos)
                << HeadlessAlerts()[0].text;
        if (c.path.ends_with("ODD.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("WobbleSurface"), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("NEAR.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("EXTERNPROTO"), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("MANY.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("more than 20000 shapes"), std::string::npos) << HeadlessAlerts()[0].text;
        if (c.path.ends_with("MANYBOX.WRL"))
            EXPECT_NE(HeadlessAlerts()[0].text.find("10000 shapes, and the drawing tables take at most 3998"),
                      std::string::npos)
                << HeadlessAlerts()[0].text;
        EXPECT_EQ(WorldBytes(), world);
        EXPECT_EQ(ShapeBytes(), shapes);
        EXPECT_EQ(ClipboardBytes(), clipboard);
    }
}

// The clipboard's objects pasted again after an import, with the first
// imported shape damaged: the paste checks the shapes as opening a world
// does, refuses them with a message and changes neither world nor shapes.
TEST_F(VrmlImport, APasteOfDamagedShapesIsRefused) {
    ASSERT_TRUE(ImportVrmlFile(Write("BOXES.WRL", kScene)));
    auto chunkOf = [](const char* id) {
        Bytes chunk(size_t(ClipboardChunkSize(id)) + kChunkHeaderSize);
        chunk.resize(size_t(ClipboardGetChunk(chunk.data(), int32_t(chunk.size()), id)));
        return chunk;
    };
    const Bytes objects = chunkOf("WRLD"), shapeChunk = chunkOf("SHAP");
    ASSERT_GT(objects.size(), size_t(kChunkHeaderSize));
    ASSERT_GT(shapeChunk.size(), size_t(kChunkHeaderSize));
    // The list starts with shape -1; the cube follows it.
    const int32_t placeholder = ShapeStoredLength(shapeChunk.data() + kChunkHeaderSize, shapeChunk.data() + shapeChunk.size());
    ASSERT_GT(placeholder, 0);
    const size_t cube = size_t(kChunkHeaderSize + placeholder);
    const uint8_t* facets = FindShapeSection(shapeChunk.data() + cube, SHAPE_SECTION_FACETS);
    const uint8_t* edges = FindShapeSection(shapeChunk.data() + cube, SHAPE_SECTION_EDGES);
    ASSERT_TRUE(facets && edges);
    const size_t facetsAt = size_t(facets - shapeChunk.data());
    const size_t firstEdgeRef = facetsAt + kSectionRecords + T_SHAPEFACET::kEdgeRefs;
    ASSERT_EQ(LoadU16(facets, kSectionCount), 6);

    struct Case {
        const char* name;
        size_t at;
        uint16_t value;
    } cases[] = {
        {"a facet names an edge past the shape's edges", firstEdgeRef, uint16_t(LoadU16(edges, kSectionCount))},
        {"more facets than the section holds", facetsAt + kSectionCount, 7},
        {"a facet of more edges than the section holds", facetsAt + kSectionRecords, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = shapeChunk;
        if (c.at == facetsAt + kSectionRecords) damaged[c.at] = uint8_t(c.value);  // the vertex count is a byte
        else StoreU16(damaged.data(), c.at, c.value);
        ClearClipboard();
        ASSERT_GE(ClipboardPutChunk(objects.data(), int32_t(objects.size()), "WRLD"), 0);
        ASSERT_GE(ClipboardPutChunk(damaged.data(), int32_t(damaged.size()), "SHAP"), 0);
        const Bytes world = WorldBytes(), shapes = ShapeBytes();
        HeadlessClearAlerts();
        EXPECT_EQ(PasteClipboardObjects(), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text, "The clipboard's objects are damaged and were not pasted.");
        EXPECT_EQ(WorldBytes(), world);
        EXPECT_EQ(ShapeBytes(), shapes);
    }
    // The same chunks undamaged still paste.
    ClearClipboard();
    ASSERT_GE(ClipboardPutChunk(objects.data(), int32_t(objects.size()), "WRLD"), 0);
    ASSERT_GE(ClipboardPutChunk(shapeChunk.data(), int32_t(shapeChunk.size()), "SHAP"), 0);
    HeadlessClearAlerts();
    EXPECT_EQ(PasteClipboardObjects(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

}  // namespace
