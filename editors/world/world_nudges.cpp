#include "editors/world/world_nudges.h"

#include <algorithm>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/run/dynamics.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

uint8_t* gPositionSizeBlock;

namespace {

// Directions: +x 1, +y 2, +z 3, the negatives for minus, 0 none.
constexpr int8_t X = 1, Y = 2, Z = 3;
// The views: perspective, plan, north, south, east, west elevation.
constexpr int kViewKinds = 6;
enum : int { VIEW_PERSPECTIVE = 0, VIEW_PLAN = 1, VIEW_NORTH = 2, VIEW_SOUTH = 3, VIEW_EAST = 4, VIEW_WEST = 5 };
// Forward and left moves per view and quadrant; back and right are their negatives.
constexpr int8_t kForward[kViewKinds][4] = {{Z, -X, -Z, X}, {Z, X, -Z, -X}, {Y, X, -Y, -X},
                                            {Y, -X, -Y, X}, {Y, -Z, -Y, Z}, {Y, -Z, -Y, Z}};
constexpr int8_t kLeft[kViewKinds][4] = {{-X, -Z, X, Z}, {-X, Z, X, -Z}, {X, Y, -X, -Y},
                                         {-X, -Y, X, Y}, {-Z, Y, Z, -Y}, {Z, -Y, -Z, Y}};
// The six commands of each family: forward, back, left, right, up, down.
constexpr int kFamilySize = 6;
enum : int { DIR_FORWARD, DIR_BACK, DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN };
constexpr uint32_t kMoveFirst = WORLDCMD_NUDGE_FIRST;
constexpr uint32_t kMoveLast = WORLDCMD_NUDGE_FIRST + kFamilySize - 1;
constexpr uint32_t kBoxFirst = WORLDCMD_NUDGE_FIRST + kFamilySize;
constexpr uint32_t kBoxLast = WORLDCMD_NUDGE_LAST;
// Octants 7 and 0 give quadrant 0, 1 and 2 quadrant 1, and so on.
constexpr int kOctantQuadrant[8] = {0, 1, 1, 2, 2, 3, 3, 0};
constexpr uint16_t kOctantMask = 0xE000;
constexpr int kOctantShift = 13;
constexpr int32_t kOptionWordOffset = 4;
// The object of the current run of steps and the snapshot its first step took.
int16_t gRunObject = -1;
uint32_t gRunSnapshot;
// The journal's change count when the run's last command ended: a run goes
// on only while its step is still the newest.
uint32_t sRunJournal;

int ViewKind() {
    if (!gPlanView) return VIEW_PERSPECTIVE;
    return gViewType >= 0 && gViewType <= 4 ? VIEW_PLAN + gViewType : -1;
}

uint8_t* ParentOf(const uint8_t* h) { return PtrAs<uint8_t>(LoadU32(h, OBJ_PARENT)); }
bool IsRealParent(const uint8_t* parent) { return parent && LoadI16(parent, OBJ_NUMBER) != 0; }

const uint8_t* RotationsOf(const uint8_t* h) {
    const uint8_t* r = GetObjectAttr(uint32_t(LoadU16(h, OBJ_NUMBER)), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}
uint16_t Angle(const uint8_t* rot, int axis) { return LoadU16(rot, size_t(ROT_ANGLES + 2 * axis)); }

// The object and its ancestors, the object first.
std::vector<const uint8_t*> Chain(const uint8_t* h) {
    std::vector<const uint8_t*> chain;
    for (; h && int32_t(chain.size()) < kMaxObjects; h = ParentOf(h)) chain.push_back(h);
    return chain;
}

// Turns v by one ROTATIONS record: Mat3FromAnglesYXZ of its angles, or with
// `zxy` Mat3FromAnglesZXY; the angles negated with `negate`.
void TurnByRecord(int32_t v[3], const uint8_t* rot, bool negate, bool zxy) {
    uint16_t a[3];
    for (int i = 0; i < 3; ++i) a[i] = uint16_t(negate ? -Angle(rot, i) : Angle(rot, i));
    T_MATRIX3 m{};
    const int16_t code = zxy ? Mat3FromAnglesZXY(a[0], a[1], a[2], &m) : Mat3FromAnglesYXZ(a[0], a[1], a[2], &m);
    RotateVector32(v, &m, code);
}

// Turns v by the record of each object of the chain that has one, the object
// first or (`rootFirst`) the root first.
void Turn(int32_t v[3], const std::vector<const uint8_t*>& chain, bool rootFirst, bool negate, bool zxy) {
    const size_t n = chain.size();
    for (size_t k = 0; k < n; ++k)
        if (const uint8_t* rot = RotationsOf(chain[rootFirst ? n - 1 - k : k])) TurnByRecord(v, rot, negate, zxy);
}

// The object's own rotation applied to v, or its inverse (Mat3FromAnglesZXY
// of the negated angles).
void TurnByOwn(int32_t v[3], const uint8_t* h, bool inverse) {
    if (const uint8_t* rot = RotationsOf(h)) TurnByRecord(v, rot, inverse, inverse);
}

// The 16-bit sum of one axis' current angle over the object and its ancestors.
uint16_t RotationSum(const uint8_t* h, int axis) {
    uint16_t s = 0;
    for (const uint8_t* c : Chain(h))
        if (const uint8_t* rot = RotationsOf(c)) s = uint16_t(s + Angle(rot, axis));
    return s;
}

int32_t NudgeOptions() {
    if (!gPositionSizeBlock || gDialogueData != gPositionSizeBlock) return 0;
    if (gDialogueDataReachOf == gDialogueData && gDialogueDataAfter < kOptionWordOffset + 4) return 0;
    return LoadI32(gPositionSizeBlock, kOptionWordOffset);
}

int32_t Pos(const uint8_t* h, int i) { return LoadI32(h, size_t(OBJ_POSITION + 4 * i)); }
int32_t Size(const uint8_t* h, int i) { return LoadI32(h, size_t(OBJ_SIZE + 4 * i)); }
void SetPos(uint8_t* h, int i, int32_t v) { StoreI32(h, size_t(OBJ_POSITION + 4 * i), v); }
void SetSize(uint8_t* h, int i, int32_t v) { StoreI32(h, size_t(OBJ_SIZE + 4 * i), v); }
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The object whose number is n, unless it is none, the root or a free slot.
uint8_t* Steppable(int16_t n) { return n > 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr; }

// The link words an unlink changed, to put the object back where it was.
struct T_UNLINKED {
    uint8_t* word;
    int32_t old;
    uint8_t* siblingWord;
    int32_t siblingOld;
    Ref32 parent;
};
T_UNLINKED Unlink(uint8_t* h) {
    const Ref32 parent = LoadU32(h, OBJ_PARENT);
    UnlinkObject(h);
    return {gLinkUndoWord, gLinkUndoOld, gLinkUndoSiblingWord, gLinkUndoSiblingOld, parent};
}
void LinkBack(uint8_t* h, const T_UNLINKED& u) {
    if (u.siblingWord) StoreI32(u.siblingWord, 0, u.siblingOld);
    if (u.word) StoreI32(u.word, 0, u.old);
    StoreU32(h, OBJ_PARENT, u.parent);
}

// The first command of a run: a new undo step holding the unlink and the
// subtree's sizes, positions and rescaled records, and a new snapshot. False
// (after the out-of-memory alert) when the snapshot cannot be had.
bool StartRun(uint8_t* h) {
    FreeDragSnapshot();
    gSubtreeRecordBytes = gSubtreeNameBytes = gSubtreeAttributeCells = 0;
    const int32_t count = CountSubtreeObjects(h);
    if (!AllocDragSnapshot(count + 1)) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    gSnapshotObject = gRunObject = LoadI16(h, OBJ_NUMBER);
    gRunSnapshot = gSnapshotTakes;
    BeginUndoStep();
    sRunJournal = UndoJournalChanges();
    RecordUndoStepHeader(kUndoStepNudge);
    RecordUnlinkUndo();
    CaptureSnapshotRecords(h, count + 1, true);
    return true;
}

// Every child's position less v turned by the inverse of the object's rotation.
void KeepChildrenInPlace(uint8_t* h, const int32_t v[3]) {
    int32_t back[3] = {v[0], v[1], v[2]};
    TurnByOwn(back, h, true);
    for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING))
        for (int i = 0; i < 3; ++i) SetPos(c, i, Sub(Pos(c, i), back[i]));
}

