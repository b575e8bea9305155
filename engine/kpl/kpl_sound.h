// Object sounds: a sound of an object's sound list started on a MIDI channel
// of the sound devices, its level and pan following the distance and bearing
// from the eye, and playing sounds changed or queried. The script's sound
// built-ins, the sound editor and the objects' automatic sounds use these.
//
// Messages go through operation 3 of the sound devices as a MIDI message
// record {uint8 byte count, message bytes}; changes go through operation 6 as
// a T_SOUNDCONTROL record (engine/core/device_library.h), whose answer is a
// pointer to an int32 or null.
//
// Stored layout read here: the object's SOUNDS_USED record (attribute 29),
// after its 4-byte head one uint16 sound number per entry; entry s plays MIDI
// program (sound number + 1).
#pragma once

#include <cstdint>

// MIDI status bytes and controller numbers of the messages.
enum : uint8_t {
    MIDI_CONTROLLER = 0xB0,
    MIDI_PROGRAM = 0xC0,
    MIDI_NOTE_ON = 0x90,
    MIDI_PAN_CONTROLLER = 55,
};
constexpr int32_t kMidiChannels = 16;

// Starts entry `entry` of the object's sound list with `note` on `channel`
// (0..15) of every active sound device. A level of 0 or more is the note's
// velocity; a negative level follows the distance: velocity = min(127,
// -level * 128 / d) with d = |dx| + |dy| + |dz| from the eye to the object's
// rotation pivot (or the middle of its box), 127 at distance 0, and the pan
// from the bearing seen from the current view. Returns the first device's
// handle of the started sound, -1 when there is none or the channel is not
// 0..15 (then nothing is sent).
int32_t PlayObjectSound(uint32_t object, int32_t entry, int32_t note, int32_t level, int32_t channel);
// Sets the level of a playing sound on the first active sound device; a
// negative level follows the distance as above, the pan being sent first.
// Returns the device's answer, -1 when it has none.
int32_t ModulateObjectSound(uint32_t object, int32_t handle, int32_t level);
// One change (request 1 pitch, 2 pan, 3 level, 4 loop, 0x8000 query) of a
// playing sound, sent to the first active sound device. Writes the device's
// int32 answer to *answer and returns true, or returns false when there is no
// device or it answered null.
bool SoundControl(int32_t handle, int16_t request, int32_t value, int32_t* answer);
