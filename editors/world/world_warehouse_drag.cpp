/*
 * Carries a dragged item through three calls in order: a begin, any number of tracking steps, and
 * an end. The begin makes a shapeless temporary object and keeps the item's text, which is parsed
 * or loaded only at the end. Begin and track both settle the temporary object and save where it
 * landed. The end deletes it before bringing in the real item, which is settled in a different
 * placement mode.
 */
#include "editors/world/world_warehouse_drag.h"

#include <cstdio>
#include <string>

#include "editors/world/world_clip_art.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_create.h"
#include "editors/world/world_drag_geometry.h"
#include "editors/world/world_placement.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

int16_t gWarehouseDragObject = -1;

namespace warehouse_drag {

// The attribute records the temporary object is made with: its turn only.
constexpr int16_t kDragStandInTypes[] = {ATTR_ROTATIONS, -1};
constexpr int16_t kDragNoShape = -1;
constexpr int16_t kDragPlacePointer = 0, kDragPlaceFollow = 2, kDragPlaceLast = 3;

std::string gWarehouseDragItem;  // the item dragged, kept from the start to the end

bool DragRefused() { return (uint32_t(gChunkAccessFlags[0]) & kChunkAccessNoEdit) != 0; }

void DragEmptyTrail() { gPlacementTrail[0] = 0; }

// Called after settling, so it saves the position the object ended up at rather than the
// pointer's.
void RememberStandInPosition(const uint8_t* h) {
    gLastDragX = LoadI32(h, OBJ_POSITION);
    gLastDragY = LoadI32(h, OBJ_POSITION + 4);
    gLastDragZ = LoadI32(h, OBJ_POSITION + 8);
}

// The extra %c catches trailing text: ":Shape in RAM 12" converts one value and gives shape 12,
// while ":Shape in RAM 12x" converts two and is treated as a clip-art path.
bool DragIsShapeItem(const std::string& item, int* shape) {
    char tail = 0;
    return std::sscanf(item.c_str(), ":Shape in RAM %d%c", shape, &tail) == 1;
}

}  // namespace warehouse_drag

void BeginWarehouseDrag(const char* item, int32_t sizeX, int32_t sizeY, int32_t sizeZ, int16_t angleA,
                        int16_t angleB, int16_t angleC, int32_t valueD, int32_t valueE, int32_t valueF) {
    using namespace warehouse_drag;
    if (DragRefused()) return;
    // The count passed includes the closing -1, hence 2 here and 1 for the empty list at the drop.
    const int16_t n = CreateObjectForShape(kDragNoShape, kDragStandInTypes, 2);
    gWarehouseDragObject = n;
    uint8_t* h = n > 0 ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!h) return;
    const int32_t sizes[3] = {sizeX, sizeY, sizeZ};
    for (int i = 0; i < 3; ++i) StoreI32(h, size_t(OBJ_SIZE + 4 * i), sizes[i]);
    // A missing or too short turn record is left alone; the drag then goes on with the turn the
    // object was created with.
    if (uint8_t* rot = GetObjectAttr(uint32_t(n), ATTR_ROTATIONS); rot && LoadU16(rot, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH) {
        const int16_t angles[3] = {angleA, angleB, angleC};
        const int32_t values[3] = {valueD, valueE, valueF};
        for (int i = 0; i < 3; ++i) {
            StoreI16(rot, size_t(ROT_ANGLES + 2 * i), angles[i]);
            StoreI32(rot, size_t(ROT_PIVOT + 4 * i), values[i]);
        }
    }
    StoreI16(h, OBJ_LAYER, gCurrentLayer);
    AddNewObjectToFilter(h);
    SetCurrentObject(n);
    // Looked up afresh after the filter and current-object calls, so settling does not rely on the
    // earlier pointer.
    h = GetObjectHeader(uint32_t(n));
    if (!h) return;
    gPlacementMode = kDragPlacePointer;
    SettleInsertedObject(h);
    RememberStandInPosition(h);
    gWarehouseDragItem = item ? item : "";
}

void TrackWarehouseDrag(int32_t x, int32_t y) {
    using namespace warehouse_drag;
    if (DragRefused() || gWarehouseDragObject <= 0) return;
    uint8_t* h = GetObjectHeader(uint32_t(gWarehouseDragObject));
    if (!h) return;
    gRenderOptionFlags |= RENDEROPT_HANDLES;
    DragEmptyTrail();
    // The point and the mode must be set before settling, which is passed only the header.
    gPastePointX = x;
    gPastePointY = y;
    gPlacementMode = kDragPlaceFollow;
    SettleInsertedObject(h);
    RememberStandInPosition(h);
    UpdateDropLine(h);
    RedrawWorldView();
}

int32_t EndWarehouseDrag(int32_t cancelled) {
    using namespace warehouse_drag;
    if (DragRefused()) return -1;
    if (gWarehouseDragObject > 0) {
        DeleteObjectByNumber(gWarehouseDragObject);
        gWarehouseDragObject = -1;
        RedrawWorldView();
        SetCurrentObject(-1);
        ResetUndoJournal();
    }
    gWarehouseDragObject = -1;
    int32_t inserted = -1;
    // The text is copied and cleared first, so a second end without a new begin inserts nothing.
    const std::string item = gWarehouseDragItem;
    gWarehouseDragItem.clear();
    if (!cancelled && !item.empty()) {
        int shape = -1;
        if (DragIsShapeItem(item, &shape)) {
            IndexShapeBlock();
            const int16_t none[] = {-1};
            // With 5 indexed shapes, numbers 0 to 3 pass. Any other number gives 0, which fails
            // the n > 0 test and leaves the result at -1.
            const int16_t n = (shape >= 0 && shape + 1 < CountIndexedShapes()) ? CreateObjectForShape(int16_t(shape), none, 1) : 0;
            if (uint8_t* h = n > 0 ? GetObjectHeader(uint32_t(n)) : nullptr) {
                gPlacementMode = kDragPlaceLast;
                SettleInsertedObject(h);
                SetCurrentObject(n);
                inserted = n;
                // With a shift key held the new object is named at once.
                if (gKeyboardState && (gKeyboardState->modifiers & KBMOD_SHIFT)) PostEvent(WORLDCMD_RENAME, 0);
            }
        } else {
            inserted = LoadClipArt(item.c_str(), CLIPLOAD_REMAP, nullptr);
            if (uint8_t* h = inserted > 0 ? GetObjectHeader(uint32_t(inserted)) : nullptr) {
                gPlacementMode = kDragPlaceLast;
                SettleInsertedObject(h);
                SetCurrentObject(int16_t(inserted));
            }
        }
    }
    DragEmptyTrail();
    gDragContactList.clear();
    TakeDragSnapshot();
    // Tracking forced the handles bit on; here it returns to the editor's own setting, and the
    // other bits stay.
    gRenderOptionFlags = uint8_t((gRenderOptionFlags & ~RENDEROPT_HANDLES) | (gWorldEditorFlags & RENDEROPT_HANDLES));
    RedrawWorldView();
    return inserted;
}
