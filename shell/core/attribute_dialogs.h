// The framework dialogs of the world editor's attribute editor. Each reads
// and writes the record copy the engine left in gDialogueData (offsets from
// the record's start, its 4-byte head included) and ends with a result code
// for the engine (dialog_behaviour.h).
//
//   class               template                       dialogue     record
//   CEditWFlagsDlg      217 "Flags"                    EDIT_W_INVF  object header: flag words +58, +62
//   CEditWStdAttInvDlg  220 "Standard Attributes"      EDIT_W_INV   object header; prefix -4 percent, -2 options
//   CEditWInitPosDlg    221 "Initial Position"         EDIT_W_IPS   INITIAL_POSITION: +4, +8, +12
//   CEditWInitSizeDlg   222 "Initial Size"             EDIT_W_ISZ   INITIAL_SIZE: +4, +8, +12
//   CEditAttachDlg      180 "Edit Attachments"         EDIT_W_ATT   list block: +0 entry, -4 count, +2 facet, +4 object
//   CEditWRot           232 "Rotations"                EDIT_W_ROT   ROTATIONS: angles +4..+14, centre +18, +22, +26
//   CEditWAngDlg        205 "Angular Velocity"         EDIT_W_ANG   ANGULAR_VELOCITY: angles +4..+14
//   CEditWSorDlg        235 "Sorting Cuboid"           EDIT_W_SOR   SORTING_CUBOID: position +4.., size +16..
//   CInsertItem         255 "Insert Item"              (opened by the list dialogs' Insert)
//
// Numbers: the plain number fields read like atol (leading blanks and a
// sign, up to the first other character; no digits is 0). Angle fields are
// degrees: shown "%.2f" (Rotations 0.00 to 359.99, Angular Velocity signed),
// read from their first 8 characters; a field without a number, or whose
// integer part is 360 or more in size, keeps the dialog open with that field
// selected; a negative angle gets 360 added; the stored ANGLE16 is
// trunc((degrees + 0.005) x 65536 / 360). Centre fields read " %ld" from
// their first 8 characters.
//
// Standard Attributes OK: the rescale percentage must lie in 0..9999 (the
// range message keeps the dialog open) and be an integer the framework
// takes (-32767..32767); the dialog opens filled for every object.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_FLAGS = 217,
    IDD_STANDARD_ATTRIBUTES = 220,
    IDD_INITIAL_POSITION = 221,
    IDD_INITIAL_SIZE = 222,
    IDD_ATTACHMENTS = 180,
    IDD_ROTATIONS = 232,
    IDD_ANGULAR_VELOCITY = 205,
    IDD_SORTING_CUBOID = 235,
    IDD_INSERT_ITEM = 255,
};

