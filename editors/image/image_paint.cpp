/*
 * Turns button presses on the canvas into changes of the current image: strokes, spray, fills,
 * shapes, brush cuts and stamps, colour picks and drag resizes. HandleCanvasButton takes a press,
 * lets RunPaintTool choose the work by gImageToolCode, then settles which tool stays selected. The
 * Select functions set that code together with a pointer state, and gSavedToolCode and
 * gSavedPointerState let a one-shot tool hand back. Dragging tools pump messages themselves until
 * the buttons are released. Strokes, shapes and fills put their changes between BeginUndoStep and
 * RecordUndoStepHeader, then set gImageModified.
 */
#include "editors/image/image_paint.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "editors/image/image_canvas.h"
#include "editors/image/image_codes.h"
#include "editors/image/image_data.h"
#include "editors/image/image_draw.h"
#include "editors/image/image_transforms.h"
#include "editors/image/image_mode_state.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"

// Largest distance in pixels of a dab from the point of the stroke it is thrown from.
int16_t gSprayRadius = kSprayRadiusStart;
// Dabs per painted step of a stroke. Zero or less paints nothing, and the loop in SprayDabs then
// never reaches its division by this value.
int16_t gSprayFlow = kSprayFlowStart;

namespace {

constexpr int32_t kPaintStepCode = 0;
// Either button starts a tool and keeps its loop running; which one it was decides the colour.
constexpr uint16_t kPointerButtons = POINTER_BUTTON_MAIN | POINTER_BUTTON_SECOND;
// The spray's angle: a value of 0..32767 scaled to a full turn.
constexpr double kFullTurn = 6.283185307;
// One part in 32767, so the highest random value gives the full turn.
constexpr double kPerRandomStep = 0.00003051850947599719;
constexpr int32_t kRandomMask = 0x7FFF;
constexpr uint32_t kSprayRandomFactor = 1103515245u;
constexpr uint32_t kSprayRandomStep = 12345u;
constexpr int32_t kSprayRandomShift = 16;
constexpr int32_t kRandomRange = 32767;
// The whole-image view: the background and the reduction's start.
constexpr uint8_t kWholeImageBackground = 8;

// Without a mouse state no button counts as held, so the loops that wait on this end.
bool ButtonsHeld() { return gMouseState && (gMouseState->buttons & kPointerButtons) != 0; }
// The spray's own generator (a linear congruence), values 0..32767.
uint32_t gSprayRandomState = 1;
// The unsigned arithmetic wraps at 32 bits, as the congruence needs. The result comes from bits 16
// to 30 because the low bits of such a generator repeat after a few steps. From the start state 1
// the state becomes 1103527590 and the first value is 16838.
int32_t Random15() {
    gSprayRandomState = gSprayRandomState * kSprayRandomFactor + kSprayRandomStep;
    return int32_t(gSprayRandomState >> kSprayRandomShift) & kRandomMask;
}

// The fill's work state.
struct T_FILL {
    uint8_t* pixels = nullptr;  // the visible origin
    int32_t stride = 0;         // the image's width
    int32_t width = 0, height = 0;  // the visible size
    // colour is what gets painted. seed is the colour being replaced, taken from the pixel a span
    // starts at; other counts in border mode, as a second border colour.
    uint8_t colour = 0, other = 0, seed = 0;
    bool border = false;
    // How many FillSpan calls are nested now; kFillDepthLimit bounds it and so the stack used.
    int32_t depth = 0;
    // Start points in visible coordinates that FillFrom's loop has still to take.
    std::vector<std::pair<int32_t, int32_t>> pending;
    // Running estimate of the undo bytes this fill needs.
    int64_t estimate = 0;
    // warned keeps the undo question from being asked again in the same fill; aborted makes
    // outstanding FillSpan calls return at once.
    bool warned = false, aborted = false;
};
T_FILL gFill;

// Checks no bounds: x and y must lie inside the visible size, which FillSpan ensures before it
// calls.
uint8_t* At(int32_t x, int32_t y) { return gFill.pixels + y * gFill.stride + x; }
// Border mode spreads over everything that is neither of the two colours; otherwise the fill
// spreads over pixels equal to the seed.
bool Fillable(uint8_t c) {
    return gFill.border ? c != gFill.colour && c != gFill.other : c == gFill.seed;
}

// Fills the horizontal span around (x, y), then goes on from the fillable runs in the rows above
// and below. A single run is followed in the loop and several by recursion, so depth grows where
// the area branches rather than with its height.
void FillSpan(int32_t x, int32_t y) {
    if (gFill.aborted) return;
    // At the depth limit the point is queued instead, and FillFrom starts from it again once the
    // nesting has unwound.
    if (gFill.depth >= kFillDepthLimit) {
        if (int32_t(gFill.pending.size()) < kFillPendingSeeds) gFill.pending.push_back({x, y});
        return;
    }
    ++gFill.depth;
    for (;;) {
        // As unsigned numbers negative coordinates become huge, so one comparison covers both ends
        // of the range.
        if (uint32_t(x) >= uint32_t(gFill.width) || uint32_t(y) >= uint32_t(gFill.height)) break;
        const uint8_t c = *At(x, y);
        // A pixel that already has the fill colour ends the path. This stops the fill when it
        // starts on its own colour, and when a run noted earlier has meanwhile been filled from
        // another side.
        if (c == gFill.colour || (gFill.border && c == gFill.other)) break;
        gFill.seed = c;
        int32_t l = x, r = x;
        while (l > 0 && Fillable(*At(l - 1, y))) --l;
        while (r < gFill.width - 1 && Fillable(*At(r + 1, y))) ++r;
        // A span from 3 to 7 adds 4 plus the fixed kFillUndoPerSpan.
        gFill.estimate += (r - l) + kFillUndoPerSpan;
        if (gFill.estimate > int64_t(gUndoBufferSize) - kFillUndoMargin && !gFill.warned) {
            if (!gImageScriptMode &&
                AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) {
                // Spans painted so far stay in the image here; FillFrom takes them back with the
                // undo step once the calls have returned.
                gFill.aborted = true;
                break;
            }
            gFill.warned = true;
        }
        // The old pixels must be saved before the next line overwrites them, or undo would have
        // nothing to restore.
        SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, r - l + 1, r - l + 1, At(l, y));
        for (int32_t i = l; i <= r; ++i) *At(i, y) = gFill.colour;
        // The runs of fillable pixels above and below the span (4-connected).
        struct Run {
            int32_t start, row;
        };
        // Both rows are scanned before any further filling, and each run is noted by its first
        // pixel alone. Over a span of four, a row reading fillable, fillable, blocked, fillable
        // gives two runs, starting at offsets 0 and 3.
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
        // Going round the loop instead of calling again keeps long corridors and plain areas from
        // using up the depth.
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
    // Canvas position minus the place's corner gives the visible position, and the origin adds the
    // part scrolled away. With left 100 and originX 10, canvas x 103 is visible column 3 and image
    // column 13.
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
    // Without an image that has a size nothing is selected, and the earlier tool stays.
    if (!CurrentImagePixels() || gImageWorkWidth == 0 || gImageWorkHeight == 0) return;
    if (gImageToolCode == code) return;
    // gToolStateSaved at 1 means a lasting tool is active and not yet saved. The first one-shot
    // tool saves it and clears the mark, so a second one-shot chosen straight after does not
    // overwrite it with the first.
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

// The pointer's canvas position, converted through the magnifier when the
// press was made there.
void PointerCanvasPosition(bool inMagnifier, int32_t* x, int32_t* y) {
    *x = gMouseState ? gMouseState->x : 0;
    *y = gMouseState ? gMouseState->y : 0;
    int32_t cx = *x, cy = *y;
    const int32_t pane = ImagePaneAt(*x, *y, &cx, &cy);
    // A stroke begun in the magnifier keeps using the converted position even when the pointer
    // leaves that pane.
    if (inMagnifier || pane == PANE_MAGNIFIER) {
        *x = cx;
        *y = cy;
    }
}

// With both buttons down the main one wins.
uint8_t ButtonColour(uint16_t buttons) { return (buttons & POINTER_BUTTON_MAIN) ? gImageLeftColour : gImageRightColour; }

// The dragged rectangle's outline on the canvas.
void DrawDragFeedback(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    const int32_t l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
    // Redrawing the view wipes the outline of the previous position before the new one is drawn.
    DrawImageEditorView();
    FillScreenRect(int16_t(l), int16_t(t), int16_t(r), int16_t(t), colour);
    FillScreenRect(int16_t(l), int16_t(b), int16_t(r), int16_t(b), colour);
    FillScreenRect(int16_t(l), int16_t(t), int16_t(l), int16_t(b), colour);
    FillScreenRect(int16_t(r), int16_t(t), int16_t(r), int16_t(b), colour);
    PresentFrame();
}

bool ConstrainHeld() { return gKeyboardState && (gKeyboardState->modifiers & KBMOD_SHIFT); }

// Paints from the pointer's last place to its new one while a button is
// held; the whole stroke is one undo step.
void Stroke(uint16_t buttons, bool inMagnifier, void (*paint)(int32_t, int32_t, int32_t, int32_t, uint8_t)) {
    // The colour is fixed at the press, so changing buttons during the stroke does not change it.
    const uint8_t colour = ButtonColour(buttons);
    int32_t x = 0, y = 0;
    PointerCanvasPosition(inMagnifier, &x, &y);
    int32_t px = x, py = y;
    BeginUndoStep();
    for (;;) {
        // Painting comes before the button test, so a short click still leaves a mark, with both
        // ends at the same point. Script mode stops after this one pass.
        paint(px, py, x, y, colour);
        PresentFrame();
        if (!ButtonsHeld() || gImageScriptMode) break;
        if (PumpMessages() == 0) break;
        px = x;
        py = y;
        PointerCanvasPosition(inMagnifier, &x, &y);
    }
    // Reached also when PumpMessages ends the loop, so the step that was begun is closed.
    RecordUndoStepHeader(kPaintStepCode);
    gStampStepOpen = 0;
    gImageModified = 1;
}

void DrawTool(uint16_t buttons, bool inMagnifier) {
    Stroke(buttons, inMagnifier,
           [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) { DrawPenLine(x0, y0, x1, y1, c, DRAWMODE_BOTH); });
}

void SprayTool(uint16_t buttons, bool inMagnifier) {
    Stroke(buttons, inMagnifier, [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) { SprayDabs(x0, y0, x1, y1, c); });
}

void ShapeTool(uint32_t tool, uint16_t buttons) {
    const uint8_t colour = ButtonColour(buttons);
    // Must be set before DragRectangle, which reads it to choose between the line's axis
    // constraint and the square one.
    gImagePointerState = tool == IMAGECMD_RECTANGLE ? IMGPTR_RECTANGLE : tool == IMAGECMD_LINE ? IMGPTR_LINE : IMGPTR_ELLIPSE;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (DragRectangle(&x0, &y0, &x1, &y1) == 0) PaintDraggedShape(tool, x0, y0, x1, y1, colour);
    gImagePointerState = IMGPTR_TOOL_ARMED;
}

// Copies the pixel before any messages are pumped, then waits for the release so that the press is
// used up by this pick.
void PickColourTool(uint16_t buttons, uint8_t* pixel) {
    (buttons & POINTER_BUTTON_MAIN ? gImageLeftColour : gImageRightColour) = *pixel;
    while (ButtonsHeld() && !gImageScriptMode)
        if (PumpMessages() == 0) break;
    gImagePointerState = gSavedPointerState;
    UpdateImageStatus();
}

void CutBrushTool() {
    gImagePointerState = IMGPTR_SELECTING;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (DragRectangle(&x0, &y0, &x1, &y1) != 0) {
        gImagePointerState = gSavedPointerState;
        return;
    }
    const T_IMAGEPLACE& p = gImagePlace;
    // The drag gives canvas positions, while the cut takes them relative to the visible corner of
    // the image.
    if (CutBrushFrom(x0 - p.left, y0 - p.top, x1 - p.left, y1 - p.top, gImageRightColour) == 0) {
        gImagePointerState = IMGPTR_BRUSH;
        // HandleCanvasButton copies this into gImageToolCode. No tool together with the brush
        // pointer state is what makes later presses stamp.
        gSavedToolCode = 0;
    } else {
        gImagePointerState = gSavedPointerState;
    }
}

// Stamps the carried brush at the pointer while a button is held; the
// stamping step closes when the buttons are released.
void StampBrushTool(uint16_t buttons, bool inMagnifier) {
    int32_t x = 0, y = 0;
    PointerCanvasPosition(inMagnifier, &x, &y);
    // Differs from x on purpose, so the first pass stamps even if the pointer does not move.
    int32_t lx = x - 1, ly = y;
    for (;;) {
        // Stamps again only after a move; holding the button still does not repeat the stamp.
        if (x != lx || y != ly) {
            StampBrushAt(x, y, (buttons & POINTER_BUTTON_MAIN) != 0, gImageRightColour);
            PresentFrame();
            lx = x;
            ly = y;
        }
        if (!ButtonsHeld() || gImageScriptMode) break;
        if (PumpMessages() == 0) break;
        PointerCanvasPosition(inMagnifier, &x, &y);
    }
    CloseStampStep();
}

// The one-shot drag tools: the pointer state of a rectangle being selected,
// the resize, then back to what was saved.
void DragResizeTool(int32_t kind) {
    gImagePointerState = IMGPTR_SELECTING;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int32_t dragged = DragRectangle(&x0, &y0, &x1, &y1);
    // Restored before the resize and whether or not the drag was accepted.
    gImagePointerState = gSavedPointerState;
    if (dragged == 0) ResizeToDraggedRectangle(kind, x0, y0, x1, y1);
}

}  // namespace

void SelectFillTool() { SelectTool(IMAGECMD_FILL, IMGPTR_FILL_IMAGE, true); }
void SelectColourPickTool() { SelectTool(IMAGECMD_SET_COLOURS, IMGPTR_PICK_IMAGE, false); }
void SelectDrawTool() { SelectTool(IMAGECMD_DRAW, IMGPTR_DRAW_IMAGE, true); }
void SelectSprayTool() { SelectTool(IMAGECMD_SPRAY_CAN, IMGPTR_SPRAY_IMAGE, true); }
// The rectangle, line and circle tools keep the pointer state they had saved.
void SelectRectangleTool() {
    // SelectTool overwrites the saved state for a lasting tool, so it is kept here and put back
    // after a successful selection. The line and circle tools do the same.
    const int16_t saved = gSavedPointerState;
    SelectTool(IMAGECMD_RECTANGLE, IMGPTR_TOOL_ARMED, true);
    if (gImageToolCode == IMAGECMD_RECTANGLE) gSavedPointerState = saved;
}
void SelectLineTool() {
    const int16_t saved = gSavedPointerState;
    SelectTool(IMAGECMD_LINE, IMGPTR_TOOL_ARMED, true);
    if (gImageToolCode == IMAGECMD_LINE) gSavedPointerState = saved;
}
void SelectCircleTool() {
    const int16_t saved = gSavedPointerState;
    SelectTool(IMAGECMD_CIRCLE, IMGPTR_TOOL_ARMED, true);
    if (gImageToolCode == IMAGECMD_CIRCLE) gSavedPointerState = saved;
}
void SelectCutBrushTool() {
    // Without a brush buffer there is nowhere to put a cut, so the tool is refused.
    if (gBrush.capacity <= 0) return;
    SelectTool(IMAGECMD_CUT_BRUSH, IMGPTR_TOOL_ARMED, true);
}
void SelectRescaleTool() { SelectTool(IMAGECMD_RESCALE_TOOL, IMGPTR_TOOL_ARMED, false); }
void SelectCropTool() { SelectTool(IMAGECMD_CROP_TOOL, IMGPTR_TOOL_ARMED, false); }

void ChooseLeftColour() {
    {
        // The dialogue gets the colour byte itself as its data, so no value is copied back
        // afterwards.
        DialogueDataScope scope(&gImageLeftColour, 0, 1);
        RunDialogue("EDIT_P_FGCOL");
    }
    UpdateImageStatus();
}

void ChooseRightColour() {
    {
        DialogueDataScope scope(&gImageRightColour, 0, 1);
        RunDialogue("EDIT_P_BGCOL");
    }
    UpdateImageStatus();
}

void EditLineWidth() {
    uint8_t block[kBrushDialogueBytes] = {};
    // The index is clamped before use, so a value outside the pen table still gives a valid entry.
    const int16_t width = kPens[std::clamp<int32_t>(gPenIndex, 0, kPenCount - 1)].width;
    StoreI16(block, BRUSHDLG_WIDTH, width);
    {
        DialogueDataScope scope(block, 0, kBrushDialogueBytes);
        if (uint32_t(RunDialogue("EDIT_P_BRUSH")) != RESULT_OK) return;
    }
    const int16_t chosen = LoadI16(block, BRUSHDLG_WIDTH);
    // An unchanged width returns here and so keeps the current pen. Otherwise the search below
    // takes the last pen of that width, and a width no pen has leaves the pen as it was.
    if (chosen == width) return;
    for (int32_t i = 0; i < kPenCount; ++i)
        if (kPens[i].width == chosen) gPenIndex = int16_t(i);
}

void EditSprayCanSettings() {
    uint8_t block[kSprayDialogueBytes] = {};
    StoreI16(block, SPRAYDLG_RADIUS, gSprayRadius);
    StoreI16(block, SPRAYDLG_FLOW, gSprayFlow);
    {
        DialogueDataScope scope(block, 0, kSprayDialogueBytes);
        // Any answer but OK leaves both settings as they were.
        if (uint32_t(RunDialogue("EDIT_P_SPRAYCAN")) != RESULT_OK) return;
    }
    gSprayRadius = LoadI16(block, SPRAYDLG_RADIUS);
    gSprayFlow = LoadI16(block, SPRAYDLG_FLOW);
}

void ViewWholeImage() {
    const uint8_t* pixels = CurrentImagePixels();
    const int32_t w = gImageWorkWidth, h = gImageWorkHeight;
    if (!pixels || w <= 0 || h <= 0) return;
    const int32_t W = CurrentScreenWidth(), H = CurrentScreenHeight();
    if (W <= 0 || H <= 0) return;
    int32_t f = 1, rw = w, rh = h;
    // Both sides are halved until they fit, and f counts the image pixels per screen pixel. An
    // image of 1000 by 500 on a 640 by 480 screen becomes 500 by 250 with f 2, placed at left 70,
    // top 115. The halving rounds down, so i * f and j * f stay inside the image.
    while (rw > W || rh > H) {
        rw /= 2;
        rh /= 2;
        f *= 2;
    }
    FillScreenRect(0, 0, int16_t(W - 1), int16_t(H - 1), kWholeImageBackground);
    const int32_t left = (W - rw) / 2, top = (H - rh) / 2;
    for (int32_t j = 0; j < rh; ++j) {
        const uint8_t* row = pixels + size_t(j) * f * w;
        for (int32_t i = 0; i < rw; ++i) {
            const uint8_t v = row[size_t(i) * f];
            // Colour 0 is left out, so the background shows through it.
            if (v != 0) FillScreenRect(int16_t(left + i), int16_t(top + j), int16_t(left + i), int16_t(top + j), v);
        }
    }
    PresentFrame();
    if (!gImageScriptMode) {
        // The button that chose the command may still be down; without this wait the view would
        // close at once.
        while (ButtonsHeld())
            if (PumpMessages() == 0) break;
        // Until a key or a pointer button (sleeping on input meanwhile).
        for (;;) {
            if (WaitMessages() == 0) break;
            if (ButtonsHeld()) break;
            const uint32_t readAt = gEventReadIndex;
            PollInput();
            bool key = false;
            // Looks at the events that arrived since readAt, wrapping at the ring's end; one with
            // a code other than 0 counts as a key.
            for (uint32_t i = readAt; i != gEventWriteIndex; i = (i + 1) % kEventRingSize)
                key = key || gEventRing[i].code != 0;
            // The events are used up here, so the key that closes the view does not also act in
            // the editor.
            gEventReadIndex = gEventWriteIndex;
            if (key) break;
        }
        // Likewise the closing click is waited out before the editor's view returns.
        while (ButtonsHeld())
            if (PumpMessages() == 0) break;
    }
    DrawImageEditorView();
}

// Refuses a drag with -1 when both ends lie beyond the same side of the image; otherwise fits the
// ends to the tool. Rescale is exempt, since its rectangle may lie outside.
int32_t FinishDraggedRectangle(uint32_t tool, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    const T_IMAGEPLACE& p = gImagePlace;
    if (tool != IMAGECMD_RESCALE_TOOL) {
        if ((*x0 < p.left && *x1 < p.left) || (*x0 > p.right && *x1 > p.right) || (*y0 < p.top && *y1 < p.top) ||
            (*y0 > p.bottom && *y1 > p.bottom))
            return -1;
    }
    // A line keeps its ends as dragged: sorting x and y separately could turn its slope round, and
    // clamping would bend it.
    if (tool == IMAGECMD_LINE) return 0;
    // A circle is also left unclamped, since cutting its box at the image's edge would change its
    // shape.
    if (tool != IMAGECMD_CIRCLE) {
        // A rescale may reach past the image: its size is the new one.
        if (tool != IMAGECMD_RESCALE_TOOL) {
            // With left 100 and right 163, a drag from 90 to 120 becomes 100 to 120.
            for (int32_t* x : {x0, x1}) *x = std::clamp(*x, p.left, p.right);
            for (int32_t* y : {y0, y1}) *y = std::clamp(*y, p.top, p.bottom);
        }
        if (*x0 > *x1) std::swap(*x0, *x1);
        if (*y0 > *y1) std::swap(*y0, *y1);
    }
    return 0;
}

// Follows the pointer until the buttons are released and returns the two ends in canvas
// coordinates, after FinishDraggedRectangle has checked and ordered them. The result is 0, or -1
// when there is no mouse or the drag is refused; callers then change nothing.
int32_t DragRectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    if (!gMouseState) return -1;
    int32_t sx = gMouseState->x, sy = gMouseState->y;
    const bool inMagnifier = ImagePaneAt(sx, sy, &sx, &sy) == PANE_MAGNIFIER;
    const uint8_t colour = ButtonColour(gMouseState->buttons);
    const int16_t state = gImagePointerState;
    int32_t x = sx, y = sy;
    int32_t lineAxis = 0;  // the line tool's constrained axis: 0 none, 1 vertical, 2 horizontal
    // Applied while Shift is held. For shapes the longer side is cut to the shorter, keeping its
    // direction: from (10, 10) to (30, 18) the end becomes (18, 18).
    auto Constrain = [&](int32_t* cx, int32_t* cy) {
        if (!ConstrainHeld()) {
            lineAxis = 0;
            return;
        }
        const int32_t ax = std::abs(*cx - sx), ay = std::abs(*cy - sy);
        if (state == IMGPTR_LINE) {
            // The first movement picks the axis and it holds until Shift is let go. From (10, 10)
            // to (12, 15) the x distance 2 is below 5, so x stays 10 and the line is vertical.
            // Equal distances give a horizontal one.
            if (lineAxis == 0 && (ax || ay)) lineAxis = ax < ay ? 1 : 2;
            if (lineAxis == 1) *cx = sx;
            if (lineAxis == 2) *cy = sy;
        } else if (ay < ax) {
            *cx = sx + (*cx < sx ? -ay : ay);
        } else {
            *cy = sy + (*cy < sy ? -ax : ax);
        }
    };
    DrawDragFeedback(sx, sy, x, y, colour);
    int32_t lx = x, ly = y;
    while (ButtonsHeld() && !gImageScriptMode) {
        PointerCanvasPosition(inMagnifier, &x, &y);
        Constrain(&x, &y);
        if (x != lx || y != ly) {
            lx = x;
            ly = y;
            gImageMenuData[IMENU_FLAGS] |= IMFLAG_DRAGGING;
            // Both end pixels count, so a drag from 10 to 14 has width 5.
            StoreI16(gImageMenuData, IMENU_DRAG_WIDTH, int16_t(std::abs(x - sx) + 1));
            StoreI16(gImageMenuData, IMENU_DRAG_HEIGHT, int16_t(std::abs(y - sy) + 1));
            if (gImageEditorRunning) RefreshEditorStatus(gImageMenuData, kImageMenuBefore, kImageMenuAfter);
            DrawDragFeedback(sx, sy, x, y, colour);
        }
        if (PumpMessages() == 0) break;
    }
    gImageMenuData[IMENU_FLAGS] &= uint8_t(~IMFLAG_DRAGGING);
    // Reads the pointer once more, as it may have moved since the last outline. Script mode does
    // not follow it, so both ends are the start point there.
    if (!gImageScriptMode) {
        PointerCanvasPosition(inMagnifier, &x, &y);
        Constrain(&x, &y);
    }
    DrawImageEditorView();
    *x0 = sx;
    *y0 = sy;
    *x1 = x;
    *y1 = y;
    return FinishDraggedRectangle(gImageToolCode, x0, y0, x1, y1);
}

