// Edit > System Colors in the shape, image, resource and sound editors: the
// editor's guide colours are edited in the named dialogue over a copy of the
// settings record, and OK copies them back (the configuration is not marked
// changed). The block (gDialogueData points at the i16):
//   -1  uint8  the calling editor's kind
//   +0  int16  the first colour index of the calling editor
//   +2  the copy of the settings record's first 120 bytes
#pragma once

#include <cstdint>

constexpr const char* kShapeSystemColoursDialogue = "EDIT_S_SYSCOL";
constexpr const char* kEditorSystemColoursDialogue = "EDIT_SYSCOLS";
enum : int32_t {
    EDSYSCOLS_EDITOR_KIND = -1,
    EDSYSCOLS_FIRST_COLOUR = 0,
    EDSYSCOLS_SETTINGS = 2,
    kEdSysColsSettingsBytes = 120,
    kEdSysColsBlockSize = EDSYSCOLS_SETTINGS + kEdSysColsSettingsBytes,
};

// Runs `dialogue` over the copy; true when its OK copied the colours back. A
// dialogue that shows nothing gives the unknown-dialogue message.
bool EditSystemColours(const char* dialogue, int16_t firstColour);
