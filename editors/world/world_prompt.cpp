/*
 * Shows or clears the editor's prompt in the world menu block, which keeps only a reference, so
 * the text is copied into a static buffer that outlives the call.
 */
#include <cstring>

#include "editors/world/world_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/world_editor_services.h"

char (&gEditorPromptText)[kEditorPromptMax + 1] = ArenaStatic<char[kEditorPromptMax + 1]>();

// A null text clears the flag, reference and redraw count without running the dialogue; a longer
// text is cut to kEditorPromptMax bytes.
void ShowEditorPrompt(const char* text, int32_t value) {
    if (!text) {
        gWorldMenuBlock[WMENU_STATUS] &= uint8_t(~WMSTATUS_PROMPT);
        StoreU32(gWorldMenuBlock, WMENU_PROMPT, 0);
        StoreI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS, 0);
        return;
    }
    const size_t n = strnlen(text, kEditorPromptMax);
    // The text may be the buffer itself or overlap it.
    std::memmove(gEditorPromptText, text, n);
    gEditorPromptText[n] = 0;
    gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_PROMPT;
    StoreU32(gWorldMenuBlock, WMENU_PROMPT, RefOf(gEditorPromptText));
    StoreI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS, int16_t(value));
    RunDialogue(nullptr);
}
