/*
 * Changes how a dialogue's items hang together: which item is whose child, the order among
 * siblings, and the ring of items the tab key follows. The links are item numbers inside the
 * records, while parents are looked up in gResParentTable. Most commands gather the selection,
 * open an undo step, relink through SetWord, which saves each old word, and end in Finish, which
 * rebuilds the tables and redraws. Commands that change an item's parent read its rectangle first
 * and set it again afterwards, so that it keeps its place.
 */
#include "editors/resource/resource_structure.h"

#include <algorithm>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

namespace {

constexpr int16_t kNoItem = -1;
constexpr int32_t kRootItem = 0;

// Serves as the test for link words too: -1, an out-of-range number and an empty table entry all
// count as no item.
bool Has(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

int16_t Word(int32_t item, int32_t field) { return LoadI16(gResItemTable[item], size_t(field)); }

// Stores one link word of an item, its old value saved first.
void SetWord(int32_t item, int32_t field, int32_t value) {
    uint8_t* at = gResItemTable[item] + field;
    // A word that already holds the value is neither saved nor stored, so relinking to the same
    // place adds nothing to the undo step.
    if (LoadI16(at, 0) == int16_t(value)) return;
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 2, 2, at);
    StoreI16(at, 0, int16_t(value));
}

// Comes from the table, not the record, so code that moves an item to another parent must update
// gResParentTable itself until the tables are next rebuilt.
int32_t Parent(int32_t item) { return item >= 0 && item < kResItemSlots ? gResParentTable[item] : -1; }

bool Hidden(int32_t item) {
    DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
    return (uint32_t(GetDialValue(gResItemTable[item], SLOT_STYLE)) & RESSTYLE_HIDDEN) != 0;
}

// The selected items, newest first (the primary item leads).
std::vector<int32_t> Selected() {
    std::vector<int32_t> out;
    for (int16_t i = gResSelectionHead; i >= 0 && out.size() < size_t(kResSelectionSlots); i = gResSelection[i].next)
        if (Has(gResSelection[i].item)) out.push_back(gResSelection[i].item);
    return out;
}

// Takes an item out of its parent's children (the one before it, or the
// parent's first-child word, takes its next sibling). False when the parent
// does not list it.
bool DetachFromSiblings(int32_t item) {
    const int32_t parent = Parent(item);
    if (!Has(parent)) return false;
    int32_t before = kNoItem;
    int32_t c = Word(parent, ITEMREC_CHILD);
    // The step limit ends the walk if the sibling links form a loop.
    for (int32_t steps = 0; Has(c) && c != item && steps < kResItemSlots; ++steps) before = c, c = Word(c, ITEMREC_SIBLING);
    if (c != item) return false;
    const int32_t next = Word(item, ITEMREC_SIBLING);
    if (before == kNoItem) SetWord(parent, ITEMREC_CHILD, next);
    else SetWord(before, ITEMREC_SIBLING, next);
    // The parent table still names the old parent; a caller that moves the item elsewhere changes
    // that entry.
    SetWord(item, ITEMREC_SIBLING, kNoItem);
    return true;
}

// The root is excluded because its tab-next word holds the entry of the ring and does not make it
// a member.
bool InTabList(int32_t item) { return item != kRootItem && Has(Word(item, ITEMREC_TAB_NEXT)); }

// Takes an item out of the tab list: its neighbours are joined, the root's
// entry moves on from it (none when it was the only member).
void LeaveTabList(int32_t item) {
    if (!InTabList(item)) return;
    const int32_t next = Word(item, ITEMREC_TAB_NEXT), prev = Word(item, ITEMREC_TAB_PREV);
    // An item that follows itself is the only member, so the root is left with no entry.
    if (next == item) {
        SetWord(kRootItem, ITEMREC_TAB_NEXT, kNoItem);
    } else {
        if (Word(kRootItem, ITEMREC_TAB_NEXT) == item) SetWord(kRootItem, ITEMREC_TAB_NEXT, next);
        // Taking A out of a ring of A and B gives next = prev = B, so these two stores leave B
        // linked to itself, a valid ring of one.
        if (Has(prev)) SetWord(prev, ITEMREC_TAB_NEXT, next);
        SetWord(next, ITEMREC_TAB_PREV, prev);
    }
    SetWord(item, ITEMREC_TAB_NEXT, kNoItem);
    SetWord(item, ITEMREC_TAB_PREV, kNoItem);
}

// Appends a focusable item after the last item of the chain (it becomes the
// chain and its entry when there is none).
void JoinTabList(int32_t item) {
    const int32_t entry = Word(kRootItem, ITEMREC_TAB_NEXT);
    if (!Has(entry)) {
        SetWord(item, ITEMREC_TAB_NEXT, item);
        SetWord(item, ITEMREC_TAB_PREV, item);
        SetWord(kRootItem, ITEMREC_TAB_NEXT, item);
        return;
    }
    // The entry's previous item is the end of the ring. Adding C to A, B sets C between B and A: B
    // leads to C and C leads back to A.
    const int32_t last = Has(Word(entry, ITEMREC_TAB_PREV)) ? Word(entry, ITEMREC_TAB_PREV) : entry;
    SetWord(item, ITEMREC_TAB_NEXT, entry);
    SetWord(item, ITEMREC_TAB_PREV, last);
    SetWord(last, ITEMREC_TAB_NEXT, item);
    SetWord(entry, ITEMREC_TAB_PREV, item);
}

// True when `a` is `item` or lies above it in the tree.
bool IsAncestorOrSelf(int32_t a, int32_t item) {
    // Climbs through the parent table, with a step limit in case the parents form a loop.
    for (int32_t i = item, steps = 0; Has(i) && steps < kResItemSlots; i = Parent(i), ++steps)
        if (i == a) return true;
    return false;
}

// The item must be detached first, since its sibling word is overwritten here and the rest of its
// old chain would be lost with it.
void MakeFirstChild(int32_t item, int32_t parent) {
    SetWord(item, ITEMREC_SIBLING, Word(parent, ITEMREC_CHILD));
    SetWord(parent, ITEMREC_CHILD, item);
    gResParentTable[item] = int16_t(parent);
}

// The end of every structural command: tables rebuilt, the step named, the
// resources marked changed, the view and status redrawn.
void Finish() {
    BuildItemTable(gResDialogueRoot, 0);
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}

// Saves the root's length value, which has to happen before DeleteItemTree changes it.
void SaveRootLength() {
    constexpr int32_t kValue = 4;
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, kValue, kValue,
                  gResDialogueRoot + DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE);
}

}  // namespace

