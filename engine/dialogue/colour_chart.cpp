// The Color Chart item type (11): a grid of palette colours, cell k showing
// palette index k in reading order, from which one colour or a run of colours
// is picked with the pointer. Cell 0 is the transparent colour: it shows the
// background crossed by its diagonals.
//
// Slots: 11 first selected colour, 12 columns, 13 rows, 14 last selected
// colour (-1: a single selection).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/fixed_math.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/run/layer2d.h"

// Non-zero makes ChartDraw add the shade arrows, though only when the item draws its cells in the
// plain style.
uint8_t gShowShadeMarks;

namespace {

enum : int32_t {
    CHART_FIRST = 11,
    CHART_COLUMNS = 12,
    CHART_ROWS = 13,
    CHART_LAST = 14,
};
// In CHART_LAST this value is also the mode: ChartInput leaves it in place, so a single-selection
// chart never turns into one with a run.
constexpr int32_t kSingleSelection = -1;
// The palette has this many colours; cells past it show nothing.
constexpr int64_t kPaletteColours = 256;
constexpr uint8_t kShadeMarkColour = 15;
constexpr uint8_t kRectPlain = 6, kRectAlternate = 7;
// Tested together in ChartInput: a button release activates the item only when ITEMFLAG_REPORT is
// set and ITEMFLAG_IMMEDIATE is clear.
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;

// The grid inside the content box: cell (r, c) spans x from x0 + c*W/C to
// x0 + (c+1)*W/C - 1 and y likewise.
struct Grid {
    // Each right edge is computed from the next cell's left edge, so the cells leave no gaps when
    // the width does not divide evenly. A width of 100 in 3 columns gives 0..32, 33..65 and
    // 66..99. Columns and rows must be positive, since both are divisors; a box narrower than its
    // column count yields some cells with Right below Left.
    int64_t x0, y0, w, h, columns, rows;
    int64_t Left(int64_t c) const { return x0 + c * w / columns; }
    int64_t Right(int64_t c) const { return x0 + (c + 1) * w / columns - 1; }
    int64_t Top(int64_t r) const { return y0 + r * h / rows; }
    int64_t Bottom(int64_t r) const { return y0 + (r + 1) * h / rows - 1; }
};

void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t colour) {
    DrawLine(Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), colour);
}

// The lit-colour ranges as double-headed arrows across the cells.
void DrawShadeMarks(const Grid& g, int64_t cells) {
    if (!gPaletteShadeRanges) return;
    bool open = false;
    for (int64_t k = 0; k < cells; ++k) {
        const int64_t r = k / g.columns, c = k % g.columns;
        const int64_t left = g.Left(c), right = g.Right(c), top = g.Top(r), bottom = g.Bottom(r);
        const int64_t m = (top + bottom) / 2, cx = (left + right) / 2;
        const int64_t qx = (right - left) >> 2, qy = (bottom - top) >> 2;
        // Read as a signed byte, so values of 128 and above do not count as marked.
        const bool ranged = int8_t(gPaletteShadeRanges[k]) > 0;
        if (ranged && !open) {
            Line(cx, m, cx + qx, m - qy, kShadeMarkColour);
            Line(cx, m, cx + qx, m + qy, kShadeMarkColour);
            Line(cx, m, right, m, kShadeMarkColour);
            open = true;
        } else if (ranged) {
            Line(left, m, right, m, kShadeMarkColour);
        } else if (open) {
            Line(cx, m, cx - qx, m - qy, kShadeMarkColour);
            Line(cx, m, cx - qx, m + qy, kShadeMarkColour);
            Line(left, m, cx, m, kShadeMarkColour);
            open = false;
        }
    }
}

// The outline around the reading-order run of cells s..e.
void DrawSelection(const Grid& g, int64_t s, int64_t e, uint8_t colour) {
    const int64_t sRow = s / g.columns, sCol = s % g.columns, eRow = e / g.columns, eCol = e % g.columns;
    for (int64_t j = s; j <= e; ++j) {
        const int64_t r = j / g.columns, c = j % g.columns;
        const int64_t cx0 = g.Left(c), cx1 = g.Right(c), cy0 = g.Top(r), cy1 = g.Bottom(r);
        if (j == s || c == 0) Line(cx0 - 1, cy0 - 1, cx0 - 1, cy1 + 1, colour);
        if (j == e || c == g.columns - 1) Line(cx1 + 1, cy0 - 1, cx1 + 1, cy1 + 1, colour);
        if (r == sRow) Line(cx0 - 1, cy0 - 1, cx1 + 1, cy0 - 1, colour);
        if (r == eRow) Line(cx0 - 1, cy1 + 1, cx1 + 1, cy1 + 1, colour);
        // A run over several rows has a step at each end. With 8 columns and cells 5 to 10, cells
        // 8 to 10 lie below unselected cells and need a top line here, while 5 to 7 lie above
        // unselected cells and get their bottom line from the next test.
        if (r == sRow + 1 && c < sCol) Line(cx0 - 1, cy0 - 1, cx1, cy0 - 1, colour);
        if (r == eRow - 1 && c > eCol) Line(cx0, cy1 + 1, cx1 + 1, cy1 + 1, colour);
    }
}

