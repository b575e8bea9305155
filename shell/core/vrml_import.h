#pragma once

#include <string>

// Imports a VRML 2.0 file into the current world: the file's shapes and
// objects go through the clipboard and are pasted at the view centre.
// Returns false, with the world and the clipboard as they were, when the
// file cannot be read or converted.
bool ImportVrmlFile(const std::string& path);
