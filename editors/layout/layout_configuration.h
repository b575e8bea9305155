// The layout editor's commands on whole configuration files: Open
// Configuration takes over a configuration file's screen layout (its windows,
// icon sets, instrument defaults and the data-slot files it names) while the
// rest of the current configuration stays; New Configuration resets the
// layout to the default one.
#pragma once

#include <cstdint>

// Asks for a configuration file and imports its screen layout.
void ImportLayoutFile();
// Imports the screen layout of the configuration file at `path` (no
// questions): 0, or -1 with the configuration untouched (no configuration
// chunk, a damaged one, or no memory).
int32_t ImportLayoutFromPath(const char* path);
void NewLayoutConfiguration();

// The file selector's file kinds: configurations, containers, compressed
// worlds and clip art, and all files.
constexpr uint32_t kLayoutImportFileTypes = 0x70001400;
