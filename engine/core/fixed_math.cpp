#include "engine/core/fixed_math.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"

// ---- tables, computed at build time from their formulas -----------------------------------

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Taylor series on [0, pi/4], where 24 terms are far beyond long double
// precision.
constexpr long double SeriesSin(long double x) {
    long double term = x, sum = x;
    for (int i = 1; i < 24; ++i) {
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
    k &= 8191;
    bool negative = k >= 4096;
    int j = k & 4095;
    if (j > 2048) j = 4096 - j;  // sin(pi - t) = sin t
    long double s = j <= 1024 ? SeriesSin(2 * kPi * j / 8192) : SeriesCos(2 * kPi * (2048 - j) / 8192);
    return negative ? -s : s;
}

constexpr int16_t RoundToInt16(long double v) {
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
        long double a = 2 * kPi * k / 8192;
        t.v[k] = RoundToInt16(16384 * SeriesSin(a) / SeriesCos(a));
    }
    return t;
}

constexpr SineTable kSine = MakeSineTable();
constexpr TangentTable kTangent = MakeTangentTable();

}  // namespace

const int16_t (&gSineTable)[kSineTableSize] = kSine.v;
const int16_t (&gTangentTable)[kTangentTableSize] = kTangent.v;

// ---- two's-complement helpers ----------------------------------------------------------------
// Sums and products that may pass 32 bits wrap as 32-bit hardware does.

static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
static inline int32_t WrapNeg(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }
static inline int32_t WrapSub(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) - b); }
static inline int32_t WrapMul(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) * b); }
// Truncating division; INT32_MIN / -1 gives INT32_MIN.
static inline int32_t WrapDiv(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) / b); }
static inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// ---- matrices ---------------------------------------------------------------------------------

void Mat3Multiply(const T_MATRIX3* a, const T_MATRIX3* b, T_MATRIX3* out) {
    T_MATRIX3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            int64_t s = 0;
            for (int j = 0; j < 3; ++j) s += static_cast<int32_t>(a->m[row * 3 + j]) * b->m[j * 3 + col];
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
    int32_t c = IntSqrt(Wrap32(static_cast<int64_t>(e[2]) * e[2] + static_cast<int64_t>(e[8]) * e[8]));
    *x = Atan2Angle(e[5], c);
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

// ---- clip codes, edge clipping and projection ----------------------------------------------------

int32_t ComputeClipCode(int32_t x, int32_t y, int32_t z) {
    int32_t code = 0;
    if (z < x) code |= CLIP_RIGHT;
    if (z < WrapNeg(x)) code |= CLIP_LEFT;
    if (z < y) code |= CLIP_TOP;
    if (z < WrapNeg(y)) code |= CLIP_BOTTOM;
    if (z < 0) code |= CLIP_BEHIND;
    return code;
}

int32_t ComputeClipCodes(const int16_t* points, uint8_t* codes, int32_t count) {
    int32_t orCodes = 0, andCodes = 255;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t* p = points + i * kViewPointWords;
        int32_t code = ComputeClipCode(p[0], p[1], p[2]);
        codes[i] = static_cast<uint8_t>(code);
        orCodes |= code;
        andCodes &= code;
    }
    if (count <= 0) return 255;
    return orCodes * 256 + andCodes;
}

int16_t gClipEndA[3];
int16_t gClipEndB[3];

// Signed distance of p from the plane of one clip bit; negative on the outside.
static int32_t PlaneDistance(const int16_t* p, int32_t bit) {
    switch (bit) {
        case CLIP_LEFT: return p[0] + p[2];
        case CLIP_RIGHT: return p[2] - p[0];
        case CLIP_BOTTOM: return p[1] + p[2];
        case CLIP_TOP: return p[2] - p[1];
        default: return p[2];
    }
}

// Moves p towards q onto the planes of its code, in the fixed plane order.
// Returns false when the segment turns out to lie outside one plane.
static int16_t ClampToI16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

