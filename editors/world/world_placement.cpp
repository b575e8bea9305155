/*
 * Gives a newly inserted object its position in the world. SettleInsertedObject takes a screen
 * point, sends a ray through it with FindPlacementSurface, turns the face that was met into a
 * target position with TargetAgainst, and lets BackOff shorten the move when the target overlaps
 * something. For an object inside a parent other than the root, ray, boxes and target are all
 * worked in the parent's own frame; otherwise they are in world coordinates. The caller sets the
 * placement mode and the stored points beforehand, and one settling uses the mode up.
 */
#include "editors/world/world_placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editors/world/world_drag_geometry.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"

// Good for one insertion: SettleInsertedObject puts it back to 0 (PLACE_POINTER) on each way out,
// so it must be set again before the next paste or drag.
int16_t gPlacementMode;
// A screen point, read for the paste and both drag modes in place of the mouse position.
int32_t gPastePointX;
int32_t gPastePointY;
// A finished object position, which PLACE_DROP copies as it stands without any search.
int32_t gLastDragX;
int32_t gLastDragY;
int32_t gLastDragZ;

namespace {

enum : int16_t { PLACE_POINTER = 0, PLACE_PASTE = 1, PLACE_DRAG = 2, PLACE_DROP = 3, PLACE_CHILD_DRAG = 4 };
// The order matters: a face and its opposite are 3 apart, which MeetBox uses to turn one into the
// other, and its axis table follows the same order.
enum : int32_t { FACE_NONE = -1, FACE_LOW_Z = 0, FACE_LOW_X = 1, FACE_LOW_Y = 2, FACE_HIGH_Z = 3, FACE_HIGH_X = 4,
                 FACE_HIGH_Y = 5 };
// Flags B bits that keep an object out of the search and the overlap test:
// invisible, or an instance the eye is beyond (bit 25).
constexpr uint32_t kSkipFlagsB = kFlagsBInvisible | kFlagsBDistancePassed;
// The modifier (Alt) that leaves an overlapping object at its target.
constexpr uint8_t kKeepOverlapModifier = 0x08;
// The distance-instance record's switch distance.
constexpr int32_t kDistanceSwitch = 4;
// The initial-position record's x, y, z.
constexpr int32_t kInitialXyz = 4;
// BackOff halves its step from 1 until it is no larger than this. 1/65536 is still above it and
// 1/131072 is not, so a search takes at most 17 passes per axis.
constexpr double kSmallestStep = 0.00001;
constexpr int32_t kFixedOneShift = 14;

uint8_t* ParentOf(const uint8_t* h) { return PtrAs<uint8_t>(LoadU32(h, OBJ_PARENT)); }
// Number 0 is the root. A child of the root counts as top level, so its coordinates are treated as
// world coordinates.
bool IsRealParent(const uint8_t* p) { return p && LoadI16(p, OBJ_NUMBER) != 0; }
int16_t Number(const uint8_t* h) { return LoadI16(h, OBJ_NUMBER); }
int32_t Pos(const uint8_t* h, int i) { return LoadI32(h, size_t(OBJ_POSITION + 4 * i)); }
int32_t Size(const uint8_t* h, int i) { return LoadI32(h, size_t(OBJ_SIZE + 4 * i)); }
void SetPos(uint8_t* h, int i, int32_t v) { StoreI32(h, size_t(OBJ_POSITION + 4 * i), v); }

// Null stands for "not turned": the record is absent or too short to hold the pivot and angles
// that are read from it.
const uint8_t* RotationsOf(const uint8_t* h) {
    const uint8_t* r = GetObjectAttr(uint32_t(LoadU16(h, OBJ_NUMBER)), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}

struct T_BOX {
    int32_t mn[3], mx[3];
};
// The box with the object's rotation applied, in the same frame as its position. Its low corner
// can therefore differ from the position, which is why callers keep that offset separately.
T_BOX BoxOf(const uint8_t* h) {
    T_BOX b;
    RotatedBox(h, RotationsOf(h), &b.mn[0], &b.mx[0], &b.mn[1], &b.mx[1], &b.mn[2], &b.mx[2]);
    return b;
}
bool Skipped(const uint8_t* h) { return Number(h) == 0 || (LoadU32(h, OBJ_FLAGS_B) & kSkipFlagsB); }

// The objects at the object's level: its parent's children, or at the top the
// root's sibling chain.
std::vector<uint8_t*> Level(const uint8_t* h) {
    // The object itself is left out, or the ray could meet the very object that is being placed.
    std::vector<uint8_t*> out;
    const uint8_t* parent = ParentOf(h);
    uint8_t* c = parent ? FollowObjectLink(parent, OBJ_CHILD) : (GetObjectHeader(0) ? FollowObjectLink(GetObjectHeader(0), OBJ_SIBLING) : nullptr);
    for (; c && int32_t(out.size()) < kMaxObjects; c = FollowObjectLink(c, OBJ_SIBLING))
        if (c != h) out.push_back(c);
    return out;
}

// Element 0 is the count and the entries run from 1 to the count, so the array needs one element
// more than kPlacementTrailEntries. A count out of range restarts the trail; when it is full, the
// newest entry replaces the last one.
void AppendTrail(int16_t entry) {
    int16_t& count = gPlacementTrail[0];
    if (count < 0 || count > kPlacementTrailEntries) count = 0;
    if (count < kPlacementTrailEntries) ++count;
    gPlacementTrail[count] = entry;
}

// ---- the view ---------------------------------------------------------------------------------------

int32_t ViewI16(int32_t field) { return LoadI16(gCurrentView, size_t(field)); }
// A zero field becomes 1 because the result is used as a divisor.
int32_t ViewDivisor(int32_t field) {
    const int32_t v = ViewI16(field);
    return v == 0 ? 1 : v;
}
// Zero is read as 0x4000, which is 1.0 with 14 fraction bits, so this too can be divided by.
int32_t Aspect(int32_t field) {
    const int32_t a = ViewI16(field);
    return a == 0 ? 0x4000 : a;
}
void Eye(int32_t e[3]) {
    for (int i = 0; i < 3; ++i) e[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
}
// The view's rotation taken back: the two angle triples negated, each into a
// matrix, multiplied.
int16_t ViewToWorld(T_MATRIX3* m) {
    // Negating in 16 bits wraps as angles do: 0x2000 (45 degrees) becomes 0xE000 (315 degrees).
    T_MATRIX3 a{}, b{};
    Mat3FromAnglesYXZ(uint16_t(-LoadU16(gCurrentView, VIEWREC_ROTATION)),
                      uint16_t(-LoadU16(gCurrentView, VIEWREC_ROTATION + 2)),
                      uint16_t(-LoadU16(gCurrentView, VIEWREC_ROTATION + 4)), &a);
    Mat3FromAnglesYXZ(uint16_t(-LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS)),
                      uint16_t(-LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2)),
                      uint16_t(-LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4)), &b);
    Mat3Multiply(&a, &b, m);
    return -1;
}

