/*
 * Supplies integer trigonometry, 2.14 matrices, vector rotation and a square root. The sine and
 * tangent tables are computed at compile time; the matrix builders read the sine table, and the
 * inverse functions search the tables by bisection. A matrix builder also returns a code, and the
 * vector rotations use it to replace multiplication by swaps and sign changes when the angles are
 * whole quarter turns. Matrix and code must therefore come from the same build call.
 */
#include "engine/core/fixed_math.h"

#include <cstring>

// ---- tables, computed at build time from their formulas -----------------------------------

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Taylor series on [0, pi/4], where 24 terms are far beyond long double
// precision.
constexpr long double SeriesSin(long double x) {
    long double term = x, sum = x;
    for (int i = 1; i < 24; ++i) {
        // Each term comes from the one before, so no factorial is needed: i = 1 turns x into
        // -x^3/6.
        term = -term * x * x / ((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sum;
}
constexpr long double SeriesCos(long double x) {
    long double term = 1, sum = 1;
    for (int i = 1; i < 24; ++i) {
        term = -term * x * x / ((2 * i - 1) * (2 * i));
        sum += term;
    }
    return sum;
}

// sin(2 pi k / 8192) for any k, folded onto the first octant.
constexpr long double TableSin(int k) {
    // The mask also brings a negative k into the turn. For k = 3000, j folds to 1096, which is
    // past 1024, so the result is the cosine of step 952.
    k &= 8191;
    bool negative = k >= 4096;
    int j = k & 4095;
    if (j > 2048) j = 4096 - j;  // sin(pi - t) = sin t
    // Switching to the cosine past an eighth of a turn keeps the series argument within pi/4.
    long double s = j <= 1024 ? SeriesSin(2 * kPi * j / 8192) : SeriesCos(2 * kPi * (2048 - j) / 8192);
    return negative ? -s : s;
}

constexpr int16_t RoundToInt16(long double v) {
    // The cast truncates towards zero, so negatives are rounded by magnitude: 2.5 gives 3 and -2.5
    // gives -3.
    return static_cast<int16_t>(v >= 0 ? static_cast<int32_t>(v + 0.5L) : -static_cast<int32_t>(-v + 0.5L));
}

struct SineTable {
    int16_t v[kSineTableSize];
};
struct TangentTable {
    int16_t v[kTangentTableSize];
};

constexpr SineTable MakeSineTable() {
    SineTable t{};
    for (int k = 0; k < kSineTableSize; ++k) t.v[k] = RoundToInt16(16384 * TableSin(k));
    return t;
}
constexpr TangentTable MakeTangentTable() {
    TangentTable t{};
    for (int k = 0; k < kTangentTableSize; ++k) {
        // k stops at 1024, an eighth of a turn, so both series stay in their accurate range and
        // the cosine is never near 0.
        long double a = 2 * kPi * k / 8192;
        t.v[k] = RoundToInt16(16384 * SeriesSin(a) / SeriesCos(a));
    }
    return t;
}

constexpr SineTable kSine = MakeSineTable();
constexpr TangentTable kTangent = MakeTangentTable();

}  // namespace

// The public names are references to the compile-time arrays, so there is no second copy and no
// start-up work.
const int16_t (&gSineTable)[kSineTableSize] = kSine.v;
const int16_t (&gTangentTable)[kTangentTableSize] = kTangent.v;

// ---- two's-complement helpers ----------------------------------------------------------------
// Sums and products that may pass 32 bits wrap as 32-bit hardware does.

static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Negating through unsigned keeps INT32_MIN defined; it gives itself.
static inline int32_t WrapNeg(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }
static inline int32_t WrapSub(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) - b); }
static inline int32_t WrapMul(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) * b); }
// Truncating division; INT32_MIN / -1 gives INT32_MIN.
static inline int32_t WrapDiv(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) / b); }
// Unsigned, so that INT32_MIN has the magnitude 0x80000000.
static inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// ---- matrices ---------------------------------------------------------------------------------

void Mat3Multiply(const T_MATRIX3* a, const T_MATRIX3* b, T_MATRIX3* out) {
    // Built in a local because out may be an operand, whose elements are still needed for later
    // sums.
    T_MATRIX3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            int64_t s = 0;
            for (int j = 0; j < 3; ++j) s += static_cast<int32_t>(a->m[row * 3 + j]) * b->m[j * 3 + col];
            // Two factors with 14 fraction bits give 28, and the shift brings them back to 14:
            // 16384 * 16384 >> 14 is 16384.
            r.m[row * 3 + col] = static_cast<int16_t>(Wrap32(s) >> 14);
        }
    }
    *out = r;
}

