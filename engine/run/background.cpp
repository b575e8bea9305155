#include "engine/run/background.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/number_text.h"
#include "engine/core/pointer.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/drawing.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"
#include "platform/pcx_picture.h"

T_BACKGROUNDPICTURE gBackgroundPictures[kBackgroundPictureCount];

namespace {

constexpr int32_t kViewOffsets = 66;
constexpr int32_t kViewRotOffsets = 84;

int32_t ViewWord(int32_t field) { return LoadI16(gCurrentView, static_cast<size_t>(field)); }
int32_t PointSize() { return std::clamp<int32_t>(gDrawListPointSize, 4, 20); }

// ---- horizon --------------------------------------------------------------------------------------

struct Point {
    int32_t x, y;
};

// The two points where the line through p with direction d crosses the
// rectangle {l, t, r, b}, in the order of the direction; false when it
// misses it or only touches it.
bool CrossRect(int64_t px, int64_t py, int64_t dx, int64_t dy, const int32_t rect[4], Point* a, Point* b) {
    const int32_t l = rect[0], t = rect[1], r = rect[2], bo = rect[3];
    if (dx == 0 && dy == 0) return false;
    int64_t cand[4][2];
    int n = 0;
    if (dx != 0)
        for (int32_t x : {l, r}) {
            int64_t y = py + (x - px) * dy / dx;
            if (y >= t && y <= bo) cand[n][0] = x, cand[n][1] = y, ++n;
        }
    if (dy != 0)
        for (int32_t y : {t, bo}) {
            int64_t x = px + (y - py) * dx / dy;
            if (x >= l && x <= r) cand[n][0] = x, cand[n][1] = y, ++n;
        }
    if (n < 2) return false;
    int lo = 0, hi = 0;
    auto along = [&](int i) { return (cand[i][0] - px) * dx + (cand[i][1] - py) * dy; };
    for (int i = 1; i < n; ++i) {
        if (along(i) < along(lo)) lo = i;
        if (along(i) > along(hi)) hi = i;
    }
    if (cand[lo][0] == cand[hi][0] && cand[lo][1] == cand[hi][1]) return false;
    *a = {int32_t(cand[lo][0]), int32_t(cand[lo][1])};
    *b = {int32_t(cand[hi][0]), int32_t(cand[hi][1])};
    return true;
}

// Builds a polygon in gPolygonRecord from points and view-border walks.
uint8_t* gPolygonWrite;
void StartPolygon(uint8_t colour) {
    std::memset(gPolygonRecord, 0, sizeof gPolygonRecord);
    StoreU8(gPolygonRecord, POLY_COLOUR, colour);
    gPolygonWrite = gPolygonRecord + POLY_VERTICES;
}
void PutVertex(Point p) {
    const int32_t ps = PointSize();
    std::memset(gPolygonWrite, 0, static_cast<size_t>(ps));
    StoreI16(gPolygonWrite, VERTEX_X, Clamp16(p.x));
    StoreI16(gPolygonWrite, VERTEX_Y, Clamp16(p.y));
    if (ps > VERTEX_MARK) StoreU8(gPolygonWrite, VERTEX_MARK, 255);
    gPolygonWrite += ps;
    StoreU16(gPolygonRecord, POLY_COUNT, static_cast<uint16_t>(LoadU16(gPolygonRecord, POLY_COUNT) + 1));
}
// The view corners met going round the border from p to q.
void PutCorners(Point p, Point q) {
    gPolygonWrite = AppendViewCorners(Clamp16(p.x), Clamp16(p.y), Clamp16(q.x), Clamp16(q.y), gPolygonWrite);
}

// One span per line of the rectangle, in one colour.
void FillWhole(const int32_t rect[4], uint8_t colour) {
    gSpanList.firstLine = static_cast<int16_t>(rect[1]);
    gSpanList.lineCount = static_cast<int16_t>(rect[3] - rect[1] + 1);
    gSpanList.colour = colour;
    gSpanList.shade = 255;
    gSpanList.zero = 0;
    for (int32_t y = rect[1]; y <= rect[3]; ++y)
        gSpanList.lines[y] = {2, {static_cast<int16_t>(rect[0]), static_cast<int16_t>(rect[2]), 0, 0}};
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
    gSpanList.lineCount = 0;
}

// The horizon over `rect`, the part of the current view on the screen.
void DrawHorizonIn(const int32_t rect[4]) {
    const uint8_t sky = gHorizonSkyColour, ground = gHorizonGroundColour;
    const int32_t skyLines = gHorizonSkyBands, skyStep = gHorizonSkyBandStep;
    const int32_t groundLines = gHorizonGroundBands, groundStep = gHorizonGroundBandStep;
    const int32_t hw = ViewWord(VIEWREC_HALF_WIDTH), hh = ViewWord(VIEWREC_HALF_HEIGHT);
    const int32_t cx = ViewWord(VIEWREC_CENTRE_X), cy = ViewWord(VIEWREC_CENTRE_Y);
    const int32_t aspectX = ViewWord(VIEWREC_ASPECT_X) ? ViewWord(VIEWREC_ASPECT_X) : 0x4000;
    const int32_t aspectY = ViewWord(VIEWREC_ASPECT_Y) ? ViewWord(VIEWREC_ASPECT_Y) : 0x4000;
    const int32_t scale = ViewWord(VIEWREC_SCALE);

    // The orientation: the viewpoint object's world angles, then the
    // rotation offsets.
    ANGLE16 world[3] = {0, 0, 0};
    if (!gPlanView) {
        int32_t e[3];
        for (int i = 0; i < 3; ++i) e[i] = LoadI32(gCurrentView, static_cast<size_t>(kViewOffsets + 4 * i));
        LocalToWorldPosition(&e[0], &e[1], &e[2], CurrentViewpointObject(), gCurrentView[VIEWREC_LOCKS], world);
    }
    T_MATRIX3 m1, m2, m;
    Mat3FromAnglesYXZ(world[0], world[1], world[2], &m1);
    Mat3FromAnglesYXZ(LoadU16(gCurrentView, kViewRotOffsets), static_cast<ANGLE16>(-LoadU16(gCurrentView, kViewRotOffsets + 2)),
                      LoadU16(gCurrentView, kViewRotOffsets + 4), &m2);
    Mat3Multiply(&m1, &m2, &m);

    // The turned x axis and forward axis; x in the forward's horizontal frame.
    int16_t a[4] = {0x4000, 0, 0, 0}, f[4] = {0, 0, 0, 0x4000};
    RotateVector16(a, &m, kNotQuarterTurns);
    RotateVector16(f, &m, kNotQuarterTurns);
    const int32_t fx = f[0], fy = f[1], fz = f[3];
    const int32_t length = IntSqrt(fx * fx + fz * fz);
    int32_t ax = a[0];
    if (length != 0) ax = (a[0] * fz - a[3] * fx) / length;

    // The colour of a view no band line crosses.
    const uint8_t whole = fy >= 0 ? ground : sky;

    // Pitch, roll and the horizon's offset from the centre.
    const ANGLE16 pitch = Atan2Angle(fy, length);
    const ANGLE16 roll = static_cast<ANGLE16>(Atan2Angle(a[1], -ax) + 0x8000);
    const int64_t sinR = SinAngle(roll), cosR = CosAngle(roll), sinP = SinAngle(pitch), cosP = CosAngle(pitch);
    const int64_t hx = (((sinR * sinP) >> 14) * aspectX + 0x2000) >> 14;
    const int64_t hy = (((cosR * sinP) >> 14) * aspectY + 0x2000) >> 14;
    const int64_t d = (cosP * scale + 0x2000) >> 14;
    // Band spacing and the lines' direction. A scale of 0 or below has no
    // horizon line: the view takes one colour.
    const int64_t sc = (gWorldConfigFlags & kConfigFlagHorizonUnscaled) ? 0x4000 : scale;
    if (scale <= 0 || sc <= 0 || d <= 0) {
        FillWhole(rect, whole);
        return;
    }
    const int64_t w = (int64_t(hw) * aspectX) >> 14, h = (int64_t(hh) * aspectY) >> 14;
    const int64_t stepX = ((sinR * w + 0x2000) >> 6) / sc, stepY = ((cosR * h + 0x2000) >> 6) / sc;
    const int64_t dirX = (cosR * w + 0x2000) >> 14, dirY = (h * sinR + 0x2000) >> 14;

    // The band lines from the top one (sky side) down; a region is
    // filled above each line that crosses the view, its colour changing after
    // every line, also after lines that miss the view.
    const int64_t x0 = hx * hw / d - stepX * groundLines + cx;
    const int64_t y0 = stepY * groundLines - hy * hh / d + cy;
    const int32_t lines = groundLines + skyLines + 1;
    uint8_t colour = sky, afterLowest = sky;
    bool crossed = false;
    Point upperA{}, upperB{};
    for (int32_t j = lines - 1; j >= 0; --j) {
        const int32_t k = 10 - groundLines + j;
        Point pa, pb;
        const bool crosses = CrossRect(x0 + j * stepX, y0 - j * stepY, dirX, dirY, rect, &pa, &pb);
        if (crosses) {
            StartPolygon(colour);
            PutVertex(pa);
            PutVertex(pb);
            if (!crossed) {
                PutCorners(pb, pa);
            } else {
                PutCorners(pb, upperB);
                PutVertex(upperB);
                PutVertex(upperA);
                PutCorners(upperA, pa);
            }
            ScanConvertPolygon(gPolygonRecord);
            crossed = true;
            upperA = pa;
            upperB = pb;
        }
        if (k == 10) colour = static_cast<uint8_t>(ground - groundStep * groundLines);
        else if (k > 10) colour = static_cast<uint8_t>(colour - skyStep);
        else colour = static_cast<uint8_t>(colour + groundStep);
        if (crosses) afterLowest = colour;
    }
    if (!crossed) {
        FillWhole(rect, whole);
        return;
    }
    // Below the lowest crossing line: the colour after it (the lines that
    // miss the view below it change nothing that is seen).
    StartPolygon(afterLowest);
    PutVertex(upperB);
    PutVertex(upperA);
    PutCorners(upperA, upperB);
    ScanConvertPolygon(gPolygonRecord);
}

// ---- background picture -------------------------------------------------------------------------

// The data-slot pictures decoded for the background-picture slots: the data
// slot's block and length they came from, and the engine block holding the
// image record and the pixels (null when the picture did not decode).
struct T_SLOTPICTURE {
    const uint8_t* source;
    int32_t length;
    uint8_t* block;
};
T_SLOTPICTURE gSlotPictures[kDataSlotCount];

void DropSlotPicture(int32_t n) {
    T_SLOTPICTURE& d = gSlotPictures[n];
    if (d.block && gBackgroundPictures[n].slot == d.block) {
        gBackgroundPictures[n].slot = nullptr;
        gBackgroundPictures[n].pixels = nullptr;
    }
    FreeMemory(d.block);
    d = {};
}

// Background-picture slot n shows data slot n's picture, decoded once per
// block and length of the data slot.
void TakeSlotPicture(int32_t n) {
    T_BACKGROUNDPICTURE& p = gBackgroundPictures[n];
    T_SLOTPICTURE& d = gSlotPictures[n];
    if (p.pixels && p.slot != d.block) return;  // a picture of its own
    const uint8_t* data = gDataSlots[n];
    const int32_t length = gDataSlotLength[n];
    if (data == d.source && length == d.length) return;
    DropSlotPicture(n);
    d.source = data;
    d.length = length;
    if (!data || length <= 0) return;
    int32_t w = 0, h = 0;
    std::vector<uint8_t> pixels, palette;
    std::string why;
    if (!DecodePcxPicture(data, size_t(length), &w, &h, &pixels, &palette, &why) || w > INT16_MAX || h > INT16_MAX) return;
    d.block = static_cast<uint8_t*>(AllocMemory(int32_t(kImageRecordSize + pixels.size())));
    if (!d.block) return;
    std::memset(d.block, 0, kImageRecordSize);
    StoreI16(d.block, IMAGEREC_WIDTH, int16_t(w));
    StoreI16(d.block, IMAGEREC_HEIGHT, int16_t(h));
    std::memcpy(d.block + kImageRecordSize, pixels.data(), pixels.size());
    StoreU32(d.block, IMAGEREC_PIXELS, RefOf(d.block + kImageRecordSize));
    p.slot = d.block;
    p.pixels = d.block + kImageRecordSize;
}

void DrawBackgroundPicture() {
    const int32_t n = ViewWord(VIEWREC_BACKDROP);
    if (n < 0 || n >= kBackgroundPictureCount) return;
    if (n < kDataSlotCount) TakeSlotPicture(n);
    const T_BACKGROUNDPICTURE& p = gBackgroundPictures[n];
    if (!p.pixels || !p.slot) return;
    const int32_t left = ViewWord(VIEWREC_LEFT), right = ViewWord(VIEWREC_RIGHT);
    const int32_t top = ViewWord(VIEWREC_TOP), bottom = ViewWord(VIEWREC_BOTTOM);
    const int32_t ox = p.offsetX, oy = p.offsetY;
    if (ox > 0) FillRect2D(Clamp16(left), Clamp16(top), Clamp16(left + ox - 1), Clamp16(bottom), 1);
    if (oy > 0) FillRect2D(Clamp16(left + ox), Clamp16(top), Clamp16(right), Clamp16(top + oy - 1), 1);
    static T_PICTUREREQUEST request;
    request = {};
    request.data = p.pixels;
    request.slot = p.slot;
    request.length = static_cast<uint32_t>(std::max(0, int32_t(LoadI16(p.slot, IMAGEREC_WIDTH))) *
                                           std::max(0, int32_t(LoadI16(p.slot, IMAGEREC_HEIGHT))));
    request.mode = 2;
    if (n != gBackgroundImage) {
        request.mode = 6;
        gBackgroundImage = static_cast<int16_t>(n);
    }
    request.x = Clamp16(left + ox);
    request.y = Clamp16(top + oy);
    request.width = Clamp16(2 * ViewWord(VIEWREC_HALF_WIDTH) - ox + 1);
    request.height = Clamp16(2 * ViewWord(VIEWREC_HALF_HEIGHT) - oy + 1);
    CallDisplayOp(DISPOP_PICTURE, &request);
}

// ---- instruments ----------------------------------------------------------------------------------

uint8_t StyleByte(uint32_t style, int i) { return static_cast<uint8_t>(style >> (8 * i)); }

void DrawInstrumentText(const uint8_t* r, const char* text, uint32_t style) {
    uint8_t flags = 3;
    if (gInstrumentsDirty == 1 || !(CurrentScreenFlags() & SCREEN_CLEAR_TWICE)) flags = 2;
    DrawText2D(LoadI16(r, INSTR_X), LoadI16(r, INSTR_Y), StyleByte(style, 3), StyleByte(style, 2), StyleByte(style, 1), -1,
               StyleByte(style, 0), flags, text);
}

// The filled part of a bar of `extent` pixels beyond its first one.
int32_t BarFill(int32_t v, int32_t extent) {
    if (v > 1000) return extent - 1;
    if (v < 0) return 0;
    return static_cast<int32_t>((int64_t(v) * (extent - 1) + 500) / 1000);
}

void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    FillRect2D(Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), colour);
}

