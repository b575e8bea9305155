/*
 * Turns dialogue items into rectangles, lines, text and image records queued for the display. An
 * item's box normally starts in ItemBoxOf, passes through DrawItemFrame, which paints the frame
 * and shrinks the box to its content area, and then goes to the label, image or field routines.
 * They place their content from the box's inclusive edges, its alignment bits and the font cell
 * that GetFontCellSize reports. Text passes through two static buffers and measuring uses a static
 * record, so these routines are not reentrant and a later text call overwrites the run buffer. The
 * last functions work on the item being dispatched, found through the shared dispatch indices.
 */
#include "engine/dialogue/drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/pointer.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"

namespace {


// Holds the raw line, markers included, while DrawTextRun writes the stripped form to sTextRun.
// DrawTextInBox passes this buffer as the source of that call, so the two cannot be merged.
char sLabelLine[kLabelLineChars + 1];
char sTextRun[kTextRunChars + 1];
T_TEXTREC sMeasure;

uint8_t RectKind(uint32_t style, uint32_t bit) { return (style & bit) ? DISPITEM_RECTS_ALT : DISPITEM_RECTS; }

// A rectangle one pixel high. The colour must already be a palette index, as it is not resolved
// here.
void HLine(int32_t x0, int32_t x1, int32_t y, uint8_t colour) {
    QueueRect2D(int16_t(x0), int16_t(y), int16_t(x1), int16_t(y), colour, DISPITEM_RECTS);
}
void VLine(int32_t x, int32_t y0, int32_t y1, uint8_t colour) {
    QueueRect2D(int16_t(x), int16_t(y0), int16_t(x), int16_t(y1), colour, DISPITEM_RECTS);
}

// These widths must equal the amounts DrawItemFrame shrinks by for the same style; otherwise
// InsetItemBox and OutsetItemBox disagree with the painted content area. The default case is the
// sunken frame, which has no frame bits but is indented.
int16_t FrameWidth(uint32_t style) {
    switch (style & ITEMFLAG_FRAME_MASK) {
        case ITEMFLAG_FRAME_NORMAL:
            return 2;
        case ITEMFLAG_FRAME_BUTTON:
        case ITEMFLAG_FRAME_EDITABLE:
            return 3;
        default:
            return (style & ITEMFLAG_INDENTED) ? 3 : 0;
    }
}

// A negative width grows the box, which OutsetItemBox relies on: w = -3 turns 10..20 into 7..23.
void Shrink(T_ITEMBOX* b, int32_t w) {
    b->x0 = int16_t(b->x0 + w);
    b->y0 = int16_t(b->y0 + w);
    b->x1 = int16_t(b->x1 - w);
    b->y1 = int16_t(b->y1 - w);
}

// The image's slot record in its image block and the block's end; null for a
// number outside the loaded images.
const uint8_t* ImageSlot(int16_t image, const uint8_t** blockStart, const uint8_t** blockEnd) {
    const bool system = image < 0;
    // The sign picks the block and is removed in 32 bits, so -32768 does not overflow.
    const int32_t n = system ? -int32_t(image) : image;
    const uint8_t* block = system ? gInterfaceImageBlock : gImageBlock;
    const int32_t used = system ? gInterfaceImageBlockUsed : gImageBlockUsed;
    const int32_t count = system ? InterfaceImageCount() : WorldImageCount();
    // Number 0 is refused although a record position exists for it. The test uses n + 1 so that
    // the whole record, not just its start, lies within the used bytes.
    if (!block || n < 1 || n >= count || SPRT_RECORDS + int64_t(SPRT_RECORD_SIZE) * (n + 1) > used) return nullptr;
    *blockStart = block;
    *blockEnd = block + used;
    return block + SPRT_RECORDS + size_t(SPRT_RECORD_SIZE) * size_t(n);
}

// Skips `count` shown characters of a label line; a marker before the next
// shown character stays.
const char* SkipShown(const char* text, int32_t count) {
    // With "a&bc", a count of 1 stops at "&bc", so DrawTextRun still sees the marker and
    // underlines the b; a count of 2 gives "c".
    while (count > 0 && *text) {
        if (text[0] == '&' && text[1] == '&') {
            text += 2;
            --count;
        } else if (text[0] == '&') {
            ++text;
        } else {
            ++text;
            --count;
        }
    }
    return text;
}

T_ITEMSTATE* DispatchedState() {
    // A negative index or an item number outside the dialogue's index gives null, which the
    // callers treat as being outside dispatch.
    if (gDispatchDialogue < 0 || gDispatchDialogue > gOpenDialogueCount) return nullptr;
    T_OPENDIAL& d = gOpenDialogues[gDispatchDialogue];
    if (!d.items || gDispatchItemNumber < 0 || gDispatchItemNumber >= d.indexSize) return nullptr;
    return &d.items[gDispatchItemNumber];
}

}  // namespace

