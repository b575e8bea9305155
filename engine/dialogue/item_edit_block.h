// The blocks the resource editor hands to its item dialogs (gDialogueData).
//
// T_ITEMEDITBLOCK ("EDIT_E_ITEM"): gDialogueData points at a work copy of one
// item record (T_DIALITEM); the editor's fields lie before it (offsets from
// that address):
//   -1        u8   layout flags: bit 0 X relative, 1 width relative, 2 Y
//                  relative, 3 height relative (bits 4 and 5 the editor's)
//   -2        u8   page tag: 'e' Appearance, 'f' Control, 'g' Flags, any other
//                  value the item type's page
//   -4        i16  the parent's item id (0 none)
//   -4 - 4N   i32  working value of slot N (1..19); for a text slot the
//                  offset of its NUL-terminated text from the copy's start
// The copy owns kItemWorkSize bytes from gDialogueData: the record, then
// the text areas of the texts that are not kept in place.
//
// T_TDVEDITBLOCK ("EDIT_E_TDV", kTdvBlockSize bytes): +0 u16 flags, +2 u32
// value (a copy of one T_DIALVALUE), +6 u32 the message number of the slot's
// name, +10 the slot's text, NUL-terminated, when it is a text slot.
//
// T_COLOUREDITBLOCK ("EDIT_E_COLOUR", 6 bytes): +0 u8 which colour (0
// foreground, slot 6; 1 background, slot 7), +1 u8 start pages (low four
// bits the colour sheet's page, high four bits the outline sheet's), +2 u32
// the colour number.
#pragma once

#include <cstdint>

#include "engine/shell_services.h"

enum : int32_t {
    ITEMEDIT_LAYOUT = -1,
    ITEMEDIT_PAGE = -2,
    ITEMEDIT_PARENT = -4,
};
// Bytes before the copy: the working values of slots 1..19 and the fields above.
constexpr int32_t kItemEditBefore = 80;
constexpr int32_t ItemEditWorking(int32_t slot) { return -4 - 4 * slot; }
constexpr int32_t kItemEditSlots = 19;

// The copy and its text areas.
constexpr int32_t kItemWorkSize = 8192;
enum : int32_t {
    ITEMWORK_SLOT12_TEXT = 2048,  // slot 12 of the editable texts (types 8 and 16)
    ITEMWORK_SLOT11_TEXT = 4096,  // slot 11 of the editable texts, and other slots' texts
    ITEMWORK_SLOT8_TEXT = 6144,   // slot 8, a text return value
    ITEMWORK_OTHER_TEXT = 7168,   // texts of slots that have no area of their own
};

// Layout flags.
enum : uint8_t {
    ITEMLAYOUT_X_RELATIVE = 0x01,
    ITEMLAYOUT_WIDTH_RELATIVE = 0x02,
    ITEMLAYOUT_Y_RELATIVE = 0x04,
    ITEMLAYOUT_HEIGHT_RELATIVE = 0x08,
    ITEMLAYOUT_PAGE_BITS = 0x0F,  // the bits the Appearance page edits
};

// Page tags.
enum : uint8_t {
    ITEMPAGE_APPEARANCE = 'e',
    ITEMPAGE_CONTROL = 'f',
    ITEMPAGE_FLAGS = 'g',
};

// What the item dialog answers (gDialogueResult).
enum : uint32_t {
    ITEMEDIT_OK = RESULT_OK,
    ITEMEDIT_CANCEL = RESULT_CANCEL,
    ITEMEDIT_SLOT = 0x54000000,  // + N: define slot N, then reopen
    ITEMEDIT_STANDARDIZE = 0x54000100,
    ITEMEDIT_FOREGROUND = 0x54000101,
    ITEMEDIT_BACKGROUND = 0x54000102,
};

// T_TDVEDITBLOCK.
enum : int32_t {
    TDVEDIT_FLAGS = 0,
    TDVEDIT_VALUE = 2,
    TDVEDIT_NAME = 6,
    TDVEDIT_TEXT = 10,
};
constexpr int32_t kTdvBlockSize = 32768;
constexpr int32_t kTdvTextChars = 32000;
// The value definition dialog's answer when the user picked another value
// type (the dialog stays open; the slot gets a fresh value).
constexpr uint32_t kTdvTypeChanged = 0x54000000;

// T_COLOUREDITBLOCK.
enum : int32_t {
    COLOUREDIT_WHICH = 0,
    COLOUREDIT_PAGES = 1,
    COLOUREDIT_COLOUR = 2,
    COLOUREDIT_SIZE = 6,
};
