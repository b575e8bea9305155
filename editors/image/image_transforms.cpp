/*
 * Changes images as a whole: recolours, flips, rotates, clears, resizes and copies them, edits the
 * hot spot and remaps palettes. An image's data is one run of bytes, the pixels row by row, then a
 * hot spot and then a palette, the last two only when the flags in the slot's width and height
 * words say so; the offsets here follow from that. Recorded changes save the old bytes in an undo
 * step before writing. Pointers into gImageBlock hold only until it is resized. The carried brush
 * goes by slot 0 and is not recorded, and a remap drops the journal.
 */
#include "editors/image/image_transforms.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/image/image_canvas.h"
#include "editors/image/image_data.h"
#include "editors/image/image_draw.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_remap.h"
#include "editors/image/image_slots.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kImageStepCode = 0;
constexpr int32_t kSizeWordsBytes = 4;   // the slot's width and height words
constexpr int32_t kSizeUndoMargin = 40;  // the room a step's headers take beside its bytes
constexpr int32_t kWidthWordBytes = 2;
// The hot spot behind an image's pixels: {int16 x, int16 y}.
enum : int32_t { HOTSPOT_X = 0, HOTSPOT_Y = 2 };

uint8_t* CurrentWindowImageTable() {
    const int16_t d = gCurrentDisplayDevice;
    // Null when the current display device has no place in the table array; callers must test for
    // it.
    return d >= 0 && d < kDevicesPerClass ? gWindowImageTables[d] : nullptr;
}

// A slot's words as stored, and its size with the flag bits masked off. rec and pixels point into
// gImageBlock, so they must not be used after a resize has moved its bytes.
struct T_IMAGEVIEW {
    uint8_t* rec = nullptr;
    uint8_t* pixels = nullptr;
    uint16_t widthWord = 0, heightWord = 0;
    int32_t w = 0, h = 0;
};

// Image n as the transforms see it; false without data or with a zero size.
bool ViewOf(int32_t n, T_IMAGEVIEW* v) {
    if (n < 0 || n >= ImageSlotCount()) return false;
    v->rec = ImageSlotRecord(n);
    // Slot 0 never gets pixels here, so a view of it fails; the brush takes its own way through
    // TransformBrush.
    v->pixels = n == 0 ? nullptr : ImageSlotData(n);
    if (!v->rec || !v->pixels) return false;
    v->widthWord = LoadU16(v->rec, SPRTREC_WIDTH);
    v->heightWord = LoadU16(v->rec, SPRTREC_HEIGHT);
    v->w = v->widthWord & kImageSizeMask;
    v->h = v->heightWord & kImageSizeMask;
    return v->w > 0 && v->h > 0;
}

void SaveImageUndo(int32_t length, int32_t aux, const uint8_t* at) {
    // length is how many bytes stand at `at` now, and aux how many will stand there after the
    // change. They are equal for a change in place and differ when data grows or shrinks.
    SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, length, aux, at);
}

// The current image changed in place: modified, shown again.
void Changed() {
    gImageModified = 1;
    UpdateImageStatus();
    DrawImageEditorView();
}

// The current image changed its size: registered again (the dirty flags
// kept), modified, loaded again without a new discard copy.
void Reloaded() {
    const uint32_t dirty = gDirtyFlags;
    RebuildDeviceImages();
    gDirtyFlags = dirty;
    gImageModified = 1;
    LoadCurrentImage(false);
}

void TransformCurrent(int32_t kind) {
    // A refused transform has changed nothing, so nothing is drawn or marked. A rotation swaps
    // width and height and therefore needs the image loaded again.
    if (TransformImage(gCurrentImage, kind, true) != 0) return;
    if (kind == IMGXFORM_ROTATE) Reloaded();
    else Changed();
}

