/*
 * Draws and operates scroll bars and sliders. For a text page, DrawScrollBars lays out arrows and
 * tracks, has ComputeScrollThumbs store the thumb positions in the page, and then draws them. A
 * slider goes through SliderItem to DrawSlider or SliderInput, which both take the handle size
 * from HandleLength. Both kinds end in DrawSliderHandleH or DrawSliderHandleV and so in DrawTrack.
 * A drag lives in the item state bit SCROLLSTATE_VDRAG together with gItemCapture; the two are set
 * on a press and cleared together on release or loss of focus.
 */
#include "engine/dialogue/scroll_bars.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/fixed_math.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_page.h"
#include "engine/run/layer2d.h"

namespace {

constexpr uint32_t kAlignBits = ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK;
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;
constexpr uint8_t kRectPlain = 6, kRectAlternate = 7;

void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, uint8_t kind) {
    // Corners are inclusive: equal ones give a single pixel, reversed ones nothing.
    if (x1 >= x0 && y1 >= y0) QueueRect2D(Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), colour, kind);
}

void Arrow(T_ITEMBOX* box, uint32_t align, int16_t image, uint32_t pressedBit) {
    const uint32_t kept = box->style;
    // The alignment is changed in the caller's own box and put back afterwards, so one box can
    // serve both arrows of a bar.
    box->style = (box->style & ~kAlignBits) | align;
    // The pressed picture is the one numbered right after the idle one.
    DrawImageInBox(box, TestItemStateBits(pressedBit) ? int16_t(image + 1) : image);
    box->style = kept;
}

// Truncates toward zero into the 32-bit range.
int32_t Trunc(double v) {
    // NaN becomes 0, and the clamp comes before the cast because converting a double outside the
    // int32_t range is undefined. 2.9 gives 2 and -2.9 gives -2.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// Track, outline and handle from a to b along the track (already ordered and
// limited), as the two handle routines share it.
void DrawTrack(const T_ITEMBOX* box, int32_t hx0, int32_t hy0, int32_t hx1, int32_t hy1, bool drawHandle) {
    const uint8_t outline = ResolveDialColour(DIALCOLOUR_BUTTON_RAISED_OUTER);
    const int32_t x0 = box->x0, y0 = box->y0, x1 = box->x1, y1 = box->y1;
    DrawLine(Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y0), outline);
    DrawLine(Clamp16(x0), Clamp16(y1), Clamp16(x1), Clamp16(y1), outline);
    // The sides run between the top and bottom lines, so a box less than three pixels high has
    // none.
    if (y1 - 1 >= y0 + 1) {
        DrawLine(Clamp16(x0), Clamp16(y0 + 1), Clamp16(x0), Clamp16(y1 - 1), outline);
        DrawLine(Clamp16(x1), Clamp16(y0 + 1), Clamp16(x1), Clamp16(y1 - 1), outline);
    }
    FillRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, uint8_t(box->background), kRectPlain);
    if (!drawHandle) return;
    T_ITEMBOX handle{Clamp16(hx0), Clamp16(hy0), Clamp16(hx1), Clamp16(hy1), box->foreground, box->foreground,
                     ITEMFLAG_FRAME_BUTTON};
    DrawItemFrame(&handle);
}

struct SliderValues {
    // The range is b - a and keeps its sign: with ends 100 and 0 it is -100, and the slider runs
    // backwards.
    double value, a, b, span, range;
    int32_t minHandle;
};

SliderValues ReadSlider(const uint8_t* item) {
    SliderValues s;
    s.value = GetDialFloat(item, SLIDER_VALUE);
    s.a = GetDialFloat(item, SLIDER_END_A);
    s.b = GetDialFloat(item, SLIDER_END_B);
    s.span = GetDialFloat(item, SLIDER_SPAN);
    s.minHandle = GetDialValue(item, SLIDER_MIN_HANDLE);
    s.range = s.b - s.a;
    return s;
}

