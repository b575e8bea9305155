/*
 * Works out where a frame's handles lie, which one the pointer is on and what rectangle a drag
 * yields. Hit test and drawing share the corner and band helpers, so the squares drawn are the
 * ones that can be grabbed. A hit of 1 to 9 indexes the edge table, whose bits tell the drag step
 * which edges to move. Nothing here keeps state between calls.
 */
#include "editors/common/frame_handles.h"

#include <algorithm>
#include <cassert>

const uint8_t kFrameHandleEdges[kFrameHandles + 1] = {
    0,
    FRAMEEDGE_LEFT | FRAMEEDGE_TOP,
    FRAMEEDGE_TOP,
    FRAMEEDGE_RIGHT | FRAMEEDGE_TOP,
    FRAMEEDGE_LEFT,
    FRAMEEDGE_WHOLE,
    FRAMEEDGE_RIGHT,
    FRAMEEDGE_LEFT | FRAMEEDGE_BOTTOM,
    FRAMEEDGE_BOTTOM,
    FRAMEEDGE_RIGHT | FRAMEEDGE_BOTTOM,
};

namespace {

// The max keeps the upper bound at 0 or more, since std::clamp is undefined when its bounds are
// reversed.
int32_t ClampTo(int32_t v, int32_t limit) { return std::clamp(v, 0, std::max(limit - 1, 0)); }

// The band index 0, 1, 2 (near, middle, far) that holds v, the middle one
// checked last so that it wins; -1 for none.
int32_t BandOf(const T_HANDLEBANDS& b, int32_t v) {
    int32_t r = -1;
    if (v >= b.lo[0] && v <= b.hi[0]) r = 0;
    if (v >= b.lo[2] && v <= b.hi[2]) r = 2;
    if (v >= b.lo[1] && v <= b.hi[1]) r = 1;
    return r;
}

// The division truncates toward zero and the origin is added afterwards: 13 with step 8 and origin
// 2 gives 10.
int32_t Snap(int32_t v, int32_t step, int32_t origin) { return step > 1 ? (v / step) * step + origin : v; }

}  // namespace

void FrameCorners(const T_SCREENRECT& r, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    int32_t a = r.x, b = r.x + r.w - 1;
    if (r.w < 0) std::swap(a, b);
    int32_t c = r.y, d = r.y + r.h - 1;
    if (r.h < 0) std::swap(c, d);
    *x1 = a, *x2 = b, *y1 = c, *y2 = d;
}

T_HANDLEBANDS FrameBands(int32_t a1, int32_t a2, int32_t s, int32_t limit) {
    const int32_t mid = (a1 + a2) / 2;
    T_HANDLEBANDS b{};
    const int32_t at[3] = {a1, mid, a2};
    for (int i = 0; i < 3; ++i) {
        b.lo[i] = ClampTo(at[i] - s, limit);
        b.hi[i] = ClampTo(at[i] + s, limit);
    }
    return b;
}

int32_t HitTestFrameHandles(const T_SCREENRECT& r, int32_t s, int32_t x, int32_t y, int32_t screenW,
                            int32_t screenH) {
    int32_t x1, y1, x2, y2;
    FrameCorners(r, &x1, &y1, &x2, &y2);
    int32_t result = -1;
    if (x >= x1 && x <= x2 && y >= y1 && y <= y2) result = 0;
    if (s == 0) return result;
    // Handles reach s pixels beyond the frame, so a hit here overrides -1 as well as 0. For
    // corners 10 to 30 on both axes and s 3, the point (8, 20) is outside, yet column 0 and row 1
    // give handle 1 + 3 = 4.
    const int32_t col = BandOf(FrameBands(x1, x2, s, screenW), x);
    const int32_t row = BandOf(FrameBands(y1, y2, s, screenH), y);
    if (col >= 0 && row >= 0) {
        static constexpr int32_t kColumn[3] = {1, 2, 3}, kRow[3] = {0, 3, 6};
        return kColumn[col] + kRow[row];
    }
    return result;
}

T_DRAGBOUND ScreenDragBound(int32_t screenW, int32_t screenH) {
    return {T_DRAGBOUND::CORNERS, 0, 0, screenW - 1, screenH - 1};
}

T_DRAGBOUND CrosswiseBound(const T_DRAGBOUND& outer) {
    assert(outer.kind == T_DRAGBOUND::CORNERS);
    // On a 640 by 480 screen this gives (639, 479, 0, 0): the left edge may go no further right
    // than 639 and the right edge no further left than 0, so one column stays on screen.
    return {T_DRAGBOUND::CROSSWISE, outer.x2, outer.y2, outer.x1, outer.y1};
}

