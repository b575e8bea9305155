// The facet colours both editors paint: the facet-colour block, painting a
// clicked facet and taking its colour, the animation cells the facet-colour
// dialogue steps through, the redraw of the editor in use, and the shapes'
// users marked changed. The dialogues that run these are
// world_colour_dialogues.h.
//
// Facet-colour block gFacetColourBlock (the dialogue's data block):
//   +0 byte the colour to paint
//   +1 byte 1 while colour-0 facets are shown (gWorldConfigFlags 0x40000)
//   +2 byte the shade-range mode
//
// Painting a facet of an object in the world editor writes the colour into
// the object's CURRENT_COLOURS (first made from the shape's colour section,
// or grown to its length) and INITIAL_COLOURS records, and into the current
// cell of its ANIMATED_COLOURS record when that covers the facet. In the
// shape editor (EDIT_C_FACSHP) only the object being edited is painted, and
// the colour goes into the colour section of the shape under edit, which
// every object of that shape shows. Each paint is one undo step. A facet
// number beyond the shape's colour section is not painted.
#pragma once

#include <cstdint>

#include "editors/common/editor_frame.h"

enum : int32_t {
    FACETCOL_COLOUR = 0,
    FACETCOL_INVISIBLE = 1,
    FACETCOL_SHADE_MODE = 2,
    kFacetColourBlockSize = 4,
};
extern uint8_t gFacetColourBlock[kFacetColourBlockSize];
extern uint8_t gShadeRangeMode;

// The undo step code of a facet paint (an attribute edit).
constexpr int32_t kUndoStepFacetPaint = 29;

// Paints the facet under screen point (x, y) with `colour`; false when no
// facet was there or it could not be painted.
bool PaintFacetAt(int16_t x, int16_t y, uint8_t colour);
// The colour of the facet under (x, y) into *colour; false when none.
bool TakeFacetColourAt(int16_t x, int16_t y, uint8_t* colour);
// Whether the object shows more than one animation cell.
bool ObjectHasCells(int16_t object);
// Moves every animation of the dialogue's object (gColourDialogueObject) by
// `by` cells, wrapping, and redraws.
void StepColourCells(int32_t by);
// Marks every object that shares the object's shape for a rebuild.
void MarkShapeUsersDirty(int16_t object);
// Redraws the view of the editor in use: the shape editor's own redraw
// (gShapeEditorRefresh, editors/common/editor_frame.h) while it runs.
void RefreshEditorView();
