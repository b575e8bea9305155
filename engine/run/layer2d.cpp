#include "engine/run/layer2d.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/pointer.h"
#include "engine/core/views.h"

namespace {

// The scan converter's vertex work array: every vertex twice in a row, so that
// both chains can be walked from the top vertex without wrapping.
int32_t gWorkX[2 * kMaxPolygonVertices];
int32_t gWorkY[2 * kMaxPolygonVertices];

T_TEXTREC gTextRecord;

int32_t PointSize() { return std::clamp<int32_t>(gDrawListPointSize, 4, 20); }

const uint8_t* Vertex(const uint8_t* item, int32_t i) { return item + POLY_VERTICES + size_t(i) * size_t(PointSize()); }
int16_t VertexX(const uint8_t* item, int32_t i) { return LoadI16(Vertex(item, i), VERTEX_X); }
int16_t VertexY(const uint8_t* item, int32_t i) { return LoadI16(Vertex(item, i), VERTEX_Y); }
// Fields beyond the vertex size are not part of the vertex.
uint8_t VertexShade(const uint8_t* item, int32_t i) { return PointSize() > VERTEX_MARK ? LoadU8(Vertex(item, i), VERTEX_MARK) : 255; }
int32_t VertexExtra(const uint8_t* item, int32_t i) { return PointSize() >= VERTEX_DEPTH + 4 ? LoadI32(Vertex(item, i), VERTEX_DEPTH) : 0; }

// The current view rectangle.
int32_t ViewLeft() { return LoadI16(gCurrentView, VIEWREC_LEFT); }
int32_t ViewRight() { return LoadI16(gCurrentView, VIEWREC_RIGHT); }
int32_t ViewTop() { return LoadI16(gCurrentView, VIEWREC_TOP); }
int32_t ViewBottom() { return LoadI16(gCurrentView, VIEWREC_BOTTOM); }

// The span range a new polygon starts from: the pending one when spans are
// waiting (keep filling), else empty.
void StartRange(int32_t* top, int32_t* bottom) {
    if (gSpanList.lineCount != 0) {
        *top = gSpanList.firstLine;
        *bottom = gSpanList.firstLine + gSpanList.lineCount - 1;
    } else {
        *top = 0x7FFF;
        *bottom = -0x8000;
    }
}

// A whole-screen view is centred on the screen, a pixel in from its left and
// top edges (and from the right and bottom of an odd-sized screen), where its
// symmetric projection cannot reach. Runs that touch the view's edge carry on
// to the screen's edge, and the view's first and last lines are repeated out
// to it, so that a whole-screen view leaves no pixel undrawn.
void ExtendToScreenEdges() {
    const int32_t d = gCurrentDisplayDevice;
    if (!(LoadU16(gCurrentView, VIEWREC_FLAGS) & VIEWFLAG_WHOLE_SCREEN) || d < 0 || d >= kDevicesPerClass) return;
    const int32_t left = ViewLeft(), right = ViewRight(), top = ViewTop(), bottom = ViewBottom();
    const int32_t lastX = gScreenWidth[d] - 1, lastY = std::min<int32_t>(gScreenHeight[d], kSpanListLines) - 1;
    const int32_t first = gSpanList.firstLine, last = first + gSpanList.lineCount - 1;
    for (int32_t y = first; y <= last; ++y) {
        T_SPANLINE& line = gSpanList.lines[y];
        const int32_t ends = line.count & ~1;
        if (ends < 2) continue;
        if (line.x[0] <= left && left == 1) line.x[0] = 0;
        if (line.x[ends - 1] >= right && right == lastX - 1) line.x[ends - 1] = int16_t(lastX);
    }
    if (first == top && top == 1) {
        for (int32_t y = 0; y < top; ++y) gSpanList.lines[y] = gSpanList.lines[top];
        gSpanList.firstLine = 0;
        gSpanList.lineCount = int16_t(gSpanList.lineCount + top);
    }
    if (last == bottom && bottom == lastY - 1) {
        for (int32_t y = bottom + 1; y <= lastY; ++y) gSpanList.lines[y] = gSpanList.lines[bottom];
        gSpanList.lineCount = int16_t(gSpanList.lineCount + lastY - bottom);
    }
}

// Fills the list head for the lines top..bottom and sends it unless the item
// keeps filling.
void FinishSpans(const uint8_t* item, int32_t top, int32_t bottom) {
    if (top >= kSpanListLines) {
        gSpanList.lineCount = 0;
        return;
    }
    int32_t first = std::max(top, 0), last = std::min(bottom, kSpanListLines - 1);
    if (last < first) {
        gSpanList.lineCount = 0;
        return;
    }
    gSpanList.firstLine = int16_t(first);
    gSpanList.lineCount = int16_t(last - first + 1);
    gSpanList.colour = LoadU8(item, POLY_COLOUR);
    gSpanList.shade = VertexShade(item, 0);
    gSpanList.zero = 0;
    if (LoadU8(item, POLY_FLAGS) & POLYFLAG_KEEP_FILLING) return;
    ExtendToScreenEdges();
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
    gSpanList.lineCount = 0;
}

// The lines and columns a span point may take: the current view, and the
// lines of the span list.
struct T_SPANCLIP {
    int32_t top, bottom, left, right;
};

T_SPANCLIP SpanClip() {
    return {std::max(ViewTop(), 0), std::min(ViewBottom(), kSpanListLines - 1), ViewLeft(), ViewRight()};
}

// Adds a crossing at x (clamped to the view's columns) to line y, kept in order.
void AddPoint(const T_SPANCLIP& clip, int32_t x, int32_t y) {
    if (y < clip.top || y > clip.bottom) return;
    x = std::min(std::max(x, clip.left), clip.right);
    T_SPANLINE& line = gSpanList.lines[y];
    if (line.count <= 0) {
        line.x[0] = int16_t(x);
        line.count = 1;
        return;
    }
    if (line.count >= 4) return;  // a line holds two runs; further crossings are dropped
    int32_t i = line.count;
    while (i > 0 && line.x[i - 1] > x) {
        line.x[i] = line.x[i - 1];
        --i;
    }
    line.x[i] = int16_t(x);
    ++line.count;
}

void PlotLine(const T_SPANCLIP& clip, int32_t y, int32_t xa, int32_t xb) {
    if (y < clip.top || y > clip.bottom) return;
    T_SPANLINE& line = gSpanList.lines[y];
    if (line.count > 0) {
        AddPoint(clip, xa >> 8, y);
        AddPoint(clip, xb >> 8, y);
        return;
    }
    // An empty line takes both crossings in order at once.
    const int32_t a = std::min(std::max(xa >> 8, clip.left), clip.right);
    const int32_t b = std::min(std::max(xb >> 8, clip.left), clip.right);
    line.x[0] = int16_t(std::min(a, b));
    line.x[1] = int16_t(std::max(a, b));
    line.count = 2;
}

}  // namespace