T_SCREENRECT DragFrameStep(const T_SCREENRECT& start, uint8_t edges, int32_t dx, int32_t dy,
                           const T_DRAGBOUND& inner, const T_DRAGBOUND& outer, const T_DRAGGRID& g) {
    int32_t x1 = start.x, y1 = start.y, x2 = start.x + start.w - 1, y2 = start.y + start.h - 1;
    const bool innerCorners = inner.kind == T_DRAGBOUND::CORNERS || inner.kind == T_DRAGBOUND::CROSSWISE;
    if (edges & FRAMEEDGE_WHOLE) {
        const int32_t w = x2 - x1, h = y2 - y1;
        x1 += dx, y1 += dy;
        if (g.gx > 1) x1 = Snap(x1, g.gx, g.ox);
        if (g.gy > 1) y1 = Snap(y1, g.gy, g.oy);
        // Only the top left corner is snapped; the far one follows, so a move keeps the size.
        x2 = x1 + w, y2 = y1 + h;
        auto shift = [&](int32_t ddx, int32_t ddy) { x1 += ddx, x2 += ddx, y1 += ddy, y2 += ddy; };
        if (outer.kind == T_DRAGBOUND::CORNERS) {
            if (x1 < outer.x1) shift(outer.x1 - x1, 0);
            if (y1 < outer.y1) shift(0, outer.y1 - y1);
            // Later shifts win: a rectangle too wide for the outer bound ends aligned to its right
            // edge, and the inner bound below has the last word.
            if (x2 > outer.x2) shift(outer.x2 - x2, 0);
            if (y2 > outer.y2) shift(0, outer.y2 - y2);
        }
        if (innerCorners) {
            if (x1 > inner.x1) shift(inner.x1 - x1, 0);
            if (y1 > inner.y1) shift(0, inner.y1 - y1);
            if (x2 < inner.x2) shift(inner.x2 - x2, 0);
            if (y2 < inner.y2) shift(0, inner.y2 - y2);
        }
    } else if (edges != 0) {
        if (edges & FRAMEEDGE_LEFT) x1 += dx;
        if (edges & FRAMEEDGE_RIGHT) x2 += dx;
        if (edges & FRAMEEDGE_TOP) y1 += dy;
        if (edges & FRAMEEDGE_BOTTOM) y2 += dy;
        if (g.gx > 1) x1 = Snap(x1, g.gx, g.ox);
        if (g.gy > 1) y1 = Snap(y1, g.gy, g.oy);
        // The size step is measured from the snapped x1, so x2 may move even when the left edge is
        // dragged. With gw 8 and ow 7, a difference of 21 becomes 16 + 7 = 23, a width of 24.
        if (g.gw > 1) x2 = x1 + ((x2 - x1) / g.gw) * g.gw + g.ow;
        if (g.gh > 1) y2 = y1 + ((y2 - y1) / g.gh) * g.gh + g.oh;
        if (outer.kind == T_DRAGBOUND::SIZE) {
            // The dragged edge gives way and the opposite one stays: dragging left with edges 0
            // and 100 and a limit of 60 puts x1 at 40.
            if (x2 - x1 > outer.x2) (edges & FRAMEEDGE_LEFT) ? x1 = x2 - outer.x2 : x2 = x1 + outer.x2;
            if (y2 - y1 > outer.y2) (edges & FRAMEEDGE_TOP) ? y1 = y2 - outer.y2 : y2 = y1 + outer.y2;
        } else if (outer.kind == T_DRAGBOUND::CORNERS) {
            // Each edge is clipped by itself, so unlike in a move the size changes.
            x1 = std::max(x1, outer.x1), y1 = std::max(y1, outer.y1);
            x2 = std::min(x2, outer.x2), y2 = std::min(y2, outer.y2);
        }
        if (inner.kind == T_DRAGBOUND::SIZE) {
            if (x2 - x1 < inner.x2) (edges & FRAMEEDGE_LEFT) ? x1 = x2 - inner.x2 : x2 = x1 + inner.x2;
            if (y2 - y1 < inner.y2) (edges & FRAMEEDGE_TOP) ? y1 = y2 - inner.y2 : y2 = y1 + inner.y2;
        } else if (innerCorners) {
            x1 = std::min(x1, inner.x1), y1 = std::min(y1, inner.y1);
            x2 = std::max(x2, inner.x2), y2 = std::max(y2, inner.y2);
        }
    }
    return {int16_t(x1), int16_t(y1), int16_t(x2 - x1 + 1), int16_t(y2 - y1 + 1)};
}

T_SCREENRECT NormaliseFrame(const T_SCREENRECT& r) {
    T_SCREENRECT n = r;
    const int32_t x2 = r.x + r.w - 1, y2 = r.y + r.h - 1;
    // Edges are compared rather than the sign of the size, because a drag that crosses by one
    // pixel yields width 0: x 10 then has x2 9 and becomes x 9, width 2.
    if (x2 < r.x) n.x = int16_t(x2), n.w = int16_t(r.x - x2 + 1);
    if (y2 < r.y) n.y = int16_t(y2), n.h = int16_t(r.y - y2 + 1);
    return n;
}
