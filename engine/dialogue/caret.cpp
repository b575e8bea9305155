/*
 * Keeps the one blinking text caret drawn, erased and moved, with gCaret as its whole state.
 * Changes of shape or position go through HideCaret first and ShowCaret after, so the old caret is
 * erased with the values it was drawn with. An image caret keeps the pixels beneath it in
 * sSaveArea, while a character caret is erased by drawing it again with its colours swapped.
 * PutCaretInFrame and TakeCaretFromFrame work as a pair around a presented frame, and neither
 * shown nor phase may change between them.
 */
#include "engine/dialogue/caret.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/manager.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

T_CARET gCaret = {0, CARET_IMAGE, 1, 0, 0, -1, -1, kCaretPeriod, kCaretPeriod, 0, 0, 0};

namespace {

// The pixels under an image caret (the display's save area) and its room.
uint8_t* sSaveArea;
// Size of sSaveArea in bytes; 0 after a failed allocation, so the next ImageRecord call tries
// again.
int32_t sSaveRoom;
// Set while the phase drawing changes the phase.
bool sChanging;

enum : uint8_t {
    TEXTFLAG_HIDE_POINTER = 1,
    TEXTFLAG_INTO_FRAME = 2,
    SAVE_DRAWN = 1,
    SAVE_SAVED = 2,
    MODE_SCREEN = 1,
    MODE_FRAME = 2,
};

// Without a timing device the clock stays at 0, so no time elapses and a shown caret does not
// blink.
int32_t Clock() { return gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0; }

void DrawCharacter(uint8_t fg, uint8_t bg, uint8_t mode) {
    char text[2] = {char(gCaret.value), 0};
    // The record takes the background before the foreground, the reverse of this function's
    // parameters.
    T_TEXTREC rec{gCaret.x, gCaret.y, 0, gCaret.font, 1, bg, fg, text,
                  uint8_t(mode == MODE_FRAME ? TEXTFLAG_INTO_FRAME : TEXTFLAG_HIDE_POINTER)};
    CallDisplayOp(DISPOP_TEXT, &rec);
}

// The caret image's display record placed at the caret, with the save area;
// false for an image number that is not an interface image.
bool ImageRecord(uint8_t* out, uint8_t mode) {
    // Image numbers are positive in gCaret and negated for the lookup; 0 is refused here.
    if (gCaret.value < 1 || gCaret.value >= InterfaceImageCount()) return false;
    int16_t w = 0, h = 0;
    const uint8_t* record = GetImageDisplayRecord(int16_t(-gCaret.value), &w, &h);
    if (!record || w <= 0 || h <= 0) return false;
    const int32_t need = kSaveAreaHeader + int32_t(w) * h;
    // The save area only grows, and its old pixels are lost when it does, so a larger image must
    // not arrive while the old caret is still drawn.
    if (sSaveRoom < need) {
        if (sSaveArea) FreeMemory(sSaveArea);
        sSaveArea = static_cast<uint8_t*>(AllocMemory(need));
        sSaveRoom = sSaveArea ? need : 0;
        if (!sSaveArea) return false;
    }
    std::memcpy(out, record, kImageRecordSize);
    StoreI16(out, IMAGEREC_X, gCaret.x);
    StoreI16(out, IMAGEREC_Y, gCaret.y);
    // With a zero hot spot, the caret's x and y are its top-left pixel.
    StoreI16(out, IMAGEREC_HOT_X, 0);
    StoreI16(out, IMAGEREC_HOT_Y, 0);
    StoreI16(out, IMAGEREC_MODE, mode);
    StoreU32(out, IMAGEREC_STATE, RefOf(sSaveArea));
    return true;
}

// Draws the current phase once: a character caret in its phase's colours; an
// image caret drawn (saving the pixels under it) or taken off.
void DrawPhase() {
    if (!gCaret.shown) return;
    // The pointer is off during the drawing, so its pixels do not get into the save area.
    HidePointer();
    if (gCaret.kind == CARET_CHARACTER) {
        if (gCaret.phase == 0) DrawCharacter(uint8_t(gCaret.colourB), uint8_t(gCaret.colourA), MODE_SCREEN);
        else DrawCharacter(uint8_t(gCaret.colourA), uint8_t(gCaret.colourB), MODE_SCREEN);
    } else if (gCaret.phase == 0) {
        uint8_t record[kImageRecordSize];
        if (ImageRecord(record, MODE_SCREEN)) CallDisplayOp(DISPOP_IMAGE, record);
    } else if (sSaveArea) {
        CallDisplayOp(DISPOP_REMOVE_IMAGE, sSaveArea);
    }
    ShowPointer();
}

}  // namespace

