/*
 * Builds the pointer index over the objects of the world block, puts their records back to
 * starting values and checks a world chunk for damage. An object is a run of length-prefixed
 * records that starts with a type-0 header, and relative child and sibling links join the objects
 * into a tree. BuildObjectIndex walks that tree and gives each object a slice of one shared
 * pointer pool, which GetObjectAttr reads; GrowAttributePool has to size the pool first, because
 * an object that does not fit is left out. Viewpoint paths, program variables and numbered record
 * lists are worked out from the same raw bytes.
 */
#include "engine/core/world_db.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core_upcalls.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Points at the object's slice of gAttrPointerPool, one cell per record type; null for a number
// that was not indexed. Since the cells live in the pool, a pool that moves while growing leaves
// these pointers stale until the index is built again.
uint8_t** gObjectAttrTable[kMaxObjects];
// The highest valid cell of the slice, not a count. It is 0 for an object that was never indexed
// as well as for one with only a header, so the table pointer has to be tested too.
int16_t gObjectAttrTop[kMaxObjects];
uint8_t gObjectShapeDirty[kMaxObjects];
uint8_t** gAttrPointerPool;
// Counted in cells, not bytes. It holds 5000 before any pool exists and so acts as the smallest
// size GrowAttributePool first asks for.
int32_t gAttributePoolCapacity = 5000;
// The next free cell. BuildObjectIndex appends from here and does not rewind it, so a full rebuild
// needs it set back to 0 first, or the old slices go on using up the pool.
int32_t gAttrPoolCursor;
// These entries point into the viewpoint record itself, so they hold only as long as that record
// stays where it is. gViewpointPoints points into gViewPathData instead, at 12 bytes per frame.
uint8_t* gViewpointTable[kMaxViewpoints];
uint8_t* gViewpointPoints[kMaxViewpoints];
uint8_t* gViewPathData;
int32_t gViewPathDataSize;
uint8_t& gHorizonSkyColour = ArenaStatic<uint8_t>();
uint8_t gHorizonSkyBands, gHorizonSkyBandStep;
uint8_t& gHorizonGroundColour = ArenaStatic<uint8_t>();
uint8_t gHorizonGroundBands, gHorizonGroundBandStep;
uint8_t& gInitialAmbientLight = ArenaStatic<uint8_t>();
uint8_t& gAmbientLight = ArenaStatic<uint8_t>();
uint32_t gLayerVisibility[8];
int32_t gCameraOrbitStale;
uint32_t gWorldResetCount;
uint8_t (&gKplFlags)[256] = ArenaStatic<uint8_t[256]>();
uint8_t (&gCounters)[256] = ArenaStatic<uint8_t[256]>();
int16_t gViewViewpoints[kViewSlots];
int16_t gCurrentUser;
int16_t gCurrentViewpoint;
uint8_t* gKplMessageNodes;
uint8_t* gKplMessageFree;
uint8_t* gKplMessageHead;

// Shortest length accepted for each record type, the 4-byte head included. ResetRecord and
// CheckWorldChunk read fields at fixed offsets on the strength of this table, so a field added to
// a record's fixed part has to raise its entry. An entry of 0 accepts any length.
const int16_t gAttrMinLength[kAttrTypeCount] = {68, 6, 6, 30, 14, 16, 5, 20, 5, 5, 8, 12, 10, 6, 68, 16, 24, 61,
                                                22, 0, 54, 16, 258, 6, 6, 6, 32, 28, 10, 8, 6, 6, 6, 6, 22};
// Indexed by record type in step with gAttrMinLength, so a new type needs its entry at the same
// place in both tables.
const char* const gAttrDialogueNames[kAttrTypeCount] = {
    "EDIT_W_INV", "EDIT_W_COL", "EDIT_W_DEF", "EDIT_W_ROT", "EDIT_W_DIS", "EDIT_W_ANG", "EDIT_T_TEXT1",
    "EDIT_W_ANI", "EDIT_T_TEXT1", "EDIT_T_TEXT1", "EDIT_W_ACL", "EDIT_W_ATT", "EDIT_W_SHO", "EDIT_T_TEXT1",
    "EDIT_W_LIG", "EDIT_W_ISZ", "EDIT_W_BEN", "EDIT_W_VPT", "EDIT_W_BUB", "EDIT_W_CTR", "EDIT_W_CLN",
    "EDIT_W_IPS", "EDIT_W_DYN", "EDIT_W_LIT", "EDIT_W_DLC", "EDIT_W_TRA", "EDIT_W_TXR", "EDIT_W_SOR",
    "EDIT_W_SPX", "EDIT_W_SNX", "", "", "", "", "EDIT_W_ASN"};

// While this is null, ResetProgramVariables returns at once and program records keep the variable
// values they hold.
int32_t (*gKplInstructionLength)(const uint8_t* instruction);

// ---- bounds -----------------------------------------------------------------------------------
// The used end of the engine block that holds `p`, or null when `p` lies in
// none of the component blocks. Every walk over world or shape data stays
// below this end.
static const uint8_t* UsedEndOf(const uint8_t* p) {
    // Holds the addresses of the block globals rather than their values, so the static table stays
    // right when a block is moved or its used size changes.
    struct Block {
        uint8_t* const* base;
        const int32_t* used;
    };
    static const Block kBlocks[] = {
        {&gWorldBlock, &gWorldBlockUsed},   {&gShapeBlock, &gShapeBlockUsed},
        {&gImageBlock, &gImageBlockUsed},   {&gSoundBlock, &gSoundBlockUsed},
        {&gInterfaceImageBlock, &gInterfaceImageBlockUsed},
    };
    if (p == nullptr) return nullptr;
    for (const Block& b : kBlocks) {
        const uint8_t* base = *b.base;
        // The test excludes the used end itself, so a pointer just behind the last used byte
        // belongs to no block and gives null, which the callers treat as nothing to walk.
        if (base != nullptr && *b.used > 0 && p >= base && p < base + *b.used) return base + *b.used;
    }
    return nullptr;
}

// ---- the index -------------------------------------------------------------------------------
uint8_t* GetObjectAttr(uint32_t object, int32_t type) {
    // The object number is unsigned, so a negative number converted by a caller becomes a huge one
    // and fails this single comparison.
    if (object >= static_cast<uint32_t>(kMaxObjects) || type < 0) return nullptr;
    if (type > gObjectAttrTop[object]) return nullptr;
    uint8_t** cells = gObjectAttrTable[object];
    return cells ? cells[type] : nullptr;
}

// One object's run of records, checked against `end`: every record head and
// body lies below it, lengths are at least 4, and the run ends with a negative
// type. Returns the highest type (-1 for a damaged run) and the end of the
// terminating word.
static int32_t ScanRun(const uint8_t* object, const uint8_t* end, const uint8_t** runEnd) {
    // The highest type decides how many cells the object takes: records of types 0, 5 and 12
    // return 12, and the index then reserves 13 cells, with those of the absent types left null.
    const uint8_t* q = object;
    int32_t top = -1;
    for (;;) {
        if (end - q < 2) return -1;
        int16_t type = LoadI16(q, ATTRHEAD_TYPE);
        if (type < 0) {
            *runEnd = q + 2;
            return top;
        }
        if (end - q < 4) return -1;
        uint16_t len = LoadU16(q, ATTRHEAD_LENGTH);
        // The lower limit does more than catch bad data: a length of 0 would leave q in place and
        // the loop would not end.
        if (len < 4 || len > end - q) return -1;
        if (type > top) top = type;
        q += len;
    }
}

