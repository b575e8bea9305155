/*
 * Copies an object's subtree within the world block, rewrites the numbers that objects, name
 * records and byte code refer to, and packs a subtree with its names into a separate buffer.
 * CopySubtree gives each copy a free number and appends old/new pairs to gRenumberMap;
 * RenumberSubtreeReferences can then apply that map, which needs the copy's links in place. Links
 * are byte offsets from the linking object, so they are rebuilt whenever an object lands
 * elsewhere. Cursors and counts are globals shared by the recursive calls and reset at depth 0, so
 * two copies or packs must not overlap.
 */
#include "editors/world/world_subtree_copy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Pairs stored flat, old number then new. gRenumberCount counts values, not pairs: two copied
// objects add 4. Copying and packing append without resetting it, so the caller clears it before a
// fresh map.
int16_t* gRenumberMap;
int16_t gRenumberCount;
// Where the next object and the next name group are written. Nested CopySubtree calls get no room
// of their own and continue from here.
uint8_t* gCopyObjectCursor;
uint8_t* gCopyNameCursor;
// Start of the next search for a free number, one past the last number given out. Copying does not
// enter the copy in gObjectAttrTable, so a search from 0 would hand out the same number again.
int16_t gNextFreeNumber;
// References already reported, one entry per pair of object and missing number, with a bit for
// each kind. An object of -1 marks a free entry.
T_MISSINGREFERENCE gMissingReferences[kMissingReferenceEntries];
uint8_t gReportMissingReferences = 1;
uint8_t* gPackCursor;
int16_t gPackedObjectCount;
// Lower corner of the box round the children of a packed object 0, taken off the children's
// positions; zero when no such object with children was packed.
int32_t gPackMinX, gPackMinY, gPackMinZ;
// Distinct sound numbers in the order the packed programs first use them.
int16_t gProgramSoundList[kProgramSoundListSize];
int16_t gProgramSoundCount;
// Non-zero makes packing keep the original slot numbers in the name records and add nothing to
// gRenumberMap.
uint8_t gClipboardTarget;