void AddSpanPoint(int32_t x, int32_t y) { AddPoint(SpanClip(), x, y); }

void DrawPolygonItem(const uint8_t* item) {
    uint16_t countWord = LoadU16(item, POLY_COUNT);
    if (countWord & kPolyWholeView) --gPolygonSkipCount;
    if (gPolygonSkipCount > 0) return;
    int32_t n = countWord & kPolyCountMask;
    uint8_t flags = LoadU8(item, POLY_FLAGS);
    if (!(flags & POLYFLAG_ELLIPSE)) {
        if (n == 0) return;
        if (n <= 2) {
            int32_t last = n - 1;
            T_LINEREC line{VertexX(item, 0),    VertexY(item, 0),        VertexExtra(item, 0),
                           VertexX(item, last), VertexY(item, last),     VertexExtra(item, last),
                           LoadU8(item, POLY_COLOUR), VertexShade(item, 0)};
            CallDisplayOp(DISPOP_LINE, &line);
            return;
        }
        ScanConvertPolygon(item);
        return;
    }
    if (n == 2) {
        // A disc: centre and radius become a three-point ellipse.
        int32_t ps = PointSize();
        uint8_t* e = gFillPolygonRecord;
        std::memset(e, 0, size_t(POLY_VERTICES + 3 * ps));
        StoreU8(e, POLY_FLAGS, flags);
        StoreU8(e, POLY_COLOUR, LoadU8(item, POLY_COLOUR));
        StoreU16(e, POLY_COUNT, 3);
        std::memcpy(e + POLY_VERTICES, Vertex(item, 0), size_t(ps));
        int16_t cx = VertexX(item, 0), cy = VertexY(item, 0), radius = VertexX(item, 1);
        StoreI16(e, size_t(POLY_VERTICES + ps), cx);
        StoreI16(e, size_t(POLY_VERTICES + ps + 2), int16_t(cy - radius));
        StoreI16(e, size_t(POLY_VERTICES + 2 * ps), 0x7FFF);
        ScanConvertEllipse(e);
        return;
    }
    if (n == 3) ScanConvertEllipse(item);
    else ScanConvertPolygon(item);
}

