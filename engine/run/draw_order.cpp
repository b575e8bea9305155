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
// farther (where a depth buffer resolves them, any such b counts); boxes apart on some axis must have silhouettes that meet: their
// angular extents around the eye meet in the x-z and in the y-z plane (the
// extents are widened to cover what the exact angular test cannot tell
// apart, see PlaneExtent). The entries of the chain are kept in a tree of
// boxes, each node with the box around its entries, the least of their
// maxima, the greatest of their minima, their greatest distance and its
// angular extents. A query skips a node whose entries still to come all lie
// wholly nearer the eye than a along some axis, or none of which can overlap
// a (and be farther) or lie beyond it, or whose extents miss a's; as entries
// are placed, the nodes above them narrow to the entries still to come.
// Skipping the others leaves the order as the full comparison gives it
// (debug builds check every pair left out), and a chain already close to its
// order costs about n log n.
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
constexpr int32_t kNone = -1;           // no entry / no node
constexpr int32_t kLeafEntries = 16;    // entries of a leaf of the box tree at most
constexpr uint64_t kLabelStep = uint64_t(1) << 32;  // between the labels of a chain as first laid out
constexpr uint64_t kLabelRoom = uint64_t(1) << 16;  // the least step a relabelled stretch of the chain gets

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
    KIND_TREE,      // a box in the tree; compared with the entries the tree finds
    KIND_EVERY,     // attachments, or a box whose bounds wrapped: compared with every entry, both ways
    KIND_NOOBJECT,  // no object: never drawn after another entry, always before one that has an object
};

// An entry's box, or the boxes under a node of the tree.
struct T_BOUNDS {
    int32_t lo[3], hi[3];        // the box (around the node's entries)
    int32_t minHi[3], maxLo[3];  // the least maximum and the greatest minimum of the node's entries
    int64_t distance;            // the greatest distance (as the order measures it) of the node's entries
    T_EXTENT xz, yz;
};

// The entry examined, x, and along each axis the bounds of what may have to
// be drawn before it: nothing wholly nearer the eye (max < nearMin or min >
// nearMax); wholly beyond it (max <= farMax or min >= farMin). Bounds that
// cannot apply on an axis are out of every coordinate's reach.
struct T_QUERY {
    T_BOUNDS box;
    int64_t nearMin[3], nearMax[3], farMax[3], farMin[3];
    bool depthDevice;  // overlapping boxes are marked for the depth buffer, whatever their distance
};

T_QUERY QueryFor(const T_BOUNDS& x, bool depthDevice) {
    T_QUERY q;
    q.box = x;
    q.depthDevice = depthDevice;
    for (int i = 0; i < 3; ++i) {
        q.nearMin[i] = x.lo[i] >= 0 ? x.lo[i] : INT64_MIN;
        q.nearMax[i] = x.hi[i] < 0 ? x.hi[i] : INT64_MAX;
        q.farMax[i] = x.lo[i] < 0 ? x.lo[i] : INT64_MIN;
        q.farMin[i] = x.hi[i] >= 0 ? x.hi[i] : INT64_MAX;
    }
    return q;
}

struct T_NODE {
    T_BOUNDS bounds;
    int32_t right;         // the second child (the first follows the node), kNone in a leaf
    int32_t first, count;  // a leaf's entries in sTreeItems
    int32_t parent;
};

