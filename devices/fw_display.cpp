// "FWDISP.DEV": the software display device. It draws into an 8-bit
// palettised surface in memory; present copies the surface to the presented
// frame that a host paints (or a test reads). It sets no capability flag, so
// the engine scan-converts every fill into spans and this device follows the
// spans exactly. Every operation cell is filled.
//
// How it reads what the engine leaves to a device:
// - A colour is drawn through its colour-information entry {colour[4],
//   clear[4]}: the pixel at (x, y) takes colour[(y & 1) * 2 + (x & 1)] and is
//   left as it was where that position's clear byte is set (colour 0 is all
//   clear: it draws nothing). Without colour information the index is drawn.
// - Text: +4 is a format word (bit 3: y is the text's baseline row, else the
//   top of its cells), +6 the font number (fonts outside the font file use
//   font 0), +10 the background (0 = none), +11 the text colour. Every text
//   call answers {x after the text, y, cell width, cell height}.
// - Draw modes (image +12, text flags): bit 1 draws into the frame (the
//   drawing surface, or the image a request 2 points at), bit 0 onto the
//   visible (presented) frame; neither means the frame.
// - An image is drawn with its hot spot at x, y; index 0 is transparent. Its
//   save area holds {state, target, int16 x, y, w, h} and then the pixels it
//   covered; images get save areas of 10 + width * height bytes.
// - A background picture is width x height pixels, row by row; a picture
//   file (kind 4) is a PCX picture, drawn with its palette (see
//   T_PICTUREREQUEST).
// - A pixel row (cell 27) draws each pixel as a span of its colour would;
//   cell 28 draws many pixel rows.
// - Modes 0 to 2 are 320 x 240, 640 x 480 and 800 x 600; mode 3 fills the
//   host's window: its size is what the host last gave (640 x 480 until then),
//   kept within 16 x 16 and 2048 x 1024 (the engine's span list).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "platform/pcx_picture.h"

