// The layout editor's mode state: the status block its in-world menus read,
// the snapshot of the configuration taken on entry, the element table of the
// view and the mode's entry points (layout_editor.cpp). The view and the
// commands include this header; the mode includes them.
//
// The in-world menus MENU_L_MAIN and MENU_L_STATUS get the status block as
// their data block (laid out as every editor's menu area,
// editors/common/editor_frame.h; the negative offsets are in front of it):
//
//    -9  uint8[8]  lit bits of the common commands 0x4D020000 + n (n < 64)
//    -1  uint8     the editor kind (64)
//     0  int16     what is selected: 0 nothing, 1 a window, 3 an icon, 5 an instrument
//     2  int16     window: its number; instrument: its 1-based slot
//     4  Ref32     instrument: the name of its kind
//     8  Ref32     icon: the name of its main button's command
//    12  int16 x4  x, y, width, height (text-like instruments: in character cells)
//    20  int16     instrument: its variable + 1
//    22  int32     instrument: its variable's value
//    26  uint8[4]  lit bits of the layout commands 0x4D00A000 + n (n < 32)
//    30  Ref32     the status as one line of text
#pragma once

#include <cstdint>

#include "editors/common/editor_frame.h"
#include "editors/layout/layout_codes.h"
#include "editors/layout/layout_records.h"

// ---- the status block ------------------------------------------------------------------------------
enum : int32_t {
    LAYSTAT_COMMON_LIGHTS = EDMENU_COMMON_LIGHTS,
    LAYSTAT_EDITOR_KIND = EDMENU_EDITOR_KIND,
    LAYSTAT_WHAT = 0,
    LAYSTAT_NUMBER = 2,
    LAYSTAT_KIND_NAME = 4,
    LAYSTAT_FUNCTION_NAME = 8,
    LAYSTAT_X = 12,
    LAYSTAT_Y = 14,
    LAYSTAT_WIDTH = 16,
    LAYSTAT_HEIGHT = 18,
    LAYSTAT_INDEX = 20,
    LAYSTAT_VALUE = 22,
    LAYSTAT_LIGHTS = 26,
    LAYSTAT_TEXT = 30,
    kLayoutStatusBefore = kEditorMenuBefore,
    kLayoutStatusAfter = 34,
};
enum : int16_t {
    LAYWHAT_NOTHING = 0,
    LAYWHAT_WINDOW = 1,
    LAYWHAT_ICON = 3,
    LAYWHAT_INSTRUMENT = 5,
};
extern uint8_t* const gLayoutStatus;
constexpr int32_t kFunctionNameSize = 80;

// ---- the element table --------------------------------------------------------------------------------
constexpr int32_t kLayoutElementSlots = 200;
constexpr int32_t kLayoutElementNameSize = 32;
enum : int16_t {
    LAYKIND_FREE = -1,
    LAYKIND_WINDOW = 128,
    LAYKIND_ICON = 129,
};
enum : uint16_t {
    LAYELEM_SELECTED = 0x1,
    LAYELEM_CURRENT = 0x2,
};
// An element on the screen: its rectangle (inclusive), its kind (an
// instrument kind, LAYKIND_WINDOW or LAYKIND_ICON), its index (icon: its
// position in the set; instrument: its variable), the window that holds it,
// the selection bits, its record in the configuration and its name.
struct T_LAYOUTELEMENT {
    int16_t left, top, right, bottom;
    int16_t kind;
    int16_t index;
    int16_t view;
    uint16_t flags;
    uint8_t* record;
    char name[kLayoutElementNameSize];
};
extern T_LAYOUTELEMENT gLayoutElements[kLayoutElementSlots];
extern int16_t gLayoutDragElement;  // -1: none

// Handle flags of a drag.
enum : uint8_t {
    LAYDRAG_MOVE = 0x01,
    LAYDRAG_LEFT = 0x02,
    LAYDRAG_RIGHT = 0x04,
    LAYDRAG_TOP = 0x08,
    LAYDRAG_BOTTOM = 0x10,
};
constexpr int32_t kLayoutHandleSize = 2;

// ---- mode state ---------------------------------------------------------------------------------------
extern uint8_t gLayoutMainMenuShown;
extern uint8_t gLayoutStatusMenuShown;
extern uint8_t gLayoutElementMask;  // bit 0 windows, bit 1 icons, bit 2 instruments
enum : uint8_t {
    LAYMASK_WINDOWS = 0x1,
    LAYMASK_ICONS = 0x2,
    LAYMASK_INSTRUMENTS = 0x4,
};
extern int32_t gLayoutExitCode;     // -1 stay, 0 end the program, else the next mode
extern uint32_t gCurrentLayoutCommand;
extern uint8_t gLayoutScriptMode;   // no pick lists or questions (tests, scripts)

// ---- interfaces ------------------------------------------------------------------------------------------
// 0 when the editor runs; the Beholder's mode code when it cannot start.
int32_t EnterLayoutEditor();
// -1 to stay, else the next mode code (0 ends the program).
int32_t LayoutEditorTick();
bool LayoutEditorWaits();
// The element list rebuilt and the layout drawn again (the view was sized).
void RedrawLayoutEditor();
// Commits, closes the editor's menus and puts back what entering changed.
void LeaveLayoutEditor();
// The command table's look-up and what the program can do of its rows (the
// commands that would find nothing to work on now are not: the menus grey them).
const T_COMMANDENTRY* FindLayoutCommand(uint32_t code);
const char* LayoutCommandName(uint32_t code);
bool LayoutCommandAvailable(uint32_t code);
void LayoutCmd_NotAvailable();
// The shell's menu check marks.
bool IsLayoutMainMenuShown();
bool IsLayoutStatusMenuShown();
bool AreLayoutWindowsShown();
bool AreLayoutIconsShown();
bool AreLayoutInstrumentsShown();
// The commands of the mode itself.
void CommitLayoutChanges();
void DiscardLayoutChanges();
// The snapshot a discard returns to becomes the configuration as it is now.
void RetakeLayoutSnapshot();
void LayoutCmd_SystemColours();
void LayoutCmd_ToggleMainMenu();
void LayoutCmd_ToggleStatusMenu();
void LayoutCmd_ToggleElements();
void LayoutCmd_SaveConfigurationAs();
void LayoutCmd_OpenWorld();
void LayoutCmd_NewWorld();
void LayoutCmd_SaveWorld();
void LayoutCmd_SaveWorldAs();
void LayoutCmd_CommitAndExit();
void LayoutCmd_RebuildAndRedraw();
// Sets or clears a command's lit bit and refreshes the in-world menus.
void LightLayoutCommand(uint32_t code, bool on);
