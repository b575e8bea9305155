#include "engine/core/fixed_math.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

namespace {

T_MATRIX3 M(std::initializer_list<int> v) {
    T_MATRIX3 m{};
    int i = 0;
    for (int x : v) m.m[i++] = static_cast<int16_t>(x);
    return m;
}

void ExpectMatrix(const T_MATRIX3& got, std::initializer_list<int> want) {
    int i = 0;
    for (int x : want) {
        EXPECT_EQ(got.m[i], x) << "element " << i;
        ++i;
    }
}

// ---- tables ----------------------------------------------------------------------------------

TEST(FixedMathTables, EveryEntryFollowsItsFormula) {
    for (int k = 0; k < kSineTableSize; ++k)
        ASSERT_EQ(gSineTable[k], std::lround(16384.0 * std::sin(2 * M_PI * k / 8192))) << "sine " << k;
    for (int k = 0; k < kTangentTableSize; ++k)
        ASSERT_EQ(gTangentTable[k], std::lround(16384.0 * std::tan(2 * M_PI * k / 8192))) << "tangent " << k;
    EXPECT_EQ(gTangentTable[1024], 16384);
}

TEST(FixedMathTables, SineAndCosineAtQuadrantBoundaries) {
    struct Case {
        ANGLE16 a;
        int sin, cos;
    } cases[] = {
        {0x0000, 0, 16384}, {0x4000, 16384, 0}, {0x8000, 0, -16384}, {0xC000, -16384, 0}, {0x2000, 11585, 11585},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SinAngle(c.a), c.sin) << std::hex << c.a;
        EXPECT_EQ(CosAngle(c.a), c.cos) << std::hex << c.a;
    }
    // The cosine index wraps: (0xFFF8 + 0x4000) mod 65536 >> 3 = 2047.
    EXPECT_EQ(CosAngle(0xFFF8), gSineTable[2047]);
}

// ---- matrices -------------------------------------------------------------------------------------

TEST(FixedMathMatrix, ProductTruncatesByArithmeticShift) {
    // 1.5 truncates to 1, -1.5 to -2 (floor, no rounding).
    T_MATRIX3 a = M({3, 0, 0, 0, -3, 0, 0, 0, 0x4000});
    T_MATRIX3 b = M({0x2000, 0, 0, 0, 0x2000, 0, 0, 0, 1});
    T_MATRIX3 out;
    Mat3Multiply(&a, &b, &out);
    ExpectMatrix(out, {1, 0, 0, 0, -2, 0, 0, 0, 1});

    // Rows times columns, and the output may alias an input.
    T_MATRIX3 p = M({0x4000, 0x2000, 0, 0, 0x4000, 0, 0, 0, 0x4000});
    T_MATRIX3 q = M({0, 0x4000, 0, 0x4000, 0, 0, 0, 0, -0x4000});
    Mat3Multiply(&p, &q, &p);
    ExpectMatrix(p, {0x2000, 0x4000, 0, 0x4000, 0, 0, 0, 0, -0x4000});

    // Sums past 32 bits wrap before the shift, as 32-bit hardware gives them.
    T_MATRIX3 big = M({-32768, -32768, -32768, 0, 0, 0, 0, 0, 0});
    T_MATRIX3 col = M({-32768, 0, 0, -32768, 0, 0, -32768, 0, 0});
    Mat3Multiply(&big, &col, &out);
    EXPECT_EQ(out.m[0], 0);  // 3 * 2^30 wraps to -2^30; >> 14 = -65536; low 16 bits 0
}

TEST(FixedMathMatrix, AnglesGiveHandWorkedMatrices) {
    T_MATRIX3 m;
    // 45 degrees about each axis; sin = cos = 11585. Rx.Ry has
    // 11585 * -11585 >> 14 = -8192 beside 11585 * 11585 >> 14 = 8191.
    EXPECT_EQ(Mat3FromAnglesZXY(0x2000, 0x2000, 0x2000, &m), -1);
    ExpectMatrix(m, {2399, 8191, 13983, -13985, 8191, -2400, -8192, -11585, 8191});
    EXPECT_EQ(Mat3FromAnglesYXZ(0x2000, 0x2000, 0x2000, &m), -1);
    ExpectMatrix(m, {13983, 2399, 8191, -8192, 8191, 11585, -2400, -13985, 8191});

    Mat3FromAnglesZXY(0, 0, 0, &m);
    ExpectMatrix(m, {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000});
    Mat3FromAnglesZXY(0, 0, 0x4000, &m);  // Rz(90)
    ExpectMatrix(m, {0, 0x4000, 0, -0x4000, 0, 0, 0, 0, 0x4000});
    Mat3FromAnglesYXZ(0x4000, 0, 0, &m);  // Rx(90)
    ExpectMatrix(m, {0x4000, 0, 0, 0, 0, 0x4000, 0, -0x4000, 0});
    Mat3FromAnglesYXZ(0, 0x4000, 0, &m);  // Ry(90)
    ExpectMatrix(m, {0, 0, 0x4000, 0, 0x4000, 0, -0x4000, 0, 0});
}

