#include "editors/image/image_canvas.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editors/image/image_data.h"
#include "editors/image/image_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/dialogue/manager.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

T_IMAGEPANES gImagePanes;
T_IMAGEPLACE gImagePlace;
T_MAGNIFIER gMagnifier;
uint8_t gMagnifierOn;
int32_t gImageWorkWidth, gImageWorkHeight;
uint8_t gForceImagePointerUpdate;

namespace {

constexpr int32_t kStatusTextSize = 40;  // the name (at most 31 characters) or the flag letters, NUL included
constexpr int32_t kFlagLetters = 4;
char* gStatusName;   // engine blocks: the menu area holds their Ref32
char* gStatusFlags;


uint8_t DisplayColour() {
    const uint8_t c = gCnfgSettings ? gCnfgSettings[SETTINGS_IMAGE_EDITOR_COLOUR] : 0;
    return c ? c : uint8_t(kDefaultDisplayColour);
}

void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t colour) {
    if (right < left || bottom < top) return;
    FillScreenRect(int16_t(left), int16_t(top), int16_t(right), int16_t(bottom), colour);
}

// A straight line of pixels from (x0, y0) to (x1, y1), the end points included.
void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t steps = std::max(dx, dy);
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t x = steps ? x0 + (x1 - x0) * i / steps : x0;
        const int32_t y = steps ? y0 + (y1 - y0) * i / steps : y0;
        Fill(x, y, x, y, colour);
    }
}

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

void CentreMagnifier() {
    const int32_t z = gMagnifier.zoom;
    gMagnifier.centreColumn = (CeilDiv(gImagePanes.mw, z) - 1) / 2;
    gMagnifier.centreRow = (CeilDiv(gImagePanes.mh, z) - 1) / 2;
}

void DrawTransparencyCross(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Line(x0, y0, x1, y1, kCrossColour);
    Line(x1, y0, x0, y1, kCrossColour);
}

void StoreStatusText(char* text, const std::string& s) {
    if (!text) return;
    std::memset(text, 0, kStatusTextSize);
    std::memcpy(text, s.data(), std::min<size_t>(s.size(), kStatusTextSize - 1));
}

// ---- what the pointer draws over the view ----
// Each feedback line, band and the carried brush is drawn after the display
// saved the screen under it (an image record drawn with a save area); the
// saves are put back, last first, before anything is drawn anew.
struct T_FEEDBACKSAVE {
    uint8_t* save = nullptr;    // the save area the display filled
    uint8_t* pixels = nullptr;  // the drawn image's pixels (the brush), or null
};
T_FEEDBACKSAVE gFeedbackSaves[kFeedbackSaves];
int32_t gFeedbackSaveCount;
// The pointer position the last tracking saw.
int32_t gTrackedX = -1, gTrackedY = -1;
bool gTracked;
uint8_t gPointerHiddenForTool;  // the view's pointer is hidden: the cross hair stands for it
uint8_t gBrushInMagnifier;      // the last magnifier drawing showed the brush
// Where the carried brush's top-left stands (canvas coordinates) while the
// magnifier is drawn, when it is shown.
bool gBrushShown;
int32_t gBrushX, gBrushY;

void FreeFeedbackSave(T_FEEDBACKSAVE& f) {
    FreeMemory(f.save);
    FreeMemory(f.pixels);
    f = T_FEEDBACKSAVE{};
}

