// The attribute editor of the world editor: the command 0x57000000 + t edits
// the current object's record of type t. The record (or a new one with its
// type's defaults, after the user agreed to create it) is copied into the
// standard data block (gWorldStatusBlock, 31984 bytes after a 16-byte
// prefix), the type's dialogue runs on it, and OK writes it back into the
// world as one undo step (code 29); Delete removes it. The list types (7, 10,
// 11, 12, 16, 20, 26, 28, 29, 34) show one entry at a time and step through
// the entries between passes of their dialogue; the whole record is stored on
// OK. The Flags command edits the two flag words of the object header.
//
// The prefix in front of the block, for the standard attributes (type 0):
//   -8 Ref32 the name of the object's layer (its layer entry + 2)
//   -4 int16 size percentage, preset 100
//   -2 int16 bit 0 set: the children keep their world position, size and layer
// For the list types (the list position word at -2 is the colour dialogs'):
//   -4 int16 number of entries; +0 int16 the shown entry (from 1); +2 a copy
//   of the shown entry; -8 Ref32 the name of a sounds-used entry's sound, of
//   a textures-used entry's image or of a texture entry's current image;
//   -12 Ref32 the name of a texture entry's initial image.
//
// A record that would not fit the block (longer than 31984 bytes with the
// list's shown entry), or an object whose records would pass the 65535 bytes
// of its total-length word, is refused with a message; the world stays as it
// was.
#pragma once

#include <cstdint>

#include "editors/world/world_mode_state.h"

// The prefix of the data block.
enum : int32_t {
    ATTRDLG_INITIAL_IMAGE_NAME = -12,  // Ref32: a texture entry's initial image's name
    ATTRDLG_LAYER_NAME = -8,  // Ref32; list types: the name of the entry's sound or (current) image
    ATTRDLG_PERCENT = -4,     // int16; list types: the number of entries
    ATTRDLG_OPTIONS = -2,     // int16
    ATTRDLG_DYNAMICS_BYTE = -1,
    ATTRDLG_ENTRY_NUMBER = 0,  // list types: int16 shown entry, from 1
    ATTRDLG_ENTRY = 2,         // list types: the shown entry's copy
};
constexpr int16_t kAttrOptionChildrenStay = 0x0001;

// Result codes the attribute dialogues end with besides OK and Cancel.
enum : uint32_t {
    ATTRRESULT_DELETE = 0x54000001,
    ATTRRESULT_PREVIOUS = 0x54000002,
    ATTRRESULT_NEXT = 0x54000003,
    ATTRRESULT_PICK_LAYER = 0x54000005,
    ATTRRESULT_INSERT_BEFORE = 0x54000006,
    ATTRRESULT_INSERT_AFTER = 0x54000007,
    ATTRRESULT_INSERT_FIRST = 0x54000008,
    ATTRRESULT_INSERT_LAST = 0x54000009,
    ATTRRESULT_FROM_OBJECT = 0x54000010,
    // The animated-colour list's transfers: the record to and from the
    // shape's default animated colours, the shown entry to and from the
    // object's current colours.
    ATTRRESULT_TO_SHAPE = 0x54000010,
    ATTRRESULT_FROM_SHAPE = 0x54000011,
    ATTRRESULT_TO_CURRENT = 0x54000012,
    ATTRRESULT_FROM_CURRENT = 0x54000013,
    ATTRRESULT_DELETE_PURGE = 0x54000115,
    ATTRRESULT_DELETE_AND_PURGE = 0x54000015,  // the autosound dialog's Delete with its purge box ticked
    ATTRRESULT_SELECT_FIRST = 0x55000110,   // the pick list for the entry's (current) image or sound
    ATTRRESULT_SELECT_SECOND = 0x55000111,  // ... its initial image, or sound
    ATTRRESULT_CHOOSE_FACET = 0x55000112,   // the entry's facet from a click on the object in the view
    // The texture list's transfers: the record becomes the shape's texture
    // list (with its textures-used list), or the shape's becomes the record.
    ATTRRESULT_TEXTURES_TO_SHAPE = 0x54000113,
    ATTRRESULT_TEXTURES_FROM_SHAPE = 0x54000114,
    ATTRRESULT_COLOUR_CHANGED = 0x55000100,  // + k (k < 16)
    ATTRRESULT_PICK_SHAPE = 0x58000004,
};

// Undo step codes of the attribute editors.
enum : int32_t {
    UNDOSTEP_ATTRIBUTE_EDITED = 29,
    UNDOSTEP_ROTATIONS_FOR_VELOCITY = 30,
    UNDOSTEP_LIST_RECORD_DELETED = 31,
    UNDOSTEP_HEADER_FLAGS = 36,
};

// The handler of the attribute commands: edits the current object's record
// of type gLastCommandCode & 0xFFFF (no current object: the message and the
// alert's answer).
int32_t AttributeCommand();
// One modal edit of the current object's record of `type` with the named
// dialogue; the last dialogue result, or the answer of the alert that
// refused it.
int32_t EditAttribute(int16_t type, const char* dialogueName);
// The list types' handler and editor.
void ListAttributeCommand();
int32_t EditListAttribute(int16_t type, const char* dialogueName);
// The Flags command: the object header's two flag words through EDIT_W_INVF,
// one undo step (code 36); a change of Movable links the object again (top
// level, or under the object that holds it) at its world place.
void WorldCmd_Flags();
// Whether the program can edit attribute type t (its dialogue and the
// editor's steps for it are there).
bool AttributeEditingAvailable(int32_t type);
// True for the list types.
bool IsListAttribute(int32_t type);