// The rectangle of a rescale or crop by dragging, while it is handed over.
struct T_DRAGGED {
    bool set = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Filled only during ResizeToDraggedRectangle's call; `set` keeps the two dragging kinds from
// running without a rectangle.
T_DRAGGED gDragged;

// Source row or column for new index k of n taken from N.
int32_t Nearest(int32_t k, int32_t n, int32_t N) { return k == n - 1 ? N - 1 : int32_t(int64_t(k) * N / n); }

}  // namespace

namespace {

// The pixels of a w x h image transformed in place; the rotation leaves an
// image h wide and w high.
void TransformPixels(uint8_t* p, int32_t w, int32_t h, int32_t kind) {
    const int32_t n = w * h;
    const uint8_t left = gImageLeftColour, right = gImageRightColour;
    switch (kind) {
        case IMGXFORM_LEFT_TO_RIGHT:
            for (int32_t i = 0; i < n; ++i)
                if (p[i] == left) p[i] = right;
            break;
        case IMGXFORM_EXCHANGE:
            // One pass with an else, so a pixel just turned into the left colour is not turned
            // back. With both colours equal nothing changes.
            for (int32_t i = 0; i < n; ++i) {
                if (p[i] == right) p[i] = left;
                else if (p[i] == left) p[i] = right;
            }
            break;
        case IMGXFORM_FLIP_VERTICAL:
            // Only half the rows are visited, each swapped with its mirror row: of five rows, 0
            // goes with 4 and 1 with 3, and row 2 stays.
            for (int32_t i = 0; i < h / 2; ++i) std::swap_ranges(p + i * w, p + (i + 1) * w, p + (h - 1 - i) * w);
            break;
        case IMGXFORM_FLIP_HORIZONTAL:
            for (int32_t i = 0; i < h; ++i) std::reverse(p + i * w, p + (i + 1) * w);
            break;
        case IMGXFORM_ROTATE: {
            // The rotation reads from a copy because target and source places overlap. It turns
            // clockwise: a 3 x 2 image with the rows 0 1 2 and 3 4 5 becomes the three rows 3 0, 4
            // 1 and 5 2.
            const std::vector<uint8_t> old(p, p + n);
            for (int32_t y = 0; y < w; ++y)
                for (int32_t x = 0; x < h; ++x) p[y * h + x] = old[size_t((h - 1 - x) * w + y)];
            break;
        }
        default: assert(false && "unknown image transform"); break;
    }
}

// The brush, transformed only while it is carried and never recorded.
int32_t TransformBrush(int32_t kind) {
    if (gImagePointerState != IMGPTR_BRUSH || !gBrush.exists || gImageToolCode != 0) return -1;
    if (gBrush.width <= 0 || gBrush.height <= 0) return -1;
    TransformPixels(gBrush.pixels.data(), gBrush.width, gBrush.height, kind);
    // After a rotation the brush is set again with its height as the width; the other kinds keep
    // its size.
    if (kind == IMGXFORM_ROTATE) return SetBrushImage(gBrush.pixels.data(), gBrush.height, gBrush.width);
    return 0;
}

}  // namespace

int32_t TransformImage(int32_t slot, int32_t kind, bool recordUndo) {
    if (slot == 0) return TransformBrush(kind);
    T_IMAGEVIEW v;
    if (!ViewOf(slot, &v)) return -1;
    const int32_t w = v.w, h = v.h, n = w * h;
    if (recordUndo) {
        // A rotation also saves the size words, so it asks for the room of a second record.
        if (!CheckUndoRoom(kind == IMGXFORM_ROTATE ? n + kSizeUndoMargin : n)) return -1;
        BeginUndoStep();
        // The size words belong to the same step as the pixels: undoing the pixels alone would
        // show them with the wrong row length.
        if (kind == IMGXFORM_ROTATE) SaveImageUndo(kSizeWordsBytes, kSizeWordsBytes, v.rec);
        SaveImageUndo(n, n, v.pixels);
    }
    // No kind changes the number of pixels, so the block is not resized, and a hot spot or palette
    // behind them stays where it is with its values unchanged.
    TransformPixels(v.pixels, w, h, kind);
    if (kind == IMGXFORM_ROTATE) {
        // The new image is h wide and w high.
        StoreU16(v.rec, SPRTREC_WIDTH, uint16_t((v.widthWord & ~kImageSizeMask) | h));
        // Only the sizes change places. The flags stay in their own words, since they tell what
        // lies behind the pixels.
        StoreU16(v.rec, SPRTREC_HEIGHT, uint16_t((v.heightWord & ~kImageSizeMask) | w));
    }
    if (recordUndo) RecordUndoStepHeader(kImageStepCode);
    return 0;
}