static T_MATRIX3 RotationX(ANGLE16 a) {
    int16_t c = CosAngle(a), s = SinAngle(a);
    return T_MATRIX3{{kFixedOne, 0, 0, 0, c, s, 0, static_cast<int16_t>(-s), c}};
}
static T_MATRIX3 RotationY(ANGLE16 a) {
    int16_t c = CosAngle(a), s = SinAngle(a);
    return T_MATRIX3{{c, 0, s, 0, kFixedOne, 0, static_cast<int16_t>(-s), 0, c}};
}
static T_MATRIX3 RotationZ(ANGLE16 a) {
    int16_t c = CosAngle(a), s = SinAngle(a);
    return T_MATRIX3{{c, s, 0, static_cast<int16_t>(-s), c, 0, 0, 0, kFixedOne}};
}

static int16_t QuarterTurnCode(ANGLE16 x, ANGLE16 y, ANGLE16 z) {
    // One low bit set in one angle is enough to need the matrix. Otherwise the top two bits of
    // each angle count its turns: y = 0x8000 and z = 0x4000 give 2 << 2 | 1 = 9.
    if ((x | y | z) & 0x3FFF) return kNotQuarterTurns;
    return static_cast<int16_t>((z >> 14) | ((y >> 14) << 2) | ((x >> 14) << 4));
}

int16_t Mat3FromAnglesZXY(ANGLE16 x, ANGLE16 y, ANGLE16 z, T_MATRIX3* out) {
    T_MATRIX3 rx = RotationX(x), ry = RotationY(y), rz = RotationZ(z), t;
    Mat3Multiply(&rx, &ry, &t);
    Mat3Multiply(&rz, &t, out);
    return QuarterTurnCode(x, y, z);
}

int16_t Mat3FromAnglesYXZ(ANGLE16 x, ANGLE16 y, ANGLE16 z, T_MATRIX3* out) {
    T_MATRIX3 rx = RotationX(x), ry = RotationY(y), rz = RotationZ(z), t;
    Mat3Multiply(&rx, &rz, &t);
    Mat3Multiply(&ry, &t, out);
    int16_t code = QuarterTurnCode(x, y, z);
    return code == kNotQuarterTurns ? code : static_cast<int16_t>(code | kQuarterCodeYXZ);
}

void Mat3ToAngles(const T_MATRIX3* m, ANGLE16* x, ANGLE16* y, ANGLE16* z) {
    const int16_t* e = m->m;
    // In a Ry.Rx.Rz matrix e[2] and e[8] are cos x times sin y and cos y, so this root is the size
    // of cos x; e[5] is sin x.
    int32_t c = IntSqrt(Wrap32(static_cast<int64_t>(e[2]) * e[2] + static_cast<int64_t>(e[8]) * e[8]));
    *x = Atan2Angle(e[5], c);
    // With x close to a quarter turn up or down, the elements that separate y from z shrink
    // towards 0. The whole remaining turn is then given to y, and z is 0.
    if (c <= 50) {
        *y = Atan2Angle(-static_cast<int32_t>(e[6]), e[0]);
        *z = 0;
    } else {
        *y = Atan2Angle(e[2], e[8]);
        *z = Atan2Angle(-static_cast<int32_t>(e[3]), e[4]);
    }
}

// ---- vector rotation ----------------------------------------------------------------------------

static inline int32_t Negate(int32_t v) { return WrapNeg(v); }
static inline int16_t Negate(int16_t v) { return static_cast<int16_t>(-static_cast<int32_t>(v)); }

// q quarter turns on the pair (a, b): 1 -> (b, -a), 2 -> (-a, -b), 3 -> (-b, a).
template <typename T>
static void QuarterTurns(T& a, T& b, int q) {
    // Both old values are kept because the first assignment overwrites one that the second needs.
    T oa = a, ob = b;
    switch (q & 3) {
        case 1: a = ob; b = Negate(oa); break;
        case 2: a = Negate(oa); b = Negate(ob); break;
        case 3: a = Negate(ob); b = oa; break;
        default: break;
    }
}

template <typename T>
static void ApplyQuarterCode(T& x, T& y, T& z, int16_t code) {
    QuarterTurns(x, y, code & 3);         // z turns
    QuarterTurns(y, z, (code >> 4) & 3);  // x turns
    QuarterTurns(x, z, (code >> 2) & 3);  // y turns
}

