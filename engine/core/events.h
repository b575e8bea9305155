// Events: every input reaches the engine as a 32-bit code with a 16-bit value,
// posted into one ring. The input poll turns keys, proportional devices,
// icons and the pointer into events; the drain takes them out again and runs
// function codes (family 0x46) itself, passing every other code to the
// caller's handler. Also the table of code names, the last remembered event
// for the repeat key, the editors' command history, the usage counts of codes
// and the 352-slot table of built-in functions.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

// ---- events and the ring ------------------------------------------------------------------
#pragma pack(push, 1)
struct T_EVENT {
    uint32_t code;
    int16_t value;
};
#pragma pack(pop)
static_assert(sizeof(T_EVENT) == 6, "event layout");

constexpr int32_t kEventRingSize = 1024;
// The ring holds at most this many pending events: a post into a ring with
// this many waiting is refused (the pending events are kept).
constexpr int32_t kEventRingMaxPending = kEventRingSize - 1;

extern T_EVENT gEventRing[kEventRingSize];
// Both wrap from 1023 to 0; the ring is empty when they are equal. Callers
// that want only new events set the read index to the write index first.
extern uint16_t gEventWriteIndex;
extern uint16_t gEventReadIndex;

// Result-code families (the high byte of a code).
constexpr uint32_t kCodeFamilyMask = 0xFF000000;
constexpr uint32_t kFunctionCodeFamily = 0x46000000;
constexpr uint32_t kModeCodeFamily = 0x4D000000;
constexpr uint32_t kAttributeCodeFamily = 0x57000000;
constexpr uint32_t FunctionCode(uint32_t n) { return kFunctionCodeFamily + n; }
// Function codes the engine posts, runs or tests by name.
constexpr uint32_t kCodeThrustFirst = FunctionCode(8);        // to FunctionCode(23): the value defaults to the move step
constexpr uint32_t kCodeThrustEnd = FunctionCode(8 + 16);
constexpr uint32_t kCodeRepeatLastEvent = FunctionCode(46);
constexpr uint32_t kCodeTriggerObjectEvent = FunctionCode(50);  // the value becomes the object picked
constexpr uint32_t kCodeToggleHandoverPointer = FunctionCode(58);
constexpr uint32_t kCodeRestartWorld = FunctionCode(63);
constexpr uint32_t kCodePickEventFirst = FunctionCode(0x110);  // to kCodePickEventLast: picking trigger events
constexpr uint32_t kCodePickEventLast = FunctionCode(0x11F);
constexpr uint32_t kCodeOpenWorld = FunctionCode(320);
constexpr uint32_t kCodeCloseKplErrorWindow = FunctionCode(344);
constexpr uint32_t kCodeFlagKplErrorObject = FunctionCode(346);
constexpr uint32_t kCodeSwitchToWorldEditor = kModeCodeFamily + 0x20026;  // the mode command

// ---- code names ----------------------------------------------------------------------------
#pragma pack(push, 1)
struct T_COMMANDNAME {
    uint32_t code;
    int16_t message;  // number of its name in gMessageTable
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(T_COMMANDNAME) == 8, "name record layout");

constexpr int32_t kCommandNameCount = 818;
constexpr uint16_t CMDNAME_NOTE = 0x001;     // remembered as the last event when posted (repeat key)
constexpr uint16_t CMDNAME_PAGES = 0x1FE;    // the eight pages of the key-table editor
constexpr uint16_t CMDNAME_HISTORY = 0x200;  // entered in the command history
// Key-table editor pages (one bit each): the Beholder, world, shape, layout,
// image, sound, resource and keyboard editors' tables.
constexpr uint16_t CMDPAGE_BEHOLDER = 0x002;
constexpr uint16_t CMDPAGE_WORLD = 0x004;
constexpr uint16_t CMDPAGE_SHAPE = 0x008;
constexpr uint16_t CMDPAGE_LAYOUT = 0x010;
constexpr uint16_t CMDPAGE_IMAGE = 0x020;
constexpr uint16_t CMDPAGE_SOUND = 0x040;
constexpr uint16_t CMDPAGE_RESOURCE = 0x080;
constexpr uint16_t CMDPAGE_KEYBOARD = 0x100;

extern T_COMMANDNAME gCommandNameTable[kCommandNameCount];
extern int16_t gCommandNameCount;

// The last posted event whose name record has CMDNAME_NOTE (0 = none).
extern uint32_t gLastNotedEventCode;
extern int16_t gLastNotedEventValue;

// ---- command history (one record per editor), newest first --------------------------------
constexpr int32_t kHistoryMenuEntries = 5;
struct T_COMMANDHISTORY {
    uint32_t codes[kHistoryMenuEntries];
    uint32_t menuIds[kHistoryMenuEntries];
};
// The data block of the history menu "MENU_HISTORY" (an engine block): the
// menu's width, the Ref32 of each entry's text, and the Ref32 of a copy of
// the history (whose menu ids follow its codes). Entry k answers
// 0x4D000000 + k.
enum : int32_t {
    HISTMENU_WIDTH = 0,     // int16 pixels
    HISTMENU_TEXTS = 2,     // Ref32 x5
    HISTMENU_HISTORY = 22,  // Ref32 of a T_COMMANDHISTORY
    kHistoryMenuBlockSize = 26,
};

