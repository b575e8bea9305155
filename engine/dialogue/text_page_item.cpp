// The Editable Text Page item type (16): a multi-line text editor with scroll
// bars. It lays its page out inside the item, registers the regions of the
// text, the margin and the scroll bars, keeps its scroll position, caret and
// selection in its value slots, and turns keys and pointer events into page
// operations (engine/dialogue/text_page.h).
//
// Slots: 11 the text, 13 its capacity (the text stays shorter), 14 the line
// width (0 or less: the page's width), 15 first column, 16 top line, 17 caret,
// 18 and 19 the selection. A slot that cannot keep a value (null, read-only)
// leaves the page's own value alone.
#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/fixed_math.h"
#include "engine/core/pointer.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/scroll_bars.h"
#include "engine/dialogue/text_line.h"
#include "engine/dialogue/text_page.h"
#include "engine/shell_services.h"

namespace {

enum : int32_t {
    PAGE_TEXT = 11,
    PAGE_CAPACITY = 13,
    PAGE_LINE_WIDTH = 14,
    PAGE_FIRST_COLUMN = 15,
    PAGE_TOP_LINE = 16,
    PAGE_CARET = 17,
    PAGE_ANCHOR = 18,
    PAGE_END = 19,
};
// Region codes.
enum : int16_t {
    // The text code is also what the margin turns into in PagePointer, so a press in the margin is
    // handled with the text region's corner as origin.
    PAGEREGION_TEXT = 0,
    PAGEREGION_VTRACK = 1,
    // The codes from here to PAGEREGION_RIGHT must stay consecutive, because ArrowPointer finds
    // its state bit by subtracting this value from the code.
    PAGEREGION_UP = 2,
    PAGEREGION_DOWN = 3,
    PAGEREGION_HTRACK = 4,
    PAGEREGION_LEFT = 5,
    PAGEREGION_RIGHT = 6,
    PAGEREGION_MARGIN = 7,
};
// Run-time state bits beyond the scroll bars'.
enum : uint32_t {
    PAGESTATE_SELECTING = 0x400000,
    PAGESTATE_DRAGS = SCROLLSTATE_VDRAG | SCROLLSTATE_HDRAG | PAGESTATE_SELECTING,
    // Bits 16 to 22, which include the selecting bit; PageFocus clears the whole range on a focus
    // message.
    PAGESTATE_ALL = 0x7F0000,
};
// With one of these style bits set the scroll-bar box is a pixel larger on each side. PageBoxes
// and PageDraw both test them, so the registered regions and the drawn bars change together.
constexpr uint32_t kScrollBoxGrowBits = ITEMFLAG_INDENTED | ITEMFLAG_FRAME_NORMAL | ITEMFLAG_FRAME_BUTTON;
constexpr uint8_t kQueueMode = 2;
// A typed tab enters the text as four blanks, so it counts as four characters against the
// capacity.
constexpr char kTabBlanks[] = "    ";
constexpr uint16_t kTabCharacter = 9;
constexpr uint16_t kBackspace = 8;

// Key codes of the page (main, cursor block, keypad), modifiers as the text line's.
enum : uint16_t {
    PKEY_COPY_C = 0x2E,
    PKEY_CUT_X = 0x2D,
    PKEY_PASTE_V = 0x2F,
    PKEY_INSERT = 0x52,
    PKEY_BLOCK_INSERT = 0x72,
    PKEY_DELETE = 0x53,
    PKEY_BLOCK_DELETE = 0x73,
    PKEY_PAD_COPY = 0xFFB2,
};
struct NavKey {
    uint16_t codes[3];
};
// The order is the row order of kNavKeys. NAV_NONE is both the row count of that table and the
// answer for a key that is not in it.
enum Nav { NAV_HOME, NAV_UP, NAV_PAGE_UP, NAV_LEFT, NAV_RIGHT, NAV_END, NAV_DOWN, NAV_PAGE_DOWN, NAV_NONE };
// The page keys have just two codes, so the first is repeated in the third place. A zero there
// would make key code 0 match a page key.
constexpr NavKey kNavKeys[NAV_NONE] = {
    {{0x47, 0x67, 0xFF97}}, {{0x48, 0x68, 0xFFAD}}, {{0x49, 0x69, 0x49}}, {{0x4B, 0x6B, 0xFF93}},
    {{0x4D, 0x6D, 0xFF94}}, {{0x4F, 0x6F, 0xFF95}}, {{0x50, 0x70, 0xFFB1}}, {{0x51, 0x71, 0x51}},
};

// The result is null when the item has no buffer, which the draw, focus and input handlers check
// before they use the page.
T_TEXTPAGE* Page() { return static_cast<T_TEXTPAGE*>(GetItemBuffer()); }
uint32_t Style(const T_DIALMSG* m) { return uint32_t(GetDialValue(m->item, SLOT_STYLE)); }

// A size of zero or less is replaced by the default, because the callers divide pixel distances by
// both results.
void CellSize(int16_t font, int32_t* cw, int32_t* ch) {
    int16_t w = kDefaultCellWidth, h = kDefaultCellHeight;
    GetFontCellSize(font, &w, &h);
    *cw = w > 0 ? w : kDefaultCellWidth;
    *ch = h > 0 ? h : kDefaultCellHeight;
}

// Whether the slot keeps what is written to it.
bool SlotKeeps(const uint8_t* item, int32_t slot) {
    // The slot must lie wholly inside the item record. This comes before the flags are loaded,
    // since a short record has no flags at that offset to read.
    if (DialSlotOffset(slot) + DIALVALUE_SIZE > LoadU16(item, ITEMREC_LENGTH)) return false;
    const uint16_t flags = LoadU16(item, size_t(DialSlotOffset(slot)));
    const uint16_t kind = DialValueKind(flags);
    return !(flags & DIALVALUE_READONLY) && (kind == DIALKIND_VALUE || kind == DIALKIND_BUFFER || kind == DIALKIND_BUFPTR);
}

// The field stays as it was when the slot keeps nothing, so it must hold a usable value before the
// call.
void ReadSlot(const uint8_t* item, int32_t slot, int32_t* field) {
    if (SlotKeeps(item, slot)) *field = GetDialValue(item, slot);
}

void WriteSlot(uint8_t* item, int32_t slot, int32_t value) {
    if (SlotKeeps(item, slot)) SetDialValue(item, slot, value);
}

// The content box and the scroll-bar box of the item.
void PageBoxes(const T_DIALMSG* m, T_ITEMBOX* content, T_ITEMBOX* scroll) {
    *content = ItemBoxOf(m);
    // The scroll box starts as a copy of the inset content box, so growing it below leaves the
    // text area where it is.
    InsetItemBox(content);
    *scroll = *content;
    if (content->style & kScrollBoxGrowBits) {
        scroll->x0 = int16_t(scroll->x0 - 1);
        scroll->y0 = int16_t(scroll->y0 - 1);
        scroll->x1 = int16_t(scroll->x1 + 1);
        scroll->y1 = int16_t(scroll->y1 + 1);
    }
}

// The page as its slots and text say now: the text bound again, the table
// laid out afresh (the text may have changed behind the page), the scroll
// position, caret and selection read back and kept inside the text. False
// without a text.
bool SyncPage(T_DIALMSG* m, T_TEXTPAGE* page) {
    // The pointer is fetched again for each message rather than kept, so a text replaced between
    // two messages is picked up here.
    auto* text = static_cast<char*>(GetDialPointer(m->item, PAGE_TEXT));
    page->text = text;
    if (!text) {
        // An empty line table makes LocatePageOffset answer -1, so no offset is looked up in lines
        // of a text that is gone.
        page->laidOut = 0;
        return false;
    }
    // The slot value is 32 bits wide and the field 16, so it passes through a local and is clamped
    // before it is narrowed.
    int32_t column = page->firstColumn;
    ReadSlot(m->item, PAGE_FIRST_COLUMN, &column);
    page->firstColumn = int16_t(std::clamp<int32_t>(column, 0, page->lineWidth));
    ReadSlot(m->item, PAGE_TOP_LINE, &page->topLine);
    ReadSlot(m->item, PAGE_CARET, &page->caret);
    ReadSlot(m->item, PAGE_ANCHOR, &page->anchor);
    ReadSlot(m->item, PAGE_END, &page->selEnd);
    page->topLine = std::max(page->topLine, 0);
    // The order matters: the layout needs a top line of at least 0, LimitPageScroll needs the line
    // count this gives, and the clamps below need the text length the layout stores.
    page->totalLines = LayoutPageFromTop(page);
    LimitPageScroll(page);
    const int32_t n = page->textLength;
    page->caret = std::clamp(page->caret, 0, n);
    // A selection with one end missing counts as none. After this both ends are -1 or both are at
    // least 0, so the two lines below need just an upper limit.
    if (page->anchor < 0 || page->selEnd < 0) page->anchor = page->selEnd = -1;
    page->anchor = std::min(page->anchor, n);
    page->selEnd = std::min(page->selEnd, n);
    return true;
}

// Stores the page state where the next SyncPage reads it; a change not written back would be
// undone there for the slots that keep values. The scroll limits are applied first, so that the
// slots receive a position the text allows.
void WriteBack(T_DIALMSG* m, T_TEXTPAGE* page) {
    LimitPageScroll(page);
    WriteSlot(m->item, PAGE_CARET, page->caret);
    WriteSlot(m->item, PAGE_FIRST_COLUMN, page->firstColumn);
    WriteSlot(m->item, PAGE_TOP_LINE, page->topLine);
    WriteSlot(m->item, PAGE_ANCHOR, page->anchor);
    WriteSlot(m->item, PAGE_END, page->selEnd);
}

// The caret is shared between items, so both the dialogue and the item number must match the ones
// now being dispatched before this item may place it.
bool OwnsCaret() { return gCaretDialogue == gDispatchDialogue && gCaretItem == gDispatchItemNumber; }

void PlaceCaret(const T_DIALMSG* m, T_TEXTPAGE* page) {
    const T_ITEMBOX box = ItemBoxOf(m);
    const T_PAGECOLOURS colours{m->x0, m->y0, uint8_t(box.foreground), uint8_t(box.background)};
    PlacePageCaret(page, &colours);
}

// ---- open ----------------------------------------------------------------------------------------

void AddRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t code, int16_t image, uint16_t kinds) {
    // The corners are computed in 32 bits and limited to the 16-bit range of the region record
    // instead of wrapping round.
    const T_DIALREGION region{Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), code, image, kinds};
    AddDialogueRegion(&region);
}

