// Pick lists: the one way the editors ask the user to pick named things
// (objects, images, sounds, dialogues, key functions) from a list. The caller
// hands over an array of entries ended by one with a null name; the list runs
// in an in-world pick dialogue ("EDIT_PICKLIST" unless the caller names
// another) over a pick data block, and the entries the user marked come back
// at the front of the caller's array.
//
// The pick data block (the dialogue's data block while it runs; offsets from
// its pointer, all little-endian):
//   -8   Ref32 the caller's title (a copy in the block)
//   -4   Ref32 a preview record (set by a fill callback; 0 otherwise)
//    0   int32 data offset of the entry shown in the first row
//    4   int32 0
//    8   uint8 the call's flags
//   9k   entry k (k = 1..count), 9 bytes: Ref32 name (a copy in the block),
//        int32 value, uint8 flags
// Entry flags while the list runs: bit 0 the caller's mark, bit 1 marked by
// the user (the rows of the dialogue set and clear it), bit 2 the preselected
// entry.
//
// Items of a pick dialogue: item 6 the scroll box of the list (slots 12 and
// 13 become 0 and 9 x count - 9), items 7 to 17 the eleven rows (style bit
// 0x80 lights the highlighted row).
#pragma once

#include <cstdint>

#include "engine/shell_services.h"

// A caller's entry; an array of them ends with an entry whose text is null.
struct T_PICKENTRY {
    const char* text;
    int32_t value;
    uint8_t flags;  // bit 0: the caller's mark (left out with PICKFLAG_LEAVE_OUT_MARKED)
};

// Call flags.
enum : int32_t {
    PICKFLAG_PRESELECT = 0x1,           // scroll to and light the preselected entry
    PICKFLAG_LEAVE_OUT_MARKED = 0x4,    // entries with the caller's mark are not shown
};
// Entry flags in the pick data block.
enum : uint8_t {
    PICKENTRY_CALLER_MARK = 0x1,
    PICKENTRY_USER_MARK = 0x2,
    PICKENTRY_PRESELECTED = 0x4,
};
// The pick data block's layout.
enum : int32_t {
    PICKBLOCK_TITLE = -8,
    PICKBLOCK_PREVIEW = -4,
    PICKBLOCK_FIRST_ROW = 0,
    PICKBLOCK_ZERO = 4,
    PICKBLOCK_FLAGS = 8,
    PICKBLOCK_ENTRY_SIZE = 9,  // entry k at 9k
    PICKENTRY_NAME = 0,
    PICKENTRY_VALUE = 4,
    PICKENTRY_FLAGS = 8,
    kPickBlockBefore = 8,
};
// Items of a pick dialogue.
enum : int32_t {
    PICKITEM_LIST = 6,
    PICKITEM_FIRST_ROW = 7,
    PICKITEM_LAST_ROW = 17,
};
// Preselection value that preselects nothing.
constexpr uint32_t kNoPreselection = 0x80000000u;
// The dialogue's answers the pick acts on; all others poll on. kPickInView:
// the choice is to be made in the view (the pick dialogs' Select).
constexpr uint32_t kPickInView = RESULT_THIRD;
constexpr uint32_t kPickRebuild = 0x54000003;

// Called when an entry is preselected: the entry's 9-byte record in the pick
// data block (null: none) and the dialogue's root item.
using T_PICKFILL = void (*)(uint8_t* entry, uint8_t* root);
// Called for kPickRebuild: the new entry array for the old one (null: no
// entries, which ends the pick as cancelled).
using T_PICKREBUILD = T_PICKENTRY* (*)(T_PICKENTRY* entries);

// Where a pick dialogue keeps its list and its first row (11 rows follow
// on), and the answer that ended the run (kPickOk, kPickInView or
// kPickCancel; a pick not shown leaves it 0).
struct T_PICKRUN {
    int32_t listItem = PICKITEM_LIST;
    int32_t firstRow = PICKITEM_FIRST_ROW;
    uint32_t answer = 0;
};

// The general form. Finds the dialogue by name (not found: null), builds the
// block (no entries shown or no memory: null, the dialogue is not run), runs
// the dialogue until OK, kPickInView or cancel (kPickRebuild builds the list
// anew from the rebuild callback's array; without a callback nothing
// happens), then writes the entries the user marked, in list order, to the
// front of the caller's array as {name, value, caller's mark} with a null
// name after them and returns the array. Cancel returns null with the
// caller's first entry given a null name. gDialogueData and its reach come
// back as they were. `run` (may be null) gives another layout and takes
// the answer.
T_PICKENTRY* RunPickListDialogue(const char* title, T_PICKENTRY* entries, int32_t flags, const char* dialogue,
                                 uint32_t preselected, T_PICKFILL fill, T_PICKREBUILD rebuild,
                                 T_PICKRUN* run = nullptr);
// "EDIT_PICKLIST" with no preselection / with one.
T_PICKENTRY* PickFromList(const char* title, T_PICKENTRY* entries, int32_t flags, T_PICKREBUILD rebuild);
T_PICKENTRY* PickFromListWithDefault(const char* title, T_PICKENTRY* entries, int32_t flags, uint32_t preselected,
                                     T_PICKREBUILD rebuild);

// The shape pick list ("EDIT_SHAPELIST"): entries are {shape name, shape
// number}. While it runs the world's root object has one child only, a
// preview object kept behind the world's used bytes; the preselected entry's
// shape and size go into it, item 18 is given the sum of the size as its
// distance and the block's preview slot (-4) points at it. Afterwards the
// root's links, the object index and the world's modified bits are as they
// were. A world without room behind its used bytes or without a free object
// number shows the list without a preview.
T_PICKENTRY* PickShape(const char* title, T_PICKENTRY* entries, int32_t flags, uint32_t preselected);
// Item 18 of the shape pick list (the preview) and its distance selector.
enum : int32_t {
    PICKITEM_SHAPE_PREVIEW = 18,
    kPreviewDistanceSelector = 36,
};

// -1, 0 or 1: names compared with both lowered to lower case, the first
// difference deciding and a name that ends first sorting first; a run of
// digits met in both names compares as a number ("item 2" before "item 10");
// names equal apart from case (or leading zeros) by their bytes (upper case
// first).
int32_t CompareListNames(const char* a, const char* b);
// Sorts the first `count` entries by name (comb sort with gaps shrinking by
// 3/4, 9 and 10 skipped); nothing for a count of 0 or 1.
void CombSortList(T_PICKENTRY* entries, int32_t count);
