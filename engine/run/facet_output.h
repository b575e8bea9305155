// Facet output: turns the current object's shape facets (its points already
// in view space, engine_state.h's gTransformedPoints and gClipCodes) into
// primitives of its drawing-list-0 entry: facing, colour, lighting, texture
// records, clipping against the view pyramid with screen-corner insertion,
// projection, whole-view polygons and depth-sorted facet groups.
//
// Primitive records: {int16 facet number, byte attributes, byte colour,
// int16 n, n vertices of gDrawListPointSize bytes: int16 x, int16 y, byte 255,
// byte 0, int32 depth}. A texture record (attributes | 0x10) stands right
// before the polygon it textures.
#pragma once

#include <cstdint>

#include "engine/core/display_device.h"

// Facet attribute bits.
enum : uint8_t {
    FACET_GROUP_CONTINUES = 0x01,
    FACET_DOUBLE_SIDED = 0x02,
    FACET_SAME_PLANE = 0x04,
    FACET_KEEP_FILLING = 0x08,  // drawn even with colour 0; spans merge with the next facet
    FACET_NOT_DRAWN = 0x10,     // with n = 4: starts a depth-sorted group; on a record: texture
    FACET_INVERT_FACING = 0x20,
    FACET_TAKE_FACING = 0x40,
};
// Vertex count of a polygon that covers the whole view in one plain colour.
constexpr uint16_t kWholeViewPolygon = kPolyWholeView | 4;
constexpr int32_t kMaxSortedGroup = 2500;

// Per-point projection cache of the quick path: {int16 x, y}, x < 0 = not yet.
extern int16_t gProjectedCache[2 * 2048];
// Facing handed on to facets that take the previous facing.
extern int32_t gPreviousFacing;
// While a built-in marker shape is drawn: its colour section, which replaces
// every colour source of the object (null otherwise).
extern const uint8_t* gMarkerColourSection;

// Output all facets of the current object (facet section at its count word,
// edge records, the list-0 write pointer and the current entry).
void OutputFacetsQuick(const uint8_t* facets, const int16_t* edges, uint8_t** writePtr, uint8_t** entry,
                       int32_t pointCount);
void OutputFacetsClipped(const uint8_t* facets, const int16_t* edges, uint8_t** writePtr, uint8_t** entry);

// One facet; returns 1 when something was written.
int32_t EmitFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour);
int32_t ClipAndEmitFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour);
// Writes the clipped screen point, after the view corners passed since the
// last point (region -1 = inside); returns the next write position.
uint8_t* EmitClippedVertex(int16_t x, int16_t y, int32_t depth, uint8_t* record, uint8_t* polygon, int32_t region);
// Depth (view z) where the ray through view corner `corner` meets the
// current facet's plane; also its view-space point in out[3] when non-null.
int32_t CornerOnFacetPlane(int32_t corner, int16_t* out = nullptr);
// 0 when the view axis passes through the facet.
int32_t FacetSurroundsViewAxis(const uint8_t* facet, const int16_t* edges);

// Draws a texture record and the polygon that follows it on the current
// display through the span operation, one run of equal texels at a time
// (devices without their own list drawing); texel 0 is transparent. `record`
// is the texture record, `polygon` the polygon item behind it. Returns 1 when
// drawn: the replay then skips that polygon. A texture record must never
// reach the generic polygon drawing (its flag 0x10 reads as an ellipse).
int32_t DrawTexturedPolygon(const uint8_t* record, const uint8_t* polygon);
