/*
 * Gives the opcode handlers their shared path from popped stack entries to engine memory and back.
 * A handler pops an object number, gets one of that object's records, finds a field or entry
 * offset checked against the record's stated length, and pushes a reference to it; assignments and
 * text writes go back through the interpreter's own access checks. Failures collect in gKplStatus,
 * where a value above zero means the run may continue, so callers test it before using popped
 * values. The geometry part walks the parent chain to test points and find centres.
 */
#include "engine/kpl/kpl_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ROTATIONS: int16 x, y, z angles at +4, int32 x3 pivot at +18.
constexpr int32_t kRotationAngles = 4;
constexpr int32_t kRotationPivot = 18;
constexpr int32_t kRotationLength = kRotationPivot + 12;
// 0x4900 is 18688; an offset with all three parts that long has length about 32368, so it still
// fits int16 whichever way it is turned.
constexpr int32_t kRotationReach = 0x4900;  // the largest offset the 16-bit rotation takes

uint8_t* ParentHeader(const uint8_t* h) { return static_cast<uint8_t*>(PtrOf(LoadU32(h, OBJ_PARENT))); }

// Turns the point about origin + pivot by the inverse of the record's angles.
// The offset is halved while too long for the 16-bit rotation and doubled
// back as often afterwards.
void TurnBack(int64_t point[3], const int64_t origin[3], const uint8_t* rotations) {
    int64_t centre[3], d[3];
    for (int i = 0; i < 3; ++i) {
        centre[i] = origin[i] + LoadI32(rotations, size_t(kRotationPivot + 4 * i));
        d[i] = point[i] - centre[i];
    }
    int halvings = 0;
    // An offset of 40000 becomes 20000, then 10000: two halvings, so the turned result is
    // multiplied by 4. The bits dropped by halving are lost, so far points are turned less
    // exactly.
    while (std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}) > kRotationReach) {
        for (int64_t& v : d) v /= 2;
        ++halvings;
    }
    // The z part sits in the fourth slot, with the third left 0, so the result is read back from
    // slots 0, 1 and 3.
    int16_t p[4] = {int16_t(d[0]), int16_t(d[1]), 0, int16_t(d[2])};  // the rotation's point form
    T_MATRIX3 m;
    int16_t code = Mat3FromAnglesZXY(ANGLE16(-LoadU16(rotations, kRotationAngles)),
                                     ANGLE16(-LoadU16(rotations, kRotationAngles + 2)),
                                     ANGLE16(-LoadU16(rotations, kRotationAngles + 4)), &m);
    RotateVector16(p, &m, code);
    const int16_t turned[3] = {p[0], p[1], p[3]};
    for (int i = 0; i < 3; ++i) point[i] = centre[i] + int64_t(turned[i]) * (int64_t(1) << halvings);
}

}  // namespace

bool KplPointInsideObject(const int64_t point[3], uint32_t object) {
    uint8_t* target = GetObjectHeader(object);
    if (!target) return false;
    uint8_t* chain[kMaxTreeDepth + 1];
    int32_t n = 0;
    // Collected from the object up to its root, then walked backwards. The bound keeps the array
    // from overflowing if the parent links run too deep or form a loop.
    for (uint8_t* h = target; h && n <= kMaxTreeDepth; h = ParentHeader(h)) chain[n++] = h;
    int64_t p[3] = {point[0], point[1], point[2]}, origin[3] = {0, 0, 0};
    for (int32_t k = n - 1; k >= 0; --k) {
        const uint8_t* h = chain[k];
        uint8_t* rotations = GetObjectAttr(LoadU16(h, OBJ_NUMBER), ATTR_ROTATIONS);
        // A record too short to hold the whole pivot counts as no rotation, because TurnBack reads
        // up to byte 29.
        if (rotations && LoadU16(rotations, ATTRHEAD_LENGTH) < kRotationLength) rotations = nullptr;
        bool restart = (LoadU32(h, OBJ_FLAGS_A) & kFlagsAMovable) && !rotations;
        // The object's own position must be added before TurnBack, since the pivot is measured
        // from that position.
        for (int i = 0; i < 3; ++i)
            origin[i] = (restart ? 0 : origin[i]) + LoadI32(h, size_t(OBJ_POSITION + 4 * i));
        if (rotations) TurnBack(p, origin, rotations);
    }
    // The point has been turned back by now, so a plain comparison per axis is enough: origin 50
    // and size 100 accept 50 to 150.
    for (int i = 0; i < 3; ++i) {
        int64_t size = LoadI32(target, size_t(OBJ_SIZE + 4 * i));
        if (p[i] < origin[i] || p[i] > origin[i] + size) return false;
    }
    return true;
}

uint8_t* ObjectArgumentNumbered(int32_t type, int32_t* object) {
    // The number is popped even when it turns out unusable, so the stack stays in step for the
    // arguments below it.
    int32_t n = KplConvertValue(KplPopRaw(), KPLTYPE_OBJNUM);
    *object = gKplStatus > 0 && n >= 0 && n < kMaxObjects ? n : -1;
    if (*object < 0) return nullptr;
    return GetObjectAttr(uint32_t(n), type);
}

uint8_t* ObjectArgument(int32_t type) {
    int32_t object;
    return ObjectArgumentNumbered(type, &object);
}