// Works in a fixed order: the buffer, the optional reset of the slots, the geometry, the regions,
// and then SyncPage, whose layout depends on the line width and visible lines set here. Returns 1
// without a buffer or a text; in the latter case the regions are already registered.
int32_t PageOpen(T_DIALMSG* m) {
    auto* page = static_cast<T_TEXTPAGE*>(AllocItemBuffer(int32_t(sizeof(T_TEXTPAGE))));
    if (!page) return 1;
    const uint32_t style = Style(m);
    // The reset goes through the slots, since SyncPage further down loads the page's position,
    // caret and selection from them.
    if (style & ITEMFLAG_RESET) {
        SetDialValue(m->item, PAGE_FIRST_COLUMN, 0);
        SetDialValue(m->item, PAGE_TOP_LINE, 0);
        SetDialValue(m->item, PAGE_ANCHOR, -1);
        SetDialValue(m->item, PAGE_END, -1);
        SetDialValue(m->item, PAGE_CARET, 0);
    }
    const int16_t font = int16_t(GetDialValue(m->item, SLOT_FONT));
    int32_t cw, ch;
    CellSize(font, &cw, &ch);
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    T_ITEMBOX content, scroll;
    PageBoxes(m, &content, &scroll);
    // The text keeps two pixels from the content box at the left, top and bottom; at the right it
    // gives up the width of the vertical bar.
    int32_t tx0 = content.x0 + 2, ty0 = content.y0 + 2, tx1 = content.x1 - aw - 1, ty1 = content.y1 - 2;
    int32_t sy1 = scroll.y1;
    const int32_t sx0 = scroll.x0, sy0 = scroll.y0, sx1 = scroll.x1 - aw;
    // An active page gives up one cell at the left, which becomes the margin region; the caret at
    // column 0 has room there.
    if (style & ITEMFLAG_ACTIVE) tx0 += cw;
    // The number of whole cells across the text area. With tx0 10, tx1 169 and cells 8 wide, 160
    // pixels give 20.
    const int32_t fits = std::max((tx1 - tx0 + 1) / cw, 1);
    int32_t width = GetDialValue(m->item, PAGE_LINE_WIDTH);
    if (width <= 0) width = fits;
    width = std::clamp(width, 1, kMaxPageLineWidth);
    // A width taken from the page itself equals the cells that fit, so it brings no horizontal
    // bar. With 20 cells fitting, a slot value of 80 does.
    const bool horizontal = width > fits;
    if (horizontal) {
        // The horizontal bar takes its height from the text area and from the vertical bar alike,
        // so both must shrink before the regions are computed.
        ty1 -= ah;
        sy1 -= ah;
    }
    page->hasHBar = horizontal ? 1 : 0;
    page->hasVBar = 1;
    page->lineWidth = int16_t(width);
    page->lineGap = 0;
    page->font = font;
    // The text area is stored relative to the item's corner. The drawing and caret calls receive
    // the corner itself in T_PAGECOLOURS.
    page->x = Clamp16(tx0 - m->x0);
    page->y = Clamp16(ty0 - m->y0);
    page->right = Clamp16(tx1 - m->x0);
    page->bottom = Clamp16(ty1 - m->y0);
    // An item too small for one cell still gets one column and one line. The line count is capped
    // at the size of the line table, which holds one entry for each visible line.
    page->visibleColumns = int16_t(std::clamp((page->right - page->x - 1) / cw, 1, width));
    page->visibleLines = int16_t(std::clamp((page->bottom - page->y - 1) / ch, 1, kPageLineSlots));
    page->overwrite = 0;
    // The starting selection for an item whose selection slots keep nothing; slots that do keep
    // values replace it in SyncPage.
    page->anchor = page->selEnd = -1;
    // An inactive page registers no text or margin region, so PagePointer finds no region for
    // those codes; its scroll bars are registered all the same.
    if (style & ITEMFLAG_ACTIVE) {
        const int16_t pointer = TextPointerImageForFont(font);
        AddRegion(tx0, ty0, tx1, ty1, PAGEREGION_TEXT, pointer, ACCEPT_EDITABLE_TEXT);
        AddRegion(tx0 - cw, ty0, tx0, ty1, PAGEREGION_MARGIN, pointer, ACCEPT_EDITABLE_TEXT);
    }
    // The vertical bar is split without gaps or overlaps. With sy0 0, sy1 99 and arrows 16 high,
    // the up arrow takes 0 to 15, the track 16 to 83 and the down arrow 84 to 99.
    AddRegion(sx1 + 1, sy1 - ah + 1, sx1 + aw, sy1, PAGEREGION_DOWN, DIALIMAGE_ARROW, ACCEPT_SCROLL_ARROW);
    AddRegion(sx1 + 1, sy0 + ah, sx1 + aw, sy1 - ah, PAGEREGION_VTRACK, DIALIMAGE_ARROW, ACCEPT_SLIDER);
    AddRegion(sx1 + 1, sy0, sx1 + aw, sy0 + ah - 1, PAGEREGION_UP, DIALIMAGE_ARROW, ACCEPT_SCROLL_ARROW);
    if (horizontal) {
        // The horizontal bar starts one pixel below sy1, which was raised above to make room for
        // it, and ends at sx1, so the corner below the vertical bar belongs to no region.
        AddRegion(sx0, sy1 + 1, sx0 + aw - 1, sy1 + ah, PAGEREGION_LEFT, DIALIMAGE_ARROW, ACCEPT_SCROLL_ARROW);
        AddRegion(sx0 + aw, sy1 + 1, sx1 - aw, sy1 + ah, PAGEREGION_HTRACK, DIALIMAGE_ARROW, ACCEPT_SLIDER);
        AddRegion(sx1 - aw + 1, sy1 + 1, sx1, sy1 + ah, PAGEREGION_RIGHT, DIALIMAGE_ARROW, ACCEPT_SCROLL_ARROW);
    }
    if (!SyncPage(m, page)) return 1;
    // Scrolls the stored caret into view. The keep mode is needed because a plain move would clear
    // the selection just read from the slots.
    MovePageCaretToOffset(page, page->caret, kPageKeepSelection);
    WriteBack(m, page);
    return 0;
}

