/*
 * Shows the current dialogue of the world's resource block for editing and lets the user select,
 * move and resize its items. LoadCurrentDialogue finds the dialogue and fills the item and parent
 * tables, from which drawing, hit testing and the commands work, so a change of records or links
 * needs a rebuild. GetItemRect turns stored slots into screen rectangles relative to the parent,
 * and SetItemRect turns them back. The tables and the selection hold raw pointers into the block,
 * which BlockMoved shifts. The newest selection record is the primary item, where drags and link
 * commands start.
 */
#include "editors/resource/resource_view.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "editors/common/editor_frame.h"
#include "editors/common/frame_draw.h"
#include "editors/resource/resource_block.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

uint8_t gResShowAnchors;
// Chooses the lower size limit of a drag in DragCurrentControl: nonzero takes a width and height
// from the children's slots, zero takes the box around their screen rectangles.
uint8_t gResMinSizeFromSlots = 1;
uint8_t gResUseTypeSpacing = 1;
uint8_t gResShowTabNumbers;
uint8_t gResConfineToParent = 1;

// Counts from 0; the status bar gets it plus one.
int16_t gResCurrentDialogue;
uint8_t* gResDialogueRoot;
// Indexed by item number, not by place in the block; a number without a record holds null, so
// look-ups go through ItemAt.
uint8_t* gResItemTable[kResItemSlots];
// Holds -1 for the root and for items the child and sibling links do not reach.
int16_t gResParentTable[kResItemSlots];
// The highest item number plus one, not a count of records: items 0, 1 and 7 give 8.
int16_t gResItemCount;
// Left, top, right and bottom, both ends included, of the parentless item last measured or set.
int16_t gResDialogueBounds[4];
int16_t gResDialogueOrigin[2] = {-1, -1};
// When nonzero, LoadCurrentDialogue drops the selection and returns without touching the status or
// the screen.
uint8_t gResQuietRebuild;
uint8_t gResDataBuffer[kResDataBufferSize];

// Two chains run through these slots by their next field: the selected records from
// gResSelectionHead, newest first, and the unused ones from gResSelectionFree. Both end at -1.
T_RESSELECTION gResSelection[kResSelectionSlots];
int16_t gResSelectionHead = -1;
int16_t gResSelectionFree;
int16_t gResHandleSize = 2;
int16_t gResHitItem = -1;
int16_t gResClickPoint[2];
namespace {
uint8_t gResMenuArea[kResMenuBefore + kResMenuAfter];
}  // namespace
uint8_t* const gResEditorStatus = gResMenuArea + kResMenuBefore;
void (*gResourceStatusChanged)();

