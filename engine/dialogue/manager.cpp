#include "engine/dialogue/manager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

T_OPENDIAL gOpenDialogues[kMaxOpenDialogues + 1];
int16_t gOpenDialogueCount;
uint8_t gDialogueScreenDirty;
uint8_t gDialogueOwnerTag;
int16_t gNextDialogueX = -1;
int16_t gNextDialogueY = -1;
char gLastDialogueName[20];

// ---- the background, record 0 --------------------------------------------------------------------

namespace {

constexpr int32_t kBackgroundSlots = 10;
uint8_t sBackgroundRoot[DialItemSizeForSlots(kBackgroundSlots)];
T_ITEMSTATE sBackgroundItem;
T_DIALREGION sBackgroundRegion;

void ValueInt(uint8_t* item, int32_t slot, int32_t value) {
    SetDialValueRaw(item, slot, DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT), static_cast<uint32_t>(value));
}

// The built-in type-0 root: x 0, y 0, width and height 10000, result on
// Escape Cancel; an index of one item and one region over the whole screen.
void BuildBackground() {
    std::memset(sBackgroundRoot, 0, sizeof sBackgroundRoot);
    uint8_t* r = sBackgroundRoot;
    StoreI16(r, ITEMREC_TYPE, DIALITEM_BACKGROUND);
    StoreU16(r, ITEMREC_LENGTH, sizeof sBackgroundRoot);
    StoreI16(r, ITEMREC_NUMBER, 0);
    for (int32_t link : {ITEMREC_CHILD, ITEMREC_SIBLING, ITEMREC_TAB_NEXT, ITEMREC_TAB_PREV}) StoreI16(r, link, -1);
    StoreI16(r, ITEMREC_REDRAW, 0);
    ValueInt(r, SLOT_X, 0);
    ValueInt(r, SLOT_Y, 0);
    ValueInt(r, SLOT_WIDTH, 10000);
    ValueInt(r, SLOT_HEIGHT, 10000);
    ValueInt(r, SLOT_STYLE, static_cast<int32_t>(ITEMFLAG_ROOT));
    ValueInt(r, SLOT_ACTION, static_cast<int32_t>(kDialogueCancel));
    sBackgroundItem = {r, -1, 0, 0, kBackgroundRight, kBackgroundBottom, 0, 1, 0, 0, nullptr};
    sBackgroundRegion = {0, 0, kBackgroundRight, kBackgroundBottom, 0, -1, kBackgroundKinds};
    T_OPENDIAL& bg = gOpenDialogues[0];
    bg = {};
    bg.root = r;
    bg.items = &sBackgroundItem;
    bg.regions = &sBackgroundRegion;
    bg.indexSize = 1;
    bg.regionsUsed = 1;
    bg.regionsCapacity = 1;
    bg.child = 0;
    bg.parent = 0;
    bg.flags = DIALFLAG_NONBLOCKING;
}

struct BackgroundInit {
    BackgroundInit() { ResetDialogueManager(); }
} sBackgroundInit;

