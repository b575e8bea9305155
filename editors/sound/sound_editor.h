// The sound editor's mode (0x4D000008, editor kind 128): entering it, the
// tick the shell's view step runs once per pass, leaving it, and the command
// dispatcher. Its state and entry points are declared in sound_mode_state.h.
#pragma once

#include "editors/sound/sound_mode_state.h"