namespace {

constexpr uint8_t kModifierBits = 0x07;  // the keyboard state's modifier bits that toggle a selection
constexpr int32_t kTabBoxHalfW = 10, kTabBoxHalfH = 5;
constexpr uint8_t kTabUnreachedFrame = 15, kTabUnreachedFill = 3;
constexpr int32_t kStatusNameRoom = 24;
constexpr int32_t kResMostDepth = 64;  // nesting of items the view follows
char* gStatusName;  // engine block: the status bar reads the name through its Ref32
char* gStatusTypeName;  // the same for the current control's type name
constexpr int32_t kStatusTypeNameRoom = 40;

// The status texts go with the engine's memory.
void FreeStatusTexts() {
    FreeMemory(gStatusName);
    FreeMemory(gStatusTypeName);
    // The pointers must return to null, or a later StatusText would hand out freed memory and not
    // register the exit routine again.
    gStatusName = gStatusTypeName = nullptr;
}
// Gives the text's buffer, allocating it at the first use. The exit routine frees both texts, so
// it is registered only while neither exists.
char* StatusText(char** text, int32_t room) {
    if (!*text) {
        if (!gStatusName && !gStatusTypeName) RegisterExitRoutine(FreeStatusTexts);
        *text = static_cast<char*>(AllocMemory(room));
    }
    return *text;
}

// The data block the editor reads slots with.
struct EditorData : DialogueDataScope {
    EditorData()
        : DialogueDataScope(gResDataBuffer + kResDataBlockAt, kResDataBlockAt,
                            kResDataBufferSize - kResDataBlockAt) {}
};

// The cut to sixteen bits brings the sign back: a value of 65535 reads as -1, which GetItemRect
// takes as a distance from the far edge.
int16_t Slot16(const uint8_t* item, int32_t slot) { return int16_t(GetDialValue(item, slot)); }

// Takes any number, so link values such as -1 can be passed unchecked.
bool ItemAt(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

uint32_t Style(const uint8_t* item) { return uint32_t(GetDialValue(item, SLOT_STYLE)); }

// The length of the current dialogue block (0 without one).
int32_t CurrentBlockLength() {
    if (!gResDialogueRoot || !gWorldResourceBlock) return 0;
    // The bytes from the root to the end of the used part of the block are the limit for the
    // length.
    return DialogueBlockLength(gResDialogueRoot,
                               int32_t(gWorldResourceBlock + gWorldResourceBlockUsed - gResDialogueRoot));
}

// Runs through gResourceBlockMoved with the distance in bytes. The selection's records must move
// together with the item table, because LoadCurrentDialogue compares the two and clears the
// selection when they differ.
void BlockMoved(ptrdiff_t delta) {
    if (gResDialogueRoot) gResDialogueRoot += delta;
    for (T_RESSELECTION& s : gResSelection)
        if (s.record) s.record += delta;
    for (uint8_t*& p : gResItemTable)
        if (p) p += delta;
}
struct HookBlockMoved {
    HookBlockMoved() { gResourceBlockMoved = BlockMoved; }
} gHookBlockMoved;

// Walks down from the item and writes each child's parent. Item 0 is refused as a child, so the
// root keeps -1 and the climb from child to parent in GetItemRect has an end.
void AssignParents(int32_t item, int32_t depth) {
    if (!ItemAt(item) || depth > kResItemSlots) return;
    for (int32_t c = LoadI16(gResItemTable[item], ITEMREC_CHILD), steps = 0;
         ItemAt(c) && c != 0 && steps < kResItemSlots; c = LoadI16(gResItemTable[c], ITEMREC_SIBLING), ++steps) {
        if (gResParentTable[c] != -1) break;  // met before: a loop in the links
        gResParentTable[c] = int16_t(item);
        AssignParents(c, depth + 1);
    }
}

// The item's place in the tab list from the root's entry (1 the first), 0
// when the walk does not meet it.
int32_t TabPosition(int32_t item) {
    if (!ItemAt(0)) return 0;
    // Static, so it is cleared on each call and the function must not be entered twice at once.
    static uint8_t seen[kResItemSlots];
    std::memset(seen, 0, sizeof seen);
    const int32_t start = LoadI16(gResItemTable[0], ITEMREC_TAB_NEXT);
    int32_t n = 1;
    // With the entry 3 and the links 3 to 5 to 2 to 3, item 2 gets position 3. The seen marks end
    // a chain that loops back to an item other than the entry.
    for (int32_t at = start; at >= 1 && at < kResItemSlots && ItemAt(at) && !seen[at]; ++n) {
        if (at == item) return n;
        seen[at] = 1;
        at = LoadI16(gResItemTable[at], ITEMREC_TAB_NEXT);
        if (at == start) break;
    }
    return 0;
}

// Takes items the walk from the root does not meet out of the tab list by setting both their links
// to -1. It needs the item table filled, and it writes straight into the records.
void CheckTabList() {
    if (!ItemAt(0)) return;
    bool metAny = false;
    for (int32_t j = 1; j < kResItemSlots; ++j) {
        if (!ItemAt(j)) continue;
        uint8_t* r = gResItemTable[j];
        if (LoadI16(r, ITEMREC_TAB_NEXT) == -1 && LoadI16(r, ITEMREC_TAB_PREV) == -1) continue;
        if (TabPosition(j) > 0) {
            metAny = true;
        } else {
            StoreI16(r, ITEMREC_TAB_NEXT, -1);
            StoreI16(r, ITEMREC_TAB_PREV, -1);
        }
    }
    // The second test keeps an entry whose own links are both -1: the loop above skipped that
    // item, yet the walk still finds it at position 1.
    if (!metAny && TabPosition(LoadI16(gResItemTable[0], ITEMREC_TAB_NEXT)) == 0) {
        StoreI16(gResItemTable[0], ITEMREC_TAB_NEXT, -1);
        StoreI16(gResItemTable[0], ITEMREC_TAB_PREV, -1);
    }
}

void DrawSelectionFrame(const T_SCREENRECT& r, int32_t s, uint8_t colour) {
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    DrawHandleFrame(r, s, colour, sw, sh);
}

// Draws the item's place in the tab list in a box at its centre. An item with links that the walk
// does not meet gets the other colours and an empty box.
void DrawTabNumber(int32_t item) {
    const T_SCREENRECT r = GetItemRect(item, nullptr);
    const int32_t cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    const int32_t n = TabPosition(item);
    const uint8_t frame = n > 0 ? uint8_t(RESCOLOUR_TAB_FRAME) : kTabUnreachedFrame;
    const uint8_t fill = n > 0 ? uint8_t(RESCOLOUR_TAB_FILL) : kTabUnreachedFill;
    // This rectangle and the next, one pixel wider on each side and one lower at top and bottom,
    // together form a frame without its corner pixels; the third covers the inside.
    QueueRect2D(int16_t(cx - kTabBoxHalfW), int16_t(cy - kTabBoxHalfH), int16_t(cx + kTabBoxHalfW - 1),
                int16_t(cy + kTabBoxHalfH), frame, 6);
    QueueRect2D(int16_t(cx - kTabBoxHalfW - 1), int16_t(cy - kTabBoxHalfH + 1), int16_t(cx + kTabBoxHalfW),
                int16_t(cy + kTabBoxHalfH - 1), frame, 6);
    QueueRect2D(int16_t(cx - kTabBoxHalfW), int16_t(cy - kTabBoxHalfH + 1), int16_t(cx + kTabBoxHalfW - 1),
                int16_t(cy + kTabBoxHalfH - 1), fill, 6);
    char text[12] = "";
    if (n > 0) std::snprintf(text, sizeof text, "%d", n);
    if (text[0]) QueueText2D(int16_t(cx), int16_t(cy + 1), frame, 0, 6, int16_t(std::strlen(text)), 2, 0, text);
}

// GetItemRect and this function call each other up the parent chain, so a rectangle already
// includes the offsets of all the item's ancestors.
T_SCREENRECT ParentRect(int32_t item) {
    const int32_t parent = item >= 0 && item < kResItemSlots ? gResParentTable[item] : -1;
    if (ItemAt(parent)) return GetItemRect(parent, nullptr);
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    // An item without a parent is placed against the screen less its first column and row: 640 by
    // 480 gives 1, 1, 639, 479.
    return {1, 1, int16_t(sw - 1), int16_t(sh - 1)};
}

// Draws an item, then its children, then its next sibling, so children cover their parent and
// later siblings cover earlier ones.
void DrawDialogueForEdit(int32_t index, int32_t depth) {
    for (int32_t i = index, steps = 0; ItemAt(i) && steps < kResItemSlots; ++steps) {
        uint8_t* item = gResItemTable[i];
        const T_SCREENRECT p = ParentRect(i);
        DrawDialItem(item, p.x, p.y, int16_t(p.x + p.w - 1), int16_t(p.y + p.h - 1));
        const uint32_t style = Style(item);
        if (gResShowTabNumbers && !(style & RESSTYLE_HIDDEN) && i != 0 &&
            (LoadI16(item, ITEMREC_TAB_NEXT) != -1 || LoadI16(item, ITEMREC_TAB_PREV) != -1))
            DrawTabNumber(i);
        // A hidden item's children are left out too. The depth limit ends the recursion if the
        // child links loop.
        if (!(style & (RESSTYLE_HIDDEN | RESSTYLE_CHILDREN_HIDDEN)) && depth < kResMostDepth)
            DrawDialogueForEdit(LoadI16(item, ITEMREC_CHILD), depth + 1);
        // The outermost call draws one item with its subtree and does not go on to siblings.
        if (depth == 0) break;
        i = LoadI16(item, ITEMREC_SIBLING);
    }
}

// Draws four lines from the primary item to the parent edges its position and size are tied to.
// The root has no parent and gets none.
void DrawAnchors() {
    const int32_t primary = PrimaryItem();
    if (!ItemAt(primary) || !ItemAt(gResParentTable[primary])) return;
    uint8_t f = 0;
    const T_SCREENRECT r = GetItemRect(primary, &f);
    const T_SCREENRECT p = GetItemRect(gResParentTable[primary], nullptr);
    const int32_t rx2 = r.x + r.w - 1, ry2 = r.y + r.h - 1, px2 = p.x + p.w - 1, py2 = p.y + p.h - 1;
    // Position lines run at a quarter of the item and size lines at three quarters, so the two do
    // not overlap: x 100 and width 40 give 110 and 130.
    const int32_t xa = r.x + r.w / 4, xb = r.x + 3 * r.w / 4, ya = r.y + r.h / 4, yb = r.y + 3 * r.h / 4;
    // Each line stops one pixel inside the edges it joins.
    if (f & RESANCHOR_BOTTOM) AppendLineItem(int16_t(xa), int16_t(r.y + 1), int16_t(xa), int16_t(py2 - 1), RESCOLOUR_ANCHOR, 0);
    else AppendLineItem(int16_t(xa), int16_t(r.y - 1), int16_t(xa), int16_t(p.y + 1), RESCOLOUR_ANCHOR, 0);
    if (f & RESANCHOR_HEIGHT_FILL) AppendLineItem(int16_t(xb), int16_t(ry2 + 1), int16_t(xb), int16_t(py2 - 1), RESCOLOUR_ANCHOR, 0);
    else AppendLineItem(int16_t(xb), int16_t(ry2 - 1), int16_t(xb), int16_t(p.y + 1), RESCOLOUR_ANCHOR, 0);
    if (f & RESANCHOR_RIGHT) AppendLineItem(int16_t(r.x + 1), int16_t(ya), int16_t(px2 - 1), int16_t(ya), RESCOLOUR_ANCHOR, 0);
    else AppendLineItem(int16_t(r.x - 1), int16_t(ya), int16_t(p.x + 1), int16_t(ya), RESCOLOUR_ANCHOR, 0);
    if (f & RESANCHOR_WIDTH_FILL) AppendLineItem(int16_t(rx2 + 1), int16_t(yb), int16_t(px2 - 1), int16_t(yb), RESCOLOUR_ANCHOR, 0);
    else AppendLineItem(int16_t(rx2 - 1), int16_t(yb), int16_t(p.x + 1), int16_t(yb), RESCOLOUR_ANCHOR, 0);
}

// Passed to DragItemRectangle so that the status follows the rectangle during a drag.
void StatusMoved(const T_SCREENRECT& r) {
    const int16_t xywh[4] = {r.x, r.y, r.w, r.h};
    UpdateResourceStatus(xywh, false, true);
}

// A number without an item, such as a link of -1, leaves the selection as it is.
void SelectAlone(int32_t item) {
    if (!ItemAt(item)) return;
    SelectItem(item, false);
    RefreshResourceEditor();
}

}  // namespace

void ResourceScreenSize(int32_t* w, int32_t* h) {
    const T_SCREENDESC* s = CurrentScreen();
    *w = s && s->width > 0 ? s->width : 640;
    *h = s && s->height > 0 ? s->height : 480;
}

// The item added last, or -1 with nothing selected.
int32_t PrimaryItem() { return gResSelectionHead >= 0 ? gResSelection[gResSelectionHead].item : -1; }

// An index of 0 rebuilds both tables, a negative one only the item table, and a positive one only
// the parents below that item, clearing all other parents.
void BuildItemTable(uint8_t* root, int32_t index) {
    if (index < 1) {
        std::fill(std::begin(gResItemTable), std::end(gResItemTable), nullptr);
        gResItemCount = 0;
        const int32_t len = root ? CurrentBlockLength() : 0;
        for (int32_t at = 0; root && at + kDialItemHead <= len;) {
            uint8_t* r = root + at;
            if (LoadI16(r, ITEMREC_TYPE) == kDialEndMark) break;
            const int32_t rec = LoadU16(r, ITEMREC_LENGTH);
            // A length below the record head could keep the walk from advancing, and one past the
            // block would lead it outside, so either ends the walk with the items found so far.
            if (rec < kDialItemHead || at + rec > len) break;
            const int32_t id = LoadI16(r, ITEMREC_NUMBER);
            // The first record with a number keeps it; a later one with the same number is not
            // entered.
            if (id >= 0 && id < kResItemSlots && !gResItemTable[id]) {
                gResItemTable[id] = r;
                gResItemCount = int16_t(std::max<int32_t>(gResItemCount, id + 1));
            }
            at += rec;
        }
    }
    if (index >= 0) {
        std::fill(std::begin(gResParentTable), std::end(gResParentTable), int16_t(-1));
        AssignParents(index, 0);
    }
}

namespace {

// No dialogue is loaded: its item table, which points into the world's
// resources, is empty.
void ForgetDialogue() {
    std::fill(std::begin(gResItemTable), std::end(gResItemTable), nullptr);
    std::fill(std::begin(gResParentTable), std::end(gResParentTable), int16_t(-1));
    gResItemCount = 0;
    std::memset(gResDataBuffer, 0, sizeof gResDataBuffer);
    gResDialogueRoot = nullptr;
}

// The loaded dialogue goes with the engine's memory at the run's end: the
// next run draws no dialogue of this one's before it loads its own.
void ForgetDialogueWithTheEngine() {
    ForgetDialogue();
    ClearSelection();
}

}  // namespace

void LoadCurrentDialogue() {
    RegisterExitRoutineOnce(ForgetDialogueWithTheEngine);
    // Emptying the tables first means that a missing block or a negative offset leaves no dialogue
    // rather than the previous one.
    ForgetDialogue();
    if (!gWorldResourceBlock) {
        gResourceCount = 0;
        gResCurrentDialogue = 0;
        gResDialogueOrigin[0] = gResDialogueOrigin[1] = -1;
    } else {
        const int32_t at = WorldDialogueOffset(gResCurrentDialogue);
        if (at >= 0) gResDialogueRoot = gWorldResourceBlock + at;
    }
    if (gResDialogueRoot) {
        // The tables must be built before CheckTabList and the selection test below, which both
        // look items up in them.
        BuildItemTable(gResDialogueRoot, 0);
        gResDialogueOrigin[0] = Slot16(gResDialogueRoot, SLOT_X);
        gResDialogueOrigin[1] = Slot16(gResDialogueRoot, SLOT_Y);
        CheckTabList();
    }
    // Selection records that name no item of this dialogue go.
    for (int16_t i = gResSelectionHead; i >= 0; i = gResSelection[i].next)
        if (!ItemAt(gResSelection[i].item) || gResSelection[i].record != gResItemTable[gResSelection[i].item]) {
            // One stale record clears the whole selection. The loop must stop here, since
            // ClearSelection has relinked the slots and the next field now leads into the unused
            // chain.
            ClearSelection();
            break;
        }
    if (gResQuietRebuild) {
        ClearSelection();
        return;
    }
    // Selects the primary item alone, so a selection of several items shrinks to one on a reload.
    if (gResDialogueRoot && PrimaryItem() >= 0) SelectItem(PrimaryItem(), false);
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}

// Gives the item's screen rectangle and, through flags, which stored forms it came from, so that
// SetItemRect can write the same forms back. A missing item gives an empty rectangle and no flags.
T_SCREENRECT GetItemRect(int32_t item, uint8_t* flags) {
    uint8_t f = 0;
    T_SCREENRECT out{0, 0, 0, 0};
    if (ItemAt(item)) {
        EditorData data;
        const uint8_t* r = gResItemTable[item];
        int32_t x = Slot16(r, SLOT_X), y = Slot16(r, SLOT_Y), w = Slot16(r, SLOT_WIDTH), h = Slot16(r, SLOT_HEIGHT);
        const T_SCREENRECT p = ParentRect(item);
        // In a parent 200 wide, an item 50 wide is centred at 74, and a stored x of -1 becomes
        // 198.
        if (x == kDialCentre) x = (p.w - w) / 2 - 1, f |= RESANCHOR_CENTRE_X;
        else if (x < 0) x = x + p.w - 1, f |= RESANCHOR_RIGHT;
        if (y == kDialCentre) y = (p.h - h) / 2 - 1, f |= RESANCHOR_CENTRE_Y;
        else if (y < 0) y = y + p.h - 1, f |= RESANCHOR_BOTTOM;
        // A width below 1 is measured from the parent's right edge and needs x already resolved:
        // parent 200, x 20 and width -10 give 170, which ends ten columns before the parent does.
        if (w < 1) w = w + p.w - x, f |= RESANCHOR_WIDTH_FILL;
        if (h < 1) h = h + p.h - y, f |= RESANCHOR_HEIGHT_FILL;
        // The parent's position is added last, because the sizes above need x and y relative to
        // it.
        x += p.x, y += p.y;
        out = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
        if (!ItemAt(gResParentTable[item])) {
            gResDialogueBounds[0] = int16_t(x), gResDialogueBounds[1] = int16_t(y);
            gResDialogueBounds[2] = int16_t(x + w - 1), gResDialogueBounds[3] = int16_t(y + h - 1);
        }
    }
    if (flags) *flags = f;
    return out;
}

// Stores a screen rectangle in the item's slots, in the forms the flags name. The caller opens the
// undo step; the bytes are saved here.
void SetItemRect(int32_t item, const T_SCREENRECT& r, uint8_t flags) {
    if (!ItemAt(item)) return;
    uint8_t* rec = gResItemTable[item];
    const T_SCREENRECT p = ParentRect(item);
    if (!ItemAt(gResParentTable[item])) {
        gResDialogueBounds[0] = r.x, gResDialogueBounds[1] = r.y;
        gResDialogueBounds[2] = int16_t(r.x + r.w - 1), gResDialogueBounds[3] = int16_t(r.y + r.h - 1);
    }
    int32_t x = r.x - p.x, y = r.y - p.y, w = r.w, h = r.h;
    if (flags & RESANCHOR_CENTRE_X) x = kDialCentre;
    if (flags & RESANCHOR_CENTRE_Y) y = kDialCentre;
    // The reverse of GetItemRect: 170 + 20 - 200 gives -10 again. The limit of 0 matters, as a
    // positive result would be read as a fixed width. This comes before the right anchor changes
    // x.
    if (flags & RESANCHOR_WIDTH_FILL) w = std::min(w + x - p.w, 0);
    if (flags & RESANCHOR_HEIGHT_FILL) h = std::min(h + y - p.h, 0);
    // Position 198 in a parent 200 wide becomes -1. A result of 0 or more is held at -1, because
    // it would otherwise be read as a distance from the left edge.
    if (flags & RESANCHOR_RIGHT) x = x + 1 - p.w, x = x >= 0 ? -1 : x;
    if (flags & RESANCHOR_BOTTOM) y = y + 1 - p.h, y = y >= 0 ? -1 : y;
    constexpr int32_t kFourSlots = 4 * DIALVALUE_SIZE;
    // Position and size lie in four slots in a row, so one save covers them; it must come before
    // they are written.
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, kFourSlots, kFourSlots, rec + DialSlotOffset(SLOT_X));
    EditorData data;
    const int32_t v[4] = {x, y, w, h};
    for (int32_t n = 0; n < 4; ++n) SetDialValue(rec, SLOT_X + n, int32_t(int16_t(v[n])));
}