// ---- draw and focus ------------------------------------------------------------------------------

int32_t PageDraw(T_DIALMSG* m) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return 0;
    const uint8_t foreground = uint8_t(box.foreground), background = uint8_t(box.background);
    DrawItemFrame(&box);
    if (box.style & kScrollBoxGrowBits) {
        box.x0 = int16_t(box.x0 - 1);
        box.y0 = int16_t(box.y0 - 1);
        box.x1 = int16_t(box.x1 + 1);
        box.y1 = int16_t(box.y1 + 1);
    }
    const uint8_t outline = ResolveDialColour(DIALCOLOUR_BUTTON_RAISED_OUTER);
    DrawLine(box.x0, box.y0, box.x1, box.y0, outline);
    DrawLine(box.x0, box.y1, box.x1, box.y1, outline);
    DrawLine(box.x0, box.y0, box.x0, box.y1, outline);
    DrawLine(box.x1, box.y0, box.x1, box.y1, outline);
    T_TEXTPAGE* page = Page();
    if (!page) {
        // Without a buffer the frame and the bars still appear, the bars without a page to take
        // positions from.
        DrawScrollBars(nullptr, &box);
        return 0;
    }
    // The page is synchronised before the bars and the text are drawn, so both show the same
    // scroll position. Without a text the outline is already drawn when this returns 1.
    if (!SyncPage(m, page)) return 1;
    DrawScrollBars(page, &box);
    const T_PAGECOLOURS colours{m->x0, m->y0, foreground, background};
    DrawTextPage(page, &colours, 0, 0, page->visibleLines - 1, page->visibleColumns - 1, kQueueMode);
    if (OwnsCaret()) PlacePageCaret(page, &colours);
    return 0;
}

