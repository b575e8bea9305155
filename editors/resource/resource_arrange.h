// The resource editor's arrangement of the selected items of the current
// dialogue: flush an edge with the primary item, give them its width or
// height, centre them on it, space their left (top) edges evenly between the
// outermost ones, or pack them side by side (one below the other) with the
// gaps of their types. Positions are screen rectangles, written back with
// SetItemRect, so each item keeps its anchoring to its own parent. Each run
// is one undo step (an empty one with a single item selected).
#pragma once

#include <cstdint>

// What one arrangement does (one flag per command).
enum : uint16_t {
    ARRANGE_FLUSH_LEFT = 0x0001,
    ARRANGE_FLUSH_RIGHT = 0x0002,
    ARRANGE_FLUSH_TOP = 0x0004,
    ARRANGE_FLUSH_BOTTOM = 0x0008,
    ARRANGE_SPACE_HORIZONTAL = 0x0040,
    ARRANGE_SPACE_VERTICAL = 0x0080,
    ARRANGE_COMPRESS_HORIZONTAL = 0x0100,
    ARRANGE_COMPRESS_VERTICAL = 0x0200,
    ARRANGE_SAME_WIDTH = 0x0400,
    ARRANGE_SAME_HEIGHT = 0x0800,
    ARRANGE_CENTRE_ALONGSIDE = 0x1000,
    ARRANGE_CENTRE_BENEATH = 0x2000,
    // The flags that change each item on its own.
    ARRANGE_EACH_ITEM = 0x3C0F,
};

// The gaps an item of a type keeps to its neighbours when items are packed.
struct T_RESITEMGAPS {
    int16_t above, below, left, right;
};
// The gaps of item type `type` (0..28; none for others).
T_RESITEMGAPS ResItemGaps(int32_t type);

// Runs one arrangement on the selection; nothing without a selection.
void ArrangeSelection(uint16_t flags);

void ResourceCmd_FlushLeft();
void ResourceCmd_FlushRight();
void ResourceCmd_FlushTop();
void ResourceCmd_FlushBottom();
void ResourceCmd_SpaceHorizontal();
void ResourceCmd_SpaceVertical();
void ResourceCmd_CompressHorizontal();
void ResourceCmd_CompressVertical();
void ResourceCmd_SameWidth();
void ResourceCmd_SameHeight();
void ResourceCmd_CentreAlongside();
void ResourceCmd_CentreBeneath();
