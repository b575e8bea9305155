/*
 * Turns one press of the main button in the view into one texture edit. TextureToolTick picks the
 * facet under the pointer and then splits: a step or delete tool acts once and waits for the
 * release, while a drag tool first has to leave the slack and then repeats small changes between
 * BeginTextureDrag and EndTextureDrag. Both paths stay inside the tick and pump messages
 * themselves until the press is over. A changed world is redrawn and marked dirty at the end.
 */
#include "editors/world/world_texture_tool.h"

#include <cstdlib>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_drag_loops.h"
#include "editors/world/world_texture_entries.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_view.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/texture_preferences.h"

namespace {

constexpr uint16_t kNoRealFacet = 0xF000;  // pick codes with these bits are handles or boxes, not facets
constexpr int32_t kRemovalMapping = 1;

bool MainButtonDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }
uint8_t ModifierByte() { return gKeyboardState ? gKeyboardState->modifiers : 0; }

// The cancel key's down bit, taken when set.
bool CancelPressed() {
    // Clearing the bit makes one key press cancel one drag; a later call sees it only if the key
    // goes down again.
    if (!gKeyboardState || !gKeyboardState->keyStates) return false;
    uint8_t& key = gKeyboardState->keyStates[kCancelKey];
    if (!(key & KEYSTATE_DOWN)) return false;
    key &= uint8_t(~KEYSTATE_DOWN);
    return true;
}

void WaitForRelease() {
    while (MainButtonDown())
        if (!PumpMessages()) return;
}

T_PICKRESULT PickFacet(int16_t x, int16_t y) {
    T_PICKRESULT pick{};
    PickAtPoint(x, y, &pick, kPickSkipNone);
    // A real facet number is nonzero with its top four bits clear: 0x0012 is taken as it is, while
    // 0x1003 leaves 0x1000 under the mask and leads to the second look.
    if (pick.object > 0 && (pick.facet == 0 || (uint16_t(pick.facet) & kNoRealFacet))) {
        // The selection box lies over the object: look again without it.
        const uint32_t kept = gWorldConfigFlags;
        // The view is redrawn after the flag is cleared and again after it is put back, so the box
        // is missing for the second pick alone.
        gWorldConfigFlags &= ~kConfigFlagSelectionBox;
        RedrawWorldView();
        pick = {};
        PickAtPoint(x, y, &pick, kPickSkipNone);
        gWorldConfigFlags = kept;
        RedrawWorldView();
    }
    return pick;
}

int32_t RunClickTool(int32_t tool, const T_PICKRESULT& pick, int32_t flags) {
    switch (tool) {
        case TEXTOOL_FLIP_U: return ApplyTextureStep(pick.object, pick.facet, TEXOP_FLIP_U, flags);
        case TEXTOOL_FLIP_V: return ApplyTextureStep(pick.object, pick.facet, TEXOP_FLIP_V, flags);
        case TEXTOOL_MOVE_STEP: return ApplyTextureStep(pick.object, pick.facet, TEXOP_MOVE_STEP, flags);
        case TEXTOOL_SCALE_STEP: return ApplyTextureStep(pick.object, pick.facet, TEXOP_SCALE_STEP, flags);
        case TEXTOOL_ROTATE_STEP: return ApplyTextureStep(pick.object, pick.facet, TEXOP_ROTATE_STEP, flags);
        // Image 0 is what makes this apply a removal.
        case TEXTOOL_DELETE: return ApplyTextureToFacet(pick.object, pick.facet, 0, kRemovalMapping, flags);
        default: return 0;
    }
}

