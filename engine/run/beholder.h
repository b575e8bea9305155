// The Beholder mode: the loaded world runs frame by frame. EnterBeholder and
// LeaveBeholder bracket the mode; BeholderFrameStep is one frame: input
// events (exchanged with the other users of a shared world), motion and
// programs, every active view rendered with its background, overlays,
// message lines and instruments, the frame timings, palette changes, and the
// script print/error windows and in-world dialogues (the frame's present).
//
// Device libraries take part through sixteen callback cells (service table
// cells 85 to 100), called with no arguments.
#pragma once

#include <cstdint>

// ---- mode codes -------------------------------------------------------------------------------
constexpr int32_t MODE_QUIT = 0;
constexpr int32_t MODE_STAY = -1;
constexpr int32_t MODE_BEHOLDER = 0x4D000001;
constexpr int32_t MODE_WORLD_EDITOR = 0x4D000002;
constexpr int32_t MODE_SHAPE_EDITOR = 0x4D000003;
constexpr int32_t MODE_IMAGE_EDITOR = 0x4D000006;
constexpr int32_t MODE_SOUND_EDITOR = 0x4D000008;
constexpr int32_t MODE_BROWSER = 0x4D00000A;

// The mode code the frame step returns (-1 = stay).
extern int32_t gNextModeCode;

// ---- callback cells ------------------------------------------------------------------------------
// The mode and the frame step call the service table's cells
// APICELL_ENTER_BEHOLDER (85) to APICELL_LEAVE_BEHOLDER (100) of
// devices/device_api.h, with no arguments, at the points their names give.

// ---- message ring -------------------------------------------------------------------------------
constexpr int32_t kMessageRingLines = 4;
constexpr int32_t kMessageRingWidth = 80;  // 79 characters and a terminator
extern char gMessageRing[kMessageRingLines][kMessageRingWidth];
extern int16_t gMessageRingNext;   // the line the next message replaces
extern int16_t gMessageRingShown;  // 1 while the ring holds text

// ---- flags --------------------------------------------------------------------------------------
extern uint8_t gTimingsWindowOpen;     // "MENU_V_TIMES" is open
extern uint8_t gPointerToggleAtStart;  // the first frame posts function code 58 once

// ---- frame timings ------------------------------------------------------------------------------
// Stamps (ms of the system clock), in frame order.
enum : int32_t {
    STAMP_FRAME_START,
    STAMP_AFTER_DYNAMICS,
    STAMP_AFTER_PROGRAMS,
    STAMP_AFTER_RENDER,
    STAMP_AFTER_SORT,
    STAMP_AFTER_MESSAGES,
    STAMP_AFTER_DIALOGUES,
    STAMP_BACKGROUND_START,
    STAMP_BACKGROUND_END,
    STAMP_OVERLAYS_END,
    STAMP_TIMINGS_START,
    STAMP_TIMINGS_END,
    kFrameStampCount,
};
extern int32_t gFrameStamps[kFrameStampCount];
extern int32_t gTimingsUpdateMs;   // duration of the last timings measurement
extern int32_t gFrameMilliseconds; // duration of the last frame

// The data block of "MENU_V_TIMES": OS, Move, KPL, Proc, Sort, Copy, Horz,
// Draw, Inst, Total, Facets, /s, then Frames as a float.
struct T_FRAMETIMINGS {
    int32_t os, move, kpl, proc, sort, copy, horz, draw, inst, total, facets, facetsPerSecond;
    float frames;
};
static_assert(sizeof(T_FRAMETIMINGS) == 52, "thirteen 32-bit fields");
extern T_FRAMETIMINGS gFrameTimings;

// The system clock in ms (32 bits, wrapping); the frame stamps read it.
int32_t FrameClockMs();

// ---- interfaces ----------------------------------------------------------------------------------
// 1 on success, 0 when the view cannot be selected.
int32_t EnterBeholder(int16_t view);
// The pending mode code (1 is read as 0).
int32_t LeaveBeholder();
// One frame; returns the next mode code.
int32_t BeholderFrameStep();
// Appends a line to the message ring; null empties it.
void AddMessageLine(const char* text);
void MeasureFrameTimings();
void ShowFrameTimings();

// ---- entries of the stages --------------------------------------------------------------------------
// The frame step calls these stages through pointers: the Beholder command
// handler (DispatchBeholderCommand), dynamics (RunDynamics), object programs
// (set when the script language is installed), autosounds (UpdateAutosounds
// from the root), the view background (DrawViewBackground) and
// the instruments (UpdateInstruments).
extern int32_t (*gBeholderCommandEntry)(uint32_t code);
extern void (*gRunDynamicsEntry)(uint8_t* worldRoot);
extern void (*gRunObjectProgramsEntry)(uint8_t* worldRoot);
extern void (*gUpdateAutosoundsEntry)(uint8_t* rootHeader, int32_t arg);
extern void (*gDrawViewBackgroundEntry)();
extern void (*gUpdateInstrumentsEntry)(int16_t view);