TEST(FixedMathMatrix, QuarterTurnCodes) {
    struct Case {
        ANGLE16 x, y, z;
        int16_t zxy, yxz;
    } cases[] = {
        {0x4000, 0, 0, 0x10, 0x50},       {0, 0, 0x8000, 2, 0x42},      {0, 0xC000, 0, 0x0C, 0x4C},
        {0xC000, 0x8000, 0x4000, 0x39, 0x79}, {0, 0, 0, 0, 0x40},       {0x2000, 0, 0, -1, -1},
        {0, 0x2000, 0, -1, -1},            {0, 0, 0x0001, -1, -1},
    };
    for (const Case& c : cases) {
        T_MATRIX3 m;
        EXPECT_EQ(Mat3FromAnglesZXY(c.x, c.y, c.z, &m), c.zxy) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(Mat3FromAnglesYXZ(c.x, c.y, c.z, &m), c.yxz) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(FixedMathMatrix, AnglesBackFromMatrix) {
    struct Case {
        ANGLE16 x, y, z;
    } cases[] = {{0, 0, 0}, {0x1000, 0x2000, 0x3000}, {0xF000, 0x6000, 0xA000}, {0x0800, 0x9000, 0x0400}};
    for (const Case& c : cases) {
        T_MATRIX3 m;
        Mat3FromAnglesYXZ(c.x, c.y, c.z, &m);
        ANGLE16 x = 1, y = 1, z = 1;
        Mat3ToAngles(&m, &x, &y, &z);
        EXPECT_LE(std::abs(static_cast<int16_t>(x - c.x)), 24) << c.x;
        EXPECT_LE(std::abs(static_cast<int16_t>(y - c.y)), 24) << c.y;
        EXPECT_LE(std::abs(static_cast<int16_t>(z - c.z)), 24) << c.z;
    }
    // Looking straight up (x = 90 degrees): m02 = m22 = 0, so c <= 50; the y
    // angle takes the whole turn about the vertical and z is 0.
    T_MATRIX3 m;
    Mat3FromAnglesYXZ(0x4000, 0x1000, 0, &m);
    ANGLE16 x, y, z = 7;
    Mat3ToAngles(&m, &x, &y, &z);
    EXPECT_EQ(x, 0x4000);
    EXPECT_EQ(y, Atan2Angle(-m.m[6], m.m[0]));
    EXPECT_EQ(z, 0);
}

// ---- vector rotation --------------------------------------------------------------------------------

TEST(FixedMathRotate, QuarterTurnShortcuts) {
    T_MATRIX3 junk = M({1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        int16_t code;
        int32_t x, y, z;
    } cases[] = {
        {0x01, 2, -1, 3},  // z quarter: (y, -x)
        {0x02, -1, -2, 3}, {0x03, -2, 1, 3},
        {0x10, 1, 3, -2},  // x quarter on (y, z): (z, -y)
        {0x04, 3, 2, -1},  // y quarter on (x, z): (z, -x)
        {0x40, 1, 2, 3},   // bit 6 alone: unchanged
        {0x00, 1, 2, 3},
        {0x11, 2, 3, 1},   // z first: (2, -1, 3), then x: (2, 3, 1)
    };
    for (const Case& c : cases) {
        int32_t v[3] = {1, 2, 3};
        RotateVector32(v, &junk, c.code);
        EXPECT_EQ(v[0], c.x) << "code " << c.code;
        EXPECT_EQ(v[1], c.y) << "code " << c.code;
        EXPECT_EQ(v[2], c.z) << "code " << c.code;
    }
    // Negating the most negative value wraps onto itself.
    int32_t v[3] = {INT32_MIN, 5, 6};
    RotateVector32(v, &junk, 0x02);
    EXPECT_EQ(v[0], INT32_MIN);
    EXPECT_EQ(v[1], -5);
}

TEST(FixedMathRotate, ShortcutsAgreeWithTheirMatrices) {
    // Every quarter-turn triple: the swap path gives what the exact matrix path gives.
    for (int xi = 0; xi < 4; ++xi)
        for (int yi = 0; yi < 4; ++yi)
            for (int zi = 0; zi < 4; ++zi) {
                T_MATRIX3 m;
                int16_t code = Mat3FromAnglesYXZ(xi * 0x4000, yi * 0x4000, zi * 0x4000, &m);
                int32_t a[3] = {123456, -7890, 424242}, b[3] = {123456, -7890, 424242};
                RotateVector32(a, &m, code);
                RotateVector32(b, &m, -1);
                EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << xi << yi << zi;
                int16_t p[4] = {1234, -789, 555, 4242}, q[4] = {1234, -789, 555, 4242};
                RotateVector16(p, &m, code);
                RotateVector16(q, &m, -1);
                EXPECT_TRUE(std::memcmp(p, q, sizeof p) == 0) << xi << yi << zi;
                EXPECT_EQ(p[2], 555);  // the third word is never touched
            }
}

TEST(FixedMathRotate, MatrixPathRoundsAndStaysExact) {
    T_MATRIX3 half = M({0x2000, 0, 0, 0, 0x2000, 0, 0, 0, 0x2000});
    int32_t v[3] = {3, -3, 1};  // 1.5 -> 2, -1.5 -> -1, 0.5 -> 1: floor((S + 8192) / 16384)
    RotateVector32(v, &half, -1);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], -1);
    EXPECT_EQ(v[2], 1);

    T_MATRIX3 identity = M({0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000});
    int32_t w[3] = {INT32_MAX, INT32_MIN, -1};
    RotateVector32(w, &identity, -1);
    EXPECT_EQ(w[0], INT32_MAX);
    EXPECT_EQ(w[1], INT32_MIN);
    EXPECT_EQ(w[2], -1);

    // A mixed row whose products pass 32 bits: 16384 * 2^31-1 + 16384 * 2^31-1 - ...
    T_MATRIX3 mix = M({0x4000, 0x4000, -0x4000, 0, 0, 0, 0, 0, 0});
    int32_t x[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    RotateVector32(x, &mix, -1);
    EXPECT_EQ(x[0], INT32_MAX);

    int16_t p[4] = {3, -3, 99, 1};
    RotateVector16(p, &half, -1);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], -1);
    EXPECT_EQ(p[2], 99);
    EXPECT_EQ(p[3], 1);
}

