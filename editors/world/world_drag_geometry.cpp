/*
 * Works out the geometry behind dragging objects in the world editor: boxes and extents in the
 * parent's frame, the drop line below an object, contacts and snap stops, and conversions between
 * the pointer and object coordinates. Turned boxes come from ToParentFrame, which GetObjectExtents
 * and UpdateDropLine apply corner by corner. CheckDragCollision fills the placement trail when
 * asked to record, and CheckDragSnap reads that trail, so the probe has to run first. Both tests
 * also keep state between calls (the contact list and the snap memory), which a starting call
 * resets and later calls compare against. The pointer and projection functions take a fresh
 * ViewFrame from the current view on each call.
 */
#include "editors/world/world_drag_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/renderer.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Null until LocateHandleColours finds a colour section; then it points into the handle shape
// itself, not at a copy.
uint8_t* gDragHandleColours;
uint8_t gDefaultHandleColours[kHandleColourCount];
// Object numbers touched when the drag test was last restarted, with kContactSeen or-ed in while a
// later test still finds the contact.
std::vector<uint32_t> gDragContactList;
int16_t gPlacementTrail[1 + kPlacementTrailEntries];
int32_t gWheelDelta;

namespace {

// Flags B bits the drop line and the collision test leave out.
constexpr uint32_t kFlagsBSkipped = kFlagsBInvisible | kFlagsBDistancePassed;
// A handle box side is at least 1/16 of the object's largest side and at least 128 units, so thin
// objects can still be grabbed.
constexpr int32_t kLeastHandleExtent = 128;
constexpr int32_t kHandleExtentDivisor = 16;
// The floor surface around an object with no parent.
constexpr int32_t kFloorHalfExtent = 0x100000;
// Pointer-to-plane: the axis step of the three points, the least
// denominator of the line mode, the far clip test's factors.
constexpr double kAxisStep = 65536.0;
// In a perspective view this is a floor for the denominator; in a plan view a smaller value makes
// the line mode give up.
constexpr double kLeastLineDenominator = 0.0005;

int32_t Xyz(const uint8_t* h, int32_t field, int i) { return LoadI32(h, size_t(field + 4 * i)); }
int16_t NumberOf(const uint8_t* h) { return LoadI16(h, OBJ_NUMBER); }
uint8_t* Parent(const uint8_t* h) { return static_cast<uint8_t*>(PtrOf(LoadU32(h, OBJ_PARENT))); }
uint8_t* Root() { return gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr; }

// The first object of the object's level: its parent's first child, or the
// start of the top-level chain (the root) for an object without a parent.
uint8_t* FirstAtLevel(const uint8_t* h) {
    uint8_t* p = Parent(h);
    return p ? FollowObjectLink(p, OBJ_CHILD) : Root();
}
uint8_t* NextSibling(const uint8_t* h) { return FollowObjectLink(h, OBJ_SIBLING); }

// Object number 0 is left out as well as objects with one of the skipped flags.
bool LeftOut(const uint8_t* h) { return (LoadU32(h, OBJ_FLAGS_B) & kFlagsBSkipped) != 0 || NumberOf(h) == 0; }

// The object's rotation matrix and code from its ROTATIONS angles.
int16_t RotationOf(const uint8_t* rot, T_MATRIX3* m) {
    return Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), m);
}

uint8_t* RotationsRecord(const uint8_t* h) {
    uint8_t* r = GetObjectAttr(uint32_t(NumberOf(h)), ATTR_ROTATIONS);
    // A record too short to hold the angles and pivot counts as no rotation, so callers need only
    // test for null.
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}

