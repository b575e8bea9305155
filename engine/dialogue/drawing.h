// The drawing primitives every item type paints itself with: a box record with
// a rectangle, two colours and the item's style word; bevelled frames chosen
// by the style; background fill and the placeholder; images placed by
// alignment or scaled to fit; label text aligned in the box with keyboard
// mnemonics; the edit field inside a label; one line of field text that
// scrolls sideways. Everything is queued on display list 0 of the current
// display device (rectangles, text, lines and image records); nothing is
// drawn at once.
//
// Colour codes (DIALCOLOUR): below 256 a palette index; from 256 entry
// (code & 0xFF) of the dialogue colour scheme, the byte table at
// SETTINGS_SCHEME of the bound settings record. Palette index 0 draws nothing.
//
// Images: a negative number -k is interface image k, a positive number a
// world image; 0 and numbers past the loaded images draw nothing.
#pragma once

#include <cstdint>

#include "engine/dialogue/items.h"

// The box handed to every primitive. Coordinates are screen pixels, both
// edges inclusive. The colours are palette indices already resolved by the
// caller (0 = transparent background). Primitives that draw a frame shrink the
// box in place to the content area.
struct T_ITEMBOX {
    int16_t x0, y0, x1, y1;
    int16_t foreground;
    int16_t background;
    uint32_t style;  // the item's style word (slot 5)
};

// Colour-scheme entries (code 0x100 + entry) the primitives use.
enum : int16_t {
    DIALCOLOUR_DISABLED_OUTLINE = 0x100,
    DIALCOLOUR_RAISED_TOP = 0x101,
    DIALCOLOUR_RAISED_BOTTOM = 0x102,
    DIALCOLOUR_INDENTED_TOP = 0x103,
    DIALCOLOUR_INDENTED_BOTTOM = 0x104,
    DIALCOLOUR_BUTTON_RAISED_INNER_TOP = 0x105,
    DIALCOLOUR_BUTTON_RAISED_INNER_BOTTOM = 0x106,
    DIALCOLOUR_BUTTON_RAISED_OUTER = 0x107,  // also the outline of slider and scroll tracks
    DIALCOLOUR_BUTTON_INDENTED_INNER_TOP = 0x108,
    DIALCOLOUR_BUTTON_INDENTED_INNER_BOTTOM = 0x109,
    DIALCOLOUR_BUTTON_INDENTED_OUTER = 0x10A,
    DIALCOLOUR_EDIT_TOP_OUTER = 0x10B,
    DIALCOLOUR_EDIT_BOTTOM_OUTER = 0x10C,
    DIALCOLOUR_EDIT_TOP_INNER = 0x10D,
    DIALCOLOUR_EDIT_BOTTOM_INNER = 0x10E,
    DIALCOLOUR_SUNKEN_OUTER = 0x113,
    DIALCOLOUR_SUNKEN_INNER_TOP = 0x114,  // also the sunken frame's outer bottom-right
    DIALCOLOUR_SUNKEN_INNER_BOTTOM = 0x115,
    DIALCOLOUR_ITEM_BACKGROUND = 0x117,
    DIALCOLOUR_ITEM_FOREGROUND = 0x118,
    DIALCOLOUR_TITLE_BACKGROUND = 0x119,
    DIALCOLOUR_TITLE_FOREGROUND = 0x11A,
    DIALCOLOUR_EDIT_BACKGROUND = 0x11B,
    DIALCOLOUR_EDIT_FOREGROUND = 0x11C,
    DIALCOLOUR_BUTTON_BACKGROUND = 0x11D,
    DIALCOLOUR_BUTTON_FOREGROUND = 0x11E,
    DIALCOLOUR_DISABLED_FOREGROUND = 0x11F,
    DIALCOLOUR_GROUP_BACKGROUND = 0x120,
    DIALCOLOUR_GROUP_OUTLINE = 0x121,
    DIALCOLOUR_PANE_BACKGROUND = 0x122,
    DIALCOLOUR_SLIDER_HANDLE = 0x123,
    DIALCOLOUR_SLIDER_BACKGROUND = 0x124,
    DIALCOLOUR_SLIDER_FOREGROUND = 0x125,
    DIALCOLOUR_CURSOR = 0x126,
    DIALCOLOUR_PLACEHOLDER_FILL = 0x127,
    DIALCOLOUR_PLACEHOLDER_CROSS = 0x128,
};
// Palette indices used as they stand.
constexpr uint8_t kOutlineColour = 1;        // the default item's outline
constexpr uint8_t kDisabledTextColour = 8;
// Text buffers: a label line, and the run of one drawn line.
constexpr int32_t kLabelLineChars = 255;
constexpr int32_t kTextRunChars = 1024;
// Scaled images larger than this draw nothing.
constexpr int32_t kMaxScaledImageWidth = 640;
constexpr int32_t kMaxScaledImageHeight = 480;
// The font cell a display that reports none gets.
constexpr int16_t kDefaultCellWidth = 6;
constexpr int16_t kDefaultCellHeight = 8;

