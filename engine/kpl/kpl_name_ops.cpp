// Floating-point maths in degrees, whether objects lie inside others, the
// names of objects, shapes, sounds and images, single points of a shape and
// the attributes of its facets, and the edition tag.
//
// Maths results are computed in double precision and pushed as 32-bit
// floats. A result outside the arguments' domain, not a number, or too large
// for a float ends the run with -5 and pushes nothing: no conversion is ever
// left undefined.
//
// Names are handed out as read-only copies in a ring of name slots, so that
// a name a program holds stays readable when a load replaces the block it
// came from; the ring holds the last kNameSlots names.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"

namespace {

inline void Fail(int16_t status) { gKplStatus = status; }

// ---- floating point ----------------------------------------------------------------------------------
constexpr double kDegreesToRadians = 3.1415926 / 180;
constexpr double kRadiansToDegrees = 180 / 3.1415926;

void PushResult(double r) {
    if (!std::isfinite(r) || std::fabs(r) > double(FLT_MAX)) return Fail(KPLERR_DIVIDE_BY_ZERO);
    KplPush(KPLTYPE_FLOAT, KplFloatToBits(float(r)));
}
double PopArgument() { return double(PopKplFloat(KPLTYPE_FLOAT)); }

void OpPow() {
    double exponent = PopArgument(), base = PopArgument();
    if (gKplStatus <= 0) return;
    if ((base == 0 && exponent <= 0) || (base < 0 && exponent != std::floor(exponent)))
        return Fail(KPLERR_DIVIDE_BY_ZERO);
    PushResult(std::pow(base, exponent));
}

// A function of one argument, defined where `inDomain` holds.
template <double (*f)(double), bool (*inDomain)(double)>
void Unary() {
    double x = PopArgument();
    if (gKplStatus <= 0) return;
    if (!inDomain(x)) return Fail(KPLERR_DIVIDE_BY_ZERO);
    PushResult(f(x));
}
bool Anywhere(double) { return true; }
bool Positive(double x) { return x > 0; }
bool UnitRange(double x) { return x >= -1 && x <= 1; }

double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Exp(double x) { return std::exp(x); }
double Fabs(double x) { return std::fabs(x); }
double Sin(double d) { return std::sin(d * kDegreesToRadians); }
double Cos(double d) { return std::cos(d * kDegreesToRadians); }
double Tan(double d) { return std::tan(d * kDegreesToRadians); }
double Asin(double x) { return std::asin(x) * kRadiansToDegrees; }
double Acos(double x) { return std::acos(x) * kRadiansToDegrees; }
double Atan(double x) { return std::atan(x) * kRadiansToDegrees; }

void OpAtan2() {
    double x = PopArgument(), y = PopArgument();
    if (gKplStatus <= 0) return;
    PushResult(std::atan2(y, x) * kRadiansToDegrees);
}

// ---- containment --------------------------------------------------------------------------------------
// The centre of the object's box in world coordinates.
void Centre(uint32_t object, int64_t p[3]) {
    const uint8_t* h = GetObjectHeader(object);
    int32_t c[3];
    for (int i = 0; i < 3; ++i) c[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i)) / 2;
    LocalToWorldPosition(&c[0], &c[1], &c[2], object, 0, nullptr);
    for (int i = 0; i < 3; ++i) p[i] = c[i];
}

// inside?(a, b): 1 when a's centre lies in b's box.
void OpInsideQ() {
    int32_t a, b;
    uint8_t* hb = ObjectArgumentNumbered(ATTR_STANDARD, &b);
    uint8_t* ha = ObjectArgumentNumbered(ATTR_STANDARD, &a);
    int64_t p[3];
    if (ha && hb) Centre(uint32_t(a), p);
    KplPushInt(ha && hb && KplPointInsideObject(p, uint32_t(b)) ? 1 : 0);
}

// inside(obj): the first object of the top-level chain (the root and its
// siblings) but the root and itself whose box holds its centre.
void OpInside() {
    int32_t self;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &self);
    int32_t found = 0;
    if (h) {
        int64_t p[3];
        Centre(uint32_t(self), p);
        uint8_t* c = GetObjectHeader(0);
        for (int32_t steps = 0; c && steps < kMaxObjects; c = KplLinkedHeader(c, OBJ_SIBLING), ++steps) {
            uint16_t n = LoadU16(c, OBJ_NUMBER);
            if (n != 0 && n != self && KplPointInsideObject(p, n)) {
                found = n;
                break;
            }
        }
    }
    KplPush(KPLTYPE_OBJNUM, found);
}

