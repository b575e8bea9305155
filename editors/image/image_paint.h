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
    IMGPTR_FILL_IMAGE = -40,
    IMGPTR_PICK_IMAGE = -39,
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

// The lasting Fill tool and the one-shot colour picker; nothing without a
// current image of non-zero size or when the tool is current already.
void SelectFillTool();
void SelectColourPickTool();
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