void DrawGauge(uint8_t* r, int32_t kind) {
    const int32_t x = LoadI16(r, INSTR_X), y = LoadI16(r, INSTR_Y);
    const int32_t w = LoadI16(r, INSTR_WIDTH), h = LoadI16(r, INSTR_HEIGHT);
    const int32_t v = LoadI32(r, INSTR_VALUE);
    const uint32_t style = LoadU32(r, INSTR_STYLE);
    const uint8_t colour = StyleByte(style, 3);
    if (w > 0 && h > 0) {
        Rect(x, y, x + w - 1, y + h - 1, StyleByte(style, 2));
        switch (kind) {
            case INSTRUMENT_BAR_LEFT:
                Rect(x, y, x + BarFill(v, w), y + h - 1, colour);
                break;
            case INSTRUMENT_BAR_RIGHT:
                Rect(x + w - 1 - BarFill(v, w), y, x + w - 1, y + h - 1, colour);
                break;
            case INSTRUMENT_BAR_BOTTOM:
                Rect(x, y + h - 1 - BarFill(v, h), x + w - 1, y + h - 1, colour);
                break;
            case INSTRUMENT_BAR_TOP:
                Rect(x, y, x + w - 1, y + BarFill(v, h), colour);
                break;
            default: {  // the dial: a needle from the centre
                const ANGLE16 angle = static_cast<ANGLE16>(int64_t(v) * 65536 / 360);
                const int32_t rx = (w - 1) / 2, ry = (h - 1) / 2;
                const int32_t cx = x + rx, cy = y + ry;
                T_LINEREC line{};
                line.x0 = Clamp16(cx);
                line.y0 = Clamp16(cy);
                line.x1 = Clamp16(cx + ((int64_t(rx) * SinAngle(angle) + 0x2000) >> 14));
                line.y1 = Clamp16(cy - ((int64_t(ry) * CosAngle(angle) + 0x2000) >> 14));
                line.colour = colour;
                line.shade = 255;
                CallDisplayOp(DISPOP_LINE, &line);
                break;
            }
        }
        if (StyleByte(style, 1)) {
            Rect(x, y, x + w - 1, y, colour);
            Rect(x, y + h - 1, x + w - 1, y + h - 1, colour);
            Rect(x, y, x, y + h - 1, colour);
            Rect(x + w - 1, y, x + w - 1, y + h - 1, colour);
        }
    }
    // The complement of the value: redrawn every frame.
    StoreU32(r, INSTR_VALUE, ~static_cast<uint32_t>(v));
}

