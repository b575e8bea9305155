/*
 * Keeps the world's sounds in one growing block: a header, the records end to end, a list end, and
 * a name table the header points to. Nothing indexes the records, so readers walk them from the
 * first by their lengths. Changes go from SetSoundSlot and SetSoundNameRecord down to
 * InsertSoundBlockBytes, which may move the whole block through GrowSoundBlock. A pointer into
 * gSoundBlock is therefore good only until the next insertion, and the code here keeps offsets or
 * asks again. After an insertion, callers learn of failure from gOutOfMemoryFlag.
 */
#include "editors/sound/sound_data.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/media_editor_services.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"

int16_t gSoundCurrentSlot = -1;

namespace {

// The empty block uses 262 of these bytes, so with the 8 bytes of slack the first 754 inserted
// bytes fit without a move.
constexpr int32_t kEmptyBlockCapacity = 1024;
constexpr int32_t kEmptyBlockUsed = kSoundRecordsAt + kSoundListEndSize + kEmptySoundNameTableLength;  // 262
constexpr const char kEmptyBlockText[] = "Default minimum sound file\x1A";
constexpr int32_t kResizeSlack = 8;  // the byte mover's room beyond the used part
constexpr int64_t kMostBlockBytes = 0x7FFFFEFF;  // the most the engine allocator gives
constexpr int32_t kListCellSize = kSoundNameSize + 1;  // one name text in the pick list
// The silent record a deleted slot keeps: {format 0, length 13, '@', 0, 0, one zero sample}.
constexpr int32_t kEmptyRecordLength = kSoundRecordHead + 1;

// The whole name has to match: "__EMPTY1" is not "__EMPTY". A text that fills its field without a
// terminator is not read past.
bool Named(const uint8_t* rec, const char* name) {
    return std::strncmp(reinterpret_cast<const char*>(rec + SNDNAME_TEXT), name, kSoundNameSize) == 0;
}

// Null means no usable table, on which EnsureSoundNameTable makes one. The smallest table has 4
// bytes, so with 262 bytes used the largest offset accepted is 258.
uint8_t* TableStart() {
    if (!gSoundBlock) return nullptr;
    const int32_t table = LoadI32(gSoundBlock, CHUNK_TABLE_OFFSET);
    if (table <= 0 || table > gSoundBlockUsed - kEmptySoundNameTableLength) return nullptr;
    return gSoundBlock + table;
}

std::string NameText(const uint8_t* rec) {
    const char* text = reinterpret_cast<const char*>(rec + SNDNAME_TEXT);
    return std::string(text, strnlen(text, kSoundNameSize - 1));
}

}  // namespace

// ---- reading ----------------------------------------------------------------------------------------------

int32_t SoundRecordOffset(int32_t n) {
    // Steps over n records by their lengths. With three sounds, n = 3 gives the offset of the list
    // end, where SetSoundSlot appends, and n = 4 gives -1. A negative n skips the loop and gives
    // the first record's place, so SoundRecord and SetSoundSlot sort it out beforehand.
    if (!gSoundBlock) return -1;
    int32_t at = kSoundRecordsAt;
    for (int32_t i = 0; i < n; ++i) {
        if (at + kSoundRecordHead > gSoundBlockUsed || LoadI16(gSoundBlock, at) == kSoundListEnd) return -1;
        const int32_t length = LoadI32(gSoundBlock, at + SOUNDREC_LENGTH);
        // Written as a subtraction, so that a huge length cannot overflow the sum of at and
        // length.
        if (length < kSoundRecordHead || length > gSoundBlockUsed - at) return -1;
        at += length;
    }
    return at + kSoundListEndSize <= gSoundBlockUsed ? at : -1;
}

