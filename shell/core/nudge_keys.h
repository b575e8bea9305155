// The world editor's step keys: with Ctrl held, the arrows and Page Up/Down
// move the current object by one step (Up forward, Down back, Left, Right,
// Page Up up, Page Down down); with Ctrl and Shift they move the face of its
// box that way out by a step, with Ctrl and Alt they move it in. The view
// hands such a key to the world editor as its next command (the way a menu
// command reaches it) instead of to the keyboard device.
#pragma once

#include <cstdint>

enum class T_NUDGEKEY : uint8_t { Up, Down, Left, Right, PageUp, PageDown };

// The world command of a step key (0x4D008085 to 0x4D008096) with the
// modifiers held besides Ctrl; 0 for Shift and Alt together.
uint32_t NudgeKeyCommand(T_NUDGEKEY key, bool shift, bool alt);
// Leaves the command of a step key in gDialogueResult for the world editor's
// next tick: true when taken; false outside the world editor, while the shell
// is blocked (a dialog is open or dialogue input is suspended), or for a
// combination without a command.
bool PostNudgeKey(T_NUDGEKEY key, bool shift, bool alt);
