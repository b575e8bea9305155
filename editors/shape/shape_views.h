// The shape editor's views: the main view (perspective, or one of six
// orthographic views) and three small orthographic sub-views in a corner of
// it, their layout on the screen, the camera of every view command, and the
// redraw that renders the visible views and draws the editor's own overlays.
//
// A view is a whole view record (kViewRecordSize bytes, the backdrop picture
// number at VIEWREC_BACKDROP included); it is loaded by copying it into
// gCurrentView and stored by copying it back. Eye offsets are in the object's
// units: the object under edit stands at the origin.
//
// Layout on a screen of W x H pixels (integer division throughout):
//   main view:  half sizes (W / 2 - 2, H / 2 - 2), centre (W / 2, H / 2);
//   sub-views:  half sizes ((W - 2) / 8, (H - 2) / 8);
//   view 1 in a corner of the main view: at its left edge when view 2 is an
//     east elevation, else at its right edge; at its bottom unless view 3
//     looks up from below, else at its top;
//   view 2 beside view 1 towards the inside, 2 pixels apart, same centre row;
//   view 3 above view 1 (below it when view 3 looks up), 2 pixels apart.
#pragma once

#include <cstdint>

#include "engine/core/engine_state.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/views.h"

// View kinds (gShapeViewKinds); bit 7 set hides the view.
enum : uint8_t {
    SVIEW_PLAN = 0,
    SVIEW_NORTH = 1,
    SVIEW_SOUTH = 2,
    SVIEW_EAST = 3,
    SVIEW_WEST = 4,
    SVIEW_UNDERSIDE = 5,
    SVIEW_PERSPECTIVE = 6,
    SVIEW_HIDDEN = 0x80,
};
constexpr int32_t kShapeViewCount = 4;
extern uint8_t gShapeViews[kShapeViewCount][kViewRecordSize];
extern uint8_t gShapeViewKinds[kShapeViewCount];
extern int16_t gShapePlanDistance;
extern uint8_t gShapeBackgroundMode;  // kept from one use of the editor to the next
// The main view's transformed points (kViewPointWords int16 per point) and
// their clip codes, captured by its render for picking.
extern int16_t gShapeTransformedPoints[kViewPointCount * kViewPointWords];
extern uint8_t gShapePointClipCodes[kViewPointCount];
// The facet selection: a link per facet number (-1 not selected, the next
// selected, -2 the end), the head (-2 empty), and whether only facets facing
// the viewer are outlined.
extern uint8_t gFacetSelectionFrontOnly;
// The main view's kind in the settings numbering (settings word 89).
enum : int16_t {
    SETVIEW_PLAN = 0,
    SETVIEW_PERSPECTIVE = 5,
    SETVIEW_UNDERSIDE = 6,
};

// A rectangle outline the redraw draws over the main view: the rubber band of
// a pick, or the marker of a point being placed. Drawn while `active`.
struct T_SHAPEOVERLAY {
    bool active;
    int16_t x0, y0, x1, y1;
    uint8_t colour;
};
extern T_SHAPEOVERLAY gShapeOverlay;

// Copies view i into gCurrentView, and back.
void LoadShapeView(int32_t i);
void StoreShapeView(int32_t i);
// Lays the four views out on the current screen (every tick) and sizes the
// editor's icon to the whole screen; true when the screen's size differs from
// the last layout's.
bool SetupShapeEditorViews();
// The same layout without noting the screen's size (the redraw's own).
void FitViewsToScreen();
// The views as entering makes them: view 0 from the default view record,
// views 1 to 3 from it by the layout, the main view perspective.
void SetUpShapeViewsOnEntry();
// Renders and overlays every visible view; with `refresh` the open in-world
// menus redraw afterwards. Nothing while a shape program drives the editor.
void RedrawShapeEditor(int32_t refresh);
// Rescales every eye to the current box, then redraws.
void FitShapeViewsToObject();
// The environment's clip distances from the box size.
void SetShapeClipRange(int32_t sx, int32_t sy, int32_t sz);
// Turns the accumulated wheel movement into a zoom event.
void PostWheelZoom();
// The plan distance and its halvings for an eye distance L.
void ShapePlanDistanceFor(int64_t distance, int16_t* planDistance, int16_t* halvings);

// ---- the view commands (handlers of the command table) -----------------------------------------
void ShowShapeElevation();   // 0x4D00906D .. 0x4D009072 by gCurrentShapeCommand
void ShowShapePerspective(); // 0x4D009073
void ResetShapeView();       // 0x4D00902F
void ToggleShapeSubViews();  // 0x4D009002
void ToggleSideSubView();    // 0x4D00900C
void ToggleTopSubView();     // 0x4D00900D
void MoveShapeView();        // 0x4D009061 .. 0x4D009064 by gCurrentShapeCommand