void ScanConvertPolygon(const uint8_t* item) {
    if (CurrentScreenFlags() & SCREEN_FILLS_POLYGONS) {
        CallDisplayOp(DISPOP_POLYGON, const_cast<uint8_t*>(item));
        return;
    }
    int32_t top, bottom;
    StartRange(&top, &bottom);
    int32_t n = LoadU16(item, POLY_COUNT) & kPolyCountMask;
    if (n == 0) return;
    int32_t t = 0;
    for (int32_t i = 0; i < n; ++i) {
        gWorkX[i] = gWorkX[i + n] = VertexX(item, i);
        gWorkY[i] = gWorkY[i + n] = VertexY(item, i);
        if (gWorkY[i] < gWorkY[t]) t = i;
    }
    int32_t yt = gWorkY[t], yb = yt;
    for (int32_t i = 0; i < n; ++i) yb = std::max(yb, gWorkY[i]);

    // Chain a walks forwards from the top vertex, chain b backwards from its
    // second copy; each takes the next edge that goes down.
    int32_t ia = t, ib = t + n;
    int32_t xa = 0, sa = 0, enda = yt, xb = 0, sb = 0, endb = yt;
    auto nextA = [&]() {
        while (ia < ib) {
            int32_t from = ia++, dy = gWorkY[ia] - gWorkY[from];
            if (dy <= 0) continue;
            sa = ((gWorkX[ia] - gWorkX[from]) * 256) / dy;
            xa = gWorkX[from] * 256 + (sa + 256) / 2;
            enda = gWorkY[ia];
            return;
        }
    };
    auto nextB = [&]() {
        while (ib > ia) {
            int32_t from = ib--, dy = gWorkY[ib] - gWorkY[from];
            if (dy <= 0) continue;
            sb = ((gWorkX[ib] - gWorkX[from]) * 256) / dy;
            xb = gWorkX[from] * 256 + (sb + 256) / 2;
            endb = gWorkY[ib];
            return;
        }
    };
    // A polygon without height fills nothing.
    const T_SPANCLIP clip = SpanClip();
    if (yb > yt) {
        nextA();
        nextB();
        for (int32_t y = yt;; ++y) {
            if (y == yb) {
                PlotLine(clip, y, xa - sa / 2, xb - sb / 2);
                break;
            }
            PlotLine(clip, y, xa, xb);
            xa += sa;
            xb += sb;
            if (y + 1 == enda && y + 1 < yb) nextA();
            if (y + 1 == endb && y + 1 < yb) nextB();
        }
        top = std::min(top, yt);
        bottom = std::max(bottom, yb);
    }
    FinishSpans(item, top, bottom);
}

void ScanConvertEllipse(const uint8_t* item) {
    int32_t n = LoadU16(item, POLY_COUNT) & kPolyCountMask;
    if (n < 2) return;
    int32_t cx = VertexX(item, 0), cy = VertexY(item, 0);
    int64_t ux = VertexX(item, 1) - cx, uy = VertexY(item, 1) - cy;
    if (uy < 0) ux = -ux, uy = -uy;
    int64_t k = n >= 3 ? VertexX(item, 2) : 0x7FFF;
    int32_t s = 0;
    for (int64_t m = (5 * std::max(ux < 0 ? -ux : ux, uy)) >> 2; m; m >>= 1) ++s;
    int64_t X = ux * 65536, Y = uy * 65536;
    int64_t P = -2 * ux * k, Q = 2 * uy * k;
    if (P > 0) P = 2 * ux * k, Q = -2 * uy * k;
    int32_t top, bottom;
    StartRange(&top, &bottom);
    int64_t lastRow = INT64_MIN;
    const int64_t end = -(uy * 65536) + 0x8000;
    // The pair of the first axis point is always plotted, so a disc of radius
    // 0 still fills its centre.
    do {
        int64_t row = Y >> 16;
        if (row != lastRow) {
            int32_t dx = int32_t(X >> 16), dy = int32_t(row);
            AddSpanPoint(cx + dx, cy + dy);
            AddSpanPoint(cx - dx, cy - dy);
            top = std::min({top, cy + dy, cy - dy});
            bottom = std::max({bottom, cy + dy, cy - dy});
            lastRow = row;
        }
        Q += X >> s;
        P += Y >> s;
        X -= Q >> s;
        Y -= P >> s;
    } while (Y > end);
    FinishSpans(item, top, bottom);
}

// The rectangle between two corners, cut to the current screen, as
// {left, top, right, bottom}; null when the colour is 0, there is no screen or
// none of the rectangle is on it. The screen otherwise.
static T_SCREENDESC* RectOnScreen(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, int32_t r[4]) {
    if (colour == 0) return nullptr;
    T_SCREENDESC* screen = CurrentScreen();
    if (!screen) return nullptr;
    int32_t ax = std::min(x0, x1), bx = std::max(x0, x1), ay = std::min(y0, y1), by = std::max(y0, y1);
    int32_t w = screen->width, h = screen->height;
    if (bx < 0 || ax > w - 1 || by < 0 || ay > h - 1) return nullptr;
    r[0] = std::max(ax, 0), r[1] = std::max(ay, 0), r[2] = std::min(bx, w - 1), r[3] = std::min(by, h - 1);
    return screen;
}

