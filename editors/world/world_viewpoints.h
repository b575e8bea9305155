// Viewpoints and viewpoint paths: the world's 100 named camera placements in
// the root's VIEWPOINTS record, each attached to an object and optionally
// holding a path of key frames, edited through EDIT_VIEWPOINT (browse, set,
// copy, clear, preview), EDIT_VIEWPATH (the keys frame by frame) and
// EDIT_VIEWFRAME (a frame number). Every code of these dialogues goes
// through ViewpointCommand.
//
// The VIEWPOINTS record (root object, type 17): +0 i16 17, +2 u16 length,
// +4 i16 number of entries (100 in a record made here), then the entries.
// An empty entry is {u16 4, i16 -1}; a used entry (VPENT_* offsets,
// engine/core/world_db.h) is 54 bytes plus 16 per extra position key and 12
// per extra rotation key:
//   +0 u16 length, +2 i16 attached object, +4 i16 second object, +6 +8 i16
//   -1, +10 +12 i16 0, +14 i16 current path frame, +16 i16 path frames,
//   +18 u16 bits 0-11 position keys, bits 12-15 the plan-view kind, +20 u16
//   rotation keys, +22 not written, +24 byte lock bits 0-2 and (plan or
//   elevation view number + 1) in bits 5-7, +25 view type, then the
//   position keys {u16 frame, byte 0, byte kind, i32 x, y, z} (camera
//   position in the attached object's frame) and the rotation keys {u16
//   frame, u16 mode, i16 a, b, c, u16 zoom}; mode is an object to look at
//   (a, b, c half its size), VPMODE_FREE (angles a, b, c), VPMODE_NONE or
//   VPMODE_FIXED (10, 0, 0). Keys stay sorted by frame.
//
// The block of EDIT_VIEWPOINT and EDIT_VIEWPATH (gViewpointBlock): VPBLK_*.
#pragma once

#include <cstdint>

// Codes of the viewpoint dialogues.
enum : uint32_t {
    VPCMD_PICK_ATTACHED = 0x43000020,    // the object under the pointer into VPBLK_ATTACHED
    VPCMD_PICK_CONTROLLED = 0x43000021,  // ... into VPBLK_CONTROLLED
    VPCMD_NAME_ATTACHED = 0x43000022,    // a choice by name for VPBLK_ATTACHED
    VPCMD_NAME_CONTROLLED = 0x43000023,  // ... for VPBLK_CONTROLLED
    VPCMD_NEXT = 0x43000024,
    VPCMD_PREVIOUS = 0x43000025,
    VPCMD_LOAD = 0x43000026,             // the viewpoint shown into the block
    VPCMD_CLEAR = 0x43000028,
    VPCMD_COPY = 0x43000029,             // the viewpoint last gone to over the shown one
    VPCMD_STORE = 0x4300002A,            // the camera into the shown viewpoint
    VPCMD_GO = 0x4300002B,
    VPCMD_PREVIEW = 0x4300002C,
    VPCMD_PATH = 0x4300002D,             // the path dialogue of the shown viewpoint
    VPCMD_DELETE_KEYS = 0x4300002E,
    VPCMD_STORE_KEYS = 0x4300002F,
    VPCMD_WAIT_RELEASE = 0x43000030,
    VPCMD_PICK_TARGET = 0x43000031,      // the object under the pointer into VPBLK_TARGET
    VPCMD_NAME_TARGET = 0x43000032,
    VPCMD_NEXT_KEY = 0x43000033,
    VPCMD_PREVIOUS_KEY = 0x43000034,
    VPCMD_REFRESH = 0x43000036,
    VPCMD_LOAD_KEYS = 0x43000037,
    VPCMD_PLAY = 0x43000038,
    VPCMD_SELECT_FRAME = 0x43000039,
    VPCMD_INITIAL = 0x4300003A,          // the shown viewpoint becomes view 1's starting viewpoint
    VPCMD_VIEW_TYPE = 0x58000004,        // choose the view type from the configuration's
};

// gViewpointBlock.
enum : int32_t {
    VPBLK_LOCKS = 0,            // byte: the current view's lock bits, refreshed every pass
    VPBLK_NUMBER = 1,           // byte: the viewpoint shown, from 1 (0: none)
    VPBLK_ATTACHED = 2,         // i16: attached object (-1 none, -2 a choice by name pending)
    VPBLK_CONTROLLED = 4,       // i16: second object (the same)
    VPBLK_VIEW_TYPE = 6,        // byte: view type number
    VPBLK_VIEW_TYPE_NAME = 8,   // u32 Ref32: the view type's name
    VPBLK_FRAMES = 12,          // i16: path frames
    VPBLK_EMPTY = 14,           // i16, EDIT_VIEWPOINT: 1 when the viewpoint is empty
    VPBLK_FRAME = 14,           // i16, EDIT_VIEWPATH: the path frame shown, from 1
    VPBLK_POSITION_KIND = 16,   // byte: 0 no position key at the frame, 1 of kind 1, 2 of another kind
    VPBLK_ROTATION_KIND = 17,   // byte: 0 none, 1 look at object, 2 free angles, 3 fixed
    VPBLK_TARGET = 18,          // i16: the object a rotation key looks at (-1 none, -2 pending)
    kViewpointBlockSize = 20,
};
enum : uint8_t {
    VPROT_NONE = 0,
    VPROT_TARGET = 1,
    VPROT_FREE = 2,
    VPROT_FIXED = 3,
};

// Entry layout beyond the VPENT_ names.
enum : int32_t {
    kViewpointEntryBase = 54,  // a used entry with one key of each kind
    kEmptyViewpointEntry = 4,
    VPKEY_KIND = 3,            // byte of a position key
    kNewViewpointCount = 100,
    kNewViewpointsRecord = 6 + kNewViewpointCount * kEmptyViewpointEntry,
};
// Rotation key modes (the key's VPTURN_TARGET word).
enum : uint16_t {
    VPMODE_FREE = 0x8000,
    VPMODE_NONE = 0x8001,
    VPMODE_FIXED = 0x8002,
};
constexpr int16_t kFixedAhead = 10;  // frames a fixed key looks ahead along the path
constexpr int16_t kChoicePending = -2;
// The undo step code of the viewpoint dialogue.
constexpr int32_t kUndoStepViewpoints = 0;

extern uint8_t gViewpointBlock[kViewpointBlockSize];

// Runs EDIT_VIEWPOINT until OK or Cancel (the world editor's "Viewpoints..."
// and function code 56). A protected world is refused with
// MSG_WORLD_NOT_EDITABLE. A world without a VIEWPOINTS record gets one of 100
// empty entries. The whole run is one undo step; Cancel puts the record and
// the modified bits back.
void RunViewpointDialogue(const char* name);
// Runs EDIT_VIEWPATH on the viewpoint shown in gViewpointBlock until OK
// (the keys of the frame shown are stored) or Cancel (the entry, the camera
// and the view as they were).
void RunViewPathDialogue(const char* name);
// Carries out one code of the viewpoint dialogues (codes of no row run as
// function codes). A pending engine message is shown first and the code then
// dropped. Returns the code.
int32_t ViewpointCommand(uint32_t code);
// The world editor's row.
void WorldCmd_Viewpoints();
