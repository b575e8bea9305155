#include "editors/image/image_paint.h"

#include <cassert>
#include <utility>
#include <vector>

#include "editors/image/image_canvas.h"
#include "editors/image/image_codes.h"
#include "editors/image/image_data.h"
#include "editors/image/image_mode_state.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kPaintStepCode = 0;

// The fill's work state.
struct T_FILL {
    uint8_t* pixels = nullptr;  // the visible origin
    int32_t stride = 0;         // the image's width
    int32_t width = 0, height = 0;  // the visible size
    uint8_t colour = 0, other = 0, seed = 0;
    bool border = false;
    int32_t depth = 0;
    std::vector<std::pair<int32_t, int32_t>> pending;
    int64_t estimate = 0;
    bool warned = false, aborted = false;
};
T_FILL gFill;

uint8_t* At(int32_t x, int32_t y) { return gFill.pixels + y * gFill.stride + x; }
bool Fillable(uint8_t c) {
    return gFill.border ? c != gFill.colour && c != gFill.other : c == gFill.seed;
}

void FillSpan(int32_t x, int32_t y) {
    if (gFill.aborted) return;
    if (gFill.depth >= kFillDepthLimit) {
        if (int32_t(gFill.pending.size()) < kFillPendingSeeds) gFill.pending.push_back({x, y});
        return;
    }
    ++gFill.depth;
    for (;;) {
        if (uint32_t(x) >= uint32_t(gFill.width) || uint32_t(y) >= uint32_t(gFill.height)) break;
        const uint8_t c = *At(x, y);
        if (c == gFill.colour || (gFill.border && c == gFill.other)) break;
        gFill.seed = c;
        int32_t l = x, r = x;
        while (l > 0 && Fillable(*At(l - 1, y))) --l;
        while (r < gFill.width - 1 && Fillable(*At(r + 1, y))) ++r;
        gFill.estimate += (r - l) + kFillUndoPerSpan;
        if (gFill.estimate > int64_t(gUndoBufferSize) - kFillUndoMargin && !gFill.warned) {
            if (!gImageScriptMode &&
                AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) {
                gFill.aborted = true;
                break;
            }
            gFill.warned = true;
        }
        SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, r - l + 1, r - l + 1, At(l, y));
        for (int32_t i = l; i <= r; ++i) *At(i, y) = gFill.colour;
        // The runs of fillable pixels above and below the span (4-connected).
        struct Run {
            int32_t start, row;
        };
        std::vector<Run> above, below;
        for (int32_t dy : {-1, 1}) {
            const int32_t row = y + dy;
            if (row < 0 || row >= gFill.height) continue;
            bool in = false;
            for (int32_t i = l; i <= r; ++i) {
                const bool f = Fillable(*At(i, row));
                if (f && !in) (dy < 0 ? above : below).push_back({i, row});
                in = f;
            }
        }
        const size_t runs = above.size() + below.size();
        if (runs == 0) break;
        if (runs == 1) {
            const Run& only = above.empty() ? below.front() : above.front();
            x = only.start;
            y = only.row;
            continue;
        }
        for (const Run& run : above) FillSpan(run.start, run.row);
        for (const Run& run : below) FillSpan(run.start, run.row);
        break;
    }
    --gFill.depth;
}

// The current image's visible pixel under canvas position (x, y), or null.
uint8_t* VisiblePixel(int32_t x, int32_t y, int32_t* vx, int32_t* vy) {
    const T_IMAGEPLACE& p = gImagePlace;
    uint8_t* pixels = CurrentImagePixels();
    if (!pixels || x < p.left || x > p.right || y < p.top || y > p.bottom) return nullptr;
    *vx = x - p.left;
    *vy = y - p.top;
    return pixels + (p.originY + *vy) * gImageWorkWidth + p.originX + *vx;
}

// Selects a tool: a lasting one keeps its state to come back to, a one-shot
// one saves the lasting tool's.
void SelectTool(uint32_t code, int16_t state, bool lasting) {
    if (!CurrentImagePixels() || gImageWorkWidth == 0 || gImageWorkHeight == 0) return;
    if (gImageToolCode == code) return;
    if (lasting) {
        gToolStateSaved = 1;
        gSavedPointerState = state;
    } else if (gToolStateSaved) {
        gSavedPointerState = gImagePointerState;
        gSavedToolCode = gImageToolCode;
        gToolStateSaved = 0;
    }
    gImagePointerState = state;
    gImageToolCode = code;
}

}  // namespace

