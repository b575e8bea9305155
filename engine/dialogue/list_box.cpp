// The List Box item type (28): the lines of a text (slot 9, lines separated by
// carriage returns) as a list with one selected line and a vertical scroll
// bar when the lines do not fit. Line i has the value slot 12 + i; slot 11 is
// the selected value, slot 13 the value of the last line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/fixed_math.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/scroll_bars.h"
#include "engine/run/layer2d.h"

namespace {

enum : int32_t {
    // Slots 12 and 13 set the scroll range, while the drawing walks the text of slot 9, so they
    // must agree. A last value too high for the text lets the list scroll past its end, and
    // ListDraw then answers ITEM_CANNOT.
    LIST_VALUE = 11,
    LIST_FIRST = 12,
    LIST_LAST = 13,
};
// Region codes.
enum : int16_t {
    // ListOpen gives these codes to the regions, and ListInput gets them back as the event's
    // regionCode.
    LISTREGION_TEXT = 0,
    LISTREGION_TRACK = 1,
    LISTREGION_UP = 2,
    LISTREGION_DOWN = 3,
};
// In pixels; a track shorter than this gets a thumb of its own length instead.
constexpr int32_t kMinListThumb = 6;
constexpr uint8_t kTextMode = 2;
constexpr char kCarriageReturn = '\r';
// Masking the style with both bits lets ListInput recognise REPORT without IMMEDIATE.
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;
constexpr uint32_t kArrowBits = SCROLLSTATE_UP_HELD | SCROLLSTATE_DOWN_HELD;

// The private buffer.
struct T_LISTBOX {
    int16_t visibleLines;  // lines that fit, written by the draw
    // An index, not a value: the line's value is slot 12 plus topLine. ListInput keeps it within
    // 0..INT16_MAX before storing it.
    int16_t topLine;       // the first line shown, from 0
    uint8_t hasBar;
    int16_t thumbStart, thumbEnd;  // thumb pixels within the track, as last drawn
    // Measured from the top of the track region, not of the thumb, and moved along each time the
    // drag scrolls.
    int16_t dragOffset;            // pointer offset while the thumb is dragged
};

const char* ListText(const uint8_t* item) { return static_cast<const char*>(GetDialPointer(item, SLOT_LABEL)); }

// Counts separators plus one: an empty text has 1 line, and "a\r" has 2, the second one blank.
int32_t CountLines(const char* text) {
    int32_t lines = 1;
    for (const char* p = text; *p; ++p) lines += *p == kCarriageReturn;
    return lines;
}

// Sizes of 0 or less are replaced because the callers divide by them.
void CellOf(const uint8_t* item, int16_t* cw, int16_t* ch) {
    GetFontCellSize(int16_t(GetDialValue(item, SLOT_FONT)), cw, ch);
    if (*cw <= 0) *cw = kDefaultCellWidth;
    if (*ch <= 0) *ch = kDefaultCellHeight;
}

void AddRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t code, uint16_t kinds) {
    AddItemRegionAt(x0, y0, x1, y1, code, DIALIMAGE_ARROW, kinds);
}

// Sets up the buffer and input regions of an active item. An inactive item gets neither, so
// ListDraw has to cope without a buffer. Whether there is a bar is decided here, once, from the
// lines in the text; later changes to the text do not add or remove it.
int32_t ListOpen(T_DIALMSG* m) {
    if (!(uint32_t(GetDialValue(m->item, SLOT_STYLE)) & ITEMFLAG_ACTIVE)) return ITEM_HANDLED;
    T_ITEMBOX box = ItemBoxOf(m);
    InsetItemBox(&box);
    auto* list = static_cast<T_LISTBOX*>(AllocItemBuffer(int32_t(sizeof(T_LISTBOX))));
    const char* text = ListText(m->item);
    if (!text || !list) return ITEM_CANNOT;
    int16_t cw, ch;
    CellOf(m->item, &cw, &ch);
    const int32_t visible = (box.y1 - box.y0 - 1) / ch;
    int32_t textRight = box.x1;
    if (visible < CountLines(text)) {
        int16_t aw = 0, ah = 0;
        ScrollArrowSize(&aw, &ah);
        AddRegion(box.x1 - aw + 1, box.y1 - ah + 1, box.x1, box.y1, LISTREGION_DOWN, ACCEPT_SCROLL_ARROW);
        AddRegion(box.x1 - aw + 1, box.y0 + ah, box.x1, box.y1 - ah, LISTREGION_TRACK, ACCEPT_SLIDER);
        AddRegion(box.x1 - aw + 1, box.y0, box.x1, box.y0 + ah - 1, LISTREGION_UP, ACCEPT_SCROLL_ARROW);
        // The text region stops one pixel short of the bar, so a press on the bar cannot also
        // select a line.
        textRight = box.x1 - aw;
        list->hasBar = 1;
        list->thumbStart = list->thumbEnd = 0;
    } else {
        list->hasBar = 0;
    }
    AddRegion(box.x0, box.y0, textRight, box.y1, LISTREGION_TEXT, ACCEPT_LIST_TEXT);
    list->topLine = 0;
    return ITEM_HANDLED;
}

