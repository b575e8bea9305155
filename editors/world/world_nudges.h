// Keyboard nudges and box resizing by steps: eighteen world commands that
// move the current object by one step (gDefaultMoveStep) or move one face of
// its box by one step, and the prompt line of the world editor's status line.
//
// Each command picks an axis and sign of the object's frame from the view
// and from the quadrant of the rotation of the object's frame. The angle a is
// yaw + Sy in perspective (yaw: the view's y rotation plus its y rotation
// offset), -Sy in the plan view, -Sz in the north and south elevations, -Sx
// in the east and west elevations (the forward and back moves take +Sz in the
// north and +Sx in the west elevation); S is the 16-bit sum of that axis'
// current ROTATIONS angle over the object and its ancestors. The quadrant of
// a is 0 for octants 7 and 0, 1 for 1 and 2, 2 for 3 and 4, 3 for 5 and 6
// (octant = (a & 0xE000) / 0x2000). Up and down act only in perspective.
//
// The option word is the int32 at +4 of the data block in gDialogueData (the
// Position and Size dialogue's block while it runs; 0 when the block does
// not reach that far): bit 0 Collisions (the object stays inside its parent
// and stops at collisions), bit 1 children keep their place in the world.
//
// A run of consecutive moves, or of consecutive box commands, is one undo
// step (code 27): the step and a new drag snapshot (with undo recording) are
// taken at the first command of the run; any other command ends the run.
#pragma once

#include <cstdint>

// The Position and Size dialogue's data block while that dialogue runs
// (null otherwise): the option word is read from it only while it is the
// data block in gDialogueData, so that another dialogue's leftovers never
// pass for options.
extern uint8_t* gPositionSizeBlock;

// Undo step code of a run of nudges or box steps.
constexpr int32_t kUndoStepNudge = 27;

// The option word's bits.
enum : int32_t {
    NUDGEOPT_COLLISIONS = 0x1,
    NUDGEOPT_CHILDREN_STAY = 0x2,
};

// The eighteen commands (0x4D008085 to 0x4D008096), on gCurrentObject:
// nothing for none, the root or a free slot.
void WorldCmd_NudgeForward();
void WorldCmd_NudgeBack();
void WorldCmd_NudgeLeft();
void WorldCmd_NudgeRight();
void WorldCmd_NudgeUp();
void WorldCmd_NudgeDown();
void WorldCmd_ExpandForward();
void WorldCmd_ExpandBack();
void WorldCmd_ExpandLeft();
void WorldCmd_ExpandRight();
void WorldCmd_ExpandUp();
void WorldCmd_ExpandDown();
void WorldCmd_ShrinkForward();
void WorldCmd_ShrinkBack();
void WorldCmd_ShrinkLeft();
void WorldCmd_ShrinkRight();
void WorldCmd_ShrinkUp();
void WorldCmd_ShrinkDown();

// Moves object `n` by (dx, dy, dz) in its own axes: the step is turned into
// world axes, the object is taken out of the tree, moved (with Collisions:
// kept inside its parent and stopped at collisions through NudgeObject) and
// linked back into the tree by position (it may change parent). Nothing for
// -1, 0 or a free slot. No memory for the run's snapshot: the out-of-memory
// alert, the object linked back where it was, nothing changed.
void MoveObjectByStep(int16_t n, int32_t dx, int32_t dy, int32_t dz);
// Moves one face of object `n`'s box by (dx, dy, dz) (one axis non-zero):
// the low face with `low`, else the high face. A positive step on a high
// face or a negative one on a low face grows the box; a shrink stops at size
// 0, a growth with Collisions at the parent's box. The children are rescaled
// from the run's snapshot, or keep their place in the world when the option
// says so. The same objects as above are refused.
void ResizeBoxSide(int16_t n, int32_t dx, int32_t dy, int32_t dz, bool low);

// The direction a command code takes for an angle in the current view:
// *axis 0 x, 1 y, 2 z; *sign +1 or -1; *high the face a box command moves.
// False for a code that does nothing in this view (up and down outside
// perspective) or is no nudge code. The angle is the one the header names.
bool NudgeDirection(uint32_t code, uint16_t angle, int32_t* axis, int32_t* sign, bool* high);
