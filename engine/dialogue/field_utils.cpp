/*
 * Supports the one-line editable dialogue items: it redraws the item being dispatched, converts
 * values to text and back, builds character filters, holds the editor clipboard and handles focus
 * and input. A name field enters through NameFieldFocus, which puts the text from GetNumberedName
 * into the T_TEXTLINE of the item buffer. EditFieldInput then edits that line, and on leaving
 * NameToNumber turns the text back into a number. FIELDSTATE_UNTOUCHED links these steps, because
 * untouched text is dropped without being parsed. Redraws and input checks work on
 * gDispatchDialogue and gDispatchItemNumber, so they belong inside the handling of an item
 * message.
 */
#include "engine/dialogue/field_utils.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/text_line.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/core/bytes.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

// The block is owned here: SetDialogueClipboard frees it before each replacement. The size counts
// the allocated bytes, not the length of the text.
void* gEditorClipboard;
int32_t gEditorClipboardKind;
int32_t gEditorClipboardSize;

namespace {

// A format word holds the kind in bits 8 to 11 and the number of decimals in bits 20 to 23. For
// example, 0x200100 is kind 1 with 2 decimals, so 1.5 shows as "1.50".
enum : uint32_t {
    FORMAT_KIND_SHIFT = 8,
    FORMAT_KIND_MASK = 0xF,
    FORMAT_PRECISION_SHIFT = 20,
    FORMAT_PRECISION_MASK = 0xF,
};
enum : uint32_t { FORMAT_INT = 0, FORMAT_FIXED = 1, FORMAT_EXP = 2, FORMAT_HEX = 3, FORMAT_ANGLE = 4 };
constexpr double kDegreesPerAngleUnit = 360.0 / 65536.0;
// Shared result of FormatDialNumber; the next call overwrites it, so a caller that keeps the text
// must copy it.
char sNumberText[64];

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One element of a filter text at *p: a character, quoted character or
// escape; false at the end of the text or at a section end.
bool ReadElement(const char*& p, uint8_t* out) {
    if (!*p || *p == ';') return false;
    // Quotes let a filter contain characters that otherwise have a meaning, such as '-' or ';'.
    if (*p == '\'' && p[1] && p[2] == '\'') {
        *out = uint8_t(p[1]);
        p += 3;
        return true;
    }
    if (*p == '\\' && p[1]) {
        const char e = p[1];
        p += 2;
        switch (e) {
            case '0': *out = 0; return true;
            case 'a': *out = 7; return true;
            case 'b': *out = 8; return true;
            case 'n': *out = 10; return true;
            case 'r': *out = 13; return true;
            case 't': *out = 9; return true;
            case 'x': {
                // At most two hexadecimal digits are taken, so the value fits a byte; "\x41B"
                // gives 0x41 and leaves the B as the next element.
                int32_t v = 0, digits = 0;
                while (digits < 2 && HexDigit(*p) >= 0) v = v * 16 + HexDigit(*p++), ++digits;
                *out = uint8_t(v);
                return true;
            }
            default: *out = uint8_t(e); return true;  // \\ and any other escaped character
        }
    }
    *out = uint8_t(*p++);
    return true;
}

// An element or a range "c-d" (in rising order); false at a section end.
bool ReadRange(const char*& p, uint8_t* lo, uint8_t* hi) {
    if (!ReadElement(p, lo)) return false;
    *hi = *lo;
    // A "-" that ends the text or the section is not a range sign; it stays unread and becomes an
    // ordinary element on the next call.
    if (*p == '-' && p[1] && p[1] != ';') {
        ++p;
        if (!ReadElement(p, hi)) *hi = *lo;
    }
    return true;
}

// Maps each character to itself, except the terminator, tab, line feed and carriage return, which
// get 0.
void DefaultFilter(uint8_t* map) {
    for (int32_t c = 0; c < 256; ++c) map[c] = uint8_t(c);
    map[0] = map[9] = map[10] = map[13] = 0;
}

}  // namespace

