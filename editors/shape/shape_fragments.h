// Facet fragments: the selected facets of the shape under edit copied into a
// self-contained block in shape form (facets, textures, texture list when a
// texture was copied, colours, edges, points, the end mark), renumbered from
// the start; and such a block pasted into the shape under edit, renumbered
// into its numbering.
#pragma once

#include <cstdint>

#include "engine/core/message_numbers.h"

constexpr const char* kFragmentCellsDiffer = "Shapes do not have the same number of animation cells!";

// The fragment of the selected facets (gFacetSelection): a block of
// AllocMemory the caller frees with FreeMemory, or null when no facet is
// selected or memory runs out.
uint8_t* CopySelectedFacets();
// Appends the fragment to the shape under edit inside the caller's undo step
// (the whole buffer journalled before and after). Refused with an alert and
// nothing changed: more than 2040 points or 2048 edges together (message
// 2582), a shape longer than the edit buffer holds (2581), a fragment of
// another number of animation cells, or a damaged fragment. True when pasted.
bool PasteShapeFragment(const uint8_t* fragment);
