// Saves of the preferences chunk and the separately stored system resource
// file: the File commands the save-changes question runs for the modified
// bits 0x400 (preferences) and 0x20 (system resources).
#pragma once

#include <cstdint>

// Saves the preferences chunk (gConfigBlock) as a configuration file: over the
// home folder's preferences file without a question while gSavingInPlace is
// set, else to a file the user picks (".CFG" added to a name without a dot).
// The chunk's records are refreshed from the engine first. 0 and bit 0x400
// cleared, or -1 (cancelled or failed; the old file and the bit stay).
int32_t FileCmd_SaveConfig();

// Saves the system resource chunk as a resource file the user picks in the
// folder it came from (".RSC" added to a name without a dot). 0 and bit 0x20
// cleared, or -1.
int32_t FileCmd_SaveSystemResources();
