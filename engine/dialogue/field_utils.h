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

struct T_DIALMSG;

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
// The default filter of a text field: everything but NUL, TAB, LF and CR.
void DefaultCharFilter(uint8_t* map);
// Replaces the clipboard by `length` characters of the text (kind 5); 1, or
// 0 without memory (the old clipboard is gone then).
int32_t SetDialogueClipboard(const char* text, int32_t length);

// Name kinds of GetNumberedName and NameToNumber.
enum : int32_t { NAMEKIND_OBJECT = 0, NAMEKIND_SHAPE = 1 };
// State bits of editable fields.
enum : uint32_t {
    FIELDSTATE_DRAGGING = 0x10000,   // a selection drag holds the pointer
    FIELDSTATE_UNTOUCHED = 0x20000,  // the text is as it was when the field got focus
};
// The object's (kind 0) or shape's (kind 1) name: an object without a name
// record, with a negative number word or with the world's default object
// name, and a shape named "__EMPTY", give the number in decimal. A shared
// buffer, valid until the next call.
const char* GetNumberedName(int32_t number, int32_t kind);
// The object or shape whose name is the text, letter case ignored, over at
// most 32 characters: a whole match wins at once, else the name the text
// begins with that leaves the fewest characters over (the first on a tie);
// with no name, ParseNumberText of the text. -1 for a null or empty text or
// another kind.
int32_t NameToNumber(const char* text, int32_t kind);
// Focus handling of an object-name or shape-name field (the dispatched item;
// its private buffer holds its T_TEXTLINE). Entering shows the name of the
// slot's number, all selected, and takes the caret; leaving stores the
// number a touched text names (1, keeping the focus, when it names nothing)
// and gives the caret back. A field without its text state refuses to take
// the focus and lets it go.
int32_t NameFieldFocus(T_DIALMSG* msg, int32_t slot, int32_t kind);
// Pointer and key handling of the focused editable field (the dispatched
// item; its private buffer holds its T_TEXTLINE): presses place the caret,
// double clicks select a word (with Ctrl the whole text), drags select and
// scroll, keys go to EditTextLineKey. The field must own the focus and the
// caret (an internal error otherwise); a field without its text state
// ignores the input.
int32_t EditFieldInput(T_DIALMSG* msg);
