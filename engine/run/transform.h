// Transformation, culling and lighting: takes the object the walk is at into
// view space (its bounding box for culling, then its shape points with
// bending parts, animation cells and interpolated points, through the
// rotations of the object and its rotating ancestors and the view rotation),
// and lights facets from the ambient light and up to ten light sources.
//
// All point work is 16-bit integer arithmetic relative to the eye. Eye-
// relative coordinates are shifted right by gRotationShift (k), chosen so that
// the coordinate sums involved stay at or below kRotationLimit, which stays
// below 32768 after any rotation. Floating point is used for lighting only.
//
// The walk (renderer.h) owns the per-object state these functions read:
// gObjectOriginX/Y/Z (the object's origin after its position was added),
// gCurrentBendAttribute, gCurrentAnimAttribute and gCurrentObjectNumber. The
// eye and zoom come from the working view (gCurrentView).
#pragma once

#include <cstdint>

#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"

// ---- transformed point record -----------------------------------------------------------------
// The work arrays gTransformedPoints / gExtraPoints (engine_state.h) hold
// these, eight int16 each, addressed by point number; bit 15 of a point number
// selects gExtraPoints with the low 15 bits. Points 0 to 7 of an object are its
// box corners (corner i at (i & 4 ? size x : 0, i & 2 ? size y : 0,
// i & 1 ? size z : 0)), the shape's own points follow from number 8.
struct T_XFORMPOINT {
    int16_t x;       // view x (>> k)
    int16_t y;       // view y (>> k)
    int16_t depth;   // zoomed depth: z * view scale >> 14, the projection's divisor
    int16_t z;       // view z (>> k)
    int16_t shift;   // k, the shift the point was made with
    int16_t unused[3];
};
static_assert(sizeof(T_XFORMPOINT) == kViewPointWords * 2, "transformed point record is eight int16");
// Word indexes inside a record of the int16 work arrays.
enum : int32_t {
    XP_X = 0,
    XP_Y = 1,
    XP_DEPTH = 2,
    XP_Z = 3,
    XP_SHIFT = 4,
};

// The largest coordinate sum allowed before rotation.
constexpr int32_t kRotationLimit = 0x4900;

// ---- transformation state ---------------------------------------------------------------------
// A stacked rotation: the vector from the eye to the rotation centre (>> k)
// for object rotations, the bend pivot in object coordinates for part
// transforms; the quarter-turn code and the matrix.
struct T_ROTATIONENTRY {
    int16_t x, y, z;
    int16_t unused;
    int16_t code;
    T_MATRIX3 matrix;
};
static_assert(sizeof(T_ROTATIONENTRY) == 28, "rotation entry layout");

constexpr int32_t kMaxObjectRotations = 64;
constexpr int32_t kMaxPartTransforms = 64;
extern T_ROTATIONENTRY gObjectRotationStack[kMaxObjectRotations];
extern int32_t gObjectRotationDepth;
extern T_ROTATIONENTRY gPartTransforms[kMaxPartTransforms];
extern int32_t gPartTransformDepth;
extern int32_t gPartEnds[kMaxPartTransforms];  // last point number of each part transform

extern int32_t gRotationShift;  // k
extern T_MATRIX3 gViewMatrix;   // diag(aspects) . rotation offsets . view rotation (full matrix)

// Corner table: the corners' object coordinates shifted by k, followed, while
// the object has a bending record, by the object coordinates of each point.
struct T_CORNER {
    int32_t x, y, z;
};
extern T_CORNER gCornerTable[kViewPointCount];
extern int32_t gCornerCount;

extern int16_t gBoxBase[3];  // view-space corner 0 (or the last new-base point)
extern T_MATRIX3 gBoxAxes;   // columns: view-space images of (size x,0,0), (0,size y,0), (0,0,size z)

// Points made by the last box and shape transforms (8 after the box).
extern int32_t gTransformedPointCount;
// Set by the walk while it draws an editor decoration: the box transform then
// keeps the current shift.
extern int32_t gDrawingDecoration;

// ---- transformation entry points -------------------------------------------------------------
// Pushes the rotation of `header` (the walk's current object, its position
// already added to the origin) when its ROTATIONS angles are not all 0.
// Returns 1 when a rotation was pushed (pop it when the object is done).
int32_t PushObjectRotation(const uint8_t* header);
void PopObjectRotation();

// Transforms the 8 box corners of `header` at *writePtr (advanced past them).
// Returns (OR of their clip codes) << 8 | (AND of their clip codes); the walk
// culls the object when the low byte is not 0.
uint16_t TransformObjectBox(const uint8_t* header, int16_t** writePtr);
// Whether the box test of TransformObjectBox would surely cull the object
// `header` (the walk's current object, its position already added to the
// origin, before PushObjectRotation): its box, turned by its own rotation
// about the pivot, lies in a ball wholly outside one side of the view
// pyramid, farther than the rounding of the point transforms can move a
// corner. Answers false whenever it cannot tell (rotated ancestors, plan
// view, a decoration, coordinates too large for the margin). On true, sets
// gRotationShift as PushObjectRotation and TransformObjectBox would and
// writes no points.
bool ObjectSurelyOutsideView(const uint8_t* header);
// Transforms the points of the shape's point section (at its type word; null
// or another section type: none) after the corners at *writePtr. Returns the
// codes over all count + 8 points as above.
uint16_t TransformShapePoints(const uint8_t* section, int16_t** writePtr);
// Transforms one point record (kind word and data) into `out`; returns the
// next output record.
int16_t* TransformPoint(const uint8_t* record, int16_t* out);
// Transforms `count` points given in world coordinates into records at
// `out`: eye-relative, shifted right by the one shift that keeps every
// coordinate at or below 0x4000, view-rotated, with the plan-view depth.
void TransformWorldPoints(const int32_t (*points)[3], int32_t count, int16_t* out);

// ---- lighting -----------------------------------------------------------------------------------
#pragma pack(push, 1)
struct T_LIGHT {
    int16_t object;          // +0
    int32_t x, y, z;         // +2: a point light's position, a directional light's direction
    float spotX, spotY, spotZ;  // +14: unit spot direction, view-oriented
    float spotExponent;      // +26
    float spotGain;          // +30
    float range;             // +34
    float falloff;           // +38
    uint16_t flags;          // +42
    uint8_t pad[3];          // +44: 0xFF
};
#pragma pack(pop)
static_assert(sizeof(T_LIGHT) == 47, "T_LIGHT is 47 bytes");

// The LIGHT_SOURCE record's fields and flags (LIGHT_...) are in
// engine/core/world_db.h.

constexpr int32_t kMaxLights = 10;
extern T_LIGHT gLightTable[kMaxLights];
extern int16_t gLightCount;
extern uint8_t* gEditorLight;  // a LIGHT_SOURCE record an editor supplies, or null (defined by the world editor)
extern float gShadeCache;      // intensity of the last facet shaded, -1 = none

// Takes the light sources of the tree (gEditorLight first) into gLightTable
// for the current view; the caller zeroes gLightCount first.
void SetUpLights(uint8_t* tree);
// The lit colour of a facet record {byte n, byte attributes, uint16 number, n
// edge references} whose points are in gTransformedPoints.
uint8_t ShadeFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour);
// Bakes lit colours into every object's current colours.
void RelightWorld(uint8_t* tree, int8_t force);
void BakeObjectLighting(uint8_t* tree, int8_t force);