// The types that the two tab list commands accept. AppendToTabList does not ask, so its caller
// decides.
bool ResItemFocusable(int32_t type) {
    switch (type) {
        case 8: case 9: case 10: case 16: case 18: case 21: case 22: case 23: case 24: case 25: return true;
        default: return false;
    }
}

// Frees an item from the tab ring and from its parent's children, but leaves its record and its
// own children alone. The root has no parent and gives -1.
int32_t UnlinkItem(int32_t item) {
    if (!Has(item) || !Has(Parent(item))) return -1;
    LeaveTabList(item);
    return DetachFromSiblings(item) ? 0 : -1;
}

// Deletes the children first, each call taking the first one, until none is left; then it removes
// the item's own record. Called on the root, it empties the dialogue but keeps the root. It
// returns -1 on failure, with the deletions made so far still in place.
int32_t DeleteItemTree(int32_t item) {
    if (!Has(item) || !gResDialogueRoot) return -1;
    // A child word of 0 would lead back to the root and recurse without end, so it stops the loop.
    for (int32_t steps = 0; Has(Word(item, ITEMREC_CHILD)) && Word(item, ITEMREC_CHILD) != kRootItem &&
                            steps < kResItemSlots;
         ++steps)
        if (DeleteItemTree(Word(item, ITEMREC_CHILD)) != 0) return -1;
    if (item == kRootItem) return 0;
    if (UnlinkItem(item) != 0) return -1;
    // Fetched only now, because deleting the children has moved records and rebuilt the table.
    uint8_t* rec = gResItemTable[item];
    const int32_t len = LoadU16(rec, ITEMREC_LENGTH);
    const size_t lengthAt = size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE);
    SaveRootLength();
    // The root's length covers all records: deleting one of 60 bytes from a dialogue of 400 leaves
    // 340.
    StoreU32(gResDialogueRoot, lengthAt, LoadU32(gResDialogueRoot, lengthAt) - uint32_t(len));
    // Saves the whole record as len bytes replaced by 0, and must come before the block closes
    // over them.
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, len, 0, rec);
    ResizeResourceBlock(rec, 0, len, nullptr);
    if (gOutOfMemoryFlag) return -1;
    // Records behind the gap have moved, so the table's pointers are renewed before the caller
    // uses another item number.
    BuildItemTable(gResDialogueRoot, 0);
    return 0;
}