// ---- colours and lines -----------------------------------------------------------------------------

uint8_t ResolveDialColour(int32_t code) {
    // Code 0x123 reads scheme entry 0x23. Without settings, or past the end of the record, the
    // result is 0, which DrawLine skips.
    if (code < 256) return uint8_t(code);
    const int32_t at = SETTINGS_SCHEME + (code & 0xFF);
    if (!gCnfgSettings || at >= kSettingsRecordSize) return 0;
    return gCnfgSettings[at];
}

void DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t colour) {
    const uint8_t c = ResolveDialColour(colour);
    if (!c) return;
    // The clamp lets the 16-bit x and y fit in a vertex and keeps two vertices within the 40 bytes
    // reserved after the header. The buffer is zeroed, so vertex bytes not set below go out as 0.
    const int32_t ps = std::clamp<int32_t>(gDrawListPointSize, 4, 20);
    uint8_t item[POLY_VERTICES + 2 * 20] = {};
    StoreU8(item, POLY_COLOUR, c);
    StoreU16(item, POLY_COUNT, 2);
    const int16_t ends[2][2] = {{x0, y0}, {x1, y1}};
    for (int32_t i = 0; i < 2; ++i) {
        uint8_t* v = item + POLY_VERTICES + i * ps;
        StoreI16(v, VERTEX_X, ends[i][0]);
        StoreI16(v, VERTEX_Y, ends[i][1]);
        if (ps > VERTEX_MARK) StoreU8(v, VERTEX_MARK, 255);
    }
    // Only the two vertices in use are sent, so the length follows the display's point size: 8
    // bytes after the header at size 4, 40 at size 20.
    AppendDisplayItem(DISPITEM_POLYGONS, item, uint16_t(POLY_VERTICES + 2 * ps), 0, 0);
}

void DrawCross(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t colour) {
    DrawLine(x0, y0, x1, y1, colour);
    DrawLine(x1, y0, x0, y1, colour);
}

// ---- frames --------------------------------------------------------------------------------------

void FillItemBackground(const T_ITEMBOX* b) {
    const uint8_t kind = RectKind(b->style, ITEMFLAG_BACK_RECT);
    // A nonzero background hides the placeholder. With background 0 and no placeholder bit nothing
    // is queued, and what lies beneath shows through.
    if (b->background != 0) {
        QueueRect2D(b->x0, b->y0, b->x1, b->y1, ResolveDialColour(b->background), kind);
    } else if (b->style & ITEMFLAG_PLACEHOLDER) {
        QueueRect2D(b->x0, b->y0, b->x1, b->y1, ResolveDialColour(DIALCOLOUR_PLACEHOLDER_FILL), kind);
        DrawCross(b->x0, b->y0, b->x1, b->y1, DIALCOLOUR_PLACEHOLDER_CROSS);
    }
}