int32_t PageFocus(T_DIALMSG* m) {
    T_TEXTPAGE* page = Page();
    if (m->phase == FOCUS_ENTERING) {
        TakeTextCursor();
        // The caret is taken before it is placed, since PlacePageCaret expects its caller to own
        // it.
        if ((Style(m) & ITEMFLAG_ACTIVE) && page && SyncPage(m, page)) PlaceCaret(m, page);
        SetDialogueFlags(DIALFLAG_EDITING);
    } else if (m->phase == FOCUS_LEAVING) {
        ReleaseTextCursor();
        ClearDialogueFlags(DIALFLAG_EDITING);
        // Focus can leave in the middle of a drag, so the pointer capture is given up here. The
        // test must come before the state bits are cleared below.
        if (TestItemStateBits(PAGESTATE_DRAGS)) gItemCapture = 0;
    }
    ClearItemStateBits(PAGESTATE_ALL);
    return 0;
}

// ---- keys ----------------------------------------------------------------------------------------

enum class Action { Navigate, Delete, Cut, Copy, Paste, Type, Return };

// Sorts a key by its character, key code and modifiers, and the order of the tests decides. Delete
// and Insert are recognised before the Ctrl test, and then just without a character, so Ctrl with
// Delete still deletes. Insert without Shift falls through to Navigate, which does not know it.
Action Decode(uint16_t c, uint16_t k, uint16_t mods) {
    if (c == 0) {
        if (k == PKEY_DELETE || k == PKEY_BLOCK_DELETE) return (mods & TEXTMOD_SHIFT) ? Action::Cut : Action::Delete;
        if ((k == PKEY_INSERT || k == PKEY_BLOCK_INSERT) && (mods & TEXTMOD_SHIFT)) return Action::Paste;
        if (k == PKEY_PAD_COPY) return Action::Copy;
    }
    if (mods & TEXTMOD_CTRL) {
        if (k == PKEY_COPY_C) return Action::Copy;
        if (k == PKEY_CUT_X) return Action::Cut;
        if (k == PKEY_PASTE_V) return Action::Paste;
        // Other Ctrl keys count as navigation even when they carry a character. Navigate refuses
        // those that are not in its table, and PageKeys then returns them to the system.
        return Action::Navigate;
    }
    if (c == 0) return Action::Navigate;
    // Alt with a character is not typed but handed back; Alt with a key that has no character has
    // already gone to navigation.
    if (mods & TEXTMOD_ALT) return Action::Return;
    return Action::Type;
}

