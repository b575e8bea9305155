#include "engine/dialogue/pick_lists.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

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
                uint32_t preselected, T_PICKFILL fill, const T_PICKRUN& layout) {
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
    for (int32_t item = layout.firstRow; item < layout.firstRow + kRows; ++item)
        ClearDialItemFlags(root, item, ITEMFLAG_SELECTED);
    SetDialItemValue(root, layout.listItem, kSlotSelectorMin, 0);
    SetDialItemValue(root, layout.listItem, kSlotSelectorMax, uint32_t(PICKBLOCK_ENTRY_SIZE * (count - 1)));
    SetDialogueData(b->data, kPickBlockBefore, int32_t(entryBytes));
    if (preselected != kNoPreselection && (flags & PICKFLAG_PRESELECT)) {
        for (k = 1; k <= count; ++k) {
            uint8_t* e = Entry(*b, k);
            if (uint32_t(LoadI32(e, PICKENTRY_VALUE)) != preselected) {
                if (k - 1 < kRows) ClearDialItemFlags(root, layout.firstRow + k - 1, ITEMFLAG_SELECTED);
                continue;
            }
            if (fill) fill(e, root);
            int32_t row = k - 1;
            if (k >= 3) {
                StoreI32(b->data, PICKBLOCK_FIRST_ROW, PICKBLOCK_ENTRY_SIZE * k - 3 * PICKBLOCK_ENTRY_SIZE);
                row = kHighlightedRowAfterScroll;
            }
            SetDialItemFlags(root, layout.firstRow + row, ITEMFLAG_SELECTED);
            break;
        }
    }
    return true;
}

}  // namespace