namespace {

constexpr int32_t kKindNameSize = 80;
constexpr int32_t kCopyProgressStep = 100;
// A copied name keeps at most this many characters.
constexpr int32_t kCopiedNameLength = 30;
constexpr int32_t kEndMarkSize = 2;
constexpr uint16_t kEndMark = 0xFFFF;
// Byte code of the program records.
constexpr int32_t kProgramCode = ATTRREC_DATA;
constexpr int32_t kTriggerCode = TRIGPROG_CODE;
constexpr uint8_t kOpObjectTable = 20;
constexpr uint8_t kOpObjectLiteral = 239;
constexpr uint8_t kOpSound8 = 11;
constexpr uint8_t kOpSound16 = 22;
constexpr uint8_t kOpText = 19;
// An object table holds a count byte at +1 and 4-byte entries from +2.
constexpr int32_t kTableCount = 1;
constexpr int32_t kTableEntries = 2;
constexpr int32_t kTableEntrySize = 4;
constexpr int32_t kOperand = 1;
// A text instruction holds a 16-bit length at +1 and its characters from +3.
constexpr int32_t kTextLength = 1;
constexpr int32_t kText = 3;
// The numbers of the textures-used and sounds-used lists.
constexpr int32_t kUsedListEntries = ATTRREC_ENTRIES;
// Dialogue items: value slot 9's flags and value; an integer value slot.
constexpr int32_t kItemType = 0;
constexpr int32_t kItemLength = 2;
constexpr int32_t kItemSlot9Flags = 66;
constexpr int32_t kItemSlot9Value = 68;
constexpr uint16_t kSlotKindMask = 0x701F;
constexpr uint16_t kSlotInteger = 0x1001;
// Name-group number lists (kind 10): n at +4, values from +6.
constexpr uint16_t kNumberListKind = 10;
constexpr int32_t kNumberListCount = 4;
constexpr int32_t kNumberListValues = 6;

const uint8_t* WorldEnd() { return gWorldBlock + gWorldBlockUsed; }

// Follows a child or sibling link: a header at block offset 1000 with a link of 200 leads to 1200.
// Zero means no link. The sum is 64-bit so that a wild offset cannot wrap back into range, and a
// target without room for a whole header before the used end counts as no link.
uint8_t* Linked(uint8_t* h, int32_t field) {
    const int32_t off = LoadI32(h, size_t(field));
    const int64_t at = int64_t(h - gWorldBlock) + off;
    if (off == 0 || at < kChunkHeaderSize || at > gWorldBlockUsed - OBJ_HEADER_SIZE) return nullptr;
    return gWorldBlock + at;
}

// The object's first record of `type`, found by walking its own records (a
// copy is renumbered before the index holds it); null when it has none or a
// record does not fit the object.
uint8_t* RecordOf(uint8_t* h, int16_t type) {
    // The walk begins at the object header, which has a type and length like the records behind
    // it. The run length is clipped to the end of the block.
    const int64_t room = std::min<int64_t>(LoadU16(h, OBJ_RUN_LENGTH), WorldEnd() - h);
    int64_t at = 0;
    while (room - at >= ATTRREC_DATA) {
        const int16_t t = LoadI16(h, size_t(at + ATTRHEAD_TYPE));
        // An end mark of 0xFFFF reads as -1, so it stops the walk here.
        if (t < 0) return nullptr;
        const uint16_t len = LoadU16(h, size_t(at + ATTRHEAD_LENGTH));
        // A length below the record head could keep the walk from advancing, and one beyond the
        // room would lead out of the object.
        if (len < ATTRREC_DATA || len > room - at) return nullptr;
        if (t == type) return h + at;
        at += len;
    }
    return nullptr;
}

// The mapped value of v, or v itself with `found` false.
int16_t MapPairs(const int16_t* map, int16_t count, int16_t v, bool* found) {
    // The first matching pair wins and an odd value at the end is ignored. With the map 5, 12, 7,
    // 13 a 7 becomes 13, while a 9 stays 9 with found false; a null map finds nothing.
    for (int32_t i = 0; map && i + 1 < count; i += 2)
        if (map[i] == v) {
            *found = true;
            return map[i + 1];
        }
    *found = false;
    return v;
}

// Returns the address of the group's end mark, not the byte after it, so a caller copying or
// skipping the group adds kEndMarkSize. Null means that a record length does not fit or the block
// ends before a mark.
uint8_t* GroupEndOf(uint8_t* group) {
    const uint8_t* end = WorldEnd();
    uint8_t* r = group;
    while (end - r >= kEndMarkSize && LoadU16(r, T_NAMERECORD::kKind) != kEndMark) {
        const uint16_t len = end - r >= T_NAMERECORD::kHeadSize ? LoadU16(r, T_NAMERECORD::kLength) : 0;
        if (len < T_NAMERECORD::kHeadSize || len > end - r) return nullptr;
        r += len;
    }
    return end - r >= kEndMarkSize ? r : nullptr;
}

// The copy's name: cut at its last "[", the new number's ending appended,
// the ending moved left so that the name ends at its 30th character.
void RenameCopy(uint8_t* record, int16_t number) {
    if (LoadU16(record, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return;
    char* name = reinterpret_cast<char*>(record + T_SHAPENAME::kName);
    std::string text(name, strnlen(name, T_SHAPENAME::kNameSize));
    // Cutting here lets a bracketed ending from an earlier copy be replaced instead of piling up.
    if (size_t b = text.rfind('['); b != std::string::npos) text.resize(b);
    const std::string ending = FormatChecked(Msg(MSG_NAME_NUMBER), {int(number)});
    // The ending has priority over the text: 28 characters with a 5-character ending are cut to
    // 25, which makes 30 together.
    if (text.size() + ending.size() > size_t(kCopiedNameLength))
        text.resize(ending.size() >= size_t(kCopiedNameLength) ? 0 : kCopiedNameLength - ending.size());
    text += ending;
    text.resize(std::min(text.size(), size_t(kCopiedNameLength)));
    // The whole field is cleared first so that no characters of a longer old name remain behind
    // the new one.
    std::memset(name, 0, T_SHAPENAME::kNameSize);
    std::memcpy(name, text.data(), text.size());
}

// The originals' name records while a subtree is copied (the copies' names
// go into room behind them, so they stay where they are).
std::vector<uint8_t*> sCopyNames;

// Copies one object (not its children) to the cursors; null when no number is left.
uint8_t* CopyOneObject(uint8_t* src) {
    const int32_t n = LowestFreeObjectNumber(gNextFreeNumber);
    if (n < 0) return nullptr;
    gNextFreeNumber = int16_t(n + 1);
    const int16_t old = LoadI16(src, OBJ_NUMBER);
    const uint16_t length = LoadU16(src, OBJ_RUN_LENGTH);
    uint8_t* copy = gCopyObjectCursor;
    // Takes the header and all its records in one piece; the caller must have provided room for
    // the run length.
    std::memmove(copy, src, length);
    gCopyObjectCursor += length;
    // The copied offsets were measured from the original's address. CopySubtree sets new ones once
    // the linked copies exist.
    StoreI32(copy, OBJ_CHILD, 0);
    StoreI32(copy, OBJ_SIBLING, 0);
    StoreI16(copy, OBJ_NUMBER, int16_t(n));
    if (gRenumberCount < kRenumberMapValues && gRenumberMap) {
        gRenumberMap[gRenumberCount++] = old;
        gRenumberMap[gRenumberCount++] = int16_t(n);
    }
    if (gDisplayFilterList && gDisplayFilterMode != FILTER_NONE) AppendToDisplayFilter(int16_t(n), LoadI16(src, OBJ_LAYER));
    // The table is indexed by the original's number. An object without a name group is still
    // copied, just without a name.
    uint8_t* group = old >= 0 && size_t(old) < sCopyNames.size() ? sCopyNames[size_t(old)] : nullptr;
    if (group && gCopyNameCursor) {
        if (uint8_t* groupEnd = NameGroupEnd(group)) {
            const int32_t bytes = int32_t(groupEnd - group) + kEndMarkSize;
            uint8_t* to = gCopyNameCursor;
            std::memmove(to, group, size_t(bytes));
            gCopyNameCursor += bytes;
            // This mark closes the whole list for now. The cursor stays in front of it, so the
            // next group overwrites it and the list is properly ended after every copy.
            StoreU16(gCopyNameCursor, 0, kEndMark);
            StoreI16(to, T_SHAPENAME::kSlot, int16_t(n));
            RenameCopy(to, int16_t(n));
        }
    }
    --gLightProgressCount;
    // The counter runs down, so the prompt shows a remaining count, and only when it reaches a
    // multiple of 100.
    if (gLightProgressCount % kCopyProgressStep == 0 && !gKplObjectCall)
        ShowEditorPrompt(FormatChecked(Msg(MSG_COPY_PROGRESS), {int(gLightProgressCount)}).c_str(), 0);
    return copy;
}

// ---- byte code ----------------------------------------------------------------------------------------

// Calls visit(instruction, room) for each instruction of the code at
// [code, end) whose length fits.
template <typename Visit>
void ForEachInstruction(uint8_t* code, const uint8_t* end, Visit visit) {
    // Stops at the first instruction whose length is not positive or passes the end, because the
    // start of the next one is then unknown. The length is taken before the visit, so a visitor
    // may change operands but must leave the instruction's size alone.
    for (uint8_t* p = code; p < end;) {
        const int32_t len = KplInstructionLengthIn(p, end - p);
        if (len <= 0 || len > end - p) return;
        visit(p, len);
        p += len;
    }
}

// Calls visit for each program record of the object (its code and the end of its record).
template <typename Visit>
void ForEachProgram(uint8_t* h, Visit visit) {
    // Program and trigger records keep their code at different offsets. RecordOf finds the first
    // record of a type, so at most one program per type is visited.
    for (int16_t type : {ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM, ATTR_GLOBAL_TRIGGER_PROGRAM}) {
        uint8_t* rec = RecordOf(h, type);
        if (!rec) continue;
        const int32_t codeAt = type == ATTR_PROGRAM ? kProgramCode : kTriggerCode;
        const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
        if (length <= codeAt) continue;
        visit(rec + codeAt, rec + length);
    }
}

void ReportUnmapped(int16_t object, int16_t number, int16_t kind) { ReportMissingReference(object, number, kind); }

// Maps the object numbers in the distance, attachment and dynamics records and in the programs,
// then the object's own. A number absent from the map is kept and reported, so a reference to an
// object outside the subtree still leads to that object.
void RenumberObjectReferences(uint8_t* h, const int16_t* map, int16_t count) {
    const int16_t self = LoadI16(h, OBJ_NUMBER);
    bool found = false;
    // The records first (the index is keyed by the number before mapping).
    if (uint8_t* r = RecordOf(h, ATTR_DISTANCE_INSTANCE);
        r && LoadU16(r, ATTRHEAD_LENGTH) >= DISTINST_NEXT + 2) {
        const int16_t v = LoadI16(r, DISTINST_NEXT);
        StoreI16(r, DISTINST_NEXT, MapPairs(map, count, v, &found));
        // Zero is passed over silently here and in the dynamics record; an unmapped zero in an
        // attachment or a program is reported.
        if (!found && v != 0) ReportUnmapped(self, v, MISSREF_DISTANCE);
    }
    if (uint8_t* r = RecordOf(h, ATTR_ATTACHMENTS); r) {
        const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
        const int32_t n = length >= ATTRREC_COUNT + 2 ? LoadU16(r, ATTRREC_COUNT) : 0;
        // Both the stored count and the record's length limit the loop: a count of 5 in a record
        // with room for 3 entries handles 3.
        for (int32_t i = 0; i < n && ATTRREC_ENTRIES + kAttachEntrySize * (i + 1) <= length; ++i) {
            uint8_t* e = r + ATTRREC_ENTRIES + kAttachEntrySize * i;
            const int16_t v = LoadI16(e, ATTACH_OBJECT);
            StoreI16(e, ATTACH_OBJECT, MapPairs(map, count, v, &found));
            if (!found) ReportUnmapped(self, v, MISSREF_ATTACHMENT);
        }
    }
    if (uint8_t* r = RecordOf(h, ATTR_DYNAMICS); r && LoadU16(r, ATTRHEAD_LENGTH) >= DYN_REFERENCE + 2) {
        const int16_t v = LoadI16(r, DYN_REFERENCE);
        StoreI16(r, DYN_REFERENCE, MapPairs(map, count, v, &found));
        if (!found && v != 0) ReportUnmapped(self, v, MISSREF_DYNAMICS);
    }
    ForEachProgram(h, [&](uint8_t* code, const uint8_t* end) {
        ForEachInstruction(code, end, [&](uint8_t* p, int32_t len) {
            if (p[0] == kOpObjectTable && len >= kTableEntries) {
                // The count byte is limited by the instruction's length: with 14 bytes, (14 - 2) /
                // 4 leaves at most 3 entries.
                const int32_t n = std::min<int32_t>(p[kTableCount], (len - kTableEntries) / kTableEntrySize);
                for (int32_t i = 0; i < n; ++i) {
                    uint8_t* e = p + kTableEntries + kTableEntrySize * i;
                    const int16_t v = LoadI16(e, 0);
                    const int16_t to = MapPairs(map, count, v, &found);
                    // The lookup reads two bytes but a hit rewrites all four, so the upper half
                    // becomes the sign extension of the new number. A miss leaves the entry
                    // untouched.
                    if (found) StoreI32(e, 0, to);
                    else ReportUnmapped(self, v, MISSREF_PROGRAM);
                }
            } else if (p[0] == kOpObjectLiteral && len >= kOperand + 2) {
                const int16_t v = LoadI16(p, kOperand);
                const int16_t to = MapPairs(map, count, v, &found);
                if (found) StoreI16(p, kOperand, to);
                else ReportUnmapped(self, v, MISSREF_PROGRAM);
            }
        });
    });
    // Done last, so the reports above name the object by the number it had before mapping. An
    // unmapped own number stays without a report.
    StoreI16(h, OBJ_NUMBER, MapPairs(map, count, self, &found));
}

// A sound's new number is its index in the list: with 40, 7, 12 a 7 becomes 1, and a number not
// listed stays. A second run would take the new indices for old numbers, so it must run once per
// copy.
void RenumberProgramSounds(uint8_t* h, const int16_t* list, int16_t count) {
    auto indexOf = [&](int32_t v) {
        for (int32_t i = 0; i < count; ++i)
            if (list[i] == v) return i;
        return -1;
    };
    ForEachProgram(h, [&](uint8_t* code, const uint8_t* end) {
        ForEachInstruction(code, end, [&](uint8_t* p, int32_t len) {
            if (p[0] == kOpSound8 && len >= kOperand + 1) {
                if (int32_t i = indexOf(p[kOperand]); i >= 0) p[kOperand] = uint8_t(i);
            } else if (p[0] == kOpSound16 && len >= kOperand + 2) {
                if (int32_t i = indexOf(LoadI16(p, kOperand)); i >= 0) StoreI16(p, kOperand, int16_t(i));
            }
        });
    });
}

// Every colour byte is replaced through the table, which needs 256 entries because a byte can hold
// any value up to 255.
void RenumberColours(uint8_t* h, const uint8_t* table) {
    for (int16_t type : {ATTR_CURRENT_COLOURS, ATTR_INITIAL_COLOURS, ATTR_LIT_COLOURS, ATTR_INITIAL_LIT_COLOURS,
                         ATTR_ANIMATED_COLOURS}) {
        uint8_t* r = RecordOf(h, type);
        if (!r) continue;
        // The animated record has other data before its colours, which must not go through the
        // table.
        const int32_t from = type == ATTR_ANIMATED_COLOURS ? int32_t(ANIMCOL_FIRST) : int32_t(ATTRREC_DATA);
        const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
        for (int32_t i = from; i < length; ++i) r[i] = table[r[i]];
    }
}

// Numbers missing from the map stay as they are, and unlike object references they are not
// reported.
void RenumberUsedList(uint8_t* h, int16_t type, const int16_t* map, int16_t count) {
    uint8_t* r = RecordOf(h, type);
    if (!r) return;
    const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
    const int32_t n = length >= ATTRREC_COUNT + 2 ? LoadU16(r, ATTRREC_COUNT) : 0;
    bool found = false;
    for (int32_t i = 0; i < n && kUsedListEntries + 2 * (i + 1) <= length; ++i)
        StoreI16(r, size_t(kUsedListEntries + 2 * i), MapPairs(map, count, LoadI16(r, size_t(kUsedListEntries + 2 * i)), &found));
}

// The texts of opcode 19 equal to an old name become the new name; a text
// keeps its length field's room, so a new name that does not fit is cut.
void RenumberProgramNames(uint8_t* h, const char* const* pairs, int16_t count) {
    ForEachProgram(h, [&](uint8_t* code, const uint8_t* end) {
        ForEachInstruction(code, end, [&](uint8_t* p, int32_t len) {
            if (p[0] != kOpText || len < kText) return;
            // The smaller of the stored length and the bytes really left in the instruction, so
            // neither the comparison nor the write runs into the next instruction.
            const int32_t room = std::min<int32_t>(LoadI16(p, kTextLength), len - kText);
            if (room <= 0) return;
            char* text = reinterpret_cast<char*>(p + kText);
            const std::string current(text, strnlen(text, size_t(room)));
            for (int32_t i = 0; i + 1 < count; i += 2) {
                if (current != pairs[i]) continue;
                std::memset(text, 0, size_t(room));
                // One byte is kept for the closing zero: in a room of 8 a name of 10 characters
                // keeps its first 7.
                std::memcpy(text, pairs[i + 1], std::min<size_t>(std::strlen(pairs[i + 1]), size_t(room - 1)));
                // Leaving after the first match keeps a new name from being matched against a
                // later pair, so two names can be swapped.
                return;
            }
        });
    });
}

// The kind decides what map points to: old/new number pairs, a plain list of sounds for the
// program sounds, a byte table for colours, or old/new string pairs for program names. The count
// is in values, two per pair, and is not used for colours.
void RenumberOne(uint8_t* h, const void* map, int16_t count, int16_t kind) {
    const auto* pairs = static_cast<const int16_t*>(map);
    bool found = false;
    switch (kind) {
        case RENUMBER_OBJECTS: return RenumberObjectReferences(h, pairs, count);
        case RENUMBER_SHAPES: return StoreI16(h, OBJ_SHAPE, MapPairs(pairs, count, LoadI16(h, OBJ_SHAPE), &found));
        case RENUMBER_PROGRAM_SOUNDS:
            if (count > 0) RenumberProgramSounds(h, pairs, count);
            return;
        case RENUMBER_COLOURS: return RenumberColours(h, static_cast<const uint8_t*>(map));
        case RENUMBER_TEXTURES_USED: return RenumberUsedList(h, ATTR_TEXTURES_USED, pairs, count);
        case RENUMBER_SOUNDS_USED: return RenumberUsedList(h, ATTR_SOUNDS_USED, pairs, count);
        case RENUMBER_PROGRAM_NAMES: return RenumberProgramNames(h, static_cast<const char* const*>(map), count);
        default: return;
    }
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------------

uint8_t* NameGroupEnd(uint8_t* group) { return GroupEndOf(group); }

// Fails without a list, when the count is below 1 or at the 16-bit limit, or when memory runs out.
// A count of 1 puts the new entry at index 1, so index 0 is never written as an object entry here.
bool AppendToDisplayFilter(int16_t number, int16_t layer) {
    if (!gDisplayFilterList) return false;
    const int32_t count = LoadI16(gDisplayFilterList, FILTER_COUNT);
    const int32_t capacity = int32_t(ArenaRequestedSize(gDisplayFilterList) / kFilterEntrySize);
    if (count < 1 || count >= INT16_MAX) return false;
    if (count >= capacity) {
        // Grows by a single entry. The global changes only on success, and since the list may
        // move, pointers into it must not be held across this call.
        void* grown = ReallocMemory(gDisplayFilterList, (count + 1) * kFilterEntrySize);
        if (!grown) return false;
        gDisplayFilterList = static_cast<uint8_t*>(grown);
    }
    uint8_t* e = gDisplayFilterList + size_t(count) * kFilterEntrySize;
    StoreI16(e, FILTER_OBJECT, number);
    StoreI16(e, FILTER_LAYER, layer);
    StoreI16(gDisplayFilterList, FILTER_COUNT, int16_t(count + 1));
    return true;
}

// The record list follows the objects, so its start is where the tree ends. A list pointer outside
// the used block is ignored in favour of the block's end.
uint8_t* ObjectTreeEnd() {
    if (!gWorldBlock) return nullptr;
    if (gWorldRecordList && gWorldRecordList >= gWorldBlock + kChunkHeaderSize && gWorldRecordList <= WorldEnd())
        return gWorldRecordList;
    return gWorldBlock + gWorldBlockUsed;
}

// Finds the mark that closes the record list, the place where further name groups can go. Null
// means that the list is absent, malformed or not closed within the block.
uint8_t* RecordListEndMark() {
    uint8_t* q = gWorldRecordList;
    const uint8_t* end = gWorldBlock ? WorldEnd() : nullptr;
    if (!q || !end || q < gWorldBlock || q >= end) return nullptr;
    // The leading records, then the groups; a group that starts with an end mark ends the list.
    bool leading = true;
    for (int32_t steps = 0; steps < 4 * kMaxObjects; ++steps) {
        if (end - q < kEndMarkSize) return nullptr;
        if (LoadU16(q, 0) == kEndMark) {
            // The first mark only ends the leading records. For leading records, mark, group,
            // mark, mark, the address returned is that of the third mark.
            if (!leading) return q;
            leading = false;
            q += kEndMarkSize;
            continue;
        }
        uint8_t* groupEnd = NameGroupEnd(q);
        if (!groupEnd) return nullptr;
        if (leading) {
            // Stays on the mark, which the next pass reads as the end of the leading part; behind
            // a group the mark is stepped over instead.
            q = groupEnd;
            continue;
        }
        q = groupEnd + kEndMarkSize;
    }
    return nullptr;
}

// A null table entry means the number is free. A negative start counts as 0, and -1 means that no
// number from the start upward is left.
int32_t LowestFreeObjectNumber(int32_t from) {
    for (int32_t n = std::max(from, 0); n < kMaxObjects; ++n)
        if (gObjectAttrTable[n] == nullptr) return n;
    return -1;
}

int32_t CountFreeObjectNumbers() {
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxObjects; ++i) n += gObjectAttrTable[i] == nullptr;
    return n;
}

// ---- copying ---------------------------------------------------------------------------------------------

uint8_t* CopySubtree(uint8_t* src, uint8_t* objectRoom, uint8_t* nameRoom, int32_t depth) {
    // Only the outermost call sets up the shared state; nested calls pass no rooms and must not
    // reset the cursors.
    if (depth == 0) {
        gCopyObjectCursor = objectRoom;
        gCopyNameCursor = nameRoom;
        gNextFreeNumber = 0;
        // Looked up once for the whole copy, so that each object finds its name by number without
        // another search of the list.
        sCopyNames = nameRoom ? ObjectNameRecords() : std::vector<uint8_t*>{};
        // The list's end mark closes the room also when no copied object has a name.
        if (nameRoom) StoreU16(nameRoom, 0, kEndMark);
    }
    if (!src) return objectRoom;
    uint8_t* first = nullptr;
    uint8_t* previous = nullptr;
    // Each object is followed by its descendants and then its next sibling, so the copies lie in
    // pre-order. The step limit ends a sibling chain that loops.
    for (int32_t steps = 0; src && steps < kMaxObjects; ++steps) {
        uint8_t* copy = CopyOneObject(src);
        if (!copy) {
            // Out of numbers: the objects already copied stay in the room and in the map, and null
            // tells the caller that the copy is incomplete.
            if (previous) StoreI32(previous, OBJ_SIBLING, 0);
            return nullptr;
        }
        if (previous) StoreI32(previous, OBJ_SIBLING, int32_t(copy - previous));
        if (!first) first = copy;
        // Children beyond kMaxTreeDepth are left out without making the copy fail.
        if (uint8_t* child = Linked(src, OBJ_CHILD); child && depth + 1 < kMaxTreeDepth) {
            uint8_t* childCopy = CopySubtree(child, nullptr, nullptr, depth + 1);
            if (!childCopy) return nullptr;
            StoreI32(copy, OBJ_CHILD, int32_t(childCopy - copy));
        }
        // The siblings of the top object are not part of its subtree. Its sibling link stays 0 for
        // the caller to set.
        if (depth == 0) return copy;
        previous = copy;
        src = Linked(src, OBJ_SIBLING);
    }
    return first;
}

// Applies a map to the object and its descendants, and with a depth above 0 to its following
// siblings too. An explicit stack replaces recursion, so a deep tree costs no call stack.
void RenumberSubtreeReferences(uint8_t* first, int32_t depth, const void* map, int16_t count, int16_t kind) {
    struct Pending {
        uint8_t* h;
        bool siblings;
    };
    std::vector<Pending> pending;
    if (first) pending.push_back({first, depth > 0});
    for (int32_t steps = 0; !pending.empty() && steps < kMaxObjects; ++steps) {
        const Pending p = pending.back();
        pending.pop_back();
        // The links are read before the object's number changes.
        uint8_t* child = Linked(p.h, OBJ_CHILD);
        uint8_t* sibling = p.siblings ? Linked(p.h, OBJ_SIBLING) : nullptr;
        RenumberOne(p.h, map, count, kind);
        if (sibling) pending.push_back({sibling, true});
        // Pushed last and so taken first, which handles an object's descendants before its
        // siblings.
        if (child) pending.push_back({child, true});
    }
    gDirtyFlags |= CHUNKBIT_WORLD;
}

// Maps the number lists inside the name groups and does nothing for other kinds. A mark where a
// group would begin ends the list, while a mark after records ends just that group.
void RenumberRecordGroups(uint8_t* groups, const int16_t* map, int16_t count, int16_t kind) {
    if (!groups || !gWorldBlock || kind != RENUMBER_NUMBER_LISTS) return;
    const uint8_t* end = WorldEnd();
    uint8_t* q = groups;
    bool found = false;
    for (int32_t steps = 0; steps < 4 * kMaxObjects && end - q >= kEndMarkSize; ++steps) {
        if (LoadU16(q, 0) == kEndMark) return;  // the list's end
        for (;;) {
            if (end - q < kEndMarkSize) return;
            if (LoadU16(q, 0) == kEndMark) {
                q += kEndMarkSize;
                break;
            }
            if (end - q < T_NAMERECORD::kHeadSize) return;
            const uint16_t len = LoadU16(q, T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || len > end - q) return;
            if (LoadU16(q, T_NAMERECORD::kKind) == kNumberListKind && len >= kNumberListValues) {
                const int32_t n = std::min<int32_t>(LoadI16(q, kNumberListCount), (len - kNumberListValues) / 2);
                // Starts at 1 because the first value is not mapped. A 14-byte record has room for
                // (14 - 6) / 2 = 4 values, so a count of 4 maps those at +8, +10 and +12.
                for (int32_t i = 1; i < n; ++i) {
                    const size_t at = size_t(kNumberListValues + 2 * i);
                    StoreI16(q, at, MapPairs(map, count, LoadI16(q, at), &found));
                }
            }
            q += len;
        }
    }
}

// Handles one item list and returns the start of the next, so the caller loops until null. Null
// comes after the last list, where a second -1 follows the first, and also for an item that does
// not fit.
uint8_t* RenumberItemValues(uint8_t* items, const uint8_t* end, const int16_t* map, int16_t count, int16_t kind) {
    uint8_t* q = items;
    bool found = false;
    while (q && end - q >= kEndMarkSize) {
        if (LoadI16(q, kItemType) == -1) {
            q += kEndMarkSize;
            if (end - q < kEndMarkSize || LoadI16(q, kItemType) == -1) return nullptr;
            return q;
        }
        if (end - q < kItemLength + 2) return nullptr;
        const uint16_t len = LoadU16(q, kItemLength);
        if (len < kItemLength + 2 || len > end - q) return nullptr;
        if (kind == RENUMBER_TEXTURES_USED && len >= kItemSlot9Value + 4 &&
            (LoadU16(q, kItemSlot9Flags) & kSlotKindMask) == kSlotInteger) {
            const int32_t v = LoadI32(q, kItemSlot9Value);
            // The map holds 16-bit numbers. Without this test 65541 would be cut to 5 and take the
            // mapping of texture 5.
            if (v >= INT16_MIN && v <= INT16_MAX) StoreI32(q, kItemSlot9Value, MapPairs(map, count, int16_t(v), &found));
        }
        q += len;
    }
    return nullptr;
}

// ---- the report --------------------------------------------------------------------------------------------

namespace {
std::string ObjectName(int16_t n) {
    const uint8_t* rec = n >= 0 ? FindObjectRecord(uint16_t(n), NAME_KIND_OBJECT) : nullptr;
    if (!rec || LoadU16(rec, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return Msg(MSG_NO_NAME);
    const char* name = reinterpret_cast<const char*>(rec + T_SHAPENAME::kName);
    return std::string(name, strnlen(name, T_SHAPENAME::kNameSize));
}

// The message holds all kind names separated by backslashes, and the kind counts the separators to
// skip: kind 1 gives the second name. Too few names give an empty text.
std::string KindName(int16_t kind) {
    std::string all = Msg(MSG_REFERENCE_KINDS);
    size_t start = 0;
    for (int16_t k = 0; k < kind; ++k) {
        const size_t b = all.find('\\', start);
        if (b == std::string::npos) return "";
        start = b + 1;
    }
    const size_t b = all.find('\\', start);
    return all.substr(start, std::min<size_t>(b == std::string::npos ? all.size() - start : b - start, kKindNameSize));
}
}  // namespace

// Asks the user once for each combination of object, number and kind, and returns the answer, or 0
// when nothing was shown. With a full table the question still appears but is not remembered.
uint32_t ReportMissingReference(int16_t object, int16_t number, int16_t kind) {
    // Handled before the on/off test, so the table can be cleared while reports are switched off;
    // clearing does not switch them on again.
    if (kind & MISSREF_CLEAR) {
        for (T_MISSINGREFERENCE& e : gMissingReferences) e = {-1, -1, 0};
        return 0;
    }
    if (!gReportMissingReferences || gKplObjectCall || kind < 0 || kind > MISSREF_DISTANCE) return 0;
    const uint16_t bit = uint16_t(1u << kind);
    T_MISSINGREFERENCE* freeEntry = nullptr;
    for (T_MISSINGREFERENCE& e : gMissingReferences) {
        if (e.object == object && e.number == number) {
            if (e.kinds & bit) return 0;
            e.kinds |= bit;
            // Replaces a free entry noted earlier in the scan, so the new kind joins the existing
            // pair and no second entry is made.
            freeEntry = &e;
            break;
        }
        if (!freeEntry && e.object == -1) freeEntry = &e;
    }
    if (freeEntry && freeEntry->object == -1) *freeEntry = {object, number, bit};
    const std::string text =
        FormatChecked(Msg(MSG_MISSING_REFERENCE), {ObjectName(object).c_str(), ObjectName(number).c_str(), KindName(kind).c_str()});
    const uint32_t answer = AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL);
    // Cancel silences all later reports until other code sets the flag again.
    if (answer == RESULT_CANCEL) gReportMissingReferences = 0;
    return answer;
}

// ---- packing for clip-art ------------------------------------------------------------------------------------

namespace {

struct PackState {
    uint8_t* end;
    // Stays set after the first write that does not fit, so no smaller piece can slip in behind
    // the gap.
    bool full;
    // Kept in packing order, from which the name groups get their order and numbers.
    std::vector<std::pair<uint8_t*, int32_t>> packed;  // source header, offset of the copy from the destination
    uint8_t* dest;
};

// Writes all bytes or none; on failure the cursor does not move.
bool PackBytes(PackState& s, const uint8_t* from, int32_t n) {
    if (s.full || s.end - gPackCursor < n) {
        s.full = true;
        return false;
    }
    std::memmove(gPackCursor, from, size_t(n));
    gPackCursor += n;
    return true;
}

// The distinct sound numbers of the copy's programs join gProgramSoundList;
// their variables go back to their initial values.
void ListProgramSounds(uint8_t* copy) {
    for (int16_t type : {ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM, ATTR_GLOBAL_TRIGGER_PROGRAM}) {
        uint8_t* rec = RecordOf(copy, type);
        if (!rec) continue;
        // Works on the packed copy, so the variables of the object in the world keep their current
        // values.
        ResetProgramVariables(rec);
    }
    ForEachProgram(copy, [](uint8_t* code, const uint8_t* end) {
        ForEachInstruction(code, end, [](uint8_t* p, int32_t len) {
            int32_t sound = -1;
            if (p[0] == kOpSound8 && len >= kOperand + 1) sound = p[kOperand];
            else if (p[0] == kOpSound16 && len >= kOperand + 2) sound = LoadI16(p, kOperand);
            if (sound < 0) return;
            for (int32_t i = 0; i < gProgramSoundCount; ++i)
                if (gProgramSoundList[i] == sound) return;
            if (gProgramSoundCount < kProgramSoundListSize) gProgramSoundList[gProgramSoundCount++] = int16_t(sound);
        });
    });
}

// Packs the chain from `src` (only `src` at depth 0); the first copy, or null.
uint8_t* PackChain(PackState& s, uint8_t* src, int32_t depth, int32_t minima[3]) {
    uint8_t* first = nullptr;
    uint8_t* previous = nullptr;
    for (int32_t steps = 0; src && steps < kMaxObjects && !s.full; ++steps) {
        // Object 0 as the top object is packed as a bare header without its records. An end mark
        // follows it, so its run length is the header's own length plus 2.
        const bool rootAlone = depth == 0 && LoadI16(src, OBJ_NUMBER) == 0;
        const int32_t length = rootAlone ? LoadU16(src, ATTRHEAD_LENGTH) + kEndMarkSize : LoadU16(src, OBJ_RUN_LENGTH);
        uint8_t* copy = gPackCursor;
        if (rootAlone) {
            if (!PackBytes(s, src, length - kEndMarkSize)) return nullptr;
            const uint8_t mark[kEndMarkSize] = {0xFF, 0xFF};
            if (!PackBytes(s, mark, kEndMarkSize)) return nullptr;
            // The copied header still states the original's run length, which would make a record
            // search read on into the next object.
            StoreU16(copy, OBJ_RUN_LENGTH, uint16_t(length));
        } else if (!PackBytes(s, src, length)) {
            return nullptr;
        }
        StoreI32(copy, OBJ_CHILD, 0);
        StoreI32(copy, OBJ_SIBLING, 0);
        s.packed.push_back({src, int32_t(copy - s.dest)});
        ++gPackedObjectCount;
        ListProgramSounds(copy);
        // Only direct children of the top object are shifted; deeper positions move along with
        // their parents. The minima are zero unless the top object is number 0.
        if (depth == 1)
            for (int i = 0; i < 3; ++i)
                StoreI32(copy, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(LoadI32(copy, size_t(OBJ_POSITION + 4 * i))) - uint32_t(minima[i])));
        if (previous) StoreI32(previous, OBJ_SIBLING, int32_t(copy - previous));
        if (!first) first = copy;
        if (uint8_t* child = Linked(src, OBJ_CHILD); child && depth + 1 < kMaxTreeDepth) {
            int32_t childMinima[3] = {0, 0, 0};
            if (rootAlone) {
                // The root's box shrinks round its children, which then lie from its lower corner.
                int32_t mn[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, mx[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
                int32_t children = 0;
                // Children with x extents 100 to 140 and 160 to 200 give a root size of 100 and
                // move the root by 100; the children then start at 0 and 60, so their place in the
                // world is unchanged.
                for (uint8_t* c = child; c && children < kMaxObjects; c = Linked(c, OBJ_SIBLING), ++children) {
                    int32_t lo[3], hi[3];
                    const uint8_t* rot = RecordOf(c, ATTR_ROTATIONS);
                    // A rotation record too short to hold its fields is treated as no rotation.
                    if (rot && LoadU16(rot, ATTRHEAD_LENGTH) < ROT_MIN_LENGTH) rot = nullptr;
                    RotatedBox(c, rot, &lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
                    for (int i = 0; i < 3; ++i) mn[i] = std::min(mn[i], lo[i]), mx[i] = std::max(mx[i], hi[i]);
                }
                for (int i = 0; i < 3; ++i) {
                    childMinima[i] = mn[i];
                    // Unsigned arithmetic makes extreme coordinates wrap instead of causing signed
                    // overflow, which is undefined.
                    StoreI32(copy, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(LoadI32(copy, size_t(OBJ_POSITION + 4 * i))) + uint32_t(mn[i])));
                    StoreI32(copy, size_t(OBJ_SIZE + 4 * i), int32_t(uint32_t(mx[i]) - uint32_t(mn[i])));
                }
                gPackMinX = mn[0], gPackMinY = mn[1], gPackMinZ = mn[2];
            }
            uint8_t* childCopy = PackChain(s, child, depth + 1, childMinima);
            if (!childCopy) return nullptr;
            StoreI32(copy, OBJ_CHILD, int32_t(childCopy - copy));
        }
        if (depth == 0) return copy;
        previous = copy;
        src = Linked(src, OBJ_SIBLING);
    }
    // When the buffer filled up, even a partly packed chain counts as failed.
    return s.full ? nullptr : first;
}

}  // namespace

// Lays out the objects, an end mark, the name groups each with its own mark, and a closing mark.
// Returns the byte count, or -1 for bad arguments or a buffer that is too small; the buffer's
// contents are then incomplete.
int32_t PackSubtreeForClipArt(uint8_t* source, uint8_t* dest, uint8_t* destEnd, int32_t depth, uint8_t** endOut) {
    if (!source || !dest || destEnd <= dest || depth != 0) return -1;
    gPackCursor = dest;
    gPackedObjectCount = 0;
    gPackMinX = gPackMinY = gPackMinZ = 0;
    gProgramSoundCount = 0;
    PackState s{destEnd, false, {}, dest};
    int32_t minima[3] = {0, 0, 0};
    if (!PackChain(s, source, 0, minima)) return -1;
    const uint8_t mark[kEndMarkSize] = {0xFF, 0xFF};
    uint8_t* objectsEnd = gPackCursor;
    if (!PackBytes(s, mark, kEndMarkSize)) return -1;
    // Points at the mark behind the objects, not past it, so the object data is everything before
    // this address.
    if (endOut) *endOut = objectsEnd;
    // The name groups in the order of the objects, numbered from 1.
    int16_t position = 0;
    for (const auto& [src, offset] : s.packed) {
        // Counts objects without a name too, so a position matches the object's place in the
        // packed order.
        ++position;
        const int16_t old = LoadI16(src, OBJ_NUMBER);
        if (!gClipboardTarget && gRenumberMap && gRenumberCount < kRenumberMapValues) {
            // Pairs the original number with the position from 1; the numbers inside the packed
            // objects are not changed here.
            gRenumberMap[gRenumberCount++] = old;
            gRenumberMap[gRenumberCount++] = position;
        }
        uint8_t* group = FindObjectRecord(uint16_t(old), NAME_KIND_OBJECT);
        uint8_t* groupEnd = group ? NameGroupEnd(group) : nullptr;
        if (!groupEnd) continue;
        uint8_t* to = gPackCursor;
        if (!PackBytes(s, group, int32_t(groupEnd - group) + kEndMarkSize)) return -1;
        if (!gClipboardTarget) StoreI16(to, T_SHAPENAME::kSlot, position);
    }
    // Follows the last group's own mark directly, and two marks in a row are what ends the list
    // for a reader.
    if (!PackBytes(s, mark, kEndMarkSize)) return -1;
    return int32_t(gPackCursor - dest);
}
