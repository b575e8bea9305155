// The world editor's view: the redraw after every visible change (motion and
// programs when the play options ask for them, the 3D picture, the grid, the
// status fields of the world menu area, the present), the view commands
// (plan, the four elevations, perspective, look at an object), the grid
// commands, the backdrop picture commands, Show Group Objects, and the display
// filters that show only the selected subtree or only the objects that
// overlap.
//
// The grid dialogue's data block (EDIT_W_GRID):
//   +0  int32  grid spacing in world units (0 to 2,000,000,000)
//   +4  int32  perspective grid size, in cells per side (1 to 200)
//   +8  int16  drawing order: 1 before the world (display list 1), 2 after it (list 2)
//   +10 uint8  settings byte 18: bit 0x08 the grid is shown, the other bits kept
//
// The display filter list (gDisplayFilterList, an engine block) is a row of
// 4-byte entries: entry 0 is the head {int16 count of entries including the
// head, int16 unused}, entry k (k >= 1) is {int16 object number, int16 the
// layer the object had}. A filter in force moves its objects to layer 1 and
// hides every other layer (gLayerVisibility: a set bit hides that layer);
// lifted or removed, its objects get their layers back and only layer 1 is
// hidden.
#pragma once

#include <cstdint>

#include "engine/core/fixed_math.h"

// ---- the grid ---------------------------------------------------------------------------------
extern int32_t gGridSpacing;      // grid step in world units (10000)
extern int32_t gGridLineCount;    // cells per side of the perspective ground grid (30)
extern int16_t gGridDisplayList;  // display list of the grid lines: 1 drawn before the world, 2 after (2)
extern uint8_t gGridLineColour;   // colour index of the grid lines (13)
// The snap step in force: 0 while Grid Snap is off, else the grid step at the
// time it was switched on.
extern int32_t gGridSnapStep;
constexpr int32_t kDefaultGridSpacing = 10000;
constexpr int32_t kDefaultGridLineCount = 30;
constexpr uint8_t kDefaultGridLineColour = 13;
// The grid as a run of the engine starts it: the default step, line count,
// order and colour, Grid Snap off.
void ResetGridSettings();
// Plan and elevation grids whose lines would lie closer than this many pixels are not drawn.
constexpr int32_t kGridMinPixels = 8;

enum : int32_t {
    GRIDBLOCK_SPACING = 0,  // int32
    GRIDBLOCK_COUNT = 4,    // int32
    GRIDBLOCK_ORDER = 8,    // int16
    GRIDBLOCK_OPTIONS = 10, // uint8
    kGridBlockSize = 11,
};
constexpr int32_t kGridSpacingMin = 0;
constexpr int32_t kGridSpacingMax = 2000000000;
constexpr int32_t kGridCountMin = 1;
constexpr int32_t kGridCountMax = 200;
constexpr int16_t kGridBeforeWorld = 1;
constexpr int16_t kGridAfterWorld = 2;

// ---- view state ---------------------------------------------------------------------------------
// The view-type number that was in force when a plan or elevation view took
// the view-type table over; Perspective selects it again (0 at start).
extern int16_t gKeptViewTypeNumber;
// The view-type command list SetPlanViewCommands writes into the active
// view-type table: the proportional devices pan the plan view.
extern const uint32_t kPlanViewCommands[12];
// Camera distance of a plan view of the root: above the eye by this much.
constexpr int32_t kRootPlanDistance = 200000;
// The downward angle of Look At Object: atan(1/2), the camera twice as far
// back as it is high.
constexpr uint16_t kLookAtPitch = 4836;

// ---- display filters -------------------------------------------------------------------------------
extern uint8_t* gDisplayFilterList;  // null while there is none
// The display filter in force: 0 none, 1 the selected subtree, 2 the overlapping objects.
extern uint8_t gDisplayFilterMode;
enum : uint8_t { FILTER_NONE = 0, FILTER_SELECTED = 1, FILTER_OVERLAPPING = 2 };
constexpr int32_t kFilterEntrySize = 4;
enum : int32_t {
    FILTER_COUNT = 0,   // int16 in entry 0
    FILTER_OBJECT = 0,  // int16 in entries 1 and on
    FILTER_LAYER = 2,   // int16
};
// The layer a filter moves its objects to.
constexpr int16_t kFilterLayer = 1;
// Entries of the overlapping-objects list.
constexpr int32_t kOverlapListEntries = 32700;

// ---- the backdrop ------------------------------------------------------------------------------------
// The data slot (and background-picture slot) of the backdrop.
constexpr int32_t kBackdropSlot = 31;
// Where the backdrop picture lies inside the view (pixels from its top-left corner).
extern int16_t& gBackdropOffsetX;
extern int16_t& gBackdropOffsetY;

