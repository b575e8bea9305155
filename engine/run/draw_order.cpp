#include "engine/run/draw_order.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"

T_SORTRECORD* gSortRecords;
int32_t gSortRecordCapacity;
uint8_t* gPlacedMarks;
int32_t gPlacedMarkCapacity;
int32_t gSortEyeX, gSortEyeY, gSortEyeZ;
int16_t gSortAllForDepth;
int16_t gSortHintsPresent;

// The eye the chains are sorted against; nested frames move it into their
// rotated frame for the time their chain is sorted.
static int32_t sEye[3];

static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

static uint8_t* Link(const uint8_t* entry, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(entry, field))); }
static void SetLink(uint8_t* entry, int32_t field, const uint8_t* target) { StoreU32(entry, field, RefOf(target)); }
static void AddOrder(uint8_t* entry, int16_t bits) {
    StoreI16(entry, DLE_ORDER, static_cast<int16_t>(LoadI16(entry, DLE_ORDER) | bits));
}

static int32_t DepthMode() { return gEnvironment ? static_cast<int32_t>(LoadU32(gEnvironment, ENV_OPTIONS) & kEnvDepthModeBits) : 0; }
static bool DeviceHasDepthBuffer() { return (CurrentScreenFlags() & SCREEN_DEPTH_BUFFER) != 0; }

// The object's record of `type` through its header's attribute array.
static uint8_t* HeaderAttr(const uint8_t* header, int32_t type) {
    if (!header || LoadI16(header, OBJ_TOP_TYPE) < type) return nullptr;
    auto* attrs = static_cast<uint8_t* const*>(PtrOf(LoadU32(header, OBJ_ATTRS)));
    return attrs ? attrs[type] : nullptr;
}

static bool HasTurn(const uint8_t* rotations) {
    return rotations &&
           (LoadI16(rotations, ROT_ANGLES) | LoadI16(rotations, ROT_ANGLES + 2) | LoadI16(rotations, ROT_ANGLES + 4)) != 0;
}

