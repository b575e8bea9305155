/*
 * Queues a frame's four edges and nine handles as filled rectangles on the 2D layer, taking
 * corners and handle bands from the helpers the hit test also uses.
 */
#include "editors/common/frame_draw.h"

#include <algorithm>

#include "engine/run/layer2d.h"

namespace {
constexpr uint8_t kFilledRect = 6;  // the 2D layer's filled rectangle
}

void DrawFrameLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    // Sorted, so the end points may come in either order.
    QueueRect2D(int16_t(std::min(x0, x1)), int16_t(std::min(y0, y1)), int16_t(std::max(x0, x1)),
                int16_t(std::max(y0, y1)), colour, kFilledRect);
}

void DrawHandleFrame(const T_SCREENRECT& r, int32_t s, uint8_t colour, int32_t screenW, int32_t screenH) {
    int32_t x1, y1, x2, y2;
    FrameCorners(r, &x1, &y1, &x2, &y2);
    DrawFrameLine(x1, y1, x2, y1, colour);
    DrawFrameLine(x1, y2, x2, y2, colour);
    DrawFrameLine(x1, y1, x1, y2, colour);
    DrawFrameLine(x2, y1, x2, y2, colour);
    if (s < 1) return;
    // With x1 10, x2 30 and s 3 the columns are 7-13, 17-23 and 27-33, given a wide enough screen.
    const T_HANDLEBANDS bx = FrameBands(x1, x2, s, screenW), by = FrameBands(y1, y2, s, screenH);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            QueueRect2D(int16_t(bx.lo[c]), int16_t(by.lo[row]), int16_t(bx.hi[c]), int16_t(by.hi[row]), colour,
                        kFilledRect);
}
