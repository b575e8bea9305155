// The script interpreter: the typed value stack, the loop and call stack, the
// step budget that keeps long runs responsive, the opcode and extension
// tables, and the checks that keep a run inside its own code and data.
//
// A run executes one program from a start address until it ends, suspends
// itself or fails, and leaves a KPLERR status. All interpreter state is
// global and exists once. The code a run executes lies in an engine block
// and is bounded: the instruction pointer, every jump and every operand stay
// inside the code region of the running program, and every access through a
// script pointer is checked against the places a script may read or write.
#pragma once

#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/engine_state.h"
#include "engine/kpl/kpl_values.h"

constexpr int32_t kKplStackSize = 64;
constexpr int32_t kKplLoopStackSize = 64;
constexpr int32_t kKplOwnerStackSize = 32;  // each call takes 3 loop entries: at most 21 nest
constexpr int32_t kKplStepBudget = 10000;

using KplHandler = void (*)();

// ---- interpreter state ----------------------------------------------------------------------
extern int16_t gKplStatus;               // the run continues while positive
// The message that says more closely than the status's text why the run's
// last assignment was refused (0: none): an object's position or size that
// the object's attributes keep fixed. Cleared when a program starts.
extern int32_t gKplRefusalMessage;
// A field a built-in hands out read-only because of what its object lacks,
// with the message that names it; an assignment to it is refused with that
// message.
void NoteFixedField(const void* field, int32_t message);
// Refuses an assignment to the reference value `ref` (KPLERR_READ_ONLY),
// with the noted message when `ref` is the noted field.
void RefuseAssignment(int32_t ref);
extern uint8_t* gKplIP;                  // next byte to fetch
extern uint8_t* gKplInstructionStart;    // first byte of the instruction being executed
extern int32_t gKplStepBudget;           // jumps left before the next message pump
extern uint32_t gKplDebugFlags;
enum : uint32_t {
    KPLDEBUG_MARKED = 0x01,  // programs of objects marked for debugging are checked
    KPLDEBUG_ALL = 0x02,     // every program is checked
    KPLDEBUG_STEP = 0x04,    // the running program calls gKplDebugCheck before every instruction
};
// The value stack: 64 tags and 64 values in one engine block, so that a
// reference to an entry (procedure arguments) is a Ref32 like any other.
extern int16_t* gKplStackTypes;
extern int32_t* gKplStackValues;
extern int16_t gKplStackDepth;
// Loop counters of `repeat` and the saved registers of calls (local frame and
// return address as Ref32, frame base as an integer).
extern int32_t gKplLoopStack[kKplLoopStackSize];
extern int16_t gKplLoopDepth;
extern uint16_t gKplOwnerStack[kKplOwnerStackSize];
extern int16_t gKplOwnerDepth;
extern int16_t gKplFrameBase;      // first argument of the running procedure
extern int16_t gKplCallDepthMark;  // value-stack depth at the most recent call
extern uint8_t* gKplLocalFrame;    // first descriptor of the declaration block in scope, or null
extern uint16_t gKplProgramOwner;  // object whose program supplies the code; 0 in a world procedure
extern uint8_t* gKplResumeBlock;   // the resume block once the run passed it, else null
// gCurrentObjectNumber (engine_state.h): set by whoever starts a run; `me` pushes it.

// The debugger's per-instruction check: gets the status, returns the status to
// go on with; it may move gKplIP. Null until a debugger installs itself.
extern int16_t (*gKplDebugCheck)(int16_t status);
// The instruction the debugger runs to before it stops again (null: none).
extern uint8_t* gKplDebugRunTo;

// ---- the tables ----------------------------------------------------------------------------------
extern KplHandler gKplOpcodeHandlers[kKplOpcodeSlots];
extern KplHandler gKplExtensions[kKplExtensionSlots];  // null: empty slot (status -14)
// Fills every slot: the core opcodes, the literals and the invalid handler in
// all other slots. Runs by itself before the first run; calling it again
// resets the table.
void InitKplOpcodeTable();
void InvalidKplOpcode();  // status -14
// Installs the handlers of opcodes 0-127 (kpl_core_ops.cpp).
void InstallKplCoreOps(KplHandler* table);

// ---- runs ----------------------------------------------------------------------------------------
// Clears the run state and executes the program whose code is the `length`
// bytes at `code` (an engine block: the rest of the program attribute after
// its head or trigger mask). The caller sets gCurrentObjectNumber first.
// Returns 0 (ended or suspended), a negative status, or -32768. A run started
// while another is in progress (from the message pump) is refused with -1.
int16_t RunKplProgram(uint8_t* code, int32_t length);
// The execution loop from `code` without clearing the stacks; the code region
// of the last RunKplProgram stays in force (the debugger continues runs).
int16_t ExecuteKplCode(uint8_t* code);

