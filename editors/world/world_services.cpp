/*
 * Defines state shared by the world editor and maintains the layer record, a counted table of
 * numbered, named layers in the first run of the world's record list. FindLayerRecord looks the
 * record up and refreshes gLayerCount, which the growing code relies on. EnsureLayers enlarges the
 * record inside the world block, creating it when there is none, and then resets the undo journal
 * if the used size of the block changed. HighestLayerInUse reads the objects instead and puts
 * layer numbers outside 0 to 255 back to 0.
 */
#include "engine/world_editor_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/shape/shape_data.h"

uint8_t* gSelectedObject;
uint16_t gWorldEditorFlags = 1;
int16_t gLayerCount;
int16_t gColourGridRow;
uint16_t gColourDialogueObject;
int16_t gColourGridMove;
uint8_t* gHighlightList;
int16_t gHighlightObject;
uint16_t gHighlightFlags;
int32_t gDragGuide[6][3];
int32_t gDragGuideActive;
uint8_t* gEditorLight;

namespace {

// The end of the used part of the world block.
const uint8_t* WorldEnd() { return gWorldBlock ? gWorldBlock + gWorldBlockUsed : nullptr; }

// The first run of the record list: calls visit(record) for each record and
// returns the end mark's address, or null when the run is damaged.
template <typename Visit>
uint8_t* WalkFirstRun(Visit visit) {
    uint8_t* q = gWorldRecordList;
    const uint8_t* end = WorldEnd();
    if (q == nullptr || end == nullptr || q < gWorldBlock || q >= end) return nullptr;
    for (;;) {
        if (end - q < 2) return nullptr;
        if (LoadU16(q, T_SHAPENAME::kKind) == kNameGroupEnd) return q;
        if (end - q < 4) return nullptr;
        uint16_t len = LoadU16(q, T_SHAPENAME::kLength);
        // The length includes the 4-byte head, so a smaller value is damage; a length of 0 would
        // keep the walk on the same record for ever.
        if (len < 4 || len > end - q) return nullptr;
        // A visit that returns true ends the walk, and the address returned is then that record's,
        // not the end mark's.
        if (visit(q)) return q;
        q += len;
    }
}

// Looks in the stored entries and in the numbers chosen during the current growth, which are not
// in the record yet.
bool LayerNumberUsed(const uint8_t* record, int32_t count, const std::vector<uint16_t>& added, uint16_t n) {
    for (int32_t i = 0; i < count; ++i)
        if (LoadU16(record, size_t(LAYERREC_ENTRIES + kLayerEntry * i + LAYER_NUMBER)) == n) return true;
    return std::find(added.begin(), added.end(), n) != added.end();
}

}  // namespace

uint8_t* FindLayerRecord() {
    uint8_t* found = nullptr;
    WalkFirstRun([&](uint8_t* rec) {
        if (LoadI16(rec, T_SHAPENAME::kKind) != kLayerRecordType || LoadU16(rec, T_SHAPENAME::kLength) < LAYERREC_ENTRIES)
            return false;
        found = rec;
        return true;
    });
    // Reset before the result is known, so the count is 0 when the world has no layer record.
    gLayerCount = 0;
    if (found) {
        // Only the entries that lie inside the record count.
        int32_t room = (LoadU16(found, T_SHAPENAME::kLength) - LAYERREC_ENTRIES) / kLayerEntry;
        gLayerCount = static_cast<int16_t>(std::min<int32_t>(LoadU16(found, LAYERREC_COUNT), room));
    }
    return found;
}

