/*
 * Advances objects of the world tree by one motion step and moves views along their paths.
 * MoveObjectsUnder walks the tree, and for an object with active dynamics MotionStep sums
 * velocity, fall speed and acceleration into a displacement that MoveObjectWithCollision probes,
 * shortens and adds to the position. State lives in the objects' records and is changed in place,
 * so what one object writes, such as a push or a contact, is seen by objects moved later in the
 * walk. View paths are stepped when the walk reaches the root, and they work through the shared
 * gCurrentView buffer.
 */
#include "engine/run/dynamics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"

namespace {

// ---- records and clamps ------------------------------------------------------------------------

constexpr int32_t kMaxAxisValue = 0x3FFFFFFF;  // accelerations and speeds are held inside this
constexpr int32_t kRotationsLength = ROT_ANGLES + 6;  // a rotations record through its angles
constexpr int32_t kRotationsPivot = ROT_PIVOT;
// Code that reads the pivot must ask for this longer length; kRotationsLength covers the angles
// only.
constexpr int32_t kRotationsPivotEnd = ROT_MIN_LENGTH;
constexpr int32_t kCuboidEntry = kCuboidEntrySize;
constexpr int32_t kAnimationEntry = kAnimEntrySize;
// Nested groups deeper than this are not descended into by the probes.
constexpr int32_t kMaxGroupDepth = 64;


uint16_t NumberOf(const uint8_t* h) { return LoadU16(h, OBJ_NUMBER); }
uint32_t FlagsA(const uint8_t* h) { return LoadU32(h, OBJ_FLAGS_A); }
uint32_t FlagsB(const uint8_t* h) { return LoadU32(h, OBJ_FLAGS_B); }

// The object's record of `type` when it holds at least `length` bytes.
uint8_t* Record(const uint8_t* h, int32_t type, int32_t length) {
    // A record shorter than `length` counts as absent, so callers may read any field below that
    // length without another check.
    uint8_t* r = GetObjectAttr(NumberOf(h), type);
    return (r && LoadU16(r, ATTRHEAD_LENGTH) >= length) ? r : nullptr;
}
uint8_t* Dynamics(const uint8_t* h) { return h ? Record(h, ATTR_DYNAMICS, DYN_MIN_LENGTH) : nullptr; }

bool HasTurn(const uint8_t* rotations) {
    return rotations &&
           (LoadU16(rotations, ROT_ANGLES) | LoadU16(rotations, ROT_ANGLES + 2) | LoadU16(rotations, ROT_ANGLES + 4)) != 0;
}

// A linked header (child or sibling offset), or null: offsets that leave the
// world block's used bytes are not followed.
uint8_t* Linked(const uint8_t* h, int32_t field) {
    // Links are byte offsets from the header that holds them, so 0 can serve as the end of a
    // chain.
    int32_t offset = LoadI32(h, static_cast<size_t>(field));
    if (offset == 0) return nullptr;
    const uint8_t* target = h + offset;
    if (gWorldBlock && h >= gWorldBlock && h < gWorldBlock + gWorldBlockUsed) {
        // The target must lie past the chunk header, and its whole object header must fit before
        // the end of the used bytes.
        if (target < gWorldBlock + kChunkHeaderSize || target + OBJ_HEADER_SIZE > gWorldBlock + gWorldBlockUsed) return nullptr;
    }
    return const_cast<uint8_t*>(target);
}

// A null header is ignored, so callers can pass the result of a lookup straight in.
void OrRuntimeWord(uint8_t* h, uint16_t bits) {
    if (h) StoreU16(h, OBJ_RUNTIME_WORD, static_cast<uint16_t>(LoadU16(h, OBJ_RUNTIME_WORD) | bits));
}

int32_t Vec(const uint8_t* d, int32_t field, int axis) { return LoadI32(d, static_cast<size_t>(field + 4 * axis)); }
// The value is 64-bit so that a sum of two 32-bit fields saturates at the store instead of
// wrapping.
void SetVec(uint8_t* d, int32_t field, int axis, int64_t v) { StoreI32(d, static_cast<size_t>(field + 4 * axis), Clamp32(v)); }

// x * (0x4000 - f) >> 14, exact, clamped to 32 bits.
int32_t Reduce(int64_t x, int16_t friction) { return Clamp32((x * (0x4000 - int64_t(friction))) >> 14); }

// The rotation of the reference object named by the record, when it has one.
bool ReferenceRotation(const uint8_t* d, T_MATRIX3* m, int16_t* code) {
    // A negative number means no reference object. The matrix and code are written only when the
    // function returns true.
    int16_t ref = LoadI16(d, DYN_REFERENCE);
    if (ref < 0) return false;
    const uint8_t* rot = GetObjectAttr(static_cast<uint16_t>(ref), ATTR_ROTATIONS);
    if (!rot || LoadU16(rot, ATTRHEAD_LENGTH) < kRotationsLength) return false;
    *code = Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), m);
    return true;
}

// The velocity (or any vector) turned as the motion step turns it.
void TurnByReference(const uint8_t* h, const uint8_t* d, int32_t v[3]) {
    // With MOVEB_WORLD_AXES set the vector already counts as world-aligned and stays unturned; it
    // also stays unturned when no usable reference exists.
    if (FlagsB(h) & MOVEB_WORLD_AXES) return;
    T_MATRIX3 m;
    int16_t code;
    if (ReferenceRotation(d, &m, &code)) RotateVector32(v, &m, code);
}

// Gravity after a landing: 0, or the restore value (with the resting flag)
// when the initial flags rest.
void SettleGravity(uint8_t* d) {
    if (LoadU32(d, DYN_INITIAL_FLAGS) & DYNF_RESTING) {
        // The resting flag keeps MotionStep from applying gravity, so the gravity field can hold
        // its initial value without the object falling.
        StoreU32(d, DYN_FLAGS, LoadU32(d, DYN_FLAGS) | DYNF_RESTING);
        StoreI16(d, DYN_GRAVITY, LoadI16(d, DYN_INITIAL_GRAVITY));
    } else {
        // Gravity 0 marks a supported object: it permits stepping up low obstacles, and
        // MoveObjectWithCollision restores the initial gravity once the support is gone.
        StoreI16(d, DYN_GRAVITY, 0);
    }
}

// ---- the top-level chains ------------------------------------------------------------------------

// The root's first-child chain and its next-sibling chain.
void TopLevelChains(uint8_t* chains[2]) {
    uint8_t* root = GetObjectHeader(0);
    chains[0] = root ? Linked(root, OBJ_CHILD) : nullptr;
    chains[1] = root ? Linked(root, OBJ_SIBLING) : nullptr;
}

// Whether an object of a chain takes part in collisions with `mover`.
bool Tangible(const uint8_t* o, const uint8_t* mover) {
    if (o == mover) return false;
    uint32_t b = FlagsB(o);
    // Bits 31 and 14 must agree. Both clear or both set lets the object collide; exactly one set
    // takes it out.
    if (((b >> 31) & 1) != ((b >> 14) & 1)) return false;
    return !(FlagsA(o) & kFlagsANotDrawn);
}

