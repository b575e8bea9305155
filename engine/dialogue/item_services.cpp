/*
 * Gives a running item handler access to its own dialogue and item: the services look up the
 * current dispatch numbers on each call, check them against the open-dialogue table, and then read
 * or change flags, state bits, the item's buffer or the child walk. BuildItemMessage stands apart,
 * since it takes its dialogue and item numbers as arguments and so also works outside a dispatch.
 * The child walk keeps its place in one shared variable, so FirstChildItem has to come before
 * NextChildItem.
 */
#include "engine/dialogue/item_services.h"

#include "engine/core/bytes.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

namespace {

T_OPENDIAL* DispatchedDialogue() {
    // The count itself is a valid index: with a count of 2, entries 0, 1 and 2 pass.
    if (gDispatchDialogue < 0 || gDispatchDialogue > gOpenDialogueCount) return nullptr;
    return &gOpenDialogues[gDispatchDialogue];
}

T_ITEMSTATE* DispatchedItem() {
    T_OPENDIAL* d = DispatchedDialogue();
    if (!d || !d->items || gDispatchItemNumber < 0 || gDispatchItemNumber >= d->indexSize) return nullptr;
    return &d->items[gDispatchItemNumber];
}

// Where NextChildItem goes on from: the number of the child returned last.
int16_t sChildWalk = -1;

// A number below 1 ends the chain, so item 0 is never returned as a child. Ending also resets the
// walk, and NextChildItem then answers null until FirstChildItem starts again.
uint8_t* ChildAt(int16_t number) {
    T_OPENDIAL* d = DispatchedDialogue();
    if (!d || !d->items || number < 1 || number >= d->indexSize || !d->items[number].item) {
        sChildWalk = -1;
        return nullptr;
    }
    sChildWalk = number;
    return d->items[number].item;
}

}  // namespace

int32_t BuildItemMessage(T_DIALMSG* msg, int16_t dialogue, int16_t item, uint16_t code, uint16_t size) {
    // All checks come before the first write, so a refused message keeps its old contents.
    if (!msg || dialogue < 0 || dialogue > gOpenDialogueCount) return 0;
    const T_OPENDIAL& d = gOpenDialogues[dialogue];
    if (!d.items || item < 0 || item >= d.indexSize || !d.items[item].item) return 0;
    const T_ITEMSTATE& s = d.items[item];
    *msg = T_DIALMSG{};
    msg->msg = code;
    msg->size = size;
    msg->root = d.root;
    msg->item = s.item;
    msg->dialogue = dialogue;
    msg->itemNumber = item;
    msg->x0 = s.x0;
    msg->y0 = s.y0;
    msg->x1 = s.x1;
    msg->y1 = s.y1;
    return 1;
}

void RequestDialogueClose() { SetDialogueFlags(DIALFLAG_CLOSE_REQUEST); }
void MarkItemActivated() { SetDialogueFlags(DIALFLAG_CHOOSE_REQUEST); }

void SetDialogueFlags(uint32_t bits) {
    if (T_OPENDIAL* d = DispatchedDialogue()) d->flags |= bits;
}
void ClearDialogueFlags(uint32_t bits) {
    if (T_OPENDIAL* d = DispatchedDialogue()) d->flags &= ~bits;
}

uint32_t SetItemStateBits(uint32_t bits) {
    T_ITEMSTATE* s = DispatchedItem();
    return s ? (s->stateBits |= bits) : 0;
}
uint32_t ClearItemStateBits(uint32_t bits) {
    T_ITEMSTATE* s = DispatchedItem();
    return s ? (s->stateBits &= ~bits) : 0;
}
int32_t TestItemStateBits(uint32_t bits) {
    T_ITEMSTATE* s = DispatchedItem();
    return s && (s->stateBits & bits) ? 1 : 0;
}

void* AllocItemBuffer(int32_t size) {
    T_ITEMSTATE* s = DispatchedItem();
    // A second request is refused because overwriting the pointer would lose the first block.
    if (!s || s->buffer) return nullptr;
    s->buffer = AllocMemory(size);  // engine blocks come zeroed
    return s->buffer;
}
void* GetItemBuffer() {
    T_ITEMSTATE* s = DispatchedItem();
    return s ? s->buffer : nullptr;
}

uint8_t* FirstChildItem() {
    T_ITEMSTATE* s = DispatchedItem();
    return s ? ChildAt(LoadI16(s->item, ITEMREC_CHILD)) : ChildAt(-1);
}
// Follows the sibling link of the child returned last, so finish one walk before starting another.
uint8_t* NextChildItem() {
    T_OPENDIAL* d = DispatchedDialogue();
    if (!d || !d->items || sChildWalk < 1 || sChildWalk >= d->indexSize || !d->items[sChildWalk].item)
        return ChildAt(-1);
    return ChildAt(LoadI16(d->items[sChildWalk].item, ITEMREC_SIBLING));
}
