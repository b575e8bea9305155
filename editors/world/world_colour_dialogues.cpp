/*
 * Shows a named dialogue again and again, one loop for colouring facets and one for turning them
 * round, until OK, Cancel, a true result from DrainViewInput or a dialogue that could not be shown
 * ends it. A click in the view is first turned into a palette command by the modifier bits held,
 * then goes through PaletteDialogueCommand like a button's code. A pass without a command drains
 * the view's input and refreshes the view instead. The colouring loop keeps its state in
 * gFacetColourBlock and in globals, so it renews the block's flags before each pass and clears the
 * globals on leaving.
 */
#include "editors/world/world_colour_dialogues.h"

#include <cstring>

#include "editors/world/palette_dialogue_block.h"
#include "editors/world/world_facet_colours.h"
#include "editors/world/world_facet_direction.h"
#include "editors/world/world_palette_dialogue.h"
#include "editors/world/world_view.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

namespace {

constexpr uint32_t kEngineViewClickBit = 0x10;  // a click in the view is the view's own
constexpr uint8_t kModifierPaint = 0x2;
constexpr uint8_t kModifierTake = 0x1;
constexpr int32_t kGridColumns = 16;
constexpr uint32_t kGridMoveTicks = 250;
// The in-world dialogue's Next and Previous items and the style bit that greys them.
constexpr int32_t kNextItem = 6, kPreviousItem = 7;
constexpr uint32_t kItemDisabled = 0x4000;

bool WorldProtected() { return ChunkEditingRefused("WRLD"); }
bool ShapesProtected() { return ChunkEditingRefused("SHAP"); }

}  // namespace

void WorldCmd_ColourFacets() { RunFacetColourDialogue("EDIT_C_FAC"); }

void RunFacetColourDialogue(const char* name) {
    if (WorldProtected()) {
        AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // One byte longer than strncpy may fill, and zeroed, so a name cut at kDialNameMax still ends
    // in 0.
    char dialogue[kDialNameMax + 1] = {};
    std::strncpy(dialogue, name ? name : "", kDialNameMax);
    gColourGridMove = 0;
    gColourGridRow = kGridColumns;
    uint32_t lastMove = 0;
    for (;;) {
        gFacetColourBlock[FACETCOL_INVISIBLE] = (gWorldConfigFlags & kConfigFlagShowInvisibleFacets) ? 1 : 0;
        gFacetColourBlock[FACETCOL_SHADE_MODE] = gShadeRangeMode;
        // Looked up on every pass, so the two items follow a change of gColourDialogueObject; a
        // name that is not found is left to the check after the run.
        if (uint8_t* d = FindDialogueByName(dialogue)) {
            const bool cells = ObjectHasCells(int16_t(gColourDialogueObject));
            for (int32_t item : {kNextItem, kPreviousItem}) {
                if (cells) ClearDialItemFlags(d, item, kItemDisabled);
                else SetDialItemFlags(d, item, kItemDisabled);
            }
        }
        uint32_t result;
        {
            DialogueDataScope scope(gFacetColourBlock, 0, kFacetColourBlockSize);
            result = uint32_t(RunDialogue(dialogue));
        }
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        // Paint is tested before take, so modifiers 0x3 paint. With neither bit the result becomes
        // -1, which the signed test below sends to the view's input; a click that belongs to the
        // view keeps its code and is sent there by the second test.
        if (result == DLGRESULT_VIEW_CLICK && !(gEngineStateFlags & kEngineViewClickBit))
            result = (gLastInputModifiers & kModifierPaint)  ? PALCMD_PAINT
                     : (gLastInputModifiers & kModifierTake) ? PALCMD_TAKE
                                                             : uint32_t(-1);
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        if (int32_t(result) <= 0 || result == DLGRESULT_VIEW_CLICK) {
            // Nothing from the dialog: the view's own input runs through the same commands.
            if (DrainViewInput(dialogue)) break;
            const uint32_t now = gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0;
            // Steps are at least 250 ms apart; a move that comes sooner stays pending for a later
            // pass.
            if (gColourGridMove != 0 && now - lastMove >= kGridMoveTicks) {
                // The cast keeps the index within 0 to 255: from colour 250 a move of 16 gives
                // 266, stored as 10.
                gFacetColourBlock[FACETCOL_COLOUR] = uint8_t(gFacetColourBlock[FACETCOL_COLOUR] + gColourGridMove);
                gColourGridMove = 0;
                lastMove = now;
            }
            RefreshEditorView();
            continue;
        }
        PaletteDialogueCommand(result);
    }
    // Every break of the loop leads here, so no object, shade mode or grid row is carried into the
    // next use.
    gColourDialogueObject = 0;
    gShadeRangeMode = 0;
    gColourGridRow = 0;
}

void RunFacetDirectionDialogue(const char* name) {
    if (ShapesProtected()) {
        AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    char dialogue[kDialNameMax + 1] = {};
    std::strncpy(dialogue, name ? name : "", kDialNameMax);
    for (;;) {
        // The dialogue has no block of its own: the caller's stays in place.
        uint32_t result = uint32_t(RunDialogue(dialogue));
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        // One held pointer button is enough to flip; with none, -1 leads into the view input
        // branch below.
        if (result == DLGRESULT_VIEW_CLICK) result = (gLastInputModifiers & POINTER_BUTTONS) ? PALCMD_FLIP : uint32_t(-1);
        if (int32_t(result) <= 0) {
            // Nothing from the dialog: the view's own input runs through the same commands.
            if (DrainViewInput(dialogue)) break;
            RefreshEditorView();
            continue;
        }
        PaletteDialogueCommand(result);
    }
}
