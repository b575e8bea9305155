// The shape editor's status bar: its fields from the editor's menu area (the
// data block the engine hands the bar with MENU_S_STATUS, laid out in
// editors/shape/shape_editor.h) and, while the area's message bit is set,
// the editor's status message over them.
//
// Fields: the shape's name, "Points: n", "Facets: n"; with a point selected
// "Point: n", its kind ("Relative", "Geometric", "Dyn(c) Rel", "Dyn(c) Geom"
// with c its animation channel + 1), a geometric point's range "a - b, m/d"
// and its position "x, y, z"; "Cel: n"; "Step: n" (relative step) or, for a
// geometric point, "Step: 1/n".
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the shape bar's refresh (SetEditorStatusRefresh).
void InstallShapeStatusRefresh();
void RefreshShapeStatusBar(CEditorStatusBar& bar);
// The nine field texts of a menu area (empty for a field left blank).
std::vector<std::string> ShapeStatusTexts(const unsigned char* block);
