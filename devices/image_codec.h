// The picture formats of the image codec library "FWIMAGE.DEV": 8-bit PCX and
// BMP by our own code, PNG through libpng. Every picture is held as 8-bit
// palette indices, one byte per pixel, with an optional 768-byte RGB palette.
//
// PCX (form 3, the engine's picture form), all little-endian:
//   +0 uint8 10, +1 uint8 version 5, +2 uint8 encoding 1 (run lengths),
//   +3 uint8 bits per pixel 8, +4 int16 xmin, +6 ymin, +8 xmax, +10 ymax,
//   +12/+14 int16 resolution, +16 48 bytes, +64 0, +65 uint8 planes 1,
//   +66 uint16 bytes per row (even, at least the width), +68 uint16 palette
//   kind 1, +70.. zero up to +128. Rows follow run-length coded: a byte 0xC0 +
//   n (n = 1..63) repeats the next byte n times, any byte below 0xC0 stands for
//   itself. The palette block ends the file: the marker 12 and 768 RGB bytes.
// BMP: "BM" file head (14 bytes, +10 uint32 pixel offset), an information
//   head of at least 40 bytes (+4 int32 width, +8 int32 height, negative =
//   rows top first, +12 uint16 planes 1, +14 uint16 bits 8, +16 uint32
//   compression 0, +32 uint32 colours used, 0 = 256), the colours as 4-byte
//   {B, G, R, 0}, then rows bottom first, each padded to 4 bytes.
// PNG: any 8-bit palette or greyscale picture (fewer bits are widened; 16-bit
//   grey is cut to 8); written as an 8-bit palette picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcx_picture.h"

// The image record the codec and the engine exchange.
struct T_IMAGEFILEDESC {
    uint8_t* pixels;   // rows of `stride` bytes, top first
    uint8_t* palette;  // 768 RGB bytes, or null
    int16_t width;
    int16_t height;
    int16_t stride;
    uint8_t bitsPerPixel;  // always 8
    uint8_t prepared;      // made by the prepare entry (its record is freed too)
};

// The picture limits (kMaxImageSide, kMaxImagePixels) and the PCX layout
// are in platform/pcx_picture.h.

// Formats of the save entry.
enum : int32_t { IMAGEFMT_BMP = 0, IMAGEFMT_PNG = 1, IMAGEFMT_PCX = 3 };

// A decoded picture.
struct T_PICTURE {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;   // width * height, rows top first
    std::vector<uint8_t> palette;  // 768 bytes, or empty
};

// Decode the bytes of a file: true with the picture, or false with the reason
// in *why. Dimensions, palette sizes, offsets and run lengths are checked
// against the bytes; a picture over the limits above is refused.
bool DecodePcx(const uint8_t* data, size_t size, T_PICTURE* out, std::string* why);
bool DecodeBmp(const uint8_t* data, size_t size, T_PICTURE* out, std::string* why);
bool DecodePng(const uint8_t* data, size_t size, T_PICTURE* out, std::string* why);
// By content: PCX (first byte 10), BMP ("BM"), PNG (its signature).
bool DecodePicture(const uint8_t* data, size_t size, T_PICTURE* out, std::string* why);

// Encode a picture (pixels width * height, palette 768 bytes or empty: a
// grey ramp is written). False only for a picture over the limits.
bool EncodePcx(const T_PICTURE& p, std::vector<uint8_t>* out);
bool EncodeBmp(const T_PICTURE& p, std::vector<uint8_t>* out);
bool EncodePng(const T_PICTURE& p, std::vector<uint8_t>* out);

// The library's entry (built in as "FWIMAGE.DEV"): its open request fills the
// codec cells 414 to 418 of the service table and publishes the function that
// fills them again; its close request empties them.
void* ImageCodecLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
// The request word of that function.
constexpr uint32_t kImageCodecRefill = 0x4DA471C;