// ---- usage counts ---------------------------------------------------------------------------
// The codes dispatched in this engine run and how often (InitEngine empties them).
constexpr int32_t kCodeUseCapacity = 1024;
extern int16_t gCodeUseCount;
extern uint32_t gCodeUseCodes[kCodeUseCapacity];
extern uint32_t gCodeUseCounts[kCodeUseCapacity];

// ---- the drain's state ------------------------------------------------------------------------
extern uint32_t gEventLoopResult;   // set by function handlers, returned by DrainEvents
extern uint32_t gCurrentEventCode;  // the code being handled
extern int16_t& gPickedObject;      // the value of the event being handled (arena static page)
// The object the local user's pointer activated last (0 none); the script
// built-in `actobj` takes it and clears it.
extern int16_t gActivatedObject;

// ---- built-in functions -------------------------------------------------------------------------
// Function handlers, drain handlers and the command fallback all take the
// code they were called with.
using T_COMMANDHANDLER = int32_t (*)(uint32_t code);

// A row of an editor's command table: the command code, its handler (no
// arguments, no result) and flags.
struct T_COMMANDENTRY {
    uint32_t code;
    void (*handler)();
    uint16_t flags;
};
// After the handler, repeats are ignored for 250 ms and the dispatcher waits
// until no pointer button is held.
constexpr uint16_t CMDF_WAIT_RELEASE = 1;
// The command's button is not lit while its handler runs.
constexpr uint16_t CMDF_NO_BUTTON_LIGHT = 2;
// The repeat request is left as it is before the handler, so that the handler
// can ask to run again while the held-input key stays down.
constexpr uint16_t CMDF_REPEAT = 4;

constexpr int32_t kFunctionCount = 352;
// Entry n runs function code n (the handlers are in engine/start/function_handlers.h,
// which also fills the table). Entries without a function hold DoNothing.
extern T_COMMANDHANDLER (&gFunctionTable)[kFunctionCount];
// Callback cell 78 of the service table: codes nobody else handles. It holds
// the empty routine unless a device library filled it with a function taking
// the code (its result is not used).
constexpr int32_t kCommandFallbackCell = APICELL_COMMAND_FALLBACK;
inline void*& gCommandFallback = gApiVectors[kCommandFallbackCell];
// Passes a code to the function in cell 78 (nothing while the cell is null).
void CallCommandFallback(uint32_t code);

// Returns at once (0): the default of empty callback cells and function slots.
int32_t DoNothing(uint32_t code);

// ---- interfaces --------------------------------------------------------------------------------
// Appends one event; returns what NoteLastEventCode returns, or -1 when the
// ring already holds kEventRingMaxPending events (the post is refused).
int16_t PostEvent(uint32_t code, int16_t value);
// Takes events until the ring is empty or a zero code is taken; function codes
// run through DispatchFunctionCode, other codes go to `handler` (null: to
// cell 78). Returns gEventLoopResult.
uint32_t DrainEvents(T_COMMANDHANDLER handler);
// Runs one function code (the low 16 bits of `code`).
int32_t DispatchFunctionCode(uint32_t code);
// Reads the input devices, posts their events and ends the batch with a zero
// event.
void PollInput();
// The index of `code` in gCommandNameTable, or the count when absent;
// remembers the event when the record has CMDNAME_NOTE.
int16_t NoteLastEventCode(uint32_t code, int16_t value);
// The index of `code` in gCommandNameTable, or -1.
int32_t FindCommandName(uint32_t code);
// The display name of a code; one static buffer, overwritten by the next call.
const char* GetEventCodeName(uint32_t code);
void PushCommandHistory(uint32_t code, T_COMMANDHISTORY* history);
// Runs the history menu at the pointer: the chosen entry's code, 0 when no
// memory, else the menu's answer (-1 nothing, a cancel).
uint32_t ShowCommandHistory(T_COMMANDHISTORY* history);
void CountFunctionCodeUse(uint32_t code);

// ---- conventions of the function handlers ---------------------------------------------------------
// The millisecond tick of the timing device (0 while it has none).
uint32_t EventTickMs();
// Toggle guard: false while at most `interval` ms have passed since the action
// recorded in *lastTick (0 = never); otherwise records now and returns true.
bool ToggleGuardPassed(uint32_t* lastTick, uint32_t interval = 250);
// The step of a step or angle command: the event value when it is not zero,
// else the default.
inline int32_t EventStep(int32_t defaultStep) { return gPickedObject != 0 ? gPickedObject : defaultStep; }
// Camera and option commands act only for the local user in shared worlds.
bool IsLocalUserEvent();
// The hand-over pointer's toggle (the click of gEngineStateFlags mode 0x04,
// and function 58): hidden in the other windows when it was shown by a
// toggle, else centred and placed in every window.
void ToggleHandOverPointer();
