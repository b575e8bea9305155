// The simple item types: group box, text control (static text or push
// button), toggle button, enumerated button, radio button, check box, pane
// and tab.
#include <algorithm>
#include <cstring>

#include "engine/core/config.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/run/layer2d.h"

namespace {

// Slots of these types beyond the shared ones.
enum : int32_t {
    // Slot numbers overlap on purpose, as each item type reads only its own names. Radio buttons,
    // check boxes, panes and tabs compare the value slot with slot 12, so DrawMarkAndLabel can
    // read a check box's on value through SLOT_OWN.
    SLOT_BORDER = 11,
    SLOT_ON = 12,
    SLOT_OFF = 13,
    SLOT_OWN = 12,
    SLOT_FIRST = 12,
    SLOT_LAST = 13,
    SLOT_STEP = 14,
};
// Images of radio buttons and check boxes.
constexpr int16_t kRadioOnImage = 195, kRadioOffImage = 196, kCheckOnImage = 197, kCheckOffImage = 199;
constexpr uint32_t kImageLeftStyle = 0xD00000;
// The two bits are read as a pair. REPORT alone activates once a press is complete. IMMEDIATE
// alone makes a text control activate on the press without changing its look. Both together make a
// text control flip its selection on a press.
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;
constexpr uint32_t kPaneHiddenBits = ITEMFLAG_HIDDEN | ITEMFLAG_NOCHILDREN;
constexpr char kLineBreak = 13;
// These are used as they stand, without ResolveDialColour, so an etched border ignores the item's
// own colours.
constexpr uint8_t kEtchedDark = 8, kEtchedLight = 15;

uint32_t Style(const T_DIALMSG* m) { return uint32_t(GetDialValue(m->item, SLOT_STYLE)); }


// True for REPORT without IMMEDIATE. Items that act on the press (enumerated and radio buttons,
// check boxes, tabs) use the same test at the press itself.
bool ReportsOnRelease(uint32_t style) { return (style & kReportBits) == ITEMFLAG_REPORT; }

// Check the event kind before calling this: a key event keeps its key in the same field, where the
// low bit says nothing about a button.
bool FirstButton(const T_DIALINPUT* e) { return (e->character & 1) != 0; }

bool Activation(const T_DIALINPUT* e) { return e->kind == DIALINPUT_KEY && e->character == kDialKeyUsed; }

// The guard of items that choose on a double click: a press on the item
// that took the last accepted press, within the double-click time of it, is
// swallowed with its release (a press on another item, of this dialogue or
// of another, is a press of its own).
struct DoublePress {
    // Far in the past, yet halved so that it stays clear of the end of the int32 range.
    int32_t lastPress = INT32_MIN / 2;
    int16_t dialogue = -1, item = -1;  // where the last accepted press was
    uint8_t swallowed = 0;
    // True when the event is to be ignored.
    bool Swallow(uint32_t style, const T_DIALINPUT* e) {
        // Items without the style bit leave the guard untouched, so their presses never shorten or
        // restart another item's window.
        if (!(style & ITEMFLAG_DOUBLECHOOSE)) return false;
        if (e->kind == DIALINPUT_PRESS) {
            // A press before the last one (the clock went back when an engine
            // started again) starts afresh.
            const int64_t elapsed = int64_t(e->time) - lastPress;
            // With a double-click time of 500, a press at 1000 is accepted and one at 1200
            // swallowed. The window still counts from 1000, so a press at 1600 is accepted again.
            // The 64-bit subtraction cannot overflow.
            if (e->dialogue == dialogue && e->item == item && elapsed >= 0 && elapsed <= gDoubleClickTime) {
                swallowed = 1;
                return true;
            }
            lastPress = int32_t(e->time);
            dialogue = e->dialogue;
            item = e->item;
            swallowed = 0;
            return false;
        }
        // Only the first button event that ends the swallowed press is eaten. Enter, leave, key
        // and repeat events still reach the item in between.
        if (swallowed && (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK ||
                          e->kind == DIALINPUT_DOUBLE_CLICK)) {
            swallowed = 0;
            return true;
        }
        return false;
    }
};
// One guard serves all text controls and another all toggle buttons, so a press on one type does
// not count as the first press for the other.
DoublePress sTextGuard, sToggleGuard;

}  // namespace

