// The editable field item types: the text line (8), the object and shape
// name fields (9, 10) and the number field (18). Each shows a one-line field
// over the run of "_" in its label; while it has the focus it owns a
// T_TEXTLINE edit text and the caret, and it stores what was typed when the
// focus leaves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_line.h"
#include "engine/shell_services.h"

namespace {

// Slots of the fields beyond the shared ones.
enum : int32_t {
    SLOT_BOUND = 11,     // text line: the bound text; names: the number; number: the value
    SLOT_FILTER = 12,    // text line
    SLOT_CAPACITY = 13,  // text line
    SLOT_MINIMUM = 12,   // number
    SLOT_MAXIMUM = 13,
    SLOT_FORMAT = 14,
};
enum : uint32_t { FORMAT_KIND_SHIFT = 8, FORMAT_KIND_MASK = 0xF };
enum : uint32_t { KIND_INT = 0, KIND_FIXED = 1, KIND_EXP = 2, KIND_HEX = 3, KIND_ANGLE = 4 };
constexpr const char* kRealFilter = "A0-9+'-'.eE";
constexpr const char* kHexFilter = "AA-F0-9;Ma-fA-F";
constexpr const char* kIntegerFilter = "A0-9+'-'.";
// Room an edit text has beyond its capacity.
constexpr int32_t kEditSpare = 10;
constexpr int32_t kMaxFieldCapacity = INT16_MAX - kEditSpare;
constexpr uint16_t kEscapeCharacter = 27;
constexpr uint8_t kQueueMode = 2;
constexpr double kAngleUnitsPerDegree = 65536.0 / 360.0;

T_TEXTLINE* Line() { return static_cast<T_TEXTLINE*>(GetItemBuffer()); }
uint32_t Style(const T_DIALMSG* m) { return uint32_t(GetDialValue(m->item, SLOT_STYLE)); }
int16_t Font(const T_DIALMSG* m) { return int16_t(GetDialValue(m->item, SLOT_FONT)); }
const char* Label(const T_DIALMSG* m) { return static_cast<const char*>(GetDialPointer(m->item, SLOT_LABEL)); }
uint32_t FormatKind(const T_DIALMSG* m) {
    return (uint32_t(GetDialValue(m->item, SLOT_FORMAT)) >> FORMAT_KIND_SHIFT) & FORMAT_KIND_MASK;
}

// The bound text of a text line and the characters it may hold (its
// capacity, cut to the room its data block leaves for the terminator).
char* BoundText(const T_DIALMSG* m, int32_t* capacity) {
    auto* text = static_cast<char*>(GetDialPointer(m->item, SLOT_BOUND));
    if (!text) return nullptr;
    const int32_t room = DialDataRoom(text);
    *capacity = std::clamp(GetDialValue(m->item, SLOT_CAPACITY), 0, std::min(room - 1, kMaxFieldCapacity));
    return *capacity >= 0 && room > 0 ? text : nullptr;
}

void FreeEditText(T_TEXTLINE* line) {
    if (line && line->text) FreeMemory(line->text);
    if (line) line->text = nullptr;
}

// Ends a selection drag and the editing state when the focus leaves.
void EndEditing() {
    ReleaseTextCursor();
    ClearDialogueFlags(DIALFLAG_EDITING);
    if (TestItemStateBits(FIELDSTATE_DRAGGING)) gItemCapture = 0;
    ClearItemStateBits(FIELDSTATE_DRAGGING);
    RequestDialogueRedraw();
}

// ---- open and draw (all four types) ----------------------------------------------------------

int32_t FieldOpen(T_DIALMSG* m) {
    const uint32_t style = Style(m);
    if (!(style & (ITEMFLAG_ACTIVE | ITEMFLAG_HIDDEN))) return 0;
    const char* label = Label(m);
    const int16_t font = Font(m);
    if (!label) return 1;
    T_ITEMBOX field = ItemBoxOf(m);
    // A label without a run of "_" has no field: the item gets no edit state.
    if (!PlaceEditField(&field, label, font, 0)) return 1;
    auto* line = static_cast<T_TEXTLINE*>(AllocItemBuffer(int32_t(sizeof(T_TEXTLINE))));
    if (!line) return 1;
    const T_DIALREGION region{field.x0, field.y0, field.x1, field.y1, 0, TextPointerImageForFont(font),
                              ACCEPT_EDITABLE_TEXT};
    AddDialogueRegion(&region);
    int16_t cw = kDefaultCellWidth, ch = kDefaultCellHeight;
    GetFontCellSize(font, &cw, &ch);
    if (cw <= 0) cw = kDefaultCellWidth;
    line->caret = line->anchor = line->selEnd = -1;
    line->x = int16_t(field.x0 - m->x0);
    line->y = int16_t(field.y0 + ((field.y1 - field.y0 - ch + 1) >> 1) - m->y0);
    line->capacity = line->columns = int16_t(std::max((field.x1 - field.x0 + 1) / cw, 0));
    line->foreground = ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_A));
    line->background = ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_B));
    line->font = font;
    line->rightAligned = 0;
    line->scroll = 0;
    line->text = nullptr;
    return 0;
}