int32_t DrawItemFrame(T_ITEMBOX* b) {
    const uint32_t style = b->style;
    // The outline lies one pixel outside the box, so the fill below does not cover it and the
    // content area stays the same size. Its four corner pixels are left out.
    if (style & ITEMFLAG_DEFAULT) {
        HLine(b->x0, b->x1, b->y0 - 1, kOutlineColour);
        VLine(b->x1 + 1, b->y0, b->y1, kOutlineColour);
        HLine(b->x0, b->x1, b->y1 + 1, kOutlineColour);
        VLine(b->x0 - 1, b->y0, b->y1, kOutlineColour);
    }
    const uint32_t kind = style & ITEMFLAG_FRAME_MASK;
    const bool indented = (style & ITEMFLAG_INDENTED) != 0;
    const bool disabled = (style & ITEMFLAG_DISABLED) != 0;
    // A frameless box returns before any Shrink, so the caller's box is still the full rectangle.
    if (kind == 0 && !indented) {
        QueueRect2D(b->x0, b->y0, b->x1, b->y1, uint8_t(b->background), RectKind(style, ITEMFLAG_BACK_RECT));
        return 0;
    }
    FillItemBackground(b);
    const int32_t x0 = b->x0, y0 = b->y0, x1 = b->x1, y1 = b->y1;
    auto C = [](int32_t code) { return ResolveDialColour(code); };
    switch (kind) {
        case ITEMFLAG_FRAME_NORMAL: {
            // Disabled is tested before indented, so a disabled item gets the same colour on all
            // four sides and looks flat.
            const uint8_t a = C(disabled ? DIALCOLOUR_DISABLED_OUTLINE : indented ? DIALCOLOUR_INDENTED_TOP : DIALCOLOUR_RAISED_TOP);
            const uint8_t c = C(disabled ? DIALCOLOUR_DISABLED_OUTLINE : indented ? DIALCOLOUR_INDENTED_BOTTOM : DIALCOLOUR_RAISED_BOTTOM);
            HLine(x0, x1, y0, a);
            // The two variants differ at the top right corner: indented, the right line starts one
            // row lower and leaves that pixel to the top colour; raised, it starts at y0 and is
            // queued over it.
            if (indented) {
                VLine(x0, y0, y1 - 1, a);
                HLine(x0, x1, y1, c);
                VLine(x1, y0 + 1, y1, c);
            } else {
                VLine(x0, y0, y1, a);
                HLine(x0, x1, y1, c);
                VLine(x1, y0, y1, c);
            }
            // The frame is one pixel thick; the second pixel is a gap of background between frame
            // and content. The 3 of the other frames is likewise two pixels of frame and one of
            // gap.
            Shrink(b, 2);
            break;
        }
        case ITEMFLAG_FRAME_BUTTON: {
            uint8_t o = C(indented ? DIALCOLOUR_BUTTON_INDENTED_OUTER : DIALCOLOUR_BUTTON_RAISED_OUTER);
            uint8_t i = C(indented ? DIALCOLOUR_BUTTON_INDENTED_INNER_TOP : DIALCOLOUR_BUTTON_RAISED_INNER_TOP);
            uint8_t j = C(indented ? DIALCOLOUR_BUTTON_INDENTED_INNER_BOTTOM : DIALCOLOUR_BUTTON_RAISED_INNER_BOTTOM);
            if (disabled) {
                o = C(DIALCOLOUR_DISABLED_OUTLINE);
                // The inner lines take the background colour and so disappear, leaving a disabled
                // button with its outer ring alone.
                i = j = uint8_t(b->background);
            }
            HLine(x0, x1, y0, o);
            HLine(x0, x1, y1, o);
            VLine(x0, y0, y1, o);
            VLine(x1, y0, y1, o);
            HLine(x0 + 1, x1 - 1, y0 + 1, i);
            VLine(x0 + 1, y0 + 1, y1 - 1, i);
            HLine(x0 + 1, x1 - 1, y1 - 1, j);
            VLine(x1 - 1, y0 + 1, y1 - 1, j);
            Shrink(b, 3);
            break;
        }
        case ITEMFLAG_FRAME_EDITABLE: {
            const uint8_t to = C(DIALCOLOUR_EDIT_TOP_OUTER), bo = C(DIALCOLOUR_EDIT_BOTTOM_OUTER);
            const uint8_t ti = C(DIALCOLOUR_EDIT_TOP_INNER), bi = C(DIALCOLOUR_EDIT_BOTTOM_INNER);
            HLine(x0, x1, y0, to);
            VLine(x0, y0, y1, to);
            HLine(x0 + 1, x1 - 1, y0 + 1, ti);
            VLine(x0 + 1, y0 + 1, y1 - 1, ti);
            HLine(x0 + 1, x1, y1, bo);
            VLine(x1, y0 + 1, y1, bo);
            HLine(x0 + 2, x1 - 1, y1 - 1, bi);
            VLine(x1 - 1, y0 + 2, y1 - 2, bi);
            Shrink(b, 3);
            break;
        }
        default: {  // sunken
            const uint8_t c1 = C(DIALCOLOUR_SUNKEN_OUTER), c2 = C(DIALCOLOUR_SUNKEN_INNER_TOP);
            const uint8_t c3 = C(DIALCOLOUR_SUNKEN_INNER_BOTTOM);
            HLine(x0, x1, y0, c1);
            VLine(x0, y0, y1 - 1, c1);
            HLine(x0, x1 - 1, y1 - 1, c3);
            VLine(x1 - 1, y0 + 2, y1 - 1, c3);
            HLine(x0 + 1, x1, y0 + 1, c2);
            VLine(x0 + 1, y0 + 1, y1 - 2, c2);
            HLine(x0, x1, y1, c2);
            VLine(x1, y0 + 1, y1, c2);
            Shrink(b, 3);
            break;
        }
    }
    return 1;
}

