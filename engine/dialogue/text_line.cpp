/*
 * Edits and draws one line of text held in a T_TEXTLINE record, which carries the buffer, caret,
 * selection and sideways scroll between calls. In EditTextLineKey, Classify turns a key into an
 * action, the action picks a range and an insertion, ReplaceTextRange rewrites the buffer, and
 * SetTextLineCaret places the caret and adjusts the scroll. No text is drawn on that path: the
 * redraw value tells the caller to run DrawTextLine, which reads the same record. The word
 * functions work on plain strings.
 */
#include "engine/dialogue/text_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"

namespace {

// Scan codes of the keyboard's set 1 (the cursor block's copies from 0x67 on).
enum : uint16_t {
    SCAN_COPY_C = 0x2E,
    SCAN_CUT_X = 0x2D,
    SCAN_PASTE_V = 0x2F,
    SCAN_HOME = 0x47,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_INSERT = 0x52,
    SCAN_DELETE = 0x53,
    SCAN_BLOCK_HOME = 0x67,
    SCAN_BLOCK_LEFT = 0x6B,
    SCAN_BLOCK_RIGHT = 0x6D,
    SCAN_BLOCK_END = 0x6F,
    SCAN_BLOCK_INSERT = 0x72,
    SCAN_BLOCK_DELETE = 0x73,
};
constexpr uint16_t kBackspace = 8;
constexpr char kCarriageReturn = 13;

enum class Key { Move, Backspace, Delete, Cut, Copy, Paste, Character };

// The order of the tests matters: the Ctrl shortcuts are matched by scan code before the general
// Ctrl and Alt test sends the rest to Move. Move therefore also collects keys without a use here,
// such as plain Insert, and EditTextLineKey sorts those out.
Key Classify(uint16_t ch, uint16_t scan, uint16_t mods) {
    const bool shift = (mods & TEXTMOD_SHIFT) != 0, ctrl = (mods & TEXTMOD_CTRL) != 0;
    if (ch == 0 && (scan == SCAN_DELETE || scan == SCAN_BLOCK_DELETE)) return shift ? Key::Cut : Key::Delete;
    if (ch == 0 && (scan == SCAN_INSERT || scan == SCAN_BLOCK_INSERT)) return shift ? Key::Paste : Key::Move;
    if (ctrl && scan == SCAN_COPY_C) return Key::Copy;
    if (ctrl && scan == SCAN_CUT_X) return Key::Cut;
    if (ctrl && scan == SCAN_PASTE_V) return Key::Paste;
    if (ctrl || (mods & TEXTMOD_ALT) || ch == 0) return Key::Move;
    if (ch == kBackspace) return Key::Backspace;
    return Key::Character;
}

int32_t Length(const T_TEXTLINE* line) { return int32_t(std::strlen(line->text)); }

int32_t CellWidth(int16_t font) {
    int16_t w = kDefaultCellWidth, h = kDefaultCellHeight;
    GetFontCellSize(font, &w, &h);
    return w;
}

// Wider than class 0 of CharClass: '.' and ':' belong too, so WordBoundsAt takes 10:45 as one
// word.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
           c == '_';
}

}  // namespace

void DrawTextLine(T_TEXTLINE* line, int16_t ox, int16_t oy, int16_t first, int16_t last, uint8_t mode) {
    if (!line || !line->text) return;
    if (char* cr = std::strchr(line->text, kCarriageReturn)) *cr = 0;
    if (line->capacity >= 0 && Length(line) > line->capacity) line->text[line->capacity] = 0;
    const int32_t n = Length(line);
    // A cut text keeps its caret and selection inside it.
    if (line->caret > n) line->caret = int16_t(n);
    if (line->anchor > n) line->anchor = int16_t(n);
    if (line->selEnd > n) line->selEnd = int16_t(n);
    if (first > last) std::swap(first, last);
    first = std::max<int16_t>(first, 0);
    // After the swap a negative last means that both ends were negative; the whole line is then
    // drawn.
    if (last < 0 || last > line->columns - 1) last = int16_t(line->columns - 1);
    if (first > last) return;
    int32_t selStart = -1, selStop = -1;
    if (line->anchor >= 0 && line->selEnd >= 0 && line->anchor != line->selEnd) {
        selStart = std::min(line->anchor, line->selEnd) - line->scroll;
        selStop = std::max(line->anchor, line->selEnd) - line->scroll;
    }
    std::string row(size_t(last - first + 1), ' ');
    for (int32_t c = first; c <= last; ++c) {
        // A right-aligned field that fits has a scroll of zero or less: with -6, cells 0 to 5 fall
        // before the text and stay blank, and text[0] lands in cell 6.
        const int32_t k = c + line->scroll;
        if (k >= 0 && k < n) row[size_t(c - first)] = line->text[k];
    }
    const int32_t cw = CellWidth(line->font);
    // Each pass queues one run of equal colours. Cells 0 to 9 with cells 3 to 5 selected give the
    // runs 0-2, 3-5 (inverted) and 6-9.
    for (int32_t c = first; c <= last;) {
        int32_t stop = last;
        bool inverted = false;
        if (selStart >= 0 && c < selStart) stop = std::min<int32_t>(last, selStart - 1);
        else if (selStart >= 0 && c < selStop) {
            stop = std::min<int32_t>(last, selStop - 1);
            inverted = true;
        }
        const uint8_t fg = inverted ? line->background : line->foreground;
        const uint8_t bg = inverted ? line->foreground : line->background;
        QueueText2D(int16_t(ox + line->x + c * cw), int16_t(oy + line->y), fg, bg, line->font, int16_t(stop - c + 1), 0,
                    mode, row.c_str() + (c - first));
        c = stop + 1;
    }
}

