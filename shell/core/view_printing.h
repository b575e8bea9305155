// What the view's printing and the interlace switch do with the engine,
// without widgets: the rectangle of the current view that is printed, the
// size it takes on the page (scaled with its aspect kept), the picture drawn
// again into the display surface for the page, and the print flag the view
// step waits on.
//
// The print flag gPrinting (shell/core/view_step.h) is set while a print job
// or a preview is prepared or runs; the view step does nothing meanwhile.
#pragma once

#include <cstdint>

struct T_PRINTRECT {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

// The current view's rectangle (the working view record's left, right, top
// and bottom, read as unsigned 16-bit values) cut to a surface of the given
// size; width or height 0 when nothing of it is on the surface.
T_PRINTRECT PrintSource(int32_t surfaceWidth, int32_t surfaceHeight);

// The size a source takes on a page: scale = the smaller of page width /
// source width and page height / source height (32-bit floating point), the
// size scale x source, truncated. 0 x 0 for an empty source or page.
T_PRINTRECT PrintedSize(int32_t pageWidth, int32_t pageHeight, int32_t sourceWidth, int32_t sourceHeight);

// Makes the display surface hold the picture to print: a display device
// that hands out a context of its surface already holds it (the context is
// released again); otherwise the surface is locked for the page
// ({context, view window, page width, page height, 1}), the current
// editor's picture is drawn into it by gEditorKind (the world and shape
// editors redraw their views; the others run one Beholder frame of the
// current view), presented and unlocked. Nothing while the engine does not
// run; while the shell is busy the last picture is only presented again.
void DrawPictureForPrinting(uintptr_t context, int32_t pageWidth, int32_t pageHeight);

// The print flag: set when a job or a preview is prepared (the result of the
// preparation when given) and cleared when it ends.
int32_t PreparePrinting(int32_t prepared);
void BeginPrinting();
void EndPrinting();

// Interlaced display on or off: flips bit 0x8000000 of gWorldConfigFlags and
// hands the display device's request cell {gDrawListPointSize, 4, 255 on or 0
// off}. The new state (true: on).
bool SwitchInterlace();
