// The image editor's mode (0x4D000006, editor kind 96): entering it, the tick
// the shell's view step runs once per pass, leaving it, and the command
// dispatcher. Its state and entry points are declared in image_mode_state.h.
#pragma once

#include "editors/image/image_mode_state.h"
