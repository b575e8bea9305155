// The resource editor's two small text dialogs, on CPersistentDialog:
//   Dialog Name (template 397, class CDialogueNameDialog) serves EDIT_E_NAME:
//     the name of the dialogue, menu or toolbox being edited, the
//     NUL-terminated text at offset 90 of the data block (the root record's
//     copy), at most 15 characters.
//   Set Focus Key (template 398, class CSetFocusKeyDialog) serves
//     EDIT_E_HOTKEY: the letter that with Alt moves the focus to an item, the
//     NUL-terminated text at offset 0 of the data block, at most 1 character.
// Both pass the text on unchanged: refusing a taken or empty name and
// upper-casing the letter are the editor's steps. OK stores the text into
// the block and answers 0x58000001; Cancel leaves the block and answers
// 0x58000002. A text longer than the limit is refused and the dialog stays.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t IDD_DIALOGUE_NAME = 397;
constexpr int32_t IDC_DIALOGUE_NAME = 2160;
constexpr int32_t IDD_FOCUS_KEY = 398;
constexpr int32_t IDC_FOCUS_KEY = 2161;

constexpr int32_t kDialogueNameAt = 90;   // the name in the root record's copy
constexpr int32_t kDialogueNameChars = 15;
constexpr int32_t kFocusKeyAt = 0;
constexpr int32_t kFocusKeyChars = 1;

// What each dialog edits: where its text lies in the block and how long it may be.
struct T_TEXTFIELDDIALOG {
    const char* className;
    int32_t templateNumber;
    int32_t edit;
    int32_t at;
    int32_t chars;
};
extern const T_TEXTFIELDDIALOG kDialogueNameDialog;
extern const T_TEXTFIELDDIALOG kFocusKeyDialog;

// The text the dialog shows for a block (read up to the limit).
std::string TextFieldOfBlock(const T_TEXTFIELDDIALOG& d, const uint8_t* block);
// The text accepted: false when it is longer than the limit (the dialog
// stays open); else the text goes into the block at its place, NUL-ended.
bool StoreTextField(const T_TEXTFIELDDIALOG& d, uint8_t* block, const std::string& text);

// Makes both dialogs available to the bridge.
void RegisterResourceNameDialogs();