namespace {

struct Mode {
    int16_t width, height;
};
// Every mode fits the engine's span list (at most kSpanListLines lines).
constexpr Mode kModes[] = {{320, 240}, {640, 480}, {800, 600}};
constexpr uint8_t kFillMode = 3;
constexpr uint8_t kHighestMode = kFillMode;
static_assert(kModes[kFillMode - 1].height <= kSpanListLines, "a mode taller than the span list");
constexpr int16_t kFillMin = 16, kFillMaxWidth = 2048, kFillMaxHeight = kSpanListLines;
Mode gFillSize = {640, 480};
void (*gPresentHook)();

struct Target {
    uint8_t* px;
    int32_t w, h;
};

bool gOpen;
int16_t gOpenStatus[2];
int16_t gLibraryStatus;
uint8_t gInfo[40] = {0, 0, 1, 0, 'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', ' ', 'd', 'i', 's', 'p', 'l', 'a', 'y'};
T_SCREENDESC gScreen;
uint8_t gMode;
std::vector<uint8_t> gPixels, gPresented;
uint8_t gPalette[768];
uint8_t gColourInfo[256 * 8];
// Per position in a 2 x 2 cell ((y & 1) * 2 + (x & 1)) and colour, what a
// pixel row writes: kRowPaintDraws with the colour to draw, 0 to leave the
// pixel (a clear position, colour 0); made from the colour information as
// it changes.
constexpr uint16_t kRowPaintDraws = 0x100;
uint16_t gRowPaint[4][256];
bool gHaveColourInfo;
const uint8_t* gFont;  // the font file's data from its byte 256, or null
const T_DISPLAYPARAMS* gParams;  // the open record; a new font is taken from it with the palette
int32_t gPresentCount;
std::vector<uint32_t> gImagePairs;
T_IMAGETABLEANSWER gImageAnswer;
int16_t gPointSize = 4;
bool gAlternate, gInterlace;
// The graphics configurations this device offers: its own one, whose
// information word is the bits per pixel (8) with 0x40, drawn by the
// program's own renderer; or the list a host offered in its place.
uint32_t gOwnConfigInfo[] = {DISPCFG_OWN_RENDERER};
const char* gOwnConfigNames[] = {"8-bit palette"};
uint32_t* gConfigInfo = gOwnConfigInfo;
const char** gConfigNames = gOwnConfigNames;
int16_t gConfigCount = int16_t(sizeof gOwnConfigInfo / sizeof gOwnConfigInfo[0]);
int16_t gConfiguration;
Target gImageTarget;  // px non-null while drawing into an image
T_TEXTSIZE gTextSize;
T_DISPLAYSURFACE gSurfaceRecord;

void SetMode(uint8_t mode) {
    gMode = std::min(mode, kHighestMode);
    gScreen = {};
    Mode size = gMode == kFillMode ? gFillSize : kModes[gMode];
    gScreen.width = size.width;
    gScreen.height = size.height;
    gScreen.flags = 0;
    gScreen.highestMode = kHighestMode;
    gScreen.configCount = gConfigCount;
    gScreen.currentConfig = gConfiguration;
    gScreen.configInfo = gConfigInfo;
    gScreen.configNames = gConfigNames;
    gPixels.assign(size_t(gScreen.width) * size_t(gScreen.height), 0);
    gPresented = gPixels;
    gImageTarget = {};
}

Target Frame() {
    if (gImageTarget.px) return gImageTarget;
    return {gPixels.empty() ? nullptr : gPixels.data(), gScreen.width, gScreen.height};
}
Target Visible() { return {gPresented.empty() ? nullptr : gPresented.data(), gScreen.width, gScreen.height}; }

// The surfaces a draw mode addresses: the first is the one saved and restored.
int Targets(int mode, Target* out) {
    int n = 0;
    if ((mode & 2) || !(mode & 1)) out[n++] = Frame();
    if (mode & 1) out[n++] = Visible();
    return n;
}

inline void Plot(const Target& t, int32_t x, int32_t y, uint8_t c) {
    if (!t.px || x < 0 || y < 0 || x >= t.w || y >= t.h) return;
    if (gHaveColourInfo) {
        int q = ((y & 1) << 1) | (x & 1);
        if (gColourInfo[c * 8 + 4 + q]) return;
        c = gColourInfo[c * 8 + q];
    }
    t.px[size_t(y) * size_t(t.w) + size_t(x)] = c;
}

// How a colour fills a line: its pixel for even and odd x on that line and
// whether each is left clear (the 2 x 2 dither of its colour information).
struct RowPaint {
    uint8_t colour[2];
    bool clear[2];
    bool plain;  // one colour, nothing clear: the run is one fill
};

RowPaint PaintOf(uint8_t c, int32_t y) {
    RowPaint p{{c, c}, {false, false}, true};
    if (!gHaveColourInfo) return p;
    const uint8_t* info = gColourInfo + c * 8;
    const int row = (y & 1) << 1;
    for (int k = 0; k < 2; ++k) {
        p.colour[k] = info[row + k];
        p.clear[k] = info[4 + row + k] != 0;
    }
    p.plain = info[0] == info[1] && info[0] == info[2] && info[0] == info[3] && !info[4] && !info[5] && !info[6] && !info[7];
    return p;
}

// Makes gRowPaint from the colour information (or from none: each colour
// itself, 0 nothing).
void MakeRowPaint() {
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 256; ++c) {
            const uint8_t* info = gColourInfo + c * 8;
            const bool drawn = c != 0 && (!gHaveColourInfo || !info[4 + q]);
            gRowPaint[q][c] = drawn ? uint16_t(kRowPaintDraws | (gHaveColourInfo ? info[q] : c)) : 0;
        }
}

// Sets n bytes (n >= 1) to c; runs of a few pixels, the most common, by
// two overlapping stores each.
inline void FillBytes(uint8_t* at, uint8_t c, int32_t n) {
    if (n > 16) {
        std::memset(at, c, size_t(n));
        return;
    }
    const uint64_t eight = 0x0101010101010101ull * c;
    if (n >= 8) {
        std::memcpy(at, &eight, 8);
        std::memcpy(at + n - 8, &eight, 8);
    } else if (n >= 4) {
        const uint32_t four = uint32_t(eight);
        std::memcpy(at, &four, 4);
        std::memcpy(at + n - 4, &four, 4);
    } else {
        at[0] = c;
        at[n - 1] = c;
        at[n / 2] = c;
    }
}