// ---- clip codes and edge clipping ------------------------------------------------------------------------

void SetPoint(int16_t* array, int n, int x, int y, int z) {
    array[n * kViewPointWords + 0] = static_cast<int16_t>(x);
    array[n * kViewPointWords + 1] = static_cast<int16_t>(y);
    array[n * kViewPointWords + 2] = static_cast<int16_t>(z);
}

TEST(FixedMathClip, CodesOfPoints) {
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

TEST(FixedMathFacing, SignOfTheExactTripleProduct) {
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

// ---- inverse trigonometry and square root --------------------------------------------------------------

TEST(FixedMathInverse, ArcSineAndArcCosineAtTheEdges) {
    struct Case {
        int16_t v;
        ANGLE16 asin, acos;
    } cases[] = {
        {0, 0x0000, 0x4000},     {16384, 0x3FC0, 0x0040}, {-16384, 0xC03F, 0x7FC1}, {11585, 0x2000, 0x2000},
        {1, 0x0007, 0x3FF9},     {-1, 0xFFFF, 0x4001},    {8192, 0x1557, 0x2AA9},
        {20000, 0x4000, 0x0000}, {-20000, 0xC000, 0x8000},  // beyond the range: the search runs to its end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArcSinAngle(c.v), c.asin) << c.v;
        EXPECT_EQ(ArcCosAngle(c.v), c.acos) << c.v;
    }
}

TEST(FixedMathInverse, Atan2Angles) {
    struct Case {
        int32_t y, x;
        ANGLE16 a;
    } cases[] = {
        {0, 0, 0x2000},  {1, 0, 0x4000},   {0, -5, 0x8000}, {-1, 0, 0xC000},     {5, 5, 0x2000},
        {-5, 5, 0xE000}, {5, -5, 0x6000},  {1, 1000, 0x0010}, {-3, -4, 0x9A38},  {100000, -300000, 0x72E0},
        {INT32_MIN, 0, 0xC000}, {0, INT32_MIN, 0x8000}, {INT32_MIN, INT32_MIN, 0xA000},
        {INT32_MAX, 1, 0x4000}, {INT32_MIN, INT32_MAX, 0xE000},
    };
    for (const Case& c : cases) EXPECT_EQ(Atan2Angle(c.y, c.x), c.a) << c.y << ", " << c.x;
}

TEST(FixedMathInverse, IntegerSquareRoot) {
    struct Case {
        int32_t x, r;
    } cases[] = {
        {0, 0}, {1, 1}, {16, 4}, {3, 1}, {8, 2}, {24, 5}, {2, 1}, {99, 9}, {10000, 100},
        {100000000, 10000}, {-5, -5},
        // Newton from x / 2 halves its way down: 16 steps are not enough to
        // settle the largest inputs (the exact root is 46340).
        {INT32_MAX, 46665},
    };
    for (const Case& c : cases) EXPECT_EQ(IntSqrt(c.x), c.r) << c.x;
}

// ---- placing entries by sorting boxes ---------------------------------------------------------------------

// Object headers and drawing-list entries in engine memory, linked by Ref32.
class SortingBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        objects_ = static_cast<uint8_t*>(AllocMemory(4096));
        ASSERT_NE(objects_, nullptr);
        attrs_ = static_cast<uint8_t**>(AllocMemory(256));
        gDrawListCapacity = 2048;
        list_ = static_cast<uint8_t*>(AllocMemory(2 * gDrawListCapacity));
        gDrawListBuffers[0] = list_;
        StoreI16(list_, 0, 0);  // list header: kind 0, length 24, object word 0
        StoreU16(list_, 2, 24);
        StoreI16(list_, 24, -1);
        write_ = list_ + 26;
    }
    uint8_t* Header(int n, std::initializer_list<int32_t> posSize) {
        uint8_t* h = objects_ + n * 68;
        StoreI16(h, 2, 68);
        StoreI16(h, OBJ_NUMBER, static_cast<int16_t>(n));
        auto v = posSize.begin();
        for (int i = 0; i < 3; ++i) StoreI32(h, OBJ_POSITION + 4 * i, v[i]);
        for (int i = 0; i < 3; ++i) StoreI32(h, OBJ_SIZE + 4 * i, v[3 + i]);
        StoreI16(h, OBJ_TOP_TYPE, 0);
        return h;
    }
    // An entry with one record (kind 2, 6 bytes) and its end mark.
    uint8_t* Entry(uint8_t* header) {
        uint8_t* e = write_;
        std::memset(e, 0, 24);
        StoreU16(e, 2, 24);
        StoreI16(e, DLE_OBJECT, LoadI16(header, OBJ_NUMBER));
        StoreU32(e, DLE_HEADER, RefOf(header));
        StoreI16(e, 24, 2);
        StoreU16(e, 26, 6);
        StoreI16(e, 28, 0x1234);
        StoreI16(e, 30, -1);
        write_ = e + 32;
        StoreI16(write_, 0, -1);
        gDrawListWritePtrs[0] = write_;
        return e;
    }
    static void Link(uint8_t* from, int32_t field, uint8_t* to) { StoreU32(from, field, RefOf(to)); }
    static uint8_t* At(const uint8_t* e, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(e, field))); }

    uint8_t* objects_ = nullptr;
    uint8_t** attrs_ = nullptr;
    uint8_t* list_ = nullptr;
    uint8_t* write_ = nullptr;
};

