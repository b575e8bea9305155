#include "editors/shape/shape_slot_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

char gShapeSavedName[32];
const char* const kShapeSlotsFullText = "Every shape number up to 4999 is in use: no shape was added.";

namespace {

constexpr int32_t kNameBytes = T_SHAPENAME::kNameSize;
constexpr int16_t kNoShape = -2;
const std::string kNextBound(7, '\x7F');
const std::string kPreviousSentinel(8, '\x7F');

std::string NameOf(const uint8_t* rec) {
    const char* p = reinterpret_cast<const char*>(rec + T_SHAPENAME::kName);
    return std::string(p, strnlen(p, kNameBytes));
}

bool HasStoredShape(int32_t n) { return n >= -1 && n <= kMaxShapeNumber && gShapeRecordTable[n + 1] != nullptr; }

// One pass over the kind-1 names: the slot whose name follows (or, going
// back, precedes) `current` most closely, leaving out slot `skip` and free
// slots; kNoShape when none. With equal names the later record wins.
int32_t Pass(const std::string& current, int32_t skip, bool next) {
    int32_t found = kNoShape;
    if (!gShapeNameTable || !gShapeBlock) return found;
    std::string best = next ? kNextBound : std::string();
    NameTableForEach(gShapeNameTable, gShapeBlock + gShapeBlockUsed, NAME_KIND_SHAPE, [&](uint8_t* rec) {
        if (LoadU16(rec, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return;
        const int32_t slot = int16_t(LoadU16(rec, T_SHAPENAME::kSlot));
        const std::string name = NameOf(rec);
        if (slot == skip || name == gEmptySlotName) return;
        const bool take = next ? CompareListNames(name.c_str(), current.c_str()) >= 0 &&
                                     CompareListNames(name.c_str(), best.c_str()) <= 0
                               : CompareListNames(name.c_str(), current.c_str()) <= 0 &&
                                     CompareListNames(name.c_str(), best.c_str()) >= 0;
        if (take) {
            best = name;
            found = slot;
        }
    });
    return found;
}

// The common end of changing the shape under edit: the object (its shape
// number already set) shows no children, the buffer takes the shape, and the
// step closes.
void EnterChosenShape() {
    StoreI32(gSelectedObject, OBJ_CHILD, 0);
    CopyShapeToEditBuffer(1);
    HoldUndoSteps(0);
    RecordUndoStepHeader(kShapeStepShapeChange);
    FitShapeViewsToObject();
    ShowAllPoints();
    gShapeMarkedCell = 0;
}

void ChangeShape(bool next) {
    ClearPointSelection();
    BeginUndoStep();
    // The commit joins the step (EnterChosenShape lets go).
    HoldUndoSteps(1);
    if (std::strcmp(gShapeEditName, gEmptySlotName) != 0) {
        CommitShapeEditBuffer();
    } else if (next) {
        // A slot just deleted: the order goes on from the name it had (the
        // free slot's name is journalled first).
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
        std::memcpy(gShapeEditName, gShapeSavedName, kNameBytes);
        gShapeEditName[kNameBytes - 1] = 0;
    }
    uint8_t* object = gSelectedObject;
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, object + OBJ_SHAPE);
    // The slot the buffer belongs to and its name come back with an undo too.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeEditNumber));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeStoredLength));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, object + OBJ_CHILD);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
    IndexShapeBlock();
    const int32_t c = LoadI16(object, OBJ_SHAPE);
    const std::string current(gShapeEditName, strnlen(gShapeEditName, kNameBytes));
    int32_t slot = Pass(current, c, next);
    if (!HasStoredShape(slot)) {
        // From the other end, leaving out only what the first pass found.
        slot = Pass(next ? std::string() : kPreviousSentinel, slot, next);
    }
    if (!HasStoredShape(slot)) slot = 0;
    StoreI16(object, OBJ_SHAPE, int16_t(slot));
    EnterChosenShape();
}


// The kind-1 name record of slot n (-1 .. 4999), or null.
uint8_t* SlotNameRecord(int32_t n) {
    if (!gShapeNameTable || !gShapeBlock) return nullptr;
    uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(n), NAME_KIND_SHAPE);
    return rec && LoadU16(rec, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize ? rec : nullptr;
}

// Whether a slot other than the one under edit bears `name` (exact bytes).
bool NameOfAnotherSlot(const char* name) {
    bool taken = false;
    if (!gShapeNameTable || !gShapeBlock) return false;
    const int32_t own = LoadI16(gSelectedObject, OBJ_SHAPE);
    NameTableForEach(gShapeNameTable, gShapeBlock + gShapeBlockUsed, NAME_KIND_SHAPE, [&](uint8_t* rec) {
        if (LoadU16(rec, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return;
        if (int16_t(LoadU16(rec, T_SHAPENAME::kSlot)) == own) return;
        if (std::strncmp(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName), name, kNameBytes) == 0) taken = true;
    });
    return taken;
}

void SaveWord(void* p) { SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, static_cast<uint8_t*>(p)); }

// Copies the records of `kind` (a program's tables) from slot `from`'s name
// group into slot `to`'s, replacing one it has or going at its group's end.
void CopySlotRecord(int32_t from, int32_t to, uint16_t kind) {
    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    const uint8_t* source = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(from), kind);
    if (!source) return;
    const std::vector<uint8_t> copy(source, source + LoadU16(source, T_NAMERECORD::kLength));
    uint8_t* at = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(to), kind);
    int32_t oldLength = at ? LoadU16(at, T_NAMERECORD::kLength) : 0;
    if (!at) {
        uint8_t* rec = SlotNameRecord(to);
        at = rec ? NameTableGroupEnd(rec, end) : nullptr;
        if (!at) return;
    }
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, oldLength, int32_t(copy.size()), at);
    ResizeShapeBlock(at, int32_t(copy.size()), oldLength, gShapeBlock + gShapeBlockCapacity, copy.data());
    IndexShapeBlock();
}

