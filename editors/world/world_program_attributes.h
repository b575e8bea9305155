// The attribute editor's steps for the script programs (types 6 PROGRAM, 8
// LOCAL_TRIGGER_PROGRAM, 9 GLOBAL_TRIGGER_PROGRAM) and the text (13 TEXT).
//
// A program is decompiled into a 32000-byte text buffer (text from byte 2,
// the decompiler's work space from byte 31992), edited in the text editor
// (RunTextEditor, engine/dialogue/text_editor.h) and compiled again on OK
// into the standard data block behind the record head; a text that does not
// compile brings the editor back with the error and its line and column on
// the status line and the caret at the error. The program's two name
// records go into the world's record list, into the object's group:
//   type 6: kind 2 the variable names, kind 3 the second name record
//   type 8: kinds 8 and 9;  type 9: kinds 10 and 11
// A compiled name record of more than 6 bytes replaces the object's record
// of its kind (or goes in right after the object's name record; an object
// without one first gets a name group "Object[n]" as the first object
// group); a shorter one removes the object's record. Every change to the
// list is saved for undo in the edit's step (UNDO_KIND_WORLD_RECORDS).
//
// Records:
//   program 6:    {i16 6, u16 length, code from +4}
//   programs 8/9: {i16 type, u16 length, i16 event mask at +4, code from +6}
//   text 13:      {i16 13, u16 length, NUL-terminated text from +4}; length =
//                 text length + 5 rounded up to even
// The text is edited in place in the data block (the Link command edits it
// in the link dialogue EDIT_W_LINK instead, gLinkEditFlag).
#pragma once

#include <cstdint>

// The name-record kinds of each program type.
enum : uint16_t {
    OBJREC_PROGRAM_NAMES = 2,
    OBJREC_PROGRAM_SYMBOLS = 3,
    OBJREC_LOCAL_TRIGGER_NAMES = 8,
    OBJREC_LOCAL_TRIGGER_SYMBOLS = 9,
    OBJREC_GLOBAL_TRIGGER_NAMES = 10,
    OBJREC_GLOBAL_TRIGGER_SYMBOLS = 11,
};
// The edit's text buffer.
constexpr int32_t kProgramTextBufferSize = 32000;
constexpr int32_t kProgramTextAt = 2;
constexpr int32_t kDecompilerWorkAt = 31992;
// Where the compiler puts the name records in gWorldEditBuffer.
constexpr int32_t kCompiledNamesAt = 0;
constexpr int32_t kCompiledSymbolsAt = 1024;
// A compiled name record of at most this many bytes holds nothing.
constexpr int32_t kEmptyNameRecord = 6;

// Types 6, 8, 9 and 13.
bool IsTextAttribute(int32_t type);
bool IsProgramAttribute(int32_t type);
// The two name-record kinds of a program type (names, symbols); false for other types.
bool ProgramNameKinds(int32_t type, uint16_t* names, uint16_t* symbols);

// Prepares the edit of the record copy in `block` (its length word set):
// the program decompiled into the text buffer, the text-edit record made.
// False when the editor is not to run (no memory: message 2551; a program
// that cannot be shown as text: message 2553; no editor dialogue).
bool PrepareTextAttribute(int16_t type, uint8_t* block, int16_t object);
// One pass of the editor: the link dialogue with gLinkEditFlag, else the text
// editor; its result.
uint32_t RunTextAttributePass();
// OK of a program: compiles the text into `block` from the head on and sets
// the record's length; false on a compile error (the editor's status line and
// caret then show it, and the edit runs the editor again). The text: its
// record length. Nothing of the world changes.
bool CompileTextAttribute(int16_t type, uint8_t* block);
// After a successful compile: the two name records stored for `object`
// (inside the caller's undo step); false when memory ran out.
bool StoreProgramNames(int16_t type, int16_t object);
// The object's two name records of the program type replaced by the given
// records (their kind words set here); a null record, or one of at most 6
// bytes, removes that kind. Inside the caller's undo step; false when memory
// ran out or the list is damaged.
bool SetProgramNames(int16_t type, int16_t object, const uint8_t* names, int32_t namesLength, const uint8_t* symbols,
                     int32_t symbolsLength);
// Removes the object's two name records of the program type (saved for undo).
bool RemoveProgramNames(int16_t type, int16_t object);
// Frees the text-edit record and the text buffer.
void EndTextAttributeEdit();
// The text-edit record of the edit in progress (null between edits).
uint8_t* TextAttributeRecord();
