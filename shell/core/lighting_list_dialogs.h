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
};

extern const T_DLGTEMPLATE kBendingTemplate;
extern const T_DLGTEMPLATE kLightSourceTemplate;

// An angle field's value: a number from 0 to 359.99 as trunc(x x 65536 / 360
// + 0.001); false for anything else.
bool ReadBendAngle(const std::string& text, uint16_t* value);

void RegisterLightingListDialogs();