// Calls visit(object, box number, min, max) for every box of the tangible
// objects of the top-level chains; `descend(min, max)` tells whether the
// children of a group whose box it is are to be tested instead. Bounded by
// the object count and the group depth.
template <typename Visit, typename Descend>
void ForEachObstacleBox(const uint8_t* mover, Visit visit, Descend descend) {
    // The budget is shared by both chains and all nested levels, and skipped objects use it up
    // too, so a chain that loops back on itself still ends.
    int32_t budget = kMaxObjects * 2;
    auto chain = [&](auto& self, uint8_t* o, int32_t depth) -> void {
        for (; o && budget > 0; o = Linked(o, OBJ_SIBLING), --budget) {
            if (!Tangible(o, mover)) continue;
            int32_t boxes = CountCollisionBoxes(o);
            const bool group = (FlagsA(o) & kFlagsAGroupBoxes) != 0;
            for (int32_t k = 0; k < boxes; ++k) {
                int64_t mn[3], mx[3];
                GetCollisionBox(o, k, mn, mx);
                // The boxes of a group are never visited themselves; they only gate its children.
                // The first box accepted by `descend` walks the children, and the break then keeps
                // further boxes from visiting them a second time.
                if (group) {
                    if (!descend(mn, mx)) continue;
                    if (depth < kMaxGroupDepth) self(self, Linked(o, OBJ_CHILD), depth + 1);
                    break;
                }
                visit(o, k, mn, mx);
            }
        }
    };
    uint8_t* chains[2];
    TopLevelChains(chains);
    for (uint8_t* c : chains) chain(chain, c, 0);
}

// ---- the probe --------------------------------------------------------------------------------------

struct Probe {
    T_CONTACT* out;
    // Absolute distance per axis of the shortest move found so far. ProbeCollision starts it at
    // the full request, so a contact exactly at the end of the move is not recorded.
    int64_t best[3];
    int64_t corner[3];  // the mover box's minimum corner
    int64_t size[3];    // its extent
    int32_t moverBox;
};

void RecordNearestContact(Probe& p, const int64_t dist[3], int32_t face, int32_t hit, int32_t hitBox, int64_t rise) {
    // A candidate is kept when it is shorter on at least one axis. For a move of {100, 0, 40}, a
    // contact at a quarter of the way gives {25, 0, 10} and replaces the request; a later one at
    // {50, 0, 20} is dropped. On a tie the first contact found stays.
    if (Abs64(dist[0]) >= p.best[0] && Abs64(dist[1]) >= p.best[1] && Abs64(dist[2]) >= p.best[2]) return;
    for (int i = 0; i < 3; ++i) {
        p.out->remaining[i] = Clamp32(dist[i]);
        p.best[i] = Abs64(dist[i]);
    }
    p.out->face = face;
    p.out->hitObject = hit;
    p.out->moverBox = p.moverBox;
    p.out->hitBox = hitBox;
    p.out->rise = Clamp32(rise);
}

// The faces of one obstacle box, in the order x, z, y. The mover is traced by
// its minimum corner, so the obstacle is widened by the mover's extent on its
// lower sides: the corner meets the widened box exactly where the two boxes
// meet.
void TryFaces(Probe& p, const int64_t d[3], const int64_t omn[3], const int64_t omx[3], int32_t hit, int32_t hitBox) {
    // With a mover 10 wide and an obstacle from x = 100 to 120, the widened range is 90 to 120. A
    // corner at 50 moving by 60 meets the plane 90 at t = 40/60, so the allowed x move is 40.
    int64_t lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = omn[i] - p.size[i];
        hi[i] = omx[i];
    }
    // The first face that fits wins, so at a shared edge a side face is preferred to the top or
    // bottom. kFaces is indexed by axis, not by position in this order.
    static const int kOrder[3] = {0, 2, 1};
    static const int32_t kFaces[3][2] = {{FACE_MIN_X, FACE_MAX_X}, {FACE_BOTTOM, FACE_TOP}, {FACE_MIN_Z, FACE_MAX_Z}};
    for (int axis : kOrder) {
        // Without movement on the axis no plane can be crossed, and the division for t below would
        // be by zero.
        if (d[axis] == 0) continue;
        // Moving up the axis meets the low side of the obstacle, moving down meets the high side.
        const int64_t plane = d[axis] > 0 ? lo[axis] : hi[axis];
        const int64_t from = p.corner[axis], to = from + d[axis];
        // Both ends count, so a mover that already touches the plane gets a contact with distance
        // 0, which is what starts the slide in MoveObjectWithCollision.
        if (plane < std::min(from, to) || plane > std::max(from, to)) continue;
        const double t = double(plane - from) / double(d[axis]);
        int64_t dist[3];
        bool inside = true;
        for (int j = 0; j < 3; ++j) {
            // The blocked axis takes the exact integer distance; the others are scaled by t and
            // cut toward zero, so rounding never lengthens them.
            dist[j] = j == axis ? plane - from : static_cast<int64_t>(std::trunc(double(d[j]) * t));
            if (j != axis && (p.corner[j] + dist[j] < lo[j] || p.corner[j] + dist[j] > hi[j])) inside = false;
        }
        if (!inside) continue;
        // The last argument is the height from the bottom of the mover's box to the top of the
        // obstacle, later compared with the step height.
        RecordNearestContact(p, dist, kFaces[axis][d[axis] > 0 ? 0 : 1], hit, hitBox, omx[1] - p.corner[1]);
        return;  // one face per box
    }
}

// ---- the walk ------------------------------------------------------------------------------------------

void StepAnimations(uint8_t* rec) {
    if (!rec) return;
    int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    // The stored count is limited to the entries that fit in the record's length, so a wrong count
    // cannot lead past its end.
    int32_t count = std::min<int32_t>(LoadU16(rec, ATTRREC_COUNT), std::max(0, (length - ATTRREC_ENTRIES) / kAnimationEntry));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = rec + ATTRREC_ENTRIES + kAnimationEntry * i;
        // Positions count 1/256 of a cell. First cell 2 and last cell 4 give lo = 512 and hi =
        // 1280, with hi just past the last cell.
        const int32_t lo = e[ANIM_FIRST_CELL] * 256, hi = (e[ANIM_LAST_CELL] + 1) * 256;
        int32_t pos = LoadU16(e, ANIM_POSITION), step = LoadI16(e, ANIM_STEP);
        uint8_t mode = e[ANIM_MODE];
        const int32_t range = hi - lo;
        auto bounce = [&](bool* turned) {
            pos += step;
            *turned = false;
            // Leaving the range takes the step back and reverses it. With hi = 1024, position 1000
            // and step 100, the position stays 1000 and the step becomes -100.
            if (pos >= hi || pos < lo) {
                step = -step;
                pos += step;
                *turned = true;
            }
        };
        auto reflect = [&](bool* reflected) {
            // Reflection mirrors at the start of the last cell, not at its end. With hi = 1024 the
            // mirror is 768, so position 750 with step 100 reaches 850 and is folded to 686.
            const int32_t h = hi - 256;
            pos += step;
            *reflected = false;
            if (pos > h) {
                step = -step;
                pos = 2 * h - pos;
                *reflected = true;
            }
            // This is a second test rather than an else, because a large step folded back at the
            // top may land below the bottom and must be folded again.
            if (pos < lo) {
                step = -step;
                pos = 2 * lo - pos;
                *reflected = true;
            }
        };
        bool turned = false;
        switch (mode) {
            case ANIM_CYCLE:
            case ANIM_CYCLE_ONE_FRAME:
                pos += step;
                // Subtracting the range keeps the overshoot, so the speed stays even across the
                // wrap: in the range 512 to 1280, 1250 + 50 = 1300 becomes 532.
                if (step >= 0 && pos >= hi) pos -= range;
                else if (step < 0 && pos < lo) pos += range;
                // The one-frame modes take a single step and then stop.
                if (mode == ANIM_CYCLE_ONE_FRAME) mode = ANIM_STOPPED;
                break;
            case ANIM_ONE_CYCLE:
                // One cycle, stopping on the last cell it reaches.
                if ((step >= 0 && pos + step >= hi) || (step < 0 && pos + step < lo)) mode = ANIM_STOPPED;
                else pos += step;
                break;
            case ANIM_BACK_AND_FORTH:
            case ANIM_BACK_AND_FORTH_ONE_FRAME:
                bounce(&turned);
                if (mode == ANIM_BACK_AND_FORTH_ONE_FRAME) mode = ANIM_STOPPED;
                break;
            case ANIM_THERE_AND_BACK:
                bounce(&turned);
                // bounce has already reversed the step, so a positive step here means the turn
                // happened at the low end. A turn at the high end leaves it negative and the
                // animation runs on.
                if (turned && step > 0) mode = ANIM_STOPPED;
                break;
            case ANIM_TO_FIRST_TURN:
                bounce(&turned);
                if (turned) mode = ANIM_STOPPED;
                break;
            case ANIM_REFLECT:
            case ANIM_REFLECT_ONE_FRAME:
                reflect(&turned);
                if (mode == ANIM_REFLECT_ONE_FRAME) mode = ANIM_STOPPED;
                break;
            case ANIM_REFLECT_ONCE:
            case ANIM_REFLECT_ONCE_B:
                reflect(&turned);
                if (turned) mode = ANIM_STOPPED;
                break;
            default:
                break;
        }
        StoreU16(e, ANIM_POSITION, static_cast<uint16_t>(std::clamp(pos, 0, 0xFFFF)));
        StoreI16(e, ANIM_STEP, Clamp16(step));
        e[ANIM_MODE] = mode;
    }
}

