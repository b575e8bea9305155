// The facet-colour dialogue of the editors (RunFacetColourDialogue, declared
// in engine/world_editor_services.h): the user picks a colour and clicks
// facets in the 3D view to paint them (second pointer button) or to take
// their colour (main button). The codes its dialog and the drained input
// events produce run through PaletteDialogueCommand.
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

#include "editors/world/palette_dialogue_block.h"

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

// Runs one code of the environment dialogues; returns the code. A pending
// engine message is shown first (and the code then does nothing); the codes
// of the palette editor run through PaletteEditorCommand.
int32_t PaletteDialogueCommand(uint32_t code);
// Paints the facet under screen point (x, y) with `colour`; false when no
// facet was there or it could not be painted.
bool PaintFacetAt(int16_t x, int16_t y, uint8_t colour);
// The colour of the facet under (x, y) into *colour; false when none.
bool TakeFacetColourAt(int16_t x, int16_t y, uint8_t* colour);
// "Color Facets...": the facet-colour dialogue EDIT_C_FAC.
void WorldCmd_ColourFacets();
// Waits until the pointer buttons are up (input polled meanwhile), so that
// one press acts once.
void WaitForPointerRelease();
// Redraws the view of the editor in use; the shape editor installs its own
// redraw, told whether the shape under edit changed.
void RefreshEditorView();
extern void (*gShapeEditorRefresh)(bool shapeChanged);