void FillRect2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
    int32_t r[4];
    T_SCREENDESC* screen = RectOnScreen(x0, y0, x1, y1, colour, r);
    if (!screen) return;
    int32_t ax = r[0], ay = r[1], bx = r[2], by = r[3];
    if (screen->flags & SCREEN_FILLS_POLYGONS) {
        int32_t ps = PointSize();
        uint8_t* p = gPolygonRecord;
        std::memset(p, 0, size_t(POLY_VERTICES + 4 * ps));
        StoreU8(p, POLY_COLOUR, colour);
        StoreU16(p, POLY_COUNT, 4);
        const int32_t corners[4][2] = {{ax, ay}, {ax, by}, {bx, by}, {bx, ay}};
        for (int32_t i = 0; i < 4; ++i) {
            StoreI16(p, size_t(POLY_VERTICES + i * ps), int16_t(corners[i][0]));
            StoreI16(p, size_t(POLY_VERTICES + i * ps + 2), int16_t(corners[i][1]));
        }
        CallDisplayOp(DISPOP_POLYGON, p);
        return;
    }
    by = std::min(by, kSpanListLines - 1);
    if (by < ay) return;
    gSpanList.firstLine = int16_t(ay);
    gSpanList.lineCount = int16_t(by - ay + 1);
    gSpanList.colour = colour;
    gSpanList.shade = 255;
    gSpanList.zero = 0;
    for (int32_t y = ay; y <= by; ++y) gSpanList.lines[y] = {2, {int16_t(ax), int16_t(bx), 0, 0}};
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
    gSpanList.lineCount = 0;
}

void QueueRect2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t kind) {
    int32_t r[4];
    if (!RectOnScreen(x0, y0, x1, y1, colour, r)) return;
    uint8_t rect[kRectRecordSize] = {};
    for (int32_t i = 0; i < 4; ++i) StoreI16(rect, size_t(RECT_X0 + 2 * i), int16_t(r[i]));
    StoreU8(rect, RECT_COLOUR, colour);
    AppendDisplayItem(kind, rect, sizeof rect, 0, 0);
}

uint8_t* AppendViewCorners(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t* out) {
    int32_t left = ViewLeft(), right = ViewRight(), top = ViewTop(), bottom = ViewBottom();
    auto edge = [&](int32_t x, int32_t y) {
        if (left >= x) return 0;
        if (y >= bottom) return 1;
        if (x >= right) return 2;
        if (y <= top) return 3;
        return 0;
    };
    // The corner between edge e and edge e + 1.
    const int32_t corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    int32_t ps = PointSize(), added = 0;
    for (int32_t e = edge(x0, y0), last = edge(x1, y1); e != last; e = (e + 1) & 3) {
        std::memset(out, 0, size_t(ps));
        StoreI16(out, VERTEX_X, int16_t(corners[e][0]));
        StoreI16(out, VERTEX_Y, int16_t(corners[e][1]));
        if (ps > VERTEX_MARK) StoreU8(out, VERTEX_MARK, 255);
        out += ps;
        ++added;
    }
    StoreU16(gPolygonRecord, POLY_COUNT, uint16_t(LoadU16(gPolygonRecord, POLY_COUNT) + added));
    return out;
}

static void FillTextRecord(int16_t x, int16_t y, uint8_t foreground, uint8_t background, int16_t font, int16_t count,
                           int16_t format, uint8_t flags, const char* text) {
    gTextRecord = {x, y, format, font, count, background, foreground, text ? text : "", flags};
}

void DrawText2D(int16_t x, int16_t y, uint8_t foreground, uint8_t background, int16_t font, int16_t count,
                int16_t format, uint8_t flags, const char* text) {
    FillTextRecord(x, y, foreground, background, font, count, format, flags, text);
    if (flags & 1) HidePointer();
    CallDisplayOp(DISPOP_TEXT, &gTextRecord);
    if (flags & 1) ShowPointer();
}

void QueueText2D(int16_t x, int16_t y, uint8_t foreground, uint8_t background, int16_t font, int16_t count,
                 int16_t format, uint8_t flags, const char* text) {
    FillTextRecord(x, y, foreground, background, font, count, format, flags, text);
    AppendDisplayItem(DISPITEM_TEXT, &gTextRecord, kTextRecordSize, 0, 0);
}
