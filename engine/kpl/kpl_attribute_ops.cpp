// Colours and attributes: an object's facet colours (read, set, rotated,
// restored) and its animated-colour table, references to the fields of its
// rotation, distance, angular-velocity, animation and dynamics records, the
// object standing on it, jumps and collision-tested moves, and the frame
// events of the first frame and the four timers.
#include <algorithm>
#include <cstdlib>

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/dynamics.h"

namespace {

inline void Fail(int16_t status) { gKplStatus = status; }

// ---- facet colours ---------------------------------------------------------------------------------
// CURRENT_COLOURS and INITIAL_COLOURS: one byte per facet from +4; facet n
// (counted from 1) at +3 + n.
constexpr int32_t kColourBase = 3;

int32_t ColourCount(const uint8_t* rec) { return rec ? std::max(0, LoadU16(rec, ATTRHEAD_LENGTH) - 4) : 0; }

void OpNcols() { KplPushInt(ColourCount(ObjectArgument(ATTR_CURRENT_COLOURS))); }
void OpNicols() { KplPushInt(ColourCount(ObjectArgument(ATTR_INITIAL_COLOURS))); }

// color(n, obj) and icolour(n, obj): facet n's colour; null outside 1..count.
template <int32_t type, int16_t tag>
void OpColour() {
    uint8_t* rec = ObjectArgument(type);
    int32_t n = KplIntegerBeside(KplPopRaw(), rec != nullptr);
    bool inside = n >= 1 && n <= ColourCount(rec);
    PushKplRecordField(inside ? rec : nullptr, inside ? kColourBase + n : 0, tag);
}

// Pops `count` integer arguments that stand before an object argument
// already popped (the last on top) into v[0..count-1].
void PopIntegersBefore(int32_t* v, int32_t count, bool objectFound) {
    for (int32_t i = count - 1; i >= 0; --i) v[i] = KplIntegerBeside(KplPopRaw(), objectFound);
}

void OpSetcol() {
    uint8_t* rec = ObjectArgument(ATTR_CURRENT_COLOURS);
    int32_t v[2];  // colour, n
    PopIntegersBefore(v, 2, rec != nullptr);
    if (!rec || gKplStatus <= 0) return;
    if (v[1] < 1 || v[1] > ColourCount(rec)) return Fail(KPLERR_NOT_REFERENCE);
    rec[kColourBase + v[1]] = static_cast<uint8_t>(v[0]);
}

// (value, first, last, obj): the current colours when the object has them and
// first and last are at least 1 (else -12); null when nothing is to be done.
uint8_t* ColourRangeArguments(int32_t v[3]) {
    uint8_t* rec = ObjectArgument(ATTR_CURRENT_COLOURS);
    PopIntegersBefore(v, 3, rec != nullptr);
    if (!rec || gKplStatus <= 0) return nullptr;
    if (v[1] >= 1 && v[2] >= 1) return rec;
    Fail(KPLERR_NOT_REFERENCE);
    return nullptr;
}

void OpSetcols() {
    int32_t v[3];  // colour, first, last
    uint8_t* rec = ColourRangeArguments(v);
    if (!rec) return;
    int32_t count = ColourCount(rec);
    int32_t lo = std::min({v[1], v[2], count}), hi = std::min(std::max(v[1], v[2]), count);
    for (int32_t i = std::max(lo, 1); i <= hi; ++i) rec[kColourBase + i] = static_cast<uint8_t>(v[0]);
}

// Each step moves the colours first..last one place towards first, the
// colour at first going to last (a negative count the other way). With
// first above last a step copies the one colour onto the other.
void OpRotcols() {
    int32_t v[3];  // steps, first, last
    uint8_t* rec = ColourRangeArguments(v);
    if (!rec) return;
    int32_t count = ColourCount(rec);
    int32_t first = std::min(v[1], count), last = std::min(v[2], count);
    if (first < 1 || last < 1 || v[0] == 0) return;
    uint8_t* c = rec + kColourBase;
    int64_t steps = std::llabs(int64_t(v[0]));
    // A whole turn changes nothing; with first above last every step is the same copy.
    steps = first <= last ? steps % (last - first + 1) : 1;
    for (int64_t s = 0; s < steps; ++s) {
        if (v[0] > 0) {
            uint8_t keep = c[first];
            for (int32_t i = first; i < last; ++i) c[i] = c[i + 1];
            c[last] = keep;
        } else {
            uint8_t keep = c[last];
            for (int32_t i = last; i > first; --i) c[i] = c[i - 1];
            c[first] = keep;
        }
    }
}

// The initial colours first..last (in order, up to the current count) copied
// into the current ones; facets the initial record does not hold keep theirs.
void OpRescols() {
    int32_t object;
    uint8_t* rec = ObjectArgumentNumbered(ATTR_CURRENT_COLOURS, &object);
    int32_t v[2];  // first, last
    PopIntegersBefore(v, 2, rec != nullptr);
    if (!rec || gKplStatus <= 0) return;
    if (v[0] < 1 || v[1] < 1) return Fail(KPLERR_NOT_REFERENCE);
    const uint8_t* initial = GetObjectAttr(uint32_t(object), ATTR_INITIAL_COLOURS);
    int32_t hi = std::min({std::max(v[0], v[1]), ColourCount(rec), ColourCount(initial)});
    for (int32_t i = std::min(v[0], v[1]); i <= hi; ++i) rec[kColourBase + i] = initial[kColourBase + i];
}

// ANIMATED_COLOURS: uint16 row length at +4, uint16 rows at +6, the table
// row by row from +8.
void OpAnicol() {
    KplEntry entry = KplPopRaw(), row = KplPopRaw();
    uint8_t* rec = ObjectArgument(ATTR_ANIMATED_COLOURS);
    int32_t e = KplIntegerBeside(entry, rec != nullptr), r = KplIntegerBeside(row, rec != nullptr);
    int64_t at = -1;
    if (rec && LoadU16(rec, ATTRHEAD_LENGTH) >= ANIMCOL_FIRST) {
        int32_t rowLength = LoadU16(rec, ANIMCOL_PER_CEL), rows = LoadU16(rec, ANIMCOL_CELS);
        if (r >= 1 && r <= rows && e >= 1 && e <= rowLength) at = ANIMCOL_FIRST + int64_t(rowLength) * (r - 1) + (e - 1);
    }
    bool inside = at >= 0 && at <= 0xFFFF;
    PushKplRecordField(inside ? rec : nullptr, inside ? static_cast<int32_t>(at) : 0, KPLREF_RW_UCHAR);
}

// ---- record fields -------------------------------------------------------------------------------------
// ANIMATIONS: uint16 count at +4, 14-byte entries from +6.
template <int32_t field, int16_t tag>
void OpAnimationField() {
    KplEntry n = KplPopRaw();
    uint8_t* rec = ObjectArgument(ATTR_ANIMATIONS);
    int32_t at = KplEntryOffset(rec, 4, 6, 14, KplIntegerBeside(n, rec != nullptr));
    PushKplRecordField(at >= 0 ? rec : nullptr, at + field, tag);
}


void OpObjabove() {
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t found = 0;
    uint8_t* c = h ? GetObjectHeader(0) : nullptr;
    for (int32_t steps = 0; c && steps < kMaxObjects; c = KplLinkedHeader(c, OBJ_SIBLING), ++steps) {
        uint16_t number = LoadU16(c, OBJ_NUMBER);
        const uint8_t* dyn = GetObjectAttr(number, ATTR_DYNAMICS);
        if (dyn && LoadU16(dyn, ATTRHEAD_LENGTH) >= DYN_STANDING_ON + 2 && LoadU16(dyn, DYN_STANDING_ON) == object) {
            found = number;
            break;
        }
    }
    KplPush(KPLTYPE_OBJNUM, found);
}

// ---- jumps and moves ------------------------------------------------------------------------------------
enum MoveKind { kJumpBy, kJumpTo, kMoveBy, kMoveTo };

// (x, y, z, obj): only an object that may move (Movable, or with an
// INITIAL_POSITION or DYNAMICS record) moves; the moves of an object with a
// DYNAMICS record are collision-tested.
template <MoveKind kind>
void OpMove() {
    int32_t object;
    uint8_t* h = ObjectArgumentNumbered(ATTR_STANDARD, &object);
    bool dynamic = h && GetObjectAttr(uint32_t(object), ATTR_DYNAMICS);
    bool mayMove = h && ((LoadU32(h, OBJ_FLAGS_A) & kFlagsAMovable) || dynamic ||
                         GetObjectAttr(uint32_t(object), ATTR_INITIAL_POSITION));
    int32_t v[3];
    PopIntegersBefore(v, 3, mayMove);
    if (!mayMove || gKplStatus <= 0) return;
    int32_t d[3];
    for (int i = 0; i < 3; ++i) {
        int32_t now = LoadI32(h, size_t(OBJ_POSITION + 4 * i));
        d[i] = (kind == kJumpBy || kind == kMoveBy) ? v[i] : KplWrap32(int64_t(v[i]) - now);
    }
    if ((kind == kMoveBy || kind == kMoveTo) && dynamic) return MoveObjectWithCollision(h, d[0], d[1], d[2]);
    for (int i = 0; i < 3; ++i) {
        auto at = size_t(OBJ_POSITION + 4 * i);
        StoreI32(h, at, KplWrap32(int64_t(LoadI32(h, at)) + d[i]));
    }
}

// ---- frame events ----------------------------------------------------------------------------------------
template <uint32_t bit>
void OpFrameEvent() {
    KplPushBool(gFrameEvents & bit);
}

}  // namespace

