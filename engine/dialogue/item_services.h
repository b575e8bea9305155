// Services the item types call while their message is dispatched: they act on
// the dispatched dialogue and item (gDispatchDialogue, gDispatchItemNumber).
// With no valid dispatched dialogue they do nothing and answer 0 or null.
#pragma once

#include <cstdint>

#include "engine/dialogue/items.h"

// State bits of T_ITEMSTATE that the dialogue system itself reads.
enum : uint32_t {
    ITEMSTATE_PLAINHOTKEY = 0x1,  // the hot key works without alt
    ITEMSTATE_DRAGGING = 0x10000, // an editable item drags a selection
    ITEMSTATE_UNTOUCHED = 0x20000,
};

// Fills a message for an item of an open dialogue (dialogue 0..count, an item
// number of its index that has an item): code, size, root, item, numbers and
// rectangle. 1, or 0 when it cannot be addressed.
int32_t BuildItemMessage(T_DIALMSG* msg, int16_t dialogue, int16_t item, uint16_t code, uint16_t size);

void RequestDialogueClose();
void MarkItemActivated();
void SetDialogueFlags(uint32_t bits);
void ClearDialogueFlags(uint32_t bits);
// The new state word.
uint32_t SetItemStateBits(uint32_t bits);
uint32_t ClearItemStateBits(uint32_t bits);
// 1 when any of the bits is set.
int32_t TestItemStateBits(uint32_t bits);
// A zeroed private buffer of `size` bytes for the dispatched item, freed when
// its dialogue closes; null when it already has one or memory runs out.
void* AllocItemBuffer(int32_t size);
void* GetItemBuffer();
// The item records of the dispatched item's children in sibling order; null at the end.
uint8_t* FirstChildItem();
uint8_t* NextChildItem();
