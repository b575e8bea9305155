// The keyboard picture: the key table being edited drawn as a 104-key PC
// keyboard, one box per key (scan codes as keys reach worlds), each lit when
// it carries a binding the filter selects and marked with one character per
// bound shift state; and the editing of one key's bindings in the dialogue
// "EDIT_K_TABLE".
//
// The box table gKeyGrid (T_KEYGRIDKEY, packed, 18 bytes):
//   +0 int16 x, +2 y, +4 width, +6 height (screen pixels), +8 char[6] label,
//   +14 int16 scan code edited through the box (0: none), +16 uint16 flags
//   (KEYBOX_): 0x10 flat, 0x20 not editable, bits 0..2 a plain, Shift, Ctrl
//   binding exists (recomputed at every drawing).
#pragma once

#include <cstdint>

#include "editors/keyboard/keyboard_mode_state.h"

#pragma pack(push, 1)
struct T_KEYGRIDKEY {
    int16_t x, y, width, height;
    char label[6];
    int16_t key;
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(T_KEYGRIDKEY) == 18);

constexpr int32_t kKeyGridBoxes = 104;
enum : uint16_t {
    KEYBOX_PLAIN_BOUND = 0x0001,
    KEYBOX_SHIFT_BOUND = 0x0002,
    KEYBOX_CTRL_BOUND = 0x0004,
    KEYBOX_BOUND_BITS = 0x0007,
    KEYBOX_FLAT = 0x0010,
    KEYBOX_NOT_EDITABLE = 0x0020,
};
extern T_KEYGRIDKEY gKeyGrid[kKeyGridBoxes];

// The page title's strip.
constexpr int16_t kKeyTitleX = 1, kKeyTitleY = 250, kKeyTitleWidth = 639, kKeyTitleHeight = 20;
// Colours of the picture (palette indices).
constexpr uint8_t kKeyLitColour = 13;
constexpr uint8_t kKeyPlainColour = 7;
constexpr uint8_t kKeyLightEdge = 15;
constexpr uint8_t kKeyDarkEdge = 8;
constexpr uint8_t kKeyTextColour = 1;
constexpr uint8_t kKeyTitleColour = 7;

// The pick code of box `entry`: (entry + 1) x 256 + its scan code.
inline uint32_t KeyPickCode(int32_t entry) { return uint32_t((entry + 1) * 256 + (gKeyGrid[entry].key & 0xFF)); }
// The box under screen point (x, y) that carries a key (the last one drawn
// there wins), or -1.
int32_t KeyBoxAt(int32_t x, int32_t y);
// The three marker characters of a box's bound bits: position 0, 1 or 2
// holds the character of run-time message 1494 at that position when its
// bit is set, else a space.
void KeyMarkerText(uint16_t bound, char out[4]);
// Recomputes a box's bound bits from the working copy.
uint16_t KeyBoundBits(int16_t key);

// Draws the picture of gKeysWorkTable (nothing while the configuration may
// not be edited).
void DrawKeyTable();
// Edits the bindings of the key of a pick code in the working copy.
void EditKey(uint32_t pick);