// Point q (object frame) in the parent's frame: turned about the pivot by
// the object's rotation, then moved by its position.
void ToParentFrame(const uint8_t* h, const uint8_t* rot, const int64_t q[3], int64_t out[3]) {
    // The sums are kept in 64 bits because position plus offset can pass the 32-bit range; callers
    // narrow the result themselves.
    int64_t v[3] = {q[0], q[1], q[2]};
    if (rot) {
        T_MATRIX3 m;
        const int16_t code = RotationOf(rot, &m);
        int32_t w[3];
        int64_t c[3];
        for (int i = 0; i < 3; ++i) {
            c[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
            // The rotation works on 32-bit values, so the offset from the pivot is clamped before
            // it.
            w[i] = Clamp32(v[i] - c[i]);
        }
        RotateVector32(w, &m, code);
        for (int i = 0; i < 3; ++i) v[i] = int64_t(w[i]) + c[i];
    }
    for (int i = 0; i < 3; ++i) out[i] = v[i] + Xyz(h, OBJ_POSITION, i);
}

// ---- the view in double precision ---------------------------------------------------------------

struct ViewFrame {
    double m[9];
    double eye[3];
    double scale;  // the view scale / 16384
    double cx, cy, hw, hh;
    bool plan;
    // Stands in for the view depth, so size on screen does not change with distance.
    double planDepth;  // the plan view's fixed divisor (before the scale)
};

ViewFrame CurrentViewFrame() {
    ViewFrame f{};
    T_MATRIX3 m;
    BuildGridViewMatrix(&m);
    for (int i = 0; i < 9; ++i) f.m[i] = m.m[i] / 16384.0;
    for (int i = 0; i < 3; ++i) f.eye[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    f.scale = UsableViewScale(LoadI16(gCurrentView, VIEWREC_SCALE)) / 16384.0;
    f.cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X);
    f.cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    f.hw = LoadI16(gCurrentView, VIEWREC_HALF_WIDTH);
    f.hh = LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
    f.plan = gPlanView != 0;
    // With gPlanView 3 and gPlanViewKind 4 the divisor is 3 x 16 = 48. The clamp keeps the shift
    // count valid.
    f.planDepth = double(gPlanView) * double(int64_t(1) << std::clamp<int>(gPlanViewKind, 0, 30));
    return f;
}

// The eye is subtracted before the rotation; the matrix is stored row by row, and v[2] is the
// depth used for perspective.
void ToView(const ViewFrame& f, const double w[3], double v[3]) {
    const double d[3] = {w[0] - f.eye[0], w[1] - f.eye[1], w[2] - f.eye[2]};
    for (int r = 0; r < 3; ++r) v[r] = f.m[3 * r] * d[0] + f.m[3 * r + 1] * d[1] + f.m[3 * r + 2] * d[2];
}

// The object-frame point in world coordinates, in double precision.
void ObjectPointToWorld(const uint8_t* h, const double p[3], double w[3]) {
    int32_t q[3];
    // The conversion works in whole units, so fractions are rounded away here; callers that need a
    // direction take a long step to keep that error small.
    for (int i = 0; i < 3; ++i) q[i] = Clamp32(std::llround(p[i]));
    LocalToWorldPosition(&q[0], &q[1], &q[2], uint32_t(NumberOf(h)), 0, nullptr);
    for (int i = 0; i < 3; ++i) w[i] = q[i];
}

// On false, sx and sy are not written, so the caller must supply its own fallback.
bool ProjectView(const ViewFrame& f, const double v[3], double* sx, double* sy) {
    const double depth = (f.plan ? f.planDepth : v[2]) * f.scale;
    // Written as a negated test so that a depth that is not a number is refused along with zero
    // and negative ones.
    if (!(depth > 0) || f.hw <= 0 || f.hh <= 0) return false;
    *sx = f.cx + v[0] * f.hw / depth;
    *sy = f.cy - v[1] * f.hh / depth;
    return true;
}

// ---- the snap test's memory ----------------------------------------------------------------------

struct SnapMemory {
    // The dragged box's horizontal edges as they were at the starting call of CheckDragSnap.
    int32_t minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    // 3 axes x 4 face pairs x 2 bits gives the 24 bits; the vector is indexed by trail entry, and
    // element 0 stays unused.
    std::vector<uint32_t> faceBits;  // per trail entry after the first: 2 bits per face pair, 24 bits
};
SnapMemory sSnap;

// The box of a trail entry in the dragged object's parent frame: another
// object's turned box, or the enclosing object's own box (bit 15).
bool TrailBox(const uint8_t* dragged, uint16_t entry, int32_t mn[3], int32_t mx[3]) {
    const int16_t n = int16_t(entry & 0x7FFF);
    // The floor has no box, so it yields no face stops.
    if (n == kFloorHit) return false;
    if (entry & kTrailEnclosingHit) {
        const uint8_t* p = Parent(dragged);
        if (!p) return false;
        // Child positions are measured from the parent's origin, so the parent's own box starts at
        // 0 in this frame.
        for (int i = 0; i < 3; ++i) mn[i] = 0, mx[i] = Xyz(p, OBJ_SIZE, i);
        return true;
    }
    const uint8_t* h = n >= 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!h) return false;
    GetObjectExtents(h, EXTENTS_ROTATED, mn, mx);
    return true;
}

