// The keyboard editor's command codes: 0x4D00D000 + n its own commands,
// 0x4D020000 + n the commands every editor shares
// (editors/common/common_commands.h). Codes below 0xFFFF that no row holds
// are key picks: (box of the keyboard picture + 1) x 256 + scan code.
#pragma once

#include <cstdint>

#include "editors/common/common_commands.h"

// The editor's name in its answers.
constexpr const char* kKeyboardEditorName = "keyboard editor";

enum : uint32_t {
    KEYSCMD_PAGE_0 = 0x4D00D000,
    KEYSCMD_PAGE_1 = 0x4D00D001,
    KEYSCMD_PAGE_2 = 0x4D00D002,
    KEYSCMD_COMMIT_AND_EXIT = 0x4D00D003,
    KEYSCMD_COMMIT = 0x4D00D004,
    KEYSCMD_STORE_IN_PREFERENCES = 0x4D00D005,
    KEYSCMD_PAGE_4 = 0x4D00D006,
    KEYSCMD_PAGE_3 = 0x4D00D007,
    KEYSCMD_PAGE_5 = 0x4D00D008,
    KEYSCMD_PAGE_6 = 0x4D00D009,
    KEYSCMD_PAGE_7 = 0x4D00D00A,
    KEYSCMD_USERKPL_PLAIN = 0x4D00D00B,  // the Edit Key dialogue's answers: + 1 Shift, + 2 Ctrl, + 3 Alt
    KEYSCMD_FILTER_PLAIN = 0x4D00D010,
    KEYSCMD_FILTER_SHIFT = 0x4D00D011,
    KEYSCMD_FILTER_CTRL = 0x4D00D012,
    // Not a row: the editor's icon over the picture posts it, and the tick
    // turns it into the pick of the key under the pointer.
    KEYSCMD_PICK_AT_POINTER = 0x4D00D0FF,
};
constexpr uint32_t kKeyPickLimit = 0xFFFF;  // codes below it that no row holds are key picks

// The Edit Key dialogue's other answers.
enum : uint32_t {
    KEYEDIT_ANSWER_PICK_PLAIN = 0x54000004,  // + 1 Shift, + 2 Ctrl, + 3 Alt
    KEYEDIT_ANSWER_DELETE = 0x54000001,
};

// The editor's table has this many rows.
constexpr int32_t kKeysCommandCount = 39;
