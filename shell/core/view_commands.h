// The view's command routing. A menu or tool-bar command reaches the view
// first: the view looks its id up in the menu map of the current mode and
// stores the row's engine command code in gDialogueResult, which the mode's
// next step takes as its command. The same maps answer the reverse question
// (which menu command carries an engine code) for the frame's buttons. A few
// commands the view handles itself: viewing commands that post function
// codes, the ten viewpoint commands and the system-palette switch.
//
// While an engine dialog window is open or dialogue input is suspended the
// view refuses every command, and no command counts as available.
#pragma once

#include <cstddef>
#include <cstdint>

// A row of a mode's menu map.
struct T_MENUCOMMANDMAP {
    uint32_t menuId;
    uint32_t code;
};

// The menu map of a mode (the viewing modes share one), null for a code
// without a map (0x4D000009 and anything that is no mode).
const T_MENUCOMMANDMAP* MenuMapOf(uint32_t modeCode, size_t* rows);

enum class T_VIEWROUTE : uint8_t {
    Refused,  // the shell is blocked: nobody handles the command, it is not available
    Handled,  // the view took it (or, when only asked, will take it)
    Passed,   // not the view's: the frame and the application have it next
};

// Routes a command id through the view: the current mode's map (first row
// that matches; when `execute`, its code goes to gDialogueResult), then the
// view's own commands (run when `execute`).
T_VIEWROUTE ViewOnCmdMsg(uint32_t id, bool execute);

// The state the view gives a command's menu item or button. Grey: a row of
// the current mode's menu map whose engine code would do nothing now (the
// dialogue it opens is neither the shell's nor the world's, a step has
// nowhere to go, there is no device to reset; in an editor a command its
// editor says cannot act now, ...CommandAvailable), a key-bound command
// (Reset World, Zoom In and Out, the step sizes) whose key the world leaves
// unbound, and a command of another mode's menu map. The mode items are
// checked for the current mode and grey for parts of the world that may not
// be edited.
struct T_COMMANDUI {
    bool claimed = false;  // the view decides this item's state
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};
T_COMMANDUI ViewCommandUI(uint32_t id);

// Whether an engine command code would act in the current mode: the
// dialogue it opens is the shell's or the world's, a step has somewhere to
// go, and in an editor the editor says it can act now
// (WorldCommandAvailable and the others).
bool EngineCommandAvailable(uint32_t code);

// 1 when the world's key table binds anything to the key with PC set-1
// scan code `scanCode` in the plain, Shift (shift) or Ctrl (control) bank.
int32_t IsKeyBound(uint8_t scanCode, bool shift, bool control);

// Set-1 scan codes of the keys the view's commands test.
enum : uint8_t {
    SCAN_1 = 0x02,  // '1' to '9' are 0x02 to 0x0A
    SCAN_0 = 0x0B,
    SCAN_T = 0x14,
    SCAN_S = 0x1F,
    SCAN_COMMA = 0x33,
    SCAN_PERIOD = 0x34,
    SCAN_F12 = 0x58,
};

// The system-palette switch of command 33000 (on: the view draws with the
// system's colours).
extern int32_t gUseSystemPalette;
