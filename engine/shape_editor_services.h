// What the engine reads of the shape editor and asks of it: the point capture
// of the shape views, the view options, and the status line. Declared here,
// on the engine's side, and defined by the shape editor (editors/shape): the
// engine never includes an editor's header.
#pragma once

#include <cstdint>

// The renderer copies the transformed points of this object (-1: none) into
// gCapturePointBuffer.
extern int16_t gCaptureObjectNumber;
extern void* gCapturePointBuffer;
// Display options of the shape editor's views; 0 outside the editor.
extern uint32_t gShapeViewOptions;

// The shape editor's status message: the text (null when cleared), its count
// and the message flag (bit 2 of the status flags).
extern const char* gShapeStatusText;
extern int32_t gShapeStatusCount;
extern uint8_t gShapeStatusFlags;
constexpr uint8_t kShapeStatusMessage = 0x04;

// Shows (text) or clears (null) the status message; while the shape editor
// runs its status line redraws at once.
void ShowShapeStatusMessage(const char* text, int32_t count);