bool InTable(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

void DropFocusOf(int16_t n);

// Closes dialogue n and every one chained below it, farthest first; 1, or 0
// when one refused. With `force` a dialogue whose focused item refuses is
// closed all the same, the focus taken from it.
int32_t CloseChain(int16_t n, bool force) {
    for (;;) {
        int16_t d = n;
        for (int32_t steps = 0; steps < kMaxOpenDialogues && InTable(gOpenDialogues[d].child); ++steps)
            d = gOpenDialogues[d].child;
        if (!CloseDialogue(d, 0)) {
            if (!force) return 0;
            DropFocusOf(d);
            if (!CloseDialogue(d, 0)) DialogueInternalError("Dialog could not be closed");
        }
        if (d == n) {
            gDialogueScreenDirty = 1;
            return 1;
        }
        if (d < n) --n;
    }
}

// Sends a message of `code` to every item of dialogue n in number order, and
// after a close message frees the item's private buffer.
void SendToEveryItem(int16_t n, uint16_t code) {
    for (int16_t i = 0; i < gOpenDialogues[n].indexSize; ++i) {
        T_DIALMSG msg;
        if (BuildItemMessage(&msg, n, i, code, DIALMSG_SIZE_BASE)) DialItemDispatch(&msg);
        T_ITEMSTATE& s = gOpenDialogues[n].items[i];
        if (code == DIALMSG_CLOSE && s.buffer) {
            FreeMemory(s.buffer);
            s.buffer = nullptr;
        }
    }
}

const char* DialogueName(const uint8_t* root) {
    void* keptData = gDialogueData;
    gDialogueData = nullptr;
    auto* name = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
    gDialogueData = keptData;
    return name;
}

// ---- item index and layout ----------------------------------------------------------------------

// The item index of the block: every record from the root to the end word
// stored at its number. Fails (null) on a second root bit, a repeated or
// negative number, a record chain that leaves the block, or no memory.
T_ITEMSTATE* BuildItemIndex(uint8_t* root, int16_t* indexSize) {
    const int32_t blockLength = GetDialValue(root, SLOT_ROOT_LENGTH);
    int32_t highest = -1, count = 0;
    for (int32_t at = 0;;) {
        if (at + 2 > blockLength) return nullptr;
        uint8_t* item = root + at;
        if (LoadI16(item, ITEMREC_TYPE) == kDialEndMark) break;
        if (at + kDialItemHead > blockLength) return nullptr;
        int32_t len = LoadU16(item, ITEMREC_LENGTH);
        int16_t number = LoadI16(item, ITEMREC_NUMBER);
        if (len < kDialItemHead || number < 0) return nullptr;
        if (at > 0 && (static_cast<uint32_t>(GetDialValue(item, SLOT_STYLE)) & ITEMFLAG_ROOT)) return nullptr;
        highest = std::max<int32_t>(highest, number);
        ++count;
        at += len;
    }
    if (highest < 0 || highest + 1 < count) return nullptr;
    *indexSize = static_cast<int16_t>(highest + 1);
    auto* index = static_cast<T_ITEMSTATE*>(AllocMemory(int32_t(sizeof(T_ITEMSTATE)) * (highest + 1)));
    if (!index) return nullptr;
    for (int32_t i = 0; i <= highest; ++i) index[i] = {nullptr, -1, 0, 0, -1, -1, -1, 0, 0, 0, nullptr};
    for (int32_t at = 0; LoadI16(root + at, ITEMREC_TYPE) != kDialEndMark; at += LoadU16(root + at, ITEMREC_LENGTH)) {
        int16_t number = LoadI16(root + at, ITEMREC_NUMBER);
        if (index[number].item) {  // a number given twice
            FreeMemory(index);
            return nullptr;
        }
        index[number].item = root + at;
    }
    return index;
}


struct Layout {
    T_ITEMSTATE* index;
    int16_t indexSize;
    int32_t depth = 0;
    std::vector<uint8_t> done;  // items laid out already
};

// Each item is laid out once: links that come back to an item (a child or
// sibling chain that loops, or an item named by two parents) stop there, so
// the walk ends after at most one step per item.
void LayOut(Layout& l, int32_t n, int64_t bx0, int64_t by0, int64_t bx1, int64_t by1, int16_t parent) {
    if (n < 0 || n >= l.indexSize || !l.index[n].item) return;
    if (l.depth >= kMaxLayoutDepth || l.done[size_t(n)]) return;
    l.done[size_t(n)] = 1;
    ++l.depth;
    uint8_t* item = l.index[n].item;
    LayOut(l, LoadI16(item, ITEMREC_SIBLING), bx0, by0, bx1, by1, parent);
    int64_t x = GetDialValue(item, SLOT_X), y = GetDialValue(item, SLOT_Y);
    int64_t w = GetDialValue(item, SLOT_WIDTH), h = GetDialValue(item, SLOT_HEIGHT);
    const int64_t pw = bx1 - bx0 + 1, ph = by1 - by0 + 1;
    PlaceDialAxis(&x, &w, pw);
    PlaceDialAxis(&y, &h, ph);
    x += bx0;
    y += by0;
    if (n == 0) {  // the root stays on the screen
        if (w < 0 || w > pw) w = 0;
        if (h < 0 || h > ph) h = 0;
        x = std::max(x, bx0);
        y = std::max(y, by0);
        if (x + w - 1 > bx1) x = bx1 - w + 1;
        if (y + h - 1 > by1) y = by1 - h + 1;
    }
    T_ITEMSTATE& s = l.index[n];
    s.parent = parent;
    s.x0 = Clamp16(x);
    s.y0 = Clamp16(y);
    s.x1 = Clamp16(x + w - 1);
    s.y1 = Clamp16(y + h - 1);
    if (LoadI16(item, ITEMREC_CHILD) != -1 && w > 0 && h > 0)
        LayOut(l, LoadI16(item, ITEMREC_CHILD), s.x0, s.y0, s.x1, s.y1, static_cast<int16_t>(n));
    --l.depth;
}

// Lays the dialogue out on the current display's screen, with the placement
// words standing in for the root's position when they lie on the screen.
void LayOutDialogue(uint8_t* root, T_ITEMSTATE* index, int16_t indexSize) {
    T_SCREENDESC* screen = CurrentScreen();
    const int32_t sw = screen ? screen->width : 0, sh = screen ? screen->height : 0;
    const int32_t xAt = DialSlotOffset(SLOT_X), yAt = DialSlotOffset(SLOT_Y);
    uint8_t keptX[DIALVALUE_SIZE], keptY[DIALVALUE_SIZE];
    std::memcpy(keptX, root + xAt, DIALVALUE_SIZE);
    std::memcpy(keptY, root + yAt, DIALVALUE_SIZE);
    const bool placeX = gNextDialogueX >= 0 && gNextDialogueX < sw;
    const bool placeY = gNextDialogueY >= 0 && gNextDialogueY < sh;
    if (placeX) ValueInt(root, SLOT_X, gNextDialogueX);
    if (placeY) ValueInt(root, SLOT_Y, gNextDialogueY);
    Layout l{index, indexSize, 0, std::vector<uint8_t>(size_t(indexSize), 0)};
    LayOut(l, 0, 0, 0, sw - 1, sh - 1, -1);
    if (placeX) std::memcpy(root + xAt, keptX, DIALVALUE_SIZE);
    if (placeY) std::memcpy(root + yAt, keptY, DIALVALUE_SIZE);
    gNextDialogueX = -1;
    gNextDialogueY = -1;
}

// Every item's links name existing items (child and sibling never the root).
bool LinksValid(const T_ITEMSTATE* index, int16_t size) {
    auto exists = [&](int16_t n) { return n >= 0 && n < size && index[n].item; };
    for (int16_t i = 0; i < size; ++i) {
        const uint8_t* item = index[i].item;
        if (!item) continue;
        for (int32_t field : {ITEMREC_CHILD, ITEMREC_SIBLING}) {
            int16_t n = LoadI16(item, field);
            if (n != -1 && (n == 0 || !exists(n))) return false;
        }
        for (int32_t field : {ITEMREC_TAB_NEXT, ITEMREC_TAB_PREV}) {
            int16_t n = LoadI16(item, field);
            if (n != -1 && !exists(n)) return false;
        }
        if (!exists(LoadI16(item, ITEMREC_REDRAW))) return false;
    }
    return true;
}

// The data block and its reach, kept and put back around a call.
struct DataScope {
    void* data = gDialogueData;
    int32_t before = gDialogueDataBefore, after = gDialogueDataAfter;
    const void* of = gDialogueDataReachOf;
    ~DataScope() {
        gDialogueData = data;
        gDialogueDataBefore = before;
        gDialogueDataAfter = after;
        gDialogueDataReachOf = of;
    }
};

// Removes record n from the table, splicing it out of its chain and
// renumbering everything above it.
void RemoveOpenDialogue(int16_t n) {
    if (!InTable(n)) DialogueInternalError("Invalid dialog number");
    const int16_t p = gOpenDialogues[n].parent, c = gOpenDialogues[n].child;
    if (p < 0 || p > gOpenDialogueCount) DialogueInternalError("Corrupt dialog link");
    if (p > 0) gOpenDialogues[p].child = c;
    if (c != -1 && InTable(c)) gOpenDialogues[c].parent = p;
    for (int16_t i = 1; i <= gOpenDialogueCount; ++i) {
        if (i == n) continue;
        T_OPENDIAL& d = gOpenDialogues[i];
        if (d.child == n) DialogueInternalError("Double link to dialog");
        if (d.child > n) --d.child;
        if (d.parent > n) --d.parent;
    }
    for (int16_t i = n; i < gOpenDialogueCount; ++i) gOpenDialogues[i] = gOpenDialogues[i + 1];
    gOpenDialogues[gOpenDialogueCount] = {};
    --gOpenDialogueCount;
    if (gPointerPrevious.dialogue > n) --gPointerPrevious.dialogue;
    else if (gPointerPrevious.dialogue == n) ResetPointerState();
    if (gCaretDialogue > n) --gCaretDialogue;
    else if (gCaretDialogue == n) DialogueInternalError("Removing dialog index entry with cursor");
    if (gActiveDialogue > n) --gActiveDialogue;
    else if (gActiveDialogue == n) DialogueInternalError("Removing dialog index entry with focus");
}

// An entry of the list SaveOpenDialogues makes.
struct SavedDialogue {
    char name[20];
    void* data;
    int32_t before, after;
};
constexpr int32_t kSavedCount = 0;  // int16
constexpr int32_t kSavedHead = 8;   // the count, padded

// The list of the saved entries as an engine block; null when memory runs out.
void* SavedList(const std::vector<SavedDialogue>& entries) {
    auto* list = static_cast<uint8_t*>(
        AllocMemory(kSavedHead + int32_t(sizeof(SavedDialogue)) * std::max<int32_t>(int32_t(entries.size()), 1)));
    if (!list) return nullptr;
    StoreI16(list, kSavedCount, int16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(list + kSavedHead + sizeof(SavedDialogue) * i, &entries[i], sizeof(SavedDialogue));
    return list;
}

// The entry that reopens dialogue n by its name on its data block; false for
// a dialogue chained to another or a name of 20 characters or more.
bool SavedEntryOf(int16_t n, SavedDialogue* e) {
    const T_OPENDIAL& d = gOpenDialogues[n];
    const char* name = DialogueName(d.root);
    if (d.parent != 0 || !name || std::strlen(name) >= sizeof e->name) return false;
    *e = {};
    std::strncpy(e->name, name, sizeof e->name - 1);
    e->data = d.data;
    e->before = d.dataBefore;
    e->after = d.dataAfter;
    return true;
}

// Focus, the caret and the pointer records leave dialogue n without the
// consent of the item that has the focus: focus goes to the background.
void DropFocusOf(int16_t n) {
    if (gCaretDialogue == n) {
        HideCaret();
        gCaretDialogue = 0;
        gCaretItem = 0;
    }
    if (gActiveDialogue == n) {
        gActiveDialogue = 0;
        gActiveItem = 0;
    }
    ResetPointerState();
}

// The engine block [lo, hi) that dialogues must leave before it is freed,
// replaced or moved.
struct BlockSpan {
    const uint8_t* lo;
    const uint8_t* hi;
    bool Holds(const void* p) const { return p >= lo && p < hi; }
    // The data block's reach [data - before, data + after) meets the span
    // (a block without a reach counts as its first byte).
    bool MeetsData(const T_OPENDIAL& d) const {
        if (!d.data) return false;
        const auto* data = static_cast<const uint8_t*>(d.data);
        const uint8_t* first = data - std::max(d.dataBefore, 0);
        const uint8_t* end = data + std::max(d.dataAfter, 1);
        return first < hi && end > lo;
    }
};

// Closes every dialogue whose root or data block lies in the block, each
// with its chain, a refusal overruled; a selection in the block is
// forgotten. With `saved`, the top-level ones whose root lay in the block
// and whose data block does not are listed to reopen.
int32_t CloseOnBlock(const void* block, std::vector<SavedDialogue>* saved) {
    const size_t size = ArenaBlockSize(block);
    if (size == 0) return 0;
    const BlockSpan span{static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size};
    if (span.Holds(gCurrentDial)) ClearPendingDialogueSelection();
    int32_t closed = 0;
    for (;;) {
        int16_t n = 1;
        while (n <= gOpenDialogueCount && !span.Holds(gOpenDialogues[n].root) && !span.MeetsData(gOpenDialogues[n]))
            ++n;
        if (n > gOpenDialogueCount) break;
        SavedDialogue e;
        if (saved && !span.MeetsData(gOpenDialogues[n]) && SavedEntryOf(n, &e)) saved->push_back(e);
        const int16_t before = gOpenDialogueCount;
        CloseChain(n, true);
        closed += before - gOpenDialogueCount;
    }
    return closed;
}

}  // namespace

void ResetDialogueManager() {
    ForgetItemPresses();
    for (int32_t i = 1; i <= kMaxOpenDialogues; ++i) gOpenDialogues[i] = {};
    gOpenDialogueCount = 0;
    BuildBackground();
    gActiveDialogue = gActiveItem = 0;
    gCaretDialogue = gCaretItem = 0;
    gDialogueScreenDirty = 0;
    gDialogueOwnerTag = 0;
    gNextDialogueX = gNextDialogueY = -1;
    gLastDialogueName[0] = 0;
    ForgetPointerInput();
}

void DialogueTrace(const char*) {}

void DialogueInternalError(const char* text) {
    gMessageText = text;
    FatalError(-1);
}

// ---- opening ----------------------------------------------------------------------------------------

int16_t OpenDialogue(uint8_t* root, int16_t parent, void* data) {
    if (!root || gOpenDialogueCount >= kMaxOpenDialogues) return -1;
    DataScope kept;
    const bool reachGiven = data && gDialogueDataReachOf == data;
    const int32_t before = reachGiven ? gDialogueDataBefore : 0, after = reachGiven ? gDialogueDataAfter : 0;
    SetDialogueData(data, before, after);

    const char* name = DialogueName(root);
    if (!name || !IsRootItemType(LoadI16(root, ITEMREC_TYPE)) ||
        !(static_cast<uint32_t>(GetDialValue(root, SLOT_STYLE)) & ITEMFLAG_ROOT) || parent < 0 ||
        parent > gOpenDialogueCount)
        return -1;
    int16_t indexSize = 0;
    T_ITEMSTATE* index = BuildItemIndex(root, &indexSize);
    if (!index) return -1;
    LayOutDialogue(root, index, indexSize);
    if (!LinksValid(index, indexSize) || index[0].x1 < index[0].x0 || index[0].y1 < index[0].y0) {
        FreeMemory(index);
        return -1;
    }
    const int16_t capacity = static_cast<int16_t>(std::min<int32_t>(3 * indexSize, INT16_MAX));
    auto* regions = static_cast<T_DIALREGION*>(AllocMemory(int32_t(sizeof(T_DIALREGION)) * capacity));
    if (!regions) {
        FreeMemory(index);
        return -1;
    }

    const int16_t n = ++gOpenDialogueCount;
    T_OPENDIAL& d = gOpenDialogues[n];
    d = {};
    d.root = root;
    d.items = index;
    d.regions = regions;
    d.data = data;
    d.dataBefore = before;
    d.dataAfter = after;
    d.indexSize = indexSize;
    d.regionsUsed = 0;
    d.regionsCapacity = capacity;
    d.child = -1;
    d.parent = 0;
    d.returnItem = 0;
    if (parent != 0 && gOpenDialogues[parent].child == -1) {
        if (gActiveDialogue == parent) d.returnItem = gActiveItem;
        d.parent = parent;
        gOpenDialogues[parent].child = n;
    }
    d.flags = (static_cast<uint32_t>(GetDialValue(root, SLOT_ROOT_FLAGS)) & DIALFLAG_SLOT_MASK) |
              (uint32_t(gDialogueOwnerTag) << kOwnerTagShift);

    SendToEveryItem(n, DIALMSG_OPEN);
    DialogueTrace((std::string("Opening dialogue ") + name + "\n").c_str());
    if (!(gOpenDialogues[n].flags & DIALFLAG_NOBACKGROUND)) {
        const T_ITEMSTATE& r = gOpenDialogues[n].items[0];
        gOpenDialogues[n].background = SaveScreenRect(r.x0, r.y0, r.x1, r.y1);
    }
    std::strncpy(gLastDialogueName, name, sizeof gLastDialogueName - 1);
    gLastDialogueName[sizeof gLastDialogueName - 1] = 0;
    return n;
}

// ---- closing ----------------------------------------------------------------------------------------

int32_t CloseDialogue(int16_t n, int32_t present) {
    if (!InTable(n)) return 0;
    if (gActiveDialogue == n) {
        const int16_t parent = gOpenDialogues[n].parent;
        if (!SetDialogueFocus(parent, gOpenDialogues[parent].returnItem)) return 0;
        ResetPointerState();
    }
    SendToEveryItem(n, DIALMSG_CLOSE);
    if (gOpenDialogues[n].background) {
        const int32_t entries = BuildStackList(n);
        TakeDownAbove(0, 0);
        RestoreScreenRect(gOpenDialogues[n].background);
        gOpenDialogues[n].background = nullptr;
        gStackList[0].copy = nullptr;
        PutBackStack(0, entries);
        gDialogueScreenDirty = 1;
    }
    FreeMemory(gOpenDialogues[n].items);
    FreeMemory(gOpenDialogues[n].regions);
    gOpenDialogues[n].items = nullptr;
    gOpenDialogues[n].regions = nullptr;
    gOpenDialogues[n].indexSize = 0;
    if (present) PresentDialogues();
    DialogueTrace("Closing dialogue ");
    RemoveOpenDialogue(n);
    DialogueTrace("\n");
    return 1;
}

int32_t CloseDialogueChain(int16_t n) {
    if (!InTable(n)) DialogueInternalError("Invalid dialog number passed to CloseDialogueChain");
    return CloseChain(n, false);
}

int32_t CloseDialogueByName(const char* name) {
    if (!name) return 0;
    int32_t ignored = 0;
    MfcDialogueForName((std::string("~") + name).c_str(), &ignored);
    uint8_t* root = FindResourceDialogue(name);
    if (!root) return 0;
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n)
        if (gOpenDialogues[n].root == root) return CloseDialogue(n, gDialogueRedraw);
    return 0;
}

