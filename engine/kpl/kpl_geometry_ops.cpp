// Positions, distances and the object tree: directions and distances between
// objects' centres, conversions of points and angles to world coordinates,
// the nearest top-level object, references to the fields of an object's
// header, walks along the parent, child and sibling links, and re-parenting.
#include <cstdlib>

#include "engine/world_editor_services.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ROTATIONS: current angles about x and y.
constexpr int32_t kRotX = 4;
constexpr int32_t kRotY = 6;
constexpr uint32_t kFlagsBSkippedByClosest = kFlagsBInvisible | kFlagsBKilled;

inline int32_t Degrees(ANGLE16 a) { return UnitsToFixedDegrees(static_cast<int16_t>(a)); }
inline void PushObject(int32_t n) { KplPush(KPLTYPE_OBJNUM, n); }
inline uint16_t NumberOf(const uint8_t* h) { return LoadU16(h, OBJ_NUMBER); }

uint8_t* ParentOf(const uint8_t* h) {
    Ref32 r = LoadU32(h, OBJ_PARENT);
    auto* p = static_cast<uint8_t*>(PtrOf(r));
    return r && KplHeaderInWorld(p) ? p : nullptr;
}

// The first object of the chain an object lies in: its parent's first child,
// or object 0 at the top level.
uint8_t* ChainStart(const uint8_t* h) {
    uint8_t* parent = ParentOf(h);
    return parent ? KplLinkedHeader(parent, OBJ_CHILD) : GetObjectHeader(0);
}

// |dx| + |dy| + |dz| with the 32-bit wrap of the sum.
int32_t ManhattanDistance(const int32_t a[3], const int32_t b[3]) {
    int64_t d = 0;
    for (int i = 0; i < 3; ++i) d += Abs64(int64_t(a[i]) - b[i]);
    return KplWrap32(d);
}

// Pops b, then a (two object arguments, the second on top); their numbers,
// -1 for a value that names no object.
void PopTwoObjects(int32_t* a, int32_t* b) {
    ObjectArgumentNumbered(ATTR_STANDARD, b);
    ObjectArgumentNumbered(ATTR_STANDARD, a);
}

// ---- directions and distances ----------------------------------------------------------------------
// Heading and pitch from b's centre to a's centre, turned by b's own x and y
// rotation and the angles of b's chain.
void Direction(int32_t a, int32_t b, ANGLE16* heading, ANGLE16* pitch) {
    ANGLE16 rx = 0, ry = 0;
    if (b >= 0)
        if (uint8_t* rot = GetObjectAttr(uint32_t(b), ATTR_ROTATIONS); rot && LoadU16(rot, ATTRHEAD_LENGTH) >= kRotY + 2) {
            rx = LoadU16(rot, kRotX);
            ry = LoadU16(rot, kRotY);
        }
    int32_t pa[3], pb[3];
    ANGLE16 chain[3];
    KplWorldCentre(uint32_t(a), pa, nullptr);
    KplWorldCentre(uint32_t(b), pb, chain);
    rx = ANGLE16(rx + chain[0]);
    ry = ANGLE16(ry + chain[1]);
    int32_t d[3];
    for (int i = 0; i < 3; ++i) d[i] = KplWrap32(int64_t(pa[i]) - pb[i]);
    *heading = ANGLE16(VectorToAngles(d[0], d[1], d[2], pitch) + ry);
    *pitch = ANGLE16(*pitch + rx);
}

// Pops the two objects (a, b) and gives the direction from b to a.
void PopDirection(ANGLE16* heading, ANGLE16* pitch) {
    int32_t a, b;
    PopTwoObjects(&a, &b);
    Direction(a, b, heading, pitch);
}

// Opcode 257: pitch, then heading.
void OpPitchHeading() {
    ANGLE16 heading, pitch;
    PopDirection(&heading, &pitch);
    KplPush(KPLTYPE_FIXED, Degrees(pitch));
    KplPush(KPLTYPE_FIXED, Degrees(heading));
}

void OpAngle() {
    ANGLE16 heading, pitch;
    PopDirection(&heading, &pitch);
    KplPush(KPLTYPE_FIXED, Degrees(heading));
}

void OpAngle3d() {
    KplEntry var;
    bool isVariable = PopKplVariables(&var, 1);
    ANGLE16 heading, pitch;
    PopDirection(&heading, &pitch);
    if (!isVariable) return;
    KplAssignValue(var.tag, var.value, KPLTYPE_FIXED, Degrees(pitch));
    KplPush(KPLTYPE_FIXED, Degrees(heading));
}

// Pops two objects; the world centres of the first (pa) and the second (pb).
void PopTwoCentres(int32_t pa[3], int32_t pb[3]) {
    int32_t a, b;
    PopTwoObjects(&a, &b);
    KplWorldCentre(uint32_t(a), pa, nullptr);
    KplWorldCentre(uint32_t(b), pb, nullptr);
}