uint8_t* SortDrawingList() {
    uint8_t* list = gDrawListBuffers[0];
    if (!list) return list;
    uint8_t* first = Link(list, DLE_FIRST_CHILD);
    if ((CurrentScreenFlags() & SCREEN_NO_ORDER) || !first) return list;
    gSortAllForDepth = DepthMode() == 1 ? 1 : 0;
    for (int i = 0; i < 3; ++i) sEye[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    SortEntryChain(first, nullptr);
    return list;
}

// Makes sure the placed marks hold n bytes.
static bool EnsureMarks(int32_t n) {
    if (n <= gPlacedMarkCapacity) return true;
    int32_t want = n + n / 2 + 1;
    void* grown = ReallocMemory(gPlacedMarks, want);
    if (!grown) return false;
    gPlacedMarks = static_cast<uint8_t*>(grown);
    gPlacedMarkCapacity = want;
    return true;
}

// ---- ordering one chain -----------------------------------------------------------------------
//
// The order is a stable insertion by repeated minimum search: the first
// unplaced entry a is compared with every later entry b; each b that must be
// drawn before a moves to stand directly before a, and the first b moved is
// examined next. Only pairs whose silhouettes can overlap are compared: two
// entries whose angular extents around the eye in the x-z plane are apart
// compare as unordered (CompareEntryOrder gives 0 for them, which debug
// builds check), so skipping them leaves the order as it was. The extents are
// bucketed by angle, so that a chain of n entries costs about n times the
// number of entries each one overlaps rather than n squared.

namespace {

constexpr int32_t kAngleBuckets = 256;
constexpr double kTurn = 4.0;          // a full turn in pseudo-angle units
constexpr double kAngleMargin = 0.01;  // pseudo-angle units, well above the rounding of the exact test

// The angular extent of one sort record in the x-z plane, as seen from the
// eye: a pseudo-angle (0..4 for a full turn, monotonic in the angle) of the
// box's centre and the extent on either side of it. `all` when the entry must
// be compared with every other one (its box reaches the eye's axis, it has
// attachments, or it has no object).
struct T_EXTENT {
    double centre, lo, hi;
    bool all;
};

std::vector<T_EXTENT> sExtents;
std::vector<int32_t> sOrder;      // chain position -> sort record
std::vector<int32_t> sPosition;   // sort record -> chain position
std::vector<uint8_t*> sEntries;   // sort record -> entry
std::vector<int32_t> sBucketStart, sBucketEnd, sBucketItems, sEveryWhere;
std::vector<uint64_t> sCandidates;  // one bit per chain position

double PseudoAngle(double u, double v) {
    if (u >= 0) return v >= 0 ? u / (u + v) : 1 + -v / (u - v);
    return v < 0 ? 2 + -u / (-u - v) : 3 + v / (v - u);
}

double WrapTurn(double a) {
    while (a >= kTurn / 2) a -= kTurn;
    while (a < -kTurn / 2) a += kTurn;
    return a;
}

T_EXTENT ExtentOf(const T_SORTRECORD& r, const uint8_t* entry) {
    T_EXTENT e{0, 0, 0, true};
    if (!LoadU32(entry, DLE_HEADER) || r.attachments) return e;
    if (r.minX <= 0 && r.maxX >= 0 && r.minZ <= 0 && r.maxZ >= 0) return e;
    const double u[2] = {double(r.minX), double(r.maxX)}, v[2] = {double(r.minZ), double(r.maxZ)};
    e.centre = PseudoAngle((u[0] + u[1]) / 2, (v[0] + v[1]) / 2);
    e.lo = e.hi = 0;
    for (double cu : u)
        for (double cv : v) {
            double d = WrapTurn(PseudoAngle(cu, cv) - e.centre);
            e.lo = std::min(e.lo, d);
            e.hi = std::max(e.hi, d);
        }
    e.lo -= kAngleMargin;
    e.hi += kAngleMargin;
    e.all = e.hi - e.lo >= kTurn / 2;
    return e;
}

bool ExtentsMeet(const T_EXTENT& a, const T_EXTENT& b) {
    if (a.all || b.all) return true;
    double d = WrapTurn(b.centre - a.centre);
    for (double shift : {-kTurn, 0.0, kTurn})
        if (d + shift + b.lo <= a.hi && a.lo <= d + shift + b.hi) return true;
    return false;
}

int32_t BucketOf(double angle) {
    double a = angle - kTurn * std::floor(angle / kTurn);
    return std::min(kAngleBuckets - 1, static_cast<int32_t>(a * (kAngleBuckets / kTurn)));
}

// Files every record with a bounded extent under the buckets it covers.
void BuildBuckets(int32_t n) {
    sBucketStart.assign(kAngleBuckets + 1, 0);
    sEveryWhere.clear();
    auto buckets = [](const T_EXTENT& e, int32_t* from, int32_t* count) {
        *from = BucketOf(e.centre + e.lo);
        *count = (BucketOf(e.centre + e.hi) - *from + kAngleBuckets) % kAngleBuckets + 1;
    };
    for (int32_t i = 0; i < n; ++i) {
        if (sExtents[size_t(i)].all) {
            sEveryWhere.push_back(i);
            continue;
        }
        int32_t from, count;
        buckets(sExtents[size_t(i)], &from, &count);
        for (int32_t k = 0; k < count; ++k) ++sBucketStart[size_t((from + k) % kAngleBuckets) + 1];
    }
    for (int32_t b = 0; b < kAngleBuckets; ++b) sBucketStart[size_t(b) + 1] += sBucketStart[size_t(b)];
    sBucketItems.resize(size_t(sBucketStart[kAngleBuckets]));
    std::vector<int32_t> fill(sBucketStart.begin(), sBucketStart.end() - 1);
    for (int32_t i = 0; i < n; ++i) {
        if (sExtents[size_t(i)].all) continue;
        int32_t from, count;
        buckets(sExtents[size_t(i)], &from, &count);
        for (int32_t k = 0; k < count; ++k) sBucketItems[size_t(fill[size_t((from + k) % kAngleBuckets)]++)] = i;
    }
    sBucketEnd = std::move(fill);
}

// Marks the chain positions after `at` of the entries record `a` must be
// compared with.
void GatherCandidates(int32_t a, int32_t at, int32_t n) {
    const size_t firstWord = size_t(at + 1) / 64;
    std::fill(sCandidates.begin() + long(firstWord), sCandidates.end(), 0u);
    auto mark = [](int32_t p) { sCandidates[size_t(p) / 64] |= uint64_t(1) << (p % 64); };
    const T_EXTENT& ea = sExtents[size_t(a)];
    if (ea.all) {
        for (int32_t p = at + 1; p < n; ++p) mark(p);
        return;
    }
    int32_t from = BucketOf(ea.centre + ea.lo);
    int32_t count = (BucketOf(ea.centre + ea.hi) - from + kAngleBuckets) % kAngleBuckets + 1;
    for (int32_t k = 0; k < count; ++k) {
        int32_t b = (from + k) % kAngleBuckets;
        for (int32_t q = sBucketStart[size_t(b)]; q < sBucketEnd[size_t(b)];) {
            int32_t i = sBucketItems[size_t(q)];
            int32_t p = sPosition[size_t(i)];
            if (p < at) {
                // Positions before the entry examined are placed for good:
                // never compared again.
                sBucketItems[size_t(q)] = sBucketItems[size_t(--sBucketEnd[size_t(b)])];
                continue;
            }
            if (p > at && !(sCandidates[size_t(p) / 64] >> (p % 64) & 1) && ExtentsMeet(ea, sExtents[size_t(i)])) mark(p);
            ++q;
        }
    }
    for (int32_t i : sEveryWhere)
        if (sPosition[size_t(i)] > at) mark(sPosition[size_t(i)]);
}

// The first marked position after p, or n.
int32_t NextCandidate(int32_t p, int32_t n) {
    for (++p; p < n;) {
        uint64_t word = sCandidates[size_t(p) / 64] >> (p % 64);
        if (word) return p + __builtin_ctzll(word);
        p = (p / 64 + 1) * 64;
    }
    return n;
}

}  // namespace

// Orders the n entries from `first` (sort records built); returns the new first
// entry, also stored into the holder's nested-chain link.
static uint8_t* OrderChain(uint8_t* first, int32_t n, uint8_t* holder) {
    sExtents.resize(size_t(n));
    sOrder.resize(size_t(n));
    sPosition.resize(size_t(n));
    sEntries.resize(size_t(n));
    sCandidates.assign(size_t(n + 63) / 64, 0u);
    {
        int32_t i = 0;
        for (uint8_t* e = first; e && i < n; e = Link(e, DLE_NEXT), ++i) {
            sEntries[size_t(i)] = e;
            sOrder[size_t(i)] = i;
            sPosition[size_t(i)] = i;
            sExtents[size_t(i)] = ExtentOf(gSortRecords[i], e);
        }
    }
    BuildBuckets(n);
    uint8_t* const firstPrev = Link(first, DLE_PREV);
    const bool depthDevice = DepthMode() != 3 && DeviceHasDepthBuffer();
    int32_t cursor = 0;
    for (int32_t pass = 0; pass < n && cursor < n; ++pass) {
        int32_t j = cursor;
        while (j < n && (gPlacedMarks[j] & 1)) ++j;
        if (j >= n) break;
        uint8_t* a = sEntries[size_t(sOrder[size_t(j)])];
        GatherCandidates(sOrder[size_t(j)], j, n);
#ifndef NDEBUG
        // Every pair left out compares as unordered.
        for (int32_t p = j + 1; p < n; ++p) {
            if (sCandidates[size_t(p) / 64] >> (p % 64) & 1) continue;
            assert(CompareEntryOrder(a, sEntries[size_t(sOrder[size_t(p)])]) == 0);
        }
#endif
        int32_t firstMovedAt = -1;
        for (int32_t k = NextCandidate(j, n); k < n; k = NextCandidate(k, n)) {
            uint8_t* b = sEntries[size_t(sOrder[size_t(k)])];
            int16_t r = CompareEntryOrder(a, b);
            int16_t fa = LoadI16(a, DLE_ORDER), fb = LoadI16(b, DLE_ORDER);
            if (r & 2) {
                AddOrder(a, ORDER_DEPTH_RESOLVE);
                AddOrder(b, ORDER_DEPTH_RESOLVE);
            } else if ((fa & ORDER_DEPTH_RESOLVE) && (fb & ORDER_DEPTH_RESOLVE) && !(fa & ORDER_BY_DISTANCE) &&
                       !(fb & ORDER_BY_DISTANCE)) {
                r = 0;
            }
            if (!(r & 1)) continue;
            if (gPlacedMarks[k] & 1) {
                // A cycle: left in its order, resolved per pixel where a depth buffer exists.
                if (depthDevice) {
                    AddOrder(a, ORDER_DEPTH_RESOLVE);
                    AddOrder(b, ORDER_DEPTH_RESOLVE);
                }
                continue;
            }
            // b moves from position k to stand directly before a (at j).
            int32_t moved = sOrder[size_t(k)];
            uint8_t mark = gPlacedMarks[k];
            std::memmove(&sOrder[size_t(j) + 1], &sOrder[size_t(j)], size_t(k - j) * sizeof(int32_t));
            std::memmove(gPlacedMarks + j + 1, gPlacedMarks + j, static_cast<size_t>(k - j));
            sOrder[size_t(j)] = moved;
            gPlacedMarks[j] = mark;
            for (int32_t p = j; p <= k; ++p) sPosition[size_t(sOrder[size_t(p)])] = p;
            if (firstMovedAt < 0) firstMovedAt = j;
            ++j;
        }
        gPlacedMarks[j] |= 1;
        cursor = firstMovedAt < 0 ? j + 1 : firstMovedAt;
    }
    // The chain's links in the new order.
    for (int32_t p = 0; p < n; ++p) {
        uint8_t* e = sEntries[size_t(sOrder[size_t(p)])];
        SetLink(e, DLE_PREV, p > 0 ? sEntries[size_t(sOrder[size_t(p) - 1])] : firstPrev);
        SetLink(e, DLE_NEXT, p + 1 < n ? sEntries[size_t(sOrder[size_t(p) + 1])] : nullptr);
    }
    uint8_t* newFirst = sEntries[size_t(sOrder[0])];
    if (newFirst != first) SetLink(holder, DLE_FIRST_CHILD, newFirst);
    return newFirst;
}

void SortEntryChain(uint8_t* first, uint8_t* parent) {
    if (!first) return;
    // The link that holds the chain's first entry: the parent's nested
    // pointer, or the list header's at the top level.
    uint8_t* holder = parent ? parent : gDrawListBuffers[0];
    int32_t n = 0;
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT)) {
        ++n;
        if (gSortAllForDepth == 1) AddOrder(e, ORDER_DEPTH_RESOLVE);
    }
    bool marks = EnsureMarks(n);
    if (marks) std::memset(gPlacedMarks, 0, static_cast<size_t>(n));
    int32_t saveOrigin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
    gSortEyeX = Wrap32(int64_t(sEye[0]) - saveOrigin[0]);
    gSortEyeY = Wrap32(int64_t(sEye[1]) - saveOrigin[1]);
    gSortEyeZ = Wrap32(int64_t(sEye[2]) - saveOrigin[2]);

    if (marks && BuildSortRecords(first)) {
        first = OrderChain(first, n, holder);
        RestoreEntryNumbers(first, n);
    }

    // Nested chains, each in its parent's frame.
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT)) {
        uint8_t* nested = Link(e, DLE_FIRST_CHILD);
        if (!nested) continue;
        int32_t eye[3] = {sEye[0], sEye[1], sEye[2]};
        int32_t origin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
        uint8_t* header = Link(e, DLE_HEADER);
        uint32_t flagsA = header ? LoadU32(header, OBJ_FLAGS_A) : 0;
        if (header) {
            int32_t position[3] = {LoadI32(header, OBJ_POSITION), LoadI32(header, OBJ_POSITION + 4),
                                   LoadI32(header, OBJ_POSITION + 8)};
            int32_t* o[3] = {&gObjectOriginX, &gObjectOriginY, &gObjectOriginZ};
            if (uint8_t* rotations = HeaderAttr(header, ATTR_ROTATIONS)) {
                int32_t base[3];
                int32_t v[3];
                for (int i = 0; i < 3; ++i) {
                    *o[i] = Wrap32(int64_t(*o[i]) + position[i]);
                    base[i] = Wrap32(int64_t(*o[i]) + LoadI32(rotations, size_t(ROT_PIVOT + 4 * i)));
                    v[i] = Wrap32(int64_t(sEye[i]) - base[i]);
                }
                int32_t s = 0;
                while (std::max({std::llabs(int64_t(v[0])), std::llabs(int64_t(v[1])), std::llabs(int64_t(v[2]))}) >= 18689) {
                    for (int32_t& c : v) c >>= 1;
                    ++s;
                }
                T_MATRIX3 m;
                int16_t code = Mat3FromAnglesZXY(static_cast<ANGLE16>(-LoadI16(rotations, ROT_ANGLES)),
                                                 static_cast<ANGLE16>(-LoadI16(rotations, ROT_ANGLES + 2)),
                                                 static_cast<ANGLE16>(-LoadI16(rotations, ROT_ANGLES + 4)), &m);
                int16_t p[4] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), 0, static_cast<int16_t>(v[2])};
                RotateVector16(p, &m, code);
                const int16_t r[3] = {p[0], p[1], p[3]};
                for (int i = 0; i < 3; ++i) sEye[i] = Wrap32(int64_t(base[i]) + int64_t(r[i]) * (int64_t(1) << s));
            } else if (flagsA & kFlagsAMovable) {
                for (int i = 0; i < 3; ++i) *o[i] = position[i];
            } else {
                for (int i = 0; i < 3; ++i) *o[i] = Wrap32(int64_t(*o[i]) + position[i]);
            }
        }
        if (!(flagsA & kFlagsAChildrenUnsorted)) {
            int16_t keep = gSortAllForDepth;
            if (LoadI16(e, DLE_ORDER) & ORDER_DEPTH_RESOLVE) gSortAllForDepth = 1;
            SortEntryChain(nested, e);
            gSortAllForDepth = keep;
        }
        for (int i = 0; i < 3; ++i) sEye[i] = eye[i];
        gObjectOriginX = origin[0];
        gObjectOriginY = origin[1];
        gObjectOriginZ = origin[2];
    }
}

