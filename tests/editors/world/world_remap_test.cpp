// Remap Colors on hand-built colour ranges and a hand-built world: the map
// worked out by hand, the subtree's colour records mapped (objects without a
// shape passed over, their children not), records made from the shape and
// lit colours lowered to the start of their shade ranges; Undo puts back
// every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_remap.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Map = std::vector<uint8_t>;

Map MapOf(std::vector<std::array<uint8_t, 4>> ranges) {
    uint8_t r[kRemapRanges][kRemapRangeSize] = {};
    for (size_t i = 0; i < ranges.size(); ++i) std::memcpy(r[i], ranges[i].data(), 4);
    uint8_t map[kRemapMapSize];
    BuildRemapMap(r, map);
    return Map(map, map + kRemapMapSize);
}

TEST(RemapMap, RangesGiveTheHandWorkedColours) {
    Map identity(kRemapMapSize);
    for (int c = 0; c < kRemapMapSize; ++c) identity[size_t(c)] = uint8_t(c);
    // Sixteen colours onto four: four each.
    Map four = identity;
    for (int c = 16; c <= 31; ++c) four[size_t(c)] = uint8_t(32 + (c - 16) / 4);
    EXPECT_EQ(MapOf({{16, 31, 32, 35}}), four);
    // Bounds the wrong way round are put in order first.
    EXPECT_EQ(MapOf({{31, 16, 35, 32}}), four);
    // Three onto six: 0, 2, 4 of the destination (k x 6 / 3).
    Map spread = identity;
    spread[100] = 200, spread[101] = 202, spread[102] = 204;
    EXPECT_EQ(MapOf({{100, 102, 200, 205}}), spread);
    // A later range wins where two overlap; all-zero ranges map 0 to 0.
    Map overlap = four;
    overlap[20] = overlap[21] = 7;
    EXPECT_EQ(MapOf({{16, 31, 32, 35}, {0, 0, 0, 0}, {20, 21, 7, 7}}), overlap);
    EXPECT_EQ(MapOf({}), identity);
}

struct RemapSubtree : ::testing::Test {
    int8_t shades[256];
    uint8_t* savedShades = nullptr;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // Shade ranges of eight colours whose entries fall within each range.
        for (int c = 0; c < 256; ++c) shades[c] = int8_t(7 - c % 8);
        savedShades = gPaletteShadeRanges;
        gPaletteShadeRanges = reinterpret_cast<uint8_t*>(shades);
        // Shape 0: three facets whose colours are 16, 20, 40.
        LoadShapes({Cat({Section(SHAPE_SECTION_COLOURS, {16, 20, 40})})});
        // 2 (shape 0, current colours) holds 3 (no shape, current colours),
        // which holds 4 (shape 0, no colour records); 5 (shape 0, current
        // colours) is 2's sibling and stays out of 2's subtree.
        LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {
                                  Obj{2, {}, {}, 0, {Attr(ATTR_CURRENT_COLOURS, {16, 24, 31})}, {
                                      Obj{3, {}, {}, -1, {Attr(ATTR_CURRENT_COLOURS, {16, 17, 18})}, {
                                          Obj{4, {}, {}, 0, {}, {}}}}}},
                                  Obj{5, {}, {}, 0, {Attr(ATTR_CURRENT_COLOURS, {19, 26, 5})}, {}}}},
                          4096);
        ASSERT_EQ(EnterWorldEditor(), 0);
        std::memset(gRemapRanges, 0, sizeof gRemapRanges);
        const uint8_t range[4] = {16, 31, 32, 35};
        std::memcpy(gRemapRanges[0], range, 4);
        BuildRemapMap(gRemapRanges, gRemapMap);
    }
    void TearDown() override {
        gPaletteShadeRanges = savedShades;
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Bytes Colours(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r + ATTRREC_DATA, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    }
};

TEST_F(RemapSubtree, CurrentColoursAreMappedAndMadeFromTheShape) {
    const Bytes world(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    BeginUndoStep();
    ASSERT_TRUE(RemapSubtreeColours(2, REMAPOPT_ADD_CURRENT | REMAPOPT_MAP_CURRENT, gRemapMap));
    RecordUndoStepHeader(kRemapStepCode);
    EXPECT_EQ(Colours(2, ATTR_CURRENT_COLOURS), (Bytes{32, 34, 35}));
    EXPECT_EQ(Colours(3, ATTR_CURRENT_COLOURS), (Bytes{16, 17, 18}));  // no shape: left as it is
    EXPECT_EQ(Colours(4, ATTR_CURRENT_COLOURS), (Bytes{32, 33, 40}));  // made from the shape, then mapped
    EXPECT_EQ(Colours(5, ATTR_CURRENT_COLOURS), (Bytes{19, 26, 5}));   // outside the subtree
    EXPECT_TRUE(Colours(2, ATTR_LIT_COLOURS).empty());
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), world);
}

// Option bit 1 alone: lit colours made from the current ones, lowered to the
// start of their shade ranges (19 to 16, 26 to 24, 5 to 0), then mapped
// (16 to 32, 24 to 34); the current colours are not mapped.
TEST_F(RemapSubtree, LitColoursAreMadeLoweredAndMapped) {
    BeginUndoStep();
    ASSERT_TRUE(RemapSubtreeColours(5, REMAPOPT_ADD_LIT, gRemapMap));
    RecordUndoStepHeader(kRemapStepCode);
    EXPECT_EQ(Colours(5, ATTR_LIT_COLOURS), (Bytes{32, 34, 0}));
    EXPECT_EQ(Colours(5, ATTR_CURRENT_COLOURS), (Bytes{19, 26, 5}));
    // The lit record follows the current one.
    const uint8_t* current = GetObjectAttr(5, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(current + LoadU16(current, ATTRHEAD_LENGTH), GetObjectAttr(5, ATTR_LIT_COLOURS));
}

}  // namespace
