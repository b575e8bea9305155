// User functions and marker settings: the function codes whose data the user
// sets in the editors.
//
// A user function n (0..127) is the configuration record
//   type 9 {int16 type 9, int16 length 5 + L, uint8 n (low 7 bits), L bytes
//   of compiled script code}
// which gMarkFunctionTable[n] points at (+5) after IndexLayoutRecords; the
// configuration chunk's records are indexed after the preferences' and win.
// Launch_EDIT_USERKPL (engine/media_editor_services.h) edits the program of
// the configuration's record n in the dialogue "EDIT_USERKPL" on the edit
// block below: the decompiled text is shown, OK compiles it (an error shows
// the dialogue again with the error number and the caret at the failing
// token; OK on that text again, unchanged, ends the edit with the
// compiler's message in an alert), Delete removes the record, Cancel
// changes nothing.
//
// Edit block of "EDIT_USERKPL" (kUserKplBlockSize bytes):
//   +0      int16  error number of the last compilation (0 none)
//   +2      char[] the program text, NUL-terminated, at most
//                  kUserKplTextChars bytes
//   +16380  int32  caret: offset in the text of the error (0 at first)
//
// Marker settings (codes 0x46004000 .. 0x46007FFF) are composed by
// ComposeMarkerSetting, which runs "EDIT_MARKFUNC" on a pick result.
#pragma once

#include <cstdint>

#include "engine/media_editor_services.h"

constexpr int32_t kUserKplBlockSize = 16384;
enum : int32_t {
    USERKPL_ERROR = 0,
    USERKPL_TEXT = 2,
    USERKPL_CARET = 16380,
};
constexpr int32_t kUserKplTextEnd = 16300;                       // the decompiler's limit
constexpr int32_t kUserKplTextChars = kUserKplTextEnd - USERKPL_TEXT - 2;  // 16298 with its end
// The record of a new function before its code: {9, 5, n}.
constexpr int32_t kUserFunctionHead = 5;
// The engine dialogue's text page and its caret and selection slots.
constexpr int32_t kUserKplTextItem = 4;
constexpr int32_t kUserKplCaretSlot = 17;
constexpr int32_t kUserKplSelectionStartSlot = 18;
constexpr int32_t kUserKplSelectionEndSlot = 19;
// The answer of the dialogue's Delete button.
constexpr uint32_t kUserKplDelete = 0x54000001;
// Compile errors the dialogue has a text for: 0 .. kUserKplErrorCount - 1.
constexpr int32_t kUserKplErrorCount = 49;

// The configuration's (not the preferences') record of user function n, or
// null.
uint8_t* FindUserFunctionRecord(int32_t n);

// The caret for a compile error at `error` in `text`: the offset of the
// first character after it above 32 (blanks and control characters are
// stepped over; the text's end stops the step).
int32_t CaretAfterBlanks(const char* text, const char* error);
