// A Warehouse item dragged over the world view: while the pointer is over the
// view a temporary object without a shape but with the item's extent and turn
// stands for it and follows the pointer (placed as a paste from the pointer
// places an object); on the drop it is removed and the item comes in where it
// stood last; a cancel only removes it.
//
// Items are the Warehouse texts of world_clip_art.h: ":Shape in RAM %d" or
// the path of a clip-art file. A world whose parts may not be edited takes
// none of the three calls.
#pragma once

#include <cstdint>

// The temporary object (-1 or 0 when none).
extern int16_t gWarehouseDragObject;

// Starts the drag of `item`: the temporary object gets the sizes, the three
// current angles of its turn and the turn's three pivot values, joins the
// current layer and the display filters, is made current and settled from the
// pointer.
void BeginWarehouseDrag(const char* item, int32_t sizeX, int32_t sizeY, int32_t sizeZ, int16_t angleA,
                        int16_t angleB, int16_t angleC, int32_t valueD, int32_t valueE, int32_t valueF);
// The pointer is at view point (x, y): the temporary object settles from it.
void TrackWarehouseDrag(int32_t x, int32_t y);
// Ends the drag: the temporary object goes; unless `cancelled`, the item is
// inserted at the last position of the temporary object. The new object's
// number, or -1 when nothing was inserted.
int32_t EndWarehouseDrag(int32_t cancelled);