// Redraws the whole frame: background, dialogue, selection frames, then anchors, so that the
// editing marks lie on top. Nothing is drawn when editing of the resource chunk is refused.
void RefreshResourceEditor() {
    if (ChunkEditingRefused("RESC")) return;
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    const uint8_t background = gCnfgSettings ? gCnfgSettings[SETTINGS_RESOURCE_BACKGROUND] : 0;
    QueueRect2D(0, 0, int16_t(sw - 1), int16_t(sh - 1), background, 6);
    if (gResDialogueRoot && ItemAt(0)) {
        AppendDisplayItem(0, nullptr, 0, 1, 0);
        EditorData data;
        // The redraw value is 0 while the editor draws, and afterwards gets its old value back, or
        // 1 if it was 0.
        const int32_t keptRedraw = gDialogueRedraw;
        gDialogueRedraw = 0;
        DrawDialogueForEdit(0, 0);
        gDialogueRedraw = keptRedraw ? keptRedraw : 1;
        gIconsDisabled = 0;
    }
    // The primary item's frame has handles; other selected items get a handle size of 0.
    for (int16_t i = gResSelectionHead; i >= 0; i = gResSelection[i].next)
        if (ItemAt(gResSelection[i].item))
            DrawSelectionFrame(GetItemRect(gResSelection[i].item, nullptr), i == gResSelectionHead ? gResHandleSize : 0,
                               RESCOLOUR_SELECTION);
    if (gResShowAnchors) DrawAnchors();
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    PresentFrame();
}