static bool ClipEnd(int16_t* p, int32_t& codeP, const int16_t* q, int32_t codeQ) {
    static const int32_t kOrder[5] = {CLIP_LEFT, CLIP_RIGHT, CLIP_BOTTOM, CLIP_TOP, CLIP_BEHIND};
    // Each step lands on the segment's part inside one more plane; the bound
    // only stops a pathological repetition of truncated steps.
    for (int guard = 0; codeP != 0; ++guard) {
        if (guard >= 64) return false;
        int32_t bit = 0;
        for (int32_t b : kOrder) {
            if (codeP & b) {
                bit = b;
                break;
            }
        }
        if (bit == 0) return true;  // only bits outside the five planes: nothing to clip
        int32_t dp = PlaneDistance(p, bit), dq = PlaneDistance(q, bit);
        int32_t den = dp - dq;
        if (den == 0) return false;
        // Exact in 64 bits: the product can pass 32 bits, and the clipped
        // point is clamped to the 16-bit field rather than wrapped.
        int16_t moved[3];
        for (int i = 0; i < 3; ++i)
            moved[i] = ClampToI16(int64_t(p[i]) + (int64_t(q[i]) - p[i]) * dp / den);
        switch (bit) {
            case CLIP_LEFT: moved[0] = Negate(moved[2]); break;
            case CLIP_RIGHT: moved[0] = moved[2]; break;
            case CLIP_BOTTOM: moved[1] = Negate(moved[2]); break;
            case CLIP_TOP: moved[1] = moved[2]; break;
            default: moved[2] = 0; break;
        }
        p[0] = moved[0];
        p[1] = moved[1];
        p[2] = moved[2];
        codeP = ComputeClipCode(p[0], p[1], p[2]);
        if (codeP & codeQ) return false;
    }
    return true;
}

static void ProjectPoint(const int16_t* p, int16_t* sx, int16_t* sy) {
    int32_t halfWidth = LoadI16(gCurrentView, 0), halfHeight = LoadI16(gCurrentView, 2);
    int32_t cx = LoadI16(gCurrentView, 4), cy = LoadI16(gCurrentView, 6);
    int32_t z = p[2];
    if (z > 0) {
        *sx = ClampToI16(cx + int64_t(p[0]) * halfWidth / z);
        *sy = ClampToI16(cy - int64_t(p[1]) * halfHeight / z);
    } else {
        *sx = static_cast<int16_t>(cx);
        *sy = static_cast<int16_t>(cy);
    }
}

int32_t ClipEdgeToView(int32_t a, int32_t b, int16_t* out) {
    auto reject = [out]() {
        out[0] = 0;
        out[1] = -1;
        return 0;
    };
    if (a < 0 || a >= kViewPointCount || b < 0 || b >= kViewPointCount) return reject();
    int16_t pa[3], pb[3];
    for (int i = 0; i < 3; ++i) {
        pa[i] = gTransformedPoints[a * kViewPointWords + i];
        pb[i] = gTransformedPoints[b * kViewPointWords + i];
    }
    int32_t codeA = gClipCodes[a], codeB = gClipCodes[b];
    if (codeA & codeB) return reject();
    if (codeA | codeB) {
        if (!ClipEnd(pa, codeA, pb, codeB)) return reject();
        if (!ClipEnd(pb, codeB, pa, codeA)) return reject();
    }
    for (int i = 0; i < 3; ++i) {
        gClipEndA[i] = pa[i];
        gClipEndB[i] = pb[i];
    }
    ProjectPoint(pa, &out[0], &out[1]);
    ProjectPoint(pb, &out[2], &out[3]);
    return 1;
}

// ---- back-face test -------------------------------------------------------------------------------

