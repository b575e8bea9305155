#include "editors/world/world_texture_commands.h"

#include <cstring>

#include "editors/world/world_commands.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"

namespace {

uint16_t PointerButtons() { return gMouseState ? uint16_t(gMouseState->buttons & POINTER_BUTTONS) : 0; }

// Waits for a click in the view and takes the facet picked on the selected
// object; a click elsewhere keeps the facet the block holds. False when the
// program is asked to quit meanwhile.
bool PickFacet(uint8_t* block, bool wide = false) {
    T_PICKRESULT pick{0, 0};
    if (!PickAtNextClick(&pick)) return false;
    if (!gSelectedObject || pick.object != LoadI16(gSelectedObject, OBJ_NUMBER)) return true;
    if (wide) StoreI32(block, 0, uint16_t(pick.facet));
    else StoreI16(block, APPLYTEX_FACET, pick.facet);
    return true;
}

}  // namespace

bool PickAtNextClick(T_PICKRESULT* pick) {
    // Either button picks; Escape or another command leaves the pick undone.
    if (WaitForPointerPress(POINTER_BUTTONS, true) != T_PRESSWAIT::Pressed) return false;
    *pick = {0, 0};
    if (gMouseState) PickAtPoint(gMouseState->x, gMouseState->y, pick, kPickSkipNone);
    return true;
}

void WorldCmd_ApplyTexture() {
    uint8_t block[kApplyTextureBlockSize] = {};
    int32_t settings[kTextureMappingSettings];
    GetTextureMappingSettings(settings);
    StoreI32(block, APPLYTEX_FACET, -1);
    StoreI32(block, APPLYTEX_IMAGE, 0);
    for (int32_t i = 0; i < kTextureMappingSettings; ++i) StoreI32(block, size_t(APPLYTEX_TYPE + 4 * i), settings[i]);
    DialogueDataScope scope(block, 0, kApplyTextureBlockSize);
    for (;;) {
        const uint32_t result = uint32_t(RunDialogue(kApplyTextureDialogue));
        if (result == kApplyTexturePickFacet) {
            if (!PickFacet(block)) return;
            continue;
        }
        if (result == RESULT_OK) {
            for (int32_t i = 0; i < kTextureMappingSettings; ++i) settings[i] = LoadI32(block, size_t(APPLYTEX_TYPE + 4 * i));
            SetTextureMappingSettings(settings);
        }
        return;
    }
}

void WorldCmd_TextureCoordinates() {
    const uint8_t keptOptions = gRenderOptionFlags;
    gRenderOptionFlags &= uint8_t(~RENDEROPT_HANDLES);
    RedrawWorldView();
    uint8_t block[sizeof(int32_t)];
    StoreI32(block, 0, kTexCoordsNewRun);
    {
        DialogueDataScope scope(block, 0, int32_t(sizeof block));
        uint32_t result = uint32_t(RunDialogue(kTextureCoordsDialogue));
        while (result == kApplyTexturePickFacet) {
            // A click beside the selected object reopens the dialogue as it was.
            StoreI32(block, 0, kTexCoordsMissedPick);
            if (!PickFacet(block, true)) break;
            result = uint32_t(RunDialogue(kTextureCoordsDialogue));
        }
    }
    gRenderOptionFlags = keptOptions;
    RedrawWorldView();
}