void FieldClose() { FreeEditText(Line()); }

// The field's value as it shows without the focus.
const char* ShownValue(const T_DIALMSG* m, int16_t type) {
    switch (type) {
        case DIALITEM_TEXT_LINE: return static_cast<const char*>(GetDialPointer(m->item, SLOT_BOUND));
        case DIALITEM_OBJECT_NAME: return GetNumberedName(GetDialValue(m->item, SLOT_BOUND), NAMEKIND_OBJECT);
        case DIALITEM_SHAPE_NAME: return GetNumberedName(GetDialValue(m->item, SLOT_BOUND), NAMEKIND_SHAPE);
        default: return FormatDialNumber(uint32_t(GetDialValue(m->item, SLOT_FORMAT)), m->item, SLOT_BOUND);
    }
}

int32_t FieldDraw(T_DIALMSG* m, int16_t type) {
    const char* label = Label(m);
    if (!label) return 1;
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return 0;
    const int16_t font = Font(m);
    if (!PlaceEditField(&box, label, font, 1)) return 1;
    T_TEXTLINE* line = Line();
    if (line && line->text && gCaretDialogue == gDispatchDialogue && gCaretItem == gDispatchItemNumber) {
        DrawTextLine(line, m->x0, m->y0, -1, -1, kQueueMode);
        return 0;
    }
    DrawFieldText(&box, ShownValue(m, type), font);
    return 0;
}

// ---- the text line (type 8) ------------------------------------------------------------------

int32_t TextFocus(T_DIALMSG* m) {
    T_TEXTLINE* line = Line();
    if (m->phase == FOCUS_LEAVING) {
        // A field with no edit text lets the focus go.
        if (!line || !line->text) return 0;
        int32_t capacity = 0;
        if (char* bound = BoundText(m, &capacity)) {
            const int32_t n = std::min<int32_t>(int32_t(std::strlen(line->text)), capacity);
            std::memcpy(bound, line->text, size_t(n));
            bound[n] = 0;
        }
        FreeEditText(line);
        line->caret = -1;
        EndEditing();
        return 0;
    }
    if (m->phase != FOCUS_ENTERING) return 0;
    int32_t n = 0;
    const char* bound = line ? BoundText(m, &n) : nullptr;
    if (!bound) return 1;
    auto* text = static_cast<char*>(AllocMemory(n + kEditSpare));
    if (!text) return 1;
    FreeEditText(line);
    const int32_t length = int32_t(strnlen(bound, size_t(n)));
    std::memcpy(text, bound, size_t(length));
    text[length] = 0;
    line->capacity = int16_t(n);
    line->text = text;
    line->anchor = 0;
    line->selEnd = int16_t(length);
    line->rightAligned = (Style(m) & ITEMFLAG_ALIGN_RIGHT) ? 1 : 0;
    const int32_t visible = line->columns;
    int32_t caret = length;
    line->scroll = 0;
    if (visible < length) {
        caret = visible;
        line->scroll = int16_t(length - visible);
    }
    if (const auto* filter = static_cast<const char*>(GetDialPointer(m->item, SLOT_FILTER)))
        BuildCharFilter(filter, line->filter);
    else
        DefaultCharFilter(line->filter);
    SetItemStateBits(FIELDSTATE_UNTOUCHED);
    SetDialogueFlags(DIALFLAG_EDITING);
    TakeTextCursor();
    SetTextLineCaret(line, caret + line->scroll, kKeepSelection);
    RequestDialogueRedraw();
    return 0;
}

