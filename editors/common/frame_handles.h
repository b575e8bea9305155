// Frames with sizing handles around rectangles of the screen: the geometry
// that editors of screen layouts share (the resource editor's items, the
// layout editor's elements). A frame has nine handles, numbered
//   1 top left     2 top middle     3 top right
//   4 middle left  5 centre         6 middle right
//   7 bottom left  8 bottom middle  9 bottom right
// each a square of 2s + 1 pixels (s the handle half-size) around its point.
// Dragging a handle moves edges (FRAMEEDGE_): the centre moves the whole
// rectangle. The drag's arithmetic is apart from its loop, so that the loop
// (which pumps the window system and draws) stays thin.
#pragma once

#include <cstdint>

// A rectangle of the screen: left, top, width and height in pixels.
struct T_SCREENRECT {
    int16_t x, y, w, h;
    bool operator==(const T_SCREENRECT&) const = default;
};

// Edges a handle moves.
enum : uint8_t {
    FRAMEEDGE_LEFT = 0x01,
    FRAMEEDGE_RIGHT = 0x02,
    FRAMEEDGE_TOP = 0x04,
    FRAMEEDGE_BOTTOM = 0x08,
    FRAMEEDGE_WHOLE = 0x10,
};
constexpr int32_t kFrameHandles = 9;
constexpr int32_t kFrameCentreHandle = 5;
constexpr int32_t kFrameBottomRightHandle = 9;
// Edges of handle 1..9 (entry 0: no handle).
extern const uint8_t kFrameHandleEdges[kFrameHandles + 1];

// The three bands of one axis: [lo, hi] pixel ranges of the near, middle and
// far handles, each end clamped to 0 .. limit - 1.
struct T_HANDLEBANDS {
    int32_t lo[3], hi[3];
};
// The corners x1 <= x2, y1 <= y2 of a rectangle (a negative size swaps them).
void FrameCorners(const T_SCREENRECT& r, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
T_HANDLEBANDS FrameBands(int32_t a1, int32_t a2, int32_t s, int32_t limit);

// -1 outside the rectangle (and its handles), 0 inside on no handle, else
// the handle 1..9. With s = 0 only inside or outside. The middle band wins
// where bands overlap. screenW and screenH clamp the bands.
int32_t HitTestFrameHandles(const T_SCREENRECT& r, int32_t s, int32_t x, int32_t y, int32_t screenW,
                            int32_t screenH);

// The bounds of a drag. A bound of kind SIZE gives only a width and height
// (the most for the outer bound, the least for the inner one); of kind
// CORNERS a rectangle (x1, y1, x2, y2, inclusive): the dragged rectangle
// stays inside the outer one and holds the inner one; of kind CROSSWISE
// (the inner bound when none is given) the rectangle may not leave the
// outer bound entirely.
struct T_DRAGBOUND {
    enum Kind : uint8_t { NONE, SIZE, CORNERS, CROSSWISE } kind = NONE;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // SIZE: x2 width, y2 height
};
// The grid of a drag: steps of the corner (gx, gy) and of the size (gw, gh),
// with their origins; steps of 1 or less do not snap.
struct T_DRAGGRID {
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    int32_t ox = 0, oy = 0, ow = 0, oh = 0;
};
// The outer bound of the whole screen.
T_DRAGBOUND ScreenDragBound(int32_t screenW, int32_t screenH);
// The inner bound to use when a drag gives none: the outer corners crosswise.
T_DRAGBOUND CrosswiseBound(const T_DRAGBOUND& outer);

// One step of a drag: the rectangle `start` with the pointer moved by
// (dx, dy) from where the drag began, for the edges given, snapped to the
// grid and kept within the bounds. The result is not normalised (a dragged
// edge may have crossed the other one).
T_SCREENRECT DragFrameStep(const T_SCREENRECT& start, uint8_t edges, int32_t dx, int32_t dy,
                           const T_DRAGBOUND& inner, const T_DRAGBOUND& outer, const T_DRAGGRID& grid);
// A rectangle whose right edge lies left of its left edge gets them swapped
// (its size becomes the absolute difference plus one); the same vertically.
T_SCREENRECT NormaliseFrame(const T_SCREENRECT& r);
