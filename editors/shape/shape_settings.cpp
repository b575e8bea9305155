/*
 * Changes the shape editor's display options, movement steps and backdrop picture, then redraws
 * the views. Options and steps live in the configuration's settings record, and the option bits
 * are mirrored in gShapeViewOptions and the world configuration flags. The backdrop's state is
 * spread over a data slot, view 0's backdrop field and the background mode globals, so loading and
 * clearing set them together. Dragging changes only the picture's offsets.
 */
#include "editors/shape/shape_settings.h"

#include <algorithm>

#include "editors/common/editor_frame.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/shape/shape_data.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/data_files.h"
#include "engine/storage/world_open.h"

namespace {

bool ButtonDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

// View 0 is loaded into gCurrentView, changed there and stored back; without the store the change
// would not reach the view. A slot of -1 means no backdrop.
void SetBackdrop(int16_t slot) {
    LoadShapeView(0);
    StoreI16(gCurrentView, VIEWREC_BACKDROP, slot);
    StoreShapeView(0);
}

}  // namespace

void EditShapeOptions() {
    uint8_t* settings = gCnfgSettings;
    if (!settings) return;
    uint8_t* block = gShapeDialogueBlock;
    StoreU32(block, SHAPEOPTS_BITS, LoadU32(settings, SETTINGS_SHAPE_OPTIONS));
    StoreI16(block, SHAPEOPTS_GEOMETRIC_STEP, LoadI16(settings, SETTINGS_GEOMETRIC_STEP));
    StoreI16(block, SHAPEOPTS_RELATIVE_STEP, LoadI16(settings, SETTINGS_RELATIVE_STEP));
    {
        // The dialogue works on the block alone, so returning on Cancel leaves settings and
        // globals untouched.
        DialogueDataScope scope(block, 0, kShapeOptionsDataSize);
        if (uint32_t(RunDialogue("EDIT_S_OPTS")) != RESULT_OK) return;
    }
    const uint32_t options = LoadU32(block, SHAPEOPTS_BITS);
    StoreU32(settings, SETTINGS_SHAPE_OPTIONS, options);
    gShapeViewOptions = options;
    // The three bits are cleared first, so an option switched off also drops its flag. With flags
    // 0x900 and only option 0x08 set, the result is 0x800.
    uint32_t f = gWorldConfigFlags & ~(SHAPECFG_CLEARED | SHAPECFG_AXES | SHAPECFG_FROM_OPTION);
    if (options & SHAPEOPT_AXES) f |= SHAPECFG_AXES;
    if (options & SHAPEOPT_CONFIG_0x200) f |= SHAPECFG_FROM_OPTION;
    gWorldConfigFlags = f;
    StoreI16(settings, SETTINGS_GEOMETRIC_STEP, LoadI16(block, SHAPEOPTS_GEOMETRIC_STEP));
    StoreI16(settings, SETTINGS_RELATIVE_STEP, LoadI16(block, SHAPEOPTS_RELATIVE_STEP));
    RedrawShapeEditor(1);
}

void CycleShapeStepSize() {
    if (!gCnfgSettings) return;
    int16_t kind = 0;
    // The most recently selected point decides which step is cycled. An empty selection has a
    // negative head and so falls to the relative step.
    const bool geometric = gShapeSelectionHead >= 0 && GetShapePointData(gShapeSelectionHead, 1, &kind) &&
                           (kind & POINT_KIND_MASK) == POINT_GEOMETRIC;
    if (geometric) {
        const int32_t e = LoadI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP);
        // Runs 3, 4 and so on to 8, then back to 3; a stored value outside that range also
        // restarts at 3.
        StoreI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP, int16_t(e >= kGeometricStepLast || e < kGeometricStepFirst ? kGeometricStepFirst : e + 1));
    } else {
        const int32_t r = LoadI16(gCnfgSettings, SETTINGS_RELATIVE_STEP);
        // Runs 1000, 100, 10, 1 and back to 1000. Anything below 10 restarts at 1000, so the step
        // never reaches 0 by division.
        StoreI16(gCnfgSettings, SETTINGS_RELATIVE_STEP,
                 int16_t(r >= kRelativeStepDivisor ? r / kRelativeStepDivisor : kRelativeStepLargest));
    }
    RedrawShapeEditor(1);
}

void LoadShapeBackdrop() {
    if (PromptLoadDataSlot(kShapeBackdropSlot) != 0 || !gDataSlots[kShapeBackdropSlot] ||
        gDataSlotLength[kShapeBackdropSlot] <= 0)
        return;
    // The picture kept for this slot must be dropped, or the one loaded before could still be
    // shown.
    ForgetBackgroundPicture(kShapeBackdropSlot);
    SetBackdrop(kShapeBackdropSlot);
    gBackgroundImage = -1;
    gBackgroundMode = BACKGROUND_PICTURE;
    gShapeBackgroundMode = BACKGROUND_PICTURE;
    RedrawShapeEditor(1);
}

void MoveShapeBackdrop() {
    if (gBackgroundMode != BACKGROUND_PICTURE || !gMouseState) return;
    if (WaitForPointerPress(POINTER_BUTTON_MAIN, false) != T_PRESSWAIT::Pressed) return;
    T_BACKGROUNDPICTURE& picture = gBackgroundPictures[kShapeBackdropSlot];
    int32_t x = gMouseState->x, y = gMouseState->y;
    while (ButtonDown()) {
        // Redraws only when the pointer has moved, so holding the button still costs no drawing.
        if (gMouseState->x != x || gMouseState->y != y) {
            LoadShapeView(0);
            const int32_t w = 2 * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH), h = 2 * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
            // Each pass adds the movement since the last one and keeps the offset between 0 and
            // the full view width. An offset of 10 moved by -25 becomes 0, and the excess is not
            // carried over to the next pass.
            picture.offsetX = int16_t(std::clamp(picture.offsetX + gMouseState->x - x, 0, std::max(0, w)));
            picture.offsetY = int16_t(std::clamp(picture.offsetY + gMouseState->y - y, 0, std::max(0, h)));
            x = gMouseState->x, y = gMouseState->y;
            ClearViewBackground();
            RedrawShapeEditor(1);
        }
        if (!PumpMessages()) return;
    }
}

void ClearShapeBackdrop() {
    if (!gDataSlots[kShapeBackdropSlot] || gDataSlotLength[kShapeBackdropSlot] <= 0 || gBackgroundMode < BACKGROUND_PICTURE)
        return;
    if (uint32_t(AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL)) != RESULT_OK) return;
    // A length of 0 marks the slot as empty; the guards here and in LoadShapeBackdrop test the
    // length as well as the pointer.
    gDataSlotLength[kShapeBackdropSlot] = 0;
    gDataSlotName[kShapeBackdropSlot] = DefaultDataSlotName(kShapeBackdropSlot);
    ForgetBackgroundPicture(kShapeBackdropSlot);
    SetBackdrop(-1);
    gBackgroundImage = -1;
    gBackgroundMode = BACKGROUND_PLAIN;
    gShapeBackgroundMode = BACKGROUND_PLAIN;
    RedrawShapeEditor(1);
}
