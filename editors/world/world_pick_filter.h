// The object filter of the world editor's object pick lists (Select By Name):
// the list's Filter button (the answer kPickRebuild) runs EDIT_W_PICKFILT on
// the filter block, and OK marks the entries that do not pass so that the
// list leaves them out.
//
// The filter block (gPickFilterBlock, the dialogue's data block):
//   +0  int16  scroll position, 0 each time the filter opens
//   +2  int16  combination: 0 OR (an entry passes when any active row
//              matches), 1 AND (it passes when no active row fails)
//   +4  45 rows of 11 bytes: +0 Ref32 the row's name, +4 int16 kind,
//       +6 int32 parameter, +10 uint8 state (1 active, 2 not)
// Row kinds: 1 the object has a record of type `parameter`; 2 always; 3 the
// first flag word has the bit; 4 the second flag word has it; 5 the object
// has a record of every type the reference object has; 6 the object has no
// shape; 7 the object has the reference object's shape. The reference object
// is the current object the status fields show; rows of kinds 5 and 7 count
// only while they show one. The rows' names come from the message table and
// the rows are sorted by name the first time the filter opens.
#pragma once

#include <cstdint>

#include "engine/dialogue/pick_lists.h"

constexpr const char* kPickFilterDialogue = "EDIT_W_PICKFILT";
enum : int32_t {
    PICKFILT_SCROLL = 0,
    PICKFILT_COMBINATION = 2,
    PICKFILT_ROWS = 4,
    FILTROW_NAME = 0,
    FILTROW_KIND = 4,
    FILTROW_PARAMETER = 6,
    FILTROW_STATE = 10,
    kFilterRowSize = 11,
    kFilterRows = 45,
    kPickFilterBlockSize = PICKFILT_ROWS + kFilterRows * kFilterRowSize,
};
enum : int16_t {
    FILTCOMB_OR = 0,
    FILTCOMB_AND = 1,
};
enum : uint8_t {
    FILTSTATE_ACTIVE = 1,
    FILTSTATE_OFF = 2,
};
enum : int16_t {
    FILTKIND_RECORD = 1,
    FILTKIND_ALWAYS = 2,
    FILTKIND_FLAGS_A = 3,
    FILTKIND_FLAGS_B = 4,
    FILTKIND_SAME_RECORDS = 5,
    FILTKIND_NO_SHAPE = 6,
    FILTKIND_SAME_SHAPE = 7,
};
// The dialogue's answers; item 7 is its scroll box (selectors 48 and 56
// its position's low and high end).
enum : uint32_t {
    PICKFILTCODE_ALL = 0x4D000003,
    PICKFILTCODE_NONE = 0x4D000004,
    PICKFILTCODE_RESET = 0x4D000005,
};
enum : int32_t {
    PICKFILTITEM_SCROLL = 7,
    kScrollLowSelector = 48,
    kScrollHighSelector = 56,
};

// The block (null until the filter first opens or without memory).
extern uint8_t* gPickFilterBlock;

// The pick list's rebuild callback: runs the filter over the list and
// returns it with the caller's mark (PICKENTRY_CALLER_MARK) set on every
// entry the filter hides; Reset clears every mark and every row; Cancel and
// a missing dialogue leave the list as it is.
T_PICKENTRY* FilterObjectPickList(T_PICKENTRY* list);
// Marks the entries of the list (ended by a null text) that the rows in
// force hide, as OK does; entries already marked stay marked.
void ApplyPickFilter(T_PICKENTRY* list);
// Fills the rows (names, kinds, parameters, all off) the first time; false without memory.
bool PreparePickFilter();
