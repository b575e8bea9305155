// Copying object subtrees and correcting the references inside the copies.
//
// A copy gives every copied object a free object number and records the pair
// {old number, new number} in a renumbering map (T_RENUMBERPAIR: two int16);
// the reference renumbering then rewrites every reference of the copied
// records that names an old number so that it names the copy.
//
// Layouts read and written (all stored in the world block):
//   T_OBJHEADER            +4 total length, +6 number, +8 first child,
//                          +12 next sibling, +38 position, +54 shape, +56 layer
//   ATTR_DISTANCE_INSTANCE int16 object number at +12 (DISTINST_NEXT)
//   ATTR_PROGRAM           byte code from +4; trigger programs (8, 9) from +6
//   ATTR_ATTACHMENTS       uint16 count at +4, 6-byte entries from +8 whose
//                          first int16 is an object number
//   ATTR_DYNAMICS          int16 object number at +26 (DYN_REFERENCE)
//   colour arrays (1, 2, 23, 24) colour bytes from +4; ATTR_ANIMATED_COLOURS
//                          colour bytes from +8
//   ATTR_TEXTURES_USED, ATTR_SOUNDS_USED  uint16 count at +4, int16 numbers from +6
// References inside byte code (instruction lengths from the script module):
//   opcode 20   uint8 count, then count entries of 4 bytes whose first int16
//               is an object number (a copy's number is written as an int32
//               over the whole entry)
//   opcode 239  uint16 object number
//   opcode 11   uint8 sound number; opcode 22 int16 sound number
//   opcode 19   int16 length, then the text (3 bytes into the instruction)
// The world's typed-record list: leading records ended by 0xFFFF, then name
// groups {uint16 kind, uint16 length, data}... each ended by 0xFFFF, the list
// ended by a lone 0xFFFF. An object's group starts with its name record
// {0, 38, number, char name[32]}.
#pragma once

#include <cstdint>

#include "editors/world/world_selection.h"

// ---- the renumbering map --------------------------------------------------------------------------
constexpr int32_t kRenumberMapValues = 8000;  // int16 values: at most 4000 pairs
enum : int32_t {
    RENUMBER_OLD = 0,   // int16
    RENUMBER_NEW = 2,   // int16
    kRenumberPairSize = 4,
};
extern int16_t* gRenumberMap;
extern int16_t gRenumberCount;  // int16 values in the map, not pairs

// ---- copy state -------------------------------------------------------------------------------------
extern uint8_t* gCopyObjectCursor;  // where the next copied object goes
extern uint8_t* gCopyNameCursor;    // where the next copied name group goes
extern int16_t gNextFreeNumber;     // where the search for a free number resumes
// gLightProgressCount counts the objects still to copy (the prompt shows it
// at every hundredth object); while gKplObjectCall is set (a script built-in
// or a device service runs the copy and creation workers) no dialogue,
// prompt or undo record is made, the display filter stays, and results go
// onto the script value stack. Both are declared in world_selection.h.

// ---- the missing-reference report ----------------------------------------------------------------
enum : int16_t {
    MISSREF_PROGRAM = 0,
    MISSREF_ATTACHMENT = 1,
    MISSREF_DYNAMICS = 2,
    MISSREF_DISTANCE = 3,
    MISSREF_CLEAR = int16_t(0x8000),  // with this bit: the table is cleared, nothing shown
};
constexpr int32_t kMissingReferenceEntries = 100;
struct T_MISSINGREFERENCE {
    int16_t object;  // -1 free
    int16_t number;
    uint16_t kinds;  // bit 1 << kind
};
extern T_MISSINGREFERENCE gMissingReferences[kMissingReferenceEntries];
extern uint8_t gReportMissingReferences;

// ---- kinds of renumbering ----------------------------------------------------------------------------
enum : int16_t {
    RENUMBER_OBJECTS = 0,
    RENUMBER_SHAPES = 1,
    RENUMBER_PROGRAM_SOUNDS = 2,  // the map is a plain list: a value becomes its index
    RENUMBER_COLOURS = 3,         // the map is a 256-byte table
    RENUMBER_TEXTURES_USED = 4,
    RENUMBER_SOUNDS_USED = 5,
    RENUMBER_PROGRAM_NAMES = 6,   // the map is pairs of NUL-ended texts {old, new}
    RENUMBER_NUMBER_LISTS = 7,    // name-group records of kind 10
};

