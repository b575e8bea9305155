/*
 * Supplies the pictures for file and image lists and owns the thumbnail buffer behind them.
 * LoadVcaClipboard reads a file's thumbnail chunk into gVcaBuffer, AddThumbnailPictures expands it
 * there and samples it at two sizes, and FreeVcaClipboard lets it go. The buffer and its two
 * counters are global and hold one thumbnail at a time, so each load replaces the one before.
 * Images already in memory bypass the buffer through AddImagePictures.
 */
#include "shell/core/thumbnail_pictures.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/thumbnail_record.h"
#include "shell/core/shell_strings.h"

// The bytes allocated, as against gVcaBufferUsed, the bytes that hold the chunk. Both are 0 when
// there is no buffer.
int32_t gVcaBufferSize;
int32_t gVcaBufferUsed;

namespace {

constexpr int32_t kSampleStep = kLargePictureSide / kSmallPictureSide;  // 3

const char* ThumbnailTag() { return Msg(MSG_THUMBNAIL_TAG); }

// Makes the buffer hold at least `size` bytes; false (buffer as it was)
// after the out-of-memory alert.
bool EnsureVcaBuffer(int32_t size) {
    // The buffer never shrinks here; a request it already covers costs nothing and does not move
    // it.
    if (gVcaBuffer && gVcaBufferSize >= size) return true;
    // The result goes to a local first, so that a failed request leaves gVcaBuffer and its size as
    // they were. On success the old address may be invalid, and callers must read gVcaBuffer
    // again.
    void* grown = gVcaBuffer ? ReallocMemory(gVcaBuffer, size) : AllocMemory(size);
    if (!grown) {
        AlertBox(ShellString(IDS_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    gVcaBuffer = static_cast<uint8_t*>(grown);
    gVcaBufferSize = size;
    return true;
}

// Stays in force while it lives: chunk loads without the world-stamp check.
struct NoStampCheck {
    // Initialized before the constructor's body runs, so it holds the value from before the
    // change.
    int32_t saved = gRelaxedLoading;
    NoStampCheck() { gRelaxedLoading = 1; }
    ~NoStampCheck() { gRelaxedLoading = saved; }
};

// A blank picture with colour 0 everywhere and no see-through pixel; callers fill in what differs.
T_LISTPICTURE ImagePicture(int32_t side) {
    T_LISTPICTURE p;
    p.kind = T_LISTPICTURE::IMAGE;
    p.side = side;
    p.pixels.assign(static_cast<size_t>(side * side), 0);
    p.transparent.assign(static_cast<size_t>(side * side), 0);
    return p;
}

// The thumbnail's picture sampled every `step` pixels, into a picture of
// 48 / step pixels a side, rows top first. Rows are counted in stored order
// (bottom first) as the record keeps them.
T_LISTPICTURE ThumbnailPicture(const uint8_t* record, int32_t step) {
    T_LISTPICTURE p = ImagePicture(kThumbSide / step);
    for (int32_t c = 0; c < 256; ++c) {
        p.rgb[3 * c + 0] = record[THUMB_PALETTE + 4 * c + 2];
        p.rgb[3 * c + 1] = record[THUMB_PALETTE + 4 * c + 1];
        p.rgb[3 * c + 2] = record[THUMB_PALETTE + 4 * c + 0];
    }
    for (int32_t sr = 0; sr < p.side; ++sr) {
        // With step 3 the picture has 16 rows: sr = 1 reads stored row 3 and lands in row 14 from
        // the top.
        int32_t top = p.side - 1 - sr;  // the stored row's place counted from the top
        for (int32_t col = 0; col < p.side; ++col) {
            int32_t srcRow = sr * step, srcCol = col * step;
            p.pixels[top * p.side + col] = record[THUMB_PIXELS + srcRow * kThumbSide + srcCol];
            uint8_t bits = record[THUMB_MASK + srcRow * kThumbMaskRow + srcCol / 8];
            // Bit 7 is the first pixel of its byte, so stored column 9 is bit 6 of byte 1.
            p.transparent[top * p.side + col] = (bits >> (7 - srcCol % 8)) & 1;
        }
    }
    return p;
}

// Scales an image to a square by picking pixels, without keeping its proportions. Source rows are
// top first, so nothing is turned over, and the result is opaque. `paletteRgb` must hold as many
// bytes as the picture's own table.
T_LISTPICTURE SampledImage(int32_t side, int32_t width, int32_t height, int32_t rowLength,
                           const uint8_t* paletteRgb, const uint8_t* pixels) {
    T_LISTPICTURE p = ImagePicture(side);
    std::memcpy(p.rgb.data(), paletteRgb, p.rgb.size());
    const double factor = 1.0 / side;
    for (int32_t i = 0; i < side; ++i) {
        // Truncation keeps the index below height: for 100 rows and side 16, i = 15 gives 93.
        auto row = static_cast<int32_t>(height * factor * i);
        for (int32_t j = 0; j < side; ++j) {
            auto col = static_cast<int32_t>(width * factor * j);
            // Rows are rowLength bytes apart, which may be more than width.
            p.pixels[i * side + j] = pixels[static_cast<size_t>(row) * rowLength + col];
        }
    }
    return p;
}

}  // namespace

bool GrowVcaBuffer(int32_t size) { return EnsureVcaBuffer(size); }
T_LISTPICTURE ThumbnailRecordPicture(const uint8_t* record) { return ThumbnailPicture(record, 1); }

void LoadVcaClipboard(const char* path, int32_t length) {
    gVcaBufferUsed = 0;
    // A length of 0 asks for the size to be looked up; a file without the chunk empties the
    // buffer.
    if (length == 0) {
        length = GetChunkFileSize(path, ThumbnailTag(), 0);
        if (length <= 0) {
            FreeVcaClipboard();
            return;
        }
    }
    // At least the minimum is allocated, so the field read below lies inside the buffer even for a
    // short chunk.
    if (!EnsureVcaBuffer(std::max(length, kVcaBufferMinimum))) return;
    int32_t got = LoadChunkFile(path, gVcaBuffer, gVcaBufferSize, ThumbnailTag(), 1);
    // No more than a header was read, so there is no record to show.
    if (got <= kChunkHeaderSize) {
        FreeVcaClipboard();
        return;
    }
    gVcaBufferUsed = got;
    // The record states its length once expanded. The buffer is enlarged to header, that length
    // and the 2-byte end word, because ExpandThumbnail works in place.
    int32_t expanded = LoadU16(gVcaBuffer, kChunkHeaderSize + THUMB_EXPANDED_LENGTH);
    EnsureVcaBuffer(kChunkHeaderSize + expanded + 2);
}

void FreeVcaClipboard() {
    if (gVcaBuffer) FreeMemory(gVcaBuffer);
    gVcaBuffer = nullptr;
    gVcaBufferSize = 0;
    gVcaBufferUsed = 0;
}

// Adds an entry with a kind and a side but no pixels. A null list is skipped, which lets callers
// leave out the small one.
void AddSharedPicture(PictureList* list, T_LISTPICTURE::Kind kind, int32_t side) {
    if (!list) return;
    T_LISTPICTURE p;
    p.kind = kind;
    p.side = side;
    list->push_back(std::move(p));
}

// Adds one picture to each list whether or not the file has a thumbnail, so that pictures stay in
// step with rows. `large` is required when a thumbnail is found; `small` may be null. A thumbnail
// already in the buffer is lost.
bool AddThumbnailPictures(const char* path, PictureList* large, PictureList* small) {
    {
        // The block ends the relaxed loading as soon as the chunk is read.
        NoStampCheck relaxed;
        LoadVcaClipboard(path, 0);
    }
    uint8_t* record = gVcaBuffer ? gVcaBuffer + kChunkHeaderSize : nullptr;
    bool shown = record && ExpandThumbnail(record, gVcaBufferUsed - kChunkHeaderSize,
                                           gVcaBufferSize - kChunkHeaderSize);
    if (shown) {
        large->push_back(ThumbnailPicture(record, 1));
        if (small) small->push_back(ThumbnailPicture(record, kSampleStep));
    } else {
        AddSharedPicture(large, T_LISTPICTURE::DEFAULT_PICTURE, kLargePictureSide);
        AddSharedPicture(small, T_LISTPICTURE::DEFAULT_PICTURE, kSmallPictureSide);
    }
    FreeVcaClipboard();
    return shown;
}

// Both lists must exist here, unlike in AddThumbnailPictures.
void AddImagePictures(PictureList* large, PictureList* small, int32_t width, int32_t height, int32_t rowLength,
                      const uint8_t* paletteRgb, const uint8_t* pixels) {
    large->push_back(SampledImage(kLargePictureSide, width, height, rowLength, paletteRgb, pixels));
    small->push_back(SampledImage(kSmallPictureSide, width, height, rowLength, paletteRgb, pixels));
}