// An object header fit to be followed: a whole type-0 record of 68 bytes or
// more inside the data.
static bool HeaderFits(const uint8_t* header, const uint8_t* start, const uint8_t* end) {
    // The size comparison has to come first, because the reads after it rely on the header's bytes
    // lying inside the data.
    return header >= start && end - header >= OBJ_HEADER_SIZE && LoadI16(header, ATTRHEAD_TYPE) == 0 &&
           LoadU16(header, ATTRHEAD_LENGTH) >= OBJ_HEADER_SIZE && LoadU16(header, ATTRHEAD_LENGTH) <= end - header;
}

// The object a link leads to when it lies inside [start, end). Links may
// point backward (a re-parented object keeps its place in the block), so
// every walk marks the headers it has visited and stops at one seen before.
static uint8_t* FollowLink(uint8_t* header, int32_t field, const uint8_t* start, const uint8_t* end) {
    // Offsets count from the header that holds the link, not from the block, and 0 means there is
    // no link. A header at 200 with an offset of -150 leads to 50. Only the landing place is
    // checked here; whether a header stands there is left to HeaderFits.
    int32_t off = LoadI32(header, field);
    if (off == 0) return nullptr;
    // Added in 64 bits, since a damaged offset near the int32 limit would overflow and could seem
    // to land inside the data.
    int64_t at = (header - start) + int64_t(off);
    if (at < 0 || at >= end - start) return nullptr;
    return header + off;
}

// Marks a header as visited; false when it was visited before.
static bool FirstVisit(std::vector<bool>& seen, const uint8_t* header, const uint8_t* start) {
    // The map has one flag per byte of data from start, so the header must already be known to lie
    // in range. That is why callers run HeaderFits first.
    auto at = static_cast<size_t>(header - start);
    if (seen[at]) return false;
    seen[at] = true;
    return true;
}

// Sums the cells the index will need, the highest type plus one for each object reached. Siblings
// are followed in the inner loop and children wait on the stack; the order differs from that of
// BuildObjectIndex, which does not matter for a sum. An object outside the component blocks counts
// as 0.
int32_t CountAttributeSlots(const uint8_t* object) {
    const uint8_t* end = UsedEndOf(object);
    if (end == nullptr) return 0;
    const uint8_t* start = object;
    int32_t total = 0;
    int32_t visited = 0;
    std::vector<bool> seen(static_cast<size_t>(end - start), false);
    std::vector<uint8_t*> pending{const_cast<uint8_t*>(object)};
    while (!pending.empty()) {
        uint8_t* obj = pending.back();
        pending.pop_back();
        for (; obj != nullptr && visited < kMaxObjects; obj = FollowLink(obj, OBJ_SIBLING, start, end)) {
            if (!HeaderFits(obj, start, end) || !FirstVisit(seen, obj, start)) break;
            ++visited;
            const uint8_t* runEnd = nullptr;
            int32_t top = ScanRun(obj, end, &runEnd);
            // A damaged run adds no cells and its children are not followed, but continue still
            // moves on to its sibling, just as the index build does.
            if (top < 0) continue;
            total += top + 1;
            if (uint8_t* child = FollowLink(obj, OBJ_CHILD, start, end)) pending.push_back(child);
        }
    }
    return total;
}

// Returns 0 when the pool is large enough or was enlarged, and -1 after telling the user that
// memory ran out. The globals change only on success.
int32_t GrowAttributePool() {
    const int32_t need = (gWorldBlock ? CountAttributeSlots(gWorldBlock + kChunkHeaderSize) : 0) + kAttributePoolSpare;
    // The comparison is strict, so a need equal to the capacity already makes the pool grow.
    if (gAttrPointerPool != nullptr && need < gAttributePoolCapacity) return 0;
    constexpr int32_t kCell = static_cast<int32_t>(sizeof(uint8_t*));
    static_assert(kMaxAttributePoolCells <= INT32_MAX / kCell, "the pool's size must fit its allocation");
    void* pool = nullptr;
    int32_t capacity = need;
    if (need <= kMaxAttributePoolCells) {
        // A first allocation that needs 1200 cells takes the starting 5000. A need of 6000 against
        // 5000 takes half as much again, 9000, so that a slowly growing world does not reallocate
        // each time. The product is formed in 64 bits and capped at the limit.
        if (need < gAttributePoolCapacity)
            capacity = gAttributePoolCapacity;
        else
            capacity = static_cast<int32_t>(std::min<int64_t>(int64_t(need) * 3 / 2, kMaxAttributePoolCells));
        pool = ReallocMemory(gAttrPointerPool, capacity * kCell);
        // The extra room is only a convenience, so when the larger request fails the exact need is
        // tried before giving up.
        if (pool == nullptr && capacity != need) {
            capacity = need;
            pool = ReallocMemory(gAttrPointerPool, capacity * kCell);
        }
    }
    if (pool == nullptr) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK_CANCEL);
        return -1;
    }
    gAttrPointerPool = static_cast<uint8_t**>(pool);
    gAttributePoolCapacity = capacity;
    return 0;
}

// Copies as much as both sides hold. A length can come in negative, when a record is shorter than
// the data offset its caller subtracts, and then nothing is copied.
static void CopyWithin(uint8_t* dst, int32_t dstLen, const uint8_t* src, int32_t srcLen) {
    int32_t n = dstLen < srcLen ? dstLen : srcLen;
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
}

// The payload of the shape's facet-colour section (type 3) and its length.
static const uint8_t* ShapeFacetColours(int16_t shape, int32_t* length) {
    // The record table is shifted by one: shape -1 sits in entry 0 and shape 0 in entry 1, hence
    // the lower limit of -1.
    if (shape < -1 || shape > kMaxShapeNumber) return nullptr;
    const uint8_t* sec = gShapeRecordTable[shape + 1];
    const uint8_t* end = UsedEndOf(sec);
    if (sec == nullptr || end == nullptr) return nullptr;
    while (end - sec >= 4) {
        int16_t type = LoadI16(sec, T_SHAPESECTION::kType);
        uint16_t len = LoadU16(sec, T_SHAPESECTION::kLength);
        if (type < 0 || len < 4 || len > end - sec) return nullptr;
        if (type == SHAPE_SECTION_COLOURS) {
            *length = len - 4;
            return sec + 4;
        }
        sec += len;
    }
    return nullptr;
}

// Copies `n` bytes from +src to +dst of a record when both lie inside it.
static void Take(uint8_t* rec, int32_t len, int32_t dst, int32_t src, int32_t n) {
    // A record too short to hold both fields is left as it is, which lets ResetRecord ask for
    // fields near the end of a light record without testing its length each time.
    if (dst + n <= len && src + n <= len) std::memmove(rec + dst, rec + src, static_cast<size_t>(n));
}

// Entries of a counted attribute (uint16 count at +4) that lie whole inside it.
static int32_t FittingEntries(const uint8_t* rec, int32_t len, int32_t first, int32_t size) {
    // The stored count is trusted only up to what fits. A record of 40 bytes with entries of 14
    // from offset 6 has room for (40 - 6) / 14 = 2, so a count of 5 becomes 2.
    if (len < ATTRREC_ENTRIES) return 0;
    int32_t count = LoadU16(rec, ATTRREC_COUNT);
    int32_t room = (len - first) / size;
    if (room < 0) room = 0;
    return count < room ? count : room;
}

// Whether a record of this type and length is too short to hold its fields
// (the one-facet colour record of earlier versions is read as it is).
static bool RecordTooShort(int16_t type, int32_t len) {
    if (type == ATTR_CURRENT_COLOURS && len == kShortOneFacetColoursLength) return false;
    return type >= 0 && type < kAttrTypeCount && len < gAttrMinLength[type];
}

