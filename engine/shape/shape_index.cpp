/*
 * Keeps the shape chunk and the tables that point into it in step. The chunk is one movable block
 * of shapes in number order, with a name table found by its offset, so raw pointers into it go
 * stale when it is resized or moved. Insertions and replacements go through one resize routine,
 * which grows the block, rebases what it was given and shifts the stored offsets; the per-shape
 * tables must then be rebuilt by a new index walk. Storing a shape joins these steps: index, pick
 * a slot, resize, index again, write the name.
 */
#include "engine/shape/shape_index.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo_journal.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"

uint8_t* gShapeRecordTable[kShapeTableEntries];
uint8_t* gShapeEdgeSections[kShapeTableEntries];
uint8_t* gShapeFacetSections[kShapeTableEntries];
uint8_t* gShapeNormalSections[kShapeTableEntries];
// Shifted by one entry so that a shape number serves directly as index: shape -1 is table entry 0,
// shape 0 is entry 1.
uint8_t** const gShapeRecordIndex = &gShapeRecordTable[1];
uint8_t* gShapeEditSections[12];
uint8_t* gShapeLoadedBlock;
int32_t gShapeLoadedLength;
uint8_t* gClipArtRemapTable;
int32_t gShapeChunkLengthMark;

static int32_t sIndexedShapes;  // entries the last index filled

// Undo data kinds of the shape chunk and its name table.
constexpr uint8_t kUndoShapeChunk = 16;
constexpr uint8_t kUndoShapeNames = 17;

// ---- shape lists ------------------------------------------------------------------------------------

const char* ShapeListName(const uint8_t* list, int32_t i) {
    // Entries are packed without padding, so entry 2 starts at byte 18, with its number at 22 and
    // its flags at 26. The fields are therefore unaligned and go through the byte load and store
    // helpers.
    return PtrAs<const char>(LoadU32(list, static_cast<size_t>(i) * kShapeListEntrySize));
}
int32_t ShapeListNumber(const uint8_t* list, int32_t i) {
    return LoadI32(list, static_cast<size_t>(i) * kShapeListEntrySize + 4);
}
void SetShapeListEntry(uint8_t* list, int32_t i, const char* name, int32_t number, uint8_t flags) {
    size_t at = static_cast<size_t>(i) * kShapeListEntrySize;
    StoreU32(list, at, RefOf(name));
    StoreI32(list, at + 4, number);
    StoreU8(list, at + 8, flags);
}
void SetShapeListNumber(uint8_t* list, int32_t i, int32_t number) {
    StoreI32(list, static_cast<size_t>(i) * kShapeListEntrySize + 4, number);
}
// Depends on the closing null name: a list without it would be read past its end. A null list
// counts as empty.
int32_t ShapeListCount(const uint8_t* list) {
    int32_t n = 0;
    if (list)
        while (LoadU32(list, static_cast<size_t>(n) * kShapeListEntrySize) != 0) ++n;
    return n;
}

// ---- index ----------------------------------------------------------------------------------------

void IndexShapeBlock() {
    // Everything is cleared before the first check, so an absent or damaged chunk leaves null
    // entries and a count of 0 rather than pointers from an earlier index.
    std::memset(gShapeRecordTable, 0, sizeof gShapeRecordTable);
    std::memset(gShapeEdgeSections, 0, sizeof gShapeEdgeSections);
    std::memset(gShapeFacetSections, 0, sizeof gShapeFacetSections);
    std::memset(gShapeNormalSections, 0, sizeof gShapeNormalSections);
    sIndexedShapes = 0;
    gShapeNameTable = nullptr;
    if (!gShapeBlock || gShapeBlockUsed < kShapeChunkHeader + 2) return;
    int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
    // The table must start early enough for at least one 16-bit word to lie within the used bytes;
    // otherwise the chunk is treated as having no name table.
    if (table > 0 && table <= gShapeBlockUsed - 2) gShapeNameTable = gShapeBlock + table;

    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    uint8_t* p = gShapeBlock + kShapeChunkHeader;
    int32_t k = 0;
    while (k < kShapeTableEntries && p + 2 <= end && LoadI16(p, T_SHAPESECTION::kType) != kShapeEndMark) {
        // Section pointers are gathered in locals and reach the tables only once the shape's own
        // end mark is found, so a shape cut off halfway leaves no partial entries.
        uint8_t* s = p;
        uint8_t *edges = nullptr, *facets = nullptr, *normals = nullptr;
        for (;;) {
            if (s + 2 > end) return;  // damaged: the shapes from here on stay unindexed
            if (LoadI16(s, T_SHAPESECTION::kType) == kShapeEndMark) break;
            if (s + 4 > end) return;
            uint16_t len = LoadU16(s, T_SHAPESECTION::kLength);
            // The minimum length also guarantees progress: a section of length 0 would keep the
            // walk on the same spot for ever.
            if (len < T_SHAPESECTION::kHeadSize || len > end - s) return;
            int16_t type = LoadI16(s, T_SHAPESECTION::kType);
            // The first section of a type wins. Edges and facets are kept from their data on,
            // normals from the section head, so users of the tables must not treat the three
            // alike.
            if (type == SHAPE_SECTION_EDGES && !edges) edges = s + T_SHAPESECTION::kData;
            if (type == SHAPE_SECTION_FACETS && !facets) facets = s + T_SHAPESECTION::kData;
            if (type == SHAPE_SECTION_NORMALS && !normals) normals = s;
            s += len;
        }
        gShapeRecordTable[k] = p;
        gShapeEdgeSections[k] = edges;
        gShapeFacetSections[k] = facets;
        gShapeNormalSections[k] = normals;
        // Updated with each shape, so the count is still right when damage further on makes the
        // walk return early.
        sIndexedShapes = ++k;
        // Steps over this shape's end mark. A second end mark directly behind it closes the whole
        // list, which is what the outer loop tests.
        p = s + 2;
    }
}

