/*
 * Edits the sky, ground and background settings with a live preview and, on OK, stores the horizon
 * bytes in the world. RunHorizonDialogue takes a snapshot of the globals and then loops: the
 * dialogue edits gHorizonBlock, and at the end of a round the block is copied over the globals if
 * the two differ. Leaving by OK writes the root's record as one undo step; any other way out of
 * the loop puts back the snapshot and the dirty flags. During the run the block leads and the
 * globals follow it.
 */
#include "editors/world/world_horizon.h"

#include <cstring>

#include "editors/world/world_facet_colours.h"
#include "editors/world/world_palette_dialogue.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

uint8_t gHorizonBlock[kHorizonBlockSize];

namespace {

constexpr int32_t kGridColumns = 16;
constexpr uint32_t kGridMoveTicks = 250;
constexpr uint32_t kViewClick = 0x5400000A;

// The nine settings the dialogue previews.
struct HorizonSettings {
    uint8_t horizon[kHorizonSettingBytes];
    uint32_t configFlags;
    uint8_t backgroundMode, backgroundColour;
};

// The six bytes must stand in the order of the HORIZON_ offsets 0 to 5: PutLive picks them by
// those offsets, and the block takes them over in one copy.
HorizonSettings LiveSettings() {
    return {{gHorizonSkyColour, gHorizonSkyBands, gHorizonSkyBandStep, gHorizonGroundColour, gHorizonGroundBands,
             gHorizonGroundBandStep},
            gWorldConfigFlags,
            gBackgroundMode,
            gBackgroundColour};
}

void PutLive(const HorizonSettings& s) {
    gHorizonSkyColour = s.horizon[HORIZON_SKY_COLOUR];
    gHorizonSkyBands = s.horizon[HORIZON_SKY_SETTING1];
    gHorizonSkyBandStep = s.horizon[HORIZON_SKY_SETTING2];
    gHorizonGroundColour = s.horizon[HORIZON_GROUND_COLOUR];
    gHorizonGroundBands = s.horizon[HORIZON_GROUND_SETTING1];
    gHorizonGroundBandStep = s.horizon[HORIZON_GROUND_SETTING2];
    gWorldConfigFlags = s.configFlags;
    gBackgroundMode = s.backgroundMode;
    gBackgroundColour = s.backgroundColour;
}

HorizonSettings BlockSettings(const uint8_t* b) {
    HorizonSettings s{};
    std::memcpy(s.horizon, b, kHorizonSettingBytes);
    s.configFlags = LoadU32(b, HORIZON_CONFIG_FLAGS);
    s.backgroundMode = b[HORIZON_BACKGROUND_MODE];
    s.backgroundColour = b[HORIZON_BACKGROUND_COLOUR];
    return s;
}

// Compares member by member, since the struct may have padding between the six bytes and the
// 32-bit flags that differs even when the settings are equal.
bool SameSettings(const HorizonSettings& a, const HorizonSettings& b) {
    return std::memcmp(a.horizon, b.horizon, kHorizonSettingBytes) == 0 && a.configFlags == b.configFlags &&
           a.backgroundMode == b.backgroundMode && a.backgroundColour == b.backgroundColour;
}

// The root's horizon record {1, 10, the six bytes} in place of its type-1
// record (or inserted after its header), as one undo step.
void StoreHorizonRecord() {
    uint8_t* root = GetObjectHeader(0);
    if (!root) return;
    uint8_t record[kHorizonRecordSize];
    StoreI16(record, ATTRHEAD_TYPE, ATTR_CURRENT_COLOURS);
    StoreU16(record, ATTRHEAD_LENGTH, kHorizonRecordSize);
    std::memcpy(record + ATTRREC_DATA, gHorizonBlock, kHorizonSettingBytes);
    uint8_t* old = GetObjectAttr(0, ATTR_CURRENT_COLOURS);
    // An old length of 0 makes the replacement an insertion right behind the header, so the root
    // grows by 10 bytes; replacing a 10-byte record leaves its size alone.
    const int32_t oldLength = old ? LoadU16(old, ATTRHEAD_LENGTH) : 0;
    uint8_t* at = old ? old : root + OBJ_HEADER_SIZE;
    BeginUndoStep();
    // Saved ahead of the record change, because an insertion alters the root's total length and
    // undo needs the word as it was.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 2, 2, root + OBJ_RUN_LENGTH);
    PutAttributeRecord(at, oldLength, record, kHorizonRecordSize, UNDO_KIND_WORLD);
    RecordUndoStepHeader(0);
}

}  // namespace