// Puts the run-time fields of one record back to the initial values stored beside them, in a
// partner record or in the shape. It runs while IndexOneObject is still filling cells, so cells
// holds the records met so far in the run. Paired records are therefore handled under both types:
// whichever comes second makes the copy, always from initial to current.
static void ResetRecord(uint8_t* header, uint8_t* rec, int16_t type, uint8_t** cells) {
    int32_t len = LoadU16(rec, ATTRHEAD_LENGTH);
    if (RecordTooShort(type, len)) return;
    switch (type) {
        case ATTR_STANDARD: {
            // The mask keeps the initial-state bits and drops the run-time ones; the shift then
            // copies each kept bit into the bit above it. If 0x10 survives the mask, the result is
            // 0x30.
            uint32_t b = LoadU32(rec, OBJ_FLAGS_B) & kFlagsBInitialMask;
            b |= b << 1;
            if (LoadU32(rec, OBJ_FLAGS_A) & kFlagsAForceBit31) b |= kFlagsBInvisible;
            StoreU32(rec, OBJ_FLAGS_B, b);
            StoreI16(rec, OBJ_RUNTIME_WORD, 0);
            break;
        }
        case ATTR_CURRENT_COLOURS:
            // One header flag picks the source: with it set the colours come from the shape's
            // colour section, otherwise from the object's own initial-colour record. The
            // initial-colour case tests the same flag, so it cannot overwrite colours taken from
            // the shape.
            if (LoadU32(header, OBJ_FLAGS_A) & kFlagsAFacetColours) {
                int32_t srcLen = 0;
                if (const uint8_t* src = ShapeFacetColours(LoadI16(header, OBJ_SHAPE), &srcLen))
                    CopyWithin(rec + ATTRREC_DATA, len - ATTRREC_DATA, src, srcLen);
            } else if (uint8_t* initial = cells[ATTR_INITIAL_COLOURS]) {
                CopyWithin(rec + ATTRREC_DATA, len - ATTRREC_DATA, initial + ATTRREC_DATA,
                           LoadU16(initial, ATTRHEAD_LENGTH) - ATTRREC_DATA);
            }
            break;
        case ATTR_INITIAL_COLOURS:
            if (!(LoadU32(header, OBJ_FLAGS_A) & kFlagsAFacetColours)) {
                if (uint8_t* current = cells[ATTR_CURRENT_COLOURS])
                    CopyWithin(current + ATTRREC_DATA, LoadU16(current, ATTRHEAD_LENGTH) - ATTRREC_DATA,
                               rec + ATTRREC_DATA, len - ATTRREC_DATA);
            }
            break;
        case ATTR_ROTATIONS:
        case ATTR_ANGULAR_VELOCITY:
            // Both record types keep three 16-bit values and their initial copies at the same
            // offsets, so one copy serves both.
            Take(rec, len, ROT_ANGLES, ROT_INITIAL, 6);
            break;
        case ATTR_PROGRAM:
            ResetProgramVariables(rec);
            break;
        case ATTR_ANIMATIONS: {
            int32_t n = FittingEntries(rec, len, ATTRREC_ENTRIES, kAnimEntrySize);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* e = rec + ATTRREC_ENTRIES + kAnimEntrySize * i;
                StoreU16(e, ANIM_POSITION, LoadU16(e, ANIM_INITIAL_POSITION));
                StoreU16(e, ANIM_STEP, LoadU16(e, ANIM_INITIAL_STEP));
                e[ANIM_MODE] = e[ANIM_INITIAL_MODE];
                e[ANIM_STATE] = e[ANIM_INITIAL_STATE];
            }
            break;
        }
        case ATTR_LIGHT_SOURCE: {
            Take(rec, len, LIGHT_RANGE, LIGHT_INITIAL_RANGE, 4);
            uint16_t w = LoadU16(rec, LIGHT_FLAGS);
            // The current on bit is cleared and then derived again from the initial on bit, which
            // itself stays in the word so that the next reset finds it.
            w = static_cast<uint16_t>((w & ~uint32_t(LIGHT_ON | LIGHT_ONCE_PER_OBJECT)) |
                                      ((w & LIGHT_INITIAL_ON) ? LIGHT_ON : 0));
            StoreU16(rec, LIGHT_FLAGS, w);
            Take(rec, len, LIGHT_POSITION, LIGHT_INITIAL_POSITION, 12);
            Take(rec, len, LIGHT_ANGLES, LIGHT_INITIAL_ANGLES, 6);
            Take(rec, len, LIGHT_SPOT_EXPONENT, LIGHT_INITIAL_SPOT_EXPONENT, 2);
            Take(rec, len, LIGHT_FALLOFF, LIGHT_INITIAL_FALLOFF, 2);
            Take(rec, len, LIGHT_COLOUR, LIGHT_INITIAL_COLOUR, 3);
            Take(rec, len, LIGHT_SPOT_GAIN, LIGHT_INITIAL_SPOT_GAIN, 2);
            break;
        }
        case ATTR_INITIAL_SIZE:
            // The current size lives in the object's header, so this record writes outside itself.
            // The same goes for the initial position further down.
            std::memmove(header + OBJ_SIZE, rec + ATTRREC_DATA, 12);
            break;
        case ATTR_BENDING: {
            // The entries as the reset has always counted them: 18 bytes
            // from the record's start, each entry's fields ATTRREC_ENTRIES on.
            int32_t n = FittingEntries(rec, len, 0, kBendEntrySize);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* e = rec + kBendEntrySize * i;
                if (e + kBendEntrySize > rec + len) break;
                std::memmove(e + ATTRREC_ENTRIES + BEND_ANGLES, e + ATTRREC_ENTRIES + BEND_INITIAL_ANGLES, 6);
            }
            break;
        }
        case ATTR_VIEWPOINTS:
            // The viewpoint tables are global and are filled from object 0 alone; viewpoint
            // records of other objects do not touch them.
            if (LoadI16(header, OBJ_NUMBER) == 0) BuildViewpointTables(rec);
            break;
        case ATTR_SPEECH_BUBBLE: {
            uint16_t n = LoadU16(rec, BUBBLE_MESSAGE);
            const char* text = n < kWorldMessageCount ? gWorldMessageTable[n] : nullptr;
            // The field is 32 bits wide and holds an arena reference instead of a pointer. A
            // message number beyond the table, an empty table entry or a text outside the arena is
            // stored as 0.
            StoreU32(rec, BUBBLE_TEXT, (text && ArenaContains(text)) ? RefOf(text) : 0);
            break;
        }
        case ATTR_COLLISION_CUBOIDS: {
            // Counted as the reset has always counted them (see bending).
            int32_t n = FittingEntries(rec, len, 0, kCuboidEntrySize);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* e = rec + kCuboidEntrySize * i;
                // The count above leaves the 6-byte head out of account, so this test keeps the
                // last entry inside. In a record of 100 bytes, 100 / 48 gives 2, but the second
                // entry would end at 6 + 96 = 102 and is skipped.
                if (e + ATTRREC_ENTRIES + kCuboidEntrySize > rec + len) break;
                uint8_t* entry = e + ATTRREC_ENTRIES;
                std::memmove(entry + CUBOID_SIZE, entry + CUBOID_INITIAL_SIZE, 12);
                std::memmove(entry + CUBOID_OFFSET, entry + CUBOID_INITIAL_OFFSET, 12);
            }
            break;
        }
        case ATTR_INITIAL_POSITION:
            std::memmove(header + OBJ_POSITION, rec + ATTRREC_DATA, 12);
            break;
        case ATTR_DYNAMICS: {
            uint32_t flags = LoadU32(rec, DYN_INITIAL_FLAGS);
            StoreU32(rec, DYN_FLAGS, flags);
            StoreU32(rec, DYN_FIELD12, LoadU32(rec, DYN_INITIAL_FIELD12));
            StoreU16(rec, DYN_GRAVITY, LoadU16(rec, DYN_INITIAL_GRAVITY));
            StoreU16(rec, DYN_STEP_HEIGHT, LoadU16(rec, DYN_INITIAL_STEP_HEIGHT));
            StoreU16(rec, DYN_LAST_HIT, 0);
            StoreU16(rec, DYN_LAST_BOX, 0);
            StoreU16(rec, DYN_FIELD24, 0);
            // Each of these vectors is followed directly by its initial copy, 12 bytes further on,
            // so one loop restores all five. A vector without that layout cannot be added to the
            // list.
            for (int32_t at : {DYN_VELOCITY, DYN_ACCELERATION, DYN_MAX_SPEED, DYN_DISPLACEMENT, DYN_LANDING})
                std::memmove(rec + at, rec + at + 12, 12);
            std::memmove(rec + DYN_FRICTION, rec + DYN_INITIAL_FRICTION, 6);
            std::memmove(rec + DYN_BOUNCE, rec + DYN_INITIAL_BOUNCE, 6);
            // This relies on DYN_FIELD24 having been cleared above; setting the bit before that
            // would lose it. The flags tested here are the initial ones just restored, not those
            // the object had while running.
            if (flags & DYNF_RESTING) StoreU16(rec, DYN_FIELD24, static_cast<uint16_t>(LoadU16(rec, DYN_FIELD24) | 0x8000));
            if (flags & DYNF_ACTIVE) {
                StoreU16(rec, DYN_FALL_SPEED, 0);
                StoreI16(rec, DYN_FIELD246, -1);
                StoreI16(rec, DYN_STANDING_ON, -1);
            }
            break;
        }
        case ATTR_LIT_COLOURS:
            if (uint8_t* initial = cells[ATTR_INITIAL_LIT_COLOURS])
                CopyWithin(rec + ATTRREC_DATA, len - ATTRREC_DATA, initial + ATTRREC_DATA,
                           LoadU16(initial, ATTRHEAD_LENGTH) - ATTRREC_DATA);
            break;
        case ATTR_INITIAL_LIT_COLOURS:
            if (uint8_t* lit = cells[ATTR_LIT_COLOURS])
                CopyWithin(lit + ATTRREC_DATA, LoadU16(lit, ATTRHEAD_LENGTH) - ATTRREC_DATA, rec + ATTRREC_DATA,
                           len - ATTRREC_DATA);
            break;
        case ATTR_TEXTURE: {
            // Counted as the reset has always counted them (see bending).
            int32_t n = FittingEntries(rec, len, 0, T_SHAPETEXTURE::kSize);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* entry = rec + ATTRREC_ENTRIES + T_SHAPETEXTURE::kSize * i;
                if (entry + T_SHAPETEXTURE::kSize > rec + len) break;
                // Copies the first 12 bytes of the entry's second set over its first set, so the
                // second set is the one that survives a reset.
                std::memmove(entry + T_SHAPETEXTURE::kListIndex, entry + T_SHAPETEXTURE::kSecondSet, 12);
            }
            break;
        }
        case ATTR_TEXTURE_MAPPING: {
            if (len < TEXMAP_ENTRIES) break;
            int32_t count = LoadU16(rec, ATTRREC_COUNT);
            uint8_t* e = rec + TEXMAP_ENTRIES;
            for (int32_t i = 0; i < count; ++i) {
                // Entries vary in size, so they are walked one by one. The fixed part must fit
                // before the vertex count can be read from it, and the whole entry must fit before
                // it is written: 4 vertices take 32 bytes behind the fixed part.
                if (rec + len - e < TEXMAPENT_COORDS) break;
                int32_t size = TEXMAPENT_COORDS + 8 * LoadU16(e, TEXMAPENT_VERTICES);
                if (size > rec + len - e) break;
                StoreU16(e, TEXMAPENT_IMAGE, LoadU16(e, TEXMAPENT_INITIAL_IMAGE));
                StoreU16(e, TEXMAPENT_PIXEL_SIZE, LoadU16(e, TEXMAPENT_INITIAL_PIXEL_SIZE));
                // Scale and offset go back to constants, while image and pixel size above are
                // restored from values kept in the entry.
                StoreU16(e, TEXMAPENT_SCALE_X, 256);
                StoreU16(e, TEXMAPENT_SCALE_Y, 256);
                StoreU16(e, TEXMAPENT_OFFSET_X, 0);
                StoreU16(e, TEXMAPENT_OFFSET_Y, 0);
                e += size;
            }
            break;
        }
        default:
            break;
    }
}

