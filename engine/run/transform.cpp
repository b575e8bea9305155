/*
 * Turns box corners, shape points and free world points into 16-bit view-space records, and works
 * out facet colours from the light sources in the object tree. For an object, PushObjectRotation
 * comes first, then TransformObjectBox, then TransformShapePoints, which writes directly behind
 * the eight box corners and relies on the box base, axes and corner table left by the call before.
 * The steps share gRotationShift, the right shift that brings eye-relative 32-bit coordinates into
 * 16 bits. ShadeFacet reads the finished records back, scales them up by the same shift and sums
 * the lights gathered earlier by SetUpLights. RelightWorld runs that chain over a whole tree with
 * a neutral view and stores the shaded colours in the objects' attributes.
 */
#include "engine/run/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/run/clipping.h"
#include "engine/run/renderer.h"
#include "engine/shape/shape_index.h"

// Entry 0 is the outermost turned object. Pivots are eye-relative and already shifted by
// gRotationShift, so that shift must not change while entries are stacked.
T_ROTATIONENTRY gObjectRotationStack[kMaxObjectRotations];
int32_t gObjectRotationDepth;
T_ROTATIONENTRY gPartTransforms[kMaxPartTransforms];
int32_t gPartTransformDepth;
// Number of the last point that the part transform at the same index applies to.
int32_t gPartEnds[kMaxPartTransforms];
int32_t gRotationShift;
T_MATRIX3 gViewMatrix = {{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}};
// Positions before bending and before the view: the eight box corners first, then, for an object
// with a bending record, its points as they are transformed. Bend pivots and points lying between
// two others look their positions up here.
T_CORNER gCornerTable[kViewPointCount];
int32_t gCornerCount;
// View-space position of box corner 0, until a point with kind bit 0x4000 puts itself in its
// place.
int16_t gBoxBase[3];
// Column a is the view-space vector along the whole box edge of axis a, so multiplying by
// fractions of the box gives a view-space offset.
T_MATRIX3 gBoxAxes;
int32_t gTransformedPointCount;
int32_t gDrawingDecoration;
T_LIGHT gLightTable[kMaxLights];
int16_t gLightCount;
// gEditorLight is defined with the world editor's services (editors/world).
float gShadeCache = -1.0f;

namespace {

constexpr int32_t kIdentity[9] = {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};

// The sum is made on unsigned values because signed overflow is undefined in C++, while world
// coordinates may wrap here.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

int32_t Eye(int i) { return LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)); }
int32_t Origin(int i) { return i == 0 ? gObjectOriginX : i == 1 ? gObjectOriginY : gObjectOriginZ; }

// A view aspect factor; 0 (an unset view) counts as 1.0 so that nothing is
// divided by zero.
int32_t Aspect(int32_t field) {
    int32_t a = LoadI16(gCurrentView, size_t(field));
    return a == 0 ? 0x4000 : a;
}

// The smallest k with m >> k <= kRotationLimit.
int32_t ShiftFor(int64_t m) {
    // m is a magnitude, so it is not negative. The bound of 62 keeps the shift count below the
    // width of the 64-bit value.
    int32_t k = 0;
    while ((m >> k) > kRotationLimit && k < 62) ++k;
    return k;
}

// Cell count of the shape whose points are being transformed.
int32_t gPointCells;

// The zoomed depth and shift fields of an output record whose x, y, z are set.
void Finish(int16_t* out) {
    int32_t scale = LoadI16(gCurrentView, VIEWREC_SCALE);
    // The scale has 14 fraction bits: z 1000 with scale 0x2000 gives 1000 * 8192 >> 14 = 500. The
    // product fits 32 bits, but the result may pass 16, hence the clamp.
    out[XP_DEPTH] = Clamp16((int32_t(out[XP_Z]) * scale) >> 14);
    out[XP_SHIFT] = int16_t(gRotationShift);
}

// In plan view the depth is the same for every point and only its sign tells front from behind; a
// z of 0 counts as front. Pass shiftXY as false when x and y were built from box corners that went
// through here already, or they would be scaled down twice.
void PlanDepth(int16_t* out, bool shiftXY) {
    int16_t p = int16_t(gPlanView >> gRotationShift);
    out[XP_Z] = out[XP_Z] >= 0 ? p : int16_t(-p);
    if (shiftXY) {
        out[XP_X] = int16_t(out[XP_X] >> gPlanViewKind);
        out[XP_Y] = int16_t(out[XP_Y] >> gPlanViewKind);
    }
}

// p = rotate(p - centre) + centre, for each stacked entry from the top down.
void ApplyStack(int32_t p[3], const T_ROTATIONENTRY* stack, int32_t depth) {
    // The top entry is the innermost rotation, and its pivot is given in the frame before the
    // outer ones act, so it has to be applied first.
    for (int32_t i = depth - 1; i >= 0; --i) {
        const T_ROTATIONENTRY& r = stack[i];
        // The vector has four words with z in the last one, the layout RotateVector16 works on.
        // The differences are cut to 16 bits.
        int16_t q[4] = {int16_t(p[0] - r.x), int16_t(p[1] - r.y), 0, int16_t(p[2] - r.z)};
        RotateVector16(q, &r.matrix, r.code);
        p[0] = q[0] + r.x;
        p[1] = q[1] + r.y;
        p[2] = q[3] + r.z;
    }
}

void AppendCorner(const int32_t p[3]) {
    // When the table is full the position is dropped; readers compare their index with
    // gCornerCount and take the origin instead.
    if (gCornerCount >= kViewPointCount) return;
    gCornerTable[gCornerCount++] = {p[0], p[1], p[2]};
}

// Eye-relative, shifted, object-rotated and view-rotated p (already moved by
// the part transforms); `shifted` tells that p is already >> k.
void ToView(int32_t p[3], bool shifted, int16_t* out) {
    for (int i = 0; i < 3; ++i) {
        int32_t rel = Sub32(Origin(i), Eye(i));
        // An unshifted p is added at full precision and shifted once. A shifted p gets an offset
        // rounded on its own, which can differ by a unit: with shift 2 and both parts 7, 14 >> 2
        // is 3 but 1 + 1 is 2.
        p[i] = shifted ? Add32(p[i], rel >> gRotationShift) : (Add32(p[i], rel) >> gRotationShift);
    }
    // From here p is relative to the eye, which is the frame the stacked pivots were stored in.
    ApplyStack(p, gObjectRotationStack, gObjectRotationDepth);
    out[XP_X] = int16_t(p[0]);
    out[XP_Y] = int16_t(p[1]);
    out[XP_Z] = int16_t(p[2]);
    RotateVector16(out, &gViewMatrix, kNotQuarterTurns);
}

// An absolute point in object coordinates (kinds 0 and 3, and box corners).
void TransformAbsolute(int32_t p[3], bool bending, int16_t* out) {
    if (bending) {
        // Recorded before the bends move p, because the table has to hold unbent positions for the
        // pivots of later parts.
        AppendCorner(p);
        ApplyStack(p, gPartTransforms, gPartTransformDepth);
    }
    ToView(p, false, out);
    if (gPlanView) PlanDepth(out, true);
    Finish(out);
}

// Bit 15 picks the buffer and the low 15 bits the record: 0x8003 is record 3 of gExtraPoints,
// 0x0003 record 3 of gTransformedPoints. Numbers past the buffer give null, which callers have to
// test.
int16_t* PointAt(uint16_t number) {
    int32_t n = number & 0x7FFF;
    if (n >= kViewPointCount) return nullptr;
    return ((number & 0x8000) ? gExtraPoints : gTransformedPoints) + n * kViewPointWords;
}

