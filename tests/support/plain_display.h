// The display with every colour drawn as its own palette index, so tests can
// compare pixels plainly.
#pragma once

#include <cstdint>

#include "engine/run/display.h"

// Sets the shading of all 256 colours to the colour itself and answers the
// screen's size.
inline void DrawColoursAsTheirIndex(int* width, int* height) {
    static uint8_t info[256 * 8];
    for (int c = 0; c < 256; ++c)
        for (int q = 0; q < 4; ++q) info[c * 8 + q] = uint8_t(c), info[c * 8 + 4 + q] = 0;
    T_PALETTERANGE plain{0, 256, info};
    CallDisplayOp(DISPOP_SHADING, &plain);
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    *width = s.width, *height = s.height;
}