// Flags: first flag word.
enum : int32_t {
    IDC_FLAG_CHILDREN_PRESORTED = 1227,
    IDC_FLAG_ENTERABLE = 1217,
    IDC_FLAG_MOVABLE = 1226,
    IDC_FLAG_REPLACEMENT = 1229,
    IDC_FLAG_INITIAL_SHAPE_COLOURS = 1221,
    IDC_FLAG_REJECT_CHILDREN = 1228,
    IDC_FLAG_ROTATED_COLLISIONS = 1230,
    IDC_FLAG_ROTATED_SORTING = 1231,
    IDC_FLAG_CHECKSUM = 1212,
    IDC_FLAG_ADOPT_CHILDREN = 1207,
    // Second flag word: current, initial.
    IDC_FLAG_VISIBLE = 1216, IDC_FLAG_INITIAL_VISIBLE = 1224,
    IDC_FLAG_KILLED = 1225,
    IDC_FLAG_MOVEMENT = 1213,
    IDC_FLAG_ANIMATE = 1209, IDC_FLAG_INITIAL_ANIMATE = 1218,
    IDC_FLAG_COUPLED = 1210, IDC_FLAG_INITIAL_COUPLED = 1219,
    IDC_FLAG_KPL = 1232,
    IDC_FLAG_ANGULAR_VELOCITIES = 1208,
    IDC_FLAG_DEBUG = 1211, IDC_FLAG_INITIAL_DEBUG = 1220,
    IDC_FLAG_TANGIBLE = 1215, IDC_FLAG_INITIAL_TANGIBLE = 1223,
    IDC_FLAG_PUSH = 1214, IDC_FLAG_INITIAL_PUSH = 1222,
};
// Standard Attributes.
enum : int32_t {
    IDC_STD_SHAPE = 1239,
    IDC_STD_SELECT_SHAPE = 2478,
    IDC_STD_LAYER = 1234,
    IDC_STD_SELECT_LAYER = 2479,
    IDC_STD_POSITION_X = 1235, IDC_STD_POSITION_Y = 1236, IDC_STD_POSITION_Z = 1237,
    IDC_STD_INITIAL = 1829,
    IDC_STD_SIZE_X = 1240, IDC_STD_SIZE_Y = 1241, IDC_STD_SIZE_Z = 1242,
    IDC_STD_RESCALE = 1238,
    IDC_STD_AFFECT_CHILDREN = 1233,
};
// Initial Position and Initial Size.
enum : int32_t {
    IDC_IPOS_X = 1243, IDC_IPOS_Y = 1244, IDC_IPOS_Z = 1245,
    IDC_IPOS_CURRENT = 1828,
    IDC_IPOS_DELETE = 1827,
    IDC_ISIZE_X = 1947, IDC_ISIZE_Y = 1948, IDC_ISIZE_Z = 1949,
    IDC_ISIZE_CURRENT = 1950,
    IDC_ISIZE_DELETE = 1951,
};
// Edit Attachments.
enum : int32_t {
    IDC_ATT_NUMBER = 1020,
    IDC_ATT_COUNT = 1022,
    IDC_ATT_FACET = 1297,
    IDC_ATT_OBJECT = 1901,
    IDC_ATT_SELECT = 1902,
    IDC_ATT_PREVIOUS = 1903,
    IDC_ATT_NEXT = 1905,
    IDC_ATT_INSERT = 1397,
    IDC_ATT_DELETE = 1904,
};
// Rotations, Angular Velocity, Sorting Cuboid.
enum : int32_t {
    IDC_ROT_X = 1699, IDC_ROT_Y = 1722, IDC_ROT_Z = 1743,
    IDC_ROT_INITIAL_X = 1700, IDC_ROT_INITIAL_Y = 1724, IDC_ROT_INITIAL_Z = 1744,
    IDC_ROT_CENTRE_X = 1698, IDC_ROT_CENTRE_Y = 1721, IDC_ROT_CENTRE_Z = 1742,
    IDC_ROT_RECENTRE = 1542,
    IDC_ROT_DELETE = 1879,
    IDC_ANG_X = 1849, IDC_ANG_Y = 1850, IDC_ANG_Z = 1851,
    IDC_ANG_INITIAL_X = 1852, IDC_ANG_INITIAL_Y = 1853, IDC_ANG_INITIAL_Z = 1854,
    IDC_ANG_DELETE = 1844,
    IDC_SOR_X = 1702, IDC_SOR_Y = 1726, IDC_SOR_Z = 1750,
    IDC_SOR_SIZE_X = 1703, IDC_SOR_SIZE_Y = 1727, IDC_SOR_SIZE_Z = 1751,
    IDC_SOR_FULL_SIZE = 1311,
    IDC_SOR_DELETE = 1880,
};
// Insert Item.
enum : int32_t {
    IDC_INSERT_BEFORE = 1032,
    IDC_INSERT_AFTER = 1007,
    IDC_INSERT_FIRST = 1304,
    IDC_INSERT_LAST = 1404,
};

extern const T_DLGTEMPLATE kFlagsTemplate;
extern const T_DLGTEMPLATE kStandardAttributesTemplate;
extern const T_DLGTEMPLATE kInitialPositionTemplate;
extern const T_DLGTEMPLATE kInitialSizeTemplate;
extern const T_DLGTEMPLATE kAttachmentsTemplate;
extern const T_DLGTEMPLATE kRotationsTemplate;
extern const T_DLGTEMPLATE kAngularVelocityTemplate;
extern const T_DLGTEMPLATE kSortingCuboidTemplate;
extern const T_DLGTEMPLATE kInsertItemTemplate;

// ---- number fields ------------------------------------------------------------------------------
// atol: leading blanks, a sign, the digits up to the first other character;
// 0 without digits (wrapping to 32 bits).
int32_t ReadDecimal(const std::string& text);
// The ANGLE16 of an angle field, or false (no number; integer part 360 or more in size).
bool ReadAngleField(const std::string& text, uint16_t* value);
// A centre field: " %ld" of its first 8 characters, or false.
bool ReadIntField(const std::string& text, int32_t* value);

// Runs the Insert Item dialog over a list dialog: the insert result code
// (gDialogueResult set) and true, or false when it was closed.
bool RunInsertItem();

// Makes the attribute dialogs available to the bridge.
void RegisterAttributeDialogs();
