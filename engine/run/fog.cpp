/*
 * Turns a palette index and a depth into a fogged index: FoggedColour weights the RGB mix by
 * FogAmount, then NearestPaletteColour searches the palette linearly on each call.
 */
#include "engine/run/fog.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/bytes.h"
#include "engine/core/config.h"

namespace {
constexpr int32_t kPaletteEntries = 256;
constexpr int32_t kFarthestDifference = 0x7FFF;
}  // namespace

bool FogOn() { return gEnvironment && (LoadU32(gEnvironment, ENV_OPTIONS) & kEnvFogModeBits) != 0; }

int32_t FogAmount(int64_t depth) {
    if (!FogOn()) return 0;
    const int64_t start = LoadI32(gEnvironment, ENV_FOG_START), end = LoadI32(gEnvironment, ENV_FOG_END);
    if (depth <= start) return 0;
    // Testing the start first keeps nearer depths clear even when end <= start; this line then
    // rules out a zero divisor.
    if (end <= start || depth >= end) return kFogWhole;
    // With start 1000, end 3000 and depth 1500 this gives 500 * 256 / 2000 = 64.
    return int32_t((depth - start) * kFogWhole / (end - start));
}

uint8_t NearestPaletteColour(uint8_t r, uint8_t g, uint8_t b) {
    if (!gPaletteRgb) return 1;
    int32_t best = 1, bestSum = kFarthestDifference;
    for (int32_t i = 1; i < kPaletteEntries; ++i) {
        const uint8_t* p = gPaletteRgb + 3 * i;
        const int32_t sum = std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b);
        if (sum < bestSum) {
            bestSum = sum;
            best = i;
            if (sum == 0) break;
        }
    }
    return uint8_t(best);
}

uint8_t FoggedColour(uint8_t colour, int64_t depth) {
    if (colour == 0 || !gPaletteRgb) return colour;
    const int32_t f = FogAmount(depth);
    // A positive amount implies gEnvironment is set, so the fog colour below needs no null test.
    if (f <= 0) return colour;
    const uint8_t* c = gPaletteRgb + 3 * colour;
    const uint8_t* fog = gEnvironment + ENV_FOG_COLOUR;
    uint8_t mixed[3];
    for (int i = 0; i < 3; ++i) mixed[i] = uint8_t((c[i] * (kFogWhole - f) + fog[i] * f + 128) >> 8);
    return NearestPaletteColour(mixed[0], mixed[1], mixed[2]);
}
