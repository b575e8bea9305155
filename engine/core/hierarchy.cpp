/*
 * Converts positions and angles between an object's space and the world by walking parent links,
 * and builds shape points, firing, picking and viewpoints on top of that. A point is first
 * evaluated in its object's own space, with animation, interpolation and bends applied, and then
 * carried up the chain when world coordinates are wanted. Picking searches a finished draw list or
 * asks the display device, and keeps the pointer's answer in a cache. Entering a viewpoint fills
 * the current view record with offsets, locks and scale, from which PlaceEyeAtViewpoint then
 * derives the eye. Links, counts and lengths read from records are checked against limits in many
 * places, and those limits must be kept when code is moved.
 */
#include "engine/core/hierarchy.h"

#include <cstdint>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

// The last answer for the pointer, valid while gPointerPickCached is set.
T_PICKRESULT gPointerPick;

namespace {

// The scale limits are inclusive. A value outside them is replaced by the default, not moved to
// the nearer limit.
constexpr int32_t kMinScale = 224;
constexpr int32_t kMaxScale = 18724;
constexpr int32_t kDefaultScale = 8192;
// Kind-2 points may name other kind-2 points; a chain deeper than this (or a
// point naming itself) gives zeros instead of endless recursion.
constexpr int32_t kMaxPointDepth = 64;

// Sums go through unsigned arithmetic so that coordinates past 32 bits wrap instead of being
// undefined.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

uint8_t* ParentOf(const uint8_t* header) {
    Ref32 r = LoadU32(header, OBJ_PARENT);
    // A zero reference marks the root and ends every upward walk.
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

uint16_t NumberOf(const uint8_t* header) { return LoadU16(header, OBJ_NUMBER); }

// The header's ROTATIONS record when one of its current angles is not 0.
uint8_t* ActiveRotation(const uint8_t* header) {
    uint8_t* rec = GetObjectAttr(NumberOf(header), ATTR_ROTATIONS);
    // A record too short to hold the angles and pivot counts as no rotation, so callers can read
    // those fields without checking again.
    if (!rec || LoadU16(rec, ATTRHEAD_LENGTH) < ROT_MIN_LENGTH) return nullptr;
    if (LoadU16(rec, ROT_ANGLES) == 0 && LoadU16(rec, ROT_ANGLES + 2) == 0 && LoadU16(rec, ROT_ANGLES + 4) == 0)
        return nullptr;
    return rec;
}

void Angles(const uint8_t* rec, ANGLE16 a[3]) {
    for (int i = 0; i < 3; ++i) a[i] = LoadU16(rec, size_t(ROT_ANGLES + 2 * i));
}

// Calls visit(angles, n) with the current angles of every active rotation
// from the object up to the root, n counting them from 0 (at most kMaxObjects
// headers are visited). Returns how many there were.
template <typename Visit>
int32_t ForEachActiveRotation(uint32_t object, Visit visit) {
    int32_t count = 0, steps = 0;
    for (uint8_t* h = GetObjectHeader(object); h && steps < kMaxObjects; h = ParentOf(h), ++steps) {
        uint8_t* rec = ActiveRotation(h);
        if (!rec) continue;
        ANGLE16 a[3];
        Angles(rec, a);
        visit(a, count++);
    }
    return count;
}

// The chain from the object's header up to the root, at most kMaxObjects
// headers (a damaged chain that loops stops there). Returns the count.
uint8_t* gChain[kMaxObjects];
// gChain is one shared buffer: a caller must finish with it before CollectChain runs again.
int32_t CollectChain(uint8_t* header) {
    int32_t n = 0;
    for (uint8_t* h = header; h && n < kMaxObjects; h = ParentOf(h)) gChain[n++] = h;
    return n;
}

}  // namespace

// ---- positions and angles ---------------------------------------------------------------------

void LocalToWorldPositions(int32_t (*points)[3], int32_t count, uint32_t object, int32_t mask, ANGLE16* angles) {
    // Works from the object up to the root. At every header the points are turned about that
    // header's pivot and then moved by its position, which leaves them in the parent's space,
    // ready for the next step.
    uint8_t* header = GetObjectHeader(object);
    ANGLE16 out[3] = {0, 0, 0};
    if (!header) {
        for (int32_t p = 0; p < count; ++p) points[p][0] = points[p][1] = points[p][2] = 0;
        if (angles) angles[0] = angles[1] = angles[2] = 0;
        return;
    }
    bool first = true;
    int32_t steps = 0;
    for (uint8_t* h = header; h && steps < kMaxObjects; h = ParentOf(h), ++steps) {
        if (uint8_t* rec = ActiveRotation(h)) {
            // The mask frees axes only in the first active rotation met, which may belong to an
            // ancestor when the object itself is not turned.
            int32_t m = first ? mask : 0;
            first = false;
            ANGLE16 a[3];
            Angles(rec, a);
            for (int i = 0; i < 3; ++i) {
                int32_t bit = 4 >> i;  // x 4, y 2, z 1
                if (m & bit) a[i] = 0;
                // The returned angles are the negated sum per axis: y turns of 0x1000 and 0x2000
                // give 0xD000. A masked axis stays 0 here for the whole chain, although turns of
                // higher ancestors on it still move the points.
                if (!(mask & bit)) out[i] = ANGLE16(out[i] - a[i]);
            }
            int32_t pivot[3];
            for (int i = 0; i < 3; ++i) pivot[i] = LoadI32(rec, size_t(ROT_PIVOT + 4 * i));
            T_MATRIX3 r;
            int16_t code = Mat3FromAnglesYXZ(a[0], a[1], a[2], &r);
            for (int32_t p = 0; p < count; ++p) {
                int32_t* v = points[p];
                // Subtracting the pivot before the turn and adding it afterwards keeps the pivot
                // itself in place.
                for (int i = 0; i < 3; ++i) v[i] = Sub32(v[i], pivot[i]);
                RotateVector32(v, &r, code);
                for (int i = 0; i < 3; ++i) v[i] = Add32(v[i], pivot[i]);
            }
        }
        // The position is added after the rotation because it is given in the parent's space, and
        // it applies to headers without a rotation too.
        for (int32_t p = 0; p < count; ++p)
            for (int i = 0; i < 3; ++i) points[p][i] = Add32(points[p][i], LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
    }
    if (angles) std::memcpy(angles, out, sizeof out);
}

void PivotInWorld(uint32_t object, int32_t pivot[3], int32_t world[3]) {
    pivot[0] = pivot[1] = pivot[2] = 0;
    const uint8_t* rot = GetObjectAttr(object, ATTR_ROTATIONS);
    // An object without a usable rotation record has its pivot at its own origin.
    if (rot && LoadU16(rot, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH)
        for (int i = 0; i < 3; ++i) pivot[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
    for (int i = 0; i < 3; ++i) world[i] = pivot[i];
    // The object's own turn leaves its pivot where it is, so only its position and its ancestors
    // affect the result.
    LocalToWorldPosition(&world[0], &world[1], &world[2], object, 0, nullptr);
}

void PlacePivotAt(uint8_t* header, uint32_t parent, const int32_t pivot[3], const int32_t world[3]) {
    int32_t p[3] = {world[0], world[1], world[2]};
    // The target is brought into the parent's space first, because a position is stored there.
    // With a target of 100 on an axis and a pivot of 10, the stored position is 90.
    WorldToLocalPosition(&p[0], &p[1], &p[2], parent);
    for (int i = 0; i < 3; ++i) StoreI32(header, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(p[i]) - uint32_t(pivot[i])));
}

void LocalToWorldPosition(int32_t* x, int32_t* y, int32_t* z, uint32_t object, int32_t mask, ANGLE16* angles) {
    int32_t v[1][3] = {{*x, *y, *z}};
    LocalToWorldPositions(v, 1, object, mask, angles);
    *x = v[0][0];
    *y = v[0][1];
    *z = v[0][2];
}

void WorldToLocalPosition(int32_t* x, int32_t* y, int32_t* z, uint32_t object) {
    uint8_t* header = GetObjectHeader(object);
    // For an object that does not exist the coordinates stay as they came in, unlike
    // LocalToWorldPositions, which zeroes them.
    if (!header) return;
    int32_t n = CollectChain(header);
    int32_t v[3] = {*x, *y, *z};
    // The chain was collected upwards, so going through it backwards starts at the root. At each
    // header the position comes off before the rotation, the reverse of the way up.
    for (int32_t k = n - 1; k >= 0; --k) {
        uint8_t* h = gChain[k];
        for (int i = 0; i < 3; ++i) v[i] = Sub32(v[i], LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
        if (uint8_t* rec = ActiveRotation(h)) {
            ANGLE16 a[3];
            Angles(rec, a);
            int32_t pivot[3];
            for (int i = 0; i < 3; ++i) {
                pivot[i] = LoadI32(rec, size_t(ROT_PIVOT + 4 * i));
                v[i] = Sub32(v[i], pivot[i]);
            }
            T_MATRIX3 r;
            int16_t code = Mat3FromAnglesZXY(ANGLE16(-a[0]), ANGLE16(-a[1]), ANGLE16(-a[2]), &r);
            RotateVector32(v, &r, code);
            for (int i = 0; i < 3; ++i) v[i] = Add32(v[i], pivot[i]);
        }
    }
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

void LocalToWorldAngles(uint32_t object, ANGLE16* x, ANGLE16* y, ANGLE16* z) {
    ANGLE16 result[3] = {0, 0, 0};
    T_MATRIX3 m{};
    int32_t count = ForEachActiveRotation(object, [&](const ANGLE16 a[3], int32_t n) {
        T_MATRIX3 r;
        Mat3FromAnglesYXZ(a[0], a[1], a[2], &r);
        if (n == 0) {
            m = r;
            // The first rotation's angles are kept as they are, so an object with a single active
            // rotation gets them back exactly, without table and rounding losses.
            std::memcpy(result, a, 3 * sizeof(ANGLE16));
        } else {
            // The walk goes upwards, so an ancestor's matrix is multiplied on the left: it acts
            // after those below it.
            Mat3Multiply(&r, &m, &m);
        }
    });
    // Only a combined matrix has to be turned back into angles. With no active rotation the result
    // is zeros.
    if (count >= 2) Mat3ToAngles(&m, &result[0], &result[1], &result[2]);
    *x = result[0];
    *y = result[1];
    *z = result[2];
}

void WorldToLocalAngles(ANGLE16* x, ANGLE16* y, ANGLE16* z, uint32_t object) {
    T_MATRIX3 m{};
    int32_t count = ForEachActiveRotation(object, [&](const ANGLE16 a[3], int32_t n) {
        T_MATRIX3 inverse;
        // The inverse of Ry.Rx.Rz is the product of the negated turns in the opposite order, which
        // is what the ZXY builder makes.
        Mat3FromAnglesZXY(ANGLE16(-a[0]), ANGLE16(-a[1]), ANGLE16(-a[2]), &inverse);
        if (n == 0)
            m = inverse;
        else
            Mat3Multiply(&m, &inverse, &m);
    });
    // Without any rotation the caller's angles are already local and stay untouched.
    if (count == 0) return;
    T_MATRIX3 w;
    Mat3FromAnglesYXZ(*x, *y, *z, &w);
    Mat3Multiply(&m, &w, &m);
    Mat3ToAngles(&m, x, y, z);
}

ANGLE16 VectorToAngles(int32_t x, int32_t y, int32_t z, ANGLE16* pitch) {
    // The heading is taken before the halving below, while x and z still have their full
    // precision.
    ANGLE16 heading = Atan2Angle(x, z);
    auto magnitude = [](int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); };
    // At 32000 or less, x * x + z * z is at most 2048000000 and fits 32 bits. y is halved along
    // with them to keep the slope.
    while ((magnitude(x) > magnitude(z) ? magnitude(x) : magnitude(z)) > 32000) {
        x >>= 1;
        y >>= 1;
        z >>= 1;
    }
    // The pitch is measured against the horizontal length of the vector, not against z alone.
    if (pitch) *pitch = Atan2Angle(y, IntSqrt(x * x + z * z));
    return heading;
}

// ---- object points ------------------------------------------------------------------------------

namespace {

// The shape's point section (its first section, when that is of type 0).
const uint8_t* PointSection(const uint8_t* header) {
    int32_t shape = LoadI16(header, OBJ_SHAPE);
    if (shape < -1 || shape > kMaxShapeNumber) return nullptr;
    // The table is shifted by one so that shape -1 uses entry 0.
    const uint8_t* first = gShapeRecordTable[shape + 1];
    if (!first || LoadI16(first, T_SHAPESECTION::kType) != SHAPE_SECTION_POINTS) return nullptr;
    if (LoadU16(first, T_SHAPESECTION::kLength) < kPointsFirst) return nullptr;
    return first;
}

// The record of shape point `index` (0 = the first after the corners), null
// when the section does not hold it whole.
const uint8_t* PointRecord(const uint8_t* section, int32_t index, int32_t* cells) {
    int32_t count = LoadU16(section, kPointsCount);
    int32_t c = LoadI16(section, kPointsCells);
    // The cell count is handed back even when no record is found, with a negative one read as 0.
    if (c < 0) c = 0;
    *cells = c;
    if (index < 0 || index >= count) return nullptr;
    int32_t length = LoadU16(section, T_SHAPESECTION::kLength);
    int32_t at = kPointsFirst;
    // Records differ in size, so the wanted one can only be reached by stepping over those before
    // it.
    for (int32_t i = 0;; ++i) {
        if (at + 2 > length) return nullptr;
        uint16_t kind = LoadU16(section, size_t(at));
        // An animated record holds a kind word and six bytes per cell: three cells take 20 bytes.
        // A still one takes 8.
        int32_t size = (kind & POINT_DYNAMIC) ? 2 + 6 * c : 8;
        if (at + size > length) return nullptr;
        if (i == index) return section + at;
        at += size;
    }
}

void ObjectSize(const uint8_t* header, int32_t s[3]) {
    for (int i = 0; i < 3; ++i) s[i] = LoadI32(header, size_t(OBJ_SIZE + 4 * i));
}

// Declared ahead because RawPoint calls it for the two base points of an interpolated point, and
// it calls RawPoint in turn.
bool EvaluatePoint(uint32_t object, uint32_t selector, bool bent, int32_t depth, int32_t out[3]);

// The cell an animated point of `record` shows.
int32_t AnimationCell(uint32_t object, uint16_t kind, int32_t cells, bool bent) {
    uint8_t* anim = GetObjectAttr(object, ATTR_ANIMATIONS);
    if (!anim) return 0;
    int32_t e = (kind & POINT_CHANNEL_MASK) >> kPointChannelShift;
    int32_t entry = ATTRREC_ENTRIES + kAnimEntrySize * e;
    // The entry must be inside both the count and the stored length; otherwise the first cell is
    // used.
    if (e >= LoadU16(anim, ATTRREC_COUNT) || entry + ANIM_INITIAL_POSITION > LoadU16(anim, ATTRHEAD_LENGTH)) return 0;
    // The high byte holds the cell number counted from 1, so 0x0300 means cell 2 before the limits
    // are applied. Anything below 0x0100 gives cell 0.
    int32_t w = LoadI16(anim, size_t(entry + ANIM_POSITION));
    int32_t cell;
    if (bent) {
        if (w <= 255) return 0;
        cell = (w >> 8) - 1;
        int32_t lowest = int32_t(anim[entry]) - 1;
        if (cell >= cells)
            cell = cells - 1;
        else if (cell < lowest)
            cell = lowest;
    } else {
        cell = (w >> 8) - 1;
        if (cell > cells - 1) cell = cells - 1;
    }
    return cell < 0 ? 0 : cell;
}

// The point's coordinates before bends. Returns false for zeros; sets
// *tooDeep when an interpolation chain ran past kMaxPointDepth.
bool RawPoint(uint32_t object, const uint8_t* header, uint32_t selector, bool bent, int32_t depth, int32_t out[3],
              bool* interpolated, bool* tooDeep) {
    *interpolated = false;
    const uint8_t* section = PointSection(header);
    if (!section) return false;
    int32_t cells;
    // Selector 8 + n names point n; a selector too large for a point number finds none.
    uint32_t index = selector - 8;
    const uint8_t* rec = index <= uint32_t(INT32_MAX) ? PointRecord(section, int32_t(index), &cells) : nullptr;
    if (!rec) return false;
    uint16_t kind = LoadU16(rec, T_SHAPEPOINT::kKind);
    const uint8_t* data = rec + T_SHAPEPOINT::kData;
    if (kind & POINT_DYNAMIC) {
        if (cells <= 0) return false;
        // Moves data to the chosen cell, after which animated and still points are read alike.
        data += T_SHAPEPOINT::kCellData * AnimationCell(object, kind, cells, bent);
    }
    switch (kind & 7) {
        case POINT_ABSOLUTE:
            for (int i = 0; i < 3; ++i) out[i] = LoadI16(data, size_t(2 * i));
            return true;
        case POINT_ABSOLUTE_UNSIGNED:
            // Differs from the case above only in sign: 0xFFFF is 65535 here and -1 there.
            for (int i = 0; i < 3; ++i) out[i] = LoadU16(data, size_t(2 * i));
            return true;
        case POINT_RELATIVE: {
            int32_t s[3];
            ObjectSize(header, s);
            // Coordinates are fractions of the object's size with 14 fraction bits: 8192 on a size
            // of 1000 gives 500.
            int32_t shift = 14;
            if (bent) {
                // The three sizes are halved together until they fit 15 bits, and the shift
                // shrinks to match. A size of 100000 becomes 25000 with shift 12, so 8192 still
                // gives 50000. The low bits dropped here can change the result slightly against
                // the unbent form.
                while ((s[0] | s[1] | s[2]) > 0x7FFF) {
                    for (int i = 0; i < 3; ++i) s[i] >>= 1;
                    --shift;
                }
            }
            // Sizes above 0x1FFFFFFF are halved more than 14 times: the
            // point is scaled up by the halvings past 14.
            for (int i = 0; i < 3; ++i) {
                const int64_t scaled = int64_t(LoadI16(data, size_t(2 * i))) * s[i];
                out[i] = Wrap32(shift >= 0 ? scaled >> shift : scaled * (int64_t(1) << -shift));
            }
            return true;
        }
        case POINT_GEOMETRIC: {
            *interpolated = true;
            uint16_t a = LoadU16(data, GEOPOINT_BASE_A), b = LoadU16(data, GEOPOINT_BASE_B);
            int32_t shift = data[GEOPOINT_SHIFT], factor = data[GEOPOINT_FACTOR];
            // A base number with its top bit set gives zeros for this point without failing the
            // points that depend on it.
            if ((a & 0x8000) || (b & 0x8000)) return false;
            int32_t pa[3], pb[3];
            // A failure in either base is passed up as too deep, so the entire chain ends in
            // zeros, not in a half-computed point.
            if (!EvaluatePoint(object, a, bent, depth + 1, pa) || !EvaluatePoint(object, b, bent, depth + 1, pb)) {
                *tooDeep = true;
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                int64_t d = int64_t(pb[i]) - pa[i];
                // A factor of 0 leaves the difference unmultiplied. From 100 to 200, factor 0 with
                // shift 1 gives 150, and factor 3 with shift 2 gives 175.
                if (factor) d *= factor;
                // The shift is held to 63 because shifting a 64-bit value by 64 or more is
                // undefined.
                out[i] = Wrap32(pa[i] + (d >> (shift > 63 ? 63 : shift)));
            }
            return true;
        }
        default:
            return false;
    }
}

// Returns false only when an interpolation chain is too deep (or loops); the
// whole evaluation then gives zeros.
bool EvaluatePoint(uint32_t object, uint32_t selector, bool bent, int32_t depth, int32_t out[3]) {
    // Zeroed first, so that every early return leaves a defined point in out.
    out[0] = out[1] = out[2] = 0;
    if (depth > kMaxPointDepth) return false;
    if (object >= uint32_t(kMaxObjects)) return true;
    uint8_t* header = GetObjectHeader(object);
    if (!header) return true;
    // Selectors 0 to 7 name the corners of the object's box, one bit per axis: 5 gives (size x, 0,
    // size z). Bends do not apply to them.
    if (selector < 8) {
        int32_t s[3];
        ObjectSize(header, s);
        out[0] = (selector & 4) ? s[0] : 0;
        out[1] = (selector & 2) ? s[1] : 0;
        out[2] = (selector & 1) ? s[2] : 0;
        return true;
    }
    int32_t p[3];
    bool interpolated, tooDeep = false;
    // A missing or unusable point counts as a valid zero; only a chain that is too deep is
    // reported as failure.
    if (!RawPoint(object, header, selector, bent, depth, p, &interpolated, &tooDeep)) return !tooDeep;
    // An interpolated point is left out because its base points were already bent when they were
    // evaluated.
    uint8_t* bend = bent && !interpolated ? GetObjectAttr(object, ATTR_BENDING) : nullptr;
    int32_t count = 0, including = 0;
    if (bend) {
        int32_t length = LoadU16(bend, ATTRHEAD_LENGTH);
        count = LoadU16(bend, ATTRREC_COUNT);
        int32_t fit = (length - ATTRREC_ENTRIES) / kBendEntrySize;
        // The stored count is cut to the entries that really fit in the record, which bounds both
        // loops below.
        if (count > fit) count = fit;
        for (int32_t e = 0; e < count; ++e) {
            const uint8_t* b = bend + ATTRREC_ENTRIES + kBendEntrySize * e;
            if (selector >= LoadU16(b, BEND_FIRST_POINT) && selector <= LoadU16(b, BEND_LAST_POINT)) ++including;
        }
    }
    // A point that no bend covers keeps its 32-bit coordinates; the path below cuts them to 16
    // bits.
    if (including == 0) {
        std::memcpy(out, p, sizeof p);
        return true;
    }
    // Bends that include the point, applied from the last to the first, in
    // 16-bit values.
    int16_t q[4] = {int16_t(p[0]), int16_t(p[1]), 0, int16_t(p[2])};
    for (int32_t e = count - 1; e >= 0; --e) {
        const uint8_t* b = bend + ATTRREC_ENTRIES + kBendEntrySize * e;
        uint16_t first = LoadU16(b, BEND_FIRST_POINT), last = LoadU16(b, BEND_LAST_POINT);
        if (selector < first || selector > last) continue;
        int32_t pivot[3];
        // The pivot is evaluated without bends, so bends cannot call each other endlessly. On
        // failure it holds zeros, which is why the return value is not needed.
        EvaluatePoint(object, LoadU16(b, BEND_PIVOT_POINT), false, depth + 1, pivot);
        T_MATRIX3 r;
        int16_t code = Mat3FromAnglesYXZ(LoadU16(b, BEND_ANGLES), LoadU16(b, BEND_ANGLES + 2), LoadU16(b, BEND_ANGLES + 4), &r);
        // Slot 2 is unused because RotateVector16 expects z in the fourth place.
        int16_t v[4] = {int16_t(q[0] - pivot[0]), int16_t(q[1] - pivot[1]), 0, int16_t(q[3] - pivot[2])};
        RotateVector16(v, &r, code);
        q[0] = int16_t(v[0] + pivot[0]);
        q[1] = int16_t(v[1] + pivot[1]);
        q[3] = int16_t(v[3] + pivot[2]);
    }
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[3];
    return true;
}

}  // namespace

void GetObjectPoint(uint32_t object, uint32_t selector, int32_t* x, int32_t* y, int32_t* z) {
    int32_t p[3];
    if (!EvaluatePoint(object, selector, true, 0, p)) p[0] = p[1] = p[2] = 0;
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

// This differs from GetObjectPoint in more than the bends. Relative points use the full sizes, and
// animated cells have no lower limit, so the two can disagree for an object without bends.
void GetObjectPointUnbent(uint32_t object, uint32_t selector, int32_t* x, int32_t* y, int32_t* z) {
    int32_t p[3];
    if (!EvaluatePoint(object, selector, false, 0, p)) p[0] = p[1] = p[2] = 0;
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

// ---- firing ----------------------------------------------------------------------------------------

namespace {

uint8_t* DynamicsOf(uint32_t object) {
    uint8_t* rec = GetObjectAttr(object, ATTR_DYNAMICS);
    // Null also for a record that is too short, so callers may use its fields once they have a
    // pointer.
    return rec && LoadU16(rec, ATTRHEAD_LENGTH) >= DYN_MIN_LENGTH ? rec : nullptr;
}
}  // namespace

void FireObject(uint32_t gun, uint32_t pair, uint32_t projectile) {
    uint8_t* gunHeader = GetObjectHeader(gun);
    uint8_t* shotHeader = GetObjectHeader(projectile);
    if (!gunHeader || !shotHeader) return;
    uint8_t* shoot = GetObjectAttr(gun, ATTR_SHOOT);
    uint8_t* dyn = DynamicsOf(projectile);
    if (!shoot || !dyn) return;
    // The pair must be covered by both the count and the record's length before its two point
    // numbers are read.
    if (pair >= LoadU16(shoot, ATTRREC_COUNT) || ATTRREC_ENTRIES + kShootPairSize * (pair + 1) > LoadU16(shoot, ATTRHEAD_LENGTH))
        return;

    int32_t a[3], b[3];
    const uint8_t* shot = shoot + ATTRREC_ENTRIES + kShootPairSize * pair;
    GetObjectPoint(gun, LoadU16(shot, SHOOT_FROM), &a[0], &a[1], &a[2]);
    GetObjectPoint(gun, LoadU16(shot, SHOOT_TO), &b[0], &b[1], &b[2]);
    // Both points are taken to the world before they are subtracted, so the direction includes the
    // turns of the gun and its ancestors.
    LocalToWorldPosition(&a[0], &a[1], &a[2], gun, 0, nullptr);
    LocalToWorldPosition(&b[0], &b[1], &b[2], gun, 0, nullptr);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = Sub32(b[i], a[i]);
    int32_t steps = 0;
    // The shot inherits the displacement of the gun and of every ancestor that has dynamics, so a
    // gun on a moving carrier fires relative to it.
    for (uint8_t* h = gunHeader; h && steps < kMaxObjects; h = ParentOf(h), ++steps) {
        if (uint8_t* d = DynamicsOf(NumberOf(h)))
            for (int i = 0; i < 3; ++i) v[i] = Add32(v[i], LoadI32(d, size_t(DYN_DISPLACEMENT + 4 * i)));
    }

    // Only the named flags are cleared; the rest of the word is kept.
    StoreU32(shotHeader, OBJ_FLAGS_B, LoadU32(shotHeader, OBJ_FLAGS_B) & ~uint32_t(kFlagsBInvisible | kFlagsBKilled | MOVEB_DYNAMICS_OFF));
    for (int i = 0; i < 3; ++i) StoreI32(dyn, size_t(DYN_DISPLACEMENT + 4 * i), v[i]);
    StoreI32(dyn, DYN_VELOCITY, 0);
    StoreI32(dyn, DYN_VELOCITY + 4, 0);
    int64_t square = int64_t(v[0]) * v[0] + int64_t(v[1]) * v[1] + int64_t(v[2]) * v[2];
    // The speed goes into the third component alone: a displacement of (3, 0, 4) gives the
    // velocity (0, 0, 5).
    StoreI32(dyn, DYN_VELOCITY + 8, IntSqrt(Wrap32(square)));
    // Gravity and fall speed go back to their starting values, so a projectile that is fired again
    // does not continue its last flight.
    StoreU16(dyn, DYN_GRAVITY, LoadU16(dyn, DYN_INITIAL_GRAVITY));
    StoreU16(dyn, DYN_FALL_SPEED, 0);

    // The angles are set on the object named by the reference field, which need not be the
    // projectile itself.
    uint16_t reference = LoadU16(dyn, DYN_REFERENCE);
    uint8_t* rot = GetObjectAttr(reference, ATTR_ROTATIONS);
    if (rot && LoadU16(rot, ATTRHEAD_LENGTH) < ROT_MIN_LENGTH) rot = nullptr;
    int32_t base[3];
    if (rot) {
        // Only the z angle returns to its initial value; x and y are set from the direction of
        // flight.
        StoreU16(rot, ROT_ANGLES + 4, LoadU16(rot, ROT_INITIAL + 4));
        ANGLE16 pitch;
        ANGLE16 heading = VectorToAngles(v[0], v[1], v[2], &pitch);
        StoreU16(rot, ROT_ANGLES + 2, heading);
        StoreU16(rot, ROT_ANGLES, pitch);
        for (int i = 0; i < 3; ++i) base[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
    } else {
        // Without a rotation record the middle of the projectile's box takes the place of the
        // pivot.
        for (int i = 0; i < 3; ++i) base[i] = LoadI32(shotHeader, size_t(OBJ_SIZE + 4 * i)) / 2;
    }
    // The shot starts three displacements beyond the first point, measured at its pivot or middle:
    // with a = 100, v = 20 and base = 10 the position is 150.
    for (int i = 0; i < 3; ++i)
        StoreI32(shotHeader, size_t(OBJ_POSITION + 4 * i), Sub32(Add32(a[i], Wrap32(3 * int64_t(v[i]))), base[i]));
}

// ---- picking ----------------------------------------------------------------------------------------

namespace {

// Bits of an item's POLY_FLAGS byte that the hit test reads.
enum : uint8_t {
    ITEM_PASS_THROUGH = 0x08,
    ITEM_ROUND = 0x10,
    ITEM_BEFORE_CHILDREN = 0x20,
};
// The list is our own, but its links are followed with a budget all the same.
constexpr int32_t kMaxPickNodes = 1 << 20;

// One instance is shared by the whole recursive search, so passMark and budget carry over from one
// node to the next.
struct PickState {
    int32_t px, py;
    uint16_t skip;
    bool everything;
    bool passMark;
    int32_t budget;
    T_PICKRESULT* out;
};

struct Pt {
    int32_t x, y;
};

// Crossing test of the closed polygon pt(0) .. pt(n - 1): a point on an edge
// hits, otherwise the point needs edge crossings on both its left and right.
template <typename F>
bool PolygonHit(F pt, int32_t n, int32_t px, int32_t py) {
    bool left = false, right = false;
    for (int32_t i = 0; i < n; ++i) {
        // The last vertex is joined to the first, which closes the outline.
        Pt a = pt(i), b = pt(i + 1 == n ? 0 : i + 1);
        int32_t lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
        if (py < lo || py > hi) continue;
        // A level edge can only be hit directly. It is not counted as a crossing, and skipping it
        // also avoids a division by zero below.
        if (a.y == b.y) {
            int32_t xl = a.x < b.x ? a.x : b.x, xr = a.x < b.x ? b.x : a.x;
            if (px >= xl && px <= xr) return true;
            continue;
        }
        // Where the edge meets the row of the point: from (0, 0) to (10, 10) with py = 5 it gives
        // 5. The product is formed in 64 bits.
        int64_t x = b.x + (int64_t(py - b.y) * (a.x - b.x)) / (a.y - b.y);
        if (x == px) return true;
        if (x < px) left = true;
        if (x > px) right = true;
        if (left && right) return true;
    }
    return false;
}

bool ItemHit(const uint8_t* item, int32_t n, uint8_t flags, int32_t px, int32_t py) {
    // The size of a vertex is set at run time, so vertices are reached by this stride and not
    // through a fixed structure.
    int32_t size = gDrawListPointSize;
    auto pt = [&](int32_t i) {
        const uint8_t* v = item + POLY_VERTICES + i * size;
        return Pt{LoadI16(v, VERTEX_X), LoadI16(v, VERTEX_Y)};
    };
    if (flags & ITEM_ROUND) {
        if (n != 2 && n != 3) return false;
        Pt c = pt(0), q = pt(1);
        int64_t dx = px - c.x, dy = py - c.y;
        int64_t r2;
        if (n == 2) {
            // With two points the second one's x is the radius itself; with three the radius is
            // the distance from the centre to the second point.
            r2 = int64_t(q.x) * q.x;
        } else {
            int64_t rx = q.x - c.x, ry = q.y - c.y;
            r2 = rx * rx + ry * ry;
        }
        // The comparison is strict, so the rim does not count and a radius of 0 never hits.
        return dx * dx + dy * dy < r2;
    }
    if (n == 0) return false;
    if (n == 1) {
        Pt a = pt(0);
        // A single point is hit within one pixel in each direction, a 3 by 3 square.
        return px - a.x > -2 && px - a.x < 2 && py - a.y > -2 && py - a.y < 2;
    }
    if (n == 2) {
        Pt a = pt(0), b = pt(1);
        // A line is too thin to hit, so it is widened by one pixel into a four-sided outline. From
        // (0, 0) to (10, 0) the corners run from (-1, -1) to (11, 1). A steep line is widened
        // sideways, others up and down.
        int32_t dx = b.x - a.x, dy = b.y - a.y;
        Pt quad[4];
        if ((dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx)) {
            Pt top = a.y < b.y ? a : b, bottom = a.y < b.y ? b : a;
            quad[0] = {bottom.x - 1, bottom.y + 1};
            quad[1] = {bottom.x + 1, bottom.y + 1};
            quad[2] = {top.x + 1, top.y - 1};
            quad[3] = {top.x - 1, top.y - 1};
        } else {
            Pt l = a.x < b.x ? a : b, r = a.x < b.x ? b : a;
            // Equal x reaches this branch only when both ends are the same point, because a longer
            // vertical line counts as steep.
            if (a.x == b.x) l = b, r = a;
            quad[0] = {r.x + 1, r.y - 1};
            quad[1] = {r.x + 1, r.y + 1};
            quad[2] = {l.x - 1, l.y + 1};
            quad[3] = {l.x - 1, l.y - 1};
        }
        return PolygonHit([&](int32_t i) { return quad[i]; }, 4, px, py);
    }
    return PolygonHit(pt, n, px, py);
}

void TestItem(PickState& s, int16_t object, const uint8_t* item, int32_t n) {
    uint8_t flags = item[POLY_FLAGS];
    // Colour 0 is ignored unless everything is tested. An ignored item returns here before
    // passMark is looked at, so it does not use the mark up.
    if (item[POLY_COLOUR] == 0 && !s.everything) return;
    // The item after a pass-through hit is skipped unseen, whether or not it would have been hit.
    if (s.passMark) {
        s.passMark = false;
        return;
    }
    if (!ItemHit(item, n, flags, s.px, s.py)) return;
    if (flags & ITEM_PASS_THROUGH) {
        s.passMark = true;
        if (!s.everything) return;
    }
    // The search does not stop at a hit: a later one overwrites it, so the last item tested wins.
    s.out->object = object;
    s.out->facet = LoadI16(item, POLY_FACET);
}

// Tests the node's items whose before-children flag equals `before`.
void TestNodeItems(PickState& s, const uint8_t* node, bool before) {
    int16_t object = LoadI16(node, DLE_OBJECT);
    int32_t at = LoadU16(node, DLE_HEADER_LENGTH);
    // Items cannot start inside the node's own head, so a smaller offset means there is nothing to
    // test.
    if (at < kItemHeadSize) return;
    int32_t size = gDrawListPointSize;
    for (int32_t guard = 0; guard < kMaxPickNodes; ++guard) {
        const uint8_t* rec = node + at;
        // The end mark is the list's last word: nothing is read behind it.
        int16_t kind = LoadI16(rec, ITEM_KIND);
        if (kind == DISPITEM_END) return;
        uint16_t length = LoadU16(rec, ITEM_LENGTH);
        // A length below the item head would let the walk stand still or go too slowly through bad
        // data, so the node ends here.
        if (length < kItemHeadSize) return;
        if (kind == DISPITEM_POLYGONS) {
            int32_t count = LoadU16(rec, ITEM_COUNT);
            int32_t off = ITEM_POLYGONS;
            for (int32_t i = 0; i < count && off + POLY_VERTICES <= length; ++i) {
                const uint8_t* item = rec + off;
                int32_t n = LoadU16(item, POLY_COUNT) & kPolyCountMask;
                int32_t itemSize = POLY_VERTICES + n * size;
                // An item that runs past its record ends the record, and the walk goes on with the
                // next one.
                if (off + itemSize > length) break;
                if (bool(item[POLY_FLAGS] & ITEM_BEFORE_CHILDREN) == before) TestItem(s, object, item, n);
                // The offset moves on even for items of the other pass, since both passes read the
                // same list.
                off += itemSize;
            }
        }
        at += length;
    }
}

// The order decides the result, because later hits win: the node's before-children items, its
// children, its remaining items, and then the next sibling. Siblings are followed in the loop and
// only children use recursion.
void SearchNode(PickState& s, const uint8_t* node, int32_t depth) {
    for (; node && s.budget > 0; --s.budget) {
        // Skipping an object leaves out its children as well, but not its siblings.
        if (LoadU16(node, DLE_OBJECT) != s.skip) {
            TestNodeItems(s, node, true);
            Ref32 child = LoadU32(node, DLE_FIRST_CHILD);
            if (child && depth < kMaxObjects) SearchNode(s, static_cast<const uint8_t*>(PtrOf(child)), depth + 1);
            TestNodeItems(s, node, false);
        }
        Ref32 next = LoadU32(node, DLE_NEXT);
        node = next ? static_cast<const uint8_t*>(PtrOf(next)) : nullptr;
    }
}

}  // namespace

void PickInDrawList(const uint8_t* list, int16_t x, int16_t y, T_PICKRESULT* out, uint16_t skip) {
    out->object = 0;
    out->facet = 0;
    if (!list) return;
    PickState s{x, y, skip, (gWorldConfigFlags & kConfigFlagShowInvisibleFacets) != 0, false, kMaxPickNodes, out};
    SearchNode(s, list, 0);
}

T_PICKRESULT* PickAtPoint(int16_t x, int16_t y, T_PICKRESULT* out, uint16_t skip) {
    // In this mode the passed coordinates are replaced by the centre of the current view.
    if (gWorldConfigFlags & kConfigFlagPickAtCrosshair) {
        x = LoadI16(gCurrentView, VIEWREC_CENTRE_X);
        y = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    }
    out->object = 0;
    out->facet = 0;
    T_SCREENDESC* screen = CurrentScreen();
    if (screen && (screen->flags & SCREEN_PICKS)) {
        bool runtime = gEditorKind == EDITOR_BEHOLDER;
        // Here the result stays object 0 and facet 0, as it was set above.
        if (runtime && gPointerViewIndex == -1) return out;
        uint8_t saved[kViewRecordSize];
        // The device call works with the view under the pointer, so the current view record is
        // exchanged for it and must be put back before any return.
        std::memcpy(saved, gCurrentView, sizeof saved);
        if (runtime && gPointerViewIndex >= 0 && gPointerViewIndex < gViewCount && gViewTable[gPointerViewIndex])
            std::memcpy(gCurrentView, gViewTable[gPointerViewIndex], kViewRecordSize);
        uint8_t request[12 + kViewRecordSize] = {};
        StoreU32(request, PICKREQ_LIST, RefOf(gDrawListFrameStart[0]));
        StoreI16(request, PICKREQ_X, x);
        StoreI16(request, PICKREQ_Y, y);
        StoreU16(request, PICKREQ_SKIP, skip);
        // The view record follows the 12-byte head of the request, so it must be copied after the
        // exchange above.
        std::memcpy(request + 12, gCurrentView, kViewRecordSize);
        void* answer = CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_PICK, request);
        std::memcpy(gCurrentView, saved, sizeof saved);
        // Without an answer the zeros from above remain.
        if (answer) {
            out->object = LoadI16(answer, PICKANS_OBJECT);
            out->facet = LoadI16(answer, PICKANS_FACET);
        }
        return out;
    }
    PickInDrawList(gDrawListFrameStart[0], x, y, out, skip);
    return out;
}

T_PICKRESULT* PickAtPointer(T_PICKRESULT* out) {
    if (!gPointerPickCached) {
        gPointerPick = {0, 0};
        // Without a mouse state the zero result is cached too, and repeated calls return it until
        // the flag is cleared.
        if (gMouseState) PickAtPoint(gMouseState->x, gMouseState->y, &gPointerPick, kPickSkipNone);
        gPointerPickCached = 1;
    }
    *out = gPointerPick;
    return out;
}

// ---- viewpoints ---------------------------------------------------------------------------------------

namespace {
// On the arena's static page: script references reach its fields.
uint8_t (&gBuiltInViewpoint)[VP_FIRST_KEY] = ArenaStatic<uint8_t[VP_FIRST_KEY]>();

// A scale of 200 or of 20000 gives 8192 alike.
int32_t LimitScale(int32_t s) { return (s < kMinScale || s > kMaxScale) ? kDefaultScale : s; }

void SetOffsets(int32_t x, int32_t y, int32_t z) {
    StoreI32(gCurrentView, VIEWREC_OFFSETS, x);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, y);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, z);
}
void SetRotOffsets(int16_t x, int16_t y, int16_t z) {
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS, x);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, y);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 4, z);
}

// Enters viewpoint n for the local user. Returns true when it was entered.
bool EnterViewpoint(int32_t n) {
    uint8_t* list = GetObjectAttr(0, ATTR_VIEWPOINTS);
    // The number must be within the list's own count as well as the table's size.
    if (!list || n < 0 || n >= kMaxViewpoints || n >= LoadI16(list, ATTRREC_COUNT)) return false;
    uint8_t* vp = gViewpointTable[n];
    if (!vp) return false;
    uint16_t object = LoadU16(vp, VP_OBJECT);
    if (object == kNoObject || !GetObjectHeader(object)) return false;
    // The choice is recorded for any user in range, but the lines after the next apply only to the
    // local user, whose view this is.
    if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = int16_t(n);
    if (gCurrentUser != gLocalUser) return true;

    int32_t length = LoadU16(vp, VP_LENGTH);
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, int16_t(n));
    gCurrentViewpoint = int16_t(n);
    // The state flags are put back after the call, so a change SelectViewType makes to them does
    // not last.
    uint32_t savedState = gEngineStateFlags;
    SelectViewType(vp[VP_VIEW_TYPE]);
    gEngineStateFlags = savedState;
    int32_t scale = LimitScale(LoadI16(vp, VP_SCALE));
    // The corrected scale is also written into the viewpoint, so the record and the view agree.
    StoreI16(vp, VP_SCALE, int16_t(scale));
    StoreI16(gCurrentView, VIEWREC_SCALE, int16_t(scale));
    // One byte holds two values: 0x65 has the locks 5 in its low three bits and preset 3 in its
    // top three.
    gCurrentView[VIEWREC_LOCKS] = vp[VP_LOCKS] & 7;
    SetOffsets(0, 0, 0);
    SetRotOffsets(0, 0, 0);

    uint16_t keyWord = LoadU16(vp, VP_KEYS);
    // The low 12 bits count the keys and the top four hold the plan-view kind: 0x2003 means three
    // keys and kind 2. 0xFFFF stands for no keys.
    int32_t keys = keyWord == 0xFFFF ? 0 : keyWord & 0xFFF;
    if (keys > 0 && VP_FIRST_KEY + VP_KEY_SIZE <= length) {
        const uint8_t* key = vp + VP_FIRST_KEY;
        gSavedPerspectiveX = LoadI32(key, VPKEY_POSITION);
        gSavedPerspectiveY = LoadI32(key, VPKEY_POSITION + 4);
        gSavedPerspectiveZ = LoadI32(key, VPKEY_POSITION + 8);
        SetOffsets(gSavedPerspectiveX, gSavedPerspectiveY, gSavedPerspectiveZ);
        StoreU16(vp, VP_FRAME, 0);
        // The turn records lie behind the last key, so their place depends on the key count and is
        // checked against the length before use.
        int32_t angleAt = VP_FIRST_KEY + VP_KEY_SIZE * keys;
        if (LoadU16(vp, VP_ANGLE_SWITCH) != 0 && angleAt + kVpTurnSize <= length &&
            (LoadU16(vp, size_t(angleAt + VPTURN_TARGET)) & kVpTurnNoTarget)) {
            uint8_t* angle = vp + angleAt;
            gSavedPerspectiveAngleX = LoadI16(angle, VPTURN_ANGLES);
            gSavedPerspectiveAngleY = LoadI16(angle, VPTURN_ANGLES + 2);
            gSavedPerspectiveAngleZ = LoadI16(angle, VPTURN_ANGLES + 4);
            SetRotOffsets(gSavedPerspectiveAngleX, gSavedPerspectiveAngleY, gSavedPerspectiveAngleZ);
            int16_t s = LoadI16(angle, VPTURN_SCALE);
            // -1 and -2 leave the scale set above in force. Another value outside the limits is
            // replaced by the default, in the record too.
            if (s != -1 && s != -2) {
                if (s < kMinScale || s > kMaxScale) StoreI16(angle, VPTURN_SCALE, s = kDefaultScale);
                StoreI16(gCurrentView, VIEWREC_SCALE, s);
            }
        }
    }

    gPlanView = 0;
    int32_t preset = vp[VP_LOCKS] >> 5;
    if (preset >= 1 && preset <= 6) {
        gViewType = int16_t(preset - 1);
        // This must be read before the next line sets the third angle to 0.
        gPlanView = LoadI16(gCurrentView, VIEWREC_ROT_OFFSETS + 4);
        SetRotOffsets(int16_t(kPlanViewAngles[preset - 1][0]), int16_t(kPlanViewAngles[preset - 1][1]), 0);
        gPlanViewKind = int16_t(keyWord >> 12);
        int32_t ox = 0, oy = 0, oz = 0;
        // The object's origin in the world is added here because PlaceEyeAtViewpoint takes the
        // offsets as they are in a plan view.
        LocalToWorldPosition(&ox, &oy, &oz, object, 0, nullptr);
        SetOffsets(Add32(LoadI32(gCurrentView, VIEWREC_OFFSETS), ox), Add32(LoadI32(gCurrentView, VIEWREC_OFFSETS + 4), oy),
                   Add32(LoadI32(gCurrentView, VIEWREC_OFFSETS + 8), oz));
    }
    return true;
}
}  // namespace

