// Drawing the frames of frame_handles.h on the 2D layer: a one-pixel frame
// round a rectangle and, for a handle half-size s of 1 or more, its nine
// handles as filled squares of 2s + 1 pixels, clipped to the screen. The
// resource editor frames its items with it, the layout editor its elements.
#pragma once

#include <cstdint>

#include "editors/common/frame_handles.h"

// A one-pixel line between two points of one row or one column.
void DrawFrameLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// The frame of r (a negative size swaps its corners) with its handles.
void DrawHandleFrame(const T_SCREENRECT& r, int32_t s, uint8_t colour, int32_t screenW, int32_t screenH);
