// The world's resource block as the resource editor and the device-library
// services change it: walking its dialogue blocks, growing and shrinking it
// in place, the built-in templates of new dialogues and the header of a new
// block, the comparison of two dialogue blocks and the renaming of a clashing
// name.
//
// The world's resource block is gWorldResourceBlock (a "RESC" chunk,
// engine/dialogue/resources.h): a 256-byte header, dialogue blocks back to
// back, an end mark -1. A dialogue block runs from its root item to just past
// its own end mark; its length is the root's slot 11, its name the root's
// slot 9 (a Value text inside the root record). Every walk here checks each
// root against the block's used bytes and stops at the first one that does
// not fit: a block is never read past gWorldResourceBlockUsed.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- the block -------------------------------------------------------------------------------
constexpr int32_t kNewResourceBlockSize = 16384;  // bytes of a block the editor creates
// The header of every resource block the editor creates (and of an exported
// block): the chunk banner, the text "Default minimum resource file" at 48
// and 0x1A after it, the tag "RESC" at 244 and version 5.10.
constexpr int32_t kResourceHeaderEofMark = 78;  // 0x1A after the header text
extern const uint8_t* const gDefaultResourceHeader;  // 256 bytes
constexpr const char kDefaultResourceHeaderText[] = "Default minimum resource file";

// Offsets of the dialogue blocks of a resource block of `used` bytes, in
// storage order, at most `max` of them: the walk stops at the end mark, at a
// record that is not a root, or at a length that does not fit. The number found.
int32_t ListDialogueBlocks(const uint8_t* block, int32_t used, int32_t* offsets, int32_t max);
// The number of dialogue blocks and the offset of the end mark after the last
// one (-1 when the walk met no end mark).
int32_t CountDialogueBlocks(const uint8_t* block, int32_t used, int32_t* endMark);
// The offset of dialogue block n (from 0) of the world's block, or -1.
int32_t WorldDialogueOffset(int32_t n);
// The length of the dialogue block whose root is at `root` (slot 11), 0 when
// it does not fit in the `room` bytes from the root.
int32_t DialogueBlockLength(const uint8_t* root, int32_t room);
// The name of a dialogue block (its root's slot 9 text), null when it has
// none inside the root record.
const char* DialogueBlockName(const uint8_t* root);
char* DialogueBlockNameMutable(uint8_t* root);

// Makes the world's block a new empty block of kNewResourceBlockSize bytes
// (the default header and the end mark) when it has none. False, after the
// out-of-memory alert, when it cannot be allocated.
bool EnsureWorldResourceBlock();

// Replaces `oldLen` bytes at `at` (inside the world's block) by `newLen`
// bytes from `source` (null: zeros), growing the block by half again while
// they do not fit, and moves the world stamp when it lay at or after `at`.
// Returns the distance the block moved in memory. When the block cannot grow:
// the out-of-memory alert, the undo step being recorded taken back,
// gOutOfMemoryFlag set, nothing else changed.
ptrdiff_t ResizeResourceBlock(uint8_t* at, int32_t newLen, int32_t oldLen, const uint8_t* source);
// Called with the distance after the block moved in memory (the editor's
// view moves its pointers with it); null: nobody is told.
extern void (*gResourceBlockMoved)(ptrdiff_t delta);

// ---- templates -----------------------------------------------------------------------------------
// The built-in dialogue blocks of Create Dialog: entry 0 is empty, 1 a
// dialogue box with a title and OK and Cancel buttons, 2 a menu bar with two
// drop-down menu entries, 3 a pop-up menu.
constexpr int32_t kResTemplateCount = 4;
struct T_RESTEMPLATE {
    uint16_t length;
    const uint8_t* records;
};
extern const T_RESTEMPLATE gResDialogueTemplates[kResTemplateCount];
// Where the name text stands in a root record of 12 slots.
constexpr int32_t kRootNameOffset = 90;
constexpr int32_t kRootNameRoom = 12;  // "Dialog 0000" and its terminator
// The name of new dialogue n: "Dialog" and n right-aligned in four places.
constexpr const char kNewDialogueNameFormat[] = "Dialog %4d";

// ---- comparing and renaming ----------------------------------------------------------------------
// 1 when two dialogue blocks are equal: the same length and, record by
// record, the same types, record lengths, slot flags and values, and texts
// (the root's name is not compared). Both blocks are checked already.
int32_t CompareDialogueBlocks(const uint8_t* a, const uint8_t* b);
// Makes the name of the world's dialogue block at offset `self` unique
// among the world's dialogue blocks, keeping its length: the last three
// characters become "[2]", "[3]" ... (four from "[10]" on), and a name too
// short for that counts up from its last character. False when no free name
// was found within the tries.
bool MakeDialogueNameUnique(int32_t self);
// The offset of the world's dialogue block named `name` other than the one
// at `self`, or -1.
int32_t FindOtherWorldDialogue(const char* name, int32_t self);
