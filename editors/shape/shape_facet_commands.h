// The shape editor's facet commands: a facet through the selected points, the
// facet under the pointer deleted, and a rectangular mesh of points, edges
// and triangles. Each is one undo step; the point and edge limits and the
// edit buffer's size are checked before anything changes.
#pragma once

#include <cstdint>

#include "engine/core/message_numbers.h"

// Undo step codes of the facet commands.
enum : int32_t {
    SHAPESTEP_DELETE_FACET = 3,
    SHAPESTEP_CREATE_FACET = 4,
    SHAPESTEP_MESH = 13,
};
// How the next facet's colour follows from the last (option bits 0x000E0000).
enum : uint32_t {
    FACETCOLOUR_MODE_MASK = 0x000E0000,
    FACETCOLOUR_NEXT = 0,
    FACETCOLOUR_ALTERNATE = 0x20000,
    FACETCOLOUR_LIT = 0x40000,
};
// The mesh dialogue's block: seven int32.
enum : int32_t {
    MESH_X_SPACING = 0,
    MESH_Z_SPACING = 4,
    MESH_NX = 8,
    MESH_NZ = 12,
    MESH_START_X = 16,
    MESH_START_Y = 20,
    MESH_START_Z = 24,
    kMeshBlockSize = 28,
};

extern int16_t gShapeLastFacet;

// The colour after `colour` under the option bits of settings dword 14.
uint8_t NextFacetColour(uint8_t colour, uint32_t options);
// The lowest facet number from 1 that no facet has.
int32_t FreeFacetNumber();
// Builds the mesh the block describes (no dialogue): false with the status
// message when a limit or the buffer's room refuses it (nothing changed).
bool BuildFacetMesh(const uint8_t* block);

void CreateFacetFromSelection();  // 0x4D00900F
void DeleteFacetAtPointer();      // 0x4D00900E (repeats while the repeat key is held)
void CreateFacetMesh();           // 0x4D009044
