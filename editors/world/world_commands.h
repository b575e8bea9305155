// The world editor's command dispatcher: it runs one command through the
// command table that maps each code (world_codes.h) to its handler, on the
// editors' common frame (editors/common/editor_frame.h).
//
// The command table (gWorldCommandTable, kWorldCommandCount rows) is searched
// from the first row to the last; no code occurs twice and there is no end
// row. A row's flags (CMDF_, engine/core/events.h):
//   CMDF_WAIT_RELEASE     after the handler the dispatcher waits until the
//                         pointer buttons are up, and a repeat of the same
//                         code within 250 timing counts is swallowed;
//   CMDF_NO_BUTTON_LIGHT  the command's button is not lit around the handler;
//   CMDF_REPEAT           the repeat request is not cleared before the
//                         handler, so that it can ask to run again.
// A handler takes no arguments: the code it runs for is gLastCommandCode and
// the current object's record gCommandObjectRecord.
//
// The table, the commands' names and what of it the program can do are
// defined with the handlers they name (world_command_table.cpp), the one
// module that includes them all; the handlers include this dispatcher, and
// nothing here includes a handler's module. Every row's handler does its
// command's work; WorldCommandAvailable tells the menus which commands
// cannot act now (and WorldCmd_NotAvailable answers such a command).
#pragma once

#include <array>
#include <cstdint>

#include "editors/common/editor_frame.h"
#include "editors/world/world_codes.h"
#include "engine/core/events.h"

// ---- the table (world_command_table.cpp) -------------------------------------------------------
constexpr int32_t kWorldCommandCount = 158;
extern const std::array<T_COMMANDENTRY, kWorldCommandCount> gWorldCommandTable;
// The command's name as the menus show it (without the mnemonics), for the
// table's rows; null for a code no row holds.
const char* WorldCommandName(uint32_t code);
// Whether the command does something now (CommandAvailable): a function
// code; a row, unless it forwards a function the program leaves empty; a
// code no row holds when the editing-functions library serves it. Redo only
// after an undo; Export VRML when the library serves it; an attribute
// command (and Link) for the types that have an editing dialogue. The menus
// grey what is not available.
bool WorldCommandAvailable(uint32_t code);
// The alert that the current command is not available (changes nothing):
// Edit World Script without a script editor. No row of the table holds it;
// a row that did would be greyed (CommandAvailable).
void WorldCmd_NotAvailable();
// The attribute editor on a code of the attribute family that no row holds.
void RunUnlistedAttributeCommand();

// The row of a code, or null.
const T_COMMANDENTRY* FindWorldCommand(uint32_t code);

// ---- dispatching ----------------------------------------------------------------------------
// Runs one command (see the file's head); the drain's handler too. Drops the
// command when a pending engine message is acknowledged, and drops -1.
// Returns 0 (the drain's result word is gEventLoopResult).
int32_t DispatchWorldCommand(uint32_t code);

// Lights (on) or unlights the command's button in the world menu area's
// light bitmaps and has the tool box redraw; only while the tick stays in the
// editor. Codes outside the three bitmaps change nothing.
void LightCommandButton(uint32_t code, bool on);

// The command-history menu of the view's second button.
void WorldCmd_HistoryMenu();

// ---- dispatcher state ----------------------------------------------------------------------------
extern uint32_t gLastCommandCode;      // the code being dispatched
extern uint32_t gPreviousCommandCode;  // the one before it
extern int32_t gCommandNesting;        // depth of nested dispatches (0 between commands)
extern uint8_t gCommandRepeat;         // the running command asks to run again
extern uint32_t gDebounceCommand;      // the code whose handler ran last
extern int32_t gDebounceUntil;         // the timing count until which a repeat of it is swallowed (kRepeatGuardCounts)
extern T_COMMANDHISTORY gWorldCommandHistory;
// Which state of the Ctrl bit lets the second view button open the history
// menu: with 1 (the default) the menu opens while Ctrl is up.
extern uint8_t gHistoryMenuSetting;
// The record of the current object as the dispatcher refreshed it before the
// command (unchanged while there is no current object).
extern uint8_t* gCommandObjectRecord;
