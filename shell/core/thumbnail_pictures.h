// The thumbnail buffer (gVcaBuffer: the chunk header and one thumbnail record
// of a clip-art file or world container) and the list-view pictures made from
// a thumbnail or an 8-bit image: 48 x 48 for the icon view, 16 x 16 for the
// list view. Pictures are kept here without widgets; the Qt palettes turn
// them into icons.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Room the buffer is given at least: the header and an expanded record with
// its end word.
constexpr int32_t kVcaBufferMinimum = 4078;
constexpr int32_t kLargePictureSide = 48;
constexpr int32_t kSmallPictureSide = 16;

extern int32_t gVcaBufferSize;  // capacity of gVcaBuffer, 0 when none
extern int32_t gVcaBufferUsed;  // bytes the last load put into it

// One picture of a list: either an image (palette, pixels and transparency,
// rows top first) or one of the two shared icons the shell draws itself.
struct T_LISTPICTURE {
    enum Kind : uint8_t { IMAGE, DEFAULT_PICTURE, SOUND_ICON };
    Kind kind = DEFAULT_PICTURE;
    int32_t side = 0;
    std::array<uint8_t, 768> rgb{};    // {R, G, B} per colour
    std::vector<uint8_t> pixels;       // side * side colour indices
    std::vector<uint8_t> transparent;  // side * side, 1 = see-through
};
using PictureList = std::vector<T_LISTPICTURE>;

// Makes the buffer hold at least `size` bytes; false (the buffer as it was)
// after the out-of-memory alert.
bool GrowVcaBuffer(int32_t size);
// The 48 x 48 picture of an expanded thumbnail record.
T_LISTPICTURE ThumbnailRecordPicture(const uint8_t* record);

// Adds a shared icon to a list (nothing for a null list).
void AddSharedPicture(PictureList* list, T_LISTPICTURE::Kind kind, int32_t side);

// Adds the file's thumbnail as one 48 x 48 picture to `large` and one 16 x 16
// picture (every third pixel and mask bit) to `small` (may be null); a file
// without a thumbnail, or whose thumbnail is damaged, adds the default
// picture instead. The thumbnail buffer is used and freed. True when the
// thumbnail was shown.
bool AddThumbnailPictures(const char* path, PictureList* large, PictureList* small);

// Adds sampled 48 x 48 and 16 x 16 pictures of an 8-bit image (rows of
// `rowLength` bytes, top first, `paletteRgb` 768 bytes), fully opaque.
void AddImagePictures(PictureList* large, PictureList* small, int32_t width, int32_t height, int32_t rowLength,
                      const uint8_t* paletteRgb, const uint8_t* pixels);