int32_t ChartDraw(const T_DIALMSG* m) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return ITEM_HANDLED;
    const uint8_t kind = (box.style & ITEMFLAG_FILL_RECT) ? kRectAlternate : kRectPlain;
    const uint8_t colourA = uint8_t(box.foreground), colourB = uint8_t(box.background);
    DrawItemFrame(&box);
    const int64_t columns = GetDialValue(m->item, CHART_COLUMNS), rows = GetDialValue(m->item, CHART_ROWS);
    if (columns <= 0 || rows <= 0) return ITEM_CANNOT;
    // Built from the box as DrawItemFrame leaves it; both corners are inclusive, hence the + 1.
    const Grid g{box.x0, box.y0, int64_t(box.x1) - box.x0 + 1, int64_t(box.y1) - box.y0 + 1, columns, rows};
    // A 16 by 20 chart has 320 cells, of which 256 are drawn.
    const int64_t cells = std::min(columns * rows, kPaletteColours);
    for (int64_t k = 1; k < cells; ++k) {
        const int64_t r = k / columns, c = k % columns;
        const int64_t x0 = g.Left(c), x1 = g.Right(c), y0 = g.Top(r), y1 = g.Bottom(r);
        // Cells squeezed to no width or height are skipped.
        if (x1 >= x0 && y1 >= y0) QueueRect2D(Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), uint8_t(k), kind);
    }
    // Cell 0: the transparent colour.
    if (g.Right(0) >= g.Left(0) && g.Bottom(0) >= g.Top(0)) {
        QueueRect2D(Clamp16(g.Left(0)), Clamp16(g.Top(0)), Clamp16(g.Right(0)), Clamp16(g.Bottom(0)), colourB, kind);
        DrawCross(Clamp16(g.Left(0)), Clamp16(g.Top(0)), Clamp16(g.Right(0)), Clamp16(g.Bottom(0)), colourA);
    }
    if (kind == kRectPlain && gShowShadeMarks) DrawShadeMarks(g, cells);
    int64_t s = GetDialValue(m->item, CHART_FIRST), e = GetDialValue(m->item, CHART_LAST);
    if (e == kSingleSelection) e = s;
    // A backward drag stores a last colour below the first; the order is put right only for
    // drawing, and the slots keep it as picked.
    if (e < s) std::swap(s, e);
    // Checked against the whole grid, so a selection past the palette but inside the grid is still
    // accepted.
    if (s < 0 || e >= columns * rows) return ITEM_CANNOT;
    // Cells past the palette are never drawn, nor is their outline.
    DrawSelection(g, s, std::min(e, cells - 1), colourA);
    return ITEM_HANDLED;
}

// Turns pointer events into new values of the first and last slots. A press starts a selection at
// the cell under the pointer, and a move with a button held extends it, or moves it in a
// single-selection chart.
int32_t ChartInput(const T_DIALMSG* m) {
    const T_DIALINPUT* ev = m->event;
    if (!ev) return ITEM_HANDLED;
    const int64_t columns = GetDialValue(m->item, CHART_COLUMNS), rows = GetDialValue(m->item, CHART_ROWS);
    if (columns <= 0 || rows <= 0) return ITEM_CANNOT;
    // Handled before the position is looked at, so a release outside the grid counts as well.
    if (ev->kind == DIALINPUT_RELEASE || ev->kind == DIALINPUT_CLICK) {
        if ((ev->character & POINTER_BUTTONS) &&
            (uint32_t(GetDialValue(m->item, SLOT_STYLE)) & kReportBits) == ITEMFLAG_REPORT)
            MarkItemActivated();
        return ITEM_HANDLED;
    }
    const double cellW = double(int32_t(m->x1) - m->x0) / double(columns);
    const double cellH = double(int32_t(m->y1) - m->y0) / double(rows);
    if (!(cellW > 0) || !(cellH > 0)) return ITEM_HANDLED;
    const double c = std::trunc(double(ev->x - m->x0) / cellW), r = std::trunc(double(ev->y - m->y0) / cellH);
    if (!(c >= 0 && c < double(columns) && r >= 0 && r < double(rows))) return ITEM_HANDLED;
    // Reading order: with 16 columns, row 2 and column 5 give colour 37.
    const int64_t n = int64_t(r) * columns + int64_t(c);
    const int64_t s0 = GetDialValue(m->item, CHART_FIRST), e0 = GetDialValue(m->item, CHART_LAST);
    int64_t s = s0, e = e0;
    if (ev->kind == DIALINPUT_PRESS) {
        s = n;
        // Both ends land on the pressed cell; the drag below then moves only the last one.
        // Pressing 37 and dragging to 34 stores 37 and 34.
        if (e0 != kSingleSelection) e = n;
    } else if (ev->kind == DIALINPUT_MOVE && (ev->buttons & POINTER_BUTTONS)) {
        if (e0 != kSingleSelection) e = n;
        else s = n;
    } else {
        return ITEM_HANDLED;
    }
    // Moving within the same cell causes neither a redraw nor a change report.
    if (s == s0 && e == e0) return ITEM_HANDLED;
    SetDialValue(m->item, CHART_FIRST, int32_t(s));
    SetDialValue(m->item, CHART_LAST, int32_t(e));
    RequestDialogueRedraw();
    return ITEM_CHANGED;
}

}  // namespace

// Opening registers the item's input region, which the input messages handled here depend on. Keys
// are handed back to the system, as the chart is worked by pointer only.
int32_t ColourChartItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_DRAW:
            return ChartDraw(m);
        case DIALMSG_OPEN:
            AddItemRegion(m, 0, ACCEPT_CHART);
            return ITEM_HANDLED;
        case DIALMSG_INPUT:
            if (m->event && m->event->kind == DIALINPUT_KEY) {
                ReturnKeyToSystem();
                return ITEM_HANDLED;
            }
            return ChartInput(m);
        default:
            return ITEM_HANDLED;
    }
}