int32_t HideCaret() {
    const int32_t was = gCaret.shown;
    // In phase 1 the caret's pixels are already off. DrawPhase ignores a hidden caret, so shown is
    // cleared only after the erasing.
    if (was && !sChanging && gCaret.phase == 0) {
        gCaret.phase = 1;
        DrawPhase();
    }
    gCaret.shown = 0;
    return was;
}

int32_t ShowCaret() {
    const int32_t was = gCaret.shown;
    if (!was) {
        gCaret.shown = 1;
        // Starting visible with a fresh clock gives the caret a full visible period after each
        // showing.
        gCaret.phase = 0;
        gCaret.lastToggle = Clock();
        DrawPhase();
    }
    return was;
}

void BlinkCaret() {
    if (!gCaret.shown) return;
    const int32_t elapsed = Clock() - gCaret.lastToggle;
    if (gCaret.phase == 1 && elapsed < gCaret.invisiblePeriod) return;
    // With both periods at 500, a pass at 499 ms changes nothing and one at 500 ms toggles.
    if (elapsed < gCaret.visiblePeriod) return;
    sChanging = true;
    gCaret.phase = gCaret.phase == 1 ? 0 : 1;
    DrawPhase();
    sChanging = false;
    // Timed from now, not from the due time, so a late pass causes one toggle and no catching up.
    gCaret.lastToggle = Clock();
}

void SetCaretShape(uint8_t kind, int16_t character, int16_t colourA, int16_t colourB, int16_t font) {
    const int32_t was = HideCaret();
    gCaret.kind = kind;
    // An image caret ignores the character argument and takes its image from the font.
    gCaret.value = kind == CARET_IMAGE ? int16_t(-CaretImageForFont(font)) : character;
    gCaret.font = font;
    gCaret.colourA = colourA;
    gCaret.colourB = colourB;
    if (was) ShowCaret();
}

void SetCaretPosition(int16_t x, int16_t y) {
    const int32_t was = HideCaret();
    const int16_t d = gCaretDialogue, i = gCaretItem;
    // Open dialogues count from 1, items from 0.
    if (d < 1 || d > gOpenDialogueCount || !gOpenDialogues[d].items || i < 0 || i >= gOpenDialogues[d].indexSize)
        DialogueInternalError("Cursor control request not from owner");
    const T_ITEMSTATE& s = gOpenDialogues[d].items[i];
    gCaret.x = int16_t(x + s.x0);
    gCaret.y = int16_t(y + s.y0);
    if (was) ShowCaret();
}

void PutCaretInFrame() {
    if (!gCaret.shown) return;
    if (gCaret.kind == CARET_CHARACTER) {
        if (gCaret.phase == 0) DrawCharacter(uint8_t(gCaret.colourB), uint8_t(gCaret.colourA), MODE_FRAME);
        return;
    }
    uint8_t record[kImageRecordSize];
    if (!ImageRecord(record, MODE_FRAME)) return;
    const uint32_t pixels = LoadU32(record, IMAGEREC_PIXELS);
    // With no pixels to draw, the first operation only fills the save area. This is done in the
    // invisible phase too, because TakeCaretFromFrame restores from it in either phase.
    StoreU32(record, IMAGEREC_PIXELS, 0);
    CallDisplayOp(DISPOP_IMAGE, record);  // saves what the frame holds there
    sSaveArea[0] = uint8_t((sSaveArea[0] | SAVE_DRAWN) & ~SAVE_SAVED);
    if (gCaret.phase == 0) {
        StoreU32(record, IMAGEREC_PIXELS, pixels);
        CallDisplayOp(DISPOP_IMAGE, record);
    }
}

void TakeCaretFromFrame() {
    if (!gCaret.shown) return;
    if (gCaret.kind == CARET_CHARACTER) {
        if (gCaret.phase == 0) DrawCharacter(uint8_t(gCaret.colourA), uint8_t(gCaret.colourB), MODE_FRAME);
        return;
    }
    if (!sSaveArea) return;
    // The two flags are reversed for the removal, then put back as PutCaretInFrame left them.
    sSaveArea[0] = uint8_t((sSaveArea[0] | SAVE_SAVED) & ~SAVE_DRAWN);
    CallDisplayOp(DISPOP_REMOVE_IMAGE, sSaveArea);
    sSaveArea[0] = uint8_t((sSaveArea[0] | SAVE_DRAWN) & ~SAVE_SAVED);
}
