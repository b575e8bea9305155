// The framework dialogs that edit how an object moves and animates: the
// dynamics record, the list of collision cuboids and the list of animation
// controllers. The attribute editor hands each its record copy (dynamics,
// offsets from the record's start, its head included) or the list block of
// the shown entry (+0 int16 entry number from 1, -4 int16 number of entries,
// from +2 the entry's copy) in gDialogueData.
//
//   class                template                         dialogue     record
//   CEditWDyn1..3        213-215 "Movement" "Velocity"    EDIT_W_DYN   DYNAMICS (type 22)
//                        "Response" in the sheet "Edit Dynamics"
//   CEditCollCuboidDlg   208 "Collision Cuboids"          EDIT_W_CLN   COLLISION_CUBOIDS (type 20), 48-byte entries
//   CEditWAnimDlg        206 "Animation Controllers"      EDIT_W_ANI   ANIMATIONS (type 7), 14-byte entries
//
// The sheet shows its three pages side by side in one window; OK takes
// every page (the Movement and Response checks first: a value out of range
// shows the framework's message, keeps the sheet open and stores nothing)
// and ends with 0x58000001. Each page's Delete ends with 0x54000001.
//
// Movement: gravity and climbing (uint16), falling (int32) 0..65535 and the
// movement types 0..10. OK rebuilds both movement words: 0x80000000, the
// type in bits 0-3, bit 4 when Check Collisions is off, bit 5 Move As
// Viewpoint, bit 7 Pushable, bit 10 when Auto Rotate is off, bit 12 Absolute.
// Select chooses the object the movement is coupled to by name.
// Velocity: 18 signed int32, any text (no number: 0). Response: six
// percentages 0..200 (the attribute editor converts them to and from the
// record's 2.14 fractions).
//
// Collision cuboids: twelve int32, each must be an integer. Animations: the
// current cel and phase 0..255 and the velocities -127..127 as 8.8 numbers
// (stored trunc(x * 256 + 0.001)), the cels 0..255 and the modes 0..99; the
// fields before a failing one are already stored.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_DYNAMICS_MOVEMENT = 213,
    IDD_DYNAMICS_VELOCITY = 214,
    IDD_DYNAMICS_RESPONSE = 215,
    IDD_COLLISION_CUBOIDS = 208,
    IDD_ANIMATIONS = 206,
};

// Dynamics: the Movement page.
enum : int32_t {
    IDC_DYN_COUPLED = 1073,
    IDC_DYN_SELECT = 1873,
    IDC_DYN_GRAVITY = 1094, IDC_DYN_INITIAL_GRAVITY = 1363,
    IDC_DYN_CLIMBING = 1084, IDC_DYN_INITIAL_CLIMBING = 1353,
    IDC_DYN_FALLING = 1092, IDC_DYN_INITIAL_FALLING = 1361,
    IDC_DYN_MOVTYPE = 1103, IDC_DYN_INITIAL_MOVTYPE = 1372,
    IDC_DYN_CHECK_COLLISIONS = 1083, IDC_DYN_INITIAL_CHECK_COLLISIONS = 1352,
    IDC_DYN_VIEWPOINT = 1102, IDC_DYN_INITIAL_VIEWPOINT = 1371,
    IDC_DYN_PUSHABLE = 1110, IDC_DYN_INITIAL_PUSHABLE = 1383,
    IDC_DYN_AUTO_ROTATE = 1078, IDC_DYN_INITIAL_AUTO_ROTATE = 1348,
    IDC_DYN_ABSOLUTE = 1076, IDC_DYN_INITIAL_ABSOLUTE = 1346,
    IDC_DYN_DELETE_MOVEMENT = 1874,
};
// The Velocity page: x of each triple; y and z follow.
enum : int32_t {
    IDC_DYN_DRIVE = 1086, IDC_DYN_INITIAL_DRIVE = 1355,
    IDC_DYN_EXTERNAL = 1089, IDC_DYN_INITIAL_EXTERNAL = 1358,
    IDC_DYN_MAXIMUM = 1098, IDC_DYN_INITIAL_MAXIMUM = 1367,
    IDC_DYN_DELETE_VELOCITY = 1875,
};
// The Response page.
enum : int32_t {
    IDC_DYN_RESTITUTION_H = 1095, IDC_DYN_INITIAL_RESTITUTION_H = 1364,
    IDC_DYN_RESTITUTION_V = 1121, IDC_DYN_INITIAL_RESTITUTION_V = 1393,
    IDC_DYN_FRICTION = 1093, IDC_DYN_INITIAL_FRICTION = 1362,
    IDC_DYN_DELETE_RESPONSE = 1876,
};
// Collision cuboids.
enum : int32_t {
    IDC_CLN_NUMBER = 1058,
    IDC_CLN_COUNT = 1059,
    IDC_CLN_SIZE = 1117,              // x; y, z follow
    IDC_CLN_POSITION = 1861,          // x; y, z follow
    IDC_CLN_INITIAL_SIZE = 1389,      // x; y, z follow
    IDC_CLN_INITIAL_POSITION = 1377,  // x; y, z follow
    IDC_CLN_PREVIOUS = 1864,
    IDC_CLN_INSERT = 1865,
    IDC_CLN_DELETE = 1866,
    IDC_CLN_NEXT = 1867,
};
// Animation controllers.
enum : int32_t {
    IDC_ANI_NUMBER = 1064,
    IDC_ANI_COUNT = 1068,
    IDC_ANI_FIRST_CEL = 1305,
    IDC_ANI_LAST_CEL = 1405,
    IDC_ANI_CURRENT_CEL = 1082,
    IDC_ANI_PHASE = 1497,
    IDC_ANI_VELOCITY = 1120,
    IDC_ANI_INITIAL_VELOCITY = 1392,
    IDC_ANI_MODE = 1101,
    IDC_ANI_INITIAL_MODE = 1370,
    IDC_ANI_PREVIOUS = 1845,
    IDC_ANI_INSERT = 1846,
    IDC_ANI_DELETE = 1847,
    IDC_ANI_NEXT = 1848,
};