// Indexes one object: enters its records into an array at the pool cursor,
// resets them (when asked), and fills the index entries and the header's run-time fields.
// False when the object cannot be indexed (damaged run, number out of range,
// pool too small); it and its children are then left out.
static bool IndexOneObject(uint8_t* obj, uint8_t* parent, const uint8_t* end, bool resetRecords) {
    const uint8_t* runEnd = nullptr;
    int32_t top = ScanRun(obj, end, &runEnd);
    int16_t number = LoadI16(obj, OBJ_NUMBER);
    if (top < 0 || number < 0 || number >= kMaxObjects) return false;
    // All the reasons to refuse are tested before the first write, so a refused object leaves the
    // pool, the tables and its own header unchanged.
    if (gAttrPointerPool == nullptr || gAttrPoolCursor + top + 1 > gAttributePoolCapacity) return false;
    uint8_t** cells = gAttrPointerPool + gAttrPoolCursor;
    // Types the object lacks are recognised by a null cell, and pool memory may still hold
    // pointers from an earlier build.
    std::memset(cells, 0, sizeof(uint8_t*) * static_cast<size_t>(top + 1));
    StoreU32(obj, OBJ_PARENT, parent ? RefOf(parent) : 0);
    // No bounds are tested in this loop because ScanRun has already walked the same run up to its
    // end mark. A reset must therefore not change a record's type or length.
    for (uint8_t* q = obj; LoadI16(q, ATTRHEAD_TYPE) >= 0; q += LoadU16(q, ATTRHEAD_LENGTH)) {
        int16_t type = LoadI16(q, ATTRHEAD_TYPE);
        // Entered before the reset, so that a record can be found by its partner later in the run.
        // If a type occurs twice, the later record takes the cell.
        cells[type] = q;
        if (resetRecords) ResetRecord(obj, q, type, cells);
    }
    // The object's total length: its records and the end mark. A world file
    // may carry any value here (older saves wrote 2 more); it is not read.
    StoreU16(obj, OBJ_RUN_LENGTH, static_cast<uint16_t>(runEnd - obj));
    // If two objects share a number, the one indexed later replaces the other here;
    // CheckWorldChunk refuses such worlds.
    gObjectAttrTable[number] = cells;
    StoreU32(obj, OBJ_ATTRS, RefOf(cells));
    gObjectAttrTop[number] = static_cast<int16_t>(top);
    StoreI16(obj, OBJ_TOP_TYPE, static_cast<int16_t>(top));
    gAttrPoolCursor += top + 1;
    return true;
}

// The position of each indexed object in the walk order of the tree (the
// object, its subtree, then its next sibling), counted from 1 by the index
// build and renewed by RenumberObjectTree. A child or sibling link is
// followed only to an object that comes later in this order, so no walk can
// go round in a circle whatever the links hold.
static uint16_t sWalkOrder[kMaxObjects];