// ---- the number field (type 18) --------------------------------------------------------------

// The edit text from the value: formatted, all of it selected. 0 without memory.
int32_t PrepareNumberText(T_DIALMSG* m, T_TEXTLINE* line) {
    const char* s = FormatDialNumber(uint32_t(GetDialValue(m->item, SLOT_FORMAT)), m->item, SLOT_BOUND);
    const int32_t length = int32_t(std::strlen(s));
    const int32_t n = std::max<int32_t>(line->columns, length);
    if (line->text && line->capacity < length) FreeEditText(line);
    if (!line->text) {
        line->text = static_cast<char*>(AllocMemory(n + kEditSpare));
        if (!line->text) return 0;
        line->capacity = int16_t(n);
    }
    std::memcpy(line->text, s, size_t(length) + 1);
    line->caret = int16_t(length);
    line->scroll = int16_t(length - line->columns);
    line->anchor = 0;
    line->selEnd = int16_t(length);
    const uint32_t kind = FormatKind(m);
    BuildCharFilter(kind == KIND_FIXED || kind == KIND_EXP ? kRealFilter : kind == KIND_HEX ? kHexFilter : kIntegerFilter,
                    line->filter);
    return 1;
}

// Hexadecimal digits from the start, up to the first other character.
int64_t HexValue(const char* text) {
    int64_t v = 0;
    for (const char* p = text; *p; ++p) {
        const char c = (*p >= 'a' && *p <= 'f') ? char(*p - 'a' + 'A') : *p;
        int32_t digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        v = v * 16 + digit;
        if (v > int64_t(UINT32_MAX)) return INT64_MAX;
    }
    return v;
}

// Parses the edit text by the format kind and stores it in the value slot;
// false (nothing stored) when it lies outside the minimum and maximum.
bool StoreNumber(T_DIALMSG* m, const char* text) {
    const uint32_t kind = FormatKind(m);
    if (kind > KIND_ANGLE) return true;
    if (kind == KIND_FIXED || kind == KIND_EXP) {
        const double v = std::strtod(text, nullptr);
        if (!(v >= GetDialFloat(m->item, SLOT_MINIMUM) && v <= GetDialFloat(m->item, SLOT_MAXIMUM))) return false;
        SetDialFloat(m->item, SLOT_BOUND, float(v));
        return true;
    }
    int64_t v;
    if (kind == KIND_HEX) {
        v = HexValue(text);
        // The digits are the 32 bits of the value.
        if (v != INT64_MAX) v = int32_t(uint32_t(v));
    } else if (kind == KIND_ANGLE) {
        const double t = std::strtod(text, nullptr) * kAngleUnitsPerDegree + 0.5;
        v = std::isfinite(t) && std::fabs(t) < 9e18 ? int64_t(t) : INT64_MAX;
    } else {
        v = std::strtoll(text, nullptr, 10);
    }
    if (v < GetDialValue(m->item, SLOT_MINIMUM) || v > GetDialValue(m->item, SLOT_MAXIMUM)) return false;
    SetDialValue(m->item, SLOT_BOUND, int32_t(v));
    return true;
}