// Leaves the last item containing the point in gResHitItem and returns 1 as soon as a handle is
// hit. The caller sets gResHitItem to -1 first, since a miss does not change it.
int32_t HitTestDialogue(int32_t index, int32_t x, int32_t y) {
    // Links that loop are never followed further than the deepest real tree.
    static int32_t depth = 0;
    if (depth > kResMostDepth) return 0;
    // Lowers the depth on every way out of the function, including the early returns; otherwise
    // the static count would grow until the test above refused all calls.
    struct Deeper {
        Deeper() { ++depth; }
        ~Deeper() { --depth; }
    } deeper;
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    for (int32_t i = index, steps = 0; ItemAt(i) && steps < kResItemSlots; ++steps) {
        const uint8_t* item = gResItemTable[i];
        if (!(Style(item) & RESSTYLE_HIDDEN)) {
            const int32_t s = i == PrimaryItem() ? gResHandleSize : 0;
            const int32_t r = HitTestFrameHandles(GetItemRect(i, nullptr), s, x, y, sw, sh);
            // Later hits replace earlier ones, in drawing order: if the root, its panel 2 and that
            // panel's button 5 all contain the point, the result goes from 0 to 2 to 5.
            if (r >= 0) gResHitItem = int16_t(i);
            if (r > 0) return 1;
            const int32_t child = LoadI16(item, ITEMREC_CHILD);
            // Children are tested even when the point misses the parent, as they can reach outside
            // it.
            if (child > 0 && !(Style(item) & RESSTYLE_CHILDREN_HIDDEN) && HitTestDialogue(child, x, y) == 1) return 1;
        }
        if (i == 0) break;  // the root has no siblings
        i = LoadI16(item, ITEMREC_SIBLING);
    }
    return 0;
}