// Create and Duplicate: a free slot (the first named "__EMPTY", from shape
// -1) or a new one after the last shape takes the new-shape template and is
// named "__EMPTY"; the user names it. A cancelled name takes the step back.
void AddShape(bool duplicate) {
    ClearPointSelection();
    BeginUndoStep();
    // The commit joins the step: a step too large for the journal is lost whole.
    HoldUndoSteps(1);
    CommitShapeEditBuffer();
    IndexShapeBlock();
    const int32_t count = CountIndexedShapes();
    int32_t slot = -2, oldLength = 0;
    uint8_t* place = nullptr;
    for (int32_t k = -1; k + 1 < count; ++k) {
        uint8_t* rec = SlotNameRecord(k);
        if (rec && gShapeRecordTable[k + 1] &&
            std::strncmp(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName), gEmptySlotName, kNameBytes) == 0) {
            slot = k;
            place = gShapeRecordTable[k + 1];
            oldLength = ShapeStoredLength(place, gShapeBlock + gShapeBlockUsed);
            break;
        }
    }
    if (slot == -2) {
        slot = count - 1;
        place = ShapeListEnd();
    }
    if (slot > kMaxShapeNumber || !place || oldLength < 0) {
        HoldUndoSteps(0);
        if (!gShapeScriptMode) AlertBox(kShapeSlotsFullText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* object = gSelectedObject;
    const int32_t old = LoadI16(object, OBJ_SHAPE);
    SaveWord(object + OBJ_SHAPE);
    SaveWord(&gShapeStoredLength);
    SaveWord(&gShapeEditUsed);
    SaveWord(&gShapeEditNumber);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
    if (!duplicate) StoreI16(object, OBJ_SHAPE, int16_t(slot));
    JournalShapeBufferBefore();
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPES, oldLength, kNewShapeTemplateSize, place);
    ResizeShapeBlock(place, kNewShapeTemplateSize, oldLength, gShapeBlock + gShapeBlockCapacity, gNewShapeTemplate);
    if (gOutOfMemoryFlag) {
        StoreI16(object, OBJ_SHAPE, int16_t(old));
        IndexShapeBlock();
        IndexCurrentShapeSections();
        HoldUndoSteps(0);
        RecordUndoStepHeader(kShapeStepCreate);
        return;
    }
    IndexShapeBlock();
    WriteShapeSlotName(slot, gEmptySlotName);
    IndexShapeBlock();
    CopyShapeToEditBuffer(0);
    JournalShapeBufferAfter();
    ResetShapeView();
    if (!duplicate) {
        ShowAllPoints();
        std::memset(gShapeEditName, 0, kNameBytes);
    } else {
        // The buffer holds the old shape under its old name; the next commit
        // writes it into the new slot, along with the old slot's programs.
        CopySlotRecord(old, slot, NAME_KIND_PROGRAM_SYMBOLS);
        CopySlotRecord(old, slot, NAME_KIND_PROGRAM_VARIABLES);
        StoreI16(object, OBJ_SHAPE, int16_t(slot));
        gShapeEditNumber = slot;
        gShapeStoredLength = kNewShapeTemplateSize;
        IndexShapeBlock();
        IndexCurrentShapeSections();
    }
    gShapeMarkedCell = 0;
    const bool named = RenameShape(0);
    HoldUndoSteps(0);
    RecordUndoStepHeader(kShapeStepCreate);
    if (!named) {
        RollBackUndoStep(UNDO_GROUP_SHAPE);
        gShapeEditModified = 0;
        FitShapeViewsToObject();
    }
}

