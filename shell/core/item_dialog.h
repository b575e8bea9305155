// The resource editor's item dialog (EDIT_E_ITEM, class CEditEItemDialog,
// template 422): one item of a dialogue, menu or toolbox in a sheet of pages.
// The header shows the item's title (slot 9 a text) or image number (slot 9
// an integer) and the kind of slot 9; the sheet shows the page of the item's
// type ("Value") and the pages "Appearance", "Control" and "Flags"; below it
// "&Standardize", "Cancel" and "OK".
//
// The dialog works on the item edit block at gDialogueData
// (engine/dialogue/item_edit_block.h) in place: a page loads its fields from
// the block when it is shown and saves them when the user leaves it (a field
// that does not read keeps the page shown, with its message) and when the
// dialog ends through its OK path. Results (gDialogueResult): OK 0x58000001,
// Cancel 0x58000002 (nothing saved since the last page switch), a slot's
// kind button 0x54000000 + the slot, "&Standardize" 0x54000100, the
// foreground and background "Select" 0x54000101 and 0x54000102; every result
// but Cancel saves the shown page first (a page that does not read saves
// nothing). The page shown last is left in the block's page tag, so the next
// run opens on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/dialog_framework.h"

constexpr int32_t IDD_ITEM_DIALOG = 422;
enum : int32_t {
    IDC_ITEM_KIND9 = 2300,
    IDC_ITEM_TITLE = 2472,
    IDC_ITEM_STANDARDIZE = 2299,
    IDC_ITEM_SHEET = 2245,
    IDC_ITEM_IMAGE = 2573,
    IDC_ITEM_IMAGE_LABEL = 2574,
};
// Appearance page.
enum : int32_t {
    IDC_APP_FG_SWATCH = 2302,  // "Transparent" over the foreground swatch
    IDC_APP_FG_KIND = 2303,
    IDC_APP_FG_SELECT = 2458,
    IDC_APP_FG_PALETTE = 2304,
    IDC_APP_BG_SWATCH = 2305,
    IDC_APP_BG_KIND = 2306,
    IDC_APP_BG_SELECT = 2459,
    IDC_APP_BG_PALETTE = 2307,
    IDC_APP_FONT = 2321,
    IDC_APP_FONT_KIND = 2308,
    IDC_APP_X = 2309,
    IDC_APP_Y = 2310,
    IDC_APP_WIDTH = 2311,
    IDC_APP_HEIGHT = 2312,
    IDC_APP_X_KIND = 2322,
    IDC_APP_Y_KIND = 2323,
    IDC_APP_WIDTH_KIND = 2324,
    IDC_APP_HEIGHT_KIND = 2325,
    IDC_APP_LEFT = 2317,
    IDC_APP_RIGHT = 2318,
    IDC_APP_TOP = 2319,
    IDC_APP_BOTTOM = 2320,
    IDC_APP_X_RELATIVE = 2313,
    IDC_APP_Y_RELATIVE = 2314,
    IDC_APP_WIDTH_RELATIVE = 2315,
    IDC_APP_HEIGHT_RELATIVE = 2316,
    // The swatches' colour cells, under the "Transparent" statics.
    IDC_APP_FG_CELL = 0x10000 + IDC_APP_FG_SWATCH,
    IDC_APP_BG_CELL = 0x10000 + IDC_APP_BG_SWATCH,
    // The etched frame that links the four text-alignment boxes, drawn under them.
    IDC_APP_ALIGN_FRAME = 0x20000,
};
// Control page.
enum : int32_t {
    IDC_CTL_HEX_LABEL = 2463,
    IDC_CTL_RETURN = 2464,
    IDC_CTL_RETURN_KIND = 2465,
    IDC_CTL_NEXT_TAB = 2466,
    IDC_CTL_PREV_TAB = 2460,
    IDC_CTL_FOCUS_KEY = 2461,
    IDC_CTL_REDRAW = 2462,
    IDC_CTL_SELF = 2467,
    IDC_CTL_PARENT = 2468,
    IDC_CTL_ALL = 2540,
};
// Flags page.
enum : int32_t {
    IDC_FLAGS_NONE = 2348,
    IDC_FLAGS_RELIEF = 2349,
    IDC_FLAGS_BUTTON = 2351,
    IDC_FLAGS_EDITABLE = 2352,
    IDC_FLAGS_INDENTED = 2354,
    // Where the outline styles' previews are drawn, beside their radio buttons.
    IDC_FLAGS_NONE_PREVIEW = 2480,
    IDC_FLAGS_RELIEF_PREVIEW = 2350,
    IDC_FLAGS_BUTTON_PREVIEW = 2353,
    IDC_FLAGS_EDITABLE_PREVIEW = 2481,
    IDC_FLAGS_KIND = 2347,
    IDC_FLAGS_ENABLED = 2355,
    IDC_FLAGS_VISIBLE = 2356,
    IDC_FLAGS_SELECTABLE = 2357,
    IDC_FLAGS_DOUBLE_CLICK = 2365,
    IDC_FLAGS_TEXT_LEFT = 2375,
    IDC_FLAGS_TEXT_TOP = 2373,
};
// Root pages.
enum : int32_t {
    IDC_ROOT_RESIDENT = 2378,
    IDC_ROOT_SAVE_BACKGROUND = 2379,
    IDC_ROOT_RESAVE = 2380,
    IDC_ROOT_REDRAW = 2381,
    IDC_ROOT_TO_TOP = 2382,
    IDC_ROOT_EXCLUSIVE = 2384,
    IDC_ROOT_KIND = 2471,
};
// Editable number page.
enum : int32_t {
    IDC_NUM_VALUE = 2563,
    IDC_NUM_VALUE_KIND = 2564,
    IDC_NUM_MIN = 2565,
    IDC_NUM_MIN_KIND = 2566,
    IDC_NUM_MAX = 2567,
    IDC_NUM_MAX_KIND = 2568,
    IDC_NUM_INTEGER = 2569,
    IDC_NUM_FIXED = 2446,
    IDC_NUM_FLOAT = 2447,
    IDC_NUM_HEX = 2448,
    IDC_NUM_ANGLE = 2449,
    IDC_NUM_PLACES = 2450,
    IDC_NUM_OPTIONS_KIND = 2451,
};