// Runs its own loop until the main button is released, changing r as the pointer moves, and
// returns the edges that were dragged. The caller stores the result.
uint8_t DragItemRectangle(T_SCREENRECT* r, const T_DRAGBOUND* inner, const T_DRAGBOUND* outer,
                          const T_DRAGGRID* grid, int32_t s, int32_t handle, void (*moved)(const T_SCREENRECT&)) {
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    if (moved) moved(*r);
    const int32_t x0 = gMouseState ? gMouseState->x : 0, y0 = gMouseState ? gMouseState->y : 0;
    // A handle outside the valid range, such as 0, is replaced by the one under the pointer.
    if (handle < 1 || handle > kFrameHandles) handle = HitTestFrameHandles(*r, s, x0, y0, sw, sh);
    // With no edge taken, the loop below leaves the rectangle alone and just waits for the
    // release.
    const uint8_t edges = handle >= 1 && handle <= kFrameHandles ? kFrameHandleEdges[handle] : 0;
    const T_DRAGBOUND o = outer ? *outer : ScreenDragBound(sw, sh);
    const T_DRAGBOUND in = inner ? *inner : CrosswiseBound(o.kind == T_DRAGBOUND::CORNERS ? o : ScreenDragBound(sw, sh));
    const T_DRAGGRID g = grid ? *grid : T_DRAGGRID{};
    const T_SCREENRECT start = *r;
    int32_t lastX = x0, lastY = y0;
    while (gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN)) {
        // Each step is worked out from the starting rectangle and the whole pointer distance, so
        // limits and grid rounding do not add up. Turns without movement redraw nothing.
        if (edges != 0 && (gMouseState->x != lastX || gMouseState->y != lastY)) {
            lastX = gMouseState->x, lastY = gMouseState->y;
            *r = DragFrameStep(start, edges, lastX - x0, lastY - y0, in, o, g);
            if (moved) moved(*r);
            RefreshResourceEditor();
            // The refresh draws the item from its slots, which do not change before the drag ends,
            // so the moving frame is drawn over it and presented separately.
            DrawSelectionFrame(*r, s, RESCOLOUR_DRAG);
            AppendDisplayItem(0, nullptr, 0, 1, 0);
            PresentFrame();
        }
        if (PumpMessages() == 0) break;  // the program is ending
    }
    *r = NormaliseFrame(*r);
    return edges;
}

