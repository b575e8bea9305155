// Stacking, drawing and moving of the open dialogues on the screen. Each open
// dialogue keeps the screen under it (its saved background); to change a
// lower dialogue the ones above it that overlap it are taken off the screen
// first (each keeping a capture of its own image and putting its background
// back) and put back after in stacking order, each saving again what is now
// under it.
//
// Screen captures go through the current display device: system image record
// 0 is pointed at the rectangle with the capture as its save area and no
// pixels, and the device's image operation saves what lies there; the
// device's put-back operation restores it. Queued drawing (display list 0) is
// drawn before every capture and put-back, so a capture holds what the
// screen will show.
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

// The outline of a dragged dialogue is drawn in this palette index.
constexpr uint8_t kDragOutlineColour = 15;
// The keyboard's Escape key (key code) and character.
constexpr uint8_t kEscapeKeyCode = 1;
constexpr uint8_t kEscapeCharacter = 27;

// Fills one entry per dialogue n..count; the number of entries.
int32_t BuildStackList(int16_t n);
// Takes the later entries that overlap entry i (edges inclusive) off the
// screen, recursively, then with `withSelf` entry i itself.
void TakeDownAbove(int32_t i, int32_t withSelf);
// Puts the entries from..to - 1 that are off the screen back, in rising order.
void PutBackStack(int32_t from, int32_t to);

// Draws all items of dialogue n (1..count) with the stacking steps around it
// and, with `present`, presents. Other numbers draw nothing.
void DrawDialogue(int16_t n, int32_t present);
// Draws n's items where it stands, without the stacking steps, and flushes
// display list 0; the screen is not marked dirty.
void DrawDialogueItems(int16_t n);
// Sends the draw message to the item and, unless its style hides or closes
// its children (0x40000100), to its children and their siblings; the
// siblings of `item` itself are not drawn. The dialogue's data block is set
// around the walk.
void DrawItemTree(int16_t n, int16_t item);
// Raises dialogue n (1 <= n < count) to the top: it is drawn last and every
// number, link, the focus, the caret owner and the pointer records follow.
// Its new number (count); other numbers are returned unchanged.
int16_t RaiseDialogue(int16_t n);
// Lets the user drag n's outline while the main button is held (Escape puts
// it back) and moves the dialogue there.
void MoveDialogue(int16_t n);
// Flushes display list 0 and presents the frame with the caret in it; clears
// gDialogueScreenDirty.
void PresentDialogues();
// Redraws the floating dialogues (flag 0x4) from the lowest up: those with
// flag 0x10 save the screen under them again first. With `present` 0 only
// flushes and returns 1; else presents and returns 0. 0 when none floats.
int32_t RefreshFloatingDialogues(int32_t present);
// Takes the non-blocking dialogues with flag 0x10 (and without 0x2) off the
// screen; they stay open.
void HideFloatingDialogues(int32_t present);

// Bytes a capture of the rectangle (corners in either order) needs on the
// current display; 0 when the display reports no full-screen capture size.
int32_t ScreenRectSize(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// A new capture of the rectangle, or null (no display, no memory).
void* SaveScreenRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Captures the rectangle into an existing capture buffer.
void GrabScreenRect(void* buffer, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Puts a capture back on the screen and frees it (null: nothing).
void RestoreScreenRect(void* capture);
// Puts a capture back and keeps it.
void PutScreenRect(void* capture);