void RequestDialogueRedraw() {
    // Dialogue numbers start at 1, and the item must be present in the dialogue's index before its
    // record is read below.
    const int16_t n = gDispatchDialogue;
    if (n < 1 || n > gOpenDialogueCount || !gOpenDialogues[n].items || gDispatchItemNumber < 0 ||
        gDispatchItemNumber >= gOpenDialogues[n].indexSize || !gOpenDialogues[n].items[gDispatchItemNumber].item)
        DialogueInternalError("Redraw request from invalid dialogue/item");
    // An item can name another item to be drawn in its place; an index outside the dialogue falls
    // back to the item itself.
    const int16_t redraw = LoadI16(gOpenDialogues[n].items[gDispatchItemNumber].item, ITEMREC_REDRAW);
    // The stack list must exist before anything is taken down, because its entry count is what
    // PutBackStack needs after the drawing.
    const int32_t entries = BuildStackList(n);
    TakeDownAbove(0, 0);
    DrawItemTree(n, redraw >= 0 && redraw < gOpenDialogues[n].indexSize ? redraw : gDispatchItemNumber);
    PutBackStack(0, entries);
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    gDialogueScreenDirty = 1;
}

// Reads an unsigned decimal or 0x number after leading spaces and stops at the first other
// character: "12ab" gives 12 and "0x1F" gives 31. Text without a leading digit, including one with
// a sign, gives 0. Large values wrap at 32 bits, so "0xFFFFFFFF" gives -1.
int32_t ParseNumberText(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) {
        uint32_t v = 0;
        for (const char* p = text + 2; HexDigit(*p) >= 0; ++p) v = v * 16 + uint32_t(HexDigit(*p));
        return int32_t(v);
    }
    if (*text < '0' || *text > '9') return 0;
    uint32_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
    return int32_t(v);
}

int32_t CharIndex(char c, const char* text) {
    if (!text) return -1;
    const char* at = std::strchr(text, c);
    // strchr also finds the terminator, so a zero character is ruled out separately.
    return at && c ? int32_t(at - text) : -1;
}

const char* FormatDialNumber(uint32_t format, const uint8_t* item, int32_t slot) {
    const int32_t precision = int32_t((format >> FORMAT_PRECISION_SHIFT) & FORMAT_PRECISION_MASK);
    switch ((format >> FORMAT_KIND_SHIFT) & FORMAT_KIND_MASK) {
        case FORMAT_FIXED:
            std::snprintf(sNumberText, sizeof sNumberText, "%.*f", precision, GetDialFloat(item, slot));
            break;
        case FORMAT_EXP:
            std::snprintf(sNumberText, sizeof sNumberText, "%.*e", precision, GetDialFloat(item, slot));
            break;
        case FORMAT_HEX:
            // The cast to 32 bits comes first because long may be wider; otherwise -1 could print
            // more than the eight digits FFFFFFFF.
            std::snprintf(sNumberText, sizeof sNumberText, "%lX", static_cast<unsigned long>(uint32_t(GetDialValue(item, slot))));
            break;
        case FORMAT_ANGLE:
            // A full turn is 65536 units, so a stored 16384 shows as 90 degrees.
            std::snprintf(sNumberText, sizeof sNumberText, "%.*f", precision,
                          GetDialValue(item, slot) * kDegreesPerAngleUnit);
            break;
        default:
            std::snprintf(sNumberText, sizeof sNumberText, "%ld", static_cast<long>(GetDialValue(item, slot)));
    }
    return sNumberText;
}