// One inclusive run of line y, painted as `p` says for that line.
void FillRun(const Target& t, int32_t y, int32_t x0, int32_t x1, const RowPaint& p) {
    if (!t.px || y < 0 || y >= t.h) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.w - 1);
    if (x0 > x1) return;
    uint8_t* row = t.px + size_t(y) * size_t(t.w);
    if (p.plain) {
        std::memset(row + x0, p.colour[0], size_t(x1 - x0 + 1));
        return;
    }
    for (int32_t x = x0; x <= x1; ++x)
        if (!p.clear[x & 1]) row[x] = p.colour[x & 1];
}

// ---- cells ------------------------------------------------------------------------------------

void* Open(void* arg) {
    if (!arg) return gInfo;
    auto* block = static_cast<T_DEVICEPARAMBLOCK*>(arg);
    auto* p = static_cast<T_DISPLAYPARAMS*>(block->data);
    gHaveColourInfo = false;
    gFont = nullptr;
    if (p && p->paletteRgb) std::memcpy(gPalette, p->paletteRgb, sizeof gPalette);
    if (p && p->colourInfo) {
        std::memcpy(gColourInfo, p->colourInfo, sizeof gColourInfo);
        gHaveColourInfo = true;
    }
    MakeRowPaint();
    if (p) gFont = p->fontRecords;
    gParams = p;
    gOpen = true;
    gPresentCount = 0;
    gAlternate = gInterlace = false;
    gConfiguration = 0;  // a device opened again starts on its first configuration
    SetMode(1);
    return gOpenStatus;
}

void* Request(void* arg) {
    auto* r = static_cast<T_DISPLAYREQUEST*>(arg);
    if (!r) return nullptr;
    gPointSize = std::clamp<int16_t>(r->pointSize, 4, 20);
    switch (r->code) {
        case DISPREQ_SET_MODE:
        case DISPREQ_RESEND_MODE:
            if (r->mode == 255) gAlternate = false;
            else if (r->mode != gMode || gPixels.empty() || (gMode == kFillMode && (gScreen.width != gFillSize.width ||
                                                                                   gScreen.height != gFillSize.height)))
                SetMode(r->mode);
            return &gScreen;
        case DISPREQ_ALTERNATE:
            gAlternate = r->mode == 255;
            return nullptr;
        case DISPREQ_IMAGE_TARGET:
            if (r->mode == 255 && r->data && r->param5 > 0 && r->param7 > 0)
                gImageTarget = {static_cast<uint8_t*>(r->data), r->param5, r->param7};
            else
                gImageTarget = {};
            return nullptr;
        case DISPREQ_INTERLACE:
            gInterlace = r->mode == 255;
            return nullptr;
        default:
            return nullptr;
    }
}

void* Close(void*) {
    gOpen = false;
    gParams = nullptr;
    gPixels.clear();
    gPresented.clear();
    gImageTarget = {};
    return nullptr;
}

// Fills every run of the listed lines and leaves their counts at 0.
void* Spans(void* arg) {
    auto* s = static_cast<T_SPANLIST*>(arg);
    if (!s) return nullptr;
    Target t = Frame();
    int first = std::max<int>(0, s->firstLine);
    int last = std::min<int>(s->firstLine + s->lineCount, kSpanListLines);
    if (!t.px) {
        for (int y = first; y < last; ++y) s->lines[y].count = 0;
        return nullptr;
    }
    // The colour's paint for even and odd lines, worked out once for the list.
    const RowPaint paint[2] = {PaintOf(s->colour, 0), PaintOf(s->colour, 1)};
    for (int y = first; y < last; ++y) {
        T_SPANLINE& line = s->lines[y];
        const int n = line.count;
        line.count = 0;
        if (n < 2 || y >= t.h) continue;
        uint8_t* row = t.px + size_t(y) * size_t(t.w);
        const RowPaint& p = paint[y & 1];
        for (int i = 0; i + 1 < std::min(n, 4); i += 2) {
            const int32_t x0 = std::max<int32_t>(line.x[i], 0), x1 = std::min<int32_t>(line.x[i + 1], t.w - 1);
            if (x0 > x1) continue;
            if (p.plain) FillBytes(row + x0, p.colour[0], x1 - x0 + 1);
            else
                for (int32_t x = x0; x <= x1; ++x)
                    if (!p.clear[x & 1]) row[x] = p.colour[x & 1];
        }
    }
    return nullptr;
}

