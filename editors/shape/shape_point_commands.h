// The shape editor's point selection and its point commands.
//
// The selection is a list over point numbers (gPointSelectionLinks, head
// gShapeSelectionHead, gShapeSelectionCount; shape_editor.h): a link names the
// point selected just before, -2 ends the list, -1 is "not selected". A click
// or a dragged rectangle in the shape view picks from the main view's points
// as its last redraw captured them; hidden points, points outside the main
// view and the kinds the view options leave out are never picked.
//
// Every command that changes the shape is one undo step (group 2) and sets
// gShapeEditModified. Commands that add points refuse at 2040 stored points
// (message 2577), and every growth the edit buffer has no room for is refused
// with the shape unchanged.
#pragma once

#include <cstdint>

#include "engine/core/message_numbers.h"


// Undo step codes of the point commands.
enum : int32_t {
    SHAPESTEP_MOVE = 1,
    SHAPESTEP_DELETE = 6,
    SHAPESTEP_CREATE = 7,
    SHAPESTEP_TO_RELATIVE = 17,
    SHAPESTEP_REORDER = 18,
};

// The result of a position dialogue that was not accepted.
constexpr int32_t kPositionNotAccepted = 1234;
// The editor clipboard's kind for a network of geometric points, and its size.
constexpr int32_t kShapeClipboardKind = 2;
constexpr int32_t kShapeClipboardSize = 32000;

// ---- the selection ---------------------------------------------------------------------------------
void AddPointToSelection(int32_t p);
void RemovePointFromSelection(int32_t p);
bool PointSelected(int32_t p);
// Whether point i can be picked now (captured inside the main view, shown,
// and of a kind the view options offer).
bool PointPickable(int32_t i);
// The pickable point nearest to (x, y) by |dx| + |dy| of its projection
// (ties go to the point nearer the eye); -1 and 30000 when there is none.
int32_t NearestPickablePoint(int32_t x, int32_t y, int32_t* distance);
// Adds every pickable, unselected point whose projection lies in the
// rectangle (edges included), in increasing number.
void SelectPointsInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ---- handlers of the command table ------------------------------------------------------------------
void ShapeViewClick();           // 0x4D00900A
void ClearPointSelection();      // 0x4D009001
void ShowSelectedPointsOnly();   // 0x4D009032
void ShowAllPoints();            // 0x4D009033
void CreateRelativePoint();      // 0x4D009016 (repeats while the repeat key is held)
void CreateGeometricPoint();     // 0x4D009026
void PositionSelectedPointCmd(); // 0x4D00901D
void MoveSelectedPointsByStep(); // 0x4D009004 .. 0x4D009009
void DeleteSelectedPointsCmd();  // 0x4D009010
void GeometricToRelative();      // 0x4D00904D
void ReorderSelectedPoints();    // 0x4D009051
void CopyGeometricNetwork();     // 0x4D009054
void PasteGeometricNetwork();    // 0x4D009055
void PurgeUnusedPoints();        // 0x4D009066

// The position dialogue on the most recent selected point: 0 when done (or
// nothing to do), kPositionNotAccepted when the dialogue was not accepted.
int32_t PositionSelectedPoint();