// The view-space vector through screen point (x, y) at depth `depth`.
void ViewVector(int32_t x, int32_t y, int32_t depth, int32_t v[3]) {
    // The products are formed in 64 bits and only the results are clamped. With scale equal to
    // aspect, a point 100 pixels right of the centre, a half width of 400 and a depth of 8000 give
    // x = 100 * 8000 / 400 = 2000. The y difference is taken the other way round, so a smaller
    // screen y gives a larger view y.
    const int64_t scale = UsableViewScale(ViewI16(VIEWREC_SCALE));
    int64_t vx = int64_t(x - ViewI16(VIEWREC_CENTRE_X)) * depth / ViewDivisor(VIEWREC_HALF_WIDTH);
    vx = vx * scale / Aspect(VIEWREC_ASPECT_X);
    int64_t vy = int64_t(ViewI16(VIEWREC_CENTRE_Y) - y) * depth / ViewDivisor(VIEWREC_HALF_HEIGHT);
    vy = vy * scale / Aspect(VIEWREC_ASPECT_Y);
    v[0] = Clamp32(vx);
    v[1] = Clamp32(vy);
    v[2] = depth;
}

// The pick ray in world coordinates: direction (doubles) through (x, y).
void RayDirection(int32_t x, int32_t y, double d[3]) {
    // The same projection as ViewVector at depth 1, but without rounding. The direction is not
    // normalised: its view z is 1, so a ray parameter t is a view depth and not a length.
    const double scale = UsableViewScale(ViewI16(VIEWREC_SCALE));
    const double v[3] = {double(x - ViewI16(VIEWREC_CENTRE_X)) / ViewDivisor(VIEWREC_HALF_WIDTH) * scale /
                             Aspect(VIEWREC_ASPECT_X),
                         double(ViewI16(VIEWREC_CENTRE_Y) - y) / ViewDivisor(VIEWREC_HALF_HEIGHT) * scale /
                             Aspect(VIEWREC_ASPECT_Y),
                         1.0};
    T_MATRIX3 m{};
    ViewToWorld(&m);
    for (int r = 0; r < 3; ++r) {
        d[r] = 0;
        for (int c = 0; c < 3; ++c) d[r] += double(m.m[r * 3 + c]) / double(1 << kFixedOneShift) * v[c];
    }
}