void InstallKplAttributeBuiltins(KplHandler* t) {
    t[288] = OpNcols;
    t[289] = OpColour<ATTR_CURRENT_COLOURS, KPLREF_RW_UCHAR>;
    t[290] = OpSetcol;
    t[291] = OpSetcols;
    t[292] = OpRotcols;
    t[293] = OpRescols;
    t[296] = OpNicols;
    t[297] = OpColour<ATTR_INITIAL_COLOURS, KPLREF_RO_UCHAR>;
    t[300] = OpAnicol;
    // ROTATIONS: current angles +4, initial +10, pivot +18.
    t[304] = KplRecordFieldOp<ATTR_ROTATIONS, 4, KPLREF_RW_ANGLE>;
    t[305] = KplRecordFieldOp<ATTR_ROTATIONS, 6, KPLREF_RW_ANGLE>;
    t[306] = KplRecordFieldOp<ATTR_ROTATIONS, 8, KPLREF_RW_ANGLE>;
    t[307] = KplRecordFieldOp<ATTR_ROTATIONS, 10, KPLREF_RO_ANGLE>;
    t[308] = KplRecordFieldOp<ATTR_ROTATIONS, 12, KPLREF_RO_ANGLE>;
    t[309] = KplRecordFieldOp<ATTR_ROTATIONS, 14, KPLREF_RO_ANGLE>;
    t[310] = KplRecordFieldOp<ATTR_ROTATIONS, 18, KPLREF_RO_LONG>;
    t[311] = KplRecordFieldOp<ATTR_ROTATIONS, 22, KPLREF_RO_LONG>;
    t[312] = KplRecordFieldOp<ATTR_ROTATIONS, 26, KPLREF_RO_LONG>;
    t[313] = KplRecordFieldOp<ATTR_DYNAMICS, DYN_REFERENCE, KPLREF_RO_OBJNUM>;
    // DISTANCE_INSTANCE: visible and invisible distance, replacement.
    t[320] = KplRecordFieldOp<ATTR_DISTANCE_INSTANCE, 4, KPLREF_RO_LONG>;
    t[321] = KplRecordFieldOp<ATTR_DISTANCE_INSTANCE, 8, KPLREF_RO_LONG>;
    t[322] = KplRecordFieldOp<ATTR_DISTANCE_INSTANCE, 12, KPLREF_RO_USHORT>;
    // ANGULAR_VELOCITY: current +4, initial +10.
    t[328] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 4, KPLREF_RW_ANGLE>;
    t[329] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 6, KPLREF_RW_ANGLE>;
    t[330] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 8, KPLREF_RW_ANGLE>;
    t[331] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 10, KPLREF_RO_ANGLE>;
    t[332] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 12, KPLREF_RO_ANGLE>;
    t[333] = KplRecordFieldOp<ATTR_ANGULAR_VELOCITY, 14, KPLREF_RO_ANGLE>;
    t[336] = OpAnimationField<10, KPLREF_RW_CHAR>;    // mode
    t[337] = OpAnimationField<11, KPLREF_RO_CHAR>;    // initial mode
    t[338] = OpAnimationField<2, KPLREF_RW_USHORT>;   // current frame
    t[339] = OpAnimationField<0, KPLREF_RO_UCHAR>;    // first cell
    t[340] = OpAnimationField<1, KPLREF_RO_UCHAR>;    // last cell
    t[341] = OpAnimationField<4, KPLREF_RO_USHORT>;   // phase
    t[342] = OpAnimationField<6, KPLREF_RW_SHORT>;    // velocity
    t[343] = OpAnimationField<8, KPLREF_RO_SHORT>;    // initial velocity
    t[344] = OpAnimationField<12, KPLREF_RW_UCHAR>;
    t[345] = OpAnimationField<13, KPLREF_RO_UCHAR>;
    t[346] = OpAnimationField<3, KPLREF_RW_UCHAR>;    // current cell
    t[347] = OpAnimationField<7, KPLREF_RW_CHAR>;     // velocity high byte
    t[348] = OpAnimationField<9, KPLREF_RO_CHAR>;     // its initial
    t[349] = OpAnimationField<5, KPLREF_RO_UCHAR>;    // phase high byte
    t[362] = KplRecordFieldOp<ATTR_DYNAMICS, DYN_FALL_SPEED, KPLREF_RW_SHORT>;
    t[363] = KplRecordFieldOp<ATTR_DYNAMICS, DYN_FIELD246, KPLREF_RO_USHORT>;
    t[364] = KplRecordFieldOp<ATTR_DYNAMICS, DYN_STANDING_ON, KPLREF_RO_USHORT>;
    t[365] = OpObjabove;
    t[373] = OpMove<kJumpBy>;
    t[374] = OpMove<kJumpTo>;
    t[375] = OpMove<kMoveBy>;
    t[376] = OpMove<kMoveTo>;
    t[379] = OpFrameEvent<0x01>;
    t[380] = OpFrameEvent<0x02>;
    t[381] = OpFrameEvent<0x04>;
    t[382] = OpFrameEvent<0x08>;
    t[383] = OpFrameEvent<0x10>;
}
