// The image editor's commands that change the current image as a whole:
// colour conversion and exchange, flips and rotation, clearing, the
// background-save flag, and rescaling, cropping or copying another image
// into it. Each change is one undo step of the image group; a change of
// size or data length goes through the image block's resizer and ends with
// the images registered again and the current image loaded again.
#pragma once

#include <cstdint>

enum : int32_t {
    IMGXFORM_LEFT_TO_RIGHT = 0,   // pixels of the left colour become the right colour
    IMGXFORM_EXCHANGE = 1,        // the left and right colours change places
    IMGXFORM_FLIP_VERTICAL = 2,   // rows i and h - 1 - i exchanged
    IMGXFORM_FLIP_HORIZONTAL = 3,  // every row reversed
    IMGXFORM_ROTATE = 4,          // h wide, w high: new (x, y) = old (y, h - 1 - x)
};
enum : int32_t {
    IMGRESIZE_DRAG_RESCALE = 0,  // rescale to a dragged rectangle's size
    IMGRESIZE_DRAG_CROP = 1,     // crop to a dragged rectangle
    IMGRESIZE_COPY = 2,          // copy another image (chosen in the picker)
    IMGRESIZE_RESCALE = 3,       // rescale through EDIT_P_SCALE
    IMGRESIZE_CROP = 4,          // crop through EDIT_P_SIZE
};
// EDIT_P_SCALE's block {int16 width, height}; EDIT_P_SIZE's {int16 x, y, width, height}.
enum : int32_t {
    SCALEDLG_WIDTH = 0,
    SCALEDLG_HEIGHT = 2,
    kScaleDialogueBytes = 4,
    CROPDLG_X = 0,
    CROPDLG_Y = 2,
    CROPDLG_WIDTH = 4,
    CROPDLG_HEIGHT = 6,
    kCropDialogueBytes = 8,
};

// Transforms the pixels of image `slot` (kind IMGXFORM_). 0, or -1 for a
// slot out of range, without data or of zero size, for the brush while it
// is not carried, or when the undo journal's question was answered Cancel.
int32_t TransformImage(int32_t slot, int32_t kind, bool recordUndo);
// The pixels of an image of w x h (W x H before): kind 0 rescales `source`
// (W x H) by nearest neighbour, the last row and column taken from the last
// source row and column; kind 1 crops h rows of w from `source` (rows of W);
// kind 2 copies w x h. `dest` gets w x h bytes.
void CopyScaledPixels(int32_t kind, int32_t w, int32_t h, const uint8_t* source, int32_t W, int32_t H, uint8_t* dest);
// Rescale, crop or copy (IMGRESIZE_); the drag kinds go through
// ResizeToDraggedRectangle.
void ResizeCurrentImage(int32_t kind);
// Rescale (IMGRESIZE_DRAG_RESCALE) to the size of, or crop
// (IMGRESIZE_DRAG_CROP) to, a dragged rectangle in canvas coordinates
// (ordered; for the crop inside the image). An unchanged size does nothing.
void ResizeToDraggedRectangle(int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ---- the commands ------------------------------------------------------------------------------------
void ConvertLeftToRightCommand();
void ExchangeColoursCommand();
void FlipHorizontalCommand();
void FlipVerticalCommand();
void RotateImageCommand();
// The same on the carried brush (never recorded; nothing unless it is carried).
void BrushLeftToRightCommand();
void BrushExchangeColoursCommand();
void BrushFlipHorizontalCommand();
void BrushFlipVerticalCommand();
void BrushRotateCommand();
void ClearImage();
void ToggleSaveFlag();
// Hotspot...: EDIT_P_HOTSP on {int16 x, y}; (0, 0) takes the hot spot away.
void EditHotSpot();
void RescaleImageCommand();
void CropImageCommand();
void CopyFromImageCommand();
