// The shape editor's mode (0x4D000003, editor kind 48): entering it on the
// world editor's current object, the tick that the shell's view step runs once
// per pass, leaving it, the command dispatcher with its repeat guard and
// command lights, and the look-up of a point's data in the edit buffer.
//
// The editor works on a copy of the selected object (gShapeEditObject), which
// is linked into the world as the root's only child while the editor runs, so
// that the renderer draws exactly the object under edit. The copy is appended
// to the world block's used bytes on entry (objects are reached there only)
// and taken out again on leaving; it is laid out as an object run:
//
//     0  T_OBJHEADER (68 bytes), copied from the selected object
//    68  animation attribute (type 7): count word 7, seven 14-byte channels
//        {byte first cell, byte last cell, u16 current cell x 256, u16 256, 8 x 0}
//   172  textures-used attribute (type 28) at its least length: {28, 10,
//        count 1, entry 0, 2 bytes 0}
//   182  end mark -1
// The name of the shape under edit (gShapeEditName, 32 bytes) is an engine
// block of its own: its Ref32 goes to the status bar.
//
// The in-world menus MENU_S_MAIN, MENU_S_TOOLS and MENU_S_STATUS get the menu
// area as their data block (T_SHAPEMENUDATA, laid out as every editor's,
// editors/common/editor_frame.h; offsets below, the negative ones in front of
// the block):
//
//    -9  uint8[8]   lit bits of the common commands 0x4D020000 + n (n < 64)
//    -1  uint8      the editor kind (48)
//     0  uint8[16]  lit bits of the shape commands 0x4D009000 + n (n < 128)
//    16  uint16     flags (SMFLAG_)
//    18  Ref32      name of the shape under edit
//    22  int16      points, the 8 corners included
//    24  int16      facets
//    26  int16      current animation cell
//    28  int16      relative step (settings word 12)
//    30  int16      geometric step (1 << settings word 10)
//    32  int16      kind word of the first selected point
//    34  int32 x3   its position in object units
//    46  int16 x2   a geometric point's base points
//    50  int16      its multiplier (1 when stored as 0)
//    52  int16      its divisor (1 << shift)
//    54  4 bytes    not written
//    58  int16      message countdown: redraws left before the values refresh
//    60  int16      number of the first selected point
//    62  int16      main view kind
// A lit bit n of a bitmap is bit (n & 7) of byte (n >> 3).
#pragma once

#include <cstdint>

#include "editors/common/editor_frame.h"
#include "editors/shape/shape_codes.h"
#include "engine/core/events.h"

// ---- the edit object ----------------------------------------------------------------------------
enum : int32_t {
    SEOBJ_ANIMATION = 68,
    SEOBJ_TEXTURES_USED = 172,
    kShapeTexturesUsedLength = 10,  // the least length of a textures-used record
    SEOBJ_END = SEOBJ_TEXTURES_USED + kShapeTexturesUsedLength,
    kShapeEditObjectSize = SEOBJ_END + 2,
    kShapeEditNameSize = 32,
    kShapeAnimChannels = 7,
    kShapeAnimAttrLength = 4 + 2 + kShapeAnimChannels * 14,
};
extern uint8_t* gShapeEditObject;      // the copy under edit (null outside the editor)
extern uint8_t* gShapeOriginalObject;  // the object selected on entry, null none
extern char* gShapeEditName;           // "" when the slot has no name
extern uint8_t gShapeEditModified;     // the buffer differs from the stored shape

// ---- the menu area -------------------------------------------------------------------------------
enum : int32_t {
    SMENU_COMMON_LIGHTS = EDMENU_COMMON_LIGHTS,
    SMENU_EDITOR_KIND = EDMENU_EDITOR_KIND,
    SMENU_LIGHTS = 0,
    SMENU_FLAGS = 16,
    SMENU_NAME = 18,
    SMENU_POINTS = 22,
    SMENU_FACETS = 24,
    SMENU_CELL = 26,
    SMENU_RELATIVE_STEP = 28,
    SMENU_GEOMETRIC_STEP = 30,
    SMENU_POINT_KIND = 32,
    SMENU_POSITION = 34,
    SMENU_BASE_A = 46,
    SMENU_BASE_B = 48,
    SMENU_MULTIPLIER = 50,
    SMENU_DIVISOR = 52,
    SMENU_COUNTDOWN = 58,
    SMENU_POINT_NUMBER = 60,
    SMENU_MAIN_VIEW_KIND = 62,
    kShapeMenuBefore = kEditorMenuBefore,
    kShapeMenuAfter = 64,
};
enum : uint16_t {
    SMFLAG_NO_POINT = 0x01,
    SMFLAG_SUB_VIEWS = 0x02,
    SMFLAG_MESSAGE = 0x04,
    SMFLAG_SELECTED_ONLY = 0x08,
};
extern uint8_t* const gShapeMenuData;
extern uint16_t gShapeMenuFlags;  // copy of the flags word for the main frame's check marks
// Sets and clears bits of the flags word and its copy together.
void SetShapeMenuFlags(uint16_t set, uint16_t clear);

