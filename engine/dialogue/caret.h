// The single text caret of the dialogue system: where it stands and whether
// it is on the screen. The editable items place it and give it its shape;
// the dialogue layer hides it around drawing and puts it into each presented
// frame.
#pragma once

#include <cstdint>

struct T_CARET {
    int16_t shown;        // 1 while on the screen
    uint8_t kind;         // 0 image caret, 1 character caret
    uint8_t phase;        // 0 visible, 1 invisible
    int16_t value;        // image caret: interface image number; character caret: the character
    int32_t lastToggle;   // clock of the last phase change, ms
    int16_t x, y;         // screen position of its top-left pixel
    int16_t visiblePeriod;
    int16_t invisiblePeriod;
    int16_t font;
    int16_t colourA, colourB;
};
extern T_CARET gCaret;

// Takes the caret off the screen; whether it was shown.
int32_t HideCaret();
// Puts the caret on the screen; whether it was already shown.
int32_t ShowCaret();
// Around presenting a frame of the dialogue layer: the caret goes into the
// frame and out again (nothing while it is not shown).
void PutCaretInFrame();
void TakeCaretFromFrame();
