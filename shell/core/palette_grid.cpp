/*
 * Turns pointer positions into a selection of colours, copies colour data between entries on
 * request, and describes swatches and outline for a painter. The hit test depends on the size
 * given to NotePaintSize, so nothing can be picked before a size arrives. Presses and drags share
 * one mode word: the tracking bit, set by a press and cleared on release, decides whether the
 * anchor stays. Copies go to the global palette tables, and only after their old bytes have been
 * put into an undo step.
 */
#include "shell/core/palette_grid.h"

#include <algorithm>
#include <cstring>

#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "editors/world/world_palette_dialogue.h"
#include "engine/core/undo.h"

namespace {

constexpr int32_t kRgbBytes = 3;
constexpr int32_t kInfoBytes = 8;
constexpr int32_t kInfoColours = 4;

}  // namespace

PaletteGrid::PaletteGrid() { mode_ = PALGRID_PICKED | PALGRID_REBUILD; }

void PaletteGrid::SetSelection(int32_t index) { SetSelection(index, index); }

void PaletteGrid::SetSelection(int32_t first, int32_t last) {
    prevStart_ = start_, prevEnd_ = end_;
    start_ = first, end_ = last;
}

// Neighbouring swatches compute their shared edge with the same formula, so they meet without gaps
// or overlap. At width 100, column 3 spans 300 / 16 = 18 to 400 / 16 = 25, and column 4 starts at
// 25. The 64-bit product keeps large widths from overflowing.
T_GRIDRECT PaletteGrid::SwatchRect(int32_t index, int32_t width, int32_t height) {
    const int32_t c = index % kPaletteGridSide, r = index / kPaletteGridSide;
    T_GRIDRECT rect;
    rect.left = int32_t(int64_t(width) * c / kPaletteGridSide);
    rect.right = c == kPaletteGridSide - 1 ? width : int32_t(int64_t(width) * (c + 1) / kPaletteGridSide);
    rect.top = int32_t(int64_t(height) * r / kPaletteGridSide);
    rect.bottom = index >= kPaletteGridColours - kPaletteGridSide ? height : int32_t(int64_t(height) * (r + 1) / kPaletteGridSide);
    return rect;
}

void PaletteGrid::NotePaintSize(int32_t width, int32_t height) {
    width_ = float(width);
    height_ = float(height);
}

int32_t PaletteGrid::HitTest(int32_t x, int32_t y) const {
    // Negative coordinates must be rejected here, because truncation toward zero would put
    // slightly negative ones in row or column 0.
    if (width_ <= 0 || height_ <= 0 || x < 0 || y < 0) return -1;
    const int32_t index = int32_t(kPaletteGridSide * float(y) / height_) * kPaletteGridSide + int32_t(kPaletteGridSide * float(x) / width_);
    // The column needs its own check: a point beyond the right edge would otherwise count as a
    // swatch of the next row. At 160 x 160, (35, 20) gives row 2, column 3, index 35.
    return index >= 0 && index < kPaletteGridColours && int32_t(kPaletteGridSide * float(x) / width_) < kPaletteGridSide
               ? index
               : -1;
}

void PaletteGrid::Pick(int32_t index, bool keepAnchor) {
    prevStart_ = start_, prevEnd_ = end_;
    if (!keepAnchor) start_ = index;
    end_ = index;
}

bool PaletteGrid::LeftDown(int32_t x, int32_t y) {
    mode_ |= PALGRID_PICKED;
    lastX_ = x, lastY_ = y;
    const int32_t index = HitTest(x, y);
    // Tracking is set only after this pick, so the first press moves the anchor and later drag
    // moves extend the range from it. A miss leaves the selection as it was.
    if (index >= 0) Pick(index, (mode_ & PALGRID_RANGE) && (mode_ & PALGRID_TRACKING));
    mode_ |= PALGRID_TRACKING;
    return true;
}

bool PaletteGrid::MouseMove(int32_t x, int32_t y, bool leftOnly) {
    if (!leftOnly) {
        mode_ &= ~PALGRID_TRACKING;
        return false;
    }
    return LeftDown(x, y);
}

bool PaletteGrid::ButtonUp() {
    mode_ &= ~PALGRID_TRACKING;
    return true;
}

void PaletteGrid::CopyAnchorTo(int32_t from, int32_t to) {
    if (from < 0 || from >= kPaletteGridColours || to < 0 || to >= kPaletteGridColours) return;
    const bool rgb = (mode_ & PALGRID_COPY_RGB) != 0;
    uint8_t* table = rgb ? gPaletteRgb : gPaletteColourInfo;
    if (!table) return;
    const int32_t size = rgb ? kRgbBytes : kInfoBytes;
    // Must come before the write, so that the undo step holds the old bytes; if the user abandons
    // the change, the table stays untouched.
    if (!JournalPaletteBytes(table + size * to, size, rgb ? kPaletteCopyRgbStep : kPaletteCopyInfoStep)) return;
    // Only the colours of an information entry, not its clear bytes.
    std::memmove(table + size * to, table + size * from, size_t(rgb ? kRgbBytes : kInfoColours));
}