std::vector<uint8_t*> sEntries;     // sort record -> entry
std::vector<int32_t> sNext, sPrev;  // the chain as it stands, kNone at its ends
std::vector<uint64_t> sLabel;       // grows along the chain
std::vector<uint8_t> sKind;         // T_ENTRYKIND
std::vector<uint8_t> sRetired;      // 1 once no later entry is compared with it
std::vector<T_BOUNDS> sBounds;      // of every entry of kind KIND_TREE
std::vector<T_NODE> sNodes;         // the tree, each node before its children
std::vector<int32_t> sAlive;        // node -> its entries not yet retired
std::vector<int32_t> sTreeItems;    // entries of the tree (leaf by leaf once it is built)
std::vector<T_BOUNDS> sItemBounds;  // their boxes, in the same order
std::vector<int32_t> sLeafOf;       // sort record -> its leaf
std::vector<int32_t> sAlwaysFound;  // entries of kinds KIND_EVERY and KIND_NOOBJECT not yet retired
std::vector<int32_t> sFound;        // the entries a query found
std::vector<int32_t> sMoved;        // the entries one pass moves before the entry examined
std::vector<int32_t> sStack;
int32_t sHead;
bool sDepthDevice;  // the device has a depth buffer and the depth mode lets it resolve pairs
// The farthest coordinate of the chain's boxes from the eye (see PlaneExtent).
int64_t sMagnitude;

