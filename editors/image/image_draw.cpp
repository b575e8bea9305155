/*
 * Draws into the current image and onto the canvas. Pen lines and ellipses are broken into
 * rectangles, and FillImageRect clips each to the visible part, records every image row before
 * overwriting it, and repeats the fill on the screen and magnifier. A brush stamp writes its
 * pixels itself and uses FillImageRect only to show them. Its undo step stays open across calls
 * until CloseStampStep ends it.
 */
#include "editors/image/image_draw.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "editors/image/image_canvas.h"
#include "editors/image/image_mode_state.h"
#include "engine/core/config.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

// Each entry holds the width, the number of rectangles in use, then the rectangles with inclusive
// corners. Pen {4, 3} is row 0 from x 1 to 2, rows 1-2 from 0 to 3 and row 3 from 1 to 2: a 4 x 4
// square without its corners.
const T_PEN kPens[kPenCount] = {
    {1, 1, {{0, 0, 0, 0}}},
    {2, 1, {{0, 0, 1, 1}}},
    {3, 1, {{0, 0, 2, 2}}},
    {4, 3, {{1, 0, 2, 0}, {0, 1, 3, 2}, {1, 3, 2, 3}}},
    {5, 3, {{1, 0, 3, 0}, {0, 1, 4, 3}, {1, 4, 3, 4}}},
    {6, 5, {{2, 0, 3, 0}, {1, 1, 4, 1}, {0, 2, 5, 3}, {1, 4, 4, 4}, {2, 5, 3, 5}}},
    {7, 5, {{2, 0, 4, 0}, {1, 1, 5, 1}, {0, 2, 6, 4}, {1, 5, 5, 5}, {2, 6, 4, 6}}},
    {8, 5, {{2, 0, 5, 0}, {1, 1, 6, 1}, {0, 2, 7, 5}, {1, 6, 6, 6}, {2, 7, 5, 7}}},
    {9, 5, {{3, 0, 5, 0}, {1, 1, 7, 2}, {0, 3, 8, 5}, {1, 6, 7, 7}, {3, 8, 5, 8}}},
    {10, 7, {{3, 0, 6, 0}, {2, 1, 7, 1}, {1, 2, 8, 2}, {0, 3, 9, 6}, {1, 7, 8, 7}, {2, 8, 7, 8}, {3, 9, 6, 9}}},
};
int16_t gPenIndex;
T_BRUSH gBrush;

namespace {

// The brush's stamping step: the image pixel whose rows were recorded last.
const uint8_t* gLastRecordedStamp;

void ScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t colour) {
    if (right < left || bottom < top) return;
    FillScreenRect(int16_t(left), int16_t(top), int16_t(right), int16_t(bottom), colour);
}

// Two diagonals across a magnified block of a transparent pixel.
void Cross(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The longer side sets the number of steps, so neither diagonal has gaps. With sides 7 and 3,
    // step 4 gives dx 4 and dy 12 / 7 = 1. A block of one pixel has n 0, which must not be divided
    // by.
    const int32_t n = std::max(x1 - x0, y1 - y0);
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t dx = n ? (x1 - x0) * i / n : 0, dy = n ? (y1 - y0) * i / n : 0;
        ScreenRect(x0 + dx, y0 + dy, x0 + dx, y0 + dy, kCrossColour);
        ScreenRect(x1 - dx, y0 + dy, x1 - dx, y0 + dy, kCrossColour);
    }
}

// The rectangle's part inside the magnified region, enlarged into the pane.
void MagnifiedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    const T_MAGNIFIER& m = gMagnifier;
    const T_IMAGEPANES& p = gImagePanes;
    const int32_t c0 = std::max(x0, m.firstColumn), c1 = std::min(x1, m.lastColumn);
    const int32_t r0 = std::max(y0, m.firstRow), r1 = std::min(y1, m.lastRow);
    if (c1 < c0 || r1 < r0) return;
    // At zoom 8 with first column 10, column 12 covers pane offsets 16 to 23. The last column or
    // row may be only partly visible, so its far edge is cut at the pane's.
    const int32_t z = m.zoom, right = p.mx + p.mw - 1, bottom = p.my + p.mh - 1;
    const uint8_t shown = colour ? colour : ImageDisplayColour();
    ScreenRect(p.mx + (c0 - m.firstColumn) * z, p.my + (r0 - m.firstRow) * z,
               std::min(p.mx + (c1 - m.firstColumn + 1) * z - 1, right),
               std::min(p.my + (r1 - m.firstRow + 1) * z - 1, bottom), shown);
    // Crosses set transparent pixels apart from pixels really painted in the display colour.
    if (colour != 0) return;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const int32_t bx = p.mx + (c - m.firstColumn) * z, by = p.my + (r - m.firstRow) * z;
            Cross(bx, by, std::min(bx + z - 1, right), std::min(by + z - 1, bottom));
        }
}

