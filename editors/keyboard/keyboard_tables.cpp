/*
 * Reads and writes numbered key tables held as variable-length records in the layout and
 * preferences chunks. Loading copies the selected table into gKeysWorkTable; committing writes it
 * to the layout chunk, as differences from the preferences when the record there is a patch.
 * Resizing a chunk may move its records, so they are looked up again by number after a change.
 * Snapshots of both chunks let a discard undo commits and stores as well as unsaved edits.
 * SelectKeyTable fills one shared table, so the editor's own table is selected again after a load
 * or commit.
 */
#include "editors/keyboard/keyboard_tables.h"

#include <cstring>
#include <vector>

#include "editors/keyboard/keyboard_picture.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/manager.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"

namespace {

// Full tables and patches share one numbering, so both count when record n is looked for.
bool IsKeyTableType(int16_t type) { return type == CFG_KEY_TABLE || type == CFG_KEY_PATCH; }

// The record's place inside its chunk's used bytes (a walk that never leaves them).
template <typename Visit>
uint8_t* WalkRecords(uint8_t* block, int32_t used, Visit visit) {
    // Null means there is no block, a bad length or no end mark. Otherwise the result is either
    // the record at which visit returned true or the end mark, and the caller must tell them
    // apart. A visitor that returns false throughout thus finds the place to append. The visitor
    // must not resize the chunk, as block and used are held by value.
    if (!block) return nullptr;
    for (int32_t at = kConfigEntriesStart; at + kConfigEntryHead <= used;) {
        uint8_t* e = block + at;
        if (ConfigEntryType(e) < 0) return e;  // the end mark
        const int32_t length = ConfigEntryLength(e);
        // A length below the head size could keep the walk on the spot, and one past the used
        // bytes would lead it out of the chunk.
        if (length < kConfigEntryHead || at + length > used) return nullptr;
        if (visit(e)) return e;
        at += length;
    }
    return nullptr;
}

// Owns its bytes; null bytes mean no copy, and RestoreCopy then does nothing.
struct T_CHUNKCOPY {
    uint8_t* bytes = nullptr;
    int32_t used = 0;
};
T_CHUNKCOPY gLayoutCopy, gPrefsCopy;

void TakeCopy(T_CHUNKCOPY& copy, const uint8_t* block, int32_t used) {
    FreeMemory(copy.bytes);
    copy = {};
    if (!block || used <= 0) return;
    copy.bytes = static_cast<uint8_t*>(AllocMemory(used));
    if (!copy.bytes) return;
    std::memcpy(copy.bytes, block, size_t(used));
    copy.used = used;
}

// Puts a copy back over its chunk through the chunk's resizer, so that every
// engine pointer into the chunk is indexed again.
void RestoreCopy(const T_CHUNKCOPY& copy, uint8_t* const& block, const int32_t& used,
                 int16_t (*resize)(uint8_t*, int32_t, int32_t, const uint8_t*)) {
    // block and used are references to the chunk's own variables, so after the resize they show
    // its current place. The header can then be copied to the right address even if the chunk
    // moved.
    if (!copy.bytes || !block || copy.used < kConfigEntriesStart || used < kConfigEntriesStart) return;
    if (copy.used == used && std::memcmp(copy.bytes, block, size_t(used)) == 0) return;
    // The resizer takes the place, the new length, the old length and the new bytes. Here
    // everything after the header is replaced in one step.
    if (resize(block + kConfigEntriesStart, copy.used - kConfigEntriesStart, used - kConfigEntriesStart,
               copy.bytes + kConfigEntriesStart) != 0)
        return;
    // The header (the stamp's offset among it) as it was too.
    std::memcpy(block, copy.bytes, kConfigEntriesStart);
}

// The bytes of a key-table record of `type` holding `entries` (index, code).
std::vector<uint8_t> BuildRecord(int16_t type, const std::vector<std::pair<int16_t, uint32_t>>& entries) {
    const int32_t count = int32_t(entries.size());
    std::vector<uint8_t> r(size_t(KEYTABLE_RECORDS + kKeyRecordSize * count));
    StoreI16(r.data(), CFGENTRY_TYPE, type);
    // The length is stored as an int16, so head and entries together must stay within 32767 bytes.
    StoreI16(r.data(), CFGENTRY_LENGTH, int16_t(r.size()));
    StoreI16(r.data(), KEYTABLE_COUNT, int16_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* rec = r.data() + KEYTABLE_RECORDS + kKeyRecordSize * i;
        StoreI16(rec, KEYREC_KEY, entries[size_t(i)].first);
        StoreU32(rec, KEYREC_CODE, entries[size_t(i)].second);
    }
    return r;
}

int32_t CountKeyRecords(uint8_t* block, int32_t used) {
    int32_t n = 0;
    WalkRecords(block, used, [&](uint8_t* e) {
        if (IsKeyTableType(ConfigEntryType(e))) ++n;
        return false;
    });
    return n;
}

// Record n of a chunk, empty records of `type` appended first while the
// chunk has fewer; null when memory ran out.
uint8_t* EnsureKeyRecord(uint8_t** block, int32_t* used, int32_t n, int16_t type,
                         int16_t (*resize)(uint8_t*, int32_t, int32_t, const uint8_t*)) {
    const std::vector<uint8_t> empty = BuildRecord(type, {});
    // With one record present and n = 2, two empty ones are appended, giving records 0, 1 and 2.
    // The chunk is walked anew on each pass because the resize may have moved it.
    while (CountKeyRecords(*block, *used) <= n) {
        uint8_t* end = WalkRecords(*block, *used, [](uint8_t*) { return false; });
        if (!end || resize(end, int32_t(empty.size()), 0, empty.data()) != 0) return nullptr;
    }
    return KeyTableRecord(*block, *used, n);
}

// Replaces record n's entries (its type kept).
void RewriteRecord(uint8_t* record, const std::vector<std::pair<int16_t, uint32_t>>& entries,
                   int16_t (*resize)(uint8_t*, int32_t, int32_t, const uint8_t*)) {
    // The bytes are built before the resize, while record can still be read. Afterwards the caller
    // must not use its record pointer.
    const std::vector<uint8_t> r = BuildRecord(ConfigEntryType(record), entries);
    resize(record, int32_t(r.size()), ConfigEntryLength(record), r.data());
}

}  // namespace

