// The keyboard and layout editors' small framework dialogs, on
// CPersistentDialog, modal, each serving one engine dialogue on the data block
// gDialogueData points at:
//   Edit Key (template 388, class CEditKeyDialog) serves EDIT_K_TABLE: one
//     key's bindings (T_KEYEDITBLOCK, engine/media_editor_services.h); its
//     buttons answer the code the keyboard editor acts on (pick a binding,
//     edit a user function, delete the key), then it is shown again.
//   Marker Set (template 389, class CMarkerSetDialog) serves EDIT_MARKFUNC:
//     the marker and value of a marker-setting code (T_MARKERPICK); OK
//     replaces the code's bits 0..13.
//   KPL Program (template 391, class CUserKPLDialog) serves EDIT_USERKPL: the
//     text of one user function (the edit block of
//     editors/layout/layout_user_functions.h), with the last compilation's
//     error and its line and column under it in dark red and the caret at
//     the error.
// OK answers 0x58000001 and Cancel 0x58000002; every button that ends a
// dialog with its own answer forgets the requested position first.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t IDD_EDIT_KEY = 388;
enum : int32_t {
    IDC_KEY_NAME = 2130,
    IDC_KEY_CODE = 2131,
    IDC_KEY_PLAIN_NAME = 2132,
    IDC_KEY_SHIFT_NAME = 2133,
    IDC_KEY_CTRL_NAME = 2134,
    IDC_KEY_PLAIN_SELECT = 2135,
    IDC_KEY_SHIFT_SELECT = 2136,
    IDC_KEY_CTRL_SELECT = 2137,
    IDC_KEY_PLAIN_KPL = 2138,
    IDC_KEY_SHIFT_KPL = 2473,
    IDC_KEY_CTRL_KPL = 2140,
    IDC_KEY_DELETE = 2148,
};
// The Edit Key buttons' answers.
enum : uint32_t {
    KEYEDIT_PICK_PLAIN = 0x54000004,  // + 1 Shift, + 2 Ctrl, + 3 Alt
    KEYEDIT_USERKPL_PLAIN = 0x4D00D00B,  // + 1 Shift, + 2 Ctrl, + 3 Alt
    KEYEDIT_DELETE = 0x54000001,
};

constexpr int32_t IDD_MARKER_SET = 389;
enum : int32_t {
    IDC_MARKER_RESET = 2141,
    IDC_MARKER_NUMBER = 2142,
    IDC_MARKER_SET = 2143,
    IDC_MARKER_VALUE = 2243,
};
constexpr int32_t kMarkerRadioSet = 0;    // "&Set (-1)"
constexpr int32_t kMarkerRadioReset = 1;  // "&Reset (0)"
constexpr int32_t kMarkerMax = 63;
constexpr int32_t kMarkerValueMin = -128;
constexpr int32_t kMarkerValueMax = 127;

constexpr int32_t IDD_USER_KPL = 391;
enum : int32_t {
    IDC_USERKPL_DELETE = 2152,
    IDC_USERKPL_ERROR = 2153,
    IDC_USERKPL_TEXT = 2154,
};
constexpr int32_t kUserKplErrorColour = 0x800000;  // dark red, 0xRRGGBB

// The code the marker dialog makes of `code` for marker and value.
uint32_t MarkerSettingCode(uint32_t code, int32_t marker, int32_t value);
// The text shown under the program for compile error n ("" for 0 and for a
// number outside the table).
std::string UserKplErrorText(int32_t n);
// The program text of an edit block as the text edit shows it (CR LF and CR
// line ends become LF) and the caret's place in it for a caret at byte
// `caret` of the block's text.
std::string UserKplShownText(const char* text, int32_t caret, int32_t* shownCaret);

// The line and column (both from 1) of place `caret` of a shown text.
void UserKplLineAndColumn(const std::string& shown, int32_t caret, int32_t* line, int32_t* column);

// Makes the three dialogs available to the bridge.
void RegisterKeyMarkerDialogs();