// Rows are gImageWorkWidth bytes apart, whatever part is visible. Nothing is range-checked here,
// so callers clip y and their x offsets first.
uint8_t* VisibleRow(int32_t y) {
    uint8_t* pixels = CurrentImagePixels();
    return pixels ? pixels + (gImagePlace.originY + y) * gImageWorkWidth + gImagePlace.originX : nullptr;
}

}  // namespace

uint8_t ImageDisplayColour() {
    const uint8_t c = gCnfgSettings ? gCnfgSettings[SETTINGS_IMAGE_EDITOR_COLOUR] : 0;
    return c ? c : uint8_t(kDefaultDisplayColour);
}

void FillImageRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, int32_t mode) {
    const T_IMAGEPLACE& p = gImagePlace;
    const int32_t w = p.visibleWidth, h = p.visibleHeight;
    if (x1 < 0 || x0 >= w || y1 < 0 || y0 >= h) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    // Corners in reverse order draw nothing; they are not swapped. A span of -3 to 5 in a visible
    // width of 4 has become 0 to 3 by now.
    if (x1 < x0 || y1 < y0) return;
    if (mode & DRAWMODE_IMAGE) {
        for (int32_t y = y0; y <= y1; ++y) {
            uint8_t* row = VisibleRow(y);
            if (!row) return;
            // Must come before the memset, which destroys the old pixels. No undo step is opened
            // here.
            SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, x1 - x0 + 1, x1 - x0 + 1, row + x0);
            std::memset(row + x0, colour, size_t(x1 - x0 + 1));
        }
    }
    if (mode & DRAWMODE_SCREEN) {
        // The screen gets the substitute for colour 0, but the magnifier gets the raw 0, because
        // it has to know where to draw crosses.
        ScreenRect(p.left + x0, p.top + y0, p.left + x1, p.top + y1, colour ? colour : ImageDisplayColour());
        if (gMagnifierOn) MagnifiedRect(x0, y0, x1, y1, colour);
    }
}

void DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, int32_t mode) {
    const T_PEN& pen = kPens[std::clamp<int32_t>(gPenIndex, 0, kPenCount - 1)];
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    // px and py are the pen's top-left corner, so half the width is taken off to centre it: a pen
    // 4 wide at x 10 covers 8 to 11.
    int32_t px = x0 - gImagePlace.left - pen.width / 2, py = y0 - gImagePlace.top - pen.width / 2;
    auto Stamp = [&]() {
        for (int32_t i = 0; i < pen.count; ++i) {
            const T_PENRECT& r = pen.rects[i];
            FillImageRect(px + r.x0, py + r.y0, px + r.x1, py + r.y1, colour, mode);
        }
    };
    // The longer axis advances on every step and the shorter one when the error overflows. For dx
    // 4 and dy 2 the error starts at 2 and the stamps fall at y 0, 1, 1, 2, 2. A single point
    // takes the other branch and is stamped once.
    if (dx < dy) {
        int32_t error = dy / 2;
        for (int32_t k = 0; k <= dy; ++k) {
            Stamp();
            error += dx;
            if (error >= dy) {
                error -= dy;
                px += sx;
            }
            py += sy;
        }
    } else {
        int32_t error = dx / 2;
        for (int32_t k = 0; k <= dx; ++k) {
            Stamp();
            error += dy;
            if (error >= dx) {
                error -= dx;
                py += sy;
            }
            px += sx;
        }
    }
}

void FillEllipse(int32_t cx, int32_t cy, int32_t x, int32_t y, uint8_t colour, int32_t mode) {
    if (y < cy) y = 2 * cy - y;
    if (x < cx) x = 2 * cx - x;
    const int32_t ry = y - cy + 1, rx = x - cx + 1;
    if (ry <= 0) return;
    const int32_t vx = cx - gImagePlace.left, vy = cy - gImagePlace.top;
    for (int32_t r = 0; r < ry; ++r) {
        // Half the row's width at distance r from the centre, rounded down. With rx and ry both 5,
        // rows 0 to 4 give 5, 4, 4, 4, 3.
        const int32_t t = int32_t(std::sqrt(double(ry) * ry - double(r) * r) * rx / ry);
        FillImageRect(vx - t, vy + r, vx + t, vy + r, colour, mode);
        // Row 0 is its own mirror image; drawing it twice would also record it twice.
        if (r != 0) FillImageRect(vx - t, vy - r, vx + t, vy - r, colour, mode);
    }
}

