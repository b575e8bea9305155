// "Animated Colors", one dialog on two templates: the shape editor's (dialog
// 372, class CEditSAnimColDlg, serving EDIT_S_ACL while Animated Colors runs)
// and the world editor's (dialog 369, class CEditWAnimColDlg, serving
// EDIT_W_ACL while the attribute editor edits an object's ANIMATED_COLOURS
// record one cell at a time). Each is a modeless window the engine polls. It
// shows the facet rows of the shape (the facet tree of
// editors/shape/facet_tree.h) beside the palette grid, and the cell shown and
// the number of cells (read-only fields). Selecting a facet or mesh-head row
// shows its colour in the current cell; picking a colour in the grid gives it
// to the selected row and writes it into the block at once (the world
// editor's window then answers 0x55000100, and the engine takes the cell over
// before it polls again).
//
// Data block (gDialogueData): +0 the current cell (from 1; shape: i16, world:
// byte); -4 i16 the number of cells. The colour of facet k in the current
// cell is at byte r + k + 1, where r is the i16 at -2 in the shape editor's
// block (the offset of the current row) and 0 in the world editor's.
//
// Results: the buttons that move between cells (shape: "&Prev" 0x54000002,
// "&Next" 0x54000003; world: "&Previous", "&Next", "&Before" 0x54000006,
// "&After" 0x54000007, "&First" 0x54000008, "&Last" 0x54000009) and the world
// editor's shape and current-colour transfers ("> Shape" 0x54000010,
// "< Shape" 0x54000011, "> Current" 0x54000012, "< Current" 0x54000013)
// leave the window up, and the next poll shows the cell the engine put into
// the block; OK 0x58000001 and "&Delete" 0x54000001 close it (the colours are
// in the block already; OK also sets gFacetEditorState to 0, and so does the
// shape editor's Cancel); Cancel, Escape and the close box 0x58000002; -1
// nothing yet. A shape whose facet grouping breaks the nesting rule is
// refused with 0x58000002.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_SHAPE_ANIM_COLOURS = 372,
    IDC_SACL_TREE = 2063,
    IDC_SACL_GRID = 2064,
    IDC_SACL_CELL = 2065,
    IDC_SACL_CELLS = 2066,
    IDC_SACL_DELETE = 2070,
    IDC_SACL_NEXT = 2071,
    IDC_SACL_PREVIOUS = 2072,
};
enum : int32_t {
    IDD_WORLD_ANIM_COLOURS = 369,
    IDC_WACL_TREE = 2031,
    IDC_WACL_GRID = 2032,
    IDC_WACL_OK = 2030,
    IDC_WACL_CANCEL = 2029,
    IDC_WACL_TO_SHAPE = 2024,
    IDC_WACL_FROM_SHAPE = 2025,
    IDC_WACL_TO_CURRENT = 2026,
    IDC_WACL_FROM_CURRENT = 2027,
    IDC_WACL_DELETE = 2028,
    IDC_WACL_PREVIOUS = 2035,
    IDC_WACL_NEXT = 2034,
    IDC_WACL_BEFORE = 2069,
    IDC_WACL_AFTER = 2036,
    IDC_WACL_FIRST = 2037,
    IDC_WACL_LAST = 2038,
    IDC_WACL_CELL = 2067,
    IDC_WACL_CELLS = 2068,
};
// The world editor's answer of a colour given to a row.
constexpr int32_t kWorldAnimColourChanged = 0x55000100;
extern const T_DLGTEMPLATE kShapeAnimColoursTemplate;
extern const T_DLGTEMPLATE kWorldAnimColoursTemplate;

// Destroy an open window (the program ends or the host goes).
void CloseShapeAnimColoursWindow();
void CloseWorldAnimColoursWindow();
void RegisterShapeAnimColoursDialog();
void RegisterWorldAnimColoursDialog();
