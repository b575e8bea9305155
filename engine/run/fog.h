// Fog: a facet far from the eye takes on the world's fog colour. The
// environment record's option bits 0x30 switch it on (any nonzero mode);
// from the fog start distance to the fog end distance the facet's colour
// blends linearly into the fog colour, and beyond the end it is the fog
// colour. The blend is worked in RGB with the amount in 256ths,
//   f = clamp((d - start) x 256 / (end - start), 0, 256)
//   c' = (c x (256 - f) + fog x f + 128) >> 8 per component,
// and drawn as the nearest palette colour (the first of entries 1..255 with
// the least sum of component differences). An end at or before the start
// fogs everything from the start on. d is the facet's depth along the view
// axis: the mean of its vertices' view z, in world units.
#pragma once

#include <cstdint>

constexpr uint32_t kEnvFogModeBits = 0x30;
constexpr int32_t kFogWhole = 256;

// True when the world has an environment record with a fog mode.
bool FogOn();
// The fog amount at depth d, 0 (none) to 256 (only fog).
int32_t FogAmount(int64_t depth);
// The nearest palette entry (1..255) to the colour; 1 without a palette.
uint8_t NearestPaletteColour(uint8_t r, uint8_t g, uint8_t b);
// The colour drawn for palette colour c at depth d (c itself without fog or
// at amount 0; colour 0, the invisible one, stays 0).
uint8_t FoggedColour(uint8_t colour, int64_t depth);