// The rectangle takes positions relative to the visible corner, while the line and the ellipse
// take canvas positions. The shape goes into the image alone, and the redraw at the end shows it.
void PaintDraggedShape(uint32_t tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    if (!CurrentImagePixels()) return;
    const T_IMAGEPLACE& p = gImagePlace;
    BeginUndoStep();
    if (tool == IMAGECMD_RECTANGLE)
        FillImageRect(x0 - p.left, y0 - p.top, x1 - p.left, y1 - p.top, colour, DRAWMODE_IMAGE);
    else if (tool == IMAGECMD_LINE)
        DrawPenLine(x0, y0, x1, y1, colour, DRAWMODE_IMAGE);
    else
        FillEllipse(x0, y0, x1, y1, colour, DRAWMODE_IMAGE);
    RecordUndoStepHeader(kPaintStepCode);
    gStampStepOpen = 0;
    gImageModified = 1;
    DrawImageEditorView();
}

// Throws gSprayFlow single pixels around points on the way from the last pointer place to the new
// one.
void SprayDabs(int32_t px, int32_t py, int32_t cx, int32_t cy, uint8_t colour) {
    const T_IMAGEPLACE& p = gImagePlace;
    for (int32_t k = 0; k < gSprayFlow; ++k) {
        int32_t x = px, y = py;
        // The first two dabs stay at the old place and the rest advance evenly. With flow 10 and a
        // move from 0 to 100, k = 2 is thrown from 10 and k = 9 from 80; the next call starts at
        // 100.
        if (k > 1) {
            x = px + (cx - px) * (k - 1) / gSprayFlow;
            y = py + (cy - py) * (k - 1) / gSprayFlow;
        }
        const double angle = Random15() * kFullTurn * kPerRandomStep;
        // A distance from 0 to the radius. Distances are spread evenly, so dabs lie denser near
        // the middle.
        const int32_t d = Random15() * gSprayRadius / kRandomRange;
        const int32_t vx = int32_t(d * std::cos(angle) + x - p.left), vy = int32_t(d * std::sin(angle) + y - p.top);
        FillImageRect(vx, vy, vx, vy, colour, DRAWMODE_BOTH);
    }
}

