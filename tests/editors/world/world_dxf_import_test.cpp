// Importing a DXF drawing written here into the world: the shapes go after
// the world's last shape with their names, the objects under the root with
// fresh numbers and names; the import is one undo step back to the very
// bytes of the world and shape chunks; a failed import changes neither; a
// saved world reopens with the import in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/world/world_dxf_import.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_subtree_copy.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_reset.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "engine/storage/dxf_host.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dxf_dialogs.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "testkit/dxf_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct WorldDxfImport : ::testing::Test {
    ShippedHome home;
    TempDir work;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        HeadlessClearAlerts();
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        // Plain conversion: no cutting, shading or reordering; 1000 world units a drawing unit.
        StoreU16(gDxfOptionsBlock, DXFOPTS_IMPORT_FLAGS, 0);
    }
    void TearDown() override {
        FinishDxfConversion();
        RunExitRoutines();
    }
    std::string Write(const std::string& text) {
        std::string path = work.path() + "/T.DXF";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static Bytes WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Bytes ShapeBytes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }
};

std::string ObjectName(int n) {
    const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

std::string ShapeName(int s) {
    uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(s), NAME_KIND_SHAPE);
    return rec ? std::string(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName)) : "";
}

// The top-level objects of the world in their chain's order.
std::vector<int> TopLevel() {
    std::vector<int> out;
    const uint8_t* root = GetObjectHeader(0);
    for (const uint8_t* h = FollowObjectLink(root, OBJ_CHILD); h && out.size() < 100; h = FollowObjectLink(h, OBJ_SIBLING))
        out.push_back(LoadI16(h, OBJ_NUMBER));
    return out;
}

// A block "BOX" (the unit cube) inserted twice in the drawing's entities, on a red layer.
std::string TwoBoxes() {
    DxfWriter w;
    w.Layers({{"0", 7}, {"RED", 1}});
    w.Section("BLOCKS").Block("BOX", {0, 0, 0});
    DxfUnitCube(w, 256);
    w.EndBlock().EndSection().Section("ENTITIES");
    w.Insert("BOX", {0, 0, 0}, {1, 1, 1}, 0).Insert("BOX", {3, 0, 0}, {1, 1, 1}, 0);
    return w.EndSection().End();
}

TEST_F(WorldDxfImport, ObjectsGoUnderTheRootAndShapesAfterTheLastAndUndoToTheByte) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes();
    IndexShapeBlock();
    const int firstShape = CountIndexedShapes() - 1;
    const std::vector<int> topBefore = TopLevel();
    const int firstFree = LowestFreeObjectNumber(1);

    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    // One shape: the cube of block BOX, after the world's shapes, named after its block.
    EXPECT_EQ(ShapeName(firstShape), "BOX:SubOb000");
    ASSERT_NE(gShapeRecordIndex[firstShape], nullptr);
    EXPECT_EQ(LoadU16(gShapeRecordIndex[firstShape], 4), 8) << "points of the cube";
    // The drawing's object under the root, the two boxes its children at 0 and 3000 on x.
    const std::vector<int> top = TopLevel();
    ASSERT_EQ(top.size(), topBefore.size() + 1);
    const int model = top.back();
    EXPECT_EQ(model, firstFree);
    EXPECT_EQ(ObjectName(model), "T");
    const uint8_t* first = FollowObjectLink(GetObjectHeader(uint32_t(model)), OBJ_CHILD);
    ASSERT_NE(first, nullptr);
    const uint8_t* second = FollowObjectLink(first, OBJ_SIBLING);
    ASSERT_NE(second, nullptr);
    for (const uint8_t* box : {first, second}) {
        EXPECT_EQ(ObjectName(LoadI16(box, OBJ_NUMBER)).substr(0, 4), "BOX[");
        // The cube's object holds the shape; its size is one drawing unit.
        const uint8_t* cube = FollowObjectLink(box, OBJ_CHILD) ? FollowObjectLink(box, OBJ_CHILD) : box;
        EXPECT_EQ(LoadI16(cube, OBJ_SHAPE), firstShape);
        EXPECT_EQ(LoadI32(cube, OBJ_SIZE), 1000);
    }
    EXPECT_EQ(LoadI32(second, OBJ_POSITION) - LoadI32(first, OBJ_POSITION), 3000);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;

    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), world);
    EXPECT_EQ(ShapeBytes(), shapes);
}

