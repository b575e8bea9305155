#include "editors/world/world_file_commands.h"

#include <cstring>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"

uint8_t gLinkEditFlag;

namespace {

// The prompt line keeps the journal's text for two redraws.
constexpr int32_t kUndoPromptRedraws = 2;
// Export VRML: the function code whose low half the converter answers.
constexpr uint32_t kExportVrmlCode = 0xFFFFE000u;
// The answers that end the link dialogue.
constexpr uint32_t kResultDelete = 0x54000001;

// The editor's option bits with the bits the world owns taken from `from`.
uint32_t WithWorldBits(uint32_t base, uint32_t from) {
    return (base & ~kWorldOwnedConfigFlags) | (from & kWorldOwnedConfigFlags);
}

// The selection as the world now holds it; the status bit says when nothing is.
void RenewSelection() {
    SetCurrentObject(gCurrentObject);
    if (gCurrentObject < 0) gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_NO_OBJECT;
}

// A world that was opened anew: nothing selected, no display filter, every layer shown.
void ForgetWorldState() {
    gCurrentObject = -1;
    SetCurrentObject(-1);
    gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_NO_OBJECT;
    FreeDisplayFilterList();
    std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
}

// Save and Save As: the option bits found at entry are saved outside the
// world's mask; the editor's own come back afterwards.
void SaveThrough(uint32_t functionCode) {
    LiftDisplayFilter();
    const uint32_t editing = gWorldConfigFlags;
    gWorldConfigFlags = WithWorldBits(gOptionFlagsAtEntry, editing);
    gOptionFlagsAtEntry = gWorldConfigFlags;
    DispatchFunctionCode(FunctionCode(functionCode));
    RenewSelection();
    gWorldConfigFlags = editing;
    ApplyDisplayFilter();
}

}  // namespace

void WorldCmd_Undo() {
    ShowEditorPrompt(UndoLastStep(UNDO_GROUP_WORLD), kUndoPromptRedraws);
    // The snapshot stays while the subtree is still the one it holds, in proportion with it.
    if (!SnapshotStillFits()) TakeDragSnapshot();
    RedrawWorldView();
}

void WorldCmd_Redo() {
    ShowEditorPrompt(RedoLastStep(UNDO_GROUP_WORLD), kUndoPromptRedraws);
    RedrawWorldView();
}

void WorldCmd_New() {
    ExitWorldEditor();
    NewWorldFromList();
    if (EnterWorldEditor() != 0) {
        gWorldEditorExitCode = MODE_BEHOLDER;
        return;
    }
    ForgetWorldState();
}

void WorldCmd_Save() { SaveThrough(FUNC_SAVE_WORLD); }
void WorldCmd_SaveAs() { SaveThrough(FUNC_SAVE_WORLD_AS); }

void WorldCmd_SaveWorldChunk() {
    LiftDisplayFilter();
    FileCmd_SaveWorld();
    ResetUndoJournal();
    ApplyDisplayFilter();
}

void WorldCmd_LoadWorldChunk() {
    WorldCmd_ShowAllObjects();
    DispatchWorldCommand(WORLDCMD_PERSPECTIVE);
    if (FileCmd_LoadWorld() == 0) {
        gCurrentObject = -1;
        SetCurrentObject(-1);
    }
    ResetUndoJournal();
}

void ResetToDefaultWorld() {
    if (gDisplayFilterList) DispatchWorldCommand(WORLDCMD_SHOW_SELECTED_OBJECTS);
    ResetUndoJournal();
    DispatchWorldCommand(WORLDCMD_PERSPECTIVE);
    // Unsaved changes are offered for saving first; Cancel keeps everything.
    if (FileCmd_NewWorld() != 0) return;
    gDirtyFlags &= ~CHUNKBIT_WORLD;
    SetCurrentObject(-1);
    gLayerCount = 0;
    RedrawWorldView();
}

void WorldCmd_EditWorldScript() {
    // Without a script editor the journal is not given up for nothing.
    if (!FunctionActs(FUNC_EDIT_WORLD_SCRIPT)) {
        WorldCmd_NotAvailable();
        return;
    }
    if (CheckUndoRoom(-1) == 0) return;
    DispatchFunctionCode(FunctionCode(FUNC_EDIT_WORLD_SCRIPT));
    RenewSelection();
}

void WorldCmd_EditConfigScript() {
    gWorldEditorOptionFlags = gWorldConfigFlags;
    gWorldConfigFlags = WithWorldBits(gOptionFlagsAtEntry, gWorldConfigFlags);
    gOptionFlagsAtEntry = gWorldConfigFlags;
    DispatchFunctionCode(FunctionCode(FUNC_EDIT_CONFIGURATION_SCRIPT));
    gOptionFlagsAtEntry = gWorldConfigFlags;
    gWorldEditorOptionFlags = WithWorldBits(gWorldEditorOptionFlags, gWorldConfigFlags);
    gWorldConfigFlags = gWorldEditorOptionFlags & ~kEditorClearedConfigFlags;
}

void WorldCmd_Open() {
    // The mode is left and entered again around the open, so that its
    // buffers, menus and camera are made anew for the world that opens.
    ExitWorldEditor();
    DispatchFunctionCode(FunctionCode(FUNC_OPEN_WORLD));
    if (EnterWorldEditor() != 0) {
        // The mode could not come back (its alert said why): the viewer runs.
        gWorldEditorExitCode = MODE_BEHOLDER;
        return;
    }
    if (gOpenCancelled) return;
    // A new world: nothing selected, no display filter, every layer shown.
    SetCurrentObject(-1);
    gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_NO_OBJECT;
    gDisplayFilterMode = 0;
    gWorldMenuBlock[WMENU_FILTER] = 0;
    std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
}

void WorldCmd_FunctionCode() {
    const int32_t n = ForwardedFunctionCode(gLastCommandCode);
    if (n >= 0) DispatchFunctionCode(FunctionCode(uint32_t(n)));
}

void WorldCmd_Link() {
    gLinkEditFlag = 1;
    DispatchWorldCommand(ATTRCMD_LINK);
    gLinkEditFlag = 0;
}

int32_t RunLinkDialogue(uint8_t* block) {
    if (block == nullptr) return int32_t(RESULT_CANCEL);
    void* const saved = gDialogueData;
    gDialogueData = block;
    uint32_t result;
    do {
        result = uint32_t(RunDialogue("EDIT_W_LINK"));
        // A dialogue that cannot run answers no result: it would never end.
        if (int32_t(result) <= 0) result = RESULT_CANCEL;
    } while (result != kResultDelete && result != RESULT_OK && result != RESULT_CANCEL);
    gDialogueData = saved;
    return int32_t(result);
}

void WorldCmd_ExportVrml() { DispatchFunctionCode(kExportVrmlCode); }