// Puts both guards back to their initial state, so the next press on any item is accepted whatever
// its time.
void ForgetItemPresses() {
    sTextGuard = {};
    sToggleGuard = {};
}

namespace {

// Returns ITEM_CHANGED so that a handler can end with this call. The redraw is only requested
// here; a caller that needs the new look on screen at once must also call PresentDialogues.
int32_t StoreStyle(T_DIALMSG* m, uint32_t style) {
    SetDialValue(m->item, SLOT_STYLE, int32_t(style));
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

void Fill(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t kind) {
    // Corners are inclusive: x0 == x1 is one pixel wide. Rectangles turned inside out by a large
    // inset are dropped here, so callers need not check.
    if (x1 >= x0 && y1 >= y0) QueueRect2D(x0, y0, x1, y1, colour, kind);
}

void HLine(int32_t x0, int32_t x1, int32_t y, uint8_t c) { DrawLine(int16_t(x0), int16_t(y), int16_t(x1), int16_t(y), c); }
void VLine(int32_t x, int32_t y0, int32_t y1, uint8_t c) { DrawLine(int16_t(x), int16_t(y0), int16_t(x), int16_t(y1), c); }

// Frame and label, with the selected look: colours swapped (unless kept) and
// the indented bit inverted for a framed item.
void DrawSelectedLook(const T_DIALMSG* m, uint32_t style) {
    // The box is a local copy. Swapping colours or flipping bits in it changes this drawing only,
    // never the item's slots.
    T_ITEMBOX box = ItemBoxOf(m);
    box.style = style;
    if (style & ITEMFLAG_SELECTED) {
        if (!(style & ITEMFLAG_KEEPCOLOURS)) std::swap(box.foreground, box.background);
        // Inverting rather than setting the bit makes a raised item look pressed in, and an item
        // that is indented at rest look raised.
        if (style & ITEMFLAG_FRAME_MASK) box.style ^= ITEMFLAG_INDENTED;
    }
    DrawItemFrame(&box);
    DrawItemLabel(&box, m->item, SLOT_LABEL);
}

void DrawMarkAndLabel(const T_DIALMSG* m, int16_t onImage, int16_t offImage) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return;
    DrawItemFrame(&box);
    // The mark follows from the value, not from the stored style. The SELECTED bit is then
    // rewritten to match, so a value changed elsewhere is shown correctly at the next draw.
    const bool on = GetDialValue(m->item, SLOT_VALUE) == GetDialValue(m->item, SLOT_OWN);
    uint32_t style = Style(m);
    style = on ? (style | ITEMFLAG_SELECTED) : (style & ~ITEMFLAG_SELECTED);
    SetDialValue(m->item, SLOT_STYLE, int32_t(style));
    const int16_t image = on ? onImage : offImage;
    const uint32_t kept = box.style;
    // The image is placed with its own alignment bits; the item's are put back before the label is
    // drawn.
    box.style = (box.style & ~(ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK)) | kImageLeftStyle;
    DrawImageInBox(&box, image);
    int16_t w = 0, h = 0;
    GetImageDisplayRecord(image, &w, &h);
    // The label starts four pixels after the image: with x0 = 10 and an image 13 wide it begins at
    // 27.
    box.x0 = int16_t(box.x0 + w + 4);
    box.style = kept;
    DrawItemLabel(&box, m->item, SLOT_LABEL);
}

}  // namespace

// ---- group box -----------------------------------------------------------------------------------------