// Applies the checks of SoundRecordOffset. A record with an impossible length ends the count, and
// the sounds behind it are out of reach; without the lower limit a length of 0 would keep the loop
// in place for ever.
int32_t CountSounds() {
    if (!gSoundBlock) return 0;
    int32_t n = 0;
    for (int32_t at = kSoundRecordsAt; at + kSoundRecordHead <= gSoundBlockUsed && LoadI16(gSoundBlock, at) != kSoundListEnd;
         ++n) {
        const int32_t length = LoadI32(gSoundBlock, at + SOUNDREC_LENGTH);
        if (length < kSoundRecordHead || length > gSoundBlockUsed - at) break;
        at += length;
    }
    return n;
}

// Walks the list twice, once to count and once to find the place; for a loop over all records
// SoundRecordOffsets needs one walk.
uint8_t* SoundRecord(int32_t n) {
    if (n < 0 || n >= CountSounds()) return nullptr;
    const int32_t at = SoundRecordOffset(n);
    return at < 0 ? nullptr : gSoundBlock + at;
}

std::vector<int32_t> SoundRecordOffsets(const uint8_t* block, int32_t used, int32_t* listEnd) {
    std::vector<int32_t> offsets;
    if (listEnd) *listEnd = -1;
    if (!block) return offsets;
    int32_t at = kSoundRecordsAt;
    while (at + kSoundRecordHead <= used && LoadI16(block, at) != kSoundListEnd) {
        const int32_t length = LoadI32(block, at + SOUNDREC_LENGTH);
        if (length < kSoundRecordHead || length > used - at) break;
        offsets.push_back(at);
        at += length;
    }
    if (listEnd && at + kSoundListEndSize <= used) *listEnd = at;
    return offsets;
}

std::unordered_map<uint16_t, uint8_t*> SoundNameRecordsBySlot(uint8_t* table, const uint8_t* end) {
    // The walk of NameTableFind, keeping the first record of each number.
    std::unordered_map<uint16_t, uint8_t*> found;
    uint8_t* p = NameTableGroups(table, end);
    if (!p) return found;
    while (p + 2 <= end && LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
        uint16_t current = kNameGroupEnd;  // no number before the group's first numbering record
        while (p + 2 <= end && LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
            if (p + T_NAMERECORD::kHeadSize > end) return found;
            const uint16_t kind = LoadU16(p, T_NAMERECORD::kKind);
            const uint16_t length = LoadU16(p, T_NAMERECORD::kLength);
            // A damaged record ends the walk but keeps what was found before it.
            if (length < T_NAMERECORD::kHeadSize || p + length > end) return found;
            // Done before the kind is tested, so that a record which both numbers its group and
            // names a sound is filed under its own number.
            if (NumbersItsGroup(kind) && length >= T_NAMERECORD::kNumber + 2) current = LoadU16(p, T_NAMERECORD::kNumber);
            if (kind == NAME_KIND_SOUND) found.emplace(current, p);
            p += length;
        }
        // Steps over this group's end. If another group end follows directly, the outer loop takes
        // it as the end of the table.
        p += 2;
    }
    return found;
}

// A 16-bit record of length 112 has 100 bytes behind its 12-byte head and so 50 samples; an 8-bit
// one has 100.
int32_t SoundSampleCount(const uint8_t* record) {
    const int32_t bytes = LoadI32(record, SOUNDREC_LENGTH) - kSoundRecordHead;
    return LoadI16(record, SOUNDREC_FORMAT) == SOUNDFMT_16BIT ? bytes / 2 : bytes;
}

uint8_t* SoundNameTableStart() { return TableStart(); }

// The number is looked up as 16 bits, so n has to stay below 65536.
uint8_t* FindSoundNameRecord(int32_t n) {
    uint8_t* table = TableStart();
    if (!table || n < 0) return nullptr;
    return NameTableFind(table, gSoundBlock + gSoundBlockUsed, uint16_t(n), NAME_KIND_SOUND);
}

std::string DefaultSoundName(int32_t n) { return FormatChecked(Msg(MSG_FMT_DEFAULT_SOUND_NAME), {n + 1}); }