void CancelTool() {
    if (gImagePointerState == IMGPTR_NO_TOOL) return;
    // The saved state goes as well, so no earlier tool comes back after a cancel.
    gSavedPointerState = IMGPTR_NO_TOOL;
    gSavedToolCode = 0;
    gToolStateSaved = 0;
    gImagePointerState = IMGPTR_NO_TOOL;
    // The light must go out before the code is cleared, since the code says which button it is.
    if (gImageToolCode != 0) SetToolButtonLight(gImageToolCode, false);
    gImageToolCode = 0;
}

void SwapColours() {
    std::swap(gImageLeftColour, gImageRightColour);
    UpdateImageStatus();
}

// x and y count from the visible corner, and the fill stays within the visible part of the image.
// Here the state of one fill is set up, seeds are worked off until none is left or the user
// cancels, and the undo step is closed.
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
        // Taken off before the call, because FillSpan may queue new points in the same list.
        gFill.pending.pop_back();
        FillSpan(sx, sy);
    }
    RecordUndoStepHeader(kPaintStepCode);
    gStampStepOpen = 0;
    // The step is closed first, so a cancelled fill is undone as one complete step.
    if (gFill.aborted) UndoLastStep(UNDO_GROUP_IMAGE);
    // Drops the pointer into the image's pixels along with the rest of the state.
    gFill = T_FILL{};
    gImageModified = 1;
    DrawImageEditorView();
}