void OpDist2() {
    int32_t pa[3], pb[3];
    PopTwoCentres(pa, pb);
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        double d = double(pa[i]) - double(pb[i]);
        sum += d * d;
    }
    KplPush(KPLTYPE_FLOAT, KplFloatToBits(static_cast<float>(sum)));
}

void OpMdist() {
    int32_t pa[3], pb[3];
    PopTwoCentres(pa, pb);
    KplPushInt(ManhattanDistance(pa, pb));
}

void OpVdist() {
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t p[3], eye[3];
    KplWorldCentre(uint32_t(object), p, nullptr);
    for (int i = 0; i < 3; ++i) eye[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    KplPushInt(ManhattanDistance(p, eye));
}

// ---- conversions to world coordinates ------------------------------------------------------------------
// Pops the object and the point (x, y, z) before it and converts the point.
void PointToWorld(int32_t p[3], ANGLE16 angles[3]) {
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    p[2] = KplPopInt();
    p[1] = KplPopInt();
    p[0] = KplPopInt();
    LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(object), 0, angles);
}

void AnglesOf(ANGLE16 angles[3]) {
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t p[3] = {0, 0, 0};
    LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(object), 0, angles);
}

void PushPoint(const int32_t p[3]) {
    for (int i = 2; i >= 0; --i) KplPushInt(p[i]);
}
void PushAngles(const ANGLE16 a[3]) {
    for (int i = 2; i >= 0; --i) KplPush(KPLTYPE_FIXED, Degrees(a[i]));
}

void OpWorldPoint() {
    int32_t p[3];
    PointToWorld(p, nullptr);
    PushPoint(p);
}

void OpWorldAngles() {
    ANGLE16 a[3];
    AnglesOf(a);
    PushAngles(a);
}

void OpWorldPointAndAngles() {
    int32_t p[3];
    ANGLE16 a[3];
    PointToWorld(p, a);
    PushPoint(p);
    PushAngles(a);
}

void OpApos() {
    KplEntry vars[3];
    bool ok = PopKplVariables(vars, 3);
    int32_t p[3];
    PointToWorld(p, nullptr);
    if (ok) KplAssignEach(vars, p, 3, KPLTYPE_INT);
}

void AssignDegrees(const KplEntry vars[3], const ANGLE16 a[3]) {
    int32_t d[3] = {Degrees(a[0]), Degrees(a[1]), Degrees(a[2])};
    KplAssignEach(vars, d, 3, KPLTYPE_FIXED);
}

void OpArot() {
    KplEntry vars[3];
    bool ok = PopKplVariables(vars, 3);
    ANGLE16 a[3];
    AnglesOf(a);
    if (ok) AssignDegrees(vars, a);
}

void OpAposrot() {
    KplEntry vars[6];
    bool ok = PopKplVariables(vars, 6);
    int32_t p[3];
    ANGLE16 a[3];
    PointToWorld(p, a);
    if (!ok) return;
    KplAssignEach(vars, p, 3, KPLTYPE_INT);
    AssignDegrees(vars + 3, a);
}

// offset(obj, selector, x, y, z): a point of the object in its own space.
void OpOffset() {
    KplEntry vars[3];
    bool ok = PopKplVariables(vars, 3);
    int32_t selector = KplPopInt();
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    if (!ok) return;
    int32_t p[3] = {0, 0, 0};
    if (object >= 0) GetObjectPoint(uint32_t(object), uint32_t(selector), &p[0], &p[1], &p[2]);
    KplAssignEach(vars, p, 3, KPLTYPE_INT);
}

// The top-level object nearest to the object's centre (half its size, in
// world coordinates) by |dx| + |dy| + |dz|, strictly closer than the limit.
void OpClosest() {
    int32_t limit = KplPopInt();
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    if (limit < 0) limit = INT32_MAX;
    if (h == nullptr || gKplStatus <= 0) return PushObject(0);
    int32_t ref[3];
    for (int i = 0; i < 3; ++i) ref[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i)) >> 1;
    LocalToWorldPosition(&ref[0], &ref[1], &ref[2], uint32_t(object), 0, nullptr);
    int32_t best = limit, winner = 0;
    uint8_t* root = GetObjectHeader(0);
    uint8_t* c = root ? KplLinkedHeader(root, OBJ_SIBLING) : nullptr;
    for (int32_t steps = 0; c && steps < kMaxObjects; c = KplLinkedHeader(c, OBJ_SIBLING), ++steps) {
        if (c == h || (LoadU32(c, OBJ_FLAGS_B) & kFlagsBSkippedByClosest)) continue;
        int32_t p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = KplWrap32(int64_t(LoadI32(c, size_t(OBJ_POSITION + 4 * i))) +
                          (LoadI32(c, size_t(OBJ_SIZE + 4 * i)) >> 1));
        int32_t d = ManhattanDistance(ref, p);
        if (d < best) {
            best = d;
            winner = NumberOf(c);
        }
    }
    PushObject(winner);
}