// The record of image n of the current display, when it has pixels.
uint8_t* InstrumentImage(int32_t n) {
    const int d = gCurrentDisplayDevice;
    uint8_t* table = (d >= 0 && d < kDevicesPerClass) ? gWindowImageTables[d] : nullptr;
    if (!table || n < 1 || n >= gImageCount || n >= kWorldImageCount) return nullptr;
    uint8_t* rec = table + kImageRecordSize * n;
    return LoadU32(rec, IMAGEREC_PIXELS) ? rec : nullptr;
}

void DrawInstrumentImage(uint8_t* r, int32_t previous) {
    uint8_t* image = InstrumentImage(LoadI32(r, INSTR_VALUE));
    if (!image) return;
    const uint8_t format = StyleByte(LoadU32(r, INSTR_STYLE), 0);
    StoreI16(image, IMAGEREC_X, LoadI16(r, INSTR_X));
    StoreI16(image, IMAGEREC_Y, LoadI16(r, INSTR_Y));
    StoreI16(r, INSTR_WIDTH, LoadI16(image, IMAGEREC_WIDTH));
    StoreI16(r, INSTR_HEIGHT, LoadI16(image, IMAGEREC_HEIGHT));
    HidePointer();
    if (format == 0 || (format & 0x10))
        if (uint8_t* old = InstrumentImage(previous)) CallDisplayOp(DISPOP_REMOVE_IMAGE, PtrOf(LoadU32(old, IMAGEREC_STATE)));
    if (format & 3) {
        StoreI16(image, IMAGEREC_MODE, gInstrumentsDirty ? 2 : (format & 3));
        CallDisplayOp(DISPOP_IMAGE, image);
        if (auto* state = static_cast<uint8_t*>(PtrOf(LoadU32(image, IMAGEREC_STATE)))) *state = format & 3;
    }
    ShowPointer();
}