// Computes the displacement of one step and hands it on to the collision code. The order matters:
// the velocity is limited before it is turned, and fall speed and accelerations are added after
// the turn, so they act along the unturned axes.
void MotionStep(uint8_t* h, uint8_t* d) {
    int64_t disp[3];
    // Clamp the velocities to their maximum speeds.
    for (int i = 0; i < 3; ++i) {
        int64_t most = Vec(d, DYN_MAX_SPEED, i);
        // A maximum of 0 means no limit of the object's own, and kMaxAxisValue applies. The sign
        // of a stored maximum is ignored.
        most = most == 0 ? kMaxAxisValue : std::min<int64_t>(Abs64(most), INT32_MAX);
        int32_t v = Vec(d, DYN_VELOCITY, i);
        int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(v, -most, most));
        if (clamped != v) SetVec(d, DYN_VELOCITY, i, clamped);
    }
    // Turn the velocity by the reference object.
    int32_t v[3] = {Vec(d, DYN_VELOCITY, 0), Vec(d, DYN_VELOCITY, 1), Vec(d, DYN_VELOCITY, 2)};
    // Only the local copy is turned. The record keeps the velocity as it was, otherwise the turn
    // would pile up from step to step.
    TurnByReference(h, d, v);
    for (int i = 0; i < 3; ++i) disp[i] = v[i];
    // Gravity adds to the fall speed unless the object rests.
    const uint32_t flags = LoadU32(d, DYN_FLAGS);
    // Fall speed is signed and downward when negative: gravity 5 takes it from 0 to -5, -10 and
    // -15 in three steps. It saturates at 16 bits.
    if (!(flags & DYNF_RESTING))
        StoreI16(d, DYN_FALL_SPEED, Clamp16(int64_t(LoadI16(d, DYN_FALL_SPEED)) - LoadI16(d, DYN_GRAVITY)));
    disp[1] += LoadI16(d, DYN_FALL_SPEED);
    // Add the accelerations, decayed by friction.
    for (int i = 0; i < 3; ++i) {
        int32_t a = Vec(d, DYN_ACCELERATION, i);
        // A one-frame acceleration is cleared in the record, but the value already read still
        // counts in this step's displacement.
        if (flags & DYNF_ONE_FRAME_ACCEL) {
            SetVec(d, DYN_ACCELERATION, i, 0);
        } else {
            int16_t f = LoadI16(d, static_cast<size_t>(DYN_FRICTION + 2 * i));
            if (a != 0 && f != 0) {
                int32_t held = std::clamp(a, -kMaxAxisValue, kMaxAxisValue);
                // Friction is a fraction of 0x4000. With friction 0x1000 an acceleration of 1000
                // becomes 1000 * 0x3000 >> 14 = 750.
                int32_t decayed = Reduce(held, f);
                // The shift rounds down, so -1 with friction 0x1000 would stay -1 for good. Moving
                // by one toward zero makes the acceleration die out.
                if (decayed == held) decayed = held > 0 ? held - 1 : held + 1;
                a = decayed;
                SetVec(d, DYN_ACCELERATION, i, a);
            }
        }
        disp[i] += a;
    }
    // Move by the sum, with collisions.
    int32_t move[3];
    for (int i = 0; i < 3; ++i) {
        move[i] = Clamp32(disp[i]);
        // The displacement is stored before the move because MoveObjectWithCollision reads it back
        // for the bounce and the landing test.
        SetVec(d, DYN_DISPLACEMENT, i, move[i]);
    }
    // An object with an initial gravity goes through the collision code even when it stands still,
    // since that is where a lost support is noticed.
    if (move[0] || move[1] || move[2] || LoadI16(d, DYN_INITIAL_GRAVITY) != 0)
        MoveObjectWithCollision(h, move[0], move[1], move[2]);
}

// Steps the path of every view of the chain from the main view (or only the
// current one when the main view stands alone).
void StepViewPaths() {
    auto hasPath = [](const uint8_t* view) {
        const uint8_t* vp = ViewpointRecord(LoadI16(view, VIEWREC_VIEWPOINT));
        return vp && LoadI16(vp, VP_OBJECT) != -1;
    };
    const uint8_t* main = ViewRecord(gMainViewNumber);
    if (!main) return;
    // A negative link ends the view chain.
    if (LoadI16(main, VIEWREC_NEXT) < 0) {
        if (hasPath(gCurrentView)) StepViewPath();
        return;
    }
    uint8_t* current = ViewRecord(gCurrentViewNumber);
    // gCurrentView serves as the work buffer for the whole chain, so its contents are saved to the
    // current view's record first. The reload at the end then picks up the step if the current
    // view was in the chain.
    if (current && current != gCurrentView) std::memcpy(current, gCurrentView, kViewRecordSize);
    int32_t n = gMainViewNumber;
    // The count bounds the loop in case the links form a ring.
    for (int32_t guard = 0; guard < kMaxViews && n >= 0; ++guard) {
        uint8_t* rec = ViewRecord(n);
        if (!rec) break;
        std::memcpy(gCurrentView, rec, kViewRecordSize);
        if (hasPath(gCurrentView)) StepViewPath();
        std::memcpy(rec, gCurrentView, kViewRecordSize);
        n = LoadI16(rec, VIEWREC_NEXT);
    }
    if (current) std::memcpy(gCurrentView, current, kViewRecordSize);
}

