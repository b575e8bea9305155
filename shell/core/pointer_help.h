// The pointer's look over the view: the cursor chosen per mode and tool, the
// cursor built from an engine pointer image, the help line in the frame's
// message line and the view's tool tip, and, in browser-style viewing, the
// hyperlinks (anchors) world objects carry in their text attribute.
//
// Cursors are named by id (the frame turns an id into its picture):
//   32512 arrow, 32514 hourglass, 1432 link, 485 plain tool, 1452 move,
//   1563 rotate, 556 scale (the object manipulator's handles), 553, 557, 555,
//   579, 580, 576, 578, 577, 581 (the texture tools 1 to 9 in the order of
//   kTextureToolHelp), and kBuiltCursor for the picture last built from an
//   engine pointer image (CursorFromSprite).
//
// Help texts are engine text (Windows-1252) of at most kHelpTextSize - 1
// bytes; the anchor fields hold at most kAnchorFieldSize - 1 bytes each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/anchors.h"

enum : int32_t {
    CURSORID_ARROW = 32512,
    CURSORID_WAIT = 32514,
    CURSORID_LINK = 1432,
    CURSORID_TOOL = 485,
    CURSORID_MOVE = 1452,
    CURSORID_ROTATE = 1563,
    CURSORID_SCALE = 556,
    CURSORID_BUILT = -2,  // the cursor built from an engine pointer image
    CURSORID_HIDDEN = -3, // no cursor: the image editor draws a cross hair in its place
};
constexpr int32_t kHelpTextSize = 256;
constexpr int32_t kAnchorFieldSize = 256;
// The system cursor size: a built cursor's picture is cut to it.
constexpr int32_t kCursorSize = 32;
// Pointer images -1 and -68 stand for the arrow and the hourglass.
constexpr int32_t kArrowPointerImage = -1;
constexpr int32_t kHourglassPointerImage = -68;
// The object run-time word's bits the anchor handling clears.
constexpr uint16_t kRuntimeLinkShown = 0x1000;
constexpr uint16_t kRuntimeLinkPressed = 0x2000;
// Pick codes at or above this are the drag object's handles.
constexpr uint16_t kHandlePickCode = 0xF000;
// Engine state bits under which no pick is made for the help.
constexpr uint32_t kNoPickStateFlags = 0xC018;

extern int32_t gCurrentCursor;     // the cursor last set on the view
extern int32_t gDefaultCursor;     // the cursor of the plain state
extern int32_t gBuiltCursorExists; // gDefaultCursor is CURSORID_BUILT
extern int32_t gViewPointerHidden;  // HideViewPointer: the view shows CURSORID_HIDDEN in place of the default
extern char gStatusHelpText[kHelpTextSize];  // last text put into the message line
extern char gToolTipText[kHelpTextSize];     // the view's tool tip
// The anchor last shown by the link help (the link popup's commands use it).
extern char gAnchorAddress[kAnchorFieldSize];
extern char gAnchorDescription[kAnchorFieldSize];
extern char gAnchorTarget[kAnchorFieldSize];

// A cursor built from a pointer image: kCursorSize x kCursorSize or smaller,
// one byte a pixel: 0 transparent, 1 black, 2 white.
enum : uint8_t { CURSORPIXEL_CLEAR = 0, CURSORPIXEL_BLACK = 1, CURSORPIXEL_WHITE = 2 };
struct T_CURSORPICTURE {
    int32_t width = 0, height = 0;
    int32_t hotX = 0, hotY = 0;
    std::vector<uint8_t> pixels;
};
// The picture of an image record (22-byte record, pixels through its Ref32)
// with palette `rgb` (768 bytes): cut to kCursorSize; colour 0 clear, a
// palette colour of all-zero components black, any other white; the hot
// spot the record's. False (nothing built) for a null record, no pixels or
// a width or height below 1.
bool CursorPictureOf(const uint8_t* imageRecord, const uint8_t* rgb, T_CURSORPICTURE* out);

// Clears the help texts, the anchor fields and the cursor state (the arrow
// is the default and current cursor).
void ResetPointerHelp();

// Makes `id` the view's cursor when it differs from gCurrentCursor.
void SetViewCursor(int32_t id);
// The default cursor, or CURSORID_HIDDEN while the view's pointer is hidden.
int32_t PlainCursor();

// Puts `text` into the frame's message line when it differs (ignoring case)
// from gStatusHelpText, and remembers it; an empty text shows the idle
// message. The title is not shown.
void ShowStatusHelp(const char* title, const char* text);

// The help of one texture tool (1 to 9) and of the manipulator's handle
// families; null for a tool or handle outside them.
struct T_POINTERHELP {
    int32_t cursor;
    const char* title;
    const char* text;
};
const T_POINTERHELP* TextureToolHelp(int32_t tool);
const T_POINTERHELP* HandleHelp(int32_t handle);

// The world editor's help for a pick: a handle of the drag object with the
// manipulator on (handle codes from kHandlePickCode in the pick's facet
// half), else the texture tool over a facet with an applied texture with
// texture manipulation on; null for the plain state.
struct T_PICKRESULT;
const T_POINTERHELP* WorldEditorHelpFor(const T_PICKRESULT& pick);

// The world editor's help at the pointer (run by the step in that mode):
// the handle under the pointer with the manipulator on, else the texture
// tool over a textured facet with texture manipulation on, else the default
// cursor and no text. The pick is made afresh at the pointer (not under
// engine state bits 0xC018 or with the right button down).
void WorldEditorPointerHelp();

// The browser-style viewing mode's help for the picked object (0 or less:
// none): the link cursor and the anchor's description or address, or the
// plain state again.
void AnchorPointerHelp(int32_t object);

// The link popup's commands (Open, Open in New Window, Copy Link Location)
// on the anchor last shown: true when `id` is one of them.
bool LinkPopupCommand(uint32_t id);

// The engine's pointer-image setter, CursorFromSprite (engine/shell_services.h),
// is defined here: -1 the arrow and -68 the hourglass become the default
// cursor (a built cursor is dropped); any other image becomes a built cursor
// from its record (the pointer image's 22-byte image record, in the colours
// of the working palette); a picture that cannot be built changes nothing.
// The default cursor is then made current unless the link cursor is.
