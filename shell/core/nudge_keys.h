// The world editor's step keys: with Alt held, the arrows and Page Up/Down
// move the current object by one step (Up forward, Down back, Left, Right,
// Page Up up, Page Down down); with Alt and Shift they move the face of its
// box that way out by a step, with Alt and Ctrl they move it in. (Ctrl with
// the arrows alone belongs to the Select menu's Parent, Child and siblings.)
// The view hands such a key to the world editor as its next command (the way
// a menu command reaches it) instead of to the keyboard device.
#pragma once

#include <cstdint>

enum class T_NUDGEKEY : uint8_t { Up, Down, Left, Right, PageUp, PageDown };

// The world command of a step key (0x4D008085 to 0x4D008096) with the
// modifiers held besides Alt (`shrink`: Ctrl); 0 for Shift and Ctrl together.
uint32_t NudgeKeyCommand(T_NUDGEKEY key, bool shift, bool shrink);
// Leaves the command of a step key in gDialogueResult for the world editor's
// next tick: true when taken; false outside the world editor, while the shell
// is blocked (a dialog is open or dialogue input is suspended), or for a
// combination without a command.
bool PostNudgeKey(T_NUDGEKEY key, bool shift, bool shrink);
