/*
 * Runs one tick of the handle interaction: picks the facet under the pointer, maps it to a handle,
 * recolours the shape's table and, on a main-button press, calls the rotate, scale or move loop,
 * which returns once the drag is over. A second-button drag runs here instead, settling the object
 * at the pointer pass after pass. Both kinds of drag switch two play options off, put the settings
 * byte back afterwards and end with the drop line's length cleared. The mode commands at the end
 * switch object dragging together with the drawing of the handles, and open, run or close the
 * texture window.
 */
#include "editors/world/world_drag_handles.h"

#include <cstring>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_drag_loops.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_placement.h"
#include "editors/world/world_texture_tool.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"

int16_t gPlacementDragActive;
uint8_t& gRenderOptionFlags = gWorldViewOptions;

namespace {

// Engine state bits under which the pointer belongs to something else.
constexpr uint32_t kPointerBusyFlags = ENGINE_HANDOVER_TOGGLED | ENGINE_MOVE_BAR_PRESS;
// Settings byte 18: the play options a drag switches off.
constexpr uint8_t kDragPlayOptionsOff = PLAYOPT_MOVEMENT | PLAYOPT_EXECUTE_KPL;
// The undo step of the drags.
constexpr int32_t kDragUndoStep = 0x1B;
constexpr int32_t kPositionBytes = 12;
// The placement modes of the second-button drag.
constexpr int16_t kPlaceOnRootFloor = 2;
constexpr int16_t kPlaceOnParentFloor = 4;
constexpr const char* kTextureWindow = "MANIP_TEXTURE";
constexpr const char* kCloseTextureWindow = "~MANIP_TEXTURE";

int16_t NumberOf(const uint8_t* h) { return LoadI16(h, OBJ_NUMBER); }
uint8_t* Parent(const uint8_t* h) { return static_cast<uint8_t*>(PtrOf(LoadU32(h, OBJ_PARENT))); }

// ---- the second-button drag ----------------------------------------------------------------------

bool SecondButtonDragWanted() {
    if (gSnapshotObject <= 0 || !gMouseState || !(gMouseState->buttons & POINTER_BUTTON_SECOND)) return false;
    if (gEngineStateFlags & ENGINE_HANDOVER_TOGGLED) return false;
    // With the setting at 0 the drag needs Ctrl up; with it non-zero, Ctrl held. This is polled
    // before each pass, so changing Ctrl ends a running drag.
    const bool ctrl = gKeyboardState && (gKeyboardState->modifiers & KBMOD_CTRL);
    // The other state of Ctrl opens the command history.
    return ctrl == (gHistoryMenuSetting != 0);
}

void RunSecondButtonDrag() {
    uint8_t* settings = gCnfgSettings;
    const uint8_t keptOptions = settings ? settings[SETTINGS_PLAY_OPTIONS] : 0;
    if (settings) settings[SETTINGS_PLAY_OPTIONS] &= uint8_t(~kDragPlayOptionsOff);
    bool first = true;
    while (SecondButtonDragWanted()) {
        uint8_t* h = GetObjectHeader(uint32_t(gSnapshotObject));
        if (!h) break;
        if (first) {
            first = false;
            gPlacementDragActive = 1;
            BeginUndoStep();
            // The old position goes into the undo step before the first settling can change it;
            // later passes add nothing here, so the step holds the state from before the drag.
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kPositionBytes, kPositionBytes, h + OBJ_POSITION);
            if (uint8_t* ip = GetObjectAttr(uint32_t(gSnapshotObject), ATTR_INITIAL_POSITION))
                if (LoadU16(ip, ATTRHEAD_LENGTH) >= ATTRREC_DATA + kPositionBytes)
                    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kPositionBytes, kPositionBytes, ip + ATTRREC_DATA);
            RecordUndoStepHeader(kDragUndoStep);
        }
        // Emptied per pass, so hits of the previous position do not stay listed.
        StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
        const uint8_t* parent = Parent(h);
        const bool underRoot = !parent || NumberOf(parent) == 0;
        gPastePointX = gMouseState->x;
        gPastePointY = gMouseState->y;
        gPlacementMode = underRoot ? kPlaceOnRootFloor : kPlaceOnParentFloor;
        SettleInsertedObject(h);
        // Looked up again by number, because h was taken before the object was settled.
        if (uint8_t* moved = GetObjectHeader(uint32_t(gSnapshotObject))) UpdateDropLine(moved);
        RedrawWorldView();
        if (!PumpMessages()) break;
    }
    // The byte is put back whole: a change made to it while the drag ran is lost.
    if (settings) settings[SETTINGS_PLAY_OPTIONS] = keptOptions;
}

}  // namespace

// ---- the mouse step -------------------------------------------------------------------------------------