// A drawing the reader refuses, or one that the host refuses, changes nothing.
TEST_F(WorldDxfImport, FailedImportsLeaveTheWorldAndShapesAsTheyWere) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes();
    DxfWriter bad;
    bad.Section("ENTITIES").Polyface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 9}});
    for (const std::string& drawing : {std::string("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\nnot a number"),
                                       std::string("\x01\x02garbage", 9), bad.EndSection().End()}) {
        HeadlessClearAlerts();
        EXPECT_EQ(ImportDxfDrawing(Write(drawing).c_str(), false), -1);
        EXPECT_FALSE(HeadlessAlerts().empty()) << "the failure is reported";
        EXPECT_EQ(WorldBytes(), world);
        EXPECT_EQ(ShapeBytes(), shapes);
    }
}

// A LAYER table that announces -3 entries makes the DXF library abort while
// it reads (it asks for an array of negative length). The reader process
// dies, not the program: the import fails with a clear error, the world
// and shapes stay as they were, and the next drawing imports.
TEST_F(WorldDxfImport, DrawingThatAbortsTheLibraryCostsOnlyTheImport) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes();
    DxfWriter w;
    w.Section("TABLES").Pair(0, "TABLE").Pair(2, "LAYER").Int(70, -3).Pair(0, "ENDTAB").EndSection();
    w.Section("ENTITIES").Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}).EndSection();
    EXPECT_EQ(ImportDxfDrawing(Write(w.End()).c_str(), false), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("The drawing cannot be read"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_EQ(WorldBytes(), world);
    EXPECT_EQ(ShapeBytes(), shapes);
    const size_t before = TopLevel().size();
    EXPECT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    EXPECT_EQ(TopLevel().size(), before + 1);
}

// A drawing with blocks of its own asks which blocks to take: with BOX
// left out only the drawing's own object comes in, and no shape; Cancel
// stops the import with nothing changed.
TEST_F(WorldDxfImport, BlockChoiceLeavesOutABlock) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes();
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    EXPECT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), -1);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].title, "Select Required Blocks");
    EXPECT_EQ(WorldBytes(), world);
    EXPECT_EQ(ShapeBytes(), shapes);

    const size_t shapesBefore = size_t(CountIndexedShapes());
    const std::vector<int> before = TopLevel();
    HeadlessDialogs().Queue({DialogSelect(IDC_DXF_SEL_LIST, 0), DialogPress(IDOK)});  // row 0: BOX
    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    const std::vector<int> after = TopLevel();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(ObjectName(after.back()), "T");
    EXPECT_EQ(FollowObjectLink(GetObjectHeader(uint32_t(after.back())), OBJ_CHILD), nullptr) << "no box under it";
    IndexShapeBlock();
    EXPECT_EQ(size_t(CountIndexedShapes()), shapesBefore);
}

// The objects under the drawing's own object are offered next: with the
// first box left out only the second comes in under *MODEL; Cancel stops
// the import with nothing changed.
TEST_F(WorldDxfImport, ObjectChoiceLeavesOutAnObject) {
    const Bytes world = WorldBytes(), shapes = ShapeBytes();
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({});  // the block choice as it comes
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    EXPECT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), -1);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(HeadlessDialogs().Runs()[1].title, "Select Required Objects");
    EXPECT_EQ(WorldBytes(), world);
    EXPECT_EQ(ShapeBytes(), shapes);

    HeadlessDialogs().Queue({});
    HeadlessDialogs().Queue({DialogSelect(IDC_DXF_SEL_LIST, 0), DialogPress(IDOK)});  // row 0: the first box
    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    const int model = TopLevel().back();
    EXPECT_EQ(ObjectName(model), "T");
    std::vector<std::string> under;
    for (const uint8_t* h = FollowObjectLink(GetObjectHeader(uint32_t(model)), OBJ_CHILD); h; h = FollowObjectLink(h, OBJ_SIBLING))
        under.push_back(ObjectName(LoadI16(h, OBJ_NUMBER)));
    EXPECT_EQ(under, std::vector<std::string>{"BOX[003]"});
}