// std::clamp requires its lower bound first, so the ends are sorted for a slider that runs
// backwards.
double ClampBetween(double v, double a, double b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// Handle length on a track of `length` pixels: the visible span's share, at
// least the minimum handle; a slider with no range has the whole track.
int32_t HandleLength(const SliderValues& s, int32_t length) {
    // A span of 10 in a range of 100 on a track of 200 pixels gives 20. The absolute value keeps
    // the length positive when the ends are reversed.
    const double share = s.range != 0 ? std::fabs(double(length) * s.span / s.range) : double(length);
    return Trunc(std::max(share, double(s.minHandle)));
}

}  // namespace

void ScrollArrowSize(int16_t* width, int16_t* height) {
    int16_t w = 0, h = 0;
    // The down arrow's size stands for all four arrows; without its image the size is 0 by 0.
    if (!GetImageDisplayRecord(SCROLLIMAGE_DOWN, &w, &h)) w = h = 0;
    *width = std::max<int16_t>(w, 0);
    *height = std::max<int16_t>(h, 0);
}

void DrawVScrollArrows(T_ITEMBOX* box) {
    Arrow(box, ITEMFLAG_ALIGN_RIGHT | ITEMFLAG_ALIGN_TOP, SCROLLIMAGE_UP, SCROLLSTATE_UP_HELD);
    Arrow(box, ITEMFLAG_ALIGN_RIGHT | ITEMFLAG_ALIGN_BOTTOM, SCROLLIMAGE_DOWN, SCROLLSTATE_DOWN_HELD);
}

void DrawHScrollArrows(T_ITEMBOX* box) {
    Arrow(box, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_ALIGN_BOTTOM, SCROLLIMAGE_LEFT, SCROLLSTATE_LEFT_HELD);
    Arrow(box, ITEMFLAG_ALIGN_RIGHT | ITEMFLAG_ALIGN_BOTTOM, SCROLLIMAGE_RIGHT, SCROLLSTATE_RIGHT_HELD);
}

namespace {

// The thumb on a track of `track` pixels for `visible` of `total` units shown
// from `first` on: its share of the track, at least kMinScrollThumb and short
// of the whole track; the whole track when everything shows.
void PlaceThumb(bool hasText, int32_t track, int32_t visible, int32_t total, int32_t first, int16_t* thumb) {
    if (hasText && visible < total && track > 1) {
        // Track 100 with 20 of 80 lines visible gives a thumb of 25 pixels, if the minimum is no
        // larger. The 64-bit product cannot overflow.
        const int32_t k = std::clamp<int32_t>(int32_t(int64_t(visible) * track / total), kMinScrollThumb, track - 1);
        const int32_t start = int32_t(int64_t(track - k) * std::clamp(first, 0, total - visible) / (total - visible));
        thumb[0] = Clamp16(start);
        thumb[1] = Clamp16(start + k - 1);
    } else {
        thumb[0] = 0;
        thumb[1] = Clamp16(track - 1);
    }
}

}  // namespace

// Takes the track lengths in pixels, th across and tv down, and writes inclusive first and last
// offsets into the page. A bar the page lacks gets -1, -1.
void ComputeScrollThumbs(T_TEXTPAGE* page, int32_t th, int32_t tv) {
    if (!page) return;
    if (page->hasVBar) PlaceThumb(page->text != nullptr, tv, page->visibleLines, page->totalLines, page->topLine, page->vThumb);
    else page->vThumb[0] = page->vThumb[1] = -1;
    if (page->hasHBar) {
        int32_t w = page->lineWidth;
        // A line exactly as wide as the view counts one column more, so 40 columns in a view of 40
        // become 41 and the thumb stays short of the whole track.
        if (w == page->visibleColumns || w == 0) ++w;
        PlaceThumb(page->text != nullptr, th, page->visibleColumns, w, page->firstColumn, page->hThumb);
    } else {
        page->hThumb[0] = page->hThumb[1] = -1;
    }
}

