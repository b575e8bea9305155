// Turning facets round, for the facet-direction dialogue of the editors
// (RunFacetDirectionDialogue, engine/world_editor_services.h, whose loop is
// world_colour_dialogues.cpp): while its "Flip Facets" window is open, a pointer button pressed on a facet in the 3D view turns
// the facet round, and the window's Undo takes the last turn back.
//
// A facet record of the shape's facets section (type 2) is
// {byte n, byte attributes, u16 number, n x u16 edge references}; an edge
// reference holds the edge index in bits 0-14 and, in bit 15, that the
// edge is walked from its second point to its first. Turning a facet round
// reverses the order of its references and toggles bit 15 of each, so the
// same outline is walked the other way and the facet faces the other side:
//   [e1, e2 | 0x8000, e3]  becomes  [e3 | 0x8000, e2, e1 | 0x8000].
// A mesh head (attribute 0x10) holds counts, not edges, and is never turned.
//
// In the world editor and the Beholder the facet is turned in the object's
// shape in the shape chunk (undo against the shape chunk, gDirtyFlags
// shapes bit), and every object of that shape shows it. In the shape editor
// only the object under edit is turned, in the edit buffer (undo against
// the edit buffer); the shape chunk changes when the editor commits.
#pragma once

#include <cstdint>

#include "editors/world/world_facet_colours.h"

// The undo step code of a facet turn.
constexpr int32_t kUndoStepFacetFlip = 41;

// Turns facet `facet` (numbered from 1) of the object's shape round as one
// undo step, marks the shape's users for a rebuild and redraws the editor's
// view. False, with nothing changed, for object 0 or facet 0, an object or
// shape that is not there, a facet number the shape does not have, in the
// shape editor an object other than the one under edit, or when the user
// abandons a change the undo journal cannot hold.
bool FlipFacet(int16_t object, int32_t facet);
// Turns the facet under screen point (x, y) of this frame's view round
// (FlipFacet of the picked object and facet); false when nothing was turned.
bool FlipFacetAt(int16_t x, int16_t y);
// "Flip Facets...": the facet-direction dialogue EDIT_FACDIR, then the
// world view is drawn again.
void WorldCmd_FlipFacets();