// The children's extents: the minimum of their positions and the maximum of
// position + size per axis.
void ChildExtents(const uint8_t* h, int32_t mn[3], int32_t mx[3]) {
    bool any = false;
    for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING)) {
        for (int i = 0; i < 3; ++i) {
            const int32_t lo = Pos(c, i), hi = Add(Pos(c, i), Size(c, i));
            mn[i] = any ? std::min(mn[i], lo) : lo;
            mx[i] = any ? std::max(mx[i], hi) : hi;
        }
        any = true;
    }
    if (!any)
        for (int i = 0; i < 3; ++i) mn[i] = mx[i] = 0;
}

void Extents(const uint8_t* h, int32_t mn[3], int32_t mx[3]) {
    RotatedBox(h, RotationsOf(h), &mn[0], &mx[0], &mn[1], &mx[1], &mn[2], &mx[2]);
}

bool InMoveRun(uint32_t code) { return code >= kMoveFirst && code <= kMoveLast; }
bool InBoxRun(uint32_t code) { return code >= kBoxFirst && code <= kBoxLast; }
// A run goes on while the commands before were of its kind, its snapshot
// still holds this object (a selection changed without a command ends it)
// and its step is still the journal's newest (an undo ends it).
bool RunGoesOn(bool sameKind, int16_t n) {
    return sameKind && gRunObject == n && gSnapshotObject == n && gRunSnapshot == gSnapshotTakes &&
           sRunJournal == UndoJournalChanges();
}

