/*
 * Lays out the selected items of a dialogue against the primary one. Each command passes one flag
 * to ArrangeSelection, which walks the selection list from the second record, works out a
 * rectangle per item and writes it back. Spacing and packing need the whole row, so for them the
 * walk gathers only the count and the outermost edges, and Distribute then sorts the list and
 * places the items in order. The sorted order stays in the selection list, so it also decides the
 * primary item of the next command.
 */
#include "editors/resource/resource_arrange.h"

#include <vector>

#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"

namespace {

// Gaps by item type: roots none; controls 3 all round; menu entries 3 beside
// each other and none above or below, a drop-down entry the other way round;
// panes and tabs share an edge with the item before and after them.
constexpr T_RESITEMGAPS kNoGaps{0, 0, 0, 0};
constexpr T_RESITEMGAPS kControlGaps{3, 3, 3, 3};
constexpr T_RESITEMGAPS kEntryGaps{0, 0, 3, 3};
constexpr T_RESITEMGAPS kDropDownGaps{3, 3, 0, 0};
// Both neighbours must give -1 for a shared edge, since Distribute takes the larger of two facing
// gaps: type 27 (below -1) over type 26 (above -1) gives -1, but a control (below 3) over type 26
// gives 3.
constexpr T_RESITEMGAPS kItemGaps[kDialItemTypes] = {
    kNoGaps,      kNoGaps,      kNoGaps,      kNoGaps,      kNoGaps,      kControlGaps, kControlGaps, kControlGaps,
    kControlGaps, kControlGaps, kControlGaps, kControlGaps, kControlGaps, kControlGaps, kControlGaps, kControlGaps,
    kControlGaps, kControlGaps, kControlGaps, kControlGaps, kControlGaps, kEntryGaps,   kDropDownGaps, kEntryGaps,
    kEntryGaps,   kEntryGaps,   {-1, 3, 3, 3}, {3, -1, 0, 0}, kControlGaps,
};

bool ArrangedItem(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

// Reads the type straight from the item table, so `item` must have passed ArrangedItem. Without
// type spacing one gap from the status block serves all four sides.
T_RESITEMGAPS GapsOf(int32_t item) {
    if (!gResUseTypeSpacing) {
        const int16_t g = LoadI16(gResEditorStatus, RESSTATUS_GAP);
        return {g, g, g, g};
    }
    return ResItemGaps(LoadI16(gResItemTable[item], ITEMREC_TYPE));
}

// The selection records from the head, in list order.
std::vector<int16_t> SelectionRecords() {
    std::vector<int16_t> out;
    // The limit on the count ends the walk even if the links run in a circle.
    for (int16_t i = gResSelectionHead; i >= 0 && out.size() < size_t(kResSelectionSlots); i = gResSelection[i].next)
        out.push_back(i);
    return out;
}

// Sorts the selection list by left (top) edge, the smallest first: the
// record with the largest edge (the later one on a tie) is taken out again
// and again and put at the front. The first becomes the primary item.
std::vector<int16_t> SortSelection(bool horizontal) {
    std::vector<int16_t> rest = SelectionRecords(), sorted;
    while (!rest.empty()) {
        size_t best = 0;
        int32_t bestEdge = 0;
        for (size_t k = 0; k < rest.size(); ++k) {
            const T_SCREENRECT r = GetItemRect(gResSelection[rest[k]].item, nullptr);
            const int32_t edge = horizontal ? r.x : r.y;
            // The test for `k == 0` lets negative edges win over the starting 0. With `>=`, edges
            // 10, 40, 40 are taken as second 40, first 40, 10, so equal edges keep their list
            // order.
            if (k == 0 || edge >= bestEdge) best = k, bestEdge = edge;
        }
        sorted.insert(sorted.begin(), rest[best]);
        rest.erase(rest.begin() + long(best));
    }
    for (size_t k = 0; k < sorted.size(); ++k)
        gResSelection[sorted[k]].next = k + 1 < sorted.size() ? sorted[k + 1] : int16_t(-1);
    if (!sorted.empty()) gResSelectionHead = sorted[0];
    return sorted;
}

// Spaces or packs the sorted items along one axis.
void Distribute(bool horizontal, bool space, int32_t n, int32_t least, int32_t most) {
    const std::vector<int16_t> sorted = SortSelection(horizontal);
    int32_t end = 0, afterGap = 0;
    for (int32_t i = 0; i < int32_t(sorted.size()); ++i) {
        const int32_t item = gResSelection[sorted[size_t(i)]].item;
        if (!ArrangedItem(item)) continue;
        uint8_t anchoring = 0;
        T_SCREENRECT r = GetItemRect(item, &anchoring);
        int16_t& at = horizontal ? r.x : r.y;
        const int16_t size = horizontal ? r.w : r.h;
        if (space) {
            // The caller must have found two items or more, or the divisor is 0. With edges from
            // 10 to 61 and n = 3 the middle one goes to 10 + (51 + 1) / 2 = 36.
            at = int16_t(least + ((most - least) * i + n / 2) / (n - 1));
        } else {
            const T_RESITEMGAPS g = GapsOf(item);
            const int32_t before = horizontal ? g.left : g.above;
            // The first item stays put unless it lies nearer to 0 than its own gap: at 1 with a
            // gap of 3 it moves to 3.
            if (i == 0) {
                if (at < before) at = int16_t(before);
            } else {
                // Facing gaps overlap instead of adding up: after an item from 10 to 60 with gap
                // 3, the next with gap 3 starts at 63. `at` refers into `r`, so SetItemRect below
                // stores the new edge.
                at = int16_t(end + std::max(afterGap, before));
            }
            afterGap = horizontal ? g.right : g.below;
            end = at + size;
        }
        SetItemRect(item, r, anchoring);
    }
}

template <uint16_t Flags>
void Arrange() {
    ArrangeSelection(Flags);
}

}  // namespace

T_RESITEMGAPS ResItemGaps(int32_t type) { return type >= 0 && type < kDialItemTypes ? kItemGaps[type] : kNoGaps; }

void ArrangeSelection(uint16_t flags) {
    const int32_t primary = PrimaryItem();
    if (!ArrangedItem(primary)) return;
    BeginUndoStep();
    const T_SCREENRECT p = GetItemRect(primary, nullptr);
    int32_t n = 1, minX = p.x, maxX = p.x, minY = p.y, maxY = p.y;
    for (int16_t s = gResSelection[gResSelectionHead].next; s >= 0; s = gResSelection[s].next) {
        const int32_t item = gResSelection[s].item;
        if (!ArrangedItem(item)) continue;
        ++n;
        uint8_t anchoring = 0;
        T_SCREENRECT r = GetItemRect(item, &anchoring);
        // The extremes use the edges from before this item's change, left and top only, as those
        // are what Distribute spaces.
        minX = std::min<int32_t>(minX, r.x), maxX = std::max<int32_t>(maxX, r.x);
        minY = std::min<int32_t>(minY, r.y), maxY = std::max<int32_t>(maxY, r.y);
        // A changed size is already used by the centring and the right or bottom flush.
        if (flags & ARRANGE_FLUSH_LEFT) r.x = p.x;
        if (flags & ARRANGE_FLUSH_TOP) r.y = p.y;
        if (flags & ARRANGE_SAME_WIDTH) r.w = p.w;
        if (flags & ARRANGE_SAME_HEIGHT) r.h = p.h;
        // A primary at y 20 with height 30 puts an item of height 14 at 20 + 16 / 2 = 28.
        if (flags & ARRANGE_CENTRE_ALONGSIDE) r.y = int16_t(p.y + (p.h - r.h) / 2);
        if (flags & ARRANGE_CENTRE_BENEATH) r.x = int16_t(p.x + (p.w - r.w) / 2);
        if (flags & ARRANGE_FLUSH_RIGHT) r.x = int16_t(p.x + p.w - r.w);
        if (flags & ARRANGE_FLUSH_BOTTOM) r.y = int16_t(p.y + p.h - r.h);
        // Commands that space or pack write nothing here; Distribute does it once the extremes are
        // known.
        if (flags & ARRANGE_EACH_ITEM) SetItemRect(item, r, anchoring);
    }
    if (n > 1 && (flags & (ARRANGE_SPACE_HORIZONTAL | ARRANGE_COMPRESS_HORIZONTAL)))
        Distribute(true, (flags & ARRANGE_SPACE_HORIZONTAL) != 0, n, minX, maxX);
    else if (n > 1 && (flags & (ARRANGE_SPACE_VERTICAL | ARRANGE_COMPRESS_VERTICAL)))
        Distribute(false, (flags & ARRANGE_SPACE_VERTICAL) != 0, n, minY, maxY);
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    RefreshResourceEditor();
}

void ResourceCmd_FlushLeft() { Arrange<ARRANGE_FLUSH_LEFT>(); }
void ResourceCmd_FlushRight() { Arrange<ARRANGE_FLUSH_RIGHT>(); }
void ResourceCmd_FlushTop() { Arrange<ARRANGE_FLUSH_TOP>(); }
void ResourceCmd_FlushBottom() { Arrange<ARRANGE_FLUSH_BOTTOM>(); }
void ResourceCmd_SpaceHorizontal() { Arrange<ARRANGE_SPACE_HORIZONTAL>(); }
void ResourceCmd_SpaceVertical() { Arrange<ARRANGE_SPACE_VERTICAL>(); }
void ResourceCmd_CompressHorizontal() { Arrange<ARRANGE_COMPRESS_HORIZONTAL>(); }
void ResourceCmd_CompressVertical() { Arrange<ARRANGE_COMPRESS_VERTICAL>(); }
void ResourceCmd_SameWidth() { Arrange<ARRANGE_SAME_WIDTH>(); }
void ResourceCmd_SameHeight() { Arrange<ARRANGE_SAME_HEIGHT>(); }
void ResourceCmd_CentreAlongside() { Arrange<ARRANGE_CENTRE_ALONGSIDE>(); }
void ResourceCmd_CentreBeneath() { Arrange<ARRANGE_CENTRE_BENEATH>(); }