void ApplyKeyTableRecord(const uint8_t* record, uint32_t* table) {
    // A patch leaves the table's other keys alone, and an entry with code 0 unbinds its key. The
    // key index is not checked here, so the record must have passed KeyTableFault first.
    if (ConfigEntryType(record) == CFG_KEY_TABLE) std::memset(table, 0, sizeof(uint32_t) * kKeyTableSize);
    const int32_t count = LoadI16(record, KEYTABLE_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec = record + KEYTABLE_RECORDS + kKeyRecordSize * i;
        table[LoadI16(rec, KEYREC_KEY)] = LoadU32(rec, KEYREC_CODE);
    }
}

uint8_t* KeyTableRecord(uint8_t* block, int32_t used, int32_t n) {
    int32_t k = 0;
    // k counts only key-table records, because && skips the increment for other types. When n is
    // too large the walk ends at the end mark, which the type test below turns into null.
    uint8_t* e = WalkRecords(block, used, [&](uint8_t* r) { return IsKeyTableType(ConfigEntryType(r)) && k++ == n; });
    return e && IsKeyTableType(ConfigEntryType(e)) ? e : nullptr;
}

void PreferencesKeyTable(int32_t n, uint32_t* table) {
    std::memset(table, 0, sizeof(uint32_t) * kKeyTableSize);
    // A damaged record is left out, as SelectKeyTable leaves it out.
    const uint8_t* r = KeyTableRecord(gConfigBlock, gConfigBlockUsed, n);
    if (r && !KeyTableFault(r, ConfigEntryLength(r))) ApplyKeyTableRecord(r, table);
}

