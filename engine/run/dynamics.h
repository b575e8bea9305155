// Object dynamics and collision: once per frame of the Beholder mode
// RunDynamics moves the world. Objects with an active DYNAMICS record move by
// their velocity with maximum speeds, gravity, per-axis friction and bounce,
// and collide with the collision boxes of other objects and the ground plane
// y = 0; objects with an ANGULAR_VELOCITY record turn; animated objects step
// their animation sequences; the current view follows its viewpoint's path.
// MoveObjectWithCollision is also the move of the script language and the
// dynamics function codes; NudgeObject is the editors' collision-aware move.
//
// The DYNAMICS record's layout and flags (DYN_, DYNF_) are in
// engine/core/world_db.h with the other attribute records.
// ANIMATIONS entries (14 bytes from +6, uint16 count at +4): +0 uint8 first
// cell, +1 uint8 last cell, +2 uint16 position (cell x 256 + fraction), +6
// int16 step per frame, +10 uint8 mode (ANIM_ below).
// COLLISION_CUBOIDS entries (48 bytes from +6, uint16 count at +4): +0 int32
// x3 size, +12 int32 x3 offset in the object's space, then the initial pair.
//
// Every sum or product that can pass the width of its field is computed in
// 64 bits and clamped to the field; walks over the tree, the view chain and
// the collision boxes are bounded, so a damaged world cannot hang a frame.
#pragma once

#include <cstdint>

#include "engine/core/world_db.h"

// The object flag bits the motion step reads (MOVEB_, kFlagsA...) are in
// engine/core/world_db.h beside the header.

// Bits of the header's run-time word (+66).
constexpr uint16_t kRuntimeCollided = 0x8000;
constexpr uint16_t kRuntimeLandedFalling = 0x4000;

// Animation modes.
enum : uint8_t {
    ANIM_STOPPED = 0,
    ANIM_CYCLE = 1,
    ANIM_BACK_AND_FORTH = 2,
    ANIM_CYCLE_ONE_FRAME = 3,
    ANIM_BACK_AND_FORTH_ONE_FRAME = 4,
    ANIM_ONE_CYCLE = 5,
    ANIM_THERE_AND_BACK = 6,
    ANIM_TO_FIRST_TURN = 7,
    ANIM_REFLECT = 8,
    ANIM_REFLECT_ONE_FRAME = 9,
    ANIM_REFLECT_ONCE = 10,
    ANIM_REFLECT_ONCE_B = 11,
};

// Collision box faces: the obstacle face met.
enum : int32_t {
    FACE_MIN_X = 0,  // moving +x
    FACE_MAX_X = 1,
    FACE_BOTTOM = 2,  // moving up
    FACE_TOP = 3,     // moving down (also the ground)
    FACE_MIN_Z = 4,
    FACE_MAX_Z = 5,
    FACE_NONE = 255,
};

// What ProbeCollision found.
struct T_CONTACT {
    int32_t remaining[3];  // the displacement cut to the nearest contact
    int32_t hitObject;     // -1 none, 0 the ground
    int32_t face;          // FACE_...
    int32_t moverBox;      // 1-based
    int32_t hitBox;        // 1-based
    int32_t rise;          // top of the obstacle minus the mover's bottom
};

// ---- collision boxes ------------------------------------------------------------------------------
// Number of collision boxes of the object: its COLLISION_CUBOIDS entries
// (limited to what the record holds), or 1 (the bounding box) without any.
int32_t CountCollisionBoxes(const uint8_t* header);
// Box k (0-based) of the object in world coordinates: the axis-aligned box of
// its eight corners taken through LocalToWorldPosition. An object without a
// rotation of its own has the corners turned first by the rotation of its
// DYNAMICS reference object (about that rotation's pivot). 64-bit bounds.
void GetCollisionBox(const uint8_t* header, int32_t k, int64_t mn[3], int64_t mx[3]);

// ---- motion ---------------------------------------------------------------------------------------
// MoveObjectsUnder(root, 7).
void RunDynamics(uint8_t* root);
// Walk flags: 1 this object, 2 its following siblings, 4 the children (each
// child subtree in full). Without 1 the walk starts at the next sibling (2)
// or, when there is none or 2 is clear, at the first child (4).
void MoveObjectsUnder(uint8_t* header, int32_t walkFlags);
// Moves the object by (dx, dy, dz) with collision handling; nothing without
// a DYNAMICS record.
void MoveObjectWithCollision(uint8_t* header, int32_t dx, int32_t dy, int32_t dz);
// The displacement cut to the nearest contact with another object's box or
// the ground.
void ProbeCollision(const uint8_t* header, int32_t dx, int32_t dy, int32_t dz, T_CONTACT* out);
// Nothing when all three are 0; else the position grows by the displacement
// ProbeCollision permits.
void NudgeObject(uint8_t* header, int32_t dx, int32_t dy, int32_t dz);
// Advances the current view (gCurrentView) along its viewpoint's path:
// position offsets, rotation offsets and scale.
void StepViewPath();
