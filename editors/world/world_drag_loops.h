// The three modal loops that follow the pointer while the main button drags a
// handle of the current object (world_drag_handles.h starts them): edge
// handles rotate the object about the edge's axis, face-corner handles scale
// it, face-centre handles move it. Each loop waits until the pointer moved
// more than 2 pixels (or, scaling and moving, the wheel turned), then keeps
// the object clear of new collisions and grid or face stops by bisection,
// shows the outcome in the dragged handle's colour, moves or rescales the
// children by Drag Children, and makes the whole drag one undo step (code
// 0x1B) that Escape takes back. A release before the pointer moved changes
// nothing.
//
// Keyboard modifiers (the keyboard state's modifier byte, read once a pass):
//   bits 0-1 (Shift)  only the dominant axis changes; a turn goes in eighths
//   bit 2 (Ctrl)      a pure turn about the axis; proportional scaling; a move
//                     along the face's normal alone
//   bit 3 (Alt)       no collision or snap test
// The cancel key is entry 1 of the key-state array (Escape): its held bit
// cancels the drag and is cleared.
#pragma once

#include <cstdint>

// Corners and axis of the edge handles 1 to 12 (corner k: bit 2 maximum x,
// bit 1 maximum y, bit 0 maximum z).
struct T_EDGEHANDLE {
    uint8_t corner0, corner1, axis;
};
extern const T_EDGEHANDLE kEdgeHandles[12];
// Side masks and drag planes (0 x and y, 1 x and z, 2 y and z) of the
// face-corner handles 13 to 36.
struct T_CORNERHANDLE {
    uint8_t mask, plane;
};
extern const T_CORNERHANDLE kCornerHandles[24];

constexpr uint8_t kModDominantAxis = 0x03;
constexpr uint8_t kModSpecial = 0x04;
constexpr uint8_t kModNoCollision = 0x08;
constexpr int32_t kCancelKey = 1;
constexpr int32_t kDragSlack = 2;    // pixels the pointer may move before a drag starts
constexpr int32_t kWheelNotch = 120;

// Each runs until the main button is released (or the pump asks to quit);
// `colours` is the handle colour table (handle 1 first).
void RotateDrag(int32_t handle, uint8_t* header, uint8_t* colours);
void ScaleDrag(int32_t handle, uint8_t* header, uint8_t* colours);
void MoveDrag(int32_t handle, uint8_t* header, uint8_t* colours);

