/*
 * Builds shape chunks in memory, installs them with UseAsWorldShapes, and checks the shape index,
 * the numbered slots, the resizing of the block and the arithmetic of points. A chunk here is a
 * 256-byte header, the shape records from number -1 upwards, then the name table; the header holds
 * the table's offset at 240 and that of an optional stamp at 236. Storing or clearing a slot
 * changes a record's length, so these offsets and the global pointers have to follow. The tests
 * share the engine's globals, so each one that works on the block first installs a chunk of its
 * own. The point test needs none, as it evaluates a record directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "tests/engine/shape/shape_test_chunks.h"
#include "tests/support/test_support.h"

using namespace shapetest;

namespace {

// Group shape -1, then triangles 0..count-1 named "S0", "S1", ...
Bytes SevenShapes(int count = 7) {
    Chunk c;
    c.add(GroupShape(), "  Group  ");
    static std::vector<std::string> names;
    names.clear();
    // All names are pushed before the first c_str() is taken, because a later push_back could
    // reallocate the vector and leave earlier pointers dangling.
    for (int i = 0; i < count; ++i) names.push_back("S" + std::to_string(i));
    // The value 20 + i gives each shape a known content, so the slot tests can rebuild the
    // expected bytes of shape k as Triangle(20 + k).
    for (int i = 0; i < count; ++i) c.add(Triangle(static_cast<uint8_t>(20 + i)), names[i].c_str());
    return c.build();
}

std::vector<uint16_t> Words(const uint8_t* p, int count) {
    std::vector<uint16_t> w;
    for (int i = 0; i < count; ++i) w.push_back(LoadU16(p, 2 * i));
    return w;
}

}  // namespace

// The default container's SHAP member is the built-in shapes template: two
// shapes, the group and the cube, and their names.
TEST(ShapeTemplate, DefaultContainerShapesIndexAsBuiltIn) {
    std::string path = BuildDataDir() + "/DEFAULT.KMX";
    int32_t size = GetChunkFileSize(path.c_str(), "SHAP", 0);
    ASSERT_EQ(size, 528);
    Bytes chunk(static_cast<size_t>(size));
    ASSERT_EQ(LoadChunkFile(path.c_str(), chunk.data(), size, "SHAP", 0), 528);
    std::string why;
    ASSERT_EQ(CheckShapeChunk(chunk.data(), size, &why), 0) << why;
    EXPECT_EQ(LoadI32(chunk.data(), 240), 444);
    UseAsWorldShapes(chunk);

    EXPECT_EQ(CountIndexedShapes(), 2);
    EXPECT_EQ(CountShapeSlots(), 1);
    EXPECT_EQ(gShapeNameTable, gShapeBlock + 444);
    // The record index is subscripted by shape number and so accepts -1, while the edge and facet
    // section tables start at shape -1: their entry 0 belongs to the group and entry 1 to shape 0.
    EXPECT_EQ(gShapeRecordIndex[-1], gShapeBlock + 256);

    // Shape -1: points {0, 0} and the size, nothing else.
    const uint8_t* group = gShapeRecordIndex[-1];
    EXPECT_EQ(Words(group, 4), (std::vector<uint16_t>{0, 8, 0, 0}));
    const uint8_t* size6 = FindShapeSection(group, SHAPE_SECTION_SIZE);
    ASSERT_NE(size6, nullptr);
    EXPECT_EQ(LoadI32(size6, 4), 10000);
    EXPECT_EQ(gShapeEdgeSections[0], nullptr);
    EXPECT_EQ(gShapeFacetSections[0], nullptr);
    // The points section takes 8 of the 26 bytes, which leaves 18 for the size section and the
    // record's end. Shape 0 therefore starts at 256 + 26.
    EXPECT_EQ(ShapeStoredLength(group, nullptr), 26);

    // Shape 0: 12 edges over the corners, 6 facets of 4 references, colours, size.
    const uint8_t* edges = gShapeEdgeSections[1];
    ASSERT_NE(edges, nullptr);
    // One count word and 12 pairs of corner numbers make 25 words. The pairs are numbered from 0,
    // and the facets below refer to those numbers.
    EXPECT_EQ(Words(edges, 25), (std::vector<uint16_t>{12, 0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4,
                                                       0, 4, 1, 5, 2, 6, 3, 7}));
    const uint8_t* facets = gShapeFacetSections[1];
    ASSERT_NE(facets, nullptr);
    EXPECT_EQ(LoadU16(facets, 0), 6);
    // Bit 15 of a reference means the edge is walked from its second corner to its first, so that
    // a facet's edges form a closed loop. The second facet {3, 8, 7 | r, 10 | r} runs 2-0, 0-4,
    // 4-6, 6-2.
    const uint16_t r = 0x8000;
    const std::vector<std::vector<uint16_t>> refs = {
        {1 | r, 0 | r, 3 | r, 2 | r}, {3, 8, 7 | r, 10 | r}, {7, 4, 5, 6},
        {5 | r, 9 | r, 1, 11},         {2, 10, 6 | r, 11 | r}, {0, 9, 4 | r, 8 | r}};
    const uint8_t* f = facets + 2;
    // A facet with four references takes 12 bytes: a count byte, a second byte, a number word
    // counting from 1, and four 2-byte references.
    for (int k = 0; k < 6; ++k, f += 12) {
        EXPECT_EQ(f[0], 4);
        EXPECT_EQ(f[1], 0);
        EXPECT_EQ(LoadU16(f, 2), k + 1);
        EXPECT_EQ(Words(f + 4, 4), refs[k]) << "facet " << k + 1;
    }
    const uint8_t* colours = FindShapeSection(gShapeRecordIndex[0], SHAPE_SECTION_COLOURS);
    ASSERT_NE(colours, nullptr);
    // The section's length word includes its own 4-byte head, so the colours run from byte 4 up to
    // that length, one for each of the six facets.
    EXPECT_EQ(Bytes(colours + 4, colours + LoadU16(colours, 2)), (Bytes{119, 118, 119, 118, 117, 117}));
    EXPECT_NE(FindShapeSection(gShapeRecordIndex[0], SHAPE_SECTION_SIZE), nullptr);
    // The entry after the last shape is null, which marks the end of the index.
    EXPECT_EQ(gShapeRecordIndex[1], nullptr);

    EXPECT_EQ(WorldShapeName(-1), "  Group  ");
    EXPECT_EQ(WorldShapeName(0), " Cube ");
}

TEST(ShapeSlots, StoreChoosesTheSlotAsDescribed) {
    struct Case {
        const char* what;
        int emptySlot;  // -2: none named "__EMPTY"
        // The slot asked for. An existing number is replaced, a number past the end becomes the
        // next slot (20 gives 7), and -1 takes the first free slot.
        int32_t n;
        int32_t expect;
    } cases[] = {
        {"existing slot is replaced", -2, 3, 3},
        {"next number appended", -2, 7, 7},
        {"number beyond the list appends", -2, 20, 7},
        {"first free slot reused", 4, -1, 4},
        {"free shape -1 reused", -1, -1, -1},
        {"a valid number ignores free slots", 4, 2, 2},
    };
    const Bytes tri = Triangle(99);
    for (const Case& c : cases) {
        Bytes chunk = SevenShapes();
        UseAsWorldShapes(chunk);
        if (c.emptySlot != -2) {
            // Only the name is overwritten here and the triangle's bytes stay, so it is the name
            // "__EMPTY" that makes a slot free. Shape -1 is looked up as 0xFFFF through the cast.
            uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed,
                                         static_cast<uint16_t>(c.emptySlot), NAME_KIND_SHAPE);
            StoreNameField(rec + T_SHAPENAME::kName, "__EMPTY");
        }
        // Cleared so that the flag checked below can only come from this store.
        gDirtyFlags = 0;
        EXPECT_EQ(StoreShapeInSlot(tri.data(), "New", c.n), c.expect) << c.what;
        EXPECT_EQ(WorldShape(c.expect), tri) << c.what;
        EXPECT_EQ(WorldShapeName(c.expect), "New") << c.what;
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_SHAPES, CHUNKBIT_SHAPES) << c.what;
        std::string why;
        EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << c.what << ": " << why;
        // Shape -1 is not counted as a slot, so only the two cases that append at 7 raise the
        // count.
        EXPECT_EQ(CountShapeSlots(), c.expect == 7 ? 8 : 7) << c.what;
        // The other shapes keep their bytes and names.
        for (int k = 0; k < 7; ++k) {
            if (k != c.expect) {
                EXPECT_EQ(WorldShape(k), Triangle(static_cast<uint8_t>(20 + k))) << c.what;
            }
        }
    }
}

TEST(ShapeSlots, ClearFreesTheSlotAndStoreReusesIt) {
    UseAsWorldShapes(SevenShapes());
    Bytes before = WorldShapes();
    // These two numbers are refused with the chunk untouched. A result of -1 does not by itself
    // mean that nothing changed: clearing 9 further down also returns -1, yet adds a slot.
    EXPECT_EQ(ClearShapeSlot(5000), -1);
    EXPECT_EQ(ClearShapeSlot(-3), -1);
    EXPECT_EQ(WorldShapes(), before);

    EXPECT_EQ(ClearShapeSlot(2), 0);
    EXPECT_EQ(WorldShape(2), Bytes(gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize));
    EXPECT_EQ(WorldShape(2).size(), 18u);
    EXPECT_EQ(WorldShapeName(2), "__EMPTY");
    // The used size falls by exactly the difference between the two records, since the new name
    // replaces the old one without changing the table's length.
    EXPECT_EQ(gShapeBlockUsed, static_cast<int32_t>(before.size() - Triangle(22).size()) + 18);

    const Bytes tri = Triangle(77);
    EXPECT_EQ(StoreShapeInSlot(tri.data(), "Again", -1), 2);
    EXPECT_EQ(WorldShapeName(2), "Again");

    // Beyond the last slot the empty shape goes to a new slot: not n, so -1.
    EXPECT_EQ(ClearShapeSlot(9), -1);
    EXPECT_EQ(WorldShapeName(7), "__EMPTY");
    EXPECT_EQ(CountShapeSlots(), 8);
}

TEST(ShapeSlots, NamesAreCutAndATableIsCreatedWhenMissing) {
    Chunk c;
    c.add(GroupShape());
    Bytes chunk = c.build();
    chunk.resize(chunk.size() - 4);  // drop the table
    // An offset of 0 stands for a chunk without a name table. It has to go together with the cut
    // above, or the header would point at the removed bytes.
    StoreI32(chunk.data(), 240, 0);
    UseAsWorldShapes(chunk);
    ASSERT_EQ(gShapeNameTable, nullptr);
    const Bytes tri = Triangle(5);
    std::string forty(40, 'x');
    forty[0] = 'A';
    // Without a table no slot can be named "__EMPTY", so -1 appends after the group and gives
    // number 0.
    EXPECT_EQ(StoreShapeInSlot(tri.data(), forty.c_str(), -1), 0);
    EXPECT_EQ(WorldShapeName(0), forty.substr(0, 31));
    ASSERT_NE(gShapeNameTable, nullptr);
    std::string why;
    EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
    EXPECT_EQ(CountShapeSlots(), 1);
}

TEST(ShapeSlots, EmptyChunkCountsNoSlots) {
    Chunk c;
    c.add(GroupShape(), "  Group  ");
    UseAsWorldShapes(c.build());
    EXPECT_EQ(CountShapeSlots(), 0);
}

// Growing past the capacity reallocates to 3/2 as often as needed and keeps the
// name table and the stamp pointing at the same bytes; shrinking moves them back.
TEST(ShapeResize, GrowAndShrinkKeepTableAndStamp) {
    Bytes chunk = SevenShapes(2);
    int32_t table = LoadI32(chunk.data(), 240);
    Bytes stamp = {'S', 'T', 'A', 'M', 'P', '!', 0, 0};
    // Taken before the insert below, while the chunk's length is still the place where the stamp
    // will begin.
    int32_t stampAt = static_cast<int32_t>(chunk.size());
    chunk.insert(chunk.end(), stamp.begin(), stamp.end());
    StoreI32(chunk.data(), 236, stampAt);
    UseAsWorldShapes(chunk, 16);
    int32_t capacity = gShapeBlockCapacity;

    // A shape of 3000 points: 24016 bytes.
    Shape big;
    Bytes points;
    PutU16(points, 3000), PutU16(points, 1);
    for (int i = 0; i < 3000; ++i) PutU16(points, 1), PutU16(points, i), PutU16(points, 0), PutU16(points, 0);
    big.section(SHAPE_SECTION_POINTS, points);
    Bytes bigShape = big.end();
    // The distance by which everything behind shape 0 moves: the new record's length less the old
    // one's. The old record is read from the local chunk, just after the header and the 26-byte
    // group.
    int32_t d = static_cast<int32_t>(bigShape.size()) - ShapeStoredLength(chunk.data() + 256 + 26, nullptr);

    EXPECT_EQ(StoreShapeInSlot(bigShape.data(), "Big", 0), 0);
    EXPECT_GT(gShapeBlockCapacity, capacity);
    // Repeats the growth steps with the same truncating division, for example 100, 150, 225, 337.
    // The loop stops at the first value not below the real capacity, so equality shows that the
    // capacity lies on that sequence.
    int64_t c = capacity;
    while (c < gShapeBlockCapacity) c = c * 3 / 2;
    EXPECT_EQ(c, gShapeBlockCapacity) << "capacity grows in steps of 3/2";
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table + d);
    // Compared against the current gShapeBlock, because reallocating may move the block and make
    // older addresses stale.
    EXPECT_EQ(gShapeNameTable, gShapeBlock + table + d);
    EXPECT_EQ(LoadI32(gShapeBlock, 236), stampAt + d);
    EXPECT_EQ(Bytes(gShapeBlock + stampAt + d, gShapeBlock + stampAt + d + 8), stamp);
    EXPECT_EQ(WorldShape(0), bigShape);
    EXPECT_EQ(WorldShapeName(0), "Big");
    EXPECT_EQ(WorldShapeName(1), "S1");

    EXPECT_EQ(ClearShapeSlot(0), 0);
    int32_t shrink = static_cast<int32_t>(bigShape.size()) - kEmptySlotShapeSize;
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table + d - shrink);
    EXPECT_EQ(LoadI32(gShapeBlock, 236), stampAt + d - shrink);
    EXPECT_EQ(WorldShapeName(1), "S1");
    std::string why;
    EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
}

TEST(ShapeResize, OnlyBytesBeforeTheTableMoveIt) {
    UseAsWorldShapes(SevenShapes(1));
    int32_t table = LoadI32(gShapeBlock, 240);
    int32_t used = gShapeBlockUsed;
    const uint8_t four[4] = {1, 2, 3, 4};
    // Into the name groups (after the table's start): the table stays.
    ResizeShapeBlock(gShapeBlock + table + 2, 0, 0, gShapeBlock + gShapeBlockCapacity, four);
    // The second argument counts the bytes put in and the third those taken out. This position
    // lies behind the table's start, so the used size grows by 4 while the table's offset stays.
    ResizeShapeBlock(gShapeBlock + used, 4, 0, gShapeBlock + gShapeBlockCapacity, four);
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table);
    EXPECT_EQ(gShapeBlockUsed, used + 4);
    // Before it: the table moves by the same amount.
    ResizeShapeBlock(gShapeBlock + 256, 4, 0, gShapeBlock + gShapeBlockCapacity, four);
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table + 4);
    EXPECT_EQ(gShapeNameTable, gShapeBlock + table + 4);
    // Taking the four bytes out again needs no source, hence nullptr, and brings the table back to
    // its first offset.
    ResizeShapeBlock(gShapeBlock + 256, 0, 4, gShapeBlock + gShapeBlockCapacity, nullptr);
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table);
}

// When the block cannot grow: the alert, gOutOfMemoryFlag, and nothing changed.
TEST(ShapeResize, OutOfMemoryLeavesTheChunkAlone) {
    UseAsWorldShapes(SevenShapes(1), 0);
    Bytes before = WorldShapes();
    // Both real values are saved before the capacity is faked: the call needs the block's true
    // end, and the capacity is put back right after it.
    uint8_t* realEnd = gShapeBlock + gShapeBlockCapacity;
    int32_t realCapacity = gShapeBlockCapacity;
    // 0x60000000 * 3 / 2 is 0x90000000, which is above the largest signed 32-bit value.
    gShapeBlockCapacity = 0x60000000;  // 3/2 of it is more than any block may hold
    const Bytes tri = Triangle(1);
    HeadlessClearAlerts();
    EXPECT_EQ(ResizeShapeBlock(gShapeBlock + 256, static_cast<int32_t>(tri.size()), 0, realEnd, tri.data()), 0);
    gShapeBlockCapacity = realCapacity;
    EXPECT_EQ(gOutOfMemoryFlag, 1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].messageType, 3);
    EXPECT_EQ(WorldShapes(), before);
}

TEST(ShapePoints, EvaluationAndLocation) {
    // Points 8..11 in a shape of 4 cells: geometric halfway (mult 0, shift 1),
    // geometric three quarters (3, 2), a dynamic relative point (26 bytes),
    // then a relative point.
    Bytes pts;
    PutU16(pts, 4), PutU16(pts, 4);
    // The two bytes after the end points are the shift and then the multiplier. A multiplier of 0
    // acts as 1, giving 1/2 here; the next point's 3 with shift 2 gives 3/4.
    PutU16(pts, 2), PutU16(pts, 0), PutU16(pts, 4), pts.push_back(1), pts.push_back(0);
    PutU16(pts, 2), PutU16(pts, 0), PutU16(pts, 7), pts.push_back(2), pts.push_back(3);
    // Bit 15 marks a dynamic point with one coordinate triple per cell: 2 + 4 * 6 = 26 bytes.
    // Relative coordinates are fractions of 16384, so cell 2 has x = 8192, half the size.
    PutU16(pts, 0x8001);
    for (int c = 1; c <= 4; ++c) PutU16(pts, static_cast<uint16_t>(4096 * c)), PutU16(pts, 0), PutU16(pts, 0);
    PutU16(pts, 1), PutU16(pts, 8192), PutU16(pts, 16384), PutU16(pts, 0);
    Bytes shape = Shape().section(SHAPE_SECTION_POINTS, pts).end();
    // The points section comes first in the record, so the record's address serves as the
    // section's too.
    const uint8_t* section = shape.data();

    EXPECT_EQ(LocateShapePoint(section, 11, 1) - LocateShapePoint(section, 10, 1), 26);
    // The cell number does not move the address, but it is checked: cell 5 of 4 gives null, as
    // does point 12, one past the last.
    EXPECT_EQ(LocateShapePoint(section, 10, 3), LocateShapePoint(section, 10, 1));
    EXPECT_EQ(LocateShapePoint(section, 10, 5), nullptr);
    EXPECT_EQ(LocateShapePoint(section, 12, 1), nullptr);

    struct Case {
        int32_t n, cell;
        int32_t expect[3];
    } cases[] = {
        {3, 1, {0, 2000, 3000}},       // a corner
        {8, 1, {500, 0, 0}},           // halfway from corner 0 to corner 4
        {9, 1, {750, 1500, 2250}},     // three quarters from corner 0 to corner 7
        {10, 2, {500, 0, 0}},          // the dynamic point in cell 2
        {11, 1, {500, 2000, 0}},       // relative
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that every coordinate is written, including those expected to be
        // 0.
        int32_t out[3] = {-1, -1, -1};
        ASSERT_EQ(ShapePointPosition(shape.data(), c.n, c.cell, 1000, 2000, 3000, out), 1) << c.n;
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(c.expect, c.expect + 3)) << c.n;
    }
    // Sizes beyond 15 bits are halved (with the shift) until the products fit:
    // seven halvings here, so 100000 becomes 781 x 128.
    int32_t out[3];
    // The largest size sets the halvings for all axes: 3000000 >> 6 = 46875 is still too big, >> 7
    // = 23437 fits. The final shift drops from 14 to 7, so x = 781 * 8192 >> 7 = 49984 and y =
    // 23437 * 16384 >> 7 = 2999936, slightly under the exact 50000 and 3000000.
    ASSERT_EQ(ShapePointPosition(shape.data(), 11, 1, 100000, 3000000, 5, out), 1);
    EXPECT_EQ(out[0], 49984);
    EXPECT_EQ(out[1], 2999936);
}