int32_t CloseAllDialogues() {
    const int32_t open = gOpenDialogueCount;
    for (int16_t n = gOpenDialogueCount; n >= 1; --n)
        if (!CloseDialogue(n, 0)) return -1;
    if (gDialogueRedraw) PresentDialogues();
    return open;
}

// ---- saving and reopening around a reload ---------------------------------------------------------

void* SaveOpenDialogues() {
    std::vector<SavedDialogue> entries;
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n) {
        SavedDialogue e;
        if (SavedEntryOf(n, &e)) entries.push_back(e);
    }
    void* list = SavedList(entries);
    if (!list) return nullptr;
    for (int16_t n = gOpenDialogueCount; n >= 1; --n) {
        if (!CloseDialogue(n, 0)) {
            FreeMemory(list);
            return nullptr;
        }
    }
    return list;
}

int32_t CloseDialoguesOnBlock(const void* block) { return CloseOnBlock(block, nullptr); }

void* SaveDialoguesOnBlock(const void* block) {
    std::vector<SavedDialogue> entries;
    if (CloseOnBlock(block, &entries) == 0 || entries.empty()) return nullptr;
    return SavedList(entries);
}

int32_t ReopenDialogues(void* list) {
    if (!list) return 0;
    auto* bytes = static_cast<uint8_t*>(list);
    int32_t all = 1;
    const int16_t count = LoadI16(bytes, kSavedCount);
    for (int16_t i = 0; i < count; ++i) {
        SavedDialogue e;
        std::memcpy(&e, bytes + kSavedHead + sizeof(SavedDialogue) * size_t(i), sizeof e);
        uint8_t* root = FindResourceDialogue(e.name);
        int16_t n = -1;
        if (root) {
            DataScope kept;
            SetDialogueData(e.data, e.before, e.after);
            n = OpenDialogue(root, 0, e.data);
        }
        if (n < 0) {
            all = 0;
            continue;
        }
        DrawDialogue(n, 0);
        gDialogueScreenDirty = 1;
    }
    FreeMemory(list);
    return all;
}

// ---- small services -------------------------------------------------------------------------------

int16_t SetDialogueSavedPointer(int16_t image) {
    if (!gOpenDialogues[0].regions) return image;  // no dialogue has been opened yet
    int16_t old = gOpenDialogues[0].regions[0].pointerImage;
    gOpenDialogues[0].regions[0].pointerImage = image;
    return old;
}

void PlaceNextDialogue(int16_t x, int16_t y) {
    gNextDialogueX = x;
    gNextDialogueY = y;
}

uint8_t SetScriptDialogueMode(uint8_t tag) {
    uint8_t old = gDialogueOwnerTag;
    gDialogueOwnerTag = tag;
    return old;
}

int32_t DialogueOwnedByCurrentMode(int32_t n) {
    if (!InTable(n)) return 1;
    return ((gOpenDialogues[n].flags & DIALFLAG_OWNER_MASK) >> kOwnerTagShift) == gDialogueOwnerTag;
}
