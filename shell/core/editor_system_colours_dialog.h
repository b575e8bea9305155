// The other editors' system colours dialogs, on the rows of the world
// editor's (system_colours_dialog.h):
//   "System Colors" (dialog 385, class CEditSSysColsDlg) for the shape
//     editor's EDIT_S_SYSCOL: fourteen guide colours, each chosen by its
//     radio button and picked in the palette grid. The block is the same
//     {i16, settings copy}; OK writes the fourteen colours and answers
//     0x58000001; Cancel also answers 0x58000001 but writes nothing, so
//     that the caller copies back the colours as they were.
//   "System Colors" (dialog 390, class CEditMSysColsDlg), to which
//     EDIT_SYSCOLS hands over in the layout, keys, image, resource and sound
//     editors: the editor's one background colour. A colour picked is
//     written into its byte of the block at once; OK answers 0x58000001,
//     Cancel 0x58000002 (the caller keeps the byte only on OK). Another
//     editor kind shows the grid and writes nothing.
// Both run to completion inside their launcher and return at once while
// another engine dialog window is open.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/core/system_colours_dialog.h"

constexpr int32_t IDD_SHAPE_SYSTEM_COLOURS = 385;
enum : int32_t {
    IDC_SSYSCOL_GRID = 2114,
    IDC_SSYSCOL_BACKGROUND = 2115,
    IDC_SSYSCOL_RELATIVE_POINTS = 2116,
    IDC_SSYSCOL_GEOMETRIC_POINTS = 2118,
    IDC_SSYSCOL_SELECTED_POINTS = 2119,
    IDC_SSYSCOL_SELECTED_FACETS = 2120,
    IDC_SSYSCOL_POINT_NUMBERS = 2121,
    IDC_SSYSCOL_FACET_NUMBERS = 2122,
    IDC_SSYSCOL_CUBE_POINTS = 2123,
    IDC_SSYSCOL_X_AXIS = 2124,
    IDC_SSYSCOL_Y_AXIS = 2125,
    IDC_SSYSCOL_Z_AXIS = 2126,
    IDC_SSYSCOL_AXIS_LABELS = 2127,
    IDC_SSYSCOL_NEXT_COLOUR = 2128,
    IDC_SSYSCOL_BOUNDING_CUBE = 2129,
};
constexpr int32_t IDD_EDITOR_SYSTEM_COLOURS = 390;
enum : int32_t {
    IDC_MSYSCOL_GRID = 2149,
    IDC_MSYSCOL_BACKGROUND = 2150,
};
// The settings bytes of the shape editor's colours that have no name of
// their own in the settings record.
enum : int32_t {
    SETTINGS_GEOMETRIC_POINT_COLOUR = 1,
    SETTINGS_FACET_NUMBER_COLOUR = 23,
};
// The grids' modes: the shape editor's dither drawing; the other editors'
// dither drawing with the picture rebuilt.
constexpr uint32_t kShapeSysColsGridMode = 2;
constexpr uint32_t kEditorSysColsGridMode = 514;

// The shape editor's fourteen colours in the dialog's order (background first).
extern const std::vector<T_SYSCOLROW> kShapeSystemColourRows;
extern const T_DLGTEMPLATE kShapeSystemColoursTemplate;
extern const T_DLGTEMPLATE kEditorSystemColoursTemplate;

// The settings byte of editor kind `kind`'s background colour; -1 for a kind
// without one.
int32_t EditorBackgroundSettingsByte(int32_t kind);

void RegisterEditorSystemColoursDialogs();
