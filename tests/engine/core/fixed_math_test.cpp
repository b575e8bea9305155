/*
 * Checks fixed-point trigonometry and 3 x 3 matrices in which 16384 (0x4000) stands for 1.0 and a
 * 16-bit angle counts 65536 units to the full turn. The sine and tangent tables are compared with
 * floating-point formulas, while later expectations are integers worked out by hand, so truncation
 * and rounding are pinned to the last bit. Building a matrix from angles also yields a
 * quarter-turn code, and the rotation tests feed that code back in to compare the shortcut with
 * the full matrix product. The last tests cover arc functions and the square root, including
 * inputs whose results are only approximate.
 */
#include "engine/core/fixed_math.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Fills the elements row by row and leaves the ones not listed at zero. Nothing bounds the index,
// so the list must not be longer than the matrix.
T_MATRIX3 M(std::initializer_list<int> v) {
    T_MATRIX3 m{};
    int i = 0;
    for (int x : v) m.m[i++] = static_cast<int16_t>(x);
    return m;
}

// Compares only as many elements as are listed, so pass all nine to check a whole matrix. A
// mismatch does not stop the loop, and each wrong element is reported.
void ExpectMatrix(const T_MATRIX3& got, std::initializer_list<int> want) {
    int i = 0;
    for (int x : want) {
        EXPECT_EQ(got.m[i], x) << "element " << i;
        ++i;
    }
}

// ---- tables ----------------------------------------------------------------------------------

TEST(FixedMathTables, EveryEntryFollowsItsFormula) {
    // A full turn is 8192 entries, so one entry spans 8 angle units and an angle's index is the
    // angle >> 3. ASSERT stops at the first wrong entry instead of reporting thousands.
    for (int k = 0; k < kSineTableSize; ++k)
        ASSERT_EQ(gSineTable[k], std::lround(16384.0 * std::sin(2 * M_PI * k / 8192))) << "sine " << k;
    for (int k = 0; k < kTangentTableSize; ++k)
        ASSERT_EQ(gTangentTable[k], std::lround(16384.0 * std::tan(2 * M_PI * k / 8192))) << "tangent " << k;
    // Entry 1024 is an eighth of a turn, 45 degrees, where the tangent is exactly 1.0.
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
    // The output is also the left input, so the product must be complete before it is stored.
    // Written in place, element 0 would become 0x2000 first, and element 1, which needs the old
    // 0x4000, would come out as 0x2000.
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
    // The same nine magnitudes as in the ZXY result, but in other places, so mixing up the two
    // multiplication orders fails here.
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

// The code packs quarter turns: z in bits 0-1, y in bits 2-3, x in bits 4-5, with bit 6 set for
// the YXZ order. For x = 0xC000, y = 0x8000, z = 0x4000 that is 3 << 4 | 2 << 2 | 1 = 0x39, or
// 0x79 with bit 6. One angle off a multiple of 0x4000, even by a single unit, gives -1.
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
    // Each x lies within a quarter turn of zero. Beyond that a second triple (x mirrored, y and z
    // turned by half) gives the same matrix, and the angles could not be compared directly.
    for (const Case& c : cases) {
        T_MATRIX3 m;
        Mat3FromAnglesYXZ(c.x, c.y, c.z, &m);
        ANGLE16 x = 1, y = 1, z = 1;
        Mat3ToAngles(&m, &x, &y, &z);
        // The cast to 16 bits makes the difference wrap, so 0xFFFF and 0x0000 are one unit apart.
        // The 24 units allowed are about 0.13 degrees.
        EXPECT_LE(std::abs(static_cast<int16_t>(x - c.x)), 24) << c.x;
        EXPECT_LE(std::abs(static_cast<int16_t>(y - c.y)), 24) << c.y;
        EXPECT_LE(std::abs(static_cast<int16_t>(z - c.z)), 24) << c.z;
    }
    // Looking straight up (x = 90 degrees): m02 = m22 = 0, so c <= 50; the y
    // angle takes the whole turn about the vertical and z is 0.
    T_MATRIX3 m;
    Mat3FromAnglesYXZ(0x4000, 0x1000, 0, &m);
    // z starts at 7 so that the expected 0 shows it was really written.
    ANGLE16 x, y, z = 7;
    Mat3ToAngles(&m, &x, &y, &z);
    EXPECT_EQ(x, 0x4000);
    EXPECT_EQ(y, Atan2Angle(-m.m[6], m.m[0]));
    EXPECT_EQ(z, 0);
}

// ---- vector rotation --------------------------------------------------------------------------------

TEST(FixedMathRotate, QuarterTurnShortcuts) {
    // A shortcut code must leave the matrix unread. If these tiny elements were used, the sums
    // would be at most 50 / 16384 and every result would round to 0.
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
                // Code -1 forces the full matrix product. Quarter-turn matrices hold only 0 and
                // +-0x4000, so that product has no rounding and must match the swaps exactly.
                RotateVector32(b, &m, -1);
                EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << xi << yi << zi;
                // The 16-bit vector has four words: x, y, one that is skipped, and z. Here z is
                // 4242.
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
    // The products reach 2^45, so they need more than 32 bits before the shift, and the rounding
    // term must not push either extreme out of range.
    int32_t w[3] = {INT32_MAX, INT32_MIN, -1};
    RotateVector32(w, &identity, -1);
    EXPECT_EQ(w[0], INT32_MAX);
    EXPECT_EQ(w[1], INT32_MIN);
    EXPECT_EQ(w[2], -1);

    // A mixed row whose products pass 32 bits: 16384 * 2^31-1 + 16384 * 2^31-1 - ...
    T_MATRIX3 mix = M({0x4000, 0x4000, -0x4000, 0, 0, 0, 0, 0, 0});
    // The sum is v + v - v = v: it passes through 2^46 on the way, yet the result still fits in 32
    // bits.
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

// ---- inverse trigonometry and square root --------------------------------------------------------------

TEST(FixedMathInverse, ArcSineAndArcCosineAtTheEdges) {
    // Each acos is 0x4000 - asin modulo 65536. The rounded sine table is flat near 90 degrees:
    // entry 2040 (0x3FC0 >> 3) already holds 16384, so full scale gives 0x3FC0 and not 0x4000.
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

// Arguments are y, then x. Answers keep to the 8-unit steps of the tables: 1 / 1000 is really
// about 10.4 units, and 0x0010 is expected. The INT32_MIN rows matter because its magnitude does
// not fit in 32 signed bits, and 0, 0 has a fixed answer of 0x2000.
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

// Negative input comes back unchanged. The result is not always the floor: one below a perfect
// square, the iteration can swing between two neighbours. For 24 it starts at 12 and goes 7, 5, 4,
// 5, 4, so an even step count ends on 5. Changing the number of steps therefore changes small
// results as well as large ones.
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

}  // namespace