void LoadKeyTable(int32_t n) {
    SelectKeyTable(n);
    // The working copy must be taken between the two selections, while gKeyFunctionTable still
    // holds table n.
    std::memcpy(gKeysWorkTable, gKeyFunctionTable, sizeof gKeysWorkTable);
    SelectKeyTable(kKeyboardEditorTable);
}

void CommitKeyTable() {
    if (!gKeysChanged) return;
    const int32_t n = gKeysTableNumber;
    std::vector<uint32_t> compared(kKeyTableSize);
    PreferencesKeyTable(n, compared.data());
    uint8_t* record = EnsureKeyRecord(&gLayoutBlock, &gLayoutBlockUsed, n, CFG_KEY_PATCH, ResizeLayoutBlock);
    if (!record) return;
    // A full table of the configuration replaces the preferences' table:
    // every bound key goes into it.
    if (ConfigEntryType(record) == CFG_KEY_TABLE) std::fill(compared.begin(), compared.end(), 0u);
    std::vector<std::pair<int16_t, uint32_t>> entries;
    for (int32_t k = 0; k < kKeyTableSize; ++k)
        if (gKeysWorkTable[k] != compared[size_t(k)]) entries.push_back({int16_t(k), gKeysWorkTable[k]});
    RewriteRecord(record, entries, ResizeLayoutBlock);
    // Empty key records after the last one that holds keys go.
    for (int32_t last = CountKeyRecords(gLayoutBlock, gLayoutBlockUsed) - 1; last >= 0; --last) {
        uint8_t* r = KeyTableRecord(gLayoutBlock, gLayoutBlockUsed, last);
        if (!r || KeyTableFault(r, ConfigEntryLength(r)) || LoadI16(r, KEYTABLE_COUNT) != 0) break;
        if (ResizeLayoutBlock(r, 0, ConfigEntryLength(r), nullptr) != 0) break;
    }
    gDirtyFlags |= CHUNKBIT_CONFIG;
    gKeysChanged = 0;
    SelectKeyTable(kKeyboardEditorTable);
}

void StoreKeyTableInPreferences() {
    const int32_t n = gKeysTableNumber;
    uint8_t* record = EnsureKeyRecord(&gConfigBlock, &gConfigBlockUsed, n, CFG_KEY_TABLE, ResizeConfigBlock);
    if (!record) return;
    std::vector<std::pair<int16_t, uint32_t>> entries;
    for (int32_t k = 0; k < kKeyTableSize; ++k)
        if (gKeysWorkTable[k] != 0) entries.push_back({int16_t(k), gKeysWorkTable[k]});
    RewriteRecord(record, entries, ResizeConfigBlock);
    gDirtyFlags |= CHUNKBIT_PREFERENCES;
    // The flag is forced on because CommitKeyTable returns at once without it. The preferences now
    // equal the working copy, so a patch in the layout chunk comes out empty and no longer
    // overrides them.
    gKeysChanged = 1;
    CommitKeyTable();
}

void DiscardKeyChanges() {
    if (!gKeysScriptMode &&
        AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL)
        return;
    // Both chunks go back before the table is loaded again, so the working copy is built from the
    // restored records. The snapshots are kept, so a later discard can use them again.
    RestoreCopy(gLayoutCopy, gLayoutBlock, gLayoutBlockUsed, ResizeLayoutBlock);
    RestoreCopy(gPrefsCopy, gConfigBlock, gConfigBlockUsed, ResizeConfigBlock);
    LoadKeyTable(gKeysTableNumber);
    DrawKeyTable();
    gKeysChanged = 0;
}

void TakeKeySnapshots() {
    TakeCopy(gLayoutCopy, gLayoutBlock, gLayoutBlockUsed);
    TakeCopy(gPrefsCopy, gConfigBlock, gConfigBlockUsed);
}

void FreeKeySnapshots() {
    FreeMemory(gLayoutCopy.bytes);
    FreeMemory(gPrefsCopy.bytes);
    // Clearing the pointers keeps a later TakeCopy from freeing the same bytes twice.
    gLayoutCopy = {};
    gPrefsCopy = {};
}
