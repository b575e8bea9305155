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

// ---- the shape built-ins of the script language (opcodes 608 to 639) -------------------------
constexpr int32_t kShapeBuiltinFirst = 608;
constexpr int32_t kShapeBuiltinCount = 32;
// Runs shape built-in `opcode` on the shape under edit with its arguments
// (the first argument first). A built-in whose result is a reference sets
// *field to the field it refers to (null: the null reference) and *fieldSize
// to its width; the others return their integer result (0 when they have
// none). Outside the shape editor nothing changes, integer results are -1
// and references null.
int32_t RunShapeBuiltin(int32_t opcode, const int32_t* args, void** field, int32_t* fieldSize);
