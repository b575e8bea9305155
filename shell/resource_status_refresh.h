// The resource editor's status bar: its fields from the editor's status
// block (the data block the engine hands the bar with MENU_E_STATUS, laid out
// in editors/resource/resource_view.h).
//
// Fields: "Dialog n", the dialogue's name, "Width n", "Height n"; the pointer
// or rectangle "X n", "Y n" (flag bit 1) and "W n", "H n" (flag bit 2),
// measured from the dialogue's top-left corner; with a control selected
// "Control n", its type's name and its stored slots "X n", "Y n", "W n",
// "H n". Without a current dialogue (or without a resource block) the bar
// says "No Dialogs" and every field is empty.
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the resource bar's refresh (SetEditorStatusRefresh).
void InstallResourceStatusRefresh();
void RefreshResourceStatusBar(CEditorStatusBar& bar);
// The fourteen field texts of a status block (empty for a field left blank)
// and, in *message, the text over them (empty for none).
std::vector<std::string> ResourceStatusTexts(const unsigned char* block, std::string* message);
