// The world editor's status bar: its fields from the editor's menu area (the
// data block the engine hands the bar with MENU_W_STATUS) and, while the
// prompt's visible bit is set, the prompt text over them.
//
// Fields: the object's name, its shape's name, its attribute letters, its
// number, its position and its box size (each "x, y, z"; empty for the root,
// which spans the whole world and has no size to show); no object current
// (the area's no-object bit) leaves them empty, and so does a prompt, which
// shows in their place.
#pragma once

#include <string>

class CEditorStatusBar;

// Installs the world bar's refresh (SetEditorStatusRefresh).
void InstallWorldStatusRefresh();
// The bar's refresh.
void RefreshWorldStatusBar(CEditorStatusBar& bar);
// The prompt the area shows, empty while its visible bit is clear.
std::string WorldStatusPrompt(const unsigned char* block);
