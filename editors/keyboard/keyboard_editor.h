// The keyboard editor's mode (0x4D000005, editor kind 0x50): entering (the
// snapshots of both chunks, the first page), the
// tick (the in-world and Qt menus' commands and the picks of the keyboard
// picture), leaving (which commits), and the dispatcher with its table.
#pragma once

#include <cstdint>

#include "engine/core/events.h"

// 0, or the mode to go to instead (the viewer, without a configuration).
int32_t EnterKeyboardEditor();
void LeaveKeyboardEditor();
// One pass: the mode to leave for, or MODE_STAY.
int32_t KeyboardEditorTick();
bool KeyboardEditorWaits();
void RedrawKeyboardEditor();

// Runs one command: a row of the table, or (a code below 0xFFFF) a key pick.
void DispatchKeysCommand(uint32_t code);
const T_COMMANDENTRY* FindKeysCommand(uint32_t code);
const char* KeysCommandName(uint32_t code);
// Whether the menus offer the code in this editor (greyed when not).
bool KeysCommandAvailable(uint32_t code);
// The page command of table n (0..7), and the table of a page command (-1 for none).
uint32_t KeysPageCommand(int32_t table);
int32_t KeysPageTable(uint32_t code);
