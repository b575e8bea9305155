// Hierarchy transforms, object points, picking and viewpoints: positions and
// angles carried along the parent chain (ROTATIONS about a pivot, then the
// header position), the evaluation of an object's shape points with animation
// cells and bends, firing a projectile from a gun object, the pick of the
// object and facet under a screen point in drawing list 0, and going to a
// viewpoint of the world's VIEWPOINTS record.
//
// Invalid object numbers, missing records and out-of-range indexes give zeros
// or leave the outputs unchanged; nothing here reports an error. Walks along
// parent chains stop after kMaxObjects steps, so a damaged chain cannot loop.
#pragma once

#include <cstdint>

#include "engine/core/fixed_math.h"

// ---- positions and angles ---------------------------------------------------------------------
// Axis mask bits: 4 ignores the x angle, 2 the y angle, 1 the z angle of the
// first rotating header of the chain.
// Turns (x, y, z) in the object's space into world coordinates; `angles`
// (x, y, z; may be null) gets the negated sums of the used rotation angles.
// With no such object everything becomes 0.
void LocalToWorldPosition(int32_t* x, int32_t* y, int32_t* z, uint32_t object, int32_t mask, ANGLE16* angles);
// The same for `count` points at once.
void LocalToWorldPositions(int32_t (*points)[3], int32_t count, uint32_t object, int32_t mask, ANGLE16* angles);
// Expresses a world position relative to the object.
void WorldToLocalPosition(int32_t* x, int32_t* y, int32_t* z, uint32_t object);
// The centre of the object's rotations (its pivot, in its own frame; 0, 0, 0
// without a rotations record) into `pivot`, and that point in world
// coordinates into `world`. An object that moves to another parent keeps its
// place by its pivot: the pivot turns with the object, its origin does not.
void PivotInWorld(uint32_t object, int32_t pivot[3], int32_t world[3]);
// Sets the position of the object (its header) so that its pivot lies at the
// world point `world` again, in the frame of its parent (object `parent`; 0
// for the root or none). Its own rotation is left as it is.
void PlacePivotAt(uint8_t* header, uint32_t parent, const int32_t pivot[3], const int32_t world[3]);
// The object's orientation in world terms.
void LocalToWorldAngles(uint32_t object, ANGLE16* x, ANGLE16* y, ANGLE16* z);
// World angles expressed in the object's frame (in/out).
void WorldToLocalAngles(ANGLE16* x, ANGLE16* y, ANGLE16* z, uint32_t object);
// Heading of the vector as the result, pitch through `pitch` (may be null).
ANGLE16 VectorToAngles(int32_t x, int32_t y, int32_t z, ANGLE16* pitch);

// ---- object points ------------------------------------------------------------------------------
// Point selectors: 0 to 7 the box corners (bit 2: x = size x, bit 1: y, bit
// 0: z), 8 and up point (selector - 8) of the shape's point section.
// The point in the object's space, animated and bent; zeros when unavailable.
void GetObjectPoint(uint32_t object, uint32_t selector, int32_t* x, int32_t* y, int32_t* z);
// The same without bends.
void GetObjectPointUnbent(uint32_t object, uint32_t selector, int32_t* x, int32_t* y, int32_t* z);

// Sets the projectile's position and velocity from pair `pair` of the gun's
// SHOOT record.
void FireObject(uint32_t gun, uint32_t pair, uint32_t projectile);

// ---- picking ----------------------------------------------------------------------------------------
struct T_PICKRESULT {
    int16_t object;
    int16_t facet;
};
constexpr uint16_t kPickSkipNone = 0xFFFF;
// The object and facet under screen point (x, y) in this frame's drawing list
// 0, the object `skip` (and its subtree) left out; {0, 0} when none.
T_PICKRESULT* PickAtPoint(int16_t x, int16_t y, T_PICKRESULT* out, uint16_t skip);
// The same search from an explicit list start (a list header or an entry).
void PickInDrawList(const uint8_t* list, int16_t x, int16_t y, T_PICKRESULT* out, uint16_t skip);
// The pick at the pointer, computed once per frame (gPointerPickCached).
T_PICKRESULT* PickAtPointer(T_PICKRESULT* out);
extern T_PICKRESULT gPointerPick;

// ---- viewpoints ---------------------------------------------------------------------------------------
// The view rotation (x and y angles) of each plan or elevation view type: 0
// plan, 1 to 4 the elevations, 5 from below.
constexpr ANGLE16 kPlanViewAngles[6][2] = {{0x4000, 0}, {0, 0x8000}, {0, 0}, {0, 0x4000}, {0, 0xC000}, {0xC000, 0}};

// Number of the built-in whole-world viewpoint.
constexpr int32_t kDefaultViewpoint = 100;
// Viewpoint record n: 0 to 99 from gViewpointTable, 100 the built-in
// whole-world record (gViewpointTable has no entry for it); null otherwise.
uint8_t* ViewpointRecord(int32_t n);
// Sets the working view's camera from viewpoint n; returns the tool-bar
// button update's result.
int32_t GoToViewpoint(int32_t n);
// The working view's eye (world position) and view rotation from its camera
// offsets: in a plan view the offsets themselves and no rotation, else the
// offsets carried through the object of the user's current viewpoint (the
// view's locks masking its angles).
void PlaceEyeAtViewpoint();