bool JournalPaletteBytes(uint8_t* bytes, int32_t size, int32_t step) {
    BeginUndoStep();
    // An abandoned step returns before the header is recorded and before the palette is marked
    // modified.
    if (!SavePaletteBytes(bytes, size)) return false;
    RecordUndoStepHeader(step);
    gDirtyFlags |= kPaletteDirtyBit;
    return true;
}

bool PaletteGrid::RightDown(int32_t x, int32_t y) {
    mode_ |= PALGRID_PICKED;
    lastX_ = x, lastY_ = y;
    const int32_t index = HitTest(x, y);
    if (index >= 0) {
        prevStart_ = start_, prevEnd_ = end_;
        if (!(mode_ & PALGRID_RANGE)) {
            start_ = index;
        } else {
            if (!(mode_ & PALGRID_TRACKING)) start_ = index;
            // Relies on prevStart_ having been saved above. With the anchor at 5, a right-click on
            // 9 copies entry 5 over entry 9 and then selects 9 alone.
            if (mode_ & PALGRID_COPY_ANCHOR) CopyAnchorTo(prevStart_, start_);
        }
        end_ = index;
    }
    mode_ |= PALGRID_REBUILD | PALGRID_TRACKING;
    return true;
}

std::vector<T_GRIDLINE> PaletteGrid::SelectionOutline(int32_t width, int32_t height) const {
    std::vector<T_GRIDLINE> lines;
    if (start_ < 0 || end_ < 0 || start_ >= kPaletteGridColours || end_ >= kPaletteGridColours) return lines;
    // A range may be dragged backwards, so the ends are ordered for drawing only; start_ and end_
    // keep their direction.
    const int32_t lo = std::min(start_, end_), hi = std::max(start_, end_);
    const T_GRIDRECT a = SwatchRect(lo, width, height), b = SwatchRect(hi, width, height);
    auto closed = [&](std::initializer_list<std::pair<int32_t, int32_t>> points) {
        const auto* p = points.begin();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& q = p[(i + 1) % points.size()];
            lines.push_back({p[i].first, p[i].second, q.first, q.second});
        }
    };
    // Rectangle edges are exclusive, so one is subtracted to keep the lines on the last pixel
    // inside.
    const int32_t right = width - 1, bottomB = b.bottom - 1, rightB = b.right - 1;
    if (lo / kPaletteGridSide == hi / kPaletteGridSide) {
        closed({{a.left, a.top}, {rightB, a.top}, {rightB, bottomB}, {a.left, bottomB}});
    } else {
        // From the first swatch to the right edge, the rows between, the left edge to the last swatch.
        closed({{a.left, a.top}, {right, a.top}, {right, b.top}, {rightB, b.top}, {rightB, bottomB}, {0, bottomB},
                {0, a.bottom}, {a.left, a.bottom}});
    }
    return lines;
}

// Without dither mode or a table, the swatch shows its own index. The index is not checked, so it
// must be 0 to 255.
PaletteGrid::Swatch PaletteGrid::SwatchColours(int32_t index) const {
    Swatch s{{uint8_t(index), uint8_t(index), uint8_t(index), uint8_t(index)}, true, index == 0};
    if (!(mode_ & PALGRID_DITHER) || !gPaletteColourInfo) return s;
    const uint8_t* info = gPaletteColourInfo + kInfoBytes * index;
    const bool uniform = info[0] == info[1] && info[1] == info[2] && info[2] == info[3];
    const bool clear = info[4] || info[5] || info[6] || info[7];
    // Four equal colours with no clear byte set need no pattern. Colours 7, 7, 7, 7 are plain 7,
    // but with the first clear byte set they become the pattern 0, 7, 7, 7.
    if (uniform && !clear) {
        for (uint8_t& c : s.colour) c = info[0];
        s.crossed = info[0] == 0;
        return s;
    }
    s.plain = false;
    for (int k = 0; k < 4; ++k) s.colour[k] = info[4 + k] ? 0 : info[k];
    return s;
}

// Records no undo step and does not mark the palette modified; a caller wanting either must use
// JournalPaletteBytes first.
void PaletteGrid::SetPaletteEntry(int32_t index, uint8_t r, uint8_t g, uint8_t b, bool rgbModel) {
    if (!rgbModel || !gPaletteRgb || index < 0 || index >= kPaletteGridColours) return;
    gPaletteRgb[kRgbBytes * index] = r;
    gPaletteRgb[kRgbBytes * index + 1] = g;
    gPaletteRgb[kRgbBytes * index + 2] = b;
}