// Links all slots into the unused chain, 0 to 1 and so on up to -1.
void ClearSelection() {
    for (int16_t i = 0; i < kResSelectionSlots; ++i)
        gResSelection[i] = {-1, int16_t(i + 1 < kResSelectionSlots ? i + 1 : -1), nullptr};
    gResSelectionFree = 0;
    gResSelectionHead = -1;
}

// Makes the item primary by putting it at the head. Returns -1 when no slot is left or the item
// does not exist; it does not check whether the item is already selected.
int32_t AddToSelection(int32_t item) {
    if (gResSelectionFree < 0 || !ItemAt(item)) return -1;
    const int16_t rec = gResSelectionFree;
    gResSelectionFree = gResSelection[rec].next;
    gResSelection[rec] = {int16_t(item), gResSelectionHead, gResItemTable[item]};
    gResSelectionHead = rec;
    return 0;
}

int32_t RemoveFromSelection(int32_t item) {
    for (int16_t prev = -1, i = gResSelectionHead; i >= 0; prev = i, i = gResSelection[i].next) {
        if (gResSelection[i].item != item) continue;
        // When the primary item goes, the one selected before it becomes primary.
        if (prev < 0) gResSelectionHead = gResSelection[i].next;
        else gResSelection[prev].next = gResSelection[i].next;
        gResSelection[i] = {-1, gResSelectionFree, nullptr};
        gResSelectionFree = i;
        return 0;
    }
    return -1;
}

// With toggle, a selected item is removed and another is added as the primary one. Without it, a
// missing item leaves the selection empty.
void SelectItem(int32_t item, bool toggle) {
    if (toggle) {
        if (RemoveFromSelection(item) == 0) return;
        AddToSelection(item);
        return;
    }
    ClearSelection();
    AddToSelection(item);
}

