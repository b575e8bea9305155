// "Animated Colors" of the shape editor (dialog 372, class CEditSAnimColDlg),
// serving EDIT_S_ACL: a modeless window the engine polls while Animated
// Colors runs. It shows the facet rows of the shape under edit (the facet
// tree of editors/shape/facet_tree.h) beside the palette grid, and the cell
// shown and the number of cells (read-only fields 2065 and 2066). Selecting a
// facet or mesh-head row shows its colour in the current row of the block;
// picking a colour in the grid gives it to the selected row and writes it
// into the block at once.
//
// Data block (gDialogueData): +0 i16 the current cell (from 1); -2 i16 the
// offset r of the current row; -4 i16 the number of cells; the colour of
// facet k in the current row at byte r + k + 1.
//
// Results: "&Prev" (2072) 0x54000002 and "&Next" (2071) 0x54000003 leave the
// window up and the next poll shows the row the engine moved to; OK (1)
// 0x58000001 and "&Delete" (2070) 0x54000001 close it (the colours are in
// the block already); Cancel, Escape and the close box 0x58000002. OK and
// Cancel also set gFacetEditorState to 0. A shape whose facet grouping
// breaks the nesting rule is refused with 0x58000002.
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
extern const T_DLGTEMPLATE kShapeAnimColoursTemplate;

// Destroys an open window (the program ends or the host goes).
void CloseShapeAnimColoursWindow();
void RegisterShapeAnimColoursDialog();
