// Pasting the objects of the clipboard pseudo-file "?CLIPBRD.VCA" into the
// world (a clip-art load, editors/world/world_clip_art.h), and the world
// editor's Import VRML command, which converts a file into the clipboard
// through the frame's VRML import and pastes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pastes the clipboard's clip art as a new subtree placed from the paste
// point (the view's centre x, its centre y plus a quarter of its height) and
// made current. 0, or -1 when the clipboard holds no objects, its chunks are
// damaged (an alert says so) or the world cannot take them; the world is
// then as it was.
int32_t PasteClipboardObjects();
// New top-level objects placed where a paste puts them (settled from the
// point under the view's centre), the first made current, the view redrawn.
void SettleAtThePastePoint(const std::vector<int16_t>& top);

// The frame's VRML import, installed by the program's shell: true when the
// file's objects were pasted into the world. Null: the command says that
// the import is not available.
extern bool (*gImportVrmlFileHook)(const std::string& path);

// Import VRML...: the file selector (".WRL", "Import VRML File"), then the
// frame's import of the chosen file; nothing when cancelled.
void WorldCmd_ImportVrml();
