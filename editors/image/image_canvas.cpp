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
#include "engine/run/display.h"
#include "engine/shell_services.h"

T_IMAGEPANES gImagePanes;
T_IMAGEPLACE gImagePlace;
T_MAGNIFIER gMagnifier;
uint8_t gMagnifierOn;
int32_t gImageWorkWidth, gImageWorkHeight;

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
}

void DrawImageEditorView() {
    if (ImageEditingRefused()) return;
    const int32_t w = CurrentScreenWidth(), h = CurrentScreenHeight();
    if (w <= 0 || h <= 0) return;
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
        LayoutImageEditorPanes(true);
        gImagePlace.originX = gImagePlace.originY = 0;
        CentreImageInView();
        CentreMagnifier();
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
    int32_t cx = 0, cy = 0;
    ImagePaneAt(gMouseState->x, gMouseState->y, &cx, &cy);
    UpdatePointerStatus(cx, cy);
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