int16_t BuildSortRecords(uint8_t* first) {
    gSortHintsPresent = 0;
    int32_t i = 0;
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT), ++i) {
        if (i >= gSortRecordCapacity) {
            void* grown = ReallocMemory(gSortRecords, (gSortRecordCapacity + 80) * static_cast<int32_t>(sizeof(T_SORTRECORD)));
            if (!grown) {
                RestoreEntryNumbers(first, gSortRecordCapacity);
                return 0;
            }
            gSortRecords = static_cast<T_SORTRECORD*>(grown);
            gSortRecordCapacity += 80;
        }
        T_SORTRECORD& r = gSortRecords[i];
        r = T_SORTRECORD{};
        r.object = LoadI16(e, DLE_OBJECT);
        StoreI16(e, DLE_OBJECT, static_cast<int16_t>(i));
        if (uint8_t* header = Link(e, DLE_HEADER)) ComputeSortBox(r.object, header, &r);
        // The entry's first attachment record.
        uint32_t at = LoadU16(e, DLE_HEADER_LENGTH);
        for (int guard = 0; guard < 100000; ++guard) {
            int16_t kind = LoadI16(e, at + DRAWREC_KIND);
            if (kind == -1) break;
            uint16_t length = LoadU16(e, at + DRAWREC_LENGTH);
            if (kind == DRAWREC_ATTACHMENTS) {
                gSortHintsPresent = 1;
                r.attachments = RefOf(e + at);
                break;
            }
            if (length < DRAWREC_DATA) break;
            at += length;
        }
    }
    return 1;
}