// The dynamics record's fields the sheet shows (offsets from the record's start).
enum : int32_t {
    DYNREC_MOVEMENT = 4,          // uint32, DYNMOVE_ bits
    DYNREC_INITIAL_MOVEMENT = 8,
    DYNREC_COUPLED = 26,          // int16 object, -1 none
    DYNREC_GRAVITY = 28,          // uint16
    DYNREC_INITIAL_GRAVITY = 30,
    DYNREC_CLIMBING = 32,         // uint16
    DYNREC_INITIAL_CLIMBING = 34,
    DYNREC_DRIVE = 36,            // int32 x3
    DYNREC_INITIAL_DRIVE = 48,
    DYNREC_EXTERNAL = 60,         // int32 x3
    DYNREC_INITIAL_EXTERNAL = 72,
    DYNREC_MAXIMUM = 84,          // int32 x3
    DYNREC_INITIAL_MAXIMUM = 96,
    DYNREC_FRICTION = 108,        // int16 percent in the dialog
    DYNREC_INITIAL_FRICTION = 114,
    DYNREC_RESTITUTION_H = 144,   // int16 percent in the dialog
    DYNREC_RESTITUTION_V = 146,
    DYNREC_INITIAL_RESTITUTION_H = 150,
    DYNREC_INITIAL_RESTITUTION_V = 152,
    DYNREC_FALLING = 184,         // int32
    DYNREC_INITIAL_FALLING = 196,
};
// The movement word.
enum : uint32_t {
    DYNMOVE_TYPE = 0x0000000F,
    DYNMOVE_NO_COLLISIONS = 0x00000010,
    DYNMOVE_VIEWPOINT = 0x00000020,
    DYNMOVE_PUSHABLE = 0x00000080,
    DYNMOVE_NO_AUTO_ROTATE = 0x00000400,
    DYNMOVE_ABSOLUTE = 0x00001000,
    DYNMOVE_EDITED = 0x80000000,
};

// Collision cuboid entry (offsets in the list block, the entry from +2).
enum : int32_t {
    CLNBLOCK_SIZE = 2,               // int32 x3
    CLNBLOCK_POSITION = 14,          // int32 x3
    CLNBLOCK_INITIAL_SIZE = 26,      // int32 x3
    CLNBLOCK_INITIAL_POSITION = 38,  // int32 x3
};
// Animation controller entry (offsets in the list block).
enum : int32_t {
    ANIBLOCK_FIRST_CEL = 2,         // uint8
    ANIBLOCK_LAST_CEL = 3,          // uint8
    ANIBLOCK_CURRENT_CEL = 4,       // uint16 8.8
    ANIBLOCK_PHASE = 6,             // uint16 8.8
    ANIBLOCK_VELOCITY = 8,          // int16 8.8
    ANIBLOCK_INITIAL_VELOCITY = 10, // int16 8.8
    ANIBLOCK_MODE = 12,             // uint8
    ANIBLOCK_INITIAL_MODE = 13,     // uint8
};

extern const T_DLGTEMPLATE kDynamicsTemplate;
extern const T_DLGTEMPLATE kCollisionCuboidsTemplate;
extern const T_DLGTEMPLATE kAnimationsTemplate;

// An 8.8 number field: false unless the text is a number from min to max;
// else its stored value trunc(x * 256 + 0.001).
bool ReadFixed8Field(const std::string& text, double min, double max, int32_t* value);

// The launcher of the bridge's EDIT_W_DYN row.
void LaunchDynamicsSheet(const T_BRIDGEROW& row, const char* name);
void RegisterMotionDialogs();
