// The multi-line text page the Editable Text Page item edits: the page record,
// the breaking of the text into display lines, the table of the visible lines,
// offsets to (column, line) cells and back, caret movement with scrolling, the
// selection and the rectangle of cells a change makes dirty, the shared caret
// placed on the page, and a rectangle of cells queued as text with the
// selection in swapped colours.
//
// Display lines: a run of characters ended by a carriage return (which belongs
// to it) or cut after `lineWidth` characters (a carriage return right after
// the cut still belongs to the line). A text that ends with a carriage return
// has one more, empty, line after it; an empty text has one line.
//
// The page record lives in its item's private buffer; nothing here reaches
// past its line table (kPageLineSlots entries) or past the terminating zero
// of its text.
#pragma once

#include <cstdint>

// One visible line: the offset of its first character (-1 no line), the
// characters shown (without the carriage return) and its whole length.
struct T_PAGELINE {
    int32_t start;
    int16_t shown;
    int16_t length;
};
constexpr int32_t kPageLineSlots = 400;
// Widest display line (line lengths are 16-bit).
constexpr int32_t kMaxPageLineWidth = 32000;

struct T_TEXTPAGE {
    uint8_t hasHBar;          // non-zero: a horizontal scroll bar
    uint8_t hasVBar;          // non-zero: a vertical scroll bar
    int16_t x, y, right, bottom;  // text area within the item, pixels
    uint8_t overwrite;        // non-zero: overwrite mode (block caret over the character)
    uint8_t lineGap;          // extra pixels between lines; half of it above the first
    int16_t font;
    int16_t visibleLines;     // 1 .. kPageLineSlots
    int16_t visibleColumns;
    int16_t lineWidth;        // 1 .. kMaxPageLineWidth
    int16_t laidOut;          // valid entries of the line table
    int32_t textLength;       // end of the text as the last layout or edit left it
    int32_t totalLines;       // display lines of the whole text
    char* text;               // zero-terminated; lines separated by carriage returns
    int16_t firstColumn;
    int32_t topLine;
    int32_t caret;
    int32_t anchor;           // selection, -1 none
    int32_t selEnd;
    int16_t vThumb[2];        // start and end pixel of the vertical thumb
    int16_t hThumb[2];
    int16_t dragOffset;       // pointer offset inside a thumb being dragged
    int16_t dirty[4];         // first column, first line, last column, last line (visible cells)
    T_PAGELINE lines[kPageLineSlots];
};

// Colours and origin DrawTextPage and PlacePageCaret take: the item's corner
// (screen) and the two palette indices.
struct T_PAGECOLOURS {
    int16_t x, y;
    uint8_t foreground;
    uint8_t background;
};

// Selection modes of the caret moves besides the modifier bits (bit 0 or 1 set
// extends the selection; anything else clears it).
constexpr int32_t kPageKeepSelection = -1;
constexpr int32_t kPageExtendSelection = 3;
constexpr char kPageLineBreak = 13;

// Characters of the display line from `p`, its carriage return included; 0
// at the end of the text (or for a null text).
int32_t DisplayLineLength(const char* p, int32_t lineWidth);
// Start and end (either may be null) of the text line between carriage
// returns around the offset; its length.
int32_t LineBoundsAt(const char* text, int32_t offset, int32_t* start, int32_t* end);
// Rebuilds the line table from the top line by walking the whole text; sets
// laid-out lines and the text length; the total line count.
int32_t LayoutPageFromTop(T_TEXTPAGE* page);
// Rebuilds the line table from the offset in its first entry (clamped into
// the text), without counting the whole text.
void LayoutPageFromFirstLine(T_TEXTPAGE* page);
// 0 with the column (from the line start) and the visible line of an offset
// on a visible line; -1 before the first visible line or with an empty table;
// 1 after the last visible line's shown text.
int32_t LocatePageOffset(const T_TEXTPAGE* page, int32_t offset, int32_t* column, int32_t* line);
// The display line index of the offset in the whole text (a wrapped line's cut
// belongs to the line after it), with the line's start offset (may be null).
int32_t PageLineOfOffset(const T_TEXTPAGE* page, int32_t offset, int32_t* lineStart);
// Caret to an offset (clamped to the text), scrolling to it; 1 when the page
// must be redrawn (the dirty rectangle says which cells).
int32_t MovePageCaretToOffset(T_TEXTPAGE* page, int32_t offset, int32_t mode);
// Caret to (column, line) of the whole text, clamped to the text; as above.
int32_t MovePageCaretToCell(T_TEXTPAGE* page, int32_t column, int32_t line, int32_t mode);
// Stores the new selection and sets the dirty rectangle; 1 when visible cells changed.
int32_t UpdatePageSelection(T_TEXTPAGE* page, int32_t anchor, int32_t end);
// Sets the dirty rectangle to the whole page.
void MarkPageDirty(T_TEXTPAGE* page);
// Shows the caret at the caret offset (the caller owns the caret), or hides
// it when that offset is not visible.
void PlacePageCaret(T_TEXTPAGE* page, const T_PAGECOLOURS* colours);
// Queues the cells of the rectangle (visible lines and columns) as text items
// in the display mode given.
void DrawTextPage(const T_TEXTPAGE* page, const T_PAGECOLOURS* colours, int32_t firstLine, int32_t firstColumn,
                  int32_t lastLine, int32_t lastColumn, uint8_t mode);
// Scrolls the page up (n < 0) or down by display lines, never past the text's
// start nor so far that fewer than a page of lines stays below the top; the
// lines scrolled.
int32_t ScrollPageLines(T_TEXTPAGE* page, int32_t n);
// The top line and first column limited to what the text and the line width
// allow; 1 when either changed (then relaid out).
int32_t LimitPageScroll(T_TEXTPAGE* page);