// One row of pixels of many colours into `t`, each through its colour
// information as Spans paints it; index 0 is left clear.
void DrawPixelRow(const Target& t, const T_PIXELROW& r) {
    if (!t.px || !r.pixels || r.y < 0 || r.y >= t.h) return;
    const int32_t x0 = std::max<int32_t>(r.x, 0), x1 = std::min<int32_t>(int32_t(r.x) + r.count, t.w);
    if (x0 >= x1) return;
    uint8_t* const to = t.px + size_t(r.y) * size_t(t.w) + x0;
    const uint8_t* const from = r.pixels + (x0 - r.x);
    // The line's paint for the row's first column and for the next; copies
    // the row's stores cannot be taken to change.
    const int lineQuarter = (r.y & 1) << 1;
    const uint16_t* const first = gRowPaint[lineQuarter | (x0 & 1)];
    const uint16_t* const second = gRowPaint[lineQuarter | (~x0 & 1)];
    const int32_t n = x1 - x0;
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        if (const uint16_t p = first[from[i]]) to[i] = uint8_t(p);
        if (const uint16_t p = second[from[i + 1]]) to[i + 1] = uint8_t(p);
    }
    if (i < n)
        if (const uint16_t p = first[from[i]]) to[i] = uint8_t(p);
}

void* PixelRow(void* arg) {
    auto* r = static_cast<const T_PIXELROW*>(arg);
    if (!r) return nullptr;
    DrawPixelRow(Frame(), *r);
    return arg;
}

// Many pixel rows, each as PixelRow draws it.
void* PixelRows(void* arg) {
    auto* r = static_cast<const T_PIXELROWS*>(arg);
    if (!r) return nullptr;
    const Target t = Frame();
    if (r->rows)
        for (int32_t i = 0; i < r->count; ++i) DrawPixelRow(t, r->rows[i]);
    return arg;
}

// A line with both ends drawn, clipped to the frame.
void* Line(void* arg) {
    auto* l = static_cast<T_LINEREC*>(arg);
    if (!l) return nullptr;
    Target t = Frame();
    int32_t x = l->x0, y = l->y0, x1 = l->x1, y1 = l->y1;
    int32_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        Plot(t, x, y, l->colour);
        if (x == x1 && y == y1) break;
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return nullptr;
}

struct Font {
    int32_t w = 6, h = 8, first = 0, count = 0, rowBytes = 1, baseline = 7;
    const uint8_t* glyphs = nullptr;
};

// Font n of the font file (font 0 when n is not in it); a blank 6 x 8 font
// when there is no usable font file. A character count of 0 stands for 256.
Font FontOf(int32_t n) {
    Font f;
    if (!gFont) return f;
    // The font block is an engine block that starts FONT_COUNT bytes before the data.
    const uint8_t* block = gFont - FONT_COUNT;
    size_t size = ArenaRequestedSize(block);
    if (size < FONT_OFFSETS) return f;
    int32_t fonts = LoadI16(block, FONT_COUNT);
    if (fonts <= 0 || FONT_OFFSETS + size_t(fonts) * 4 > size) return f;
    if (n < 0 || n >= fonts) n = 0;
    int64_t at = LoadI32(block, FONT_OFFSETS + size_t(n) * 4);
    if (at < FONT_COUNT || size_t(at) + FONTREC_HEAD > size) return f;
    const uint8_t* r = block + at;
    Font g;
    g.w = r[FONTREC_WIDTH], g.h = r[FONTREC_HEIGHT], g.first = r[FONTREC_FIRST];
    g.count = r[FONTREC_CHARACTERS] ? r[FONTREC_CHARACTERS] : 256;
    g.rowBytes = r[FONTREC_ROW_BYTES], g.baseline = r[FONTREC_BASELINE];
    if (g.w < 1 || g.w > 32 || g.h < 1 || g.h > 64 || g.rowBytes != (g.w + 7) / 8) return f;
    if (size_t(at) + FONTREC_HEAD + size_t(g.count) * size_t(g.h) * size_t(g.rowBytes) > size) return f;
    g.glyphs = r + FONTREC_HEAD;
    return g;
}

