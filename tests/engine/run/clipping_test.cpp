#include "engine/run/clipping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"

namespace {

// ---- clip codes and edge clipping ------------------------------------------------------------------------

void SetPoint(int16_t* array, int n, int x, int y, int z) {
    array[n * kViewPointWords + 0] = static_cast<int16_t>(x);
    array[n * kViewPointWords + 1] = static_cast<int16_t>(y);
    array[n * kViewPointWords + 2] = static_cast<int16_t>(z);
}

TEST(ClipCodes, CodesOfPoints) {
    struct Case {
        int x, y, z, code;
    } cases[] = {
        {0, 0, 10, 0},  {20, 0, 10, 1},  {-20, 0, 10, 2}, {0, 20, 10, 4},      {0, -20, 10, 8},
        {0, 0, -1, 31}, {10, 10, 10, 0}, {11, -11, 10, 9}, {-32768, 0, 32767, 2},
    };
    int16_t points[16 * kViewPointWords] = {};
    uint8_t codes[16];
    int n = 0;
    for (const Case& c : cases) SetPoint(points, n++, c.x, c.y, c.z);
    int32_t result = ComputeClipCodes(points, codes, n);
    int orAll = 0, andAll = 255;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(codes[i], cases[i].code) << i;
        orAll |= cases[i].code;
        andAll &= cases[i].code;
    }
    EXPECT_EQ(result, orAll * 256 + andAll);
    EXPECT_EQ(ComputeClipCodes(points + kViewPointWords, codes, 1), 0x0101);  // one point: OR = AND
    EXPECT_EQ(ComputeClipCodes(points, codes, 0), 255);
    EXPECT_EQ(ComputeClipCodes(points, codes, -3), 255);
}

class ClipEdge : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(gCurrentView, 0, sizeof gCurrentView);
        StoreI16(gCurrentView, 0, 100);  // half width
        StoreI16(gCurrentView, 2, 80);   // half height
        StoreI16(gCurrentView, 4, 160);  // centre
        StoreI16(gCurrentView, 6, 100);
    }
    int32_t Clip(std::initializer_list<int> a, std::initializer_list<int> b, int16_t out[4]) {
        auto pa = a.begin(), pb = b.begin();
        SetPoint(gTransformedPoints, 5, pa[0], pa[1], pa[2]);
        SetPoint(gTransformedPoints, 9, pb[0], pb[1], pb[2]);
        gClipCodes[5] = static_cast<uint8_t>(ComputeClipCode(pa[0], pa[1], pa[2]));
        gClipCodes[9] = static_cast<uint8_t>(ComputeClipCode(pb[0], pb[1], pb[2]));
        out[0] = out[1] = out[2] = out[3] = 0x5555;
        return ClipEdgeToView(5, 9, out);
    }
};

TEST_F(ClipEdge, InsideEdgeProjectsWithoutClipping) {
    int16_t out[4];
    ASSERT_EQ(Clip({10, 20, 50}, {-7, -3, 25}, out), 1);
    // 160 + 10*100/50, 100 - 20*80/50; 160 + (-700)/25, 100 - (-240)/25 (truncating)
    EXPECT_EQ(out[0], 180);
    EXPECT_EQ(out[1], 68);
    EXPECT_EQ(out[2], 132);
    EXPECT_EQ(out[3], 109);
    EXPECT_EQ(gClipEndA[0], 10);
    EXPECT_EQ(gClipEndB[2], 25);
}

TEST_F(ClipEdge, EndsOutsideOnePlaneAreRejected) {
    int16_t out[4];
    EXPECT_EQ(Clip({-30, 0, 10}, {-40, 5, 20}, out), 0);  // both left
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 0x5555);
    // Separate planes, but the segment passes outside the top-left corner: the
    // clipped end lands above the view and shares the other end's bit.
    EXPECT_EQ(Clip({-20, 5, 10}, {5, 20, 10}, out), 0);
    EXPECT_EQ(out[1], -1);
}

