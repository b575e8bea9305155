// The single text caret of the dialogue system: a blinking caret image or a
// blinking character drawn straight on the display, owned by one dialogue
// item at a time (gCaretDialogue / gCaretItem, set by TakeTextCursor and
// ReleaseTextCursor). The editable items place it and give it its shape; a
// running dialogue lets it blink; the dialogue layer puts it into each frame
// it presents and takes it out again.
#pragma once

#include <cstdint>

struct T_CARET {
    int16_t shown;        // 1 while on the screen
    uint8_t kind;         // CARET_IMAGE or CARET_CHARACTER
    uint8_t phase;        // 0 visible, 1 invisible
    int16_t value;        // image caret: interface image number (positive); character caret: the character
    int32_t lastToggle;   // clock of the last phase change, ms
    int16_t x, y;         // screen position of its top-left pixel
    int16_t visiblePeriod;
    int16_t invisiblePeriod;
    int16_t font;
    int16_t colourA, colourB;  // character caret: B on A while visible, A on B while not
};
extern T_CARET gCaret;

enum : uint8_t {
    CARET_IMAGE = 0,
    CARET_CHARACTER = 1,
};
constexpr int16_t kCaretPeriod = 500;

// Takes the caret off the screen; whether it was shown.
int32_t HideCaret();
// Puts the caret on the screen; whether it was already shown.
int32_t ShowCaret();
// Toggles the blink phase once its period has run out (called on every pass
// of a running dialogue).
void BlinkCaret();
// Kind CARET_IMAGE takes the caret image for the font's cell height; kind
// CARET_CHARACTER shows `character`. Colours are palette indices.
void SetCaretShape(uint8_t kind, int16_t character, int16_t colourA, int16_t colourB, int16_t font);
// Moves the caret to (x, y) relative to the owner item's rectangle. A request
// while the owner is not an item of an open dialogue is an internal error.
void SetCaretPosition(int16_t x, int16_t y);
// Around presenting a frame of the dialogue layer: the caret goes into the
// frame and out again (nothing while it is not shown).
void PutCaretInFrame();
void TakeCaretFromFrame();