void MoveOne(uint8_t* h) {
    const uint32_t b = FlagsB(h);
    // The motion step of an active dynamics record.
    if (!(b & MOVEB_DYNAMICS_OFF))
        if (uint8_t* d = Dynamics(h); d && (LoadU32(d, DYN_FLAGS) & DYNF_ACTIVE)) MotionStep(h, d);
    // Turn by the angular velocity (16-bit angles wrap).
    if (!(b & MOVEB_ANGULAR_OFF)) {
        // The angular velocity record is read at the same offsets as the rotations record, so both
        // are held to the same minimum length.
        const uint8_t* av = Record(h, ATTR_ANGULAR_VELOCITY, kRotationsLength);
        uint8_t* rot = Record(h, ATTR_ROTATIONS, kRotationsLength);
        // Adding 0x20 to an angle of 0xFFF0 gives 0x0010, so a full turn needs no special case.
        if (av && rot)
            for (size_t at = 4; at <= 8; at += 2) StoreU16(rot, at, static_cast<uint16_t>(LoadU16(rot, at) + LoadU16(av, at)));
    }
    // Step the animations.
    if (b & MOVEB_ANIMATIONS_RUN) StepAnimations(GetObjectAttr(NumberOf(h), ATTR_ANIMATIONS));
    // Step the view paths, with the root.
    if (NumberOf(h) == 0 && gEditorKind == EDITOR_BEHOLDER && gCurrentUser == gLocalUser) StepViewPaths();
}

// Every object from `first` on, its siblings and all their descendants, in
// tree order. An explicit stack bounds the walk by the object count.
uint8_t* gWalkStack[kMaxObjects];

// The walk uses the one global gWalkStack from depth 0, so a walk must not be started from inside
// another.
void MoveSubtrees(uint8_t* first) {
    int32_t depth = 0, budget = kMaxObjects;
    uint8_t* o = first;
    while (o && budget-- > 0) {
        uint8_t* next = Linked(o, OBJ_SIBLING);
        // A stopped object also stops its whole subtree; its siblings still move.
        if (!(FlagsB(o) & MOVEB_STOPPED)) {
            MoveOne(o);
            if (uint8_t* child = Linked(o, OBJ_CHILD); child && depth < kMaxObjects) {
                // The sibling to resume at is pushed even when it is null; the loop below pops
                // past null entries until it finds an object or empties the stack.
                gWalkStack[depth++] = next;
                o = child;
                continue;
            }
        }
        o = next;
        while (!o && depth > 0) o = gWalkStack[--depth];
    }
}

}  // namespace

// ---- collision boxes --------------------------------------------------------------------------------

