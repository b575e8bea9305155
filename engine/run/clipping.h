// The renderer's clipping: the clip codes of view-space points, the clipping
// of an edge against the view pyramid with its projection onto the screen,
// and the back-face test of a facet. Sums that can pass 32 bits wrap in two's
// complement, as in fixed_math.h.
#pragma once

#include <cstdint>

// Clip code bits of a view-space point (x, y, z).
enum : uint8_t {
    CLIP_RIGHT = 0x01,   // z < x
    CLIP_LEFT = 0x02,    // z < -x
    CLIP_TOP = 0x04,     // z < y
    CLIP_BOTTOM = 0x08,  // z < -y
    CLIP_BEHIND = 0x10,  // z < 0
};

// Writes the clip code of each of `count` view-space points (16-byte records)
// into codes; returns (OR of all codes) * 256 + (AND of all codes), or 255 for
// a count of 0 or less.
int32_t ComputeClipCode(int32_t x, int32_t y, int32_t z);
int32_t ComputeClipCodes(const int16_t* points, uint8_t* codes, int32_t count);

// Screen position of the view-space point (x, y, zoomed depth zs) in the
// current view (gCurrentView), each coordinate held to int16; a point at or
// behind the eye (zs <= 0) lands on the view's centre.
void ProjectToScreen(int32_t x, int32_t y, int32_t zs, int16_t* sx, int16_t* sy);

// Clips the edge between transformed points a and b (gTransformedPoints, codes
// in gClipCodes) against the view pyramid and projects it with the current
// view (gCurrentView). Returns 1 with out = {xA, yA, xB, yB} on screen and the
// clipped view-space ends in gClipEndA / gClipEndB; returns 0 with out[0] = 0,
// out[1] = -1 when nothing of the edge is visible.
int32_t ClipEdgeToView(int32_t a, int32_t b, int16_t* out);
extern int16_t gClipEndA[3];
extern int16_t gClipEndB[3];

// Facet record {byte n, byte attributes, uint16 facet number, n uint16 edge
// references}; `edges` points at the first edge record {int16 point 1, int16
// point 2}. Returns -1 when the facet faces away from the eye, else 0.
int32_t IsFacetBackFacing(const uint8_t* facet, const int16_t* edges);