// Data of a point record for the cell its animation shows.
const uint8_t* PointData(const uint8_t* record) {
    uint16_t kind = LoadU16(record, T_SHAPEPOINT::kKind);
    const uint8_t* data = record + T_SHAPEPOINT::kData;
    // A static point has one set of coordinates directly at the data offset; a dynamic one has a
    // set for each cell, one after the other.
    if (!(kind & POINT_DYNAMIC)) return data;
    int32_t cell = 0;
    const uint8_t* anim = gCurrentAnimAttribute;
    int32_t e = (kind & POINT_CHANNEL_MASK) >> kPointChannelShift;
    const int32_t position = ATTRREC_ENTRIES + kAnimEntrySize * e + ANIM_POSITION;
    // The channel number comes from the shape, so it is checked against both the entry count and
    // the byte length of the animation record before the position is read. If either fails, cell 0
    // is shown.
    if (anim && e < LoadU16(anim, ATTRREC_COUNT) && position + 2 <= LoadU16(anim, ATTRHEAD_LENGTH)) {
        // The high byte counts cells from 1: a position of 0x0300 gives c = 3 and so cell index 2.
        int32_t c = LoadU16(anim, size_t(position)) >> 8;
        cell = c - 1;
    }
    // A cell beyond the shape's cells is held at the last one.
    if (cell > gPointCells - 1) cell = gPointCells - 1;
    // Comes after the upper limit, because a position with high byte 0, or a cell count of 0,
    // leaves -1 here.
    if (cell < 0) cell = 0;
    return data + T_SHAPEPOINT::kCellData * cell;
}

int32_t CodesOver(const int16_t* first, int32_t count) {
    // gClipCodes runs parallel to gTransformedPoints, so a run of points there has its codes at
    // the same index. For points elsewhere the codes go to a scratch array and just the return
    // value is kept, which leaves the codes of the current object alone.
    int32_t index = int32_t((first - gTransformedPoints) / kViewPointWords);
    if (first < gTransformedPoints || index + count > kViewPointCount) {
        uint8_t scratch[kViewPointCount];
        return ComputeClipCodes(first, scratch, count < kViewPointCount ? count : kViewPointCount);
    }
    return ComputeClipCodes(first, gClipCodes + index, count);
}

// The object's ROTATIONS record when it turns the object (a whole record
// with angles not all 0), else null.
const uint8_t* TurningRecord(const uint8_t* header) {
    const uint8_t* rec = GetObjectAttr(LoadU16(header, OBJ_NUMBER), ATTR_ROTATIONS);
    if (!rec || LoadU16(rec, ATTRHEAD_LENGTH) < ROT_MIN_LENGTH) return nullptr;
    if (!LoadU16(rec, ROT_ANGLES) && !LoadU16(rec, ROT_ANGLES + 2) && !LoadU16(rec, ROT_ANGLES + 4)) return nullptr;
    return rec;
}

// The shift of an object turned by `rec` with nothing turned above it; v is
// the vector from the eye to the pivot.
int32_t RotationShiftFor(const uint8_t* header, const uint8_t* rec, const int32_t v[3]) {
    // The axes are added up instead of taking the largest, since turning can carry lengths along
    // several axes into one coordinate.
    int64_t m = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t s = LoadI32(header, size_t(OBJ_SIZE + 4 * i));
        int32_t c = LoadI32(rec, size_t(ROT_PIVOT + 4 * i));
        int32_t half = s >> 1;
        m += Abs64(v[i]) + (c < half ? int64_t(half) - c : int64_t(c));
    }
    return ShiftFor(m);
}

// The shift of an unturned object with nothing turned above it.
int32_t BoxShiftFor(const int32_t size[3]) {
    int64_t m = 0;
    for (int i = 0; i < 3; ++i) {
        // The subtraction is done in 64 bits: origin and eye may lie at opposite ends of the
        // 32-bit range.
        int64_t v = Abs64(int64_t(Origin(i)) - Eye(i)) + size[i];
        if (v > m) m = v;
    }
    return ShiftFor(m);
}

// Accepts a pointer into either point buffer, its end included, where there is room for 0 points.
// A pointer into neither gives false even for 0 points.
bool RoomFor(const int16_t* at, int32_t points) {
    const int16_t* end = nullptr;
    if (at >= gTransformedPoints && at <= gTransformedPoints + kViewPointCount * kViewPointWords)
        end = gTransformedPoints + kViewPointCount * kViewPointWords;
    else if (at >= gExtraPoints && at <= gExtraPoints + kViewPointCount * kViewPointWords)
        end = gExtraPoints + kViewPointCount * kViewPointWords;
    return end && (end - at) / kViewPointWords >= points;
}

}  // namespace

// ---- object rotations ----------------------------------------------------------------------------

int32_t PushObjectRotation(const uint8_t* header) {
    // Returns 1 only when an entry was pushed, and the caller has to pop in just that case. The
    // object's own position must already be in gObjectOriginX, Y and Z and the eye must be set,
    // because the pivot is stored relative to the eye.
    if (!header) return 0;
    const uint8_t* rec = TurningRecord(header);
    if (!rec) return 0;
    ANGLE16 a[3];
    for (int i = 0; i < 3; ++i) a[i] = LoadU16(rec, size_t(ROT_ANGLES + 2 * i));
    // With the stack full the object is drawn without its own rotation, still turned by those
    // above it.
    if (gObjectRotationDepth >= kMaxObjectRotations) return 0;
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = Add32(Sub32(Origin(i), Eye(i)), LoadI32(rec, size_t(ROT_PIVOT + 4 * i)));
    // Only the outermost rotation chooses the shift. Entries below it share that scale, since
    // ApplyStack mixes their pivots in one coordinate system.
    if (gObjectRotationDepth == 0) gRotationShift = RotationShiftFor(header, rec, v);
    T_ROTATIONENTRY& e = gObjectRotationStack[gObjectRotationDepth++];
    e.x = int16_t(v[0] >> gRotationShift);
    e.y = int16_t(v[1] >> gRotationShift);
    e.z = int16_t(v[2] >> gRotationShift);
    e.unused = 0;
    e.code = Mat3FromAnglesYXZ(a[0], a[1], a[2], &e.matrix);
    return 1;
}

void PopObjectRotation() {
    if (gObjectRotationDepth > 0) --gObjectRotationDepth;
}

// ---- box and points --------------------------------------------------------------------------------