// ---- the search ----------------------------------------------------------------------------------------

struct T_HIT {
    // The point and t are in the frame of the ray that was passed in, while distance is measured
    // in world terms. The object stays -1 for a hit on the ground plane.
    bool found = false;
    double t = 0;
    double p[3] = {0, 0, 0};
    int32_t face = FACE_NONE;
    int32_t object = -1;
    int64_t distance = 0;
};

// Meets the ray (origin o, direction d, in the box's frame) with the faces
// of the box that the eye lies outside of (inside of, for `inner`); the last
// face met wins.
bool MeetBox(const double o[3], const double d[3], const int32_t mn[3], const int32_t mx[3], bool inner, T_HIT* hit) {
    // Face axis and side in code order: z, x, y low, then z, x, y high.
    static constexpr int kAxis[6] = {2, 0, 1, 2, 0, 1};
    bool any = false;
    for (int f = 0; f < 6; ++f) {
        const int a = kAxis[f];
        const bool highFace = f >= 3;
        const double plane = highFace ? mx[a] : mn[a];
        // An eye lying exactly on the plane counts as inside. From outside, the faces kept are
        // those where the ray enters the box; with `inner` they are those where it leaves.
        const bool outside = highFace ? o[a] > plane : o[a] < plane;
        if (outside == inner) continue;
        // A ray parallel to the face has no crossing, and the division below would be by zero.
        if (d[a] == 0) continue;
        const double t = (plane - o[a]) / d[a];
        // The crossing is behind the eye or at it.
        if (t <= 0) continue;
        double p[3];
        bool within = true;
        for (int i = 0; i < 3; ++i) {
            // The coordinate on the face's own axis is taken from the plane itself, so rounding
            // cannot move the point off the face.
            p[i] = i == a ? plane : o[i] + t * d[i];
            if (i != a && (p[i] < mn[i] || p[i] > mx[i])) within = false;
        }
        if (!within) continue;
        hit->found = true;
        hit->t = t;
        for (int i = 0; i < 3; ++i) hit->p[i] = p[i];
        // Seen from inside, a face acts as the opposite outer face. The parent's floor is its low
        // y face (2), which becomes (2 + 3) % 6 = 5, FACE_HIGH_Y, so the object is stood on it as
        // on the top of a neighbour.
        hit->face = inner ? (f + 3) % 6 : f;
        any = true;
    }
    return any;
}

// The clamp comes first because llround has no defined result for values beyond its range.
int32_t Round32(double v) { return Clamp32(int64_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)))); }

// The hit's distance from the eye in world terms.
int64_t WorldDistance(const T_HIT& h, const uint8_t* parent, const int32_t eye[3]) {
    // Serves only to rank hits against each other: it adds a quarter of the difference on each
    // axis, not a true length. Differences of 400, 0 and 80 give 100 + 0 + 20 = 120.
    int32_t w[3] = {Round32(h.p[0]), Round32(h.p[1]), Round32(h.p[2])};
    if (IsRealParent(parent)) LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(Number(parent)), 0, nullptr);
    int64_t s = 0;
    for (int i = 0; i < 3; ++i) s += Abs64(int64_t(w[i]) - eye[i]) >> 2;
    return s;
}

}  // namespace

