// The Scroll Box item type (15): a vertical scroll bar that scrolls a list of
// records shown by its child items. Its value (slot 11) is the data offset of
// the first record shown; every item below the box reads its Buffer and BufPtr
// slots at that offset more, so each child row shows the record the value
// brings under it. Children past the last record are hidden.
//
// Slots: 11 value, 12 minimum, 13 maximum, 14 step (value per record), 15
// visible span, 16 minimum thumb length in pixels, 17 page step, 18 children
// shown in addition to the records.
#include <algorithm>
#include <cstdint>

#include "engine/core/bytes.h"
#include "engine/core/fixed_math.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/scroll_bars.h"

namespace {

enum : int32_t {
    SCROLLBOX_VALUE = 11,
    SCROLLBOX_MIN = 12,
    SCROLLBOX_MAX = 13,
    SCROLLBOX_STEP = 14,
    SCROLLBOX_SPAN = 15,
    SCROLLBOX_MIN_THUMB = 16,
    SCROLLBOX_PAGE = 17,
    SCROLLBOX_EXTRA = 18,
};
// Region codes.
enum : int16_t {
    SCROLLBOXREGION_TRACK = 1,
    SCROLLBOXREGION_UP = 2,
    SCROLLBOXREGION_DOWN = 3,
};
// Style bits that make the box one pixel larger again after its frame.
constexpr uint32_t kGrowBits = ITEMFLAG_INDENTED | ITEMFLAG_FRAME_NORMAL;
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;

// The private buffer: the track and thumb as last laid out and drawn (pixel
// rows relative to the item's top edge), the record children, and the value
// and limits last applied to the children.
struct T_SCROLLBOX {
    int16_t trackTop, trackBottom;
    int16_t thumbTop, thumbBottom;
    int16_t rowsPerPage;
    int32_t lastValue, lastMinimum, lastMaximum;
};

struct Range {
    int64_t min, max, step;
};

// The limits and step; a step of 0 or less counts as 1 (a step must move).
Range ReadRange(const uint8_t* item) {
    Range r{GetDialValue(item, SCROLLBOX_MIN), GetDialValue(item, SCROLLBOX_MAX), GetDialValue(item, SCROLLBOX_STEP)};
    if (r.step <= 0) r.step = 1;
    return r;
}

int64_t ClampValue(int64_t v, const Range& r) { return std::max(std::min(v, r.max), r.min); }

// Gives the subtree the value and hides the children past the last record:
// child k (from 1) is hidden when k > (maximum - v) / step + 1 + extra. The
// number of record children (all children less the extra ones).
int32_t ApplyToChildren(T_DIALMSG* m, int64_t v) {
    SetSubtreeRuntimeValue(uint32_t(v));
    const Range r = ReadRange(m->item);
    const int64_t extra = GetDialValue(m->item, SCROLLBOX_EXTRA);
    const int64_t shown = (r.max - v) / r.step + 1 + extra;
    int32_t k = 0;
    for (uint8_t* child = FirstChildItem(); child; child = NextChildItem()) {
        ++k;
        const uint32_t style = uint32_t(GetDialValue(child, SLOT_STYLE));
        const uint32_t wanted = k > shown ? style | ITEMFLAG_HIDDEN : style & ~ITEMFLAG_HIDDEN;
        if (wanted != style) SetDialValue(child, SLOT_STYLE, int32_t(wanted));
    }
    return int32_t(std::clamp<int64_t>(k - extra, INT16_MIN, INT16_MAX));
}

void Remember(T_SCROLLBOX* box, int64_t v, const Range& r) {
    box->lastValue = int32_t(v);
    box->lastMinimum = int32_t(r.min);
    box->lastMaximum = int32_t(r.max);
}

// The content box: the item less its frame, one pixel larger with an
// indented or normal frame.
T_ITEMBOX ContentBox(const T_DIALMSG* m, bool drawFrame) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (drawFrame) DrawItemFrame(&box);
    else InsetItemBox(&box);
    if (box.style & kGrowBits) GrowItemBox(&box);
    return box;
}

void AddRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t code, uint16_t kinds) {
    AddItemRegionAt(x0, y0, x1, y1, code, DIALIMAGE_ARROW, kinds);
}

int32_t ScrollOpen(T_DIALMSG* m) {
    const Range r = ReadRange(m->item);
    const int64_t stored = GetDialValue(m->item, SCROLLBOX_VALUE);
    const int64_t v = ClampValue(stored, r);
    if (v != stored) SetDialValue(m->item, SCROLLBOX_VALUE, int32_t(v));
    const int32_t rows = ApplyToChildren(m, v);
    auto* box = static_cast<T_SCROLLBOX*>(AllocItemBuffer(int32_t(sizeof(T_SCROLLBOX))));
    if (!box) return ITEM_CANNOT;
    box->rowsPerPage = int16_t(rows);
    Remember(box, v, r);
    if (!(uint32_t(GetDialValue(m->item, SLOT_STYLE)) & ITEMFLAG_ACTIVE)) return ITEM_HANDLED;
    const T_ITEMBOX c = ContentBox(m, false);
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    AddRegion(c.x1 - aw + 1, c.y0 + ah, c.x1, c.y1 - ah, SCROLLBOXREGION_TRACK, ACCEPT_SLIDER);
    box->trackTop = Clamp16(c.y0 + ah - m->y0);
    box->trackBottom = Clamp16(c.y1 - ah - m->y0);
    AddRegion(c.x1 - aw + 1, c.y0, c.x1, c.y0 + ah - 1, SCROLLBOXREGION_UP, ACCEPT_SCROLL_ARROW);
    AddRegion(c.x1 - aw + 1, c.y1 - ah + 1, c.x1, c.y1, SCROLLBOXREGION_DOWN, ACCEPT_SCROLL_ARROW);
    return ITEM_HANDLED;
}

void ScrollDraw(T_DIALMSG* m) {
    if (uint32_t(GetDialValue(m->item, SLOT_STYLE)) & ITEMFLAG_HIDDEN) return;
    auto* state = static_cast<T_SCROLLBOX*>(GetItemBuffer());
    const Range r = ReadRange(m->item);
    const int64_t value = GetDialValue(m->item, SCROLLBOX_VALUE);
    if (state && (state->lastValue != value || state->lastMinimum != r.min || state->lastMaximum != r.max)) {
        state->rowsPerPage = int16_t(ApplyToChildren(m, value));
        Remember(state, value, r);
    }
    T_ITEMBOX box = ContentBox(m, true);
    OutlineItemBox(&box, DIALCOLOUR_BUTTON_RAISED_OUTER);
    DrawVScrollArrows(&box);
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    const T_ITEMBOX track{Clamp16(box.x1 - aw + 1), Clamp16(box.y0 + ah - 1), box.x1, Clamp16(box.y1 - ah + 1),
                          ResolveDialColour(DIALCOLOUR_SLIDER_HANDLE), ResolveDialColour(DIALCOLOUR_SLIDER_BACKGROUND),
                          box.style};
    const int64_t length = int64_t(track.y1) - track.y0 + 1;
    int64_t start = 0, end = length;
    const int64_t rows = state ? state->rowsPerPage : 0;
    const int64_t total = r.step + r.max - r.min;
    if (state && total > r.step * rows && length > 0) {
        const int64_t span = GetDialValue(m->item, SCROLLBOX_SPAN);
        const int64_t t = std::min(std::max(span * length / total, int64_t(GetDialValue(m->item, SCROLLBOX_MIN_THUMB))), length);
        start = (ClampValue(value, r) - r.min) * (length - t + 1) / ((1 - rows) * r.step + r.max - r.min);
        end = start + t - 1;
    }
    DrawSliderHandleV(&track, int32_t(std::clamp<int64_t>(start, INT16_MIN, INT16_MAX)),
                      int32_t(std::clamp<int64_t>(end, INT16_MIN, INT16_MAX)));
    if (state) {
        state->thumbTop = Clamp16(track.y0 + start - m->y0);
        state->thumbBottom = Clamp16(track.y0 + end - m->y0);
    }
}

