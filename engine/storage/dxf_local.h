// Shared by the drawing-exchange host's files: checks of the converter's
// records, the building state and the helpers the builders share.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/dxf_host.h"

// Offsets in gDxfSubdivision.
enum : int32_t {
    DXFSUB_FACET_LIMIT = 8,  // int32
    DXFSUB_LEVELS = 12,      // int32 x3
    DXFSUB_MERGE_LIMIT = 24, // int32
};
// Limits of the host's tables.
constexpr int32_t kDxfMaxBlocks = 4000;
constexpr int32_t kDxfMaxInserts = 4000;
constexpr int32_t kDxfMaxDepth = 32;     // nesting of inserts
constexpr int32_t kDxfMaxObjects = 32000; // object numbers are int16
constexpr int32_t kDxfMaxPoints = 65000; // point numbers + 8 fit in 16 bits

// Building state counts (shown by the progress dialogue).
extern int16_t gDxfNodeCount;
extern int32_t gDxfVertexCount;
extern int32_t gDxfEdgeCount;
extern int32_t gDxfFaceCount;

// The block record's index in gDxfBlocks, -1 when `block` is not the start of one.
int32_t DxfBlockIndex(const uint8_t* block);
// Byte offset of facet record i in gDxfFacets, -1 when the list is damaged.
int32_t DxfFacetOffset(int32_t i);
// An alert captioned within its text; the answer.
uint32_t ShowDxfAlert(const char* text, const char* caption, int32_t type, int32_t buttons);
// Empties the building lists of BuildDxfShapes (counts and lists).
void ResetDxfBuildState();
void ForgetDxfBuildLists();
// Frees the four output lists and sets them empty.
void FreeDxfOutputLists();
// Frees what building gave a block (its nodes, their facet lists, its pairs).
void FreeDxfBlockBuild(uint8_t* block);
// Appends bytes to an output list (C heap); false when out of memory.
bool AppendDxfBytes(uint8_t*& list, int32_t& length, const void* bytes, int32_t n);
// Puts shape -1 at the start of the shape lists when they are empty.
bool StartDxfShapeLists();
// The edge count of each facet of shape s of the output list, in its order;
// empty when the shape is not there or its sections are damaged.
std::vector<int32_t> DxfShapeFacetEdges(int32_t s);
// The colour byte of a facet colour, shaded by intensity with DXFBLOCKF_SHADE
// when the facet has more than two edges (a line or a point is not shaded).
uint8_t DxfColourByte(const uint8_t* block, int32_t colour, int32_t intensity, int32_t edges);
// The shape-copying and object services of the block expansion.
int32_t AddDxfShape(int32_t s, const char* name);
void MirrorDxfShape(int32_t s, int32_t sx, int32_t sy, int32_t sz);
uint8_t* AddDxfObject(const uint8_t* header, const uint8_t* first, const uint8_t* second, const uint8_t* colours,
                      const char* name);
uint8_t* BuildDxfObject(uint8_t* block, int32_t n, int32_t a, int32_t b);