int32_t CountIndexedShapes() { return sIndexedShapes; }

uint8_t* ShapeListEnd() {
    if (!gShapeBlock || gShapeBlockUsed < kShapeChunkHeader + 2) return nullptr;
    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    uint8_t* p = gShapeBlock + kShapeChunkHeader;
    for (int32_t k = 0; p + 2 <= end; ++k) {
        if (LoadI16(p, T_SHAPESECTION::kType) == kShapeEndMark) return p;
        int32_t len = ShapeStoredLength(p, end);
        // Gives up on a malformed shape, or when the full number of table entries has been passed
        // without meeting the list end.
        if (len < 0 || k >= kShapeTableEntries) return nullptr;
        p += len;
    }
    return nullptr;
}

// ---- resizing -----------------------------------------------------------------------------------------

// Drops the newest undo record when it saved shape-chunk bytes at `dst`: the
// change it describes never happened.
static void DropUndoRecordFor(const uint8_t* dst) {
    if (!gUndoBuffer || !gUndoJournalTop || !gShapeBlock) return;
    uint8_t* top = gUndoJournalTop;
    // The last byte of the undo buffer; a stored size of 0 stands for 4000 bytes.
    uint8_t* last = gUndoBuffer + (gUndoBufferSize ? gUndoBufferSize : 4000) - 1;
    if (top < gUndoBuffer || top + UNDOREC_HEADER_SIZE > last) return;
    if (LoadI8(top, UNDOREC_GROUP) <= 0) return;  // not a record
    uint8_t kind = LoadU8(top, UNDOREC_KIND);
    if (kind != kUndoShapeChunk && kind != kUndoShapeNames) return;
    // Kind and offset must both match the failed change; a record for other bytes of the chunk
    // belongs to an earlier change and stays.
    if (LoadI32(top, UNDOREC_OFFSET) != dst - gShapeBlock) return;
    int32_t length = LoadI32(top, UNDOREC_LENGTH);
    if (length < 0 || length > last - top - UNDOREC_HEADER_SIZE) return;
    // The newest record lies at the lowest address, so dropping it moves the top up past its
    // header and its saved bytes to the next older record.
    gUndoJournalTop = top + UNDOREC_HEADER_SIZE + length;
}

