#include "editors/shape/shape_slot_commands.h"

#include <cctype>
#include <cstring>
#include <string>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/world_editor_services.h"

char gShapeSavedName[32];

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
        const bool take = next ? CompareShapeNames(name.c_str(), current.c_str()) >= 0 &&
                                     CompareShapeNames(name.c_str(), best.c_str()) <= 0
                               : CompareShapeNames(name.c_str(), current.c_str()) <= 0 &&
                                     CompareShapeNames(name.c_str(), best.c_str()) >= 0;
        if (take) {
            best = name;
            found = slot;
        }
    });
    return found;
}

void ChangeShape(bool next) {
    ClearPointSelection();
    BeginUndoStep();
    if (std::strcmp(gShapeEditName, gEmptySlotName) != 0) {
        CommitShapeEditBuffer();
    } else if (next) {
        // A slot just deleted: the order goes on from the name it had.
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
    StoreI32(object, OBJ_CHILD, 0);
    CopyShapeToEditBuffer(1);
    RecordUndoStepHeader(kShapeStepShapeChange);
    FitShapeViewsToObject();
    ShowAllPoints();
    gShapeMarkedCell = 0;
}

}  // namespace

int32_t CompareShapeNames(const char* a, const char* b) {
    const size_t la = strnlen(a, kNameBytes), lb = strnlen(b, kNameBytes);
    for (size_t i = 0; i < la && i < lb; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (la != lb) return la < lb ? -1 : 1;
    const int plain = std::memcmp(a, b, la);
    return plain < 0 ? -1 : plain > 0 ? 1 : 0;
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
