// The layout editor's view: the table of the elements on the screen (the
// shown windows, their icons and instruments), the drawing of the layout with
// a frame round every element, the status block of the engine menus, and
// the pointer: selecting, stepping through overlapping elements, moving and
// sizing an element by its handles.
//
// The table is rebuilt in full after every change of the configuration
// while the editor runs (layout_records.h), so no element keeps a pointer
// across a change; a rebuild loses the selection.
#pragma once

#include <cstdint>

#include "editors/layout/layout_mode_state.h"

// Rebuilds gLayoutElements from the chain of windows (icons of each shown
// set once, then the window, then its instruments, window by window).
void BuildLayoutElementList();
// The element (carrying x, y, width, height for instruments and the finished
// rectangle for windows and icons) in the first free entry: its number, or -1.
int32_t AddLayoutElement(const T_LAYOUTELEMENT& element);
// The layout on the screen, every element framed.
void DrawLayoutView();
void DrawLayoutElementFrame(const T_LAYOUTELEMENT& e);
// The texts the status block refers to (arena blocks): false without memory.
bool AllocateLayoutStatusTexts();
void FreeLayoutStatusTexts();
// Fills the status block from the first selected element.
void ShowLayoutElementStatus();
// The cell size of text instruments showing `variable` (its style's font).
void InstrumentCellSize(int32_t variable, int16_t* width, int16_t* height);

// The commands.
void LayoutCmd_SelectAtPointer();
void LayoutCmd_ClearSelection();
void LayoutCmd_SelectByName();
// Moves or sizes entry `entry` with the pointer while the main button is
// held (flags 0: by the handle under the pointer) and stores the result.
void DragLayoutElement(int32_t entry, uint8_t flags);

// ---- the arithmetic of a drag ------------------------------------------------------------------------
// One rectangle {left, top, right, bottom} (inclusive).
struct T_LAYOUTRECT {
    int32_t left, top, right, bottom;
    bool operator==(const T_LAYOUTRECT&) const = default;
};
// The handle flags of handle 1..9 (0: none).
uint8_t LayoutHandleFlags(int32_t handle);
// One step of a drag: `r` with the pointer at (px, py), `dx`, `dy` the
// pointer's movement since the last step (for a move), with the element's
// steps and offset, on a screen of w x h pixels.
T_LAYOUTRECT LayoutDragStep(T_LAYOUTRECT r, uint8_t flags, int32_t px, int32_t py, int32_t dx, int32_t dy,
                            int32_t stepX, int32_t stepY, int32_t offset, int32_t w, int32_t h);
// Stores a dragged rectangle into element `entry` and its record.
void StoreLayoutElementRect(int32_t entry, T_LAYOUTRECT r);
