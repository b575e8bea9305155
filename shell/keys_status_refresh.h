// The keyboard editor's status bar: the page being edited, the key under the
// pointer and what that key does plain, with Shift and with Ctrl, from the
// editor's status record (editors/keyboard/keyboard_mode_state.h) and its
// working table.
//
// Fields: the page's title; "Key: " with the key's label and scan code;
// "Key: ", "Shift: " and "Ctrl: " with the names of its bindings (empty for
// a state it leaves unbound). With the pointer over no key the last four
// are empty.
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the keyboard bar's refresh (SetEditorStatusRefresh).
void InstallKeysStatusRefresh();
// The five field texts of a status record (empty for a field left blank).
std::vector<std::string> KeysStatusTexts(const unsigned char* record);
