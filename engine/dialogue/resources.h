// Dialogue resources and value slots: the stored form of every in-world
// dialogue, menu and toolbox, the look-up of a dialogue by name and of an item
// by number, the reading and writing of item slots, and the check a resource
// block passes before the engine uses it.
//
// T_DIALRESOURCE (a "RESC" chunk, version 5.10; all numbers little-endian):
//   +0    256-byte chunk header: tag "RESC" at 244, version 5 and 10 at 254
//         and 255, record-list offset 0 at 240
//   +256  dialogue blocks, one after the other
//   end   int16 -1 (where the next block would begin)
// A dialogue block is a run of item records that begins with its root item and
// ends with one int16 -1 (where the next record's type would stand). The root's
// slot 11 holds the block length, from the root's first byte to the first byte
// after that -1; the next block begins at root + slot 11. The root is the only
// item of the block whose style (slot 5) has ITEMFLAG_ROOT.
//
// T_DIALITEM (one item record, ITEMREC_ offsets below): type, record length
// (even; the distance to the next record), item number (root 0, others 1, 2,
// ... unique), five links to item numbers of the same dialogue (-1 none), the
// hot-key character, N value slots (slot n at 12 + 6n), then the item's
// NUL-terminated strings, padded to an even length. How many slots a record
// holds depends on its type (kDialSlotCount); the slot functions here never
// reach past the record.
//
// T_DIALVALUE (6 bytes: uint16 flags, uint32 value). Flags: bits 0-4 value
// type (DIALTYPE_), bit 5 unsigned bit field, bits 12-14 kind (DIALKIND_),
// bit 15 read-only. The value by kind: Null reads 0; Value is the value itself
// (a text's value is its offset from the item's first byte); Buffer is a field
// of the dialogue's data block (bits 0-23 signed byte offset, 24-28 width - 1,
// 29-31 start bit); BufPtr is the same field read through the 32-bit reference
// (Ref32) that the data block holds at the offset; Item and Func read 0.
//
// The data block. Buffer and BufPtr slots address the data block of the open
// dialogue being dispatched, or gDialogueData outside dispatch. A data block
// comes with its reach: the bytes before and after its pointer that slots may
// touch (SetDialogueData). A field that lies outside the reach, or a data block
// whose reach was never given, reads as 0 and is never written.
#pragma once

#include <cstdint>

#include "engine/core_upcalls.h"

// ---- T_DIALRESOURCE ---------------------------------------------------------------------------
enum : int32_t {
    DIALRES_FIRST_BLOCK = 256,  // the first dialogue block (or the end mark)
    DIALRES_EMPTY_SIZE = 258,   // a block with no dialogues: header and end mark
};
constexpr int16_t kDialEndMark = -1;
constexpr uint8_t kDialResourceVersion[2] = {5, 10};

// ---- T_DIALITEM -------------------------------------------------------------------------------
enum : int32_t {
    ITEMREC_TYPE = 0,      // int16 item type (0..28); -1 ends a block
    ITEMREC_LENGTH = 2,    // uint16 record length, even
    ITEMREC_NUMBER = 4,    // int16 item number
    ITEMREC_CHILD = 6,     // int16 first child (-1 none)
    ITEMREC_SIBLING = 8,   // int16 next sibling (-1 none)
    ITEMREC_TAB_NEXT = 10, // int16 next item in TAB order; on the root the first of the ring
    ITEMREC_TAB_PREV = 12, // int16 previous item in TAB order
    ITEMREC_REDRAW = 14,   // int16 item repainted when this one asks to be redrawn
    ITEMREC_HOTKEY = 16,   // uint16 hot-key character (low byte; 0 none)
    ITEMREC_SLOTS = 18,    // slot 1
};
constexpr int32_t kDialItemHead = ITEMREC_SLOTS;
constexpr int32_t kDialSlotFirst = 1;
constexpr int32_t kDialSlotLast = 19;
// Byte offset of slot n in an item record.
constexpr int32_t DialSlotOffset(int32_t n) { return 12 + 6 * n; }
// Record bytes that head and slots 1..n take.
constexpr int32_t DialItemSizeForSlots(int32_t n) { return kDialItemHead + 6 * n; }

// ---- T_DIALVALUE ------------------------------------------------------------------------------
enum : int32_t {
    DIALVALUE_FLAGS = 0,  // uint16
    DIALVALUE_VALUE = 2,  // uint32
    DIALVALUE_SIZE = 6,
};
enum : uint16_t {
    DIALVALUE_TYPE_MASK = 0x001F,
    DIALVALUE_UNSIGNED = 0x0020,  // set: the bit field is unsigned (an old resource converted sets it for its unsigned fields)
    DIALVALUE_KIND_MASK = 0x7000,
    DIALVALUE_READONLY = 0x8000,
};
constexpr int32_t kDialKindShift = 12;