int32_t ScrollInput(T_DIALMSG* m) {
    auto* state = static_cast<T_SCROLLBOX*>(GetItemBuffer());
    if (!state) return ITEM_CANNOT;
    const T_DIALINPUT* e = m->event;
    if (!e) return ITEM_HANDLED;
    const Range r = ReadRange(m->item);
    const int64_t stored = GetDialValue(m->item, SCROLLBOX_VALUE);
    int64_t v = ClampValue(stored, r);
    const bool pressed = (e->kind == DIALINPUT_PRESS || e->kind == DIALINPUT_REPEAT) && (e->character & 1);
    const bool released = e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK;
    const bool dragging = TestItemStateBits(SCROLLSTATE_VDRAG) != 0;
    switch (e->regionCode) {
        case SCROLLBOXREGION_UP:
        case SCROLLBOXREGION_DOWN: {
            const bool up = e->regionCode == SCROLLBOXREGION_UP;
            const uint32_t held = up ? SCROLLSTATE_UP_HELD : SCROLLSTATE_DOWN_HELD;
            if (pressed) {
                v += up ? -r.step : r.step;
                SetItemStateBits(held);
            } else if ((released || e->kind == DIALINPUT_LEAVE) && TestItemStateBits(held)) {
                ClearItemStateBits(held);
                RequestDialogueRedraw();
            }
            break;
        }
        case SCROLLBOXREGION_TRACK: {
            const int64_t y = e->y;
            if (pressed && !dragging) {
                if (y > int64_t(state->thumbBottom) + m->y0) {
                    v += GetDialValue(m->item, SCROLLBOX_PAGE);
                } else if (y < int64_t(state->thumbTop) + m->y0) {
                    v -= GetDialValue(m->item, SCROLLBOX_PAGE);
                } else if (e->kind == DIALINPUT_PRESS) {
                    SetItemStateBits(SCROLLSTATE_VDRAG);
                    gItemCapture = 1;
                    RequestDialogueRedraw();
                }
            } else if (released && dragging) {
                ClearItemStateBits(SCROLLSTATE_VDRAG);
                gItemCapture = 0;
                RequestDialogueRedraw();
            } else if (e->kind == DIALINPUT_MOVE && (e->buttons & 1) && dragging) {
                const int64_t along = y - (int64_t(state->thumbTop) + state->thumbBottom) / 2 - m->y0;
                const int64_t track = int64_t(state->trackBottom) - state->trackTop + 1;
                if (track > 0) v += r.step * ((along * (r.max - r.min) / track) / r.step);
            }
            break;
        }
        default:
            break;
    }
    if (v == stored) return ITEM_HANDLED;
    if ((r.max - v) / r.step + 1 < state->rowsPerPage) v = r.max - (state->rowsPerPage - 1) * r.step;
    v = ClampValue(v, r);
    if (v == stored) return ITEM_HANDLED;
    SetDialValue(m->item, SCROLLBOX_VALUE, int32_t(v));
    state->rowsPerPage = int16_t(ApplyToChildren(m, v));
    Remember(state, v, r);
    if ((uint32_t(GetDialValue(m->item, SLOT_STYLE)) & kReportBits) == ITEMFLAG_REPORT) MarkItemActivated();
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

}  // namespace

int32_t ScrollBoxItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_OPEN:
            return ScrollOpen(m);
        case DIALMSG_DRAW:
            ScrollDraw(m);
            return ITEM_HANDLED;
        case DIALMSG_INPUT:
            if (m->event && m->event->kind == DIALINPUT_KEY) {
                ReturnKeyToSystem();
                return ITEM_HANDLED;
            }
            return ScrollInput(m);
        case DIALMSG_FOCUS:
            EndDragOnFocusLoss(m);
            return ITEM_HANDLED;
        default:
            return ITEM_HANDLED;
    }
}
