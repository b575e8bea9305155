// Three dialogs of the shape editor with more settings than a value dialog,
// each serving one engine dialogue through the dialogue bridge:
//
//   class          template              dialogue         data block (gDialogueData)
//   CEditSExtrude  192 "Extrude and Spin" EDIT_S_EXTRUDE   the 52 bytes of gExtrudeSettings
//                                                          (editors/shape/shape_extrude.h)
//   CEditSOpts     197 "Options"          EDIT_S_OPTS      u32 option bits, i16 geometric step
//                                                          exponent, i16 relative step
//   CEditSTxr      200 "Texture"          EDIT_S_TXR       a T_SHAPETEXTURE entry, then at byte 26
//                                                          a Ref32 to the image's name
//
// Each reads what it shows from the block when it opens; OK checks every
// field (a field out of its range gets the framework's message and the
// focus, and the dialog stays open), writes the values back and answers
// 0x58000001; Cancel answers 0x58000002 and writes nothing.
//
// Extrude and Spin: the angle is shown in degrees ("%.2f" of value * 360 /
// 65536) and stored as trunc(degrees * 65536 / 360); the axis radios relabel
// the two centre captions at once (X: "Y Center", "Z Center"; Y: "X Center",
// "Z Center"; Z: "X Center", "Y Center"); "Close Ends" checked clears flag bit
// 0; the facet radios set bits 1-2 (None 2, Triangles 0, Squares 4).
//
// Options: byte 0 is rebuilt from its seven check boxes; byte 1 from the
// marker radios (bits 0-1) and "Large markers" (bit 2); byte 2 from the
// next-colour radios (bits 1-2), "Import Children" (bit 0 set when it is not
// checked) and "Lighting" (bit 4); byte 3 is kept. The geometric step is
// chosen in a list of "/ 8" to "/ 256" (exponents 3 to 8); the relative step
// is 1 to 10000.
//
// Texture: the scales and offsets are shown as value / 256 ("%.2f") and
// stored as trunc(value * 256); scales -128 to 127.89, offsets 0 to 127.89,
// pixel size 0 to 4. "Choose" and "Delete" store the values like OK and
// answer 0x5400002c and 0x54000001.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_SHAPE_EXTRUDE = 192,
    IDD_SHAPE_OPTIONS = 197,
    IDD_SHAPE_TEXTURE = 200,
};
// Extrude and Spin.
enum : int32_t {
    IDC_EXTRUDE_ANGLE = 1564,
    IDC_EXTRUDE_AXIS_X = 1704,
    IDC_EXTRUDE_AXIS_Y = 1728,
    IDC_EXTRUDE_AXIS_Z = 1752,
    IDC_EXTRUDE_CENTRE_1_LABEL = 1565,
    IDC_EXTRUDE_CENTRE_2_LABEL = 1566,
    IDC_EXTRUDE_CENTRE_1 = 1567,
    IDC_EXTRUDE_CENTRE_2 = 1568,
    IDC_EXTRUDE_MOVE_X = 1718,
    IDC_EXTRUDE_MOVE_Y = 1739,
    IDC_EXTRUDE_MOVE_Z = 1763,
    IDC_EXTRUDE_SCALE = 1577,
    IDC_EXTRUDE_SCALE_X = 1578,
    IDC_EXTRUDE_SCALE_Y = 1579,
    IDC_EXTRUDE_SCALE_Z = 1580,
    IDC_EXTRUDE_STEPS = 1651,
    IDC_EXTRUDE_CLOSE_ENDS = 1056,
    IDC_EXTRUDE_NONE = 1464,
    IDC_EXTRUDE_TRIANGLES = 1674,
    IDC_EXTRUDE_SQUARES = 1645,
};
// Options.
enum : int32_t {
    IDC_SOPT_POINTS = 1146,
    IDC_SOPT_LINES = 1144,
    IDC_SOPT_POINT_NUMBERS = 1147,
    IDC_SOPT_CUBE_EDGES = 1142,
    IDC_SOPT_CUBE_POINTS = 1143,
    IDC_SOPT_ALL_LINES = 1141,
    IDC_SOPT_FACET_NUMBERS = 1145,
    IDC_SOPT_MARKER_X = 1444,
    IDC_SOPT_MARKER_DOT = 1443,
    IDC_SOPT_MARKER_PLUS = 1442,
    IDC_SOPT_LARGE_MARKERS = 1952,
    IDC_SOPT_IMPORT_CHILDREN = 1345,
    IDC_SOPT_NEXT_COLOUR = 1463,
    IDC_SOPT_ALTERNATE = 1461,
    IDC_SOPT_LIGHT_FACET = 1462,
    IDC_SOPT_LIGHTING = 2923,
    IDC_SOPT_GEOMETRIC = 1320,
    IDC_SOPT_RELATIVE = 1545,
};
// Texture.
enum : int32_t {
    IDC_STXR_IMAGE = 1334,
    IDC_STXR_SCALE_X = 1714,
    IDC_STXR_SCALE_Y = 1736,
    IDC_STXR_OFFSET_X = 1706,
    IDC_STXR_OFFSET_Y = 1730,
    IDC_STXR_PIXEL_SIZE = 1498,
    IDC_STXR_CHOOSE = 1054,
    IDC_STXR_DELETE = 1919,
};

// The blocks.
enum : int32_t {
    SOPTBLOCK_OPTIONS = 0,        // u32: byte 0 view checks, byte 1 markers, byte 2 new facets
    SOPTBLOCK_GEOMETRIC_STEP = 4, // i16 exponent 3..8
    SOPTBLOCK_RELATIVE_STEP = 6,  // i16 1..10000
    kShapeOptionsBlockSize = 8,
    STXRBLOCK_NAME = 26,          // Ref32 to the image's name
    kShapeTextureBlockSize = 30,
};
// The option bits the dialog shows.
enum : uint32_t {
    SOPT_VIEW_CHECKS = 0x7F,         // byte 0, bits 0-6
    SOPT_MARKER = 0x300,             // byte 1, bits 0-1: 0 "x", 1 ".", 2 "+"
    SOPT_LARGE_MARKERS = 0x400,
    SOPT_NO_CHILDREN = 0x10000,      // byte 2, bit 0
    SOPT_NEXT_COLOUR = 0x60000,      // byte 2, bits 1-2: 0 next, 1 alternate, 2 light facet
    SOPT_LIGHTING = 0x100000,        // byte 2, bit 4
    SOPT_REWRITTEN = 0xFFFFFF,       // bytes 0 to 2; byte 3 is kept
};
constexpr int32_t kGeometricStepLow = 3, kGeometricStepHigh = 8;
constexpr int32_t kRelativeStepLow = 1, kRelativeStepHigh = 10000;
// The end codes of Texture's "Choose" and "Delete".
constexpr uint32_t kTextureChooseResult = 0x5400002C;
constexpr uint32_t kTextureDeleteResult = 0x54000001;

extern const T_DLGTEMPLATE kShapeExtrudeTemplate;
extern const T_DLGTEMPLATE kShapeOptionsTemplate;
extern const T_DLGTEMPLATE kShapeTextureTemplate;

// Makes the three dialogs available to the bridge (both hosts call it at start).
void RegisterShapeOptionDialogs();