// The count is checked before the table, so a name record for a slot behind the last sound is not
// shown.
std::string SoundName(int32_t n) {
    if (!gSoundBlock || n < 0 || n >= CountSounds()) return Msg(MSG_NO_IMAGE);
    if (const uint8_t* rec = FindSoundNameRecord(n)) return NameText(rec);
    return DefaultSoundName(n);
}

std::vector<std::string> SoundNames() {
    const int32_t count = CountSounds();
    std::vector<std::string> names;
    names.reserve(size_t(count));
    uint8_t* table = TableStart();
    const auto records = table ? SoundNameRecordsBySlot(table, gSoundBlock + gSoundBlockUsed)
                               : std::unordered_map<uint16_t, uint8_t*>{};
    for (int32_t n = 0; n < count; ++n) {
        const auto it = records.find(uint16_t(n));
        names.push_back(it != records.end() ? NameText(it->second) : DefaultSoundName(n));
    }
    return names;
}

void GetSoundName(char* buffer, int32_t n) {
    const std::string name = SoundName(n);
    const size_t length = std::min(name.size(), size_t(kSoundNameSize - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = 0;
}

// A slot without a name record is not free: it is a sound that shows its default name.
bool SoundSlotFree(int32_t n) {
    const uint8_t* rec = FindSoundNameRecord(n);
    return rec && Named(rec, gEmptySlotName);
}

// ---- names ------------------------------------------------------------------------------------------------

int32_t CheckSoundName(const char* name, int32_t ownSlot) {
    // A sound of this name would pass for a free slot: SoundSlotFree would say so and
    // BuildSoundList would leave it out. This alert comes for a negative ownSlot too.
    if (std::strncmp(name, gEmptySlotName, kSoundNameSize) == 0) {
        AlertBox(Msg(MSG_ILLEGAL_SOUND_NAME), ALERT_WARNING, ALERT_BUTTONS_OK);
        return 0;
    }
    for (int32_t n = 0;; ++n) {
        const uint8_t* rec = FindSoundNameRecord(n);
        if (!rec) return 1;
        if (n == ownSlot) continue;
        // Compares 31 characters, as many as NameText returns, so names that differ only in the
        // last byte of the field count as the same.
        if (std::strncmp(reinterpret_cast<const char*>(rec + SNDNAME_TEXT), name, kSoundNameSize - 1) == 0) {
            if (ownSlot >= 0) AlertBox(Msg(MSG_SOUND_NAME_IN_USE), ALERT_WARNING, ALERT_BUTTONS_OK);
            return 0;
        }
    }
}

int32_t EnsureSoundNameTable() {
    if (!gSoundBlock) return -1;
    if (TableStart()) return LoadI32(gSoundBlock, CHUNK_TABLE_OFFSET);
    static const uint8_t kEmptyTable[kEmptySoundNameTableLength] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Cleared first, so that after a failed insertion the header says there is no table.
    StoreI32(gSoundBlock, CHUNK_TABLE_OFFSET, 0);
    InsertSoundBlockBytes(gSoundBlock + gSoundBlockUsed, kEmptySoundNameTableLength, 0, kEmptyTable);
    if (gOutOfMemoryFlag) return -1;
    // gSoundBlockUsed already includes the new table, which therefore starts 4 bytes before the
    // end.
    const int32_t at = gSoundBlockUsed - kEmptySoundNameTableLength;
    StoreI32(gSoundBlock, CHUNK_TABLE_OFFSET, at);
    return at;
}

int32_t SetSoundNameRecord(int32_t n, const char* name) {
    if (EnsureSoundNameTable() < 0) return -1;
    // The name field has a fixed size, so a rename moves no bytes.
    if (uint8_t* rec = FindSoundNameRecord(n)) {
        StoreNameField(rec + SNDNAME_TEXT, name);
        return 0;
    }
    // The group takes 40 bytes: a record of 38 (kind, length and slot of 2 each, text of 32) and
    // the group end of 2.
    uint8_t group[kSoundNameGroupLength] = {};
    StoreU16(group, T_NAMERECORD::kKind, NAME_KIND_SOUND);
    StoreU16(group, T_NAMERECORD::kLength, kSoundNameRecordLength);
    StoreU16(group, SNDNAME_SLOT, uint16_t(n));
    StoreNameField(group + SNDNAME_TEXT, name);
    StoreU16(group, kSoundNameRecordLength, kNameGroupEnd);
    // Asked for only now, since EnsureSoundNameTable may have moved the block.
    uint8_t* front = NameTableGroups(TableStart(), gSoundBlock + gSoundBlockUsed);
    if (!front) return -1;
    InsertSoundBlockBytes(front, kSoundNameGroupLength, 0, group);
    return gOutOfMemoryFlag ? -1 : 0;
}

// ---- the pick list ----------------------------------------------------------------------------------------

T_PICKENTRY* BuildSoundList(const char* title, int32_t flags) {
    const std::vector<std::string> names = SoundNames();
    const int32_t count = int32_t(names.size());
    // Sized as if no slot were free. With 5 slots, 2 of them free, there is room for 6 entries and
    // 5 cells, of which 4 and 3 are filled.
    const int32_t bytes = (count + 1) * int32_t(sizeof(T_PICKENTRY)) + count * kListCellSize;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(bytes));
    if (!list) return nullptr;
    char* cells = reinterpret_cast<char*>(list + count + 1);
    int32_t k = 0;
    for (int32_t n = 0; n < count; ++n) {
        if (names[size_t(n)] == gEmptySlotName) continue;
        // Cells are packed by k, while the entry keeps the real slot n, so a pick behind a skipped
        // slot still gives the right sound.
        char* cell = cells + k * kListCellSize;
        StoreNameField(reinterpret_cast<uint8_t*>(cell), names[size_t(n)].c_str());
        list[k++] = {cell, n, 0};
    }
    list[k] = {nullptr, 0, 0};
    if (flags < 0) return list;
    // Without a current sound the -1 becomes 0xFFFFFFFF, which is no entry's slot number.
    T_PICKENTRY* chosen = PickFromListWithDefault(title, list, flags, uint32_t(gSoundCurrentSlot), nullptr);
    if (!chosen) FreeMemory(list);
    return chosen;
}

// ---- changing the block -------------------------------------------------------------------------------------

void HandSoundsToDevices() { HandSoundBlockToDevices(gSoundBlock); }

namespace {

// Grows gSoundBlock by half again (and the mover's slack) until `needed`
// bytes fit; the devices get a moved block. False when there is no memory,
// the block then as it was.
bool GrowSoundBlock(int64_t needed) {
    // With 1024 bytes and 1100 needed, 1108 does not fit, and one step gives 1024 * 3 / 2 + 8 =
    // 1544. Growing by a share keeps a run of small insertions from moving the block each time.
    int64_t capacity = gSoundBlockCapacity;
    while (needed + kResizeSlack > capacity) capacity = capacity * 3 / 2 + kResizeSlack;
    if (capacity == gSoundBlockCapacity) return true;
    // Half again may overshoot the limit although the bytes themselves fit, so the exact size is
    // tried before giving up.
    if (capacity > kMostBlockBytes) capacity = needed + kResizeSlack;
    if (capacity > kMostBlockBytes) return false;
    uint8_t* const before = gSoundBlock;
    void* grown = ReallocMemory(gSoundBlock, int32_t(capacity));
    if (!grown) return false;
    gSoundBlock = static_cast<uint8_t*>(grown);
    gSoundBlockCapacity = int32_t(capacity);
    // The devices were handed the old address, which is no longer valid.
    if (gSoundBlock != before) HandSoundsToDevices();
    return true;
}

}  // namespace

// Changes the capacity, not gSoundBlockUsed. After a true, insertions adding up to `extra` bytes
// leave pointers into the block valid.
bool ReserveSoundBlockBytes(int64_t extra) {
    assert(extra >= 0);
    return gSoundBlock && GrowSoundBlock(int64_t(gSoundBlockUsed) + extra);
}

intptr_t InsertSoundBlockBytes(uint8_t* place, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    assert(gSoundBlock && place >= gSoundBlock && place + oldLength <= gSoundBlock + gSoundBlockUsed);
    // Reset on each call, so the flag tells about the latest insertion. The return value cannot
    // show failure, since 0 is also the distance of a block that stayed put.
    gOutOfMemoryFlag = 0;
    const int32_t at = int32_t(place - gSoundBlock);
    const int32_t delta = newLength - oldLength;
    uint8_t* const before = gSoundBlock;
    // Growing may move the block and leave both place and an inside source dangling, so both are
    // kept as offsets and turned back into pointers afterwards.
    const bool sourceInside = source && source >= gSoundBlock && source < gSoundBlock + gSoundBlockCapacity;
    const int32_t sourceAt = sourceInside ? int32_t(source - gSoundBlock) : 0;
    if (!GrowSoundBlock(int64_t(gSoundBlockUsed) + delta)) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        gOutOfMemoryFlag = 1;
        return 0;
    }
    if (sourceInside) source = gSoundBlock + sourceAt;
    if (ReplaceBlockBytes(gSoundBlock + at, newLength, oldLength, gSoundBlock + gSoundBlockCapacity, source,
                          gSoundBlockUsed - at) != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        gOutOfMemoryFlag = 1;
        // The growth may have moved the block although the replacement failed, so the distance is
        // still reported.
        return gSoundBlock - before;
    }
    gSoundBlockUsed += delta;
    if (delta != 0) {
        for (int32_t field : {int32_t(CHUNK_TABLE_OFFSET), int32_t(CHUNK_STAMP_OFFSET)}) {
            const int32_t off = LoadI32(gSoundBlock, field);
            // An offset of 0 means there is no such part and stays 0. Replacing a 112-byte record
            // by one of 212 in front of a table at 5000 makes its offset 5100. Bytes inserted
            // exactly at the table push it back too.
            if (off > 0 && off >= at) StoreI32(gSoundBlock, field, off + delta);
        }
    }
    return gSoundBlock - before;
}