uint8_t* ViewpointRecord(int32_t n) {
    if (n == kDefaultViewpoint) return gBuiltInViewpoint;
    return (n >= 0 && n < kMaxViewpoints) ? gViewpointTable[n] : nullptr;
}

int32_t GoToViewpoint(int32_t n) {
    bool local = gCurrentUser == gLocalUser;
    bool entered = EnterViewpoint(n);
    // For another user only that user's slot has changed, so the local view is left alone.
    if (entered && !local) return 0;
    // The built-in viewpoint is set up only while gCurrentViewpoint is 255. Otherwise a failed
    // entry leaves the current viewpoint in use.
    if (!entered && gCurrentViewpoint == 255) {
        if (!local) return SelectEditorButton(int16_t(n));
        gCurrentViewpoint = int16_t(n);
        uint8_t* root = GetObjectHeader(0);
        uint8_t* target = root;
        // The view is aimed at the root's child when it has one, otherwise at the root itself.
        if (uint8_t* child = FollowObjectLink(root, OBJ_CHILD)) target = child;
        uint16_t object = target ? NumberOf(target) : 0;
        StoreI16(gCurrentView, VIEWREC_VIEWPOINT, kDefaultViewpoint);
        if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = kDefaultViewpoint;
        // The shared record is rebuilt from zeros each time, so no keys or locks remain from an
        // earlier use.
        std::memset(gBuiltInViewpoint, 0, sizeof gBuiltInViewpoint);
        StoreU16(gBuiltInViewpoint, VP_LENGTH, sizeof gBuiltInViewpoint);
        StoreU16(gBuiltInViewpoint, VP_OBJECT, object);
        StoreU16(gBuiltInViewpoint, VP_SCALE, kDefaultScale);
        gBuiltInViewpoint[VP_VIEW_TYPE] = 35;
        SelectViewType(35);
        int32_t s[3] = {0, 0, 0};
        if (target) ObjectSize(target, s);
        // The eye is centred in x and y and set back by the sum of the sizes: a box of (100, 50,
        // 30) gives (50, 25, -180).
        SetOffsets(s[0] / 2, s[1] / 2, Wrap32(-(int64_t(s[0]) + s[1] + s[2])));
        SetRotOffsets(0, 0, 0);
        gCurrentView[VIEWREC_LOCKS] = 0;
        StoreI16(gCurrentView, VIEWREC_SCALE, kDefaultScale);
    }
    // Needs the offsets, locks and user slot set above, so it comes last.
    if (local) PlaceEyeAtViewpoint();
    return SelectEditorButton(int16_t(n));
}

void PlaceEyeAtViewpoint() {
    int32_t eye[3];
    for (int i = 0; i < 3; ++i) eye[i] = LoadI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i));
    ANGLE16 angles[3] = {0, 0, 0};
    // In a plan view the offsets are already world coordinates and the rotation stays zero.
    if (!gPlanView) {
        int32_t vpn = (gCurrentUser >= 0 && gCurrentUser < kViewSlots) ? gViewViewpoints[gCurrentUser] : -1;
        uint8_t* vp = ViewpointRecord(vpn);
        uint32_t object = vp ? LoadU16(vp, VP_OBJECT) : kNoObject;
        // The lock bits serve as the axis mask (4 for x, 2 for y, 1 for z), so a locked axis
        // ignores the turn of the first rotated object in the chain.
        LocalToWorldPosition(&eye[0], &eye[1], &eye[2], object, gCurrentView[VIEWREC_LOCKS], angles);
    }
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), eye[i]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), angles[i]);
    }
}