void RotateVector32(int32_t* v, const T_MATRIX3* m, int16_t code) {
    if (code == kNotQuarterTurns) {
        // The input is copied because v is overwritten row by row while later rows still need it.
        int64_t in[3] = {v[0], v[1], v[2]};
        for (int r = 0; r < 3; ++r) {
            int64_t s = m->m[r * 3] * in[0] + m->m[r * 3 + 1] * in[1] + m->m[r * 3 + 2] * in[2];
            v[r] = Wrap32((s + 8192) >> 14);  // floor((S + 8192) / 16384)
        }
        return;
    }
    if ((code & 0x3F) == 0) return;
    ApplyQuarterCode(v[0], v[1], v[2], code);
}

void RotateVector16(int16_t* p, const T_MATRIX3* m, int16_t code) {
    if (code == kNotQuarterTurns) {
        int32_t in[3] = {p[0], p[1], p[3]};
        int16_t out[3];
        for (int r = 0; r < 3; ++r) {
            int64_t s = static_cast<int64_t>(m->m[r * 3]) * in[0] + static_cast<int64_t>(m->m[r * 3 + 1]) * in[1] +
                        static_cast<int64_t>(m->m[r * 3 + 2]) * in[2];
            out[r] = static_cast<int16_t>(Wrap32(static_cast<int64_t>(Wrap32(s)) + 8192) >> 14);
        }
        p[0] = out[0];
        p[1] = out[1];
        p[3] = out[2];
        return;
    }
    if ((code & 0x3F) == 0) return;
    ApplyQuarterCode(p[0], p[1], p[3], code);
}

// ---- inverse trigonometry and square root ------------------------------------------------------------

static int32_t SearchSine(int16_t v) {
    // mid is an angle from minus to plus a quarter turn, a range where the sine only rises.
    // Without an exact match the last probe is returned, which is close to the value but not
    // always the nearest entry.
    int32_t lo = -16384, hi = 16384, mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) >> 1;
        // The mask maps negative angles to the last quarter of the table: -0x4000 reads entry
        // 6144, which is -16384.
        int16_t t = gSineTable[(mid & 0xFFFF) >> 3];
        if (t == v) break;
        if (t > v)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return mid;
}

ANGLE16 ArcSinAngle(int16_t v) { return static_cast<ANGLE16>(SearchSine(v)); }
ANGLE16 ArcCosAngle(int16_t v) { return static_cast<ANGLE16>(0x4000 - SearchSine(v)); }

ANGLE16 Atan2Angle(int32_t y, int32_t x) {
    bool xNegative = x < 0;
    // Dividing the smaller magnitude by the larger keeps the ratio within 0 to 1.0, the span of
    // the tangent table.
    bool swapped = Magnitude(y) > Magnitude(x);
    int32_t n = swapped ? x : y;
    int32_t d = swapped ? y : x;
    bool negated = (n ^ d) < 0;
    if (negated) n = WrapNeg(n);
    // n must fit 17 bits so that the shift by 14 below stays within 31. Halving d as well keeps
    // the ratio.
    while (Magnitude(n) > 0x1FFFF) {
        n >>= 1;
        d >>= 1;
    }
    // d is 0 only when both inputs are 0. The search then ends at the last entry, so (0, 0) gives
    // 0x2000.
    int32_t r = d == 0 ? 0x7FFFFFFF : WrapDiv(static_cast<int32_t>(static_cast<uint32_t>(n) << 14), d);
    int32_t lo = 0, hi = kTangentTableSize - 1, mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) >> 1;
        int32_t entry = gTangentTable[mid];
        if (entry == r) break;
        if (entry > r)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    uint32_t angle = static_cast<uint32_t>(mid) << 3;
    // These steps undo the folding in order. For y = 100, x = -100 the search gives 0x2000, the
    // half turn makes it 0xA000, and the negation gives 0x6000, three eighths of a turn.
    if (swapped) angle = 0x4000 - angle;
    if (xNegative) angle ^= 0x8000;
    if (negated) angle = 0u - angle;
    return static_cast<ANGLE16>(angle);
}

int32_t IntSqrt(int32_t x) {
    if (x <= 1) return x;
    int32_t r = x / 2;
    // Some inputs never settle: 3 alternates between 1 and 2, so the step limit ends the loop. 10
    // goes 5, 3, 3 and stops early.
    for (int step = 0; step < 16; ++step) {
        int32_t next = (r + x / r) / 2;
        if (next == r) break;
        r = next;
    }
    return r;
}