void RotatedBoxBounds(uint8_t* header, const int32_t lo[3], const int32_t size[3], int32_t mn[3], int32_t mx[3]) {
    // The minimum corner and the three corners one size step along each
    // axis, through the object's own rotation and position.
    int32_t c[4][3];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) c[k][i] = lo[i];
        if (k > 0) c[k][k - 1] = Wrap32(int64_t(lo[k - 1]) + size[k - 1]);
    }
    uint32_t parent = LoadU32(header, OBJ_PARENT);
    StoreU32(header, OBJ_PARENT, 0);
    uint32_t number = static_cast<uint16_t>(LoadI16(header, OBJ_NUMBER));
    for (auto& p : c) LocalToWorldPosition(&p[0], &p[1], &p[2], number, 0, nullptr);
    StoreU32(header, OBJ_PARENT, parent);
    for (int i = 0; i < 3; ++i) {
        int64_t dx = int64_t(c[1][i]) - c[0][i], dy = int64_t(c[2][i]) - c[0][i], dz = int64_t(c[3][i]) - c[0][i];
        int64_t corner[8];
        for (int k = 0; k < 8; ++k)
            corner[k] = c[0][i] + ((k & 4) ? dx : 0) + ((k & 2) ? dy : 0) + ((k & 1) ? dz : 0);
        int64_t a = corner[0], b = corner[0];
        for (int64_t v : corner) {
            a = std::min(a, v);
            b = std::max(b, v);
        }
        mn[i] = Wrap32(a);
        mx[i] = Wrap32(b);
    }
}

