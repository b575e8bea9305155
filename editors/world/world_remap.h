// Remap Colors and System Colors of the world editor.
//
// Remap Colors maps runs of palette colours onto others in every colour
// record of the current object's subtree. The user picks what to map in
// EDIT_LIGHTOPTS2 (its one-byte block, gRemapOptions, REMAPOPT_ bits) and
// edits up to kRemapRanges ranges in EDIT_W_REMAP, whose 4-byte block is the
// range being edited: {from low, from high, to low, to high}. The ranges
// stay between uses.
//
// System Colors edits the editor's guide colours in EDIT_SYSCOLS over a copy
// of the settings record: byte -1 the editor kind, +0 3, +1 0, then
// kSysColsSettingsBytes bytes of gCnfgSettings, copied back on OK.
#pragma once

#include <cstdint>

// ---- remap -------------------------------------------------------------------------------------
constexpr const char* kRemapDialogue = "EDIT_W_REMAP";
constexpr const char* kRemapOptionsDialogue = "EDIT_LIGHTOPTS2";
enum : uint8_t {
    REMAPOPT_ADD_CURRENT = 0x01,  // objects without current colours get them from their shape
    REMAPOPT_ADD_LIT = 0x02,      // objects without lit colours get them
    REMAPOPT_MAP_CURRENT = 0x04,  // map current, initial and animated colours (also bit 0)
    REMAPOPT_MAP_LIT = 0x08,      // map lit and initial lit colours (also bit 1)
    kRemapOptionsInitial = 15,
};
enum : int32_t {
    REMAPRANGE_FROM_LOW = 0,
    REMAPRANGE_FROM_HIGH = 1,
    REMAPRANGE_TO_LOW = 2,
    REMAPRANGE_TO_HIGH = 3,
    kRemapRangeSize = 4,
    kRemapRanges = 32,
    kRemapMapSize = 256,
};
// The dialogue's answers and the items it greys at the ends.
enum : uint32_t {
    REMAPCODE_PREVIOUS = 0x4D000003,
    REMAPCODE_NEXT = 0x4D000004,
    REMAPCODE_CLEAR = 0x4D000005,
};
enum : int32_t {
    REMAPITEM_PREVIOUS = 10,
    REMAPITEM_NEXT = 11,
};
// The undo step code of a remap.
constexpr int32_t kRemapStepCode = 39;

extern uint8_t gRemapOptions;
extern uint8_t gRemapRanges[kRemapRanges][kRemapRangeSize];
extern uint8_t gRemapMap[kRemapMapSize];

// The colour map of the ranges: each range's bounds put in order (low <=
// high, source and destination apart, in `ranges` itself), the map the
// identity, then for ranges 0..31 in turn colour from low + k goes to
// to low + k x m / n (n and m the two runs' lengths; later ranges win).
void BuildRemapMap(uint8_t (&ranges)[kRemapRanges][kRemapRangeSize], uint8_t (&map)[kRemapMapSize]);
// Remaps the colour records of object `object` and its descendants (objects
// without a shape are passed over, their children still visited) through `map` as the
// option bits say, adding the records the options ask for; every change is
// recorded in the open undo step. False when the world could not grow (the
// step is then rolled back by the world's growth).
bool RemapSubtreeColours(int16_t object, uint8_t options, const uint8_t* map);
// Edit > Remap Colors: nothing without EDIT_W_REMAP or a current object.
void WorldCmd_RemapColours();

// ---- system colours ----------------------------------------------------------------------------
constexpr const char* kSystemColoursDialogue = "EDIT_SYSCOLS";
enum : int32_t {
    SYSCOLS_EDITOR_KIND = -1,
    SYSCOLS_KIND = 0,      // 3
    SYSCOLS_ZERO = 1,      // 0
    SYSCOLS_SETTINGS = 2,  // the settings copy
    kSysColsSettingsBytes = 120,
    kSysColsBlockSize = SYSCOLS_SETTINGS + kSysColsSettingsBytes,
};
constexpr uint8_t kSysColsKind = 3;
// Edit > System Colors: OK copies the settings back (the configuration is
// not marked changed); the view is redrawn either way. A dialogue that
// shows nothing gives the unknown-dialogue message.
void WorldCmd_SystemColours();
