// What the view's pointer help reads of the world editor's tools: the
// object manipulator's handle numbers, the texture tool and whether a facet
// carries an applied texture.
#pragma once

#include <cstdint>

// The texture manipulation tool, 1 to 9: move, scale, rotate, flip
// horizontally, flip vertically, move in steps, scale in steps, rotate in
// steps, delete (initially 1).
extern int32_t gTextureManipTool;
// The texture manipulator's steps: of the fixed-ratio scale (1 to 1000
// percent, initially 100), of the fixed-ratio move (-100 to 100 percent of
// the image, initially 0) and of the fixed-angle rotation (-360 to 360
// degrees, initially 90). Its facet selection, children and purge settings
// are the texture-mapping preferences of the shell (shell/core/shell_state.h).
extern int32_t gTextureManipScaleU;
extern int32_t gTextureManipScaleV;
extern int32_t gTextureManipMoveU;
extern int32_t gTextureManipMoveV;
extern int32_t gTextureManipRotateStep;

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