// The view-space point of the start of edge reference r, or null for a point
// number outside the work arrays.
static const int16_t* EdgeStart(uint16_t r, const int16_t* edges) {
    int32_t edge = r & 0x7FFF;
    uint16_t point = static_cast<uint16_t>(LoadI16(edges, static_cast<size_t>(edge) * 4 + ((r & 0x8000) ? 2 : 0)));
    int32_t index = point & 0x7FFF;
    if (index >= kViewPointCount) return nullptr;
    return ((point & 0x8000) ? gExtraPoints : gTransformedPoints) + index * kViewPointWords;
}

int32_t IsFacetBackFacing(const uint8_t* facet, const int16_t* edges) {
    if (LoadU8(facet, 0) < 3) return 0;
    const int16_t* b = EdgeStart(LoadU16(facet, 4), edges);
    const int16_t* a = EdgeStart(LoadU16(facet, 6), edges);
    const int16_t* c = EdgeStart(LoadU16(facet, 8), edges);
    if (!a || !b || !c) return 0;
    int16_t u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = static_cast<int16_t>(b[i] - a[i]);
        v[i] = static_cast<int16_t>(c[i] - a[i]);
    }
    int32_t nx = WrapSub(u[1] * v[2], u[2] * v[1]);
    int32_t ny = WrapSub(u[2] * v[0], u[0] * v[2]);
    int32_t nz = WrapSub(u[0] * v[1], u[1] * v[0]);
    int64_t dot = static_cast<int64_t>(nx) * a[0] + static_cast<int64_t>(ny) * a[1] + static_cast<int64_t>(nz) * a[2];
    return dot >= 0 ? -1 : 0;
}

// ---- inverse trigonometry and square root ------------------------------------------------------------

static int32_t SearchSine(int16_t v) {
    int32_t lo = -16384, hi = 16384, mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) >> 1;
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
    bool swapped = Magnitude(y) > Magnitude(x);
    int32_t n = swapped ? x : y;
    int32_t d = swapped ? y : x;
    bool negated = (n ^ d) < 0;
    if (negated) n = WrapNeg(n);
    while (Magnitude(n) > 0x1FFFF) {
        n >>= 1;
        d >>= 1;
    }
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
    if (swapped) angle = 0x4000 - angle;
    if (xNegative) angle ^= 0x8000;
    if (negated) angle = 0u - angle;
    return static_cast<ANGLE16>(angle);
}

int32_t IntSqrt(int32_t x) {
    if (x <= 1) return x;
    int32_t r = x / 2;
    for (int step = 0; step < 16; ++step) {
        int32_t next = (r + x / r) / 2;
        if (next == r) break;
        r = next;
    }
    return r;
}

// ---- placing drawing-list entries by their sorting boxes ---------------------------------------------

static uint8_t* EntryAt(const uint8_t* node, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(node, field))); }

// The object's box: its SORTING_CUBOID record's corner and extent when it has
// one, else its position and size. An entry without an object has an empty box
// at the origin.
static void EntryBox(const uint8_t* entry, int32_t mn[3], int32_t mx[3]) {
    const uint8_t* header = EntryAt(entry, DLE_HEADER);
    if (!header) {
        for (int i = 0; i < 3; ++i) mn[i] = mx[i] = 0;
        return;
    }
    const uint8_t* cuboid = nullptr;
    if (LoadI16(header, OBJ_TOP_TYPE) >= ATTR_SORTING_CUBOID) {
        uint8_t* const* attrs = static_cast<uint8_t* const*>(PtrOf(LoadU32(header, OBJ_ATTRS)));
        if (attrs) cuboid = attrs[ATTR_SORTING_CUBOID];
    }
    for (int i = 0; i < 3; ++i) {
        int32_t position = LoadI32(header, OBJ_POSITION + 4 * i);
        if (cuboid) {
            mn[i] = Wrap32(static_cast<int64_t>(position) + LoadI32(cuboid, 4 + 4 * i));
            mx[i] = Wrap32(static_cast<int64_t>(mn[i]) + LoadI32(cuboid, 16 + 4 * i));
        } else {
            mn[i] = position;
            mx[i] = Wrap32(static_cast<int64_t>(position) + LoadI32(header, OBJ_SIZE + 4 * i));
        }
    }
}

