// The item-type dispatcher and the item messages. The dialogue manager never
// looks inside an item: it builds a message record (T_DIALMSG) and hands it to
// DialItemDispatch, which calls the handler of the item's type from
// gDialItemHandlers. This header holds the 29 item types, the message codes and
// record, the style bits the handlers share (slot 5), the dispatch context the
// manager's services act on, and the placement routine DrawDialItem.
#pragma once

#include <cstdint>

struct T_DIALINPUT;

// ---- item types (DIALITEM: the type word of a record) ---------------------------------------------
enum : int16_t {
    DIALITEM_BACKGROUND = 0,      // root of the built-in background dialogue
    DIALITEM_MENU_ROOT = 1,
    DIALITEM_DIALOG_ROOT = 2,
    DIALITEM_TOOLBOX_ROOT = 3,
    DIALITEM_TYPE4 = 4,           // no handler
    DIALITEM_BOX = 5,
    DIALITEM_TEXT = 6,
    DIALITEM_TOGGLE = 7,
    DIALITEM_TEXT_LINE = 8,
    DIALITEM_OBJECT_NAME = 9,
    DIALITEM_SHAPE_NAME = 10,
    DIALITEM_COLOUR_CHART = 11,
    DIALITEM_SLIDER_H = 12,
    DIALITEM_SLIDER_V = 13,
    DIALITEM_ENUM = 14,
    DIALITEM_SCROLL_BOX = 15,
    DIALITEM_TEXT_PAGE = 16,
    DIALITEM_OBJECT_TREE = 17,
    DIALITEM_EDIT_NUMBER = 18,
    DIALITEM_RADIO = 19,
    DIALITEM_CHECK = 20,
    DIALITEM_CASCADE_ENTRY = 21,
    DIALITEM_DROPDOWN_ENTRY = 22,
    DIALITEM_MENU_ENTRY = 23,
    DIALITEM_RADIO_ENTRY = 24,
    DIALITEM_CHECK_ENTRY = 25,
    DIALITEM_PANE = 26,
    DIALITEM_TAB = 27,
    DIALITEM_LIST_BOX = 28,
};
constexpr int32_t kDialItemTypes = 29;
// The names the resource editor shows for the types.
extern const char* const kDialItemTypeNames[kDialItemTypes];
// The types a dialogue block may have as its root.
inline bool IsRootItemType(int32_t type) { return type >= DIALITEM_MENU_ROOT && type <= DIALITEM_TOOLBOX_ROOT; }

// ---- the style word (ITEMFLAG, slot 5) ------------------------------------------------------------
// Bits several handlers or the manager share; the drawing bits follow.
enum : uint32_t {
    ITEMFLAG_REPLACE = 0x2,          // choosing closes the dialogue and opens slot 8's in its place
    ITEMFLAG_KEEPCOLOURS = 0x4,      // a selected toggle or text keeps its colours
    ITEMFLAG_DEFAULT = 0x8,          // the default item (Enter); drawn with an outline
    ITEMFLAG_RESET = 0x10,           // reset the value when the dialogue opens
    ITEMFLAG_REPORT = 0x40,          // chosen on release; with IMMEDIATE whenever the value changes
    ITEMFLAG_SELECTED = 0x80,        // shows its on state
    ITEMFLAG_NOCHILDREN = 0x100,     // children not drawn nor reachable
    ITEMFLAG_HOVER = 0x200,          // focus follows the pointer over the item
    ITEMFLAG_IMMEDIATE = 0x400,      // chosen at once on a press or repeat
    ITEMFLAG_FRAME_MASK = 0x1800,    // frame kind: 0 none, 0x800 normal, 0x1000 button, 0x1800 editable
    ITEMFLAG_FRAME_NORMAL = 0x800,
    ITEMFLAG_FRAME_BUTTON = 0x1000,
    ITEMFLAG_FRAME_EDITABLE = 0x1800,
    ITEMFLAG_PLACEHOLDER = 0x2000,   // drawn as a crossed placeholder
    ITEMFLAG_DISABLED = 0x4000,
    ITEMFLAG_ACTIVE = 0x8000,        // registers its input regions; a TAB stop
    ITEMFLAG_DRAGDIALOGUE = 0x10000, // a press moves the whole dialogue
    ITEMFLAG_INDENTED = 0x40000,     // indented frame (sunken with frame kind 0)
    ITEMFLAG_DOUBLECHOOSE = 0x80000, // a double click chooses the item
    ITEMFLAG_HALIGN_MASK = 0x300000, // 0 centre, 0x100000 left, 0x200000 right
    ITEMFLAG_ALIGN_LEFT = 0x100000,
    ITEMFLAG_ALIGN_RIGHT = 0x200000,
    ITEMFLAG_VALIGN_MASK = 0xC00000, // 0 centre, 0x400000 top, 0x800000 bottom, 0xC00000 spread
    ITEMFLAG_ALIGN_TOP = 0x400000,
    ITEMFLAG_ALIGN_BOTTOM = 0x800000,
    ITEMFLAG_FILL_RECT = 0x1000000,  // chart and slider fill drawn as rectangle kind 7
    ITEMFLAG_BACK_RECT = 0x2000000,  // background drawn as rectangle kind 7
    ITEMFLAG_CASCADE = 0x8000000,    // choosing opens slot 8's dialogue as a child
    ITEMFLAG_PRESSFOLLOW = 0x10000000,
    ITEMFLAG_ROOT = 0x20000000,      // the root of a dialogue block
    ITEMFLAG_HIDDEN = 0x40000000,    // not drawn, no input, nor are its children
};