void* Text(void* arg) {
    auto* t = static_cast<T_TEXTREC*>(arg);
    if (!t) return nullptr;
    Font f = FontOf(t->font);
    int32_t x = t->x;
    int32_t top = (t->format & 8) ? t->y - f.baseline : t->y;
    Target targets[2];
    int nt = Targets(t->flags, targets);
    if (t->text) {
        for (int32_t i = 0; t->count < 0 || i < t->count; ++i) {
            auto ch = static_cast<uint8_t>(t->text[i]);
            if (!ch) break;
            int32_t g = ch - f.first;
            bool known = f.glyphs && g >= 0 && g < f.count;
            for (int32_t row = 0; row < f.h; ++row)
                for (int32_t col = 0; col < f.w; ++col) {
                    bool set = known && (f.glyphs[(size_t(g) * size_t(f.h) + size_t(row)) * size_t(f.rowBytes) + size_t(col / 8)] &
                                         (0x80 >> (col % 8)));
                    for (int k = 0; k < nt; ++k) {
                        if (set) Plot(targets[k], x + col, top + row, t->foreground);
                        else if (t->background) Plot(targets[k], x + col, top + row, t->background);
                    }
                }
            x += f.w;
        }
    }
    gTextSize = {int16_t(x), t->y, int16_t(f.w), int16_t(f.h)};
    return &gTextSize;
}

// A picture file in the engine's picture form at x, y, cut to width x
// height, drawn into the frame and onto the visible screen (the host shows
// it at once); its palette, while the marker of the palette block is there,
// becomes the device's. The request when drawn, null when the bytes are not
// such a picture or nothing of it lies on the screen.
void* PcxFilePicture(T_PICTUREREQUEST* r) {
    int32_t pw = 0, ph = 0;
    std::vector<uint8_t> pixels, palette;
    std::string why;
    if (!DecodePcxPicture(r->data, r->length, &pw, &ph, &pixels, &palette, &why)) return nullptr;
    const int32_t w = std::min<int32_t>(r->width, pw), h = std::min<int32_t>(r->height, ph);
    const int32_t x0 = std::max<int32_t>(r->x, 0), y0 = std::max<int32_t>(r->y, 0);
    const int32_t x1 = std::min<int32_t>(r->x + w, gScreen.width), y1 = std::min<int32_t>(r->y + h, gScreen.height);
    Target targets[2] = {Frame(), Visible()};
    if (gImageTarget.px || !targets[0].px || x1 <= x0 || y1 <= y0) return nullptr;
    for (const Target& t : targets) {
        if (!t.px) continue;
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(t.px + size_t(y) * size_t(t.w) + size_t(x0),
                        pixels.data() + size_t(y - r->y) * size_t(pw) + size_t(x0 - r->x), size_t(x1 - x0));
    }
    if (palette.size() == sizeof gPalette) std::memcpy(gPalette, palette.data(), sizeof gPalette);
    if (gPresentHook) gPresentHook();
    return r;
}

// Background picture placed at x, y and cut to width x height: a slot's
// picture has the rows of its image record, a data-slot picture is width
// pixels wide.
void* Picture(void* arg) {
    auto* r = static_cast<T_PICTUREREQUEST*>(arg);
    if (!r || !r->data || r->width <= 0 || r->height <= 0) return nullptr;
    if (r->mode == PICTMODE_PCX_FILE) return PcxFilePicture(r);
    int32_t rowLength = r->width, rows = r->height;
    if (r->slot) {
        rowLength = LoadI16(r->slot, IMAGEREC_WIDTH);
        rows = LoadI16(r->slot, IMAGEREC_HEIGHT);
        if (rowLength <= 0 || rows <= 0) return nullptr;
    }
    if (int64_t(rowLength) * rows > r->length) return nullptr;
    const int32_t w = std::min<int32_t>(r->width, rowLength), h = std::min<int32_t>(r->height, rows);
    Target t = Frame();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t px = r->x + x, py = r->y + y;
            if (t.px && px >= 0 && py >= 0 && px < t.w && py < t.h)
                t.px[size_t(py) * size_t(t.w) + size_t(px)] = r->data[size_t(y) * size_t(rowLength) + size_t(x)];
        }
    return nullptr;
}

