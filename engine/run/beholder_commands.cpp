#include "engine/run/beholder_commands.h"

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int32_t gLastBeholderCommand;
int32_t gBeholderRepeatGuard;

namespace {

// Runs function code n (its handler in the function table).
template <uint32_t N>
void RunFunction() {
    DispatchFunctionCode(FunctionCode(N));
}

template <int32_t Mode>
void SwitchMode() {
    gNextModeCode = Mode;
}

void OpenWorld() {
    LeaveBeholder();
    DispatchFunctionCode(kCodeOpenWorld);
    EnterBeholder(gMainViewNumber);
}

void NewWorld() {
    LeaveBeholder();
    NewWorldFromList();
    EnterBeholder(gMainViewNumber);
    ResetUndoJournal();
}

void Exit() { gNextModeCode = MODE_QUIT; }

int32_t Now() { return gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0; }

}  // namespace

void BeholderCmd_EditPalette() { RunPaletteDialogue("EDIT_PALETTE"); }
void BeholderCmd_EditCFac() { RunFacetColourDialogue("EDIT_C_FAC"); }
void BeholderCmd_EditFacDir() { RunFacetDirectionDialogue("EDIT_FACDIR"); }

const T_COMMANDENTRY gBeholderCommands[kBeholderCommandCount] = {
    {0x4D020000, OpenWorld, 0},
    {0x4D020001, RunFunction<315>, 0},  // save, or ask for a name
    {0x4D020002, RunFunction<308>, 0},  // save under a new name
    {0x4D020003, NewWorld, 0},
    {0x4D02000A, Exit, 0},
    {0x4D02002D, RunFunction<299>, 0},  // About
    {0x4D02000B, OpenWorld, 0},
    {0x4D02000D, RunFunction<308>, 0},
    {0x4D02000E, NewWorld, 0},
    {0x4D020024, RunFunction<108>, 0},  // a slot that does nothing
    {0x4D020006, RunFunction<267>, 0},  // print set-up
    {0x4D020007, RunFunction<266>, 0},  // print
    {0x4D020008, RunFunction<298>, 0},  // the file operations selector
    {0x4D020009, RunFunction<335>, 0},  // world password
    {0x4D020022, RunFunction<265>, 0},  // device setup
    {0x4D020023, RunFunction<121>, 0},  // "EDIT_MARKFUNC"
    {0x4D02002E, RunFunction<122>, 0},  // reset the proportional input devices
    {0x4D02001C, RunFunction<340>, 0},  // empty slots of the function table
    {0x4D02001D, RunFunction<342>, 0},
    {0x4D02001E, RunFunction<336>, 0},
    {0x4D02001F, RunFunction<337>, 0},
    {0x4D02002F, BeholderCmd_EditPalette, 0},
    {0x4D020025, SwitchMode<MODE_BEHOLDER>, 0},
    {kCodeSwitchToWorldEditor, SwitchMode<MODE_WORLD_EDITOR>, 0},
    {0x4D020027, SwitchMode<MODE_SHAPE_EDITOR>, 0},
    {0x4D020029, SwitchMode<MODE_IMAGE_EDITOR>, 0},
    {0x4D02002A, SwitchMode<MODE_SOUND_EDITOR>, 0},
    {0x4D020030, SwitchMode<MODE_BROWSER>, 0},
    {0x43000100, BeholderCmd_EditCFac, 0},
    {0x43000103, RunFunction<54>, 0},  // the horizon editor "EDIT_HORIZON"
    {0x43000104, BeholderCmd_EditFacDir, 0},
    {0x43000105, RunFunction<56>, 0},  // the viewpoint editor "EDIT_VIEWPOINT"
};

int32_t DispatchBeholderCommand(uint32_t code) {
    if (code == 0 || code == 0xFFFFFFFFu) return 0;
    // A pending engine message is shown first; the code that met it is dropped.
    const bool messagePending = gPendingMessageFormat != nullptr;
    ShowPendingMessage();
    if (messagePending) return 0;
    for (const T_COMMANDENTRY& e : gBeholderCommands) {
        if (e.code != code) continue;
        if (int32_t(code) == gLastBeholderCommand && Now() < gBeholderRepeatGuard) return 0;
        gLastBeholderCommand = int32_t(code);
        e.handler();  // gBeholderCommands is filled by its initialiser above
        if (e.flags & CMDF_WAIT_RELEASE) {
            gBeholderRepeatGuard = Now() + 250;
            while (gMouseState && (gMouseState->buttons & 3))
                if (!PumpMessages()) break;
        } else {
            gBeholderRepeatGuard = Now();
        }
        return 0;
    }
    CallCommandFallback(code);
    return 0;
}
