// The undo journal's stored layout and state, and the byte-block editing
// primitive every recorded change goes through. The recording and replaying
// of steps is engine/core/undo.h; the shape index and other low modules that
// only move bytes or drop a record they wrote use this header alone.
//
// The journal (gUndoBuffer, gUndoBufferSize bytes) fills downward:
// gUndoJournalTop points at its newest byte and the last byte of the buffer
// holds the end mark 0xFF. A record (T_UNDORECORD) is a 14-byte header
// followed by `length` data bytes:
//
//   +0  uint8  group (UNDO_GROUP); above 0 as a signed byte marks a record
//   +1  uint8  kind (UNDO_KIND)
//   +2  int32  length: data bytes that follow (the bytes before the change)
//   +6  int32  aux: length of the same range after the change
//   +10 int32  offset of the range in the kind's block (kind 113: the step
//              code; kind 112: the number of the recorded address)
//
// A step, read from the top toward the end mark: its records, newest first
// (its step header, kind 113, among them), then one separator byte 0, the
// step's oldest byte. Undo replays the newest step of a group into a redo
// buffer (gRedoBuffer) as its inverse step; redo replays that back into the
// journal.
#pragma once

#include <cstdint>

// ---- stored layout ------------------------------------------------------------------------
enum : int32_t {
    UNDOREC_GROUP = 0,
    UNDOREC_KIND = 1,
    UNDOREC_LENGTH = 2,
    UNDOREC_AUX = 6,
    UNDOREC_OFFSET = 10,
    UNDOREC_HEADER_SIZE = 14,
};

// Groups: the editor a step belongs to.
enum UNDO_GROUP : uint8_t {
    UNDO_GROUP_SEPARATOR = 0,  // one byte: the oldest byte of a step
    UNDO_GROUP_WORLD = 1,
    UNDO_GROUP_SHAPE = 2,
    UNDO_GROUP_BEHOLDER = 3,
    UNDO_GROUP_CURRENT = 4,    // given by a caller: the current editor's group
    UNDO_GROUP_IMAGE = 6,
    UNDO_GROUP_RESOURCE = 7,
    UNDO_GROUP_SOUND = 8,
    UNDO_GROUP_ANY = 127,      // a step header that matches every group
    UNDO_GROUP_END = 0xFF,     // end mark of the journal
};

// Kinds: the block a record's offset is relative to, and how it is replayed.
enum UNDO_KIND : uint8_t {
    UNDO_KIND_WORLD = 0,             // gWorldBlock through ReplaceWorldBytes
    UNDO_KIND_WORLD_RECORDS = 1,     // as 0, the record list held one byte lower
    UNDO_KIND_WORLD_HORIZON = 2,     // as 0, then the horizon colours are reloaded
    UNDO_KIND_WORLD_VIEWPOINTS = 3,  // as 0, then the viewpoint tables are rebuilt
    UNDO_KIND_SHAPES = 16,           // gShapeBlock; the name table moves with the change
    UNDO_KIND_SHAPE_NAMES = 17,      // gShapeBlock; the name table stays
    UNDO_KIND_SHAPE_EDIT = 18,       // gShapeEditBuffer
    UNDO_KIND_ADDRESS = 112,         // a recorded address: bytes swapped in place
    UNDO_KIND_STEP = 113,            // step header: offset = step code
    UNDO_KIND_PALETTE = 114,         // palette refresh marker
    UNDO_KIND_IMAGES = 115,          // gImageBlock through the image block resizer
    UNDO_KIND_RESOURCES = 116,       // the world's resource block through its resizer
    UNDO_KIND_RESOURCE_WORK = 117,   // gResourceWork through its resizer
    UNDO_KIND_SOUNDS = 118,          // gSoundBlock; the int32 at 240 moves with the change
    UNDO_KIND_SOUND_NAMES = 119,     // gSoundBlock; the int32 at 240 stays
    UNDO_KIND_SOUND_EDIT = 120,      // gSoundEditBuffer
};

// Step codes (the offset of a kind-113 header). Code c from 1 to 46 is named
// by message 1413 + c; 0 and 47 have no name.
enum : int32_t {
    UNDO_STEP_CREATE = 24,      // 24 to 26: no redo after undoing them
    UNDO_STEP_DUPLICATE = 25,
    UNDO_STEP_DELETE = 26,
    UNDO_STEP_UNNAMED = 0,      // a step without a name
    UNDO_STEP_UNDO = 45,        // the last two named codes, "undo" and "redo"
    UNDO_STEP_REDO = 46,
    UNDO_STEP_LAST = 47,
};

// gUndoFlags bits.
enum : uint8_t {
    UNDOFLAG_STEP_LOST = 0x01,  // the step being recorded is lost
    UNDOFLAG_OFF = 0x02,        // recording switched off
};

// The shape editor's edit buffer holds at most this many bytes.
constexpr int32_t kShapeEditBufferSize = 500000;

// ---- state ------------------------------------------------------------------------------------
extern uint8_t* gUndoBuffer;
extern uint8_t* gUndoJournalTop;
extern uint8_t gUndoFlags;
extern int32_t gUndoSuspendCount;
extern uint8_t* gRedoBuffer;  // the newest step kept for redo (an engine block), null for none
extern uint8_t* gRedoTop;

// Moves `count` bytes from `from` to `to` (the ranges may overlap with `to`
// below `from`), kMoveSlice bytes at a time.
constexpr int32_t kMoveSlice = 32000;
void CopyInSlices(uint8_t* to, const uint8_t* from, int64_t count);

// ---- block editing ----------------------------------------------------------------------------
// Replaces the oldLen bytes at `at` by newLen bytes from src, moving what
// follows within the block that ends at blockEnd. usedFromAt is the number of
// bytes in use from `at` on, the old range included: only those move, the
// free bytes behind them are left as they are, and the bytes a shrink leaves
// at the end of the used part are cleared; with 0 everything up to blockEnd
// moves. 0, or -1 with nothing
// changed when the block would grow and blockEnd - at - usedFromAt is less
// than the growth + 8. A src inside (at, blockEnd) is moved with the bytes.
int16_t ReplaceBlockBytes(uint8_t* at, int32_t newLen, int32_t oldLen, uint8_t* blockEnd,
                          const uint8_t* src, int32_t usedFromAt);