// ---- purging unused shapes -----------------------------------------------------------------------------

// The map from old shape numbers 0 .. size - 1 to new ones (-1: removed).
// Numbers outside it (-1, and numbers past the last stored shape, which name
// no stored shape) are left as they are.
struct PurgeMap {
    int16_t* entries = nullptr;
    int32_t size = 0;
    bool Covers(int32_t n) const { return n >= 0 && n < size; }
    int32_t Apply(int32_t n) const { return Covers(n) ? entries[n] : n; }
};

// Calls fn(header) for every object of the world's real tree: the root with
// its saved links, then every sibling chain and first child below it. Links
// are byte offsets from their object; one that leaves the world's objects or
// leads to an object already met ends that chain, so a damaged tree cannot
// make the walk go round.
template <typename Fn>
void WalkRealTree(Fn fn) {
    if (!gWorldBlock || gWorldBlockUsed < kChunkHeaderSize + OBJ_HEADER_SIZE) return;
    uint8_t* const root = gWorldBlock + kChunkHeaderSize;
    int32_t rootChild = 0, rootSibling = 0;
    if (!ShapeEditorRootLinks(&rootChild, &rootSibling)) {
        rootChild = LoadI32(root, OBJ_CHILD);
        rootSibling = LoadI32(root, OBJ_SIBLING);
    }
    const int64_t first = kChunkHeaderSize, last = int64_t(gWorldBlockUsed) - OBJ_HEADER_SIZE;
    std::vector<bool> met(size_t(gWorldBlockUsed), false);
    auto follow = [&](const uint8_t* from, int32_t link) -> uint8_t* {
        if (link == 0) return nullptr;
        const int64_t at = int64_t(from - gWorldBlock) + link;
        if (at < first || at > last || met[size_t(at)]) return nullptr;
        return gWorldBlock + at;
    };
    std::vector<uint8_t*> pending{root};
    met[size_t(first)] = true;
    int32_t visits = 0;
    while (!pending.empty() && visits++ < kMaxObjects) {
        uint8_t* h = pending.back();
        pending.pop_back();
        fn(h);
        const bool isRoot = h == root;
        for (auto [field, saved] : {std::pair{OBJ_SIBLING, rootSibling}, std::pair{OBJ_CHILD, rootChild}}) {
            if (uint8_t* next = follow(h, isRoot ? saved : LoadI32(h, size_t(field)))) {
                met[size_t(next - gWorldBlock)] = true;
                pending.push_back(next);
            }
        }
    }
}

void MarkShapesInTree(PurgeMap* map) {
    WalkRealTree([&](uint8_t* h) {
        const int32_t n = LoadI16(h, OBJ_SHAPE);
        if (map->Covers(n)) map->entries[n] = 0;
    });
}

void RenumberShapesInTree(const PurgeMap& map) {
    WalkRealTree([&](uint8_t* h) { StoreI16(h, OBJ_SHAPE, int16_t(map.Apply(LoadI16(h, OBJ_SHAPE)))); });
}

