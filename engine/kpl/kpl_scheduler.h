// The program scheduler: every frame of the Beholder mode runs the programs
// of the world's objects in tree order (parent before children, children
// before later siblings): each object's every-frame program, its
// event-triggered program and its frame-triggered program, keeping triggered
// programs that suspended themselves running until they end. The first
// failure of a frame becomes the error report the script error window
// shows, with the lines around the failing instruction.
#pragma once

#include <cstdint>

#include "engine/core/world_db.h"

constexpr int32_t kKplRunListSize = 32700;
constexpr int32_t kKplErrorReportSize = 1900;

// The header bits the scheduler reads and writes (kFlagsBKilled,
// kFlagsBProgramsOff, kFlagsBDebug, kFlagsAEventPending, kFlagsAFramePending)
// are in engine/core/world_db.h.

// ---- state ----------------------------------------------------------------------------------------
extern uint16_t gKplRunList[kKplRunListSize];  // object numbers of the walk, in walk order
extern uint16_t gKplRunCount;
extern uint8_t* gKplRunProgram;   // the program attribute being run (or listed after a failure)
extern uint16_t gKplRunKind;      // its attribute type: 6, 8 or 9
extern int16_t gKplErrorObject;   // object whose program failed first this frame
// The report gKplErrorText points at while one is pending; the byte before
// its text is the error window's stay flag.
extern char (&gKplErrorReport)[kKplErrorReportSize];
// gFrameEvents (world_db.h), gKplErrorText / gKplErrorTextReady (engine_state.h) and
// gKplDebugFlags (kpl_interpreter.h) are read and written here as well.

// ---- interfaces -------------------------------------------------------------------------------------
// One frame's run over the world: the root's children and their subtrees
// (the root's own program is the world's procedure library and is not run).
// `root` is the root object's header. This is the Beholder frame step's
// object-program stage (gRunObjectProgramsEntry).
void RunObjectPrograms(uint8_t* root);
// Walk bits: 1 the object itself, 2 its following siblings with their
// subtrees, 4 its children with their subtrees. A world a program asked for
// (`loadkmx`, which ends the walk) is opened once the walk has ended.
void RunProgramsOnTree(uint8_t* object, int32_t walk);

// The report the user closed (the error window's Close): a walk that ends
// with the same report again does not raise it (gKplErrorTextReady stays
// 0), so that a program failing in every frame does not open the window
// again at once. A different report is raised as usual. Forgotten when the
// world starts running again (the viewer entered, Play in the world editor).
void CloseKplErrorReport();
void ForgetClosedKplReport();

// Wires the script language into the engine: builds the keyword table (so
// device libraries can register keywords), installs the instruction-length
// hook of the program-variable reset and the object-program stage of the
// Beholder frame step and the source debugger's per-instruction check. Call
// once at start-up, before device libraries load.
void InstallKplLanguage();
