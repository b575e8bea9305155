// Focus: exactly one item of the open dialogues has it (the pair below; (0, 0)
// is the background). Focus moves only with the consent of the item losing it
// (focus message phase 1) and tells the item gaining it (phase 2).
#pragma once

#include <cstdint>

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
