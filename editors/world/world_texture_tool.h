// The texture manipulation tool: while the world editor's texture
// manipulation is on (WEFLAG_TEXTURE_MANIPULATION), a press of the main
// pointer button in the view acts on the texture of the facet under the
// pointer with the tool chosen in the manipulator's window (gTextureManipTool,
// pointer_tools.h): tools 1 to 3 drag (move, scale, rotate by one degree per
// pixel across), tools 4 to 8 step (flip u, flip v, move, scale, rotate by
// the fixed steps), tool 9 deletes the texture. Escape during a drag puts the
// texture back as it was and leaves no undo step.
#pragma once

#include <cstdint>

enum : int32_t {
    TEXTOOL_MOVE_DRAG = 1,
    TEXTOOL_SCALE_DRAG = 2,
    TEXTOOL_ROTATE_DRAG = 3,
    TEXTOOL_FLIP_U = 4,
    TEXTOOL_FLIP_V = 5,
    TEXTOOL_MOVE_STEP = 6,
    TEXTOOL_SCALE_STEP = 7,
    TEXTOOL_ROTATE_STEP = 8,
    TEXTOOL_DELETE = 9,
    kTextureToolCount = 9,
};

// The TEXAPPLY_ flags of a press with the current settings and tool.
int32_t TextureToolFlags(int32_t tool);
// One world-editor tick of the tool: runs a press of the main button in the
// view to its end (a drag pumps messages until the button is released).
// Nonzero when it changed the world.
int32_t TextureToolTick();