// Indexes the object given and all it reaches through links, with `parent` recorded for it and its
// siblings. Links that lead before the starting object are dropped, so a whole tree has to be
// built from its root. A build that starts further down numbers its walk from 1 again, and
// RenumberObjectTree then has to fit the order to the whole tree.
void BuildObjectIndex(uint8_t* object, uint8_t* parent, bool resetRecords) {
    const uint8_t* end = UsedEndOf(object);
    if (end == nullptr) return;
    const uint8_t* start = object;
    struct Pending {
        uint8_t* obj;
        uint8_t* parent;
    };
    // Depth-first in tree order: an object, then its children, then its next
    // sibling. The stack holds the siblings still to come.
    std::vector<Pending> stack{{object, parent}};
    std::vector<bool> seen(static_cast<size_t>(end - start), false);
    int32_t visited = 0;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (p.obj == nullptr || !HeaderFits(p.obj, start, end) || visited >= kMaxObjects) continue;
        if (!FirstVisit(seen, p.obj, start)) continue;
        ++visited;
        bool indexed = IndexOneObject(p.obj, p.parent, end, resetRecords);
        // For a root with children A and B, where A has a child C, the order is root 1, A 2, C 3,
        // B 4. An object that cannot be indexed still uses up a number; the gap is harmless, as
        // only greater and smaller matter.
        if (indexed) sWalkOrder[LoadU16(p.obj, OBJ_NUMBER)] = static_cast<uint16_t>(visited);
        // Followed even when the object itself was refused, so one damaged object costs its own
        // subtree and not the siblings behind it.
        if (uint8_t* sibling = FollowLink(p.obj, OBJ_SIBLING, start, end)) stack.push_back({sibling, p.parent});
        if (indexed) {
            if (uint8_t* child = FollowLink(p.obj, OBJ_CHILD, start, end)) stack.push_back({child, p.obj});
        }
    }
}

// ---- checking a world chunk ---------------------------------------------------------------------
namespace {

constexpr int32_t kWorldData = kChunkHeaderSize;  // the objects start behind the chunk header

// Lets a check store its message and fail in one return statement; a caller that does not want the
// message passes null.
int32_t Refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return -1;
}

// Records that count entries of a fixed size: {type, first entry, entry size, what}.
struct CountedRecord {
    int16_t type;
    int32_t first;
    int32_t size;
    const char* what;
};
constexpr CountedRecord kCountedRecords[] = {
    {ATTR_ANIMATIONS, 6, 14, "animation"},
    {ATTR_ATTACHMENTS, 6, 6, "attachment"},
    {ATTR_BENDING, 6, 18, "bending"},
    {ATTR_COLLISION_CUBOIDS, 6, 48, "collision-cuboid"},
    {ATTR_TEXTURE, 6, 26, "texture"},
    {ATTR_TEXTURES_USED, 6, 2, "texture-list"},
    {ATTR_SOUNDS_USED, 6, 2, "sound-list"},
};

// What is wrong with the entries a record of `len` bytes counts, or null.
std::string CountFault(const uint8_t* rec, int32_t len, int16_t type) {
    // An animation record of 40 bytes may count 2 entries, 6 + 2 * 14 = 34, but not 3, which would
    // need 48. The sum is formed in 64 bits so that a large count cannot wrap round and pass.
    for (const CountedRecord& c : kCountedRecords)
        if (c.type == type && c.first + int64_t(LoadU16(rec, ATTRREC_COUNT)) * c.size > len)
            return std::string("its ") + c.what + " record counts more entries than it holds";
    // Two 16-bit factors can exceed an int when multiplied, so the first is widened before the
    // product is taken.
    if (type == ATTR_ANIMATED_COLOURS &&
        ANIMCOL_FIRST + int64_t(LoadU16(rec, ANIMCOL_PER_CEL)) * LoadU16(rec, ANIMCOL_CELS) > len)
        return "its animated-colour record counts more cells than it holds";
    if (type == ATTR_VIEWPOINTS) {
        int32_t count = LoadI16(rec, ATTRREC_COUNT);
        if (count < 0) return "its viewpoint record has a negative count";
        int32_t at = ATTRREC_ENTRIES;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* vp = rec + at;
            if (len - at < 4 || LoadU16(vp, VP_LENGTH) < 4 || LoadU16(vp, VP_LENGTH) > len - at)
                return "its viewpoint record counts more viewpoints than it holds";
            at += LoadU16(vp, VP_LENGTH);
        }
    }
    if (type == ATTR_TEXTURE_MAPPING) {
        int32_t at = TEXMAP_ENTRIES;
        for (int32_t i = 0, count = LoadU16(rec, ATTRREC_COUNT); i < count; ++i) {
            const uint8_t* e = rec + at;
            if (len - at < TEXMAPENT_COORDS || TEXMAPENT_COORDS + 8 * LoadU16(e, TEXMAPENT_VERTICES) > len - at)
                return "its texture-mapping record counts more entries than it holds";
            at += TEXMAPENT_COORDS + 8 * LoadU16(e, TEXMAPENT_VERTICES);
        }
    }
    // An empty string means that nothing is wrong; RunFault tests for it with empty().
    return {};
}

// What is wrong with an object's run of records, or empty; *runEnd gets the
// end of its terminating word.
std::string RunFault(const uint8_t* obj, const uint8_t* end, const uint8_t** runEnd) {
    // Takes the same path as ScanRun but is stricter and says what it found. The tests build on
    // each other: the length must lie inside the data, then meet the minimum for its type, and
    // only then may CountFault read the count fields.
    for (const uint8_t* q = obj;;) {
        if (end - q < 2) return "its records run past the end of the data";
        int16_t type = LoadI16(q, ATTRHEAD_TYPE);
        if (type < 0) {
            *runEnd = q + 2;
            return {};
        }
        if (end - q < 4) return "its records run past the end of the data";
        uint16_t len = LoadU16(q, ATTRHEAD_LENGTH);
        if (len < 4 || len > end - q) return "a record of type " + std::to_string(type) + " runs past the end of the data";
        // Type 0 is what HeaderFits recognises an object by, so a second one inside a run could be
        // taken for the start of another object.
        if (type == ATTR_STANDARD && q != obj) return "it holds a second header";
        if (RecordTooShort(type, len))
            return "its record of type " + std::to_string(type) + " is too short";
        std::string count = CountFault(q, len, type);
        if (!count.empty()) return count;
        q += len;
    }
}

// What is wrong with the typed-record list from `p`, or null.
const char* RecordListFault(const uint8_t* p, const uint8_t* end) {
    const char* const kNoEnd = "the record list has no end";
    const char* const kPast = "a record of the record list runs past the end of the data";
    for (;;) {  // header records up to the 0xFFFF word
        if (end - p < 2) return kNoEnd;
        if (LoadU16(p, T_SHAPENAME::kKind) == kNameGroupEnd) break;
        if (end - p < 4) return kNoEnd;
        uint16_t len = LoadU16(p, T_SHAPENAME::kLength);
        if (len < 4 || len > end - p) return kPast;
        p += len;
    }
    p += 2;
    for (;;) {  // groups; one that starts with 0xFFFF ends the list
        if (end - p < 2) return kNoEnd;
        if (LoadU16(p, T_SHAPENAME::kKind) == kNameGroupEnd) return nullptr;
        while (LoadU16(p, T_SHAPENAME::kKind) != kNameGroupEnd) {
            if (end - p < 4) return kNoEnd;
            uint16_t kind = LoadU16(p, T_SHAPENAME::kKind), len = LoadU16(p, T_SHAPENAME::kLength);
            if (len < 4 || len > end - p) return kPast;
            // FindNumberedRecord takes the group's number from this field, so the record has to
            // reach that far.
            if (NumbersItsGroup(kind) && len < T_SHAPENAME::kSlot + 2) return "a numbering record is too short";
            p += len;
            // The loop condition reads two bytes at the new position, so they must be known to
            // exist before control goes back to it.
            if (end - p < 2) return kNoEnd;
        }
        p += 2;
    }
}

}  // namespace