// Fills the status area. xywh is a point or a rectangle in screen coordinates, shown relative to
// the root; null leaves those fields zero.
void UpdateResourceStatus(const int16_t* xywh, bool asPoint, bool redraw) {
    uint8_t* s = gResEditorStatus;
    uint16_t flags = 0;
    // Clears the fields before the four toggles, which are written again at the end.
    std::memset(s, 0, RESSTATUS_SHOW_ANCHORS);
    if (!gResDialogueRoot) {
        flags = RESSTATUSF_NO_DIALOGUE;
    } else {
        StoreI16(s, RESSTATUS_DIALOGUE, int16_t(gResCurrentDialogue + 1));
        if (StatusText(&gStatusName, kStatusNameRoom)) {
            const char* name = DialogueBlockName(gResDialogueRoot);
            std::snprintf(gStatusName, kStatusNameRoom, "%s", name ? name : "");
            StoreU32(s, RESSTATUS_NAME, RefOf(gStatusName));
        }
        const T_SCREENRECT root = GetItemRect(0, nullptr);
        StoreI16(s, RESSTATUS_WIDTH, root.w);
        StoreI16(s, RESSTATUS_HEIGHT, root.h);
        if (xywh && asPoint) {
            // A point outside the root leaves its fields and flag clear.
            if (xywh[0] >= root.x && xywh[0] < root.x + root.w && xywh[1] >= root.y && xywh[1] < root.y + root.h) {
                StoreI16(s, RESSTATUS_X, int16_t(xywh[0] - root.x));
                StoreI16(s, RESSTATUS_Y, int16_t(xywh[1] - root.y));
                flags = RESSTATUSF_POINT;
            }
        } else if (xywh) {
            const T_SCREENRECT n = NormaliseFrame({xywh[0], xywh[1], xywh[2], xywh[3]});
            StoreI16(s, RESSTATUS_X, int16_t(n.x - root.x));
            StoreI16(s, RESSTATUS_Y, int16_t(n.y - root.y));
            StoreI16(s, RESSTATUS_RECT_W, int16_t(std::abs(n.w) + 1));
            StoreI16(s, RESSTATUS_RECT_H, int16_t(std::abs(n.h) + 1));
            flags = RESSTATUSF_RECT;
        }
        const int32_t primary = PrimaryItem();
        if (ItemAt(primary)) {
            // Added with an or, as the point or rectangle flag set above must stay.
            flags |= RESSTATUSF_CONTROL;
            StoreI16(s, RESSTATUS_ITEM, int16_t(primary));
            const int32_t type = LoadI16(gResItemTable[primary], ITEMREC_TYPE);
            if (StatusText(&gStatusTypeName, kStatusTypeNameRoom) && type >= 0 && type < kDialItemTypes) {
                std::snprintf(gStatusTypeName, kStatusTypeNameRoom, "%s", Msg(MSG_RES_ITEM_TYPE_NAMES + type));
                StoreU32(s, RESSTATUS_TYPE_NAME, RefOf(gStatusTypeName));
            }
            EditorData data;
            // These are the stored slot values, so an anchored or filling item shows its negative
            // or zero number here and not its screen size.
            for (int32_t n = 0; n < 4; ++n)
                StoreI16(s, size_t(RESSTATUS_SLOTS + 2 * n), Slot16(gResItemTable[primary], SLOT_X + n));
        }
    }
    StoreU16(s, RESSTATUS_FLAGS, flags);
    s[RESSTATUS_SHOW_ANCHORS] = gResShowAnchors;
    s[RESSTATUS_MIN_FROM_SLOTS] = gResMinSizeFromSlots;
    s[RESSTATUS_TYPE_SPACING] = gResUseTypeSpacing;
    s[RESSTATUS_TAB_NUMBERS] = gResShowTabNumbers;
    StoreI16(s, RESSTATUS_GAP, kResDefaultGap);
    if (redraw && gResourceStatusChanged) gResourceStatusChanged();
}

// ---- pointer commands --------------------------------------------------------------------------------
void DragCurrentControl() {
    const int32_t primary = PrimaryItem();
    if (!gResDialogueRoot || !ItemAt(primary)) return;
    uint8_t f = 0;
    T_SCREENRECT r = GetItemRect(primary, &f);
    // A one by one item is stretched from its bottom right corner, wherever the pointer is.
    const int32_t handle = r.w == 1 && r.h == 1 ? kFrameBottomRightHandle : 0;
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    T_DRAGBOUND outer = ScreenDragBound(sw, sh);
    const int32_t parent = gResParentTable[primary];
    // Without confinement or a parent, the screen is the outer limit.
    if (gResConfineToParent && ItemAt(parent)) {
        const T_SCREENRECT p = GetItemRect(parent, nullptr);
        outer = {T_DRAGBOUND::CORNERS, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1};
    }
    T_DRAGBOUND inner;
    bool hasInner = false;
    const int32_t first = LoadI16(gResItemTable[primary], ITEMREC_CHILD);
    if (ItemAt(first) && first != 0) {
        hasInner = true;
        EditorData data;
        if (gResMinSizeFromSlots) {
            int32_t w = 4, h = 4;
            for (int32_t c = first, steps = 0; ItemAt(c) && c != 0 && steps < kResItemSlots;
                 c = LoadI16(gResItemTable[c], ITEMREC_SIBLING), ++steps) {
                const uint8_t* cr = gResItemTable[c];
                const int32_t x = Slot16(cr, SLOT_X), y = Slot16(cr, SLOT_Y);
                const int32_t cw = Slot16(cr, SLOT_WIDTH), ch = Slot16(cr, SLOT_HEIGHT);
                // The room a child needs: x 10 with width 30 needs 40, x -25 needs 25 from the far
                // edge, and x 10 with width -5 needs 15. The largest over all children counts, and
                // at least 4.
                w = std::max(w, x < 0 ? -x : cw < 0 ? x - cw : x + cw);
                h = std::max(h, y < 0 ? -y : ch < 0 ? y - ch : y + ch);
            }
            inner = {T_DRAGBOUND::SIZE, -1, -1, w, h};
        } else {
            // Starting from the opposite extremes lets the first child set all four edges.
            int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
            for (int32_t c = first, steps = 0; ItemAt(c) && c != 0 && steps < kResItemSlots;
                 c = LoadI16(gResItemTable[c], ITEMREC_SIBLING), ++steps) {
                const T_SCREENRECT cr = GetItemRect(c, nullptr);
                x1 = std::min<int32_t>(x1, cr.x), y1 = std::min<int32_t>(y1, cr.y);
                x2 = std::max<int32_t>(x2, cr.x + cr.w - 1), y2 = std::max<int32_t>(y2, cr.y + cr.h - 1);
            }
            inner = {T_DRAGBOUND::CORNERS, x1, y1, x2, y2};
        }
    }
    DragItemRectangle(&r, hasInner ? &inner : nullptr, &outer, nullptr, gResHandleSize, handle, StatusMoved);
    // The flags read before the drag go back in, so the item keeps its anchors.
    SetItemRect(primary, r, f);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    RefreshResourceEditor();
}

