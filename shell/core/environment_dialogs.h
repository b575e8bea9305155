// The world editor's environment and lighting dialogs:
//
// - "Fog" (dialog 482, CEditWFogDlg) serves EDIT_W_FOG: a modeless window
//   the engine polls, which edits the world's environment record in place
//   (gEnvironment; the engine keeps a copy for Cancel): "&Enable" (2684)
//   switches the fog mode (bits 0x30 of the option word +0) off and back to
//   the mode the record had at opening (0x10 when it had none); "Fog Start"
//   (2685) and "Fog End" (2686) write both the current and initial distances
//   (+36/+40, +44/+48) on every change; the palette grid (2687) chooses the
//   fog colour (+60..+62 and +64..+66) at the next poll. One dialog object
//   serves every run; each opening takes the record afresh.
// - "Ambient Light" (dialog 204, CEditWAmbientDlg) serves EDIT_W_AMBIENT: the
//   current (1077) and initial (1347) ambient levels in percent, block bytes
//   +0 and +1, integers 0 to 100.
// - "Add Color Attributes" (dialog 203, CEditWAddColourDlg) serves
//   EDIT_LIGHTOPTS: two checks for bits 0 and 1 of block byte +0.
// - "Horizon" (dialog 292, CEditCHorizonDlg) serves EDIT_HORIZON: a modeless
//   window over the 12-byte horizon block (editors/world/world_horizon.h):
//   the sky (1803), ground (1804) and solid (1805) colour grids, the sky and
//   ground values 0..8 (sliders 1801 and 1802), their bands (lists 1797 and
//   1798: "No Bands", "Slow Bright", "Quick Bright", "Quick Dark", "Slow
//   Dark" for 0, 1, 2, 254, 255), the background kind (list 1799) and "&Zoom
//   Horizon" (1800, byte 7 = 4 or 0). The box opens showing byte 7.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_FOG = 482,
    IDC_FOG_ENABLE = 2684,
    IDC_FOG_START = 2685,
    IDC_FOG_END = 2686,
    IDC_FOG_GRID = 2687,
    IDD_AMBIENT = 204,
    IDC_AMBIENT_CURRENT = 1077,
    IDC_AMBIENT_INITIAL = 1347,
    IDD_ADD_COLOURS = 203,
    IDC_ADD_CURRENT_COLOURS = 1004,
    IDC_ADD_LIT_COLOURS = 1005,
    IDD_HORIZON = 292,
    IDC_HORIZON_SKY_BANDS = 1797,
    IDC_HORIZON_GROUND_BANDS = 1798,
    IDC_HORIZON_BACKGROUND = 1799,
    IDC_HORIZON_ZOOM = 1800,
    IDC_HORIZON_SKY_VALUE = 1801,
    IDC_HORIZON_GROUND_VALUE = 1802,
    IDC_HORIZON_SKY_GRID = 1803,
    IDC_HORIZON_GROUND_GRID = 1804,
    IDC_HORIZON_SOLID_GRID = 1805,
};
// The fog grid's mode at opening: the RGB copy, picked, rebuilt.
constexpr uint32_t kFogGridMode = 0x301;
// The horizon grids' mode: dither drawing, rebuilt.
constexpr uint32_t kHorizonGridMode = 514;
constexpr int32_t kHorizonValueMax = 8;
// Byte 7 of the horizon block (bits 8-15 of gWorldConfigFlags) with "&Zoom Horizon" checked.
constexpr uint8_t kHorizonZoomByte = 4;
constexpr int32_t kHorizonZoomAt = 7;

extern const T_DLGTEMPLATE kFogTemplate;
extern const T_DLGTEMPLATE kAmbientTemplate;
extern const T_DLGTEMPLATE kAddColoursTemplate;
extern const T_DLGTEMPLATE kHorizonTemplate;

// The band lists' value of row `row` (0 .. 4), and the row of a value (-1 for
// a value the lists do not offer).
uint8_t HorizonBandValue(int32_t row);
int32_t HorizonBandRow(uint8_t value);

// The fog window, when the engine recorded it (for tests).
ModelessWindow* FogWindow();
ModelessWindow* HorizonWindow();
// Destroys both windows (the program ends).
void CloseEnvironmentWindows();

void RegisterEnvironmentDialogs();