// Returns 0 for a sound chunk or -1 with the first problem found in *why, and changes nothing in
// the chunk. Where the index build leaves out what it cannot use, this walk refuses the whole
// chunk. It covers each object reached, its links, overlaps between objects, the total of
// attribute cells and the record list.
int32_t CheckWorldChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    if (chunk == nullptr || used < kWorldData + OBJ_HEADER_SIZE) return Refuse(why, "it holds no root object");
    const uint8_t* start = chunk + kWorldData;
    const uint8_t* end = chunk + used;
    struct Pending {
        const uint8_t* obj;
        int32_t depth;
        std::string link;  // which link led here, for the message
    };
    struct Span {
        // Offsets from the start of the chunk, with `to` just behind the end mark of the run.
        int64_t from, to;
        int16_t number;
    };
    std::vector<Pending> stack{{start, 1, ""}};
    std::vector<Span> spans;
    std::vector<bool> seen(kMaxObjects, false);
    std::vector<const uint8_t*> reached(kMaxObjects, nullptr);
    int64_t slots = 0;  // the attribute cells the index will take
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // Only child links add a level; a long row of siblings stays at the depth of the first.
        if (p.depth > kMaxTreeDepth) return Refuse(why, "the object tree is more than 1000 levels deep");
        if (!HeaderFits(p.obj, start, end))
            return Refuse(why, p.link.empty() ? "the data does not start with an object header"
                                              : p.link + " does not lead to an object header");
        int16_t number = LoadI16(p.obj, OBJ_NUMBER);
        std::string who = "object " + std::to_string(number);
        if (number < 0 || number >= kMaxObjects) return Refuse(why, who + " has a number outside 0 to 32699");
        // Objects are remembered by number, and the stored address tells two cases apart. The same
        // address means that a link came back to an object already reached, and a different one
        // means that two objects claim one number.
        if (seen[size_t(number)]) {
            if (reached[size_t(number)] == p.obj)
                return Refuse(why, p.link + " leads back round to object " + std::to_string(number));
            return Refuse(why, "two objects have the number " + std::to_string(number));
        }
        seen[size_t(number)] = true;
        reached[size_t(number)] = p.obj;
        const uint8_t* runEnd = nullptr;
        std::string fault = RunFault(p.obj, end, &runEnd);
        if (!fault.empty()) return Refuse(why, who + ": " + fault);
        spans.push_back({p.obj - chunk, runEnd - chunk, number});
        // RunFault has accepted the run by now, so ScanRun cannot return -1 here and the sum grows
        // by at least 1 per object.
        slots += ScanRun(p.obj, end, &runEnd) + 1;
        // The sibling goes on the stack first, so the children come first.
        for (int32_t field : {OBJ_SIBLING, OBJ_CHILD}) {
            int32_t off = LoadI32(p.obj, field);
            if (off == 0) continue;
            std::string link = std::string(field == OBJ_CHILD ? "the child link" : "the sibling link") + " of " + who;
            // A link may lead back to an object before this one in the data
            // (a re-parented object keeps its place); one that leads back
            // round to an object already reached shows as a number seen twice.
            if ((off < 0 && -int64_t(off) > p.obj - start) || (off > 0 && off < runEnd - p.obj))
                return Refuse(why, link + " points back into its own records or before them");
            // Leaves room for a whole header behind the target, not just for its first byte.
            if (off > end - p.obj - OBJ_HEADER_SIZE) return Refuse(why, link + " points past the end of the data");
            stack.push_back({p.obj + off, field == OBJ_CHILD ? p.depth + 1 : p.depth, link});
        }
    }
    // A link into the records of another object reaches a header that lies
    // inside that object's run.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // After sorting by start, comparing neighbours is enough, because any overlap in the list
    // shows up between some neighbouring pair. Runs of 40 to 140 and 120 to 200 are refused, while
    // 40 to 120 and 120 to 200 may touch.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].from < spans[i - 1].to)
            return Refuse(why, "object " + std::to_string(spans[i].number) + " lies inside the records of object " +
                                   std::to_string(spans[i - 1].number));
    // GrowAttributePool adds the spare cells to its count before it compares with the limit, so
    // they are taken off here. A world with exactly this many slots still gets its pool.
    constexpr int32_t kMostSlots = kMaxAttributePoolCells - kAttributePoolSpare;
    if (slots > kMostSlots)
        return Refuse(why, "its objects need " + std::to_string(slots) + " attribute slots, more than the " +
                               std::to_string(kMostSlots) + " the engine holds");
    int32_t table = LoadI32(chunk, CHUNK_TABLE_OFFSET);
    // The offset counts from the chunk's start, header included. One that is 0, negative or beyond
    // the used size is passed over as no list, not refused.
    if (table > 0 && table < used) {
        if (const char* f = RecordListFault(chunk + table, end)) return Refuse(why, f);
    }
    return 0;
}

// The header of an indexed object, or null.
static uint8_t* IndexedHeaderAt(const uint8_t* h) {
    if (h == nullptr || gWorldBlock == nullptr) return nullptr;
    int64_t at = h - gWorldBlock;
    if (at < kWorldData || at > int64_t(gWorldBlockUsed) - OBJ_HEADER_SIZE) return nullptr;
    // The number stored at h is looked up and the address found must be h again. Bytes that merely
    // look like a header, or a copy the index does not know, are turned away by that.
    uint8_t* indexed = GetObjectHeader(LoadU16(h, OBJ_NUMBER));
    return indexed == h ? indexed : nullptr;
}

// Follows a child or sibling link of an indexed object and returns null for no link, for a target
// that is not indexed and for one that does not come later in the walk order.
uint8_t* FollowObjectLink(const uint8_t* header, int32_t field) {
    if (!IndexedHeaderAt(header)) return nullptr;
    int32_t off = LoadI32(header, size_t(field));
    if (off == 0) return nullptr;
    uint8_t* h = IndexedHeaderAt(header + off);
    // Since each step must raise the order number, a chain of links has to end: from an object at
    // position 4, a link to position 3 or to 4 itself gives null. After links have been changed, a
    // good link can fail this test as well until RenumberObjectTree has run.
    if (!h || sWalkOrder[LoadU16(h, OBJ_NUMBER)] <= sWalkOrder[LoadU16(header, OBJ_NUMBER)]) return nullptr;
    return h;
}

// Gives the objects reachable from the root fresh positions after links have changed, without
// touching the index. Objects no longer reachable keep their old positions.
void RenumberObjectTree() {
    uint8_t* root = gWorldBlock && gWorldBlockUsed >= kWorldData + OBJ_HEADER_SIZE ? gWorldBlock + kWorldData : nullptr;
    if (!IndexedHeaderAt(root)) return;
    std::vector<bool> seen(kMaxObjects, false);
    std::vector<uint8_t*> stack{root};
    uint16_t order = 0;
    while (!stack.empty() && order < kMaxObjects) {
        uint8_t* h = stack.back();
        stack.pop_back();
        uint16_t number = LoadU16(h, OBJ_NUMBER);
        // An object reached by two links keeps the place of the first visit, which also ends a
        // circle of links.
        if (seen[number]) continue;
        seen[number] = true;
        sWalkOrder[number] = ++order;
        for (int32_t field : {OBJ_SIBLING, OBJ_CHILD}) {
            // The link is read directly and not through FollowObjectLink, which would judge it by
            // the very order that is being replaced here.
            int32_t off = LoadI32(h, size_t(field));
            if (uint8_t* next = off ? IndexedHeaderAt(h + off) : nullptr) stack.push_back(next);
        }
    }
}