Nav NavOf(uint16_t k) {
    for (int32_t n = 0; n < NAV_NONE; ++n)
        for (uint16_t code : kNavKeys[n].codes)
            if (code == k) return Nav(n);
    return NAV_NONE;
}

// The caret's display line and column in the whole text.
void CaretCell(const T_TEXTPAGE* page, int32_t* column, int32_t* line) {
    // PageLineOfOffset counts a caret at a wrap as standing in the following line, at column 0.
    int32_t start = 0;
    *line = PageLineOfOffset(page, page->caret, &start);
    *column = page->caret - start;
}

// Start and end of the caret's display line (a caret at a non-empty text
// line's end belongs to its last row).
void CaretRow(const T_TEXTPAGE* page, int32_t* rowStart, int32_t* rowEnd) {
    int32_t ls = 0, le = 0;
    LineBoundsAt(page->text, page->caret, &ls, &le);
    int32_t q = page->caret;
    // With a line width of 10 and a text line from 0 to 20, a caret at 20 is treated as 19 and
    // gets the row 10 to 20. Without the step back its row would start and end at 20, and Home
    // would not move it. A caret at 10 gets the same row.
    if (q == le && le > ls) --q;
    *rowStart = ls + (q - ls) / page->lineWidth * page->lineWidth;
    *rowEnd = std::min(*rowStart + page->lineWidth, le);
}

// Moves by a navigation key; false for a key that is not one.
bool Navigate(T_TEXTPAGE* page, uint16_t k, uint16_t mods) {
    const bool ctrl = (mods & TEXTMOD_CTRL) != 0;
    // The Shift bits serve directly as the selection mode: without Shift the mode is 0, which
    // clears the selection.
    const int32_t mode = mods & TEXTMOD_SHIFT;
    const int32_t p = page->caret;
    int32_t column = 0, line = 0;
    // The cell counts from the start of the text and not from the top line, so it stays valid
    // after the scrolling done in the cases below.
    CaretCell(page, &column, &line);
    switch (NavOf(k)) {
        case NAV_HOME: {
            int32_t rowStart = 0, rowEnd = 0;
            CaretRow(page, &rowStart, &rowEnd);
            MovePageCaretToOffset(page, ctrl ? 0 : rowStart, mode);
            return true;
        }
        case NAV_END: {
            int32_t rowStart = 0, rowEnd = 0;
            CaretRow(page, &rowStart, &rowEnd);
            MovePageCaretToOffset(page, ctrl ? page->textLength : rowEnd, mode);
            return true;
        }
        case NAV_LEFT:
            // At the start of the text the key is used up but nothing changes, the selection
            // included.
            if (p > 0) MovePageCaretToOffset(page, ctrl ? PrevWordStart(page->text, p) : p - 1, mode);
            return true;
        case NAV_RIGHT:
            if (p < page->textLength) MovePageCaretToOffset(page, ctrl ? NextWordStart(page->text, p) : p + 1, mode);
            return true;
        case NAV_UP:
            if (p == 0) return true;
            // Ctrl scrolls the page by one line in addition to the caret's own move.
            if (ctrl && page->topLine > 0) ScrollPageLines(page, -1);
            if (line > 0) MovePageCaretToCell(page, column, line - 1, mode);
            return true;
        case NAV_DOWN:
            if (p >= page->textLength) return true;
            if (ctrl) ScrollPageLines(page, 1);
            MovePageCaretToCell(page, column, line + 1, mode);
            return true;
        case NAV_PAGE_UP: {
            const int32_t scrolled = -ScrollPageLines(page, -page->visibleLines);
            if (scrolled == page->visibleLines) MovePageCaretToCell(page, column, line - scrolled, mode);
            else MovePageCaretToCell(page, 0, page->topLine, mode);
            return true;
        }
        case NAV_PAGE_DOWN: {
            if (page->topLine >= page->totalLines - page->visibleLines) return true;
            const int32_t scrolled = ScrollPageLines(page, page->visibleLines);
            if (scrolled == page->visibleLines) MovePageCaretToCell(page, column, line + scrolled, mode);
            else MovePageCaretToOffset(page, page->textLength, mode);
            return true;
        }
        default:
            return false;
    }
}

