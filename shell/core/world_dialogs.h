// Framework dialogs of the world editor: the grid settings of the world view
// and the bare one-line edit box other dialogs open over a list row.
//
// Grid Settings (template 219, class CEditWGridDlg on CDialogWithHelp) serves
// EDIT_W_GRID; its data block (editors/world/world_view.h, GRIDBLOCK_...):
//   +0  int32  "&Spacing" edit 1643, 0 to 2,000,000,000
//   +4  int32  "Si&ze" edit 1624, 1 to 200
//   +8  int16  radios "&PreDraw" 1510 (value 1) and "Po&stDraw" 1509 (value 2);
//              another value checks neither and is kept unless one is chosen
//   +10 uint8  "&Display Grid" check 1140: bit 0x08; the other bits kept
// OK checks the numbers in that order: text that is no integer, or one out of
// its range, shows the framework's message, puts the focus on that edit and
// keeps the dialog open with nothing written; otherwise the block is written
// and the dialog ends with OK. The launcher (EDIT_W_GRID, the bridge's modal
// kind that presets Cancel) turns OK into 0x58000001.
//
// Edit box (template 298, class CEditBoxDlg on CDialogWithHelp, no caption,
// 38 x 14 dialog units, one edit 1823 filling it): the caller sets the text,
// the position and the size, runs it and reads the text after OK (Enter).
// On opening, after the saved placement: unless both position values are
// 0x8000 the window moves there (its size kept); unless both size values are
// 0x8000 the window takes that size and the edit that size less 7 each way.
// The edit takes at most 50 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/core/dialogue_bridge.h"

// ---- grid settings ---------------------------------------------------------------------------------
constexpr int32_t IDD_GRID_SETTINGS = 219;
enum : int32_t {
    IDC_GRID_SPACING = 1643,
    IDC_GRID_SIZE = 1624,
    IDC_GRID_PREDRAW = 1510,
    IDC_GRID_POSTDRAW = 1509,
    IDC_GRID_DISPLAY = 1140,
};
extern const T_DLGTEMPLATE kGridSettingsTemplate;

class GridSettingsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWGridDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // Fills the controls from the data block in gDialogueData.
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// ---- the edit box -----------------------------------------------------------------------------------
constexpr int32_t IDD_EDIT_BOX = 298;
constexpr int32_t IDC_EDIT_BOX_TEXT = 1823;
constexpr int32_t kEditBoxTextMax = 50;
// The edit is this much smaller than a window of a requested size, each way.
constexpr int32_t kEditBoxInset = 7;
extern const T_DLGTEMPLATE kEditBoxTemplate;

class EditBoxDialog : public DialogModel {
public:
    std::string text;
    int32_t left = kPositionUnset, top = kPositionUnset;
    int32_t width = kPositionUnset, height = kPositionUnset;

    const char* ClassName() const override { return "CEditBoxDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// ---- numbers -------------------------------------------------------------------------------------------
// The framework's check of an integer field: true with the value when the
// text (spaces around it allowed) is a decimal integer from min to max;
// otherwise the message says why ("Please enter an integer." or the range).
bool ParseIntegerField(const std::string& text, int32_t min, int32_t max, int32_t* value, std::string* message);

// Makes the world editor's framework dialogs available to the bridge (both hosts call it at start).
void RegisterWorldEditorDialogs();