void ResourceCmd_Click() {
    if (!gResDialogueRoot) return;
    gResHitItem = -1;
    HitTestDialogue(0, gResClickPoint[0], gResClickPoint[1]);
    if (gResHitItem < 0) return;
    const bool toggle = gKeyboardState && (gKeyboardState->modifiers & kModifierBits);
    SelectItem(gResHitItem, toggle);
    RefreshResourceEditor();
    // Toggling off the last selected item leaves nothing to drag, so the rest of the press is
    // waited out.
    if (PrimaryItem() < 0) {
        WaitForPointerRelease();
        return;
    }
    if (!gMouseState || !(gMouseState->buttons & POINTER_BUTTON_MAIN)) return;
    const T_SCREENRECT before = GetItemRect(PrimaryItem(), nullptr);
    const int32_t item = PrimaryItem();
    // The step must be open before the drag, because SetItemRect saves undo bytes into it.
    BeginUndoStep();
    DragCurrentControl();
    RecordUndoStepHeader(0);
    // SetItemRect writes even when nothing moved, so a plain click would otherwise leave an empty
    // step to undo.
    if (GetItemRect(item, nullptr) == before) DiscardLastUndoStep(UNDO_GROUP_RESOURCE);
    RefreshResourceEditor();
}

// ---- structural selection ----------------------------------------------------------------------------
void ResourceCmd_NextControl() {
    if (!gResDialogueRoot || gResItemCount <= 0) return;
    const int32_t p = PrimaryItem();
    int32_t i = p >= 0 ? p + 1 : 0;
    // Unused numbers are skipped and the end wraps round: with items 0, 1 and 7, the next after 1
    // is 7 and after 7 is 0. The step count ends the search.
    for (int32_t steps = 0; steps < gResItemCount; ++steps, ++i) {
        if (i >= gResItemCount) i = 0;
        if (ItemAt(i)) return SelectAlone(i);
    }
}

void ResourceCmd_PreviousControl() {
    if (!gResDialogueRoot || gResItemCount <= 0) return;
    const int32_t p = PrimaryItem();
    // With nothing selected, the search starts from the highest number.
    int32_t i = p >= 0 ? p - 1 : gResItemCount - 1;
    for (int32_t steps = 0; steps < gResItemCount; ++steps, --i) {
        if (i < 0) i = gResItemCount - 1;
        if (ItemAt(i)) return SelectAlone(i);
    }
}

namespace {
// link is the byte offset of a link field in the item record; a link to no item keeps the
// selection.
void SelectByLink(int32_t link) {
    const int32_t p = PrimaryItem();
    if (!ItemAt(p)) return;
    SelectAlone(LoadI16(gResItemTable[p], size_t(link)));
}
}  // namespace

void ResourceCmd_NextSibling() { SelectByLink(ITEMREC_SIBLING); }
void ResourceCmd_FirstChild() { SelectByLink(ITEMREC_CHILD); }
void ResourceCmd_NextInTabList() { SelectByLink(ITEMREC_TAB_NEXT); }
void ResourceCmd_PreviousInTabList() { SelectByLink(ITEMREC_TAB_PREV); }

// Records hold no link back to the previous sibling, so the parent's children are walked until one
// points to the primary item. The first child has none and stays selected.
void ResourceCmd_PreviousSibling() {
    const int32_t p = PrimaryItem();
    if (!ItemAt(p) || !ItemAt(gResParentTable[p])) return;
    for (int32_t c = LoadI16(gResItemTable[gResParentTable[p]], ITEMREC_CHILD), steps = 0;
         ItemAt(c) && steps < kResItemSlots; c = LoadI16(gResItemTable[c], ITEMREC_SIBLING), ++steps)
        if (LoadI16(gResItemTable[c], ITEMREC_SIBLING) == p) return SelectAlone(c);
}

// The root's parent is -1, so the root stays selected.
void ResourceCmd_Parent() {
    const int32_t p = PrimaryItem();
    if (ItemAt(p)) SelectAlone(gResParentTable[p]);
}

// Goes through the records in block order, the root included, so the last one added becomes
// primary. Once the selection slots run out, further items are left unselected.
void ResourceCmd_SelectAll() {
    if (!gResDialogueRoot) return;
    ClearSelection();
    const int32_t len = CurrentBlockLength();
    for (int32_t at = 0; at + kDialItemHead <= len;) {
        const uint8_t* r = gResDialogueRoot + at;
        if (LoadI16(r, ITEMREC_TYPE) == kDialEndMark) break;
        AddToSelection(LoadI16(r, ITEMREC_NUMBER));
        at += LoadU16(r, ITEMREC_LENGTH);
        // A length below the record head, such as 0, would repeat the same record or land inside
        // it.
        if (LoadU16(r, ITEMREC_LENGTH) < kDialItemHead) break;
    }
    RefreshResourceEditor();
}
