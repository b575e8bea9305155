// The source debugger: stops a running program before an instruction, shows
// the decompiled listing with that instruction marked, the value stack and
// the running procedure's variables through the dialogue "DEBUG_KPL", and
// acts on the user's answer: step, step over the rest of a statement, run to
// a listing position, run to the program's end, run on, switch debugging off
// for the object (for every program when all are debugged), browse the listing, inspect one variable ("DEBUG_VARS") and
// change the display options ("DEBUG_OPTS").
//
// The interpreter calls KplDebugCheck (installed as gKplDebugCheck) before
// every instruction while KPLDEBUG_STEP is set in gKplDebugFlags.
//
// The debug block (kKplDebugBlockSize bytes, an engine block that lives only
// while the debugger is stopped; gDialogueData points KPLDBG_OBJECT bytes in):
//   +0     int16   marked instruction as a percentage of the listing's length;
//                  the dialogue stores the chosen listing line here (0x5800000C)
//   +2     uint16  the running object's number
//   +4     Ref32   text of the current instruction
//   +8     int16   the run status passed to the check
//   +10    int16   stack list scroll position x 4
//   +12    64 x Ref32   value-stack texts, the top entry first ("" below the bottom)
//   +268   int16   variable list scroll position x 4
//   +270   256 x Ref32  variable texts ("" beyond the variables)
//   +1294  char[]  the listing (lines end CR LF; byte 15 before the marked instruction)
//   +17594 84-byte work area
// Every text lies in the debugger's text area, an engine block of fixed
// fields allocated and freed with the debug block; no text runs past its field.
//
// The inspection block of "DEBUG_VARS" (n values): +0 Ref32 the declaration
// text, +4 int16 n, +6 n x Ref32 the value texts, then the texts in fields of
// kKplInspectTextSize bytes.
//
// The "DEBUG_OPTS" block: a 32-bit copy of gKplDebugFlags; the dialogue edits
// its low byte and the copy is stored back when it answers 0x58000001.
#pragma once

#include <cstdint>

// ---- display options in gKplDebugFlags (KPLDEBUG_MARKED, _ALL, _STEP in kpl_interpreter.h) ----
enum : uint32_t {
    KPLDEBUG_OBJECTS = 0x03,  // which objects: 2 every program, 1 marked objects, 0 none
    KPLDEBUG_STRINGS = 0x08,  // character pointers shown as strings
    KPLDEBUG_CHARS = 0x10,    // characters shown as characters
    KPLDEBUG_HEX = 0x20,      // numbers in hexadecimal
};
// The object's initial debug mark (its current mark is kFlagsBDebug, world_db.h).
constexpr uint32_t kFlagsBDebugInitial = 0x20000;

// ---- the debug block ------------------------------------------------------------------------------
constexpr int32_t kKplDebugBlockSize = 17678;
constexpr int32_t kKplDebugStackSlots = 64;
constexpr int32_t kKplDebugVariableSlots = 256;
enum : int32_t {
    KPLDBG_PERCENT = 0,       // int16; the chosen listing line on 0x5800000C
    KPLDBG_OBJECT = 2,        // uint16; gDialogueData points here
    KPLDBG_INSTRUCTION = 4,   // Ref32
    KPLDBG_STATUS = 8,        // int16
    KPLDBG_STACK_SCROLL = 10, // int16
    KPLDBG_STACK = 12,        // 64 x Ref32
    KPLDBG_VAR_SCROLL = 268,  // int16
    KPLDBG_VARIABLES = 270,   // 256 x Ref32
    KPLDBG_LISTING = 1294,    // char[]
    KPLDBG_WORK = 17594,      // 84 bytes
};
constexpr int32_t kKplDebugListingSize = KPLDBG_WORK - KPLDBG_LISTING;

// ---- the inspection block -------------------------------------------------------------------------
enum : int32_t {
    KPLINSPECT_DECLARATION = 0,  // Ref32
    KPLINSPECT_COUNT = 4,        // int16
    KPLINSPECT_TEXTS = 6,        // n x Ref32
};
constexpr int32_t kKplInspectEntrySize = 114;  // a pointer and its text
constexpr int32_t kKplInspectTextSize = kKplInspectEntrySize - 4;

// ---- results of the dialogues -----------------------------------------------------------------------
enum : int32_t {
    KPLDBG_STEP = 0x58000001,
    KPLDBG_RUN = 0x58000002,
    KPLDBG_LINE = 0x58000003,
    KPLDBG_CONTINUE = 0x58000004,
    KPLDBG_PREVIOUS = 0x58000005,
    KPLDBG_NEXT = 0x58000006,
    KPLDBG_GO_TO = 0x58000007,
    KPLDBG_STATEMENT_BACK = 0x58000008,
    KPLDBG_STATEMENT_FORWARD = 0x58000009,
    KPLDBG_OPTIONS = 0x5800000A,
    KPLDBG_OFF = 0x5800000B,
    KPLDBG_LINE_CHOSEN = 0x5800000C,
    KPLDBG_VARIABLE_ROW = 0x55000000,  // + visible row 0..7
};
constexpr int32_t kKplDebugVisibleRows = 8;

// ---- state kept between stops -----------------------------------------------------------------------
enum : int16_t {
    KPLDBGMODE_STOP = 0,     // stop at the next instruction
    KPLDBGMODE_OVER = 1,     // run on through the rest of the statement and the calls it makes
    KPLDBGMODE_RUN_TO = 2,   // run to gKplDebugRunTo
    KPLDBGMODE_TO_END = 3,   // run to the program's final `end`
};
extern int16_t gKplDebugMode;
extern int16_t gKplDebugSkip;         // instructions still to pass without stopping
extern int16_t gKplDebugStackScroll;  // scroll positions x 4, carried from stop to stop
extern int16_t gKplDebugVarScroll;

// The per-instruction check: returns the status to go on with once the
// instruction may execute. Passes without stopping when the debug block or
// its text area cannot be allocated. Leaves gKplInstructionStart and the
// dialogue data block as they were.
int16_t KplDebugCheck(int16_t status);

// Runs "DEBUG_OPTS" on a copy of gKplDebugFlags and keeps the copy on OK.
void KplDebugOptions();
// The debugger starts afresh: the next instruction of a debugged program
// stops (no step over, run-to position or skip pending).
void KplDebugReset();
// Whether a program would stop in the debugger: every program is debugged,
// or programs of marked objects are and an object with a program is marked.
bool KplDebuggingWouldStop();