void SelectFillTool() { SelectTool(IMAGECMD_FILL, IMGPTR_FILL_IMAGE, true); }
void SelectColourPickTool() { SelectTool(IMAGECMD_SET_COLOURS, IMGPTR_PICK_IMAGE, false); }

void CancelTool() {
    if (gImagePointerState == IMGPTR_NO_TOOL) return;
    gSavedPointerState = IMGPTR_NO_TOOL;
    gSavedToolCode = 0;
    gToolStateSaved = 0;
    gImagePointerState = IMGPTR_NO_TOOL;
    if (gImageToolCode != 0) SetToolButtonLight(gImageToolCode, false);
    gImageToolCode = 0;
}

void SwapColours() {
    std::swap(gImageLeftColour, gImageRightColour);
    UpdateImageStatus();
}

void FillFrom(int32_t x, int32_t y, uint8_t colour, uint8_t other, bool border) {
    uint8_t* pixels = CurrentImagePixels();
    if (!pixels) return;
    const T_IMAGEPLACE& p = gImagePlace;
    gFill = T_FILL{};
    gFill.pixels = pixels + p.originY * gImageWorkWidth + p.originX;
    gFill.stride = gImageWorkWidth;
    gFill.width = p.visibleWidth;
    gFill.height = p.visibleHeight;
    gFill.colour = colour;
    gFill.other = other;
    gFill.border = border;
    gFill.estimate = kFillUndoPerSpan;
    gFill.pending.push_back({x, y});
    BeginUndoStep();
    while (!gFill.pending.empty() && !gFill.aborted) {
        const auto [sx, sy] = gFill.pending.back();
        gFill.pending.pop_back();
        FillSpan(sx, sy);
    }
    RecordUndoStepHeader(kPaintStepCode);
    gStampStepOpen = 0;
    if (gFill.aborted) UndoLastStep(UNDO_GROUP_IMAGE);
    gFill = T_FILL{};
    gImageModified = 1;
    DrawImageEditorView();
}

void RunPaintTool(int32_t x, int32_t y, uint16_t buttons) {
    if (!(buttons & (POINTER_BUTTON_MAIN | POINTER_BUTTON_SECOND))) return;
    const bool left = (buttons & POINTER_BUTTON_MAIN) != 0;
    int32_t vx = 0, vy = 0;
    uint8_t* pixel = VisiblePixel(x, y, &vx, &vy);
    switch (gImageToolCode) {
        case IMAGECMD_FILL: {
            if (!pixel) return;
            const bool border = gKeyboardState && (gKeyboardState->modifiers & KBMOD_SHIFT);
            FillFrom(vx, vy, left ? gImageLeftColour : gImageRightColour, left ? gImageRightColour : gImageLeftColour,
                     border);
            break;
        }
        case IMAGECMD_SET_COLOURS: {
            if (!pixel) return;
            (left ? gImageLeftColour : gImageRightColour) = *pixel;
            // The one-shot tool hands back to the tool before it.
            SetToolButtonLight(IMAGECMD_SET_COLOURS, false);
            gImagePointerState = gSavedPointerState;
            gImageToolCode = gSavedToolCode;
            UpdateImageStatus();
            break;
        }
        default: break;
    }
}

void HandleCanvasButton() {
    if (gImagePointerState == IMGPTR_PLACING_MAGNIFIER) {
        PlaceMagnifier();
        SetToolButtonLight(IMAGECMD_MAGNIFY_WINDOW, false);
        return;
    }
    if (!gMouseState) return;
    int32_t cx = 0, cy = 0;
    if (ImagePaneAt(gMouseState->x, gMouseState->y, &cx, &cy) == PANE_NONE) return;
    RunPaintTool(cx, cy, gMouseState->buttons);
    if (gImageToolCode != 0) SetToolButtonLight(gImageToolCode, true);
}