int32_t InsetItemBox(T_ITEMBOX* b) {
    const int16_t w = FrameWidth(b->style);
    Shrink(b, w);
    return w != 0;
}

// Reverses InsetItemBox, or the shrink done by DrawItemFrame, provided the style word has not
// changed in between.
int32_t OutsetItemBox(T_ITEMBOX* b) {
    const int16_t w = FrameWidth(b->style);
    Shrink(b, -w);
    return w != 0;
}

void GrowItemBox(T_ITEMBOX* b) {
    b->x0 = Clamp16(b->x0 - 1);
    b->y0 = Clamp16(b->y0 - 1);
    b->x1 = Clamp16(b->x1 + 1);
    b->y1 = Clamp16(b->y1 + 1);
}

void OutlineItemBox(const T_ITEMBOX* b, int32_t colour) {
    DrawLine(b->x0, b->y0, b->x1, b->y0, colour);
    DrawLine(b->x0, b->y1, b->x1, b->y1, colour);
    DrawLine(b->x0, b->y0, b->x0, b->y1, colour);
    DrawLine(b->x1, b->y0, b->x1, b->y1, colour);
}

// ---- labels --------------------------------------------------------------------------------------

void DrawItemLabel(T_ITEMBOX* b, const uint8_t* item, int32_t slot) {
    uintptr_t raw = 0;
    // This read is for the slot's type; the value itself is fetched again by the accessor that
    // fits the type.
    switch (ReadDialValue(item, slot, &raw)) {
        case DIALTYPE_POINTER:
            if (const auto* text = static_cast<const char*>(GetDialPointer(item, slot)))
                DrawTextInBox(b, text, int16_t(GetDialValue(item, SLOT_FONT)));
            break;
        case DIALTYPE_INT:
            DrawImageInBox(b, int16_t(GetDialValue(item, slot)));
            break;
        default:
            break;
    }
}

// ---- images ----------------------------------------------------------------------------------------

uint8_t* GetImageDisplayRecord(int16_t image, int16_t* width, int16_t* height) {
    const int32_t d = gCurrentDisplayDevice;
    // The number is checked against both the loaded images and the capacity of the device's table,
    // since either may be the smaller. On a null return width and height are not written, so
    // callers must test the record before using them.
    if (image == 0 || d < 0 || d >= kDevicesPerClass) return nullptr;
    uint8_t* record;
    if (image < 0) {
        const int32_t k = -int32_t(image);
        if (k >= InterfaceImageCount() || k >= kSystemImageCount || !gWindowSystemImageTables[d]) return nullptr;
        record = gWindowSystemImageTables[d] + size_t(k) * kImageRecordSize;
    } else {
        if (image >= WorldImageCount() || image >= kWorldImageCount || !gWindowImageTables[d]) return nullptr;
        record = gWindowImageTables[d] + size_t(image) * kImageRecordSize;
    }
    if (width) *width = LoadI16(record, IMAGEREC_WIDTH);
    if (height) *height = LoadI16(record, IMAGEREC_HEIGHT);
    return record;
}

// Edges are inclusive, hence the + 1. In a box 10..29 a width of 6 gives x = 24 for right and 10 +
// (14 >> 1) = 17 for centre. A block wider than the box gets an x left of x0 when right-aligned or
// centred, which DrawFieldText uses to find how much to skip. Both horizontal bits together mean
// left, while both vertical bits together mean centre.
void PlaceInBox(const T_ITEMBOX* b, int16_t w, int16_t h, int16_t* x, int16_t* y) {
    switch (b->style & ITEMFLAG_HALIGN_MASK) {
        case ITEMFLAG_ALIGN_LEFT:
        case ITEMFLAG_HALIGN_MASK:
            *x = b->x0;
            break;
        case ITEMFLAG_ALIGN_RIGHT:
            *x = int16_t(b->x1 - w + 1);
            break;
        default:
            *x = int16_t(b->x0 + ((b->x1 - w - b->x0 + 1) >> 1));
    }
    switch (b->style & ITEMFLAG_VALIGN_MASK) {
        case ITEMFLAG_ALIGN_TOP:
            *y = b->y0;
            break;
        case ITEMFLAG_ALIGN_BOTTOM:
            *y = int16_t(b->y1 - h + 1);
            break;
        default:
            *y = int16_t(b->y0 + ((b->y1 - h - b->y0 + 1) >> 1));
    }
}