void DrawHorizon() {
    // Only the part of the view that lies on the screen and inside the span
    // list is drawn: the view words are narrowed to it while the bands are
    // filled (the border walks and the span points read them).
    int32_t rect[4] = {ViewWord(VIEWREC_LEFT), ViewWord(VIEWREC_TOP), ViewWord(VIEWREC_RIGHT), ViewWord(VIEWREC_BOTTOM)};
    rect[0] = std::max(rect[0], 0);
    rect[1] = std::max(rect[1], 0);
    int32_t lastLine = kSpanListLines - 1;
    if (const T_SCREENDESC* screen = CurrentScreen()) {
        rect[2] = std::min<int32_t>(rect[2], screen->width - 1);
        lastLine = std::min<int32_t>(lastLine, screen->height - 1);
    }
    rect[3] = std::min(rect[3], lastLine);
    if (rect[0] > rect[2] || rect[1] > rect[3]) return;
    uint8_t saved[8];
    std::memcpy(saved, gCurrentView + VIEWREC_LEFT, sizeof saved);
    StoreI16(gCurrentView, VIEWREC_LEFT, static_cast<int16_t>(rect[0]));
    StoreI16(gCurrentView, VIEWREC_RIGHT, static_cast<int16_t>(rect[2]));
    StoreI16(gCurrentView, VIEWREC_TOP, static_cast<int16_t>(rect[1]));
    StoreI16(gCurrentView, VIEWREC_BOTTOM, static_cast<int16_t>(rect[3]));
    DrawHorizonIn(rect);
    std::memcpy(gCurrentView + VIEWREC_LEFT, saved, sizeof saved);
}

