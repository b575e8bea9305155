/*
 * Keeps the chain of dialogue blocks in a resource chunk: a header, then block after block, then
 * an end mark. The default header and three dialogue templates are built in memory at start-up
 * from compact tables. The walkers step from root to root by the length each root stores, and
 * FitsAsBlock decides for them whether a block may be stepped over. Changes in size go through
 * ResizeResourceBlock, which may move the whole world block, so callers must hold offsets or
 * follow gResourceBlockMoved. Renaming works in place and never changes a length.
 */
#include "editors/resource/resource_block.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

// Called by ResizeResourceBlock with the new address minus the old one, only when that is not 0,
// so that holders of pointers into the block can shift them. May be null.
void (*gResourceBlockMoved)(ptrdiff_t delta);

namespace {

// ---- the default header ---------------------------------------------------------------------------
std::array<uint8_t, kChunkHeaderSize> BuildDefaultHeader() {
    std::array<uint8_t, kChunkHeaderSize> h{};
    std::memcpy(h.data(), kChunkBanner, kChunkBannerSize);
    std::memcpy(h.data() + CHUNK_TEXT, kDefaultResourceHeaderText, sizeof kDefaultResourceHeaderText);
    h[kResourceHeaderEofMark] = 0x1A;
    std::memcpy(h.data() + CHUNK_TAG, "RESC", 4);
    h[CHUNK_VERSION_MAJOR] = kDialResourceVersion[0];
    h[CHUNK_VERSION_MINOR] = kDialResourceVersion[1];
    return h;
}
const std::array<uint8_t, kChunkHeaderSize> kHeader = BuildDefaultHeader();

// ---- the templates --------------------------------------------------------------------------------
constexpr uint16_t kIntSlot = DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT);        // 0x1001
constexpr uint16_t kTextSlot = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);   // 0x1003
constexpr uint16_t kNullPointerSlot = DialValueFlags(DIALKIND_NULL, DIALTYPE_POINTER);  // 0x0003
constexpr uint16_t kBufferIntSlot = DialValueFlags(DIALKIND_BUFFER, DIALTYPE_INT);      // 0x2001
constexpr uint32_t kFirstWordField = 0x0F000000;  // offset 0, 16 bits from bit 0

struct SlotSpec {
    int8_t slot;
    uint16_t flags;
    uint32_t value;
    const char* text = nullptr;  // a text slot: the text at `value`
};
struct ItemSpec {
    int16_t type;
    uint16_t length;
    int16_t id;
    // The first four name other items by their `id`, with N for none. The focus key is the
    // character behind the & of the item's text, in upper case: 'A' for "C&ascade".
    int16_t links[6];  // first child, next sibling, tab next, tab previous, redraw, focus key
    std::vector<SlotSpec> slots;
};

SlotSpec Int(int8_t n, int32_t v) { return {n, kIntSlot, uint32_t(v)}; }
SlotSpec Text(int8_t n, uint32_t at, const char* t) { return {n, kTextSlot, at, t}; }

// Lays the records end to end, each with its head, slots and texts, and closes with the end mark.
// Nothing here works out the block's length: the root's spec must carry it.
std::vector<uint8_t> BuildTemplate(const std::vector<ItemSpec>& items) {
    std::vector<uint8_t> out;
    for (const ItemSpec& it : items) {
        const size_t at = out.size();
        out.resize(at + it.length, 0);
        uint8_t* r = out.data() + at;
        StoreI16(r, ITEMREC_TYPE, it.type);
        StoreU16(r, ITEMREC_LENGTH, it.length);
        StoreI16(r, ITEMREC_NUMBER, it.id);
        const int32_t linkAt[6] = {ITEMREC_CHILD, ITEMREC_SIBLING, ITEMREC_TAB_NEXT,
                                   ITEMREC_TAB_PREV, ITEMREC_REDRAW, ITEMREC_HOTKEY};
        for (int i = 0; i < 6; ++i) StoreI16(r, size_t(linkAt[i]), it.links[i]);
        // Every slot of the record is an integer 0 unless listed.
        const int32_t slots = kDialSlotCount[it.type];
        for (int32_t n = 1; n <= slots; ++n) StoreU16(r, size_t(DialSlotOffset(n) + DIALVALUE_FLAGS), kIntSlot);
        for (const SlotSpec& s : it.slots) {
            assert(s.slot >= 1 && s.slot <= slots);
            StoreU16(r, size_t(DialSlotOffset(s.slot) + DIALVALUE_FLAGS), s.flags);
            StoreU32(r, size_t(DialSlotOffset(s.slot) + DIALVALUE_VALUE), s.value);
            if (s.text) {
                // Strictly less, to leave a byte for the closing zero: "Dialog 0000" at 90 has its
                // zero at 101 in a record of 104.
                assert(s.value + std::strlen(s.text) < it.length);
                std::memcpy(r + s.value, s.text, std::strlen(s.text) + 1);
            }
        }
    }
    const size_t end = out.size();
    out.resize(end + 2);
    StoreI16(out.data(), end, kDialEndMark);
    return out;
}

