// Placement of objects that enter the world (from the clipboard or the
// Warehouse) and of objects dragged along their parent's floor: the ray
// through a screen point meets the nearest face of a neighbour's box (or
// the parent's inner faces, or the ground plane y = 0 at the top level), the
// object is set against that face, kept inside its parent and backed off
// along each axis until it overlaps nothing new.
//
// gPlacementMode (set by the caller before each settle, 0 again after it):
//   0 the pick point is the pointer (gMouseState); a miss centres the box on
//     the fallback point (any other value acts as 0)
//   1 paste, Warehouse double-click: the paste point; as 0
//   2 Warehouse drag move, a top-level object moved with the mouse: the
//     paste point; the distance limit is not lowered to the reach
//   3 Warehouse drop: the object takes gLastDragX, Y, Z and nothing else
//   4 an object with a parent other than the root moved with the mouse: the
//     paste point; a miss keeps the object's position and takes the parent
//     as its contact
//
// gPlacementTrail (world_drag_geometry.h): 33 int16 words, the count then up to 32 entries: the
// placed object, then the objects it was placed against or collided with
// (bit 15 set for a contact). Once 32 entries are used the last one is
// overwritten.
//
// Face codes: 0 low z, 1 low x, 2 low y, 3 high z, 4 high x, 5 high y of
// the box hit, as seen from outside (the parent's inner faces report the
// code of the opposite face); -1 none.
#pragma once

#include <cstdint>

#include "editors/world/world_drag_geometry.h"

constexpr int16_t kTrailContactBit = int16_t(0x8000);

extern int16_t gPlacementMode;
extern int32_t gPastePointX;
extern int32_t gPastePointY;
extern int32_t gLastDragX;
extern int32_t gLastDragY;
extern int32_t gLastDragZ;

// Places the object (its header) as described above; gPlacementMode is 0 on
// return. An object whose slot is free, or the root, is left alone.
void SettleInsertedObject(uint8_t* header);
// The ray search through screen point (x, y) for the object (which is not a
// candidate itself): the number of the object whose face was hit (the
// parent's for its inner faces), or -1 for the ground plane or a miss. The
// point is in the frame of the object's parent; a miss gives face -1 and the
// fallback point `reach` ahead of the eye along the ray. At the top level a
// hit farther from the eye than `limit` counts as a miss.
int32_t FindPlacementSurface(int32_t x, int32_t y, int32_t* outX, int32_t* outY, int32_t* outZ, int32_t* face,
                             const uint8_t* header, int32_t limit, int32_t reach);
// Converts a world point into the frame of the object's children (through
// each rotated ancestor's pivot and turn, outermost first).
void ObjectBoxInParentFrame(const uint8_t* header, int32_t point[3]);
// How far away the object may be placed: the largest switch distance of the
// distance-instance records of its subtree (an object with one is not
// descended into); an object with a shape but no such record makes it
// unlimited. Negative, or not below the environment's default distance
// (+24 of gEnvironment): that default.
int32_t PlacementDistance(const uint8_t* header);
