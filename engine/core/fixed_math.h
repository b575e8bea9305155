// Fixed-point units and the shared integer maths of the renderer, the
// dynamics, the hierarchy transforms, the editors and the script built-ins.
//
// Units:
// - ANGLE16: unsigned 16-bit fraction of a turn (0x4000 = a quarter turn);
//   arithmetic wraps modulo 65536.
// - FIXED2_14: int16 with 14 fraction bits (0x4000 = 1.0).
// - T_MATRIX3: nine FIXED2_14, row-major; applied to a column vector v it
//   gives out_r = sum_j m_rj v_j.
// - FIXED16: int32 with 16 fraction bits (the script language's fixed type).
// - View-space points: 16-byte records whose first three int16 are x, y and
//   depth z (y up on screen).
//
// Every result is bit-exact: products are truncated by arithmetic shifts as
// described at each function, and sums that can pass 32 bits wrap in two's
// complement instead of being left undefined.
#pragma once

#include <cstdint>

using ANGLE16 = uint16_t;
using FIXED2_14 = int16_t;
using FIXED16 = int32_t;

struct T_MATRIX3 {
    FIXED2_14 m[9];  // m00 m01 m02 m10 m11 m12 m20 m21 m22
};
static_assert(sizeof(T_MATRIX3) == 18, "T_MATRIX3 is nine int16");

constexpr FIXED2_14 kFixedOne = 0x4000;
constexpr ANGLE16 kQuarterTurn = 0x4000;

// Quarter-turn code returned with every matrix: -1 when an angle is not a
// multiple of 0x4000; else bits 0-1 z turns, bits 2-3 y turns, bits 4-5 x
// turns, bit 6 set for the order Ry.Rx.Rz.
constexpr int16_t kNotQuarterTurns = -1;
constexpr int16_t kQuarterCodeYXZ = 0x40;

constexpr int32_t kSineTableSize = 8192;
constexpr int32_t kTangentTableSize = 1025;

// Entry k = round(16384 sin(2 pi k / 8192)), the whole turn.
extern const int16_t (&gSineTable)[kSineTableSize];
// Entry k = round(16384 tan(2 pi k / 8192)), k = 0 .. 1024 (entry 1024 = 16384).
extern const int16_t (&gTangentTable)[kTangentTableSize];

// Saturating narrowing: v held to the range of the narrower type.
constexpr int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}
constexpr int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
// |v| of a 64-bit value; v is never INT64_MIN (the callers' values are sums of 32-bit ones).
constexpr int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// sin(a) = entry a >> 3; cos(a) = entry ((a + 0x4000) mod 65536) >> 3.
inline FIXED2_14 SinAngle(ANGLE16 a) { return gSineTable[a >> 3]; }
inline FIXED2_14 CosAngle(ANGLE16 a) { return gSineTable[static_cast<ANGLE16>(a + 0x4000) >> 3]; }

// out = a.b; each element the 32-bit sum of three int16 products shifted
// right 14 (arithmetic, no rounding). out may be a or b.
void Mat3Multiply(const T_MATRIX3* a, const T_MATRIX3* b, T_MATRIX3* out);
// out = Rz(z).(Rx(x).Ry(y)); returns the quarter-turn code (bit 6 clear).
int16_t Mat3FromAnglesZXY(ANGLE16 x, ANGLE16 y, ANGLE16 z, T_MATRIX3* out);
// out = Ry(y).(Rx(x).Rz(z)); returns the quarter-turn code with bit 6 set.
int16_t Mat3FromAnglesYXZ(ANGLE16 x, ANGLE16 y, ANGLE16 z, T_MATRIX3* out);
// The three angles of a matrix built by Mat3FromAnglesYXZ.
void Mat3ToAngles(const T_MATRIX3* m, ANGLE16* x, ANGLE16* y, ANGLE16* z);

// Rotates v[0..2] in place. Code -1: exact 48-bit sums rounded by
// floor((S + 8192) / 16384); a code with bits 0-5 clear leaves v unchanged;
// other codes turn v by quarter turns (z, then x, then y) without the matrix.
void RotateVector32(int32_t* v, const T_MATRIX3* m, int16_t code);
// The same on a point of four int16 {x, y, untouched, z}; sums in 32 bits,
// result (S + 8192) >> 14.
void RotateVector16(int16_t* p, const T_MATRIX3* m, int16_t code);

// Inverse trigonometry by binary search of the tables.
ANGLE16 ArcSinAngle(int16_t v);
ANGLE16 ArcCosAngle(int16_t v);
ANGLE16 Atan2Angle(int32_t y, int32_t x);
// Newton's integer square root (at most 16 steps); x <= 1 gives x.
int32_t IntSqrt(int32_t x);
