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
// examined next. Every entry before the one examined is placed for good, so
// "later" is "not yet placed" (and, where a depth buffer marks cycles, also
// the placed entries still after a).
//
// Only the entries that can compare as ordered with a are compared. Along
// every axis such an entry b overlaps a, or lies wholly beyond it, away from
// the eye (a straddling the eye there counts from its edge on that side).
// Boxes that overlap on every axis go by their distance, so b must be the
// farther (where a depth buffer resolves them, any such b counts); boxes
// apart on some axis must have silhouettes that meet: their angular extents
// around the eye meet in the x-z and in the y-z plane (the extents are
// widened to cover what the exact angular test cannot tell apart, see
// PlaneExtent). Boxes that overlap share a direction too, so every b found
// has extents that meet a's.
//
// The extents of the chain's boxes, seen as rectangles of directions (the
// x-z angle across, the y-z angle up: the screen, for boxes in front of the
// eye), are binned on a grid over the directions the chain takes, in levels
// of cells each three times as wide as the level below. A box is listed once,
// on the lowest level whose cells are as wide as its rectangle, in the cell
// where the rectangle starts; so a query finds every box whose rectangle
// meets its own in the cells its rectangle touches on each level and the
// cells just before them. Boxes whose extents cannot lie along the grid (a
// box around the eye's axis, or one that reaches round the turn past where
// the grid is cut) are tested with every query. Each cell picks the axis
// that points most nearly along its direction and lists its boxes by how far
// they reach along it, farthest first. A query reads each list only while
// the boxes still reach a's near side on that axis: a box that ends short of
// it is nearer the eye than a along that axis, and so is everything after
// it. Placed entries are skipped, and each list's front moves past those it
// starts with. A short chain compares every pair of boxes the first test
// lets through. Skipping the others leaves the order as the full comparison
// gives it (debug builds check every pair left out).
//
// The chain is a linked list of sort record indices; each entry carries a
// label that grows along the list, so that the entries found can be taken
// in the order in which they stand.

static int64_t Distance(const T_SORTRECORD& r);

