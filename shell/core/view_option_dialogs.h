// The world editor's framework dialogs for the sounds an object uses, one
// distance instance, the display and play options, the advanced display
// options and the chooser of the in-between ('tween) type.
//
//   class                  template                            dialogue                    data
//   CEditWSoundsUsedDlg    236 "Sounds Used"                   EDIT_W_SNX                  list block: +0 entry, -4 count, +2 sound
//   CEditWDistInstDlg      212 "Distance Instance"             EDIT_W_DIS                  DISTANCE_INSTANCE copy: +4 distance, +12 object
//   CEditWDispOptsDlg      210 "Display Options"               EDIT_W_MONI, EDIT_MONITOR   a uint32 copy of the world option word
//   CEditWPlayOptsDlg      231 "Play Options"                  EDIT_W_UPFLAGS              byte 0: the play options
//   CEdtiWAdvDisplayDlg    452 "Advanced Display Options"      EDIT_W_ADVD                 the environment record (gEnvironment)
//   CTweenTypeDlg          461 "Choose 'Tween Type"            ALERT_TWTYPE                none; five buttons
//
// Display options: OK rebuilds the whole word from the bits the dialog shows
// (the world editor form carries bit 0 over and takes bit 23 from its box;
// the viewer form carries bit 23 and takes bit 0); every other bit ends
// cleared. "Advanced..." stores the fields, runs EDIT_W_ADVD and ends the
// dialog with 0, which its launcher shows again; Cancel there puts the
// environment record back as it was.
//
// Advanced display options: OK sets the z-buffer mode (bits 0-1), dithering
// off (0x200) and perspective correction off (0x400) of the environment's
// option word, and the near and far clip distances (a near distance of 0
// becomes 1; a far distance below the near one becomes the near one).
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_SOUNDS_USED = 236,
    IDD_DISTANCE_INSTANCE = 212,
    IDD_DISPLAY_OPTIONS = 210,
    IDD_PLAY_OPTIONS = 231,
    IDD_ADVANCED_DISPLAY = 452,
    IDD_TWEEN_TYPE = 461,
};
// Sounds Used.
enum : int32_t {
    IDC_SNX_SOUND = 1632,
    IDC_SNX_NUMBER = 1633,
    IDC_SNX_COUNT = 1634,
    IDC_SNX_SELECT = 1881,
    IDC_SNX_PREVIOUS = 1882,
    IDC_SNX_INSERT = 1883,
    IDC_SNX_DELETE = 1884,
    IDC_SNX_NEXT = 1885,
};
// Distance Instance.
enum : int32_t {
    IDC_DIS_DISTANCE = 1019,
    IDC_DIS_REPLACE = 1552,
    IDC_DIS_SELECT = 1871,
    IDC_DIS_CURRENT = 1111,
    IDC_DIS_DELETE = 1872,
};
// Display Options.
enum : int32_t {
    IDC_DISP_GROUPS = 1322,
    IDC_DISP_OUTER_CUBOIDS = 1487,
    IDC_DISP_COLLISION_CUBOIDS = 1057,
    IDC_DISP_SORTING_CUBOIDS = 1631,
    IDC_DISP_SELECTED = 1607,
    IDC_DISP_TIMINGS = 2112,
    IDC_DISP_INVISIBLE = 1403,
    IDC_DISP_AXES = 1027,
    IDC_DISP_ZOOM_HORIZON = 1746,
    IDC_DISP_PAUSE_ON_ERROR = 1931,
    IDC_DISP_LIGHT_NONE = 1930,
    IDC_DISP_LIGHT_ONCE = 1484,
    IDC_DISP_LIGHT_EVERY = 1293,
    IDC_DISP_ADVANCED = 2493,
    IDC_DISP_TYPE12 = 2904,
};
// Play Options.
enum : int32_t {
    IDC_PLAY_MOVEMENT = 1453,
    IDC_PLAY_KPL = 1294,
    IDC_PLAY_ONLY_SELECTED = 1678,
    IDC_PLAY_AUTO_UPDATE = 1024,
};
// Advanced Display Options.
enum : int32_t {
    IDC_ADV_AUTOMATIC = 2499,
    IDC_ADV_PRESORT = 2501,
    IDC_ADV_NO_PRESORT = 2500,
    IDC_ADV_OFF = 2497,
    IDC_ADV_DITHERING = 2494,
    IDC_ADV_PERSPECTIVE = 2495,
    IDC_ADV_NEAR = 2919,
    IDC_ADV_FAR = 2918,
};
// Choose 'Tween Type: button k ends with 0x54000000 + k.
enum : int32_t {
    IDC_TWEEN_FIRST = 2659,
    kTweenTypes = 5,
    kTweenBitmapFirst = 467,
};
constexpr int32_t kTweenResultBase = 0x54000000;

// The world option bits the display options show.
enum : uint32_t {
    DISPOPT_TIMINGS = 0x1,
    DISPOPT_PAUSE_ON_ERROR = 0x2,
    DISPOPT_LIGHT_ONCE = 0x100,
    DISPOPT_LIGHT_EVERY_FRAME = 0x200,
    DISPOPT_HORIZON_UNSCALED = 0x400,  // "Zoom Horizon" is ticked when clear
    DISPOPT_OUTER_CUBOIDS = 0x800,
    DISPOPT_SORTING_CUBOIDS = 0x1000,
    DISPOPT_COLLISION_CUBOIDS = 0x2000,
    DISPOPT_GROUPS = 0x4000,
    DISPOPT_SELECTED = 0x800000,
    DISPOPT_INVISIBLE = 0x1000000,
    DISPOPT_AXES = 0x2000000,
};
// The play option bits the dialog shows; the others stay.
enum : uint8_t {
    PLAYBOX_MOVEMENT = 0x01,
    PLAYBOX_KPL = 0x02,
    PLAYBOX_ONLY_SELECTED = 0x10,
    PLAYBOX_AUTO_UPDATE = 0x80,
};
// The environment option word's renderer bits.
enum : uint32_t {
    ENVOPT_DEPTH_MODE = 0x3,
    ENVOPT_NO_DITHERING = 0x200,
    ENVOPT_NO_PERSPECTIVE = 0x400,
};
// The icon command that makes the first icon trigger object event 12.
constexpr uint32_t kTriggerEvent12Command = 0x4600011C;
constexpr int32_t kClipFieldChars = 18;

extern const T_DLGTEMPLATE kSoundsUsedTemplate;
extern const T_DLGTEMPLATE kDistanceInstanceTemplate;
extern const T_DLGTEMPLATE kDisplayOptionsTemplate;
extern const T_DLGTEMPLATE kPlayOptionsTemplate;
extern const T_DLGTEMPLATE kAdvancedDisplayTemplate;
extern const T_DLGTEMPLATE kTweenTypeTemplate;

void RegisterViewOptionDialogs();
