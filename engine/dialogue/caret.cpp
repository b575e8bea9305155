// The caret's state only: its drawing comes with the editable text line.
#include "engine/dialogue/caret.h"

T_CARET gCaret = {0, 0, 1, 0, 0, -1, -1, 500, 500, 0, 0, 0};

int32_t HideCaret() {
    const int32_t was = gCaret.shown;
    gCaret.shown = 0;
    return was;
}

int32_t ShowCaret() {
    const int32_t was = gCaret.shown;
    gCaret.shown = 1;
    return was;
}

void PutCaretInFrame() {}
void TakeCaretFromFrame() {}