// The quick test works in doubles on the same shifted coordinates as the
// point transforms. Against the exact corners it allows: the shifts' floor
// (under one unit per coordinate before the view rotation, five for the
// corners made as sums of axis columns), the object rotation's fixed-point
// matrix (its norm stays well within 1 + 1/256) and rounding, and the view
// rotation's rounding (half a unit per coordinate, two and a half for the
// summed corners).
namespace {
constexpr int64_t kQuickTestRange = int64_t(1) << 29;  // eye-relative coordinates, sizes and pivots within this
constexpr double kQuickNormGrowth = 1.0 + 1.0 / 256;    // the turned box's reach grows by at most this
constexpr double kQuickReachSlack = 16;                  // units added to the reach, before and after the growth
constexpr double kQuickViewSlack = 4;                    // units a view coordinate may round by
constexpr double kQuickInt16Room = 32000;                // shifted coordinates stay below this in magnitude

// The view matrix's rows as numbers and the five sides of the view pyramid
// (z - x, z + x, z - y, z + y, z: each negative outside), kept for the matrix
// they were made from.
struct T_QUICKPLANES {
    T_MATRIX3 matrix;
    bool made;
    double row[3][3], rowLength[3];
    double side[5][3], sideLength[5], sideSlack[5];
};
T_QUICKPLANES sQuickPlanes;

const T_QUICKPLANES& QuickPlanes() {
    T_QUICKPLANES& q = sQuickPlanes;
    // The planes depend on nothing but the matrix, so comparing its bytes is enough to know
    // whether they still hold, and code that changes gViewMatrix need not reset anything.
    if (q.made && std::memcmp(&q.matrix, &gViewMatrix, sizeof q.matrix) == 0) return q;
    q.matrix = gViewMatrix;
    q.made = true;
    for (int r = 0; r < 3; ++r) {
        double l2 = 0;
        for (int j = 0; j < 3; ++j) {
            q.row[r][j] = gViewMatrix.m[r * 3 + j] / double(kFixedOne);
            l2 += q.row[r][j] * q.row[r][j];
        }
        // Moving a point by at most r changes this view coordinate by at most the row's length
        // times r, which is how the ball test turns a radius into a bound.
        q.rowLength[r] = std::sqrt(l2);
    }
    for (int s = 0; s < 5; ++s) {
        // s 0 and 1 give z - x and z + x, 2 and 3 give z - y and z + y, and 4 gives z by itself.
        const int axis = s / 2;              // 2: z alone
        const double sign = s & 1 ? 1 : -1;  // z - x, z + x, ...
        double l2 = 0;
        for (int j = 0; j < 3; ++j) {
            q.side[s][j] = q.row[2][j] + (axis < 2 ? sign * q.row[axis][j] : 0);
            l2 += q.side[s][j] * q.side[s][j];
        }
        q.sideLength[s] = std::sqrt(l2);
        // The four slanted sides combine two rounded coordinates, so their rounding allowance is
        // doubled.
        q.sideSlack[s] = axis < 2 ? 2 * kQuickViewSlack : kQuickViewSlack;
    }
    return q;
}

}  // namespace

// Encloses the object's box in a ball and tests that against the view pyramid. True is a firm
// answer; false only means that the full transform has to decide. Call it before the object's
// rotation is pushed, as a stack that is not empty gives false.
bool ObjectSurelyOutsideView(const uint8_t* header) {
    // Rotations above the object, decorations and plan view go through steps this estimate does
    // not model.
    if (!header || gObjectRotationDepth != 0 || gDrawingDecoration || gPlanView) return false;
    const uint8_t* rec = TurningRecord(header);
    int32_t size[3];
    int64_t rel[3];
    for (int i = 0; i < 3; ++i) {
        size[i] = LoadI32(header, size_t(OBJ_SIZE + 4 * i));
        rel[i] = int64_t(Origin(i)) - Eye(i);
        if (Abs64(rel[i]) >= kQuickTestRange || Abs64(size[i]) >= kQuickTestRange) return false;
    }
    // The ball: around the pivot for a turned box (reaching its farthest
    // corner), around the centre for another.
    double centre[3], reach2 = 0;
    int32_t k;
    if (rec) {
        int32_t v[3];
        for (int i = 0; i < 3; ++i) {
            const int64_t pivot = LoadI32(rec, size_t(ROT_PIVOT + 4 * i));
            if (Abs64(pivot) >= kQuickTestRange) return false;
            // Both terms are below 2^29 in magnitude, so the sum fits 32 bits.
            v[i] = int32_t(rel[i] + pivot);
            centre[i] = double(v[i]);
            // Distance from the pivot to the farther face on this axis: size 100 and pivot 20 give
            // 80. The three together reach the farthest corner.
            const double reach = double(std::max(Abs64(pivot), Abs64(size[i] - pivot)));
            reach2 += reach * reach;
        }
        // The same function PushObjectRotation uses, so the test runs at the scale the real
        // transform would have.
        k = RotationShiftFor(header, rec, v);
    } else {
        for (int i = 0; i < 3; ++i) {
            centre[i] = double(rel[i]) + double(size[i]) / 2;
            // A quarter of the squared size on each axis adds up to the square of half the box's
            // diagonal.
            reach2 += double(size[i]) * double(size[i]) / 4;
        }
        k = BoxShiftFor(size);
    }
    const T_QUICKPLANES& q = QuickPlanes();
    // The 64-bit one is needed because k can go up to 62.
    const double scale = 1.0 / double(uint64_t(1) << k);
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = centre[i] * scale;
    const double rho = kQuickNormGrowth * (std::sqrt(reach2) * scale + kQuickReachSlack) + kQuickReachSlack;
    // Every coordinate of the transforms stays clear of 16-bit wrapping.
    for (int r = 0; r < 3; ++r) {
        const double at = q.row[r][0] * c[0] + q.row[r][1] * c[1] + q.row[r][2] * c[2];
        // If a coordinate could wrap in 16 bits, a corner outside might reappear inside, and the
        // estimate would no longer match the transform. Such objects are left to the full path.
        if (std::fabs(c[r]) + rho >= kQuickInt16Room ||
            std::fabs(at) + q.rowLength[r] * rho + kQuickViewSlack >= kQuickInt16Room)
            return false;
    }
    // Outside a side when even the ball's reach towards the inside stays out.
    bool outside = false;
    // Takes the centre's signed distance measure and adds the most the ball can gain towards the
    // inside. With an unturned view, centre (5000, 0, 1000) and rho 100, z - x is -4000; adding
    // 141 for the reach and 8 for rounding leaves it negative, so the object is outside.
    for (int s = 0; s < 5 && !outside; ++s)
        outside = q.side[s][0] * c[0] + q.side[s][1] * c[1] + q.side[s][2] * c[2] + q.sideLength[s] * rho +
                      q.sideSlack[s] <
                  0;
    if (!outside) return false;
    // On success the shift and the empty part stack are left as PushObjectRotation and
    // TransformObjectBox would have left them. On failure neither has been touched.
    gRotationShift = k;
    gPartTransformDepth = 0;
    return true;
}