// Copies the entry (its head and records up to and including its -1 mark) to
// the write position of drawing list 0 when it fits before the buffer's end;
// the list's end mark then stands behind the copy. Returns the copy or null.
static uint8_t* CopyEntryToList0(const uint8_t* entry) {
    uint8_t* dest = gDrawListWritePtrs[0];
    uint8_t* bufferEnd = gDrawListBuffers[0] ? gDrawListBuffers[0] + gDrawListCapacity : nullptr;
    if (!dest || !bufferEnd || dest >= bufferEnd) return nullptr;
    size_t limit = static_cast<size_t>(bufferEnd - dest);
    size_t length = 0;
    while (true) {
        int16_t kind = LoadI16(entry, length);
        if (kind == -1) {
            length += 2;
            break;
        }
        uint16_t recordLength = LoadU16(entry, length + 2);
        if (recordLength < 4) return nullptr;
        length += recordLength;
        if (length + 2 > limit) return nullptr;
    }
    if (length + 2 > limit) return nullptr;
    std::memmove(dest, entry, length);
    StoreI16(dest, length, -1);
    gDrawListWritePtrs[0] = dest + length;
    return dest;
}

void SortBySortingCuboids(uint8_t* tree, uint8_t* list) {
    if (!tree) return;
    uint8_t* p = list;
    while (p && LoadI16(p, DLE_OBJECT) != 0) {
        uint8_t* following = EntryAt(p, DLE_NEXT);
        int32_t pMin[3], pMax[3];
        EntryBox(p, pMin, pMax);

        int32_t offset[3] = {0, 0, 0};
        bool placed = false, visited = false;
        uint8_t* linkNode = tree;
        int32_t linkField = DLE_FIRST_CHILD;
        uint8_t* n = EntryAt(tree, DLE_FIRST_CHILD);
        while (n) {
            visited = true;
            const uint8_t* header = EntryAt(n, DLE_HEADER);
            if (!header) {
                linkNode = n;
                linkField = DLE_NEXT;
                n = EntryAt(n, DLE_NEXT);
                continue;
            }
            int32_t position[3], lo[3], hi[3];
            bool contains = true, overlaps = true;
            for (int i = 0; i < 3; ++i) {
                position[i] = LoadI32(header, OBJ_POSITION + 4 * i);
                offset[i] = Wrap32(static_cast<int64_t>(offset[i]) + position[i]);
                lo[i] = offset[i];
                hi[i] = Wrap32(static_cast<int64_t>(offset[i]) + LoadI32(header, OBJ_SIZE + 4 * i));
                contains = contains && lo[i] <= pMin[i] && hi[i] >= pMax[i];
                overlaps = overlaps && lo[i] < pMax[i] && hi[i] > pMin[i];
            }
            if (contains) {
                linkNode = n;
                linkField = DLE_FIRST_CHILD;
                n = EntryAt(n, DLE_FIRST_CHILD);
                continue;
            }
            if (overlaps) {
                uint8_t* node = placed ? CopyEntryToList0(p) : p;
                placed = true;
                if (node) {
                    StoreU32(node, DLE_NEXT, LoadU32(n, DLE_FIRST_CHILD));
                    StoreU32(n, DLE_FIRST_CHILD, RefOf(node));
                }
            }
            for (int i = 0; i < 3; ++i) offset[i] = Wrap32(static_cast<int64_t>(offset[i]) - position[i]);
            linkNode = n;
            linkField = DLE_NEXT;
            n = EntryAt(n, DLE_NEXT);
        }
        if (!placed && visited) {
            StoreU32(linkNode, linkField, RefOf(p));
            StoreU32(p, DLE_NEXT, 0);
        }
        p = following;
    }
}