// Draws the frame, the bar and the visible lines. It also records in the buffer the line count and
// thumb position that ListInput works with, so input is judged against what was last drawn.
int32_t ListDraw(const T_DIALMSG* m) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return ITEM_HANDLED;
    const uint8_t a = (box.style & ITEMFLAG_DISABLED) ? kDisabledTextColour : uint8_t(box.foreground);
    const uint8_t b = uint8_t(box.background);
    if (DrawItemFrame(&box)) GrowItemBox(&box);
    OutlineItemBox(&box, DIALCOLOUR_BUTTON_RAISED_OUTER);
    int16_t cw, ch;
    CellOf(m->item, &cw, &ch);
    int32_t columns = (box.x1 - box.x0 - 3) / cw;
    // Leaves a margin of two pixels above and below: a box 44 pixels high with cells of 8 shows
    // (44 - 4) / 8 = 5 lines. A box too small for the margins gives 0 rather than a negative
    // count.
    const int32_t n = std::max((box.y1 - box.y0 - 3) / ch, 0);
    auto* list = static_cast<T_LISTBOX*>(GetItemBuffer());
    // Without a buffer the list is drawn from its first line, with a bar.
    const bool hasBar = !list || list->hasBar;
    const int32_t top = list ? list->topLine : 0;
    int64_t first = GetDialValue(m->item, LIST_FIRST), last = GetDialValue(m->item, LIST_LAST);
    // After the swap last - first + 1 is at least 1, so it can be a divisor below.
    if (last < first) std::swap(first, last);
    if (hasBar) {
        DrawVScrollArrows(&box);
        int16_t aw = 0, ah = 0;
        ScrollArrowSize(&aw, &ah);
        const T_ITEMBOX track{Clamp16(box.x1 - aw + 1), Clamp16(box.y0 + ah - 1), box.x1, Clamp16(box.y1 - ah + 1),
                              ResolveDialColour(DIALCOLOUR_SLIDER_HANDLE),
                              ResolveDialColour(DIALCOLOUR_SLIDER_BACKGROUND), box.style};
        const int64_t length = int64_t(track.y1) - track.y0 + 1;
        // The thumb takes the share of the track that the visible lines take of the list. With a
        // track of 100 pixels, 5 visible lines and values 0 to 19 it is 100 * 5 / 20 = 25 pixels
        // long.
        const int64_t t = std::min(std::max(length * n / (last - first + 1), int64_t(kMinListThumb)), length);
        // The highest top line that still fills the box. In the same example it is 15, and top 3
        // puts the thumb at 76 * 3 / 15 = 15, ending at 39. When every line fits it is 0 or less,
        // and the thumb stays at the start.
        const int64_t divisor = last - n - first + 1;
        const int64_t start = divisor > 0 ? (length - t + 1) * top / divisor : 0;
        const int64_t end = start + t - 1;
        DrawSliderHandleV(&track, int32_t(std::clamp<int64_t>(start, INT16_MIN, INT16_MAX)),
                          int32_t(std::clamp<int64_t>(end, INT16_MIN, INT16_MAX)));
        if (list) {
            list->thumbStart = Clamp16(start);
            list->thumbEnd = Clamp16(end);
        }
        // Rounded up, so that no text cell reaches under the bar: arrows 12 pixels wide over cells
        // of 8 cost 2 columns.
        columns -= (aw + cw - 1) / cw;
    }
    const char* text = ListText(m->item);
    if (!text) return ITEM_CANNOT;
    // Lines have no index, so the first one shown is found by stepping over `top` carriage
    // returns.
    for (int32_t skip = top; skip > 0; --skip) {
        const char* cr = std::strchr(text, kCarriageReturn);
        if (!cr) return ITEM_CANNOT;
        text = cr + 1;
    }
    if (list) list->visibleLines = int16_t(std::min(n, int32_t(INT16_MAX)));
    const int64_t selected = GetDialValue(m->item, LIST_VALUE);
    const int32_t x = box.x0 + 2;
    columns = std::clamp(columns, 0, kTextRunChars);
    for (int32_t row = 0; row < n; ++row) {
        const int32_t y = box.y0 + 2 + row * ch;
        const char* cr = std::strchr(text, kCarriageReturn);
        const int32_t length = cr ? int32_t(cr - text) : int32_t(std::strlen(text));
        const bool lit = first + top + row == selected;
        // The bar of the selected line covers all columns, so a short or blank line is lit at full
        // width; its text is then drawn with the two colours exchanged.
        if (lit && columns > 0) QueueRect2D(Clamp16(x), Clamp16(y), Clamp16(x + columns * cw - 1), Clamp16(y + ch - 1), a, 6);
        const int32_t shown = std::min(length, columns);
        if (shown > 0) QueueText2D(Clamp16(x), Clamp16(y), lit ? b : a, lit ? a : b, int16_t(GetDialValue(m->item, SLOT_FONT)),
                                   int16_t(shown), 0, kTextMode, text);
        if (!cr) break;
        text = cr + 1;
    }
    return ITEM_HANDLED;
}