void ComputeSortBox(int16_t, uint8_t* header, T_SORTRECORD* record) {
    const uint8_t* cuboid = HeaderAttr(header, ATTR_SORTING_CUBOID);
    int32_t lo[3], size[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = cuboid ? LoadI32(cuboid, size_t(SORTBOX_OFFSET + 4 * i)) : 0;
        size[i] = cuboid ? LoadI32(cuboid, size_t(SORTBOX_SIZE + 4 * i)) : LoadI32(header, OBJ_SIZE + 4 * i);
    }
    uint32_t flagsA = LoadU32(header, OBJ_FLAGS_A);
    bool movable = (flagsA & kFlagsAMovable) != 0;
    const int32_t origin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
    int32_t mn[3], mx[3];
    const uint8_t* rotations = HeaderAttr(header, ATTR_ROTATIONS);
    if ((flagsA & FLAGA_HAS_ROTATIONS) && HasTurn(rotations)) {
        RotatedBoxBounds(header, lo, size, mn, mx);
    } else {
        for (int i = 0; i < 3; ++i) {
            int32_t position = LoadI32(header, OBJ_POSITION + 4 * i);
            mn[i] = Wrap32(int64_t(position) + (cuboid ? lo[i] : 0));
            mx[i] = Wrap32(int64_t(mn[i]) + size[i]);
        }
    }
    const int32_t eye[3] = {gSortEyeX, gSortEyeY, gSortEyeZ};
    for (int i = 0; i < 3; ++i) {
        if (movable) {
            mn[i] = Wrap32(int64_t(mn[i]) - origin[i]);
            mx[i] = Wrap32(int64_t(mx[i]) - origin[i]);
        }
        mn[i] = Wrap32(int64_t(mn[i]) - eye[i]);
        mx[i] = Wrap32(int64_t(mx[i]) - eye[i]);
    }
    record->minX = mn[0];
    record->maxX = mx[0];
    record->minY = mn[1];
    record->maxY = mx[1];
    record->minZ = mn[2];
    record->maxZ = mx[2];
}