void RunPaintTool(int32_t x, int32_t y, uint16_t buttons) {
    if (!(buttons & kPointerButtons)) return;
    const bool left = (buttons & POINTER_BUTTON_MAIN) != 0;
    // For a press in the magnifier this also turns x and y into the canvas position that
    // VisiblePixel expects.
    const bool inMagnifier = gMouseState && ImagePaneAt(gMouseState->x, gMouseState->y, &x, &y) == PANE_MAGNIFIER;
    int32_t vx = 0, vy = 0;
    uint8_t* pixel = VisiblePixel(x, y, &vx, &vy);
    switch (gImageToolCode) {
        // No tool selected: the press stamps if a brush is being carried.
        case 0:
            if (gImagePointerState == IMGPTR_BRUSH && gBrush.exists) StampBrushTool(buttons, inMagnifier);
            break;
        case IMAGECMD_FILL: {
            // Fill, colour pick, draw and spray need the press to be on the image. Shapes, cutting
            // and resizing may start beside it, as their drag is checked at the end.
            if (!pixel) return;
            FillFrom(vx, vy, left ? gImageLeftColour : gImageRightColour, left ? gImageRightColour : gImageLeftColour,
                     ConstrainHeld());
            break;
        }
        case IMAGECMD_SET_COLOURS:
            if (pixel) PickColourTool(buttons, pixel);
            break;
        case IMAGECMD_DRAW:
            if (pixel) DrawTool(buttons, inMagnifier);
            break;
        case IMAGECMD_SPRAY_CAN:
            if (pixel) SprayTool(buttons, inMagnifier);
            break;
        case IMAGECMD_RECTANGLE:
        case IMAGECMD_LINE:
        case IMAGECMD_CIRCLE: ShapeTool(gImageToolCode, buttons); break;
        case IMAGECMD_CUT_BRUSH: CutBrushTool(); break;
        case IMAGECMD_RESCALE_TOOL: DragResizeTool(IMGRESIZE_DRAG_RESCALE); break;
        case IMAGECMD_CROP_TOOL: DragResizeTool(IMGRESIZE_DRAG_CROP); break;
        default: break;
    }
}

