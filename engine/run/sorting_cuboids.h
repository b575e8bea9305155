// Placing drawing-list entries into the drawing tree by their sorting boxes
// (the SORTING_CUBOID attribute, or the object's position and size).
#pragma once

#include <cstdint>

// Moves the drawing-list-0 entries of `list` (followed through their next
// pointers until an entry whose object word is 0) into the tree that hangs
// from `tree`'s first-child field, each under the entries whose boxes contain
// or overlap its box (SORTING_CUBOID or position and size).
void SortBySortingCuboids(uint8_t* tree, uint8_t* list);
