// The image editor's mode state: the menu area, the pointer and tool state,
// the discard copy, and the mode's entry points (defined in image_editor.cpp).
// The canvas and the commands include this header; the mode includes them.
//
// The editor edits one image at a time, the current image gCurrentImage
// (image_data.h), in place in the image block. Entering it and every change
// of the current image takes a discard copy of the image's words, data and
// name record, which Discard Changes puts back.
//
// The in-world menus MENU_P_MAIN, MENU_P_TOOLS and MENU_P_STATUS get the menu
// area as their data block (laid out as every editor's,
// editors/common/editor_frame.h; the negative offsets are in front of it):
//
//    -9  uint8[8]   lit bits of the common commands 0x4D020000 + n (n < 64)
//    -1  uint8      the editor kind (96)
//     0  uint8[16]  lit bits of the image commands 0x4D00E000 + n (n < 128)
//    16  uint8      status flags (IMFLAG_)
//    17  uint8      0
//    18  int16      current image number
//    20  Ref32      the current image's name
//    24  int16      its width
//    26  int16      its height
//    28  int16      pointer x in image pixels
//    30  int16      pointer y
//    32  int16      width of the dragged rectangle
//    34  int16      its height
//    36  Ref32      the current image's flag letters
//    40  uint8      left colour
//    41  uint8      right colour
//    42  uint8      1 while the magnifier pane is on
#pragma once

#include <cstdint>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/image/image_codes.h"
#include "engine/core/events.h"

// ---- the menu area -------------------------------------------------------------------------------
enum : int32_t {
    IMENU_COMMON_LIGHTS = EDMENU_COMMON_LIGHTS,
    IMENU_EDITOR_KIND = EDMENU_EDITOR_KIND,
    IMENU_LIGHTS = 0,
    IMENU_FLAGS = 16,
    IMENU_ZERO = 17,
    IMENU_IMAGE = 18,
    IMENU_NAME = 20,
    IMENU_WIDTH = 24,
    IMENU_HEIGHT = 26,
    IMENU_POINTER_X = 28,
    IMENU_POINTER_Y = 30,
    IMENU_DRAG_WIDTH = 32,
    IMENU_DRAG_HEIGHT = 34,
    IMENU_FLAG_LETTERS = 36,
    IMENU_LEFT_COLOUR = 40,
    IMENU_RIGHT_COLOUR = 41,
    IMENU_MAGNIFIER = 42,
    kImageMenuBefore = kEditorMenuBefore,
    kImageMenuAfter = 44,
};
enum : uint8_t {
    IMFLAG_POINTER_OVER_IMAGE = 0x01,
    IMFLAG_DRAGGING = 0x02,
    IMFLAG_NO_IMAGE = 0x04,
};
extern uint8_t* const gImageMenuData;

// ---- mode state ------------------------------------------------------------------------------------
// What the pointer does (IMAGE_POINTER_STATE); a negative state is also the
// pointer image shown.
enum : int16_t {
    IMGPTR_NO_TOOL = -1,
    IMGPTR_BRUSH = 0,
    IMGPTR_TOOL_ARMED = 1,
    IMGPTR_PLACING_MAGNIFIER = 2,
    IMGPTR_SELECTING = 3,
    IMGPTR_RECTANGLE = 4,
    IMGPTR_LINE = 5,
    IMGPTR_ELLIPSE = 6,
};
extern int32_t gNextImageEditorMode;  // -1 stay, else the next mode code (0 ends the program)
extern uint8_t gImageModified;        // the current image has changes not handed to the display
extern uint8_t gImageEditorRunning;
extern uint8_t gImageNamingStep;      // a new image is being named: no redraws
extern uint32_t gImageToolCode;       // the current tool's command, 0 none
extern int16_t gImagePointerState;
extern int16_t gSavedPointerState;
extern uint32_t gSavedToolCode;
extern uint8_t gToolStateSaved;
extern uint8_t gStampStepOpen;        // an undo step of a paint stroke is open
extern uint32_t gCurrentImageCommand;
extern uint8_t gImageScriptMode;      // no alerts or dialogs (tests, scripts)

// The discard copy: the current image as it was when it became current.
struct T_IMAGEDISCARD {
    bool held = false;          // false: the image is new (Discard deletes it)
    uint16_t widthWord = 0, heightWord = 0;
    std::vector<uint8_t> data;
    bool named = false;
    uint8_t nameRecord[40] = {};
    uint32_t dirtyFlags = 0;
};
extern T_IMAGEDISCARD gImageDiscard;

// The brush: pixels cut from an image (colour 0 transparent), carried under
// the pointer in pointer state 0 and stamped by a click (image_draw.h). Its
// capacity at the editor's entry; it grows to what a cut needs.
constexpr int32_t kBrushBufferBytes = 32000;
struct T_BRUSH {
    std::vector<uint8_t> pixels;  // width * height, rows top first; 0 transparent
    int32_t width = 0, height = 0;
    int32_t capacity = 0;
    bool exists = false;
};
extern T_BRUSH gBrush;

// ---- interfaces --------------------------------------------------------------------------------------
// 0 when the editor runs; 0x4D000001 when it cannot start.
int32_t EnterImageEditor();
// -1 to stay, else the next mode code.
int32_t ImageEditorTick();
// The last tick found nothing to do (no menu choice, no input): the main
// loop may sleep until input.
bool ImageEditorWaits();
// Stores the current image and puts back what entering changed; gNextImageEditorMode.
int32_t ExitImageEditor();
void LeaveImageEditorMode();
// Places the editor's click area (its icon) over the whole screen as it is now.
void PlaceImageEditorIcon();
// Runs one command code (the drain's handler too).
int32_t DispatchImageCommand(uint32_t code);
// Sets or clears a command's lit bit and refreshes the in-world menus.
void SetToolButtonLight(uint32_t code, bool on);
// When the current image has changes: hands them to the display, or deletes
// the image when its width or height is 0.
void StoreCurrentImage();
// Takes x, y and state of every image's record in the current display
// window's image table (zeros for numbers without a slot); done at entry and
// after every image file load. The leave puts them back.
void SaveWindowImagePlaces();
void RestoreWindowImagePlaces();
// The command table's look-up and what the program can do of its rows.
const T_COMMANDENTRY* FindImageCommand(uint32_t code);
const char* ImageCommandName(uint32_t code);
bool ImageCommandAvailable(uint32_t code);
// The "not available" alert of the image editor. No row of the table holds
// it; a row that did would be greyed (CommandAvailable).
void ImageCmd_NotAvailable();
// Whether the world's access flags forbid editing its images.
bool ImageEditingRefused();
// The lit tool's menu check: true when `code` is the current tool.
bool ImageToolChecked(uint32_t code);