// Fills a 256-byte map from sections separated by ";". An "A" section lists characters that map to
// themselves, and an "M" section lists pairs of source and target ranges. Characters in neither
// keep 0.
void BuildCharFilter(const char* text, uint8_t* map) {
    if (!map) return;
    // An empty filter maps every character to itself, including tab and the line ends that
    // DefaultFilter drops.
    if (!text || !*text) {
        for (int32_t c = 0; c < 256; ++c) map[c] = uint8_t(c);
        return;
    }
    std::memset(map, 0, 256);
    const char* p = text;
    while (*p) {
        const char section = *p++;
        if (section == 'A') {
            uint8_t lo, hi;
            while (ReadRange(p, &lo, &hi))
                for (int32_t c = lo < hi ? lo : hi; c <= (lo < hi ? hi : lo); ++c) map[c] = uint8_t(c);
        } else if (section == 'M') {
            uint8_t s1, s2, t1, t2;
            while (ReadRange(p, &s1, &s2) && ReadRange(p, &t1, &t2)) {
                if (s1 > s2) std::swap(s1, s2);
                if (t1 > t2) std::swap(t1, t2);
                for (int32_t c = s1; c <= s2; ++c) {
                    // Spreads the source range evenly over the target range. With "Ma-fA-F", 'c'
                    // is 65 + 5 * 2 / 5 = 67, which is 'C'. A single source character takes the
                    // first target, which also avoids dividing by zero.
                    const int32_t target = s1 == s2 ? t1 : t1 + (t2 - t1) * (c - s1) / (s2 - s1);
                    // A target counts only if it is already in the map, so the "A" section has to
                    // come before the "M" section that relies on it.
                    if (map[target]) map[c] = uint8_t(target);
                }
            }
        } else {
            // An unknown section letter discards what was built so far and leaves the default
            // filter.
            DefaultFilter(map);
            return;
        }
        if (*p == ';') ++p;
    }
}

void DefaultCharFilter(uint8_t* map) {
    if (map) DefaultFilter(map);
}

// Replaces the clipboard with a copy of the text and returns 1. On null text, a negative length or
// lack of memory it returns 0 and the clipboard stays empty. The text must not lie in the current
// clipboard block, which is freed before the copy.
int32_t SetDialogueClipboard(const char* text, int32_t length) {
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    gEditorClipboard = nullptr;
    gEditorClipboardSize = 0;
    gEditorClipboardKind = 0;
    if (!text || length < 0) return 0;
    auto* block = static_cast<char*>(AllocMemory(length + 16));
    if (!block) return 0;
    std::memcpy(block, text, size_t(length));
    block[length] = 0;
    gEditorClipboard = block;
    gEditorClipboardKind = 5;
    gEditorClipboardSize = length + 16;
    return 1;
}

// ---- names of objects and shapes ----------------------------------------------------------------

