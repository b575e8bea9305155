// Proportional rescale of an object's subtree: the drag snapshot that keeps
// the subtree as it was before the first resize (every later resize is
// computed from it and the root's new box size, so repeated resizes do not
// gather rounding), and the rescale from an old/new size pair that the
// attribute editor uses when a new box size is typed in.
//
// The snapshot holds one record per object of the subtree of
// gSnapshotObject, the root first, then pre-order. Of each object it keeps:
// box size and position; the INITIAL_SIZE and INITIAL_POSITION values; the
// sorting cuboid's size and position; the rotation centre (half the box size,
// truncated toward zero, when the object has no ROTATIONS record); the two
// distance values of DISTANCE_INSTANCE (+4, +8); the current and initial
// climbing of DYNAMICS (+32, +34 widened) and its four x, y, z triples (+84,
// +96, +180, +192); copies of its first eight collision cuboids. Fields of a
// record the object lacks are zero.
//
// Rescale from the snapshot to a new root size a, b, c (X0, Y0, Z0 the
// captured root size): factors fx = a / X0 (1.0 when X0 is 0), likewise fy,
// fz, in single precision, and fa = (a + b + c) / (X0 + Y0 + Z0). A scaled
// value is snapshot value x factor truncated toward zero. The size rule on x
// gives a for a value equal to X0, else the scaled value when X0 is not 0,
// else the value; the position rule gives the scaled value when X0 is not 0,
// else the value. Non-root objects: box size by the size rule, position and
// rotation centre by the position rule (a centre axis whose root size is 0
// gets the new root size / 2). Every object, root included: initial size and
// sorting-cuboid size by the size rule, sorting-cuboid position by the
// position rule, collision cuboids (the first eight) likewise, distance
// values by fa, climbing by fy (16 bits) and the dynamics triples by fx, fy,
// fz. Initial position: the root's takes its current position on each axis
// whose root size is not 0, the others' by the position rule. The root's own
// box size, position and rotation centre are left to the caller. A record an
// object gained after the capture has no captured values: it is left alone.
#pragma once

#include <cstdint>

// The T_SIZECHANGE block read from gDialogueData by ScaleObjectToSizeBlock.
enum : int32_t {
    SIZECHANGE_NEW = 0,   // int32 x3
    SIZECHANGE_OLD = 12,  // int32 x3
    kSizeChangeSize = 24,
};

extern int16_t gSnapshotCount;  // records filled
// Counts the snapshots taken, so that a user of one can tell it was replaced.
extern uint32_t gSnapshotTakes;

// Frees the snapshot (the editor's exit).
void FreeDragSnapshot();
// Frees the old snapshot and makes room for `records` empty records; false
// (no snapshot) when the memory cannot be had.
bool AllocDragSnapshot(int32_t records);
// Fills snapshot records from index gSnapshotCount upward for the object and
// its descendants (not its siblings), at most `limit` siblings per level.
// With `recordUndo` each object's box size and position (24 bytes) and its
// records of types 21, 15, 27, 3, 20, 4 and 22 are saved to the undo journal
// first (the caller opened the step).
void CaptureSnapshotRecords(uint8_t* header, int32_t limit, bool recordUndo);
// Saves the same bytes for every object of the subtree without capturing.
void SaveRescaleUndo(uint8_t* header);
// Rescales the snapshot's subtree to the new root size.
void RescaleGroup(int32_t x, int32_t y, int32_t z);
// 0 without a snapshot; applying: 1; checking: 1 when every computed value
// equals the stored one (nothing changes), else 0.
int32_t RescaleFromSnapshot(int32_t x, int32_t y, int32_t z, bool check);
// After an undo: 1 when the drag object's subtree still matches the snapshot
// object for object and is in proportion with it at its current size.
int32_t SnapshotStillFits();
// Rescales the object, its following siblings and all their descendants from
// the T_SIZECHANGE block in gDialogueData (new/old sizes): box sizes, initial
// sizes, positions and initial positions (only with `scalePositions`, never
// for the root; descendants always), rotation centres, distance values (with
// `scaleDistances`, by the x factor), sorting and collision cuboids. A scaled
// value is value x new / old truncated toward zero; a size equal to old
// becomes new. Each group is saved to the undo journal before it changes.
// With `ownSizeSet` the object's own box size is left to the caller, who
// writes it with the rest of its header (one undo record for those bytes:
// the journal replays a step's records in one order both ways, so no two of
// them may cover the same bytes).
void ScaleObjectToSizeBlock(uint8_t* header, bool scalePositions, bool scaleDistances, bool ownSizeSet = false);
