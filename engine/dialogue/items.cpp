#include "engine/dialogue/items.h"

#include "engine/core/bytes.h"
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

T_ITEMHANDLER gDialItemHandlers[kDialItemTypes];

uint8_t* gDispatchRoot;
uint8_t* gDispatchItem;
int16_t gDispatchDialogue = -1;
int16_t gDispatchItemNumber = -1;
int16_t gDispatchDepth;
uint8_t gItemCapture;

int32_t DialItemDispatch(T_DIALMSG* msg) {
    if (!msg || !msg->item || gDispatchDepth > kMaxDispatchDepth) return 0;
    const int16_t type = LoadI16(msg->item, ITEMREC_TYPE);
    if (type < 0 || type >= kDialItemTypes || !gDialItemHandlers[type]) return 0;
    ++gDispatchDepth;
    uint8_t* const keptRoot = gDispatchRoot;
    uint8_t* const keptItem = gDispatchItem;
    const int16_t keptDialogue = gDispatchDialogue;
    const int16_t keptNumber = gDispatchItemNumber;
    gDispatchRoot = msg->root;
    gDispatchItem = msg->item;
    gDispatchDialogue = msg->dialogue;
    gDispatchItemNumber = msg->itemNumber;
    const int32_t result = gDialItemHandlers[type](msg);
    --gDispatchDepth;
    gDispatchRoot = keptRoot;
    gDispatchItem = keptItem;
    gDispatchDialogue = keptDialogue;
    gDispatchItemNumber = keptNumber;
    return result;
}

namespace {
// One axis of the placement: the near edge from the position and the size
// against the parent's edges (the size is taken as stored for centring).
int16_t PlaceAxis(int16_t pos, int16_t* size, int16_t p0, int16_t p1) {
    int32_t start;
    if (pos == static_cast<int16_t>(kDialCentre)) start = (int32_t(p0) + p1 - *size - 1) >> 1;
    else if (pos < 0) start = int32_t(p1) + pos;
    else start = int32_t(p0) + pos;
    if (*size <= 0) *size = static_cast<int16_t>(*size + (int32_t(p1) - start) + 1);
    return static_cast<int16_t>(start);
}
}  // namespace

void DrawDialItem(uint8_t* item, int16_t px0, int16_t py0, int16_t px1, int16_t py1) {
    if (!item) return;
    T_DIALMSG msg;
    msg.msg = DIALMSG_DRAW;
    msg.size = DIALMSG_SIZE_BASE;
    msg.root = nullptr;
    msg.item = item;
    msg.dialogue = gDispatchDialogue;
    msg.itemNumber = gDispatchItemNumber;
    int16_t width = static_cast<int16_t>(GetDialValue(item, SLOT_WIDTH));
    int16_t height = static_cast<int16_t>(GetDialValue(item, SLOT_HEIGHT));
    msg.x0 = PlaceAxis(static_cast<int16_t>(GetDialValue(item, SLOT_X)), &width, px0, px1);
    msg.y0 = PlaceAxis(static_cast<int16_t>(GetDialValue(item, SLOT_Y)), &height, py0, py1);
    msg.x1 = static_cast<int16_t>(msg.x0 + width - 1);
    msg.y1 = static_cast<int16_t>(msg.y0 + height - 1);
    DialItemDispatch(&msg);
}