// Replaces the selection (or the range at the caret) by the insertion; 1 and
// nothing changed when the text would reach its capacity.
int32_t ReplaceSelection(T_DIALMSG* m, T_TEXTPAGE* page, int32_t start, int32_t end, const char* insertion) {
    const int32_t length = page->textLength;
    // The start is limited first because it is the lower limit for the end, so the removed length
    // is never negative.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const int32_t inserted = insertion ? int32_t(std::strlen(insertion)) : 0;
    // The text may not reach its capacity, nor its terminator leave the block it lies in.
    const int32_t capacity = std::min(GetDialValue(m->item, PAGE_CAPACITY), DialDataRoom(page->text));
    // Computed in 64 bits so that adding a long insertion cannot overflow before the capacity
    // test.
    const int64_t newLength = int64_t(length) - (end - start) + inserted;
    // The new length does not count the terminator, so it must stay below the capacity. With
    // capacity 100, length 95 and 3 characters selected, inserting 7 gives 99 and passes, while 8
    // gives 100 and is refused. A pure deletion is not held to the limit.
    if (inserted > 0 && newLength >= capacity) return 1;
    // The tail moves first, or the insertion would overwrite it; the extra byte is the terminator.
    // Putting X over offsets 2 to 4 of abcdef moves ef to offset 3 and gives abXef. The two ranges
    // can overlap, hence memmove.
    std::memmove(page->text + start + inserted, page->text + end, size_t(length - end + 1));
    if (inserted) std::memcpy(page->text + start, insertion, size_t(inserted));
    page->textLength = int32_t(newLength);
    // The line table still describes the old text, so it is rebuilt before the caret move below
    // relies on it.
    page->totalLines = LayoutPageFromTop(page);
    page->anchor = page->selEnd = -1;
    MovePageCaretToOffset(page, start + inserted, 0);
    return 0;
}

// Turns one key into at most one call of ReplaceSelection: a range to remove and a string to put
// there, either of which may be empty. Returns 1 when the clipboard or the capacity refuses the
// action.
int32_t PageKeys(T_DIALMSG* m, T_TEXTPAGE* page) {
    const T_DIALINPUT* e = m->event;
    if (e->character == kDialKeyUsed) return 0;
    const uint16_t c = e->character, k = e->keyCode, mods = e->modifiers;
    const Action action = Decode(c, k, mods);
    // Text is stored one byte for each character, so a character above 0xFF cannot be kept and
    // goes back to the system.
    if (action == Action::Return || (action == Action::Type && c > 0xFF)) {
        ReturnKeyToSystem();
        return 0;
    }
    if (action == Action::Navigate) {
        if (!Navigate(page, k, mods)) {
            ReturnKeyToSystem();
            return 0;
        }
        WriteBack(m, page);
        return 0;
    }
    int32_t start = page->caret, end = page->caret;
    // Two equal ends select nothing, so Delete and Backspace then act on a single character at the
    // caret.
    const bool selection = page->anchor >= 0 && page->selEnd >= 0 && page->anchor != page->selEnd;
    if (selection) {
        start = std::min(page->anchor, page->selEnd);
        end = std::max(page->anchor, page->selEnd);
    }
    // The second byte stays zero because ReplaceSelection measures the insertion with strlen.
    char one[2] = {0, 0};
    const char* insertion = nullptr;
    switch (action) {
        case Action::Delete:
            if (!selection) {
                if (page->caret >= page->textLength) return 0;
                end = start + 1;
            }
            break;
        case Action::Copy:
        case Action::Cut:
            if (!selection) return 0;
            // The clipboard is filled before anything is removed, so a failed Cut leaves the text
            // as it was.
            if (!SetDialogueClipboard(page->text + start, end - start)) return 1;
            if (action == Action::Copy) return 0;
            break;
        case Action::Paste:
            // Clipboard contents of another kind are refused, since the data is used below as a
            // zero-terminated string.
            if (!gEditorClipboard || gEditorClipboardKind != kDialogueClipboardKind) return 1;
            insertion = static_cast<const char*>(gEditorClipboard);
            break;
        default:  // typing
            // The insertion stays null, so with a selection Backspace removes just that, and
            // otherwise the one character before the caret.
            if (c == kBackspace) {
                if (!selection) {
                    if (page->caret == 0 || page->textLength == 0) return 0;
                    start = page->caret - 1;
                }
            } else if (c == kTabCharacter) {
                insertion = kTabBlanks;
            } else {
                // The Return character has no case of its own: 13 is stored as typed and is the
                // page's line break.
                one[0] = char(c);
                insertion = one;
            }
            break;
    }
    const int32_t result = ReplaceSelection(m, page, start, end, insertion);
    WriteBack(m, page);
    return result;
}

// ---- pointer -------------------------------------------------------------------------------------

int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void ScrollColumns(T_TEXTPAGE* page, int32_t n) {
    // The limit here merely keeps the column within its 16-bit field; WriteBack applies the one
    // that depends on the line width.
    page->firstColumn = int16_t(std::clamp<int32_t>(page->firstColumn + n, 0, kMaxPageLineWidth));
}

void EndDrags() {
    // The capture is released just when a drag of this page was under way, which can be told only
    // before the bits are cleared.
    if (TestItemStateBits(PAGESTATE_DRAGS)) gItemCapture = 0;
    ClearItemStateBits(PAGESTATE_DRAGS);
}

