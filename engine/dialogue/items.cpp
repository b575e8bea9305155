/*
 * Sends item messages to the handler of the item's type and works out where an item lies inside
 * its parent. DialItemDispatch publishes the message's root, item and numbers in globals for the
 * length of the handler call, which is how the item services know whom they act for. DrawDialItem
 * turns an item's slots into a screen rectangle through PlaceDialAxis and sends the draw message
 * by the same dispatch.
 */
#include "engine/dialogue/items.h"

#include <algorithm>

#include "engine/core/bytes.h"
#include "engine/core/fixed_math.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"

const char* const kDialItemTypeNames[kDialItemTypes] = {
    "<Type 0>",
    "Menu Root Item",
    "Dialog Box Root Item",
    "Toolbox Root Item",
    "<Type 4>",
    "Box Control",
    "Text Control",
    "Toggle Button",
    "Editable Text Line",
    "Object Name",
    "Shape Name",
    "Color Chart",
    "Slider (Horizontal)",
    "Slider (Vertical)",
    "Enumerated Button",
    "Scroll Box",
    "Editable Text Page",
    "Object Tree",
    "Editable Number",
    "Radio Button",
    "Check Box",
    "Menu Entry with Cascade",
    "Menu Entry with Drop Down",
    "Menu Entry",
    "Menu Entry with Radio Button",
    "Menu Entry with Check",
    "Pane",
    "Tab",
    "List Box",
};

// Indexed by the record's type number, in the same order as the names above. A null entry, as for
// type 4, makes dispatch answer 0.
T_ITEMHANDLER gDialItemHandlers[kDialItemTypes] = {
    BackgroundRootItem, MenuRootItem,        DialogBoxRootItem, ToolboxRootItem, nullptr,
    BoxControlItem,     TextControlItem,     ToggleButtonItem,  TextLineItem,    ObjectNameItem,
    ShapeNameItem,      ColourChartItem,     SliderHItem,       SliderVItem,     EnumeratedButtonItem,
    ScrollBoxItem,      TextPageItem,        ObjectTreeItem,    NumberFieldItem, RadioButtonItem,
    CheckBoxItem,       CascadeEntryItem,    DropDownEntryItem, MenuEntryItem,   RadioEntryItem,
    CheckEntryItem,     PaneItem,            TabItem,           ListBoxItem,
};

uint8_t* gDispatchRoot;
uint8_t* gDispatchItem;
// Negative numbers mean no dispatch is running; the item services then find no dialogue or item.
int16_t gDispatchDialogue = -1;
int16_t gDispatchItemNumber = -1;
int16_t gDispatchDepth;
uint8_t gItemCapture;

int32_t DialItemDispatch(T_DIALMSG* msg) {
    if (!msg || !msg->item || gDispatchDepth > kMaxDispatchDepth) return 0;
    const int16_t type = LoadI16(msg->item, ITEMREC_TYPE);
    if (type < 0 || type >= kDialItemTypes || !gDialItemHandlers[type]) return 0;
    ++gDispatchDepth;
    // Handlers may dispatch further messages, so the outer values are kept here and put back after
    // the call; otherwise the outer handler would go on with the inner item's numbers.
    uint8_t* const keptRoot = gDispatchRoot;
    uint8_t* const keptItem = gDispatchItem;
    const int16_t keptDialogue = gDispatchDialogue;
    const int16_t keptNumber = gDispatchItemNumber;
    gDispatchRoot = msg->root;
    gDispatchItem = msg->item;
    gDispatchDialogue = msg->dialogue;
    gDispatchItemNumber = msg->itemNumber;
    // gDialItemHandlers is filled by its initialiser above.
    const int32_t result = gDialItemHandlers[type](msg);
    --gDispatchDepth;
    gDispatchRoot = keptRoot;
    gDispatchItem = keptItem;
    gDispatchDialogue = keptDialogue;
    gDispatchItemNumber = keptNumber;
    return result;
}

// Sizes of 0 or less are measured from the parent. With a parent of 100, position 10 and size 0
// give 90, and size -5 gives 85, leaving 5 free at the far edge. Position -1 becomes 99, the last
// pixel.
void PlaceDialAxis(int64_t* pos, int64_t* size, int64_t parentSize) {
    if (*pos < 0) {
        // Settled before centring, which needs the final size: in a parent of 100, size 0 becomes
        // 50 and the centred position 24.
        if (*size <= 0) *size = parentSize >> 1;
        if (*pos == kDialCentre) *pos = (parentSize - *size - 1) >> 1;
        else *pos = *pos + parentSize - 1;
    } else if (*size <= 0) {
        *size = *size + parentSize - *pos;
    }
}

void DrawDialItem(uint8_t* item, int16_t px0, int16_t py0, int16_t px1, int16_t py1) {
    if (!item) return;
    T_DIALMSG msg;
    msg.msg = DIALMSG_DRAW;
    msg.size = DIALMSG_SIZE_BASE;
    msg.root = nullptr;
    msg.item = item;
    // The numbers stay those of the running dispatch, so state bits and buffers used while drawing
    // belong to that item, not to the record drawn.
    msg.dialogue = gDispatchDialogue;
    msg.itemNumber = gDispatchItemNumber;
    // Slots are taken as 16-bit values.
    int64_t x = static_cast<int16_t>(GetDialValue(item, SLOT_X)), y = static_cast<int16_t>(GetDialValue(item, SLOT_Y));
    int64_t w = static_cast<int16_t>(GetDialValue(item, SLOT_WIDTH));
    int64_t h = static_cast<int16_t>(GetDialValue(item, SLOT_HEIGHT));
    // Both edges are inclusive, hence the + 1: a parent from 10 to 109 is 100 wide.
    PlaceDialAxis(&x, &w, int64_t(px1) - px0 + 1);
    PlaceDialAxis(&y, &h, int64_t(py1) - py0 + 1);
    msg.x0 = Clamp16(px0 + x);
    msg.y0 = Clamp16(py0 + y);
    msg.x1 = Clamp16(px0 + x + w - 1);
    msg.y1 = Clamp16(py0 + y + h - 1);
    DialItemDispatch(&msg);
}