double PseudoAngle(double u, double v) {
    if (u >= 0) return v >= 0 ? u / (u + v) : 1 + -v / (u - v);
    return v < 0 ? 2 + -u / (-u - v) : 3 + v / (v - u);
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

// Whether an entry within the node `b` may have to be drawn before the entry
// x (see the head of this section).
bool NodeMayPrecede(const T_BOUNDS& b, const T_QUERY& q) {
    const T_BOUNDS& x = q.box;
    // Every entry wholly nearer the eye than x along one axis, or on the other side of it.
    bool nearer = false;
    for (int i = 0; i < 3; ++i) nearer |= (b.hi[i] < q.nearMin[i]) | (b.lo[i] > q.nearMax[i]);
    if (nearer) return false;
    bool overlap = q.depthDevice || b.distance > x.distance;
    for (int i = 0; i < 3; ++i) overlap &= (b.lo[i] < x.hi[i]) & (x.lo[i] < b.hi[i]);
    if (!overlap) {
        bool beyond = false;
        for (int i = 0; i < 3; ++i) beyond |= (b.minHi[i] <= q.farMax[i]) | (b.maxLo[i] >= q.farMin[i]);
        if (!beyond) return false;
    }
    return ExtentsMeet(b.xz, x.xz) && ExtentsMeet(b.yz, x.yz);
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

// The entry's kind, and its box when it goes into the tree (the extents
// follow once sMagnitude has seen every box).
T_ENTRYKIND Classify(int32_t i) {
    const T_SORTRECORD& r = gSortRecords[i];
    if (!LoadU32(sEntries[size_t(i)], DLE_HEADER)) return KIND_NOOBJECT;
    if (r.attachments || r.minX > r.maxX || r.minY > r.maxY || r.minZ > r.maxZ) return KIND_EVERY;
    T_BOUNDS& b = sBounds[size_t(i)];
    const int32_t lo[3] = {r.minX, r.minY, r.minZ}, hi[3] = {r.maxX, r.maxY, r.maxZ};
    for (int k = 0; k < 3; ++k) {
        b.lo[k] = b.maxLo[k] = lo[k];
        b.hi[k] = b.minHi[k] = hi[k];
        sMagnitude = std::max<int64_t>({sMagnitude, std::llabs(int64_t(lo[k])), std::llabs(int64_t(hi[k]))});
    }
    b.distance = Distance(r);
    return KIND_TREE;
}

// An entry of the tree while it is built: its centre (twice over) and its index.
struct T_BUILDITEM {
    int64_t centre[3];
    int32_t entry;
};
std::vector<T_BUILDITEM> sBuildItems;

// Widens the node's bounds by those of an entry or of a child.
inline void Widen(T_BOUNDS& nb, const T_BOUNDS& b) {
    for (int k = 0; k < 3; ++k) {
        nb.lo[k] = std::min(nb.lo[k], b.lo[k]);
        nb.hi[k] = std::max(nb.hi[k], b.hi[k]);
        nb.minHi[k] = std::min(nb.minHi[k], b.minHi[k]);
        nb.maxLo[k] = std::max(nb.maxLo[k], b.maxLo[k]);
    }
    nb.distance = std::max(nb.distance, b.distance);
}

// Builds the node over sBuildItems[first, first + count) and below it (a
// node stands before its children): halves along the axis on which the
// entries' centres spread most.
void BuildNode(int32_t first, int32_t count, int32_t parent) {
    const int32_t id = int32_t(sNodes.size());
    sNodes.push_back(T_NODE{});
    sAlive.push_back(count);
    T_NODE node{};
    node.right = kNone;
    node.first = first;
    node.count = count;
    node.parent = parent;
    T_BOUNDS& nb = node.bounds;
    for (int k = 0; k < 3; ++k) {
        nb.lo[k] = nb.maxLo[k] = INT32_MAX;
        nb.hi[k] = nb.minHi[k] = INT32_MIN;
    }
    nb.distance = INT64_MIN;
    if (count > kLeafEntries) {
        int64_t cLo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, cHi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
        for (int32_t q = first; q < first + count; ++q)
            for (int k = 0; k < 3; ++k) {
                cLo[k] = std::min(cLo[k], sBuildItems[size_t(q)].centre[k]);
                cHi[k] = std::max(cHi[k], sBuildItems[size_t(q)].centre[k]);
            }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (cHi[k] - cLo[k] > cHi[axis] - cLo[axis]) axis = k;
        const int32_t half = count / 2;
        auto begin = sBuildItems.begin() + first;
        std::nth_element(begin, begin + half, begin + count, [axis](const T_BUILDITEM& a, const T_BUILDITEM& b) {
            return a.centre[axis] < b.centre[axis];
        });
        BuildNode(first, half, id);
        node.right = int32_t(sNodes.size());
        BuildNode(first + half, count - half, id);
        Widen(nb, sNodes[size_t(id) + 1].bounds);
        Widen(nb, sNodes[size_t(node.right)].bounds);
    } else {
        for (int32_t q = first; q < first + count; ++q) {
            const int32_t i = sBuildItems[size_t(q)].entry;
            sLeafOf[size_t(i)] = id;
            Widen(nb, sBounds[size_t(i)]);
        }
    }
    CompleteExtents(nb);
    sNodes[size_t(id)] = node;
}

// Narrows the node's box bounds to the entries below it not yet retired
// (its angular extents stay as they were, wider than needed); false when
// they stay as they were.
bool Refit(int32_t id) {
    T_NODE& node = sNodes[size_t(id)];
    T_BOUNDS nb;
    for (int k = 0; k < 3; ++k) {
        nb.lo[k] = nb.maxLo[k] = INT32_MAX;
        nb.hi[k] = nb.minHi[k] = INT32_MIN;
    }
    nb.distance = INT64_MIN;
    if (node.right != kNone) {
        for (int32_t c : {id + 1, node.right})
            if (sAlive[size_t(c)] > 0) Widen(nb, sNodes[size_t(c)].bounds);
    } else {
        for (int32_t q = node.first; q < node.first + node.count; ++q)
            if (!sRetired[size_t(sTreeItems[size_t(q)])]) Widen(nb, sItemBounds[size_t(q)]);
    }
    T_BOUNDS& old = node.bounds;
    bool same = nb.distance == old.distance;
    for (int k = 0; k < 3; ++k)
        same = same && nb.lo[k] == old.lo[k] && nb.hi[k] == old.hi[k] && nb.minHi[k] == old.minHi[k] &&
               nb.maxLo[k] == old.maxLo[k];
    if (same) return false;
    for (int k = 0; k < 3; ++k) {
        old.lo[k] = nb.lo[k];
        old.hi[k] = nb.hi[k];
        old.minHi[k] = nb.minHi[k];
        old.maxLo[k] = nb.maxLo[k];
    }
    old.distance = nb.distance;
    return true;
}

// No entry examined later is compared with entry i any more: the counts of
// the nodes above it drop, and their boxes narrow to what is left.
void Retire(int32_t i) {
    if (sRetired[size_t(i)]) return;
    sRetired[size_t(i)] = 1;
    if (sKind[size_t(i)] != KIND_TREE) return;
    bool narrowing = true;
    for (int32_t n = sLeafOf[size_t(i)]; n != kNone; n = sNodes[size_t(n)].parent)
        if (--sAlive[size_t(n)] > 0 && narrowing) narrowing = Refit(n);
}

// Fills sFound with the entries not yet retired, other than x, that may
// compare as ordered with x, in the order in which they stand.
void FindCandidates(int32_t x) {
    sFound.clear();
    if (sKind[size_t(x)] == KIND_NOOBJECT) return;  // compares as unordered with everything
    for (size_t q = 0; q < sAlwaysFound.size();) {
        const int32_t i = sAlwaysFound[q];
        if (sRetired[size_t(i)]) {
            sAlwaysFound[q] = sAlwaysFound.back();
            sAlwaysFound.pop_back();
            continue;
        }
        if (i != x) sFound.push_back(i);
        ++q;
    }
    T_QUERY query;
    const bool every = sKind[size_t(x)] == KIND_EVERY;
    if (!every) query = QueryFor(sBounds[size_t(x)], sDepthDevice);
    if (!sNodes.empty()) {
        sStack.clear();
        sStack.push_back(0);
        while (!sStack.empty()) {
            const int32_t id = sStack.back();
            sStack.pop_back();
            if (sAlive[size_t(id)] == 0) continue;
            const T_NODE& node = sNodes[size_t(id)];
            if (!every && !NodeMayPrecede(node.bounds, query)) continue;
            if (node.right != kNone) {
                sStack.push_back(node.right);
                sStack.push_back(id + 1);
                continue;
            }
            for (int32_t q = node.first; q < node.first + node.count; ++q) {
                const int32_t i = sTreeItems[size_t(q)];
                if (i != x && !sRetired[size_t(i)] && (every || EntryMayPrecede(sItemBounds[size_t(q)], query)))
                    sFound.push_back(i);
            }
        }
    }
    std::sort(sFound.begin(), sFound.end(), [](int32_t a, int32_t b) { return sLabel[size_t(a)] < sLabel[size_t(b)]; });
}

// Lays out the chain's entries, sorts them into kinds and builds the tree.
void PrepareChain(uint8_t* first, int32_t n) {
    sEntries.resize(size_t(n));
    sNext.resize(size_t(n));
    sPrev.resize(size_t(n));
    sLabel.resize(size_t(n));
    sKind.resize(size_t(n));
    sRetired.assign(size_t(n), 0);
    sBounds.resize(size_t(n));
    sLeafOf.assign(size_t(n), kNone);
    sTreeItems.clear();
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
        (sKind[size_t(i)] == KIND_TREE ? sTreeItems : sAlwaysFound).push_back(i);
    }
    for (int32_t i : sTreeItems) CompleteExtents(sBounds[size_t(i)]);
    sHead = n > 0 ? 0 : kNone;
    sNodes.clear();
    sAlive.clear();
    sBuildItems.resize(sTreeItems.size());
    for (size_t q = 0; q < sTreeItems.size(); ++q) {
        const T_BOUNDS& b = sBounds[size_t(sTreeItems[q])];
        sBuildItems[q].entry = sTreeItems[q];
        for (int k = 0; k < 3; ++k) sBuildItems[q].centre[k] = int64_t(b.lo[k]) + b.hi[k];
    }
    if (!sBuildItems.empty()) BuildNode(0, int32_t(sBuildItems.size()), kNone);
    sItemBounds.resize(sTreeItems.size());
    for (size_t q = 0; q < sTreeItems.size(); ++q) {
        sTreeItems[q] = sBuildItems[q].entry;
        sItemBounds[q] = sBounds[size_t(sTreeItems[q])];
    }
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