// The arrow bits of the dispatched item that are set.
uint32_t HeldArrows() {
    uint32_t held = 0;
    if (TestItemStateBits(SCROLLSTATE_UP_HELD)) held |= SCROLLSTATE_UP_HELD;
    if (TestItemStateBits(SCROLLSTATE_DOWN_HELD)) held |= SCROLLSTATE_DOWN_HELD;
    return held;
}

// Works on copies of the value and top line, which the region cases change freely. The end of the
// function limits the top line, stores both and asks for a redraw only if something differs.
int32_t ListInput(T_DIALMSG* m) {
    const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
    if (style & (ITEMFLAG_DISABLED | ITEMFLAG_HIDDEN)) return ITEM_HANDLED;
    auto* list = static_cast<T_LISTBOX*>(GetItemBuffer());
    if (!ListText(m->item) || !list) return ITEM_CANNOT;
    const T_DIALINPUT* e = m->event;
    if (!e) return ITEM_HANDLED;
    const int64_t v0 = GetDialValue(m->item, LIST_VALUE);
    const int64_t first = GetDialValue(m->item, LIST_FIRST), last = GetDialValue(m->item, LIST_LAST);
    int64_t v = v0, top = list->topLine;
    const int64_t n = list->visibleLines;
    int16_t cw, ch;
    CellOf(m->item, &cw, &ch);
    const T_DIALREGION* region = FindItemRegion(e->regionCode);
    const int64_t regionTop = region ? region->y0 : m->y0, regionBottom = region ? region->y1 : m->y1;
    const bool main = (e->character & 1) != 0, held = (e->buttons & 1) != 0;
    // Repeats count as presses, so holding an arrow or the track keeps scrolling.
    const bool pressed = (e->kind == DIALINPUT_PRESS || e->kind == DIALINPUT_REPEAT) && main;
    const bool released = (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK) && main;
    const uint32_t arrowsBefore = HeldArrows();
    switch (e->regionCode) {
        case LISTREGION_TEXT: {
            const int64_t row = std::clamp<int64_t>((e->y - regionTop) / ch, 0, std::max<int64_t>(n - 1, 0));
            if ((e->kind == DIALINPUT_PRESS && main) || (e->kind == DIALINPUT_MOVE && held)) v = row + top + first;
            else if (released && (style & kReportBits) == ITEMFLAG_REPORT) MarkItemActivated();
            break;
        }
        case LISTREGION_UP:
            if (pressed && top > 0) {
                SetItemStateBits(SCROLLSTATE_UP_HELD);
                --top;
            } else if ((released || (e->kind == DIALINPUT_LEAVE && main)) && TestItemStateBits(SCROLLSTATE_UP_HELD)) {
                ClearItemStateBits(SCROLLSTATE_UP_HELD);
            }
            break;
        case LISTREGION_DOWN:
            // The last visible line has the value first + top + n - 1, so this holds while at
            // least one more line lies below.
            if (pressed && top + n + first <= last) {
                SetItemStateBits(SCROLLSTATE_DOWN_HELD);
                ++top;
            } else if ((released || e->kind == DIALINPUT_LEAVE) && TestItemStateBits(SCROLLSTATE_DOWN_HELD)) {
                ClearItemStateBits(SCROLLSTATE_DOWN_HELD);
            }
            break;
        case LISTREGION_TRACK: {
            const bool dragging = TestItemStateBits(SCROLLSTATE_VDRAG) != 0;
            if (pressed) {
                if (e->y < regionTop + list->thumbStart) {
                    // A page is one line less than the box shows, which keeps one line of the
                    // previous page in view.
                    top -= n - 1;
                } else if (e->y > regionTop + list->thumbEnd) {
                    top += n - 1;
                } else if (!dragging) {
                    SetItemStateBits(SCROLLSTATE_VDRAG);
                    list->dragOffset = Clamp16(e->y - regionTop);
                    // Keeps pointer events coming to the list during the drag; the release below
                    // must clear it again.
                    gItemCapture = 1;
                }
            } else if (e->kind == DIALINPUT_MOVE && held && dragging && e->y >= regionTop && e->y <= regionBottom) {
                // Converts pixels moved to lines: 10 pixels on a track of 100 with 20 lines is 2
                // lines.
                int64_t d = (e->y - regionTop - list->dragOffset) * (last - first + 1) / (regionBottom - regionTop + 1);
                // Keeps top between 0 and last - first. The inner max stops the upper bound
                // falling below the lower one, which std::clamp does not allow.
                d = std::clamp(d, -top, std::max(last - first - top, -top));
                // A move too small for one line leaves dragOffset alone, so slow movement adds up
                // until it scrolls.
                if (d != 0) {
                    list->dragOffset = Clamp16(e->y - regionTop);
                    top += d;
                }
            } else if (released && dragging) {
                ClearItemStateBits(SCROLLSTATE_VDRAG);
                gItemCapture = 0;
            }
            break;
        }
        default:
            break;
    }
    // Pulls the list back so the last page is full: 20 lines, 5 visible and top 17 give top 15. A
    // list shorter than the box comes out negative, and the clamp makes that 0.
    if (last - first < n + top) top = last - n - first + 1;
    top = std::clamp<int64_t>(top, 0, INT16_MAX);
    const uint32_t arrowsAfter = HeldArrows();
    const bool moved = top != list->topLine || v != v0;
    if (!moved && arrowsAfter == arrowsBefore) return ITEM_HANDLED;
    SetDialValue(m->item, LIST_VALUE, int32_t(v));
    list->topLine = int16_t(top);
    RequestDialogueRedraw();
    // Only an arrow let go: redrawn, but nothing changed.
    const bool onlyArrowCleared = !moved && (arrowsAfter & ~arrowsBefore & kArrowBits) == 0;
    // A scroll answers ITEM_CHANGED too, even when the selected value is the same.
    return onlyArrowCleared ? ITEM_HANDLED : ITEM_CHANGED;
}

}  // namespace

// Close needs no case here, as the manager frees the item's buffer after sending that message.
// Keys are handed back before ListInput, which handles only the pointer.
int32_t ListBoxItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_OPEN:
            return ListOpen(m);
        case DIALMSG_DRAW:
            return ListDraw(m);
        case DIALMSG_INPUT:
            if (m->event && m->event->kind == DIALINPUT_KEY) {
                ReturnKeyToSystem();
                return ITEM_HANDLED;
            }
            return ListInput(m);
        case DIALMSG_FOCUS:
            EndDragOnFocusLoss(m);
            return ITEM_HANDLED;
        default:
            return ITEM_HANDLED;
    }
}