int32_t NumberFocus(T_DIALMSG* m) {
    T_TEXTLINE* line = Line();
    if (m->phase == FOCUS_LEAVING) {
        if (!line || !line->text) return 0;
        if (!TestItemStateBits(FIELDSTATE_UNTOUCHED) && !StoreNumber(m, line->text)) return 1;
        FreeEditText(line);
        EndEditing();
        return 0;
    }
    if (m->phase != FOCUS_ENTERING) return 0;
    if (!line || !PrepareNumberText(m, line)) return 1;
    line->rightAligned = (Style(m) & ITEMFLAG_ALIGN_LEFT) ? 0 : 1;
    SetItemStateBits(FIELDSTATE_UNTOUCHED);
    SetDialogueFlags(DIALFLAG_EDITING);
    TakeTextCursor();
    SetTextLineCaret(line, line->caret, kKeepSelection);
    RequestDialogueRedraw();
    return 0;
}

bool IsEscape(const T_DIALMSG* m) {
    return m->event && m->event->kind == DIALINPUT_KEY && m->event->character == kEscapeCharacter;
}

int32_t NumberInput(T_DIALMSG* m) {
    T_TEXTLINE* line = Line();
    if (IsEscape(m)) {
        if (!line || !line->text) return 0;
        PrepareNumberText(m, line);
        SetTextLineCaret(line, line->caret, kKeepSelection);
        SetItemStateBits(FIELDSTATE_UNTOUCHED);
        RequestDialogueRedraw();
        return 0;
    }
    if (line && line->text) RequestDialogueRedraw();
    return EditFieldInput(m);
}

// ---- the name fields (types 9, 10) -----------------------------------------------------------

int32_t NameInput(T_DIALMSG* m, int32_t kind) {
    if (!IsEscape(m)) return EditFieldInput(m);
    T_TEXTLINE* line = Line();
    if (!line) return 1;
    if (!line->text) return 0;
    // The edit text has room for 255 characters and the terminator.
    std::snprintf(line->text, 256, "%s", GetNumberedName(GetDialValue(m->item, SLOT_BOUND), kind));
    line->text[std::min<int32_t>(line->capacity, 255)] = 0;
    line->anchor = 0;
    line->selEnd = int16_t(std::strlen(line->text));
    SetTextLineCaret(line, line->selEnd, kKeepSelection);
    SetItemStateBits(FIELDSTATE_UNTOUCHED);
    RequestDialogueRedraw();
    return 0;
}

int32_t FieldItem(T_DIALMSG* m, int16_t type) {
    switch (m->msg) {
        case DIALMSG_OPEN: return FieldOpen(m);
        case DIALMSG_DRAW: return FieldDraw(m, type);
        case DIALMSG_CLOSE: FieldClose(); return 0;
        case DIALMSG_FOCUS:
            switch (type) {
                case DIALITEM_TEXT_LINE: return TextFocus(m);
                case DIALITEM_OBJECT_NAME: return NameFieldFocus(m, SLOT_BOUND, NAMEKIND_OBJECT);
                case DIALITEM_SHAPE_NAME: return NameFieldFocus(m, SLOT_BOUND, NAMEKIND_SHAPE);
                default: return NumberFocus(m);
            }
        case DIALMSG_INPUT:
            switch (type) {
                case DIALITEM_TEXT_LINE: return EditFieldInput(m);
                case DIALITEM_OBJECT_NAME: return NameInput(m, NAMEKIND_OBJECT);
                case DIALITEM_SHAPE_NAME: return NameInput(m, NAMEKIND_SHAPE);
                default: return NumberInput(m);
            }
        default: return 0;
    }
}

}  // namespace

int32_t TextLineItem(T_DIALMSG* m) { return FieldItem(m, DIALITEM_TEXT_LINE); }
int32_t ObjectNameItem(T_DIALMSG* m) { return FieldItem(m, DIALITEM_OBJECT_NAME); }
int32_t ShapeNameItem(T_DIALMSG* m) { return FieldItem(m, DIALITEM_SHAPE_NAME); }
int32_t NumberFieldItem(T_DIALMSG* m) { return FieldItem(m, DIALITEM_EDIT_NUMBER); }
