// The layout editor's element dialogs (editors/layout/layout_elements.h):
// each edits the editor's edit block (gDialogueData) in place; the editor
// converts and stores it afterwards.
//   "Icon" (399, CEditCIconDialog, EDIT_C_ICON): the icon's rectangle; its
//     main-button function shown, "&Select" picks another (0x4D00A00D),
//     "K&PL" edits the user function (0x4D00A002; only for a user-function
//     code).
//   "Window" (400, CEditCConsDialog, EDIT_C_CONS): X, Y, width, height, their
//     Relative boxes, full screen, outline, start viewpoint, the three scales
//     and auto scale (which disables the X and Y scales).
//   "Textured Window" (401, CEditCTconDialog, EDIT_C_TCON): the image (its
//     "&Select" answers 0x4D00A014), start viewpoint, scales, auto scale.
//   "Image Instrument" (402, CEditCSprDialog, EDIT_C_SPR), "User Instrument"
//     (403, CEditCUsrDialog, EDIT_C_USR), "Text Instrument" (404,
//     CEditCTexDialog, EDIT_C_TEX), "Number Instrument" (405,
//     CEditCNumDialog, EDIT_C_NUM) and "Bar" (406, CEditCBarDialog,
//     EDIT_C_BAR): the instrument's index, place and the fields of its kind;
//     the last three with a colour grid for the foreground and the
//     background colour.
// All are persistent dialogs: OK answers 0x58000001 and forgets the
// remembered position, Cancel answers 0x58000002.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialog_framework.h"

enum : int32_t {
    IDD_LAYOUT_ICON = 399,
    IDD_LAYOUT_WINDOW = 400,
    IDD_LAYOUT_TEXTURE_WINDOW = 401,
    IDD_LAYOUT_IMAGE_INSTRUMENT = 402,
    IDD_LAYOUT_USER_INSTRUMENT = 403,
    IDD_LAYOUT_TEXT_INSTRUMENT = 404,
    IDD_LAYOUT_NUMBER_INSTRUMENT = 405,
    IDD_LAYOUT_BAR_INSTRUMENT = 406,
};
enum : int32_t {
    IDC_LICON_Y = 2173,
    IDC_LICON_WIDTH = 2174,
    IDC_LICON_HEIGHT = 2175,
    IDC_LICON_FUNCTION = 2176,
    IDC_LICON_X = 2177,
    IDC_LICON_SELECT = 2178,
    IDC_LICON_KPL = 2179,
    IDC_LWIN_Y = 2180,
    IDC_LWIN_HEIGHT = 2182,
    IDC_LWIN_X_RELATIVE = 2183,
    IDC_LWIN_Y_RELATIVE = 2184,
    IDC_LWIN_WIDTH_RELATIVE = 2185,
    IDC_LWIN_HEIGHT_RELATIVE = 2186,
    IDC_LWIN_FULL_SCREEN = 2187,
    IDC_LWIN_OUTLINE = 2188,
    IDC_LWIN_START_VIEWPOINT = 2189,
    IDC_LWIN_X_SCALE = 2190,
    IDC_LWIN_Y_SCALE = 2191,
    IDC_LWIN_Z_SCALE = 2192,
    IDC_LWIN_AUTO_SCALE = 2193,
    IDC_LWIN_X = 2194,
    IDC_LWIN_WIDTH = 2195,
    IDC_LWIN_SELECT_IMAGE = 2196,
    IDC_LWIN_IMAGE = 2197,
    IDC_LWIN_X_SCALE_LABEL = 2203,
    IDC_LWIN_Y_SCALE_LABEL = 2204,
    IDC_LINSTR_VALUE = 2139,
    IDC_LINSTR_Y = 2199,
    IDC_LINSTR_WIDTH = 2201,
    IDC_LINSTR_NUMBER = 2205,
    IDC_LINSTR_X = 2206,
    IDC_LINSTR_SELECT_IMAGE = 2207,
    IDC_LINSTR_FOREGROUND = 2208,
    IDC_LINSTR_BACKGROUND = 2209,
    IDC_LINSTR_INDEX = 2210,
    IDC_LINSTR_TYPE = 2211,
    IDC_LINSTR_HEIGHT = 2213,
    IDC_LINSTR_VALUE1 = 2214,
    IDC_LINSTR_VALUE2 = 2215,
    IDC_LINSTR_GRID = 2216,
    IDC_LINSTR_FONT = 2218,
    IDC_LINSTR_FG = 2219,
    IDC_LINSTR_BG = 2220,
    IDC_LINSTR_IMAGE = 2244,
};
// The colour grid's mode in the instrument dialogs.
constexpr uint32_t kInstrumentGridMode = 258;

void RegisterLayoutElementDialogs();
