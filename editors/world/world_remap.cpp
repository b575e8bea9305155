/*
 * Runs two commands of the world editor: one sends the palette colours stored with an object and
 * its descendants through a 256-entry map, the other edits a copy of the editor's colour settings.
 * For a remap, two dialogues fill the global options and ranges, the ranges are turned into the
 * map, and the subtree is flattened into object numbers that are handled one at a time. Inserting
 * a record can move the world block, so headers and records are looked up again by number after an
 * insertion. The undo step has to be open before the first object is changed, and it gets its
 * header only when the whole walk succeeds.
 */
#include "editors/world/world_remap.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

uint8_t gRemapOptions = kRemapOptionsInitial;
uint8_t gRemapRanges[kRemapRanges][kRemapRangeSize];
uint8_t gRemapMap[kRemapMapSize];

namespace {

constexpr uint32_t kItemDisabled = 0x4000;
constexpr int32_t kMaxRunLength = 0xFFFF;  // the object's total-length word
constexpr int32_t kProgressEvery = 10;
// Either bit of a pair triggers the mapping, so asking to add records also maps them: options 0x01
// alone still maps the current colours.
constexpr uint8_t kMapCurrentBits = REMAPOPT_ADD_CURRENT | REMAPOPT_MAP_CURRENT;
constexpr uint8_t kMapLitBits = REMAPOPT_ADD_LIT | REMAPOPT_MAP_LIT;

// Set to the size of the subtree by the command and lowered by RemapObject only for objects with a
// shape, so it can end above zero.
int32_t sRemapCountdown;

int32_t RecordLength(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }

void ShowProgress() {
    const std::string text = FormatChecked(Msg(MSG_REMAP_PROGRESS), {sRemapCountdown});
    ShowEditorPrompt(text.c_str(), 0);
}

// The objects of the subtree at `object`, the object first, children before siblings.
void CollectSubtree(const uint8_t* header, bool withSiblings, std::vector<int16_t>* out) {
    // The top call passes false, which keeps the siblings of the chosen object out; the recursion
    // passes true because the siblings of a child belong to the subtree.
    for (const uint8_t* o = header; o; o = withSiblings ? StoredObjectLink(o, OBJ_SIBLING) : nullptr) {
        if (out->size() >= size_t(kMaxObjects)) return;  // a damaged tree that loops
        out->push_back(LoadI16(o, OBJ_NUMBER));
        if (const uint8_t* child = StoredObjectLink(o, OBJ_CHILD)) CollectSubtree(child, true, out);
    }
}

// Puts `record` (whole) right after the record at `after` of object n (null:
// after its header), recorded for undo. False when it would make the object
// too long (nothing changed) or the world could not grow.
bool InsertRecord(int16_t n, const uint8_t* after, const std::vector<uint8_t>& record) {
    uint8_t* h = GetObjectHeader(uint32_t(n));
    if (!h) return false;
    // Summed as 32-bit values so that the test sees the overflow: 65000 + 600 gives 65600, above
    // 65535, and is refused before anything is touched.
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + int32_t(record.size()) > kMaxRunLength) return false;
    uint8_t* at = after ? const_cast<uint8_t*>(after) + RecordLength(after) : h + OBJ_HEADER_SIZE;
    PutAttributeRecord(at, 0, record.data(), int32_t(record.size()), UNDO_KIND_WORLD);
    if (gOutOfMemoryFlag) return false;
    gDirtyFlags |= CHUNKBIT_WORLD;
    return true;
}

// The shape's colour section as a record of `type`; empty when the shape has none.
std::vector<uint8_t> ShapeColoursRecord(const uint8_t* header, int16_t type) {
    uint8_t* colours = CheckedShapeSection(ShapeRecordOf(LoadI16(header, OBJ_SHAPE)), SHAPE_SECTION_COLOURS);
    if (!colours) return {};
    const int32_t length = LoadU16(colours, T_SHAPESECTION::kLength);
    // The section is copied with its head and only the type word is replaced, so the section's own
    // length word goes on to serve as the record's length.
    std::vector<uint8_t> record(colours, colours + length);
    StoreI16(record.data(), ATTRHEAD_TYPE, type);
    return record;
}

