// The software mouse pointer. The shell normally turns the pointer image into
// a window cursor; in the image editor the engine draws the pointer image
// itself into every active display window, so that it can be painted over and
// restored. With several display windows the engine can also show a hand-over
// pointer (interface image 24) in every other window, at the same place
// relative to the shared tracking point (gPointerTrack).
//
// Drawing goes through the current display's operations 7 (draw an image
// record, saving what lies under it) and 8 (put the saved background back).
#pragma once

#include <cstdint>

#include "engine/core/engine_state.h"

// Visibility counter: 0 shown, below 0 hidden (the depth of nested hides);
// -1 at start.
extern int8_t gPointerVisible;
// Set by drawing routines while they keep the pointer hidden: MovePointerImage
// then does nothing.
extern uint8_t gPointerHiddenForDraw;
// Set while the image editor's tick draws the pointer for its current tool:
// MovePointerImage then only moves the record, without hiding and showing.
extern uint8_t gPointerMoveHeld;

// The point the hand-over pointers are centred on {x, y}.
extern int16_t gPointerTrack[2];

// The interface image drawn as the hand-over pointer in the other windows.
constexpr int32_t kHandOverPointerImage = 24;

// The ENGINE_... bits of gEngineStateFlags are beside it in engine_state.h.

// Outside the image editor increments the counter and returns it. In the
// image editor: at 0 nothing happens; at -1 the pointer image is drawn into
// every active display window before the counter becomes 0; else increments.
int8_t ShowPointer();
// Decrements the counter; in the image editor the pointer image is erased from
// every active display window when the counter goes from 0 to -1.
int8_t HidePointer();
// In the image editor: follows gMouseState with the drawn pointer.
void MovePointerImage();
// Selects the pointer image: a positive number is a world image, -k the
// interface image k. 0 on success or when n is already current, -1 (nothing
// changes) when n is invalid.
int16_t SetPointerImage(int16_t n);
// Shows the busy pointer (interface image 68) while it lives and puts the
// previous image back on every way out.
class BusyPointer {
public:
    BusyPointer() : saved_(gPointerImage) { SetPointerImage(-68); }
    ~BusyPointer() { SetPointerImage(saved_); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    int16_t saved_;
};
// The hand-over pointer: placed in every other window / in the current window,
// or erased from the other windows. They act only while the hand-over pointer
// is shown (state bit 0x08 or 0x10) and enabled (0x20).
void MovePointerToWindow();
void CentrePointerInWindow();
void HidePointerInOtherWindows();

// Number of world and interface images loaded (from their image chunks).
int32_t WorldImageCount();
int32_t InterfaceImageCount();