int32_t ResizeShapeBlock(uint8_t* dst, int32_t newLen, int32_t oldLen, uint8_t* blockEnd,
                         const uint8_t* src) {
    // The return value is a distance, not a status, so callers learn of failure only from this
    // flag. It is cleared here and set on each failing path.
    gOutOfMemoryFlag = 0;
    uint8_t* const startAtCall = gShapeBlock;
    if (!gShapeBlock || newLen < 0 || oldLen < 0 || dst < gShapeBlock ||
        dst > gShapeBlock + gShapeBlockUsed || oldLen > gShapeBlock + gShapeBlockUsed - dst) {
        gOutOfMemoryFlag = 1;  // a call outside the chunk changes nothing
        return 0;
    }
    for (;;) {
        // Bytes from dst to the end of the used part, the oldLen bytes to be replaced included.
        // Computed anew in each round because dst may have been rebased.
        int32_t keep = static_cast<int32_t>(gShapeBlock + gShapeBlockUsed - dst);
        if (ReplaceBlockBytes(dst, newLen, oldLen, blockEnd, src, keep) == 0) break;
        // No room: grow the block to 3/2 of its capacity and try again.
        int32_t oldCapacity = gShapeBlockCapacity;
        // Worked out in 64 bits so that the product cannot overflow. A capacity of 1000 grows to
        // 1500, then 2250; capacities 0 and 1 would not grow by this rule and get 256 more
        // instead.
        int64_t grown = static_cast<int64_t>(oldCapacity) * 3 / 2;
        if (grown <= oldCapacity) grown = static_cast<int64_t>(oldCapacity) + 256;
        uint8_t* oldBlock = gShapeBlock;
        void* block = grown > 0x7FFFFEFF ? nullptr : ReallocMemory(gShapeBlock, static_cast<int32_t>(grown));
        if (!block) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            DropUndoRecordFor(dst);
            // Only this call's own record goes: the undo journal's step
            // functions (closing and undoing the step in progress) lie above
            // this layer, and what the operation changed before stays.
            gOutOfMemoryFlag = 1;
            // Not necessarily 0: an earlier round of the loop may have grown and moved the block
            // before this one failed.
            return static_cast<int32_t>(gShapeBlock - startAtCall);
        }
        uint8_t* moved = static_cast<uint8_t*>(block);
        // The source may itself lie in the chunk, for instance when a shape is copied to another
        // slot, and must then follow the block to its new place.
        if (src && src >= oldBlock && src < oldBlock + oldCapacity) src = moved + (src - oldBlock);
        dst = moved + (dst - oldBlock);
        gShapeBlock = moved;
        gShapeBlockCapacity = static_cast<int32_t>(grown);
        blockEnd = gShapeBlock + gShapeBlockCapacity;
        int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
        gShapeNameTable = table > 0 ? gShapeBlock + table : nullptr;
    }
    if (newLen != oldLen) {
        int32_t d = newLen - oldLen;
        int32_t at = static_cast<int32_t>(dst - gShapeBlock);
        int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
        // Offsets at or behind the change move with the bytes. Replacing 40 bytes at offset 100 by
        // 60 takes a table at 400 to 420, while one at 50 stays. A field of 0 means no table and
        // is left alone.
        if (table != 0 && table >= at) {
            table += d;
            StoreI32(gShapeBlock, kShapeNameTableField, table);
        }
        gShapeNameTable = table > 0 ? gShapeBlock + table : nullptr;
        gShapeBlockUsed += d;
        int32_t stamp = LoadI32(gShapeBlock, kShapeStampField);
        if (stamp != 0 && stamp >= at) StoreI32(gShapeBlock, kShapeStampField, stamp + d);
    }
    return static_cast<int32_t>(gShapeBlock - startAtCall);
}

// ---- name table of the chunk ------------------------------------------------------------------------