// Whether one grid edge holds: it moved outward past the remembered edge
// into another cell and lies less than three quarters of a step past the line.
bool GridEdgeHolds(int32_t value, int32_t remembered, bool maxEdge, int32_t d, int32_t q) {
    // Example with d = 100 and q = 75: a right edge going from 180 to 230 enters a new cell and is
    // 30 past the line, so it holds; at 280 it is 80 past and is let go.
    if (maxEdge) {
        if (value <= remembered) return false;
        // The 1 is taken off so that a maximum edge lying exactly on a line still belongs to the
        // cell before it: 200 is in the same cell as 180, 201 is not.
        if ((int64_t(value) - 1) / d == (int64_t(remembered) - 1) / d) return false;
        return value % d < q;
    }
    if (value >= remembered) return false;
    if (value / d == remembered / d) return false;
    // The mirrored case: with d = 100 and q = 75, a left edge going from 210 to 190 has remainder
    // 90, above 25, so it holds; at 120 the remainder is 20 and it does not.
    return value % d > d - q;
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------------------

void LocateHandleColours() {
    // A second call must not copy again, or the defaults would pick up whatever colours are in the
    // shape by then.
    if (gDragHandleColours) return;
    uint8_t* shape = DragHandleShape();
    // Walks the shape's sections by their length fields; a negative type ends the list and the
    // guard stops after 64 sections.
    for (int32_t at = 0, guard = 0; shape && guard < 64; ++guard) {
        const int16_t type = LoadI16(shape, size_t(at));
        if (type < 0) break;
        const uint16_t length = LoadU16(shape, size_t(at + T_SHAPESECTION::kLength));
        if (type == SHAPE_SECTION_COLOURS && length >= T_SHAPESECTION::kHeadSize + kHandleColourCount) {
            gDragHandleColours = shape + at + T_SHAPESECTION::kData;
            std::memcpy(gDefaultHandleColours, gDragHandleColours, kHandleColourCount);
            return;
        }
        // A length shorter than the section head cannot lead to a next section, and a length of 0
        // would repeat this one.
        if (length < T_SHAPESECTION::kHeadSize) break;
        at += length;
    }
}

// ---- geometry -----------------------------------------------------------------------------------------

void GetHandleBox(const uint8_t* h, int32_t offset[3], int32_t size[3]) {
    const int32_t m = std::max(std::max({Xyz(h, OBJ_SIZE, 0), Xyz(h, OBJ_SIZE, 1), Xyz(h, OBJ_SIZE, 2)}) /
                                   kHandleExtentDivisor,
                               kLeastHandleExtent);
    for (int i = 0; i < 3; ++i) {
        const int32_t s = Xyz(h, OBJ_SIZE, i);
        offset[i] = 0;
        size[i] = s;
        if (s < m) {
            // Half of the missing size goes on each side. For sides 3200, 10 and 1600, m is 200,
            // so the 10 becomes 200 with offset -95.
            offset[i] = -int32_t((int64_t(m) - s) / 2);
            size[i] = m;
        }
    }
}

// Takes the smallest and largest coordinates of the eight transformed corners, so a turned box
// gets the upright box around it. Without a rotation record the result is just position and size.
void GetObjectExtents(const uint8_t* h, int32_t flags, int32_t mn[3], int32_t mx[3]) {
    int64_t lo[3] = {0, 0, 0}, size[3];
    for (int i = 0; i < 3; ++i) size[i] = Xyz(h, OBJ_SIZE, i);
    if (flags & EXTENTS_SORTING_CUBOID) {
        const uint8_t* c = GetObjectAttr(uint32_t(NumberOf(h)), ATTR_SORTING_CUBOID);
        if (c && LoadU16(c, ATTRHEAD_LENGTH) >= SORTBOX_MIN_LENGTH)
            for (int i = 0; i < 3; ++i) lo[i] = LoadI32(c, size_t(SORTBOX_OFFSET + 4 * i)), size[i] = LoadI32(c, size_t(SORTBOX_SIZE + 4 * i));
    }
    const bool rotated = (flags & EXTENTS_ROTATED) ||
                         ((flags & EXTENTS_ROTATED_IF_SET) && (LoadU32(h, OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS));
    const uint8_t* rot = rotated ? RotationsRecord(h) : nullptr;
    int64_t a[3], b[3];
    for (int k = 0; k < 8; ++k) {
        // Bits 4, 2 and 1 of k pick the far side in x, y and z, so corners 0 and 7 are opposite
        // each other.
        const int64_t q[3] = {lo[0] + ((k & 4) ? size[0] : 0), lo[1] + ((k & 2) ? size[1] : 0), lo[2] + ((k & 1) ? size[2] : 0)};
        int64_t p[3];
        ToParentFrame(h, rot, q, p);
        for (int i = 0; i < 3; ++i) {
            a[i] = k == 0 ? p[i] : std::min(a[i], p[i]);
            b[i] = k == 0 ? p[i] : std::max(b[i], p[i]);
        }
    }
    for (int i = 0; i < 3; ++i) mn[i] = Clamp32(a[i]), mx[i] = Clamp32(b[i]);
}

// Finds the point under the handle box's centre where the box ends, then the nearest surface
// beyond it, and stores the line between them with that surface's extent and object number. The
// floor is the surface until a sibling gives a shorter line.
void UpdateDropLine(const uint8_t* h) {
    // The handle box's corners in the parent's frame.
    int32_t off[3], size[3];
    GetHandleBox(h, off, size);
    const uint8_t* rot = RotationsRecord(h);
    double c[8][3];
    for (int k = 0; k < 8; ++k) {
        const int64_t q[3] = {int64_t(off[0]) + ((k & 4) ? size[0] : 0), int64_t(off[1]) + ((k & 2) ? size[1] : 0),
                              int64_t(off[2]) + ((k & 1) ? size[2] : 0)};
        int64_t p[3];
        ToParentFrame(h, rot, q, p);
        for (int i = 0; i < 3; ++i) c[k][i] = double(p[i]);
    }
    double centre[3];
    // Corners 0 and 7 are opposite, so their midpoint is the centre even when the box is turned.
    for (int i = 0; i < 3; ++i) centre[i] = std::trunc((c[0][i] + c[7][i]) / 2);
    // The depth of the box's bottom under its centre, from the lowest corner's edges.
    int low = 0;
    for (int k = 1; k < 8; ++k)
        if (c[k][1] < c[low][1]) low = k;
    // A value of -1 means that no face has been met yet.
    double below = -1;
    // Flipping one bit of the corner number gives the corner at the other end of one edge; the
    // three edges are the normals of the three faces that meet at the lowest corner.
    for (int bit : {4, 2, 1}) {
        const int nb = low ^ bit;
        double d[3], len = 0;
        for (int i = 0; i < 3; ++i) d[i] = c[nb][i] - c[low][i], len += d[i] * d[i];
        // An edge without height is the normal of an upright face, which a vertical line cannot
        // cross.
        if (d[1] == 0) continue;
        len = std::sqrt(len);
        double dot = 0;
        for (int i = 0; i < 3; ++i) dot += d[i] / len * (centre[i] - c[low][i]);
        // The distance straight down from the centre to that face. For an unturned box 200 high
        // only the upright edge counts, giving 100 / 1 = 100; for a turned box the nearest face
        // wins.
        const double candidate = dot / (d[1] / len);
        if (candidate >= 0 && (below < 0 || candidate < below)) below = candidate;
    }
    if (below < 0) below = 0;
    const bool negative = centre[1] < 0;
    // Below the floor the whole search is mirrored: the line starts at the upper side and lengths
    // are negative.
    const int32_t bottom = Clamp32(std::llround(negative ? centre[1] + below : centre[1] - below));
    const int32_t cx = Clamp32(std::llround(centre[0])), cz = Clamp32(std::llround(centre[2]));
    // The floor is at y = 0, so the distance to it equals the height of the bottom itself.
    int32_t length = bottom;
    int32_t ext[4] = {Clamp32(int64_t(cx) - kFloorHalfExtent), Clamp32(int64_t(cx) + kFloorHalfExtent),
                      Clamp32(int64_t(cz) - kFloorHalfExtent), Clamp32(int64_t(cz) + kFloorHalfExtent)};
    int16_t under = 0;
    gRenderOptionFlags |= RENDEROPT_DROP_ON_FLOOR;
    if (const uint8_t* p = Parent(h)) {
        ext[0] = 0, ext[1] = Xyz(p, OBJ_SIZE, 0), ext[2] = 0, ext[3] = Xyz(p, OBJ_SIZE, 2);
        under = NumberOf(p);
    }
    // The highest object of the same level under the centre.
    int32_t guard = 0;
    for (const uint8_t* o = FirstAtLevel(h); o && guard < kMaxObjects; o = NextSibling(o), ++guard) {
        if (o == h || LeftOut(o)) continue;
        int32_t mn[3], mx[3];
        GetObjectExtents(o, EXTENTS_ROTATED, mn, mx);
        if (cx < mn[0] || cx >= mx[0] || cz < mn[2] || cz >= mx[2]) continue;
        const int32_t centreY = Clamp32(std::llround(centre[1]));
        // Only objects whose facing side is not beyond the centre count; one that reaches above
        // the centre is not underneath.
        if (negative ? mn[1] < centreY : mx[1] > centreY) continue;
        const int32_t candidate = Clamp32(int64_t(bottom) - (negative ? mn[1] : mx[1]));
        // Keeps the line nearest to zero length found so far. With the bottom at 500 and tops at
        // 200 and 350 the lengths are 300 and 150, and 150 stays.
        if (negative ? candidate < length : candidate > length) continue;
        length = candidate;
        ext[0] = mn[0], ext[1] = mx[0], ext[2] = mn[2], ext[3] = mx[2];
        under = NumberOf(o);
        gRenderOptionFlags &= uint8_t(~RENDEROPT_DROP_ON_FLOOR);
    }
    int32_t y = bottom;
    // A length of 0 is never stored; it becomes 1 and the start moves down by one unit.
    if (length == 0) {
        length = 1;
        y -= 1;
    }
    StoreI32(gDropLine, DROP_X, cx);
    StoreI32(gDropLine, DROP_Y, y);
    StoreI32(gDropLine, DROP_Z, cz);
    StoreI32(gDropLine, DROP_LENGTH, length);
    StoreI32(gDropLine, DROP_MIN_X, ext[0]);
    StoreI32(gDropLine, DROP_MAX_X, ext[1]);
    StoreI32(gDropLine, DROP_MIN_Z, ext[2]);
    StoreI32(gDropLine, DROP_MAX_Z, ext[3]);
    StoreI16(gDropLine, DROP_OBJECT, under);
}

// Returns 1 if the object has a contact that is not in the contact list. A restart empties the
// list and fills it with the present contacts, so later calls ignore what the object already
// touched at that moment.
int32_t CheckDragCollision(const uint8_t* h, bool restart, bool record) {
    if (record) StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
    if (restart) gDragContactList.clear();
    else
        for (uint32_t& e : gDragContactList) e &= ~kContactSeen;
    int32_t result = 0;
    auto hit = [&](uint16_t n) {
        // A known contact is only marked and returns early, so it neither enters the trail nor
        // sets the result.
        for (uint32_t& e : gDragContactList)
            if ((e & ~kContactSeen) == n) {
                e |= kContactSeen;
                return;
            }
        if (record) {
            int16_t count = LoadI16(PlacementTrailBytes(), TRAIL_COUNT);
            // The first trail entry is the dragged object itself, written only once there is a
            // contact; an empty trail therefore has count 0, not 1.
            if (count == 0) StoreI16(PlacementTrailBytes(), TRAIL_OBJECTS, NumberOf(h)), count = 1;
            // When the trail is full further contacts are dropped from it, but they still count
            // for the result and the contact list.
            if (count < kTrailEntries) StoreU16(PlacementTrailBytes(), size_t(TRAIL_OBJECTS + 2 * count++), n);
            StoreI16(PlacementTrailBytes(), TRAIL_COUNT, count);
        }
        if (restart) {
            if (gDragContactList.size() == gDragContactList.capacity()) gDragContactList.reserve(gDragContactList.size() + kContactGrowth);
            gDragContactList.push_back(n);
        }
        result = 1;
    };
    int32_t mn[3], mx[3];
    GetObjectExtents(h, EXTENTS_ROTATED, mn, mx);
    // The floor of the object's frame.
    if (mn[1] < 0) hit(uint16_t(kFloorHit));
    int32_t guard = 0;
    for (const uint8_t* o = FirstAtLevel(h); o && guard < kMaxObjects; o = NextSibling(o), ++guard) {
        if (o == h || LeftOut(o)) continue;
        int32_t a[3], b[3];
        GetObjectExtents(o, EXTENTS_ROTATED, a, b);
        bool overlap = true;
        // The comparisons are strict, so boxes that merely share a face do not collide.
        for (int i = 0; i < 3; ++i) overlap = overlap && mn[i] < b[i] && mx[i] > a[i];
        if (overlap) hit(uint16_t(NumberOf(o)));
    }
    // The enclosing object's box must hold the object's.
    if (const uint8_t* p = Parent(h); p && NumberOf(p) != 0) {
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && mn[i] >= 0 && mx[i] <= Xyz(p, OBJ_SIZE, i);
        if (!inside) hit(uint16_t(uint16_t(NumberOf(p)) | kTrailEnclosingHit));
    }
    return result;
}

// The starting call only records where edges and faces are and returns 0. Later calls return 1
// when the object has just crossed a grid line or a face; the memory is not updated in between, so
// the comparison is with the start.
int32_t CheckDragSnap(const uint8_t* h, bool start) {
    int32_t mn[3], mx[3];
    GetObjectExtents(h, EXTENTS_ROTATED, mn, mx);
    int32_t result = 0;
    // Grid stops on the horizontal edges (a grid step of 0 or less has none).
    if (gGridSnapStep != 0 && gGridSpacing > 0) {
        // Three quarters of the step, computed in 64 bits so that a large step does not overflow:
        // 1000 gives 750.
        const int32_t d = gGridSpacing, q = int32_t(int64_t(d) * 3 / 4);
        if (start) {
            sSnap.minX = mn[0], sSnap.minZ = mn[2], sSnap.maxX = mx[0], sSnap.maxZ = mx[2];
        } else if (GridEdgeHolds(mn[0], sSnap.minX, false, d, q) || GridEdgeHolds(mn[2], sSnap.minZ, false, d, q) ||
                   GridEdgeHolds(mx[0], sSnap.maxX, true, d, q) || GridEdgeHolds(mx[2], sSnap.maxZ, true, d, q)) {
            gGridLineColour = HANDLE_COLOUR_CUT_SHORT;
            result = 1;
        }
    }
    // Face stops against the objects the probe touched.
    const int16_t count = std::min<int16_t>(LoadI16(PlacementTrailBytes(), TRAIL_COUNT), kTrailEntries);
    if (start) sSnap.faceBits.assign(size_t(std::max<int16_t>(count, 1)), 0);
    // Entry 0 is the dragged object, so the comparison begins at 1.
    for (int16_t t = 1; t < count; ++t) {
        int32_t a[3], b[3];
        if (!TrailBox(h, LoadU16(PlacementTrailBytes(), size_t(TRAIL_OBJECTS + 2 * t)), a, b)) continue;
        uint32_t bits = 0;
        // An entry added since the starting call has no remembered sides to compare with.
        if (!start && size_t(t) >= sSnap.faceBits.size()) continue;
        const uint32_t kept = start ? 0 : sSnap.faceBits[size_t(t)];
        for (int axis = 0; axis < 3; ++axis) {
            const int32_t dragged[2] = {mn[axis], mx[axis]}, other[2] = {a[axis], b[axis]};
            // The stop reaches half of the smaller extent past a face, so a further push gets
            // through.
            const int64_t half = std::min(int64_t(mx[axis]) - mn[axis], int64_t(b[axis]) - a[axis]) / 2;
            for (int pair = 0; pair < 4; ++pair) {
                // The high bit of pair picks the dragged object's minimum or maximum face, the low
                // bit the other object's.
                const int64_t df = dragged[pair >> 1], of = other[pair & 1];
                const int shift = 2 * (4 * axis + pair);
                if (start) {
                    // Faces that coincide set both bits, so leaving them in either direction
                    // counts as a crossing.
                    bits |= uint32_t((df <= of ? 1 : 0) | (df >= of ? 2 : 0)) << shift;
                    continue;
                }
                const bool wasAtOrBelow = (kept >> shift) & 1, wasAtOrAbove = (kept >> shift) & 2;
                // Example with extents 100 and 300, so half is 50: a face that started at 190
                // before one at 200 stops at 220, but at 260 it is through.
                const bool justAbove = df > of && df < of + half;
                const bool justBelow = df > of - half && df < of;
                if ((justAbove && wasAtOrBelow) || (justBelow && wasAtOrAbove)) result = 1;
            }
        }
        if (start) sSnap.faceBits[size_t(t)] = bits;
    }
    return start ? 0 : result;
}

double PixelsPerUnitAt(const double w[3]) {
    const ViewFrame f = CurrentViewFrame();
    double v[3];
    ToView(f, w, v);
    const double depth = (f.plan ? f.planDepth : v[2]) * f.scale;
    // Horizontal pixels covered by one world unit at this point; 0 tells the caller that the point
    // is not in front of the eye.
    return depth > 0 ? f.hw * LoadI16(gCurrentView, VIEWREC_ASPECT_X) / 16384.0 / depth : 0;
}

// Gives the pointer's offset from p along object axes u and v, in object units. A negative v means
// a single axis, and then outV is not written. Returns 0 without a usable answer.
int32_t PointerToPlane(const uint8_t* h, const int32_t p[3], int32_t u, int32_t v, int32_t px, int32_t py,
                       double* outU, double* outV) {
    if (!h || !gCurrentView || u < 0 || u > 2 || v > 2) return 0;
    const ViewFrame f = CurrentViewFrame();
    if (f.hw <= 0 || f.hh <= 0) return 0;
    // The point and its two axis steps in view coordinates.
    double base[3], pw[3], a[3], b[3], c[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) base[i] = p[i];
    ObjectPointToWorld(h, base, pw);
    ToView(f, pw, a);
    // Takes the difference of two transformed points, which turns an object axis into a view-space
    // direction with the object's rotation included.
    auto axisStep = [&](int axis, double out[3]) {
        double q[3] = {base[0], base[1], base[2]}, w[3], t[3];
        q[axis] += kAxisStep;
        ObjectPointToWorld(h, q, w);
        ToView(f, w, t);
        for (int i = 0; i < 3; ++i) out[i] = t[i] - a[i];
    };
    axisStep(u, b);
    if (v >= 0) axisStep(v, c);
    const double farClip = gEnvironment ? LoadI32(gEnvironment, ENV_FAR_CLIP) : 0;
    // The limit is compared with about 1.25 times the depth: depth 800 gives 100 x 10 = 1000 and
    // passes a far clip of 1000, 808 gives 1010 and fails.
    auto withinFar = [&](double z) { return !gEnvironment || std::trunc(z / 8) * 10 <= farClip; };
    if (f.plan) {
        // Parallel projection: the view position is linear in u and v.
        const double k = f.planDepth * f.scale;
        // Undoes ProjectView: the pixel goes back to view units, relative to the base point.
        const double tx = (px - f.cx) * k / f.hw - a[0], ty = -(py - f.cy) * k / f.hh - a[1];
        if (v < 0) {
            const double bb = b[0] * b[0] + b[1] * b[1];
            // The axis runs almost along the line of sight, so pointer movement says nothing about
            // it.
            if (bb < kLeastLineDenominator) return 0;
            *outU = (b[0] * tx + b[1] * ty) / bb * kAxisStep;
            return 1;
        }
        const double det = b[0] * c[1] - b[1] * c[0];
        // The two axes fall on one line on the screen, or are the same axis, and cannot be told
        // apart.
        if (std::fabs(det) < 1e-12) return 0;
        *outU = (tx * c[1] - ty * c[0]) / det * kAxisStep;
        *outV = (b[0] * ty - b[1] * tx) / det * kAxisStep;
        return 1;
    }
    // The pointer's ray from the eye.
    const double r[3] = {(px - f.cx) * f.scale / f.hw, -(py - f.cy) * f.scale / f.hh, 1.0};
    if (v < 0) {
        // The point of the line nearest to the ray.
        auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        const double bl = std::sqrt(dot(b, b)), rl = std::sqrt(dot(r, r));
        if (bl == 0) return 0;
        double bu[3], ru[3];
        for (int i = 0; i < 3; ++i) bu[i] = b[i] / bl, ru[i] = r[i] / rl;
        const double B = dot(bu, ru), D = dot(bu, a), E = dot(ru, a);
        // B is the cosine between axis and ray; near-parallel directions would bring the
        // denominator to 0, so it is held at the floor.
        const double denom = std::max(1 - B * B, kLeastLineDenominator);
        const double s = (B * E - D) / denom;  // along the unit line
        const double t = (E - B * D) / denom;  // along the unit ray
        // The ray has unit length here, so its depth component turns t into a depth; points behind
        // the eye or too far away are refused.
        if (t * ru[2] <= 0 || !withinFar(t * ru[2])) return 0;
        *outU = s / bl * kAxisStep;
        return 1;
    }
    // a + u b + v c = t r, by Cramer's rule.
    auto det3 = [](const double x[3], const double y[3], const double z[3]) {
        return x[0] * (y[1] * z[2] - y[2] * z[1]) - y[0] * (x[1] * z[2] - x[2] * z[1]) + z[0] * (x[1] * y[2] - x[2] * y[1]);
    };
    const double nr[3] = {-r[0], -r[1], -r[2]}, na[3] = {-a[0], -a[1], -a[2]};
    const double det = det3(b, c, nr);
    // The plane is seen edge-on, so the ray has no single crossing point with it.
    if (std::fabs(det) < 1e-9) return 0;
    const double su = det3(na, c, nr) / det, sv = det3(b, na, nr) / det, t = det3(b, c, na) / det;
    if (t <= 0 || !withinFar(t)) return 0;
    *outU = su * kAxisStep;
    *outV = sv * kAxisStep;
    return 1;
}

// Projects the eight handle corners to whole pixels, optionally as if the object had other angles.
void ProjectHandleCorners(const uint8_t* h, int32_t points[8][2], const uint16_t* angles) {
    const ViewFrame f = CurrentViewFrame();
    uint8_t* rot = RotationsRecord(h);
    uint16_t kept[3] = {};
    // The trial angles are written into the object's own record for the length of the call. The
    // loop below must not return early, or they would stay there.
    if (rot && angles)
        for (int i = 0; i < 3; ++i) kept[i] = LoadU16(rot, size_t(ROT_ANGLES + 2 * i)), StoreU16(rot, size_t(ROT_ANGLES + 2 * i), angles[i]);
    const int32_t m = std::max(std::max({Xyz(h, OBJ_SIZE, 0), Xyz(h, OBJ_SIZE, 1), Xyz(h, OBJ_SIZE, 2)}) /
                                   kHandleExtentDivisor,
                               kLeastHandleExtent);
    for (int k = 0; k < 8; ++k) {
        double q[3], w[3], v[3];
        for (int i = 0; i < 3; ++i) q[i] = (k >> (2 - i)) & 1 ? std::max(Xyz(h, OBJ_SIZE, i), m) : 0;
        ObjectPointToWorld(h, q, w);
        ToView(f, w, v);
        double sx = f.cx, sy = f.cy;
        // A corner that cannot be projected is placed at the view's centre, so all eight points
        // have a defined value.
        if (!ProjectView(f, v, &sx, &sy)) sx = f.cx, sy = f.cy;
        points[k][0] = Clamp32(std::llround(sx));
        points[k][1] = Clamp32(std::llround(sy));
    }
    // Puts the object's real angles back, under the same condition that saved them.
    if (rot && angles)
        for (int i = 0; i < 3; ++i) StoreU16(rot, size_t(ROT_ANGLES + 2 * i), kept[i]);
}