// The drawing's object comes in where a paste comes, in front of the view
// (here a camera at (60000, 2000, 60000) looking north along z), not at the
// world's origin; it is named after its file, and a second import of the
// same file gets the next free number.
TEST_F(WorldDxfImport, TheDrawingComesInFrontOfTheViewNamedAfterItsFile) {
    for (size_t at : {size_t(VIEWREC_EYE), size_t(VIEWREC_OFFSETS)}) {
        StoreI32(gCurrentView, at, 60000);
        StoreI32(gCurrentView, at + 4, 2000);
        StoreI32(gCurrentView, at + 8, 60000);
    }
    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    const int model = TopLevel().back();
    EXPECT_EQ(ObjectName(model), "T");
    EXPECT_EQ(gCurrentObject, model);
    const uint8_t* h = GetObjectHeader(uint32_t(model));
    ASSERT_NE(h, nullptr);
    const int32_t x = LoadI32(h, OBJ_POSITION), z = LoadI32(h, OBJ_POSITION + 8);
    EXPECT_LT(std::abs(x - 60000), 20000) << x;
    EXPECT_GT(z, 60000 - 5000) << z;
    EXPECT_LT(z, 60000 + 100000) << z;
    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    EXPECT_EQ(ObjectName(TopLevel().back()), "T[2]");
}

// A drawing cut short names its file once in its message, and says why once.
TEST_F(WorldDxfImport, ADrawingCutShortIsNamedInItsMessage) {
    const Bytes world = WorldBytes();
    const std::string whole = TwoBoxes();
    EXPECT_EQ(ImportDxfDrawing(Write(whole.substr(0, whole.size() / 2)).c_str(), false), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    const std::string text = HeadlessAlerts()[0].text;
    EXPECT_NE(text.find("(T.DXF)"), std::string::npos) << text;
    EXPECT_EQ(text.find("cannot be read"), text.rfind("cannot be read")) << text;
    EXPECT_EQ(text.find("T.DXF"), text.rfind("T.DXF")) << text;
    EXPECT_EQ(WorldBytes(), world);
}

TEST_F(WorldDxfImport, SavedWorldReopensWithTheImport) {
    ASSERT_EQ(ImportDxfDrawing(Write(TwoBoxes()).c_str(), false), 0);
    const int model = TopLevel().back();
    const std::string name = ObjectName(model);
    IndexShapeBlock();
    const int shapes = CountIndexedShapes();
    LeaveWorldEditorMode();
    std::filesystem::remove(work.path() + "/DXFWLD.ZQL");
    ASSERT_EQ(SaveWorldFile((work.path() + "/DXFWLD").c_str()), 0);
    const std::string path = gWorldFilePath;
    NewWorld();
    ASSERT_EQ(GetObjectHeader(uint32_t(model)), nullptr);
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0);
    EXPECT_EQ(ObjectName(model), name);
    IndexShapeBlock();
    EXPECT_EQ(CountIndexedShapes(), shapes);
    EXPECT_EQ(ShapeName(shapes - 2), "BOX:SubOb000");
}

// The world place of box corner `corner` (bit 2: x, bit 1: y, bit 0: z at
// the far side) of object n, through its rotation and its parents'.
std::array<int32_t, 3> WorldCorner(int n, int corner) {
    std::array<int32_t, 3> p{};
    GetObjectPoint(uint32_t(n), uint32_t(corner), &p[0], &p[1], &p[2]);
    LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(n), 0, nullptr);
    return p;
}

