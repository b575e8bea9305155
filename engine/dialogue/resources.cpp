/*
 * Reads and writes the typed value slots of dialogue item records, finds dialogues by name and
 * items by number, and checks a resource block's structure. A slot access first proves that the
 * slot lies in its record, then decodes the kind and goes to the record itself, to the current
 * data block, or through a reference held in that block. The current data block is global state:
 * the dispatched dialogue's block with its item's row offset, or gDialogueData outside dispatch,
 * so the same slot can read differently in another context. The getters and setters convert
 * between the stored type and the caller's type around ReadSlot and StoreSlot. The look-ups read
 * root slots through those getters, while VerifyResourceBlock walks the same record layout with
 * stricter tests.
 */
#include "engine/dialogue/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"

void* gDialogueData;
int32_t gDialogueDataBefore;
int32_t gDialogueDataAfter;
const void* gDialogueDataReachOf;

// Indexed by item type. VerifyDialogueBlock uses the entry as the last slot to search for texts,
// so an entry that is too low leaves the later texts of that type unchecked.
const int8_t kDialSlotCount[29] = {
    10,                          // 0 background root
    12, 12, 12,                  // roots
    10,                          // 4
    11, 10, 13,                  // box, text, toggle
    13, 13, 13,                  // text line, object name, shape name
    14, 17, 17, 14, 18, 19, 14,  // chart, sliders, enum, scroll box, text page, object tree
    14, 12, 13,                  // number, radio, check
    10, 10, 10, 12, 13,          // menu entries
    12, 12, 13,                  // pane, tab, list box
};

void SetDialogueData(void* data, int32_t before, int32_t after) {
    gDialogueData = data;
    // Negative distances become 0, because InReach negates the first one and compares against both
    // as sizes.
    gDialogueDataBefore = before > 0 ? before : 0;
    gDialogueDataAfter = after > 0 ? after : 0;
    gDialogueDataReachOf = data;
}

// ---- the data block of a slot --------------------------------------------------------------------

