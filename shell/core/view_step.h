// The engine start and the per-pass step the main loop calls, in the form
// the program needs until the view and its mode switching exist: the engine
// is started on the default world (or a world named on the command line)
// and runs in the Beholder mode; each pass runs one Beholder frame and
// presents it; a step that answers 0 closes the main frame. Other mode codes
// keep the Beholder mode.
#pragma once

#include <cstdint>

#include "engine/run/beholder.h"

// The mode codes of the shell (the Beholder family; 0x4D000009 is no mode).
constexpr uint32_t MODE_LAYOUT_EDITOR = 0x4D000004;
constexpr uint32_t MODE_KEYS_EDITOR = 0x4D000005;
constexpr uint32_t MODE_RESOURCE_EDITOR = 0x4D000007;

// Starts the engine: InitEngine with `path` (null for the default world),
// the world reset for running, the first view, the random generator seeded
// from the local time, pending input dropped, the Beholder mode entered.
// 1 when the engine runs (gEngineRunning set, gModeCode the Beholder), 0 when
// it did not start (gEngineStarted cleared, gMessageText says why).
int32_t StartEngine(const char* path);
// The steps of StartEngine after a successful InitEngine.
int32_t StartEngineRun();

// The random seed of a local time: ((((second << 8) + minute) << 15) +
// hour * 320 + day) << 3, wrapping at 32 bits.
uint32_t RandomSeedFromTime(int32_t second, int32_t minute, int32_t hour, int32_t day);

// One pass with the pointer position in view pixels. Does nothing unless the
// engine runs, the start-up is done and the shell is not busy; a nested call
// only stores the pointer position.
void ViewStep(int32_t x, int32_t y);
// Frames run by ViewStep since the engine started.
uint32_t ViewStepFrames();
