// World Information: the world's information pages, kept in the root object's
// text record (ATTR_TEXT):
//   +0  int16   13
//   +2  uint16  length: the text's length with its terminating 0, plus 4
//   +4  char[]  the pages one after the other, separated by character 12
//               (form feed), ended by 0
// The command edits the pages one at a time in the in-world dialogue
// EDIT_W_HELP (the page text, lines ended by CR, is its data block) and
// writes the record back on OK as one undo step.
//
// The work area: the page buffer lies INFOWORK_PAGE bytes into a block of
// kInfoWorkAreaSize bytes, which leaves room for a whole page of
// kInfoTextMax characters and its terminator.
//
// Items of EDIT_W_HELP the command sets before each run: item 2 (the page)
// slot 13 the room left for this page, slot 17 the caret (0), slots 18 and
// 19 the selection (-1: none); items 3 (Previous) and 4 (Next) carry the
// disabled style bit on the first and the last page.
#pragma once

#include <cstdint>
#include <string>

// ---- the dialogue ----------------------------------------------------------------------------
constexpr const char* kWorldInfoDialogue = "EDIT_W_HELP";
enum : int32_t {
    INFOITEM_PAGE = 2,
    INFOITEM_PREVIOUS = 3,
    INFOITEM_NEXT = 4,
    INFOSLOT_ROOM = 13,
    INFOSLOT_CARET = 17,
    INFOSLOT_SELECTION_START = 18,
    INFOSLOT_SELECTION_END = 19,
};
// The dialogue's answers.
enum : uint32_t {
    INFOCODE_DELETE = 0x54000001,
    INFOCODE_PREVIOUS = 0x54000002,
    INFOCODE_NEXT = 0x54000003,
    INFOCODE_INSERT_BEFORE = 0x54000006,
    INFOCODE_INSERT_AFTER = 0x54000007,
    INFOCODE_INSERT_AT_START = 0x54000008,
    INFOCODE_ADD_AT_END = 0x54000009,
};
// The character between two pages.
constexpr char kPageSeparator = 12;
// The undo step code of an edit of the world information.
constexpr int32_t kWorldInfoStepCode = 0;

// ---- sizes -----------------------------------------------------------------------------------
enum : int32_t {
    kInfoRecordRoom = 32000,                           // the record copy's room
    kInfoTextMax = kInfoRecordRoom - 4 - 1,            // characters of all pages together
    INFOWORK_PAGE = 32004,                             // the page buffer in the work area
    kInfoWorkAreaSize = INFOWORK_PAGE + kInfoRecordRoom + 1,
    kInfoRecordHead = 4,
    kInfoMinRecordLength = 6,                          // a shorter record is an empty text
};

// ---- the pages of a text ---------------------------------------------------------------------
// The pages of a text: its form feeds plus one.
int32_t InfoPageCount(const std::string& text);
// Page n (0 first) without its separators; empty past the last page.
std::string InfoPage(const std::string& text, int32_t n);
// The text with page n replaced by `page`.
std::string ReplaceInfoPage(const std::string& text, int32_t n, const std::string& page);
// Applies one page code of the dialogue (delete, insert before, after, at
// the start, add at the end; previous and next) to the text and the current
// page. An insertion into a text already kInfoTextMax long changes nothing
// and returns false.
bool ApplyInfoPageCode(std::string* text, int32_t* page, uint32_t code);

// ---- the command -----------------------------------------------------------------------------
// World > World Information: nothing without the dialogue or a world. A
// root without a text record asks first (message 2608). A text record that
// is damaged (its length below 4 or past the object, or its text longer than
// kInfoTextMax) is refused with a message and nothing changes; a page that
// would make the text too long keeps the dialogue on that page with a
// message. OK writes the record (an empty text deletes it) as one undo
// step; Cancel changes nothing.
void WorldCmd_WorldInformation();