void DrawImageInBox(T_ITEMBOX* b, int16_t image) {
    constexpr uint32_t kScaled = ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK;
    if ((b->style & kScaled) == kScaled) {
        BlitImageScaled(image, b->x0, b->y0, b->x1, b->y1);
        return;
    }
    int16_t w, h, x, y;
    uint8_t* record = GetImageDisplayRecord(image, &w, &h);
    if (!record) return;
    PlaceInBox(b, w, h, &x, &y);
    // The alignment gives the top-left corner, while the record's position includes the hot spot
    // offset. The record is the device table's own entry, so these writes stay in it after the
    // call.
    StoreI16(record, IMAGEREC_X, int16_t(x + LoadI16(record, IMAGEREC_HOT_X)));
    StoreI16(record, IMAGEREC_Y, int16_t(y + LoadI16(record, IMAGEREC_HOT_Y)));
    StoreI16(record, IMAGEREC_MODE, 2);
    AppendDisplayItem(DISPITEM_IMAGE, record, kImageRecordSize, 0, 0);
}

void BlitImageScaled(int16_t image, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    const uint8_t *blockStart, *blockEnd;
    const uint8_t* slot = ImageSlot(image, &blockStart, &blockEnd);
    if (!slot) return;
    const int32_t width = LoadU16(slot, SPRTREC_WIDTH) & kSprtSizeMask, height = LoadU16(slot, SPRTREC_HEIGHT) & kSprtSizeMask;
    const auto* px = static_cast<const uint8_t*>(PtrOf(LoadU32(slot, SPRTREC_PIXELS)));
    if (!px || width == 0 || width > kMaxScaledImageWidth || height == 0 || height > kMaxScaledImageHeight) return;
    // Comparing the remaining bytes with width x height avoids forming a pointer beyond the block.
    if (px < blockStart || blockEnd - px < int64_t(width) * height) return;  // pixels outside the block
    const int32_t bw = int16_t(x1 - x0 + 1), bh = int16_t(y1 - y0 + 1);
    if (bw <= 0 || bh <= 0) return;
    // Aspect ratios in 16.16 fixed point decide which side limits the size. A 64 x 32 image in a
    // 100 x 100 box has g = 131072 against 65536, so m = 100, l = 50 and top moves down by 25.
    const int64_t g = (int64_t(width) << 16) / height;
    int64_t m, l, left = x0, top = y0;
    if (g > (int64_t(bw) << 16) / bh) {
        m = bw;
        l = (int64_t(bw) << 16) / g;
        top += (bh - l) / 2;
    } else {
        l = bh;
        m = (g * bh) >> 16;
        left += (bw - m) / 2;
    }
    int64_t previousBottom = top;
    for (int32_t i = 0; i < height; ++i, px += width) {
        // Edges are computed from the start rather than by adding a rounded step, so rows meet
        // without gaps. With 32 rows over 50 pixels the first edges are 1 and 3, making rows 1 and
        // 2 pixels high. When shrinking, a row whose edge does not advance is dropped; columns
        // work the same way.
        const int64_t r = top + l * (i + 1) / height;
        if (r == previousBottom) continue;
        int64_t t = left;
        for (int32_t j = 0; j < width; ++j) {
            const int64_t u = left + m * (j + 1) / width;
            if (u == t) continue;
            // Pixel value 0 is transparent. The left edge still moves on after it, so later pixels
            // keep their place.
            if (px[j]) QueueRect2D(int16_t(t), int16_t(previousBottom), int16_t(u - 1), int16_t(r - 1), px[j], DISPITEM_RECTS_ALT);
            t = u;
        }
        previousBottom = r;
    }
}

// ---- text ------------------------------------------------------------------------------------------

