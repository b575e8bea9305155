// The Warehouse the program ships, written into a folder by the content
// builder: Objects/<category>/*.VCA clip-art containers (a world of one
// object, its shapes and a packed thumbnail, member "NOTNAMED.THM"), with
// "vca.txt" descriptions; Textures/<category>/*.PCX pictures; and
// Sounds/<category>/*.WAV 8-bit mono sounds. The chunk routines must be
// ready (message table filled, host started).
#pragma once

#include <string>

// False with `error` set when a file cannot be written.
bool BuildWarehouse(const std::string& folder, std::string* error);
