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
// The objects and entries an operation works on: the anchor, the facet
// filter (-1: every entry in the colour range gTexColourRange) and whether
// the anchor's subtree takes part.
struct T_TEXSELECTION {
    int16_t anchor;
    int32_t filter;
    bool children;
};
// Chooses the selection of a click or drag on the object's facet with the
// TEXAPPLY_ flags, as ApplyTextureToFacet does (the colour range into
// gTexColourRange); false when the object has no mapping record or colours,
// no entry for a single facet, or a colour range facet outside its colours or
// of colour 0.
bool ChooseSelection(int16_t object, int16_t facet, int32_t flags, T_TEXSELECTION* out);

// One click operation (TEXOP_FLIP_U, TEXOP_FLIP_V, TEXOP_ROTATE_STEP,
// TEXOP_SCALE_STEP or TEXOP_MOVE_STEP) with the manipulator's step settings
// (pointer_tools.h); 1 when it ran, 0 when the object has no mapping record or
// colours, no entry for a single facet, or a colour range facet outside its
// colours or of colour 0 (nothing changed).
int32_t ApplyTextureStep(int16_t object, int16_t facet, int32_t operation, int32_t flags);

// ---- the drag engine ------------------------------------------------------
// A drag shows its change live in the selected entries' head fields (offset
// for a move, scale for a scale; a rotation turns the coordinates
// themselves) and bakes it into the coordinates when it ends, so that a
// stored world never holds a drag's live values. BeginTextureDrag opens and
// closes the drag's undo step at once with the selection's bytes as they
// were; UndoLastStep of the world group reverts the whole drag.
struct T_TEXDRAG {
    int32_t active, anchor, object, facet, allFacets, children;
    float startU, startV;                     // the texture coordinates under the press point
    float rotationTotal, rotationApplied;     // degrees
    int32_t liveX, liveY;                     // the live offset or scale, in 1/256
};
extern T_TEXDRAG gTexDrag;

// Starts a drag on the object's facet from screen point (x, y) with the
// TEXAPPLY_ flags; 0, with nothing changed, when ChooseSelection refuses.
int32_t BeginTextureDrag(int16_t object, int16_t facet, int32_t flags, int16_t x, int16_t y);
// The live move to the pointer at (x, y): the coordinates under the press
// point come to lie under it (the constrain modifier, either shift bit of the
// keyboard state, keeps the larger axis only). `ref`, the clicked entry's
// image reference, is not used. 0 when no drag is active, its objects are
// gone or the point's ray misses the facet's plane.
int32_t DragTextureMove(int32_t ref, int16_t x, int16_t y);
// The live scale that brings the press point's coordinates under (x, y);
// constrained, the axis that changed less keeps scale 1.
int32_t DragTextureScale(int32_t ref, int16_t x, int16_t y);
// Turns the selection by `degrees` more about the press point's coordinates;
// constrained, the total snaps to multiples of 90 degrees.
int32_t DragTextureRotate(int32_t ref, int32_t degrees);
// Bakes the live values into the coordinates and shifts them by whole
// numbers towards 0 .. 1; 0 when no drag was active or its anchor is gone.
int32_t EndTextureDrag();

// The point on the object's facet under screen point (x, y) in the current
// view: 1 with the view-space hit (when `hit` is not null) and, when the
// object has an entry for the facet, its texture coordinates there (from the
// entry's first three pairs; u and v are left alone otherwise); 0 when the
// facet is not in the shape or the ray meets its plane behind the eye.
int32_t TextureCoordsAtPoint(int16_t object, int16_t facet, int16_t x, int16_t y, double hit[3], float* u, float* v);