void CopyScaledPixels(int32_t kind, int32_t w, int32_t h, const uint8_t* source, int32_t W, int32_t H,
                      uint8_t* dest) {
    assert(w >= 0 && h >= 0 && W > 0 && H > 0);
    switch (kind) {
        case IMGRESIZE_DRAG_CROP:
        case IMGRESIZE_CROP:
            // For a crop `source` already points at the first wanted pixel; W is the row length of
            // the image it lies in, not the width that is copied.
            for (int32_t j = 0; j < h; ++j) std::memcpy(dest + j * w, source + j * W, size_t(w));
            break;
        case IMGRESIZE_COPY: std::memcpy(dest, source, size_t(w) * size_t(h)); break;
        default:
            for (int32_t j = 0; j < h; ++j) {
                // Rows and columns are picked without blending, and the last new one always takes
                // the last old one: ten rows reduced to four take rows 0, 2, 5 and 9. A result of
                // one row therefore shows the last row.
                const uint8_t* row = source + Nearest(j, h, H) * W;
                for (int32_t k = 0; k < w; ++k) dest[j * w + k] = row[Nearest(k, w, W)];
            }
            break;
    }
}

// Each kind first settles the new size, the flags and where to read from. The complete new data is
// then built outside the block, and only after that are the undo step opened and the block
// resized, so every return before BeginUndoStep leaves the image as it was.
void ResizeCurrentImage(int32_t kind) {
    T_IMAGEVIEW v;
    if (!ViewOf(gCurrentImage, &v)) return;
    const int32_t W = v.w, H = v.h;
    uint16_t flagsW = v.widthWord & ~kImageSizeMask, flagsH = v.heightWord & ~kImageSizeMask;
    int32_t w = W, h = H;
    std::vector<uint8_t> source;  // pixels, then the hot spot and own palette that go along
    const uint8_t* from = v.pixels;
    int32_t stride = W, fromW = W, fromH = H;
    if (kind == IMGRESIZE_COPY) {
        T_PICKENTRY* chosen = Launch_EDIT_PICKSPR(Msg(MSG_CHOOSE_IMAGE), PICKFLAG_PRESELECT, gCurrentImage);
        // No choice counts as 0, which is refused below like any number outside the slots.
        int32_t n = chosen && chosen[0].text ? chosen[0].value : 0;
        FreeMemory(chosen);
        T_IMAGEVIEW s;
        if (n <= 0 || n >= ImageSlotCount() || !ViewOf(n, &s)) return;
        // A copy takes over the source image's flags, because its hot spot and palette come along;
        // the other kinds keep the current image's own.
        flagsW = s.widthWord & ~kImageSizeMask;
        flagsH = s.heightWord & ~kImageSizeMask;
        w = fromW = s.w;
        h = fromH = s.h;
        stride = s.w;
        const int32_t length = ImageDataLength(s.widthWord, s.heightWord);
        // The source lies in the same block as the image to be replaced, so its whole data is
        // copied out first.
        source.assign(s.pixels, s.pixels + length);
        from = source.data();
    } else if (kind == IMGRESIZE_RESCALE) {
        uint8_t size[kScaleDialogueBytes] = {};
        StoreI16(size, SCALEDLG_WIDTH, int16_t(W));
        StoreI16(size, SCALEDLG_HEIGHT, int16_t(H));
        DialogueDataScope scope(size, 0, kScaleDialogueBytes);
        if (uint32_t(RunDialogue("EDIT_P_SCALE")) != RESULT_OK) return;
        w = LoadI16(size, SCALEDLG_WIDTH);
        h = LoadI16(size, SCALEDLG_HEIGHT);
    } else if (kind == IMGRESIZE_CROP) {
        uint8_t crop[kCropDialogueBytes] = {};
        StoreI16(crop, CROPDLG_WIDTH, int16_t(W));
        StoreI16(crop, CROPDLG_HEIGHT, int16_t(H));
        {
            DialogueDataScope scope(crop, 0, kCropDialogueBytes);
            if (uint32_t(RunDialogue("EDIT_P_SIZE")) != RESULT_OK) return;
        }
        int32_t x = LoadI16(crop, CROPDLG_X), y = LoadI16(crop, CROPDLG_Y);
        w = LoadI16(crop, CROPDLG_WIDTH);
        h = LoadI16(crop, CROPDLG_HEIGHT);
        // A rectangle reaching past the image keeps what lies inside it; one
        // starting outside takes the last column or row.
        auto fit = [](int32_t& at, int32_t& size, int32_t whole) {
            // In an image 32 wide, a start of 20 with size 20 keeps 12 columns, and a start of 40
            // becomes column 31 with size 1. A negative start moves to 0 and keeps its size.
            if (at < 0) at = 0;
            if (at + size <= whole) return;
            if (at < whole) {
                size = whole - at;
            } else {
                at = whole - 1;
                size = 1;
            }
        };
        fit(x, w, W);
        fit(y, h, H);
        from = v.pixels + y * W + x;
    } else if ((kind == IMGRESIZE_DRAG_RESCALE || kind == IMGRESIZE_DRAG_CROP) && gDragged.set) {
        // The rectangle the paint tools' drag gave (canvas coordinates).
        w = gDragged.x1 - gDragged.x0 + 1;
        // Both corners belong to the rectangle, so a drag from 3 to 10 covers 8 pixels.
        h = gDragged.y1 - gDragged.y0 + 1;
        if (w == W && h == H) return;
        if (kind == IMGRESIZE_DRAG_CROP) {
            const int32_t x = gDragged.x0 - gImagePlace.x, y = gDragged.y0 - gImagePlace.y;
            // Here the rectangle is in image coordinates. A crop must lie wholly inside, or the
            // copy would read past the image's rows.
            if (x < 0 || y < 0 || x + w > W || y + h > H) return;
            from = v.pixels + y * W + x;
        }
    } else {
        return;
    }
    // An image of no pixels would lose its data; the size stays.
    if (w <= 0 || h <= 0 || w > kImageSizeMask || h > kImageSizeMask) return;
    const int32_t oldLength = ImageDataLength(v.widthWord, v.heightWord);
    const uint16_t newWidthWord = uint16_t(flagsW | w), newHeightWord = uint16_t(flagsH | h);
    const int32_t newLength = ImageDataLength(newWidthWord, newHeightWord);
    if (!CheckUndoRoom(oldLength + kSizeUndoMargin)) return;
    // The new data: the pixels, then the hot spot and own palette that go along.
    std::vector<uint8_t> data(size_t(newLength), 0);
    // By now both crops have a start and a size, and both rescales have a size, so three ways of
    // copying serve all the kinds.
    const int32_t copyKind = (kind == IMGRESIZE_CROP || kind == IMGRESIZE_DRAG_CROP) ? IMGRESIZE_CROP
                             : kind == IMGRESIZE_COPY                               ? IMGRESIZE_COPY
                                                                                    : IMGRESIZE_DRAG_RESCALE;
    CopyScaledPixels(copyKind, w, h, from, copyKind == IMGRESIZE_COPY ? fromW : stride, fromH, data.data());
    // The part behind the pixels is copied unscaled. Its length fits because the new words carry
    // the flags of the very image that this part comes from.
    const uint8_t* tail = kind == IMGRESIZE_COPY ? from + fromW * fromH : v.pixels + W * H;
    std::memcpy(data.data() + w * h, tail, size_t(newLength - w * h));
    BeginUndoStep();
    SaveImageUndo(kSizeWordsBytes, kSizeWordsBytes, v.rec);
    SaveImageUndo(oldLength, newLength, v.pixels);
    RecordUndoStepHeader(kImageStepCode);
    // With 0, a slot whose data begins exactly at the resized place keeps its start; here that is
    // the current image's own slot.
    gMoveEqualSlots = 0;
    ResizeImageBlock(v.pixels, newLength, oldLength, gImageBlock + gImageBlockCapacity, data.data());
    if (gOutOfMemoryFlag) return;
    // Looked up again, because the resize may have moved what v.rec pointed at.
    uint8_t* rec = ImageSlotRecord(gCurrentImage);
    StoreU16(rec, SPRTREC_WIDTH, newWidthWord);
    StoreU16(rec, SPRTREC_HEIGHT, newHeightWord);
    Reloaded();
}

