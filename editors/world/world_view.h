// The world editor's view: the redraw after every visible change, and the
// display filters that show only some objects, put back in force on entry
// and lifted around saves and mode changes.
#pragma once

#include <cstdint>

// Renders the world through the editor's camera (gCurrentView) and presents
// it; with bit 0 of gRedrawThroughMenus it ends with a poll of the open menus
// instead, with gRedrawNoPresent it leaves presenting to its caller.
void RedrawWorldView();
// The snap step of the grid in force: 0 while Grid Snap is off.
extern int32_t gGridSnapStep;
// The display filter in force: 0 none, 1 the selected subtree, 2 the
// overlapping objects.
extern uint8_t gDisplayFilterMode;
// Puts a filter list's layers in force again / gives its objects their own
// layers back; neither frees the list.
void ApplyDisplayFilter();
void LiftDisplayFilter();