TEST_F(ClipEdge, ClippedEndsLandOnThePlaneWithTruncatedInterpolation) {
    int16_t out[4];
    // A at the left: d_A = -20, d_B = 25; x = -30 + 35*-20/-45 = -15, y = 7 + (-4*-20)/-45 = 6,
    // z = 10 + 10*-20/-45 = 14; then x = -z = -14.
    ASSERT_EQ(Clip({-30, 7, 10}, {5, 3, 20}, out), 1);
    EXPECT_EQ(gClipEndA[0], -14);
    EXPECT_EQ(gClipEndA[1], 6);
    EXPECT_EQ(gClipEndA[2], 14);
    EXPECT_EQ(out[0], 60);  // exactly the view's left column: 160 - 100
    EXPECT_EQ(out[1], 66);  // 100 - 480/14
    EXPECT_EQ(out[2], 185);
    EXPECT_EQ(out[3], 88);

    // Both ends clipped: A to the left plane, B to the right one.
    ASSERT_EQ(Clip({-30, 0, 10}, {40, 0, 10}, out), 1);
    EXPECT_EQ(out[0], 60);
    EXPECT_EQ(out[2], 260);

    // An end behind the eye is clipped first on the left plane (the fixed
    // order), landing on the eye, which projects onto the centre.
    ASSERT_EQ(Clip({0, 0, -10}, {0, 0, 10}, out), 1);
    EXPECT_EQ(gClipEndA[0], 0);
    EXPECT_EQ(gClipEndA[2], 0);
    EXPECT_EQ(out[0], 160);
    EXPECT_EQ(out[1], 100);
}

TEST_F(ClipEdge, LongEdgesInterpolateWithoutWrapping) {
    int16_t out[4];
    // From the far bottom-left corner behind the eye to the far top-right in
    // front of it: (q - p) * d passes 32 bits. The left clip lands at
    // x = -32768 + 65535 * -65536 / -131070 = -1, z = -1, then x = -z = 1.
    ASSERT_EQ(Clip({-32768, 0, -32768}, {32767, 0, 32767}, out), 1);
    EXPECT_GE(gClipEndA[2], 0);
    EXPECT_LE(std::abs(gClipEndA[0]), gClipEndA[2]);
    EXPECT_EQ(gClipEndB[0], 32767);
    // Far off-axis points still project inside the 16-bit screen fields.
    ASSERT_EQ(Clip({1, 0, 1}, {32767, 30000, 32767}, out), 1);
    EXPECT_EQ(out[0], 260);
    EXPECT_EQ(out[1], 100);
}

TEST_F(ClipEdge, PointNumbersOutsideTheWorkArrayAreRejected) {
    int16_t out[4] = {};
    EXPECT_EQ(ClipEdgeToView(kViewPointCount, 0, out), 0);
    EXPECT_EQ(ClipEdgeToView(0, -1, out), 0);
    EXPECT_EQ(out[1], -1);
}

// ---- back-face test -------------------------------------------------------------------------------------

TEST(BackFacing, SignOfTheExactTripleProduct) {
    // Edges 0: 0->1, 1: 1->2, 2: 2->0; point 2 also reachable as extra point 3.
    int16_t edges[8] = {0, 1, 1, 2, 2, 0, 1, static_cast<int16_t>(0x8003)};
    auto facet = [](int n, uint16_t r0, uint16_t r1, uint16_t r2) {
        std::vector<uint8_t> f(10);
        f[0] = static_cast<uint8_t>(n);
        StoreU16(f.data(), 4, r0);
        StoreU16(f.data(), 6, r1);
        StoreU16(f.data(), 8, r2);
        return f;
    };
    SetPoint(gTransformedPoints, 0, 0, 0, 100);
    SetPoint(gTransformedPoints, 1, 10, 0, 100);
    SetPoint(gTransformedPoints, 2, 0, 10, 100);
    SetPoint(gExtraPoints, 3, 0, 10, 100);
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0, 1, 2).data(), edges), 0);
    // Walking the edges backwards (bit 15) turns the facet away.
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0x8002, 0x8001, 0x8000).data(), edges), -1);
    // Edge 3 walked backwards starts at extra point 3: same triangle.
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0, 1, 0x8003).data(), edges), 0);
    EXPECT_EQ(IsFacetBackFacing(facet(2, 0x8002, 0x8001, 0x8000).data(), edges), 0);  // fewer than 3 edges

    // Large coordinates: n.A = -4e8 * 30000 = -1.2e13 would change sign in 32 bits.
    SetPoint(gTransformedPoints, 0, -10000, -10000, 30000);
    SetPoint(gTransformedPoints, 1, 10000, -10000, 30000);
    SetPoint(gTransformedPoints, 2, -10000, 10000, 30000);
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0, 1, 2).data(), edges), 0);
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0x8002, 0x8001, 0x8000).data(), edges), -1);
    // An eye in the facet's plane counts as facing away (n.A = 0).
    SetPoint(gTransformedPoints, 0, 0, 0, 0);
    SetPoint(gTransformedPoints, 1, 10, 0, 0);
    SetPoint(gTransformedPoints, 2, 0, 10, 0);
    EXPECT_EQ(IsFacetBackFacing(facet(3, 0, 1, 2).data(), edges), -1);
}

}  // namespace
