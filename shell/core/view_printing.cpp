/*
 * Works out what part of the view is printed and how large it gets, draws that picture into the
 * display surface, and flips interlaced display. PrintSource and PrintedSize only compute: the
 * width and height of the first suit the source arguments of the second, and an empty rectangle
 * passes through as 0 x 0. DrawPictureForPrinting neither reads nor sets gPrinting, so the flag
 * has to be raised separately for ViewStep to stay out of the way while a job runs.
 */
#include "shell/core/view_printing.h"

#include <algorithm>

#include "editors/image/image_canvas.h"
#include "editors/keyboard/keyboard_picture.h"
#include "editors/layout/layout_view.h"
#include "editors/resource/resource_view.h"
#include "editors/shape/shape_views.h"
#include "editors/sound/sound_view.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

constexpr uint8_t kInterlaceOn = 255, kInterlaceOff = 0;

// The lock record of the display surface's lock cell.
struct T_SURFACELOCK {
    // The record is filled by position, so the order of the fields matters.
    uintptr_t context, window;
    int32_t width, height, flag;
};

// One picture of the current editor into the locked surface.
void DrawCurrentEditor() {
    switch (gEditorKind) {
        case EDITOR_WORLD:
            RedrawWorldView();
            break;
        case EDITOR_SHAPE:
            RedrawShapeEditor(0);
            break;
        case EDITOR_LAYOUT:
            DrawLayoutView();
            break;
        case EDITOR_KEYBOARD:
            DrawKeyTable();
            break;
        case EDITOR_IMAGE:
            DrawImageEditorView();
            break;
        case EDITOR_RESOURCE:
            RefreshResourceEditor();
            break;
        case EDITOR_SOUND:
            DrawWaveform(0);
            break;
        default:
            // The viewer (and the moment between two modes): one frame of the world.
            BeholderFrameStep();
            break;
    }
}

}  // namespace

T_PRINTRECT PrintSource(int32_t surfaceWidth, int32_t surfaceHeight) {
    T_PRINTRECT r;
    if (!gCurrentView) return r;
    const int32_t left = LoadU16(gCurrentView, VIEWREC_LEFT), right = LoadU16(gCurrentView, VIEWREC_RIGHT);
    const int32_t top = LoadU16(gCurrentView, VIEWREC_TOP), bottom = LoadU16(gCurrentView, VIEWREC_BOTTOM);
    // The edges are unsigned, so only the far sides need cutting. With a surface 640 wide, a view
    // from 100 to 700 gives left 100 and width 540; one starting at 700 gives left 640 and width
    // 0.
    const int32_t l = std::min(left, surfaceWidth), t = std::min(top, surfaceHeight);
    r.left = l;
    r.top = t;
    r.width = std::max(0, std::min(right, surfaceWidth) - l);
    r.height = std::max(0, std::min(bottom, surfaceHeight) - t);
    return r;
}

T_PRINTRECT PrintedSize(int32_t pageWidth, int32_t pageHeight, int32_t sourceWidth, int32_t sourceHeight) {
    T_PRINTRECT r;
    if (pageWidth <= 0 || pageHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return r;
    // The smaller ratio keeps both sides on the page: 640 x 480 on 2000 x 3000 gives min(3.125,
    // 6.25) = 3.125, so 2000 x 1500.
    const float scale = std::min(float(pageWidth) / float(sourceWidth), float(pageHeight) / float(sourceHeight));
    r.width = int32_t(scale * float(sourceWidth));
    r.height = int32_t(scale * float(sourceHeight));
    return r;
}

void DrawPictureForPrinting(uintptr_t context, int32_t pageWidth, int32_t pageHeight) {
    if (!gEngineRunning) return;
    if (gShellBusy) {
        CallDisplayOp(DISPOP_PRESENT, nullptr);
        return;
    }
    if (void* own = CallDisplayOp(DISPOP_GET_CONTEXT, nullptr)) {
        CallDisplayOp(DISPOP_RELEASE_CONTEXT, own);
        return;
    }
    T_SURFACELOCK lock{context, gViewWnd, pageWidth, pageHeight, 1};
    // The same operation locks and unlocks: what the first call returns is handed back by the last
    // one, so drawing and presenting must stay between them.
    void* locked = CallDisplayOp(DISPOP_SURFACE, &lock);
    DrawCurrentEditor();
    CallDisplayOp(DISPOP_PRESENT, nullptr);
    CallDisplayOp(DISPOP_SURFACE, locked);
}

// A preparation result of 0 leaves the flag clear, so view steps go on.
int32_t PreparePrinting(int32_t prepared) { return gPrinting = prepared; }
void BeginPrinting() { gPrinting = 1; }
void EndPrinting() { gPrinting = 0; }

bool SwitchInterlace() {
    // The bit is flipped before it is read, so the request and the result carry the new state;
    // ViewStep halves the pointer's y while it is set.
    gWorldConfigFlags ^= kInterlacedDisplay;
    const bool on = (gWorldConfigFlags & kInterlacedDisplay) != 0;
    T_DISPLAYREQUEST r{};
    r.pointSize = int16_t(gDrawListPointSize);
    r.code = DISPREQ_INTERLACE;
    r.mode = on ? kInterlaceOn : kInterlaceOff;
    CallDisplayOp(DISPOP_REQUEST, &r);
    return on;
}