bool IsTextKind(uint16_t kind) { return kind <= INSTRUMENT_TEXT; }

// Whether a text instrument (its cells: the record's width and height in
// cells of its font, at least one each) lies partly on the picture of the
// view just drawn in the viewer. That picture is painted over the whole view
// every frame, so such an instrument has to be drawn again every frame, as
// bars and dials are; one on the rest of the screen stays as it was drawn.
bool OnViewPicture(const uint8_t* r, uint32_t style) {
    if (gEditorKind != EDITOR_BEHOLDER || !IsTextKind(LoadU16(r, INSTR_KIND))) return false;
    if (LoadU16(gCurrentView, VIEWREC_FLAGS) & VIEWFLAG_IMAGE) return false;
    int16_t cw = 0, ch = 0;
    GetFontCellSize(StyleByte(style, 1), &cw, &ch);
    const int32_t columns = std::max(1, LoadI16(r, INSTR_WIDTH) & kDigitsWidthMask);
    const int32_t rows = std::max<int32_t>(1, LoadI16(r, INSTR_HEIGHT));
    const int32_t left = LoadI16(r, INSTR_X), top = LoadI16(r, INSTR_Y);
    const int32_t right = left + columns * cw - 1, bottom = top + rows * ch - 1;
    return left <= ViewWord(VIEWREC_RIGHT) && right >= ViewWord(VIEWREC_LEFT) && top <= ViewWord(VIEWREC_BOTTOM) &&
           bottom >= ViewWord(VIEWREC_TOP);
}

}  // namespace