T_PICKENTRY* RunPickListDialogue(const char* title, T_PICKENTRY* entries, int32_t flags, const char* dialogue,
                                 uint32_t preselected, T_PICKFILL fill, T_PICKREBUILD rebuild, T_PICKRUN* run) {
    T_PICKRUN standard;
    T_PICKRUN& layout = run ? *run : standard;
    layout.answer = 0;
    uint8_t* root = FindDialogueByName(dialogue);
    if (!root || !entries) return nullptr;
    // The caller's data block and its reach come back at the end.
    const DialogueDataScope kept(nullptr, 0, 0);
    PickBlock block;
    if (!BuildBlock(&block, root, title, entries, flags, preselected, fill, layout)) return nullptr;
    bool cancelled = false;
    for (;;) {
        const uint32_t r = uint32_t(RunDialogue(dialogue));
        if (r == RESULT_OK || r == kPickInView) {
            layout.answer = r;
            break;
        }
        if (r == RESULT_CANCEL) {
            cancelled = true;
            break;
        }
        if (r == kPickRebuild && rebuild) {
            entries = rebuild(entries);
            FreeBlock(&block);
            if (!BuildBlock(&block, root, title, entries, flags, preselected, fill, layout)) return nullptr;
            continue;
        }
        if (r == kRunNothing && !PumpMessages()) {
            cancelled = true;
            break;
        }
    }
    if (cancelled) {
        layout.answer = RESULT_CANCEL;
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

namespace {

// The preview object: a bare header and its end mark, put behind the world's
// used bytes while the shape list runs.
constexpr int32_t kPreviewBytes = OBJ_HEADER_SIZE + 2;
constexpr int32_t kPreviewDefaultSize = 10000;  // a shape without a size section
constexpr int32_t kSizeSectionBytes = T_SHAPESECTION::kHeadSize + 12;
constexpr int32_t kFirstShapeNumber = -1;
constexpr uint32_t kShapeNumberBits = 0xFFFF;

// Where the preview object lies (an offset into the world block; 0: none).
int32_t sPreviewAt = 0;

uint8_t* PreviewHeader() { return sPreviewAt && gWorldBlock ? gWorldBlock + sPreviewAt : nullptr; }

// The highest object number no object has, or -1.
int32_t HighestFreeObjectNumber() {
    for (int32_t n = kMaxObjects - 1; n > 0; --n)
        if (!GetObjectHeader(uint32_t(n))) return n;
    return -1;
}

// The fill callback of the shape list: the entry's shape and size go into
// the preview object, the sum of the size into the preview's distance, and
// the block's preview slot points at the object (a null entry clears it).
void FillShapePreview(uint8_t* entry, uint8_t* root) {
    uint8_t* block = static_cast<uint8_t*>(gDialogueData);
    uint8_t* preview = PreviewHeader();
    if (!entry || !preview) {
        if (block) StoreU32(block, PICKBLOCK_PREVIEW, 0);
        return;
    }
    const int16_t shape = int16_t(uint32_t(LoadI32(entry, PICKENTRY_VALUE)) & kShapeNumberBits);
    StoreI16(preview, OBJ_SHAPE, shape);
    const uint8_t* record = shape >= kFirstShapeNumber && shape < kShapeTableEntries + kFirstShapeNumber
                                ? gShapeRecordIndex[shape]
                                : nullptr;
    const uint8_t* size = record ? FindShapeSection(record, SHAPE_SECTION_SIZE) : nullptr;
    if (size && LoadU16(size, T_SHAPESECTION::kLength) < kSizeSectionBytes) size = nullptr;
    uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t v = size ? LoadI32(size, size_t(T_SHAPESECTION::kData + 4 * i)) : kPreviewDefaultSize;
        StoreI32(preview, size_t(OBJ_SIZE + 4 * i), v);
        sum += uint32_t(v);
    }
    SetDialItemValue(root, PICKITEM_SHAPE_PREVIEW, kPreviewDistanceSelector, sum);
    if (block) StoreU32(block, PICKBLOCK_PREVIEW, RefOf(preview));
}

// Gives the world's root the preview object as its only child for as long as
// it lives; the root's links, the index and the modified bits come back.
class ShapePreviewScope {
public:
    ShapePreviewScope() {
        if (!gWorldBlock || gWorldBlockUsed < kChunkHeaderSize + OBJ_HEADER_SIZE) return;
        if (int64_t(gWorldBlockUsed) + kPreviewBytes > gWorldBlockCapacity) return;
        const int32_t number = HighestFreeObjectNumber();
        if (number < 0) return;
        dirty_ = gDirtyFlags;
        used_ = gWorldBlockUsed;
        uint8_t* root = gWorldBlock + kChunkHeaderSize;
        child_ = LoadI32(root, OBJ_CHILD);
        sibling_ = LoadI32(root, OBJ_SIBLING);
        uint8_t* preview = gWorldBlock + used_;
        std::memset(preview, 0, kPreviewBytes);
        StoreU16(preview, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreU16(preview, OBJ_RUN_LENGTH, kPreviewBytes);
        StoreI16(preview, OBJ_NUMBER, int16_t(number));
        for (int i = 0; i < 3; ++i) StoreI32(preview, size_t(OBJ_SIZE + 4 * i), kPreviewDefaultSize);
        StoreU16(preview, OBJ_HEADER_SIZE, 0xFFFF);
        StoreI32(root, OBJ_CHILD, used_ - kChunkHeaderSize);
        StoreI32(root, OBJ_SIBLING, 0);
        gWorldBlockUsed = used_ + kPreviewBytes;
        sPreviewAt = used_;
        RebuildObjectTables();
    }
    ~ShapePreviewScope() {
        if (!sPreviewAt) return;
        sPreviewAt = 0;
        if (gWorldBlock) {
            uint8_t* root = gWorldBlock + kChunkHeaderSize;
            StoreI32(root, OBJ_CHILD, child_);
            StoreI32(root, OBJ_SIBLING, sibling_);
            std::memset(gWorldBlock + used_, 0, kPreviewBytes);
            gWorldBlockUsed = used_;
            RebuildObjectTables();
        }
        gDirtyFlags = dirty_;
    }
    ShapePreviewScope(const ShapePreviewScope&) = delete;
    ShapePreviewScope& operator=(const ShapePreviewScope&) = delete;

private:
    uint32_t dirty_ = 0;
    int32_t used_ = 0;
    int32_t child_ = 0;
    int32_t sibling_ = 0;
};

}  // namespace

T_PICKENTRY* PickShape(const char* title, T_PICKENTRY* entries, int32_t flags, uint32_t preselected) {
    if (!FindDialogueByName("EDIT_SHAPELIST") || !entries || !entries[0].text) return nullptr;
    const ShapePreviewScope preview;
    return RunPickListDialogue(title, entries, flags, "EDIT_SHAPELIST", preselected, FillShapePreview, nullptr);
}

int32_t RunShapePickList(const char* title, uint8_t* list, int32_t flags, int32_t preselected) {
    if (!list) return 0;
    const int32_t count = ShapeListCount(list);
    std::vector<T_PICKENTRY> entries;
    entries.reserve(size_t(count) + 1);
    for (int32_t i = 0; i < count; ++i)
        entries.push_back({ShapeListName(list, i), ShapeListNumber(list, i),
                           uint8_t(list[size_t(i) * kShapeListEntrySize + PICKENTRY_FLAGS])});
    entries.push_back({nullptr, 0, 0});
    const T_PICKENTRY* chosen = PickShape(title, entries.data(), flags, uint32_t(preselected));
    int32_t out = 0;
    for (; chosen && chosen[out].text; ++out)
        SetShapeListEntry(list, out, chosen[out].text, chosen[out].value, chosen[out].flags);
    SetShapeListEntry(list, out, nullptr, 0, 0);
    return out;
}

int32_t CompareListNames(const char* a, const char* b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    for (;;) {
        if (digit(a[i]) && digit(b[j])) {
            // A run of digits against a run of digits: the smaller number first.
            size_t from = i, fromB = j;
            while (a[from] == '0') ++from;
            while (b[fromB] == '0') ++fromB;
            size_t to = from, toB = fromB;
            while (digit(a[to])) ++to;
            while (digit(b[toB])) ++toB;
            if (to - from != toB - fromB) return to - from < toB - fromB ? -1 : 1;
            const int c = std::memcmp(a + from, b + fromB, to - from);
            if (c != 0) return c < 0 ? -1 : 1;
            i = to, j = toB;
            continue;
        }
        const int ca = lower(static_cast<unsigned char>(a[i])), cb = lower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;  // a name that ends first has 0 here
        if (ca == 0) break;
        ++i, ++j;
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