int32_t BoxControlItem(T_DIALMSG* m) {
    // A group box only draws. It adds no region when the dialogue opens and ignores input.
    if (m->msg != DIALMSG_DRAW) return 0;
    const uint32_t style = Style(m);
    if (style & ITEMFLAG_HIDDEN) return 0;
    int32_t x0 = m->x0, y0 = m->y0, x1 = m->x1, y1 = m->y1;
    const uint8_t a = ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_A));
    const uint8_t b = ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_B));
    const uint8_t kind = (style & ITEMFLAG_BACK_RECT) ? 7 : 6;
    int32_t g = GetDialValue(m->item, SLOT_BORDER);
    // The border may take at most half the box each way. For a box 10 wide and 5 high the limits
    // are 5 and 2, so a border of 8 becomes 2.
    g = std::min({g, (x1 - x0 + 1) >> 1, (y1 - y0 + 1) >> 1});
    Fill(int16_t(x0 + std::max(g, 0)), int16_t(y0 + std::max(g, 0)), int16_t(x1 - std::max(g, 0)),
         int16_t(y1 - std::max(g, 0)), b, kind);
    // Without a border the work ends here, and the title is not drawn either.
    if (g <= 0) return 0;
    const uint32_t frame = style & ITEMFLAG_FRAME_MASK;
    // Indented without a frame style: two one-pixel rectangles with opposite shading, one on the
    // outer edge and one at the inner edge of the border, which together read as a groove.
    if (frame == 0 && (style & ITEMFLAG_INDENTED)) {
        if (x1 - x0 > 1 && y1 - y0 > 1) {
            HLine(x0, x1, y0, kEtchedDark);
            VLine(x0, y0 + 1, y1, kEtchedDark);
            HLine(x0 + 1, x1, y1, kEtchedLight);
            VLine(x1, y0 + 1, y1 - 1, kEtchedLight);
            // The inner rectangle lies on the border's last pixel: a border of 4 puts it 3 pixels
            // in. A border of 1 still needs an offset of 1, or both rectangles would coincide.
            const int32_t h = g > 1 ? g - 1 : g;
            const int32_t ix0 = x0 + h, iy0 = y0 + h;
            VLine(x1 - h, iy0 + 1, y1 - h, kEtchedDark);
            HLine(ix0 + 1, x1 - h, y1 - h, kEtchedDark);
            HLine(ix0, x1 - h, iy0, kEtchedLight);
            VLine(ix0, iy0, y1 - h, kEtchedLight);
        }
    } else if (frame == ITEMFLAG_FRAME_NORMAL) {
        const bool indented = (style & ITEMFLAG_INDENTED) != 0;
        const uint8_t t = ResolveDialColour(indented ? DIALCOLOUR_INDENTED_TOP : DIALCOLOUR_RAISED_TOP);
        const uint8_t u = ResolveDialColour(indented ? DIALCOLOUR_INDENTED_BOTTOM : DIALCOLOUR_RAISED_BOTTOM);
        // Draws one ring per pass and moves all four edges inwards by a pixel, stopping early when
        // the box is used up.
        for (int32_t k = 0; k < g && x1 > x0 && y1 > y0; ++k, ++x0, ++y0, --x1, --y1) {
            VLine(x0, y0, y1, t);
            HLine(x0 + 1, x1, y0, t);
            HLine(x0 + 1, x1, y1, u);
            VLine(x1, y0 + 1, y1 - 1, u);
        }
        // The loop has moved the corners inwards; the title below is placed from the original
        // ones.
        x0 = m->x0, y0 = m->y0, x1 = m->x1, y1 = m->y1;
    } else {
        // Other cases get a flat border in colour A, made of four strips that overlap at the
        // corners.
        Fill(int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y0 + g - 1), a, kind);
        Fill(int16_t(x0), int16_t(y1 - g + 1), int16_t(x1), int16_t(y1), a, kind);
        Fill(int16_t(x0), int16_t(y0 + g - 1), int16_t(x0 + g - 1), int16_t(y1 - g + 1), a, kind);
        Fill(int16_t(x1 - g + 1), int16_t(y0 + g - 1), int16_t(x1), int16_t(y1 - g + 1), a, kind);
    }
    const char* title = static_cast<const char*>(GetDialPointer(m->item, SLOT_LABEL));
    if (!title) return 0;
    const int16_t font = int16_t(GetDialValue(m->item, SLOT_FONT));
    int16_t cw = kDefaultCellWidth, ch = kDefaultCellHeight;
    GetFontCellSize(font, &cw, &ch);
    const int32_t n = DisplayTextLength(title);
    // The title starts one character cell in and is centred on the top edge: with y0 = 40 and
    // cells 16 high it begins at 32.
    const int32_t tx = x0 + cw, ty = y0 - (ch >> 1);
    // Clears half a cell on either side of the text, so the border appears interrupted. With x0 =
    // 10, cells 8 wide and 5 characters, the patch runs from 14 to 62. It must come before the
    // text.
    Fill(int16_t(tx - (cw >> 1)), int16_t(ty), int16_t(tx + n * cw + (cw >> 1)), int16_t(ty + ch), b, kind);
    DrawTextRun(int16_t(tx), int16_t(ty), font, a, n, title, 1);
    return 0;
}

