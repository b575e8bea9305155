/*
 * Checks comparing, merging, exporting and loading of shapes against a small world kept in
 * gShapeBlock. A test builds chunk bytes by hand, installs them with UseAsWorldShapes, writes
 * another chunk to a temporary folder, loads it with LoadShapeChunkFile and hands the returned
 * list to MergeLoadedShapes, which turns the file's shape numbers in that list into world numbers.
 * Loading has to come first, and gShapeLoadedBlock is expected to be null again after the merge.
 * Numbering starts at -1, so the second shape of a chunk is shape 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/message_table.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "tests/engine/shape/shape_test_chunks.h"
#include "tests/support/test_support.h"

using namespace shapetest;

namespace {

// A shape list in engine memory, its names copied into engine memory too.
struct List {
    uint8_t* list = nullptr;
    // The destructor frees the names through this vector and not through the list, so it does not
    // depend on what the code under test writes into the entries.
    std::vector<char*> names;
    explicit List(const std::vector<std::pair<std::string, int32_t>>& entries) {
        // One entry more than given leaves room for the end entry: two shapes take 3 *
        // kShapeListEntrySize bytes.
        list = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>((entries.size() + 1) * kShapeListEntrySize)));
        for (size_t i = 0; i < entries.size(); ++i) {
            char* name = static_cast<char*>(AllocMemory(32));
            // strncpy pads with zeros up to 31 bytes, so a name of at most 30 characters is
            // terminated whatever the new memory held.
            std::strncpy(name, entries[i].first.c_str(), 31);
            names.push_back(name);
            SetShapeListEntry(list, static_cast<int32_t>(i), name, entries[i].second, 0);
        }
        // ShapeListCount is given no length, so the list carries its own end: an entry with a null
        // name.
        SetShapeListEntry(list, static_cast<int32_t>(entries.size()), nullptr, 0, 0);
    }
    ~List() {
        for (char* n : names) FreeMemory(n);
        FreeMemory(list);
    }
};

// After a load these are numbers in the file, after a merge numbers in the world, so calling it on
// both sides of a merge shows the mapping.
std::vector<int32_t> Numbers(const uint8_t* list) {
    std::vector<int32_t> n;
    for (int32_t i = 0; i < ShapeListCount(list); ++i) n.push_back(ShapeListNumber(list, i));
    return n;
}
// The strings are copies and stay usable after the list is freed.
std::vector<std::string> Names(const uint8_t* list) {
    std::vector<std::string> n;
    for (int32_t i = 0; i < ShapeListCount(list); ++i) n.push_back(ShapeListName(list, i));
    return n;
}

// A shape with a text, texture and texture-list section besides a triangle.
Bytes TexturedShape() {
    Shape s;
    s.words(SHAPE_SECTION_EDGES, {3, 0, 1, 1, 2, 2, 0});
    // The word 0x0003 is stored low byte first as 3, 0, the same two bytes that Triangle() pushes
    // one by one.
    s.words(SHAPE_SECTION_FACETS, {1, 0x0003, 1, 0, 1, 2});
    s.section(SHAPE_SECTION_COLOURS, {16});
    s.section(SHAPE_SECTION_TEXT, {'h', 'i', 0});
    Bytes tex;
    PutU16(tex, 1);
    // The count and 13 words make 28 bytes of data, 32 with the section head. The offsets in
    // DamagedChunksAreRefused count on that size.
    for (uint16_t w : {1, 1, 256, 256, 0, 0, 2, 1, 256, 256, 0, 0, 2}) PutU16(tex, w);
    s.section(SHAPE_SECTION_TEXTURES, tex);
    s.words(SHAPE_SECTION_TEXTURELIST, {2, 0, 5});
    return s.end();
}

std::string WriteChunk(const TempDir& dir, const std::string& name, const Bytes& chunk) {
    std::string path = dir.file(name);
    WriteBytes(path, chunk);
    return path;
}

}  // namespace

TEST(ShapeCompare, WhatCountsAsEqual) {
    const Bytes tri = Triangle(30);
    // Makes a triangle of colour 30 without a size section and lets the caller add sections before
    // the end mark. Both sides of a pair share these first three sections, so only the added ones
    // can decide the result.
    auto with = [](std::function<void(Shape&)> extra) {
        Shape s;
        s.words(SHAPE_SECTION_EDGES, {3, 0, 1, 1, 2, 2, 0});
        s.words(SHAPE_SECTION_FACETS, {1, 0x0003, 1, 0, 1, 2});
        s.section(SHAPE_SECTION_COLOURS, {30});
        extra(s);
        return s.end();
    };
    // The value expected from CompareShapes is 0 for equal and 1 for different. Two shapes without
    // facets count as equal even when their points differ.
    struct Case {
        const char* what;
        Bytes a, b;
        int32_t expect;
    } cases[] = {
        {"identical", tri, Triangle(30), 0},
        {"another colour", tri, Triangle(31), 1},
        {"size and text are not compared", with([](Shape& s) { s.size(1, 2, 3); }),
         with([](Shape& s) { s.section(SHAPE_SECTION_TEXT, {'x', 0}); }), 0},
        {"another texture list", with([](Shape& s) { s.words(SHAPE_SECTION_TEXTURELIST, {1, 0}); }),
         with([](Shape& s) { s.words(SHAPE_SECTION_TEXTURELIST, {2, 0, 4}); }), 1},
        {"another point", with([](Shape& s) { s.words(0, {1, 1, 1, 5, 5, 5}); }),
         with([](Shape& s) { s.words(0, {1, 1, 1, 5, 6, 5}); }), 1},
        {"facetless shapes are equal", GroupShape(), Shape().words(0, {1, 1, 1, 2, 2, 2}).end(), 0},
        {"facets against none", tri, GroupShape(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareShapes(c.a.data(), c.b.data()), c.expect) << c.what;
}

// Merging skips shapes equal to a world shape, never maps a facetless shape
// onto a free slot, numbers clashing names, and appends the rest.
TEST(ShapeMerge, DuplicatesSkippedNamesNumberedFreeSlotsLeftAlone) {
    gMessageTable[504] = "[%d]";
    // World numbers: Base is -1, the free slot 0, Tri 1 and Tri[old] 2, so the first appended
    // shape becomes 3.
    Chunk world;
    world.add(Triangle(10), "Base");
    world.add(Bytes(gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize), "__EMPTY");
    world.add(Triangle(30), "Tri");
    world.add(Triangle(40), "Tri[old]");
    Bytes worldChunk = world.build();
    // Six stray bytes between the list end and the name table go on load.
    int32_t table = LoadI32(worldChunk.data(), 240);
    // The insertion moves the name table by 6 bytes, so the offset stored at 240 has to move with
    // it. Further down the old offset is expected back, which shows that the gap was closed.
    worldChunk.insert(worldChunk.begin() + table, 6, 0xEE);
    StoreI32(worldChunk.data(), 240, table + 6);
    UseAsWorldShapes(worldChunk);

    Chunk file;
    file.add(GroupShape(), "  Group  ");
    file.add(Triangle(30), "Copy of tri");
    file.add(Triangle(31), "Tri");
    file.add(Triangle(32), "Tri[old]");
    // A real triangle, but its name marks a free slot: file shape 3 is left out of the list, whose
    // numbers go from 2 to 4.
    file.add(Triangle(50), "__EMPTY");
    file.add(TexturedShape(), "Fresh");
    TempDir dir;
    std::string path = WriteChunk(dir, "IN.SHP", file.build());

    uint8_t* list = LoadShapeChunkFile(path.c_str(), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(LoadI32(gShapeBlock, 240), table);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"  Group  ", "Copy of tri", "Tri", "Tri[old]", "Fresh"}));
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{-1, 0, 1, 2, 4}));

    // Only the low 16 bits of the result are compared.
    EXPECT_EQ(MergeLoadedShapes(list) & 0xFFFF, 0);
    // Group gets the new number 3 and not the free slot 0. "Copy of tri" has the bytes of world
    // shape 1 and maps to it despite its other name. The remaining three are appended in file
    // order as 4, 5 and 6.
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{3, 1, 4, 5, 6}));
    EXPECT_EQ(gShapeLoadedBlock, nullptr);
    FreeMemory(list);

    EXPECT_EQ(WorldShape(3), GroupShape());
    EXPECT_EQ(WorldShape(4), Triangle(31));
    EXPECT_EQ(WorldShape(6), TexturedShape());
    EXPECT_EQ(WorldShape(0), Bytes(gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize));
    EXPECT_EQ(WorldShapeName(3), "  Group  ");
    // The number in brackets is one above the shape number, so shape 4 becomes Tri[5]. An ending
    // in brackets is replaced and not extended: shape 5 arrives as Tri[old] and becomes Tri[6].
    EXPECT_EQ(WorldShapeName(4), "Tri[5]");
    EXPECT_EQ(WorldShapeName(5), "Tri[6]");
    EXPECT_EQ(WorldShapeName(6), "Fresh");
    EXPECT_EQ(WorldShapeName(1), "Tri");
    EXPECT_EQ(CountShapeSlots(), 7);
    std::string why;
    EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
}

// The first facetless world shape is -1, so the file's facetless shape maps to it although their
// sections differ. The triangle matches world shape 0 only until its colour has been remapped,
// which shows that colours change before shapes are compared.
TEST(ShapeMerge, FacetlessShapeReusesFirstFacetlessWorldShapeAndColoursAreRemapped) {
    Chunk world;
    world.add(GroupShape(), "  Group  ");
    world.add(Triangle(30), "Tri");
    UseAsWorldShapes(world.build());
    Chunk file;
    file.add(Shape().words(0, {0, 1}).end(), "Nothing");
    file.add(Triangle(30), "Tri too");
    TempDir dir;
    std::string path = WriteChunk(dir, "IN.SHP", file.build());
    uint8_t remap[256];
    // Colour 30 becomes 130. Sums above 255 wrap in the cast: 200 gives 300 - 256 = 44.
    for (int c = 0; c < 256; ++c) remap[c] = static_cast<uint8_t>(c + 100);
    gClipArtRemapTable = remap;

    uint8_t* list = LoadShapeChunkFile(path.c_str(), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(MergeLoadedShapes(list) & 0xFFFF, 0);
    // The remapped triangle is no longer equal to world shape 0.
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{-1, 1}));
    EXPECT_EQ(WorldShape(1), Triangle(130));
    // The table lives on this test's stack, so the global pointer must not outlast it.
    gClipArtRemapTable = nullptr;
    FreeMemory(list);
    EXPECT_EQ(MergeLoadedShapes(nullptr), 0);  // nothing loaded, no list
}

// Export packs the listed shapes as -1, 0, ... with their names; the file
// merges into another world as new shapes and into the same world as duplicates.
TEST(ShapeExport, RoundTripThroughAFile) {
    gMessageTable[626] = "%s #%d v%d.%d";
    gComponentName[COMP_SHAPES] = "WORLD.SHP";
    Chunk c;
    c.add(GroupShape(), "  Group  ");
    // Slot i is named S followed by i. Slot 7 is the triangle of colour 27 and slot 3 the textured
    // shape, the two that are exported.
    for (int i = 0; i < 8; ++i) c.add(i == 3 ? TexturedShape() : Triangle(static_cast<uint8_t>(20 + i)),
                                      ("S" + std::to_string(i)).c_str());
    c.counter = 41;
    UseAsWorldShapes(c.build());
    Bytes worldBefore = WorldShapes();

    // The names a and b do not reach the export; the exported names S7 and S3 come from the
    // world's name table.
    List list({{"a", 7}, {"b", 3}});
    int32_t length = 0;
    uint8_t* block = BuildShapeBlockForExport(list.list, &length);
    ASSERT_NE(block, nullptr);
    // The list is renumbered in place and in its own order: 7 becomes -1 and 3 becomes 0.
    EXPECT_EQ(Numbers(list.list), (std::vector<int32_t>{-1, 0}));
    std::string why;
    ASSERT_EQ(CheckShapeChunk(block, length, &why), 0) << why;
    EXPECT_EQ(LoadI32(block, 236), 0);
    // The export carries the world's counter 41 plus one, while the world itself keeps 41, as the
    // comparison of its bytes shows.
    EXPECT_EQ(LoadI32(block, 250), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 48), "WORLD.SHP #42 v5.10");
    Bytes exported(block, block + length);
    FreeMemory(block);
    EXPECT_EQ(WorldShapes(), worldBefore);

    // The exported chunk on its own: shape -1 the former 7, shape 0 the former 3.
    UseAsWorldShapes(exported);
    EXPECT_EQ(CountIndexedShapes(), 2);
    EXPECT_EQ(WorldShape(-1), Triangle(27));
    EXPECT_EQ(WorldShape(0), TexturedShape());
    EXPECT_EQ(WorldShapeName(-1), "S7");
    EXPECT_EQ(WorldShapeName(0), "S3");

    TempDir dir;
    std::string path = dir.file("OUT.SHP");
    ASSERT_EQ(SaveChunkFile(path.c_str(), exported.data(), length, "SHAP", 1), length);

    // Into a world without them: appended as new shapes with their names.
    Chunk other;
    other.add(GroupShape(), "  Group  ");
    other.add(Triangle(90), "Other");
    UseAsWorldShapes(other.build());
    uint8_t* loaded = LoadShapeChunkFile(path.c_str(), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MergeLoadedShapes(loaded) & 0xFFFF, 0);
    // The last shape of this world is 0, so the two new ones take 1 and 2.
    EXPECT_EQ(Numbers(loaded), (std::vector<int32_t>{1, 2}));
    FreeMemory(loaded);
    EXPECT_EQ(WorldShape(1), Triangle(27));
    EXPECT_EQ(WorldShape(2), TexturedShape());
    EXPECT_EQ(WorldShapeName(2), "S3");

    // Into the world they came from: all duplicates, nothing added.
    UseAsWorldShapes(worldBefore);
    loaded = LoadShapeChunkFile(path.c_str(), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MergeLoadedShapes(loaded) & 0xFFFF, 0);
    // The match goes by content and leads back to the numbers the shapes were exported from.
    EXPECT_EQ(Numbers(loaded), (std::vector<int32_t>{7, 3}));
    FreeMemory(loaded);
    EXPECT_EQ(WorldShapes(), worldBefore);
}

// A damaged chunk is refused: no loaded block, an alert, the world unchanged.
TEST(ShapeLoad, DamagedChunksAreRefused) {
    Chunk good;
    good.add(GroupShape(), "  Group  ");
    good.add(Triangle(30), "Tri");
    good.add(TexturedShape(), "Tex");
    const Bytes base = good.build();
    // GroupShape() takes 26 bytes: 8 for the points section, 16 for the size and 2 for the end
    // mark. The triangle therefore starts at 282.
    const int32_t shape0 = 256 + 26;                                  // the triangle
    // Head, count and three pairs of points make 18 bytes, which puts the facets at 300.
    const int32_t edges = shape0, facets = edges + 4 + 2 + 12;        // its sections
    const int32_t tex = shape0 + static_cast<int32_t>(Triangle(30).size());
    // Skips the edges (18), facets (16) and colours (5) of the textured shape, from 339 to 378.
    const int32_t text = tex + 18 + 16 + 5;                           // text section of the textured shape
    const int32_t textures = text + 7, texlist = textures + 4 + 2 + 26;
    const int32_t table = LoadI32(base.data(), 240);
    // The table opens with a 2-byte end mark. A record then holds kind, length and shape number in
    // 6 bytes, followed by 32 bytes of name.
    const int32_t name0 = table + 2;

    struct Case {
        const char* what;
        // Edits a copy of the good chunk, using offsets of the undamaged layout. Edges 0 to 2
        // exist, so 3 is the first missing one; 0x8003 names the same edge with the top bit set
        // for the reversed direction.
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"section runs past the chunk", [&](Bytes& b) { StoreU16(b.data(), edges + 2, 0x7FFF); }},
        {"section shorter than its head", [&](Bytes& b) { StoreU16(b.data(), edges + 2, 2); }},
        {"points beyond their section", [&](Bytes& b) { StoreU16(b.data(), 256 + 4, 5); }},
        {"edges beyond their section", [&](Bytes& b) { StoreU16(b.data(), edges + 4, 50); }},
        {"facet count beyond the section", [&](Bytes& b) { StoreU16(b.data(), facets + 4, 9); }},
        {"facet vertices beyond the section", [&](Bytes& b) { b[facets + 6] = 40; }},
        {"facet naming a missing edge", [&](Bytes& b) { StoreU16(b.data(), facets + 12, 3); }},
        {"reversed facet edge missing", [&](Bytes& b) { StoreU16(b.data(), facets + 14, 0x8003); }},
        {"text without its end", [&](Bytes& b) { b[text + 6] = 'x'; }},
        {"textures beyond their section", [&](Bytes& b) { StoreU16(b.data(), textures + 4, 3); }},
        {"texture list beyond its section", [&](Bytes& b) { StoreU16(b.data(), texlist + 4, 9); }},
        {"no list end", [&](Bytes& b) { b.resize(table - 2); StoreI32(b.data(), 240, 0); }},
        {"name table outside the chunk", [&](Bytes& b) { StoreI32(b.data(), 240, static_cast<int32_t>(b.size()) + 10); }},
        {"name table inside the shapes", [&](Bytes& b) { StoreI32(b.data(), 240, 260); }},
        {"name record too short", [&](Bytes& b) { StoreU16(b.data(), name0 + 2, 20); }},
        {"name without its end", [&](Bytes& b) { std::memset(b.data() + name0 + 6, 'x', 32); }},
        {"name table without its end", [&](Bytes& b) { b.resize(b.size() - 2); }},
        {"stamp offset outside the chunk", [&](Bytes& b) { StoreI32(b.data(), 236, static_cast<int32_t>(b.size()) + 100); }},
        {"more than 5000 shapes", [&](Bytes& b) {
             Bytes many(b.begin(), b.begin() + 256);
             // Each shape is a section head of length 4 without data and an end mark, 6 bytes in
             // all, so 5002 of them pass the limit with only 30012 bytes.
             for (int i = 0; i < 5002; ++i) many.insert(many.end(), {3, 0, 4, 0, 0xFF, 0xFF});
             many.insert(many.end(), {0xFF, 0xFF});
             b = many;
         }},
    };
    (void)tex;

    Chunk world;
    world.add(GroupShape(), "  Group  ");
    UseAsWorldShapes(world.build());
    const Bytes worldBefore = WorldShapes();
    TempDir dir;

    std::string why;
    // The undamaged chunk has to pass both the check and the load, so that the refusals below can
    // only come from the damage.
    ASSERT_EQ(CheckShapeChunk(base.data(), static_cast<int32_t>(base.size()), &why), 0) << why;
    uint8_t* control = LoadShapeChunkFile(WriteChunk(dir, "GOOD.SHP", base).c_str(), 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ShapeListCount(control), 3);
    FreeMemory(control);

    for (const Case& c : cases) {
        Bytes bad = base;
        c.damage(bad);
        // Emptied for each row, so that a reason left by the row before cannot satisfy the test.
        why.clear();
        EXPECT_EQ(CheckShapeChunk(bad.data(), static_cast<int32_t>(bad.size()), &why), -1) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        HeadlessClearAlerts();
        EXPECT_EQ(LoadShapeChunkFile(WriteChunk(dir, "BAD.SHP", bad).c_str(), 0), nullptr) << c.what;
        EXPECT_EQ(gShapeLoadedBlock, nullptr) << c.what;
        EXPECT_FALSE(HeadlessAlerts().empty()) << c.what;
        EXPECT_EQ(WorldShapes(), worldBefore) << c.what;
    }
}
