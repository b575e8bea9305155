// The world editor's mode state: its menu area, the options it keeps, its
// work buffers, the state it saves at entry and puts back at exit, and the
// current object. The mode itself (entering, the tick, leaving) is
// world_editor.h.
//
// The world menu area (gWorldMenuBlock) is the data block of the in-world
// menus MENU_W_MAIN, MENU_W_TOOLS and MENU_W_STATUS, laid out as every
// editor's (editors/common/editor_frame.h); the menu resources read its
// fields at these offsets (negative ones lie in front of the block):
//
//   -9  uint8[8]   lit bits of the common commands 0x4D020000 + n (n < 64)
//   -1  uint8      the editor kind (EDITOR_WORLD)
//    0  uint8[32]  lit bits of the world commands 0x4D008000 + n (n < 256)
//   32  uint8[8]   lit bits of the attribute commands 0x57000000 + t (t < 64)
//   40  int16      view type shown: 0 plan, 1-4 the elevations, 5 perspective
//   42  uint8      option bits (WMOPT_)
//   43  uint8      display filter in force: 0 none, 1 selected, 2 overlapping
//   44  uint8      status bits (WMSTATUS_)
//   46  Ref32      name text of the current object
//   50  int32      number of the current object
//   54  Ref32      name text of its shape
//   58  Ref32      attribute letters of the current object (at most 16)
//   62  Ref32      four navigation characters of the current object
//   66  int32 x3   its position relative to its parent
//   78  int32 x3   its box size
//   90  Ref32      prompt text (up to 256 characters)
//   94  int16      redraws for which the prompt stays
// A lit bit n of a bitmap is bit (n & 7) of byte (n >> 3). Offsets 0 to 44
// are set at entry and by the commands; 46 to 94 by the redraw and the
// prompt.
#pragma once

#include <cstdint>

#include "editors/common/editor_frame.h"

// ---- the world menu area ----------------------------------------------------------------------
enum : int32_t {
    WMENU_COMMON_LIGHTS = EDMENU_COMMON_LIGHTS,
    WMENU_EDITOR_KIND = EDMENU_EDITOR_KIND,
    WMENU_WORLD_LIGHTS = 0,
    WMENU_ATTRIBUTE_LIGHTS = 32,
    WMENU_VIEW_TYPE = 40,
    WMENU_OPTIONS = 42,
    WMENU_FILTER = 43,
    WMENU_STATUS = 44,
    WMENU_OBJECT_NAME = 46,
    WMENU_OBJECT_NUMBER = 50,
    WMENU_SHAPE_NAME = 54,
    WMENU_ATTRIBUTE_LETTERS = 58,
    WMENU_NAVIGATION = 62,
    WMENU_POSITION = 66,
    WMENU_SIZE = 78,
    WMENU_PROMPT = 90,
    WMENU_PROMPT_REDRAWS = 94,
    kWorldMenuBefore = kEditorMenuBefore,  // bytes in front of the block
    kWorldMenuAfter = 96,   // bytes from the block's start
};
// Option bits (offset 42).
enum : uint8_t {
    WMOPT_GRID_SNAP = 0x01,
    WMOPT_PLAY = 0x02,
    WMOPT_GROUP_OBJECTS = 0x04,
    WMOPT_GRID_ON = 0x08,
    WMOPT_OBJECT_NUMBERS = 0x10,
};
// Status bits (offset 44).
enum : uint8_t {
    WMSTATUS_NO_OBJECT = 0x01,
    WMSTATUS_PROMPT = 0x02,
};
// The view type the area shows while no plan or elevation view is.
constexpr int16_t kViewTypePerspective = 5;

extern uint8_t* const gWorldMenuBlock;
extern uint8_t* const gCommonCommandLights;  // gWorldMenuBlock - 9

// Settings byte 18 of the settings record: the editor's play and grid options.
enum : uint8_t {
    PLAYOPT_MOVEMENT = 0x01,       // objects move on every redraw
    PLAYOPT_EXECUTE_KPL = 0x02,    // object programs run on every redraw
    PLAYOPT_GRID_ON = 0x08,
    PLAYOPT_ONLY_SELECTED = 0x10,  // moving and running only in the current object's subtree
    PLAYOPT_PLAY = 0x80,           // events are drained on every tick
};

// ---- mode state ---------------------------------------------------------------------------------
// -1: stay in the editor; otherwise the next mode code (0 closes the program).
extern int32_t gWorldEditorExitCode;
// The editor's own copy of gWorldConfigFlags, kept from one visit to the
// next; kOptionFlagsNotTaken until the first visit took it.
extern uint32_t gWorldEditorOptionFlags;
constexpr uint32_t kOptionFlagsNotTaken = 0xFFFF;
// The bits of gWorldConfigFlags that belong to the world: the world's bits
// stay in force on entry and on exit. Outside the mask the editor keeps its
// own bits, and the bits found at entry come back at exit.
constexpr uint32_t kWorldOwnedConfigFlags = 0x0480070C;
// gWorldConfigFlags: the editor shows group objects as boxes (Show Group Objects).
constexpr uint32_t kConfigFlagGroupObjects = 0x4000;
// Cleared while the editor runs: picks go by the pointer.
constexpr uint32_t kEditorClearedConfigFlags = 0x20;
extern uint32_t gOptionFlagsAtEntry;
// The view record whose camera the editor borrowed (written back at exit).
extern int16_t gWorldEditorViewNumber;
extern uint8_t* gSavedIconSet;
// The editor's icon set: one icon over the whole view whose codes, by the
// pointer's button bits, select at the pointer (main button) and open the
// command history (second button). A configuration entry: head, then the set.
extern uint8_t gWorldEditorIconEntry[];
// The two work buffers, allocated at entry and freed at exit.
constexpr int32_t kWorldEditBufferSize = 32000;
extern uint8_t* gWorldEditBuffer;
extern uint8_t* gWorldEditBuffer2;
// The data block left in gDialogueData between ticks (16 bytes into the
// second buffer): its first int32 holds the world block's free space.
extern uint8_t* gWorldStatusBlock;
constexpr int32_t kWorldStatusBlockOffset = 16;
// The bytes of the status block after its prefix: the attribute editor's room.
constexpr int32_t kAttributeBlockRoom = kWorldEditBufferSize - kWorldStatusBlockOffset;
extern uint8_t gShowGettingStartedOnce;
extern uint8_t gSavedBackgroundMode;
// The background mode of the editor, kept between visits: above 3 a backdrop.
extern uint8_t gEditorBackdropMode;
constexpr uint8_t kLastPlainBackgroundMode = 3;
extern int32_t gSavedInstrumentsDirty;
// Bit 0 set: a redraw ends with a poll of the open menus instead of a present.
extern uint8_t gRedrawThroughMenus;
constexpr uint8_t kRedrawThroughMenusBit = 0x01;
// 1: the redraw leaves presenting to its caller.
extern uint8_t gRedrawNoPresent;
extern uint8_t gEditorKindMirror;

// ---- the current object -------------------------------------------------------------------------
// The current object: -1 none, 0 the root (by number only: gSelectedObject
// is then null), else an object whose header is gSelectedObject
// (SetCurrentObject, world_tree.h, makes one current).
extern int16_t gCurrentObject;
extern int16_t gDragObject;      // the object the drag code works on
extern int16_t gSnapshotObject;  // the object whose subtree the drag snapshot holds

