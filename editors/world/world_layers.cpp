/*
 * Keeps the world's layer record and the bits that hide layers, and runs the two dialogues over
 * them. LayersCommand works on a copy: LayersWork loads the record's entries, builds the rows the
 * dialogue shows, applies its answers to the copy and on OK writes the surviving entries back as
 * one new record. The hide bits are changed live instead, so they are saved first and put back on
 * Cancel. A row, an entry and a layer number are three different things here: rowEntry leads from
 * a row to its entry, and the entry holds the number.
 */
#include "editors/world/world_layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editors/world/world_create.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/shape/shape_data.h"
#include "engine/world_editor_services.h"

uint8_t gLayerMarks[kMaxLayers];

namespace {

constexpr const char* kSelectLayerTitle = "Select Layer";
constexpr int32_t kSelectLayerFlags = PICKFLAG_PRESELECT | 0x2;
constexpr const char* kNewLayerName = "Layer %d";
constexpr int32_t kVisibilityBits = 32;
// A run that returned without a choice (a pass of a non-blocking dialogue).
constexpr uint32_t kNothingChosen = 0xFFFFFFFFu;

uint8_t* EntryAt(uint8_t* record, int32_t k) { return record + LAYERREC_ENTRIES + kLayerEntry * k; }

// Replaces the layer record's bytes (or inserts them at `at`) keeping the
// record list's start where it is, also when the bytes lie at its front.
void ReplaceRecordBytes(uint8_t* at, const uint8_t* bytes, int32_t newLength, int32_t oldLength) {
    // The list pointer steps back one byte for the call, so that it lies below the changed bytes
    // even when the layer record comes first, and a shift of what lies at or behind them leaves it
    // alone.
    --gWorldRecordList;
    ReplaceWorldBytes(at, newLength, oldLength, gWorldBlock + gWorldBlockCapacity, bytes);
    ++gWorldRecordList;
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, int32_t(gWorldRecordList - gWorldBlock));
}

// The working state of one run of the layers dialogue.
struct LayersWork {
    uint8_t* copy = nullptr;  // entries only: count x 36 bytes (arena block)
    int32_t count = 0;        // entries in the copy, deleted ones included
    int32_t capacity = 0;     // entries the copy has room for
    uint8_t* rows = nullptr;  // the row list (arena block); the data block is rows + 2
    // Leaves deleted entries out: with entries 0, 1 and 2 and entry 1 deleted it holds {0, 2}, so
    // row 1 is entry 2.
    std::vector<int32_t> rowEntry;  // the entry of each row
    int32_t current = 0;            // the entry of the current layer
    // Kept apart because a deleted entry loses its number to kDeletedLayer, and Store needs the
    // old numbers.
    std::vector<uint16_t> deleted;  // numbers of the layers deleted

    ~LayersWork() {
        if (copy) FreeMemory(copy);
        if (rows) FreeMemory(rows);
    }
    uint8_t* Entry(int32_t k) const { return copy + kLayerEntry * k; }
    uint16_t Number(int32_t k) const { return LoadU16(Entry(k), LAYER_NUMBER); }
    uint8_t* Block() const { return rows + kLayerBlockBefore; }

    bool Load(uint8_t* record, int32_t entries) {
        capacity = std::max(entries, 1);
        copy = static_cast<uint8_t*>(AllocMemory(capacity * kLayerEntry));
        if (!copy) return false;
        count = entries;
        std::memcpy(copy, EntryAt(record, 0), size_t(entries * kLayerEntry));
        // Every name ends inside its buffer.
        for (int32_t k = 0; k < count; ++k) Entry(k)[LAYER_NAME + kLayerNameSize - 1] = 0;
        current = 0;
        for (int32_t k = 0; k < count; ++k)
            if (Number(k) == uint16_t(gCurrentLayer)) current = k;
        return true;
    }

    // The lowest number no entry of the copy uses, 0xFFFF when all are used.
    uint16_t FreeNumber() const {
        // Gaps are filled first: with layers 0, 1 and 3 the answer is 2. A deleted entry carries
        // 0xFFFF, so its former number is free again at once.
        for (uint16_t n = 0; n < kMaxLayers; ++n) {
            bool used = false;
            for (int32_t k = 0; k < count && !used; ++k) used = Number(k) == n;
            if (!used) return n;
        }
        return kDeletedLayer;
    }

