// Dialogue input: the sensitive regions items register, the input event an
// item receives, and the pointer state the dialogue system follows from poll
// to poll. Each poll of the keyboard and pointer devices makes one event (a
// key, a press, a release, a click, a double click, an auto-repeat, a move,
// entering or leaving a region); routing moves the focus to the item it
// belongs to, and delivering sends it to that item as an input message.
//
// Timing (ms) and distances (squared pixels) are the settings record's input
// timings (gDoubleClickTime and the values after it).
#pragma once

#include <cstdint>

// A sensitive rectangle of an item, in its dialogue's region list.
struct T_DIALREGION {
    int16_t x0, y0, x1, y1;  // screen rectangle, inclusive
    int16_t code;            // chosen by the item type (1 the whole item, 0 a text region)
    int16_t pointerImage;    // shown over the region (0 = leave the pointer alone)
    uint16_t kinds;          // event kinds the region takes (DIALINPUT_ bits)
};
static_assert(sizeof(T_DIALREGION) == 14, "region layout");

// Event kinds, also the bits of a region's accepted kinds.
enum : uint16_t {
    DIALINPUT_NONE = 1,
    DIALINPUT_ENTER = 2,
    DIALINPUT_LEAVE = 4,
    DIALINPUT_PRESS = 8,
    DIALINPUT_RELEASE = 16,
    DIALINPUT_REPEAT = 32,
    DIALINPUT_CLICK = 64,
    DIALINPUT_DOUBLE_CLICK = 128,
    DIALINPUT_MOVE = 256,
    DIALINPUT_KEY = 512,
};
// The sets of kinds the item types' regions take.
enum : uint16_t {
    ACCEPT_PRESS = 8,                   // text controls that drag or report at once; enumerated buttons
    ACCEPT_PRESS_KEY = 520,             // tabs, radio buttons, check boxes
    ACCEPT_PRESS_RELEASE_KEY = 536,     // toggle buttons
    ACCEPT_HOVER_BUTTON = 542,          // hovering toggles; all menu entries
    ACCEPT_BUTTON = 574,                // other text controls
    ACCEPT_CHART = 280,
    ACCEPT_OBJECT_TREE = 282,
    ACCEPT_LIST_TEXT = 284,
    ACCEPT_SLIDER = 312,                // sliders; scroll-bar tracks
    ACCEPT_SCROLL_ARROW = 60,
    ACCEPT_EDITABLE_TEXT = 921,         // text regions of editable fields and pages
};

// The character of a key that the dialogue system has already used.
constexpr uint16_t kDialKeyUsed = 0xFFFF;

// One input event.
struct T_DIALINPUT {
    int16_t kind;          // one kind bit; 0 no event
    int16_t x, y;          // pointer position
    uint16_t buttons;      // buttons held (bit 0 main)
    uint16_t character;    // keys: character (0 none, 0xFFFF used); pointer events: the buttons concerned
    uint16_t keyCode;
    uint16_t modifiers;    // 0x1, 0x2 shift, 0x4 ctrl, 0x8 alt
    uint32_t time;         // ms of the timing device
    int16_t dialogue, item;  // where the event belongs (-1 none)
    int16_t regionCode;
    int16_t pointerImage;
    uint16_t kinds;
};

// A pointer state record: previous state, press, last click, repeat reference.
struct T_POINTERSTATE {
    int16_t x, y;
    uint16_t buttons;
    uint32_t time;
    int16_t dialogue, item;
    int16_t regionCode;
    int16_t pointerImage;
    uint16_t kinds;
};
extern T_POINTERSTATE gPointerPrevious;   // starts as nowhere
extern T_POINTERSTATE gPointerPress;      // the state at the last press
extern T_POINTERSTATE gPointerLastClick;  // the press record of the last click
extern T_POINTERSTATE gPointerRepeat;     // the auto-repeat reference
extern int32_t gPointerRepeatCount;

// Key state of the running dialogue: the keyboard's key-state array as it was
// when the key of this pass was read (a key handed back to the engine gets
// its entry back), whether a key was read this pass, whether no item took
// it, and whether the next pass delivers the same event again.
extern uint8_t gDialogueKeySnapshot[256];
extern uint8_t gDialogueKeyPresent;
extern uint8_t gDialogueKeyForSystem;
extern uint8_t gDialogueRedispatch;

// Answers of DeliverInputEvent.
enum : int32_t {
    DELIVER_GO_ON = 1,
    DELIVER_PASS_OVER = 2,
    DELIVER_CHOOSE = 3,
};

// Fills the event from one poll of the keyboard and pointer devices (kind 0:
// the event belongs to a dialogue of another owner).
void PollDialogueInput(T_DIALINPUT* event);
// 1 when the event is for the focused item (focus moved there first when it
// may); 0 otherwise.
int32_t RouteInputEvent(T_DIALINPUT* event);
// Sends a routed event to the focused item: DELIVER_GO_ON, DELIVER_PASS_OVER
// or DELIVER_CHOOSE.
int32_t DeliverInputEvent(T_DIALINPUT* event);
// Polls the pointer device: x and y (either may be null); the button word.
uint16_t ReadMousePosition(int16_t* x, int16_t* y);
// Whether the keyboard device holds a key; reads it (character, key code,
// modifiers; zeros when none).
int32_t DialogueKeyWaiting();
void ReadDialogueKey(uint8_t* character, uint8_t* keyCode, uint8_t* modifiers);
// Marks the key of this pass as not taken by an item (only a trace when no
// key was read).
void ReturnKeyToSystem();
// Forgets the key of this pass (key-present and key-for-the-system flags).
void ForgetDialogueKey();

// Region lists grow by this many records when full.
constexpr int16_t kRegionGrowth = 40;

// The previous pointer state becomes nowhere (buttons kept, pointer image the
// background's), and the background's pointer image is shown.
void ResetPointerState();
// Forgets every pointer record the polls keep (the last poll, the last press,
// the last click, the repeat reference and its count), as a new engine run
// starts them: their times belong to the clock of the run that made them.
void ForgetPointerInput();
// For the item being dispatched: appends the region to its dialogue's list
// (nothing outside dispatch, when the item's run of regions does not end at the
// list's end, or when the list cannot grow).
void AddDialogueRegion(const T_DIALREGION* region);
// The same for a rectangle (coordinates limited to 16 bits), code, pointer image and kinds.
void AddItemRegionAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t code, int16_t image, uint16_t kinds);
// For the item being dispatched: its first region with that code, or null.
T_DIALREGION* FindItemRegion(int16_t code);