// Each nonzero colour lowered while the colour below it lies higher in its shade range.
void LowerToShadeStart(std::vector<uint8_t>* record) {
    if (!gPaletteShadeRanges) return;
    const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges);
    for (size_t at = ATTRREC_DATA; at < record->size(); ++at) {
        // Walks down while the shade value keeps rising towards lower colours. With shades 3, 2,
        // 1, 0 at colours 16 to 19 and a shade of at most 3 at colour 15, colour 19 steps through
        // 18 and 17 and stops at 16.
        int32_t c = (*record)[at];
        while (c > 0 && shade[c] < shade[c - 1]) --c;
        (*record)[at] = uint8_t(c);
    }
}

// Maps the bytes of the record from `from` on, saved for undo first (unless just made).
void MapRecord(uint8_t* record, int32_t from, const uint8_t* map, bool save) {
    // Callers pass the result of GetObjectAttr directly, so an object that lacks the record ends
    // here.
    if (!record) return;
    const int32_t length = RecordLength(record);
    if (length <= from) return;
    // Must come before the loop, which overwrites the bytes in place. Old and new length are equal
    // because the record keeps its size.
    if (save) SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length - from, length - from, record + from);
    for (int32_t i = from; i < length; ++i) record[i] = map[record[i]];
    gDirtyFlags |= CHUNKBIT_WORLD;
}

// One object: false when the world could not grow.
bool RemapObject(int16_t n, uint8_t options, const uint8_t* map) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    // An object that is gone or has no shape counts as done, not as a failure, so the walk carries
    // on.
    if (!h || LoadI16(h, OBJ_SHAPE) < 0) return true;
    --sRemapCountdown;
    if (sRemapCountdown % kProgressEvery == 0) ShowProgress();
    bool madeCurrent = false, madeLit = false;
    if ((options & REMAPOPT_ADD_CURRENT) && !GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS)) {
        const std::vector<uint8_t> record = ShapeColoursRecord(h, ATTR_CURRENT_COLOURS);
        if (!record.empty()) {
            // A refusal for length leaves the rest of this object alone and lets the walk go on;
            // only running out of memory stops it.
            if (!InsertRecord(n, nullptr, record)) return !gOutOfMemoryFlag;
            madeCurrent = true;
            ShowProgress();
        }
    }
    if (options & kMapCurrentBits) {
        MapRecord(GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS), ATTRREC_DATA, map, !madeCurrent);
        MapRecord(GetObjectAttr(uint32_t(n), ATTR_INITIAL_COLOURS), ATTRREC_DATA, map, true);
        MapRecord(GetObjectAttr(uint32_t(n), ATTR_ANIMATED_COLOURS), ANIMCOL_FIRST, map, true);
    }
    // Comes after the current colours are dealt with, so a new lit record copies them as they are
    // by then, already mapped if that was asked for. Without current colours it starts from those
    // of the shape.
    if ((options & REMAPOPT_ADD_LIT) && !GetObjectAttr(uint32_t(n), ATTR_LIT_COLOURS)) {
        const uint8_t* current = GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS);
        std::vector<uint8_t> record;
        if (current) {
            record.assign(current, current + RecordLength(current));
            StoreI16(record.data(), ATTRHEAD_TYPE, ATTR_LIT_COLOURS);
        } else {
            // The header is fetched again instead of using h, which an insertion above may have
            // left pointing at the old place.
            record = ShapeColoursRecord(GetObjectHeader(uint32_t(n)), ATTR_LIT_COLOURS);
        }
        if (!record.empty()) {
            LowerToShadeStart(&record);
            // Nothing has been inserted since current was looked up, so it still points at the
            // record the new one goes behind; when null, the new one goes right after the object
            // header.
            if (!InsertRecord(n, current, record)) return !gOutOfMemoryFlag;
            madeLit = true;
            ShowProgress();
        }
    }
    if (options & kMapLitBits) {
        MapRecord(GetObjectAttr(uint32_t(n), ATTR_LIT_COLOURS), ATTRREC_DATA, map, !madeLit);
        MapRecord(GetObjectAttr(uint32_t(n), ATTR_INITIAL_LIT_COLOURS), ATTRREC_DATA, map, true);
    }
    return true;
}