void RestoreEntryNumbers(uint8_t* first, int32_t count) {
    uint8_t* e = first;
    for (int32_t i = 0; i < count && e; ++i, e = Link(e, DLE_NEXT)) {
        int16_t w = LoadI16(e, DLE_OBJECT);
        if (w >= 0 && w < gSortRecordCapacity)
            StoreI16(e, DLE_OBJECT, gSortRecords[w].object);
        else if (w < 0)
            StoreI16(e, DLE_OBJECT, static_cast<int16_t>(-w));
    }
}

// The bit-15 flag of `object` in an attachment record, or -1 when absent.
static int32_t AttachmentFlag(Ref32 record, int16_t object) {
    const uint8_t* r = static_cast<const uint8_t*>(PtrOf(record));
    if (!r) return -1;
    int32_t count = (static_cast<int32_t>(LoadU16(r, DRAWREC_LENGTH)) - DRAWREC_DATA) / 2;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v = LoadU16(r, size_t(DRAWREC_DATA + 2 * i));
        if ((v & 0x7FFF) == (static_cast<uint16_t>(object) & 0x7FFF)) return v >> 15;
    }
    return -1;
}

static int64_t Distance(const T_SORTRECORD& r) {
    return std::llabs((int64_t(r.minX) + r.maxX) >> 1) + std::llabs((int64_t(r.minY) + r.maxY) >> 1) +
           std::llabs((int64_t(r.minZ) + r.maxZ) >> 1);
}

