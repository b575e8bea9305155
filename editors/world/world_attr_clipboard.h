// The world editor's attribute clipboard: chosen attribute records of the
// current object are cut, copied or added to the editors' shared clipboard
// block (gEditorClipboard, 32000 bytes, kind 1 while it holds attributes)
// and pasted into the current object or into many objects at once. A pasted
// record replaces the object's record of its type or goes in right after the
// object's header. A program record travels with the program's two name
// records; a pseudo record carries the object's two flag words.
//
// Clipboard layout (kind 1):
//   byte 0  u8 1 while the contents have not been pasted yet (0 after a
//           paste; 0xFF when Add started it afresh)
//   from 1  records {i16 type, u16 length with this head, payload}, ended by
//           i16 -1:
//           - attribute records of types 0 to 34 as stored (0: the header)
//           - the flags record {0x4000, 12, u32 flags A, u32 flags B}
//           - right after a program record (6, 8, 9) the object's two name
//             records of that program, their kind word stamped: kinds 3, 2
//             as 0x8000, 0x8001 after type 6; 9, 8 as 0x8002, 0x8003 after
//             type 8; 11, 10 as 0x8004, 0x8005 after type 9.
//
// Undo: Cut is one step (code 37), each paste into one object one step
// (code 38). A paste that would make the object's records longer than an
// object may hold shows message 2609 and changes nothing; on the world root
// only the types it may carry are pasted (message 2602 for the others).
#pragma once

#include <cstdint>

constexpr int32_t kEditorClipboardBytes = 32000;
constexpr int32_t kClipboardKindAttributes = 1;
constexpr int32_t kClipboardKindNone = -1;
enum : int32_t {
    ATTRCLIP_FLAG = 0,        // u8
    ATTRCLIP_RECORDS = 1,
    ATTRCLIP_FLAGS_A = 4,     // in the flags record
    ATTRCLIP_FLAGS_B = 8,
    kAttrClipFlagsLength = 12,
};
constexpr int16_t kAttrClipFlagsType = 0x4000;
constexpr int16_t kAttrClipEnd = -1;
constexpr uint16_t kAttrClipNameBit = 0x8000;
constexpr uint8_t kAttrClipUnpasted = 1;
constexpr uint8_t kAttrClipFresh = 0xFF;
// Add keeps the clipboard's records below this many bytes.
constexpr int32_t kAttrClipAddLimit = 31968;

// Undo step codes.
constexpr int32_t kUndoStepCutAttributes = 37;
constexpr int32_t kUndoStepPasteAttributes = 38;

// The types chosen at the last Paste, in the pick list's order; Paste Again
// and Paste to Multiple Objects replay them.
constexpr int32_t kPasteSelectionMost = 64;
extern int32_t gPasteSelection[kPasteSelectionMost];
extern int32_t gPasteSelectionCount;

// The commands (Cut 0x4D008080, Copy 0x4D00807E, Add 0x4D008081, Paste
// 0x4D00807F, Paste Again 0x4D00809E, View Clipboard 0x4D0080A3, Paste to
// Multiple Objects 0x4D0080BC), on gCurrentObject.
void CutAttributes();
void CopyAttributes();
void AddAttributesToClipboard();
void PasteAttributes();
void PasteAgain();
void ViewAttributeClipboard();
void PasteToMultipleObjects();
// The types to paste chosen from the clipboard's list into the selection;
// false when nothing was chosen (or there is nothing to choose from).
bool ChooseAttributesToPaste();

// The message that names a record of `type` in the pick lists.
int32_t AttributeNameMessage(int32_t type);
