// Engine start-up, the top of the engine: InitEngine brings the engine from a
// zeroed state to a first presented frame, calling the start routine of every
// subsystem in its order (the one place where the engine's base calls the
// subsystems above it to start); the exit routines it registers close the
// devices and free the buffers in the reverse order.
#pragma once

#include <cstdint>
#include <string>

// 0 when the engine is up; -1 when the named world was a compressed world that
// failed to expand. Every other failure ends the process through FatalError.
int16_t InitEngine(const char* path);

// The program's home folder: the folder the setting "Path" (section
// "Preferences") names when it holds DEFAULT.KMX. A setting whose folder
// holds none gives way to the host's default home folder, when that holds
// it, and `refused` (when given) gets the setting; else the setting stays
// and `refused` is cleared.
std::string HomeFolderSetting(std::string* refused = nullptr);

// Frees every buffer start-up allocated (the first exit routine InitEngine
// registers, so the last to run).
void FreeEngineBuffers();