// ---- the commands ------------------------------------------------------------------------------------
void ConvertLeftToRightCommand() { TransformCurrent(IMGXFORM_LEFT_TO_RIGHT); }
void ExchangeColoursCommand() { TransformCurrent(IMGXFORM_EXCHANGE); }
void FlipHorizontalCommand() { TransformCurrent(IMGXFORM_FLIP_HORIZONTAL); }
void FlipVerticalCommand() { TransformCurrent(IMGXFORM_FLIP_VERTICAL); }
void RotateImageCommand() { TransformCurrent(IMGXFORM_ROTATE); }

void ClearImage() {
    T_IMAGEVIEW v;
    if (!ViewOf(gCurrentImage, &v)) return;
    // Only the pixels are saved and filled, so a hot spot and a palette behind them survive the
    // clearing.
    const int32_t n = v.w * v.h;
    if (!CheckUndoRoom(n)) return;
    BeginUndoStep();
    SaveImageUndo(n, n, v.pixels);
    RecordUndoStepHeader(kImageStepCode);
    std::memset(v.pixels, gImageRightColour, size_t(n));
    Changed();
}

void ToggleSaveFlag() {
    T_IMAGEVIEW v;
    if (!ViewOf(gCurrentImage, &v)) return;
    BeginUndoStep();
    SaveImageUndo(kWidthWordBytes, kWidthWordBytes, v.rec + SPRTREC_WIDTH);
    RecordUndoStepHeader(kImageStepCode);
    // The exclusive or flips this one flag and leaves the size and the other flags in the word
    // alone, so two bytes are enough for undo.
    StoreU16(v.rec, SPRTREC_WIDTH, uint16_t(v.widthWord ^ kImageNoSaveFlag));
    Changed();
}