// Saves the screen under the rectangle x, y, w x h and draws `pixels` (w x h,
// colour 0 leaves the screen) there; without pixels only saves it, for the
// caller to draw on. False when there is no room for another save.
bool SaveAndDraw(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels) {
    if (w <= 0 || h <= 0 || gFeedbackSaveCount >= kFeedbackSaves) return false;
    const size_t area = size_t(w) * size_t(h);
    T_FEEDBACKSAVE f;
    f.save = static_cast<uint8_t*>(AllocMemory(int32_t(kSaveAreaHeader + area)));
    if (f.save && pixels) {
        f.pixels = static_cast<uint8_t*>(AllocMemory(int32_t(area)));
        if (f.pixels) std::memcpy(f.pixels, pixels, area);
    }
    if (!f.save || (pixels && !f.pixels)) {
        FreeFeedbackSave(f);
        return false;
    }
    std::memset(f.save, 0, kSaveAreaHeader);
    uint8_t rec[kImageRecordSize] = {};
    StoreI16(rec, IMAGEREC_X, int16_t(x));
    StoreI16(rec, IMAGEREC_Y, int16_t(y));
    StoreI16(rec, IMAGEREC_WIDTH, int16_t(w));
    StoreI16(rec, IMAGEREC_HEIGHT, int16_t(h));
    StoreU32(rec, IMAGEREC_STATE, RefOf(f.save));
    StoreU32(rec, IMAGEREC_PIXELS, f.pixels ? RefOf(f.pixels) : 0);
    CallDisplayOp(DISPOP_IMAGE, rec);
    gFeedbackSaves[gFeedbackSaveCount++] = f;
    return true;
}

// A feedback rectangle (inclusive corners, cut to `clip`) filled in the
// feedback colour over a saved background.
void FeedbackRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
    if (x1 < x0 || y1 < y0) return;
    if (SaveAndDraw(x0, y0, x1 - x0 + 1, y1 - y0 + 1, nullptr)) Fill(x0, y0, x1, y1, kFeedbackColour);
}

// The region Magnify Window places: zw x zh image pixels.
void MagnifierRegionSize(int32_t* zw, int32_t* zh) {
    const int32_t w = CurrentScreenWidth(), z = gMagnifier.zoom;
    *zw = (w - (w - 1) / 2 - 4) / z;
    *zh = gImagePanes.ch / z;
}

// The cross hair through canvas position (x, y): a line over the canvas's
// height and one over its width, leaving out the pixel under the pointer;
// where the position is magnified, a band as wide as a block through the
// block in each direction, leaving out the block.
void DrawCrossHair(int32_t x, int32_t y) {
    const T_IMAGEPANES& q = gImagePanes;
    const int32_t right = q.cw - 1, bottom = q.ch - 1;
    FeedbackRect(x, 0, x, y - 1, 0, 0, right, bottom);
    FeedbackRect(x, y + 1, x, bottom, 0, 0, right, bottom);
    FeedbackRect(0, y, x - 1, y, 0, 0, right, bottom);
    FeedbackRect(x + 1, y, right, y, 0, 0, right, bottom);
    const T_MAGNIFIER& m = gMagnifier;
    const int32_t vx = x - gImagePlace.left, vy = y - gImagePlace.top;
    if (!gMagnifierOn || vx < m.firstColumn || vx > m.lastColumn || vy < m.firstRow || vy > m.lastRow) return;
    const int32_t z = m.zoom, bx = q.mx + (vx - m.firstColumn) * z, by = q.my + (vy - m.firstRow) * z;
    const int32_t mr = q.mx + q.mw - 1, mb = q.my + q.mh - 1;
    FeedbackRect(bx, q.my, bx + z - 1, by - 1, q.mx, q.my, mr, mb);
    FeedbackRect(bx, by + z, bx + z - 1, mb, q.mx, q.my, mr, mb);
    FeedbackRect(q.mx, by, bx - 1, by + z - 1, q.mx, q.my, mr, mb);
    FeedbackRect(bx + z, by, mr, by + z - 1, q.mx, q.my, mr, mb);
}

// The region Magnify Window would magnify, centred on canvas position (x, y)
// and kept inside the image, drawn as its four sides.
void DrawMagnifierRegion(int32_t x, int32_t y) {
    const T_IMAGEPLACE& p = gImagePlace;
    int32_t zw = 0, zh = 0;
    MagnifierRegionSize(&zw, &zh);
    if (zw <= 0 || zh <= 0 || p.right < p.left) return;
    const int32_t x0 = std::max(p.left, std::min(x - zw / 2, p.right - zw + 1));
    const int32_t y0 = std::max(p.top, std::min(y - zh / 2, p.bottom - zh + 1));
    const int32_t x1 = std::min(x0 + zw - 1, p.right), y1 = std::min(y0 + zh - 1, p.bottom);
    const int32_t sw = CurrentScreenWidth() - 1, sh = CurrentScreenHeight() - 1;
    FeedbackRect(x0, y0, x1, y0, 0, 0, sw, sh);
    FeedbackRect(x0, y1, x1, y1, 0, 0, sw, sh);
    FeedbackRect(x0, y0 + 1, x0, y1 - 1, 0, 0, sw, sh);
    FeedbackRect(x1, y0 + 1, x1, y1 - 1, 0, 0, sw, sh);
}