// Stores the block into range i.
void StoreRange(const uint8_t* block, int32_t i) { std::memcpy(gRemapRanges[i], block, kRemapRangeSize); }
void LoadRange(uint8_t* block, int32_t i) { std::memcpy(block, gRemapRanges[i], kRemapRangeSize); }

// EDIT_LIGHTOPTS2 on the options: false unless OK.
bool ChooseRemapOptions() {
    uint8_t* cell = static_cast<uint8_t*>(AllocMemory(1));
    if (!cell) return false;
    // The dialogue works on a copy, so any answer but OK leaves the options as they were.
    cell[0] = gRemapOptions;
    uint32_t result;
    {
        DialogueDataScope scope(cell, 0, 1);
        result = uint32_t(RunDialogue(kRemapOptionsDialogue));
    }
    if (gRunShowedNothing) AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
    if (result == RESULT_OK) gRemapOptions = cell[0];
    FreeMemory(cell);
    return result == RESULT_OK;
}

// EDIT_W_REMAP over the ranges: true on OK.
bool EditRanges(uint8_t* dialogue) {
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(kRemapRangeSize));
    if (!block) return false;
    int32_t i = 0;
    LoadRange(block, i);
    SetDialItemFlags(dialogue, REMAPITEM_PREVIOUS, kItemDisabled);
    ClearDialItemFlags(dialogue, REMAPITEM_NEXT, kItemDisabled);
    bool ok = false;
    for (;;) {
        uint32_t code;
        {
            DialogueDataScope scope(block, 0, kRemapRangeSize);
            code = uint32_t(RunDialogue(kRemapDialogue));
        }
        // Leaves without storing the block, and the answer stays false.
        if (gRunShowedNothing) break;
        // Cancel stores the range on screen too: it stops the remap but keeps the edits for the
        // next use.
        if (code == RESULT_OK || code == RESULT_CANCEL) {
            StoreRange(block, i);
            ok = code == RESULT_OK;
            break;
        }
        // The range on screen is stored before the index moves, or its edits would be lost. Next
        // at range 31 or Previous at range 0 matches no branch, and the dialogue simply runs
        // again.
        if ((code == REMAPCODE_PREVIOUS && i > 0) || (code == REMAPCODE_NEXT && i < kRemapRanges - 1)) {
            StoreRange(block, i);
            i += code == REMAPCODE_NEXT ? 1 : -1;
            LoadRange(block, i);
            if (i == 0) SetDialItemFlags(dialogue, REMAPITEM_PREVIOUS, kItemDisabled);
            else ClearDialItemFlags(dialogue, REMAPITEM_PREVIOUS, kItemDisabled);
            if (i == kRemapRanges - 1) SetDialItemFlags(dialogue, REMAPITEM_NEXT, kItemDisabled);
            else ClearDialItemFlags(dialogue, REMAPITEM_NEXT, kItemDisabled);
            continue;
        }
        if (code == REMAPCODE_CLEAR) {
            // The block is cleared along with the table, since the next store would otherwise
            // write the old values back. A zeroed range only sends colour 0 to itself.
            std::memset(gRemapRanges, 0, sizeof gRemapRanges);
            std::memset(block, 0, kRemapRangeSize);
            i = 0;
            continue;
        }
        // Zero or a negative code is no button: messages are pumped, and the loop ends once that
        // reports false.
        if (int32_t(code) <= 0 && !PumpMessages()) break;
    }
    FreeMemory(block);
    return ok;
}

}  // namespace