void RunHorizonDialogue(const char* name) {
    if (ChunkEditingRefused("WRLD")) {
        AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    char dialogue[kDialNameMax + 1] = {};
    std::strncpy(dialogue, name ? name : "", kDialNameMax);
    const HorizonSettings kept = LiveSettings();
    const uint32_t keptDirty = gDirtyFlags;
    std::memcpy(gHorizonBlock, kept.horizon, kHorizonSettingBytes);
    gColourGridMove = 0;
    gColourGridRow = kGridColumns;
    uint32_t lastMove = 0;
    bool ok = false;
    for (;;) {
        // The first round loads the flags and background here; in later rounds the preview below
        // has already made the globals match the block.
        StoreU32(gHorizonBlock, HORIZON_CONFIG_FLAGS, gWorldConfigFlags);
        gHorizonBlock[HORIZON_BACKGROUND_MODE] = gBackgroundMode;
        gHorizonBlock[HORIZON_BACKGROUND_COLOUR] = gBackgroundColour;
        uint32_t result;
        {
            DialogueDataScope scope(gHorizonBlock, 0, kHorizonBlockSize);
            result = uint32_t(RunDialogue(dialogue));
        }
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) {
            ok = result == RESULT_OK;
            break;
        }
        if (int32_t(result) <= 0 || result == kViewClick) {
            // Nothing from the dialog: the view's own input; a command there cancels.
            if (DrainViewInput(dialogue)) break;
            const uint32_t now = gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0;
            // A pending move waits until 250 ms have passed since the last one; the unsigned
            // difference stays right when the clock wraps. The colour is a byte and wraps too: 250
            // moved by 16 gives 10.
            if (gColourGridMove != 0 && now - lastMove >= kGridMoveTicks) {
                gHorizonBlock[HORIZON_SKY_COLOUR] = uint8_t(gHorizonBlock[HORIZON_SKY_COLOUR] + gColourGridMove);
                gColourGridMove = 0;
                lastMove = now;
            }
            RefreshEditorView();
        } else {
            PaletteDialogueCommand(result);
        }
        // The live preview: the block's settings shown at once (a change of the
        // bands, options or background kind once the pointer is let go).
        const HorizonSettings wanted = BlockSettings(gHorizonBlock);
        const HorizonSettings live = LiveSettings();
        if (!SameSettings(wanted, live)) {
            // Changes to the colours or to either SETTING1 byte alone skip this wait and show
            // while the pointer is still held.
            if (wanted.horizon[HORIZON_SKY_SETTING2] != live.horizon[HORIZON_SKY_SETTING2] ||
                wanted.horizon[HORIZON_GROUND_SETTING2] != live.horizon[HORIZON_GROUND_SETTING2] ||
                wanted.configFlags != live.configFlags || wanted.backgroundMode != live.backgroundMode)
                WaitForPointerRelease();
            PutLive(wanted);
            RefreshEditorView();
        }
    }
    if (ok) {
        // OK leaves the loop before the preview step, so edits from the last round reach the
        // globals only here.
        PutLive(BlockSettings(gHorizonBlock));
        gDirtyFlags |= CHUNKBIT_WORLD;
        StoreHorizonRecord();
    } else {
        PutLive(kept);
        // Bits set in the dirty flags while the dialogue ran are dropped together with the
        // previewed settings.
        gDirtyFlags = keptDirty;
    }
    RefreshEditorView();
    gShadeRangeMode = 0;
    gColourGridRow = 0;
}

void WorldCmd_Horizon() {
    RunHorizonDialogue("EDIT_HORIZON");
    RedrawWorldView();
}