// A null insertion deletes the range. The insertion must not point into text, because the tail is
// moved before the insertion is copied.
int32_t ReplaceTextRange(char* text, int32_t capacity, int32_t start, int32_t end, const char* insertion) {
    if (!text) return 0;
    const int32_t len = int32_t(std::strlen(text));
    const int32_t k = insertion ? int32_t(std::strlen(insertion)) : 0;
    end = std::min(end, len);
    start = std::max(start, 0);
    if (start > end) std::swap(start, end);
    start = std::min(start, len);
    if (len + k + start - end > capacity) return 0;
    // The tail moves together with its zero. Replacing 1 to 3 of "hello" by "XYZ" moves "lo" from
    // 3 to 4 and gives "hXYZlo".
    std::memmove(text + start + k, text + end, size_t(len - end + 1));
    if (k) std::memcpy(text + start, insertion, size_t(k));
    return 1;
}

int32_t SetTextLineCaret(T_TEXTLINE* line, int32_t p, int32_t mode) {
    const int32_t n = Length(line);
    p = std::clamp(p, 0, n);
    const int32_t w = line->columns, s = line->scroll;
    int32_t scroll = s;
    // A text that fits needs no scroll, but a right-aligned one is shifted: 10 columns and caret 4
    // give -6. A longer text scrolls just enough to show the caret: from scroll 0, caret 12 in 10
    // columns gives 2.
    if (w >= n) scroll = line->rightAligned ? p - w : 0;
    else if (s + w < p) scroll = p - w;
    else if (p < s) scroll = p;
    line->scroll = int16_t(scroll);
    SetCaretShape(CARET_IMAGE, 0, line->foreground, line->background, line->font);
    SetCaretPosition(int16_t((p - scroll) * CellWidth(line->font) + line->x - 1), line->y);
    ShowCaret();
    int32_t changed = scroll != s;
    // kKeepSelection is -1 and has every bit set, so it must be ruled out before the Shift bits
    // are tested.
    if (mode != kKeepSelection && (mode & TEXTMOD_SHIFT)) {
        // A new selection starts at the old caret, so line->caret may be overwritten only after
        // this.
        if (line->anchor < 0) line->anchor = line->caret;
        line->selEnd = int16_t(p);
        changed = 1;
    } else if (mode != kKeepSelection) {
        if (line->anchor >= 0 || line->selEnd >= 0) changed = 1;
        line->anchor = line->selEnd = -1;
    }
    line->caret = int16_t(p);
    return changed;
}

