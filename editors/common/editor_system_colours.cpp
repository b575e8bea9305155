/*
 * Lets a dialogue work on a private copy of the settings bytes, so that any answer but OK leaves
 * gCnfgSettings as it was.
 */
#include "editors/common/editor_system_colours.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"

bool EditSystemColours(const char* dialogue, int16_t firstColour) {
    // Both copies move this many bytes, so the record must be at least as long.
    static_assert(kSettingsRecordSize >= kEdSysColsSettingsBytes);
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(1 + kEdSysColsBlockSize));
    if (!block) return false;
    // The extra leading byte makes offset -1 valid for the editor kind; FreeMemory later takes
    // block, not data.
    uint8_t* data = block + 1;
    data[EDSYSCOLS_EDITOR_KIND] = uint8_t(gEditorKind);
    StoreI16(data, EDSYSCOLS_FIRST_COLOUR, firstColour);
    std::memcpy(data + EDSYSCOLS_SETTINGS, gCnfgSettings, kEdSysColsSettingsBytes);
    uint32_t result;
    {
        // The inner braces end the scope before the block it was given is freed.
        DialogueDataScope scope(data, 1, kEdSysColsBlockSize);
        // The dialog runs to completion: one answer.
        result = uint32_t(RunDialogue(dialogue));
    }
    if (gRunShowedNothing) AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
    const bool copied = result == RESULT_OK;
    if (copied) std::memcpy(gCnfgSettings, data + EDSYSCOLS_SETTINGS, kEdSysColsSettingsBytes);
    FreeMemory(block);
    return copied;
}
