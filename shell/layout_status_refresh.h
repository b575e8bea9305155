// The layout editor's status bar: its fields from the editor's status block
// (the data block the engine hands the bar with MENU_L_STATUS, laid out in
// editors/layout/layout_mode_state.h).
//
// Fields: what is selected ("Window n", "Icon", "Instrument n"), the name of
// the instrument's kind or of the icon's command, "Var n" and the value of an
// instrument's variable, then "X: n", "Y: n", "W: n", "H: n" (text
// instruments in character cells). Nothing selected: "No Item Selected"
// and the other fields empty.
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the layout bar's refresh (SetEditorStatusRefresh).
void InstallLayoutStatusRefresh();
void RefreshLayoutStatusBar(CEditorStatusBar& bar);
// The eight field texts of a status block (empty for a field left blank).
std::vector<std::string> LayoutStatusTexts(const unsigned char* block);
