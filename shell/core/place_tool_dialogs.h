// The tool windows of the world editor's Position and Size tool
// (CEditWMoveBoxMainDlg, dialog 228, EDIT_W_MOVBOX) and Rotate tool
// (CEditWRotBoxDlg, dialog 233, EDIT_W_ROTBOX): modeless boxes beside the
// view that the tools poll once a pass (LaunchMoveBox, LaunchRotateBox). Six
// arrow buttons each give an engine code, once for a click and once a poll
// while held after the repeat delay; the other buttons give one code each;
// the fields edit the tool's data block (editors/world/world_place_tools.h).
//
// Position and Size: the arrows give 0x4D008085 .. 0x4D00808A with the
// chosen kind's offset (Move 0, Expand 6, Shrink 12) put at block +0; the
// engine adds it. "&Affect Children" and "Co&llisions" are option bits 1
// (cleared while checked) and 0 of +4; the step field and its six radio
// buttons are the step at +8.
//
// Rotate: the arrows give 0x4D000001 .. 0x4D000006; "&X", "&Y", "&Z" show
// the block's angles in degrees (0.00 to 359.99) and Close stores what they
// hold; the step field holds the step in degrees (the ANGLE16 two bytes in
// front of the block). Text that is no number reads as 0; angles are kept
// modulo a full turn.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_MOVE_BOX = 228;
constexpr int32_t IDD_ROTATE_BOX = 233;
constexpr const char* kMoveBoxClass = "CEditWMoveBoxMainDlg";
constexpr const char* kRotateBoxClass = "CEditWRotBoxDlg";

// The Position and Size window's tabs, in their order.
enum : int32_t { MOVBOX_TAB_MOVE = 0, MOVBOX_TAB_EXPAND = 1, MOVBOX_TAB_SHRINK = 2 };

enum : int32_t {
    // Position and Size: the tab control (tabs Move, Expand, Shrink).
    IDC_MOVBOX_TAB = 1263,
    IDC_MOVBOX_ARROW_TOP = 1265,
    IDC_MOVBOX_ARROW_BOTTOM = 1249,
    IDC_MOVBOX_ARROW_LEFT = 1253,
    IDC_MOVBOX_ARROW_RIGHT = 1255,
    IDC_MOVBOX_ARROW_UP = 1266,
    IDC_MOVBOX_ARROW_DOWN = 1250,
    IDC_MOVBOX_AFFECT_CHILDREN = 1246,
    IDC_MOVBOX_COLLISIONS = 1248,
    IDC_MOVBOX_GROUPS = 1251,
    IDC_MOVBOX_PARENT = 1254,
    IDC_MOVBOX_WRAP = 1267,
    IDC_MOVBOX_UNDO = 1264,
    IDC_MOVBOX_INCLUDE = 1252,
    IDC_MOVBOX_CLONE = 1247,
    IDC_MOVBOX_STEP = 1256,
    IDC_MOVBOX_STEP_1 = 1257,
    IDC_MOVBOX_STEP_10 = 1258,
    IDC_MOVBOX_STEP_100 = 1259,
    IDC_MOVBOX_STEP_1K = 1260,
    IDC_MOVBOX_STEP_10K = 1261,
    IDC_MOVBOX_STEP_100K = 1262,
    // Rotate
    IDC_ROTBOX_X_MINUS = 1286,
    IDC_ROTBOX_X_PLUS = 1278,
    IDC_ROTBOX_Y_PLUS = 1279,
    IDC_ROTBOX_Y_MINUS = 1282,
    IDC_ROTBOX_Z_MINUS = 1280,
    IDC_ROTBOX_Z_PLUS = 1283,
    IDC_ROTBOX_X = 1287,
    IDC_ROTBOX_Y = 1288,
    IDC_ROTBOX_Z = 1289,
    IDC_ROTBOX_UNDO = 1285,
    IDC_ROTBOX_PARENT = 1281,
    IDC_ROTBOX_CENTRE = 1276,
    IDC_ROTBOX_STEP = 1284,
    IDC_ROTBOX_STEP_1 = 1273,
    IDC_ROTBOX_STEP_5 = 1275,
    IDC_ROTBOX_STEP_15 = 1272,
    IDC_ROTBOX_STEP_45 = 1274,
    IDC_ROTBOX_DELETE = 1277,
};

// The most characters a number field is read from.
constexpr size_t kBoxFieldChars = 9;

// The rotate box's state: every poll shows the block's angles once any
// button was used (never cleared while the program runs); the first opening
// of the run shows the step "45.0".
extern int32_t gRotBoxRefresh;
extern int32_t gRotBoxOpenedBefore;

// A field's text as a number the way the boxes read it: at most nine
// characters, decimal, 0 when it holds none.
int32_t BoxFieldInteger(const std::string& text);
double BoxFieldDegrees(const std::string& text);
// Degrees to an ANGLE16 (value x 65536 / 360 truncated toward zero, kept to
// 16 bits), and an ANGLE16 to unsigned degrees with two decimals.
uint16_t DegreesToAngle(double degrees);
std::string AngleText(uint16_t angle);

void RegisterPlaceToolDialogs();