void ForgetBackgroundPicture(int32_t n) {
    if (n >= 0 && n < kDataSlotCount) DropSlotPicture(n);
}

// ---- interfaces ------------------------------------------------------------------------------------

void DrawViewBackground() {
    switch (gBackgroundMode) {
        case BACKGROUND_PLAIN:
            ClearViewBackground();
            break;
        case BACKGROUND_PICTURE:
            DrawBackgroundPicture();
            break;
        case BACKGROUND_HORIZON:
            if (CurrentScreenFlags() & SCREEN_OWN_BACKGROUND) CallDisplayOp(DISPOP_BACKGROUND, nullptr);
            else DrawHorizon();
            break;
        default:
            break;
    }
}

void UpdateInstruments(int16_t view) {
    if (gEditorKind != EDITOR_BEHOLDER && gEditorKind != EDITOR_LAYOUT) return;
    uint8_t* v = ViewRecord(view);
    if (!v) return;
    const int32_t count = ViewInstrumentCount(v);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* r = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i;
        const uint16_t variable = LoadU16(r, INSTR_VARIABLE);
        if (LoadU16(r, INSTR_KIND) == INSTRUMENT_NONE || variable >= kInstrumentCount) continue;
        const uint32_t value = gInstrumentVariables[variable], style = gInstrumentStyles[variable];
        if (value == LoadU32(r, INSTR_VALUE) && style == LoadU32(r, INSTR_STYLE) && !OnViewPicture(r, style)) continue;
        const int32_t previous = LoadI32(r, INSTR_VALUE);
        StoreU32(r, INSTR_VALUE, value);
        StoreU32(r, INSTR_STYLE, style);
        DrawInstrument(r, previous);
    }
}

void DrawInstrument(uint8_t* r, int32_t previous) {
    const uint16_t kind = LoadU16(r, INSTR_KIND);
    const int32_t value = LoadI32(r, INSTR_VALUE);
    const uint32_t style = LoadU32(r, INSTR_STYLE);
    switch (kind) {
        case INSTRUMENT_DECIMAL:
        case INSTRUMENT_HEX:
        case INSTRUMENT_BINARY: {
            // The record's width word formats the digits (its field width held
            // to what the buffer takes).
            int32_t format = LoadU16(r, INSTR_WIDTH);
            format = (format & ~kDigitsWidthMask) | std::min(format & kDigitsWidthMask, 40);
            char digits[48];
            char* end = kind == INSTRUMENT_DECIMAL ? IntToDecimal(value, digits, format)
                        : kind == INSTRUMENT_HEX   ? IntToHex(value, digits, format)
                                                   : IntToBinary(value, digits, format);
            *end = 0;
            DrawInstrumentText(r, digits, style);
            break;
        }
        case INSTRUMENT_TEXT: {
            const char* text = static_cast<const char*>(PtrOf(static_cast<Ref32>(value)));
            if (text && ArenaContains(text)) DrawInstrumentText(r, text, style);
            break;
        }
        case INSTRUMENT_IMAGE:
            DrawInstrumentImage(r, previous);
            break;
        case INSTRUMENT_BAR_LEFT:
        case INSTRUMENT_BAR_RIGHT:
        case INSTRUMENT_BAR_BOTTOM:
        case INSTRUMENT_BAR_TOP:
        case INSTRUMENT_DIAL:
            DrawGauge(r, kind);
            break;
        default:
            if (void* cell = gApiVectors[kInstrumentCell]; cell && !IsEmptyCallback(cell))
                reinterpret_cast<void (*)(uint8_t*)>(cell)(r);
            break;
    }
}