void DrawScrollBars(T_TEXTPAGE* page, const T_ITEMBOX* box) {
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    // Without a page there is just a vertical bar, whose handle fills the track.
    const bool vertical = !page || page->hasVBar, horizontal = page && page->hasHBar;
    int32_t tv = 0, th = 0;
    T_ITEMBOX arrows = *box;
    if (vertical) {
        // With both bars present the vertical one ends above the horizontal one, leaving the
        // corner free.
        arrows = {Clamp16(box->x1 - aw + 1), box->y0, box->x1, Clamp16(horizontal ? box->y1 - ah : box->y1),
                  box->foreground, box->background, box->style};
        DrawVScrollArrows(&arrows);
        // The track overlaps each arrow by one pixel, hence the + 2. A bar 100 high with arrows of
        // 16 has a track of 100 - 32 + 2 = 70, offsets 15 to 84, the same extent as the track box
        // built below.
        tv = arrows.y1 - arrows.y0 + 1 - 2 * ah + 2;
    }
    T_ITEMBOX hbox{box->x0, Clamp16(box->y1 - ah + 1), box->x1, box->y1, box->foreground, box->background, box->style};
    if (horizontal) {
        if (vertical) {
            // Fills the corner where the two bars meet, which neither of them draws.
            FillRect(box->x1 - aw + 1, box->y1 - ah + 1, box->x1 - 1, box->y1 - 1,
                     ResolveDialColour(DIALCOLOUR_SLIDER_BACKGROUND), kRectPlain);
            hbox.x1 = Clamp16(hbox.x1 - aw);
        }
        DrawHScrollArrows(&hbox);
        th = hbox.x1 - hbox.x0 + 1 - 2 * aw + 2;
    }
    // Has to follow both layouts, which yield tv and th, and precede the handle calls, which read
    // the thumbs from the page.
    if (page) ComputeScrollThumbs(page, th, tv);
    const int16_t handle = ResolveDialColour(DIALCOLOUR_SLIDER_HANDLE), back = ResolveDialColour(DIALCOLOUR_SLIDER_BACKGROUND);
    if (vertical) {
        const T_ITEMBOX track{Clamp16(box->x1 - aw + 1), Clamp16(box->y0 + ah - 1), box->x1, Clamp16(arrows.y1 - ah + 1),
                              handle, back, box->style};
        if (page) DrawSliderHandleV(&track, page->vThumb[0], page->vThumb[1]);
        else DrawSliderHandleV(&track, 0, tv - 1);
    }
    if (horizontal) {
        const T_ITEMBOX track{Clamp16(box->x0 + aw - 1), Clamp16(box->y1 - ah + 1), Clamp16(hbox.x1 - aw + 1), box->y1,
                              handle, back, box->style};
        DrawSliderHandleH(&track, page->hThumb[0], page->hThumb[1]);
    }
}

void DrawSliderHandleH(const T_ITEMBOX* box, int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    // A thumb of -1, -1 becomes 0, -1 here, which leaves the end before the start, so only the
    // track is drawn.
    a = std::max(a, 0);
    const int32_t hx0 = box->x0 + a;
    // A handle reaching past the right end is cut off, whereas the vertical routine moves it back.
    const int32_t hx1 = std::min<int32_t>(box->x0 + b, box->x1);
    DrawTrack(box, hx0, box->y0, hx1, box->y1, hx0 < box->x1 && hx1 >= hx0);
}

void DrawSliderHandleV(const T_ITEMBOX* box, int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    a = std::max(a, 0);
    const int32_t h = box->y1 - box->y0;
    // Moves an overlong position up and keeps its length: with h = 99, offsets 90 to 109 become 80
    // to 99. h is the last offset in the box, not its pixel count.
    if (b > h) {
        a = std::max(a + h - b, 0);
        b = h;
    }
    const int32_t hy0 = box->y0 + a;
    const int32_t hy1 = std::min<int32_t>(box->y0 + b, box->y1);
    DrawTrack(box, box->x0, hy0, box->x1, hy1, hy0 < box->y1 && hy1 >= hy0);
}