// ---- the brush ----------------------------------------------------------------------------------------
int32_t SetBrushImage(const uint8_t* pixels, int32_t w, int32_t h) {
    // Cleared first, so that each failure below leaves no brush.
    gBrush.exists = false;
    if (!pixels || w <= 0 || h <= 0) return -1;
    const size_t n = size_t(w) * size_t(h);
    if (n > size_t(gBrush.capacity)) {
        try {
            gBrush.pixels.reserve(n);
        } catch (const std::bad_alloc&) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        gBrush.capacity = int32_t(n);
    }
    // A vector must not be assigned from its own storage; in that case just the dimensions change.
    if (pixels != gBrush.pixels.data()) gBrush.pixels.assign(pixels, pixels + n);
    gBrush.width = w;
    gBrush.height = h;
    gBrush.exists = true;
    return 0;
}

int32_t CutBrushFrom(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t transparent) {
    const T_IMAGEPLACE& p = gImagePlace;
    if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= p.visibleWidth || y1 >= p.visibleHeight) return -1;
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<uint8_t> cut(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = VisibleRow(y0 + y);
        if (!row) return -1;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = row[x0 + x];
            // Pixels already 0 stay 0, so they are transparent in the brush as well.
            cut[size_t(y) * w + x] = v == transparent ? 0 : v;
        }
    }
    return SetBrushImage(cut.data(), w, h);
}

void StampBrushAt(int32_t x, int32_t y, bool leftButton, uint8_t rightColour) {
    if (!gBrush.exists) return;
    const T_IMAGEPLACE& p = gImagePlace;
    // The overlap of the brush with the visible image, in visible coordinates.
    const int32_t bx = x - p.left, by = y - p.top;
    // A brush 8 wide at bx -3 covers visible columns 0 to 4, taken from brush columns 3 to 7.
    const int32_t x0 = std::max(bx, 0), y0 = std::max(by, 0);
    const int32_t x1 = std::min(bx + gBrush.width - 1, p.visibleWidth - 1);
    const int32_t y1 = std::min(by + gBrush.height - 1, p.visibleHeight - 1);
    if (x1 < x0 || y1 < y0) return;
    // Opened only once an overlap is certain, so a click beside the image leaves no empty undo
    // step.
    if (!gStampStepOpen) {
        BeginUndoStep();
        gStampStepOpen = 1;
        gLastRecordedStamp = nullptr;
    }
    const uint8_t* first = VisibleRow(y0);
    if (!first) return;
    first += x0;
    if (first != gLastRecordedStamp) {
        for (int32_t yy = y0; yy <= y1; ++yy)
            SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, x1 - x0 + 1, x1 - x0 + 1, VisibleRow(yy) + x0);
        gLastRecordedStamp = first;
    }
    // This colour is stored in the image too: with rightColour 0 the pixels become the display
    // colour's index, not transparent.
    const uint8_t under = rightColour ? rightColour : ImageDisplayColour();
    for (int32_t yy = y0; yy <= y1; ++yy) {
        const uint8_t* brushRow = gBrush.pixels.data() + size_t(yy - by) * gBrush.width;
        for (int32_t xx = x0; xx <= x1; ++xx) {
            const uint8_t v = brushRow[xx - bx];
            if (v == 0) continue;
            // The rows were recorded above: the pixel is written, then shown.
            VisibleRow(yy)[xx] = leftButton ? v : under;
            FillImageRect(xx, yy, xx, yy, leftButton ? v : under, DRAWMODE_SCREEN);
        }
    }
    // StoreCurrentImage does nothing without this flag. The fill, line and ellipse functions leave
    // it alone.
    gImageModified = 1;
}

void CloseStampStep() {
    // May be called on any button release, as it does nothing when no stamp was made.
    if (!gStampStepOpen) return;
    RecordUndoStepHeader(0);
    gStampStepOpen = 0;
    gLastRecordedStamp = nullptr;
}

void ReleaseBrush() {
    gBrush = T_BRUSH{};
    gLastRecordedStamp = nullptr;
}
