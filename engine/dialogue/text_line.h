// The one-line text editor the editable fields share: drawing the visible
// cells with the selection inverted, editing keys (characters through the
// field's filter, Backspace, Delete, cut, copy, paste, caret movement with or
// without extending the selection), keeping the caret visible by scrolling
// sideways, and the word classes of word-wise movement and double clicks.
// The text never holds more than `capacity` characters: an insertion or paste
// that would not fit changes nothing.
#pragma once

#include <cstdint>

// The editor record of one field (kept by the item type that owns it).
struct T_TEXTLINE {
    int16_t caret;        // character index
    int16_t anchor;       // selection start, -1 none
    int16_t selEnd;       // other end of the selection, -1 none
    int16_t x, y;         // text area, relative to the origin the caller passes
    int16_t capacity;     // most characters the text may hold
    int16_t columns;      // character cells shown
    uint8_t foreground;
    uint8_t background;
    int16_t font;
    int16_t rightAligned; // non-zero: a text that fits is scrolled so the caret stands at the right edge
    int16_t scroll;       // text index in the first cell (negative in a right-aligned field that fits)
    char* text;           // capacity + 1 bytes, zero-terminated
    uint8_t filter[256];  // typed code -> inserted character, 0 refused
};

// Modifier bits of the keys.
enum : uint16_t {
    TEXTMOD_SHIFT = 0x3,
    TEXTMOD_CTRL = 0x4,
    TEXTMOD_ALT = 0x8,
};
// Selection modes of SetTextLineCaret besides the modifier bits.
constexpr int32_t kKeepSelection = -1;
constexpr int32_t kExtendSelection = 3;
// The clipboard kind of dialogue text.
constexpr int32_t kDialogueClipboardKind = 5;

// Queues cells first..last of the line at origin + (x, y) with the selection
// in swapped colours; `mode` is the display's text mode byte.
void DrawTextLine(T_TEXTLINE* line, int16_t originX, int16_t originY, int16_t first, int16_t last, uint8_t mode);
// Applies one key: 1 when used; 0 for a refused character, a key with no
// meaning here or an edit that does not fit. *redraw gets a non-zero value
// when the caller should redraw the line (only then is it written).
int32_t EditTextLineKey(T_TEXTLINE* line, uint16_t character, uint16_t scanCode, uint16_t modifiers, int32_t* redraw);
// Moves the caret to `position` (clamped to the text), scrolls, places and
// shows the caret; 1 when the scroll or the selection changed.
int32_t SetTextLineCaret(T_TEXTLINE* line, int32_t position, int32_t selectionMode);
// Replaces text[start, end) by the insertion; 0 and nothing changed when the
// result would hold more than `capacity` characters.
int32_t ReplaceTextRange(char* text, int32_t capacity, int32_t start, int32_t end, const char* insertion);
// Bounds of the word around the position (letters, digits, '.', ':', '_'); its length.
int32_t WordBoundsAt(const char* text, int32_t position, int32_t* start, int32_t* end);
int32_t PrevWordStart(const char* text, int32_t position);
int32_t NextWordStart(const char* text, int32_t position);
// 0 a letter, digit or '_'; 255 a blank; 2 the terminating zero; 1 anything else.
int32_t CharClass(uint8_t c);