// Writes the eight corners at *writePtr and moves it past them. Bit 4 of a corner's number means
// the far end in x, bit 2 in y and bit 1 in z, so corner 5 is far in x and z. Returns the result
// of the clip code pass, or 0xFFFF without moving *writePtr when the header is null or the buffer
// has no room.
uint16_t TransformObjectBox(const uint8_t* header, int16_t** writePtr) {
    gCornerCount = 0;
    gPartTransformDepth = 0;
    int16_t* out = *writePtr;
    if (!header || !RoomFor(out, 8)) return 0xFFFF;
    int32_t size[3];
    for (int i = 0; i < 3; ++i) size[i] = LoadI32(header, size_t(OBJ_SIZE + 4 * i));
    // With a rotation stacked the shift was fixed by the outermost one, and a decoration keeps the
    // shift already in force; recomputing it would put this box at another scale than the pivots.
    if (gObjectRotationDepth == 0 && !gDrawingDecoration) gRotationShift = BoxShiftFor(size);

    int16_t* corner[8];
    for (int i = 0; i < 8; ++i) corner[i] = out + i * kViewPointWords;
    int32_t zero[3] = {0, 0, 0};
    TransformAbsolute(zero, false, corner[0]);
    for (int i = 0; i < 3; ++i) gBoxBase[i] = corner[0][i == 2 ? XP_Z : i];
    // Cleared first so that an axis of size 0 keeps a zero column, on which proportional points
    // collapse onto the base.
    std::memset(&gBoxAxes, 0, sizeof gBoxAxes);
    static const int kAxisCorner[3] = {4, 2, 1};
    for (int axis = 0; axis < 3; ++axis) {
        int16_t* c = corner[kAxisCorner[axis]];
        // A flat axis puts its far corner exactly on corner 0, so the transform is skipped.
        if (size[axis] == 0) {
            std::memcpy(c, corner[0], kViewPointWords * sizeof(int16_t));
            continue;
        }
        int32_t p[3] = {0, 0, 0};
        p[axis] = size[axis];
        TransformAbsolute(p, false, c);
        // The difference of two transformed corners already contains every rotation and the shift,
        // so proportional points need just one matrix product.
        gBoxAxes.m[0 * 3 + axis] = int16_t(c[XP_X] - gBoxBase[0]);
        gBoxAxes.m[1 * 3 + axis] = int16_t(c[XP_Y] - gBoxBase[1]);
        gBoxAxes.m[2 * 3 + axis] = int16_t(c[XP_Z] - gBoxBase[2]);
    }
    // The other corners are sums of the axis columns.
    auto sum = [&](int target, int from, int colA, int colB) {
        int16_t* t = corner[target];
        const int16_t* f = corner[from];
        static const int kField[3] = {XP_X, XP_Y, XP_Z};
        for (int r = 0; r < 3; ++r) {
            int32_t v = f[kField[r]] + gBoxAxes.m[r * 3 + colA];
            if (colB >= 0) v += gBoxAxes.m[r * 3 + colB];
            t[kField[r]] = int16_t(v);
        }
        Finish(t);
    };
    // Each remaining corner is a finished corner plus the columns of its missing bits: 3 is 1 plus
    // y, 5 is 4 plus z, 6 is 4 plus y, and 7 is 4 plus y and z. This spares four full transforms.
    sum(3, 1, 1, -1);
    sum(5, 4, 2, -1);
    sum(6, 4, 1, -1);
    sum(7, 4, 1, 2);

    // The same numbering in object coordinates, near corners at 0. Entry 7 therefore holds the
    // shifted size of the box, which proportional points of bending objects are multiplied with.
    for (int i = 0; i < 8; ++i)
        gCornerTable[i] = {(i & 4) ? size[0] >> gRotationShift : 0, (i & 2) ? size[1] >> gRotationShift : 0,
                           (i & 1) ? size[2] >> gRotationShift : 0};
    gCornerCount = 8;
    gTransformedPointCount = 8;
    *writePtr = out + 8 * kViewPointWords;
    return uint16_t(CodesOver(out, 8));
}

// Writes one record at out and returns the place behind it; out must have room. Points have to be
// transformed in the order of their numbers, because a point may refer to earlier ones and may
// move the base for later ones.
int16_t* TransformPoint(const uint8_t* record, int16_t* out) {
    uint16_t kind = LoadU16(record, T_SHAPEPOINT::kKind);
    const uint8_t* data = PointData(record);
    bool bending = gCurrentBendAttribute != nullptr;
    switch (kind & 7) {
        case 0:
        case 3: {
            int32_t p[3];
            // Kind 0 reads signed coordinates and kind 3 unsigned ones: 0xFFFF is -1 in the first
            // and 65535 in the second.
            for (int i = 0; i < 3; ++i)
                p[i] = (kind & 7) == 0 ? int32_t(LoadI16(data, size_t(T_SHAPEPOINT::Coord(i))))
                                       : int32_t(LoadU16(data, size_t(T_SHAPEPOINT::Coord(i))));
            TransformAbsolute(p, bending, out);
            break;
        }
        case 1:
            // Coordinates here are fractions of the box, 0x4000 being its full size. A bending
            // object needs the position in object coordinates so that the part transforms can act
            // on it: 0x2000 in a box 300 units long gives 8192 * 300 >> 14 = 150.
            if (bending) {
                int32_t p[3];
                const T_CORNER& c7 = gCornerTable[7];
                const int32_t box[3] = {c7.x, c7.y, c7.z};
                for (int i = 0; i < 3; ++i)
                    p[i] = Wrap32((int64_t(LoadI16(data, size_t(T_SHAPEPOINT::Coord(i)))) * box[i]) >> 14);
                AppendCorner(p);
                ApplyStack(p, gPartTransforms, gPartTransformDepth);
                // The box taken from corner 7 is already shifted, hence the true; shifting again
                // would shrink the point towards the eye.
                ToView(p, true, out);
                if (gPlanView) PlanDepth(out, true);
            } else {
                out[XP_X] = LoadI16(data, T_SHAPEPOINT::Coord(0));
                out[XP_Y] = LoadI16(data, T_SHAPEPOINT::Coord(1));
                out[XP_Z] = LoadI16(data, T_SHAPEPOINT::Coord(2));
                // Without bends the axis columns lead straight to view space, so the eye offset
                // and the object rotations are not applied again.
                RotateVector16(out, &gBoxAxes, kNotQuarterTurns);
                out[XP_X] = int16_t(out[XP_X] + gBoxBase[0]);
                out[XP_Y] = int16_t(out[XP_Y] + gBoxBase[1]);
                out[XP_Z] = int16_t(out[XP_Z] + gBoxBase[2]);
                // x and y come from corners that were scaled for the plan view already, so only
                // the depth is set.
                if (gPlanView) PlanDepth(out, false);
            }
            Finish(out);
            break;
        case 2: {
            uint16_t a = LoadU16(data, GEOPOINT_BASE_A), b = LoadU16(data, GEOPOINT_BASE_B);
            int32_t shift = LoadU8(data, GEOPOINT_SHIFT), factor = LoadU8(data, GEOPOINT_FACTOR);
            // Both base points must already be in their buffers, which holds for box corners and
            // for points with lower numbers.
            const int16_t* pa = PointAt(a);
            const int16_t* pb = PointAt(b);
            auto lerp = [&](int32_t va, int32_t vb) {
                int32_t d = vb - va;
                // The step is difference * factor >> shift, and a factor of 0 leaves the
                // difference as it is. From 100 to 200 with factor 3 and shift 2 it is 300 >> 2 =
                // 75, giving 175; factor 0 and shift 1 give the midpoint, 150.
                if (factor) d *= factor;
                return va + (d >> (shift > 31 ? 31 : shift));
            };
            static const int kField[3] = {XP_X, XP_Y, XP_Z};
            for (int r = 0; r < 3; ++r)
                out[kField[r]] = (pa && pb) ? int16_t(lerp(pa[kField[r]], pb[kField[r]])) : 0;
            // The output needs no bending, as its bases were bent already. The unbent position is
            // still recorded, because a later part may pivot on this point. A base in gExtraPoints
            // or beyond the table counts as the origin.
            if (bending) {
                auto corner = [](uint16_t n) {
                    return (!(n & 0x8000) && n < gCornerCount) ? gCornerTable[n] : T_CORNER{0, 0, 0};
                };
                T_CORNER ca = corner(a), cb = corner(b);
                int32_t p[3];
                auto lerp64 = [&](int32_t va, int32_t vb) {
                    // Corner coordinates are 32 bits wide, so the difference and its product with
                    // the factor need 64.
                    int64_t d = int64_t(vb) - va;
                    if (factor) d *= factor;
                    return Wrap32(va + (d >> (shift > 63 ? 63 : shift)));
                };
                p[0] = lerp64(ca.x, cb.x);
                p[1] = lerp64(ca.y, cb.y);
                p[2] = lerp64(ca.z, cb.z);
                AppendCorner(p);
            }
            if (gPlanView) {
                int16_t p = int16_t(gPlanView >> gRotationShift);
                // Two bases in front both have depth p and give p again. Halfway between p and -p
                // the result is 0, which turns into -p, so the point counts as behind.
                out[XP_Z] = out[XP_Z] == p ? p : int16_t(-p);
            }
            Finish(out);
            break;
        }
        default:
            // Kinds 4 to 7 hold no position.
            out[XP_X] = out[XP_Y] = out[XP_Z] = 0;
            Finish(out);
            break;
    }
    // A point with this bit becomes the base for the proportional points after it in an object
    // without bends. It lasts until the next TransformObjectBox.
    if (kind & 0x4000) {
        gBoxBase[0] = out[XP_X];
        gBoxBase[1] = out[XP_Y];
        gBoxBase[2] = out[XP_Z];
    }
    return out + kViewPointWords;
}