// ---- header fields --------------------------------------------------------------------------------------
enum HeaderAccess { kPositionAccess, kSizeAccess, kWritable, kReadOnly };

// A reference to a header field; a missing object gives the null reference
// with the writable tag.
template <int32_t offset, int16_t tag, HeaderAccess access>
void OpHeaderField() {
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    constexpr auto rw = static_cast<int16_t>(tag | kKplTagReferenceBit);
    if (h == nullptr) return KplPush(rw, 0);
    bool writable = access == kWritable;
    if (access == kPositionAccess)
        writable = (LoadU32(h, OBJ_FLAGS_A) & kFlagsAMovable) || GetObjectAttr(uint32_t(object), ATTR_INITIAL_POSITION) ||
                   GetObjectAttr(uint32_t(object), ATTR_DYNAMICS);
    if (access == kSizeAccess) writable = GetObjectAttr(uint32_t(object), ATTR_INITIAL_SIZE) != nullptr;
    if (!writable && access != kReadOnly)
        NoteFixedField(h + offset, access == kPositionAccess ? MSG_KPL_POSITION_FIXED : MSG_KPL_SIZE_FIXED);
    PushKplRecordField(h, offset, writable ? rw : tag);
}

// ---- the object tree --------------------------------------------------------------------------------------
void OpChild() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint8_t* c = h ? KplLinkedHeader(h, OBJ_CHILD) : nullptr;
    PushObject(c ? NumberOf(c) : 0);
}

void OpSibling() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint8_t* s = h ? KplLinkedHeader(h, OBJ_SIBLING) : nullptr;
    PushObject(s ? NumberOf(s) : 0);
}

void OpParent() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint8_t* p = h ? ParentOf(h) : nullptr;
    PushObject(p ? NumberOf(p) : 0);
}

void OpGparent() {
    int32_t n = KplPopInt();
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    for (int32_t i = 0; h && i < n && i < kMaxObjects; ++i) h = ParentOf(h);
    PushObject(h ? NumberOf(h) : 0);
}

// Follows `field` up to n times: the object reached, the last one reached
// when the chain is one link short, else 0.
template <int32_t field>
void OpFollow() {
    int32_t n = KplPopInt();
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    for (int32_t i = 1; h && i <= n && i <= kMaxObjects; ++i) {
        uint8_t* next = KplLinkedHeader(h, field);
        if (next == nullptr) {
            if (i != n) h = nullptr;
            break;
        }
        h = next;
    }
    PushObject(h ? NumberOf(h) : 0);
}

void OpPrevsib() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint8_t* prev = nullptr;
    uint8_t* c = h ? ChainStart(h) : nullptr;
    for (int32_t steps = 0; c && c != h && steps < kMaxObjects; ++steps) {
        prev = c;
        c = KplLinkedHeader(c, OBJ_SIBLING);
    }
    PushObject(c == h && prev ? NumberOf(prev) : 0);
}

// The length of the sibling chain from `first`.
int32_t ChainLength(uint8_t* first) {
    int32_t n = 0;
    for (uint8_t* c = first; c && n < kMaxObjects; c = KplLinkedHeader(c, OBJ_SIBLING)) ++n;
    return n;
}

void OpNumchild() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    KplPushInt(h ? ChainLength(KplLinkedHeader(h, OBJ_CHILD)) : 0);
}

void OpNumsibs() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    KplPushInt(h ? ChainLength(ChainStart(h)) : 0);
}

void OpNumobjs() {
    int32_t n = 0;
    for (int16_t top : gObjectAttrTop)
        if (top >= 0) ++n;
    KplPushInt(n);
}

// child(parent(obj)): a top-level object's parent reads as object 0.
void OpFirstsib() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint8_t* parent = h ? ParentOf(h) : nullptr;
    if (h && !parent) parent = GetObjectHeader(0);
    uint8_t* first = parent ? KplLinkedHeader(parent, OBJ_CHILD) : nullptr;
    PushObject(first ? NumberOf(first) : 0);
}

// ---- re-parenting ------------------------------------------------------------------------------------------
// Hierarchy edits act only while the run goes on and never on object 0.
uint8_t* EditableObject(uint8_t* h) {
    return h && gKplStatus > 0 && NumberOf(h) != 0 && KplHeaderInWorld(h) ? h : nullptr;
}

// The number of the object's parent (0 for the root or none).
uint32_t ParentNumber(const uint8_t* h) {
    const uint8_t* parent = ParentOf(h);
    return parent ? NumberOf(parent) : 0;
}

