// The sound editor's command codes: 0x4D010000 + n (n < 128) its own
// commands, 0x4D020000 + n the commands every editor shares
// (editors/common/common_commands.h).
#pragma once

#include <cstdint>

#include "editors/common/common_commands.h"

// The editor's name in its answers.
constexpr const char* kSoundEditorName = "sound editor";

constexpr uint32_t kSoundCommandBase = 0x4D010000;  // + n < 128: the sound editor's commands
constexpr uint32_t kSoundCommandSpan = 128;

enum : uint32_t {
    SOUNDCMD_IMPORT = 0x4D010004,
    SOUNDCMD_PLAY = 0x4D010006,
    SOUNDCMD_DELETE = 0x4D010007,
    SOUNDCMD_RENAME = 0x4D010008,
    SOUNDCMD_NEXT = 0x4D010009,
    SOUNDCMD_PREVIOUS = 0x4D01000A,
    SOUNDCMD_SELECT = 0x4D01000B,
    SOUNDCMD_VIEW_PRESS = 0x4D01000C,
    SOUNDCMD_RESCALE = 0x4D010011,
    SOUNDCMD_ZOOM_IN = 0x4D010012,
    SOUNDCMD_ZOOM_OUT = 0x4D010013,
    SOUNDCMD_FAST_FORWARD = 0x4D010014,
    SOUNDCMD_REWIND = 0x4D010015,
    SOUNDCMD_PLAY_PITCH = 0x4D010016,
    SOUNDCMD_SAMPLE_PITCH = 0x4D010017,
    SOUNDCMD_BLOCK_START = 0x4D010018,
    SOUNDCMD_BLOCK_END = 0x4D010019,
    SOUNDCMD_HIDE_BLOCK = 0x4D01001A,
    SOUNDCMD_LOW_PASS = 0x4D01001C,
    SOUNDCMD_HIGH_PASS = 0x4D01001D,
    SOUNDCMD_BAND_PASS = 0x4D01001E,
    SOUNDCMD_DELETE_BLOCK = 0x4D01001F,
    SOUNDCMD_FADE_IN = 0x4D010020,
    SOUNDCMD_FADE_OUT = 0x4D010021,
    SOUNDCMD_WAVE_EDIT = 0x4D010022,
    SOUNDCMD_CUT = 0x4D010023,
    SOUNDCMD_COPY = 0x4D010024,
    SOUNDCMD_PASTE = 0x4D010025,
    SOUNDCMD_PASTE_ADD = 0x4D010026,
    SOUNDCMD_PASTE_MERGE = 0x4D010027,
    SOUNDCMD_REVERSE = 0x4D010029,
    SOUNDCMD_CROP = 0x4D01002B,
    SOUNDCMD_DUPLICATE = 0x4D01002C,
    SOUNDCMD_RESAMPLE = 0x4D01002D,
    SOUNDCMD_CREATE = 0x4D01002E,
    SOUNDCMD_STOP = 0x4D01002F,
    SOUNDCMD_RECORD = 0x4D010030,
    SOUNDCMD_HISTORY = 0x4D010032,
    SOUNDCMD_SELECT_ALL = 0x4D010031,
    SOUNDCMD_REDO = 0x4D010033,  // Edit > Redo: the step Undo took back last, done again
};

// The editor's table has this many rows.
constexpr int32_t kSoundCommandCount = 79;