// Draws an image record (saving what it covers first); with no pixels it
// only saves the rectangle (a capture). Returns the save area.
void* Image(void* arg) {
    auto* rec = static_cast<uint8_t*>(arg);
    if (!rec) return nullptr;
    int32_t w = LoadI16(rec, IMAGEREC_WIDTH), h = LoadI16(rec, IMAGEREC_HEIGHT);
    const auto* pixels = static_cast<const uint8_t*>(PtrOf(LoadU32(rec, IMAGEREC_PIXELS)));
    int32_t x0 = LoadI16(rec, IMAGEREC_X), y0 = LoadI16(rec, IMAGEREC_Y);
    if (pixels) {
        x0 -= LoadI16(rec, IMAGEREC_HOT_X);
        y0 -= LoadI16(rec, IMAGEREC_HOT_Y);
    }
    int mode = LoadI16(rec, IMAGEREC_MODE) & 3;
    Target targets[2];
    int nt = Targets(mode, targets);
    auto* save = static_cast<uint8_t*>(PtrOf(LoadU32(rec, IMAGEREC_STATE)));
    if (w <= 0 || h <= 0) return save;
    // The covered rectangle, clipped to the first target.
    const Target& t = targets[0];
    int32_t cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    int32_t cx1 = std::min(x0 + w, t.w), cy1 = std::min(y0 + h, t.h);
    int32_t cw = std::max(0, cx1 - cx0), ch = std::max(0, cy1 - cy0);
    if (save) {
        size_t need = kSaveAreaHeader + size_t(cw) * size_t(ch);
        size_t room = ArenaRequestedSize(save);  // 0 for a save area carved out of a larger block
        if (t.px && (room == 0 || need <= room)) {
            save[SAVEAREA_MODE] = uint8_t(mode);
            StoreI16(save, SAVEAREA_X, int16_t(cx0));
            StoreI16(save, SAVEAREA_Y, int16_t(cy0));
            StoreI16(save, SAVEAREA_WIDTH, int16_t(cw));
            StoreI16(save, SAVEAREA_HEIGHT, int16_t(ch));
            for (int32_t y = 0; y < ch; ++y)
                std::memcpy(save + kSaveAreaHeader + size_t(y) * size_t(cw),
                            t.px + size_t(cy0 + y) * size_t(t.w) + size_t(cx0), size_t(cw));
            save[SAVEAREA_STATE] |= SAVESTATE_SAVED;
        }
    }
    if (pixels) {
        for (int k = 0; k < nt; ++k) {
            const Target& d = targets[k];
            if (!d.px) continue;
            for (int32_t y = 0; y < h; ++y) {
                int32_t py = y0 + y;
                if (py < 0 || py >= d.h) continue;
                for (int32_t x = 0; x < w; ++x) {
                    int32_t px = x0 + x;
                    uint8_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
                    if (c && px >= 0 && px < d.w) d.px[size_t(py) * size_t(d.w) + size_t(px)] = c;
                }
            }
        }
        if (save) save[SAVEAREA_STATE] |= SAVESTATE_DRAWN;
    }
    return save;
}

// Puts back what the image covered and clears its state.
void* RemoveImage(void* arg) {
    auto* save = static_cast<uint8_t*>(arg);
    if (!save || !(save[SAVEAREA_STATE] & SAVESTATE_SAVED)) return nullptr;
    Target targets[2];
    Targets(save[SAVEAREA_MODE] & 3, targets);
    const Target& t = targets[0];
    int32_t x0 = LoadI16(save, SAVEAREA_X), y0 = LoadI16(save, SAVEAREA_Y);
    int32_t w = LoadI16(save, SAVEAREA_WIDTH), h = LoadI16(save, SAVEAREA_HEIGHT);
    if (t.px && x0 >= 0 && y0 >= 0 && w >= 0 && h >= 0 && x0 + w <= t.w && y0 + h <= t.h)
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(t.px + size_t(y0 + y) * size_t(t.w) + size_t(x0), save + kSaveAreaHeader + size_t(y) * size_t(w),
                        size_t(w));
    save[SAVEAREA_STATE] &= uint8_t(~(SAVESTATE_DRAWN | SAVESTATE_SAVED));
    return nullptr;
}