int32_t EnsureShapeNameTable() {
    if (!gShapeBlock) return -1;
    if (LoadI32(gShapeBlock, kShapeNameTableField) != 0) return 0;
    static const uint8_t kEmptyTable[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int32_t at = gShapeBlockUsed;
    ResizeShapeBlock(gShapeBlock + at, 4, 0, gShapeBlock + gShapeBlockCapacity, kEmptyTable);
    if (gOutOfMemoryFlag) return -1;
    // Stored only after the resize: an offset already equal to the insertion point would have been
    // shifted by the 4 new bytes and would point past the table.
    StoreI32(gShapeBlock, kShapeNameTableField, at);
    gShapeNameTable = gShapeBlock + at;
    return 0;
}

int32_t InsertShapeNameGroup(const uint8_t* group, int32_t length) {
    if (EnsureShapeNameTable() != 0) return -1;
    int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
    if (table <= 0 || table > gShapeBlockUsed - 2) return -1;
    uint8_t* groups = NameTableGroups(gShapeBlock + table, gShapeBlock + gShapeBlockUsed);
    if (!groups) return -1;
    ResizeShapeBlock(groups, length, 0, gShapeBlock + gShapeBlockCapacity, group);
    return gOutOfMemoryFlag ? -1 : 0;
}

// ---- slot services ---------------------------------------------------------------------------------

int32_t CountShapeSlots() {
    // Walks the chunk itself instead of using the index, so the result does not depend on when the
    // index was last rebuilt.
    if (!gShapeBlock || gShapeBlockUsed < kShapeChunkHeader + 2) return 0;
    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    const uint8_t* p = gShapeBlock + kShapeChunkHeader;
    int32_t shapes = 0;
    while (p + 2 <= end && LoadI16(p, T_SHAPESECTION::kType) != kShapeEndMark && shapes < kShapeTableEntries) {
        int32_t len = ShapeStoredLength(p, end);
        if (len < 0) break;
        p += len;
        ++shapes;
    }
    // Shape -1 takes the first place and is not counted: records for -1, 0 and 1 give 2.
    return shapes > 1 ? shapes - 1 : 0;
}

static bool IsEmptySlotName(const uint8_t* record) {
    // The length is checked first so that the 32 name bytes compared are known to belong to the
    // record.
    return record && LoadU16(record, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize &&
           std::strncmp(reinterpret_cast<const char*>(record + T_SHAPENAME::kName), gEmptySlotName, 32) == 0;
}

int32_t StoreShapeInSlot(const uint8_t* shape, const char* name, int32_t n) {
    gOutOfMemoryFlag = 0;
    if (!gShapeBlock || !shape) return -1;
    int32_t length = ShapeStoredLength(shape, nullptr);
    if (length < 2) return -1;
    char nameCopy[32];  // the name may lie in the chunk, which can move
    StoreNameField(reinterpret_cast<uint8_t*>(nameCopy), name);

    IndexShapeBlock();
    int32_t count = CountIndexedShapes();
    uint8_t* used = gShapeBlock + gShapeBlockUsed;
    // -2 means no slot found, since -1 is itself a valid shape number.
    int32_t slot = -2;
    // Only a shape that exists can be replaced by number. With count 4 the shapes are -1 to 2, so
    // n = 2 is replaced, while n = 3 goes on to the search for a slot with the empty name and,
    // failing that, to the end of the list as number 3.
    if (n >= 0 && n <= kMaxShapeNumber && n + 1 < count) {
        slot = n;
    } else {
        for (int32_t k = 0; k < count; ++k) {
            if (IsEmptySlotName(NameTableFind(gShapeNameTable, used, static_cast<uint16_t>(k - 1),
                                              NAME_KIND_SHAPE))) {
                slot = k - 1;
                break;
            }
        }
    }
    uint8_t* dst;
    int32_t oldLength;
    if (slot != -2) {
        dst = gShapeRecordTable[slot + 1];
        oldLength = ShapeStoredLength(dst, used);
        if (oldLength < 0) return -1;
    } else {
        slot = count - 1;
        if (slot > kMaxShapeNumber) return -1;
        // The new shape goes in front of the list-end word, which moves up behind it. A damaged
        // chunk has no reliable end, so nothing is appended to it.
        dst = ShapeListEnd();
        if (!dst) return -1;
        oldLength = 0;
    }
    ResizeShapeBlock(dst, length, oldLength, gShapeBlock + gShapeBlockCapacity, shape);
    if (gOutOfMemoryFlag) return -1;

    // The resize has shifted the bytes behind dst and perhaps moved the block, so the earlier
    // table pointers and `used` no longer hold.
    IndexShapeBlock();
    uint8_t* record = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed,
                                    static_cast<uint16_t>(slot), NAME_KIND_SHAPE);
    // An existing full-size record is overwritten in place, which needs no resize; otherwise a new
    // group holding this one name is inserted.
    if (record && LoadU16(record, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize) {
        StoreU16(record, T_SHAPENAME::kSlot, static_cast<uint16_t>(slot));
        StoreNameField(record + T_SHAPENAME::kName, nameCopy);
    } else {
        uint8_t group[kNewNameGroupSize];
        MakeNameGroup(group, NAME_KIND_SHAPE, static_cast<uint16_t>(slot), nameCopy);
        if (InsertShapeNameGroup(group, kNewNameGroupSize) != 0) {
            // Creating the name table can move the block even when the group then fails to go in,
            // so the pointers are refreshed on this path too.
            IndexShapeBlock();
            return -1;
        }
    }
    gDirtyFlags |= CHUNKBIT_SHAPES;
    IndexShapeBlock();
    return slot;
}

int16_t StoreShapeSlot(const uint8_t* shape, const char* name, int32_t n) {
    // The narrowing loses nothing, as slots end at 4999.
    return static_cast<int16_t>(StoreShapeInSlot(shape, name, n));
}

int16_t ClearShapeSlot(int32_t n) {
    if (n < 0 || n > kMaxShapeNumber) return -1;
    // Freeing overwrites the slot with the empty shape and name instead of removing it, so the
    // shapes behind it keep their numbers, and a later store without a usable number can find the
    // slot by that name. Storing may settle on a different slot, hence the comparison with n.
    return StoreShapeInSlot(gEmptySlotShape, gEmptySlotName, n) == n ? 0 : -1;
}
