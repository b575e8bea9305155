// The text editor: longer texts of a world (texts and script programs) are
// edited in the dialogue "EDIT_T_TEXT2" (or "EDIT_T_TEXT1" where only that one
// exists) on a text-edit record, with find, find next and find and replace.
//
// T_TEXTEDIT (TEXTEDIT_SIZE bytes; the data block of the editor dialogues,
// whose items address its fields by these offsets). Pointer fields hold a
// Ref32 (engine/core/arena.h); one that is not set refers to an empty text.
//   +0  title shown as the caption
//   +4  the text, NUL-terminated, edited in place
//   +8  uint8 editor variant: 2 "EDIT_T_TEXT2", 1 "EDIT_T_TEXT1"
//   +12 int32 position: where the next search starts; the caret
//   +16 int32 selection start, +20 selection end (exclusive); -1 none
//   +24, +28 int32 0
//   +32 int32 capacity: the greatest text length
//   +40 the message text, or a list of messages separated by carriage returns
//   +44 a further value of a plain message (kept, not shown)
//   +48 int16 message number within the list (0 the first)
//   +50, +52 int16 further values of a list message (kept, not shown)
//   +54 int16 message mode: 0 none, 1 the message text, 2 line +48 of the
//       list (set back to 0 once shown)
//   +56 a further value of a plain message (kept, not shown)
//   +60 the find text, +64 the replacement text (while the editor runs, two
//       40-byte buffers shared by every run)
//   +68 uint16 search flags (SEARCH_ below); further bits are the caller's
#pragma once

#include <cstdint>

enum : int32_t {
    TEXTEDIT_TITLE = 0,
    TEXTEDIT_TEXT = 4,
    TEXTEDIT_VARIANT = 8,
    TEXTEDIT_POSITION = 12,
    TEXTEDIT_SEL_START = 16,
    TEXTEDIT_SEL_END = 20,
    TEXTEDIT_CAPACITY = 32,
    TEXTEDIT_MESSAGE = 40,
    TEXTEDIT_MESSAGE_VALUE = 44,
    TEXTEDIT_MESSAGE_LINE = 48,
    TEXTEDIT_LIST_VALUE_A = 50,
    TEXTEDIT_LIST_VALUE_B = 52,
    TEXTEDIT_MESSAGE_MODE = 54,
    TEXTEDIT_MESSAGE_VALUE_B = 56,
    TEXTEDIT_FIND = 60,
    TEXTEDIT_REPLACE = 64,
    TEXTEDIT_FLAGS = 68,
    TEXTEDIT_SIZE = 70,
};
enum : int16_t {
    TEXTMSG_NONE = 0,
    TEXTMSG_TEXT = 1,
    TEXTMSG_LIST_LINE = 2,
};
enum : uint16_t {
    SEARCH_MATCH_CASE = 0x1,
    SEARCH_BLOCK_ONLY = 0x2,   // search the marked block only
    SEARCH_REPLACE_ALL = 0x4,  // replace without asking
    SEARCH_WHOLE_WORD = 0x8,
    SEARCH_PATTERN = 0x10,     // "*", "?", "[...]" and "@" are active
    SEARCH_PROGRAM = 0x100,    // a script program's text (the caller's own bit)
};
// Longest find and replacement texts (their buffers hold 40 bytes).
constexpr int32_t kSearchTextMax = 32;
constexpr int32_t kSearchBufferSize = 40;

// Result codes of the editor dialogues.
constexpr uint32_t kTextEditPrint = 0x10000003;       // item 3 of the editor
constexpr uint32_t kTextEditPrintBlock = 0x10000004;  // "EDIT_T_CPRBLCK": the marked block
constexpr uint32_t kTextEditPrintWhole = 0x10000005;  // "EDIT_T_CPRBLCK": the whole text
constexpr uint32_t kTextEditClose = 0x54000001;       // closes the editor's chain
constexpr uint32_t kTextEditFind = 0x10000007;        // item 7: "EDIT_T_FIND", then find next
constexpr uint32_t kTextEditFindNext = 0x10000008;    // item 8: find next
constexpr uint32_t kTextEditReplace = 0x10000009;     // item 9: "EDIT_T_REPL", then find and replace
constexpr int16_t kTextEditPageItem = 4;              // the text page gets the focus back

// A new record (an engine block) for `text` (an engine-block text of at most
// `capacity` characters; null stands for an empty one) with the title, the
// selection -1/-1, position 0, message mode 1 with an empty message and empty
// find and replacement texts. Null when neither editor dialogue exists or
// memory is short.
uint8_t* NewTextEditRecord(const char* title, char* text, int32_t capacity, uint16_t searchFlags);
void FreeTextEditRecord(uint8_t* record);
void InitTextEditRange(uint8_t* record, int32_t position, int32_t selStart, int32_t selEnd);
// The message line: line `number` of the list (mode 2) / the text (mode 1);
// the further values are kept in the record. The texts must be engine blocks.
void SetTextEditMessageFromList(uint8_t* record, const char* list, int16_t number, int16_t valueA, int16_t valueB);
void SetTextEditMessage(uint8_t* record, const char* text, const char* valueA, const char* valueB);

// Runs the editor on the record until OK, Cancel or a close (kTextEditClose),
// handling Print and the search buttons (find, find next, replace on the
// record's find and replacement texts) in between; the last result code, 0x58000002 for a null
// record. -1 when the editor could not be shown (input suspended, nothing to
// show): the run does not wait for input that cannot come.
int32_t RunTextEditor(uint8_t* record);

// The print step's back end, installed by a host that can print: prints
// `count` characters of `text` and answers non-zero, also when the user
// cancelled the printing, and 0 when it failed. Null: there is no printer
// and the step fails (the editor then shows the print failure).
using T_TEXTBLOCKPRINTER = int32_t (*)(const char* text, int32_t count);
extern T_TEXTBLOCKPRINTER gTextBlockPrinter;
// The print step of the editor's Print: the block through gTextBlockPrinter.
int32_t PrintTextBlock(const char* text, int32_t count);

// Selects the next match at or after the position, and moves the position to
// one past the match's start; nothing for an empty pattern; no match shows
// message 2981. Does not wrap around.
void FindNextInText(uint8_t* record, const char* pattern);
// Finds each match from the position (or in the marked block with
// SEARCH_BLOCK_ONLY), asks with "EDIT_T_CREP" (OK replaces, Cancel stops,
// anything else skips) unless SEARCH_REPLACE_ALL, offers once to go on from
// the top, and closes with message 2982 (something found) or 2981. A
// replacement that would not fit the capacity is skipped. With
// SEARCH_BLOCK_ONLY the position and the block come back (the block's end
// moved by the replacements) and the block's end is returned; else the last
// answer (0 when nothing was asked). Cancel stops at once and returns Cancel.
int32_t FindReplaceDialogue(uint8_t* record, const char* pattern, const char* replacement);
// Offset of the first accepted match at or after `start`, relative to start,
// with its length in *length; -1 when none or start lies beyond the capacity.
int32_t SearchTextFrom(const uint8_t* record, int32_t start, const char* pattern, int32_t* length);
// Matches the pattern at `text` under the search flags (SEARCH_MATCH_CASE,
// SEARCH_PATTERN): 1 with *count the characters matched, 0 no match, -1 the
// text ended before the pattern.
int32_t MatchPattern(const char* text, const char* pattern, uint16_t flags, int32_t* count);
