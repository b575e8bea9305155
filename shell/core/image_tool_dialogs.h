// The image editor's pen and spray dialogs, its colour pickers, and the
// Import/Export Textures dialog.
//
//   Line Width (EDIT_P_BRUSH, template 288, CEditPBrushDlg): the block
//     {int16 width}; a trackbar 1..10 and the value beside it.
//   Spray Can Settings (EDIT_P_SPRAYCAN, template 289, CEditPSprayCanDlg):
//     the block {int16 radius, int16 flow}; a trackbar and an edit for each,
//     radius 1..25 and flow 1..100 (a typed value is clamped to its range).
//     Both write a moved trackbar into the block at once; OK answers
//     0x58000001, Cancel 0x58000002.
//   Left Color (EDIT_P_FGCOL, template 382, CEditPLeftColDlg) and Right Color
//     (EDIT_P_BGCOL, template 383, CEditPRightDlg): a small window with the
//     palette grid over the colour byte at gDialogueData; it closes as soon
//     as another colour is clicked (written to the byte, 0x58000001). Close
//     and Escape leave the colour and answer 0x58000002. Asked while another
//     engine dialog window is open, a picker returns at once.
//   Import/Export Textures (the main frame's command, template 254,
//     CImportExportTextures): the world's named images in a sorted list of
//     several choices; Import, Export, Delete, Rename and Remap run the image
//     editor's own operations while the dialog holds the editor's state.
#pragma once

#include <cstdint>

enum : int32_t {
    IDD_IMPORT_EXPORT_TEXTURES = 254,
    IDD_IMAGE_LINE_WIDTH = 288,
    IDD_IMAGE_SPRAY_CAN = 289,
    IDD_IMAGE_LEFT_COLOUR = 382,
    IDD_IMAGE_RIGHT_COLOUR = 383,
};
enum : int32_t {
    IDC_TEXTURES_EXPORT = 1296,
    IDC_TEXTURES_IMPORT = 1344,
    IDC_TEXTURES_LIST = 1433,
    IDC_TEXTURES_REMAP = 1546,
    IDC_TEXTURES_RENAME = 1547,
    IDC_TEXTURES_DELETE = 1913,
    IDC_LINE_WIDTH_TRACK = 1775,
    IDC_SPRAY_RADIUS_TRACK = 1776,
    IDC_SPRAY_FLOW_TRACK = 1777,
    IDC_SPRAY_RADIUS_EDIT = 1784,
    IDC_SPRAY_FLOW_EDIT = 1785,
    IDC_LINE_WIDTH_TEXT = 1832,
    IDC_LEFT_COLOUR_GRID = 2110,
    IDC_RIGHT_COLOUR_GRID = 2111,
};
constexpr int32_t kLineWidthMin = 1, kLineWidthMax = 10;
constexpr int32_t kSprayRadiusMin = 1, kSprayRadiusMax = 25;
constexpr int32_t kSprayFlowMin = 1, kSprayFlowMax = 100;
// The grid's mode while a colour picker shows it.
constexpr uint32_t kColourPickerGridMode = 513;
// The name the list leaves out.
constexpr const char* kUnlistedImageName = " None ";

// Makes the dialogs available to the bridge (both hosts call it at start).
void RegisterImageToolDialogs();
// The Import/Export Textures dialog, modal.
void RunImportExportTexturesDialog();
// Whether it is open.
bool ImportExportTexturesOpen();
// Destroys a colour picker's window left open (the program ends).
void CloseImageColourPickers();