constexpr int16_t N = -1;  // no link

// Slot 11 of the root holds the length of the whole block: 104 + 92 + 82 + 86, and 2 for the end
// mark, make 366. Changing the length of a record means changing this number too, or FitsAsBlock
// refuses the dialogue.
std::vector<uint8_t> Template1() {
    return BuildTemplate({
        {2, 104, 0, {1, N, N, N, 0, 0},
         {Int(1, 100), Int(2, 100), Int(3, 320), Int(4, 200), Int(5, 0x20000800), Int(6, 280), Int(7, 279),
          Int(8, int32_t(RESULT_CANCEL)), Text(9, 90, "Dialog 0000"), Int(10, 6), Int(11, 366)}},
        {6, 92, 1, {N, 2, N, N, 1, 0},
         {Int(1, 4), Int(2, 4), Int(3, -4), Int(4, 15), Int(5, 0x18800), Int(6, 282), Int(7, 281),
          Text(9, 78, "Dialog Box"), Int(10, 10)}},
        {6, 82, 2, {N, 3, N, N, 2, 'O'},
         {Int(1, -58), Int(2, -19), Int(3, 54), Int(4, 15), Int(5, 0x904C), Int(6, 286), Int(7, 285),
          Int(8, int32_t(RESULT_OK)), Text(9, 78, "&OK"), Int(10, 10)}},
        {6, 86, 3, {N, N, N, N, 3, 'C'},
         {Int(1, -116), Int(2, -19), Int(3, 54), Int(4, 15), Int(5, 0x9044), Int(6, 286), Int(7, 285),
          Int(8, int32_t(RESULT_CANCEL)), Text(9, 78, "&Cancel"), Int(10, 10)}},
    });
}

// The root's length is 104 + 94 + 96 + 2 = 296. The two entries name each other as next and
// previous in tab order.
std::vector<uint8_t> Template2() {
    return BuildTemplate({
        {3, 104, 0, {1, N, N, 1, 0, 0},
         {Int(3, -1), Int(4, 14), Int(5, 0x20000800), Int(6, 280), Int(7, 279), Text(9, 90, "Dialog 0000"),
          Int(10, 6), Int(11, 296), Int(12, 7)}},
        {22, 94, 1, {N, 2, 2, 2, 1, 'M'},
         {Int(1, 3), Int(2, 2), Int(3, 40), Int(4, 10), Int(5, 0x8008000), Int(6, 280), Int(7, 279),
          Text(8, 84, "MenuName"), Text(9, 78, "&Menu"), Int(10, 6)}},
        {22, 96, 2, {N, N, 1, 1, 2, '2'},
         {Int(1, 43), Int(2, 2), Int(3, 46), Int(4, 10), Int(5, 0x8008000), Int(6, 280), Int(7, 279),
          Text(8, 86, "MenuName2"), Text(9, 78, "Menu&2"), Int(10, 6)}},
    });
}