void DrawSlider(const T_DIALMSG* m, int32_t type) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return;
    // Saved before DrawItemFrame, which is handed the box by pointer.
    const uint8_t fill = uint8_t(box.foreground);
    if (DrawItemFrame(&box)) {
        // After a drawn frame the box grows by one pixel on each side, so the track's outline lies
        // just outside the area the frame call left.
        box.x0 = Clamp16(box.x0 - 1);
        box.y0 = Clamp16(box.y0 - 1);
        box.x1 = Clamp16(box.x1 + 1);
        box.y1 = Clamp16(box.y1 + 1);
    }
    const bool vertical = type == DIALITEM_SLIDER_V;
    const int32_t length = vertical ? box.y1 - box.y0 + 1 : box.x1 - box.x0 + 1;
    SliderValues s = ReadSlider(m->item);
    const int32_t h = HandleLength(s, length);
    const double v = ClampBetween(s.value, s.a, s.b);
    // The coloured bar starts at zero, or at the smaller end when both ends are positive. Ends of
    // -50 and 50 thus fill from the middle.
    const double origin = s.a > 0 && s.b > 0 ? std::min(s.a, s.b) : 0;
    T_ITEMBOX track = box;
    track.style = (box.style & ~(ITEMFLAG_FRAME_MASK | ITEMFLAG_INDENTED)) | ITEMFLAG_FRAME_BUTTON;
    track.foreground = ResolveDialColour(DIALCOLOUR_SLIDER_HANDLE);
    // Only length - h pixels are free for travel. With length 200, h 20, ends 0 and 100 and value
    // 50, p is 180 * 50 / 100 = 90, so a horizontal handle covers 90 to 109.
    const int32_t p = s.range != 0 ? Trunc(double(length - h) * (v - s.a) / s.range) : 0;
    int32_t first, last;
    if (vertical) {
        // Vertical offsets count from the top but end A is at the bottom, so the position is
        // mirrored.
        first = length - h - p;
        last = length - p - 1;
        DrawSliderHandleV(&track, first, last);
    } else {
        first = p;
        last = p + h - 1;
        DrawSliderHandleH(&track, first, last);
    }
    if (first > last) std::swap(first, last);
    int32_t q = s.range != 0 ? Trunc((origin - s.a) * length / s.range) : 0;
    if (vertical) q = length - q;
    // Keeps the origin off the outline. The inner max keeps the bounds in order for a track of one
    // pixel or less.
    q = std::clamp(q, 1, std::max(length - 1, 1));
    const uint8_t kind = (box.style & ITEMFLAG_FILL_RECT) ? kRectAlternate : kRectPlain;
    int32_t from = 0, to = -1;
    // Fills the gap between origin and handle. In the example q is 0, clamped to 1, and the fill
    // covers 1 to 89; an origin under the handle fills nothing.
    if (q < first) from = q, to = first - 1;
    else if (q > last) from = last + 1, to = q;
    if (to < from) return;
    if (vertical) FillRect(box.x0 + 1, box.y0 + from, box.x1 - 1, box.y0 + to, fill, kind);
    else FillRect(box.x0 + from, box.y0 + 1, box.x0 + to, box.y1 - 1, fill, kind);
}