// The carried brush: its top-left at canvas position (x, y), drawn as the
// pointer's picture over the canvas.
void DrawCarriedBrush(int32_t x, int32_t y) {
    if (!gBrush.exists || gBrush.width <= 0 || gBrush.height <= 0) return;
    SaveAndDraw(x, y, gBrush.width, gBrush.height, gBrush.pixels.data());
}

bool BrushCarried() { return gImagePointerState == IMGPTR_BRUSH && gBrush.exists && gImageToolCode == 0; }

// Whether the brush with its top-left at canvas position (x, y) reaches into
// the magnified columns and rows.
bool BrushMagnified(int32_t x, int32_t y) {
    if (!gMagnifierOn || !BrushCarried()) return false;
    const T_MAGNIFIER& m = gMagnifier;
    const int32_t vx = x - gImagePlace.left, vy = y - gImagePlace.top;
    return vx <= m.lastColumn && vx + gBrush.width - 1 >= m.firstColumn && vy <= m.lastRow &&
           vy + gBrush.height - 1 >= m.firstRow;
}

// The pointer's picture for the pointer state: a tool's own (a state of 0 or
// below, other than -1), else the default.
void ShowStatePointer(int16_t state) {
    const int16_t image = (state <= 0 && state != IMGPTR_NO_TOOL) ? state : gDefaultPointerImage;
    // The carried brush is drawn by the editor itself: the pointer keeps its default picture.
    const int16_t shown = image == IMGPTR_BRUSH ? gDefaultPointerImage : image;
    if (shown != gPointerImage) SetPointerImage(shown);
    // The in-world menus put back their saved pointer as the pointer crosses them.
    SetDialogueSavedPointer(shown);
}

void HidePointerForTool() {
    if (gPointerHiddenForTool) return;
    gPointerHiddenForTool = 1;
    HideViewPointer(1);
}

void ShowPointerAfterTool() {
    if (!gPointerHiddenForTool) return;
    gPointerHiddenForTool = 0;
    HideViewPointer(0);
}

}  // namespace

uint8_t* CurrentImagePixels() { return gImageWorkWidth > 0 ? ImageSlotData(gCurrentImage) : nullptr; }

// ---- the panes and the view ----------------------------------------------------------------------------
void LayoutImageEditorPanes(bool toggle) {
    const int32_t w = CurrentScreenWidth(), h = CurrentScreenHeight();
    gImagePanes.cw = w - 1;
    gImagePanes.ch = h - 2;
    if (toggle) gMagnifierOn = !gMagnifierOn;
    if (gMagnifierOn) {
        gImagePanes.mw = w / 2 - 1;
        gImagePanes.mh = gImagePanes.ch;
        gImagePanes.mx = w - gImagePanes.mw - 1;
        gImagePanes.my = 0;
        gImagePanes.cw = w - gImagePanes.mw - 4;
        ComputeMagnifierOrigin();
    } else {
        gImagePanes.mx = gImagePanes.my = gImagePanes.mw = gImagePanes.mh = 0;
    }
}

void CentreImageInView() {
    T_IMAGEPLACE& p = gImagePlace;
    const int32_t w = gImageWorkWidth, h = gImageWorkHeight;
    p.left = (gImagePanes.cw - w) / 2;
    if (p.left < 0) {
        p.left = 0;
        p.visibleWidth = gImagePanes.cw;
    } else {
        p.visibleWidth = w;
    }
    p.right = p.left + p.visibleWidth - 1;
    p.top = (gImagePanes.ch - h) / 2;
    if (p.top < 0) {
        p.top = 0;
        p.visibleHeight = gImagePanes.ch;
    } else {
        p.visibleHeight = h;
    }
    p.bottom = p.top + p.visibleHeight - 1;
    p.x = p.left - p.originX;
    p.y = p.top - p.originY;
}