void EditHotSpot() {
    T_IMAGEVIEW v;
    if (!ViewOf(gCurrentImage, &v)) return;
    const bool had = (v.widthWord & kImageHotSpotFlag) != 0;
    // An offset rather than a pointer, and it is worked out even without a hot spot: it is then
    // the place where the new bytes go in.
    const int32_t spotAt = int32_t(v.pixels + v.w * v.h - gImageBlock);
    const int16_t x = had ? LoadI16(gImageBlock + spotAt, HOTSPOT_X) : int16_t(0);
    const int16_t y = had ? LoadI16(gImageBlock + spotAt, HOTSPOT_Y) : int16_t(0);
    uint8_t spot[kImageHotSpotBytes] = {};
    StoreI16(spot, HOTSPOT_X, x);
    StoreI16(spot, HOTSPOT_Y, y);
    {
        DialogueDataScope scope(spot, 0, kImageHotSpotBytes);
        if (uint32_t(RunDialogue("EDIT_P_HOTSP")) != RESULT_OK) return;
    }
    const int16_t nx = LoadI16(spot, HOTSPOT_X), ny = LoadI16(spot, HOTSPOT_Y);
    if (nx == x && ny == y && x != 0 && y != 0) return;
    // The position 0, 0 stands for having no hot spot: entering it removes an existing one, and
    // does nothing when there was none.
    const bool none = nx == 0 && ny == 0;
    if (!had && none) return;
    // A hot spot that stays is overwritten in its place, so no bytes move.
    if (had && !none) {
        BeginUndoStep();
        SaveImageUndo(kImageHotSpotBytes, kImageHotSpotBytes, gImageBlock + spotAt);
        RecordUndoStepHeader(kImageStepCode);
        std::memcpy(gImageBlock + spotAt, spot, sizeof spot);
    } else {
        // The hot spot's bytes come or go where the next image's data may
        // begin, which moves with them. The journal records the change from
        // the image's last pixel on (a byte of its own, so that no other
        // image's data begins there): its replay then moves the next image's
        // data as the change did, whichever way it goes.
        const int32_t lastPixelAt = spotAt - 1;
        BeginUndoStep();
        SaveImageUndo(kWidthWordBytes, kWidthWordBytes, v.rec + SPRTREC_WIDTH);
        if (had) SaveImageUndo(1 + kImageHotSpotBytes, 1, gImageBlock + lastPixelAt);
        else SaveImageUndo(1, 1 + kImageHotSpotBytes, gImageBlock + lastPixelAt);
        RecordUndoStepHeader(kImageStepCode);
        gMoveEqualSlots = 1;
        if (had) {
            // The flag goes before the bytes do, and further down it is set only after they have
            // gone in, so a failed insertion leaves no flag for a hot spot that is not there.
            StoreU16(v.rec, SPRTREC_WIDTH, uint16_t(v.widthWord & ~kImageHotSpotFlag));
            ResizeImageBlock(gImageBlock + spotAt, 0, kImageHotSpotBytes, gImageBlock + gImageBlockCapacity, nullptr);
        } else {
            ResizeImageBlock(gImageBlock + spotAt, kImageHotSpotBytes, 0, gImageBlock + gImageBlockCapacity, spot);
        }
        // Switched off again at once, since resizes that begin at an image's own first byte need
        // that image to stay where it is.
        gMoveEqualSlots = 0;
        if (gOutOfMemoryFlag) return;
        if (!had) StoreU16(ImageSlotRecord(gCurrentImage), SPRTREC_WIDTH, uint16_t(v.widthWord | kImageHotSpotFlag));
    }
    if (uint8_t* table = CurrentWindowImageTable()) {
        // The current device's image record holds the hot spot too and is given the new values, 0
        // and 0 after a removal.
        StoreI16(table + kImageRecordSize * gCurrentImage, IMAGEREC_HOT_X, nx);
        StoreI16(table + kImageRecordSize * gCurrentImage, IMAGEREC_HOT_Y, ny);
    }
    const uint32_t dirty = gDirtyFlags;
    RebuildDeviceImages();
    gDirtyFlags = dirty;
    gImageModified = 1;
    UpdateImageStatus();
}

