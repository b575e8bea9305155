// The geometry the object drags share (world_drag_handles.h starts them,
// world_drag_loops.h runs them, world_placement.h settles objects with it):
// the handle box and its colours, the object's box in its parent's frame,
// the drop line under a dragged object (drawn by the view, world_view.h), the
// collision and snap tests, the pointer taken onto a plane or line of the
// object's frame, and the handle box's corners on screen.
//
// The collision hit list (gPlacementTrail):
//   +0  int16     count
//   +2  int16 x32 object numbers: the dragged object first, then each object
//                 hit; bit 15 set for a hit against the enclosing object's box
//
// The handle colour table is the colour section of the handle shape (one
// colour per handle, 68 bytes): it is reset to its defaults before each pick;
// the handle under the pointer shows 15, a dragged handle 14 (the last step
// was applied in full) or 11 (a collision or stop cut it short).
#pragma once

#include <cstdint>
#include <vector>

#include "editors/world/world_view.h"

// ---- handles ----------------------------------------------------------------------------------
constexpr int32_t kHandleColourCount = 68;
constexpr int32_t kLastEdgeHandle = 12;
constexpr int32_t kLastCornerHandle = 36;
constexpr int32_t kLastCentreHandle = 42;
constexpr int32_t kLastHandleCode = 66;
enum : uint8_t {
    HANDLE_COLOUR_HOVER = 15,
    HANDLE_COLOUR_FULL_STEP = 14,
    HANDLE_COLOUR_CUT_SHORT = 11,
};
extern uint8_t* gDragHandleColours;                       // the shape's colour bytes (handle 1 first)
extern uint8_t gDefaultHandleColours[kHandleColourCount];  // as first found
// Points gDragHandleColours at the shape's table and keeps the defaults (once).
void LocateHandleColours();

// ---- hit list, contacts ---------------------------------------------------------------

enum : int32_t {
    TRAIL_COUNT = 0,
    TRAIL_OBJECTS = 2,
    kTrailEntries = 32,
    kTrailSize = 2 + 2 * kTrailEntries,
};
constexpr uint16_t kTrailEnclosingHit = 0x8000;
// The collision test's number for the floor of the object's frame.
constexpr int16_t kFloorHit = 0x7FFF;
// The hit list (the placement code's trail too) and its bytes, read and
// written through the byte helpers.
constexpr int32_t kPlacementTrailEntries = kTrailEntries;
extern int16_t gPlacementTrail[1 + kPlacementTrailEntries];
inline uint8_t* PlacementTrailBytes() { return reinterpret_cast<uint8_t*>(gPlacementTrail); }
static_assert(sizeof gPlacementTrail == kTrailSize);

// Object numbers the drag touched when its collision test was restarted;
// bit 31 of an entry: seen in the latest test. Grows by kContactGrowth.
constexpr uint32_t kContactSeen = 0x80000000u;
constexpr int32_t kContactGrowth = 10;
extern std::vector<uint32_t> gDragContactList;

// Bits of gWorldEditorFlags' partner gRenderOptionFlags are in
// engine/world_editor_services.h; gWheelDelta in the shell's view step.
extern int32_t gWheelDelta;

// ---- geometry ------------------------------------------------------------------------------------
// The box the handles sit on, relative to the object: every axis at least
// m = max(128, largest size / 16), widened about the box's centre.
void GetHandleBox(const uint8_t* header, int32_t offset[3], int32_t size[3]);
enum : int32_t {
    EXTENTS_SORTING_CUBOID = 1,  // the sorting cuboid instead of the box, when there is one
    EXTENTS_ROTATED_IF_SET = 2,  // as 4 when flags A has FLAGA_HAS_ROTATIONS
    EXTENTS_ROTATED = 4,         // the box turned by the object's rotation about its centre
};
// The object's box in its parent's frame.
void GetObjectExtents(const uint8_t* header, int32_t flags, int32_t mn[3], int32_t mx[3]);
// Fills gDropLine for the object.
void UpdateDropLine(const uint8_t* header);
// 1 when the object now overlaps something (another object at its level, the
// floor of its frame, or the outside of its enclosing object's box) that it
// did not overlap when the test was restarted. `restart` empties the contact
// list and records every hit in it; `record` lists the hits in
// gPlacementTrail.
int32_t CheckDragCollision(const uint8_t* header, bool restart, bool record);
// 1 when a grid line or a face of an object the probe touched holds the
// object; `start` remembers the present state and reports no stop.
int32_t CheckDragSnap(const uint8_t* header, bool start);
// The pointer (px, py) on the plane through the object-frame point p along
// axes u and v (0 x, 1 y, 2 z): the offsets along them in world units. With
// v negative, the offset along the line through p along u (in *outU). 1 when
// usable; 0 leaves the outputs alone (ray parallel, behind the eye, beyond
// the far clip).
int32_t PointerToPlane(const uint8_t* header, const int32_t p[3], int32_t u, int32_t v, int32_t px, int32_t py,
                       double* outU, double* outV);
// The eight corners of the object's handle extent (from its box origin, each
// axis at least max(128, largest size / 16)) on screen, corner k taking the
// extent on x, y, z for bits 2, 1, 0 of k. A corner behind the eye lands on
// the view centre. `angles` (null: the object's own) turns the box.
void ProjectHandleCorners(const uint8_t* header, int32_t points[8][2], const uint16_t* angles = nullptr);
// Pixels across the view per world unit at the world point's depth; 0
// behind the eye.
double PixelsPerUnitAt(const double w[3]);
