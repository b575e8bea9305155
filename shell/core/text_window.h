// The text window that serves EDIT_T_TEXT2 (class CEditTText2Dlg on
// CPersistentDialog, template 181 "Edit Text", resizable, no smaller than
// 300 x 200 pixels), its Find (250) and Replace (265) option dialogs, and the
// question "Replace this occurrence?" that serves EDIT_T_CREP (202,
// CEditTCrepDlg).
//
// The window edits the text-edit record (T_TEXTEDIT, engine/dialogue/
// text_editor.h) that gDialogueData points at: +0 the title, +4 the text
// (lines ended by a single CR; a CR LF pair counts as one line end and is
// stored back as CR), +12 the caret, +16/+20 the selection (-1 none), +32
// the capacity, +40 the status text with its mode at +54 (1 the whole text,
// 2 line +48 of it, then mode 0), +60 and +64 the find and replacement texts
// (33 bytes each at least), +68 the search flags. In the control the lines
// end with LF, one character for each stored line end, so positions in the
// control and in the stored text are the same numbers.
//
// Results (gDialogueResult): OK 0x58000001 (the text stored, the requested
// position forgotten); Cancel 0x58000002; Delete 0x54000001. Find, Find Next
// and Replace store the text and the selection, search with the engine's
// routines (FindNextInText, FindReplaceDialogue), then show the text again
// with the found selection. Print hands the text (or, when the user asks, the
// selection) to the printer the shell installs; without one it is greyed.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_EDIT_TEXT = 181;
constexpr int32_t IDC_EDIT_TEXT_TEXT = 1663;
constexpr int32_t IDC_EDIT_TEXT_STATUS = 2166;
constexpr int32_t IDC_EDIT_TEXT_DELETE = 1908;
constexpr int32_t IDC_EDIT_TEXT_FIND = 1906;
constexpr int32_t IDC_EDIT_TEXT_FIND_NEXT = 1303;
constexpr int32_t IDC_EDIT_TEXT_REPLACE = 1907;
constexpr int32_t IDC_EDIT_TEXT_PRINT = 1514;
constexpr int32_t kTextStatusColour = 0x800000;  // dark red
constexpr int16_t kTextWindowMinWidth = 300, kTextWindowMinHeight = 200;

constexpr int32_t IDD_FIND_TEXT = 250;
constexpr int32_t IDC_FIND_TEXT = 1302;
constexpr int32_t IDC_FIND_LITERAL = 1435;
constexpr int32_t IDC_FIND_WHOLE_WORD = 1694;
constexpr int32_t IDC_FIND_MATCH_CASE = 1047;
constexpr int32_t IDC_FIND_UNUSED = 1826;

constexpr int32_t IDD_REPLACE_TEXT = 265;
constexpr int32_t IDC_REPLACE_FIND = 1549;
constexpr int32_t IDC_REPLACE_WITH = 1550;
constexpr int32_t IDC_REPLACE_LITERAL = 1932;
constexpr int32_t IDC_REPLACE_WHOLE_WORD = 1933;
constexpr int32_t IDC_REPLACE_MATCH_CASE = 1934;
constexpr int32_t IDC_REPLACE_BLOCK_ONLY = 1035;
constexpr int32_t IDC_REPLACE_ALL = 1551;

constexpr int32_t IDD_REPLACE_QUESTION = 202;
constexpr int32_t IDC_REPLACE_SKIP = 1625;
constexpr uint32_t kReplaceSkipResult = 0x10000000;

// The search flags each option dialog shows (and rewrites on OK).
constexpr uint16_t kFindDialogFlags = 0x19;
constexpr uint16_t kReplaceDialogFlags = 0x1F;

extern const T_DLGTEMPLATE kEditTextTemplate;
extern const T_DLGTEMPLATE kFindTextTemplate;
extern const T_DLGTEMPLATE kReplaceTextTemplate;
extern const T_DLGTEMPLATE kReplaceQuestionTemplate;

// The record's text as the control shows it (CR LF and lone CR become LF),
// and the control's text as the record stores it (LF becomes CR).
std::string TextForControl(const std::string& stored);
std::string TextForRecord(const std::string& control);

// Prints a text for the text window: `whole` the window's text (lines ended
// by CR LF), `selection` the selected characters. The printer asks the user
// (whole text or selection) and prints; installed by the Qt shell.
using T_TEXTPRINTER = void (*)(const std::string& whole, const std::string& selection);
extern T_TEXTPRINTER gTextWindowPrinter;
// Lines per page, given the printable height and the line height (at least one).
int32_t LinesPerPage(int32_t printableHeight, int32_t lineHeight);
// The text split into pages of `linesPerPage` lines (each page up to and with
// the CR that completes its last line).
std::vector<std::string> SplitPages(const std::string& text, int32_t linesPerPage);

// Makes the four dialogs available to the bridge.
void RegisterTextWindowDialogs();