void TextPointer(T_DIALMSG* m, T_TEXTPAGE* page, T_DIALINPUT* e, const T_DIALREGION& t) {
    int32_t cw, ch;
    CellSize(page->font, &cw, &ch);
    // Outside overwrite mode the nearest gap between characters is chosen: with cells 8 wide,
    // pixels 0 to 4 give column 0 and 5 to 12 column 1. In overwrite mode the cell under the
    // pointer counts. FloorDiv rounds down, so a pointer left of the text gives -1 instead of 0,
    // which the scrolling below depends on.
    int32_t column = FloorDiv(e->x - t.x0 + (page->overwrite ? -1 : cw / 2 - 1), cw);
    int32_t row = FloorDiv(e->y - t.y0, ch + page->lineGap);
    const bool held = (e->buttons & 1) != 0, first = (e->character & 1) != 0;
    // While selecting, a pointer outside the text scrolls by one line or column for each event.
    // Events without a kind count too, so scrolling goes on while the pointer rests.
    if (TestItemStateBits(PAGESTATE_SELECTING) && held && (e->kind == DIALINPUT_MOVE || e->kind == DIALINPUT_NONE)) {
        bool scrolled = false;
        if (row < 0) scrolled = ScrollPageLines(page, -1) != 0;
        else if (row >= page->visibleLines) scrolled = ScrollPageLines(page, 1) != 0;
        if (column < 0 && page->firstColumn > 0) {
            ScrollColumns(page, -1);
            scrolled = true;
        } else if (column > page->visibleColumns && page->firstColumn + page->visibleColumns < page->lineWidth) {
            ScrollColumns(page, 1);
            scrolled = true;
        }
        // Treated as a move so that the switch below extends the selection into the cells just
        // scrolled into view; an event without a kind would do nothing there.
        if (scrolled) e->kind = DIALINPUT_MOVE;
    }
    // The column may equal the number of visible columns, because the caret can stand behind the
    // last one. The scroll position is added after the scrolling above, so the cell is the one now
    // under the pointer.
    column = std::clamp<int32_t>(column, 0, page->visibleColumns) + page->firstColumn;
    const int32_t line = std::clamp<int32_t>(row, 0, page->visibleLines - 1) + page->topLine;
    switch (e->kind) {
        case DIALINPUT_PRESS:
            if (first) MovePageCaretToCell(page, column, line, e->modifiers);
            break;
        case DIALINPUT_MOVE:
            if (!held) break;
            // Selecting begins with the first move while the button is held, not with the press,
            // so a plain click just places the caret.
            if (!TestItemStateBits(PAGESTATE_SELECTING)) {
                SetItemStateBits(PAGESTATE_SELECTING);
                gItemCapture = 1;
            }
            MovePageCaretToCell(page, column, line, kPageExtendSelection);
            break;
        case DIALINPUT_DOUBLE_CLICK: {
            if (!first) break;
            int32_t start = 0, stop = 0;
            // The range is taken around the caret, not around the pointer's cell. Ctrl takes the
            // whole text line between carriage returns, otherwise the word is taken.
            if (e->modifiers & TEXTMOD_CTRL) LineBoundsAt(page->text, page->caret, &start, &stop);
            else WordBoundsAt(page->text, page->caret, &start, &stop);
            page->anchor = start;
            page->selEnd = stop;
            // The move brings the end of the range into view; the keep mode leaves the two ends
            // set just above in place.
            MovePageCaretToOffset(page, stop, kPageKeepSelection);
            break;
        }
        default:
            break;
    }
    (void)m;
}

// The vertical (horizontal) track: pages on a press beside the thumb, a drag of the thumb.
void TrackPointer(T_TEXTPAGE* page, const T_DIALINPUT* e, const T_DIALREGION& t, bool vertical) {
    const bool first = (e->character & 1) != 0, held = (e->buttons & 1) != 0;
    const uint32_t dragBit = vertical ? SCROLLSTATE_VDRAG : SCROLLSTATE_HDRAG;
    const int16_t* thumb = vertical ? page->vThumb : page->hThumb;
    const int32_t at = vertical ? e->y - t.y0 : e->x - t.x0;
    const bool dragging = TestItemStateBits(dragBit) != 0;
    if ((e->kind == DIALINPUT_PRESS || e->kind == DIALINPUT_REPEAT) && first && !dragging) {
        // A page step is one less than the visible count, so one line or column of the old view
        // stays: 10 visible lines scroll by 9.
        const int32_t pageStep = std::max((vertical ? page->visibleLines : page->visibleColumns) - 1, 1);
        if (at > thumb[1]) {
            if (vertical) ScrollPageLines(page, pageStep);
            else ScrollColumns(page, pageStep);
        } else if (at < thumb[0]) {
            if (vertical) ScrollPageLines(page, -pageStep);
            else ScrollColumns(page, -pageStep);
        } else if (e->kind == DIALINPUT_PRESS) {
            // Just a press starts a drag. A repeat does not, so paging stops when the thumb
            // arrives under the pointer instead of picking it up.
            SetItemStateBits(dragBit);
            // Remembers where the thumb was gripped: a thumb starting at 30 and pressed at 35
            // gives 5, and a pointer at 50 later means a thumb start of 45.
            page->dragOffset = Clamp16(at - thumb[0]);
            gItemCapture = 1;
        }
    } else if (e->kind == DIALINPUT_MOVE && dragging && held) {
        const int32_t pos = at - page->dragOffset;
        if (vertical) {
            const int32_t span = t.y1 + thumb[0] - thumb[1] - t.y0 - 1;
            if (span > 0) {
                page->topLine = int32_t(int64_t(pos) * std::max(page->totalLines - page->visibleLines, 0) / span);
                page->topLine = std::max(page->topLine, 0);
                // The line table starts at the top line, so it must be rebuilt when that is set
                // directly. The lower end of the text is enforced later by WriteBack.
                page->totalLines = LayoutPageFromTop(page);
            }
        } else {
            // No new layout is needed here, because the line table does not depend on the first
            // column.
            const int32_t span = t.x1 + thumb[0] - thumb[1] - t.x0;
            if (span > 0)
                page->firstColumn = Clamp16(int64_t(pos) * std::max(page->lineWidth - page->visibleColumns, 0) / span);
        }
    }
}