int32_t KplIntegerBeside(KplEntry e, bool objectFound) {
    if (objectFound) return KplConvertValue(e, KPLTYPE_INT);
    if (e.tag != KPLTYPE_INT) gKplStatus = KPLERR_TYPE;
    return e.value;
}

void KplWorldCentre(uint32_t object, int32_t p[3], ANGLE16 angles[3]) {
    p[0] = p[1] = p[2] = 0;
    uint8_t* rot = GetObjectAttr(object, ATTR_ROTATIONS);
    if (rot && LoadU16(rot, ATTRHEAD_LENGTH) >= kRotationPivot + 12) {
        for (int i = 0; i < 3; ++i) p[i] = LoadI32(rot, size_t(kRotationPivot + 4 * i));
    } else if (uint8_t* h = GetObjectHeader(object)) {
        // The shift rounds down, so a size of 5 gives 2.
        for (int i = 0; i < 3; ++i) p[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i)) >> 1;
    }
    LocalToWorldPosition(&p[0], &p[1], &p[2], object, 0, angles);
}

void PushKplFieldReference(void* field, int32_t size, int16_t tag) {
    if (field == nullptr) return KplPush(tag, 0);
    KplNoteEngineField(field, size, tag & kKplTagReferenceBit);
    KplPush(tag, static_cast<int32_t>(RefOf(field)));
}

void KplAssignValue(int16_t refTag, int32_t ref, int16_t valueTag, int32_t value) {
    // Taken before the two pushes, so restoring it drops whatever the assignment leaves, on
    // failure too.
    int16_t depth = gKplStackDepth;
    KplPush(refTag, ref);
    KplPush(valueTag, value);
    KplAssignTop();
    gKplStackDepth = depth;  // the assignment's result is not wanted
}

void KplAssignInteger(int16_t refTag, int32_t ref, int32_t value) { KplAssignValue(refTag, ref, KPLTYPE_INT, value); }

bool PopKplVariables(KplEntry* refs, int32_t n) {
    bool ok = true;
    for (int32_t i = n - 1; i >= 0; --i) {
        refs[i] = KplPopRaw();
        // Both bits are needed: a read-only tag such as 0x48 leaves 0x40 and is refused, while
        // 0x68 passes. Popping goes on after a bad one, so all n arguments leave the stack.
        if ((refs[i].tag & KPLTYPE_REFERENCE) != KPLTYPE_REFERENCE) ok = false;
    }
    if (!ok) gKplStatus = KPLERR_TYPE;
    return ok && gKplStatus > 0;
}

void KplAssignEach(const KplEntry* refs, const int32_t* values, int32_t n, int16_t tag) {
    for (int32_t i = 0; i < n && gKplStatus > 0; ++i) KplAssignValue(refs[i].tag, refs[i].value, tag, values[i]);
}

void PushKplRecordField(uint8_t* record, int32_t offset, int16_t tag) {
    int32_t size = KplElementSize(static_cast<uint8_t>(tag));
    // The sum is taken in 64 bits so that a huge offset cannot wrap round and pass.
    bool inside = record != nullptr && offset >= 0 && size > 0 &&
                  int64_t(offset) + size <= LoadU16(record, ATTRHEAD_LENGTH);
    PushKplFieldReference(inside ? record + offset : nullptr, size, tag);
}

int32_t KplEntryOffset(const uint8_t* record, int32_t countAt, int32_t firstAt, int32_t stride, int32_t n) {
    if (record == nullptr) return -1;
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    // The count field must itself lie inside the record before it is read.
    if (countAt + 2 > length || n < 1 || n > LoadU16(record, size_t(countAt))) return -1;
    // With 14-byte entries from 6, entry 3 starts at 34 and needs a record of at least 48 bytes.
    int64_t at = firstAt + int64_t(stride) * (n - 1);
    return at + stride <= length ? int32_t(at) : -1;
}

bool KplReadText(Ref32 p, std::string* text) {
    text->clear();
    if (p == 0) {
        gKplStatus = KPLERR_NOT_REFERENCE;
        return false;
    }
    int32_t n = KplReadableBytes(p);
    if (n <= 0) return false;
    const auto* a = static_cast<const char*>(PtrOf(p));
    text->assign(a, strnlen(a, size_t(n)));
    return true;
}

bool KplWriteBytes(Ref32 p, const void* bytes, int32_t n) {
    if (n <= 0) return true;
    uint8_t* a = KplAccess(p, n, 1);
    // memmove allows the source to overlap the target.
    if (!a) return false;
    std::memmove(a, bytes, size_t(n));
    return true;
}

bool KplWritePadded(Ref32 p, const std::string& text, int32_t n) {
    if (n <= 0) return true;
    uint8_t* a = KplAccess(p, n, 1);  // the room first: n may be far larger than any place
    if (!a) return false;
    // Four bytes of "abcdef" store "abcd" with no closing NUL; five bytes of "ab" store two
    // characters and three NULs.
    size_t copy = std::min(strnlen(text.c_str(), text.size()), size_t(n));
    std::memmove(a, text.data(), copy);
    std::memset(a + copy, 0, size_t(n) - copy);
    return true;
}

Ref32 PopKplString() { return PopKplPointer(KPLTYPE_POINTER); }