int32_t CountCollisionBoxes(const uint8_t* header) {
    // A null header has no boxes, while an object without usable cuboid entries has one, its own
    // size box. GetCollisionBox falls back in the same way, so the two must stay in step.
    if (!header) return 0;
    const uint8_t* rec = GetObjectAttr(NumberOf(header), ATTR_COLLISION_CUBOIDS);
    if (!rec) return 1;
    int32_t fit = std::max(0, (LoadU16(rec, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kCuboidEntry);
    int32_t count = std::min<int32_t>(LoadU16(rec, ATTRREC_COUNT), fit);
    return count > 0 ? count : 1;
}

// Gives box k, counted from 0, as an axis-aligned box in world coordinates. The eight corners are
// taken through the rotations and the bounds rebuilt from them, so a turned box yields a box that
// encloses it.
void GetCollisionBox(const uint8_t* header, int32_t k, int64_t mn[3], int64_t mx[3]) {
    int32_t offset[3] = {0, 0, 0}, size[3];
    // The object's size with offset 0 is the default, and it remains in use when k has no entry in
    // the cuboid record.
    for (int i = 0; i < 3; ++i) size[i] = LoadI32(header, static_cast<size_t>(OBJ_SIZE + 4 * i));
    const uint16_t number = NumberOf(header);
    if (const uint8_t* rec = GetObjectAttr(number, ATTR_COLLISION_CUBOIDS)) {
        int32_t fit = std::max(0, (LoadU16(rec, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kCuboidEntry);
        if (k >= 0 && k < std::min<int32_t>(LoadU16(rec, ATTRREC_COUNT), fit)) {
            const uint8_t* e = rec + ATTRREC_ENTRIES + kCuboidEntry * k;
            for (int i = 0; i < 3; ++i) {
                size[i] = LoadI32(e, static_cast<size_t>(CUBOID_SIZE + 4 * i));
                offset[i] = LoadI32(e, static_cast<size_t>(CUBOID_OFFSET + 4 * i));
            }
        }
    }
    // An object without a rotation of its own has its boxes turned by its
    // reference object's rotation (about that rotation's pivot); the corners
    // then go through the object's own chain.
    const uint8_t* turn = nullptr;
    if (!HasTurn(Record(header, ATTR_ROTATIONS, kRotationsLength)))
        if (const uint8_t* d = Dynamics(header)) {
            int16_t ref = LoadI16(d, DYN_REFERENCE);
            // A reference to the object itself is ignored, and the record must be long enough to
            // hold the pivot read below.
            const uint8_t* rot = ref >= 0 && uint16_t(ref) != number ? GetObjectAttr(uint16_t(ref), ATTR_ROTATIONS) : nullptr;
            if (rot && LoadU16(rot, ATTRHEAD_LENGTH) >= kRotationsPivotEnd && HasTurn(rot)) turn = rot;
        }
    T_MATRIX3 m;
    int16_t code = 0;
    if (turn) code = Mat3FromAnglesYXZ(LoadU16(turn, ROT_ANGLES), LoadU16(turn, ROT_ANGLES + 2), LoadU16(turn, ROT_ANGLES + 4), &m);
    for (int c = 0; c < 8; ++c) {
        int32_t p[3];
        // Bit 2 of c selects the far side in x, bit 1 in y and bit 0 in z. Corner 5 (binary 101)
        // lies at the far x and z and the near y.
        for (int i = 0; i < 3; ++i) p[i] = Clamp32(int64_t(offset[i]) + ((c >> (2 - i)) & 1 ? size[i] : 0));
        if (turn) {
            int32_t pivot[3];
            for (int i = 0; i < 3; ++i) {
                pivot[i] = LoadI32(turn, static_cast<size_t>(kRotationsPivot + 4 * i));
                // The rotation acts about the origin, so the pivot is taken off before it and
                // added back after.
                p[i] = Clamp32(int64_t(p[i]) - pivot[i]);
            }
            RotateVector32(p, &m, code);
            for (int i = 0; i < 3; ++i) p[i] = Clamp32(int64_t(p[i]) + pivot[i]);
        }
        LocalToWorldPosition(&p[0], &p[1], &p[2], number, 0, nullptr);
        for (int i = 0; i < 3; ++i) {
            // The first corner initialises the bounds, so the caller's arrays need no preset
            // values.
            mn[i] = c == 0 ? p[i] : std::min<int64_t>(mn[i], p[i]);
            mx[i] = c == 0 ? p[i] : std::max<int64_t>(mx[i], p[i]);
        }
    }
}

// ---- motion -----------------------------------------------------------------------------------------

void RunDynamics(uint8_t* root) { MoveObjectsUnder(root, 7); }

// Bit 0 of walkFlags includes the header itself, bit 1 its following siblings and bit 2
// descendants. A value of 5 moves the header and everything below it but leaves its siblings
// alone; RunDynamics passes 7 for all three.
void MoveObjectsUnder(uint8_t* header, int32_t walkFlags) {
    if (!header) return;
    uint8_t* o = header;
    if (!(walkFlags & 1)) {
        o = (walkFlags & 2) ? Linked(header, OBJ_SIBLING) : nullptr;
        if (!o && (walkFlags & 4)) o = Linked(header, OBJ_CHILD);
    }
    // With both siblings and children wanted, MoveSubtrees covers the whole walk, and it accepts a
    // null start.
    if ((walkFlags & 6) == 6) {
        MoveSubtrees(o);
        return;
    }
    for (int32_t budget = kMaxObjects; o && budget > 0; --budget) {
        if (!(FlagsB(o) & MOVEB_STOPPED)) {
            MoveOne(o);
            if (walkFlags & 4) MoveSubtrees(Linked(o, OBJ_CHILD));
        }
        // Without the sibling bit the loop ends after one object.
        if (!(walkFlags & 2)) break;
        o = Linked(o, OBJ_SIBLING);
    }
}

// Finds how far the object can go along the given move before one of its boxes meets an obstacle
// or the ground, without changing the object. With no contact, or a null header, the full move
// comes back and the hit object is -1.
void ProbeCollision(const uint8_t* header, int32_t dx, int32_t dy, int32_t dz, T_CONTACT* out) {
    *out = T_CONTACT{{dx, dy, dz}, -1, FACE_NONE, 0, 0, 0};
    if (!header) return;
    Probe p{out, {Abs64(dx), Abs64(dy), Abs64(dz)}, {}, {}, 0};
    const int32_t boxes = CountCollisionBoxes(header);
    for (int32_t b = 0; b < boxes; ++b) {
        int64_t mn[3], mx[3];
        GetCollisionBox(header, b, mn, mx);
        for (int i = 0; i < 3; ++i) {
            p.corner[i] = mn[i];
            p.size[i] = mx[i] - mn[i];
        }
        p.moverBox = b + 1;
        // A later box of the mover starts from what the earlier ones left, so the result fits all
        // of them.
        const int64_t d[3] = {out->remaining[0], out->remaining[1], out->remaining[2]};
        if (d[0] || d[1] || d[2]) {
            int64_t lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                lo[i] = p.corner[i] + std::min<int64_t>(d[i], 0);
                hi[i] = p.corner[i] + std::max<int64_t>(d[i], 0);
            }
            // Tests the path swept by the minimum corner against the widened obstacle. The
            // comparisons are strict, so a path that merely touches a box is left out. The same
            // test decides whether a group's children are looked at.
            auto overlaps = [&](const int64_t* omn, const int64_t* omx) {
                for (int i = 0; i < 3; ++i)
                    if (!(lo[i] < omx[i] && hi[i] > omn[i] - p.size[i])) return false;
                return true;
            };
            ForEachObstacleBox(
                header,
                [&](const uint8_t* o, int32_t k, const int64_t* omn, const int64_t* omx) {
                    // Box numbers in a contact count from 1; 0 as the hit box is left for the
                    // ground.
                    if (overlaps(omn, omx)) TryFaces(p, d, omn, omx, NumberOf(o), k + 1);
                },
                overlaps);
        }
        // The ground plane y = 0.
        const int64_t bottom = p.corner[1];
        // Only a box that starts at or above the ground and would end below it is stopped. A
        // bottom at 30 with a y move of -50 is cut to -30, and the x and z moves are kept.
        if (bottom >= 0 && bottom + out->remaining[1] < 0) {
            out->remaining[1] = Clamp32(-bottom);
            out->hitObject = 0;
            out->face = FACE_TOP;
            out->moverBox = b + 1;
            out->hitBox = 0;
            out->rise = 0;
            // A box already on the ground reports a fully blocked move, which is the condition for
            // MoveObjectWithCollision to slide it along the ground.
            if (out->remaining[1] == 0) out->remaining[0] = out->remaining[2] = 0;
            // The limits must follow the shortened move, or later boxes would compare their
            // contacts with outdated distances.
            for (int i = 0; i < 3; ++i) p.best[i] = Abs64(out->remaining[i]);
        }
    }
}

namespace {

// Whether every box of the mover, moved by `d`, rests on the box of another
// object or on the ground: the free distance below each box down to the
// nearest support.
bool TestStepUpUnder(const uint8_t* header, const int32_t d[3]) {
    // The smallest gap over all boxes decides the result, so one box with a gap of 0 is enough for
    // support.
    int64_t freeBelow = INT64_MAX;
    const int32_t boxes = CountCollisionBoxes(header);
    for (int32_t b = 0; b < boxes; ++b) {
        int64_t mn[3], mx[3];
        GetCollisionBox(header, b, mn, mx);
        for (int i = 0; i < 3; ++i) {
            mn[i] += d[i];
            mx[i] += d[i];
        }
        const int64_t bottom = mn[1];
        // The ground counts as support for a box at or above it; a box below the ground starts
        // with none.
        int64_t support = bottom >= 0 ? 0 : INT64_MIN;
        auto below = [&](const int64_t* omn, const int64_t* omx) {
            // The overlap in x and z must be real: a box that only shares an edge with the mover's
            // outline gives no support.
            return mn[0] < omx[0] && mx[0] > omn[0] && mn[2] < omx[2] && mx[2] > omn[2] && omn[1] <= bottom;
        };
        ForEachObstacleBox(
            header,
            [&](const uint8_t*, int32_t, const int64_t* omn, const int64_t* omx) {
                // A top at 40 under a bottom at 40 leaves a gap of 0, which supports; a top at 35
                // leaves 5, which does not. A top above the bottom is not considered.
                if (below(omn, omx) && omx[1] <= bottom) support = std::max(support, omx[1]);
            },
            below);
        // Having no support is kept apart from the subtraction, which would overflow with
        // INT64_MIN.
        int64_t gap = support == INT64_MIN ? INT64_MAX : bottom - support;
        freeBelow = std::min(freeBelow, gap);
    }
    return freeBelow <= 0;
}

}  // namespace

// Runs in a fixed order: probe, one possible slide, contact handling, support test, and only then
// the position change by c.remaining. An object without a usable dynamics record is not moved at
// all.
void MoveObjectWithCollision(uint8_t* h, int32_t dx, int32_t dy, int32_t dz) {
    uint8_t* d = Dynamics(h);
    if (!d) return;
    const uint32_t flagsB = FlagsB(h);
    uint32_t flags = LoadU32(d, DYN_FLAGS);
    // The velocity (cleared for a mover that clears it at each move); a mover
    // without collision tests just moves.
    int32_t velocity[3] = {Vec(d, DYN_VELOCITY, 0), Vec(d, DYN_VELOCITY, 1), Vec(d, DYN_VELOCITY, 2)};
    // The copy taken above survives the clearing and still decides below whether the object pushes
    // into a face.
    if (flags & DYNF_CLEAR_VELOCITY)
        for (int i = 0; i < 3; ++i) SetVec(d, DYN_VELOCITY, i, 0);
    const int32_t asked[3] = {dx, dy, dz};
    if (flags & DYNF_NO_COLLISION) {
        for (int i = 0; i < 3; ++i) SetVec(h, OBJ_POSITION, i, int64_t(Vec(h, OBJ_POSITION, i)) + asked[i]);
        return;
    }
    // The rolling child: the first visible child's rotation.
    uint8_t* roller = nullptr;
    if (!(flags & (DYNF_NO_ROLLING | DYNF_CLEAR_VELOCITY))) {
        int32_t guard = 0;
        for (uint8_t* c = Linked(h, OBJ_CHILD); c && guard < kMaxObjects; c = Linked(c, OBJ_SIBLING), ++guard)
            if (!(FlagsB(c) & MOVEB_INVISIBLE)) {
                // The search ends at the first visible child, whether or not that child has a
                // rotations record.
                roller = Record(c, ATTR_ROTATIONS, kRotationsLength);
                break;
            }
    }
    // The probe, and one slide along a blocking face.
    int32_t move[3] = {dx, dy, dz};
    T_CONTACT c;
    ProbeCollision(h, move[0], move[1], move[2], &c);
    for (int pass = 0; pass < 2; ++pass) {
        // A slide is tried only when the mover is fully blocked. If some distance is left it first
        // moves up to the obstacle. The second pass always ends here, so there is at most one
        // slide.
        if (c.hitObject < 0 || c.remaining[0] || c.remaining[1] || c.remaining[2] || pass == 1) break;
        const bool side = c.face == FACE_MIN_X || c.face == FACE_MAX_X || c.face == FACE_MIN_Z || c.face == FACE_MAX_Z;
        // A supported mover facing a low obstacle does not slide; the contact is kept for the step
        // up below.
        if (side && LoadI16(d, DYN_GRAVITY) == 0 && c.rise <= LoadI16(d, DYN_STEP_HEIGHT)) break;
        StoreI16(d, DYN_FALL_SPEED, 0);
        int32_t v[3] = {velocity[0], velocity[1], velocity[2]};
        TurnByReference(h, d, v);
        const bool away = (c.face == FACE_MIN_X && v[0] < 0) || (c.face == FACE_MAX_X && v[0] > 0) ||
                          (c.face == FACE_BOTTOM && v[1] < 0) || (c.face == FACE_TOP && v[1] > 0) ||
                          (c.face == FACE_MIN_Z && v[2] < 0) || (c.face == FACE_MAX_Z && v[2] > 0);
        // Sliding needs a velocity that is not directed away from the face. A zero velocity gives
        // no slide either.
        if ((!v[0] && !v[1] && !v[2]) || away) break;
        const int axis = (c.face == FACE_MIN_X || c.face == FACE_MAX_X) ? 0 : (c.face == FACE_BOTTOM || c.face == FACE_TOP) ? 1 : 2;
        // A blocked x keeps y and z, a blocked y keeps x and z, and a blocked z keeps x and y.
        const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;  // the kept axes
        if (move[a] == 0 && move[b] == 0) break;
        move[axis] = 0;
        // The stored acceleration is cleared as well, so it does not drive the object into the
        // same face at the next step.
        SetVec(d, DYN_ACCELERATION, axis, 0);
        move[a] = Reduce(move[a], LoadI16(d, static_cast<size_t>(DYN_FRICTION + 2 * a)));
        move[b] = Reduce(move[b], LoadI16(d, static_cast<size_t>(DYN_FRICTION + 2 * b)));
        // Landing may set the resting flag, which is why the flags are loaded again after the
        // loop.
        if (c.face == FACE_TOP) SettleGravity(d);
        // The second probe replaces the first contact. A slide with a free path therefore counts
        // as no contact, and the support test below takes over.
        ProbeCollision(h, move[0], move[1], move[2], &c);
    }
    // Record the contact with the object hit.
    flags = LoadU32(d, DYN_FLAGS);
    // Stays -1 unless the contact is with a top face or ends in a step up.
    int32_t standingOn = -1;
    const bool contact = c.hitObject >= 0;
    if (contact) {
        // The number 0, used for the ground, leads to the root's header here. Both OrRuntimeWord
        // and Dynamics accept a null `hit`.
        uint8_t* hit = GetObjectHeader(uint32_t(c.hitObject));
        OrRuntimeWord(h, kRuntimeCollided);
        bool pushed = false;
        if (!(flagsB & MOVEB_NO_HIT_RECORD)) {
            StoreI16(d, DYN_LAST_HIT, static_cast<int16_t>(c.hitObject));
            StoreI16(d, DYN_LAST_BOX, static_cast<int16_t>(c.moverBox));
            OrRuntimeWord(hit, kRuntimeCollided);
            // The event number selects a bit in the other object's runtime word: 3 sets 0x0008,
            // and 0 sends no event. The object hit answers in the same way below.
            if (uint32_t n = flags & DYNF_EVENT_MASK) OrRuntimeWord(hit, static_cast<uint16_t>(1u << n));
            if (uint8_t* other = Dynamics(hit)) {
                StoreI16(other, DYN_LAST_HIT, static_cast<int16_t>(NumberOf(h)));
                StoreI16(other, DYN_LAST_BOX, static_cast<int16_t>(c.hitBox));
                const uint32_t otherFlags = LoadU32(other, DYN_FLAGS);
                if (uint32_t m = otherFlags & DYNF_EVENT_MASK) OrRuntimeWord(h, static_cast<uint16_t>(1u << m));
                if ((otherFlags & DYNF_TAKES_PUSHES) && !(flags & DYNF_NO_PUSH)) {
                    // The push becomes the other object's acceleration where it is the stronger
                    // one: an asked move of 30 replaces 10 but leaves -40 as it is.
                    for (int i = 0; i < 3; ++i)
                        if (Abs64(asked[i]) > Abs64(Vec(other, DYN_ACCELERATION, i))) SetVec(other, DYN_ACCELERATION, i, asked[i]);
                    StoreI16(other, DYN_FALL_SPEED, 0);
                    // A mover that pushed something neither bounces nor steps up, and it keeps its
                    // velocity for the next step.
                    pushed = true;
                }
            }
        }
        if (!pushed) {
            const bool vertical = c.face == FACE_BOTTOM || c.face == FACE_TOP;
            if (vertical || LoadI16(d, DYN_GRAVITY) != 0 || c.rise > LoadI16(d, DYN_STEP_HEIGHT)) {
                // The resting flag is cleared before the landing case, because SettleGravity may
                // set it again there.
                StoreU32(d, DYN_FLAGS, flags & ~DYNF_RESTING);
                const int axis = vertical ? 1 : (c.face == FACE_MIN_X || c.face == FACE_MAX_X) ? 0 : 2;
                for (int i = 0; i < 3; ++i) {
                    // Bounce is a fraction of 0x4000, rounded by the added 0x2000. With bounce
                    // 0x2000 a fall of -100 gives -50, turned to 50 on the blocked axis; the other
                    // axes keep their direction.
                    int64_t a = (int64_t(Vec(d, DYN_DISPLACEMENT, i)) * LoadI16(d, static_cast<size_t>(DYN_BOUNCE + 2 * i)) + 0x2000) >> 14;
                    SetVec(d, DYN_ACCELERATION, i, i == axis ? -a : a);
                }
                if (c.face == FACE_TOP) {
                    standingOn = c.hitObject;
                    // Weak bounces end here. With bounce 0x2000 a fall of -98 rebounds with 49 and
                    // settles, while -100 rebounds with 50 and goes on.
                    if (Vec(d, DYN_ACCELERATION, 1) < 50) {
                        SettleGravity(d);
                        SetVec(d, DYN_ACCELERATION, 1, 0);
                    }
                }
                // This must come before the displacement is cleared below. With a landing value of
                // 60 a fall of -80 gives -20 and sets the flag, while a fall of -50 does not.
                if (int64_t(LoadI32(d, DYN_LANDING_Y)) + Vec(d, DYN_DISPLACEMENT, 1) < 0) OrRuntimeWord(h, kRuntimeLandedFalling);
                for (int i = 0; i < 3; ++i) {
                    // The rebound is now carried by the acceleration alone; a velocity left in
                    // place would press the object back into the face.
                    SetVec(d, DYN_VELOCITY, i, 0);
                    SetVec(d, DYN_DISPLACEMENT, i, 0);
                }
            } else {
                // Reached for a side face with gravity 0 and a rise within the step height. A
                // bottom at 0 and a top at 12 lift the mover by 12; the x and z moves still end at
                // the face, so it crosses the obstacle in later steps.
                c.remaining[1] = c.rise;  // steps up onto the low obstacle
                standingOn = c.hitObject;
            }
        }
        StoreI16(d, DYN_FALL_SPEED, 0);
    }
    // Without support the object falls again.
    bool supported = true;
    // Support is tested at the place the object is about to reach, before the position is written.
    // A contact counts as support, and movers with MOVEB_NO_HIT_RECORD skip the test.
    if (!contact && !(flagsB & MOVEB_NO_HIT_RECORD) && !TestStepUpUnder(h, c.remaining)) {
        supported = false;
        StoreI16(d, DYN_STANDING_ON, 0);
        // Gravity is restored only if landing had set it to 0. The fall starts from speed 0, and
        // MotionStep builds it up from the next step on.
        if (LoadI16(d, DYN_GRAVITY) == 0) {
            StoreI16(d, DYN_FALL_SPEED, 0);
            StoreI16(d, DYN_GRAVITY, LoadI16(d, DYN_INITIAL_GRAVITY));
        }
    }
    if (supported) {
        StoreI16(d, DYN_STANDING_ON, static_cast<int16_t>(standingOn));
        if (roller) {
            StoreU16(roller, ROT_ANGLES, 0);      // x and z: the roller stands upright
            StoreU16(roller, ROT_ANGLES + 4, 0);
        }
    }
    // Move by what the collisions left.
    for (int i = 0; i < 3; ++i) SetVec(h, OBJ_POSITION, i, int64_t(Vec(h, OBJ_POSITION, i)) + c.remaining[i]);
    // Roll the rolling child by the forward velocity.
    flags = LoadU32(d, DYN_FLAGS);
    // Read back from the record because a bounce above clears it, and a step that bounced does not
    // roll the child.
    const int32_t vz = Vec(d, DYN_VELOCITY, 2);
    if (!(flags & DYNF_CLEAR_VELOCITY) && roller && LoadI16(d, DYN_GRAVITY) != 0 &&
        (!(flags & DYNF_RESTING) || (flagsB & MOVEB_DYNAMICS_OFF)) && vz != 0)
        StoreU16(roller, ROT_ANGLES, static_cast<uint16_t>(LoadU16(roller, ROT_ANGLES) + (vz < 0 ? 0x40 : -0x40)));
}

// Moves an object as far as the first contact allows, without sliding, bouncing or recording the
// hit. It needs no dynamics record.
void NudgeObject(uint8_t* header, int32_t dx, int32_t dy, int32_t dz) {
    if (!header || (!dx && !dy && !dz)) return;
    T_CONTACT c;
    ProbeCollision(header, dx, dy, dz, &c);
    for (int i = 0; i < 3; ++i) SetVec(header, OBJ_POSITION, i, int64_t(Vec(header, OBJ_POSITION, i)) + c.remaining[i]);
}

// ---- view paths -----------------------------------------------------------------------------------------

namespace {

// These codes lie at the bottom of the 16-bit range, so a target of 0 or more can always be read
// as an object number.
enum : int16_t {
    TARGET_ANGLES = -32768,
    TARGET_ANGLES_LOCKED = -32767,
    TARGET_ALONG_PATH = -32766,
    TARGET_ALONG_PATH_BANKED = -32765,
};

// The keys on both sides of frame `cur` among `count` keys whose frame words
// lie `stride` bytes apart from `first`: the previous one is the key with the
// largest frame not above cur (the later of equal ones), the next one the key
// with the smallest frame at or above it; a missing side wraps round the path.
struct KeyPair {
    int32_t prev, next;
    int64_t t, n;  // offset into the key distance, and the distance
};
// Needs at least one key. With keys at frames 10 and 40 in a path of 50, frame 45 lies between 40
// and 10 + 50 = 60, so t = 5 and n = 20. Frame 5 lies between 40 - 50 = -10 and 10, so t = 15 and
// n = 20.
KeyPair ChooseKeys(const uint8_t* first, int32_t stride, int32_t count, int32_t cur, int32_t length) {
    auto frame = [&](int32_t i) { return int32_t(LoadU16(first, size_t(i * stride))); };
    int32_t prev = -1, next = -1, lowest = 0, highest = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t f = frame(i);
        if (f <= cur && (prev < 0 || f >= frame(prev))) prev = i;
        if (f >= cur && (next < 0 || f < frame(next))) next = i;
        if (f < frame(lowest)) lowest = i;
        if (f >= frame(highest)) highest = i;
    }
    int64_t pf = 0, nf = 0;
    if (next < 0) {
        next = lowest;
        nf = int64_t(frame(next)) + length;
    } else {
        nf = frame(next);
    }
    if (prev < 0) {
        prev = highest;
        pf = int64_t(frame(prev)) - length;
    } else {
        pf = frame(prev);
    }
    return {prev, next, cur - pf, nf - pf};
}

// The distance is 0 when the frame falls exactly on a key, and the previous key's value is used
// then. Between 100 and 200 with t = 5 and n = 20 the result is 125.
int64_t Lerp(int64_t a, int64_t b, const KeyPair& k) { return k.n == 0 ? a : a + (b - a) * k.t / k.n; }
// Reading the difference as a signed 16-bit value takes the shorter way round: halfway from 0xFF00
// to 0x0100 is 0x0000, not 0x8000.
ANGLE16 LerpAngle(ANGLE16 a, ANGLE16 b, const KeyPair& k) {
    return static_cast<ANGLE16>(Lerp(0, int16_t(uint16_t(b - a)), k) + a);
}

void SetOffsets(const int64_t p[3]) {
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), Clamp32(p[i]));
}
int32_t Offset(int i) { return LoadI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i)); }
ANGLE16 RotOffset(int i) { return LoadU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i)); }

