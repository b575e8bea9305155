// What the view's pointer help reads of the world editor's tools: the
// object manipulator's handle numbers, the texture tool and whether a facet
// carries an applied texture.
#pragma once

#include <cstdint>

// The texture manipulation tool, 1 to 9: move, scale, rotate, flip
// horizontally, flip vertically, move in steps, scale in steps, rotate in
// steps, delete (initially 1).
extern int32_t gTextureManipTool;

constexpr uint16_t kNoDragHandle = 0xFFFF;
// The drag handle number (1 to 42) of a bounding-box pick code: codes below
// 0xF000 give kNoDragHandle; code - 0xF000 from 43 to 66 maps through the
// table of the box's doubled edge handles; any other value is returned as
// it is.
uint16_t MapDragHandle(uint16_t code);

// 1 when the object's texture-mapping record (type 0x20) has an entry for
// the facet, else 0 (also 0 for no such object or no record; the walk
// stops at the record's end).
int32_t FacetHasAppliedTexture(int16_t object, int16_t facet);
