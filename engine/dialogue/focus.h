// Focus: exactly one item of the open dialogues has it (the pair below; (0, 0)
// is the background). Focus moves only with the consent of the item losing it
// (focus message phase 1) and tells the item gaining it (phase 2); across
// dialogues the focused dialogue's root decides (external message). TAB and
// Shift+TAB follow the items' TAB links, Enter goes to the default item, and
// hot keys (Alt+letter, or the letter alone for items that allow it) reach
// the items of the focused dialogue and of the other top-level dialogues.
#pragma once

#include <cstdint>

struct T_DIALINPUT;

extern int16_t gActiveDialogue;
extern int16_t gActiveItem;
// The item that owns the text caret; (0, 0) none.
extern int16_t gCaretDialogue;
extern int16_t gCaretItem;

// Relations of a target against the focus.
enum : int16_t {
    FOCUS_SAME_ITEM = 0,
    FOCUS_SAME_DIALOGUE = 2,
    FOCUS_BELOW_IN_CHAIN = 1,  // further down the focused dialogue's chain, or focus on the background
    FOCUS_UNRELATED = -1,
};

// 0, 2, 1 or -1 for (dialogue, item) against the focus pair. Focus on the
// background with an item other than 0 is an internal error.
int16_t DialogueFocusRelation(int16_t dialogue, int16_t item);
// Moves focus to (dialogue, item): 1 when focus is there afterwards; 0 when the
// item losing it refused (focus unchanged) or the target cannot be addressed
// (focus then on the background).
int32_t SetDialogueFocus(int16_t dialogue, int16_t item);

// Keyboard numbering the key handling uses.
constexpr uint16_t kTabKeyCode = 15;
constexpr uint16_t kEnterCharacter = 13;
enum : uint16_t {
    KEYMOD_SHIFT = 0x3,  // either shift key
    KEYMOD_ALT = 0x8,
};
// Passes after which a focus change that does not settle ends the program.
constexpr int32_t kMaxFocusPasses = 10;

// Moves focus to (dialogue, item) across dialogues: the focused dialogue's
// root is told (external message with `reason`) and may move the focus or
// ask to be closed; repeated until focus stops moving. 1 when focus reached
// the target.
int32_t SendFocusChange(int16_t dialogue, int16_t item, int16_t reason);
// Focus to the chain parent of the focused dialogue, at its return item.
int32_t FocusChainParent();
// Focus to the first TAB item of the focused dialogue's chained child; the
// dialogue's return item becomes the item that had focus. 0 on the
// background or without a child.
int32_t FocusChainChild();
// The next item from `start` along the TAB next (direction 1) or previous
// links that is active, enabled, shown and reachable; `start` when none.
int16_t NextTabItem(int16_t dialogue, int16_t start, int32_t direction);
// The first reachable item in number order with the default style bit; -1.
int16_t FindDefaultItem(int16_t dialogue);
// 1 when the item exists, is neither disabled nor hidden, and no item on its
// layout parent path is hidden or has its children closed.
int32_t IsItemReachable(int16_t dialogue, int16_t item);
// A key that no item took: Enter, TAB, local and global hot keys; a key of a
// non-blocking dialogue that nothing took goes back to the engine. 1 when
// Enter or a hot key took it (the event is then delivered again, its
// character marked used); 0 otherwise, also after TAB moved focus.
int32_t HandleDialogueKey(T_DIALINPUT* event);
// The item being dispatched takes / gives up the text caret.
void TakeTextCursor();
void ReleaseTextCursor();