// ---- text control and push button ---------------------------------------------------------------------

int32_t TextControlItem(T_DIALMSG* m) {
    uint32_t f = Style(m);
    switch (m->msg) {
        case DIALMSG_DRAW:
            if (f & ITEMFLAG_HIDDEN) return 0;
            DrawSelectedLook(m, f);
            return 0;
        case DIALMSG_OPEN: {
            // An item with both report bits keeps its selection between presses. It asks for
            // presses only, because the release branch below would clear the selection again.
            const bool pressOnly = (f & ITEMFLAG_DRAGDIALOGUE) || (f & kReportBits) == kReportBits;
            AddItemRegion(m, 0, pressOnly ? ACCEPT_PRESS : ACCEPT_BUTTON);
            if ((f & ITEMFLAG_RESET) && (f & ITEMFLAG_SELECTED))
                SetDialValue(m->item, SLOT_STYLE, int32_t(f & ~ITEMFLAG_SELECTED));
            return 0;
        }
        case DIALMSG_INPUT:
            break;
        default:
            return 0;
    }
    const T_DIALINPUT* e = m->event;
    // The order matters: a disabled item must not change the guard's state, and Swallow reads the
    // event without a null check.
    if ((f & ITEMFLAG_DISABLED) || !e || sTextGuard.Swallow(f, e)) return 0;
    const uint32_t before = f;
    int32_t result = 0;
    switch (e->kind) {
        case DIALINPUT_KEY:
            if (e->character != kDialKeyUsed) {
                ReturnKeyToSystem();
                return 0;
            }
            if ((f & kReportBits) == ITEMFLAG_IMMEDIATE) {
                MarkItemActivated();
                return 0;
            }
            // A key has no release, so the pressed look is stored and presented at once. The bit
            // is then cleared from f, and the final comparison stores the normal look again.
            if (!(f & ITEMFLAG_SELECTED)) {
                StoreStyle(m, f | ITEMFLAG_SELECTED);
                PresentDialogues();
            }
            f &= ~ITEMFLAG_SELECTED;
            if (ReportsOnRelease(f)) MarkItemActivated();
            result = ITEM_CHANGED;
            break;
        case DIALINPUT_PRESS:
        case DIALINPUT_REPEAT:
            if (!FirstButton(e)) break;
            // Activates without touching the style. A repeat event takes the same path, so each
            // one activates the item again.
            if ((f & kReportBits) == ITEMFLAG_IMMEDIATE) {
                MarkItemActivated();
                return 0;
            }
            if ((f & kReportBits) == kReportBits) f ^= ITEMFLAG_SELECTED;
            else f |= ITEMFLAG_SELECTED;
            break;
        case DIALINPUT_ENTER:
            // PRESSFOLLOW restores the pressed look when the pointer comes back with the first
            // button still held; leaving the item had cleared it.
            if ((f & ITEMFLAG_HOVER) || ((f & ITEMFLAG_PRESSFOLLOW) && (e->buttons & 1))) f |= ITEMFLAG_SELECTED;
            break;
        case DIALINPUT_LEAVE:
            f &= ~ITEMFLAG_SELECTED;
            break;
        case DIALINPUT_RELEASE:
        case DIALINPUT_CLICK:
        case DIALINPUT_DOUBLE_CLICK:
            if (!FirstButton(e)) break;
            // A hover item stays selected after the click, since its selection ends when the
            // pointer leaves.
            if (!(f & ITEMFLAG_HOVER)) f &= ~ITEMFLAG_SELECTED;
            result = ITEM_CHANGED;
            if (ReportsOnRelease(f)) MarkItemActivated();
            break;
        default:
            break;
    }
    // Both comparisons are needed. After a key, f can equal the style on entry while the slot
    // still holds the pressed look, so the slot is read again.
    if (f != uint32_t(GetDialValue(m->item, SLOT_STYLE)) || f != before) return StoreStyle(m, f);
    return result;
}