// Takes a point, not a box, from world coordinates into the own frame of `header`, in place. The
// ancestors are gathered upwards and then undone from the outermost inwards, since each position
// is given in the frame of the one above. A null header leaves the point as it is.
void ObjectBoxInParentFrame(const uint8_t* header, int32_t point[3]) {
    std::vector<const uint8_t*> chain;
    for (const uint8_t* h = header; h && int32_t(chain.size()) < kMaxObjects; h = ParentOf(h)) chain.push_back(h);
    for (size_t k = chain.size(); k-- > 0;) {
        const uint8_t* h = chain[k];
        if (const uint8_t* rot = RotationsOf(h)) {
            int32_t c[3];
            for (int i = 0; i < 3; ++i) {
                // The pivot is stored relative to the object's position, so the centre of the turn
                // is their sum. With position 100 and pivot 10 the centre is 110, and a point
                // there ends at 110 - 100 = 10 whatever the angles. The unsigned sums wrap where
                // signed ones would be undefined.
                c[i] = int32_t(uint32_t(LoadI32(rot, size_t(ROT_PIVOT + 4 * i))) + uint32_t(Pos(h, i)));
                point[i] = int32_t(uint32_t(point[i]) - uint32_t(c[i]));
            }
            T_MATRIX3 m{};
            const int16_t code = Mat3FromAnglesZXY(uint16_t(-LoadU16(rot, ROT_ANGLES)),
                                                   uint16_t(-LoadU16(rot, ROT_ANGLES + 2)),
                                                   uint16_t(-LoadU16(rot, ROT_ANGLES + 4)), &m);
            RotateVector32(point, &m, code);
            for (int i = 0; i < 3; ++i) point[i] = int32_t(uint32_t(point[i]) + uint32_t(c[i]));
        }
        for (int i = 0; i < 3; ++i) point[i] = int32_t(uint32_t(point[i]) - uint32_t(Pos(h, i)));
    }
}

// How far off the object can still be seen: the largest switch distance in its subtree, capped by
// the far clip. One shape reached without a distance record lifts the limit to the far clip.
// Switches of 3000 and 8000 below a shapeless group give 8000 under a far clip of 50000; one more
// child with a plain shape gives 50000.
int32_t PlacementDistance(const uint8_t* header) {
    struct Walk {
        int32_t best = -1;
        bool unlimited = false;
        void Visit(const uint8_t* h, int32_t depth, bool siblings) {
            for (; h && depth < kMaxTreeDepth && !unlimited; h = siblings ? FollowObjectLink(h, OBJ_SIBLING) : nullptr) {
                const uint8_t* di = GetObjectAttr(uint32_t(LoadU16(h, OBJ_NUMBER)), ATTR_DISTANCE_INSTANCE);
                if (di && LoadU16(di, ATTRHEAD_LENGTH) >= kDistanceSwitch + 4) {
                    best = std::max(best, LoadI32(di, kDistanceSwitch));
                    // The switch distance speaks for everything below this object, so its children
                    // are not visited.
                    continue;
                }
                if (LoadI16(h, OBJ_SHAPE) >= 0) unlimited = true;
                if (const uint8_t* c = FollowObjectLink(h, OBJ_CHILD)) Visit(c, depth + 1, true);
            }
        }
    } walk;
    // Without siblings at the top, so that only the object and its descendants count and not its
    // neighbours.
    walk.Visit(header, 0, false);
    const int32_t fallback = gEnvironment ? LoadI32(gEnvironment, ENV_FAR_CLIP) : INT32_MAX;
    if (walk.unlimited || walk.best < 0 || walk.best >= fallback) return fallback;
    return walk.best;
}