// The root's length is 104 + 90 + 84 + 102 + 108 + 84 + 98 + 2 = 672. The tab ring runs 1, 3, 4, 6
// and back to 1, passing over items 2 and 5; a new entry has to be linked in both directions.
std::vector<uint8_t> Template3() {
    const SlotSpec field{11, kBufferIntSlot, kFirstWordField};
    return BuildTemplate({
        {1, 104, 0, {1, N, N, 1, 0, 0},
         {Int(3, 86), Int(4, 64), Int(5, 0x20000800), Int(6, 280), Int(7, 279), Text(9, 90, "Dialog 0000"),
          Int(10, 6), Int(11, 672), Int(12, 4)}},
        {23, 90, 1, {N, 2, 3, 6, 1, 'I'},
         {Int(1, 4), Int(2, 2), Int(3, -4), Int(4, 13), Int(5, 0x8040), Int(6, 280), Int(7, 279),
          Int(8, 0x4D000000), Text(9, 78, "Menu &Item"), Int(10, 6)}},
        {5, 84, 2, {N, 3, N, N, 2, 0},
         {Int(1, 1), Int(2, 17), Int(3, -1), Int(4, 1), Int(6, 280), Int(7, 280), {9, kNullPointerSlot, 0},
          Int(10, 6)}},
        {24, 102, 3, {N, 4, 4, 1, 0, 'R'},
         {Int(1, 4), Int(2, 19), Int(3, -4), Int(4, 13), Int(5, 0x8000), Int(6, 280), Int(7, 279),
          Text(9, 90, "&Radio Item"), Int(10, 6), field}},
        {25, 108, 4, {N, 5, 6, 3, 0, 'C'},
         {Int(1, 4), Int(2, 32), Int(3, -4), Int(4, 13), Int(5, 0x8000), Int(6, 280), Int(7, 279),
          Text(9, 96, "&Check Item"), Int(10, 6), field, Int(13, 1)}},
        {5, 84, 5, {N, 6, 0, 0, 5, 0},
         {Int(1, 1), Int(2, 47), Int(3, -1), Int(4, 1), Int(6, 280), Int(7, 280), {9, kNullPointerSlot, 0},
          Int(10, 6)}},
        {21, 98, 6, {N, N, 1, 4, 6, 'A'},
         {Int(1, 4), Int(2, 49), Int(3, -4), Int(4, 13), Int(5, 0x8008000), Int(6, 280), Int(7, 279),
          Text(8, 88, "MenuName"), Text(9, 78, "C&ascade"), Int(10, 6)}},
    });
}

// These must stay above gResDialogueTemplates, which takes their sizes and addresses: objects of
// one source file are initialised in the order they are written.
const std::vector<uint8_t> kTemplate1 = Template1(), kTemplate2 = Template2(), kTemplate3 = Template3();