// The window caption for an item type ("Edit <Type n>" past the table).
std::string ItemDialogCaption(int32_t type);
// The caption of a kind button for a slot's flags word.
const char* SlotKindName(uint16_t flags);
// The template of the item dialog for an item of `type`: the type's page
// (when it has one) first, then Appearance, Control and Flags.
T_DLGTEMPLATE ItemDialogTemplate(int32_t type);
// The type page's template number for an item type, 0 for none.
int32_t ItemTypePage(int32_t type);


// ---- the value definition dialog ------------------------------------------------------------
// EDIT_E_TDV (class CEditETdvDialog, template 409) edits one slot's
// definition in the block at gDialogueData (T_TDVEDITBLOCK): its value type
// ("&String" 3, "&Integer" 1, "F&loating Point" 2, "Fi&xed Point (8)" 23),
// "&Unsigned" (flags bit 5), "&Read Only" (bit 15), and its value on the page
// of the slot's kind: "Null", "Value" (a number in the slot's type, or the
// text), "Buffer" and "BufPtr" (offset, shift and width of the data block's
// field). The kind is never changed. Another type puts the value page of that
// type in place, with the value 0 and an empty text, the dialog staying
// open. OK saves the shown page and the type and answers 0x58000001; Cancel
// 0x58000002 with nothing saved.
constexpr int32_t IDD_TDV_DIALOG = 409;
enum : int32_t {
    IDC_TDV_UNSIGNED = 2229,
    IDC_TDV_READ_ONLY = 2228,
    IDC_TDV_STRING = 2230,
    IDC_TDV_INTEGER = 2231,
    IDC_TDV_FLOAT = 2232,
    IDC_TDV_FIXED = 2233,
    IDC_TDV_SHEET = 2227,
    IDC_TDV_VALUE = 2474,
    IDC_TDV_TEXT = 2509,
    IDC_TDV_OFFSET = 2236,
    IDC_TDV_SHIFT = 2508,
    IDC_TDV_WIDTH_1 = 2600,  // the width radio buttons "1" .. "32"
    // The BufPtr page's controls: the Buffer page's ids + this.
    kTdvBufPtrIds = 0x10000,
};
enum : int32_t { TDVPAGE_NULL, TDVPAGE_VALUE, TDVPAGE_BUFFER, TDVPAGE_BUFPTR };

// ---- the item colour dialog -----------------------------------------------------------------
// EDIT_E_COLOUR (class CEditEColourDialog, template 414) chooses the colour
// number at +2 of the block at gDialogueData (T_COLOUREDITBLOCK): an
// interface colour on the pages "Foreground", "Background" and "Outline"
// (with its own pages "Normal", "Button" and "Editable"), or a palette colour
// on "Custom". It opens on the pages the block's byte 1 names (low four bits,
// high four bits for the outline pages). OK saves the shown page and answers
// 0x58000001; Cancel leaves the block and the preset answer.
constexpr int32_t IDD_COLOUR_DIALOG = 414;
enum : int32_t {
    IDC_COL_SHEET = 2245,
    IDC_COL_OUTLINE_SHEET = 2276,
    IDC_COL_GRID = 2275,
    IDC_COL_FG_FIRST = 2246,  // the Foreground radio buttons 2246 .. 2251, 2518
    IDC_COL_BG_FIRST = 2252,  // the Background radio buttons 2252 .. 2259
    IDC_COL_NORMAL_FIRST = 2277,
    IDC_COL_BUTTON_FIRST = 2289,
    IDC_COL_EDITABLE_FIRST = 2295,
};
// The interface colours a page offers, in the order of its radio buttons.
struct T_COLOURPAGE {
    std::vector<int32_t> colours;
    std::vector<int32_t> radios;
};
const T_COLOURPAGE& ForegroundColours();
const T_COLOURPAGE& BackgroundColours();

// Makes the item dialog, the value definition dialog and the item colour
// dialog available to the bridge.
void RegisterItemDialogs();
void RegisterTdvDialog();
void RegisterItemColourDialog();