// Removes the name groups of removed shapes (from their kind-1 record to the
// group's end, the end mark too when the record opens the group) and gives
// the kind-1 records of kept shapes their new numbers.
void PurgeNameGroups(const PurgeMap& map) {
    if (!gShapeNameTable) return;
    uint8_t* p = NameTableGroups(gShapeNameTable, gShapeBlock + gShapeBlockUsed);
    while (p) {
        const uint8_t* end = gShapeBlock + gShapeBlockUsed;
        if (p + 2 > end || LoadU16(p, T_NAMERECORD::kKind) == kNameGroupEnd) return;
        uint8_t* name = nullptr;
        uint8_t* q = p;
        while (q + T_NAMERECORD::kHeadSize <= end && LoadU16(q, T_NAMERECORD::kKind) != kNameGroupEnd) {
            const uint16_t len = LoadU16(q, T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || q + len > end) return;
            if (!name && LoadU16(q, T_NAMERECORD::kKind) == NAME_KIND_SHAPE && len >= T_SHAPENAME::kSize) name = q;
            q += len;
        }
        if (q + 2 > end) return;  // the group has no end mark inside the chunk
        const int32_t slot = name ? int16_t(LoadU16(name, T_SHAPENAME::kSlot)) : -1;
        if (map.Covers(slot) && map.Apply(slot) < 0) {
            const int32_t length = int32_t(q - name) + (name == p ? 2 : 0);
            ResizeShapeBlock(name, 0, length, gShapeBlock + gShapeBlockCapacity, nullptr);
            if (name == p) continue;  // the next group now starts here
            p = name + 2;
            continue;
        }
        if (map.Covers(slot)) StoreU16(name, T_SHAPENAME::kSlot, uint16_t(map.Apply(slot)));
        p = q + 2;
    }
}

}  // namespace

void SelectShapeByName() {
    ClearPointSelection();
    BeginUndoStep();
    // The commit joins the step (EnterChosenShape lets go).
    HoldUndoSteps(1);
    CommitShapeEditBuffer();
    uint8_t* list = BuildShapeList(Msg(MSG_CHOOSE_SHAPES), PICKFLAG_PRESELECT, LoadI16(gSelectedObject, OBJ_SHAPE));
    const bool chosen = list && ShapeListName(list, 0) != nullptr;
    const int32_t shape = chosen ? ShapeListNumber(list, 0) : 0;
    if (list) FreeMemory(list);
    if (!chosen || !HasStoredShape(shape)) {
        HoldUndoSteps(0);
        RecordUndoStepHeader(kShapeStepShapeChange);
        return;
    }
    uint8_t* object = gSelectedObject;
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, object + OBJ_SHAPE);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeEditNumber));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeStoredLength));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, object + OBJ_CHILD);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
    StoreI16(object, OBJ_SHAPE, int16_t(shape));
    EnterChosenShape();
}