// Takes absolute world positions and applies only the eye offset and the view rotation, not the
// object stack. out must have room for count records; all of them share one shift.
void TransformWorldPoints(const int32_t (*points)[3], int32_t count, int16_t* out) {
    if (!points || !out || count <= 0) return;
    int64_t most = 0;
    for (int32_t n = 0; n < count; ++n)
        for (int i = 0; i < 3; ++i) most = std::max(most, Abs64(int64_t(points[n][i]) - Eye(i)));
    // The shift brings the largest coordinate down to 0x4000 or less, so a rotated vector is at
    // most about 28378 long and still fits 16 bits. A distance of 100000 needs shift 3: 100000 >>
    // 2 is 25000, >> 3 is 12500.
    int32_t k = 0;
    while ((most >> k) > 0x4000 && k < 62) ++k;
    const int32_t saved = gRotationShift;
    // Finish and PlanDepth read the global shift, so it is replaced for the loop. The old value
    // has to come back afterwards, since the current object's stacked pivots depend on it.
    gRotationShift = k;
    for (int32_t n = 0; n < count; ++n, out += kViewPointWords) {
        for (int i = 0; i < 3; ++i) out[i == 2 ? XP_Z : i] = int16_t((int64_t(points[n][i]) - Eye(i)) >> k);
        RotateVector16(out, &gViewMatrix, kNotQuarterTurns);
        if (gPlanView) PlanDepth(out, true);
        Finish(out);
    }
    gRotationShift = saved;
}