// ---- program variables ------------------------------------------------------------------------
// Element size of a variable by its storage type (AND 0x87). Declaration
// blocks give 0x87 no size; initial-value blocks count it as 4 bytes.
static int32_t ElementSize(uint8_t storage, bool initialValues) {
    switch (storage & kStorageSizeBits) {
        case 0: return 1;
        case 1: case 2: case 6: return 2;
        case 3: case 4: case 5: return 4;
        case 7: return 0;
        case 0x87: return initialValues ? 4 : 0;
        default: return 4;  // 0x80 to 0x86
    }
}

// Where a variable's data lies and how many bytes it has; false when it does
// not lie inside [lo, hi).
static bool VariableSpan(uint8_t* block, int32_t v, bool initialValues, uint8_t* lo, uint8_t* hi,
                         uint8_t** data, int32_t* size) {
    // The variable's offset counts from the start of the descriptors and is signed, so the data
    // may lie on either side of them. The span is checked against the limits for that reason.
    uint8_t* d = block + DECL_DESCRIPTORS + kDeclDescriptorSize * v;
    uint8_t storage = d[DECLDESC_STORAGE];
    uint8_t* at = block + DECL_DESCRIPTORS + LoadI16(d, DECLDESC_OFFSET);
    int32_t n = ElementSize(storage, initialValues);
    // An array begins with a 16-bit element count, and its data follows it. Ten elements of
    // storage type 3 give 10 * 4 = 40 bytes starting 2 bytes on. A negative count makes n negative
    // and is refused below.
    if (!(storage & kStorageScalar)) {
        if (at < lo || hi - at < 2) return false;
        n *= LoadI16(at, 0);
        at += 2;
    }
    if (n < 0 || at < lo || at > hi || hi - at < n) return false;
    *data = at;
    *size = n;
    return true;
}

// Walks the program's instructions once in order, clears the resume field of each suspend, zeroes
// declared variables and writes the initial values back. A negative length means that the length
// in the record's head is used.
void ResetProgramVariables(uint8_t* record, int32_t length) {
    if (record == nullptr || gKplInstructionLength == nullptr) return;
    if (length < 0) length = LoadU16(record, ATTRHEAD_LENGTH);
    uint8_t* end = record + length;
    uint8_t* code = record + ATTRREC_DATA;  // variables lie in the code, never over the record's head
    uint8_t* block = nullptr;  // the current declaration block
    for (uint8_t* pc = code; pc < end && *pc != 0;) {
        int32_t len = gKplInstructionLength(pc);  // set by InstallKplLanguage (engine/kpl/kpl_scheduler.cpp)
        // Without a usable length the next instruction cannot be found, so the walk stops here and
        // what was reset before it stays reset.
        if (len <= 0 || len > end - pc) return;
        switch (*pc) {
            case PROGOP_SUSPEND:
                if (len >= SUSPEND_RESUME + 4) StoreU32(pc, SUSPEND_RESUME, 0);
                break;
            case PROGOP_DECLARATIONS: {
                int32_t n = pc[DECL_COUNT];
                if (DECL_DESCRIPTORS + kDeclDescriptorSize * n > end - pc) return;
                for (int32_t v = 0; v < n; ++v) {
                    uint8_t* data;
                    int32_t size;
                    if (VariableSpan(pc, v, false, code, end, &data, &size)) std::memset(data, 0, size);
                }
                // Initial values name their variables by index into the declaration block met
                // last, so the declarations must come before them in the code.
                block = pc;
                break;
            }
            case PROGOP_INITIAL_VALUES: {
                if (block == nullptr) {
                    // With no declarations before it, the indices have nothing to refer to, so the
                    // values are not copied and the switch byte is 0 instead of 1.
                    pc[INITVAL_SWITCH] = 0;
                    break;
                }
                pc[INITVAL_SWITCH] = 1;
                if (len < INITVAL_ENTRIES) break;
                int32_t m = pc[INITVAL_COUNT];
                uint8_t* e = pc + INITVAL_ENTRIES;
                for (int32_t j = 0; j < m && e < pc + len; ++j) {
                    int32_t v = *e++;
                    uint8_t* data;
                    int32_t size;
                    // An entry is one index byte followed by the value, with no length of its own.
                    // When the variable cannot be resolved, the size of its value is unknown and
                    // the next entry cannot be found, so the rest of the block is given up.
                    if (v >= block[DECL_COUNT] || !VariableSpan(block, v, true, code, end, &data, &size)) break;
                    if (size > pc + len - e) break;
                    std::memcpy(data, e, size);
                    e += size;
                }
                break;
            }
            default:
                break;
        }
        pc += len;
    }
}

// ---- viewpoints ----------------------------------------------------------------------------------
void ComputeSplineCoefficients(float p0, float p1, float p2, float p3, float out[4]) {
    out[0] = (-p0 + 3 * p1 - 3 * p2 + p3) / 2;
    out[1] = (2 * p0 - 5 * p1 + 4 * p2 - p3) / 2;
    out[2] = (p2 - p0) / 2;
    out[3] = p1;
}

float EvaluateSpline(float t, const float c[4]) { return ((c[0] * t + c[1]) * t + c[2]) * t + c[3]; }


// The viewpoint records of a VIEWPOINTS attribute that lie whole inside it
// (at most 100). An entry too short to be a viewpoint (the 4-byte entry of a
// viewpoint not defined) is stepped over and left null, so the viewpoints
// after it keep their numbers.
static int32_t CollectViewpoints(uint8_t* record, uint8_t* out[kMaxViewpoints]) {
    int32_t len = LoadU16(record, ATTRHEAD_LENGTH);
    if (len < 6) return 0;
    // The count is signed, so a negative one simply keeps the loop below from running and gives 0.
    int32_t count = LoadI16(record, ATTRREC_COUNT);
    if (count > kMaxViewpoints) count = kMaxViewpoints;
    uint8_t* end = record + len;
    uint8_t* vp = record + ATTRREC_ENTRIES;
    int32_t n = 0;
    for (; n < count; ++n) {
        if (end - vp < 4) break;
        int32_t vlen = LoadU16(vp, VP_LENGTH);
        // The place of the next entry depends on this length, so a bad one ends the collection,
        // and the viewpoints found up to here are still used.
        if (vlen < 4 || vlen > end - vp) break;
        out[n] = vlen >= VP_FIRST_KEY ? vp : nullptr;
        vp += vlen;
    }
    return n;
}

static int32_t KeyCount(const uint8_t* vp) {
    // 0xFFFF has to be tested before the mask, which would turn it into 4095 keys. Otherwise the
    // low 12 bits are the count: 0x3005 means 5 keys.
    if (LoadU16(vp, VP_OBJECT) == kNoObject || LoadU16(vp, VP_KEYS) == 0xFFFF) return 0;
    int32_t k = LoadU16(vp, VP_KEYS) & 0xFFF;
    int32_t room = (LoadU16(vp, VP_LENGTH) - VP_FIRST_KEY) / VP_KEY_SIZE;  // keys that lie inside it
    return k < room ? k : room;
}

