// The distance editor: the chain of distance levels of the current object
// (sibling objects linked by ATTR_DISTANCE_INSTANCE records, the head shown
// near, each next level beyond the distance in the record before it) as a
// list in EDIT_W_DISTNC, whose levels the user inserts, deletes, moves,
// scales and gives distances. Every change is written at once and is one
// undo step (code 29); the editor's Undo takes back only its own steps.
//
// ATTR_DISTANCE_INSTANCE (14 bytes; DISTINST_* in engine/core/world_db.h):
// +4 i32 the distance at which the next level takes over, +8 i32 that
// distance x 5 / 4 (toward zero), +12 u16 the next level (0 none). A record
// made here is inserted right after the object's header.
//
// Level flags: every level but the head carries kLevelFlagA in its first
// flag word and kLevelFlagB in its second; a head has kLevelFlagA cleared and
// its second word masked with kHeadMaskB. The levels of a chain are children
// of one parent.
//
// The block (gDialogueData = gWorldEditBuffer + 16):
//   -6 i16 what the last pass changed (DISTSTATE_*), -4 i16 levels, -2 i16
//   scroll position (10 a line; the dialog writes the selected row x 10),
//   +0 i32 the Scale percentage (100 at start), +4 the levels, head first,
//   10 bytes each: +0 Ref32 of the level's name (message 518 without one),
//   +4 i32 distance (bit 31 marks the selected level), +8 u16 the object.
#pragma once

#include <cstdint>

enum : uint32_t {
    DISTCMD_INSERT = 0x4D000001,
    DISTCMD_DELETE = 0x4D000002,
    DISTCMD_MOVE = 0x4D000003,
    DISTCMD_SCALE = 0x4D000004,
    DISTCMD_UNDO = 0x4D000005,
    DISTCMD_LINE_FIRST = 0x55000000,  // a click on list line 0 .. 7
    DISTCMD_LINE_LAST = 0x55000007,
};
enum : int32_t {
    DISTBLK_STATE = -6,
    DISTBLK_COUNT = -4,
    DISTBLK_SCROLL = -2,
    DISTBLK_SCALE = 0,
    DISTBLK_LEVELS = 4,
    DISTLEVEL_NAME = 0,
    DISTLEVEL_DISTANCE = 4,
    DISTLEVEL_OBJECT = 8,
    kDistanceLevelSize = 10,
    kDistanceBlockBefore = 6,
    kDistanceScrollLine = 10,
};
enum : int16_t {
    DISTSTATE_NONE = 0,
    DISTSTATE_LIST = 1,       // the list changed
    DISTSTATE_SELECTION = 2,  // only the selection moved
    DISTSTATE_WRITTEN = 3,    // distances were written
};
constexpr uint32_t kDistanceSelectedBit = 0x80000000u;
constexpr uint32_t kLevelFlagA = 0x10000000;
constexpr uint32_t kLevelFlagB = 0x40000000;
constexpr uint32_t kHeadMaskB = 0x3DFFFFFF;
constexpr int32_t kFirstLevelDistance = 1000;
constexpr int32_t kDistanceScaleStart = 100;
constexpr int32_t kUndoStepDistance = 29;

extern int16_t gDistanceSelectedLevel;  // index into the list, -1 none
extern int16_t gDistanceHeadObject;

// "Distance Editor...": runs the editor on the current object's chain until
// Close, a drained event that ends it, or the last level deleted. Without a
// current object: MSG_NO_CURRENT_OBJECT. Leaving marks the world changed.
void WorldCmd_DistanceEditor();
// One entry per level from `head` (name, distance from its record or 0, object),
// following the records' next links to a level without a record or with
// next 0 (a link that leads back into the chain or out of the parent ends
// it too), at most `room` entries. The number of levels.
int32_t BuildDistanceLevelList(uint8_t* list, int16_t head, int32_t room);