// *writePtr must stand just behind the eight corners written by TransformObjectBox, which are
// points 0 to 7; the first point of the section is number 8. Returns the clip code result over
// corners and points together, or over the corners alone when there is no usable point section.
uint16_t TransformShapePoints(const uint8_t* section, int16_t** writePtr) {
    int16_t* base = *writePtr - 8 * kViewPointWords;
    if (!section || LoadI16(section, T_SHAPESECTION::kType) != SHAPE_SECTION_POINTS ||
        LoadU16(section, T_SHAPESECTION::kLength) < kPointsFirst)
        return uint16_t(CodesOver(base, 8));
    int32_t length = LoadU16(section, T_SHAPESECTION::kLength);
    int32_t count = LoadU16(section, kPointsCount);
    gPointCells = LoadI16(section, kPointsCells);
    if (gPointCells < 0) gPointCells = 0;
    int32_t room = int32_t((gTransformedPoints + kViewPointCount * kViewPointWords - *writePtr) / kViewPointWords);
    // A write pointer outside the main buffer leaves no room at all, so the count falls to 0 and
    // only the corners are coded.
    if (*writePtr < gTransformedPoints || *writePtr > gTransformedPoints + kViewPointCount * kViewPointWords) room = 0;
    if (count > room) count = room;

    const uint8_t* bend = gCurrentBendAttribute;
    int32_t bendCount = 0;
    if (bend) {
        bendCount = LoadU16(bend, ATTRREC_COUNT);
        // The entry count is held to what the record's length can contain, and a record shorter
        // than its head gives none.
        int32_t fit = (LoadU16(bend, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kBendEntrySize;
        if (bendCount > fit) bendCount = fit < 0 ? 0 : fit;
    }

    int16_t* out = *writePtr;
    int32_t at = kPointsFirst;
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = 8 + i;
        // Parts whose last point lies before this number are taken off first: an end of 11 is
        // dropped at point 12. Only the top is examined, so a part started inside another should
        // not end after it, or the outer one would stay in force too.
        if (bend) {
            while (gPartTransformDepth > 0 && gPartEnds[gPartTransformDepth - 1] < number) --gPartTransformDepth;
            for (int32_t e = 0; e < bendCount; ++e) {
                const uint8_t* b = bend + ATTRREC_ENTRIES + kBendEntrySize * e;
                int32_t first = LoadU16(b, BEND_FIRST_POINT);
                // Parts that begin on a box corner can start no earlier than the first point
                // walked, number 8.
                if (!(first == number || (number == 8 && first < 8))) continue;
                if (gPartTransformDepth >= kMaxPartTransforms) break;
                uint16_t pivot = LoadU16(b, BEND_PIVOT_POINT);
                // The pivot is looked up among the positions recorded so far; one not recorded yet
                // gives the object's origin.
                T_CORNER c = pivot < gCornerCount ? gCornerTable[pivot] : T_CORNER{0, 0, 0};
                T_ROTATIONENTRY& t = gPartTransforms[gPartTransformDepth];
                t.x = int16_t(c.x);
                t.y = int16_t(c.y);
                t.z = int16_t(c.z);
                t.unused = 0;
                t.code = Mat3FromAnglesYXZ(LoadU16(b, BEND_ANGLES), LoadU16(b, BEND_ANGLES + 2), LoadU16(b, BEND_ANGLES + 4),
                                           &t.matrix);
                gPartEnds[gPartTransformDepth++] = LoadI16(b, BEND_LAST_POINT);
            }
        }
        const uint8_t* rec = section + at;
        int32_t size = T_SHAPEPOINT::kStaticSize;
        // A dynamic point is as long as its cells make it, so the kind word has to be read before
        // the next record can be found. The test first makes sure that the word itself lies within
        // the section.
        if (at + 2 <= length)
            size = (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC)
                       ? T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * gPointCells
                       : T_SHAPEPOINT::kStaticSize;
        if (at + 2 > length || at + size > length) {
            // The section ends early: the missing points sit at corner 0.
            std::memcpy(out, base, kViewPointWords * sizeof(int16_t));
            out += kViewPointWords;
            // The offset stays where it is, so every point after this one fails the same test and
            // also lands on corner 0. The numbering of the points is kept.
            continue;
        }
        out = TransformPoint(rec, out);
        at += size;
    }
    *writePtr = out;
    gTransformedPointCount = count + 8;
    // Coded again from corner 0 on, so that codes and points share their numbers and the result
    // covers the whole shape.
    return uint16_t(CodesOver(base, count + 8));
}

// ---- lighting ---------------------------------------------------------------------------------------

namespace {

uint8_t* ParentOf(const uint8_t* header) {
    Ref32 r = LoadU32(header, OBJ_PARENT);
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

// v (int32) turned into the view's orientation with the aspect divided out,
// through shift k as the 16-bit rotation needs.
void ToViewDirection(int32_t v[3]) {
    // The sum of the magnitudes is at least the vector's length, which bounds each coordinate
    // after a pure rotation. Note that this overwrites gRotationShift, so lights have to be
    // gathered before an object's transform begins.
    int64_t m = Abs64(v[0]) + Abs64(v[1]) + Abs64(v[2]);
    int32_t k = ShiftFor(m);
    gRotationShift = k;
    int16_t p[4] = {int16_t(v[0] >> k), int16_t(v[1] >> k), 0, int16_t(v[2] >> k)};
    RotateVector16(p, &gViewMatrix, kNotQuarterTurns);
    // The view rotation includes the aspect factors. Dividing by them restores true proportions
    // for the lighting: with a factor of 0x2000, 1000 becomes 2000.
    int32_t x = int32_t(p[0]) * 16384 / Aspect(VIEWREC_ASPECT_X);
    int32_t y = int32_t(p[1]) * 16384 / Aspect(VIEWREC_ASPECT_Y);
    // The shift back up is done on unsigned values, so negative numbers and overflow wrap instead
    // of being undefined.
    v[0] = int32_t(uint32_t(x) << k);
    v[1] = int32_t(uint32_t(y) << k);
    v[2] = int32_t(uint32_t(int32_t(p[3])) << k);
}

void TakeLight(const uint8_t* rec, uint16_t object) {
    uint16_t flags = LoadU16(rec, LIGHT_FLAGS);
    int32_t range = LoadI32(rec, LIGHT_RANGE);
    // Nothing is stored for a light that is off, has no positive range or finds the table full.
    if (gLightCount >= kMaxLights || !(flags & LIGHT_ON) || range <= 0) return;
    T_LIGHT& l = gLightTable[gLightCount];
    if ((flags & LIGHT_ONCE_PER_OBJECT) && l.object == int16_t(object)) return;

    ANGLE16 ax = LoadU16(rec, LIGHT_ANGLES), ay = LoadU16(rec, LIGHT_ANGLES + 2), az = LoadU16(rec, LIGHT_ANGLES + 4);
    T_MATRIX3 lightRot;
    int16_t lightCode = Mat3FromAnglesYXZ(ax, ay, az, &lightRot);

    int32_t v[3];
    if ((flags & LIGHT_DIRECTIONAL) && (flags & LIGHT_FROM_OBJECT)) {
        // The direction is the object's own negative z axis: a point 10000 units along it and the
        // object's origin are both taken to the world, and their difference loses the position.
        // The length keeps the angle precise in whole numbers.
        int32_t a[3] = {0, 0, -10000}, o[3] = {0, 0, 0};
        LocalToWorldPosition(&a[0], &a[1], &a[2], object, 0, nullptr);
        LocalToWorldPosition(&o[0], &o[1], &o[2], object, 0, nullptr);
        for (int i = 0; i < 3; ++i) v[i] = Sub32(a[i], o[i]);
        RotateVector32(v, &lightRot, lightCode);
    } else {
        for (int i = 0; i < 3; ++i) v[i] = LoadI32(rec, size_t(LIGHT_POSITION + 4 * i));
        LocalToWorldPosition(&v[0], &v[1], &v[2], object, 0, nullptr);
        // A point light is made relative to the eye before it is turned, since the view rotates
        // about the eye.
        if (!(flags & LIGHT_DIRECTIONAL))
            for (int i = 0; i < 3; ++i) v[i] = Sub32(v[i], Eye(i));
    }
    ToViewDirection(v);
    bool point = !(flags & LIGHT_DIRECTIONAL);
    l.object = int16_t(object);
    // A point light is stored as eye plus turned offset, the same frame in which ShadeFacet builds
    // the facet centre. A directional light stays a plain vector.
    l.x = point ? Add32(Eye(0), v[0]) : v[0];
    l.y = point ? Add32(Eye(1), v[1]) : v[1];
    l.z = point ? Add32(Eye(2), v[2]) : v[2];

    // Spot direction: (0, 0, -1) turned by the light's angles, the rotations of
    // its object and each ancestor, then the view.
    int32_t s[3] = {0, 0, -0x4000};
    RotateVector32(s, &lightRot, lightCode);
    int32_t steps = 0;
    // The step limit ends the climb even if parent links form a ring.
    for (uint8_t* h = GetObjectHeader(object); h && steps < kMaxObjects; h = ParentOf(h), ++steps) {
        uint8_t* r = GetObjectAttr(LoadU16(h, OBJ_NUMBER), ATTR_ROTATIONS);
        if (!r || LoadU16(r, ATTRHEAD_LENGTH) < ROT_MIN_LENGTH) continue;
        T_MATRIX3 m;
        int16_t code = Mat3FromAnglesYXZ(LoadU16(r, ROT_ANGLES), LoadU16(r, ROT_ANGLES + 2), LoadU16(r, ROT_ANGLES + 4), &m);
        RotateVector32(s, &m, code);
    }
    RotateVector32(s, &gViewMatrix, kNotQuarterTurns);
    // Dividing by the aspect removes it and also turns the 14-bit fraction into a number around 1,
    // as the division by 16384 does for z.
    l.spotX = float(s[0]) / float(Aspect(VIEWREC_ASPECT_X));
    l.spotY = float(s[1]) / float(Aspect(VIEWREC_ASPECT_Y));
    l.spotZ = float(s[2]) / 16384.0f;

    auto nonNegative = [](float f) { return f < 0 ? 0.0f : f; };
    // The record holds hundredths: 150 is an exponent of 1.5. For the gain the value is added to
    // 1, so 0 leaves the spot unchanged and 100 doubles its contrast.
    l.spotExponent = nonNegative(LoadU16(rec, LIGHT_SPOT_EXPONENT) * 0.01f);
    l.spotGain = nonNegative(1.0f + LoadU16(rec, LIGHT_SPOT_GAIN) * 0.01f);
    l.falloff = nonNegative(LoadU16(rec, LIGHT_FALLOFF) * 0.01f);
    l.range = nonNegative(float(range));
    l.flags = flags;
    l.pad[0] = l.pad[1] = l.pad[2] = 0xFF;
    ++gLightCount;
}

// Tree walks follow only the links FollowObjectLink accepts, and go at most
// kMaxTreeDepth levels down.
void CollectLights(uint8_t* object, int32_t& budget, int32_t depth) {
    // The budget is shared by the whole recursion and falls by one for each object, so the walk
    // ends even if sibling links run in a circle.
    for (uint8_t* h = object; h && budget > 0; --budget) {
        uint16_t number = LoadU16(h, OBJ_NUMBER);
        uint8_t* rec = GetObjectAttr(number, ATTR_LIGHT_SOURCE);
        if (rec && LoadU16(rec, ATTRHEAD_LENGTH) >= LIGHT_MIN_LENGTH) TakeLight(rec, number);
        if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD); child && depth < kMaxTreeDepth)
            CollectLights(child, budget, depth + 1);
        h = FollowObjectLink(h, OBJ_SIBLING);
    }
}

// The tree's first object when the index holds it as a header.
uint8_t* IndexedTree(uint8_t* tree) {
    return tree && GetObjectHeader(LoadU16(tree, OBJ_NUMBER)) == tree ? tree : nullptr;
}

// Normal of the last facet that had at least three vertices, kept for facets with fewer that carry
// attribute bit 0x40. It stays across calls, so the order in which facets are shaded matters.
float gLastNormal[3];
float gLastNormalLength;
bool gHaveLastNormal;

}  // namespace

