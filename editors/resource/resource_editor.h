// The resource editor's mode (0x4D000007, editor kind 0x70, undo group 7):
// entering it, the step the shell's view step runs once per pass, leaving it,
// the dispatcher of its command codes with its repeat guard and command
// lights, and its command table of 88 rows (resource_codes.h names the codes).
//
// The in-world menus MENU_E_MAIN, MENU_E_TOOLS and MENU_E_STATUS get the
// status block (gResEditorStatus, resource_view.h) as their data block.
// Every row's handler does its command's work; ResourceCommandAvailable
// tells the menus which commands cannot act now (the commands on a dialog
// and its controls while none is shown).
#pragma once

#include <cstdint>

#include "engine/core/events.h"

extern int32_t gResNextModeCode;      // -1 stay, else the next mode code (0 ends the program)
extern uint32_t gResLastCommand;
extern int32_t gResRepeatBlockUntil;
extern uint8_t gResTabNumbersCheck;        // the check mark of Show Tab Numbers
extern T_COMMANDHISTORY gResCommandHistory;

// 0 when the editor runs; the Beholder's mode code when it cannot start.
int32_t EnterResourceEditor();
// -1 to stay, else the next mode code (0 ends the program).
int32_t ResourceEditorTick();
// The last tick found nothing to do (no menu choice, no input): the main
// loop may sleep until input.
bool ResourceEditorWaits();
void LeaveResourceEditor();
// Places the editor's click area (its icon) over the whole screen as it is now.
void PlaceResourceEditorIcon();
// Runs one command code.
int32_t DispatchResourceCommand(uint32_t code);
void SetResourceCommandLight(uint32_t code, bool on);

const T_COMMANDENTRY* FindResourceCommand(uint32_t code);
const char* ResourceCommandName(uint32_t code);
bool ResourceCommandAvailable(uint32_t code);
void ResourceCmd_NotAvailable();
