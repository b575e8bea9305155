// The facet-colour and facet-direction dialogues of the editors
// (RunFacetColourDialogue and RunFacetDirectionDialogue, declared in
// engine/world_editor_services.h): the user picks a colour and clicks facets
// in the 3D view to paint them (second pointer button) or to take their
// colour (main button), or clicks facets to turn them round. The codes their
// dialogs and the drained input events produce run through
// PaletteDialogueCommand (world_palette_dialogue.h); the painting is
// world_facet_colours.h.
#pragma once

#include <cstdint>

#include "editors/world/palette_dialogue_block.h"
#include "editors/world/world_facet_colours.h"
#include "editors/world/world_palette_dialogue.h"

// "Color Facets...": the facet-colour dialogue EDIT_C_FAC.
void WorldCmd_ColourFacets();