// DIALVALUE_TYPE: bits 0-4 of the flags.
enum : uint16_t {
    DIALTYPE_UNTYPED = 0,
    DIALTYPE_INT = 1,
    DIALTYPE_FLOAT = 2,
    DIALTYPE_POINTER = 3,
    DIALTYPE_FIXED_FIRST = 16,  // 16..31: fixed point with (type & 15) + 1 fraction bits
    DIALTYPE_FIXED_LAST = 31,
};
// DIALVALUE_KIND: bits 12-14 of the flags; 6 and 7 are invalid.
enum : uint16_t {
    DIALKIND_NULL = 0,
    DIALKIND_VALUE = 1,
    DIALKIND_BUFFER = 2,
    DIALKIND_ITEM = 3,
    DIALKIND_FUNC = 4,
    DIALKIND_BUFPTR = 5,
};
inline uint16_t DialValueType(uint16_t flags) { return flags & DIALVALUE_TYPE_MASK; }
inline uint16_t DialValueKind(uint16_t flags) { return (flags & DIALVALUE_KIND_MASK) >> kDialKindShift; }
constexpr uint16_t DialValueFlags(uint16_t kind, uint16_t type) {
    return static_cast<uint16_t>((kind << kDialKindShift) | (type & DIALVALUE_TYPE_MASK));
}

// The field word of a Buffer or BufPtr slot.
enum : uint32_t {
    DIALFIELD_OFFSET_MASK = 0x00FFFFFF,  // signed byte offset
    DIALFIELD_WIDTH_SHIFT = 24,          // width - 1 (5 bits)
    DIALFIELD_START_SHIFT = 29,          // start bit (3 bits)
};
inline uint32_t DialFieldWord(int32_t offset, int32_t start, int32_t width) {
    return (static_cast<uint32_t>(offset) & DIALFIELD_OFFSET_MASK) |
           (static_cast<uint32_t>((width - 1) & 0x1F) << DIALFIELD_WIDTH_SHIFT) |
           (static_cast<uint32_t>(start & 7) << DIALFIELD_START_SHIFT);
}

// Slots the dialogue manager itself reads (the rest belong to the item types).
enum : int32_t {
    SLOT_X = 1,
    SLOT_Y = 2,
    SLOT_WIDTH = 3,
    SLOT_HEIGHT = 4,
    SLOT_STYLE = 5,
    SLOT_COLOUR_A = 6,
    SLOT_COLOUR_B = 7,
    SLOT_ACTION = 8,       // result code, or the name of a dialogue to open
    SLOT_LABEL = 9,        // text, or an image number
    SLOT_FONT = 10,
    SLOT_VALUE = 11,
    SLOT_ROOT_NAME = 9,    // root: the dialogue's name (Value text)
    SLOT_ROOT_LENGTH = 11, // root: block length in bytes
    SLOT_ROOT_FLAGS = 12,  // root: dialogue flags (low 12 bits)
};
// Position word that centres an item in its parent.
constexpr int32_t kDialCentre = -32768;
// Dialogue names are compared exactly; at most this many characters.
constexpr int32_t kDialNameMax = 19;
// Slots a record of each item type holds (what the type reads).
extern const int8_t kDialSlotCount[29];
// The fewest slots a root record holds (the manager reads up to slot 12).
constexpr int32_t kDialRootSlots = 12;

// ---- the data block ---------------------------------------------------------------------------
// The data block of the dialogue being run (outside dispatch).
extern void* gDialogueData;
// Its reach: Buffer slots may touch gDialogueData - gDialogueDataBefore up to
// gDialogueData + gDialogueDataAfter (exclusive). The reach holds only while
// gDialogueDataReachOf equals gDialogueData; a data block set by plain
// assignment has no reach, and its slots read 0.
extern int32_t gDialogueDataBefore;
extern int32_t gDialogueDataAfter;
extern const void* gDialogueDataReachOf;
// Sets gDialogueData and its reach.
void SetDialogueData(void* data, int32_t before, int32_t after);
// Sets the data block and its reach while the scope lives; the ones before
// come back at its end.
struct DialogueDataScope {
    void* data = gDialogueData;
    int32_t before = gDialogueDataBefore, after = gDialogueDataAfter;
    const void* of = gDialogueDataReachOf;
    DialogueDataScope(void* block, int32_t reachBefore, int32_t reachAfter) {
        SetDialogueData(block, reachBefore, reachAfter);
    }
    ~DialogueDataScope() {
        gDialogueData = data;
        gDialogueDataBefore = before;
        gDialogueDataAfter = after;
        gDialogueDataReachOf = of;
    }
    DialogueDataScope(const DialogueDataScope&) = delete;
    DialogueDataScope& operator=(const DialogueDataScope&) = delete;
};
// Bytes a slot's pointer may use from `p`: to the end of the current data
// block's reach, or of the engine block that holds p; 0 outside both.
int32_t DialDataRoom(const void* p);