bool EnsureSoundBlock() {
    if (gSoundBlock) return true;
    auto* block = static_cast<uint8_t*>(AllocMemory(kEmptyBlockCapacity));
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        gOutOfMemoryFlag = 1;
        return false;
    }
    std::memset(block, 0, kEmptyBlockCapacity);
    std::memcpy(block, kChunkBanner, kChunkBannerSize);
    std::memcpy(block + CHUNK_TEXT, kEmptyBlockText, sizeof kEmptyBlockText - 1);
    std::memcpy(block + CHUNK_TAG, "SOUN", 4);
    block[CHUNK_VERSION_MAJOR] = uint8_t(kChunkVersion >> 8);
    block[CHUNK_VERSION_MINOR] = uint8_t(kChunkVersion & 0xFF);
    // With no records, the list end stands where the first record would, and the table follows
    // directly.
    const int32_t table = kSoundRecordsAt + kSoundListEndSize;
    StoreI32(block, CHUNK_TABLE_OFFSET, table);
    StoreI16(block, kSoundRecordsAt, kSoundListEnd);
    StoreI16(block, table, kNameLeadEnd);
    StoreU16(block, table + 2, kNameGroupEnd);
    gSoundBlock = block;
    gSoundBlockCapacity = kEmptyBlockCapacity;
    gSoundBlockUsed = kEmptyBlockUsed;
    return true;
}