// Each edit becomes one replacement of start to end. That range is the selection if there is one,
// so typing replaces it; otherwise it is empty at the caret until Backspace or Delete widens it by
// one character.
int32_t EditTextLineKey(T_TEXTLINE* line, uint16_t ch, uint16_t scan, uint16_t mods, int32_t* redraw) {
    if (!line || !line->text) return 0;
    const bool selection = line->anchor >= 0 && line->selEnd >= 0 && line->anchor != line->selEnd;
    int32_t start = selection ? std::min(line->anchor, line->selEnd) : line->caret;
    int32_t end = selection ? std::max(line->anchor, line->selEnd) : line->caret;
    const int32_t n = Length(line);
    char one[2] = {0, 0};
    const char* insertion = nullptr;
    char* pasted = nullptr;
    switch (Classify(ch, scan, mods)) {
        case Key::Move: {
            int32_t to;
            switch (scan) {
                case SCAN_LEFT: case SCAN_BLOCK_LEFT: to = line->caret - 1; break;
                case SCAN_RIGHT: case SCAN_BLOCK_RIGHT: to = line->caret + 1; break;
                case SCAN_HOME: case SCAN_BLOCK_HOME: to = 0; break;
                case SCAN_END: case SCAN_BLOCK_END: to = std::min<int32_t>(line->capacity, n); break;
                default:
                    // A key without a movement is handed back: its scan code goes out through
                    // redraw, with 0 returned.
                    if (scan && redraw) *redraw = scan;
                    return 0;
            }
            const int32_t changed = SetTextLineCaret(line, to, mods);
            if (changed && redraw) *redraw = changed;
            return 1;
        }
        case Key::Backspace:
            if (!selection && line->caret > 0) start = line->caret - 1, end = line->caret;
            break;
        case Key::Delete:
            if (!selection && line->caret < n) start = line->caret, end = line->caret + 1;
            break;
        case Key::Copy:
        case Key::Cut:
            if (!selection) return 1;
            // The text is removed only after the clipboard has accepted it, so a failed cut loses
            // nothing.
            if (!SetDialogueClipboard(line->text + start, end - start)) return 1;
            if (Classify(ch, scan, mods) == Key::Copy) return 1;
            break;
        case Key::Paste: {
            if (!gEditorClipboard || gEditorClipboardKind != kDialogueClipboardKind) return 1;
            const char* clip = static_cast<const char*>(gEditorClipboard);
            const int32_t clipLength = int32_t(std::strlen(clip));
            pasted = static_cast<char*>(AllocMemory(clipLength + 2));
            if (!pasted) return 1;
            // Filtered up to the first refused character, and cut to the room the field has.
            const int32_t room = std::max(0, line->capacity - (n - (end - start)));
            int32_t k = 0;
            for (; k < clipLength && k < room; ++k) {
                const uint8_t c = line->filter[uint8_t(clip[k])];
                if (!c) break;
                pasted[k] = char(c);
            }
            pasted[k] = 0;
            insertion = pasted;
            break;
        }
        case Key::Character: {
            const uint8_t c = ch < 256 ? line->filter[ch] : 0;
            if (!c) return 0;
            one[0] = char(c);
            insertion = one;
            break;
        }
    }
    const int32_t inserted = insertion ? int32_t(std::strlen(insertion)) : 0;
    const int32_t done = ReplaceTextRange(line->text, line->capacity, start, end, insertion);
    if (pasted) FreeMemory(pasted);
    if (!done) {
        if (insertion == one && redraw) *redraw = one[0];
        return 0;
    }
    // Must follow the replacement, because the caret is clamped to the new length. Mode 0 drops
    // the selection, whose offsets belong to the old text.
    SetTextLineCaret(line, start + inserted, 0);
    if (redraw) *redraw = 1;
    return 1;
}

int32_t CharClass(uint8_t c) {
    if (c == 0) return 2;
    if (c == ' ' || c == '\t') return 255;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return 0;
    return 1;
}

// Skips blanks leftwards, then one run of a single class. In "foo.bar  x" position 9 leads to 4,
// then 3, then 0, as the dot is a run of its own.
int32_t PrevWordStart(const char* text, int32_t p) {
    if (!text) return 0;
    while (p > 0 && CharClass(uint8_t(text[p - 1])) == 255) --p;
    if (p == 0) return 0;
    const int32_t cls = CharClass(uint8_t(text[p - 1]));
    while (p > 0 && CharClass(uint8_t(text[p - 1])) == cls) --p;
    return p;
}

// Skips the run at p and the blanks after it: in "foo.bar  x" position 4 leads to 9. p must not
// lie beyond the terminating zero.
int32_t NextWordStart(const char* text, int32_t p) {
    if (!text || text[p] == 0) return p;
    const int32_t cls = CharClass(uint8_t(text[p]));
    while (text[p] && CharClass(uint8_t(text[p])) == cls) ++p;
    while (text[p] && CharClass(uint8_t(text[p])) == 255) ++p;
    return p;
}

// Grows both ways, so a position just after a word still finds it: in "at 10:45" position 2 gives
// 0 to 2, and position 4 gives 3 to 8. Without a word there the length is 0.
int32_t WordBoundsAt(const char* text, int32_t p, int32_t* start, int32_t* end) {
    int32_t s = p, e = p;
    if (text) {
        while (s > 0 && IsWordChar(text[s - 1])) --s;
        while (text[e] && IsWordChar(text[e])) ++e;
    }
    if (start) *start = s;
    if (end) *end = e;
    return e - s;
}