// Rotation offsets that look from the eye (in world coordinates) at `at`.
void LookAt(const int32_t eye[3], const int64_t at[3], ANGLE16 out[3]) {
    int64_t v[3];
    // The difference of two 32-bit coordinates may need more than 32 bits, hence the 64-bit
    // vector.
    for (int i = 0; i < 3; ++i) v[i] = at[i] - eye[i];
    // VectorToAngles works on 32-bit values; a longer vector is halved first.
    while (Abs64(v[0]) > INT32_MAX / 2 || Abs64(v[1]) > INT32_MAX / 2 || Abs64(v[2]) > INT32_MAX / 2)
        for (int64_t& c : v) c /= 2;
    ANGLE16 pitch = 0;
    ANGLE16 heading = VectorToAngles(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), &pitch);
    // The view turns the world the other way round.
    out[0] = static_cast<ANGLE16>(-pitch);
    out[1] = static_cast<ANGLE16>(-heading);
    out[2] = 0;
}

}  // namespace

// Advances the path of the view held in gCurrentView by one frame; callers with another view must
// load it there first. The position is set before the orientation, because the eye point used for
// looking at targets is read from the new offsets.
void StepViewPath() {
    const int32_t number = LoadI16(gCurrentView, VIEWREC_VIEWPOINT);
    uint8_t* vp = ViewpointRecord(number);
    if (!vp) return;
    const int32_t recordLength = LoadU16(vp, VP_LENGTH);
    const int32_t length = LoadU16(vp, VP_FRAMES);
    if (length < 2) return;
    int32_t frame = LoadU16(vp, VP_FRAME) + 1;
    // Frames run from 0 to length - 1 and then start again.
    if (frame >= length) frame = 0;
    StoreU16(vp, VP_FRAME, uint16_t(frame));
    const uint16_t object = LoadU16(vp, VP_OBJECT);

    // Keys that lie inside the record.
    uint16_t keyWord = LoadU16(vp, VP_KEYS);
    // 0xFFFF stands for no keys; otherwise the low 12 bits hold the count.
    int32_t keys = keyWord == 0xFFFF ? 0 : keyWord & 0xFFF;
    keys = std::clamp(keys, 0, std::max(0, (recordLength - VP_FIRST_KEY) / VP_KEY_SIZE));
    // The turn keys follow directly after the position keys, so their start depends on the limited
    // key count.
    const int32_t turnsAt = VP_FIRST_KEY + VP_KEY_SIZE * keys;
    int32_t turns = std::clamp<int32_t>(LoadU16(vp, VP_ANGLE_SWITCH), 0, std::max(0, (recordLength - turnsAt) / kVpTurnSize));

    // The point list: one {x, y, z} per frame, inside the path data.
    const uint8_t* points = (number >= 0 && number < kMaxViewpoints && keys > 0) ? gViewpointPoints[number] : nullptr;
    // The list takes 12 bytes per frame, so 100 frames need 1200 bytes inside the path data. A
    // list that does not fit is dropped, and the position is interpolated from the keys instead.
    if (points && (!gViewPathData || points < gViewPathData ||
                   points + 12 * int64_t(length) > gViewPathData + gViewPathDataSize))
        points = nullptr;
    auto point = [&](int32_t f, int64_t out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = LoadI32(points, size_t(12 * f + 4 * i));
    };

    // The position along the point list.
    if (points) {
        int64_t p[3];
        point(frame, p);
        SetOffsets(p);
    } else if (keys > 0) {
        KeyPair k = ChooseKeys(vp + VP_FIRST_KEY, VP_KEY_SIZE, keys, frame, length);
        const uint8_t* a = vp + VP_FIRST_KEY + VP_KEY_SIZE * k.prev;
        const uint8_t* b = vp + VP_FIRST_KEY + VP_KEY_SIZE * k.next;
        int64_t p[3];
        for (int i = 0; i < 3; ++i) p[i] = Lerp(LoadI32(a, size_t(4 + 4 * i)), LoadI32(b, size_t(4 + 4 * i)), k);
        SetOffsets(p);
    }
    // Without turn keys the rotation offsets, the locks and the scale stay as they are.
    if (turns <= 0) return;

    // The orientation between the two nearest turn keys.
    KeyPair k = ChooseKeys(vp + turnsAt, kVpTurnSize, turns, frame, length);
    const uint8_t* keyRec[2] = {vp + turnsAt + kVpTurnSize * k.prev, vp + turnsAt + kVpTurnSize * k.next};
    int32_t eye[3] = {Offset(0), Offset(1), Offset(2)};
    // The offsets are relative to the viewpoint's object, while the targets are compared in world
    // coordinates.
    LocalToWorldPosition(&eye[0], &eye[1], &eye[2], object, 0, nullptr);
    auto isObject = [](const uint8_t* key) { return LoadI16(key, VPTURN_TARGET) >= 0; };
    auto targetPoint = [](const uint8_t* key, int64_t out[3]) {
        // A key with a target holds the target's point where the angles go.
        int32_t p[3] = {LoadI16(key, VPTURN_ANGLES), LoadI16(key, VPTURN_ANGLES + 2), LoadI16(key, VPTURN_ANGLES + 4)};
        LocalToWorldPosition(&p[0], &p[1], &p[2], uint16_t(LoadI16(key, VPTURN_TARGET)), 0, nullptr);
        for (int i = 0; i < 3; ++i) out[i] = p[i];
    };
    ANGLE16 result[3] = {RotOffset(0), RotOffset(1), RotOffset(2)};
    if (isObject(keyRec[0]) && isObject(keyRec[1])) {
        int64_t a[3], b[3], at[3];
        targetPoint(keyRec[0], a);
        targetPoint(keyRec[1], b);
        // With objects at both keys the point looked at is interpolated rather than the angles, so
        // the gaze moves along the line between the two targets.
        for (int i = 0; i < 3; ++i) at[i] = Lerp(a[i], b[i], k);
        LookAt(eye, at, result);
        gCurrentView[VIEWREC_LOCKS] = 7;
    } else {
        ANGLE16 angles[2][3];
        for (int s = 0; s < 2; ++s) {
            const uint8_t* key = keyRec[s];
            const int16_t target = LoadI16(key, VPTURN_TARGET);
            // The current rotation is the default for a key whose target gives no angles, such as
            // an along-path key without a point list.
            for (int i = 0; i < 3; ++i) angles[s][i] = result[i];
            if (target == TARGET_ANGLES || target == TARGET_ANGLES_LOCKED) {
                for (int i = 0; i < 3; ++i) angles[s][i] = LoadU16(key, size_t(VPTURN_ANGLES + 2 * i));
                if (target == TARGET_ANGLES_LOCKED) gCurrentView[VIEWREC_LOCKS] = 7;
            } else if (target == TARGET_ALONG_PATH || target == TARGET_ALONG_PATH_BANKED) {
                if (!points) continue;
                // The double remainder handles negative offsets: with length 100, frame 95 and
                // offset 10 give 5, and frame 3 with offset -5 gives 98.
                int32_t ahead = ((frame + LoadI16(key, VPTURN_ANGLES)) % length + length) % length;
                int64_t pt[3];
                point(ahead, pt);
                int32_t q[3] = {Clamp32(pt[0]), Clamp32(pt[1]), Clamp32(pt[2])};
                LocalToWorldPosition(&q[0], &q[1], &q[2], object, 0, nullptr);
                const int64_t at[3] = {q[0], q[1], q[2]};
                // The new rotation is stored only after both keys are done, so RotOffset(1) still
                // holds the last frame's heading for the banking.
                LookAt(eye, at, angles[s]);
                // Banking: the change of heading since the last frame.
                if (target == TARGET_ALONG_PATH_BANKED) angles[s][2] = static_cast<ANGLE16>(angles[s][1] - RotOffset(1));
                gCurrentView[VIEWREC_LOCKS] = 7;
            } else if (target >= 0) {
                int64_t at[3];
                targetPoint(key, at);
                LookAt(eye, at, angles[s]);
                gCurrentView[VIEWREC_LOCKS] = 7;
            }
        }
        for (int i = 0; i < 3; ++i) result[i] = LerpAngle(angles[0][i], angles[1][i], k);
        if (gPlanView) result[0] = 0;
    }
    for (int i = 0; i < 3; ++i) StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), result[i]);

    // The scale between the same keys.
    auto scaleOf = [&](const uint8_t* key) -> int32_t {
        uint16_t s = LoadU16(key, VPTURN_SCALE);
        // 0xFFFF means the key sets no scale, and 0xFFFE takes the viewpoint's own.
        if (s == 0xFFFF) return -1;
        return s == 0xFFFE ? LoadU16(vp, VP_SCALE) : s;
    };
    int32_t sa = scaleOf(keyRec[0]), sb = scaleOf(keyRec[1]);
    // The view's scale changes only when both keys supply one.
    if (sa >= 0 && sb >= 0) StoreI16(gCurrentView, VIEWREC_SCALE, Clamp16(Lerp(sa, sb, k)));
}