void ComputeMagnifierOrigin() {
    T_MAGNIFIER& m = gMagnifier;
    const int32_t z = m.zoom;
    const int32_t c = CeilDiv(gImagePanes.mw, z), r = CeilDiv(gImagePanes.mh, z);
    m.firstColumn = m.centreColumn - (c - 1) / 2;
    m.firstRow = m.centreRow - (r - 1) / 2;
    m.firstColumn = std::max(0, std::min(m.firstColumn, gImagePlace.visibleWidth - c));
    m.firstRow = std::max(0, std::min(m.firstRow, gImagePlace.visibleHeight - r));
    m.lastColumn = m.firstColumn + c - 1;
    m.lastRow = m.firstRow + r - 1;
    m.centreColumn = m.firstColumn + (c - 1) / 2;
    m.centreRow = m.firstRow + (r - 1) / 2;
}

void DrawMagnifierPane() {
    const uint8_t* pixels = CurrentImagePixels();
    if (!gMagnifierOn || !pixels) return;
    const T_IMAGEPANES& p = gImagePanes;
    const T_MAGNIFIER& m = gMagnifier;
    const int32_t z = m.zoom, right = p.mx + p.mw - 1, bottom = p.my + p.mh - 1;
    Fill(p.mx, p.my, right, bottom, kFrameColour);
    const uint8_t display = DisplayColour();
    for (int32_t row = m.firstRow; row < gImagePlace.visibleHeight; ++row) {
        const int32_t y0 = p.my + (row - m.firstRow) * z;
        if (y0 > bottom) break;
        const int32_t y1 = std::min(y0 + z - 1, bottom);
        const uint8_t* line = pixels + (gImagePlace.originY + row) * gImageWorkWidth + gImagePlace.originX;
        for (int32_t col = m.firstColumn; col < gImagePlace.visibleWidth; ++col) {
            const int32_t x0 = p.mx + (col - m.firstColumn) * z;
            if (x0 > right) break;
            const int32_t x1 = std::min(x0 + z - 1, right);
            const uint8_t v = line[col];
            if (v != 0) {
                Fill(x0, y0, x1, y1, v);
            } else {
                Fill(x0, y0, x1, y1, display);
                DrawTransparencyCross(x0, y0, x1, y1);
            }
        }
    }
    // The carried brush under the pointer, block by block: its colours, a
    // transparent pixel as a cross only (the image shows through).
    gBrushInMagnifier = 0;
    if (!gBrushShown || !BrushMagnified(gBrushX, gBrushY)) return;
    const int32_t bx = gBrushX - gImagePlace.left, by = gBrushY - gImagePlace.top;
    for (int32_t row = std::max(by, m.firstRow); row <= std::min(by + gBrush.height - 1, m.lastRow); ++row) {
        const int32_t y0 = p.my + (row - m.firstRow) * z;
        if (y0 > bottom) break;
        const int32_t y1 = std::min(y0 + z - 1, bottom);
        const uint8_t* line = gBrush.pixels.data() + size_t(row - by) * size_t(gBrush.width);
        for (int32_t col = std::max(bx, m.firstColumn); col <= std::min(bx + gBrush.width - 1, m.lastColumn); ++col) {
            const int32_t x0 = p.mx + (col - m.firstColumn) * z;
            if (x0 > right) break;
            const int32_t x1 = std::min(x0 + z - 1, right);
            const uint8_t v = line[col - bx];
            if (v != 0) Fill(x0, y0, x1, y1, v);
            else DrawTransparencyCross(x0, y0, x1, y1);
            gBrushInMagnifier = 1;
        }
    }
}