namespace {

// Larger than the 32 characters a name may have because NameInput in field_items.cpp writes up to
// 256 bytes into this block before cutting the text to the capacity.
constexpr int32_t kNameFieldBuffer = 256;
constexpr int16_t kNameFieldCapacity = 32;
constexpr uint8_t kTextQueueMode = 2;  // text items on display list 0
char sNumberedName[T_SHAPENAME::kNameSize + 1];

// The name field of a name record, at most 32 characters.
std::string RecordName(const uint8_t* record) {
    const uint16_t length = LoadU16(record, T_SHAPENAME::kLength);
    std::string name;
    // Three limits apply: the field size, the record's own length, and a zero byte that ends a
    // shorter name.
    for (int32_t k = 0; k < T_SHAPENAME::kNameSize && T_SHAPENAME::kName + k < length && record[T_SHAPENAME::kName + k];
         ++k)
        name.push_back(char(record[T_SHAPENAME::kName + k]));
    return name;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// Returns the record's name, or the number in decimal when there is no usable record or it still
// has its default name. The text lives in a static buffer that the next call overwrites.
const char* GetNumberedName(int32_t number, int32_t kind) {
    const uint8_t* record = nullptr;
    if (kind == NAMEKIND_OBJECT) record = FindObjectRecord(uint32_t(number), NAME_KIND_OBJECT);
    else if (kind == NAMEKIND_SHAPE) record = FindShapeRecord(uint32_t(number), NAME_KIND_SHAPE);
    if (record && LoadU16(record, T_SHAPENAME::kLength) > T_SHAPENAME::kName &&
        LoadI16(record, T_SHAPENAME::kSlot) >= 0) {
        const std::string name = RecordName(record);
        const bool unnamed = kind == NAMEKIND_OBJECT ? name == Msg(MSG_DEFAULT_OBJECT_NAME) : name == gEmptySlotName;
        if (!unnamed) {
            std::snprintf(sNumberedName, sizeof sNumberedName, "%s", name.c_str());
            return sNumberedName;
        }
    }
    std::snprintf(sNumberedName, sizeof sNumberedName, "%d", int(number));
    return sNumberedName;
}

// Finds the record whose name starts with the text, ignoring ASCII case, and prefers the one with
// the fewest characters left over: "bo" picks "Box" (1 left) over "Bottle" (4 left). Names are
// tried before numbers, so "12" matches a name starting with 12 first. Empty text or an unknown
// kind gives -1.
int32_t NameToNumber(const char* text, int32_t kind) {
    if (!text || !*text) return -1;
    uint8_t* table = nullptr;
    const uint8_t* end = nullptr;
    uint16_t recordKind = 0;
    if (kind == NAMEKIND_OBJECT && gWorldRecordList && gWorldBlock) {
        table = gWorldRecordList, end = gWorldBlock + gWorldBlockUsed, recordKind = NAME_KIND_OBJECT;
    } else if (kind == NAMEKIND_SHAPE && gShapeNameTable && gShapeBlock) {
        table = gShapeNameTable, end = gShapeBlock + gShapeBlockUsed, recordKind = NAME_KIND_SHAPE;
    } else if (kind != NAMEKIND_OBJECT && kind != NAMEKIND_SHAPE) {
        return -1;
    }
    const size_t wanted = std::min<size_t>(std::strlen(text), T_SHAPENAME::kNameSize);
    int32_t best = -1;
    size_t bestLeft = SIZE_MAX;
    bool whole = false;
    if (table && table < end) {
        NameTableForEach(table, end, recordKind, [&](uint8_t* record) {
            // The callback returns nothing to the walk, so after an exact match this flag makes it
            // skip the remaining records.
            if (whole || LoadU16(record, T_SHAPENAME::kLength) < T_SHAPENAME::kName ||
                LoadI16(record, T_SHAPENAME::kSlot) < 0)
                return;
            const std::string name = RecordName(record);
            if (name.size() < wanted) return;
            for (size_t k = 0; k < wanted; ++k)
                if (Lower(name[k]) != Lower(text[k])) return;
            const size_t left = name.size() - wanted;
            // The strict comparison keeps the first of several equally close names.
            if (left < bestLeft) {
                bestLeft = left;
                best = LoadI16(record, T_SHAPENAME::kSlot);
                whole = left == 0;
            }
        });
    }
    return best >= 0 ? best : ParseNumberText(text);
}

// ---- editable fields ----------------------------------------------------------------------------

namespace {

T_TEXTLINE* FieldLine() { return static_cast<T_TEXTLINE*>(GetItemBuffer()); }

int32_t LineLength(const T_TEXTLINE* line) { return line->text ? int32_t(std::strlen(line->text)) : 0; }

// Without a timing device the clock stands at 0, so no time appears to pass between auto-scroll
// steps.
int32_t ClockNow() { return gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0; }
// When the drag's auto-scroll moved the caret last.
int32_t sAutoScrollClock;

void EndSelectionDrag() {
    // The capture is released only if this item was dragging, so one held for another reason is
    // left alone.
    if (TestItemStateBits(FIELDSTATE_DRAGGING)) gItemCapture = 0;
    ClearItemStateBits(FIELDSTATE_DRAGGING);
}

// Draws the field's line now and has its redraw item drawn again.
void RedrawField(const T_DIALMSG* m, T_TEXTLINE* line) {
    DrawTextLine(line, m->x0, m->y0, 0, int16_t(line->columns - 1), kTextQueueMode);
    HidePointer();
    // The caret and pointer are off while the display item is appended, and the caret comes back
    // only if it was showing before.
    const int32_t caretShown = HideCaret();
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    if (caretShown) ShowCaret();
    ShowPointer();
    RequestDialogueRedraw();
}

}  // namespace

// Returns 0 when the focus change may go ahead and 1 when it is refused. A field without a line
// buffer cannot be entered but can be left.
int32_t NameFieldFocus(T_DIALMSG* m, int32_t slot, int32_t kind) {
    T_TEXTLINE* line = FieldLine();
    if (!line) return m->phase == FOCUS_ENTERING ? 1 : 0;
    if (m->phase == FOCUS_ENTERING) {
        auto* text = static_cast<char*>(AllocMemory(kNameFieldBuffer));
        if (!text) return 1;
        std::memset(text, 0, kNameFieldBuffer);
        std::snprintf(text, size_t(kNameFieldCapacity) + 1, "%s", GetNumberedName(GetDialValue(m->item, slot), kind));
        // The old text is freed only after the new one is complete, so running out of memory
        // leaves the line as it was.
        if (line->text) FreeMemory(line->text);
        line->text = text;
        line->capacity = kNameFieldCapacity;
        const int32_t length = LineLength(line);
        line->anchor = 0;
        line->selEnd = int16_t(length);
        line->rightAligned = (uint32_t(GetDialValue(m->item, SLOT_STYLE)) & ITEMFLAG_ALIGN_LEFT) ? 0 : 1;
        // Scrolls so that the end of the name shows: 20 characters in 12 columns start at
        // character 8.
        line->scroll = int16_t(length > line->columns ? length - line->columns : 0);
        DefaultFilter(line->filter);
        SetItemStateBits(FIELDSTATE_UNTOUCHED);
        TakeTextCursor();
        SetTextLineCaret(line, length, kKeepSelection);
        SetDialogueFlags(DIALFLAG_EDITING);
        RequestDialogueRedraw();
        return 0;
    }
    if (m->phase != FOCUS_LEAVING) return 0;
    // An untouched name is not looked up again, so the stored number survives even when several
    // records share that name.
    if (line->text && !TestItemStateBits(FIELDSTATE_UNTOUCHED)) {
        const int32_t number = NameToNumber(line->text, kind);
        // Returning before anything is freed keeps the edit text, caret and editing state, so the
        // user can go on typing.
        if (number == -1) return 1;
        SetDialValue(m->item, slot, number);
    }
    if (line->text) FreeMemory(line->text);
    line->text = nullptr;
    ReleaseTextCursor();
    ClearDialogueFlags(DIALFLAG_EDITING);
    EndSelectionDrag();
    RequestDialogueRedraw();
    return 0;
}

// Handles mouse and key events for the line of the focused item. Mouse positions become character
// positions for the caret and selection, while keys go to EditTextLineKey.
int32_t EditFieldInput(T_DIALMSG* m) {
    T_TEXTLINE* line = FieldLine();
    T_DIALINPUT* e = m->event;
    if (!line || !line->text || !e) {
        // With nothing being edited, the key is handed back instead of being swallowed.
        if (e && e->kind == DIALINPUT_KEY) ReturnKeyToSystem();
        return 0;
    }
    if (gActiveDialogue != gDispatchDialogue || gActiveItem != gDispatchItemNumber)
        DialogueInternalError("SYSTEM ERROR: Editable item does not own focus");
    if (gCaretDialogue != gDispatchDialogue || gCaretItem != gDispatchItemNumber)
        DialogueInternalError("SYSTEM ERROR: Editable item does not own cursor");
    int16_t cellWidth = kDefaultCellWidth, cellHeight = kDefaultCellHeight;
    GetFontCellSize(line->font, &cellWidth, &cellHeight);
    if (cellWidth <= 0) cellWidth = kDefaultCellWidth;
    const T_DIALREGION* region = FindItemRegion(0);
    const int32_t left = region ? region->x0 : m->x0;
    // Adding half a cell picks the nearest gap between characters: with 8-pixel cells, 13 pixels
    // from the left gives (13 + 4) / 8 = 2. Division truncates towards zero, so the column turns
    // negative only from 12 pixels left of the field.
    int32_t column = (e->x - left + cellWidth / 2) / cellWidth;
    const bool mainHeld = (e->buttons & 1) != 0;
    int32_t redraw = 0;
    // While the main button is held outside the field, the caret moves one character per repeat
    // time and extends the selection. Events without movement count too, so scrolling continues
    // while the pointer rests.
    if ((e->kind == DIALINPUT_MOVE || e->kind == DIALINPUT_NONE) && mainHeld &&
        (column < 0 || column > line->columns)) {
        const int32_t now = ClockNow();
        if (now - sAutoScrollClock >= gScrollRepeatTime) {
            sAutoScrollClock = now;
            redraw = SetTextLineCaret(line, line->caret + (column < 0 ? -1 : 1), kExtendSelection);
        }
        // Keeps the switch below from treating the event as a move and setting the caret to the
        // clamped column.
        e->kind = 0;
    }
    // The inner maximum keeps the bounds in order, as std::clamp requires. The column just past
    // the last cell is allowed, for a caret after the last character.
    column = std::clamp<int32_t>(column, 0, std::max<int32_t>(line->columns, 0));
    const int32_t position = column + line->scroll;
    // In mouse events the character field holds the buttons that changed; for keys it is the
    // character itself, and this flag is not used.
    const bool mainChanged = (e->character & 1) != 0;
    switch (e->kind) {
        case DIALINPUT_PRESS:
            if (!mainChanged) break;
            // Even a plain click counts as touching the field, so its text is parsed and stored
            // when the focus leaves.
            ClearItemStateBits(FIELDSTATE_UNTOUCHED);
            redraw |= SetTextLineCaret(line, position, e->modifiers);
            break;
        case DIALINPUT_DOUBLE_CLICK:
            if (!mainChanged) break;
            if (e->modifiers & TEXTMOD_CTRL) {
                line->anchor = 0;
                line->selEnd = int16_t(LineLength(line));
            } else {
                int32_t start = 0, stop = 0;
                WordBoundsAt(line->text, std::clamp(position, 0, LineLength(line)), &start, &stop);
                line->anchor = int16_t(start);
                line->selEnd = int16_t(stop);
            }
            SetTextLineCaret(line, line->selEnd, kKeepSelection);
            // Forced, because the selection has changed even if the caret stayed where it was.
            redraw = 1;
            break;
        case DIALINPUT_MOVE:
            if (!mainHeld) break;
            if (!TestItemStateBits(FIELDSTATE_DRAGGING)) {
                SetItemStateBits(FIELDSTATE_DRAGGING);
                gItemCapture = 1;
                // Starting the clock with the drag makes the first auto-scroll step wait a full
                // repeat time.
                sAutoScrollClock = ClockNow();
            }
            redraw |= SetTextLineCaret(line, position, kExtendSelection);
            break;
        case DIALINPUT_RELEASE:
        case DIALINPUT_CLICK:
            if (mainChanged) EndSelectionDrag();
            break;
        case DIALINPUT_KEY:
            if (e->character == kDialKeyUsed) break;
            // Only keys the line editor accepts mark the field as touched; the others go back to
            // the system.
            if (EditTextLineKey(line, e->character, e->keyCode, e->modifiers, &redraw)) {
                ClearItemStateBits(FIELDSTATE_UNTOUCHED);
            } else {
                ReturnKeyToSystem();
            }
            break;
        default: break;
    }
    if (redraw) RedrawField(m, line);
    return 0;
}
