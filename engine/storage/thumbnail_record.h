// The thumbnail record (T_THUMBNAIL) a clip-art file (".VCA") or a world
// container carries in its thumbnail chunk (tag of message 394): a 48 x 48
// picture of 256 colours with a one-bit transparency mask. The chunk is the
// 256-byte chunk header, one record and an int16 -1 end word.
//
// Expanded form (offsets from the record's start, 3820 bytes + end word):
//   +0 int16 kind 1, +2 uint16 record length 3820, +4 uint16 picture part
//   length 3368, +6 uint16 mask part length 432, +8 int16 pixel run marker
//   (-1 = plain), +10 int16 mask run marker (-1 = plain), +12 uint16 expanded
//   length 3820, +14 six unused bytes, +20 the picture's 40-byte bitmap head
//   (48 x 48, 8 bits, image size 2304), +60 256 colours {B, G, R, 0},
//   +1084 2304 pixels, 48 rows bottom row first, +3388 the mask's 40-byte
//   head (48 x 48, 1 bit, image size 384), +3428 the mask colours black and
//   white, +3436 384 mask bytes, 8 a row, bottom row first, pixel 0 in the
//   top bit, 1 = transparent; +3820 int16 -1.
// Packed form (a colours used, c packed pixel bytes, g stored mask bytes):
//   +2 length 108 + 3a + c + g, +4 picture part 40 + 3a + c, +6 mask part
//   48 + g, +8 the pixel marker k, +10 the mask marker 0..255 or -1 when the
//   mask bytes are plain, +12 3820; +20 the picture head whose colours-used
//   and colours-important fields hold a; +60 a {B, G, R} triples; +60 + 3a
//   the packed pixel words; then the mask head and colours (48 bytes); then
//   the g mask bytes; then the end word.
// Pixel runs work on the 1152 little-endian words of two pixels: {k, count,
// word} stands for `count` copies of `word`. Mask runs work on bytes:
// {marker, count, byte}, counts 4..255.
#pragma once

#include <cstdint>

enum : int32_t {
    THUMB_KIND = 0,             // int16, 1
    THUMB_LENGTH = 2,           // uint16 record length
    THUMB_PICTURE_LENGTH = 4,   // uint16 picture part length
    THUMB_MASK_LENGTH = 6,      // uint16 mask part length
    THUMB_PIXEL_MARKER = 8,     // int16 pixel run marker, -1 plain
    THUMB_MASK_MARKER = 10,     // int16 mask run marker, -1 plain
    THUMB_EXPANDED_LENGTH = 12, // uint16 length of the expanded record
    THUMB_UNUSED = 14,          // 6 bytes
    THUMB_PICTURE_HEAD = 20,    // 40-byte bitmap head
    THUMB_PALETTE = 60,         // 256 x {B, G, R, 0}
    THUMB_PIXELS = 1084,        // 2304 bytes, bottom row first
    THUMB_MASK_HEAD = 3388,     // 40-byte bitmap head
    THUMB_MASK_COLOURS = 3428,  // {0,0,0,0} {255,255,255,0}
    THUMB_MASK = 3436,          // 384 bytes, bottom row first
    THUMB_END = 3820,           // int16 -1 in the expanded form
};

// The 40-byte bitmap head inside the record.
enum : int32_t {
    BMHEAD_SIZE = 0,         // uint32 40
    BMHEAD_WIDTH = 4,        // int32
    BMHEAD_HEIGHT = 8,       // int32, positive: bottom row first
    BMHEAD_PLANES = 12,      // uint16 1
    BMHEAD_BITS = 14,        // uint16 bits per pixel
    BMHEAD_COMPRESSION = 16, // uint32 0
    BMHEAD_IMAGE_SIZE = 20,  // uint32
    BMHEAD_COLOURS_USED = 32,      // uint32
    BMHEAD_COLOURS_IMPORTANT = 36, // uint32
    BMHEAD_BYTES = 40,
};

constexpr int32_t kThumbKind = 1;
constexpr int32_t kThumbSide = 48;
constexpr int32_t kThumbPixelBytes = kThumbSide * kThumbSide;  // 2304
constexpr int32_t kThumbPixelWords = kThumbPixelBytes / 2;     // 1152
constexpr int32_t kThumbMaskRow = 8;                            // bytes a mask row
constexpr int32_t kThumbMaskBytes = kThumbSide * kThumbMaskRow; // 384
constexpr int32_t kThumbExpandedLength = THUMB_END;             // 3820
constexpr int32_t kThumbPictureLength = THUMB_MASK_HEAD - THUMB_PICTURE_HEAD;  // 3368
constexpr int32_t kThumbMaskLength = THUMB_END - THUMB_MASK_HEAD;              // 432
constexpr int32_t kThumbMaskHeadAndColours = THUMB_MASK - THUMB_MASK_HEAD;     // 48
constexpr int32_t kThumbRecordSpace = kThumbExpandedLength + 2;  // with the end word
constexpr int32_t kThumbPackedFixed = 108;  // record bytes besides palette, pixels and mask
constexpr uint16_t kThumbFirstPixelMarker = 0xFF01;
constexpr int32_t kThumbMinRun = 4;
constexpr int32_t kThumbMaxMaskRun = 255;

// A fresh expanded record in `record` (kThumbRecordSpace bytes) from a 48 x 48
// picture: `pixels` rows top first, `paletteRgb` 768 bytes {R, G, B},
// `transparent` 2304 bytes, non-zero where the picture is see-through (null:
// fully opaque). The unused bytes are zero; the end word follows.
void BuildExpandedThumbnail(uint8_t* record, const uint8_t* pixels, const uint8_t* paletteRgb,
                            const uint8_t* transparent);

// True when the record is in its expanded form (record length equal to the
// expanded length).
bool ThumbnailIsExpanded(const uint8_t* record);

// Packs an expanded record in place (the used colours renumbered in ascending
// order, the pixels and mask run-length packed, the mask left plain when
// every byte value occurs in it). False, with the record unchanged, when it
// is not a well-formed expanded record.
bool PackThumbnail(uint8_t* record);

// Expands a record of `available` bytes in place; `capacity` is the room in
// the buffer from the record's start (at least kThumbRecordSpace). An
// expanded record is only checked. False, with the record unchanged, for a
// damaged record: lengths that do not add up or pass `available`, a colour
// count outside 1..256, a run that passes the end of the pixel words or the
// mask bytes, or data that fills them short.
bool ExpandThumbnail(uint8_t* record, int32_t available, int32_t capacity);