void DrawImageEditorView() {
    if (ImageEditingRefused()) return;
    const int32_t w = CurrentScreenWidth(), h = CurrentScreenHeight();
    if (w <= 0 || h <= 0) return;
    ForgetFeedback();
    const uint8_t display = DisplayColour();
    Fill(0, 0, w - 1, h - 1, display);
    const T_IMAGEPLACE& p = gImagePlace;
    if (const uint8_t* pixels = CurrentImagePixels()) {
        // The visible part of the image; colour 0 leaves the display colour.
        for (int32_t y = p.top; y <= p.bottom; ++y) {
            const uint8_t* line = pixels + (y - p.y) * gImageWorkWidth;
            for (int32_t x = p.left; x <= p.right;) {
                const uint8_t v = line[x - p.x];
                int32_t end = x;
                while (end + 1 <= p.right && line[end + 1 - p.x] == v) ++end;
                if (v != 0) Fill(x, y, end, y, v);
                x = end + 1;
            }
        }
    }
    const T_IMAGEPANES& q = gImagePanes;
    if (gMagnifierOn) {
        Fill(q.mx - 2, 0, w - 1, h - 1, display);
        DrawMagnifierPane();
    }
    UpdateImageStatus();
    // The frames: canvas, magnifier and image in colour 8, the outer lines in colour 1.
    auto Frame = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Line(x0, y0, x1, y0, kFrameColour);
        Line(x0, y0, x0, y1, kFrameColour);
        Line(x0, y1, x1, y1, kFrameColour);
        Line(x1, y0, x1, y1, kFrameColour);
    };
    Frame(-1, -1, q.cw, q.ch);
    if (gMagnifierOn) Frame(q.mx - 1, q.my - 1, q.mx + q.mw, q.my + q.mh);
    if (p.right >= p.left) Frame(p.left - 1, p.top - 1, p.right + 1, p.bottom + 1);
    Line(-2, -1, -2, q.ch, kOuterLineColour);
    Line(0, -2, w - 1, -2, kOuterLineColour);
    Line(0, q.ch + 1, w - 1, q.ch + 1, kOuterLineColour);
    const int32_t lastX = gMagnifierOn ? q.cw + 1 : -2;
    Line(lastX, -1, lastX, q.ch, kOuterLineColour);
    PresentFrame();
    gForceImagePointerUpdate = 1;
    TrackImagePointer();
}

void LoadCurrentImage(bool keepCopy) {
    const uint8_t* rec = ImageSlotCount() > 1 ? ImageSlotRecord(gCurrentImage) : nullptr;
    uint8_t* data = gCurrentImage >= 1 ? ImageSlotData(gCurrentImage) : nullptr;
    gImagePlace = T_IMAGEPLACE{};
    if (rec && data) {
        const uint16_t ww = LoadU16(rec, SPRTREC_WIDTH), hw = LoadU16(rec, SPRTREC_HEIGHT);
        gImageWorkWidth = ww & kImageSizeMask;
        gImageWorkHeight = hw & kImageSizeMask;
        CentreMagnifier();
        CentreImageInView();
        if (gMagnifierOn) ComputeMagnifierOrigin();
        if (keepCopy) {
            gImageDiscard.held = true;
            gImageDiscard.widthWord = ww;
            gImageDiscard.heightWord = hw;
            gImageDiscard.data.assign(data, data + ImageDataLength(ww, hw));
            const uint8_t* name = FindImageNameRecord(gCurrentImage);
            gImageDiscard.named = name != nullptr;
            std::memset(gImageDiscard.nameRecord, 0, sizeof gImageDiscard.nameRecord);
            if (name) std::memcpy(gImageDiscard.nameRecord, name, kImageNameRecordLength);
        }
    } else {
        if (keepCopy) gImageDiscard = T_IMAGEDISCARD{};
        gImageWorkWidth = gImageWorkHeight = 0;
        gImagePlace.left = gImagePlace.top = 1;
        gImagePlace.right = gImagePlace.bottom = -1;
    }
    if (!gImageNamingStep) DrawImageEditorView();
    gImageDiscard.dirtyFlags = gDirtyFlags;
}

// ---- commands --------------------------------------------------------------------------------------------
void ToggleMagnifier() {
    if (!CurrentImagePixels()) return;
    gImagePlace.originX = gImagePlace.originY = 0;
    LayoutImageEditorPanes(true);
    CentreImageInView();
    if (gMagnifierOn) {
        CentreMagnifier();
        ComputeMagnifierOrigin();
    }
    DrawImageEditorView();
}