// ---- look-up ----------------------------------------------------------------------------------
// Root item of the named dialogue: the world's resource block first, then the
// system's. Null for a null name or when neither has it.
uint8_t* FindResourceDialogue(const char* name);
// Root item of the named dialogue in one resource block of `used` bytes; null
// for a null block or name, an empty block, or no match. The walk stops as not
// found at a record that is not a root or a block length that does not move
// forward or leaves the block. gDialogueData is null for the walk.
uint8_t* FindDialogueInBlock(uint8_t* block, int32_t used, const char* name);
// The item with that number in the root's dialogue block (0 is the root); null
// for a null root, a root without ITEMFLAG_ROOT, or no such item before the end
// word or the block length, whichever comes first.
uint8_t* FindDialItem(uint8_t* root, int32_t number);

// ---- value slots ------------------------------------------------------------------------------
// The slot's value type, with the raw read value in *out (the 32 bits, or the
// address for a type-3 slot; see the kinds above); 0 with *out untouched for a
// null item, a slot outside 1..19 or past the record, or a kind of 6 or 7.
uint16_t ReadDialValue(const uint8_t* item, int32_t slot, uintptr_t* out);
// Integer as stored; float truncated toward zero; fixed point shifted right
// arithmetically by its fraction bits; other types 0.
int32_t GetDialValue(const uint8_t* item, int32_t slot);
// Integer converted; float widened; fixed point divided by 2^fraction bits.
double GetDialFloat(const uint8_t* item, int32_t slot);
// The pointer of a type-3 slot; null for other types, and for a text whose
// terminator does not lie in reach (in the record for a Value text, in the
// data block's reach for a Buffer, in the referenced engine block for a BufPtr).
void* GetDialPointer(const uint8_t* item, int32_t slot);
// 1 stored, 0 refused: a null item, a slot outside 1..19 or past the record, a
// read-only slot, a pointer or untyped slot, kinds Item, Func, 6 and 7, a
// Buffer field without a data block or outside its reach. A Null slot accepts
// the write and keeps nothing. A BufPtr slot whose reference is null stores
// nothing and answers 1.
int32_t SetDialValue(uint8_t* item, int32_t slot, int32_t value);
int32_t SetDialFloat(uint8_t* item, int32_t slot, float value);
// Overwrites both words of the slot (the read-only bit is ignored); the new
// value type, 0 for a null item or a slot outside 1..19 or past the record.
int32_t SetDialValueRaw(uint8_t* item, int32_t slot, uint16_t flags, uint32_t value);

// The bit field of `width` bits (above 32 counts as 32) from bit `start` of
// base[offset] on (a start above 7 moves the offset on by start / 8 bytes),
// through the following bytes in little-endian order; zero-extended when
// `isUnsigned`, else sign-extended. 0 for a null base. The caller answers for
// the bytes the field spans.
uint32_t ReadBitField(const uint8_t* base, int32_t start, int32_t width, int32_t offset, int32_t isUnsigned);
// Replaces exactly the field's bits by the low `width` bits of value; the bits
// around it stay. Returns the stored bits; a null base stores nothing (0).
uint32_t WriteBitField(uint8_t* base, int32_t start, int32_t width, int32_t offset, uint32_t value);
// Bytes a field from `start` of `width` bits spans (after the normalisation above).
int32_t BitFieldBytes(int32_t start, int32_t width);

// GetDialValue / GetDialPointer of an item of an open dialogue, with that
// dialogue's data block as gDialogueData for the call; 0 / null for a
// dialogue or item that is not open.
int32_t ReadOpenDialValue(int32_t dialogue, int32_t item, int32_t slot);
void* ReadOpenDialPointer(int32_t dialogue, int32_t item, int32_t slot);

// ---- checking a resource block -----------------------------------------------------------------
// Why a resource block was refused: a fixed text and the offset of the record
// at fault.
struct T_RESOURCEFAULT {
    const char* what;
    int32_t at;
};
// Checks a whole resource block of `used` bytes before the engine uses it:
// every block walks from its root to its end word inside the block and the
// used size; roots are of a root type (1..3), hold the root bit, at least 12
// slots, a Value text name of 1 to 19 characters and the exact block length;
// every record has a type of 0..28, an even length that holds its head, a
// number from 0 and unique in its block, no second root bit, links naming
// items of the block (child and sibling never the root), and its Value texts
// inside the record with their terminator. The number of dialogues, or -1
// with *fault filled (when given).
int32_t VerifyResourceBlock(const uint8_t* block, int32_t used, T_RESOURCEFAULT* fault);