// Runs nudge command `code` on the current object.
void RunNudge(uint32_t code) {
    const int16_t n = gCurrentObject;
    const uint8_t* h = Steppable(n);
    if (!h) return;
    const int kind = ViewKind();
    const int dir = int((code - kMoveFirst) % kFamilySize);
    uint16_t angle = 0;
    switch (kind) {
        case VIEW_PERSPECTIVE:
            angle = uint16_t(LoadU16(gCurrentView, VIEWREC_ROT_Y) + LoadU16(gCurrentView, VIEWREC_ROT_OFFSET_Y) +
                             RotationSum(h, 1));
            break;
        case VIEW_PLAN: angle = uint16_t(-RotationSum(h, 1)); break;
        case VIEW_NORTH:
        case VIEW_SOUTH: angle = uint16_t(-RotationSum(h, 2)); break;
        default: angle = uint16_t(-RotationSum(h, 0)); break;
    }
    const bool forwardOrBack = InMoveRun(code) && (dir == DIR_FORWARD || dir == DIR_BACK);
    if (forwardOrBack && kind == VIEW_NORTH) angle = RotationSum(h, 2);
    if (forwardOrBack && kind == VIEW_WEST) angle = RotationSum(h, 0);
    int32_t axis = 0, sign = 0;
    bool high = false;
    if (!NudgeDirection(code, angle, &axis, &sign, &high)) return;
    int32_t d[3] = {0, 0, 0};
    d[axis] = int32_t(int64_t(sign) * gDefaultMoveStep);
    if (InMoveRun(code)) MoveObjectByStep(n, d[0], d[1], d[2]);
    else ResizeBoxSide(n, d[0], d[1], d[2], !high);
}

}  // namespace

bool NudgeDirection(uint32_t code, uint16_t angle, int32_t* axis, int32_t* sign, bool* high) {
    if (code < kMoveFirst || code > kBoxLast) return false;
    const int kind = ViewKind();
    if (kind < 0) return false;
    const int family = int((code - kMoveFirst) / kFamilySize);  // 0 move, 1 expand, 2 shrink
    const int dir = int((code - kMoveFirst) % kFamilySize);
    int8_t e = 0;
    if (dir == DIR_UP || dir == DIR_DOWN) {
        if (kind != VIEW_PERSPECTIVE) return false;
        e = dir == DIR_UP ? Y : -Y;
    } else {
        // Box commands in plan and elevation views take the first quadrant's entry.
        const int q = family != 0 && kind != VIEW_PERSPECTIVE ? 0 : kOctantQuadrant[(angle & kOctantMask) >> kOctantShift];
        const bool forward = dir == DIR_FORWARD || dir == DIR_BACK;
        e = forward ? kForward[kind][q] : kLeft[kind][q];
        if (dir == DIR_BACK || dir == DIR_RIGHT) e = int8_t(-e);
    }
    *axis = (e < 0 ? -e : e) - 1;
    *sign = e < 0 ? -1 : 1;
    // An expansion moves the face its direction points at; a shrink moves the
    // same face the other way.
    *high = e > 0;
    if (family == 2) *sign = -*sign;
    return true;
}

