// Exchange of shapes with other shape files and the pick lists of named
// shapes: read a SHAP chunk, merge chosen shapes into the world without
// duplicates, pack chosen shapes into a chunk of their own.
#pragma once

#include <cstdint>

#include "engine/shape/shape_index.h"

// 0 when the two shapes count as equal, 1 otherwise.
int32_t CompareShapes(const uint8_t* shape, const uint8_t* other);
// The named shapes (not "__EMPTY") run through the shape pick list; returns
// the list (chosen entries first; a null first name when nothing was chosen),
// null without memory. The caller frees it with FreeMemory.
uint8_t* BuildShapeList(const char* title, int32_t flags, int32_t preselected);
// Reads a SHAP chunk into gShapeLoadedBlock and returns the list of its named
// shapes (or the chosen ones when interactive); null on failure or cancel.
uint8_t* LoadShapeChunkFile(const char* path, int32_t interactive);
// Merges the listed shapes of gShapeLoadedBlock into the chunk and rewrites
// each entry's number; low 16 bits 0 on success, 0xFFFF on failure.
int32_t MergeLoadedShapes(uint8_t* list);
// A new SHAP chunk (engine block) with the listed shapes and their names, the
// entries renumbered -1, 0, 1, ...; null on failure.
uint8_t* BuildShapeBlockForExport(uint8_t* list, int32_t* outLength);