// Fills one position of three 32-bit values per frame, each key supplying the frames from its own
// up to the next key's. The buffer must hold 12 bytes for each frame and be zeroed beforehand,
// since frames that no key covers are not written.
static void WritePath(const uint8_t* vp, uint8_t* points) {
    int32_t n = LoadU16(vp, VP_FRAMES);
    int32_t k = KeyCount(vp);
    if (n == 0 || k == 0) return;
    auto key = [vp](int32_t i) { return vp + VP_FIRST_KEY + VP_KEY_SIZE * i; };
    auto coord = [&](int32_t i, int32_t c) { return LoadI32(key(i), VPKEY_POSITION + 4 * c); };
    for (int32_t i = 0; i < k; ++i) {
        // Neighbours are taken round the ring of keys, so the path closes on itself. With a single
        // key all of them are that key.
        int32_t o = (i + 1) % k, prev = (i - 1 + k) % k, next2 = (i + 2) % k;
        int32_t e = LoadU16(key(i), VPKEY_FRAME);
        int32_t keyO = LoadU16(key(o), VPKEY_FRAME);
        int32_t d = keyO < n - 1 ? keyO : n - 1;
        // The last key runs on through the end of the path to the first key. With 100 frames and
        // keys at 10, 40 and 70, the last span is 70 to 109, and f % n writes its tail into frames
        // 0 to 9. A single key covers all frames in this way.
        if (i == k - 1 && e >= keyO) d = keyO + n;
        uint8_t mode = key(i)[3];
        float coef[3][4] = {};
        if (mode == 2) {
            for (int32_t c = 0; c < 3; ++c)
                ComputeSplineCoefficients(static_cast<float>(coord(prev, c)), static_cast<float>(coord(i, c)),
                                          static_cast<float>(coord(o, c)), static_cast<float>(coord(next2, c)),
                                          coef[c]);
        }
        float t = 0;
        for (int32_t f = e; f < d; ++f) {
            uint8_t* p = points + 12 * (f % n);
            for (int32_t c = 0; c < 3; ++c) {
                int32_t v;
                if (mode == 0) {
                    v = coord(i, c);
                } else if (mode == 1) {
                    // Widened because the distance between two coordinates times the frame number
                    // can exceed 32 bits. Going from 100 at frame 10 to 200 at frame 20, frame 13
                    // gets 100 + 100 * 3 / 10 = 130.
                    int64_t pi = coord(i, c), po = coord(o, c);
                    v = static_cast<int32_t>(pi + (po - pi) * (f - e) / (d - e));
                } else if (mode == 2) {
                    v = static_cast<int32_t>(EvaluateSpline(t, coef[c]));
                } else {
                    // Any other mode leaves the frame as it was, which is the zero filled in by
                    // BuildViewpointTables.
                    continue;
                }
                StoreI32(p, 4 * c, v);
            }
            if (mode == 2) t += 1.0f / static_cast<float>(d - e);
        }
    }
}

// Replaces the viewpoint tables and the path data as a whole; a null record just clears them. The
// old path data is freed first, so pointers taken from gViewpointPoints before the call must not
// be used after it.
void BuildViewpointTables(uint8_t* record) {
    if (gViewPathData != nullptr) FreeMemory(gViewPathData);
    gViewPathData = nullptr;
    gViewPathDataSize = 0;
    uint8_t* vps[kMaxViewpoints] = {};
    int32_t count = record ? CollectViewpoints(record, vps) : 0;
    int16_t buttons[kMaxViewpoints];
    int32_t size = 0;
    for (int32_t i = 0; i < kMaxViewpoints; ++i) {
        // Each slot is cleared before it is filled, so that viewpoints of the previous record do
        // not linger in slots the new one leaves undefined.
        buttons[i] = -1;
        gViewpointTable[i] = nullptr;
        gViewpointPoints[i] = nullptr;
        if (i >= count || vps[i] == nullptr) continue;
        gViewpointTable[i] = vps[i];
        buttons[i] = LoadI16(vps[i], VP_OBJECT);
        // Reserves room for viewpoints that have an object even if they have no usable keys. The
        // paths written below can therefore take less than this size but not more.
        if (LoadU16(vps[i], VP_OBJECT) != kNoObject) size += 12 * LoadU16(vps[i], VP_FRAMES);
    }
    SetFrameButtonStates(buttons);
    gViewPathData = static_cast<uint8_t*>(AllocMemory(size));
    // Without memory for the paths the viewpoints themselves remain in gViewpointTable, and only
    // their point lists are null.
    if (gViewPathData == nullptr) {
        std::memset(gViewpointPoints, 0, sizeof gViewpointPoints);
        return;
    }
    gViewPathDataSize = size;
    std::memset(gViewPathData, 0, static_cast<size_t>(size));
    uint8_t* pos = gViewPathData;
    for (int32_t i = 0; i < count; ++i) {
        if (vps[i] == nullptr) continue;
        // A viewpoint without keys gets this address too, but pos does not move on, so it shares
        // the address with the next path. A pointer that is not null does not prove that the
        // viewpoint has a path of its own.
        gViewpointPoints[i] = pos;
        if (KeyCount(vps[i]) > 0) {
            WritePath(vps[i], pos);
            pos += 12 * LoadU16(vps[i], VP_FRAMES);
        }
    }
}

// ---- typed-record lists -----------------------------------------------------------------------
uint8_t* FindNumberedRecord(uint32_t number, uint32_t kind, uint8_t* list) {
    // Searches a list that opens with a header section and continues with groups, each closed by a
    // 0xFFFF word; a group that begins with that word ends the list. A list that breaks its own
    // lengths gives null from the break onwards.
    const uint8_t* end = UsedEndOf(list);
    if (end == nullptr) return nullptr;
    uint8_t* q = list;
    // Header records up to the 0xFFFF word.
    for (;;) {
        if (end - q < 2) return nullptr;
        if (LoadU16(q, T_SHAPENAME::kKind) == kNameGroupEnd) break;
        uint16_t len = end - q < 4 ? 0 : LoadU16(q, T_SHAPENAME::kLength);
        if (end - q < 4 || len < 4 || len > end - q) return nullptr;
        q += len;
    }
    q += 2;
    for (;;) {  // groups
        if (end - q < 2 || LoadU16(q, T_SHAPENAME::kKind) == kNameGroupEnd) return nullptr;
        // The group's number is unknown until its numbering record has been read, so a record
        // placed before that one is not found under the group's number.
        uint32_t group = 0xFFFF;
        for (;;) {
            if (end - q < 2) return nullptr;
            uint16_t k = LoadU16(q, T_SHAPENAME::kKind);
            if (k == kNameGroupEnd) break;
            if (end - q < 4) return nullptr;
            uint16_t len = LoadU16(q, T_SHAPENAME::kLength);
            if (len < 4 || len > end - q) return nullptr;
            if (NumbersItsGroup(k) && len >= T_SHAPENAME::kSlot + 2) group = LoadU16(q, T_SHAPENAME::kSlot);
            // Tested after the number is taken over, so the numbering record itself can be the one
            // asked for. To find kind k in group 7, the walk passes the groups with other numbers
            // and returns the first k behind the record that sets 7.
            if (k == kind && group == number) return q;
            q += len;
        }
        q += 2;
    }
}

uint8_t* FindObjectRecord(uint32_t number, uint32_t kind) { return FindNumberedRecord(number, kind, gWorldRecordList); }
uint8_t* FindShapeRecord(uint32_t number, uint32_t kind) { return FindNumberedRecord(number, kind, gShapeNameTable); }

// Objects are not listed by shape, so all object numbers are tried. The flag is only set here, and
// flags already set for other shapes stay.
void MarkObjectsUsingShape(int32_t n) {
    for (int32_t object = 0; object < kMaxObjects; ++object) {
        uint8_t* header = GetObjectHeader(static_cast<uint32_t>(object));
        if (header && LoadI16(header, OBJ_SHAPE) == n) gObjectShapeDirty[object] = 255;
    }
}