void GetFontCellSize(int16_t font, int16_t* width, int16_t* height) {
    // The cell size is learned by sending a single space through the display's text operation.
    sMeasure = T_TEXTREC{0, 0, 0, font, -1, 0, 0, " ", 2};
    auto* size = static_cast<T_TEXTSIZE*>(CallDisplayOp(DISPOP_TEXT, &sMeasure));
    int16_t w = size ? size->cellWidth : 0, h = size ? size->cellHeight : 0;
    if (w <= 0) w = kDefaultCellWidth;
    if (h <= 0) h = kDefaultCellHeight;
    // The defaults are written back into the display's size record, so later readers of it get
    // them too. The results are above 0, which callers need because they divide by the cell width.
    if (size) {
        size->cellWidth = w;
        size->cellHeight = h;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// A trailing carriage return counts as one more line: "OK\r" gives 2 and is positioned as two
// lines, although DrawTextInBox stops after the first.
int32_t CountTextLines(const char* text) {
    if (!text || !*text) return 0;
    int32_t n = 1;
    for (; *text; ++text)
        if (*text == '\r') ++n;
    return n;
}

int32_t CopyTextLine(const char* text, char* line) {
    int32_t i = 0, kept = 0;
    // Characters beyond the limit are still counted as consumed, so the tail of an overlong line
    // is dropped instead of becoming the next line. An empty line returns 1 for its carriage
    // return, so 0 does mean the end of the text.
    for (; text[i] && text[i] != '\r'; ++i)
        if (kept < kLabelLineChars) line[kept++] = text[i];
    line[kept] = 0;
    if (text[i] == '\r') ++i;
    return i;
}

// SkipShown and DrawTextRun read markers by the same rules; change all three together, or clipping
// and alignment drift from what is drawn. "Save && E&xit" counts 11.
int32_t DisplayTextLength(const char* text) {
    int32_t n = 0;
    while (text && *text) {
        if (text[0] == '&' && text[1] == '&') {
            ++n;
            text += 2;
        } else if (text[0] == '&') {
            ++text;
        } else {
            ++n;
            ++text;
        }
    }
    return n;
}

const char* TextRunBuffer() { return sTextRun; }

int32_t DrawTextRun(int16_t x, int16_t y, int16_t font, uint8_t colour, int32_t maxChars, const char* text,
                    int32_t draw) {
    maxChars = std::clamp<int32_t>(maxChars, 0, kTextRunChars);
    int16_t cw = kDefaultCellWidth, ch = kDefaultCellHeight;
    // Without drawing, the call only fills the run buffer and does not query the display.
    if (draw) GetFontCellSize(font, &cw, &ch);
    int32_t k = 0;
    for (const char* p = text ? text : ""; *p && k < maxChars;) {
        if (p[0] == '&' && p[1] == '&') {
            sTextRun[k++] = '&';
            p += 2;
        } else if (p[0] == '&') {
            ++p;
            // The marked character will land in cell k, so the underline goes there: with x = 100
            // and cells 6 wide, "E&xit" underlines 106..111. A marker at the end of the text
            // underlines nothing.
            if (draw && *p)
                QueueRect2D(int16_t(x + cw * k), int16_t(y + ch), int16_t(x + cw * (k + 1) - 1), int16_t(y + ch), colour,
                            DISPITEM_RECTS);
        } else {
            sTextRun[k++] = *p++;
        }
    }
    sTextRun[k] = 0;
    if (draw && k > 0) QueueText2D(x, y, colour, 0, font, int16_t(k), 0, 2, sTextRun);
    return k;
}

void DrawTextInBox(T_ITEMBOX* b, const char* text, int16_t font) {
    int16_t cw, ch;
    GetFontCellSize(font, &cw, &ch);
    const int32_t columns = std::min<int32_t>((b->x1 - b->x0 + 1) / cw, kLabelLineChars);
    int32_t n = CountTextLines(text);
    if (n < 1) return;
    int32_t pitch = ch + 1, y;
    const int32_t total = n * (ch + 1) - 1;
    switch (b->style & ITEMFLAG_VALIGN_MASK) {
        case ITEMFLAG_ALIGN_TOP:
            y = b->y0;
            break;
        case ITEMFLAG_ALIGN_BOTTOM:
            // The + 2 puts the last line's bottom pixel row exactly on y1, as no line gap follows
            // it.
            y = b->y1 - n * (ch + 1) + 2;
            break;
        case ITEMFLAG_VALIGN_MASK:
            // Lines are spread with equal gaps above, between and below. Three lines of height 8
            // in 50 rows get a gap of (50 - 24) / 4 = 6 and a pitch of 14. In 20 rows only 2 lines
            // fit, with a gap of 1; in 5 rows n becomes 0 and nothing is drawn. A single line is
            // centred instead.
            if (n > 1) {
                const int32_t h = b->y1 - b->y0 + 1;
                if (h < n * ch) n = h / ch;
                const int32_t gap = (h - n * ch) / (n + 1);
                y = b->y0 + gap;
                pitch = ch + gap;
                break;
            }
            [[fallthrough]];
        default:
            y = (b->y0 + b->y1 + 1 - total) >> 1;
    }
    const uint8_t colour = (b->style & ITEMFLAG_DISABLED) ? kDisabledTextColour : uint8_t(b->foreground);
    const int32_t cols = std::max<int32_t>(columns, 0);
    for (int32_t line = 0; line < n; ++line) {
        const int32_t used = CopyTextLine(text, sLabelLine);
        if (used == 0) break;
        text += used;
        const int32_t len = DisplayTextLength(sLabelLine);
        int32_t x, skip = 0, shown;
        switch (b->style & ITEMFLAG_HALIGN_MASK) {
            case ITEMFLAG_ALIGN_LEFT:
                x = b->x0;
                shown = std::min(len, cols);
                break;
            case ITEMFLAG_ALIGN_RIGHT:
                // An overlong right-aligned line loses its beginning.
                if (len > cols) x = b->x0, skip = len - cols, shown = cols;
                else x = b->x1 - cw * len + 1, shown = len;
                break;
            default:
                // An overlong centred line loses both ends: 10 characters in 6 columns skip 2 and
                // show the third to the eighth. A fitting one is centred by pixels: 2 cells of 6
                // in 10..29 start at 14, leaving 4 free on either side.
                if (len > cols) x = b->x0, skip = (len - cols) >> 1, shown = cols;
                else x = ((b->x0 + b->x1 - cw * len) >> 1) + 1, shown = len;
        }
        DrawTextRun(int16_t(x), int16_t(y), font, colour, shown, SkipShown(sLabelLine, skip), 1);
        y += pitch;
    }
}

int32_t PlaceEditField(T_ITEMBOX* b, const char* label, int16_t font, int32_t draw) {
    // Strips the markers without drawing, so that an index into the run buffer is a column.
    // "Na&me: ____" becomes "Name: ____", whose field is columns 6 to 9; with x0 = 20 and cells 6
    // wide the box becomes 56..79.
    DrawTextRun(0, 0, font, 0, 256, label, 0);
    int16_t cw, ch;
    GetFontCellSize(font, &cw, &ch);
    const int32_t y = b->y0 + ((b->y1 - ch - b->y0 + 1) >> 1);
    const char* first = std::strchr(sTextRun, '_');
    // Nothing has been drawn yet here, so a caller that gets 0 must draw the label itself.
    if (!first) return 0;
    const int32_t start = int32_t(first - sTextRun);
    int32_t end = start;
    while (sTextRun[end] == '_') ++end;
    // The label goes first because the frame and its fill are queued over the underscores. This
    // call refills the run buffer, so start and end have to be taken before it.
    if (draw) DrawTextRun(b->x0, int16_t(y), font, uint8_t(b->foreground), (b->x1 - b->x0 + 1) / cw, label, 1);
    const int16_t x0 = b->x0;
    b->x0 = int16_t(x0 + start * cw);
    b->x1 = int16_t(x0 + end * cw - 1);
    b->y0 = int16_t(y);
    b->y1 = int16_t(y + ch - 1);
    if (draw) {
        // The box is grown by the frame width and DrawItemFrame shrinks it back, so the caller
        // gets the area of the text cells whether or not it draws.
        OutsetItemBox(b);
        DrawItemFrame(b);
    }
    return 1;
}

void DrawFieldText(T_ITEMBOX* b, const char* text, int16_t font) {
    if (!text) return;
    const char* cr = std::strchr(text, '\r');
    const int32_t len = cr ? int32_t(cr - text) : int32_t(std::strlen(text));
    if (len == 0) return;
    int16_t cw, ch;
    GetFontCellSize(font, &cw, &ch);
    const int32_t columns = (b->x1 - b->x0 + 1) / cw;
    int32_t shown = len;
    if (len >= columns) {
        shown = columns;
        const uint32_t h = b->style & ITEMFLAG_HALIGN_MASK;
        // This replaces the whole style word in the caller's box, so vertical placement becomes
        // centred as well. It already applies when the text exactly fills the columns.
        if (h == ITEMFLAG_ALIGN_LEFT || h == ITEMFLAG_HALIGN_MASK) b->style = ITEMFLAG_ALIGN_RIGHT;
    }
    if (shown <= 0) return;
    int16_t x, y;
    // The full text width is passed, not the shown part, so that x falls left of the box by the
    // amount to scroll. It is capped to fit 16 bits.
    PlaceInBox(b, int16_t(std::min<int32_t>(len * cw, INT16_MAX)), ch, &x, &y);
    int32_t skip = 0;
    if (x < b->x0) {
        // Rounds up to whole cells, so the first character shown does not start left of the box.
        // Ten characters of 6 pixels, right-aligned in 0..35, give x = -24 and skip = 4, leaving
        // the last six.
        skip = (b->x0 - x - 1) / cw + 1;
        x = int16_t(x + skip * cw);
    }
    if (skip >= len) return;
    QueueText2D(x, y, uint8_t(b->foreground), uint8_t(b->background), font, int16_t(std::min(shown, len - skip)), 0, 2,
                text + skip);
}

namespace {
// Class 0 to 5 by cell height: 8 gives 1, 9 gives 2, and above 14 gives 5. The image numbers count
// downwards from the base, so a base and the five numbers below it must be the same picture in
// rising sizes.
int32_t SizeClass(int16_t font) {
    int16_t w, h;
    GetFontCellSize(font, &w, &h);
    const int16_t limits[] = {6, 8, 10, 12, 14};
    int32_t k = 0;
    while (k < 5 && h > limits[k]) ++k;
    return k;
}
}  // namespace

int16_t TextPointerImageForFont(int16_t font) { return int16_t(DIALIMAGE_TEXT_POINTER - SizeClass(font)); }
int16_t CaretImageForFont(int16_t font) { return int16_t(DIALIMAGE_CARET - SizeClass(font)); }

// ---- regions and run-time values -----------------------------------------------------------------

void AddItemRegion(const T_DIALMSG* msg, int16_t pointerImage, uint16_t kinds) {
    if (!msg || !msg->item) return;
    // Inactive items get no region from this call.
    if (!(uint32_t(GetDialValue(msg->item, SLOT_STYLE)) & ITEMFLAG_ACTIVE)) return;
    const T_DIALREGION region{msg->x0, msg->y0, msg->x1, msg->y1, 1, pointerImage, kinds};
    // Drawn again, the item keeps its one region (its list would grow with every redraw).
    if (T_DIALREGION* had = FindItemRegion(1)) *had = region;
    else AddDialogueRegion(&region);
}

uint32_t GetCurrentItemRuntimeValue() {
    const T_ITEMSTATE* s = DispatchedState();
    return s ? s->rowOffset : 0;
}

uint32_t SetSubtreeRuntimeValue(uint32_t value) {
    const T_ITEMSTATE* s = DispatchedState();
    if (!s || !s->item) return value;
    T_OPENDIAL& d = gOpenDialogues[gDispatchDialogue];
    // Each item is given the value once, so links that loop end the walk.
    std::vector<uint8_t> seen(size_t(d.indexSize), 0);
    // The walk starts at the child, so the dispatched item's own siblings are not followed. An
    // explicit stack replaces recursion, keeping deep trees off the call stack. If item 3 has
    // child 4, and 4 has child 6 and sibling 5, the order is 4, 6, 5.
    std::vector<int16_t> pending{LoadI16(s->item, ITEMREC_CHILD)};
    while (!pending.empty()) {
        const int16_t n = pending.back();
        pending.pop_back();
        // A link outside the index, such as -1 for none, or one to a number without an item ends
        // that branch only.
        if (n < 0 || n >= d.indexSize || seen[size_t(n)] || !d.items[n].item) continue;
        seen[size_t(n)] = 1;
        d.items[n].rowOffset = value;
        pending.push_back(LoadI16(d.items[n].item, ITEMREC_SIBLING));
        pending.push_back(LoadI16(d.items[n].item, ITEMREC_CHILD));
    }
    return value;
}

T_ITEMBOX ItemBoxOf(const T_DIALMSG* m) {
    // Resolving the colours here brings scheme codes below 256, so the later casts to uint8_t lose
    // nothing and FillItemBackground can resolve them again without changing them.
    return T_ITEMBOX{m->x0,
                     m->y0,
                     m->x1,
                     m->y1,
                     ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_A)),
                     ResolveDialColour(GetDialValue(m->item, SLOT_COLOUR_B)),
                     uint32_t(GetDialValue(m->item, SLOT_STYLE))};
}