// Works along one axis: start, end and pointer are x or y values chosen by the caller. Answers
// ITEM_CHANGED only when the stored value changes.
int32_t SliderInput(T_DIALMSG* m, int32_t start, int32_t end, int32_t pointer, int32_t type) {
    const T_DIALINPUT* e = m->event;
    if (!e) return 0;
    const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
    SliderValues s = ReadSlider(m->item);
    const double step = std::fabs(GetDialFloat(m->item, SLIDER_STEP));
    double page = std::fabs(GetDialFloat(m->item, SLIDER_PAGE));
    // A slider without a page size moves by its step when the track is pressed.
    if (page == 0) page = step;
    const bool vertical = type == DIALITEM_SLIDER_V;
    const int32_t d = end - start;
    const int32_t h = HandleLength(s, d);
    // Distance from end A to the middle of the handle. For a track from 0 to 200, h 20, ends 0 and
    // 100 and value 50, it is 90 + 10 = 100, so presses from 90 to 110 hit the handle.
    const int32_t along = s.range != 0 ? Trunc((s.value - s.a) * double(d - h) / s.range + double(h >> 1)) : h >> 1;
    const int32_t c = vertical ? end - along : start + along;
    // Both orientations use this one bit for dragging.
    const bool dragging = TestItemStateBits(SCROLLSTATE_VDRAG) != 0;
    const bool first = (e->character & 1) != 0, held = (e->buttons & 1) != 0;
    double value = s.value;
    switch (e->kind) {
        case DIALINPUT_PRESS:
        case DIALINPUT_REPEAT: {
            if (!first || dragging) break;
            double n = 0;
            // Beyond the handle a press or repeat moves one page. Once the handle has come under
            // the pointer, repeats do nothing, because only a fresh press starts a drag.
            if (pointer > c + h / 2) n = page;
            else if (pointer < c - h / 2) n = -page;
            else if (e->kind == DIALINPUT_PRESS) {
                SetItemStateBits(SCROLLSTATE_VDRAG);
                // The capture is set together with the drag bit and must be cleared with it.
                gItemCapture = 1;
                RequestDialogueRedraw();
            }
            // Pointer values grow downwards while a vertical slider grows upwards from end A, so
            // the direction flips.
            if (vertical) n = -n;
            value = s.a < s.b ? s.value + n : s.value - n;
            break;
        }
        case DIALINPUT_RELEASE:
        case DIALINPUT_CLICK:
            if (!dragging || !first) break;
            ClearItemStateBits(SCROLLSTATE_VDRAG);
            gItemCapture = 0;
            RequestDialogueRedraw();
            // With reporting but not immediate reporting, a drag is reported once, here at the
            // release, even if the value is back where it began.
            if ((style & kReportBits) == ITEMFLAG_REPORT) MarkItemActivated();
            break;
        case DIALINPUT_MOVE: {
            if (!dragging || !held) break;
            // Offset of the handle's edge nearest end A, with the pointer held at the handle's
            // middle.
            const int32_t x = vertical ? end - h / 2 - pointer : pointer - h / 2 - start;
            const double denominator = double(d - h + 1);
            // A handle longer than the track leaves no travel to divide by.
            if (denominator <= 0) break;
            // A step of 0 does not snap.
            const double moved = double(x) * s.range / denominator;
            // Steps count from end A, not from zero. Pointer 130 in the example gives x = 120 and
            // 120 * 100 / 181, about 66.3; a step of 5 truncates that to 65.
            value = step > 0 ? s.a + step * std::trunc(moved / step) : s.a + moved;
            break;
        }
        default:
            break;
    }
    if (value == s.value) return 0;
    // Clamped only after a change was asked for, so drawing and idle events leave a stored value
    // outside the ends as it is. The second comparison catches paging against an end, which then
    // causes no redraw or report.
    value = ClampBetween(value, s.a, s.b);
    if (value == s.value) return 0;
    SetDialFloat(m->item, SLIDER_VALUE, float(value));
    // Moves within a drag are held back here and reported by the release; a page step is reported
    // at once.
    if ((style & kReportBits) == ITEMFLAG_REPORT && !TestItemStateBits(SCROLLSTATE_VDRAG)) MarkItemActivated();
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

// Without this a drag cut short by a focus change would keep the capture, and the next move with
// the button held would go on dragging. The value reached so far stays, and no report is made.
void EndDragOnFocusLoss(const T_DIALMSG* m) {
    if (m->phase != FOCUS_LEAVING || !TestItemStateBits(SCROLLSTATE_VDRAG)) return;
    ClearItemStateBits(SCROLLSTATE_VDRAG);
    gItemCapture = 0;
}

namespace {

int32_t SliderItem(T_DIALMSG* m, int32_t type) {
    switch (m->msg) {
        case DIALMSG_DRAW:
            DrawSlider(m, type);
            return 0;
        case DIALMSG_OPEN:
            AddItemRegion(m, 0, ACCEPT_SLIDER);
            return 0;
        case DIALMSG_INPUT:
            if (!m->event) return 0;
            if (m->event->kind == DIALINPUT_KEY) {
                // Sliders handle no keys themselves, so a key goes back to the system.
                ReturnKeyToSystem();
                return 0;
            }
            // The orientation decides which pair of edges and which pointer coordinate SliderInput
            // sees.
            return type == DIALITEM_SLIDER_V ? SliderInput(m, m->y0, m->y1, m->event->y, type)
                                             : SliderInput(m, m->x0, m->x1, m->event->x, type);
        case DIALMSG_FOCUS:
            EndDragOnFocusLoss(m);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int32_t SliderHItem(T_DIALMSG* m) { return SliderItem(m, DIALITEM_SLIDER_H); }
int32_t SliderVItem(T_DIALMSG* m) { return SliderItem(m, DIALITEM_SLIDER_V); }
