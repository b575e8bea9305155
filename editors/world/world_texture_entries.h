// Operations on existing texture-mapping entries: the one-click steps of the
// texture manipulator (flip, move, scale and rotate by fixed steps) over the
// selected entries of an object and, with TEXAPPLY_CHILDREN and no single
// facet, its subtree. The selection and anchor are those of
// ApplyTextureToFacet (world_texture_mapping.h). A step is one undo step that
// saves each touched mapping record whole before the change.
#pragma once

#include <cstdint>

// Entry operations (RunTextureOperation).
enum : int32_t {
    TEXOP_SAVE_UNDO = 1,
    TEXOP_BAKE = 2,
    TEXOP_TRANSLATE = 3,
    TEXOP_SET_OFFSET = 4,
    TEXOP_SET_SCALE = 5,
    TEXOP_ROTATE_DRAG = 6,
    TEXOP_BOUNDS = 7,
    TEXOP_FLIP_U = 8,
    TEXOP_FLIP_V = 9,
    TEXOP_ROTATE_STEP = 10,
    TEXOP_SCALE_STEP = 11,
    TEXOP_MOVE_STEP = 12,
};

// The bounds the bounds and bake operations collect.
struct T_TEXBOUNDS {
    float minU, minV, maxU, maxV;
};
extern T_TEXBOUNDS gTexBounds;
// The two parameters of an operation: a translation, a cosine and sine, or a centre.
extern float gTexOpPair[2];

// One operation on the selected entries of the object, of its following
// siblings when asked and, with the filter -1, of the subtrees with children.
void RunTextureOperation(int16_t object, int32_t facetOrMinus1, int32_t operation, bool siblings, bool children);
// One click operation (TEXOP_FLIP_U, TEXOP_FLIP_V, TEXOP_ROTATE_STEP,
// TEXOP_SCALE_STEP or TEXOP_MOVE_STEP) with the manipulator's step settings
// (pointer_tools.h); 1 when it ran, 0 when the object has no mapping record or
// colours, no entry for a single facet, or a colour range facet outside its
// colours or of colour 0 (nothing changed).
int32_t ApplyTextureStep(int16_t object, int16_t facet, int32_t operation, int32_t flags);
