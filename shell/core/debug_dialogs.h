// Framework dialogs of the script debugger.
//
// Debug KPL (template 209, class CEditWDbgKPLDlg on CDialogWithHelp) serves
// DEBUG_KPL. It reads the debug block at gDialogueData (offsets from there):
//   -2    int16   the listing row the user picked (written here)
//   +0    uint16  the object whose program is debugged; static 1481 shows its
//                 name (its name record), or "-1" when it has none
//   +2    Ref32   the current instruction's text (static 1401)
//   +8    int16   first visible row of the stack list (1646) x 4, read and written
//   +10   64 x Ref32   the stack texts; the list ends at the first null or empty text
//   +266  int16   first visible row of the variables list (1684) x 4, read and written
//   +268  256 x Ref32  the variable texts, ending like the stack's
//   +1292 char[]  the listing (1581): lines end in CR, LFs after it are skipped;
//                 the line holding byte 15 is the current one; NUL ends it
// Every command ends the run with its result in gDialogueResult (the
// debugger shows the dialog again at its next stop, at the place the user
// left it): "&Step" 0x58000001, "&Line" 0x58000003, "&<<" 0x58000005,
// "&>>" 0x58000006, "&Options" 0x5800000A, a listing row 0x5800000C, the
// variable at visible row k 0x55000000 + k, "Co&ntinue" 0x58000004,
// "&Go To" 0x58000007, "&Run" and the close box 0x58000002, "O&ff" 0x5800000B.
//
// Debug Options (234, CEditWKPLDbgDlg) serves DEBUG_OPTS: gDialogueData is a
// 32-bit copy of the debugger flags; OK writes its low byte: objects to debug
// All / Some / None as bits 0-1 = 2 / 1 / 0, Strin&gs bit 3, ASC&II bit 4,
// &Hexadecimal bit 5; bits 2, 6, 7 (and a group with no button chosen) stay.
//
// Variable Display (242, CEditWVarDispDlg) serves DEBUG_VARS: +0 Ref32 the
// declaration (static 1683), +4 int16 n, +6 n x Ref32 the value texts (list 1682).
#pragma once

#include <cstdint>

#include "engine/kpl/kpl_debugger.h"

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_DEBUG_KPL = 209;
constexpr int32_t IDD_DEBUG_OPTIONS = 234;
constexpr int32_t IDD_VARIABLE_DISPLAY = 242;
enum : int32_t {
    IDC_DBG_OBJECT = 1481,
    IDC_DBG_INSTRUCTION = 1401,
    IDC_DBG_LISTING = 1581,
    IDC_DBG_VARIABLES = 1684,
    IDC_DBG_VARIABLES_LABEL = 1685,
    IDC_DBG_STACK = 1646,
    IDC_DBG_STACK_LABEL = 1647,
    IDC_DBG_STEP = 1928,
    IDC_DBG_LINE = 1420,
    IDC_DBG_PREVIOUS = 1408,
    IDC_DBG_NEXT = 1556,
    IDC_DBG_OPTIONS = 1486,
    IDC_DBG_CONTINUE = 1063,
    IDC_DBG_GO_TO = 1321,
    IDC_DBG_RUN = 1575,
    IDC_DBG_OFF = 1482,
    IDC_DBGOPT_ALL = 1009,
    IDC_DBGOPT_SOME = 1630,
    IDC_DBGOPT_NONE = 1929,
    IDC_DBGOPT_POINTERS = 1518,
    IDC_DBGOPT_STRINGS = 1653,
    IDC_DBGOPT_NUMBERS = 1472,
    IDC_DBGOPT_ASCII = 1015,
    IDC_DBGOPT_DECIMAL = 1127,
    IDC_DBGOPT_HEX = 1324,
    IDC_VARDISP_NAME = 1683,
    IDC_VARDISP_VALUES = 1682,
};
// Offsets in the block gDialogueData points at: the debug block
// (engine/kpl/kpl_debugger.h) from its object field on.
enum : int32_t {
    DBGDLG_PICKED_ROW = KPLDBG_PERCENT - KPLDBG_OBJECT,
    DBGDLG_OBJECT = KPLDBG_OBJECT - KPLDBG_OBJECT,
    DBGDLG_INSTRUCTION = KPLDBG_INSTRUCTION - KPLDBG_OBJECT,
    DBGDLG_STACK_TOP = KPLDBG_STACK_SCROLL - KPLDBG_OBJECT,
    DBGDLG_STACK = KPLDBG_STACK - KPLDBG_OBJECT,
    DBGDLG_VAR_TOP = KPLDBG_VAR_SCROLL - KPLDBG_OBJECT,
    DBGDLG_VARIABLES = KPLDBG_VARIABLES - KPLDBG_OBJECT,
    DBGDLG_LISTING = KPLDBG_LISTING - KPLDBG_OBJECT,
};
extern const T_DLGTEMPLATE kDebugKplTemplate;
extern const T_DLGTEMPLATE kDebugOptionsTemplate;
extern const T_DLGTEMPLATE kVariableDisplayTemplate;

class DebugKplDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWDbgKPLDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

class DebugOptionsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWKPLDbgDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

class VariableDisplayDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWVarDispDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// Makes the three debugger dialogs available to the bridge (both hosts call it at start).
void RegisterDebugDialogs();
