// What the Qt program's tests share: the folder their settings live in, the
// command line that opens a file, and passes of the main loop.
#pragma once

#include <string>

#include "engine/core/events.h"
#include "engine/core/startup.h"
#include "engine/shell_services.h"
#include "shell/core/command_line.h"
#include "shell/core/view_step.h"

// The user scope's settings are <folder>/user/Halvorcast/Halvorcast 3D Fablewick.ini.
const std::string& ShellTestSettingsFolder();

// The program's command line text with one file to open.
inline std::string CommandLineFor(const std::string& path) {
    const char* argv[] = {"fablewick", path.c_str()};
    return CommandLineText(2, argv);
}

// n passes of the main loop: the pump, then the view's step.
inline void Passes(int n) {
    for (int i = 0; i < n; ++i) {
        PumpMessages();
        if (gMouseState && !gSkipViewStep) ViewStep(gMouseState->x, gMouseState->y);
    }
}

// The program's start asks for the world editor with its first event; a
// test of the viewing modes drops that event and stays in the Beholder.
inline void StayInTheViewer() { gEventReadIndex = gEventWriteIndex; }