    // Appends an entry at the end whatever its number, so record order need not be number order.
    // BuildRows has to follow, since the rows lack the new entry and may point into a copy that
    // has moved.
    bool Add() {
        const uint16_t n = FreeNumber();
        if (n == kDeletedLayer) return false;
        if (count == capacity) {
            auto* grown = static_cast<uint8_t*>(ReallocMemory(copy, (capacity + 1) * kLayerEntry));
            if (!grown) return false;
            copy = grown;
            ++capacity;
        }
        uint8_t* e = Entry(count);
        std::memset(e, 0, kLayerEntry);
        StoreU16(e, LAYER_NUMBER, n);
        std::snprintf(reinterpret_cast<char*>(e + LAYER_NAME), kLayerNameSize, kNewLayerName, int(n));
        ++count;
        return true;
    }

    // The row list anew from the entries that are not deleted; each row's
    // switched-off flag from its layer's bit.
    bool BuildRows() {
        rowEntry.clear();
        for (int32_t k = 0; k < count; ++k)
            if (Number(k) != kDeletedLayer) rowEntry.push_back(k);
        const int32_t n = int32_t(rowEntry.size());
        // One row more than there are layers: it stays zero, and its null name ends the list.
        // Three layers give 2 + 6 + 6 x 4 = 32 bytes.
        const int32_t bytes = kLayerBlockBefore + LAYERBLOCK_ROWS + kLayerRowSize * (n + 1);
        auto* fresh = static_cast<uint8_t*>(AllocMemory(bytes));
        if (!fresh) return false;
        std::memset(fresh, 0, size_t(bytes));
        const int16_t scroll = rows ? LoadI16(Block(), LAYERBLOCK_SCROLL) : 0;
        if (rows) FreeMemory(rows);
        rows = fresh;
        uint8_t* b = Block();
        StoreI16(b, LAYERBLOCK_SCROLL, scroll);
        b[LAYERBLOCK_ROW_COUNT] = uint8_t(std::min<int32_t>(n, INT8_MAX));
        for (int32_t r = 0; r < n; ++r) {
            uint8_t* row = b + LAYERBLOCK_ROWS + kLayerRowSize * r;
            // The row points at the name inside the copy, so an edit made through it changes the
            // working entry and reaches the world through Store.
            StoreU32(row, LAYERROW_NAME, RefOf(Entry(rowEntry[size_t(r)]) + LAYER_NAME));
            StoreU16(row, LAYERROW_OFF, LayerHidden(Number(rowEntry[size_t(r)])) ? 1 : 0);
        }
        SetCurrentRow();
        SetDialogueData(b, kLayerBlockBefore, bytes - kLayerBlockBefore);
        return true;
    }

    // Block -2 and 0 follow the current entry (layer 0's row when it was deleted).
    void SetCurrentRow() {
        if (Number(current) == kDeletedLayer) current = rowEntry.empty() ? 0 : rowEntry[0];
        int32_t row = 0;
        for (size_t r = 0; r < rowEntry.size(); ++r)
            if (rowEntry[r] == current) row = int32_t(r);
        uint8_t* b = Block();
        b[LAYERBLOCK_CURRENT_ROW] = uint8_t(row);
        StoreU32(b, LAYERBLOCK_CURRENT_NAME, RefOf(Entry(current) + LAYER_NAME));
    }

    // The dialog's flags into the switched-off bits, by each row's layer number.
    void TakeFlags() const {
        // Pairs rows with rowEntry, so it has to run before entries are deleted or rows rebuilt.
        // It writes the live bits.
        const uint8_t* b = Block();
        for (size_t r = 0; r < rowEntry.size(); ++r)
            SetLayerHidden(Number(rowEntry[r]), LoadU16(b + LAYERBLOCK_ROWS + kLayerRowSize * r, LAYERROW_OFF) != 0);
    }

    // Searches from the last row up: with rows 2 and 5 marked, row 5 becomes current. Without a
    // mark the current layer stays.
    void MakeCurrent() {
        for (size_t r = rowEntry.size(); r-- > 0;)
            if (gLayerMarks[r]) {
                current = rowEntry[r];
                break;
            }
        SetCurrentRow();
    }