int16_t SetSoundSlot(const uint8_t* record, const char* name, int32_t n) {
    if (!record) return -1;
    const int16_t format = LoadI16(record, SOUNDREC_FORMAT);
    const int32_t length = LoadI32(record, SOUNDREC_LENGTH);
    if ((format != SOUNDFMT_8BIT && format != SOUNDFMT_16BIT) || length < kSoundRecordHead) return -1;
    // A copy: the record may lie in the block that is about to move.
    const std::vector<uint8_t> copy(record, record + length);
    if (!EnsureSoundBlock()) return -1;
    const int32_t count = CountSounds();
    int32_t at, oldLength;
    // Appending replaces 0 bytes at the list end, which moves back behind the new record; the new
    // slot's number is the old count.
    if (n < 0 || n >= count) {
        n = count;
        at = SoundRecordOffset(count);
        oldLength = 0;
    } else {
        at = SoundRecordOffset(n);
        oldLength = LoadI32(gSoundBlock, at + SOUNDREC_LENGTH);
    }
    if (at < 0) return -1;
    InsertSoundBlockBytes(gSoundBlock + at, length, oldLength, copy.data());
    if (gOutOfMemoryFlag) return -1;
    gDirtyFlags |= CHUNKBIT_SOUNDS;
    StopAllSounds();
    HandSoundsToDevices();
    // The name goes in by a second insertion, which may move the block again; GrowSoundBlock then
    // hands it over anew.
    if (SetSoundNameRecord(n, name ? name : "") < 0) return -1;
    return int16_t(n);
}