void ResizeToDraggedRectangle(int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Corners must come ordered; a rectangle of a single pixel is allowed.
    if (x1 < x0 || y1 < y0) return;
    gDragged = T_DRAGGED{true, x0, y0, x1, y1};
    ResizeCurrentImage(kind);
    // Cleared again so that no later resize can pick up an old rectangle.
    gDragged = T_DRAGGED{};
}

// Slot 0 leads to the brush, and nothing is recorded; when no brush is being carried the command
// does nothing.
void BrushLeftToRightCommand() { TransformImage(0, IMGXFORM_LEFT_TO_RIGHT, false); }
void BrushExchangeColoursCommand() { TransformImage(0, IMGXFORM_EXCHANGE, false); }
void BrushFlipHorizontalCommand() { TransformImage(0, IMGXFORM_FLIP_HORIZONTAL, false); }
void BrushFlipVerticalCommand() { TransformImage(0, IMGXFORM_FLIP_VERTICAL, false); }
void BrushRotateCommand() { TransformImage(0, IMGXFORM_ROTATE, false); }

void RescaleImageCommand() { ResizeCurrentImage(IMGRESIZE_RESCALE); }
void CropImageCommand() { ResizeCurrentImage(IMGRESIZE_CROP); }
void CopyFromImageCommand() { ResizeCurrentImage(IMGRESIZE_COPY); }

