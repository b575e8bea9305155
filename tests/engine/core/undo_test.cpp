#include "engine/core/undo.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A block of `size` bytes holding 0, 1, 2, ... so that moves are visible.
std::vector<uint8_t> Block(size_t size) {
    std::vector<uint8_t> b(size);
    std::iota(b.begin(), b.end(), uint8_t(0));
    return b;
}

}  // namespace

TEST(ReplaceBlockBytes, GrowthNeedsTheUsedBytesPlusEightFree) {
    // 20 used bytes behind `at`, growth 10: 37 free bytes suffice, 17 do not.
    struct Case {
        int freeBytes;
        int16_t result;
    } cases[] = {{37, 0}, {18, 0}, {17, -1}, {0, -1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Block(size_t(10 + 20 + c.freeBytes));
        std::vector<uint8_t> before = b;
        const uint8_t src[15] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214};
        int16_t r = ReplaceBlockBytes(b.data() + 10, 15, 5, b.data() + b.size(), src, 20);
        EXPECT_EQ(r, c.result) << c.freeBytes;
        if (r != 0) {
            EXPECT_EQ(b, before) << "a refused change leaves the block alone";
            continue;
        }
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b[size_t(10 + i)], 200 + i);
        // What followed the old 5 bytes now follows the new 15.
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b[size_t(25 + i)], 15 + i);
    }
}

TEST(ReplaceBlockBytes, ShrinkAndEqualLengths) {
    std::vector<uint8_t> b = Block(100);
    const uint8_t src[2] = {0xAA, 0xBB};
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 10, 2, 8, b.data() + 100, src, 50), 0);
    EXPECT_EQ(b[10], 0xAA);
    EXPECT_EQ(b[11], 0xBB);
    EXPECT_EQ(b[12], 18);  // the byte after the old range
    EXPECT_EQ(b[93], 99);  // the block's tail moved down by 6

    std::vector<uint8_t> e = Block(20);
    ASSERT_EQ(ReplaceBlockBytes(e.data() + 4, 2, 2, e.data() + 20, src, 0), 0);
    EXPECT_EQ(e[4], 0xAA);
    EXPECT_EQ(e[6], 6);
}

TEST(ReplaceBlockBytes, SourceInsideTheBlockMovesWithIt) {
    // Copy 4 bytes that lie behind `at` into a grown range: the source is
    // taken from where the move put it.
    std::vector<uint8_t> b = Block(200);
    uint8_t* src = b.data() + 50;  // holds 50..53
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 10, 4, 0, b.data() + 200, src, 60), 0);
    EXPECT_EQ(b[10], 50);
    EXPECT_EQ(b[13], 53);
    EXPECT_EQ(b[14], 10);
}

TEST(ReplaceBlockBytes, LargeMovesCrossThePieceSize) {
    const size_t size = 100000;
    std::vector<uint8_t> b = Block(size);
    std::vector<uint8_t> expect(b.begin(), b.begin() + 5);
    const uint8_t src[3] = {1, 2, 3};
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 5, 3, 1003, b.data() + size, src, 90000), 0);
    expect.insert(expect.end(), {1, 2, 3});
    std::vector<uint8_t> orig = Block(size);
    expect.insert(expect.end(), orig.begin() + 1008, orig.end());
    b.resize(expect.size());
    EXPECT_EQ(b, expect);
}