void MoveObjectByStep(int16_t n, int32_t dx, int32_t dy, int32_t dz) {
    uint8_t* h = Steppable(n);
    if (!h) return;
    const std::vector<const uint8_t*> chain = Chain(h);
    // The step in world axes.
    int32_t v[3] = {dx, dy, dz};
    Turn(v, chain, false, false, false);
    // The world anchor: the rotation centre through the chain, less the centre.
    const uint8_t* rot = RotationsOf(h);
    int32_t c[3] = {0, 0, 0};
    if (rot)
        for (int i = 0; i < 3; ++i) c[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
    int32_t p[3] = {c[0], c[1], c[2]};
    LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(n), 0, nullptr);
    for (int i = 0; i < 3; ++i) p[i] = Sub(p[i], c[i]);
    const int32_t options = NudgeOptions();
    // Collisions keep the object inside its parent (one already outside on a
    // side is not pulled in).
    const uint8_t* parent = ParentOf(h);
    if ((options & NUDGEOPT_COLLISIONS) && IsRealParent(parent)) {
        int32_t mn[3], mx[3];
        Extents(h, mn, mx);
        for (int i = 0; i < 3; ++i) {
            const int64_t ps = Size(parent, i);
            if (int64_t(mn[i]) + v[i] < 0 && mn[i] >= 0) v[i] = -mn[i];
            else if (int64_t(mx[i]) + v[i] > ps && mx[i] <= ps) v[i] = int32_t(ps - mx[i]);
        }
    }
    const T_UNLINKED unlinked = Unlink(h);
    if (!RunGoesOn(InMoveRun(gPreviousCommandCode), n) && !StartRun(h)) {
        LinkBack(h, unlinked);
        return;
    }
    // A top-level object for the moment, at its world place.
    StoreU32(h, OBJ_PARENT, 0);
    int32_t before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = p[i];
        SetPos(h, i, p[i]);
    }
    if (options & NUDGEOPT_COLLISIONS) NudgeObject(h, v[0], v[1], v[2]);
    else
        for (int i = 0; i < 3; ++i) SetPos(h, i, Add(Pos(h, i), v[i]));
    if (options & NUDGEOPT_CHILDREN_STAY) {
        int32_t moved[3];
        for (int i = 0; i < 3; ++i) moved[i] = Sub(Pos(h, i), before[i]);
        KeepChildrenInPlace(h, moved);
    }
    LinkObjectIntoTree(h);
    // The link this command made, so that the run's undo puts the chain back.
    RecordUnlinkUndo();
    RebuildObjectTables();
}

