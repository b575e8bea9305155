// The Position and Size tool and the Rotate tool: two world commands that
// each run a small tool window (EDIT_W_MOVBOX, EDIT_W_ROTBOX) in a loop while
// the user keeps working in the 3D view. Each pass takes one code from the
// window; the tool turns it into an edit of the current object, redraws the
// view and keeps the undo journal whole. Other world commands reach the tool
// as input events and are dispatched from inside its loop.
//
// Position and Size block (12 bytes, gDialogueData while the tool runs; the
// nudge commands read its option word, world_nudges.h):
//   +0 i16 offset added to an arrow code: 0 Move, 6 Expand, 12 Shrink
//   +4 u16 options: bit 0 collisions, bit 1 children stay, bit 2 groups shown
//   +8 i32 step in world units
//
// Rotate block: the two bytes in front of it hold the ANGLE16 step; the block
// (128 bytes) holds a copy of the current object's ROTATIONS record (30 bytes
// at least, world_db.h ROT_); the 128 bytes after it hold the copy the
// rotations dialogue (EDIT_W_ROT) edits when the tool's Centre asks for it.
//
// Undo: a run of nudges is one step (code 27, the nudges' own); a run of
// turns from the first change until Parent, UNDO, a click, Delete, an input
// event or leaving is one step (code 27); Wrap is one step (code 0).
#pragma once

#include <cstdint>

// ---- the Position and Size block ---------------------------------------------------------------
enum : int32_t {
    MOVBOX_ARROW_OFFSET = 0,  // i16
    MOVBOX_OPTIONS = 4,       // u16
    MOVBOX_STEP = 8,          // i32
    kMoveBoxBlockSize = 12,
};
enum : uint16_t {
    MOVBOX_OPT_COLLISIONS = 0x1,
    MOVBOX_OPT_CHILDREN_STAY = 0x2,
    MOVBOX_OPT_GROUPS_SHOWN = 0x4,
};
// The arrow offsets of the three tabs.
enum : int16_t {
    kMoveBoxOffsetMove = 0,
    kMoveBoxOffsetExpand = 6,
    kMoveBoxOffsetShrink = 12,
};

// ---- the Rotate block ------------------------------------------------------------------------------
enum : int32_t {
    ROTBOX_STEP = -2,            // i16 ANGLE16, in front of the block
    kRotateBoxBlockSize = 128,   // the record's copy
    ROTBOX_EDIT_COPY = 128,      // the copy EDIT_W_ROT edits
    kRotateBoxAreaSize = 2 + 2 * kRotateBoxBlockSize,
};

// ---- codes the windows hand the tools ---------------------------------------------------------
enum : uint32_t {
    // Position and Size
    MOVBOX_WAIT_RELEASE = 0x4D000000,
    MOVBOX_GROUPS = 0x4D000001,
    MOVBOX_PARENT = 0x4D000002,
    MOVBOX_WRAP = 0x4D000003,
    MOVBOX_UNDO = 0x4D000004,
    MOVBOX_INCLUDE = 0x4D000005,
    // Rotate
    ROTBOX_X_MINUS = 0x4D000001,
    ROTBOX_X_PLUS = 0x4D000002,
    ROTBOX_Y_PLUS = 0x4D000003,
    ROTBOX_Y_MINUS = 0x4D000004,
    ROTBOX_Z_MINUS = 0x4D000005,
    ROTBOX_Z_PLUS = 0x4D000006,
    ROTBOX_CENTRE = 0x4D000007,
    ROTBOX_TAKE_INITIAL = 0x4D000008,
    ROTBOX_UNDO = 0x4D000009,
    ROTBOX_PARENT = 0x4D00000A,
    ROTBOX_DELETE = 0x4D00000B,
    // both
    PLACETOOL_POINTER = 0x5400000A,    // a press in the 3D view
    PLACETOOL_ROT_DELETE = 0x54000001, // EDIT_W_ROT's Delete
    kPlaceToolCommandFamily = 0x4D008000,
    kPlaceToolCommandMask = 0xFFFFFF00,
};

constexpr const char* kMoveBoxDialogue = "EDIT_W_MOVBOX";
constexpr const char* kRotateBoxDialogue = "EDIT_W_ROTBOX";
constexpr const char* kRotationsDialogue = "EDIT_W_ROT";

// Undo step codes.
constexpr int32_t kUndoStepPlaceTool = 27;
constexpr int32_t kUndoStepWrapBox = 0;

// One degree of pointer travel per pixel while a drag turns the object.
constexpr int32_t kAngleUnitsPerPixel = 182;
// The most ancestors the Position tool marks open.
constexpr int32_t kMaxMarkedAncestors = 127;

// ---- state ------------------------------------------------------------------------------------------
extern uint8_t gMoveBoxActive;      // re-entry guards
extern uint8_t gRotateBoxActive;
extern int32_t gMoveBoxStep;        // the step offered when the tool opens (1000 at start-up)
extern int16_t gRotateBoxStep;      // ANGLE16 (8192, 45 degrees, at start-up)
// The rotate tool's area: the step word, the block, the edit copy.
extern uint8_t gRotateBoxArea[kRotateBoxAreaSize];
inline uint8_t* RotateBoxBlock() { return gRotateBoxArea + 2; }
// The in-world items lit for the pressed arrow.
extern const int32_t gMoveBoxItemIds[18];
extern const int32_t gRotateBoxItemIds[6];

// ---- the commands ------------------------------------------------------------------------------
// Position and Size... (0x4D008084) and Rotate Object (0x4D00809C). Each
// returns when its window ends; a second start while it runs, or a missing
// dialogue, does nothing.
void WorldCmd_PositionAndSize();
void WorldCmd_RotateObject();

// The Position tool's Wrap: the current object's box fitted around its
// children's boxes (turned by their rotations), the object, its rotation
// centre and the children moved so that nothing moves in the world. One undo
// step (code 0). Nothing for none, the root or an object without children.
void WrapBoxAroundChildren();