TEST_F(SortingBoxes, ContainedOverlappingAndDisjointEntries) {
    // Tree: A [0,100]^3 with child C at A+(10,10,10) size 20; B [200,300]^3.
    uint8_t* a = Entry(Header(1, {0, 0, 0, 100, 100, 100}));
    uint8_t* c = Entry(Header(2, {10, 10, 10, 20, 20, 20}));
    uint8_t* b = Entry(Header(3, {200, 200, 200, 100, 100, 100}));
    Link(list_, DLE_FIRST_CHILD, a);
    Link(a, DLE_NEXT, b);
    Link(a, DLE_FIRST_CHILD, c);
    // Separating header, then the entries to place:
    // P inside C (its box relative to the root at 15..20), Q straddling A and B,
    // R far away.
    uint8_t* second = write_;
    std::memset(second, 0, 24);
    StoreU16(second, 2, 24);
    StoreI16(second, 24, -1);
    write_ += 26;
    uint8_t* p = Entry(Header(4, {15, 15, 15, 5, 5, 5}));
    uint8_t* q = Entry(Header(5, {90, 90, 90, 150, 150, 150}));
    uint8_t* r = Entry(Header(6, {5000, 0, 0, 1, 1, 1}));
    Link(p, DLE_NEXT, q);
    Link(q, DLE_NEXT, r);
    uint8_t* endBefore = gDrawListWritePtrs[0];

    SortBySortingCuboids(list_, p);

    // P went down A into C, which has no children: linked as C's child.
    EXPECT_EQ(At(c, DLE_FIRST_CHILD), p);
    EXPECT_EQ(At(p, DLE_NEXT), nullptr);
    // Q overlaps A (first: Q itself at the head of A's children) and B (a copy).
    EXPECT_EQ(At(a, DLE_FIRST_CHILD), q);
    EXPECT_EQ(At(q, DLE_NEXT), c);
    uint8_t* copy = At(b, DLE_FIRST_CHILD);
    ASSERT_EQ(copy, endBefore);
    EXPECT_EQ(LoadI16(copy, DLE_OBJECT), 5);
    EXPECT_EQ(LoadI16(copy, 28), 0x1234);  // its records came along
    EXPECT_EQ(LoadI16(copy, 30), -1);
    EXPECT_EQ(gDrawListWritePtrs[0], endBefore + 32);
    EXPECT_EQ(LoadI16(gDrawListWritePtrs[0], 0), -1);
    // R met nothing: linked into the last link the walk reached (B's next).
    EXPECT_EQ(At(b, DLE_NEXT), r);
    EXPECT_EQ(At(r, DLE_NEXT), nullptr);
}