// ---- the redraw -------------------------------------------------------------------------------------
// Runs the play options' motion and programs, renders the world through the
// editor's camera (gCurrentView) with the grid, fills the status fields of
// the world menu area and presents the frame; with bit 0 of
// gRedrawThroughMenus it ends with a poll of the open menus (whose result it
// returns), with gRedrawNoPresent it leaves presenting to its caller. 0 then.
int32_t RedrawWorldView();
// The world view's option byte: bit 0 is cleared while the texture
// manipulator is open and follows the object manipulator's bit of
// gWorldEditorFlags when it closes.
extern uint8_t gWorldViewOptions;
constexpr uint8_t kViewOptionManipulator = 0x01;
// The view's rotation with its aspect scale (rotations, then rotation
// offsets, then the aspect factors), as the renderer builds it.
void BuildGridViewMatrix(T_MATRIX3* out);
// Appends one line of the perspective ground grid, given in world
// coordinates, as a line item in gGridLineColour to display list
// gGridDisplayList; nothing when the line lies wholly outside the view.
void DrawGridLine3D(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);
// The status fields of the world menu area for the current object (with none,
// status bit 0x01).
void FillWorldStatus();

// ---- view commands -------------------------------------------------------------------------------------
void WorldCmd_Plan();
void WorldCmd_NorthElevation();
void WorldCmd_SouthElevation();
void WorldCmd_EastElevation();
void WorldCmd_WestElevation();
// Only while a plan or elevation view is shown: the perspective camera and
// the view-type table come back.
void WorldCmd_Perspective();
// Perspective, the camera's offsets taken over by the root's viewpoint
// (function code 111), then the object chosen by Select By Name is looked at.
// When nothing is chosen the current object stays as it was.
void WorldCmd_LookAtObject();
// Puts the camera where Look At Object looks at object n from: s = the sum of
// its box sizes, offsets (centre x, centre y + s, centre z - 2 s), rotation
// offsets (kLookAtPitch, 0, 0), the eye at the centre until the next render.
// False for a number without an object.
bool LookAtObject(int16_t n);
// Writes the plan view's command list into the active view-type table and
// keeps the view-type number in force in gKeptViewTypeNumber.
void SetPlanViewCommands();

// ---- grid, group and backdrop commands -----------------------------------------------------------------
void WorldCmd_GridSettings();
void WorldCmd_GridSnap();
void WorldCmd_GridOn();
void WorldCmd_ShowGroupObjects();
void WorldCmd_LoadBackdrop();
void WorldCmd_MoveBackdrop();
void WorldCmd_ClearBackdrop();

// ---- display filters -------------------------------------------------------------------------------------
void WorldCmd_ShowSelectedObjects();
void WorldCmd_ShowAllObjects();
void WorldCmd_ShowOverlappingObjects();
// Every layer hidden but the filter's (a filter in force) / only the
// filter's layer hidden (no filter in force).
void HideAllButFilterLayer();
void HideFilterLayerOnly();
// Puts a filter list's layers in force again / gives its objects their own
// layers back; neither frees the list, both do nothing without one.
void ApplyDisplayFilter();
void LiftDisplayFilter();
// Removes the filter in force: its objects get their own layers back (with
// `onlyOnFilterLayer`, only those still on the filter's layer), only the
// filter's layer is hidden, the list is freed and the mode becomes none.
void RemoveDisplayFilter(bool onlyOnFilterLayer);
// Enters the object (its subtree, and its later siblings unless `index` is 1)
// at `index` on: each object's layer is saved and becomes 1. The next free index.
int32_t AddSubtreeToFilter(uint8_t* header, int32_t index);
// Enters the objects of the subtree (and, for the root, of the top-level
// chain) that overlap one another, reach outside their parent or hold a
// child that reaches outside them. The next free index.
int32_t AddOverlappingToFilter(uint8_t* header, int32_t index);

// ---- the drop line ---------------------------------------------------------------------------------
// The line under the object being dragged (gDropLine, world_drag_geometry.h
// fills it while dragging):
//   +0  int32 x3  bottom centre of the dragged object (in its parent's frame)
//   +12 int32     drop length: its bottom y minus the y of the surface below (0: no line)
//   +16 int32 x4  min x, max x, min z, max z of that surface
//   +32 int16     number of the object below (0 none)
enum : int32_t {
    DROP_X = 0,
    DROP_Y = 4,
    DROP_Z = 8,
    DROP_LENGTH = 12,
    DROP_MIN_X = 16,
    DROP_MAX_X = 20,
    DROP_MIN_Z = 24,
    DROP_MAX_Z = 28,
    DROP_OBJECT = 32,
    kDropLineSize = 34,
};
extern uint8_t gDropLine[kDropLineSize];
// Draws the drop line of the object being dragged (nothing while its length
// is 0): from the bottom centre straight down by the drop length, in the
// grid's colour and display list.
void DrawDropLine();