// ---- interfaces -------------------------------------------------------------------------------------
// Copies the object at `source` with its subtree into the room at
// objectRoom (gSubtreeRecordBytes of CountSubtreeObjects) and its name groups
// into the room at nameRoom (gSubtreeNameBytes + 2), giving every copy the
// next free number and appending {old, new} to gRenumberMap while fewer than
// kRenumberMapValues values are held. Call with depth 0; the index must hold
// the world as it was before the rooms were made, plus the rooms. Returns
// the copy's header; null when the object numbers ran out (the copied chain
// is closed; the caller takes its step back). A null source returns objectRoom.
uint8_t* CopySubtree(uint8_t* source, uint8_t* objectRoom, uint8_t* nameRoom, int32_t depth);

// Rewrites the references of `kind` in the object at `first` and its subtree
// (and, below depth 0, its later siblings). For objects, unmapped references
// to other objects are reported (ReportMissingReference) and kept. Byte code
// is walked instruction by instruction; a program whose instructions do not
// fit their record is left from the damaged instruction on. Marks the world
// modified.
void RenumberSubtreeReferences(uint8_t* first, int32_t depth, const void* map, int16_t count, int16_t kind);

// For kind 7: the number lists (records of kind 10 {kind, length, int16 n,
// int16 values...}) in the name groups from `groups` up to the list's end
// get their second to n-th values mapped.
void RenumberRecordGroups(uint8_t* groups, const int16_t* map, int16_t count, int16_t kind);

// For kind 4: over a run of dialogue items {int16 type, uint16 length, ...}
// ended by type -1, an item whose value slot 9 holds an integer (flags at +66
// with (flags & 0x701F) == 0x1001) gets the int32 at +68 mapped. Returns the
// next run, or null when the run is the last (another end mark follows) or
// an item does not fit before `end`.
uint8_t* RenumberItemValues(uint8_t* items, const uint8_t* end, const int16_t* map, int16_t count, int16_t kind);

// Reports once per object, number and kind that a copied object refers to
// an object outside the copy (alert 2605 with OK and Cancel; Cancel stops
// further reports); nothing is shown for a script's or device's call.
// Returns the alert's answer, 0 when nothing was shown.
uint32_t ReportMissingReference(int16_t object, int16_t number, int16_t kind);

// The clip-art packer: the subtree (the root packs as its header alone, its
// box shrunk round its children) into `dest`, objects numbered from 1, the
// end mark's address through endOut, then the name groups; the packed
// programs' variables are reset and their sound references listed in
// gProgramSoundList; with a renumbering map set, {old number, position}
// pairs are appended (not for the clipboard, whose numbers stay). `destEnd`
// bounds the writing. Call with depth 0. Returns the bytes written, or -1
// when they would not fit.
int32_t PackSubtreeForClipArt(uint8_t* source, uint8_t* dest, uint8_t* destEnd, int32_t depth, uint8_t** endOut);
extern uint8_t* gPackCursor;
extern int16_t gPackedObjectCount;
extern int32_t gPackMinX, gPackMinY, gPackMinZ;
constexpr int32_t kProgramSoundListSize = 256;
extern int16_t gProgramSoundList[kProgramSoundListSize];
extern int16_t gProgramSoundCount;
extern uint8_t gClipboardTarget;  // the packer writes for the clipboard: numbers stay

// ---- helpers the creation commands share ------------------------------------------------------------
// The first byte past the object tree: the start of the record list, else
// the end of the used bytes.
uint8_t* ObjectTreeEnd();
// The lone end mark that closes the record list, or null without a list or
// when the list is damaged.
uint8_t* RecordListEndMark();
// The lowest free object number from `from` up, or -1.
int32_t LowestFreeObjectNumber(int32_t from);
// Object numbers not in use (0..32699).
int32_t CountFreeObjectNumbers();
// The end mark of the name group at `group`, or null when the group runs off
// the world block.
uint8_t* NameGroupEnd(uint8_t* group);
// Appends {number, layer} to the display filter list, growing it; false
// without a list or memory.
bool AppendToDisplayFilter(int16_t number, int16_t layer);
