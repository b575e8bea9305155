// The drawing-exchange host's output lists (engine/storage/dxf_host.h) packed
// as the chunks a clip-art holds, so that a converter can hand its result
// over through the clipboard pseudo-file.
//
//   "WRLD"  256-byte header whose record table offset (CHUNK_TABLE_OFFSET)
//           points at the name records; the output objects after the root,
//           as built (links relative to each object), the word -1 ending the
//           tree; then the name records: the word -1 (no leading records),
//           one group {0, 38, number, char[32], -1} per named object, -1.
//   "SHAP"  256-byte header, table offset to the name table; shape -1 (a size
//           section only), the output shapes 0, 1, ... as built, the word -1
//           ending the shapes; then the name table: -1, one group
//           {1, 38, number, char[32], -1} per shape, -1.
#pragma once

#include <cstdint>

constexpr const char* kWorldChunkId = "WRLD";
constexpr const char* kShapeChunkId = "SHAP";
// The size section's value of the empty shape -1.
constexpr int32_t kEmptyShapeSize = 10000;

// The chunk of `id` as above in a new engine block (FreeMemory), its length
// in *length; null for another id, output lists that are empty or not
// consistent (no objects, an object run that leaves the list), or no memory.
uint8_t* DxfOutputChunk(const char* id, int32_t* length);