// ---- toggle button ---------------------------------------------------------------------------------------

int32_t ToggleButtonItem(T_DIALMSG* m) {
    const uint32_t f = Style(m);
    const int32_t on = GetDialValue(m->item, SLOT_ON), off = GetDialValue(m->item, SLOT_OFF);
    switch (m->msg) {
        case DIALMSG_DRAW: {
            if (f & ITEMFLAG_HIDDEN) return 0;
            // The value decides whether the button is on; the SELECTED bit only mirrors it and is
            // corrected here when the two differ.
            const bool isOn = GetDialValue(m->item, SLOT_VALUE) == on;
            const uint32_t style = isOn ? (f | ITEMFLAG_SELECTED) : (f & ~ITEMFLAG_SELECTED);
            if (style != f) SetDialValue(m->item, SLOT_STYLE, int32_t(style));
            DrawSelectedLook(m, style);
            return 0;
        }
        case DIALMSG_OPEN:
            if (f & ITEMFLAG_RESET) {
                SetDialValue(m->item, SLOT_VALUE, off);
                SetDialValue(m->item, SLOT_STYLE, int32_t(f & ~ITEMFLAG_SELECTED));
            }
            AddItemRegion(m, 0, (f & ITEMFLAG_HOVER) ? ACCEPT_HOVER_BUTTON : ACCEPT_PRESS_RELEASE_KEY);
            return 0;
        case DIALMSG_INPUT:
            break;
        default:
            return 0;
    }
    const T_DIALINPUT* e = m->event;
    if ((f & ITEMFLAG_DISABLED) || !e || sToggleGuard.Swallow(f, e)) return 0;
    const int32_t v = GetDialValue(m->item, SLOT_VALUE);
    int32_t next = v;
    const bool hover = (f & ITEMFLAG_HOVER) != 0;
    if ((e->kind == DIALINPUT_PRESS && FirstButton(e)) || Activation(e)) {
        // Any value other than the on value switches to on: with on = 1 and off = 0, a value of 7
        // becomes 1.
        if (!hover) next = v == on ? off : on;
    } else if (e->kind == DIALINPUT_KEY) {
        ReturnKeyToSystem();
    } else if (e->kind == DIALINPUT_ENTER && hover) {
        next = on;
    } else if (e->kind == DIALINPUT_LEAVE && hover) {
        next = off;
    } else if ((e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK || e->kind == DIALINPUT_DOUBLE_CLICK) &&
               FirstButton(e)) {
        // The press has already changed the value, so the activation that follows on release
        // reports the new state.
        if (ReportsOnRelease(f)) MarkItemActivated();
    }
    if (next == v) return 0;
    SetDialValue(m->item, SLOT_VALUE, next);
    SetDialValue(m->item, SLOT_STYLE, int32_t(next == on ? (f | ITEMFLAG_SELECTED) : (f & ~ITEMFLAG_SELECTED)));
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

// ---- enumerated button -----------------------------------------------------------------------------------

int32_t EnumeratedButtonItem(T_DIALMSG* m) {
    const uint32_t f = Style(m);
    const int32_t first = GetDialValue(m->item, SLOT_FIRST), last = GetDialValue(m->item, SLOT_LAST);
    const int32_t value = GetDialValue(m->item, SLOT_VALUE);
    switch (m->msg) {
        case DIALMSG_DRAW: {
            if (f & ITEMFLAG_HIDDEN) return 0;
            T_ITEMBOX box = ItemBoxOf(m);
            DrawItemFrame(&box);
            const char* text = static_cast<const char*>(GetDialPointer(m->item, SLOT_LABEL));
            if (!text) return 1;
            // Clamps for display only; the slot keeps its value. With first = 2, last = 5 and
            // value = 4, k is 2 and the third line is shown.
            const int32_t k = std::min(last, std::max(value, first)) - first;
            // A choice past the last line shows nothing.
            for (int32_t skip = 0; skip < k && *text; ++skip) {
                const char* cr = std::strchr(text, kLineBreak);
                text = cr ? cr + 1 : text + std::strlen(text);
            }
            char line[kLabelLineChars + 1];
            int32_t n = 0;
            while (text[n] && text[n] != kLineBreak && n < kLabelLineChars) line[n] = text[n], ++n;
            line[n] = 0;
            DrawTextInBox(&box, line, int16_t(GetDialValue(m->item, SLOT_FONT)));
            return 0;
        }
        case DIALMSG_OPEN:
            AddItemRegion(m, 0, ACCEPT_PRESS);
            return 0;
        case DIALMSG_INPUT:
            break;
        default:
            return 0;
    }
    const T_DIALINPUT* e = m->event;
    if ((f & (ITEMFLAG_DISABLED | ITEMFLAG_HIDDEN)) || !e || e->kind != DIALINPUT_PRESS || !FirstButton(e)) return 0;
    // Passing an end jumps to the opposite end, not by the remainder. In the range 0 to 3, value 2
    // with step 3 gives 0, and value 0 with step -1 gives 3.
    int32_t n = value + GetDialValue(m->item, SLOT_STEP);
    if (n < first) n = last;
    else if (n > last) n = first;
    if (n == value) return 0;
    SetDialValue(m->item, SLOT_VALUE, n);
    RequestDialogueRedraw();
    if (ReportsOnRelease(f)) MarkItemActivated();
    return ITEM_CHANGED;
}

// ---- radio button, check box, tab --------------------------------------------------------------------

namespace {

// A press of the first button or an activation; other keys go back.
bool Chooses(const T_DIALINPUT* e) {
    // Call this once per event: for a key that is not the item's own it also hands the key back to
    // the system.
    if (!e) return false;
    if (e->kind == DIALINPUT_KEY) {
        if (e->character == kDialKeyUsed) return true;
        ReturnKeyToSystem();
        return false;
    }
    return e->kind == DIALINPUT_PRESS && FirstButton(e);
}

// A radio button's or check box's drawing and opening; true for input that
// chooses the item (enabled, and a press or its key).
bool MarkChosen(T_DIALMSG* m, uint32_t f, int16_t onImage, int16_t offImage) {
    // Drawing may rewrite the style slot, which leaves the caller's f out of date. That does no
    // harm, because true is returned for input only, and that path writes nothing.
    switch (m->msg) {
        case DIALMSG_DRAW:
            DrawMarkAndLabel(m, onImage, offImage);
            return false;
        case DIALMSG_OPEN:
            AddItemRegion(m, 0, ACCEPT_PRESS_KEY);
            return false;
        case DIALMSG_INPUT:
            return !(f & ITEMFLAG_DISABLED) && Chooses(m->event);
        default:
            return false;
    }
}

}  // namespace

int32_t RadioButtonItem(T_DIALMSG* m) {
    const uint32_t f = Style(m);
    if (!MarkChosen(m, f, kRadioOnImage, kRadioOffImage)) return 0;
    const int32_t own = GetDialValue(m->item, SLOT_OWN);
    // Pressing the chosen button again does nothing and activates nothing. Nor does a choice clear
    // other buttons here: each works out its own mark when it is drawn.
    if (GetDialValue(m->item, SLOT_VALUE) == own) return 0;
    SetDialValue(m->item, SLOT_VALUE, own);
    SetDialValue(m->item, SLOT_STYLE, int32_t(f | ITEMFLAG_SELECTED));
    if (ReportsOnRelease(f)) MarkItemActivated();
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

int32_t CheckBoxItem(T_DIALMSG* m) {
    const uint32_t f = Style(m);
    if (!MarkChosen(m, f, kCheckOnImage, kCheckOffImage)) return 0;
    const int32_t on = GetDialValue(m->item, SLOT_ON), off = GetDialValue(m->item, SLOT_OFF);
    const int32_t v = GetDialValue(m->item, SLOT_VALUE);
    // A value that is neither on nor off counts as off: with on = 1 and off = 0, a value of 5
    // becomes 1, and the next press makes it 0.
    const int32_t next = v != on ? on : off;
    if (next == v) return 0;
    SetDialValue(m->item, SLOT_VALUE, next);
    SetDialValue(m->item, SLOT_STYLE, int32_t(next == on ? (f | ITEMFLAG_SELECTED) : (f & ~ITEMFLAG_SELECTED)));
    if (ReportsOnRelease(f)) MarkItemActivated();
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

int32_t PaneItem(T_DIALMSG* m) {
    if (m->msg != DIALMSG_DRAW && m->msg != DIALMSG_OPEN) return 0;
    uint32_t f = Style(m);
    const bool shown = GetDialValue(m->item, SLOT_VALUE) == GetDialValue(m->item, SLOT_OWN);
    // Both bits change together, so the children disappear with the pane. They are worked out
    // afresh on opening and on each draw, which overrides a HIDDEN bit set elsewhere.
    f = shown ? (f & ~kPaneHiddenBits) : (f | kPaneHiddenBits);
    SetDialValue(m->item, SLOT_STYLE, int32_t(f));
    if (m->msg == DIALMSG_DRAW && shown) {
        T_ITEMBOX box = ItemBoxOf(m);
        box.style = f;
        DrawItemFrame(&box);
    }
    return 0;
}

int32_t TabItem(T_DIALMSG* m) {
    const uint32_t f = Style(m);
    switch (m->msg) {
        case DIALMSG_DRAW: {
            // The tab draws its own outline, so the frame bits are dropped from this local copy;
            // the stored style keeps them.
            const uint32_t style = f & ~(ITEMFLAG_INDENTED | ITEMFLAG_FRAME_NORMAL);
            if (style & ITEMFLAG_HIDDEN) return 0;
            T_ITEMBOX box = ItemBoxOf(m);
            const bool disabled = (style & ITEMFLAG_DISABLED) != 0;
            const uint8_t o = ResolveDialColour(disabled ? DIALCOLOUR_DISABLED_OUTLINE : DIALCOLOUR_BUTTON_RAISED_OUTER);
            const uint8_t i = disabled ? uint8_t(box.background) : ResolveDialColour(DIALCOLOUR_BUTTON_RAISED_INNER_TOP);
            const uint8_t j = disabled ? uint8_t(box.foreground) : ResolveDialColour(DIALCOLOUR_BUTTON_RAISED_INNER_BOTTOM);
            const int32_t s = GetDialValue(m->item, SLOT_VALUE) == GetDialValue(m->item, SLOT_OWN) ? 1 : 0;
            const int32_t x0 = box.x0, y0 = box.y0, x1 = box.x1, b = box.y1 - 2;
            // The chosen tab's fill reaches two rows further down, closing the gap below it. With
            // box.y1 = 40, b is 38: an unchosen tab is filled to 38, the chosen one to 40.
            Fill(int16_t(x0 + 2), int16_t(y0 + 2), int16_t(x1 - 2), int16_t(b + 2 * s), uint8_t(box.background), 6);
            VLine(x0, y0 + 2, b, o);
            HLine(x0 + 2, x1 - 2, y0, o);
            VLine(x1, y0 + 2, b, o);
            // Single pixels, drawn as lines of length one, that join the sides to the top and
            // round off the corners.
            HLine(x0 + 1, x0 + 1, y0 + 1, o);
            HLine(x1 - 1, x1 - 1, y0 + 1, o);
            VLine(x0 + 1, y0 + 2, b + s, i);
            HLine(x0 + 2, x1 - 2, y0 + 1, i);
            VLine(x1 - 1, y0 + 2, b + s, j);
            // The label box ends at b in both states, so the text does not move when the tab is
            // chosen.
            box.y1 = int16_t(b);
            box.style = style | ITEMFLAG_FRAME_BUTTON;
            InsetItemBox(&box);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            return 0;
        }
        case DIALMSG_OPEN:
            AddItemRegion(m, 0, ACCEPT_PRESS_KEY);
            return 0;
        case DIALMSG_INPUT:
            break;
        default:
            return 0;
    }
    if ((f & ITEMFLAG_DISABLED) || !Chooses(m->event)) return 0;
    const int32_t own = GetDialValue(m->item, SLOT_OWN);
    if (GetDialValue(m->item, SLOT_VALUE) == own) return 0;
    // The value is stored before the activation is marked, so whatever handles the activation
    // finds the new choice in place.
    SetDialValue(m->item, SLOT_VALUE, own);
    RequestDialogueRedraw();
    if (ReportsOnRelease(f)) MarkItemActivated();
    return ITEM_CHANGED;
}