// Whether the bytes from `root` on (room bytes) start a dialogue block that
// fits: a root item whose length lies inside the room and ends with an end mark.
bool FitsAsBlock(const uint8_t* root, int32_t room) {
    // Each test makes the next read possible: room for the head before type and length, a record
    // with all root slots before the length slot, a length within the room before the end mark. A
    // stored length above 0x7FFFFFFF turns negative and fails the lower bound. The records between
    // root and end mark are not looked at.
    if (room < kDialItemHead) return false;
    const int16_t type = LoadI16(root, ITEMREC_TYPE);
    if (type < 1 || type > 3) return false;  // root item types
    const int32_t recLen = LoadU16(root, ITEMREC_LENGTH);
    if (recLen < DialItemSizeForSlots(kDialRootSlots) || recLen > room) return false;
    const int32_t len = int32_t(LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
    return len >= recLen + 2 && len <= room && LoadI16(root, size_t(len - 2)) == kDialEndMark;
}

bool NamesEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

const uint8_t* const gDefaultResourceHeader = kHeader.data();

const T_RESTEMPLATE gResDialogueTemplates[kResTemplateCount] = {
    {0, nullptr},
    {uint16_t(kTemplate1.size()), kTemplate1.data()},
    {uint16_t(kTemplate2.size()), kTemplate2.data()},
    {uint16_t(kTemplate3.size()), kTemplate3.data()},
};

// A result of 0 has to end a walk, as a step of 0 would never get past the block.
int32_t DialogueBlockLength(const uint8_t* root, int32_t room) {
    if (!root || !FitsAsBlock(root, room)) return 0;
    return int32_t(LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
}

// Gives the name only if its slot lies in the record, is flagged as a text, points behind the head
// and finds its closing zero before the record ends; otherwise null. The record's own length is
// taken as it stands, so the block must have been checked before. The result points into the block
// and goes stale when the block moves.
const char* DialogueBlockName(const uint8_t* root) {
    if (!root) return nullptr;
    const int32_t recLen = LoadU16(root, ITEMREC_LENGTH);
    const int32_t slot = DialSlotOffset(SLOT_ROOT_NAME);
    if (recLen < slot + DIALVALUE_SIZE) return nullptr;
    if (LoadU16(root, size_t(slot + DIALVALUE_FLAGS)) != kTextSlot) return nullptr;
    const uint32_t at = LoadU32(root, size_t(slot + DIALVALUE_VALUE));
    if (at < uint32_t(kDialItemHead) || at >= uint32_t(recLen)) return nullptr;
    const char* text = reinterpret_cast<const char*>(root + at);
    return std::memchr(text, 0, size_t(recLen) - at) ? text : nullptr;
}

char* DialogueBlockNameMutable(uint8_t* root) { return const_cast<char*>(DialogueBlockName(root)); }

// The count goes on past `max`, so a larger result means that only the first `max` offsets were
// stored. Null `offsets` just counts. A block that does not fit ends the walk, and those before it
// still count.
int32_t ListDialogueBlocks(const uint8_t* block, int32_t used, int32_t* offsets, int32_t max) {
    int32_t n = 0;
    if (!block || used < DIALRES_EMPTY_SIZE) return 0;
    for (int32_t at = DIALRES_FIRST_BLOCK; at + 2 <= used && LoadI16(block, size_t(at)) != kDialEndMark;) {
        const int32_t len = DialogueBlockLength(block + at, used - at);
        if (len <= 0) break;
        if (offsets && n < max) offsets[n] = at;
        ++n;
        at += len;
    }
    return n;
}

// `endMark` tells a complete chain from a broken one: it stays -1 when the walk ends at a block
// that does not fit or runs out of bytes. An empty chain gives 0 with the mark at
// DIALRES_FIRST_BLOCK.
int32_t CountDialogueBlocks(const uint8_t* block, int32_t used, int32_t* endMark) {
    if (endMark) *endMark = -1;
    if (!block || used < DIALRES_EMPTY_SIZE) return 0;
    int32_t n = 0, at = DIALRES_FIRST_BLOCK;
    while (at + 2 <= used) {
        if (LoadI16(block, size_t(at)) == kDialEndMark) {
            if (endMark) *endMark = at;
            break;
        }
        const int32_t len = DialogueBlockLength(block + at, used - at);
        if (len <= 0) break;
        ++n;
        at += len;
    }
    return n;
}

// `n` counts from 0. The block asked for is itself checked before its offset is given.
int32_t WorldDialogueOffset(int32_t n) {
    if (n < 0 || !gWorldResourceBlock) return -1;
    int32_t at = DIALRES_FIRST_BLOCK;
    for (int32_t i = 0; at + 2 <= gWorldResourceBlockUsed; ++i) {
        if (LoadI16(gWorldResourceBlock, size_t(at)) == kDialEndMark) return -1;
        const int32_t len = DialogueBlockLength(gWorldResourceBlock + at, gWorldResourceBlockUsed - at);
        if (len <= 0) return -1;
        if (i == n) return at;
        at += len;
    }
    return -1;
}

// The globals are set only when the new block is filled in, so a failed allocation leaves them as
// they were.
bool EnsureWorldResourceBlock() {
    if (gWorldResourceBlock) return true;
    auto* b = static_cast<uint8_t*>(AllocMemory(kNewResourceBlockSize));
    if (!b) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    std::memset(b, 0, kNewResourceBlockSize);
    std::memcpy(b, gDefaultResourceHeader, kChunkHeaderSize);
    StoreI16(b, DIALRES_FIRST_BLOCK, kDialEndMark);
    gWorldResourceBlock = b;
    gWorldResourceBlockCapacity = kNewResourceBlockSize;
    gWorldResourceBlockUsed = DIALRES_EMPTY_SIZE;
    gResourceCount = 0;
    return true;
}

// Returns how far the block moved. 0 can mean that it stayed or that the change failed, so callers
// have to look at gOutOfMemoryFlag. The length slot of a dialogue that grows or shrinks is not
// adjusted here.
ptrdiff_t ResizeResourceBlock(uint8_t* at, int32_t newLen, int32_t oldLen, const uint8_t* source) {
    gOutOfMemoryFlag = 0;
    uint8_t* const before = gWorldResourceBlock;
    assert(before && at >= before && at + oldLen <= before + gWorldResourceBlockUsed);
    const int32_t offset = int32_t(at - before);
    // A source inside the block is copied first: the block may move.
    std::vector<uint8_t> copy;
    if (source && source >= before && source < before + gWorldResourceBlockCapacity) {
        copy.assign(source, source + newLen);
        source = copy.data();
    }
    std::vector<uint8_t> zeros;
    if (!source && newLen > 0) {
        zeros.assign(size_t(newLen), 0);
        source = zeros.data();
    }
    if (ReplaceResourceBytes(at, newLen, oldLen, nullptr, source) != 0) {
        gOutOfMemoryFlag = 1;
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        return 0;
    }
    const ptrdiff_t delta = gWorldResourceBlock - before;
    if (newLen != oldLen) {
        // The stamp moves with the bytes behind the change, also when it starts right at it: stamp
        // 5000, offset 3000 and 120 bytes in place of 100 give 5020. A 0 means no stamp and stays
        // 0.
        const int32_t stamp = LoadI32(gWorldResourceBlock, CHUNK_STAMP_OFFSET);
        if (stamp != 0 && stamp >= offset) StoreI32(gWorldResourceBlock, CHUNK_STAMP_OFFSET, stamp + newLen - oldLen);
    }
    if (delta != 0 && gResourceBlockMoved) gResourceBlockMoved(delta);
    return delta;
}

// Gives 1 for equal and 0 for different. Both roots must hold usable lengths, which are read
// unchecked; once equal, they let one offset walk both blocks. Types, record lengths and slots are
// compared, but not the items' numbers and links in the record heads.
int32_t CompareDialogueBlocks(const uint8_t* a, const uint8_t* b) {
    const int32_t lenA = int32_t(LoadU32(a, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
    const int32_t lenB = int32_t(LoadU32(b, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
    if (lenA != lenB) return 0;
    bool root = true;
    for (int32_t at = 0; at + 2 <= lenA;) {
        const int16_t type = LoadI16(a, size_t(at));
        if (type != LoadI16(b, size_t(at))) return 0;
        if (type == kDialEndMark) break;
        const int32_t rec = LoadU16(a, size_t(at + ITEMREC_LENGTH));
        if (rec != LoadU16(b, size_t(at + ITEMREC_LENGTH)) || rec < kDialItemHead || at + rec > lenA) return 0;
        const uint8_t* ra = a + at;
        const uint8_t* rb = b + at;
        const int32_t slots = type >= 0 && type <= 28 ? kDialSlotCount[type] : 0;
        for (int32_t n = 1; n <= slots && DialSlotOffset(n) + DIALVALUE_SIZE <= rec; ++n) {
            const int32_t s = DialSlotOffset(n);
            const uint16_t flags = LoadU16(ra, size_t(s));
            if (flags != LoadU16(rb, size_t(s))) return 0;
            const uint32_t va = LoadU32(ra, size_t(s + DIALVALUE_VALUE));
            if (va != LoadU32(rb, size_t(s + DIALVALUE_VALUE))) return 0;
            // Texts count by their characters; the root's name does not count.
            if (flags == kTextSlot && !root && va >= uint32_t(kDialItemHead) && va < uint32_t(rec)) {
                const size_t room = size_t(rec) - va;
                const size_t na = strnlen(reinterpret_cast<const char*>(ra + va), room);
                const size_t nb = strnlen(reinterpret_cast<const char*>(rb + va), room);
                if (na != nb || std::memcmp(ra + va, rb + va, na) != 0) return 0;
            }
        }
        root = false;
        at += rec;
    }
    return 1;
}

// `self` is the offset to pass over; one that belongs to no block, such as -1, leaves none out. A
// null name matches nothing.
int32_t FindOtherWorldDialogue(const char* name, int32_t self) {
    int32_t offsets[4096];
    const int32_t n = ListDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, offsets, 4096);
    for (int32_t i = 0; i < n && i < 4096; ++i)
        if (offsets[i] != self && NamesEqual(DialogueBlockName(gWorldResourceBlock + offsets[i]), name))
            return offsets[i];
    return -1;
}

// Writes over the end of the name, so the block need not be resized: "Dialog 0000" becomes "Dialog
// 0[2]", then "Dialog 0[3]", and at 10 "Dialog [10]". If the tries run out, the name keeps the
// last form tried.
bool MakeDialogueNameUnique(int32_t self) {
    char* name = DialogueBlockNameMutable(gWorldResourceBlock + self);
    if (!name) return false;
    const int32_t len = int32_t(std::strlen(name));
    int32_t d = 3, n = 1;
    constexpr int32_t kMostTries = 9999;  // "[9999]" is the last bracketed number
    while (FindOtherWorldDialogue(name, self) >= 0) {
        if (n >= kMostTries || len == 0) return false;
        ++n;
        if (n == 10 || n == 100 || n == 1000) ++d;
        if (len >= d) {
            char tag[8];
            std::snprintf(tag, sizeof tag, "[%d]", n);
            std::memcpy(name + len - d, tag, size_t(d));
        } else {
            // A name too short for the tag is counted up from its last character instead, with ']'
            // turning into '!' and carrying to the left: "A" becomes "B" and "A]" becomes "B!".
            for (int32_t i = len - 1; i >= 0; --i) {
                if (int8_t(name[i]) < ']') {
                    ++name[i];
                    break;
                }
                name[i] = '!';
            }
        }
    }
    return true;
}
