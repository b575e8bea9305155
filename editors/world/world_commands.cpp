#include "editors/world/world_commands.h"

#include "editors/world/world_mode_state.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"

uint32_t gLastCommandCode;
uint32_t gPreviousCommandCode;
int32_t gCommandNesting;
uint8_t gCommandRepeat;
uint32_t gDebounceCommand;
int32_t gDebounceUntil;
T_COMMANDHISTORY gWorldCommandHistory;
uint8_t gHistoryMenuSetting = 1;
uint8_t* gCommandObjectRecord;

namespace {

// The code that no dispatch runs.
constexpr uint32_t kNoCommand = 0xFFFFFFFFu;
constexpr const char* kToolsMenu = "MENU_W_TOOLS";

// The current object's record as the command will see it.
void RefreshCommandObjectRecord() {
    if (gCurrentObject == -1) return;
    gCommandObjectRecord = gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
}

// A code no row holds: attribute commands go to the attribute editor, all
// others to the editing-functions library (callback cell 78).
void DispatchUnlisted(uint32_t code) {
    gCommandRepeat = 0;
    if ((code & kCodeFamilyMask) != kAttributeCodeFamily) {
        CallCommandFallback(code);
        return;
    }
    if (gCommandNesting == 0) PushCommandHistory(code, &gWorldCommandHistory);
    LightCommandButton(code, true);
    RunUnlistedAttributeCommand();
    LightCommandButton(code, false);
}

// The current object before the command: a cancelled Select By Name keeps it.
int16_t gObjectBeforeCommand;

// A repeat within the debounce time is lit and unlit, not run.
bool DebounceBefore(uint32_t code) {
    if (gDebounceCommand == code && TimingClock() < gDebounceUntil) {
        LightCommandButton(code, false);
        return false;
    }
    gDebounceCommand = code;
    gObjectBeforeCommand = gCurrentObject;
    return true;
}

void KeepSelectionAfter(uint32_t code) {
    if (code == WORLDCMD_SELECT_BY_NAME && gCurrentObject == -1) gCurrentObject = gObjectBeforeCommand;
}

const T_COMMANDRUN kRun = {&gWorldCommandHistory, LightCommandButton, DebounceBefore, KeepSelectionAfter};

// One run of a listed command.
void RunRow(const T_COMMANDENTRY& row, uint32_t code) {
    if (!(row.flags & CMDF_REPEAT)) gCommandRepeat = 0;
    RunCommandRow(kRun, row, code, gCommandNesting, gDebounceUntil);
}

}  // namespace

const T_COMMANDENTRY* FindWorldCommand(uint32_t code) { return FindCommandEntry(gWorldCommandTable, code); }

int32_t DispatchWorldCommand(uint32_t code) {
    // A pending message takes the turn; otherwise the code is counted and kept as the last command.
    if (ShowPendingMessage() != 0 || code == kNoCommand) return 0;
    CountFunctionCodeUse(code);
    gPreviousCommandCode = gLastCommandCode;
    gLastCommandCode = code;
    // The command, and its repeats while the held-input key stays down.
    for (;;) {
        RefreshCommandObjectRecord();
        const uint32_t current = gLastCommandCode;
        const T_COMMANDENTRY* row = FindWorldCommand(current);
        if (!row) {
            DispatchUnlisted(current);
            return 0;
        }
        RunRow(*row, current);
        if (!gCommandRepeat || !HeldInputDown()) return 0;
    }
}

void LightCommandButton(uint32_t code, bool on) {
    if (gWorldEditorExitCode != MODE_STAY) return;
    const bool changed = SetCommandLight({{kWorldCommandBase, kWorldCommandSpan, gWorldMenuBlock + WMENU_WORLD_LIGHTS},
                                          {kCommonCommandBase, kCommonCommandSpan, gCommonCommandLights},
                                          {kAttributeCommandBase, kAttributeCommandSpan, gWorldMenuBlock + WMENU_ATTRIBUTE_LIGHTS}},
                                         code, on);
    if (changed) RunDialogue(kToolsMenu);
}

void WorldCmd_HistoryMenu() {
    const bool ctrl = gKeyboardState && (gKeyboardState->modifiers & KBMOD_CTRL);
    if (ctrl != (gHistoryMenuSetting == 0)) return;
    RepeatFromHistory(&gWorldCommandHistory, gCommandNesting, DispatchWorldCommand);
}