    // Marks entries instead of removing them, so the indexes in rowEntry and current stay good
    // until BuildRows leaves the deleted ones out. Layer 0 is passed over even when marked.
    void DeleteMarked() {
        for (size_t r = 0; r < rowEntry.size(); ++r) {
            const int32_t k = rowEntry[r];
            if (!gLayerMarks[r] || Number(k) == 0) continue;
            deleted.push_back(Number(k));
            StoreU16(Entry(k), LAYER_NUMBER, kDeletedLayer);
        }
        // Marks go by row, and rows shift when the list is rebuilt; one left standing would hit
        // another layer.
        std::memset(gLayerMarks, 0, sizeof gLayerMarks);
    }

    // OK: objects of deleted layers to layer 0, the surviving entries stored.
    void Store() {
        // Goes by the deleted numbers even if a later layer took one: delete layer 3, add a layer
        // that gets 3, and the old objects still go to layer 0 while the new layer starts empty.
        for (int32_t n = 0; n < kMaxObjects; ++n) {
            uint8_t* h = GetObjectHeader(uint32_t(n));
            if (h && std::find(deleted.begin(), deleted.end(), LoadU16(h, OBJ_LAYER)) != deleted.end())
                StoreI16(h, OBJ_LAYER, 0);
        }
        // A deleted layer's bit goes, unless a new layer took its number.
        for (uint16_t n : deleted) {
            bool reused = false;
            for (int32_t k : rowEntry) reused |= Number(k) == n;
            if (!reused) SetLayerHidden(n, false);
        }
        // Begins as a zeroed head, filled in last because the length is known only then; 256
        // layers make 6 + 36 x 256 = 9222 bytes.
        std::vector<uint8_t> record(LAYERREC_ENTRIES);
        for (int32_t k : rowEntry) record.insert(record.end(), Entry(k), Entry(k) + kLayerEntry);
        StoreI16(record.data(), T_SHAPENAME::kKind, kLayerRecordType);
        StoreU16(record.data(), T_SHAPENAME::kLength, uint16_t(record.size()));
        StoreU16(record.data(), LAYERREC_COUNT, uint16_t(rowEntry.size()));
        const uint16_t currentNumber = Number(current);
        uint8_t* old = FindLayerRecord();
        if (!old) return;
        ReplaceRecordBytes(old, record.data(), int32_t(record.size()), LoadU16(old, T_SHAPENAME::kLength));
        if (gOutOfMemoryFlag) return;
        FindLayerRecord();
        gCurrentLayer = int16_t(currentNumber);
        gDirtyFlags |= CHUNKBIT_WORLD;
    }
};

}  // namespace

// Layer 37 is bit 5 of word 1. A number outside 0 to 255 counts as shown.
bool LayerHidden(int32_t n) {
    return n >= 0 && n < kMaxLayers && ((gLayerVisibility[n / kVisibilityBits] >> (n % kVisibilityBits)) & 1u);
}

void SetLayerHidden(int32_t n, bool hidden) {
    if (n < 0 || n >= kMaxLayers) return;
    const uint32_t bit = 1u << (n % kVisibilityBits);
    if (hidden) gLayerVisibility[n / kVisibilityBits] |= bit;
    else gLayerVisibility[n / kVisibilityBits] &= ~bit;
}

// Searches by number because entries may stand in any order. A caller that needs this very layer
// has to compare the number itself. The address is good until the world block changes.
uint8_t* FindLayerEntry(uint16_t layer) {
    uint8_t* rec = FindLayerRecord();
    if (!rec || gLayerCount == 0) return nullptr;
    for (int32_t k = 0; k < gLayerCount; ++k)
        if (LoadU16(EntryAt(rec, k), LAYER_NUMBER) == layer) return EntryAt(rec, k);
    return EntryAt(rec, 0);
}

// Takes the stored count only as far as the length bears it out: a length of 78 has room for (78 -
// 6) / 36 = 2 entries, so a count of 5 is read as 2. Without entries or without a record the
// answer is 0.
uint16_t FreeLayerNumber(const uint8_t* record) {
    if (!record) return 0;
    const int32_t room = (LoadU16(record, T_SHAPENAME::kLength) - LAYERREC_ENTRIES) / kLayerEntry;
    const int32_t count = std::min<int32_t>(LoadU16(record, LAYERREC_COUNT), std::max(room, 0));
    for (uint16_t n = 0; n < kMaxLayers; ++n) {
        bool used = false;
        for (int32_t k = 0; k < count && !used; ++k)
            used = LoadU16(record, size_t(LAYERREC_ENTRIES + kLayerEntry * k + LAYER_NUMBER)) == n;
        if (!used) return n;
    }
    return kDeletedLayer;
}

