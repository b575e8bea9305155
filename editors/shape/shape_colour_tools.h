// The shape editor's colour tools: Light Facets recolours the facets of the
// shape under edit by a directional light the user steers in the light tool
// ("EDIT_LIGHTSHAPE"), and Animated Colors edits the shape's per-cell facet
// colours (the animated-colours section) in "EDIT_S_ACL". Each is one undo
// step of the shape group (step code 39).
//
// The light tool's data block (8 bytes):
//   +1 i16 light angle 1, the elevation (0x4000 a quarter turn up)
//   +3 i16 the editor light's brightness (its first value)
//   +5 u8  ambient level (256 = full light)
//   +6 i16 light angle 2, the azimuth
// The tool keeps its values from one run to the next (45 degrees up, 0,
// brightness 3000, ambient 64 at first); the world's ambient level comes
// back when the tool ends.
//
// The editor light is a light-source record of its own: on, directional,
// one-sided (facets turned away get the ambient level only), a falloff of
// 1.0 against its direction's length of 4000 (the intensity, held in its
// second brightness field), so that a brightness of 4000 lights a facet
// facing the light fully and 3000 to three quarters.
//
// The animated-colours work block: {i16 8, u16 length, u16 n, u16 cells}
// then cells rows of n colours (facet k of a row at byte k - 1). While the
// dialogue runs gDialogueData points 6 bytes in: +0 i16 the current cell
// (from 1), +2 the rows; -2 i16 the current row's offset from the rows
// ((cell - 1) x n), -4 i16 the number of cells.
#pragma once

#include <cstdint>

enum : int32_t {
    LIGHTSHAPE_ANGLE1 = 1,
    LIGHTSHAPE_BRIGHTNESS = 3,
    LIGHTSHAPE_AMBIENT = 5,
    LIGHTSHAPE_ANGLE2 = 6,
    kLightShapeBlockSize = 8,
    // The editor light's intensity: its direction's length.
    kEditorLightIntensity = 4000,
    kEditorLightBrightness = 3000,
    kLightShapeAmbient = 64,
    kLightShapeAngle1 = 0x2000,
    // The step code of both tools.
    kShapeColourStepCode = 39,
};

// The animated-colours dialogue's data block (offsets from gDialogueData).
enum : int32_t {
    SACL_CELLS = -4,   // i16 number of cells
    SACL_ROW = -2,     // i16 offset of the current row
    SACL_CELL = 0,     // i16 current cell, from 1
    SACL_ROWS = 2,     // the rows
    kSaclBlockHead = 8,  // the work block's head; gDialogueData is 6 bytes in
    kSaclDataAt = 6,
};
// Answers of "EDIT_S_ACL" besides OK and Cancel.
enum : uint32_t {
    SACL_DELETE = 0x54000001,
    SACL_PREVIOUS = 0x54000002,
    SACL_NEXT = 0x54000003,
    SACL_ROW_STEP = 0x55000100,  // + k (0 .. 15): the row offset grows by k
};
// The in-world dialogue's items the loop sets before each run.
enum : int16_t {
    SACL_ITEM_PREVIOUS = 5,
    SACL_ITEM_NEXT = 6,
    SACL_ITEM_CHART = 11,
};

// The editor light's current values (brightness, the two angles and the
// ambient level the tool shows when it opens next).
struct T_LIGHTSHAPESTATE {
    int16_t angle1, angle2, brightness;
    uint8_t ambient;
};
T_LIGHTSHAPESTATE LightShapeState();
// Back to the values the program starts with.
void ResetLightShapeState();

void LightShapeFacets();         // 0x4D009059 "Light Facets..."
void EditShapeAnimatedColours();  // 0x4D009067 "Animated Colors..."
