#include "engine/dialogue/pick_lists.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kSlotSelectorMin = 48;  // the list's slot 12
constexpr int32_t kSlotSelectorMax = 56;  // the list's slot 13
constexpr int32_t kRows = PICKITEM_LAST_ROW - PICKITEM_FIRST_ROW + 1;
constexpr int32_t kHighlightedRowAfterScroll = 2;  // a preselected entry past the second shows in the third row
constexpr int64_t kLargestBlock = 0x7FFFFE00;
constexpr uint32_t kRunNothing = 0xFFFFFFFFu;

// The pick data block and where its entries came from.
struct PickBlock {
    uint8_t* memory = nullptr;  // the engine block; the data pointer is 8 bytes in
    uint8_t* data = nullptr;
    int32_t count = 0;
    std::vector<int32_t> origin;  // the caller's index of entry k (from 1) at k - 1
};

uint8_t* Entry(const PickBlock& b, int32_t k) { return b.data + int64_t(PICKBLOCK_ENTRY_SIZE) * k; }

void FreeBlock(PickBlock* b) {
    if (b->memory) FreeMemory(b->memory);
    *b = PickBlock{};
}

// Copies the text into the block at *at and returns its reference.
Ref32 CopyText(uint8_t** at, const char* text) {
    const size_t length = std::strlen(text);
    std::memcpy(*at, text, length + 1);
    const Ref32 ref = RefOf(*at);
    *at += length + 1;
    return ref;
}

bool Shown(const T_PICKENTRY& e, int32_t flags) {
    return !((flags & PICKFLAG_LEAVE_OUT_MARKED) && (e.flags & PICKENTRY_CALLER_MARK));
}

// Builds the block for the entries (the caller's title and flags stored, the
// names copied into it), sets up the dialogue's list and rows and makes it
// the data block. False with nothing built when no entry is shown or memory
// runs out.
bool BuildBlock(PickBlock* b, uint8_t* root, const char* title, T_PICKENTRY* entries, int32_t flags,
                uint32_t preselected, T_PICKFILL fill) {
    *b = PickBlock{};
    if (!entries) return false;
    int64_t textBytes = title ? int64_t(std::strlen(title)) + 1 : 0;
    int32_t count = 0;
    for (const T_PICKENTRY* e = entries; e->text; ++e) {
        if (!Shown(*e, flags)) continue;
        textBytes += int64_t(std::strlen(e->text)) + 1;
        if (++count > (kLargestBlock / PICKBLOCK_ENTRY_SIZE) - 4 || textBytes > kLargestBlock) return false;
    }
    if (count == 0) return false;
    const int64_t entryBytes = int64_t(count + 4) * PICKBLOCK_ENTRY_SIZE;
    const int64_t size = kPickBlockBefore + entryBytes + textBytes;
    if (size > kLargestBlock) return false;
    b->memory = static_cast<uint8_t*>(AllocMemory(int32_t(size)));
    if (!b->memory) return false;
    std::memset(b->memory, 0, size_t(size));
    b->data = b->memory + kPickBlockBefore;
    b->count = count;
    uint8_t* text = b->data + entryBytes;
    if (title) StoreU32(b->data, PICKBLOCK_TITLE, CopyText(&text, title));
    b->data[PICKBLOCK_FLAGS] = uint8_t(flags);
    int32_t k = 0;
    for (int32_t i = 0; entries[i].text; ++i) {
        if (!Shown(entries[i], flags)) continue;
        uint8_t* e = Entry(*b, ++k);
        StoreU32(e, PICKENTRY_NAME, CopyText(&text, entries[i].text));
        StoreI32(e, PICKENTRY_VALUE, entries[i].value);
        uint8_t entryFlags = entries[i].flags & PICKENTRY_CALLER_MARK;
        if (uint32_t(entries[i].value) == preselected) entryFlags |= PICKENTRY_PRESELECTED;
        e[PICKENTRY_FLAGS] = entryFlags;
        b->origin.push_back(i);
    }
    // The list's range and rows.
    for (int32_t item = PICKITEM_FIRST_ROW; item <= PICKITEM_LAST_ROW; ++item)
        ClearDialItemFlags(root, item, ITEMFLAG_SELECTED);
    SetDialItemValue(root, PICKITEM_LIST, kSlotSelectorMin, 0);
    SetDialItemValue(root, PICKITEM_LIST, kSlotSelectorMax, uint32_t(PICKBLOCK_ENTRY_SIZE * (count - 1)));
    SetDialogueData(b->data, kPickBlockBefore, int32_t(entryBytes));
    if (preselected != kNoPreselection && (flags & PICKFLAG_PRESELECT)) {
        for (k = 1; k <= count; ++k) {
            uint8_t* e = Entry(*b, k);
            if (uint32_t(LoadI32(e, PICKENTRY_VALUE)) != preselected) {
                if (k - 1 < kRows) ClearDialItemFlags(root, PICKITEM_FIRST_ROW + k - 1, ITEMFLAG_SELECTED);
                continue;
            }
            if (fill) fill(e, root);
            int32_t row = k - 1;
            if (k >= 3) {
                StoreI32(b->data, PICKBLOCK_FIRST_ROW, PICKBLOCK_ENTRY_SIZE * k - 3 * PICKBLOCK_ENTRY_SIZE);
                row = kHighlightedRowAfterScroll;
            }
            SetDialItemFlags(root, PICKITEM_FIRST_ROW + row, ITEMFLAG_SELECTED);
            break;
        }
    }
    return true;
}

}  // namespace