// The object leaves its place and is linked in again by containment, from
// its world position. A turned object's place is its pivot's (its origin
// turns about the pivot): the search starts from the pivot's world point
// less the pivot, and the pivot is put back at its world point in the frame
// of the parent found, so relinking never moves the object.
void Relink(uint8_t* h) {
    int32_t pivot[3], w[3];
    PivotInWorld(NumberOf(h), pivot, w);
    UnlinkObject(h);
    PlacePivotAt(h, 0, pivot, w);
    LinkObjectIntoTree(h);
    PlacePivotAt(h, ParentNumber(h), pivot, w);
}

void OpRelink() {
    if (uint8_t* h = EditableObject(ObjectArgument(ATTR_STANDARD))) Relink(h);
}

void OpMovable() {
    int32_t flag = KplPopInt();
    uint8_t* h = EditableObject(ObjectArgument(ATTR_STANDARD));
    if (!h) return;
    uint32_t flags = LoadU32(h, OBJ_FLAGS_A);
    StoreU32(h, OBJ_FLAGS_A, flag ? flags | kFlagsAMovable : flags & ~kFlagsAMovable);
    Relink(h);
}

// Whether `h` is `top` or lies in its subtree.
bool InSubtree(uint8_t* h, uint8_t* top) {
    for (int32_t steps = 0; h && steps < kMaxObjects; h = ParentOf(h), ++steps)
        if (h == top) return true;
    return false;
}

void OpAdopt() {
    uint8_t* child = ObjectArgument(ATTR_STANDARD);
    uint8_t* parent = ObjectArgument(ATTR_STANDARD);
    if (!parent || !EditableObject(child) || !KplHeaderInWorld(parent) || InSubtree(parent, child))
        return KplPushInt(-1);
    int32_t pivot[3], w[3];
    PivotInWorld(NumberOf(child), pivot, w);
    UnlinkObject(child);
    PlacePivotAt(child, NumberOf(parent), pivot, w);
    uint8_t* former = KplLinkedHeader(parent, OBJ_CHILD);
    StoreI32(child, OBJ_SIBLING, former ? int32_t(former - child) : 0);
    StoreU32(child, OBJ_PARENT, RefOf(parent));
    StoreI32(parent, OBJ_CHILD, int32_t(child - parent));
    RenumberObjectTree();
    KplPushInt(0);
}

}  // namespace

void InstallKplGeometryBuiltins(KplHandler* t) {
    t[256] = OpAngle;
    t[257] = OpPitchHeading;
    t[258] = OpDist2;
    t[259] = OpMdist;
    t[260] = OpVdist;
    t[261] = OpWorldPoint;
    t[262] = OpWorldAngles;
    t[263] = OpWorldPointAndAngles;
    t[264] = OpChild;
    t[265] = OpSibling;
    t[266] = OpParent;
    t[267] = OpApos;
    t[268] = OpArot;
    t[269] = OpAposrot;
    t[270] = OpAngle3d;
    t[271] = OpOffset;
    t[272] = OpHeaderField<OBJ_POSITION, KPLREF_RO_LONG, kPositionAccess>;
    t[273] = OpHeaderField<OBJ_POSITION + 4, KPLREF_RO_LONG, kPositionAccess>;
    t[274] = OpHeaderField<OBJ_POSITION + 8, KPLREF_RO_LONG, kPositionAccess>;
    t[275] = OpHeaderField<OBJ_SIZE, KPLREF_RO_LONG, kSizeAccess>;
    t[276] = OpHeaderField<OBJ_SIZE + 4, KPLREF_RO_LONG, kSizeAccess>;
    t[277] = OpHeaderField<OBJ_SIZE + 8, KPLREF_RO_LONG, kSizeAccess>;
    t[278] = OpHeaderField<OBJ_FLAGS_B, KPLREF_RO_LONG, kWritable>;
    t[279] = OpHeaderField<OBJ_FLAGS_A, KPLREF_RO_LONG, kReadOnly>;
    t[280] = OpHeaderField<OBJ_RESERVED, KPLREF_RO_LONG, kReadOnly>;
    t[281] = OpHeaderField<OBJ_SHAPE, KPLREF_RO_USHORT, kReadOnly>;
    t[282] = OpRelink;
    t[283] = OpMovable;
    t[294] = OpAdopt;
    t[299] = OpNumobjs;
    t[301] = OpGparent;
    t[302] = OpFollow<OBJ_CHILD>;
    t[303] = OpFollow<OBJ_SIBLING>;
    t[315] = OpClosest;
    t[316] = OpPrevsib;
    t[317] = OpNumchild;
    t[318] = OpNumsibs;
    t[319] = OpFirstsib;
}