// ---- palette remapping ---------------------------------------------------------------------------
namespace {

constexpr int32_t kColours = 256;

// The journal's records point into the block as it was; a remap moves and
// rewrites bytes without records of its own, so the steps before it go.
void AfterRemap() {
    gStampStepOpen = 0;
    ResetUndoJournal();
    // The discard copy is kept, so Discard Changes can still take the current image back to before
    // the remap.
    LoadCurrentImage(false);
}

}  // namespace

void RemapImageToPalette(int32_t slot) {
    const uint8_t* world = gPaletteRgb;
    if (!world || slot < 1 || slot >= ImageSlotCount()) return;
    uint8_t* rec = ImageSlotRecord(slot);
    uint8_t* data = ImageSlotData(slot);
    if (!rec || !data) return;
    const uint16_t ww = LoadU16(rec, SPRTREC_WIDTH), hw = LoadU16(rec, SPRTREC_HEIGHT);
    const int32_t w = ww & kImageSizeMask, h = hw & kImageSizeMask;
    if (w == 0 || h == 0) return;
    const uint8_t* shared = SharedImagePalette();
    // The palette comes last, behind the hot spot if there is one; leaving out the hot spot's
    // bytes would read the palette from the wrong place.
    const int32_t paletteAt = w * h + ((ww & kImageHotSpotFlag) ? kImageHotSpotBytes : 0);
    uint8_t* own = (hw & kImagePaletteFlag) ? data + paletteAt : nullptr;
    // With neither palette it is unknown which colours the pixels mean, so the image is left
    // alone.
    if (!own && !shared) return;
    const uint8_t* q = own ? own : shared;
    // With equal palettes the pixel values already mean the right colours, and only the ownership
    // of the palette is settled below.
    if (std::memcmp(q, world, kImagePaletteBytes) != 0) {
        uint8_t table[kColours];
        BuildRemapTable(q, world, table);
        if (!own) table[0] = 0;  // with the shared palette colour 0 stays transparent
        for (int32_t i = 0; i < w * h; ++i) data[i] = table[data[i]];
        gImageModified = 1;
    }
    const bool sharedIsWorld = shared && std::memcmp(shared, world, kImagePaletteBytes) == 0;
    // Palette bytes come or go at the end of this image's data, where the next image's data may
    // begin; that start has to move with them.
    gMoveEqualSlots = 1;
    if (own) {
        if (sharedIsWorld) {
            StoreU16(rec, SPRTREC_HEIGHT, uint16_t(hw & ~kImagePaletteFlag));
            ResizeImageBlock(own, 0, kImagePaletteBytes, gImageBlock + gImageBlockCapacity, nullptr);
        } else {
            // Both palettes have the same length, so this needs no resize and the flag stays set.
            std::memcpy(own, world, kImagePaletteBytes);
        }
    } else if (!sharedIsWorld) {
        ResizeImageBlock(data + paletteAt, kImagePaletteBytes, 0, gImageBlock + gImageBlockCapacity, world);
        // Set only when the palette's bytes really went in, through a record looked up again after
        // the move.
        if (!gOutOfMemoryFlag) StoreU16(ImageSlotRecord(slot), SPRTREC_HEIGHT, uint16_t(hw | kImagePaletteFlag));
    }
    gMoveEqualSlots = 0;
}

void RemapCurrentImageToPalette() {
    RemapImageToPalette(gCurrentImage);
    // Done before AfterRemap loads the image, so that the devices' images are rebuilt from the
    // rewritten pixels.
    RebuildDeviceImages();
    AfterRemap();
}

void RemapAllImagesCommand() {
    // The current image is stored first, so that the remap of all images works on its present
    // state.
    StoreCurrentImage();
    RemapAllImagesToPalette();
    AfterRemap();
}