// ---- mode state ------------------------------------------------------------------------------------
extern int32_t gShapeEditorExitCode;  // -1 stay, else the next mode code (0 ends the program)
extern int16_t gShapeCurrentCell;     // 1-based
extern int16_t gShapeMarkedCell;      // 0 none
extern uint8_t gShapeScriptMode;      // a shape program drives the editor: no redraws or alerts
extern uint8_t gShapeFacetColour;
extern int32_t gShapeWheelDelta;      // 120 per notch
constexpr int32_t kShapePointSlots = 2048;
extern int16_t gPointSelectionLinks[kShapePointSlots];  // next selected, -1 not selected, -2 end
extern int16_t gShapeSelectionHead;                     // most recent; negative = none
extern int16_t gShapeSelectionCount;
extern uint8_t gShapePointShown[kShapePointSlots];      // 255 shown, 0 hidden
extern int16_t gShapePointKinds[kShapePointSlots];      // corners report 1
extern T_COMMANDHISTORY gShapeCommandHistory;
constexpr int32_t kShapeDialogueBlockSize = 4000;
extern uint8_t gShapeDialogueBlock[kShapeDialogueBlockSize];
extern uint32_t gCurrentShapeCommand;
extern uint32_t gLastShapeCommand;
extern int32_t gShapeRepeatGuardTime;
extern uint8_t gShapeDispatchDepth;
extern uint8_t gShapeCommandRepeat;  // a handler asks to run again while the repeat key is held

// Settings of the configuration the editor reads (gCnfgSettings).
enum : uint32_t {
    SHAPEOPT_AXES = 0x08,                // world config bit 0x800 follows it
    SHAPEOPT_NO_CHILDREN = 0x10000,      // the copy is edited without the object's children
    SHAPEOPT_CONFIG_0x200 = 0x100000,    // world config bit 0x200 follows it
};

// The data slot of the editor's backdrop picture.
constexpr int32_t kShapeBackdropSlot = 30;

// ---- interfaces --------------------------------------------------------------------------------------
// 0 when the editor runs; 0x4D000001 when it cannot start (no MENU_S_MAIN, or
// no memory for the edit buffer after the out-of-memory alert).
int32_t EnterShapeEditor();
// -1 to stay, else the next mode code (0 ends the program).
int32_t ShapeEditorTick();
// The last tick found nothing to do (no menu choice, no input, nothing to
// draw): the main loop may sleep until input.
bool ShapeEditorWaits();
// Commits a changed buffer, restores what entering changed; gShapeEditorExitCode.
int32_t ExitShapeEditor();
void LeaveShapeEditorMode();
void FreeShapeEditBuffer();
// Runs one command code (the drain's handler too); the result carries no meaning.
int32_t DispatchShapeCommand(uint32_t code);
// flags bit 0 lights (clear: darkens) the code's button; bit 1 then redraws
// the open menus. Codes outside the two light ranges and any call while the
// tick leaves the editor change nothing.
void SetShapeCommandLight(uint32_t code, int32_t flags);
// The 6-byte data of point n for `cell` (corners: their gShapeCubeCorners
// entry, kind 1); null without a points section, for cell < 1, a cell past
// the shape's cells, or n not below count + 8. Stores the kind word when
// `kind` is given.
const uint8_t* GetShapePointData(int32_t n, int32_t cell, int16_t* kind);
// Sizes the editor's icon (one icon, two codes: a click in the view and the
// command history) to the whole screen.
void SizeShapeEditorIcon(int32_t width, int32_t height);
// Whether the world's access flags forbid editing its shapes.
bool ShapeEditingRefused();
// The shape's number of animation cells (the points section's cell word, 0 read as 1).
int32_t ShapeCellCount();
// Points of the shape beyond the corners (0 without a points section).
int32_t ShapeStoredPointCount();
// The root's first-child and next-sibling links as they were before the copy
// became its only child (the world's real tree); false outside the editor.
bool ShapeEditorRootLinks(int32_t* child, int32_t* sibling);

// ---- what the mode uses of the editor's other modules (declared with them too) ------------------
const T_COMMANDENTRY* FindShapeCommand(uint32_t code);
void CopyShapeToEditBuffer(int32_t recordUndo);
void CommitShapeEditBuffer();
bool SetupShapeEditorViews();
void SetUpShapeViewsOnEntry();
// Puts what the views keep from one use of the editor to the next (their
// kinds, the background mode) back as a run of the program starts.
void ResetKeptShapeViews();
void LoadShapeView(int32_t i);
void StoreShapeView(int32_t i);
void RedrawShapeEditor(int32_t refresh);
void PostWheelZoom();
extern uint8_t gShapeBackgroundMode;
constexpr int32_t kFacetSelectionSlots = 4096;
extern int16_t gFacetSelection[kFacetSelectionSlots];
extern int16_t gFacetSelectionHead;