static bool Straddles(int32_t mn, int32_t mx) { return (mn < 0) != (mx < 0); }

// The vote of one axis on which the boxes are apart.
static int32_t AxisVote(int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax) {
    if (Straddles(aMin, aMax)) return 1;
    if (Straddles(bMin, bMax)) return 0;
    if (aMax < 0) {  // a on the negative side
        if (bMax >= 0) return 8;
        if (aMax != bMax) return aMax > bMax ? 1 : 0;
        return aMin > bMin ? 1 : 0;
    }
    if (bMax < 0) return 8;
    if (aMin != bMin) return aMin < bMin ? 1 : 0;
    return aMax < bMax ? 1 : 0;
}

int16_t CompareEntryOrder(uint8_t* a, uint8_t* b) {
    int16_t ia = LoadI16(a, DLE_OBJECT), ib = LoadI16(b, DLE_OBJECT);
    if (ia < 0 || ib < 0 || ia >= gSortRecordCapacity || ib >= gSortRecordCapacity) return 0;
    const T_SORTRECORD& ra = gSortRecords[ia];
    const T_SORTRECORD& rb = gSortRecords[ib];
    if (ra.object == rb.object) return 0;
    if (!LoadU32(a, DLE_HEADER)) return 0;
    if (!LoadU32(b, DLE_HEADER)) return 1;
    if (gSortHintsPresent) {
        int32_t f = AttachmentFlag(ra.attachments, rb.object);
        if (f >= 0) return static_cast<int16_t>(f);
        f = AttachmentFlag(rb.attachments, ra.object);
        if (f >= 0) return static_cast<int16_t>(f ^ 1);
    }
    int32_t t = 0;
    if (ra.minX < rb.maxX && rb.minX < ra.maxX) t |= 4;
    if (ra.minY < rb.maxY && rb.minY < ra.maxY) t |= 2;
    if (ra.minZ < rb.maxZ && rb.minZ < ra.maxZ) t |= 1;
    int32_t d = t ^ 7;
    if (d == 0) {
        int16_t farther = Distance(rb) > Distance(ra) ? 1 : 0;
        if (DepthMode() != 3 && DeviceHasDepthBuffer()) {
            int16_t fa = LoadI16(a, DLE_ORDER), fb = LoadI16(b, DLE_ORDER);
            if (!(fa & ORDER_BY_DISTANCE)) return 2;
            if (!(fb & ORDER_BY_DISTANCE)) return 3;
            return static_cast<int16_t>(2 + farther);
        }
        return farther;
    }
    int32_t sum = 0;
    if (d & 4) sum += AxisVote(ra.minX, ra.maxX, rb.minX, rb.maxX) * 4;
    if (d & 2) sum += AxisVote(ra.minY, ra.maxY, rb.minY, rb.maxY) * 2;
    if (d & 1) sum += AxisVote(ra.minZ, ra.maxZ, rb.minZ, rb.maxZ);
    if ((sum & 7) != d) return 0;
    return TestAngularOverlap(&ra, &rb);
}

