// Objects' automatic sounds: sounds that start and stop by themselves when
// the object is clicked, when the world is reset, or on a restart request,
// without a program.
//
// Stored layout (engine/core/world_db.h): ATTR_AUTOSOUNDS (type 34) holds a
// count at +4 and 16-byte entries from +6 (AUTOSND_); ATTR_SOUNDS_USED (type
// 29) a count at +4 and int16 sound numbers from +6, -1 for a free entry. An
// autosound names its sound by its entry number (from 1) in that list.
//
// Once per frame of the viewing mode the walk over the object tree starts,
// modulates and stops the sounds through the object-sound services of
// engine/kpl/kpl_sound.h: a start is PlayObjectSound with the entry's sound,
// pitch, level and channel (the started note kept at +7); a stop is the same
// note at level 0; the device's answers to the playing query forget a
// non-looping sound once it has ended.
#pragma once

#include <cstdint>

#include "engine/core/world_db.h"

// Flags of an autosound entry besides the triggers (world_db.h AUTOSNDF_).
enum : uint16_t {
    AUTOSOUND_CLICK = 0x0001,
    AUTOSOUND_CLICK_ON_OFF = 0x0002,
    AUTOSOUND_RESET = 0x0004,
    AUTOSOUND_LOOP = 0x0008,
    AUTOSOUND_DESCENDANTS = 0x0010,
    AUTOSOUND_CHANGED = 0x4000,   // the editor changed the parameters; applied to a playing sound
    AUTOSOUND_RESTART = 0x8000,   // a restart request, cleared after every frame
    AUTOSOUND_CLICK_TRIGGERS = AUTOSOUND_CLICK | AUTOSOUND_CLICK_ON_OFF,
};
constexpr uint32_t kFrameEventReset = 0x1;  // gFrameEvents: the first frame after a reset
constexpr int32_t kNoSoundHandle = -1;

// A new entry: flags 0x11 (0x01 without descendants), pitch 64, channel 1, level 127.
constexpr uint16_t kNewAutosoundFlags = AUTOSOUND_CLICK | AUTOSOUND_DESCENDANTS;
constexpr int16_t kDefaultAutosoundPitch = 64;
constexpr uint8_t kDefaultAutosoundChannel = 1;
constexpr int32_t kDefaultAutosoundLevel = 127;

// The autosound focus: the object clicked in this frame (-1 none).
extern int16_t gAutosoundFocus;
int16_t AutosoundFocusObject();

// One entry's step: starts, stops or modulates its sound.
void UpdateAutosoundEntry(int16_t object, uint8_t* entry, bool inFocus);

// Stops the entry's playing sound (its note at level 0) and forgets its handle.
void StopAutosound(int16_t object, uint8_t* entry);

// Writes an entry {flags, sound, pitch, channel 1, note 0, level, handle -1}
// at `index` of the object's autosound list (appended when the index is at
// or past its end; a new list when it has none) as one undo step, giving it
// a sounds-used entry for `soundPlusOne` - 1 (the replaced entry's own, a
// free one or a new one). False, with the message, when the object's
// records would pass their 65535 bytes; false when memory ran out.
bool AddAutosoundEntry(int16_t object, uint16_t flags, int32_t level, int16_t pitch, int32_t soundPlusOne,
                       int32_t index);