void ResizeBoxSide(int16_t n, int32_t dx, int32_t dy, int32_t dz, bool low) {
    uint8_t* h = Steppable(n);
    if (!h) return;
    const int32_t options = NudgeOptions();
    const bool collisions = options & NUDGEOPT_COLLISIONS;
    const bool childrenStay = options & NUDGEOPT_CHILDREN_STAY;
    uint8_t* parent = ParentOf(h);
    const bool hasParent = IsRealParent(parent);
    // The step held by the box's limits.
    int32_t mn[3], mx[3], d[3] = {dx, dy, dz};
    Extents(h, mn, mx);
    bool growing = false;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        const int64_t s = Size(h, i), ps = hasParent ? Size(parent, i) : 0;
        if (!low && d[i] > 0) {
            if (collisions && hasParent && int64_t(mx[i]) + d[i] > ps && mx[i] <= ps) d[i] = int32_t(ps - mx[i]);
            growing = true;
        } else if (!low) {
            if (s + d[i] < 0 && s >= 0) d[i] = int32_t(-s);
        } else if (d[i] > 0) {
            if (s - d[i] < 0 && s >= 0) d[i] = int32_t(s);
        } else {
            if (collisions && hasParent && int64_t(mn[i]) + d[i] < 0 && mn[i] >= 0) d[i] = -mn[i];
            growing = true;
        }
    }
    // The origin in world terms (the first rotated object's y and z angles left out).
    int32_t w[3] = {0, 0, 0};
    LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(n), 3, nullptr);
    const std::vector<const uint8_t*> chain = Chain(h);
    int32_t old[3];
    for (int i = 0; i < 3; ++i) old[i] = Pos(h, i);
    const T_UNLINKED unlinked = Unlink(h);
    if (!RunGoesOn(InBoxRun(gPreviousCommandCode), n) && !StartRun(h)) {
        LinkBack(h, unlinked);
        return;
    }
    // The step in world axes, tried from the world origin.
    int32_t v[3] = {d[0], d[1], d[2]};
    Turn(v, chain, false, true, false);
    StoreU32(h, OBJ_PARENT, 0);
    for (int i = 0; i < 3; ++i) SetPos(h, i, w[i]);
    if (collisions && growing) NudgeObject(h, v[0], v[1], v[2]);
    else
        for (int i = 0; i < 3; ++i) SetPos(h, i, Add(Pos(h, i), v[i]));
    int32_t cmin[3] = {0, 0, 0}, cmax[3] = {0, 0, 0};
    if (collisions && childrenStay) ChildExtents(h, cmin, cmax);
    // The displacement back in the object's axes (delta), and in its parent's (p).
    int32_t delta[3], p[3];
    for (int i = 0; i < 3; ++i) delta[i] = Sub(Pos(h, i), w[i]);
    Turn(delta, chain, true, false, true);
    for (int i = 0; i < 3; ++i) p[i] = delta[i];
    TurnByOwn(p, h, false);
    int32_t size[3];
    if (!low) {
        for (int i = 0; i < 3; ++i) {
            SetPos(h, i, old[i]);
            size[i] = Add(Size(h, i), delta[i]);
            if (childrenStay && collisions) size[i] = std::max(size[i], cmax[i]);
            SetSize(h, i, size[i]);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            if (collisions && childrenStay && int64_t(p[i]) > cmin[i]) p[i] = delta[i] = cmin[i];
            SetPos(h, i, Add(old[i], p[i]));
            size[i] = Sub(Size(h, i), delta[i]);
            SetSize(h, i, size[i]);
        }
    }
    if (!childrenStay) RescaleGroup(size[0], size[1], size[2]);
    LinkBack(h, unlinked);
    if (low && childrenStay) KeepChildrenInPlace(h, p);
}

void WorldCmd_NudgeForward() { RunNudge(kMoveFirst + DIR_FORWARD); }
void WorldCmd_NudgeBack() { RunNudge(kMoveFirst + DIR_BACK); }
void WorldCmd_NudgeLeft() { RunNudge(kMoveFirst + DIR_LEFT); }
void WorldCmd_NudgeRight() { RunNudge(kMoveFirst + DIR_RIGHT); }
void WorldCmd_NudgeUp() { RunNudge(kMoveFirst + DIR_UP); }
void WorldCmd_NudgeDown() { RunNudge(kMoveFirst + DIR_DOWN); }
void WorldCmd_ExpandForward() { RunNudge(kBoxFirst + DIR_FORWARD); }
void WorldCmd_ExpandBack() { RunNudge(kBoxFirst + DIR_BACK); }
void WorldCmd_ExpandLeft() { RunNudge(kBoxFirst + DIR_LEFT); }
void WorldCmd_ExpandRight() { RunNudge(kBoxFirst + DIR_RIGHT); }
void WorldCmd_ExpandUp() { RunNudge(kBoxFirst + DIR_UP); }
void WorldCmd_ExpandDown() { RunNudge(kBoxFirst + DIR_DOWN); }
void WorldCmd_ShrinkForward() { RunNudge(kBoxFirst + kFamilySize + DIR_FORWARD); }
void WorldCmd_ShrinkBack() { RunNudge(kBoxFirst + kFamilySize + DIR_BACK); }
void WorldCmd_ShrinkLeft() { RunNudge(kBoxFirst + kFamilySize + DIR_LEFT); }
void WorldCmd_ShrinkRight() { RunNudge(kBoxFirst + kFamilySize + DIR_RIGHT); }
void WorldCmd_ShrinkUp() { RunNudge(kBoxFirst + kFamilySize + DIR_UP); }
void WorldCmd_ShrinkDown() { RunNudge(kBoxFirst + kFamilySize + DIR_DOWN); }
