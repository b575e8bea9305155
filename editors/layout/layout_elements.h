// The layout editor's element commands: new screen layouts, windows, texture
// windows, icons and instruments; editing, duplicating and deleting the
// selected element; loading and unloading the background pictures of a
// screen layout and of a window.
//
// Editing goes through the element dialogues (EDIT_C_CONS, EDIT_C_TCON,
// EDIT_C_ICON, EDIT_C_NUM, EDIT_C_TEX, EDIT_C_SPR, EDIT_C_BAR, EDIT_C_USR):
// the editor copies the element's record into its edit block, runs the
// dialogue on it, reacts to the dialogue's result and stores the copy back.
//
// The edit block (gLayoutEditBlock) per element kind:
//   window      the 119-byte view record with X, width, Y, height at 8, 10,
//               12, 14 instead of the rectangle, the start viewpoint (99) and
//               the icon set / image (95) shown + 1; at 119 the Ref32 of the
//               image's name (texture windows)
//   icon        the 24-byte icon record; at 24 the Ref32 of the name of its
//               main button's command
//   instrument  x, y, width, height, kind (int16 x5), variable + 1 (int16 at
//               10), the variable's value (int32 at 12) and style (uint32 at
//               16), the style byte the colour grid edits first (20), the
//               Ref32 of the image name (21, image instruments), the slot + 1
//               (int16 at 25)
#pragma once

#include <cstdint>

#include "engine/core/view_record.h"
#include "engine/media_editor_services.h"

enum : int32_t {
    LAYEDIT_WINDOW_X = VIEWREC_LEFT,
    LAYEDIT_WINDOW_WIDTH = VIEWREC_RIGHT,
    LAYEDIT_WINDOW_Y = VIEWREC_TOP,
    LAYEDIT_WINDOW_HEIGHT = VIEWREC_BOTTOM,
    LAYEDIT_WINDOW_IMAGE_NAME = kViewRecordSize,  // Ref32
    LAYEDIT_ICON_NAME = 24,                        // Ref32
    LAYEDIT_INSTR_INDEX = 10,                      // variable + 1
    LAYEDIT_INSTR_VALUE = 12,
    LAYEDIT_INSTR_STYLE = 16,
    LAYEDIT_INSTR_COLOUR_BYTE = 20,
    LAYEDIT_INSTR_IMAGE_NAME = 21,                 // Ref32
    LAYEDIT_INSTR_SLOT = 25,                       // slot + 1
    kLayoutEditBlockSize = 128,
};
// The style word's bytes: the font, the background and the foreground colour.
enum : int32_t {
    INSTRSTYLE_FONT_BYTE = 17,
    INSTRSTYLE_BACKGROUND_BYTE = 18,
    INSTRSTYLE_FOREGROUND_BYTE = 19,
};
constexpr int32_t kLayoutEditNameSize = 80;

// The element dialogues' own results besides OK and Cancel.
enum : uint32_t {
    LAYRESULT_DELETE = 0x4D00A001,
    LAYRESULT_PICK_IMAGE = 0x4D00A014,
    LAYRESULT_PICK_FUNCTION = 0x4D00A00D,
    LAYRESULT_EDIT_USER_FUNCTION = 0x4D00A002,
};

// (The user-function and marker-setting codes are in engine/media_editor_services.h.)
// A function code with nothing to do.
constexpr uint32_t kNoFunctionCode = 0x46000000;

// The edit block (an engine block; null before the first edit).
extern uint8_t* gLayoutEditBlock;

// EditLayoutElement's modes.
enum : int32_t {
    LAYEDITMODE_EDIT = 0,
    LAYEDITMODE_NEW = 1,   // Cancel deletes the element
    LAYEDITMODE_STORE = 2, // the element's current rectangle stored, no dialogue
};
// Edits the first selected element: 0x58000002 when it was deleted, else 0x58000001.
uint32_t EditLayoutElement(int32_t mode);

// The commands (the code being run picks the kind of a new window).
void LayoutCmd_NewWindow();
void LayoutCmd_NewIcon();
void LayoutCmd_NewInstrument();
void LayoutCmd_Edit();
void LayoutCmd_Duplicate();
void LayoutCmd_Delete();
void LayoutCmd_LoadLayoutPicture();
// A window picture loaded makes the views' background the pictures'; a
// choice cancelled or a file refused changes nothing. The last one unloaded
// gives the background back as it was before (plain when no picture was
// loaded in this run).
void LayoutCmd_LoadWindowPicture();
void LayoutCmd_UnloadLayoutPicture();
void LayoutCmd_UnloadWindowPicture();
// What those commands need to do anything: an element selected (Duplicate,
// Delete), a picture behind the current screen layout or the current window
// (the Unload ... Picture commands).
bool LayoutElementSelected();
bool LayoutPictureLoaded();
bool WindowPictureLoaded();

// ---- the arithmetic of the window dialogue ------------------------------------------------------
// The window's terms {width, height, x, y} (as VIEWREC_INITIAL holds them)
// from the dialogue's X, width, Y, height under `flags` on a screen of w x h;
// without anchoring flags the terms are half width, half height, centre x
// and centre y.
struct T_WINDOWTERMS {
    int32_t width, height, x, y;
    bool operator==(const T_WINDOWTERMS&) const = default;
};
T_WINDOWTERMS WindowTermsFromDialogue(uint16_t flags, int32_t x, int32_t width, int32_t y, int32_t height, int32_t w,
                                      int32_t h);

// The instrument-variable defaults (the configuration's record 16): the
// variable's entry set to value and style (appended when it has none; the
// record made when there is none). False without memory.
bool SetInstrumentDefault(int32_t variable, uint32_t value, uint32_t style);
// The smallest variable without a default entry, or -1 when all 100 have one.
int32_t FreeInstrumentVariable();