// ---- names --------------------------------------------------------------------------------------------
constexpr int32_t kNameSlots = 16;
constexpr int32_t kNameSlotSize = T_SHAPENAME::kNameSize + 1;
uint8_t (&gNameRing)[kNameSlots][kNameSlotSize] = ArenaStatic<uint8_t[kNameSlots][kNameSlotSize]>();
int32_t gNextNameSlot = 0;

const char kEdition[] = "LEW";
char (&gEditionText)[sizeof kEdition] = ArenaStatic<char[sizeof kEdition]>();

// Pushes a copy of the name of a name record (from +6, up to its NUL, its
// length or 32 characters); the null string for no record.
void PushName(const uint8_t* record) {
    if (!record) return KplPush(KPLTYPE_NULL_STRING, 0);
    int32_t room = std::clamp<int32_t>(LoadU16(record, T_SHAPENAME::kLength) - T_SHAPENAME::kName, 0,
                                       T_SHAPENAME::kNameSize);
    uint8_t* slot = gNameRing[gNextNameSlot];
    gNextNameSlot = (gNextNameSlot + 1) % kNameSlots;
    std::memset(slot, 0, kNameSlotSize);
    const uint8_t* name = record + T_SHAPENAME::kName;
    for (int32_t i = 0; i < room && name[i]; ++i) slot[i] = name[i];
    KplPush(KPLTYPE_STRING, int32_t(RefOf(slot)));
}

void OpObjname() {
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    PushName(h ? FindObjectRecord(uint32_t(object), NAME_KIND_OBJECT) : nullptr);
}

void OpShpname() {
    int32_t n = KplPopInt();
    bool valid = gKplStatus > 0 && n >= -1 && n <= kMaxShapeNumber;
    PushName(valid ? FindShapeRecord(uint32_t(uint16_t(n)), NAME_KIND_SHAPE) : nullptr);
}

// The typed-record list of a component chunk (its offset at header +240).
uint8_t* NameList(uint8_t* block, int32_t used) {
    if (!block || used < kShapeChunkHeader) return nullptr;
    int32_t at = LoadI32(block, kShapeNameTableField);
    return at > 0 && at < used ? block + at : nullptr;
}

// sndname(obj, n): entry n (from 1 to the count) of the object's sounds-used
// list; imgname(obj, n): entry n (from 1 to count - 1, entries counted
// from 0) of its textures-used list; without a list, n itself. The name of that
// number in the sound or image chunk's list; null when no chunk is loaded.
template <bool sounds>
void OpComponentName() {
    KplEntry e = KplPopRaw();
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t n = KplIntegerBeside(e, h != nullptr);
    if (gKplStatus <= 0) return;
    const uint8_t* list = h ? GetObjectAttr(uint32_t(object), sounds ? ATTR_SOUNDS_USED : ATTR_TEXTURES_USED) : nullptr;
    int32_t number = n;
    if (list) {
        int32_t length = LoadU16(list, ATTRHEAD_LENGTH);
        int32_t count = length >= ATTRREC_ENTRIES ? LoadU16(list, ATTRREC_COUNT) : 0;
        int32_t entry = sounds ? n - 1 : n, last = sounds ? count : count - 1;
        if (n < 1 || n > last || ATTRREC_ENTRIES + 2 * entry + 2 > length) return PushName(nullptr);
        number = LoadU16(list, size_t(ATTRREC_ENTRIES + 2 * entry));
    }
    uint8_t* names = sounds ? NameList(gSoundBlock, gSoundBlockUsed) : NameList(gImageBlock, gImageBlockUsed);
    bool valid = names && number >= 0 && number <= 0xFFFF;
    PushName(valid ? FindNumberedRecord(uint32_t(number), sounds ? NAME_KIND_SOUND : NAME_KIND_IMAGE, names) : nullptr);
}

void OpProduct() { KplPush(KPLTYPE_STRING, int32_t(RefOf(gEditionText))); }

// ---- shape points and facets ---------------------------------------------------------------------------
// The section of `type` of shape n, with its length; null when the shape is
// not indexed or has no such section inside the shape block.
uint8_t* ShapeSection(int32_t n, int16_t type, int32_t* length, bool firstOnly) {
    if (n < -1 || n > kMaxShapeNumber || !gShapeBlock) return nullptr;
    uint8_t* s = gShapeRecordIndex[n];
    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    while (s && s >= gShapeBlock && end - s >= T_SHAPESECTION::kHeadSize) {
        int16_t t = LoadI16(s, T_SHAPESECTION::kType);
        int32_t len = LoadU16(s, T_SHAPESECTION::kLength);
        if (t < 0 || len < T_SHAPESECTION::kHeadSize || len > end - s) return nullptr;
        if (t == type) {
            *length = len;
            return s;
        }
        if (firstOnly) return nullptr;
        s += len;
    }
    return nullptr;
}