void AppendToTabList(int32_t item) {
    if (Has(item) && Has(kRootItem) && !InTabList(item)) JoinTabList(item);
}

void ResourceCmd_DeleteControl() {
    const std::vector<int32_t> items = Selected();
    if (items.empty() || !gResDialogueRoot) return;
    // The selection holds record pointers that the deletions move: it goes first.
    ClearSelection();
    BeginUndoStep();
    SaveRootLength();
    for (int32_t item : items) {
        if (!Has(item)) continue;  // gone with an item deleted before it
        if (DeleteItemTree(item) != 0) {
            // After a failure the loop ends but Finish still runs, so the step is closed and the
            // tables match what was deleted.
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
    }
    Finish();
}

// Moves into each selected item those of its visible siblings that lie wholly inside its
// rectangle. Touching edges count as inside: a group at 10, 10 of 100 x 50 takes an item at 20, 20
// of 60 x 40, since both end at 60.
void ResourceCmd_GroupWithin() {
    const std::vector<int32_t> items = Selected();
    if (items.empty()) return;
    BeginUndoStep();
    for (int32_t g : items) {
        if (g == kRootItem || !Has(g) || !Has(Parent(g))) continue;
        const T_SCREENRECT r = GetItemRect(g, nullptr);
        int32_t s = Word(Parent(g), ITEMREC_CHILD);
        for (int32_t steps = 0; Has(s) && steps < kResItemSlots; ++steps) {
            // Read before the move, because MakeFirstChild points the sibling word into the
            // group's own chain.
            const int32_t next = Word(s, ITEMREC_SIBLING);
            if (s != g && !Hidden(s)) {
                uint8_t anchoring = 0;
                const T_SCREENRECT q = GetItemRect(s, &anchoring);
                if (q.x >= r.x && q.y >= r.y && q.x + q.w <= r.x + r.w && q.y + q.h <= r.y + r.h &&
                    UnlinkItem(s) == 0) {
                    MakeFirstChild(s, g);
                    SetItemRect(s, q, anchoring);
                }
            }
            s = next;
        }
    }
    Finish();
}

// Moves the children of each selected item up to its parent, placing each directly after the item.
// Children b, a therefore end up as d, a, b. The tab ring is not touched.
void ResourceCmd_Ungroup() {
    const std::vector<int32_t> items = Selected();
    if (items.empty()) return;
    BeginUndoStep();
    for (int32_t d : items) {
        if (d == kRootItem || !Has(d) || !Has(Parent(d))) continue;
        for (int32_t steps = 0; Has(Word(d, ITEMREC_CHILD)) && steps < kResItemSlots; ++steps) {
            const int32_t c = Word(d, ITEMREC_CHILD);
            uint8_t anchoring = 0;
            const T_SCREENRECT r = GetItemRect(c, &anchoring);
            // The child's sibling word must be read here, before the next line overwrites it.
            SetWord(d, ITEMREC_CHILD, Word(c, ITEMREC_SIBLING));
            SetWord(c, ITEMREC_SIBLING, Word(d, ITEMREC_SIBLING));
            SetWord(d, ITEMREC_SIBLING, c);
            gResParentTable[c] = int16_t(Parent(d));
            SetItemRect(c, r, anchoring);
        }
    }
    Finish();
}

// Puts the other selected items under the primary one, items[0]. The root lies above every item in
// the tree, so the ancestor check leaves it out.
void ResourceCmd_MakeChildren() {
    const std::vector<int32_t> items = Selected();
    if (items.size() < 2) return;
    const int32_t p = items[0];
    BeginUndoStep();
    for (size_t k = 1; k < items.size(); ++k) {
        const int32_t x = items[k];
        // An item above the primary one in the tree cannot go under it.
        if (!Has(x) || IsAncestorOrSelf(x, p)) continue;
        uint8_t anchoring = 0;
        const T_SCREENRECT r = GetItemRect(x, &anchoring);
        // This also takes the item out of the tab ring.
        if (UnlinkItem(x) != 0) continue;
        MakeFirstChild(x, p);
        BuildItemTable(gResDialogueRoot, 0);
        SetItemRect(x, r, anchoring);
    }
    Finish();
}

// The first child is the rearmost. Items are handled newest first, so with siblings A, B, C and a
// selection of C then B the order becomes C, A, B and then B, C, A.
void ResourceCmd_SendToBack() {
    const std::vector<int32_t> items = Selected();
    if (items.empty()) return;
    BeginUndoStep();
    for (int32_t item : items) {
        const int32_t parent = Parent(item);
        if (!Has(parent) || Word(parent, ITEMREC_CHILD) == item) continue;
        if (DetachFromSiblings(item)) MakeFirstChild(item, parent);
    }
    Finish();
}

void ResourceCmd_BringToFront() {
    const std::vector<int32_t> items = Selected();
    if (items.empty()) return;
    BeginUndoStep();
    for (int32_t item : items) {
        const int32_t parent = Parent(item);
        // An item without a next sibling is already in front. Having one also means the parent
        // keeps a child after the detaching, so the search for the last has a start. Detaching
        // stands last in the test because it changes links.
        if (!Has(parent) || !Has(Word(item, ITEMREC_SIBLING)) || !DetachFromSiblings(item)) continue;
        int32_t last = Word(parent, ITEMREC_CHILD);
        for (int32_t steps = 0; Has(Word(last, ITEMREC_SIBLING)) && steps < kResItemSlots; ++steps)
            last = Word(last, ITEMREC_SIBLING);
        SetWord(last, ITEMREC_SIBLING, item);
    }
    Finish();
}

// Replaces the whole tab ring with the selected focusable items. An empty selection is accepted
// and leaves the dialogue without a ring.
void ResourceCmd_SetTabList() {
    if (!gResDialogueRoot || !Has(kRootItem)) return;
    BeginUndoStep();
    for (int32_t i = 0; i < gResItemCount; ++i) {
        if (!Has(i)) continue;
        SetWord(i, ITEMREC_TAB_NEXT, kNoItem);
        SetWord(i, ITEMREC_TAB_PREV, kNoItem);
    }
    // The focusable items in the order they were selected (the oldest first).
    std::vector<int32_t> chain;
    std::vector<int32_t> items = Selected();
    std::reverse(items.begin(), items.end());
    for (int32_t item : items)
        if (item != kRootItem && ResItemFocusable(Word(item, ITEMREC_TYPE))) chain.push_back(item);
    const size_t n = chain.size();
    for (size_t k = 0; k < n; ++k) {
        SetWord(chain[k], ITEMREC_TAB_NEXT, chain[(k + 1) % n]);
        // Adding n before taking 1 keeps the unsigned index from going below 0: with three items,
        // k = 0 gives 2, the last. A single item links to itself both ways.
        SetWord(chain[k], ITEMREC_TAB_PREV, chain[(k + n - 1) % n]);
    }
    SetWord(kRootItem, ITEMREC_TAB_NEXT, n ? chain[0] : kNoItem);
    Finish();
}

void ResourceCmd_AddToTabList() {
    std::vector<int32_t> items = Selected();
    if (items.empty() || !Has(kRootItem)) return;
    BeginUndoStep();
    std::reverse(items.begin(), items.end());
    for (int32_t item : items) {
        if (item == kRootItem) continue;
        // Members leave first, so an item already in the ring moves to its end. An item of a type
        // that takes no focus is removed and not added again.
        LeaveTabList(item);
        if (ResItemFocusable(Word(item, ITEMREC_TYPE))) JoinTabList(item);
    }
    Finish();
}

// Writes the parent's number into each selected item's redraw word; items without a parent are
// passed over.
void ResourceCmd_RedrawParent() {
    const std::vector<int32_t> items = Selected();
    if (items.empty()) return;
    BeginUndoStep();
    for (int32_t item : items)
        if (Has(Parent(item))) SetWord(item, ITEMREC_REDRAW, Parent(item));
    Finish();
}