void* Present(void*) {
    gPresented = gPixels;
    ++gPresentCount;
    if (gPresentHook) gPresentHook();
    return nullptr;
}

// Copies the range of 256 entries of `size` bytes a palette request names
// into `table`, cut to the table; false when there is no data.
bool CopyPaletteRange(const T_PALETTERANGE* r, uint8_t* table, int size) {
    if (!r || !r->data) return false;
    int first = std::clamp<int>(r->first, 0, 256), count = std::clamp<int>(r->count, 0, 256 - first);
    std::memcpy(table + first * size, r->data, size_t(count) * size_t(size));
    return true;
}

void* Palette(void* arg) {
    if (gParams) gFont = gParams->fontRecords;
    CopyPaletteRange(static_cast<T_PALETTERANGE*>(arg), gPalette, 3);
    return nullptr;
}

// A polygon item filled by even-odd rule at pixel centres (only sent to
// devices that fill polygons themselves; kept for completeness).
void* Polygon(void* arg) {
    auto* item = static_cast<const uint8_t*>(arg);
    if (!item) return nullptr;
    int32_t n = LoadU16(item, POLY_COUNT) & kPolyCountMask;
    if (n < 3) return nullptr;
    uint8_t colour = item[POLY_COLOUR];
    auto vx = [&](int32_t i) { return LoadI16(item, size_t(POLY_VERTICES + i * gPointSize)); };
    auto vy = [&](int32_t i) { return LoadI16(item, size_t(POLY_VERTICES + i * gPointSize + 2)); };
    Target t = Frame();
    int32_t ymin = vy(0), ymax = vy(0);
    for (int32_t i = 1; i < n; ++i) ymin = std::min<int32_t>(ymin, vy(i)), ymax = std::max<int32_t>(ymax, vy(i));
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, t.h - 1);
    std::vector<int32_t> xs;
    const RowPaint paint[2] = {PaintOf(colour, 0), PaintOf(colour, 1)};
    for (int32_t y = ymin; y <= ymax; ++y) {
        xs.clear();
        for (int32_t i = 0; i < n; ++i) {
            int32_t ax = vx(i), ay = vy(i), bx = vx((i + 1) % n), by = vy((i + 1) % n);
            if ((ay <= y) != (by <= y)) xs.push_back(ax + int32_t(int64_t(y - ay) * (bx - ax) / (by - ay)));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) FillRun(t, y, xs[k], xs[k + 1], paint[y & 1]);
    }
    return nullptr;
}

void* Shading(void* arg) {
    if (CopyPaletteRange(static_cast<T_PALETTERANGE*>(arg), gColourInfo, 8)) {
        gHaveColourInfo = true;
        MakeRowPaint();
    }
    return nullptr;
}

// Image table: per image the size of its save area and its handle, the
// reference of its pixels (0 = no pixels); image 0 is the full-screen
// capture.
void* ImageTable(void* arg) {
    auto* r = static_cast<T_IMAGETABLEREQUEST*>(arg);
    gImagePairs.clear();
    int count = r ? std::max<int>(0, r->count) : 0;
    for (int i = 0; i < count; ++i) {
        uint32_t size, handle = 0;
        if (i == 0 || !r->records) {
            size = kSaveAreaHeader + uint32_t(gScreen.width) * uint32_t(gScreen.height);
        } else {
            uint32_t w = LoadU16(r->records, size_t(i) * 8) & 0x3FFF;
            uint32_t h = LoadU16(r->records, size_t(i) * 8 + 2) & 0x3FFF;
            size = kSaveAreaHeader + w * h;
            handle = LoadU32(r->records, size_t(i) * 8 + 4);
        }
        gImagePairs.push_back(size);
        gImagePairs.push_back(handle);
    }
    gImageAnswer.status = 0;
    gImageAnswer.pairs = gImagePairs.empty() ? nullptr : gImagePairs.data();
    return &gImageAnswer;
}

void* Surface(void*) {
    gSurfaceRecord = DisplayDeviceSurface();
    return &gSurfaceRecord;
}

