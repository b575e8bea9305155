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

// Function codes the File commands run.
constexpr uint32_t kFuncSaveWorldAs = 308;
constexpr uint32_t kFuncSaveWorldInPlace = 315;
constexpr uint32_t kFuncEditConfigScript = 336;
constexpr uint32_t kFuncEditWorldScript = 338;
// The prompt line keeps the journal's text for two redraws.
constexpr int32_t kUndoPromptRedraws = 2;
// The link attribute's command.
constexpr uint32_t kLinkAttributeCommand = kAttributeCommandBase + 13;
// Export VRML: the function code whose low half the converter answers.
constexpr uint32_t kExportVrmlCode = 0xFFFFE000u;
// The answers that end the link dialogue.
constexpr uint32_t kResultDelete = 0x54000001;

struct T_FORWARD {
    uint32_t command;
    uint32_t functionCode;
};
constexpr T_FORWARD kForwards[] = {
    {COMMONCMD_PRINT_SETUP, 267},         {COMMONCMD_PRINT, 266},
    {COMMONCMD_FILE_OPERATIONS, 298},     {COMMONCMD_SET_PASSWORD, 335},
    {COMMONCMD_OPEN_PALETTE, 318},        {COMMONCMD_OPEN_MESSAGES, 322},
    {COMMONCMD_OPEN_APPLICATION, 325},    {COMMONCMD_SAVE_PALETTE_AS, 306},
    {COMMONCMD_SAVE_MESSAGES_AS, 310},    {COMMONCMD_SAVE_FONT, 314},
    {COMMONCMD_SAVE_PREFERENCES_AS, 309}, {COMMONCMD_CLEAR_PALETTE, 329},
    {COMMONCMD_CLEAR_MESSAGES, 330},      {COMMONCMD_CLEAR_APPLICATIONS, 334},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, 340}, {COMMONCMD_EDIT_MESSAGES_SCRIPT, 342},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, 337}, {COMMONCMD_DEVICE_SETUP, 265},
    {COMMONCMD_PROPORTIONAL_SETUP, 121},  {COMMONCMD_RESET_PROPORTIONAL, 122},
    {COMMONCMD_FUNCTION_108, 108},        {COMMONCMD_ABOUT, 299},
};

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

void WorldCmd_Save() { SaveThrough(kFuncSaveWorldInPlace); }
void WorldCmd_SaveAs() { SaveThrough(kFuncSaveWorldAs); }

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

void WorldCmd_EditWorldScript() {
    if (CheckUndoRoom(-1) == 0) return;
    DispatchFunctionCode(FunctionCode(kFuncEditWorldScript));
    RenewSelection();
}

void WorldCmd_EditConfigScript() {
    gWorldEditorOptionFlags = gWorldConfigFlags;
    gWorldConfigFlags = WithWorldBits(gOptionFlagsAtEntry, gWorldConfigFlags);
    gOptionFlagsAtEntry = gWorldConfigFlags;
    DispatchFunctionCode(FunctionCode(kFuncEditConfigScript));
    gOptionFlagsAtEntry = gWorldConfigFlags;
    gWorldEditorOptionFlags = WithWorldBits(gWorldEditorOptionFlags, gWorldConfigFlags);
    gWorldConfigFlags = gWorldEditorOptionFlags & ~kEditorClearedConfigFlags;
}

int32_t ForwardedFunctionCode(uint32_t code) {
    for (const T_FORWARD& f : kForwards)
        if (f.command == code) return int32_t(f.functionCode);
    return -1;
}

void WorldCmd_FunctionCode() {
    const int32_t n = ForwardedFunctionCode(gLastCommandCode);
    if (n >= 0) DispatchFunctionCode(FunctionCode(uint32_t(n)));
}

void WorldCmd_Link() {
    gLinkEditFlag = 1;
    DispatchWorldCommand(kLinkAttributeCommand);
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
