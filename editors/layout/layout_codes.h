// The layout editor's command codes: 0x4D00A000 + n (n < 32) its own
// commands, 0x4D020000 + n the commands every editor shares
// (editors/common/common_commands.h).
#pragma once

#include <cstdint>

#include "editors/common/common_commands.h"

// The editor's name in its answers.
constexpr const char* kLayoutEditorName = "layout editor";

constexpr uint32_t kLayoutCommandBase = 0x4D00A000;  // + n < 32: the layout editor's commands
constexpr uint32_t kLayoutCommandSpan = 32;

enum : uint32_t {
    LAYOUTCMD_SELECT_AT_POINTER = 0x4D00A000,
    LAYOUTCMD_DELETE = 0x4D00A001,
    LAYOUTCMD_NEW_SCREEN_LAYOUT = 0x4D00A002,
    LAYOUTCMD_LOAD_LAYOUT_PICTURE = 0x4D00A003,
    LAYOUTCMD_NEW_ICON = 0x4D00A004,
    LAYOUTCMD_NEW_INSTRUMENT = 0x4D00A005,
    LAYOUTCMD_EDIT = 0x4D00A006,
    LAYOUTCMD_CLEAR_SELECTION = 0x4D00A008,
    LAYOUTCMD_NEW_WINDOW = 0x4D00A00A,
    LAYOUTCMD_COMMIT_AND_EXIT = 0x4D00A00B,
    LAYOUTCMD_DUPLICATE = 0x4D00A00C,
    LAYOUTCMD_SELECT_BY_NAME = 0x4D00A00E,
    LAYOUTCMD_UNLOAD_LAYOUT_PICTURE = 0x4D00A011,
    LAYOUTCMD_UNLOAD_WINDOW_PICTURE = 0x4D00A012,
    LAYOUTCMD_LOAD_WINDOW_PICTURE = 0x4D00A013,
    LAYOUTCMD_NEW_TEXTURE_WINDOW = 0x4D00A016,
    LAYOUTCMD_COMMIT = 0x4D00A017,
    LAYOUTCMD_TOGGLE_STATUS_MENU = 0x4D00A018,
    LAYOUTCMD_TOGGLE_MAIN_MENU = 0x4D00A019,
    LAYOUTCMD_TOGGLE_WINDOWS = 0x4D00A01A,
    LAYOUTCMD_TOGGLE_ICONS = 0x4D00A01B,
    LAYOUTCMD_TOGGLE_INSTRUMENTS = 0x4D00A01C,
};

// The editor's table has this many rows.
constexpr int32_t kLayoutCommandCount = 50;