// Appends to the light table without emptying it; the caller sets gLightCount to 0 first, as
// RelightWorld does. The editor's light goes first, so it gets a slot before the world's lights
// can fill the table.
void SetUpLights(uint8_t* tree) {
    if (gEditorLight && LoadU16(gEditorLight, ATTRHEAD_LENGTH) >= LIGHT_MIN_LENGTH) TakeLight(gEditorLight, 0);
    int32_t budget = kMaxObjects;
    CollectLights(IndexedTree(tree), budget, 0);
}

// Returns the palette index for the facet under the current lights. The object's points must still
// be in the point buffers and gRotationShift must be the shift they were made with.
uint8_t ShadeFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour) {
    if (!facet) return colour;
    uint8_t attributes = facet[1];
    float intensity;
    // Bit 0x04 lets a facet take over the intensity of the one shaded before it. A negative cache
    // means that there is none yet, and the intensity is worked out after all.
    if ((attributes & 0x04) && gShadeCache >= 0) {
        intensity = gShadeCache;
    } else {
        int32_t n = facet[0];
        float ax = float(Aspect(VIEWREC_ASPECT_X)), ay = float(Aspect(VIEWREC_ASPECT_Y));
        float vx[3] = {}, vy[3] = {}, vz[3] = {};
        float sum[3] = {0, 0, 0};
        int32_t used = 0;
        for (int32_t i = 0; i < n; ++i) {
            uint16_t r = LoadU16(facet, size_t(4 + 2 * i));
            uint16_t point = EdgeListPoint(edges, r & kEdgeRefIndex, (r & kEdgeRefReversed) ? 1 : 0);
            const int16_t* p = PointAt(point);
            if (!p) continue;
            // The aspect is divided out first, because it would bend the angles that the normal
            // and the lights depend on.
            float x = p[XP_X] * 16384.0f / ax, y = p[XP_Y] * 16384.0f / ay, z = p[XP_Z];
            if (used < 3) {
                vx[used] = x;
                vy[used] = y;
                vz[used] = z;
            }
            sum[0] += x;
            sum[1] += y;
            sum[2] += z;
            ++used;
        }
        float normal[3] = {0, 0, 0}, normalLength = 0;
        bool haveNormal = false;
        if (used >= 3) {
            // A = second vertex, B = first, C = third.
            float bx = vx[0] - vx[1], by = vy[0] - vy[1], bz = vz[0] - vz[1];
            float cx = vx[2] - vx[1], cy = vy[2] - vy[1], cz = vz[2] - vz[1];
            // Cross product of the two edges leaving the second vertex, so the vertex order
            // decides which side the normal points to. Only the first three vertices count here,
            // while the centre averages all of them.
            normal[0] = by * cz - bz * cy;
            normal[1] = bz * cx - bx * cz;
            normal[2] = bx * cy - by * cx;
            normalLength = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            haveNormal = true;
            std::memcpy(gLastNormal, normal, sizeof normal);
            gLastNormalLength = normalLength;
            gHaveLastNormal = true;
        } else if ((attributes & 0x40) && gHaveLastNormal) {
            std::memcpy(normal, gLastNormal, sizeof normal);
            normalLength = gLastNormalLength;
            haveNormal = true;
        }
        // A degenerate facet has no usable normal.
        if (haveNormal && normalLength <= 0) haveNormal = false;

        float centre[3];
        float scale = std::ldexp(1.0f, gRotationShift);
        // Points are shifted and relative to the eye; scaling by 2 to the shift and adding the eye
        // brings the centre into the frame of the stored point lights.
        for (int i = 0; i < 3; ++i) centre[i] = (used ? sum[i] / float(used) : 0.0f) * scale + float(Eye(i));

        intensity = gAmbientLight / 256.0f;
        for (int32_t i = 0; i < gLightCount && i < kMaxLights; ++i) {
            const T_LIGHT& l = gLightTable[i];
            float L[3] = {float(l.x), float(l.y), float(l.z)};
            if (!(l.flags & LIGHT_DIRECTIONAL))
                for (int a = 0; a < 3; ++a) L[a] -= centre[a];
            float d = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
            if (d <= 0) continue;  // the light sits on the facet: no direction
            float s = 1.0f;
            if (l.spotExponent >= 0.001f) {
                float c = l.spotX * L[0] + l.spotY * L[1] + l.spotZ * L[2];
                // c is the cosine times the distance, so nothing from this light reaches facets at
                // right angles to the spot's direction or beyond.
                if (c <= 0.001f) continue;
                // The gain stretches the beam's brightness about one half: with gain 2 a power of
                // 0.75 becomes 1.0 and 0.25 becomes 0. Values driven below 0 are dropped by the
                // attenuation test further down.
                s = (std::pow(c / d, l.spotExponent) - 0.5f) * l.spotGain + 0.5f;
                if (s > 1.0f) s = 1.0f;
            }
            // Brightness is 1 at the light's range and changes with the power of the distance:
            // with falloff 2 it is 0.25 at twice the range. Closer in it goes above 1, which the
            // final limit takes care of.
            float a = std::pow(l.range / d, l.falloff) * s;
            if (a < 0.0001f) continue;
            // Without a normal there is no angle to the light, so its attenuated brightness counts
            // in full.
            if (!haveNormal) {
                intensity += a;
                continue;
            }
            float dot = normal[0] * L[0] + normal[1] * L[1] + normal[2] * L[2];
            // A one-sided light leaves facets turned away from it alone. For other lights the
            // cosine is negative there, and the facet gets darker.
            if ((l.flags & LIGHT_ONE_SIDED) && dot < 0.0001f) continue;
            intensity += dot * a / (normalLength * d);
        }
        if (intensity <= 0.001f) intensity = 0.0f;
        if (intensity >= 0.999f) intensity = 1.0f;
        gShadeCache = intensity;
    }
    int32_t shade = gPaletteShadeRanges ? int8_t(gPaletteShadeRanges[colour]) : 0;
    // The range tells how many palette steps lie between full light and darkness. Colour 40 with
    // range 10 and intensity 0.5 gives 5 + 0.49, cut to 5, so 45; at intensity 1 the colour stays
    // 40.
    return uint8_t(colour + int32_t(float(shade) * (1.0f - intensity) + 0.49f));
}

// Bakes the light for a neutral view: identity rotation, aspect 1.0, no stacked rotations. The
// aspect and the eye are put back at the end, but gViewMatrix stays the identity, and the origin
// and facet count stay reset, so a view has to be set up again before drawing.
void RelightWorld(uint8_t* tree, int8_t force) {
    gObjectOriginX = gObjectOriginY = gObjectOriginZ = 0;
    gObjectRotationDepth = 0;
    gFacetCount = 0;
    gRotationShift = 0;
    for (int i = 0; i < 9; ++i) gViewMatrix.m[i] = int16_t(kIdentity[i]);
    int16_t aspectX = LoadI16(gCurrentView, VIEWREC_ASPECT_X), aspectY = LoadI16(gCurrentView, VIEWREC_ASPECT_Y);
    uint8_t eye[12];
    // BakeChain moves the eye to each object in turn, so the real one is saved here.
    std::memcpy(eye, gCurrentView + VIEWREC_EYE, sizeof eye);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 0x4000);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 0x4000);
    gLightCount = 0;
    // The lights come first, as baking reads the finished table. With the identity matrix their
    // turned positions are plain world positions, which remain valid while the eye moves.
    SetUpLights(tree);
    BakeObjectLighting(tree, force);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, aspectX);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, aspectY);
    std::memcpy(gCurrentView + VIEWREC_EYE, eye, sizeof eye);
}