int16_t StoreSoundSlot(const uint8_t* sound, const char* name, int32_t n) { return SetSoundSlot(sound, name, n); }

int16_t DeleteSoundSlot(int32_t n) {
    // n counts from 1 here, but from 0 in SetSoundSlot. It must not exceed CountSounds(), or the
    // silent record would be appended as a new slot.
    if (n < 1) return -1;
    uint8_t empty[kEmptyRecordLength] = {};
    StoreI16(empty, SOUNDREC_FORMAT, SOUNDFMT_8BIT);
    StoreI32(empty, SOUNDREC_LENGTH, kEmptyRecordLength);
    empty[SOUNDREC_RATE] = SOUNDRATE_11025;
    if (SetSoundSlot(empty, gEmptySlotName, n - 1) < 0) return -1;
    // This may free the whole block, so no pointer into it may be used after a deletion.
    FreeSoundBlockIfEmpty();
    return 0;
}

int32_t FreeSoundBlockIfEmpty() {
    if (!gSoundBlock) return 0;
    const int32_t count = CountSounds();
    uint8_t* table = TableStart();
    if (count > 0 && !table) return 0;  // unnamed sounds
    const auto records = table ? SoundNameRecordsBySlot(table, gSoundBlock + gSoundBlockUsed)
                               : std::unordered_map<uint16_t, uint8_t*>{};
    for (int32_t n = 0; n < count; ++n) {
        const auto it = records.find(uint16_t(n));
        // One slot in use, or one without a name record, is enough to keep the block.
        if (it == records.end() || !Named(it->second, gEmptySlotName)) return 0;
    }
    // The devices are given null before the memory is freed, so that they are not left holding its
    // address.
    HandSoundBlockToDevices(nullptr);
    FreeMemory(gSoundBlock);
    gSoundBlock = nullptr;
    gSoundBlockCapacity = gSoundBlockUsed = 0;
    gDirtyFlags &= ~CHUNKBIT_SOUNDS;
    return 1;
}

int32_t CheckSoundBlock() {
    // Having no block counts as sound data in order, not as damage.
    if (!gSoundBlock) return 0;
    std::string why;
    if (CheckSoundChunk(gSoundBlock, gSoundBlockUsed, &why) == 0) return 0;
    AlertBox(FormatChecked(Msg(MSG_FMT_SOUNDS_DAMAGED), {why.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    return -1;
}