// A coordinate of the object in shape units (16384 the whole size).
int16_t ToShapeUnits(int32_t v, int32_t size) {
    if (size == 0) return 0;
    int64_t u = (int64_t(v) * 16384 + 8192) / size;
    return Clamp16(u);
}

// setppos(obj, point, cell, x, y, z): moves a relative point of the shape.
void OpSetppos() {
    KplEntry e[5];  // point, cell, x, y, z
    for (int32_t i = 4; i >= 0; --i) e[i] = KplPopRaw();
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t v[5];
    for (int32_t i = 0; i < 5; ++i) v[i] = KplIntegerBeside(e[i], h != nullptr);
    if (!h || gKplStatus <= 0) return;
    int16_t units[3];
    for (int i = 0; i < 3; ++i) units[i] = ToShapeUnits(v[2 + i], LoadI32(h, size_t(OBJ_SIZE + 4 * i)));
    int32_t shape = LoadI16(h, OBJ_SHAPE), length;
    uint8_t* s = ShapeSection(shape, SHAPE_SECTION_POINTS, &length, true);
    if (!s || length < kPointsFirst) return;
    int32_t points = LoadU16(s, kPointsCount), cells = LoadU16(s, kPointsCells);
    int32_t point = v[0], cell = v[1];
    if (cell < 1 || cell > cells || point < 8 || point >= 8 + points) return;
    int32_t at = kPointsFirst;
    for (int32_t i = 0;; ++i) {
        if (length - at < 2) return;
        bool dynamic = LoadI16(s, size_t(at)) < 0;
        int32_t size = dynamic ? 2 + T_SHAPEPOINT::kCellData * cells : T_SHAPEPOINT::kStaticSize;
        if (length - at < size) return;
        if (i == point - 8) break;
        at += size;
    }
    if ((LoadU16(s, size_t(at)) & 7) != POINT_RELATIVE) return;
    int32_t triple = at + T_SHAPEPOINT::kData + (LoadI16(s, size_t(at)) < 0 ? T_SHAPEPOINT::kCellData * (cell - 1) : 0);
    for (int i = 0; i < 3; ++i) StoreI16(s, size_t(triple + 2 * i), units[i]);
    MarkObjectsUsingShape(shape);
}

// facattr(shape, facet): the attribute byte of the facet with that number.
void OpFacattr() {
    int32_t facet = KplPopInt(), shape = KplPopInt(), length;
    uint8_t* s = gKplStatus > 0 ? ShapeSection(shape, SHAPE_SECTION_FACETS, &length, false) : nullptr;
    uint8_t* found = nullptr;
    if (s && length >= kSectionRecords) {
        int32_t count = LoadU16(s, kSectionCount), at = kSectionRecords;
        for (int32_t i = 0; i < count && length - at >= 4; ++i) {
            int32_t size = T_SHAPEFACET::Size(s[at + T_SHAPEFACET::kVertexCount]);
            if (length - at < size) break;
            if (LoadU16(s, size_t(at + T_SHAPEFACET::kNumber)) == facet) {
                found = s + at + T_SHAPEFACET::kAttributes;
                break;
            }
            at += size;
        }
    }
    PushKplFieldReference(found, 1, KPLREF_RW_UCHAR);
}

}  // namespace

void InstallKplNameBuiltins(KplHandler* t) {
    std::memcpy(gEditionText, kEdition, sizeof kEdition);
    AddKplDataRange(gEditionText, int32_t(sizeof gEditionText), 0);
    AddKplDataRange(gNameRing, int32_t(sizeof gNameRing), 0);
    t[193] = OpInsideQ;
    t[286] = OpSetppos;
    t[295] = OpFacattr;
    t[314] = OpInside;
    t[352] = OpPow;
    t[353] = Unary<Log, Positive>;
    t[354] = Unary<Log10, Positive>;
    t[355] = Unary<Exp, Anywhere>;
    t[356] = Unary<Fabs, Anywhere>;
    t[357] = Unary<Sin, Anywhere>;
    t[358] = Unary<Cos, Anywhere>;
    t[359] = Unary<Tan, Anywhere>;
    t[360] = Unary<Asin, UnitRange>;
    t[361] = Unary<Acos, UnitRange>;
    t[366] = Unary<Atan, Anywhere>;
    t[367] = OpAtan2;
    t[404] = OpObjname;
    t[405] = OpShpname;
    t[406] = OpComponentName<true>;
    t[407] = OpComponentName<false>;
    t[702] = OpProduct;
}