// A unit cube inserted at (10, 10, 0), and at (20, 0, 0) turned 90 degrees
// counter-clockwise about z (the drawing's sense). Worked by hand, 1000 world
// units a drawing unit: the first spans (10000, 10000, 0) to (11000, 11000,
// 1000); the turned one takes the cube's x axis to +y about the insertion
// point, so its (1, 0, 0) lands on (20, 1, 0) and its (0, 1, 0) on (19, 0, 0).
TEST_F(WorldDxfImport, InsertsLandWhereTheDrawingPutsThemAndTurnCounterClockwise) {
    DxfWriter w;
    w.Section("BLOCKS").Block("BOX", {0, 0, 0});
    DxfUnitCube(w);
    w.EndBlock().EndSection().Section("ENTITIES");
    w.Insert("BOX", {10, 10, 0}, {1, 1, 1}, 0).Insert("BOX", {20, 0, 0}, {1, 1, 1}, 90);
    ASSERT_EQ(ImportDxfDrawing(Write(w.EndSection().End()).c_str(), false), 0);
    const uint8_t* first = FollowObjectLink(GetObjectHeader(uint32_t(TopLevel().back())), OBJ_CHILD);
    ASSERT_NE(first, nullptr);
    const uint8_t* second = FollowObjectLink(first, OBJ_SIBLING);
    ASSERT_NE(second, nullptr);
    const int offset = LoadI16(first, OBJ_NUMBER), turned = LoadI16(second, OBJ_NUMBER);
    // The drawing comes in where a paste comes: the group, whose box spans
    // the drawing from (10, 0, 0) to (21, 11, 1), is moved as a whole, and
    // the inserts go with it.
    const std::array<int32_t, 3> group = WorldCorner(TopLevel().back(), 0);
    const std::array<int32_t, 3> shift{group[0] - 10000, group[1], group[2]};
    // Fixed-point turns may round a corner by a unit or two.
    constexpr int32_t kRounding = 2;
    const struct {
        int object, corner;
        std::array<int32_t, 3> want;
    } cases[] = {
        {offset, 0, {10000, 10000, 0}},   {offset, 7, {11000, 11000, 1000}}, {turned, 0, {20000, 0, 0}},
        {turned, 4, {20000, 1000, 0}},    {turned, 2, {19000, 0, 0}},        {turned, 7, {19000, 1000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("object " + std::to_string(c.object) + " corner " + std::to_string(c.corner));
        const std::array<int32_t, 3> got = WorldCorner(c.object, c.corner);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], c.want[a] + shift[a], kRounding) << "axis " << a;
    }
}

// Finds the current-colours record of object n, or null.
uint8_t* ColourRecord(int n) { return GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS); }

// With Lighting on, facets are shaded and lines keep their colour. Worked
// from the default palette: pure red is nearest to colour 168 (0xb53e12:
// 3*74^2 + 6*62^2 + 18^2 = 39816, the least), on the ramp 160..175; white to
// 16, the first of the grey ramp 16..47. A colour's ramp value is its
// distance from its ramp's dark end; a facet's shade is the ramp's middle
// (its first colour plus half the first's value: 160 + 15/2 = 167, 16 + 31/2
// = 31) less its light (256 head on, 0 side on) / 256 times the middle's
// value (8 for 167, 16 for 31). The two lines span the box 0..4 x 0..4 x
// 0..2, over whose middle the light stands at its top, 0.5 x 0.5 x 1 of the
// drawing: a triangle turning at (0.5, 0.5, 0) faces it head on (167 - 8 =
// 159 and 31 - 16 = 15 would lie on the ramps before: a facet stays on its
// own ramp, at its first colour); one in the plane y = 0.5 holds it (167).
TEST_F(WorldDxfImport, LinesKeepTheirColourAndFacetsShadeOnTheirRamp) {
    StoreU16(gDxfOptionsBlock, DXFOPTS_IMPORT_FLAGS, DXFBLOCKF_SHADE);
    constexpr int kRed = 1, kWhite = 7;
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    w.Line({0, 0, 0}, {4, 4, 2}, "0", kRed).Line({0, 4, 0}, {4, 0, 2}, "0", kWhite);
    w.Face({1.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 1.5, 0}, {0.5, 1.5, 0}, "0", kRed);
    w.Face({2, 0.5, 0}, {3, 0.5, 0}, {3, 0.5, 2}, {3, 0.5, 2}, "0", kRed);
    w.Face({0.5, 0, 0}, {0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 0.5, 0}, "0", kWhite);
    ASSERT_EQ(ImportDxfDrawing(Write(w.EndSection().End()).c_str(), false), 0);
    const uint8_t* rec = ColourRecord(TopLevel().back());
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(LoadU16(rec, ATTRHEAD_LENGTH), 4 + 5);
    EXPECT_EQ(Bytes(rec + 4, rec + 9), (Bytes{168, 16, 160, 167, 16}));
}

