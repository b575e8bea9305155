// A sound attached to the object under a point of the world view: a sound
// file dropped on the view, or a sound dragged from the Warehouse.
#pragma once

#include <cstdint>
#include <string>

// The file's name with the case the file system keeps (the folder searched
// for a name that differs only in case), joined to the folder of `path`.
std::string NameAsStored(const std::string& path);
// Imports the file's first sound into the world's sounds: its slot + 1, or
// 0 when it could not be imported.
int32_t ImportSoundFile(const char* path);
// Adds or replaces an autosound of the object under (x, y) of the world
// view, as the Apply Autosound choices say (asked first): 1 when an object
// was found (also when the user cancelled), 0 for none, the root or a
// world that may not be changed.
int32_t AttachAutosoundAtPoint(int32_t soundPlusOne, int32_t x, int32_t y);
// ImportSoundFile, then AttachAutosoundAtPoint when it gave a sound.
void DropSoundFileOnObject(const char* path, int32_t x, int32_t y);
