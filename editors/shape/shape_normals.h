// Vertex normals of shapes: a display device that renders whole views reads
// them to shade facets smoothly (the normals sections, type 11). The shape
// editor computes them for the shape under edit or for every shape, removes
// them, and computes them again before a redraw when the shape under edit
// has normals whose check word shows that its points, edges or facets
// changed since.
//
// Two facets that share a vertex are smoothed together there when the dot
// product of their unit normals is greater than the smoothing cosine, a float
// of the world's environment record.
#pragma once

#include <cstdint>
#include <vector>

// "EDIT_S_NORM" answers besides OK and Cancel.
enum : uint32_t {
    NORMALS_DELETE = 0x54000001,
    NORMALS_ALL = 0x54000002,
    NORMALS_DELETE_ALL = 0x54000003,
};
// The vertex normal of a facet that has none (a mesh head, fewer than 3 vertices).
constexpr int16_t kNoNormalY = 32767;

// The smoothing cosine (0 when the world has no environment record).
float ShapeSmoothingCosine();

// The check word of a shape: the exclusive or of every 16-bit word of its
// edges section (when at least 2 bytes long), its facets section, and its
// points section when that holds a point.
uint16_t ShapeNormalsCheckWord(const uint8_t* shape, const uint8_t* end);

// The normals sections of a shape (one run of type-11 sections, empty when
// the shape has no edges or facets section or no vertex slot) for a box of
// `size`, smoothing by `cosine`.
std::vector<uint8_t> BuildShapeNormals(const uint8_t* shape, const uint8_t* end, const int32_t size[3], float cosine);

// Positions of all points of a shape's points section in one cell, x, y, z
// per point (the corners first), for a box of `size`.
void ShapePointPositions(const uint8_t* points, int32_t cell, const int32_t size[3], std::vector<float>* out);

// The unit normal of a facet of three or more vertices from its first three
// (null edges or a short facet give 0, 0, 0).
void FacetPlaneNormal(const uint8_t* facet, const uint8_t* edgesSection, const std::vector<float>& points, float out[3]);

// Computes and inserts the normals of the shape under edit (journalled; the
// box of the object under edit).
void ComputeEditedShapeNormals();
// Removes every normals section of the shape under edit (journalled).
void RemoveEditedShapeNormals();
// Before a redraw: normals that no longer fit the shape are computed anew
// (their records join the current undo step).
void RefreshStaleNormals();

// Removes every normals section of every shape of the chunk (no undo) and
// indexes the chunk again.
void RemoveNormalsFromChunk();
// Computes and inserts the normals of shape n of the chunk (its size
// section's box, or 10000 a side; no undo).
void ComputeChunkShapeNormals(int32_t n);
// "All" and "Delete All" lose the undo journal: asked first (message 2541,
// OK or Cancel). On OK the edit buffer is committed when modified, every
// normals section of the chunk goes, the buffer is loaded again and the
// journal emptied: 1. Cancel changes nothing: 0.
int32_t RemoveAllShapeNormals();

// 0x4D009075 "Normals...": OK computes the normals of the shape under edit,
// "&Delete" removes them (each one undo step); "&All" computes them anew for
// every shape of the chunk that has edges and facets, "&Delete All" removes
// them from every shape (both after RemoveAllShapeNormals).
void EditShapeNormals();
