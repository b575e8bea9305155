// Stacking of the open dialogues on the screen. Each open dialogue keeps the
// screen under it (its saved background); to change a lower dialogue the ones
// above it that overlap it are taken off the screen first and put back after.
#pragma once

#include <cstdint>

// One entry per dialogue from a base number to the top of the table.
struct T_STACKENTRY {
    int16_t x0, y0, x1, y1;  // the dialogue's root rectangle
    void* copy;              // its saved background while on the screen, its own image while down
    uint8_t onScreen;
    uint8_t keepsBackground; // 1 unless the dialogue has DIALFLAG_NOBACKGROUND
};
extern T_STACKENTRY gStackList[6];
extern int16_t gStackBase;

// Fills one entry per dialogue n..count; the number of entries.
int32_t BuildStackList(int16_t n);
// Takes the later entries that overlap entry i off the screen (recursively),
// then with `withSelf` entry i itself.
void TakeDownAbove(int32_t i, int32_t withSelf);
// Puts the entries from..to - 1 that are off the screen back, in rising order.
void PutBackStack(int32_t from, int32_t to);

// A capture of the screen rectangle (corners in either order), or null.
void* SaveScreenRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Puts a capture back on the screen and frees it.
void RestoreScreenRect(void* capture);
// Flushes display list 0, presents the frame and clears gDialogueScreenDirty.
void PresentDialogues();
