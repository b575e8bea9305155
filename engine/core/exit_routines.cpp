/*
 * Keeps a stack of shut-down callbacks and ends the process on an unrecoverable error. FatalError
 * shows the message first and then drains the stack; two flags stop either step from being entered
 * again from inside itself.
 */
#include "engine/core/exit_routines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"

namespace {

constexpr const char* kFatalCaption = "Halvorcast";

std::vector<T_EXITROUTINE> gExitRoutines;
bool gExitRunning = false;
bool gFatalRunning = false;

}  // namespace

void RegisterExitRoutine(T_EXITROUTINE routine) {
    if (routine) gExitRoutines.push_back(routine);
}

void RegisterExitRoutineOnce(T_EXITROUTINE routine) {
    if (std::find(gExitRoutines.begin(), gExitRoutines.end(), routine) == gExitRoutines.end())
        RegisterExitRoutine(routine);
}

void RunExitRoutines() {
    if (gExitRunning) return;
    gExitRunning = true;
    while (!gExitRoutines.empty()) {
        T_EXITROUTINE r = gExitRoutines.back();
        // Removed before the call, so the loop also picks up routines registered by r.
        gExitRoutines.pop_back();
        r();
    }
    gExitRunning = false;
}

void FatalError(int32_t status) {
    // An error raised while the first is being handled goes straight to exit with its own status.
    if (!gFatalRunning) {
        gFatalRunning = true;
        const char* text = gMessageText ? gMessageText : "";
        ShowFatalMessage(kFatalCaption, text);
        RunExitRoutines();
    }
    std::exit(status);
}