TEST_F(SortingBoxes, SortingCuboidReplacesTheSizeAndCopiesNeedRoom) {
    uint8_t* a = Entry(Header(1, {0, 0, 0, 100, 100, 100}));
    uint8_t* b = Entry(Header(3, {100, 0, 0, 100, 100, 100}));
    Link(list_, DLE_FIRST_CHILD, a);
    Link(a, DLE_NEXT, b);
    // P at (150, 50, 50) of size 1, but its sorting cuboid runs from -60 to
    // +60 on x around it: it overlaps A and B.
    uint8_t* ph = Header(4, {150, 50, 50, 1, 1, 1});
    uint8_t* cuboid = objects_ + 3000;
    StoreI16(cuboid, 0, ATTR_SORTING_CUBOID);
    StoreU16(cuboid, 2, 28);
    int32_t corner[3] = {-60, 0, 0}, extent[3] = {120, 1, 1};
    for (int i = 0; i < 3; ++i) {
        StoreI32(cuboid, 4 + 4 * i, corner[i]);
        StoreI32(cuboid, 16 + 4 * i, extent[i]);
    }
    for (int t = 0; t <= ATTR_SORTING_CUBOID; ++t) attrs_[t] = nullptr;
    attrs_[0] = ph;
    attrs_[ATTR_SORTING_CUBOID] = cuboid;
    StoreU32(ph, OBJ_ATTRS, RefOf(attrs_));
    StoreI16(ph, OBJ_TOP_TYPE, ATTR_SORTING_CUBOID);
    uint8_t* p = Entry(ph);
    // No room for a copy: the write position sits at the buffer's end.
    gDrawListWritePtrs[0] = list_ + gDrawListCapacity - 10;

    SortBySortingCuboids(list_, p);

    EXPECT_EQ(At(a, DLE_FIRST_CHILD), p);
    EXPECT_EQ(At(b, DLE_FIRST_CHILD), nullptr);
    EXPECT_EQ(gDrawListWritePtrs[0], list_ + gDrawListCapacity - 10);
}

}  // namespace