// The way runs execute: 1 (the default) dispatches on a decoded form of the
// code, cached per code region and checked against the code bytes; 0 runs
// the plain loop that fetches every instruction from the bytes. Both give the
// same statuses, stacks, variables and message pumps; with the debugger's
// per-instruction check on, runs take the plain loop.
extern int32_t gKplFastPath;
// Code bytes were written outside a run's own effects (a loader, an editor,
// the compiler): decoded forms are checked against their bytes before reuse.
void KplCodeChanged();

// ---- the value stack ----------------------------------------------------------------------------
// Push stores at the entry gKplStackDepth and increments the depth; an entry
// beyond the 64 slots is not written (the loop then stops with -2).
void PushKplValue(int16_t tag, int32_t value);
void PushKplFloat(int16_t tag, float value);
void PushKplPointer(int16_t tag, Ref32 pointer);
// Pops the top entry converted to `expected` (-1: as it is). A mismatch sets
// -8 and returns the raw value (PopKplPointer: null). A pop from an empty
// stack returns 0 and the run stops with -18 after the instruction.
int32_t PopKplValue(int16_t expected);
float PopKplFloat(int16_t expected);
Ref32 PopKplPointer(int16_t expected);

// ---- for built-ins: operands, jumps, the budget --------------------------------------------------
// True when `n` operand bytes follow gKplIP inside the code region; else -14.
bool KplOperandsAvailable(int32_t n);
// gKplIP += displacement, kept inside the code region (else -14).
void KplJump(int32_t displacement);
// The step that ends every jump that can repeat: pumps messages after every
// 10001 steps and stops the run with -1 on the keyboard's abort combination.
void KplBudgetStep();
// Loop-stack entries above the innermost open call frame (repeat counters).
int32_t KplLoopEntriesAvailable();

// ---- for built-ins: code regions and calls ------------------------------------------------------
// The code region of the running program.
uint8_t* KplCodeStart();
uint8_t* KplCodeEnd();
// Enters code [start, end) at `entry` as a call: pushes the caller's local
// frame, frame base and return address (gKplIP) on the loop stack and the
// owner on the owner stack, makes `owner` the program owner and the frame base
// the depth minus `argCount`. Sets -15 when fewer than 3 loop entries or no
// owner entry are free, -18 when fewer than argCount values are stacked;
// false then, and nothing changes.
bool KplEnterCall(uint8_t* start, uint8_t* end, uint8_t* entry, int32_t argCount, uint16_t owner);
// Leaves the innermost call: drops the procedure's own loop counters, cuts
// the value stack back to the frame base and restores the caller's registers
// and code region. False (nothing changed) when no call is open.
bool KplReturnFromCall();
// Continues the run in code [start, end) at `entry` without a call frame.
bool KplSwitchCode(uint8_t* start, uint8_t* end, uint8_t* entry);

// ---- for built-ins: data a script may reach ---------------------------------------------------------
// The native address of `size` bytes at script pointer `p` when the run may
// read them (write = 0) or write them (write = 1): the value stack, the
// variables of the declaration blocks the run has entered, `alloc` buffers,
// the engine ranges below, and (reading only) the code regions of the run.
// Otherwise null with status -3 (a write into code) or -12 (no such place).
uint8_t* KplAccess(Ref32 p, int32_t size, int32_t write);
// The bytes a run may read from script pointer `p` to the end of the place
// holding it: the rest of the variable, buffer or engine field, of the value
// stack, or of the code region (literals). 0 with status -12 when `p` lies in
// no such place.
int32_t KplReadableBytes(Ref32 p);
// Makes a declaration block's variables reachable for the rest of the run
// (`frame` is its first descriptor, validated against the code regions).
bool KplNoteDeclarations(uint8_t* frame);
// Where variable v of the declaration block at `frame` keeps its data (the
// elements of an array) and how many bytes; false when v is not a variable
// of the block or its storage does not lie inside the block.
bool KplVariableSpan(const uint8_t* frame, int32_t v, uint8_t** data, int32_t* size);
// Another program's declaration block (`frame` its first descriptor, the
// block lying whole before `limit`, the end of its attribute) made reachable
// for the rest of the run, as another object's variables are handed out;
// false when the block does not fit.
bool KplNoteForeignDeclarations(uint8_t* frame, const uint8_t* limit);
// A field of engine data that a built-in hands out as a reference, reachable
// (read-only unless `writable`) for the rest of the run. The run keeps the
// newest 32 such fields and declaration blocks; a reference kept longer (in a
// pointer variable, or into the next frame) then gives -12 instead of
// reaching memory that may have moved.
void KplNoteEngineField(void* start, int32_t length, int32_t writable);
// Engine data that stays in place while the engine runs (static tables) and
// that script references may reach at any time; read-only unless `writable`.
void AddKplDataRange(void* start, int32_t length, int32_t writable);
void RemoveKplDataRange(void* start);
