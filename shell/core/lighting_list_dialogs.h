// Two dialogs of the attribute editors:
//
// - "Bending" (dialog 207, CEditWBendDlg) serves EDIT_W_BEN, one bend of an
//   object's bending list at a time (the list-attribute block: -4 i16 the
//   number of entries, +0 i16 the entry shown from 1, from +2 the entry):
//   +2/+4/+6 the current bend about X, Y, Z and +8/+10/+12 the initial one
//   (angles, shown in degrees "%.2f", taken from 0 to 359.99 as
//   trunc(x x 65536 / 360 + 0.001)), +14 the first and +16 the last point of
//   the bent part, +18 its centre point (0 .. 65535). The fields are checked
//   in that order; a failing one shows the range message and keeps the dialog
//   open (those before it are stored).
// - "Light Source" (dialog 224, CEditWLightSourceDlg) serves EDIT_W_LIG, the
//   light-source record (type 14, block offsets are the record's): the two
//   brightnesses +4/+8 and positions +14../+26.. (integers -99999999 ..
//   999999999), the six rotations +38../+44.. (degrees as above), beam width
//   +50/+52 and beam edge +64/+66 (0 .. 30000), dispersion +54/+56 (0 ..
//   10000), and the flags word +12 rebuilt from its five boxes on OK (its
//   other bits become 0): 0x400 "&Rotate", 0x800 clear when "&Allow Negative
//   Contributions" is checked, 0x2000 "&Parallel", 0x4000 "&Initially On",
//   0x8000 "O&n". "&Delete" deletes the record.
// - "Textures" (dialog 240, CEditWTexturesDlg) serves EDIT_W_TXR and
//   "Textures Used" (dialog 241, CEditWTexturesUsedDlg) EDIT_W_SPX, one entry
//   of an object's texture record (type 26) or textures-used list (type 28)
//   at a time: -12 / -8 Ref32 the names of the initial and current images;
//   the texture entry from +2: facet number (0 .. 32767), current image,
//   scale x, y (8.8, -128 .. 127.895), offset x, y (8.8, 0 .. 127.895), pixel
//   size (0 .. 4), then the same initial values. "C&hoose" (pick the facet in
//   the view, 0x55000112), the two "Select"s (0x55000110 current, 0x55000111
//   initial or the used image), "&< Shape" (0x54000114) and "&> Shape"
//   (0x54000113) remember the window's place and end the dialog with their
//   code; the list buttons are the shared ones.
// - "Shooting Points" (dialog 584, CEditWShootDlg) serves EDIT_W_SHO, one
//   pair of an object's shoot list (type 12) at a time: +2 the point a shot
//   leaves from and +4 the point it flies toward (0 .. 65535, checked in
//   that order like the bend's points); the list buttons are the shared ones.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_BENDING = 207,
    IDC_BEN_NUMBER = 1033,
    IDC_BEN_COUNT = 1034,
    IDC_BEN_CURRENT_X = 1122,
    IDC_BEN_CURRENT_Y = 1123,
    IDC_BEN_CURRENT_Z = 1124,
    IDC_BEN_INITIAL_X = 1394,
    IDC_BEN_INITIAL_Y = 1395,
    IDC_BEN_INITIAL_Z = 1396,
    IDC_BEN_FIRST = 1855,
    IDC_BEN_LAST = 1856,
    IDC_BEN_CENTRE = 1051,
    IDC_BEN_PREVIOUS = 1857,
    IDC_BEN_INSERT = 1858,
    IDC_BEN_DELETE = 1859,
    IDC_BEN_NEXT = 1860,
    IDD_LIGHT_SOURCE = 224,
    IDC_LIG_BRIGHTNESS = 1080,
    IDC_LIG_INITIAL_BRIGHTNESS = 1350,
    IDC_LIG_X = 1107,
    IDC_LIG_Y = 1108,
    IDC_LIG_Z = 1109,
    IDC_LIG_INITIAL_X = 1380,
    IDC_LIG_INITIAL_Y = 1381,
    IDC_LIG_INITIAL_Z = 1382,
    IDC_LIG_ROT_X = 1112,
    IDC_LIG_ROT_Y = 1113,
    IDC_LIG_ROT_Z = 1114,
    IDC_LIG_INITIAL_ROT_X = 1384,
    IDC_LIG_INITIAL_ROT_Y = 1385,
    IDC_LIG_INITIAL_ROT_Z = 1386,
    IDC_LIG_WIDTH = 1081,
    IDC_LIG_INITIAL_WIDTH = 1351,
    IDC_LIG_DISPERSION = 1085,
    IDC_LIG_INITIAL_DISPERSION = 1354,
    IDC_LIG_EDGE = 1079,
    IDC_LIG_INITIAL_EDGE = 1349,
    IDC_LIG_ROTATE = 1877,
    IDC_LIG_NEGATIVE = 1010,
    IDC_LIG_PARALLEL = 1491,
    IDC_LIG_INITIALLY_ON = 1375,
    IDC_LIG_ON = 1483,
    IDC_LIG_DELETE = 1878,
    IDD_TEXTURES = 240,
    IDC_TXR_NUMBER = 1665,
    IDC_TXR_COUNT = 1666,
    IDC_TXR_FACET = 1300,
    IDC_TXR_IMAGE = 1097,
    IDC_TXR_SCALE_X = 1115,
    IDC_TXR_SCALE_Y = 1116,
    IDC_TXR_OFFSET_X = 1104,
    IDC_TXR_OFFSET_Y = 1105,
    IDC_TXR_PIXEL_SIZE = 1106,
    IDC_TXR_INITIAL_IMAGE = 1366,
    IDC_TXR_INITIAL_SCALE_X = 1387,
    IDC_TXR_INITIAL_SCALE_Y = 1388,
    IDC_TXR_INITIAL_OFFSET_X = 1373,
    IDC_TXR_INITIAL_OFFSET_Y = 1374,
    IDC_TXR_INITIAL_PIXEL_SIZE = 1376,
    IDC_TXR_CHOOSE = 1886,
    IDC_TXR_SELECT = 1600,
    IDC_TXR_SELECT_INITIAL = 1606,
    IDC_TXR_PREVIOUS = 1887,
    IDC_TXR_INSERT = 1888,
    IDC_TXR_DELETE = 1889,
    IDC_TXR_NEXT = 1890,
    IDC_TXR_FROM_SHAPE = 1513,
    IDC_TXR_TO_SHAPE = 1460,
    IDD_TEXTURES_USED = 241,
    IDC_SPX_NUMBER = 1667,
    IDC_SPX_COUNT = 1668,
    IDC_SPX_IMAGE = 1891,
    IDC_SPX_SELECT = 1892,
    IDC_SPX_PREVIOUS = 1893,
    IDC_SPX_INSERT = 1894,
    IDC_SPX_DELETE = 1895,
    IDC_SPX_NEXT = 1896,
    IDD_SHOOTING_POINTS = 584,
    IDC_SHO_NUMBER = 2004,
    IDC_SHO_COUNT = 2005,
    IDC_SHO_FROM = 2006,
    IDC_SHO_TO = 2007,
    IDC_SHO_PREVIOUS = 2008,
    IDC_SHO_NEXT = 2009,
    IDC_SHO_INSERT = 2010,
    IDC_SHO_DELETE = 2011,
};

extern const T_DLGTEMPLATE kBendingTemplate;
extern const T_DLGTEMPLATE kLightSourceTemplate;
extern const T_DLGTEMPLATE kTexturesTemplate;
extern const T_DLGTEMPLATE kTexturesUsedTemplate;
extern const T_DLGTEMPLATE kShootingPointsTemplate;

// An angle field's value: a number from 0 to 359.99 as trunc(x x 65536 / 360
// + 0.001); false for anything else.
bool ReadBendAngle(const std::string& text, uint16_t* value);

void RegisterLightingListDialogs();
