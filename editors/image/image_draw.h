// The image editor's drawing primitives, the pens, and the brush.
//
// Coordinates: "visible" coordinates count from the image pixel shown at the
// canvas rectangle's top-left (gImagePlace.left, top); "canvas" coordinates
// are the screen's. FillImageRect works in visible coordinates; DrawPenLine
// and FillEllipse take canvas coordinates and subtract the rectangle's left
// and top themselves.
//
// Mode bits of the primitives: DRAWMODE_IMAGE writes the image (every
// overwritten row is recorded in the undo journal, the image group), and
// DRAWMODE_SCREEN draws on the canvas (and the magnifier), colour 0 in the
// display colour.
//
// The pen table: ten pens, pen n is n + 1 pixels wide and made of filled
// rectangles {x0, y0, x1, y1} relative to the pen's top-left corner.
//
// The brush (gBrush, image_mode_state.h): pixels cut from an image (colour 0
// transparent), kept by the editor beside the image block; while it is
// carried (pointer state 0) a click stamps it with its top-left corner under
// the pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "editors/image/image_mode_state.h"

enum : int32_t {
    DRAWMODE_SCREEN = 1,
    DRAWMODE_IMAGE = 2,
    DRAWMODE_BOTH = 3,
};
constexpr int32_t kPenCount = 10;
constexpr int32_t kPenMostRects = 7;
struct T_PENRECT {
    int16_t x0, y0, x1, y1;
};
struct T_PEN {
    int16_t width;
    int16_t count;
    T_PENRECT rects[kPenMostRects];
};
extern const T_PEN kPens[kPenCount];
extern int16_t gPenIndex;  // the current pen, 0 at start

// The display colour (settings byte 29, 1 when it is 0): how colour 0 shows.
uint8_t ImageDisplayColour();

// Fills the rectangle (visible coordinates, inclusive) clipped to the visible
// part of the image; nothing when it lies wholly outside.
void FillImageRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, int32_t mode);
// A line of pen stamps from (x0, y0) to (x1, y1), canvas coordinates (Bresenham).
void DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, int32_t mode);
// A filled ellipse centred on (cx, cy) reaching to (x, y), canvas coordinates.
void FillEllipse(int32_t cx, int32_t cy, int32_t x, int32_t y, uint8_t colour, int32_t mode);

// Makes `pixels` (w x h) the brush: 0, or -1 (null pixels, a size of 0 or
// no memory: message 2551 and no brush).
int32_t SetBrushImage(const uint8_t* pixels, int32_t w, int32_t h);
// Copies the rectangle (visible coordinates, ordered and inside the image)
// into the brush, pixels of `transparent` becoming 0. 0, or -1.
int32_t CutBrushFrom(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t transparent);
// Stamps the brush with its top-left at canvas position (x, y): with the
// left button its own colours, with the right one `rightColour` (the display
// colour when that is 0) under its opaque pixels. Opens the stamping step
// when none is open; the caller closes it when the buttons are released.
void StampBrushAt(int32_t x, int32_t y, bool leftButton, uint8_t rightColour);
// Closes an open stamping step.
void CloseStampStep();
// Forgets the brush (the editor leaves).
void ReleaseBrush();