namespace {

// The top of colour c's ramp: step back while the shade range of c is below
// that of c - 1.
uint8_t RampTop(uint8_t c) {
    // With ranges 0, 3, 2, 1 for colours 15 to 18, colour 18 steps back over 17 to 16 and stops
    // there, as 3 is not below 0.
    if (!gPaletteShadeRanges) return c;
    while (c > 0 && int8_t(gPaletteShadeRanges[c]) < int8_t(gPaletteShadeRanges[c - 1])) --c;
    return c;
}

// Shades the facets of each object in a sibling chain and then its children. Origin and rotation
// stack are the same after each object as before it; the current-object globals are left on the
// last one visited.
void BakeChain(uint8_t* object, int8_t force, int32_t& budget, int32_t depth) {
    for (uint8_t* h = object; h && budget > 0; --budget) {
        uint16_t number = LoadU16(h, OBJ_NUMBER);
        gCurrentBendAttribute = GetObjectAttr(number, ATTR_BENDING);
        gCurrentAnimAttribute = GetObjectAttr(number, ATTR_ANIMATIONS);
        int32_t shape = LoadI16(h, OBJ_SHAPE);
        // Shape numbers start at -1, so the tables are indexed one higher. A number out of range
        // is treated as no shape, and the object's children are still visited.
        bool known = shape >= -1 && shape <= kMaxShapeNumber;
        uint8_t* record = known ? gShapeRecordTable[shape + 1] : nullptr;
        uint8_t* edgeSection = known ? gShapeEdgeSections[shape + 1] : nullptr;
        uint8_t* facetSection = known ? gShapeFacetSections[shape + 1] : nullptr;
        if (record && LoadI16(record, T_SHAPESECTION::kType) == SHAPE_SECTION_POINTS &&
            LoadU16(record, kPointsCount) + 8 > kViewPointCount)
            record = edgeSection = facetSection = nullptr;
        // The edge and facet entries of the index point at the sections' count words.
        if (edgeSection && LoadU16(edgeSection - kSectionCount, kSectionCount) > kMaxShapeEdges)
            record = edgeSection = facetSection = nullptr;
        gCurrentShapeRecord = record;
        gCurrentShapeEdges =
            edgeSection ? reinterpret_cast<int16_t*>(edgeSection + (kSectionRecords - kSectionCount)) : nullptr;
        gCurrentShapeFacets = facetSection;

        gObjectOriginX = Add32(gObjectOriginX, LoadI32(h, OBJ_POSITION));
        gObjectOriginY = Add32(gObjectOriginY, LoadI32(h, OBJ_POSITION + 4));
        gObjectOriginZ = Add32(gObjectOriginZ, LoadI32(h, OBJ_POSITION + 8));
        gCurrentObjectNumber = int16_t(number);
        // With the eye on the object's origin the points are relative to the object. For an object
        // with nothing turned above it the shift then follows from its own dimensions, however far
        // out in the world it lies.
        StoreI32(gCurrentView, VIEWREC_EYE, gObjectOriginX);
        StoreI32(gCurrentView, VIEWREC_EYE + 4, gObjectOriginY);
        StoreI32(gCurrentView, VIEWREC_EYE + 8, gObjectOriginZ);
        // Needs the new origin and eye, since both go into the pivot.
        int32_t pushed = PushObjectRotation(h);

        uint8_t* current = GetObjectAttr(number, ATTR_CURRENT_COLOURS);
        uint8_t* lit = GetObjectAttr(number, ATTR_LIT_COLOURS);
        // Objects without lit colours are shaded only when forced, and ones without a current
        // colour record have nowhere to put the result.
        if (current && (lit || force) && facetSection && gCurrentShapeEdges) {
            int16_t* write = gTransformedPoints;
            TransformObjectBox(h, &write);
            TransformShapePoints(record, &write);
            // Emptied for each object, so that a first facet with bit 0x04 does not take over the
            // brightness of another object.
            gShadeCache = -1.0f;
            int32_t facets = LoadU16(facetSection - kSectionCount, kSectionCount);
            int32_t edges = LoadU16(edgeSection - kSectionCount, kSectionCount);
            // The facet data runs from the count word to the section's end.
            int32_t facetEnd =
                LoadU16(facetSection - kSectionCount, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize;
            int32_t currentLength = LoadU16(current, ATTRHEAD_LENGTH);
            int32_t litLength = lit ? LoadU16(lit, ATTRHEAD_LENGTH) : 0;
            int32_t at = kSectionRecords - kSectionCount;
            for (int32_t i = 0; i < facets; ++i) {
                if (at + T_SHAPEFACET::kEdgeRefs > facetEnd) break;
                const uint8_t* f = facetSection + at;
                int32_t n = LoadU8(f, T_SHAPEFACET::kVertexCount);
                // The facet's length depends on its vertex count, so that count is read after the
                // fixed part is known to fit and before the edge references are touched.
                if (at + T_SHAPEFACET::Size(n) > facetEnd) break;
                // Advanced before any of the skips below, so a facet passed over does not stall
                // the walk.
                at += T_SHAPEFACET::Size(n);
                // ShadeFacet uses the edge references without a check of its own, so a facet that
                // names an edge past the count is left out here.
                bool edgesOk = true;
                for (int32_t j = 0; j < n; ++j)
                    if ((LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j)) & kEdgeRefIndex) >= edges) edgesOk = false;
                if (!edgesOk) continue;
                uint16_t number16 = LoadU16(f, T_SHAPEFACET::kNumber);
                // Facet number n has its colour at byte 3 + n of both records; each access is held
                // to the record's own length.
                int32_t slot = 3 + number16;
                uint8_t base;
                // The shading starts from the lit colour or, without one, from the top of the
                // current colour's ramp. Starting from the current colour itself would darken it
                // further with every bake.
                if (lit)
                    base = slot < litLength ? lit[slot] : 0;
                else
                    base = slot < currentLength ? RampTop(current[slot]) : 0;
                // Colour 0 and facets with attribute bit 0x10 keep the colour they have.
                if (base == 0 || (f[1] & 0x10) || slot >= currentLength) continue;
                current[slot] = ShadeFacet(f, gCurrentShapeEdges, base);
            }
        }

        // Children are visited while the origin and rotation of this object are still in force,
        // since their positions are relative to it.
        if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD); child && depth < kMaxTreeDepth)
            BakeChain(child, force, budget, depth + 1);
        gObjectOriginX = Sub32(gObjectOriginX, LoadI32(h, OBJ_POSITION));
        gObjectOriginY = Sub32(gObjectOriginY, LoadI32(h, OBJ_POSITION + 4));
        gObjectOriginZ = Sub32(gObjectOriginZ, LoadI32(h, OBJ_POSITION + 8));
        if (pushed) PopObjectRotation();
        h = FollowObjectLink(h, OBJ_SIBLING);
    }
}

}  // namespace

// Expects the light table, the neutral view and the zeroed origin that RelightWorld prepares, and
// it moves the eye in gCurrentView without restoring it.
void BakeObjectLighting(uint8_t* tree, int8_t force) {
    int32_t budget = kMaxObjects;
    BakeChain(IndexedTree(tree), force, budget, 0);
}