// Palette index of a colour code (codes below 256 unchanged; a scheme entry
// past the settings record gives 0).
uint8_t ResolveDialColour(int32_t code);
// Queues a one-pixel line in the resolved colour (nothing for colour 0).
void DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t colour);
// Queues both diagonals of the box in the resolved colour.
void DrawCross(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t colour);

// The box of the item a message is for: its rectangle, its colours A and B
// (slots 6 and 7) resolved, and its style word (slot 5).
T_ITEMBOX ItemBoxOf(const T_DIALMSG* msg);
// Outline (style 0x8), background and the frame the style chooses; shrinks
// the box to the content. 1 when a frame was drawn (the sunken frame
// included), 0 for a frameless box, which is only filled.
int32_t DrawItemFrame(T_ITEMBOX* box);
// Shrink / grow the box by its style's frame width (normal 2, button,
// editable and sunken 3, none 0); 1 when the width is not 0.
int32_t InsetItemBox(T_ITEMBOX* box);
int32_t OutsetItemBox(T_ITEMBOX* box);
// Grows the box by one pixel on each side (the content of a frame that a
// list or scroll box draws its own outline over).
void GrowItemBox(T_ITEMBOX* box);
// One-pixel lines in the resolved colour along the box's four edges.
void OutlineItemBox(const T_ITEMBOX* box, int32_t colour);
// Background fill, or the placeholder (fill and cross) for a transparent box
// with style 0x2000.
void FillItemBackground(const T_ITEMBOX* box);

// The slot's value in the box: a text (drawn with the item's font, slot 10)
// or an integer taken as an image number; other types and a null text draw
// nothing.
void DrawItemLabel(T_ITEMBOX* box, const uint8_t* item, int32_t slot);
// The image placed by the box's alignment, or scaled to fit when all four
// alignment bits (0xF00000) are set.
void DrawImageInBox(T_ITEMBOX* box, int16_t image);
// The image drawn pixel by pixel into the rectangle, aspect kept, centred.
// Nothing for an unknown number, no pixels, or a side of 0 or above 640 x 480.
void BlitImageScaled(int16_t image, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The image's display record on the current display and its size; null for
// an invalid number.
uint8_t* GetImageDisplayRecord(int16_t image, int16_t* width, int16_t* height);
// Top-left corner of a width x height block aligned in the box by its style.
void PlaceInBox(const T_ITEMBOX* box, int16_t width, int16_t height, int16_t* x, int16_t* y);

// Cell size of a font on the current display (6 x 8 when it reports none).
void GetFontCellSize(int16_t font, int16_t* width, int16_t* height);
// Multi-line label text aligned in the box; lines are cut to the box's columns.
void DrawTextInBox(T_ITEMBOX* box, const char* text, int16_t font);
// One line with its mnemonic markers removed ("&&" one ampersand, "&" marks
// the next character) into the run buffer, at most `maxChars` (up to 1024);
// with `draw` queued at (x, y) and the marked character underlined on the row
// under its cell. The number of characters kept.
int32_t DrawTextRun(int16_t x, int16_t y, int16_t font, uint8_t colour, int32_t maxChars, const char* text,
                    int32_t draw);
// The run buffer as the last DrawTextRun left it.
const char* TextRunBuffer();
// 0 for a null or empty text, else 1 + the number of carriage returns.
int32_t CountTextLines(const char* text);
// Copies the text up to the next carriage return into `line` (cut to 255
// characters and terminated); the characters consumed including the carriage
// return, 0 at the end of the text.
int32_t CopyTextLine(const char* text, char* line);
// Characters that show: "&" before another character counts 0, "&&" 1.
int32_t DisplayTextLength(const char* text);
// The edit field of a label: the box becomes the rectangle over the label's
// first run of "_"; with `draw` the label and the field's frame are drawn too.
// 0 (box unchanged) when the label has no "_".
int32_t PlaceEditField(T_ITEMBOX* box, const char* label, int16_t font, int32_t draw);
// One line of field text (up to its first carriage return), opaque, scrolled
// so that its end shows when it does not fit; a left-aligned box that is too
// narrow becomes right-aligned.
void DrawFieldText(T_ITEMBOX* box, const char* text, int16_t font);
// Interface image of the text pointer / caret for the font's cell height.
int16_t TextPointerImageForFont(int16_t font);
int16_t CaretImageForFont(int16_t font);

// For an item with ITEMFLAG_ACTIVE: adds region {the message's rectangle,
// code 1, pointer image, accepted kinds} to its dialogue (the item must be
// the one being dispatched); an item that has its region already gets it
// updated in place.
void AddItemRegion(const T_DIALMSG* msg, int16_t pointerImage, uint16_t kinds);
// The dispatched item's run-time value (the offset its Buffer and BufPtr
// slots add); 0 outside dispatch.
uint32_t GetCurrentItemRuntimeValue();
// Gives every item below the dispatched item the run-time value; returns it.
uint32_t SetSubtreeRuntimeValue(uint32_t value);
