// The exit routines and FatalError, the engine's unrecoverable-error exit.
// They sit below every other module of the base: the device libraries' exit
// service, start-up and every subsystem register or run them.
#pragma once

#include <cstdint>

// Shows gMessageText in the unrecoverable-error box, runs the exit routines
// (last registered first) and ends the process with `status`.
[[noreturn]] void FatalError(int32_t status);

// Exit routines: registered in order, run last first, each at most once.
using T_EXITROUTINE = void (*)();
void RegisterExitRoutine(T_EXITROUTINE routine);
// Registers `routine` unless it is registered already: for what a module
// keeps until the run ends, registered where it first keeps something.
void RegisterExitRoutineOnce(T_EXITROUTINE routine);
// Orderly shut-down: runs the registered routines, newest first, and empties
// the list. A call made while they run returns at once.
void RunExitRoutines();