void MagnifyWindowCommand() {
    if (gMagnifierOn) {
        ToggleMagnifier();
        return;
    }
    if (!CurrentImagePixels() || gImageToolCode == IMAGECMD_MAGNIFY_WINDOW) return;
    gSavedPointerState = gImagePointerState;
    gSavedToolCode = gImageToolCode;
    const int32_t w = CurrentScreenWidth(), z = gMagnifier.zoom;
    const int32_t zw = (w - (w - 1) / 2 - 4) / z, zh = gImagePanes.ch / z;
    gImagePointerState = IMGPTR_PLACING_MAGNIFIER;
    gImageToolCode = IMAGECMD_MAGNIFY_WINDOW;
    const T_IMAGEPLACE& p = gImagePlace;
    // A large image: the user places the region with a click.
    if (p.right - p.left >= zw || p.bottom - p.top >= zh) return;
    PlaceMagnifier();
    gImageToolCode = gSavedToolCode;
    SetToolButtonLight(IMAGECMD_MAGNIFY_WINDOW, false);
}

void PlaceMagnifier() {
    gImagePointerState = gSavedPointerState;
    gImageToolCode = gSavedToolCode;
    if (!gMagnifierOn) {
        // The region the pointer placed (centred where the pointer stood), in
        // image coordinates; the image scrolls so that it lies inside the
        // narrower canvas.
        T_IMAGEPLACE& p = gImagePlace;
        T_MAGNIFIER& m = gMagnifier;
        const int32_t centreX = m.centreColumn + p.originX, centreY = m.centreRow + p.originY;
        LayoutImageEditorPanes(true);
        p.originX = p.originY = 0;
        CentreImageInView();
        const int32_t c = CeilDiv(gImagePanes.mw, m.zoom), r = CeilDiv(gImagePanes.mh, m.zoom);
        p.originX = std::clamp(centreX - (c - 1) / 2 + c - p.visibleWidth, 0, std::max(0, gImageWorkWidth - p.visibleWidth));
        p.originY = std::clamp(centreY - (r - 1) / 2 + r - p.visibleHeight, 0, std::max(0, gImageWorkHeight - p.visibleHeight));
        CentreImageInView();
        m.centreColumn = centreX - p.originX;
        m.centreRow = centreY - p.originY;
        ComputeMagnifierOrigin();
    }
    DrawImageEditorView();
}

void CycleMagnification() {
    if (!CurrentImagePixels() || !gMagnifierOn) return;
    gMagnifier.zoom *= 2;
    if (gMagnifier.zoom > kLargestZoom) gMagnifier.zoom = kSmallestZoom;
    ComputeMagnifierOrigin();
    DrawImageEditorView();
}

void ScrollImageCommand() {
    if (!CurrentImagePixels()) return;
    T_IMAGEPLACE& p = gImagePlace;
    T_MAGNIFIER& m = gMagnifier;
    int32_t rows = 0, columns = 0, centreRows = 0, centreColumns = 0;
    switch (gCurrentImageCommand) {
        case IMAGECMD_SCROLL_DOWN: {
            const int32_t d = p.y + gImageWorkHeight - p.bottom - 1;
            if (d > 0) rows = std::min(d, int32_t(kScrollStep));
            else centreRows = kScrollStep;
            break;
        }
        case IMAGECMD_SCROLL_UP: {
            const int32_t d = p.top - p.y;
            if (d >= 1) rows = -std::min(d, int32_t(kScrollStep));
            else centreRows = -kScrollStep;
            break;
        }
        case IMAGECMD_SCROLL_RIGHT: {
            const int32_t d = p.x + gImageWorkWidth - p.right - 1;
            if (d > 0) columns = std::min(d, int32_t(kScrollStep));
            else centreColumns = kScrollStep;
            break;
        }
        case IMAGECMD_SCROLL_LEFT: {
            const int32_t d = p.left - p.x;
            if (d > 0) columns = -std::min(d, int32_t(kScrollStep));
            else centreColumns = -kScrollStep;
            break;
        }
        default: return;
    }
    if (rows || columns) {
        p.y -= rows;
        p.originY += rows;
        p.x -= columns;
        p.originX += columns;
        if (gMagnifierOn) ComputeMagnifierOrigin();
    } else if (gMagnifierOn) {
        const int32_t firstColumn = m.firstColumn, firstRow = m.firstRow;
        m.centreColumn += centreColumns;
        m.centreRow += centreRows;
        ComputeMagnifierOrigin();
        if (m.firstColumn == firstColumn && m.firstRow == firstRow) {
            m.centreColumn -= centreColumns;
            m.centreRow -= centreRows;
            ComputeMagnifierOrigin();
        }
    }
    DrawImageEditorView();
}