// ---- interface images the dialogue system shows (negative: interface image -n) ----
enum : int16_t {
    DIALIMAGE_ARROW = -1,
    DIALIMAGE_HAND = -24,
    DIALIMAGE_TEXT_POINTER = -41,  // -41 .. -46 for cells up to 6, 8, 10, 12, 14 and more pixels high
    DIALIMAGE_DOWN_PRESSED = -49,  // then down, left pressed, left, right pressed, right, up pressed, up (-56)
    DIALIMAGE_CARET = -62,         // -62 .. -67, by cell height as the text pointers
    DIALIMAGE_BUSY = -68,
    DIALIMAGE_CHECK_MARK = -69,
    DIALIMAGE_RADIO_MARK = -70,    // its width is the indent of menu entry texts
    DIALIMAGE_RADIO_ON = -71,
    DIALIMAGE_RADIO_OFF = -72,
    DIALIMAGE_CHECK_ON = -73,
    DIALIMAGE_CHECK_OFF = -74,
};

// ---- messages (DIALMSG) -----------------------------------------------------------------------
enum : uint16_t {
    DIALMSG_DRAW = 256,
    DIALMSG_OPEN = 257,
    DIALMSG_CLOSE = 258,
    DIALMSG_INPUT = 261,
    DIALMSG_FOCUS = 262,
    DIALMSG_EXTERNAL = 263,
};
// Record sizes the senders store in `size`.
enum : uint16_t {
    DIALMSG_SIZE_BASE = 24,
    DIALMSG_SIZE_INPUT = 28,   // also focus messages
    DIALMSG_SIZE_EXTERNAL = 32,
};
// Phases of a focus message and reasons of an external one.
enum : int16_t {
    FOCUS_LEAVING = 1,
    FOCUS_ENTERING = 2,
    EXTERNAL_USER_PICK = 1,
    EXTERNAL_OPENED_BY_NAME = 2,
    EXTERNAL_CASCADE = 3,
    EXTERNAL_BACK_TO_BACKGROUND = 4,
};
// Handler results.
enum : int32_t {
    ITEM_HANDLED = 0,
    ITEM_CANNOT = 1,   // missing data; on focus phase 1: refuses to lose the focus
    ITEM_CHANGED = 5,  // an input message changed the item's value
};

// The message record, built by the sender and read-only for the handler
// (except the event, which an input handler may rewrite).
struct T_DIALMSG {
    uint16_t msg = 0;
    uint16_t size = DIALMSG_SIZE_BASE;
    uint8_t* root = nullptr;  // root of the owning dialogue; null outside an open dialogue
    uint8_t* item = nullptr;
    int16_t dialogue = 0;     // open-dialogue number (0 the background)
    int16_t itemNumber = 0;
    int16_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the item's screen rectangle, inclusive
    // 261 input
    T_DIALINPUT* event = nullptr;
    // 262 focus: phase and relation; 263 external: reason, relation, target
    int16_t phase = 0;
    int16_t relation = 0;
    int16_t reason = 0;
    int16_t targetDialogue = 0;
    int16_t targetItem = 0;
};

using T_ITEMHANDLER = int32_t (*)(T_DIALMSG* msg);
// One handler per type; an empty entry (type 4, and types whose handlers are
// not installed) answers every message with 0.
extern T_ITEMHANDLER gDialItemHandlers[kDialItemTypes];

// ---- dispatch context ---------------------------------------------------------------------------
// The message being handled; -1 / null outside dispatch.
extern uint8_t* gDispatchRoot;
extern uint8_t* gDispatchItem;
extern int16_t gDispatchDialogue;
extern int16_t gDispatchItemNumber;
extern int16_t gDispatchDepth;       // dispatches in progress
constexpr int16_t kMaxDispatchDepth = 20;  // a dispatch starts only at depth 0..20
// Set by an item that starts a drag: pointer events keep going to it.
extern uint8_t gItemCapture;

// Calls the handler of the message item's type with the message's context set
// (and restored afterwards). 0 when the type is outside 0..28 or has no
// handler, or when gDispatchDepth is above 20.
int32_t DialItemDispatch(T_DIALMSG* msg);
// One axis of an item's placement, the one rule of the running dialogue's
// layout and of DrawDialItem: the position (relative to the parent's near
// edge) and the size against the parent's size. A negative position with a
// size of 0 or less gets half the parent; -32768 centres; another negative
// position counts from the far edge (parent - 1 + position); a position of 0
// or more with a size of 0 or less reaches the far edge less that many pixels.
void PlaceDialAxis(int64_t* position, int64_t* size, int64_t parentSize);
// Places the item in the parent rectangle by its slots 1-4 (PlaceDialAxis)
// and sends it a draw message (root null; dialogue and item number from the
// dispatch context). Nothing for a null item.
void DrawDialItem(uint8_t* item, int16_t px0, int16_t py0, int16_t px1, int16_t py1);