void BuildRemapMap(uint8_t (&ranges)[kRemapRanges][kRemapRangeSize], uint8_t (&map)[kRemapMapSize]) {
    for (auto& r : ranges) {
        // Ordered bounds make both run lengths at least 1, so the division below cannot be by
        // zero.
        if (r[REMAPRANGE_FROM_LOW] > r[REMAPRANGE_FROM_HIGH]) std::swap(r[REMAPRANGE_FROM_LOW], r[REMAPRANGE_FROM_HIGH]);
        if (r[REMAPRANGE_TO_LOW] > r[REMAPRANGE_TO_HIGH]) std::swap(r[REMAPRANGE_TO_LOW], r[REMAPRANGE_TO_HIGH]);
    }
    for (int32_t c = 0; c < kRemapMapSize; ++c) map[c] = uint8_t(c);
    for (const auto& r : ranges) {
        const int32_t n = r[REMAPRANGE_FROM_HIGH] - r[REMAPRANGE_FROM_LOW] + 1;
        const int32_t m = r[REMAPRANGE_TO_HIGH] - r[REMAPRANGE_TO_LOW] + 1;
        for (int32_t k = 0; k < n; ++k) {
            // Spreads n source colours over m targets, rounding down. From 10..13 to 20..21 gives
            // 20, 20, 21, 21; from 10..11 to 20..29 gives 20 and 25. As k is below n, the offset
            // stays below m and the result within the target run.
            const int32_t to = r[REMAPRANGE_TO_LOW] + k * m / n;
            assert(to <= r[REMAPRANGE_TO_HIGH]);
            map[r[REMAPRANGE_FROM_LOW] + k] = uint8_t(to);
        }
    }
}

bool RemapSubtreeColours(int16_t object, uint8_t options, const uint8_t* map) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return true;
    // Numbers, not addresses: an inserted record may move the world block.
    std::vector<int16_t> objects;
    CollectSubtree(h, false, &objects);
    for (int16_t n : objects)
        if (!RemapObject(n, options, map)) return false;
    return true;
}

void WorldCmd_RemapColours() {
    uint8_t* dialogue = FindDialogueByName(kRemapDialogue);
    if (!dialogue) return;
    const int16_t object = gCurrentObject;
    const uint8_t* h = object >= 0 ? GetObjectHeader(uint32_t(object)) : nullptr;
    // Evaluated left to right: the ranges are offered only after the options were accepted, and
    // options accepted there stay set even if the ranges are then cancelled.
    if (h && ChooseRemapOptions() && EditRanges(dialogue)) {
        BuildRemapMap(gRemapRanges, gRemapMap);
        BeginUndoStep();
        std::vector<int16_t> objects;
        // This list only supplies the count for the progress text; RemapSubtreeColours gathers its
        // own.
        CollectSubtree(h, false, &objects);
        sRemapCountdown = int32_t(objects.size());
        if (RemapSubtreeColours(object, gRemapOptions, gRemapMap)) RecordUndoStepHeader(kRemapStepCode);
        RedrawWorldView();
    }
    ShowEditorPrompt("", 0);
}

void WorldCmd_SystemColours() {
    // One extra byte in front lets data[-1], the editor kind, fall inside the allocation.
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(1 + kSysColsBlockSize));
    if (!block) return;
    uint8_t* data = block + 1;
    data[SYSCOLS_EDITOR_KIND] = uint8_t(gEditorKind);
    data[SYSCOLS_KIND] = kSysColsKind;
    data[SYSCOLS_ZERO] = 0;
    static_assert(kSettingsRecordSize >= kSysColsSettingsBytes);
    std::memcpy(data + SYSCOLS_SETTINGS, gCnfgSettings, kSysColsSettingsBytes);
    uint32_t result;
    {
        DialogueDataScope scope(data, 1, kSysColsBlockSize);
        // The dialog runs to completion: one answer.
        result = uint32_t(RunDialogue(kSystemColoursDialogue));
    }
    if (gRunShowedNothing) AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
    // Only the settings bytes go back; the kind and zero bytes before them serve the dialogue
    // alone.
    if (result == RESULT_OK) std::memcpy(gCnfgSettings, data + SYSCOLS_SETTINGS, kSysColsSettingsBytes);
    // Frees the start of the allocation, not data, which lies one byte into it.
    FreeMemory(block);
    RedrawWorldView();
}