int32_t RunDrag(int32_t tool, const T_PICKRESULT& pick, int32_t flags, int16_t pressX, int16_t pressY) {
    if (!BeginTextureDrag(pick.object, pick.facet, flags, pressX, pressY)) return 0;
    int16_t lastX = pressX, lastY = pressY;
    uint8_t lastModifiers = ModifierByte();
    bool first = true, cancelled = false;
    while (MainButtonDown() && !cancelled) {
        const int16_t x = gMouseState->x, y = gMouseState->y;
        // The first pass always runs, as the pointer has already left the slack. A modifier key
        // pressed or released with the pointer at rest also counts as a change.
        if (first || x != lastX || y != lastY || ModifierByte() != lastModifiers) {
            first = false;
            lastModifiers = ModifierByte();
            // The entry is looked up again for each step, because a replacement can move the world
            // block and leave an older address stale.
            if (const uint8_t* e = FindFacetMapping(pick.object, pick.facet)) {
                const int32_t ref = LoadU16(e, TEXMAPENT_IMAGE);
                // Move and scale get the pointer's position, rotate only the distance since the
                // last handled pass. With a press at x 100 and a first pass at 110, rotate gets
                // 10; at 113 it then gets 3.
                if (tool == TEXTOOL_MOVE_DRAG) DragTextureMove(ref, x, y);
                else if (tool == TEXTOOL_SCALE_DRAG) DragTextureScale(ref, x, y);
                else DragTextureRotate(ref, x - lastX);
            }
            lastX = x;
            lastY = y;
            RedrawWorldView();
        }
        if (!PumpMessages()) break;
        if (CancelPressed()) cancelled = true;
    }
    // Every way out of the loop comes through here, so a drag that began is also ended, and a
    // cancelled one is ended before its step is rolled back.
    const int32_t ended = EndTextureDrag();
    if (cancelled) {
        // Nothing of the drag stays, not even its undo step; the press that is
        // still held starts nothing more.
        if (ended) RollBackUndoStep(UNDO_GROUP_WORLD);
        RedrawWorldView();
        WaitForRelease();
        return 0;
    }
    return ended;
}

}  // namespace

int32_t TextureToolFlags(int32_t tool) {
    const T_TEXTOOLSETTINGS s = GetTextureToolSettings();
    int32_t flags = s.allChildren ? TEXAPPLY_CHILDREN : 0;
    // A single facet replaces the children flag, a colour range adds to it. With all children set,
    // single gives 0x08 and colour range 0x11; deleting with purge on turns the latter into 0x31.
    if (s.facetSelection == TEXTOOL_SELECT_SINGLE) flags = TEXAPPLY_SINGLE_FACET;
    else if (s.facetSelection == TEXTOOL_SELECT_COLOUR_RANGE) flags |= TEXAPPLY_COLOUR_RANGE;
    if (tool == TEXTOOL_DELETE && s.purge) flags |= TEXAPPLY_PURGE;
    return flags;
}

int32_t TextureToolTick() {
    if (ChunkEditingRefused("WRLD") || !MainButtonDown() || (gEngineStateFlags & ENGINE_HANDOVER_TOGGLED)) return 0;
    const int16_t pressX = gMouseState->x, pressY = gMouseState->y;
    const T_PICKRESULT pick = PickFacet(pressX, pressY);
    if (pick.object < 1) return 0;
    // Read once for the whole press, so a tool chosen while messages are pumped counts from the
    // next press.
    const int32_t tool = gTextureManipTool;
    const bool drag = tool >= TEXTOOL_MOVE_DRAG && tool <= TEXTOOL_ROTATE_DRAG;
    if (drag) {
        // A press that stays within the slack until it is released does nothing.
        while (MainButtonDown() && std::abs(gMouseState->x - pressX) <= kDragSlack && std::abs(gMouseState->y - pressY) <= kDragSlack)
            if (!PumpMessages()) return 0;
        if (!MainButtonDown()) return 0;
    }
    const int32_t flags = TextureToolFlags(tool);
    int32_t changed = 0;
    if (!drag) {
        changed = RunClickTool(tool, pick, flags);
        if (changed) {
            RedrawWorldView();
            gDirtyFlags |= CHUNKBIT_WORLD;
        }
        // Without this wait the next tick would find the button still down and apply the step
        // again.
        WaitForRelease();
        return changed;
    }
    changed = RunDrag(tool, pick, flags, pressX, pressY);
    if (changed) {
        RedrawWorldView();
        gDirtyFlags |= CHUNKBIT_WORLD;
    }
    return changed;
}