int32_t FindPlacementSurface(int32_t x, int32_t y, int32_t* outX, int32_t* outY, int32_t* outZ, int32_t* face,
                             const uint8_t* header, int32_t limit, int32_t reach) {
    // Tries the neighbours, then the parent's inner faces or, at top level, the ground, and last a
    // free point ahead. Both the ground and the free point return -1; only the face tells them
    // apart, FACE_HIGH_Y against FACE_NONE.
    const uint8_t* parent = ParentOf(header);
    const bool child = IsRealParent(parent);
    int32_t eye[3];
    Eye(eye);
    // The ray in the parent's frame.
    double dir[3];
    RayDirection(x, y, dir);
    int32_t e[3] = {eye[0], eye[1], eye[2]};
    double o[3] = {double(eye[0]), double(eye[1]), double(eye[2])}, d[3] = {dir[0], dir[1], dir[2]};
    if (child) {
        // The direction is carried into the parent's frame as the difference of two converted
        // points. Points convert to whole units, so a long baseline keeps the rounding small: one
        // unit of error changes the direction by only 1/65536. Dividing by the same length keeps t
        // on the world ray's scale.
        constexpr double kReachAhead = 65536.0;
        int32_t far[3];
        for (int i = 0; i < 3; ++i) far[i] = Round32(eye[i] + dir[i] * kReachAhead);
        // Only the copy is converted; `eye` must stay in world coordinates for WorldDistance and
        // for the fallback point.
        ObjectBoxInParentFrame(parent, e);
        ObjectBoxInParentFrame(parent, far);
        for (int i = 0; i < 3; ++i) {
            o[i] = e[i];
            d[i] = (double(far[i]) - e[i]) / kReachAhead;
        }
    }
    // The neighbours, then (when none is hit) the parent's inner faces.
    T_HIT best;
    for (const uint8_t* c : Level(header)) {
        if (Skipped(c)) continue;
        const T_BOX b = BoxOf(c);
        T_HIT h;
        if (!MeetBox(o, d, b.mn, b.mx, false, &h)) continue;
        h.object = Number(c);
        h.distance = WorldDistance(h, parent, eye);
        // On equal distances the object earlier in the chain is kept.
        if (!best.found || h.distance < best.distance) best = h;
    }
    if (!best.found && child) {
        // In its own frame the parent's box runs from 0 to its size and needs no rotation.
        const int32_t mn[3] = {0, 0, 0}, mx[3] = {Size(parent, 0), Size(parent, 1), Size(parent, 2)};
        if (MeetBox(o, d, mn, mx, true, &best)) best.object = Number(parent);
    }
    if (!best.found && !child && d[1] != 0) {
        // The ground plane y = 0.
        const double t = -o[1] / d[1];
        // The plane must lie ahead of the eye: from y = 200 with a direction y of -0.5, t is 400.
        // Looking up from above the ground gives a negative t and no hit.
        if (t > 0) {
            best.found = true;
            best.t = t;
            best.p[0] = o[0] + t * d[0];
            best.p[1] = 0;
            best.p[2] = o[2] + t * d[2];
            best.face = FACE_HIGH_Y;
            best.object = -1;
        }
    }
    if (best.found && !child) {
        // Measured from the points because the direction is not of unit length. Only the nearest
        // hit is tested: if it is too far, the fallback point is used and no other surface is
        // tried.
        double s = 0;
        for (int i = 0; i < 3; ++i) s += (best.p[i] - o[i]) * (best.p[i] - o[i]);
        if (std::sqrt(s) > double(limit)) best.found = false;
    }
    if (best.found) {
        *outX = Round32(best.p[0]);
        *outY = Round32(best.p[1]);
        *outZ = Round32(best.p[2]);
        *face = best.face;
        return best.object;
    }
    // The fallback point: `reach` ahead along the ray, in the parent's frame.
    int32_t v[3];
    // `reach` is a view depth, so away from the screen centre the point is somewhat farther from
    // the eye than that.
    ViewVector(x, y, reach, v);
    T_MATRIX3 m{};
    // ViewToWorld fills the matrix while the arguments are evaluated, so it is ready before
    // RotateVector32 starts.
    RotateVector32(v, &m, ViewToWorld(&m));
    int32_t p[3];
    for (int i = 0; i < 3; ++i) p[i] = int32_t(uint32_t(eye[i]) + uint32_t(v[i]));
    if (child) ObjectBoxInParentFrame(parent, p);
    *outX = p[0];
    *outY = p[1];
    *outZ = p[2];
    *face = FACE_NONE;
    return -1;
}