// Selects the configuration the int16 at `arg` names; another index leaves
// the current one selected.
void* Configuration(void* arg) {
    int16_t n = arg ? *static_cast<const int16_t*>(arg) : -1;
    if (n >= 0 && n < gConfigCount) gConfiguration = n;
    gScreen.currentConfig = gConfiguration;
    return nullptr;
}

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops = EmptyDeviceOps();
    ops.op[DISPOP_OPEN] = Open;
    ops.op[DISPOP_REQUEST] = Request;
    ops.op[DISPOP_CLOSE] = Close;
    ops.op[DISPOP_SPANS] = Spans;
    ops.op[DISPOP_LINE] = Line;
    ops.op[DISPOP_TEXT] = Text;
    ops.op[DISPOP_PICTURE] = Picture;
    ops.op[DISPOP_IMAGE] = Image;
    ops.op[DISPOP_REMOVE_IMAGE] = RemoveImage;
    ops.op[DISPOP_PRESENT] = Present;
    ops.op[DISPOP_PALETTE] = Palette;
    ops.op[DISPOP_POLYGON] = Polygon;
    ops.op[DISPOP_LIST] = NoDeviceOp;          // lists are replayed by the engine (no flag 0x4)
    ops.op[DISPOP_VIEW] = NoDeviceOp;          // views are rendered by the engine (no flag 0x10)
    ops.op[DISPOP_SHADING] = Shading;
    ops.op[DISPOP_IMAGE_TABLE] = ImageTable;
    ops.op[DISPOP_SURFACE] = Surface;
    ops.op[DISPOP_SYSTEM_PALETTE] = NoDeviceOp;
    ops.op[DISPOP_PICK] = NoDeviceOp;          // the engine picks (no flag 0x80)
    ops.op[DISPOP_WORLD_CHANGED] = NoDeviceOp;
    ops.op[DISPOP_BACKGROUND] = NoDeviceOp;    // the engine draws backgrounds (no flag 0x100)
    ops.op[DISPOP_GET_CONTEXT] = NoDeviceOp;   // no device context: the shell redraws for printing
    ops.op[DISPOP_RELEASE_CONTEXT] = NoDeviceOp;
    ops.op[DISPOP_CONFIGURATION] = Configuration;
    ops.op[DISPOP_PIXEL_ROW] = PixelRow;
    ops.op[DISPOP_PIXEL_ROWS] = PixelRows;
    return ops;
}();

}  // namespace

T_DISPLAYSURFACE DisplayDeviceSurface() {
    T_DISPLAYSURFACE s{};
    s.width = gPixels.empty() ? 0 : gScreen.width;
    s.height = gPixels.empty() ? 0 : gScreen.height;
    s.pixels = gPixels.empty() ? nullptr : gPixels.data();
    s.presented = gPresented.empty() ? nullptr : gPresented.data();
    s.palette = gPalette;
    s.presentCount = gPresentCount;
    s.open = gOpen;
    return s;
}

void DisplayDeviceSetWindowSize(int32_t width, int32_t height) {
    gFillSize.width = int16_t(std::clamp<int32_t>(width, kFillMin, kFillMaxWidth));
    gFillSize.height = int16_t(std::clamp<int32_t>(height, kFillMin, kFillMaxHeight));
}

void DisplayDeviceSetPresentHook(void (*hook)()) { gPresentHook = hook; }

void DisplayDeviceOfferConfigurations(uint32_t* info, const char** names, int16_t count) {
    const bool own = !info || !names || count <= 0;
    gConfigInfo = own ? gOwnConfigInfo : info;
    gConfigNames = own ? gOwnConfigNames : names;
    gConfigCount = own ? int16_t(sizeof gOwnConfigInfo / sizeof gOwnConfigInfo[0]) : count;
    gConfiguration = 0;
    gScreen.configCount = gConfigCount;
    gScreen.currentConfig = gConfiguration;
    gScreen.configInfo = gConfigInfo;
    gScreen.configNames = gConfigNames;
}

void* DisplayLibraryEntry(void*, void* apiVectors, int32_t request) {
    return AnswerLibraryRequest(&gLibraryStatus, apiVectors, request, &gOps, DEVCLASS_DISPLAY);
}
