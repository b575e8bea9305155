// The display back end: the span list, the three drawing lists with their 2D
// batching (AppendDisplayItem), the replay of a list into device calls, the
// frame lists of a view, the overlay marks, the screen and view clears, and
// the frame present. The operation cells, the records handed to them, the
// screen descriptors and the layouts of the stored records are the device
// interface in engine/core/display_device.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/fixed_math.h"

// ---- polygon records ------------------------------------------------------------------------------
// Polygon records: a head and up to 12 vertices of the largest vertex size.
constexpr int kPolygonRecordSize = POLY_VERTICES + 12 * 20;
// The horizon's bands and areas and the 2D layer's filled rectangles.
extern uint8_t gPolygonRecord[kPolygonRecordSize];
// The screen rectangles FillScreenRect clears and the ellipse of a 2D disc.
extern uint8_t gFillPolygonRecord[kPolygonRecordSize];

// ---- span list ---------------------------------------------------------------------------------
// The span list the back end fills (layout in display_device.h).
extern T_SPANLIST gSpanList;

// ---- drawing lists -------------------------------------------------------------------------------
extern uint8_t* gDisplayListHeaders[3];  // the open list record, null = none
extern uint8_t* gPolygonBatch[3];        // the open polygon batch head
extern uint8_t* gRectBatch[3];           // the open rectangle batch head
extern int32_t gDisplayListUsed[3];      // bytes used since the record opened
extern int16_t gDisplayListLastKind[3];
// Whole-view polygons still ahead in list 0 (see DrawPolygonItem).
extern int16_t gPolygonSkipCount;

// Appends one primitive to display list `list` (0..2) and, with flush not 0,
// draws and empties the list. For kind 2 `data` is a T_TEXTREC (the length
// is taken from the text), for kind 3 a 22-byte image record, for kinds 1/5
// one polygon item, for 6/7 one 10-byte rectangle.
void AppendDisplayItem(int16_t kind, const void* data, uint16_t length, uint8_t flush, int16_t list);
// Appends a line from (x0, y0) to (x1, y1) on the screen in `colour` to
// display list `list` (a polygon item of two vertices).
void AppendLineItem(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, int16_t list);
// Draws a list from its first object record on the current device.
void ReplayDrawingList(uint8_t* record);
// Closes the open display record of every list without drawing it (the
// renderer calls it as it starts its lists over).
void CloseDisplayRecords();
// After the 3D pass of a view: overlay marks, then list 1, list 0, list 2.
void DrawFrameLists();
// Queues the overlay marks of the current view on list 2.
void DrawOverlayMarks();
// Clears every active display's whole screen to colour 1.
void ClearAllScreens();
// The same to `colour`, one span per line of each screen.
void ClearScreensTo(uint8_t colour);
// Clears the current view's rectangle to gBackgroundColour.
void ClearViewBackground();
// Fills the rectangle left..right, top..bottom (inclusive) on the current
// display: one four-vertex polygon (cell 11) for a device that fills
// polygons, else one span per line (cell 3) of the part that lies on the
// screen and inside the span list.
void FillScreenRect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t colour);
// Shows the finished frame on the current display.
void PresentFrame();

// ---- overlay inputs ------------------------------------------------------------------------------
// The path to show (a viewpoint number, -1 = none).
extern int16_t gShownViewPath;
// The view path and axes marks use the renderer's view matrix (gViewMatrix)
// and the eye position and scale of gCurrentView.