namespace {

// The target for each face: the box against the point (halves truncate).
// Worked in 64 bits: near the coordinate limits the sums pass 32 bits, and
// the target is held to the coordinates there are.
void TargetAgainst(int32_t face, const int32_t at[3], const int32_t o[3], const int32_t w[3], const int32_t p0[3],
                   int32_t t[3]) {
    int64_t c[3];
    // `o` is the offset of the box's low corner from the position and `w` its extent, so this
    // centres the box on the point. For at = 100, o = -10 and w = 50 the position is 85 and the
    // box spans 75 to 125. Against a high face it is 110 (box 100 to 150), against a low face 60
    // (box 50 to 100).
    for (int i = 0; i < 3; ++i) c[i] = int64_t(at[i]) - o[i] - w[i] / 2;
    switch (face) {
        case FACE_LOW_Z: c[2] = int64_t(at[2]) - o[2] - w[2]; break;
        case FACE_LOW_X: c[0] = int64_t(at[0]) - o[0] - w[0]; break;
        case FACE_LOW_Y: c[1] = int64_t(at[1]) - o[1] - w[1]; break;
        case FACE_HIGH_Z: c[2] = int64_t(at[2]) - o[2]; break;
        case FACE_HIGH_X: c[0] = int64_t(at[0]) - o[0]; break;
        case FACE_HIGH_Y: c[1] = int64_t(at[1]) - o[1]; break;
        default:
            // A child drag that met nothing stays where it was. This reads the global, so the mode
            // must still be set when this function is called.
            if (gPlacementMode == PLACE_CHILD_DRAG)
                for (int i = 0; i < 3; ++i) c[i] = p0[i];
            break;
    }
    for (int i = 0; i < 3; ++i) t[i] = Clamp32(c[i]);
}

// Backs the object off from P0 + D along each axis in turn (x, y, z) to the
// farthest fraction of D that overlaps nothing new.
void BackOff(uint8_t* h, const int32_t p0[3], const int32_t target[3]) {
    int32_t dv[3];
    for (int i = 0; i < 3; ++i) dv[i] = int32_t(int64_t(target[i]) - p0[i]);
    // One unit towards the target on each axis that moves: a difference of -40 gives P0 - 1, a
    // difference of 0 leaves P0.
    for (int i = 0; i < 3; ++i) SetPos(h, i, Clamp32(int64_t(p0[i]) + (dv[i] > 0) - (dv[i] < 0)));
    CheckDragCollision(h, false, true);
    for (int i = 0; i < 3; ++i) SetPos(h, i, p0[i]);
    // The axes depend on each other: x is searched with y and z still at the start, then y with x
    // already settled, then z. Another order can end in another place.
    for (int a = 0; a < 3; ++a) {
        double u = 1.0, step = 1.0;
        for (;;) {
            // A halving search. With a move of 100 and an overlap from 60 on, it tries 100 (hit,
            // back to 0), 50 (free), 75 (hit, back to 50), 62 (hit), 56 (free) and so closes in on
            // the contact.
            SetPos(h, a, int32_t(p0[a] + int64_t(u * dv[a])));
            if (CheckDragCollision(h, false, false)) {
                u -= step;
                SetPos(h, a, int32_t(p0[a] + int64_t(u * dv[a])));
            }
            step /= 2;
            // A first try without overlap leaves u at 1 and ends the axis at once. The test stands
            // before u grows, so the object is left at the last accepted fraction and not at an
            // untested one.
            if (u == 1.0 || step <= kSmallestStep) break;
            u += step;
        }
    }
}

}  // namespace