void DeleteLayerRecord() {
    uint8_t* rec = FindLayerRecord();
    if (!rec) return;
    const int32_t used = gWorldBlockUsed;
    ReplaceRecordBytes(rec, nullptr, 0, LoadU16(rec, T_SHAPENAME::kLength));
    gLayerCount = 0;
    EndUndoAfterLayerResize(used);
}

uint16_t SelectLayerDialogue(uint16_t layer) {
    if (gLayerCount < layer) EnsureLayers(uint16_t(HighestLayerInUse() + 1));
    uint8_t* rec = FindLayerRecord();
    if (!rec) return layer;
    // The texts point straight into the layer record, so the world block must not move while the
    // list is open.
    std::vector<T_PICKENTRY> list;
    for (int32_t k = 0; k < gLayerCount; ++k) {
        uint8_t* e = EntryAt(rec, k);
        list.push_back({reinterpret_cast<const char*>(e + LAYER_NAME), LoadU16(e, LAYER_NUMBER), 0});
    }
    list.push_back({nullptr, 0, 0});
    const DialogueDataScope kept(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
    T_PICKENTRY* chosen = PickFromListWithDefault(kSelectLayerTitle, list.data(), kSelectLayerFlags, layer, nullptr);
    return chosen && chosen->text ? uint16_t(chosen->value) : layer;
}

void LayersCommand() {
    std::memset(gLayerMarks, 0, sizeof gLayerMarks);
    const int32_t used = gWorldBlockUsed;
    const int16_t highest = HighestLayerInUse();
    // The count passed covers the highest number in use: a highest layer of 4 asks for 5 layers, a
    // highest of 0 for 2.
    if (FindLayerRecord() == nullptr || gLayerCount < highest + 1) EnsureLayers(uint16_t(highest == 0 ? 2 : highest + 1));
    uint8_t* rec = FindLayerRecord();
    if (!rec) return;
    const DialogueDataScope kept(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
    uint32_t visibility[8];
    // TakeFlags writes the live bits during the run, on Add and Delete too, so Cancel needs this
    // copy.
    std::memcpy(visibility, gLayerVisibility, sizeof visibility);
    LayersWork work;
    if (!work.Load(rec, gLayerCount) || !work.BuildRows()) return;
    uint32_t result = 0;
    for (;;) {
        result = uint32_t(RunDialogue(kLayersDialogue));
        if (gRunShowedNothing) {
            // Nothing showed the dialogue: it is not available here.
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            result = RESULT_CANCEL;
            break;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        if (result == LAYERSRESULT_ADD) {
            work.TakeFlags();
            // count includes entries deleted in this run, so they take up places among the 256
            // until the command ends.
            if (work.count < kMaxLayers && work.Add() && work.BuildRows()) {
                const int32_t n = int32_t(work.rowEntry.size());
                // Scrolls to the new last row: 13 rows give (13 - 10) x 6 = 18. It follows
                // BuildRows, which makes a new block.
                StoreI16(work.Block(), LAYERBLOCK_SCROLL, int16_t(n > kLayerRowsShown ? (n - kLayerRowsShown) * kLayerRowSize : 0));
            }
        } else if (result == LAYERSRESULT_MAKE_CURRENT) {
            work.MakeCurrent();
        } else if (result == LAYERSRESULT_DELETE) {
            // The rows' flags are taken before the rows change.
            work.TakeFlags();
            work.DeleteMarked();
            work.BuildRows();
        } else if (result == kNothingChosen &&
                   (gDialogueInputSuspended || !gDialogueRedraw || !PumpMessages())) {
            // A dialogue that reads no input (or a program that is closing)
            // could never end the run: it ends as Cancel.
            result = RESULT_CANCEL;
            break;
        }
    }
    work.TakeFlags();
    if (result == RESULT_OK) work.Store();
    else std::memcpy(gLayerVisibility, visibility, sizeof visibility);
    // used was read before EnsureLayers, so a change of length made there counts even after
    // Cancel.
    EndUndoAfterLayerResize(used);
    RedrawWorldView();
}
