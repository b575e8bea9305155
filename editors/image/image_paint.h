// The image editor's painting that a click does: tool selection, the canvas
// button's action for the Fill tool and colour picking, swapping the two
// button colours. Every pixel write is recorded in the undo journal (the
// image group), so that one fill is one undo step.
//
// Tools are lasting (they stay after their action) or one-shot (after their
// action the tool saved before them comes back). A selected tool's pointer
// state is a pointer image for Fill (-40) and colour picking (-39).
#pragma once

#include <cstdint>

enum : int16_t {
    IMGPTR_DRAW_IMAGE = -80,
    IMGPTR_FILL_IMAGE = -40,
    IMGPTR_PICK_IMAGE = -39,
    IMGPTR_SPRAY_IMAGE = -38,
};
// The spray settings at start, and their ranges in the settings dialogue.
enum : int16_t {
    kSprayRadiusStart = 10,
    kSprayFlowStart = 10,
};
extern int16_t gSprayRadius;
extern int16_t gSprayFlow;
// EDIT_P_SPRAYCAN's block {int16 radius, int16 flow}; EDIT_P_BRUSH's {int16 width}.
enum : int32_t {
    SPRAYDLG_RADIUS = 0,
    SPRAYDLG_FLOW = 2,
    kSprayDialogueBytes = 4,
    BRUSHDLG_WIDTH = 0,
    kBrushDialogueBytes = 2,
};
// The fill's limits: nested spans before seeds wait on the pending list, and
// the list's length (seeds beyond it are dropped); the undo estimate's start
// and its per-span and journal margins.
enum : int32_t {
    kFillDepthLimit = 400,
    kFillPendingSeeds = 100,
    kFillUndoPerSpan = 15,
    kFillUndoMargin = 100,
};

// The lasting tools (Fill, Draw, Rectangle, Line, Circle, Spray Can, Cut
// Brush) and the one-shot ones (colour picking, rescale and crop by
// dragging); nothing without a current image of non-zero size or when the
// tool is current already. Cut Brush also needs a brush buffer.
void SelectFillTool();
void SelectColourPickTool();
void SelectDrawTool();
void SelectRectangleTool();
void SelectLineTool();
void SelectCircleTool();
void SelectSprayTool();
void SelectCutBrushTool();
void SelectRescaleTool();
void SelectCropTool();
// The colour dialogues (EDIT_P_FGCOL, EDIT_P_BGCOL on the colour byte), the
// pen width (EDIT_P_BRUSH) and the spray settings (EDIT_P_SPRAYCAN).
void ChooseLeftColour();
void ChooseRightColour();
void EditLineWidth();
void EditSprayCanSettings();
// View Whole Image: the image reduced by halves until it fits the screen,
// shown until a key or a pointer button.
void ViewWholeImage();

// The corners of a dragged rectangle (canvas coordinates, start then end) as
// `tool` takes them: -1 when both lie on one side outside the image (not for
// the rescale tool); the line tool's as they are; the others clamped into the
// image rectangle (not the circle's) and ordered (not the line's or circle's).
int32_t FinishDraggedRectangle(uint32_t tool, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// Lets the user drag a rectangle from the pointer's position while a button
// is held (the caller set the pointer state): the finished corners, or -1.
int32_t DragRectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// The Rectangle, Line and Circle tools' change once the drag is done
// (canvas coordinates as FinishDraggedRectangle gives them): one undo step.
void PaintDraggedShape(uint32_t tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// One pass of the spray: gSprayFlow dabs from the previous centre P toward
// the current one C (canvas coordinates), each a pixel within gSprayRadius.
void SprayDabs(int32_t px, int32_t py, int32_t cx, int32_t cy, uint8_t colour);
// Back to no tool (Return Cursor).
void CancelTool();
void SwapColours();
// The canvas command (a click on the canvas or the magnifier, posted by the
// editor's icons): places the magnifier, or runs the current tool.
void HandleCanvasButton();
// The canvas button's action for the current tool, at the pointer's canvas
// position with the held buttons (bit 0 left: the left colour; else right).
void RunPaintTool(int32_t x, int32_t y, uint16_t buttons);
// Flood fill from visible pixel (x, y) in `colour`, `other` the other
// button's colour; border mode fills every pixel that is neither of the two.
// One undo step; a fill the journal cannot hold asks once, and Cancel undoes
// what was filled.
void FillFrom(int32_t x, int32_t y, uint8_t colour, uint8_t other, bool border);