namespace {

struct DataBlock {
    uint8_t* data;
    int32_t before, after;  // the reach around data
    uint32_t rowOffset;
};

// The dispatched dialogue's data block with the dispatched item's row offset,
// or gDialogueData outside dispatch.
DataBlock CurrentDataBlock() {
    // Dispatch takes precedence: while a dialogue is being dispatched, gDialogueData is ignored
    // here even if a caller has just set it.
    if (gDispatchDialogue >= 0 && gDispatchDialogue <= gOpenDialogueCount) {
        const T_OPENDIAL& d = gOpenDialogues[gDispatchDialogue];
        uint32_t row = 0;
        // Without a valid item number the row offset stays 0, so slots address the data block from
        // its own pointer.
        if (d.items && gDispatchItemNumber >= 0 && gDispatchItemNumber < d.indexSize)
            row = d.items[gDispatchItemNumber].rowOffset;
        return {static_cast<uint8_t*>(d.data), d.dataBefore, d.dataAfter, row};
    }
    auto* data = static_cast<uint8_t*>(gDialogueData);
    // The pointer comparison detects a gDialogueData assigned without SetDialogueData. The old
    // reach would describe another block, so the zero reach below makes each field test fail.
    if (data && gDialogueDataReachOf == gDialogueData)
        return {data, gDialogueDataBefore, gDialogueDataAfter, 0};
    return {data, 0, 0, 0};
}

// Whether `bytes` bytes from data + offset lie inside the reach.
bool InReach(const DataBlock& b, int64_t offset, int64_t bytes) {
    // The sums are 64-bit so that a large offset cannot wrap. With before 8 and after 16, 4 bytes
    // at -8 pass, while 4 bytes at 14 fail because they end at 18.
    return b.data && offset >= -int64_t(b.before) && offset + bytes <= int64_t(b.after);
}

// The record bytes of an item, and whether slot n lies inside them.
int32_t RecordLength(const uint8_t* item) { return LoadU16(item, ITEMREC_LENGTH); }
bool SlotInRecord(const uint8_t* item, int32_t slot) {
    // The whole 6-byte slot must fit. Slot 11 starts at 12 + 66 = 78, so it needs a record of at
    // least 84 bytes.
    return slot >= kDialSlotFirst && slot <= kDialSlotLast && DialSlotOffset(slot) + DIALVALUE_SIZE <= RecordLength(item);
}

// The left shift drops the width and start bits, and the right shift brings the sign down: an
// offset part of 0xFFFFFC gives -4.
int32_t SignExtend24(uint32_t v) { return static_cast<int32_t>(v << 8) >> 8; }
int32_t FieldStart(uint32_t v) { return static_cast<int32_t>(v >> DIALFIELD_START_SHIFT); }
// The width is stored less one, so the 5 bits cover 1 to 32.
int32_t FieldWidth(uint32_t v) { return static_cast<int32_t>((v >> DIALFIELD_WIDTH_SHIFT) & 0x1F) + 1; }
// Type 16 has 1 fraction bit, type 23 has 8 and type 31 has 16.
int32_t FractionBits(uint16_t type) { return (type & 15) + 1; }
bool IsFixed(uint16_t type) { return type >= DIALTYPE_FIXED_FIRST && type <= DIALTYPE_FIXED_LAST; }

// The target of a BufPtr reference: null unless `bytes` bytes from it lie in
// one live engine block.
uint8_t* ReferencedBytes(uint32_t ref, int64_t bytes) {
    auto* p = static_cast<uint8_t*>(PtrOf(ref));
    if (!p || int64_t(ArenaBytesFrom(p)) < bytes) return nullptr;
    return p;
}

// Float to integer, truncated toward zero; NaN and values outside the range
// give INT32_MIN, as the engine's other conversions do.
int32_t TruncToInt(double f) {
    // The test is negated so that NaN, which fails both comparisons, also takes the INT32_MIN
    // path. Casting such values directly would be undefined.
    if (!(f > -2147483649.0 && f < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

float BitsToFloat(uint32_t bits) {
    float f;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t FloatToBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The two words of a slot inside the record.
struct SlotWords {
    int32_t at;
    uint16_t flags;
    uint32_t value;
    uint16_t type;
};
// Does no bounds check of its own; callers must have passed SlotInRecord first.
SlotWords Words(const uint8_t* item, int32_t slot) {
    const int32_t at = DialSlotOffset(slot);
    const uint16_t flags = LoadU16(item, at + DIALVALUE_FLAGS);
    return {at, flags, LoadU32(item, at + DIALVALUE_VALUE), DialValueType(flags)};
}

// Reads a slot: the value type, and in *raw the 32 bits (or the address for
// pointers). Returns 0 (raw untouched) for every refusal.
uint16_t ReadSlot(const uint8_t* item, int32_t slot, uintptr_t* raw) {
    // An untyped slot also answers 0, since that is its type number, so the return value alone
    // does not separate it from a refusal.
    if (!item || !SlotInRecord(item, slot)) return 0;
    const auto [at, flags, value, type] = Words(item, slot);
    (void)at;
    switch (DialValueKind(flags)) {
        case DIALKIND_NULL:
        case DIALKIND_ITEM:
        case DIALKIND_FUNC:
            *raw = 0;
            return type;
        case DIALKIND_VALUE:
            if (type == DIALTYPE_POINTER) {
                int32_t len = RecordLength(item);
                // The offset test comes first because len - value would otherwise wrap to a huge
                // search length. The terminator must be found before the record ends, so callers
                // can treat the result as a C string.
                bool ok = value < uint32_t(len) && memchr(item + value, 0, size_t(len) - value) != nullptr;
                *raw = ok ? reinterpret_cast<uintptr_t>(item + value) : 0;
            } else {
                *raw = value;
            }
            return type;
        case DIALKIND_BUFFER:
        case DIALKIND_BUFPTR: {
            DataBlock b = CurrentDataBlock();
            // A field that cannot be reached still answers with its type and a raw 0. Through
            // ReadDialValue this looks the same as a stored 0.
            if (!b.data) {
                *raw = 0;
                return type;
            }
            // Both parts are widened before the addition, so a row offset above the signed 32-bit
            // range stays positive. Offset -4 in a row at 32 gives 28.
            const int64_t offset = int64_t(SignExtend24(value)) + int64_t(b.rowOffset);
            const int32_t start = FieldStart(value), width = FieldWidth(value);
            // A float takes 4 bytes whatever its width bits say. A text asks for only its first
            // byte here, as its length is unknown until the terminator search below. A bit field
            // from bit 6 of width 4 spans 2 bytes.
            const int64_t fieldBytes = type == DIALTYPE_FLOAT ? 4 : type == DIALTYPE_POINTER ? 1 : BitFieldBytes(start, width);
            uint8_t* base;
            if (DialValueKind(flags) == DIALKIND_BUFFER) {
                if (!InReach(b, offset, fieldBytes)) {
                    *raw = 0;
                    return type;
                }
                base = b.data + offset;
            } else {
                // Two separate checks are needed: the 4-byte reference must lie in the data
                // block's reach, and the field it leads to must lie in a live engine block. The
                // start bit and width apply to the target, not to the reference.
                if (!InReach(b, offset, 4)) {
                    *raw = 0;
                    return type;
                }
                base = ReferencedBytes(LoadU32(b.data + offset, 0), fieldBytes);
                if (!base) {
                    *raw = 0;
                    return type;
                }
            }
            // The text is stored in place, so the slot yields the address of base itself and no
            // pointer is loaded from there.
            if (type == DIALTYPE_POINTER) {
                // A text: its terminator must lie in reach (in the data block,
                // or in the engine block the reference points into).
                const int64_t room = DialValueKind(flags) == DIALKIND_BUFFER ? int64_t(b.after) - offset
                                                                             : int64_t(ArenaBytesFrom(base));
                *raw = memchr(base, 0, size_t(room)) ? reinterpret_cast<uintptr_t>(base) : 0;
            } else if (type == DIALTYPE_FLOAT) {
                *raw = LoadU32(base, 0);
            }
            else {
                *raw = ReadBitField(base, start, width, 0, (flags & DIALVALUE_UNSIGNED) != 0);
            }
            return type;
        }
        default:
            return 0;  // kinds 6 and 7
    }
}

// Stores converted bits into a slot by its kind; the result of SetDialValue.
int32_t StoreSlot(uint8_t* item, int32_t slot, uint32_t bits) {
    // Expects a slot that WritableType has accepted and bits already converted to the slot's type.
    // Bounds and the read-only bit are not looked at again here.
    const auto [at, flags, value, type] = Words(item, slot);
    switch (DialValueKind(flags)) {
        case DIALKIND_NULL:
            return 1;
        case DIALKIND_VALUE:
            // This changes the item record itself, so later reads of the same record see the new
            // value whichever data block is current.
            StoreU32(item, at + DIALVALUE_VALUE, bits);
            return 1;
        case DIALKIND_BUFFER:
        case DIALKIND_BUFPTR: {
            DataBlock b = CurrentDataBlock();
            if (!b.data) return 0;
            // Writes use the low 16 bits of offset plus row offset, signed.
            const int32_t offset = static_cast<int16_t>(static_cast<uint16_t>(value + b.rowOffset));
            const int32_t start = FieldStart(value), width = FieldWidth(value);
            if (DialValueKind(flags) == DIALKIND_BUFFER) {
                // A float field is the 32-bit float at the offset, as it is read.
                if (type == DIALTYPE_FLOAT) {
                    if (!InReach(b, offset, 4)) return 0;
                    StoreU32(b.data + offset, 0, bits);
                    return 1;
                }
                // The bytes are checked before the write because WriteBitField trusts its caller
                // for them. It also rewrites the neighbouring bits in those bytes, so the whole
                // span counts, not just the field.
                if (!InReach(b, offset, BitFieldBytes(start, width))) return 0;
                WriteBitField(b.data, start, width, offset, bits);
                return 1;
            }
            if (!InReach(b, offset, 4)) return 0;
            const int64_t need = type == DIALTYPE_FLOAT ? 4 : BitFieldBytes(start, width);
            // A zero reference is an accepted write that stores nothing, whereas a nonzero one
            // that does not resolve to enough live bytes is a refusal.
            uint32_t ref = LoadU32(b.data + offset, 0);
            if (ref == 0) return 1;  // a null pointer stores nothing
            uint8_t* p = ReferencedBytes(ref, need);
            if (!p) return 0;
            if (type == DIALTYPE_FLOAT) StoreU32(p, 0, bits);
            else WriteBitField(p, start, width, 0, bits);
            return 1;
        }
        default:
            return 0;  // Item, Func, 6, 7
    }
}

}  // namespace

int32_t DialDataRoom(const void* p) {
    DataBlock b = CurrentDataBlock();
    auto* q = static_cast<const uint8_t*>(p);
    if (!q) return 0;
    if (b.data) {
        int64_t offset = q - b.data;
        // The data block's reach is tried first, and bytes before its pointer count too. With
        // before 8 and after 64, data + 16 has 48 bytes left and data - 8 has 72.
        if (offset >= -int64_t(b.before) && offset < int64_t(b.after)) return static_cast<int32_t>(int64_t(b.after) - offset);
    }
    // The arena's count is capped before the cast so that a very large block cannot turn into a
    // negative room.
    return static_cast<int32_t>(std::min<size_t>(ArenaBytesFrom(q), INT32_MAX));
}

// ---- look-up ------------------------------------------------------------------------------------

uint8_t* FindDialogueInBlock(uint8_t* block, int32_t used, const char* name) {
    if (!block || !name) return nullptr;
    // Outside dispatch, this makes Buffer and BufPtr slots of the stored roots read as 0 or null
    // instead of picking up the running dialogue's data. Leave the loop by break, never by return,
    // or the pointer is not put back.
    void* keptData = gDialogueData;
    gDialogueData = nullptr;
    uint8_t* found = nullptr;
    int64_t pos = DIALRES_FIRST_BLOCK;
    while (pos + 2 <= used && LoadI16(block, size_t(pos)) != kDialEndMark) {
        uint8_t* root = block + pos;
        // The head must fit before its length word can be read, and the full record must fit
        // before the slot getters may rely on that length.
        if (pos + kDialItemHead > used || RecordLength(root) > used - pos) break;
        if (!(static_cast<uint32_t>(GetDialValue(root, SLOT_STYLE)) & ITEMFLAG_ROOT)) break;
        auto* text = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
        if (text && std::strcmp(text, name) == 0) {
            found = root;
            break;
        }
        // The block must hold at least its root record and the 2-byte end word, which also
        // guarantees that pos moves forward. Subtracting pos from used avoids an overflow in pos +
        // length.
        int32_t length = GetDialValue(root, SLOT_ROOT_LENGTH);
        if (length < RecordLength(root) + 2 || length > used - pos) break;
        pos += length;
    }
    gDialogueData = keptData;
    return found;
}

uint8_t* FindResourceDialogue(const char* name) {
    if (!name) return nullptr;
    uint8_t* root = FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, name);
    // The order matters when both blocks hold the same name: the world's dialogue then hides the
    // system's.
    return root ? root : FindDialogueInBlock(gResourceBlock, gResourceBlockUsed, name);
}

uint8_t* FindDialItem(uint8_t* root, int32_t number) {
    // Only the style bit is tested, so root must already point at a readable record. An ordinary
    // item is refused because its slot 11 is not a block length.
    if (!root || !(static_cast<uint32_t>(GetDialValue(root, SLOT_STYLE)) & ITEMFLAG_ROOT)) return nullptr;
    const int32_t length = GetDialValue(root, SLOT_ROOT_LENGTH);
    if (LoadI16(root, ITEMREC_TYPE) == kDialEndMark) return nullptr;
    if (LoadI16(root, ITEMREC_NUMBER) == number) return root;
    int32_t distance = 0;
    uint8_t* at = root;
    for (;;) {
        int32_t step = RecordLength(at);
        if (step <= 0) return nullptr;
        at += step;
        distance += step;
        // Two bytes are enough to test for the end word, and the full head is required only after
        // that. With length 200 and records of 90 and 108 bytes, distance reaches 198: the end
        // word still fits there, but a head would not.
        if (distance + 2 > length) return nullptr;
        if (LoadI16(at, ITEMREC_TYPE) == kDialEndMark) return nullptr;
        if (distance + kDialItemHead > length) return nullptr;
        if (LoadI16(at, ITEMREC_NUMBER) == number) return at;
    }
}

// ---- value slots ---------------------------------------------------------------------------------

uint16_t ReadDialValue(const uint8_t* item, int32_t slot, uintptr_t* out) {
    if (!item || !SlotInRecord(item, slot)) return 0;
    // ReadSlot answers 0 both for an invalid kind and for an untyped slot. Testing the kind here
    // leaves *out untouched for the former and still fills it for the latter.
    if (DialValueKind(LoadU16(item, DialSlotOffset(slot))) > DIALKIND_BUFPTR) return 0;
    uintptr_t raw = 0;
    uint16_t type = ReadSlot(item, slot, &raw);
    *out = raw;
    return type;
}

int32_t GetDialValue(const uint8_t* item, int32_t slot) {
    uintptr_t raw = 0;
    uint16_t type = ReadSlot(item, slot, &raw);
    uint32_t bits = static_cast<uint32_t>(raw);
    if (type == DIALTYPE_INT) return static_cast<int32_t>(bits);
    if (type == DIALTYPE_FLOAT) return TruncToInt(BitsToFloat(bits));
    // The shift rounds toward minus infinity, unlike the float case above. With 8 fraction bits,
    // -384 stands for -1.5 and gives -2, where a float of -1.5 gives -1.
    if (IsFixed(type)) return static_cast<int32_t>(bits) >> FractionBits(type);
    return 0;
}

double GetDialFloat(const uint8_t* item, int32_t slot) {
    uintptr_t raw = 0;
    uint16_t type = ReadSlot(item, slot, &raw);
    uint32_t bits = static_cast<uint32_t>(raw);
    if (type == DIALTYPE_INT) return static_cast<int32_t>(bits);
    if (type == DIALTYPE_FLOAT) return BitsToFloat(bits);
    // Keeps the fraction that GetDialValue drops: 384 with 8 fraction bits gives 1.5.
    if (IsFixed(type)) return std::ldexp(static_cast<double>(static_cast<int32_t>(bits)), -FractionBits(type));
    return 0.0;
}

void* GetDialPointer(const uint8_t* item, int32_t slot) {
    uintptr_t raw = 0;
    return ReadSlot(item, slot, &raw) == DIALTYPE_POINTER ? reinterpret_cast<void*>(raw) : nullptr;
}

namespace {
// The value type of a slot the set functions may write; 0 (refused) for a
// null item, a slot outside 1..19 or past the record, or a read-only slot.
uint16_t WritableType(const uint8_t* item, int32_t slot) {
    if (!item || !SlotInRecord(item, slot)) return 0;
    const uint16_t flags = LoadU16(item, DialSlotOffset(slot));
    // Untyped and pointer slots get through with their types 0 and 3, but the setters convert
    // neither and so refuse both.
    return (flags & DIALVALUE_READONLY) ? 0 : DialValueType(flags);
}
}  // namespace

int32_t SetDialValue(uint8_t* item, int32_t slot, int32_t value) {
    const uint16_t type = WritableType(item, slot);
    uint32_t bits;
    // The fixed-point case shifts an unsigned value, so large inputs lose their high bits without
    // signed overflow. With 8 fraction bits, 3 is stored as 768.
    if (type == DIALTYPE_INT) bits = static_cast<uint32_t>(value);
    else if (type == DIALTYPE_FLOAT) bits = FloatToBits(static_cast<float>(value));
    else if (IsFixed(type)) bits = static_cast<uint32_t>(value) << FractionBits(type);
    else return 0;
    return StoreSlot(item, slot, bits);
}

int32_t SetDialFloat(uint8_t* item, int32_t slot, float value) {
    const uint16_t type = WritableType(item, slot);
    uint32_t bits;
    // Scaling comes before truncation so that the fraction survives: 1.5 with 8 fraction bits is
    // stored as 384. A scaled value outside the 32-bit range is stored as INT32_MIN.
    if (type == DIALTYPE_INT) bits = static_cast<uint32_t>(TruncToInt(value));
    else if (type == DIALTYPE_FLOAT) bits = FloatToBits(value);
    else if (IsFixed(type)) bits = static_cast<uint32_t>(TruncToInt(std::ldexp(double(value), FractionBits(type))));
    else return 0;
    return StoreSlot(item, slot, bits);
}

int32_t SetDialValueRaw(uint8_t* item, int32_t slot, uint16_t flags, uint32_t value) {
    if (!item || !SlotInRecord(item, slot)) return 0;
    // Both words go into the record, never into the data block, so this can change a slot's kind
    // and type. Writing untyped flags succeeds and still returns 0.
    StoreU16(item, DialSlotOffset(slot) + DIALVALUE_FLAGS, flags);
    StoreU32(item, DialSlotOffset(slot) + DIALVALUE_VALUE, value);
    return DialValueType(flags);
}

// ---- bit fields ------------------------------------------------------------------------------------

namespace {
// Brings any field to a start bit of 0 to 7 and a width of 1 to 32 while naming the same bits.
// Start 19 at offset 0 becomes start 3 at offset 2.
void NormaliseField(int32_t* start, int32_t* width, int32_t* offset) {
    if (*width > 32) *width = 32;
    if (*width < 1) *width = 1;
    if (*start < 0) *start = 0;
    if (*start > 7) {
        *offset += *start / 8;
        *start &= 7;
    }
}
}  // namespace

int32_t BitFieldBytes(int32_t start, int32_t width) {
    int32_t offset = 0;
    NormaliseField(&start, &width, &offset);
    // The bytes skipped by a large start are counted as well, so the result is measured from the
    // original base. Start 19 with width 6 gives 2 + 2 = 4.
    return offset + (start + width + 7) / 8;
}

uint32_t ReadBitField(const uint8_t* base, int32_t start, int32_t width, int32_t offset, int32_t isUnsigned) {
    if (!base) return 0;
    NormaliseField(&start, &width, &offset);
    // At most 5 bytes, for start 7 and width 32, which is why the word is 64 bits wide.
    const int32_t bytes = (start + width + 7) / 8;
    uint64_t word = 0;
    // Only the bytes the field spans are loaded, so a field at the end of a block causes no read
    // past it.
    for (int32_t i = 0; i < bytes; ++i) word |= uint64_t(base[offset + i]) << (8 * i);
    uint64_t field = (word >> start) & ((uint64_t(1) << width) - 1);
    // Copies the field's top bit upward for signed fields: a 4-bit 1010 reads as -6, or as 10 when
    // unsigned.
    if (!isUnsigned && width < 64 && (field >> (width - 1)) & 1) field |= ~((uint64_t(1) << width) - 1);
    return static_cast<uint32_t>(field);
}

uint32_t WriteBitField(uint8_t* base, int32_t start, int32_t width, int32_t offset, uint32_t value) {
    if (!base) return 0;
    NormaliseField(&start, &width, &offset);
    const int32_t bytes = (start + width + 7) / 8;
    const uint64_t mask = ((uint64_t(1) << width) - 1) << start;
    uint64_t word = 0;
    for (int32_t i = 0; i < bytes; ++i) word |= uint64_t(base[offset + i]) << (8 * i);
    // Bits of value beyond the width are masked off, not refused. With start 3, width 2 and value
    // 7, the mask is 0x18 and the returned bits are 3.
    word = (word & ~mask) | ((uint64_t(value) << start) & mask);
    for (int32_t i = 0; i < bytes; ++i) base[offset + i] = static_cast<uint8_t>(word >> (8 * i));
    return static_cast<uint32_t>((word & mask) >> start);
}

// ---- open dialogues ---------------------------------------------------------------------------------

namespace {
// The item of an open dialogue, with gDialogueData and its reach set to that
// dialogue's data block until the scope ends.
// The item is read as it is shown: through its dialogue's data block and
// with its row offset (the dispatch context names it for the read).
struct OpenItemScope {
    // These initialisers run before the constructor body, so the destructor has the old state to
    // restore even when the constructor returns early and changes nothing.
    void* data = gDialogueData;
    int32_t before = gDialogueDataBefore, after = gDialogueDataAfter;
    const void* of = gDialogueDataReachOf;
    int16_t dispatchDialogue = gDispatchDialogue, dispatchItem = gDispatchItemNumber;
    uint8_t* item = nullptr;
    OpenItemScope(int32_t dialogue, int32_t number) {
        if (dialogue < 0 || dialogue > gOpenDialogueCount) return;
        const T_OPENDIAL& d = gOpenDialogues[dialogue];
        if (!d.items || number < 0 || number >= d.indexSize) return;
        item = d.items[number].item;
        SetDialogueData(d.data, d.dataBefore, d.dataAfter);
        // Naming the dialogue and item as dispatched is what brings the row offset in. Without it,
        // a read made during another dialogue's dispatch would go through that dialogue's data.
        gDispatchDialogue = int16_t(dialogue);
        gDispatchItemNumber = int16_t(number);
    }
    ~OpenItemScope() {
        // The four values are restored one by one because SetDialogueData would mark the old
        // pointer as having a reach, even if it had been assigned without one.
        gDialogueData = data;
        gDialogueDataBefore = before;
        gDialogueDataAfter = after;
        gDialogueDataReachOf = of;
        gDispatchDialogue = dispatchDialogue;
        gDispatchItemNumber = dispatchItem;
    }
};
}  // namespace

int32_t ReadOpenDialValue(int32_t dialogue, int32_t item, int32_t slot) {
    OpenItemScope scope(dialogue, item);
    // The result is computed before the scope is destroyed, so the read runs in the item's context
    // and the caller gets its own context back.
    return scope.item ? GetDialValue(scope.item, slot) : 0;
}

void* ReadOpenDialPointer(int32_t dialogue, int32_t item, int32_t slot) {
    OpenItemScope scope(dialogue, item);
    return scope.item ? GetDialPointer(scope.item, slot) : nullptr;
}

// ---- checking a resource block ----------------------------------------------------------------------

namespace {

int32_t Refuse(T_RESOURCEFAULT* fault, const char* what, int64_t at) {
    // Only the pointer to the text is kept, so what must outlive the fault record; the callers
    // pass string literals.
    if (fault) *fault = {what, static_cast<int32_t>(at)};
    return -1;
}

bool ValueSlot(const uint8_t* item, int32_t slot, uint16_t type, uint32_t* value) {
    // Reads the slot without a bounds check, so callers must first make sure that the record is
    // long enough.
    uint16_t flags = LoadU16(item, DialSlotOffset(slot));
    if (DialValueKind(flags) != DIALKIND_VALUE || DialValueType(flags) != type) return false;
    *value = LoadU32(item, DialSlotOffset(slot) + DIALVALUE_VALUE);
    return true;
}

// A Value text slot's text: inside the record with its terminator.
bool TextInRecord(const uint8_t* item, uint32_t offset, size_t* length) {
    uint32_t len = LoadU16(item, ITEMREC_LENGTH);
    if (offset >= len) return false;
    const void* nul = memchr(item + offset, 0, len - offset);
    if (!nul) return false;
    *length = static_cast<const uint8_t*>(nul) - (item + offset);
    return true;
}

// Checks one dialogue block whose root record lies inside [pos, used).
int32_t VerifyDialogueBlock(const uint8_t* block, int64_t pos, int64_t used, T_RESOURCEFAULT* fault,
                            int64_t* blockLength) {
    // The caller must have made sure that a full item head fits at pos. The record length is
    // checked before any root slot is read, as ValueSlot depends on it.
    const uint8_t* root = block + pos;
    const int32_t rootLength = RecordLength(root);
    if (!IsRootItemType(LoadI16(root, ITEMREC_TYPE)))
        return Refuse(fault, "A dialogue block does not begin with a menu, dialog or toolbox root item.", pos);
    if ((rootLength & 1) || rootLength < DialItemSizeForSlots(kDialRootSlots) || rootLength > used - pos)
        return Refuse(fault, "A root item has a bad record length.", pos);
    uint32_t style, length, nameAt;
    // The style must be a plain Value, so the answer cannot depend on whichever data block is
    // current.
    if (!ValueSlot(root, SLOT_STYLE, DIALTYPE_INT, &style) || !(style & ITEMFLAG_ROOT))
        return Refuse(fault, "A root item lacks the root bit.", pos);
    size_t nameLength = 0;
    if (!ValueSlot(root, SLOT_ROOT_NAME, DIALTYPE_POINTER, &nameAt) || !TextInRecord(root, nameAt, &nameLength) ||
        nameLength == 0 || nameLength > size_t(kDialNameMax))
        return Refuse(fault, "A dialogue has no name of 1 to 19 characters.", pos);
    if (!ValueSlot(root, SLOT_ROOT_LENGTH, DIALTYPE_INT, &length) || int64_t(length) < rootLength + 2 ||
        int64_t(length) > used - pos)
        return Refuse(fault, "A dialogue block has a bad length.", pos);
    // A block at 256 with length 200 has its end word at 454, and the next block begins at 456.
    const int64_t end = pos + length - 2;  // where the block's end word stands
    if (LoadI16(block, size_t(end)) != kDialEndMark)
        return Refuse(fault, "A dialogue block does not end with its end word.", end);

    // The records: types, lengths, numbers, root bits, texts.
    std::vector<uint8_t> seen(32768, 0);
    // Links may name items that come later in the block, so the offsets are collected here and the
    // links checked once all numbers are known.
    std::vector<int64_t> items;
    for (int64_t at = pos; at < end;) {
        const uint8_t* item = block + at;
        if (end - at < kDialItemHead) return Refuse(fault, "An item runs past the end of its dialogue block.", at);
        int16_t type = LoadI16(item, ITEMREC_TYPE);
        if (type == kDialEndMark) return Refuse(fault, "A dialogue block ends before its length.", at);
        if (type < 0 || type >= kDialItemTypes) return Refuse(fault, "An item has an unknown type.", at);
        int32_t len = RecordLength(item);
        // The lower limit makes the walk advance on each pass. The upper one means that the last
        // record must finish exactly at end, or the remainder is refused as a bad item.
        if (len < kDialItemHead || (len & 1) || len > end - at)
            return Refuse(fault, "An item has a bad record length.", at);
        int16_t number = LoadI16(item, ITEMREC_NUMBER);
        if (number < 0) return Refuse(fault, "An item has a negative number.", at);
        if (at == pos && number != 0) return Refuse(fault, "A root item is not item 0.", at);
        // The number is already known to be 0 to 32767, which matches the size of the table.
        if (seen[size_t(number)]) return Refuse(fault, "Two items of a dialogue have the same number.", at);
        seen[size_t(number)] = 1;
        // A second root bit, as the manager reads the style (a Value slot of any type).
        if (at != pos && DialSlotOffset(SLOT_STYLE) + DIALVALUE_SIZE <= len &&
            DialValueKind(LoadU16(item, DialSlotOffset(SLOT_STYLE))) == DIALKIND_VALUE &&
            (static_cast<uint32_t>(GetDialValue(item, SLOT_STYLE)) & ITEMFLAG_ROOT))
            return Refuse(fault, "A dialogue holds a second root item.", at);
        // A record may be shorter than its type's full slot count; the walk then stops at the last
        // slot that fits. Texts of Buffer and BufPtr slots depend on live data, so they are tested
        // when read instead.
        for (int32_t s = kDialSlotFirst; s <= kDialSlotCount[type] && DialSlotOffset(s) + DIALVALUE_SIZE <= len; ++s) {
            uint32_t textAt;
            size_t textLength;
            if (ValueSlot(item, s, DIALTYPE_POINTER, &textAt) && !TextInRecord(item, textAt, &textLength))
                return Refuse(fault, "An item's text lies outside its record.", at);
        }
        items.push_back(at);
        at += len;
    }

    // The links name items of the block; child and sibling never the root.
    for (int64_t at : items) {
        const uint8_t* item = block + at;
        auto exists = [&](int16_t n) { return n >= 0 && seen[size_t(n)]; };
        for (int32_t field : {ITEMREC_CHILD, ITEMREC_SIBLING}) {
            int16_t n = LoadI16(item, field);
            // Here -1 means no link, and 0 is refused because the root cannot be a child or
            // sibling. The TAB links below do accept the root.
            if (n != -1 && (n == 0 || !exists(n)))
                return Refuse(fault, "An item links to a child or sibling its dialogue lacks.", at);
        }
        for (int32_t field : {ITEMREC_TAB_NEXT, ITEMREC_TAB_PREV}) {
            int16_t n = LoadI16(item, field);
            if (n != -1 && !exists(n)) return Refuse(fault, "An item's TAB link names an item its dialogue lacks.", at);
        }
        // Unlike the other links, -1 is not accepted here: the redraw link must name an existing
        // item, which may be the root or the item itself.
        if (!exists(LoadI16(item, ITEMREC_REDRAW)))
            return Refuse(fault, "An item's redraw item is not in its dialogue.", at);
    }
    *blockLength = length;
    return 0;
}

}  // namespace

int32_t VerifyResourceBlock(const uint8_t* block, int32_t used, T_RESOURCEFAULT* fault) {
    if (!block || used < DIALRES_EMPTY_SIZE) return Refuse(fault, "The resource file is too short.", 0);
    int64_t pos = DIALRES_FIRST_BLOCK;
    int32_t count = 0;
    for (;;) {
        if (used - pos < 2) return Refuse(fault, "The resource file has no end mark.", pos);
        // The walk ends at the first end mark, and bytes after it are not examined. A block with
        // no dialogues returns 0, which is a success.
        if (LoadI16(block, size_t(pos)) == kDialEndMark) return count;
        if (used - pos < kDialItemHead) return Refuse(fault, "A dialogue block runs past the end of the file.", pos);
        int64_t length = 0;
        if (VerifyDialogueBlock(block, pos, used, fault, &length) < 0) return -1;
        if (++count > 0x7FFF) return Refuse(fault, "The resource file holds too many dialogues.", pos);
        // A verified length covers at least the root and its end word and stays within used, so
        // pos moves forward and never passes the end.
        pos += length;
    }
}