namespace {

// Makes the layer record hold at least `count` entries, recording nothing.
int16_t GrowLayerRecord(uint16_t countIn) {
    // Layer numbers run from 0 to 255, so a larger request is cut to 256 entries.
    int32_t count = std::min<int32_t>(countIn, 256);
    uint8_t* rec = FindLayerRecord();
    if (gLayerCount >= count) return 0;
    if (rec == nullptr) {
        uint8_t* endMark = WalkFirstRun([](uint8_t*) { return false; });
        if (endMark == nullptr) return -1;
        uint8_t fresh[LAYERREC_ENTRIES + 2 * kLayerEntry] = {};
        StoreI16(fresh, T_SHAPENAME::kKind, kLayerRecordType);
        StoreU16(fresh, T_SHAPENAME::kLength, sizeof fresh);
        StoreU16(fresh, LAYERREC_COUNT, 2);
        uint8_t* layer = fresh + LAYERREC_ENTRIES;
        StoreU16(layer, LAYER_NUMBER, 0);
        std::memcpy(layer + LAYER_NAME, "Default", 7);
        StoreU16(layer + kLayerEntry, LAYER_NUMBER, 1);
        std::memcpy(layer + kLayerEntry + LAYER_NAME, "System", 6);
        // The record goes in front of the run's end mark, which may be the
        // list's first byte: the list's start is held one byte lower so that
        // it stays where it is.
        --gWorldRecordList;
        ReplaceWorldBytes(endMark, sizeof fresh, 0, gWorldBlock + gWorldBlockCapacity, fresh);
        ++gWorldRecordList;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, int32_t(gWorldRecordList - gWorldBlock));
        if (gOutOfMemoryFlag) return -1;
        // Looking the record up again also sets gLayerCount to the two entries just stored, which
        // is enough for a request of 1 or 2.
        rec = FindLayerRecord();
        if (rec == nullptr) return -1;
        if (gLayerCount >= count) return 0;
    }
    int32_t have = gLayerCount;
    std::vector<uint16_t> numbers;
    std::vector<uint8_t> entries;
    // Each new entry takes the lowest free number but is named after its position. With stored
    // numbers 0 and 5 and a count of 4, the new entries get numbers 1 and 2 and the names "Layer
    // 2" and "Layer 3".
    for (int32_t i = have; i < count; ++i) {
        uint16_t n = 0;
        while (n < 256 && LayerNumberUsed(rec, have, numbers, n)) ++n;
        numbers.push_back(n);
        uint8_t e[kLayerEntry] = {};
        StoreU16(e, LAYER_NUMBER, n);
        std::snprintf(reinterpret_cast<char*>(e + LAYER_NAME), kLayerNameSize, "Layer %d", i);
        entries.insert(entries.end(), e, e + kLayerEntry);
    }
    int32_t oldLength = LoadU16(rec, T_SHAPENAME::kLength);
    // Kept as an offset so that the record is found from gWorldBlock again after the replacement.
    int32_t recOffset = static_cast<int32_t>(rec - gWorldBlock);
    // The new entries replace whatever the record holds behind its counted entries, so the length
    // stored below is exact.
    ReplaceWorldBytes(rec + LAYERREC_ENTRIES + kLayerEntry * have, static_cast<int32_t>(entries.size()),
                      oldLength - LAYERREC_ENTRIES - kLayerEntry * have, gWorldBlock + gWorldBlockCapacity, entries.data());
    if (gOutOfMemoryFlag) return -1;
    rec = gWorldBlock + recOffset;
    StoreU16(rec, T_SHAPENAME::kLength, static_cast<uint16_t>(LAYERREC_ENTRIES + kLayerEntry * count));
    StoreU16(rec, LAYERREC_COUNT, static_cast<uint16_t>(count));
    gLayerCount = static_cast<int16_t>(count);
    return 0;
}

}  // namespace

void EndUndoAfterLayerResize(int32_t usedBefore) {
    // An unchanged used size means that no layer was added, and the undo history can stay.
    if (gWorldBlockUsed == usedBefore) return;
    // Asked before the reset, because the prompt is shown only when there was history to lose.
    const bool held = UndoHistoryHeld();
    const int32_t suspended = gUndoSuspendCount;  // a suspension around the edit goes on
    ResetUndoJournal();
    gUndoSuspendCount = suspended;
    if (held) ShowEditorPrompt(Msg(MSG_LAYERS_END_UNDO), 0);
}

int16_t EnsureLayers(uint16_t countIn) {
    if (gWorldRecordList == nullptr) return -1;
    const int32_t usedBefore = gWorldBlockUsed;
    const int16_t result = GrowLayerRecord(countIn);
    // Runs after a failure too: the default record may have gone in before adding further entries
    // failed.
    EndUndoAfterLayerResize(usedBefore);
    return result;
}


int16_t HighestLayerInUse() {
    int16_t highest = 0;
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        uint8_t* h = GetObjectHeader(static_cast<uint32_t>(n));
        if (h == nullptr) continue;
        uint16_t layer = LoadU16(h, OBJ_LAYER);
        // This query also writes: with objects on layers 3, 300 and 7, the 300 is stored back as 0
        // and the result is 7.
        if (layer >= 256) {
            StoreU16(h, OBJ_LAYER, 0);
            layer = 0;
        }
        highest = std::max<int16_t>(highest, static_cast<int16_t>(layer));
    }
    return highest;
}

// ---- dialogues and prompts ------------------------------------------------------------------
// The viewpoint dialogues are editors/world/world_viewpoints.cpp, the
// horizon dialogue editors/world/world_horizon.cpp.

// The autosounds are editors/world/world_autosounds.cpp.
