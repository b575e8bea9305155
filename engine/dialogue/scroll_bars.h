// Scroll bars and sliders: arrow images in the corners of a box, scroll bars
// with tracks and thumbs drawn from a text page's scroll state, the slider's
// track, handle and fill bar, and the pointer arithmetic that turns a press,
// a drag or an auto-repeat on a slider into a new value. Everything is queued
// on display list 0 like the other drawing primitives. The slider item types
// (horizontal 12, vertical 13) are built on them.
//
// Slider slots: 11 value, 12 end A, 13 end B, 14 step, 15 visible span,
// 16 minimum handle length in pixels, 17 page step (0: the step); values may
// be floats.
#pragma once

#include <cstdint>

#include "engine/dialogue/drawing.h"
#include "engine/dialogue/items.h"

struct T_TEXTPAGE;

// Slots of the sliders.
enum : int32_t {
    SLIDER_VALUE = 11,
    SLIDER_END_A = 12,
    SLIDER_END_B = 13,
    SLIDER_STEP = 14,
    SLIDER_SPAN = 15,
    SLIDER_MIN_HANDLE = 16,
    SLIDER_PAGE = 17,
};
// Run-time state bits of scroll bars and sliders (TestItemStateBits).
enum : uint32_t {
    SCROLLSTATE_VDRAG = 0x10000,     // dragging the vertical thumb or the slider's handle
    SCROLLSTATE_UP_HELD = 0x20000,
    SCROLLSTATE_DOWN_HELD = 0x40000,
    SCROLLSTATE_HDRAG = 0x80000,
    SCROLLSTATE_LEFT_HELD = 0x100000,
    SCROLLSTATE_RIGHT_HELD = 0x200000,
};
// The arrow images, unpressed (the pressed one is one below).
enum : int16_t {
    SCROLLIMAGE_DOWN = -50,
    SCROLLIMAGE_LEFT = -52,
    SCROLLIMAGE_RIGHT = -54,
    SCROLLIMAGE_UP = -56,
};
// The shortest thumb of a scroll bar, pixels.
constexpr int32_t kMinScrollThumb = 8;

// Size of the arrow image (the width of a vertical bar, height of a horizontal one).
void ScrollArrowSize(int16_t* width, int16_t* height);
// Up and down arrows in the box's right corners / left and right arrows in
// its bottom corners, pressed while the dispatched item's state says so.
void DrawVScrollArrows(T_ITEMBOX* box);
void DrawHScrollArrows(T_ITEMBOX* box);
// The page's scroll bars in the box (a null page: a vertical bar whose thumb
// fills the track); the page's thumbs are computed on the way.
void DrawScrollBars(T_TEXTPAGE* page, const T_ITEMBOX* box);
// The page's thumb positions for tracks of these lengths (-1, -1 for a bar it
// does not have).
void ComputeScrollThumbs(T_TEXTPAGE* page, int32_t hTrack, int32_t vTrack);
// A track with its outline, interior in the box's background and the handle
// from offset a to b as a raised button in the box's foreground.
void DrawSliderHandleH(const T_ITEMBOX* box, int32_t a, int32_t b);
void DrawSliderHandleV(const T_ITEMBOX* box, int32_t a, int32_t b);
// The whole slider of a draw message (type 12 horizontal, 13 vertical).
void DrawSlider(const T_DIALMSG* msg, int32_t type);
// The focus message of an item that drags a thumb or handle: losing the
// focus while dragging ends the drag and lets the pointer go.
void EndDragOnFocusLoss(const T_DIALMSG* msg);
// A slider's answer to an input event on a track from pixel `start` to `end`
// with the pointer at `pointer`: ITEM_CHANGED when the value changed, else 0.
int32_t SliderInput(T_DIALMSG* msg, int32_t start, int32_t end, int32_t pointer, int32_t type);
