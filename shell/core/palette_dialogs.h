// The palette editor's framework dialogs, which the world editor's palette
// dialogue loop polls while the user edits the world's palettes:
//
//   "Palette" (dialog 185, class CEditPalDlg) serves EDIT_PALETTE: the RGB
//   entries of the current palette in a grid, the dither patterns
//   ("stipples", the colour-information table) in a second grid, three
//   colour components in the RGB, CMY or HSV model as edits and trackbars,
//   and the buttons of the palette commands. It changes entries and dither
//   colours itself (each change one undo step) and hands everything else to
//   the engine as a result code with fields of the data block.
//
//   "Quick Palette Edit" (dialog 290, class CEditCQuickDlg) serves
//   EDIT_PALFAST: one grid and the red, green and blue of the picked colour.
//
// Data block (gDialogueData, offsets PALBLOCK_* of
// editors/world/palette_dialogue_block.h): the palette editor needs
// PALBLOCK_INFO_SECOND + 1 bytes, the quick palette PALBLOCK_COLOUR + 1.
// The palette editor writes, at every poll: the red, green and blue of the
// palette selection's first colour (0, 2, 4), the palette selection (16
// first, 6 last), the stipple selection (17 first, 8 last) and the four
// dither colours of the stipple selection's first colour (9 .. 12, 0 for a
// transparent position); it reads the colour model (7), the current palette
// (13, from 1, 0 none) and the number of palettes (14).
//
// Results (gDialogueResult): the PALCMD_* codes of the buttons, OK
// 0x58000001, Cancel 0x58000002, DLGRESULT_VIEW_CLICK when a pointer button
// is down in the 3D view; -1 nothing.
#pragma once

#include <array>
#include <cstdint>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_PALETTE_EDITOR = 185;
enum : int32_t {
    IDC_PAL_TRACK1 = 1194,  // first, second and third colour component
    IDC_PAL_TRACK2 = 1193,
    IDC_PAL_TRACK3 = 1192,
    IDC_PAL_EDIT1 = 1189,
    IDC_PAL_EDIT2 = 1179,
    IDC_PAL_EDIT3 = 1173,
    IDC_PAL_LABEL1 = 2169,
    IDC_PAL_LABEL2 = 2170,
    IDC_PAL_LABEL3 = 2171,
    IDC_PAL_CELL0 = 1196,  // the stipple cells of dither positions 0 .. 3
    IDC_PAL_CELL1 = 1197,
    IDC_PAL_CELL2 = 1198,
    IDC_PAL_CELL3 = 1199,
    IDC_PAL_STIPPLE_PREVIEW = 1200,
    IDC_PAL_COLOUR_PREVIEW = 1182,
    IDC_PAL_STIPPLES = 1201,  // grid of dither patterns
    IDC_PAL_GRID = 1183,      // grid of RGB entries
    IDC_PAL_TITLE = 1185,     // "Palette %d of %d"
    IDC_PAL_MODEL = 1190,
    IDC_PAL_FAST = 1178,
    IDC_PAL_PREVIOUS = 1187,
    IDC_PAL_NEXT = 1184,
    IDC_PAL_LOAD = 1181,
    IDC_PAL_SAVE = 1191,
    IDC_PAL_DEFAULT = 1175,
    IDC_PAL_RANGES = 1188,
    IDC_PAL_ADD_RANGE = 1172,
    IDC_PAL_DEL_RANGE = 1177,
    IDC_PAL_SPREAD = 1195,
    IDC_PAL_COPY = 1174,
    IDC_PAL_PASTE = 1186,
    IDC_PAL_INSERT = 1180,
    IDC_PAL_DELETE = 1176,
    IDC_PAL_UNDO = 1202,
};

constexpr int32_t IDD_QUICK_PALETTE = 290;
enum : int32_t {
    IDC_QPAL_RED = 1787,
    IDC_QPAL_GREEN = 1788,
    IDC_QPAL_BLUE = 1789,
    IDC_QPAL_GRID = 1790,
    IDC_QPAL_NEXT = 1791,
};

// Grid modes of the palette editor (PALGRID_* bits).
constexpr uint32_t kPaletteGridEditMode = 0x505;    // RGB copy, range picking, anchor copy
constexpr uint32_t kStippleGridEditMode = 0x506;    // dither, range picking, anchor copy
constexpr uint32_t kStippleGridRangesMode = 526;    // dither, range picking, shade-range marks, rebuild
constexpr uint32_t kStippleGridPlainMode = 518;     // dither, range picking, rebuild
// The quick palette's grid: right-clicks copy RGB.
constexpr uint32_t kQuickGridMode = 1;
// Bit of gEngineStateFlags under which the pointer is not read for the 3D view.
constexpr uint32_t kPaletteIgnorePointerFlag = 0x10;
// The undo step codes of an RGB entry and of a colour-information entry.
constexpr int32_t kPaletteEntryStep = 40;
constexpr int32_t kColourInfoStep = 42;
// A colour-information entry: four colours, then their clear bytes (255: transparent).
constexpr int32_t kColourInfoBytes = 8;
constexpr int32_t kColourInfoClear = 4;
constexpr uint8_t kColourInfoClearMark = 255;

extern const T_DLGTEMPLATE kPaletteEditorTemplate;
extern const T_DLGTEMPLATE kQuickPaletteTemplate;

// The colour model the palette editor shows its components in (PALMODEL_*).
extern uint8_t gPaletteColourModel;
// Bit 0: the "Ranges" box is checked.
extern uint8_t gPaletteRangesOn;
// The id of the stipple cell the user pressed last (0: none since the last poll).
extern int32_t gStippleCellClicked;

// The three components of (r, g, b) in `model`, and back to red, green and
// blue. HSV is the hue, saturation and lightness of the HLS model, each
// 0 .. 255 (computed in doubles, truncated).
std::array<uint8_t, 3> RgbToModel(uint8_t model, uint8_t r, uint8_t g, uint8_t b);
std::array<uint8_t, 3> ModelToRgb(uint8_t model, int32_t c1, int32_t c2, int32_t c3);

// The launchers of EDIT_PALETTE and EDIT_PALFAST (one window each for the
// life of the program), their windows' end, and their registration.
void LaunchPaletteEditor(const char* name);
void LaunchQuickPalette(const char* name);
void ClosePaletteWindows();
void RegisterPaletteDialogs();
