// The world editor's mode: entering and leaving it, and the tick that the
// shell's view step runs once per pass while the mode code is the world
// editor's (0x4D000002). A tick takes at most one command from the menus
// (the in-world menus, or a shell menu or tool-bar command left in
// gDialogueResult) or drains the input events through the command
// dispatcher (world_commands.h), then redraws the world view. The menu area
// and the state the mode keeps are world_mode_state.h.
#pragma once

#include <cstdint>

#include "editors/world/world_mode_state.h"

// ---- interfaces ---------------------------------------------------------------------------------
// 0 when the mode runs; 0x4D000001 (the Beholder instead) when the menu
// resource MENU_W_MAIN is missing or the work buffers cannot be had (the
// out-of-memory alert): nothing of the mode stays allocated.
int32_t EnterWorldEditor();
// Leaves the mode; returns gWorldEditorExitCode.
int32_t ExitWorldEditor();
// The last step of leaving: frees the work buffers and closes the menus and
// the script windows.
void CloseWorldEditorWindows();
// One tick: -1 to stay, else the next mode code (0 closes the program).
int32_t WorldEditorTick();
// Places the editor's click area (its icon) over the whole view again, as
// the view is now (after the window changed size).
void PlaceWorldEditorIcon();
// The last tick found nothing to do (no menu choice, no input, no world
// playing, no drag): the main loop may sleep until input.
bool WorldEditorWaits();

// The shell's view step calls these: mode entry and exit without a result.
void LeaveWorldEditorMode();