void PurgeUnusedShapes() {
    if (AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return;
    CommitShapeEditBuffer();
    IndexShapeBlock();
    PurgeMap map;
    map.size = std::min<int32_t>(CountIndexedShapes() - 1, kMaxShapeNumber + 1);
    if (map.size > 0) {
        map.entries = static_cast<int16_t*>(AllocMemory(int32_t(map.size * sizeof(int16_t))));
        if (!map.entries) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
        for (int32_t j = 0; j < map.size; ++j) map.entries[j] = -1;
    }
    ShowShapeStatusMessage(Msg(MSG_PURGE_MARKING), 1);
    MarkShapesInTree(&map);

    ShowShapeStatusMessage(Msg(MSG_PURGE_REMOVING), 1);
    IndexShapeBlock();
    int32_t kept = 0, removed = 0;
    for (int32_t j = 0; j < map.size; ++j) map.entries[j] = map.entries[j] < 0 ? int16_t(-1) : int16_t(kept++);
    // From the last shape down, so that the places of the lower ones stay put.
    for (int32_t j = map.size - 1; j >= 0; --j) {
        if (map.entries[j] >= 0) continue;
        ++removed;
        uint8_t* stored = gShapeRecordTable[j + 1];
        const int32_t length = stored ? ShapeStoredLength(stored, gShapeBlock + gShapeBlockUsed) : -1;
        if (length > 0) ResizeShapeBlock(stored, 0, length, gShapeBlock + gShapeBlockCapacity, nullptr);
    }
    IndexShapeBlock();

    ShowShapeStatusMessage(Msg(MSG_PURGE_RENUMBERING), 1);
    PurgeNameGroups(map);
    RenumberShapesInTree(map);
    if (map.entries) FreeMemory(map.entries);
    IndexShapeBlock();

    const std::string report =
        FormatChecked(Msg(MSG_PURGE_REPORT), {removed, removed == 1 ? "" : Msg(MSG_PLURAL_ENDING)});
    ShowShapeStatusMessage(report.c_str(), 3);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    StoreI16(gSelectedObject, OBJ_SHAPE, 0);
    StoreI32(gSelectedObject, OBJ_CHILD, 0);
    CopyShapeToEditBuffer(0);
    FitShapeViewsToObject();
    ShowAllPoints();
    gShapeMarkedCell = 0;
    ResetUndoJournal();
}

void SelectNextShape() { ChangeShape(true); }
void SelectPreviousShape() { ChangeShape(false); }

void UndoShapeStep() {
    ClearPointSelection();
    static std::string text;
    text = UndoLastStep(UNDO_GROUP_SHAPE);
    ShowShapeStatusMessage(text.c_str(), 2);
    FitShapeViewsToObject();
    RedrawShapeEditor(1);
}

void DiscardShapeChanges() {
    if (!CheckUndoRoom(-1)) return;
    CopyShapeToEditBuffer(0);
    ResetUndoJournal();
    RedrawShapeEditor(1);
}

bool RenameShape(int32_t recordUndo) {
    char text[kNameBytes] = {};
    std::memcpy(text, gShapeEditName, kNameBytes - 1);
    bool accepted = false;
    {
        DialogueDataScope scope(text, 0, kNameBytes);
        while (uint32_t(RunDialogue("EDIT_S_SHNAM")) == RESULT_OK) {
            text[kNameBytes - 1] = 0;
            if (!text[0]) {
                AlertBox(Msg(MSG_SHAPE_NAME_EMPTY), ALERT_ERROR, ALERT_BUTTONS_OK);
            } else if (NameOfAnotherSlot(text)) {
                AlertBox(Msg(MSG_SHAPE_NAME_TAKEN), ALERT_ERROR, ALERT_BUTTONS_OK);
            } else {
                accepted = true;
                break;
            }
        }
    }
    if (accepted) {
        if (recordUndo) BeginUndoStep();
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
        if (recordUndo) SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 1, 1, &gShapeEditModified);
        std::memcpy(gShapeEditName, text, kNameBytes);
        gShapeEditModified = 1;
        if (recordUndo) RecordUndoStepHeader(kShapeStepRename);
    }
    RedrawShapeEditor(1);
    return accepted;
}

void RenameShapeCmd() { RenameShape(1); }

void CreateShape() { AddShape(false); }
void DuplicateShape() { AddShape(true); }

void DeleteCurrentShape() {
    ClearPointSelection();
    BeginUndoStep();
    // The commit and the move to the next shape join this step.
    HoldUndoSteps(1);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kNameBytes, kNameBytes, reinterpret_cast<uint8_t*>(gShapeEditName));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 1, 1, &gShapeEditModified);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, gShapeEditUsed, kNewShapeTemplateSize, gShapeEditBuffer);
    if (!ReplaceShapeBufferBytes(gShapeEditBuffer, kNewShapeTemplateSize, gShapeEditUsed, gNewShapeTemplate)) {
        HoldUndoSteps(0);
        RecordUndoStepHeader(kShapeStepDelete);
        return;
    }
    IndexCurrentShapeSections();
    gShapeEditModified = 1;
    std::memcpy(gShapeSavedName, gShapeEditName, kNameBytes);
    StoreNameField(reinterpret_cast<uint8_t*>(gShapeEditName), gEmptySlotName);
    // The commit frees the slot and the order moves on from the deleted
    // shape's name, as Next does.
    CommitShapeEditBuffer();
    ChangeShape(true);
    HoldUndoSteps(0);
    RecordUndoStepHeader(kShapeStepDelete);
    gShapeMarkedCell = 0;
    ShowAllPoints();
}
