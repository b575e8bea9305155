// Run-time services for the item being dispatched beyond item_services.h
// (redrawing it), and the small text utilities the editable items share:
// numbers as text by a format word, the character filters of editable
// fields, and the editors' shared text clipboard.
//
// Filter text: "A" starts a section of allowed characters and ranges, "M" a
// section of (source, target) pairs where a source range maps linearly onto
// a target range (a target that is not allowed is not mapped); "c", "'c'",
// escapes \0 \\ \a \b \n \r \t \xHH, ranges "c-d", and ";" ends a section. An
// empty or null filter allows everything; a section letter other than A and M
// gives the default filter (everything but NUL, TAB, LF and CR).
//
// Number format word: bits 8-11 kind (0 "%ld", 1 "%.*f", 2 "%.*e", 3 "%lX",
// 4 a 16-bit angle shown in degrees with "%.*f"), bits 20-23 precision.
#pragma once

#include <cstdint>

// The editors' shared clipboard: an engine block, its size and kind (5 = dialogue text).
extern void* gEditorClipboard;
extern int32_t gEditorClipboardKind;
extern int32_t gEditorClipboardSize;

// Redraws the dispatched item's redraw item and its subtree with the
// dialogues above taken down and put back, flushes and marks the screen
// dirty. Outside a valid dispatch it is an internal error.
void RequestDialogueRedraw();
// The text as a number: "0x" / "0X" and hexadecimal digits, or decimal
// digits, after leading spaces; 0 otherwise.
int32_t ParseNumberText(const char* text);
// Position of the character in the text; -1 when absent (or a null text).
int32_t CharIndex(char character, const char* text);
// The slot's value as text by the format word, in a shared buffer valid
// until the next call.
const char* FormatDialNumber(uint32_t format, const uint8_t* item, int32_t slot);
// Fills the 256-byte map from the filter text.
void BuildCharFilter(const char* text, uint8_t* map);
// Replaces the clipboard by `length` characters of the text (kind 5); 1, or
// 0 without memory (the old clipboard is gone then).
int32_t SetDialogueClipboard(const char* text, int32_t length);