void HandleCanvasButton() {
    // Comes before the pane check, so the press that places the magnifier is not tested for a
    // pane.
    if (gImagePointerState == IMGPTR_PLACING_MAGNIFIER) {
        PlaceMagnifier();
        SetToolButtonLight(IMAGECMD_MAGNIFY_WINDOW, false);
        return;
    }
    if (!gMouseState) return;
    int32_t cx = 0, cy = 0;
    if (ImagePaneAt(gMouseState->x, gMouseState->y, &cx, &cy) == PANE_NONE) return;
    // Noted before the tool runs, because running it changes the pointer state and may pump
    // messages that change the tool.
    const uint32_t tool = gImageToolCode;
    const bool stamp = tool == 0 && gImagePointerState == IMGPTR_BRUSH;
    RunPaintTool(gMouseState->x, gMouseState->y, gMouseState->buttons);
    // A one-shot tool (and a stamp) hands back to the tool saved before it.
    const bool oneShot = tool == IMAGECMD_SET_COLOURS || tool == IMAGECMD_RESCALE_TOOL || tool == IMAGECMD_CROP_TOOL;
    // A cut brush is carried at once: the tool goes.
    const bool cut = tool == IMAGECMD_CUT_BRUSH && gImagePointerState == IMGPTR_BRUSH;
    // A one-shot tool is replaced only if it is still the current one, so a tool chosen while it
    // ran is kept. After a cut the saved code is 0, which leaves the brush in hand.
    if ((oneShot && gImageToolCode == tool) || stamp || cut) {
        if (tool != 0) SetToolButtonLight(tool, false);
        gImageToolCode = gSavedToolCode;
        // PickColourTool restores this itself, but it does not run when the press missed the
        // image; the pick ends in that case too.
        if (oneShot && tool == IMAGECMD_SET_COLOURS) gImagePointerState = gSavedPointerState;
    }
    if (gImageToolCode != 0) SetToolButtonLight(gImageToolCode, true);
}
