/*
 * Keeps overlapping dialogues correct on one screen surface by saving and restoring rectangles of
 * pixels. An operation lists the dialogues from the affected one upward in gStackList, takes down
 * those overlapping it from above, changes what lies beneath, then puts them back from the bottom
 * up. Redrawing, raising, moving, and refreshing or hiding floating dialogues are all built from
 * these steps. BuildStackList must run first because it resets the shared list, and the list's
 * indices hold only until the dialogue table is reordered. Item drawing is queued, so captures
 * flush the queue before they touch the screen.
 */
#include "engine/dialogue/stacking.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"

// Entry i describes dialogue gStackBase + i. While a listed dialogue is up, copy is the background
// saved from under it, the same pointer as in gOpenDialogues; once TakeDownAbove has removed it,
// copy is the dialogue's own image. PutBackStack swaps the two back.
T_STACKENTRY gStackList[6];
int16_t gStackBase;

namespace {
int32_t sStackEntries;

// Dialogue numbers start at 1, and the topmost dialogue's number is gOpenDialogueCount itself.
bool InTable(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

// Corners are inclusive, so sharing one pixel column counts: 10..19 overlaps 19..30 but not
// 20..30.
bool Overlap(const T_STACKENTRY& a, const T_STACKENTRY& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Grabs, puts and presentation call this first, so that items still queued on list 0 are not
// missed or drawn in the wrong order.
void FlushDialogueList() { AppendDisplayItem(0, nullptr, 0, 1, 0); }

// The data block of dialogue n as gDialogueData while it lives.
struct OpenDialogueData : DialogueDataScope {
    explicit OpenDialogueData(int16_t n)
        : DialogueDataScope(gOpenDialogues[n].data, gOpenDialogues[n].dataBefore, gOpenDialogues[n].dataAfter) {}
};

// Draws item k and its subtree; each item once, so looping links end.
void DrawSubtree(int16_t n, int16_t k, std::vector<uint8_t>& drawn, bool withSiblings) {
    const T_OPENDIAL& d = gOpenDialogues[n];
    while (k >= 0 && k < d.indexSize && d.items[k].item && !drawn[size_t(k)]) {
        drawn[size_t(k)] = 1;
        T_DIALMSG msg;
        if (BuildItemMessage(&msg, n, k, DIALMSG_DRAW, DIALMSG_SIZE_BASE)) DialItemDispatch(&msg);
        if (!InTable(n) || !gOpenDialogues[n].items) return;  // a handler closed it
        const uint8_t* item = d.items[k].item;
        // A hidden item takes its whole subtree with it, but the walk still goes on to its
        // siblings.
        if (!(uint32_t(GetDialValue(item, SLOT_STYLE)) & (ITEMFLAG_HIDDEN | ITEMFLAG_NOCHILDREN)))
            DrawSubtree(n, LoadI16(item, ITEMREC_CHILD), drawn, true);
        // Set only for the item DrawItemTree was asked for, whose siblings are not part of its
        // tree.
        if (!withSiblings) return;
        k = LoadI16(item, ITEMREC_SIBLING);
    }
}

// Renumbers a dialogue reference for dialogue n moving to the top.
void Renumber(int16_t* ref, int16_t n) {
    // With 4 dialogues open and 2 moving to the top, a reference to 2 becomes 4, 3 becomes 2, 4
    // becomes 3, and 1 stays.
    if (*ref == n) *ref = gOpenDialogueCount;
    else if (*ref > n) --*ref;
}

T_SCREENDESC* Screen() { return CurrentScreen(); }

// The rectangle as x, y, width, height with its corners in either order.
void Normalise(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t r[4]) {
    // Width and height count both end pixels: x from 30 to 10 gives x 10, width 21. The difference
    // is taken in 32 bits so that it cannot overflow.
    r[0] = std::min(x0, x1);
    r[1] = std::min(y0, y1);
    r[2] = int16_t(std::abs(int32_t(x1) - x0) + 1);
    r[3] = int16_t(std::abs(int32_t(y1) - y0) + 1);
}

}  // namespace

// ---- the stacking steps ----------------------------------------------------------------------------

int32_t BuildStackList(int16_t n) {
    gStackBase = n;
    sStackEntries = 0;
    // The list holds at most six dialogues, n itself at index 0. Each is taken to be on the screen
    // at this point, and its items[0] supplies the rectangle.
    for (int16_t d = n; d >= 1 && d <= gOpenDialogueCount && sStackEntries < 6; ++d) {
        const T_OPENDIAL& o = gOpenDialogues[d];
        const T_ITEMSTATE& r = o.items[0];
        gStackList[sStackEntries++] = {r.x0, r.y0, r.x1, r.y1, o.background, 1,
                                       uint8_t((o.flags & DIALFLAG_NOBACKGROUND) ? 0 : 1)};
    }
    return sStackEntries;
}

// Recursion clears whatever covers j before j itself is saved, so each image is captured
// unobstructed and each background goes back over the pixels it was taken from. With withSelf 0,
// entry i stays up and only those above it come down.
void TakeDownAbove(int32_t i, int32_t withSelf) {
    if (i < 0 || i >= sStackEntries) return;
    for (int32_t j = i + 1; j < sStackEntries; ++j)
        if (gStackList[j].onScreen && Overlap(gStackList[i], gStackList[j])) TakeDownAbove(j, 1);
    T_STACKENTRY& e = gStackList[i];
    if (!withSelf || !e.onScreen) return;
    // The image has to be captured before the background overwrites it. Restoring also frees the
    // background, hence the cleared pointer in the dialogue table.
    void* image = SaveScreenRect(e.x0, e.y0, e.x1, e.y1);
    if (e.keepsBackground) {
        RestoreScreenRect(e.copy);
        gOpenDialogues[gStackBase + i].background = nullptr;
    }
    e.copy = image;
    e.onScreen = 0;
}

// Handles entries from..to-1, lowest first, so that a higher dialogue's background includes the
// lower ones just put back. Entries still on the screen are skipped, which lets callers pass the
// whole list.
void PutBackStack(int32_t from, int32_t to) {
    for (int32_t i = std::max(from, 0); i < to && i < sStackEntries; ++i) {
        T_STACKENTRY& e = gStackList[i];
        if (e.onScreen) continue;
        void* background = nullptr;
        if (e.keepsBackground) {
            // The background is captured anew because what lies beneath may have changed since the
            // take-down; it must be read before the image covers it.
            background = SaveScreenRect(e.x0, e.y0, e.x1, e.y1);
            gOpenDialogues[gStackBase + i].background = background;
        }
        RestoreScreenRect(e.copy);
        e.copy = background;
        e.onScreen = 1;
    }
}

// ---- drawing -----------------------------------------------------------------------------------------

void DrawItemTree(int16_t n, int16_t item) {
    // Accepts number 0 as well, unlike InTable.
    if (n < 0 || n > gOpenDialogueCount || !gOpenDialogues[n].items) return;
    OpenDialogueData scope(n);
    std::vector<uint8_t> drawn(size_t(gOpenDialogues[n].indexSize), 0);
    DrawSubtree(n, item, drawn, false);
}

void DrawDialogueItems(int16_t n) {
    if (!InTable(n)) return;
    DrawItemTree(n, 0);
    FlushDialogueList();
}

// Entry 0 stays up and is drawn over in place. The captures in PutBackStack flush the queue, so
// the backgrounds of the dialogues above already contain the new drawing.
void DrawDialogue(int16_t n, int32_t present) {
    if (!InTable(n)) return;
    const int32_t entries = BuildStackList(n);
    TakeDownAbove(0, 0);
    DrawItemTree(n, 0);
    PutBackStack(0, entries);
    gDialogueScreenDirty = 1;
    if (present) PresentDialogues();
}

// Returns the dialogue's new number; callers must drop the old one. A dialogue already on top, or
// a number outside the table, comes back unchanged.
int16_t RaiseDialogue(int16_t n) {
    if (n < 1 || n >= gOpenDialogueCount) return n;
    const int32_t entries = BuildStackList(n);
    TakeDownAbove(0, 1);
    // The others go back first and the raised dialogue last, which puts it over them. This must
    // precede the reordering below, because PutBackStack stores backgrounds by the old numbers.
    PutBackStack(1, entries);
    PutBackStack(0, 1);
    // Links, pointer states, the caret and the active dialogue hold dialogue numbers, so all are
    // renumbered to match the rotated table. Values of 0 or less refer to no dialogue and are left
    // alone.
    for (int16_t i = 1; i <= gOpenDialogueCount; ++i) {
        T_OPENDIAL& d = gOpenDialogues[i];
        if (d.child > 0) Renumber(&d.child, n);
        if (d.parent > 0) Renumber(&d.parent, n);
    }
    const T_OPENDIAL raised = gOpenDialogues[n];
    for (int16_t i = n; i < gOpenDialogueCount; ++i) gOpenDialogues[i] = gOpenDialogues[i + 1];
    gOpenDialogues[gOpenDialogueCount] = raised;
    for (T_POINTERSTATE* p : {&gPointerPrevious, &gPointerPress, &gPointerLastClick, &gPointerRepeat})
        if (p->dialogue > 0) Renumber(&p->dialogue, n);
    if (gCaretDialogue > 0) Renumber(&gCaretDialogue, n);
    if (gActiveDialogue > 0) Renumber(&gActiveDialogue, n);
    return gOpenDialogueCount;
}

namespace {

// The four one-pixel edges of a rectangle: top, right, bottom, left.
struct Outline {
    int16_t r[4];      // x0, y0, x1, y1
    void* saved[4] = {};
    void Edge(int32_t k, int16_t e[4]) const {
        const int16_t x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
        const int16_t edges[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x0, y1, x1, y1}, {x0, y0, x0, y1}};
        std::memcpy(e, edges[k], sizeof edges[k]);
    }
    // All four edges are saved before one is drawn. They share corner pixels, so saving and
    // drawing edge by edge would capture outline colour into the next edge.
    void Show() {
        for (int32_t k = 0; k < 4; ++k) {
            int16_t e[4];
            Edge(k, e);
            saved[k] = SaveScreenRect(e[0], e[1], e[2], e[3]);
        }
        for (int32_t k = 0; k < 4; ++k) {
            int16_t e[4];
            Edge(k, e);
            QueueRect2D(e[0], e[1], e[2], e[3], kDragOutlineColour, DISPITEM_RECTS);
        }
        PresentDialogues();
    }
    void Hide() {
        FlushDialogueList();
        for (int32_t k = 3; k >= 0; --k) {
            PutScreenRect(saved[k]);
            FreeMemory(saved[k]);
            saved[k] = nullptr;
        }
    }
};

// Follows the pointer with the outline of the rectangle while the main button
// is held; the offset it was moved by (0, 0 after Escape).
void DragDialogueOutline(const int16_t start[4], int32_t* dx, int32_t* dy) {
    T_SCREENDESC* s = Screen();
    const int32_t sw = s ? s->width : 0, sh = s ? s->height : 0;
    Outline o;
    std::memcpy(o.r, start, sizeof o.r);
    int16_t px, py;
    int32_t buttons = ReadMousePosition(&px, &py);
    o.Show();
    while (buttons & 1) {
        // When PumpMessages reports failure the drag ends with the offset reached so far, unlike
        // Escape, which resets it.
        if (!PumpMessages()) break;
        int16_t x, y;
        buttons = ReadMousePosition(&x, &y);
        bool escape = false;
        while (DialogueKeyWaiting()) {
            uint8_t ch, code, mods;
            ReadDialogueKey(&ch, &code, &mods);
            if (code == kEscapeKeyCode || ch == kEscapeCharacter) escape = true;
        }
        if (escape) {
            o.Hide();
            std::memcpy(o.r, start, sizeof o.r);
            break;
        }
        if (x == px && y == py) continue;
        o.Hide();
        int32_t mx = x - px, my = y - py;
        const int32_t w = o.r[2] - o.r[0], h = o.r[3] - o.r[1];
        // Keeps the rectangle on the screen: on a 640-pixel width, one spanning 500..599 has w 99
        // and can go no further right than 540. One larger than the screen is pinned to 0.
        int32_t nx = std::clamp<int32_t>(o.r[0] + mx, 0, std::max(0, sw - 1 - w));
        int32_t ny = std::clamp<int32_t>(o.r[1] + my, 0, std::max(0, sh - 1 - h));
        o.r[0] = int16_t(nx);
        o.r[1] = int16_t(ny);
        o.r[2] = int16_t(nx + w);
        o.r[3] = int16_t(ny + h);
        // Movement is measured from the last pointer position, so overshoot at a screen edge is
        // dropped and the outline follows at once when the pointer turns back.
        px = x;
        py = y;
        o.Show();
    }
    // After Escape the outline is already hidden and its captures cleared; after a button release
    // it is still showing.
    if (o.saved[0]) o.Hide();
    *dx = o.r[0] - start[0];
    *dy = o.r[1] - start[1];
}

}  // namespace

void MoveDialogue(int16_t n) {
    if (!InTable(n)) return;
    // The caret is hidden first so that it does not end up in the captures made below.
    const int32_t caretShown = HideCaret();
    T_OPENDIAL& d = gOpenDialogues[n];
    const int16_t start[4] = {d.items[0].x0, d.items[0].y0, d.items[0].x1, d.items[0].y1};
    int32_t dx = 0, dy = 0;
    DragDialogueOutline(start, &dx, &dy);
    if (dx || dy) {
        const int32_t entries = BuildStackList(n);
        // Everything above that overlaps the old or the new place comes down.
        T_STACKENTRY& self = gStackList[0];
        // Entry 0 temporarily covers both places: x 100..199 moved by 30 becomes 100..229, moved
        // by -30 becomes 70..199.
        self.x0 = int16_t(std::min<int32_t>(self.x0, self.x0 + dx));
        self.y0 = int16_t(std::min<int32_t>(self.y0, self.y0 + dy));
        self.x1 = int16_t(std::max<int32_t>(self.x1, self.x1 + dx));
        self.y1 = int16_t(std::max<int32_t>(self.y1, self.y1 + dy));
        TakeDownAbove(0, 0);
        // Erases the dialogue at its old place and frees the capture, so both pointers to it are
        // cleared.
        RestoreScreenRect(d.background);
        d.background = nullptr;
        self.copy = nullptr;
        for (int16_t i = 0; i < d.indexSize; ++i) {
            T_ITEMSTATE& s = d.items[i];
            if (!s.item) continue;
            s.x0 = int16_t(s.x0 + dx), s.x1 = int16_t(s.x1 + dx);
            s.y0 = int16_t(s.y0 + dy), s.y1 = int16_t(s.y1 + dy);
        }
        for (int16_t i = 0; i < d.regionsUsed; ++i) {
            T_DIALREGION& r = d.regions[i];
            r.x0 = int16_t(r.x0 + dx), r.x1 = int16_t(r.x1 + dx);
            r.y0 = int16_t(r.y0 + dy), r.y1 = int16_t(r.y1 + dy);
        }
        {
            OpenDialogueData scope(n);
            SetDialValue(d.root, SLOT_X, d.items[0].x0);
            SetDialValue(d.root, SLOT_Y, d.items[0].y0);
        }
        const T_ITEMSTATE& r = d.items[0];
        // Taken after the overlapping dialogues are down and before the redraw, so it holds
        // neither them nor the moved dialogue.
        if (!(d.flags & DIALFLAG_NOBACKGROUND)) d.background = SaveScreenRect(r.x0, r.y0, r.x1, r.y1);
        // Shrinks the entry back to the real rectangle and marks it on screen, so PutBackStack
        // passes over it.
        self = {r.x0, r.y0, r.x1, r.y1, d.background, 1, self.keepsBackground};
        if (gCaretDialogue == n) {
            gCaret.x = int16_t(gCaret.x + dx);
            gCaret.y = int16_t(gCaret.y + dy);
        }
        DrawItemTree(n, 0);
        PutBackStack(0, entries);
        gDialogueScreenDirty = 1;
    }
    PresentDialogues();
    if (caretShown) ShowCaret();
}

// The caret is in the frame only while it is presented; taking it out again keeps it from later
// captures.
void PresentDialogues() {
    FlushDialogueList();
    PutCaretInFrame();
    PresentFrame();
    TakeCaretFromFrame();
    gDialogueScreenDirty = 0;
}

// ---- floating dialogues ------------------------------------------------------------------------------

int32_t RefreshFloatingDialogues(int32_t present) {
    int16_t low = 0;
    for (int16_t n = 1; n <= gOpenDialogueCount && !low; ++n)
        if (gOpenDialogues[n].flags & DIALFLAG_FLOATING) low = n;
    if (!low) return 0;
    const int32_t entries = BuildStackList(low);
    // These are redrawn from their items, so they are marked as down without saving an image.
    for (int32_t i = 0; i < entries; ++i)
        if (gOpenDialogues[low + i].flags & (DIALFLAG_FLOATING | DIALFLAG_REFRESH)) gStackList[i].onScreen = 0;
    TakeDownAbove(0, 0);
    for (int32_t i = 0; i < entries; ++i) {
        const int16_t n = int16_t(low + i);
        T_OPENDIAL& d = gOpenDialogues[n];
        T_STACKENTRY& e = gStackList[i];
        if (d.flags & DIALFLAG_REFRESH) {
            // Reuses the existing buffer, since the pixels under the dialogue may have changed
            // while its rectangle has not.
            if (d.background) GrabScreenRect(d.background, e.x0, e.y0, e.x1, e.y1);
            else if (e.keepsBackground) d.background = SaveScreenRect(e.x0, e.y0, e.x1, e.y1);
            e.copy = d.background;
            e.onScreen = 1;
            // Not DrawDialogue, which would rebuild gStackList and lose the images still waiting
            // to be put back.
            DrawDialogueItems(n);
        } else if (!(d.flags & DIALFLAG_FLOATING)) {
            PutBackStack(i, i + 1);
        } else {
            e.onScreen = 1;
            DrawDialogueItems(n);
        }
    }
    if (!present) {
        FlushDialogueList();
        return 1;
    }
    PresentDialogues();
    return 0;
}

void HideFloatingDialogues(int32_t present) {
    int16_t low = 0;
    for (int16_t n = 1; n <= gOpenDialogueCount && !low; ++n)
        if (gOpenDialogues[n].flags & DIALFLAG_NONBLOCKING) low = n;
    if (!low) return;
    const int32_t entries = BuildStackList(low);
    constexpr uint32_t kHideMask = DIALFLAG_NONBLOCKING | DIALFLAG_REFRESH | DIALFLAG_NOBACKGROUND;
    std::vector<uint8_t> hidden(size_t(entries), 0);
    for (int32_t i = entries - 1; i >= 0; --i) {
        T_OPENDIAL& d = gOpenDialogues[low + i];
        // Hides only non-blocking, refreshed dialogues that keep a background; a set
        // DIALFLAG_NOBACKGROUND makes the comparison fail.
        if ((d.flags & kHideMask) != (DIALFLAG_NONBLOCKING | DIALFLAG_REFRESH)) continue;
        if (i != entries - 1) TakeDownAbove(i, 0);
        // Put without freeing: the dialogue keeps the buffer, and RefreshFloatingDialogues grabs
        // into it again.
        PutScreenRect(d.background);
        gStackList[i].onScreen = 0;
        hidden[size_t(i)] = 1;
    }
    // Hidden entries are left out because their copy is still the background; PutBackStack would
    // draw and free it as if it were the image.
    for (int32_t i = 0; i < entries; ++i)
        if (!hidden[size_t(i)]) PutBackStack(i, i + 1);
    if (present) PresentDialogues();
}

// ---- screen captures ---------------------------------------------------------------------------------

int32_t ScreenRectSize(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    T_SCREENDESC* s = Screen();
    const int32_t d = gCurrentDisplayDevice;
    if (!s || d < 0 || d >= kDevicesPerClass) return 0;
    const int64_t full = gScreenCaptureSize[d], pixels = int64_t(s->width) * s->height;
    if (full <= 0 || pixels <= 0) return 0;
    int16_t r[4];
    Normalise(x0, y0, x1, y1, r);
    // Bits per pixel come from the full-screen capture size, and the remainder is overhead. For
    // 640 by 480 and 614406 bytes, bits is 16 and 48 bits remain, so a 10 by 10 rectangle needs
    // (1600 + 48) / 8 + 4 = 210 bytes.
    const int64_t bits = 8 * full / pixels;
    const int64_t bytes = (int64_t(r[2]) * r[3] * bits + 8 * full - bits * pixels) / 8 + 4;
    return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

// The caller owns the buffer. Null means the size could not be worked out or memory ran out; the
// put functions ignore null.
void* SaveScreenRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    const int32_t size = ScreenRectSize(x0, y0, x1, y1);
    if (size <= 0) return nullptr;
    void* buffer = AllocMemory(size);
    if (!buffer) return nullptr;
    GrabScreenRect(buffer, x0, y0, x1, y1);
    return buffer;
}

void GrabScreenRect(void* buffer, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    if (!buffer) return;
    FlushDialogueList();
    const int32_t d = gCurrentDisplayDevice;
    uint8_t local[kImageRecordSize] = {};
    uint8_t* record = (d >= 0 && d < kDevicesPerClass && gWindowSystemImageTables[d]) ? gWindowSystemImageTables[d] : local;
    uint8_t kept[kImageRecordSize];
    // The device's own image record is borrowed for the call, so its contents are kept and put
    // back afterwards.
    std::memcpy(kept, record, sizeof kept);
    int16_t r[4];
    Normalise(x0, y0, x1, y1, r);
    std::memset(record, 0, kImageRecordSize);
    StoreI16(record, IMAGEREC_X, r[0]);
    StoreI16(record, IMAGEREC_Y, r[1]);
    StoreI16(record, IMAGEREC_WIDTH, r[2]);
    StoreI16(record, IMAGEREC_HEIGHT, r[3]);
    StoreI16(record, IMAGEREC_MODE, 2);
    StoreU32(record, IMAGEREC_STATE, RefOf(buffer));
    CallDisplayOp(DISPOP_IMAGE, record);
    std::memcpy(record, kept, sizeof kept);
}

// Leaves the capture allocated, so it can be put again.
void PutScreenRect(void* capture) {
    if (!capture) return;
    FlushDialogueList();
    CallDisplayOp(DISPOP_REMOVE_IMAGE, capture);
}

// Frees the capture as well; the caller must not use the pointer afterwards.
void RestoreScreenRect(void* capture) {
    if (!capture) return;
    PutScreenRect(capture);
    FreeMemory(capture);
}