void TrackObjectHandles() {
    // The drag object is the current object.
    gDragObject = gSnapshotObject = gCurrentObject;
    // Object 0 and numbers out of range give a null header, which rules out a handle drag below.
    uint8_t* h = gCurrentObject > 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    gSelectedObject = h;
    if (gCurrentObject >= 0 && gCurrentObject < kMaxObjects && !GetObjectHeader(uint32_t(gCurrentObject))) gDragObject = -1;
    LocateHandleColours();
    gRenderOptionFlags |= RENDEROPT_HANDLES;
    if (!gDragHandleColours || !gMouseState) return;
    // The handle under the pointer.
    uint8_t before[kHandleColourCount];
    // These colours still hold the last tick's highlight; comparing with them below limits that
    // redraw to ticks on which the highlight changed.
    std::memcpy(before, gDragHandleColours, kHandleColourCount);
    const uint32_t keptConfig = gWorldConfigFlags;
    // Set for the pick alone, so that invisible facets can be hit; the old flags come back right
    // after it.
    gWorldConfigFlags |= kConfigFlagShowInvisibleFacets;
    T_PICKRESULT pick{};
    PickAtPoint(gMouseState->x, gMouseState->y, &pick, kPickSkipNone);
    gWorldConfigFlags = keptConfig;
    StoreI32(gDropLine, DROP_LENGTH, 0);
    std::memcpy(gDragHandleColours, gDefaultHandleColours, kHandleColourCount);
    const uint16_t code = uint16_t(pick.facet);
    if (h && gDragObject > 0 && pick.object == gDragObject && !(gEngineStateFlags & kPointerBusyFlags) &&
        !(gMouseState->buttons & POINTER_BUTTON_SECOND) && code >= kHandleFacetBase) {
        // Handles 1 to 66 can light up, but a press starts a drag just for 1 to 42.
        const uint16_t handle = MapDragHandle(code);
        if (handle >= 1 && handle <= kLastHandleCode) gDragHandleColours[handle - 1] = HANDLE_COLOUR_HOVER;
        if ((gMouseState->buttons & POINTER_BUTTON_MAIN) && handle >= 1 && handle <= kLastCentreHandle) {
            // The scale and move loops set the grid colour on each pass and leave it changed, so
            // it is kept here.
            const uint8_t keptGrid = gGridLineColour;
            uint8_t* settings = gCnfgSettings;
            const uint8_t keptOptions = settings ? settings[SETTINGS_PLAY_OPTIONS] : 0;
            if (settings) settings[SETTINGS_PLAY_OPTIONS] &= uint8_t(~kDragPlayOptionsOff);
            // 1 to 12 rotate, 13 to 36 scale, 37 to 42 move; handle 20, for example, scales.
            if (handle <= kLastEdgeHandle) RotateDrag(handle, h, gDragHandleColours);
            else if (handle <= kLastCornerHandle) ScaleDrag(handle, h, gDragHandleColours);
            else MoveDrag(handle, h, gDragHandleColours);
            StoreI32(gDropLine, DROP_LENGTH, 0);
            if (settings) settings[SETTINGS_PLAY_OPTIONS] = keptOptions;
            gGridLineColour = keptGrid;
            std::memcpy(gDragHandleColours, gDefaultHandleColours, kHandleColourCount);
            RedrawWorldView();
            return;
        }
    }
    if (std::memcmp(before, gDragHandleColours, kHandleColourCount) != 0) RedrawWorldView();
    // The second button drags the object along its parent's floor.
    if (SecondButtonDragWanted()) {
        RunSecondButtonDrag();
        StoreI32(gDropLine, DROP_LENGTH, 0);
    }
    // Tidies up on the tick when the drag is no longer wanted. If the loop ended while the button
    // was still held, the flag and the hit list stay until then.
    if (gPlacementDragActive && !SecondButtonDragWanted()) {
        StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
        gPlacementDragActive = 0;
        RedrawWorldView();
    }
}

// ---- mode commands ----------------------------------------------------------------------------------------

void ToggleObjectDragging() {
    gWorldEditorFlags ^= WEFLAG_OBJECT_DRAGGING;
    if (gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) gRenderOptionFlags |= RENDEROPT_HANDLES;
    else gRenderOptionFlags &= uint8_t(~RENDEROPT_HANDLES);
    RedrawWorldView();
}

void ToggleTextureManipulation() {
    if (gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) Launch_MANIP_TEXTURE(kCloseTextureWindow);
    else TextureManipulationStep();
}

void TextureManipulationStep() {
    // The window's launcher opens it on the first call and reads it on later
    // ones; while it is open, a press in the view goes to the texture tool.
    Launch_MANIP_TEXTURE(kTextureWindow);
    // Read after the launcher call, so a change the launcher makes to the flag counts in this same
    // turn.
    if (gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) TextureToolTick();
}