int16_t TestAngularOverlap(const T_SORTRECORD* a, const T_SORTRECORD* b) {
    int32_t s = (Straddles(a->minX, a->maxX) ? 1 : 0) | (Straddles(a->minY, a->maxY) ? 2 : 0) |
                (Straddles(a->minZ, a->maxZ) ? 4 : 0);
    if (s == 7) return 1;
    if ((s & 5) != 5 &&
        !PlaneAngularOverlap(a->minX, a->maxX, a->minZ, a->maxZ, b->minX, b->maxX, b->minZ, b->maxZ))
        return 0;
    if ((s & 6) != 6 &&
        !PlaneAngularOverlap(a->minY, a->maxY, a->minZ, a->maxZ, b->minY, b->maxY, b->minZ, b->maxZ))
        return 0;
    if ((s & 3) != 3 &&
        !PlaneAngularOverlap(a->minY, a->maxY, a->minX, a->maxX, b->minY, b->maxY, b->minX, b->maxX))
        return 0;
    return 1;
}

// Halves both values until neither magnitude passes 32767.
static void Reduce(int64_t& p, int64_t& q) {
    while ((std::llabs(p) | std::llabs(q)) > 32767) {
        p >>= 1;
        q >>= 1;
    }
}

int16_t PlaneAngularOverlap(int32_t ia0, int32_t ia1, int32_t ic0, int32_t ic1, int32_t ib0, int32_t ib1,
                            int32_t id0, int32_t id1) {
    // Wide integers: the same results as 32-bit arithmetic wherever that does
    // not overflow, and defined where it would.
    int64_t a0 = ia0, a1 = ia1, c0 = ic0, c1 = ic1, b0 = ib0, b1 = ib1, d0 = id0, d1 = id1;
    int64_t o, l, m;
    bool flag = d0 < 0;
    if (a1 > 0) {
        if (a0 >= 0) {
            if (b0 < 0) b0 = 0;
            o = flag ? b0 : b1;
            l = (c1 < 0) ? a1 : a0;
            m = (c0 < 0) ? a0 : a1;
            if (d1 >= 0) b1 = b0;
        } else if (c1 > 0) {
            int64_t r = flag ? 0 : d0;
            o = (b0 < 0) ? r : d1;
            d0 = b0;
            l = c0;
            m = c0;
            c0 = a0;
            c1 = a1;
            if (b1 < 0) {
                std::swap(b1, d1);
            } else {
                d1 = b1;
                b1 = r;
            }
        } else {
            int64_t mn = std::min<int64_t>(d1, 0);
            l = -c1;
            d1 = b1;
            o = -((b0 < 0) ? mn : d0);
            b1 = -((b1 < 0) ? d0 : mn);
            d0 = b0;
            c0 = a0;
            m = l;
            c1 = a1;
        }
    } else {
        int64_t mn = std::min<int64_t>(b1, 0);
        o = -(flag ? mn : b0);
        b1 = -((d1 < 0) ? b0 : mn);
        l = -((c1 < 0) ? a0 : a1);
        m = -((c0 < 0) ? a1 : a0);
    }
    if (m < 0) {
        c0 = -c0;
        m = -m;
    }
    if (o < 0) {
        d0 = -d0;
        o = -o;
    }
    if (l < 0) {
        l = -l;
        c1 = -c1;
    }
    if (b1 < 0) {
        d1 = -d1;
        b1 = -b1;
    }
    Reduce(c0, d1);
    Reduce(m, b1);
    Reduce(c1, d0);
    Reduce(o, l);
    if (d1 * m < c0 * b1 || c1 * o < d0 * l) return 0;
    return 1;
}