T_PICKENTRY* RunPickListDialogue(const char* title, T_PICKENTRY* entries, int32_t flags, const char* dialogue,
                                 uint32_t preselected, T_PICKFILL fill, T_PICKREBUILD rebuild) {
    uint8_t* root = FindDialogueByName(dialogue);
    if (!root || !entries) return nullptr;
    // The caller's data block and its reach come back at the end.
    const DialogueDataScope kept(nullptr, 0, 0);
    PickBlock block;
    if (!BuildBlock(&block, root, title, entries, flags, preselected, fill)) return nullptr;
    bool cancelled = false;
    for (;;) {
        const uint32_t r = uint32_t(RunDialogue(dialogue));
        if (r == kPickOk || r == kPickChosen) break;
        if (r == kPickCancel) {
            cancelled = true;
            break;
        }
        if (r == kPickRebuild && rebuild) {
            entries = rebuild(entries);
            FreeBlock(&block);
            if (!BuildBlock(&block, root, title, entries, flags, preselected, fill)) return nullptr;
            continue;
        }
        if (r == kRunNothing && !PumpMessages()) {
            cancelled = true;
            break;
        }
    }
    if (cancelled) {
        entries[0].text = nullptr;
        FreeBlock(&block);
        return nullptr;
    }
    // The caller's names stay the caller's: the block's copies go with it.
    std::vector<T_PICKENTRY> original(entries, entries + block.origin.back() + 1);
    int32_t out = 0;
    for (int32_t k = 1; k <= block.count; ++k) {
        const uint8_t* e = Entry(block, k);
        if (!(e[PICKENTRY_FLAGS] & PICKENTRY_USER_MARK)) continue;
        entries[out++] = {original[size_t(block.origin[size_t(k - 1)])].text, LoadI32(e, PICKENTRY_VALUE),
                          uint8_t(e[PICKENTRY_FLAGS] & PICKENTRY_CALLER_MARK)};
    }
    entries[out].text = nullptr;
    FreeBlock(&block);
    return entries;
}

T_PICKENTRY* PickFromList(const char* title, T_PICKENTRY* entries, int32_t flags, T_PICKREBUILD rebuild) {
    return RunPickListDialogue(title, entries, flags, "EDIT_PICKLIST", kNoPreselection, nullptr, rebuild);
}

T_PICKENTRY* PickFromListWithDefault(const char* title, T_PICKENTRY* entries, int32_t flags, uint32_t preselected,
                                     T_PICKREBUILD rebuild) {
    return RunPickListDialogue(title, entries, flags, "EDIT_PICKLIST", preselected, nullptr, rebuild);
}

int32_t CompareListNames(const char* a, const char* b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    size_t i = 0;
    for (;; ++i) {
        const int ca = lower(static_cast<unsigned char>(a[i])), cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;  // a name that ends first has 0 here
        if (ca == 0) break;
    }
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CombSortList(T_PICKENTRY* entries, int32_t count) {
    if (!entries || count < 2) return;
    auto shrink = [](int32_t gap) {
        const int64_t g3 = int64_t(3) * gap;
        if (g3 < 4) return int32_t(1);
        if (g3 >= 36 && g3 <= 43) return int32_t(11);
        return int32_t(g3 / 4);
    };
    int32_t gap = count;
    bool exchanged = true;
    while (exchanged || gap >= 2) {
        gap = shrink(gap);
        if (count - gap <= 0) continue;  // no pass: shrink again
        exchanged = false;
        for (int32_t i = 0; i < count - gap; ++i) {
            if (CompareListNames(entries[i].text, entries[i + gap].text) > 0) {
                std::swap(entries[i], entries[i + gap]);
                exchanged = true;
            }
        }
    }
}