// ---- pointer and status ----------------------------------------------------------------------------------
int32_t ImagePaneAt(int32_t x, int32_t y, int32_t* canvasX, int32_t* canvasY) {
    const T_IMAGEPANES& q = gImagePanes;
    *canvasX = x;
    *canvasY = y;
    if (x >= 0 && y >= 0 && x < q.cw && y < q.ch) return PANE_CANVAS;
    if (gMagnifierOn && x >= q.mx && y >= q.my && x < q.mx + q.mw && y < q.my + q.mh) {
        *canvasX = (x - q.mx) / gMagnifier.zoom + gMagnifier.firstColumn + gImagePlace.left;
        *canvasY = (y - q.my) / gMagnifier.zoom + gMagnifier.firstRow + gImagePlace.top;
        return PANE_MAGNIFIER;
    }
    return PANE_NONE;
}

void TrackImagePointer() {
    if (!gMouseState) return;
    const int32_t x = gMouseState->x, y = gMouseState->y;
    if (gTracked && x == gTrackedX && y == gTrackedY && !gForceImagePointerUpdate) return;
    gTracked = true;
    gTrackedX = x;
    gTrackedY = y;
    gForceImagePointerUpdate = 0;
    RestoreFeedbackBackground();
    int32_t cx = 0, cy = 0;
    const int32_t pane = ImagePaneAt(x, y, &cx, &cy);
    UpdatePointerStatus(cx, cy);
    const int16_t state = gImagePointerState;
    const bool brush = state == IMGPTR_BRUSH && BrushCarried();
    const bool magnifiedBefore = gBrushInMagnifier != 0;
    gBrushShown = false;
    if (pane == PANE_NONE) {
        // Outside both panes: the default pointer, the magnifier without the brush.
        ShowStatePointer(IMGPTR_NO_TOOL);
        if (magnifiedBefore) DrawMagnifierPane();
        ShowPointerAfterTool();
    } else if (state == IMGPTR_TOOL_ARMED) {
        // An armed tool: the cross hair stands for the pointer.
        HidePointerForTool();
        DrawCrossHair(cx, cy);
    } else if (state == IMGPTR_PLACING_MAGNIFIER && pane == PANE_CANVAS) {
        gMagnifier.centreColumn = cx - gImagePlace.left;
        gMagnifier.centreRow = cy - gImagePlace.top;
        if (gMagnifierOn) {
            const int32_t firstColumn = gMagnifier.firstColumn, firstRow = gMagnifier.firstRow;
            ComputeMagnifierOrigin();
            if (gMagnifier.firstColumn != firstColumn || gMagnifier.firstRow != firstRow) DrawMagnifierPane();
        }
        ShowStatePointer(state);
        ShowPointerAfterTool();
        DrawMagnifierRegion(cx, cy);
    } else {
        ShowStatePointer(state);
        ShowPointerAfterTool();
        if (brush) {
            // The brush follows the pointer on the canvas (at the matching
            // place while the pointer is in the magnifier) and in the magnifier.
            gBrushShown = true;
            gBrushX = cx;
            gBrushY = cy;
            if (pane == PANE_MAGNIFIER || magnifiedBefore || BrushMagnified(cx, cy)) DrawMagnifierPane();
            DrawCarriedBrush(cx, cy);
        } else if (magnifiedBefore) {
            DrawMagnifierPane();
        }
    }
    PresentFrame();
}

void RestoreFeedbackBackground() {
    for (int32_t i = gFeedbackSaveCount - 1; i >= 0; --i) {
        CallDisplayOp(DISPOP_REMOVE_IMAGE, gFeedbackSaves[i].save);
        FreeFeedbackSave(gFeedbackSaves[i]);
    }
    gFeedbackSaveCount = 0;
}