void ArrowPointer(T_TEXTPAGE* page, const T_DIALINPUT* e, int16_t code) {
    // Indexed by region code from PAGEREGION_UP on; the zero fills the place of the horizontal
    // track, which is not an arrow.
    static const uint32_t kBits[] = {SCROLLSTATE_UP_HELD, SCROLLSTATE_DOWN_HELD, 0, SCROLLSTATE_LEFT_HELD,
                                     SCROLLSTATE_RIGHT_HELD};
    const uint32_t bit = kBits[code - PAGEREGION_UP];
    // Repeat events scroll again, so holding the button on an arrow keeps the page moving.
    if ((e->kind == DIALINPUT_PRESS || e->kind == DIALINPUT_REPEAT) && (e->character & 1)) {
        SetItemStateBits(bit);
        switch (code) {
            case PAGEREGION_UP: ScrollPageLines(page, -1); break;
            case PAGEREGION_DOWN: ScrollPageLines(page, 1); break;
            case PAGEREGION_LEFT:
                if (page->firstColumn > 0) ScrollColumns(page, -1);
                break;
            default:
                if (page->firstColumn + page->visibleColumns < page->lineWidth) ScrollColumns(page, 1);
        }
    } else if (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK || e->kind == DIALINPUT_LEAVE) {
        // Leaving the arrow also ends its held state, since the release may then happen elsewhere.
        ClearItemStateBits(bit);
    }
}

int32_t PagePointer(T_DIALMSG* m, T_TEXTPAGE* page) {
    T_DIALINPUT* e = m->event;
    const bool released = (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK) && (e->character & 1);
    int16_t code = e->regionCode;
    // A drag keeps its region while the pointer is captured.
    if (TestItemStateBits(SCROLLSTATE_VDRAG)) code = PAGEREGION_VTRACK;
    else if (TestItemStateBits(SCROLLSTATE_HDRAG)) code = PAGEREGION_HTRACK;
    else if (TestItemStateBits(PAGESTATE_SELECTING)) code = PAGEREGION_TEXT;
    // The margin lies left of the text region, so its columns come out negative and are limited to
    // the first visible one: a press there puts the caret at the left edge of the line.
    if (code == PAGEREGION_MARGIN) code = PAGEREGION_TEXT;
    // The region is looked up by the code chosen above, which during a drag can differ from the
    // one under the pointer; positions are measured from its corner.
    const T_DIALREGION* region = FindItemRegion(code);
    if (region) {
        switch (code) {
            case PAGEREGION_TEXT: TextPointer(m, page, e, *region); break;
            case PAGEREGION_VTRACK: TrackPointer(page, e, *region, true); break;
            case PAGEREGION_HTRACK: TrackPointer(page, e, *region, false); break;
            case PAGEREGION_UP: case PAGEREGION_DOWN: case PAGEREGION_LEFT: case PAGEREGION_RIGHT:
                ArrowPointer(page, e, code);
                break;
            default: break;
        }
    }
    // The drag ends after the event was handled, so the release itself still goes to the dragged
    // region.
    if (released) EndDrags();
    WriteBack(m, page);
    return 0;
}

int32_t PageInput(T_DIALMSG* m) {
    T_TEXTPAGE* page = Page();
    T_DIALINPUT* e = m->event;
    if (!e) return 0;
    // The page is synchronised before the event is handled, so keys and clicks act on the present
    // text and slots. Without a page or a text a key goes back to the system, and a pointer event
    // is dropped.
    if (!page || !SyncPage(m, page)) {
        if (e->kind == DIALINPUT_KEY) ReturnKeyToSystem();
        return 0;
    }
    const int32_t result = e->kind == DIALINPUT_KEY ? PageKeys(m, page) : PagePointer(m, page);
    if (OwnsCaret() && (Style(m) & ITEMFLAG_ACTIVE)) PlaceCaret(m, page);
    // A redraw is requested after each handled event. PageDraw queues the whole page, which is why
    // the redraw results and dirty rectangles of the caret moves are not used here.
    RequestDialogueRedraw();
    return result;
}

}  // namespace

// The handlers share the page through the item's buffer and the slots; a message without a handler
// is answered with 0.
int32_t TextPageItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_OPEN: return PageOpen(m);
        case DIALMSG_DRAW: return PageDraw(m);
        case DIALMSG_FOCUS: return PageFocus(m);
        case DIALMSG_INPUT: return PageInput(m);
        default: return 0;
    }
}