// One face imports as an object of one facet whose colour record has the
// type's least length; the world passes the open's check, saves and reopens
// with the facet's colour. A world holding the one-byte-shorter record that
// earlier versions saved still reopens; a world an open would refuse is not
// saved, and the save names the fault.
TEST_F(WorldDxfImport, AOneFacetObjectSavesAndReopens) {
    DxfWriter w;
    w.Section("ENTITIES").Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, "0", 5).EndSection();
    ASSERT_EQ(ImportDxfDrawing(Write(w.End()).c_str(), false), 0);
    const int model = TopLevel().back();
    const uint8_t* rec = ColourRecord(model);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(LoadU16(rec, ATTRHEAD_LENGTH), gAttrMinLength[ATTR_CURRENT_COLOURS]);
    const uint8_t colour = rec[4];
    std::string why;
    ASSERT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    LeaveWorldEditorMode();

    auto saveAndReopen = [&](const std::string& name) {
        std::filesystem::remove(work.path() + "/" + name + ".ZQL");
        HeadlessClearAlerts();
        if (SaveWorldFile((work.path() + "/" + name).c_str()) != 0) return false;
        const std::string path = gWorldFilePath;
        NewWorld();
        return OpenWorldFile(path.c_str()) == 0;
    };
    ASSERT_TRUE(saveAndReopen("ONEFACET")) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    ASSERT_NE(ColourRecord(model), nullptr);
    EXPECT_EQ(ColourRecord(model)[4], colour);

    // The record as earlier versions made it: the head and one colour byte.
    const uint8_t shortRecord[kShortOneFacetColoursLength] = {ATTR_CURRENT_COLOURS, 0, kShortOneFacetColoursLength, 0, colour};
    ReplaceWorldBytes(ColourRecord(model), kShortOneFacetColoursLength, gAttrMinLength[ATTR_CURRENT_COLOURS],
                      gWorldBlock + gWorldBlockUsed, shortRecord);
    ASSERT_EQ(LoadU16(ColourRecord(model), ATTRHEAD_LENGTH), kShortOneFacetColoursLength);
    ASSERT_TRUE(saveAndReopen("EARLIER")) << (HeadlessAlerts().empty() ? "" : HeadlessAlerts()[0].text);
    ASSERT_NE(ColourRecord(model), nullptr);
    EXPECT_EQ(ColourRecord(model)[4], colour);

    // A rotation record too short for its fields: the open would refuse it.
    uint8_t* damaged = ColourRecord(model);
    StoreI16(damaged, ATTRHEAD_TYPE, ATTR_ROTATIONS);
    EXPECT_NE(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0);
    HeadlessClearAlerts();
    std::filesystem::remove(work.path() + "/DAMAGED.ZQL");
    EXPECT_NE(SaveWorldFile((work.path() + "/DAMAGED").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(work.path() + "/DAMAGED.ZQL"));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("cannot be saved"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_NE(HeadlessAlerts()[0].text.find(why), std::string::npos) << HeadlessAlerts()[0].text;
    StoreI16(damaged, ATTRHEAD_TYPE, ATTR_CURRENT_COLOURS);
}

}  // namespace