void ForgetFeedback() {
    for (int32_t i = 0; i < gFeedbackSaveCount; ++i) FreeFeedbackSave(gFeedbackSaves[i]);
    gFeedbackSaveCount = 0;
    gForceImagePointerUpdate = 1;
}

void RestoreDefaultPointer() {
    RestoreFeedbackBackground();
    gBrushShown = false;
    ShowStatePointer(IMGPTR_NO_TOOL);
    ShowPointerAfterTool();
    gTracked = false;
}

int32_t UpdatePointerStatus(int32_t x, int32_t y) {
    const T_IMAGEPLACE& p = gImagePlace;
    uint8_t& flags = gImageMenuData[IMENU_FLAGS];
    if (x < p.left || x > p.right || y < p.top || y > p.bottom) {
        flags &= uint8_t(~IMFLAG_POINTER_OVER_IMAGE);
        return -1;
    }
    StoreI16(gImageMenuData, IMENU_POINTER_X, int16_t(x - p.x));
    StoreI16(gImageMenuData, IMENU_POINTER_Y, int16_t(y - p.y));
    flags |= IMFLAG_POINTER_OVER_IMAGE;
    return 0;
}

const char* CurrentImageStatusName() { return gStatusName ? gStatusName : ""; }
const char* CurrentImageFlagLetters() { return gStatusFlags ? gStatusFlags : ""; }

void UpdateImageStatus() {
    uint8_t& flags = gImageMenuData[IMENU_FLAGS];
    if (!CurrentImagePixels()) {
        flags |= IMFLAG_NO_IMAGE;
        return;
    }
    flags &= uint8_t(~IMFLAG_NO_IMAGE);
    const uint8_t* rec = ImageSlotRecord(gCurrentImage);
    const uint16_t ww = LoadU16(rec, SPRTREC_WIDTH), hw = LoadU16(rec, SPRTREC_HEIGHT);
    StoreI16(gImageMenuData, IMENU_IMAGE, gCurrentImage);
    StoreI16(gImageMenuData, IMENU_WIDTH, int16_t(ww & kImageSizeMask));
    StoreI16(gImageMenuData, IMENU_HEIGHT, int16_t(hw & kImageSizeMask));
    const char* letters = Msg(MSG_IMAGE_FLAG_LETTERS);
    const bool set[kFlagLetters] = {(ww & kImageHotSpotFlag) != 0, (ww & kImageNoSaveFlag) != 0,
                                     (hw & kImageHeightSpareFlag) != 0, (hw & kImagePaletteFlag) != 0};
    std::string f;
    for (int32_t i = 0; i < kFlagLetters && letters[i]; ++i)
        if (set[i]) f += letters[i];
    StoreStatusText(gStatusFlags, f);
    StoreStatusText(gStatusName, ListedImageName(gCurrentImage));
    StoreU32(gImageMenuData, IMENU_NAME, gStatusName ? RefOf(gStatusName) : 0);
    StoreU32(gImageMenuData, IMENU_FLAG_LETTERS, gStatusFlags ? RefOf(gStatusFlags) : 0);
    gImageMenuData[IMENU_LEFT_COLOUR] = gImageLeftColour;
    gImageMenuData[IMENU_RIGHT_COLOUR] = gImageRightColour;
}

bool AllocateImageStatusTexts() {
    gStatusName = static_cast<char*>(AllocMemory(kStatusTextSize));
    gStatusFlags = static_cast<char*>(AllocMemory(kStatusTextSize));
    if (gStatusName) std::memset(gStatusName, 0, kStatusTextSize);
    if (gStatusFlags) std::memset(gStatusFlags, 0, kStatusTextSize);
    return gStatusName && gStatusFlags;
}

void FreeImageStatusTexts() {
    StoreU32(gImageMenuData, IMENU_NAME, 0);
    StoreU32(gImageMenuData, IMENU_FLAG_LETTERS, 0);
    FreeMemory(gStatusName);
    FreeMemory(gStatusFlags);
    gStatusName = gStatusFlags = nullptr;
}