namespace {

constexpr double kTurn = 4.0;           // a full turn in pseudo-angle units
constexpr double kAngleMargin = 1e-5;   // pseudo-angle units on either side of an extent, for the float it is kept in
constexpr double kRoundingShare = 1024;  // a quarter of 4096 (see PlaneExtent)
constexpr int64_t kExactTestRange = 32767;  // coordinates the exact test takes as they are
constexpr int32_t kNone = -1;           // no entry
constexpr uint8_t kNoKey = 6;           // a cell without an axis
constexpr uint64_t kLabelStep = uint64_t(1) << 32;  // between the labels of a chain as first laid out
constexpr uint64_t kLabelRoom = uint64_t(1) << 16;  // the least step a relabelled stretch of the chain gets
constexpr int32_t kTurnBins = 512;       // bins round a full turn, where the grid looks for the directions not taken
constexpr double kCellSlack = 1e-6;      // pseudo-angle units a rectangle is widened by before it is binned
constexpr int32_t kMostCellsAcross = 1024;  // cells along one side of level 0 at most
constexpr double kLevelStep = 3;         // cells of a level are this many times as wide as the level below
constexpr int32_t kFewBoxes = 48;        // a chain of fewer boxes compares each with all
constexpr double kCoreWidths = 8;        // extents wider than this many median widths do not choose where the grid lies

// The angular extent of a box in the plane of two axes (u across, v the
// depth), as seen from the eye, in pseudo-angles (0..4 for a full turn,
// monotonic in the angle): where it starts (0 <= start < 4) and how wide it is
// (under half a turn), margins included. `all` when the box reaches the eye's
// axis across that plane (or lies in line with it), or its extent covers half
// a turn.
struct T_EXTENT {
    float start, width;
    bool all;
};

// How an entry takes part in the order.
enum T_ENTRYKIND : uint8_t {
    KIND_BOX,       // a box; compared with the entries the grid finds
    KIND_EVERY,     // attachments, or a box whose bounds wrapped: compared with every entry, both ways
    KIND_NOOBJECT,  // no object: never drawn after another entry, always before one that has an object
};

// An entry's box.
struct T_BOUNDS {
    int32_t lo[3], hi[3];
    int64_t distance;  // as the order measures it
    T_EXTENT xz, yz;
};

// The entry examined, x, and along each axis the bounds of what may have to
// be drawn before it: wholly beyond it (max <= farMax or min >= farMin).
// Bounds that cannot apply on an axis are out of every coordinate's reach.
struct T_QUERY {
    T_BOUNDS box;
    int64_t farMax[3], farMin[3];
    int64_t leastReach[7];  // by cell key (axis and side); the last for cells without an axis
    bool depthDevice;  // overlapping boxes are marked for the depth buffer, whatever their distance
};

T_QUERY QueryFor(const T_BOUNDS& x, bool depthDevice) {
    T_QUERY q;
    q.box = x;
    q.depthDevice = depthDevice;
    for (int i = 0; i < 3; ++i) {
        q.farMax[i] = x.lo[i] < 0 ? x.lo[i] : INT64_MIN;
        q.farMin[i] = x.hi[i] >= 0 ? x.hi[i] : INT64_MAX;
        // Along each axis, a box that may have to be drawn before x reaches
        // x's near side: overlapping it, or beyond it.
        q.leastReach[2 * i] = x.lo[i] >= 0 ? int64_t(x.lo[i]) : INT64_MIN;
        q.leastReach[2 * i + 1] = x.hi[i] < 0 ? -int64_t(x.hi[i]) : INT64_MIN;
    }
    q.leastReach[kNoKey] = INT64_MIN;
    return q;
}

// One side of the grid: the directions from `start` round to start + length
// (pseudo-angles), in cells of `cell` units at level 0, kLevelStep times as
// wide at each level up.
struct T_GRIDSIDE {
    double start, length, cell;
    double cut;  // where the turn is cut, round from `start` (length <= cut <= 4)
};

// A level of the grid: cells x cells of its own size, row by row from
// sCells[first]; how many boxes it lists.
struct T_LEVEL {
    int32_t across, up, first, boxes, live;  // boxes listed, and those not yet retired
    double scaleAcross, scaleUp;  // cells a pseudo-angle unit
};

// A cell: its boxes in sCellItems[first, first + count), those before
// `front` placed; the axis (0 to 2, or -1 for none) and the side of it (+1,
// -1) its lists reach along.
struct T_CELL {
    int32_t first, count, front;
    int8_t axis, sign;
    uint8_t key;  // axis and side as one index of T_QUERY::leastReach
};

std::vector<uint8_t*> sEntries;     // sort record -> entry
std::vector<int32_t> sNext, sPrev;  // the chain as it stands, kNone at its ends
std::vector<uint64_t> sLabel;       // grows along the chain
std::vector<uint8_t> sKind;         // T_ENTRYKIND
std::vector<uint8_t> sRetired;      // 1 once no later entry is compared with it
std::vector<T_BOUNDS> sBounds;      // of every entry of kind KIND_BOX
std::vector<uint8_t> sBinned;       // 1: the box lies along both sides of the grid
std::vector<int32_t> sCellOf;       // the cell that lists a binned box
std::vector<int32_t> sLevelOf;      // and its level
std::vector<int32_t> sBoxes;        // the entries of kind KIND_BOX
std::vector<int32_t> sWide;         // boxes tested with every query
std::vector<int32_t> sAlwaysFound;  // entries of kinds KIND_EVERY and KIND_NOOBJECT not yet retired
std::vector<T_CELL> sCells;         // level by level, row by row (x-z across, y-z up)
T_CELL sWideCell;                   // the boxes off the grid (sWide), tested with every query
std::vector<int32_t> sCellItems;    // the cells' boxes
std::vector<int64_t> sCellReach;    // how far each reaches along its cell's axis
std::vector<int32_t> sFound;        // the entries a query found
std::vector<int32_t> sMoved;        // the entries one pass moves before the entry examined
std::vector<int32_t> sTurnCount;    // work: boxes per bin round a turn
std::vector<float> sWidths;         // work: widths of extents
T_GRIDSIDE sAcross, sUp;
std::vector<T_LEVEL> sLevels;
int32_t sHead;
bool sDepthDevice;  // the device has a depth buffer and the depth mode lets it resolve pairs
// The farthest coordinate of the chain's boxes from the eye (see PlaneExtent).
int64_t sMagnitude;

double PseudoAngle(double u, double v) {
    if (u >= 0) return v >= 0 ? u / (u + v) : 1 + -v / (u - v);
    return v < 0 ? 2 + -u / (-u - v) : 3 + v / (v - u);
}

// A direction (u, v) of the pseudo-angle p (0 <= p < 4), |u| + |v| = 1.
void DirectionOf(double p, double& u, double& v) {
    if (p < 1) u = p, v = 1 - p;
    else if (p < 2) u = 2 - p, v = 1 - p;
    else if (p < 3) u = 2 - p, v = p - 3;
    else u = p - 4, v = p - 3;
}

// The extent's margin covers the rounding of the exact test: where the
// chain's coordinates pass 15 bits, it halves those of both boxes of a pair
// until they fit, which can put the two points it compares, at distances p
// and q from the eye, up to about (1/p + 1/q) x (farthest coordinate) / 4096
// radians out of line (and a pseudo-angle moves no more than its angle); each
// extent takes four times its share.
T_EXTENT PlaneExtent(int32_t uLo, int32_t uHi, int32_t vLo, int32_t vHi) {
    T_EXTENT e{0, 0, true};
    if (uLo <= 0 && uHi >= 0 && vLo <= 0 && vHi >= 0) return e;
    // A box with a side in line with the eye: the exact test may find it
    // overlapping boxes in any direction.
    if (uLo == 0 || uHi == 0 || vLo == 0 || vHi == 0) return e;
    // The box spans less than half a turn: its corners lie within half a
    // turn of the first one.
    const double u[2] = {double(uLo), double(uHi)}, v[2] = {double(vLo), double(vHi)};
    const double first = PseudoAngle(u[0], v[0]);
    double lo = 0, hi = 0;
    for (int k = 1; k < 4; ++k) {
        double d = PseudoAngle(u[k & 1], v[k >> 1]) - first;  // -4 < d < 4
        if (d >= kTurn / 2) d -= kTurn;
        else if (d < -kTurn / 2) d += kTurn;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // The box's distance from the eye along the farther of the two axes.
    const double du = uLo > 0 ? u[0] : uHi < 0 ? -u[1] : 0, dv = vLo > 0 ? v[0] : vHi < 0 ? -v[1] : 0;
    const double margin =
        kAngleMargin + (sMagnitude > kExactTestRange ? double(sMagnitude) / (kRoundingShare * std::max(du, dv)) : 0);
    lo -= margin;
    hi += margin;
    e.all = hi - lo >= kTurn / 2;
    double start = first + lo;  // -2 < start < 4
    if (start < 0) start += kTurn;
    e.start = float(start);
    e.width = float(hi - lo);
    return e;
}

// Whether the extents share a direction: b's end, taken round from a's
// start, comes no farther than their widths together.
bool ExtentsMeet(const T_EXTENT& a, const T_EXTENT& b) {
    if (a.all || b.all) return true;
    double t = double(b.start) + b.width - a.start;  // -4 < t < 6
    if (t < 0) t += kTurn;
    else if (t >= kTurn) t -= kTurn;
    return t <= double(a.width) + b.width;
}

void CompleteExtents(T_BOUNDS& b) {
    b.xz = PlaneExtent(b.lo[0], b.hi[0], b.lo[2], b.hi[2]);
    b.yz = PlaneExtent(b.lo[1], b.hi[1], b.lo[2], b.hi[2]);
}

// Whether the entry `b` may have to be drawn before the entry x: on every
// axis their boxes overlap, or b lies wholly beyond x away from the eye (x
// straddling the eye there counts from its edge on that side); boxes that
// overlap on every axis go by their distance, others need their silhouettes
// to meet.
bool EntryMayPrecede(const T_BOUNDS& b, const T_QUERY& q) {
    const T_BOUNDS& x = q.box;
    bool overlap = true;
    for (int i = 0; i < 3; ++i) {
        if (b.lo[i] < x.hi[i] && x.lo[i] < b.hi[i]) continue;
        overlap = false;
        if (!((b.hi[i] <= q.farMax[i]) | (b.lo[i] >= q.farMin[i]))) return false;
    }
    if (overlap) return q.depthDevice || b.distance > x.distance;
    return ExtentsMeet(b.xz, x.xz) && ExtentsMeet(b.yz, x.yz);
}

// The entry's kind, and its box when it is one (the extents follow once
// sMagnitude has seen every box).
T_ENTRYKIND Classify(int32_t i) {
    const T_SORTRECORD& r = gSortRecords[i];
    if (!LoadU32(sEntries[size_t(i)], DLE_HEADER)) return KIND_NOOBJECT;
    if (r.attachments || r.minX > r.maxX || r.minY > r.maxY || r.minZ > r.maxZ) return KIND_EVERY;
    T_BOUNDS& b = sBounds[size_t(i)];
    const int32_t lo[3] = {r.minX, r.minY, r.minZ}, hi[3] = {r.maxX, r.maxY, r.maxZ};
    for (int k = 0; k < 3; ++k) {
        b.lo[k] = lo[k];
        b.hi[k] = hi[k];
        sMagnitude = std::max<int64_t>({sMagnitude, std::llabs(int64_t(lo[k])), std::llabs(int64_t(hi[k]))});
    }
    b.distance = Distance(r);
    return KIND_BOX;
}

// How far a box reaches along an axis and side: its far end there.
inline int64_t Reach(const T_BOUNDS& b, int axis, int sign) {
    return sign > 0 ? int64_t(b.hi[axis]) : -int64_t(b.lo[axis]);
}

// Where an extent starts, in pseudo-angle units round from the side's
// start, widened by the slack: from before the start (past the cut, as a
// negative offset) to the cut.
double SideOffset(const T_GRIDSIDE& side, const T_EXTENT& e) {
    double t = double(e.start) - kCellSlack - side.start;  // -4 < t < 4
    if (t < 0) t += kTurn;
    return t >= side.cut ? t - kTurn : t;
}

// Whether an extent lies along one side of the grid: it covers less than
// every direction, and does not reach round past where the turn is cut.
bool LiesAlong(const T_GRIDSIDE& side, const T_EXTENT& e) {
    return !e.all && SideOffset(side, e) + e.width + 2 * kCellSlack < side.cut;
}

// Chooses one side of the grid from the extents in one plane of the boxes
// no wider than `core`: the side runs over the directions they take, from
// the end of the widest run of directions they leave free (or the bin the
// fewest pass) round to its start; the turn is cut in the middle of that
// run. Boxes whose extent crosses the cut are left out of the grid (sBinned
// 0); the others lie along the side, those reaching before its start or
// past its end in its first or last cells.
void ChooseSide(T_GRIDSIDE& side, T_EXTENT T_BOUNDS::*plane, double core) {
    sTurnCount.assign(size_t(kTurnBins) + 1, 0);
    const double perUnit = kTurnBins / kTurn;
    auto binOf = [&](double p) {  // -1 < p < 6
        if (p < 0) p += kTurn;
        else if (p >= kTurn) p -= kTurn;
        return std::clamp(int32_t(p * perUnit), 0, kTurnBins - 1);
    };
    int32_t used = 0;
    for (int32_t i : sBoxes) {
        const T_EXTENT& e = sBounds[size_t(i)].*plane;
        if (!sBinned[size_t(i)] || e.width > core) continue;
        ++used;
        const int32_t b0 = binOf(e.start - kCellSlack), b1 = binOf(double(e.start) + e.width + kCellSlack);
        // Counts along the turn as differences: +1 where an extent starts, -1 after it ends.
        ++sTurnCount[size_t(b0)];
        --sTurnCount[size_t(b1) + 1];
        if (b1 < b0) {  // round past the end of the turn
            ++sTurnCount[0];
            --sTurnCount[size_t(kTurnBins)];
        }
    }
    // The widest run of bins no extent covers, round the turn; without one,
    // the bin fewest extents cover.
    std::vector<int32_t>& cover = sTurnCount;
    int32_t covered = 0;
    for (int32_t b = 0; b < kTurnBins; ++b) {
        covered += cover[size_t(b)];
        cover[size_t(b)] = covered;
    }
    int32_t best = 0, bestLength = 0, run = 0, runStart = 0, fewest = INT32_MAX, fewestAt = 0;
    for (int32_t k = 0; k < 2 * kTurnBins && used > 0; ++k) {
        const int32_t b = k % kTurnBins;
        if (cover[size_t(b)] == 0) {
            if (run == 0) runStart = k;
            if (++run > bestLength && run < kTurnBins) bestLength = run, best = runStart % kTurnBins;
        } else {
            run = 0;
        }
        if (k < kTurnBins && cover[size_t(b)] < fewest) fewest = cover[size_t(b)], fewestAt = b;
    }
    if (used == 0) {
        side.start = 0;
        side.length = side.cut = kTurn;
    } else {
        const int32_t gapLength = bestLength > 0 ? bestLength : 1, gapStart = bestLength > 0 ? best : fewestAt;
        side.start = double((gapStart + gapLength) % kTurnBins) / perUnit;
        side.length = double(kTurnBins - gapLength) / perUnit;
        side.cut = side.length + (kTurn - side.length) / 2;
    }
    for (int32_t i : sBoxes)
        if (sBinned[size_t(i)] && !LiesAlong(side, sBounds[size_t(i)].*plane)) sBinned[size_t(i)] = 0;
}

// Where a box's rectangle lies along the two sides of the grid, slack
// included: from its start round to its end, in pseudo-angle units.
struct T_PLACE {
    double across0, across1, up0, up1;
};

T_PLACE PlaceOf(const T_BOUNDS& b) {
    T_PLACE p;
    p.across0 = SideOffset(sAcross, b.xz);
    p.across1 = p.across0 + b.xz.width + 2 * kCellSlack;
    p.up0 = SideOffset(sUp, b.yz);
    p.up1 = p.up0 + b.yz.width + 2 * kCellSlack;
    return p;
}

// The cells from t0 to t1 along one side of a level (clamped to it).
inline void CellsOf(double t0, double t1, double scale, int32_t cells, int32_t& c0, int32_t& c1) {
    c0 = std::clamp(int32_t(std::max(t0 * scale, -1.0)), 0, cells - 1);
    c1 = std::clamp(int32_t(std::clamp(t1 * scale, -1.0, 1e9)), 0, cells - 1);
}

// The axis, and its side, that points most nearly along the cell's
// direction; -1 when the two planes do not agree on the side of the depth.
void CellAxis(T_CELL& cell, const T_LEVEL& level, int32_t cx, int32_t cy) {
    double p[2] = {sAcross.start + (cx + 0.5) / level.scaleAcross, sUp.start + (cy + 0.5) / level.scaleUp};
    double u[2], v[2];
    for (int k = 0; k < 2; ++k) DirectionOf(p[k] >= kTurn ? p[k] - kTurn : p[k], u[k], v[k]);
    cell.axis = -1;
    cell.sign = 1;
    if ((v[0] > 0) != (v[1] > 0) || v[0] == 0 || v[1] == 0) return;
    const double x = std::fabs(u[0] / v[0]), y = std::fabs(u[1] / v[1]);
    if (x >= 1 && x >= y) cell.axis = 0, cell.sign = int8_t(u[0] > 0 ? 1 : -1);
    else if (y >= 1) cell.axis = 1, cell.sign = int8_t(u[1] > 0 ? 1 : -1);
    else cell.axis = 2, cell.sign = int8_t(v[0] > 0 ? 1 : -1);
    cell.key = uint8_t(2 * cell.axis + (cell.sign < 0 ? 1 : 0));
}

// The median width of the binned extents in one plane (for the cell size).
double MedianWidth(T_EXTENT T_BOUNDS::*plane) {
    std::vector<float>& w = sWidths;
    w.clear();
    for (int32_t i : sBoxes)
        if (sBinned[size_t(i)]) w.push_back((sBounds[size_t(i)].*plane).width);
    if (w.empty()) return 1;
    std::nth_element(w.begin(), w.begin() + long(w.size() / 2), w.end());
    return std::max(double(w[w.size() / 2]), 1e-6);
}

void SortCell(T_CELL& cell);

// Bins the boxes on the grid: each box goes to the lowest level whose cells
// are as wide as it is, in the cell where it starts. A query then looks, on
// every level, at the cells its box touches and at the cells just before
// them, and finds every box once.
void BuildGrid() {
    sBinned.assign(sEntries.size(), 0);
    sLevels.clear();
    sWide.clear();
    if (int32_t(sBoxes.size()) < kFewBoxes) {
        sWide = sBoxes;
        return;
    }
    for (int32_t i : sBoxes) sBinned[size_t(i)] = !sBounds[size_t(i)].xz.all && !sBounds[size_t(i)].yz.all;
    const double wideAcross = MedianWidth(&T_BOUNDS::xz), wideUp = MedianWidth(&T_BOUNDS::yz);
    ChooseSide(sAcross, &T_BOUNDS::xz, kCoreWidths * wideAcross);
    ChooseSide(sUp, &T_BOUNDS::yz, kCoreWidths * wideUp);
    // Level 0: cells about as wide as the boxes' median extent.
    sAcross.cell = std::max(wideAcross, sAcross.length / kMostCellsAcross);
    sUp.cell = std::max(wideUp, sUp.length / kMostCellsAcross);
    // At most about two cells a box on level 0.
    while (std::ceil(sAcross.length / sAcross.cell) * std::ceil(sUp.length / sUp.cell) > 2.0 * double(sBoxes.size()) + 16) {
        sAcross.cell *= 1.25;
        sUp.cell *= 1.25;
    }
    int32_t cells = 0;
    for (double f = 1;; f *= kLevelStep) {
        T_LEVEL level{};
        level.across = std::max(1, int32_t(std::ceil(sAcross.length / (sAcross.cell * f))));
        level.up = std::max(1, int32_t(std::ceil(sUp.length / (sUp.cell * f))));
        level.scaleAcross = 1 / (sAcross.cell * f);
        level.scaleUp = 1 / (sUp.cell * f);
        level.first = cells;
        cells += level.across * level.up;
        sLevels.push_back(level);
        if (level.across == 1 && level.up == 1) break;
    }
    sCells.assign(size_t(cells), T_CELL{0, 0, 0, -1, 1, kNoKey});
    sCellOf.resize(sEntries.size());
    sLevelOf.resize(sEntries.size());
    for (int32_t i : sBoxes) {
        if (!sBinned[size_t(i)]) {
            sWide.push_back(i);
            continue;
        }
        const T_PLACE place = PlaceOf(sBounds[size_t(i)]);
        for (T_LEVEL& level : sLevels) {
            int32_t x0, x1, y0, y1;
            CellsOf(place.across0, place.across1, level.scaleAcross, level.across, x0, x1);
            CellsOf(place.up0, place.up1, level.scaleUp, level.up, y0, y1);
            if (x1 - x0 > 1 || y1 - y0 > 1) continue;
            const int32_t c = level.first + y0 * level.across + x0;
            sCellOf[size_t(i)] = c;
            sLevelOf[size_t(i)] = int32_t(&level - sLevels.data());
            ++sCells[size_t(c)].count;
            ++level.boxes;
            ++level.live;
            break;
        }
    }
    int32_t total = int32_t(sWide.size());
    for (const T_LEVEL& level : sLevels)
        for (int32_t c = 0; c < level.across * level.up; ++c) {
            T_CELL& cell = sCells[size_t(level.first + c)];
            cell.first = cell.front = total;
            total += cell.count;
            if (cell.count > 0) CellAxis(cell, level, c % level.across, c / level.across);
            cell.count = 0;
        }
    sCellItems.resize(size_t(total));
    sCellReach.resize(size_t(total));
    for (int32_t i : sBoxes) {
        if (!sBinned[size_t(i)]) continue;
        T_CELL& cell = sCells[size_t(sCellOf[size_t(i)])];
        sCellItems[size_t(cell.first + cell.count++)] = i;
    }
    // The boxes off the grid, listed first, along the axis most cells take.
    int32_t keyBoxes[kNoKey + 1] = {};
    for (const T_CELL& cell : sCells) keyBoxes[cell.key] += cell.count;
    const int32_t* most = std::max_element(keyBoxes, keyBoxes + kNoKey);
    sWideCell = T_CELL{0, int32_t(sWide.size()), 0, int8_t((most - keyBoxes) / 2), int8_t((most - keyBoxes) % 2 ? -1 : 1),
                       uint8_t(most - keyBoxes)};
    std::copy(sWide.begin(), sWide.end(), sCellItems.begin());
    // Each cell's boxes, farthest reaching first.
    for (T_CELL& cell : sCells) SortCell(cell);
    SortCell(sWideCell);
}

// Lists a cell's boxes farthest reaching first, with their reach.
void SortCell(T_CELL& cell) {
    if (cell.axis < 0) {
        for (int32_t q = cell.first; q < cell.first + cell.count; ++q) sCellReach[size_t(q)] = INT64_MAX;
        return;
    }
    auto* items = sCellItems.data() + cell.first;
    const int axis = cell.axis, sign = cell.sign;
    if (cell.count > 1)
        std::sort(items, items + cell.count, [axis, sign](int32_t a, int32_t b) {
            const int64_t ra = Reach(sBounds[size_t(a)], axis, sign), rb = Reach(sBounds[size_t(b)], axis, sign);
            return ra != rb ? ra > rb : a < b;
        });
    for (int32_t q = cell.first; q < cell.first + cell.count; ++q)
        sCellReach[size_t(q)] = Reach(sBounds[size_t(sCellItems[size_t(q)])], axis, sign);
}

// No entry examined later is compared with entry i any more.
void Retire(int32_t i) {
    if (sRetired[size_t(i)]) return;
    sRetired[size_t(i)] = 1;
    if (sKind[size_t(i)] == KIND_BOX && sBinned[size_t(i)]) --sLevels[size_t(sLevelOf[size_t(i)])].live;
}

// Calls `take` with every entry of the list not yet retired, and drops the
// retired ones from it (its order changes).
template <typename T_TAKE>
void ForEachUnretired(std::vector<int32_t>& list, T_TAKE take) {
    for (size_t q = 0; q < list.size();) {
        const int32_t i = list[q];
        if (sRetired[size_t(i)]) {
            list[q] = list.back();
            list.pop_back();
            continue;
        }
        take(i);
        ++q;
    }
}

// Finds the boxes of a cell not yet retired, other than x, that may have
// to be drawn before x: those that reach as far as x's near side along the
// cell's axis.
inline void ScanCell(T_CELL& cell, int32_t x, const T_QUERY& query) {
    const int32_t end = cell.first + cell.count;
    while (cell.front < end && sRetired[size_t(sCellItems[size_t(cell.front)])]) ++cell.front;
    const int64_t least = query.leastReach[cell.key];
    for (int32_t q = cell.front; q < end && sCellReach[size_t(q)] >= least; ++q) {
        const int32_t i = sCellItems[size_t(q)];
        if (i != x && !sRetired[size_t(i)] && EntryMayPrecede(sBounds[size_t(i)], query)) sFound.push_back(i);
    }
}

// Fills sFound with the entries not yet retired, other than x, that may
// compare as ordered with x, in the order in which they stand.
void FindCandidates(int32_t x) {
    sFound.clear();
    if (sKind[size_t(x)] == KIND_NOOBJECT) return;  // compares as unordered with everything
    ForEachUnretired(sAlwaysFound, [x](int32_t i) {
        if (i != x) sFound.push_back(i);
    });
    if (sKind[size_t(x)] == KIND_EVERY) {
        for (int32_t i : sBoxes)
            if (!sRetired[size_t(i)]) sFound.push_back(i);
    } else {
        const T_BOUNDS& box = sBounds[size_t(x)];
        const T_QUERY query = QueryFor(box, sDepthDevice);
        if (sLevels.empty())  // a short chain: every box
            ForEachUnretired(sWide, [x, &query](int32_t i) {
                if (i != x && EntryMayPrecede(sBounds[size_t(i)], query)) sFound.push_back(i);
            });
        else
            ScanCell(sWideCell, x, query);
        // Along a side where x's extent does not lie on the grid, every cell.
        const T_PLACE place = PlaceOf(box);
        const bool across = LiesAlong(sAcross, box.xz), up = LiesAlong(sUp, box.yz);
        for (const T_LEVEL& level : sLevels) {
            if (level.live == 0) continue;
            int32_t x0 = 0, x1 = level.across - 1, y0 = 0, y1 = level.up - 1;
            if (across) CellsOf(place.across0, place.across1, level.scaleAcross, level.across, x0, x1);
            if (up) CellsOf(place.up0, place.up1, level.scaleUp, level.up, y0, y1);
            for (int32_t cy = std::max(0, y0 - 1); cy <= y1; ++cy)
                for (int32_t cx = std::max(0, x0 - 1); cx <= x1; ++cx)
                    ScanCell(sCells[size_t(level.first + cy * level.across + cx)], x, query);
        }
    }
    std::sort(sFound.begin(), sFound.end(), [](int32_t a, int32_t b) { return sLabel[size_t(a)] < sLabel[size_t(b)]; });
}

// Lays out the chain's entries, sorts them into kinds and bins the boxes.
void PrepareChain(uint8_t* first, int32_t n) {
    sEntries.resize(size_t(n));
    sNext.resize(size_t(n));
    sPrev.resize(size_t(n));
    sLabel.resize(size_t(n));
    sKind.resize(size_t(n));
    sRetired.assign(size_t(n), 0);
    sBounds.resize(size_t(n));
    sBoxes.clear();
    sAlwaysFound.clear();
    sMagnitude = 0;
    int32_t count = 0;
    for (uint8_t* e = first; e && count < n; e = Link(e, DLE_NEXT)) sEntries[size_t(count++)] = e;
    assert(count == n);
    for (int32_t i = 0; i < n; ++i) {
        sPrev[size_t(i)] = i - 1;
        sNext[size_t(i)] = i + 1 < n ? i + 1 : kNone;
        sLabel[size_t(i)] = uint64_t(i + 1) * kLabelStep;
        sKind[size_t(i)] = Classify(i);
        (sKind[size_t(i)] == KIND_BOX ? sBoxes : sAlwaysFound).push_back(i);
    }
    for (int32_t i : sBoxes) CompleteExtents(sBounds[size_t(i)]);
    sHead = n > 0 ? 0 : kNone;
    BuildGrid();
}

void Unlink(int32_t i) {
    const int32_t p = sPrev[size_t(i)], q = sNext[size_t(i)];
    (p == kNone ? sHead : sNext[size_t(p)]) = q;
    if (q != kNone) sPrev[size_t(q)] = p;
}

// Gives the `count` entries strictly between `left` and `right` (kNone: the
// chain's ends) evenly spaced labels.
void SpreadLabels(int32_t left, int32_t right, int32_t count) {
    const uint64_t lo = left == kNone ? 0 : sLabel[size_t(left)];
    const uint64_t hi = right == kNone ? UINT64_MAX : sLabel[size_t(right)];
    const uint64_t step = (hi - lo) / uint64_t(count + 1);
    assert(step >= 1);
    uint64_t label = lo;
    for (int32_t i = left == kNone ? sHead : sNext[size_t(left)]; i != right; i = sNext[size_t(i)]) {
        label += step;
        sLabel[size_t(i)] = label;
    }
}

// Puts the moved entries, in their order, directly before x, and labels them:
// between x's neighbours when they leave room, else over the stretch around
// them that, widened by doubling, leaves kLabelRoom between labels.
void InsertBefore(int32_t x, const std::vector<int32_t>& moved) {
    if (moved.empty()) return;
    int32_t left = sPrev[size_t(x)];
    for (int32_t i : moved) {
        sPrev[size_t(i)] = sPrev[size_t(x)];
        sNext[size_t(i)] = x;
        (sPrev[size_t(x)] == kNone ? sHead : sNext[size_t(sPrev[size_t(x)])]) = i;
        sPrev[size_t(x)] = i;
    }
    int32_t right = x, count = int32_t(moved.size());
    const uint64_t lo = left == kNone ? 0 : sLabel[size_t(left)];
    if (sLabel[size_t(right)] - lo > uint64_t(count)) {
        SpreadLabels(left, right, count);
        return;
    }
    for (int32_t widen = 1;; widen *= 2) {
        for (int32_t s = 0; s < widen && left != kNone; ++s, ++count) left = sPrev[size_t(left)];
        for (int32_t s = 0; s < widen && right != kNone; ++s, ++count) right = sNext[size_t(right)];
        const uint64_t a = left == kNone ? 0 : sLabel[size_t(left)];
        const uint64_t b = right == kNone ? UINT64_MAX : sLabel[size_t(right)];
        if ((b - a) / uint64_t(count + 1) >= kLabelRoom || (left == kNone && right == kNone)) break;
    }
    SpreadLabels(left, right, count);
}

}  // namespace

// Orders the n entries from `first` (sort records built) and puts their
// object numbers back; returns the new first entry, also stored into the
// holder's nested-chain link, and appends the entries that hold a nested
// chain to `nesting`. Entries are visited where they lie in memory, not in
// their new order.
static uint8_t* OrderChain(uint8_t* first, int32_t n, uint8_t* holder, std::vector<uint8_t*>* nesting) {
    sDepthDevice = DepthMode() != 3 && DeviceHasDepthBuffer();
    PrepareChain(first, n);
    uint8_t* const firstPrev = Link(first, DLE_PREV);
    // Where a depth buffer resolves cycles, the placed entries after the one
    // examined still count; else an entry is retired once placed.
    const bool depthDevice = sDepthDevice;
    uint8_t* const placed = gPlacedMarks;
    int32_t cursor = sHead;
    while (true) {
        while (cursor != kNone && (placed[cursor] & 1)) {
            Retire(cursor);
            cursor = sNext[size_t(cursor)];
        }
        if (cursor == kNone) break;
        const int32_t x = cursor;
        uint8_t* a = sEntries[size_t(x)];
        FindCandidates(x);
#ifndef NDEBUG
        // Every pair left out compares as unordered, or does not count.
        {
            std::vector<uint8_t> found(size_t(n), 0);
            for (int32_t i : sFound) found[size_t(i)] = 1;
            for (int32_t i = sNext[size_t(x)]; i != kNone; i = sNext[size_t(i)]) {
                if (found[size_t(i)] || (!depthDevice && (placed[i] & 1))) continue;
                assert(CompareEntryOrder(a, sEntries[size_t(i)]) == 0);
            }
        }
#endif
        sMoved.clear();
        for (int32_t k : sFound) {
            uint8_t* b = sEntries[size_t(k)];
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
            if (placed[k] & 1) {
                // A cycle: left in its order, resolved per pixel where a depth buffer exists.
                if (depthDevice) {
                    AddOrder(a, ORDER_DEPTH_RESOLVE);
                    AddOrder(b, ORDER_DEPTH_RESOLVE);
                }
                continue;
            }
            // b moves from its place to stand directly before a.
            Unlink(k);
            sMoved.push_back(k);
        }
        InsertBefore(x, sMoved);
        placed[x] |= 1;
        if (!depthDevice || sMoved.empty()) Retire(x);  // placed, or behind the cursor for good
        cursor = sMoved.empty() ? sNext[size_t(x)] : sMoved.front();
    }
    // The chain's links in the new order, and the object numbers back.
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = sEntries[size_t(i)];
        const int32_t p = sPrev[size_t(i)], q = sNext[size_t(i)];
        SetLink(e, DLE_PREV, p != kNone ? sEntries[size_t(p)] : firstPrev);
        SetLink(e, DLE_NEXT, q != kNone ? sEntries[size_t(q)] : nullptr);
        RestoreEntryNumbers(e, 1);
        if (LoadU32(e, DLE_FIRST_CHILD)) nesting->push_back(e);
    }
    uint8_t* newFirst = sEntries[size_t(sHead)];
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

    // The entries holding nested chains: each chain is sorted on its own, so
    // the order they are taken in does not matter.
    std::vector<uint8_t*> nesting;
    if (marks && BuildSortRecords(first)) {
        first = OrderChain(first, n, holder, &nesting);
    } else {
        for (uint8_t* e = first; e; e = Link(e, DLE_NEXT))
            if (LoadU32(e, DLE_FIRST_CHILD)) nesting.push_back(e);
    }

    // Nested chains, each in its parent's frame.
    for (uint8_t* e : nesting) {
        uint8_t* nested = Link(e, DLE_FIRST_CHILD);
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
    LocalToWorldPositions(c, 4, number, 0, nullptr);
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