void SettleInsertedObject(uint8_t* h) {
    // Taken and cleared before the first return, so a rejected object cannot leave its mode behind
    // for the next insertion.
    const int16_t mode = gPlacementMode;
    gPlacementMode = PLACE_POINTER;
    // The header must be the one registered under its own number; a null pointer, the root or a
    // header no longer in the table is ignored.
    if (!h || Number(h) <= 0 || GetObjectHeader(uint32_t(Number(h))) != h) return;
    int32_t p0[3], w[3], o[3];
    const T_BOX box = BoxOf(h);
    for (int i = 0; i < 3; ++i) {
        p0[i] = Pos(h, i);
        w[i] = int32_t(int64_t(box.mx[i]) - box.mn[i]);
        o[i] = int32_t(int64_t(box.mn[i]) - p0[i]);
    }
    // The pick point.
    int32_t px = gPastePointX, py = gPastePointY;
    switch (mode) {
        case PLACE_PASTE:
        case PLACE_DRAG:
        case PLACE_CHILD_DRAG: break;
        case PLACE_DROP:
            // A drop takes the stored position as it is and returns before the overlap test, the
            // trail and the initial-position record.
            SetPos(h, 0, gLastDragX);
            SetPos(h, 1, gLastDragY);
            SetPos(h, 2, gLastDragZ);
            return;
        default:
            px = gMouseState ? gMouseState->x : 0;
            py = gMouseState ? gMouseState->y : 0;
            break;
    }
    // Put back just for TargetAgainst, which reads the global, and cleared again right after it.
    gPlacementMode = mode;
    // The distance limit and the reach.
    const double diagonal = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
    // Eight tenths of the viewing distance, divided first: 8005 gives 800 * 8 = 6400.
    int32_t limit = Clamp32(int64_t(PlacementDistance(h) / 10) * 8);
    // With scale equal to aspect this is eight times the box's diagonal, so larger objects are put
    // farther away.
    const int32_t reach = Clamp32(int64_t(UsableViewScale(ViewI16(VIEWREC_SCALE)) * diagonal * 8.0 / Aspect(VIEWREC_ASPECT_X)));
    if ((mode == PLACE_POINTER || mode == PLACE_PASTE) && reach < limit) limit = reach;
    int32_t at[3], face = FACE_NONE;
    const int32_t contact = FindPlacementSurface(px, py, &at[0], &at[1], &at[2], &face, h, limit, reach);
    int32_t target[3];
    TargetAgainst(face, at, o, w, p0, target);
    gPlacementMode = PLACE_POINTER;
    // A brand-new object starts on the line from the eye to the target.
    if (p0[0] == 0 && p0[1] == 0 && p0[2] == 0) {
        int32_t eye[3];
        Eye(eye);
        const uint8_t* parent = ParentOf(h);
        if (IsRealParent(parent)) ObjectBoxInParentFrame(parent, eye);
        int64_t s[3], dv[3];
        double len2 = 0;
        for (int i = 0; i < 3; ++i) {
            // The position at which the box would be centred on the eye. The start is then one
            // diagonal from there towards the target: for 1000 units of travel and a diagonal of
            // 100, a tenth of the way. It replaces P0 only after TargetAgainst has used the old
            // one, and serves BackOff as its starting point.
            s[i] = int64_t(eye[i]) - (int64_t(w[i]) / 2 + o[i]);
            dv[i] = int64_t(target[i]) - s[i];
            len2 += double(dv[i]) * double(dv[i]);
        }
        const int64_t len = int64_t(std::sqrt(len2));
        for (int i = 0; i < 3; ++i) p0[i] = Clamp32(len > 0 ? s[i] + int64_t(double(dv[i]) * diagonal / double(len)) : s[i]);
    }
    CheckDragCollision(h, true, false);
    // Inside a parent other than the root.
    const uint8_t* parent = ParentOf(h);
    if (IsRealParent(parent))
        for (int i = 0; i < 3; ++i) {
            // Keeps the box within 0 and the parent's size. For size 100, w = 30 and o = -5 the
            // position may run from 5 to 75. The lower bound is applied last and so wins when the
            // object is larger than its parent.
            target[i] = int32_t(std::min<int64_t>(target[i], int64_t(Size(parent, i)) - w[i] - o[i]));
            target[i] = int32_t(std::max<int64_t>(target[i], -int64_t(o[i])));
        }
    for (int i = 0; i < 3; ++i) SetPos(h, i, target[i]);
    const bool keepOverlap = gKeyboardState && (gKeyboardState->modifiers & kKeepOverlapModifier);
    if (!keepOverlap && CheckDragCollision(h, false, false)) BackOff(h, p0, target);
    // The contact.
    int32_t touched = contact;
    // A child drag that met no surface counts as touching its parent.
    if (mode == PLACE_CHILD_DRAG && contact < 0) touched = IsRealParent(parent) ? Number(parent) : -1;
    if (touched >= 0) {
        // An empty trail begins with the object's own number, followed by what it touched; later
        // contacts are only appended.
        if (gPlacementTrail[0] <= 0) {
            gPlacementTrail[0] = 0;
            AppendTrail(Number(h));
        }
        AppendTrail(int16_t(touched | kTrailContactBit));
    }
    // Comes after BackOff so that the record receives the final position and not the target.
    if (uint8_t* initial = GetObjectAttr(uint32_t(Number(h)), ATTR_INITIAL_POSITION))
        if (LoadU16(initial, ATTRHEAD_LENGTH) >= kInitialXyz + 12)
            for (int i = 0; i < 3; ++i) StoreI32(initial, size_t(kInitialXyz + 4 * i), Pos(h, i));
    gPlacementMode = PLACE_POINTER;
}
