// The engine's picture form, an 8-bit PCX picture, and its decoder, shared by
// the image codec library (which writes the form) and the view background
// (which shows a data slot's picture). Layout, all little-endian:
//   +0 uint8 10, +1 uint8 version 5, +2 uint8 encoding 1 (run lengths),
//   +3 uint8 bits per pixel 8, +4 int16 xmin, +6 ymin, +8 xmax, +10 ymax,
//   +12/+14 int16 resolution, +16 48 bytes, +64 0, +65 uint8 planes 1,
//   +66 uint16 bytes per row (at least the width), +68 uint16 palette kind 1,
//   +70.. zero up to +128. Rows follow run-length coded: a byte 0xC0 + n
//   (n = 0..63) repeats the next byte n times, any byte below 0xC0 stands for
//   itself; a run may go on into the next row. The palette block ends the
//   file: the marker 12 and 768 RGB bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    PCX_MAKER = 0,
    PCX_VERSION = 1,
    PCX_ENCODING = 2,
    PCX_BITS = 3,
    PCX_XMIN = 4,
    PCX_YMIN = 6,
    PCX_XMAX = 8,
    PCX_YMAX = 10,
    PCX_HRES = 12,
    PCX_VRES = 14,
    PCX_PLANES = 65,
    PCX_ROW_BYTES = 66,
    PCX_PALETTE_KIND = 68,
    PCX_HEAD = 128,
};
constexpr size_t kPcxPaletteBlock = 769;
constexpr uint8_t kPcxPaletteMark = 12;
constexpr uint8_t kPcxMaker = 10;
constexpr uint8_t kPcxRunLengths = 1;
constexpr uint8_t kPcxRunMark = 0xC0;

// Largest picture: 16383 pixels a side (the 14-bit image sizes) and at most
// kMaxImagePixels pixels.
constexpr int32_t kMaxImageSide = 0x3FFF;
constexpr int32_t kMaxImagePixels = 16 << 20;

// Decodes an 8-bit, one-plane PCX picture: true with its size, its pixels
// (width x height, rows top first, the rows' padding dropped) and its
// palette (768 bytes when the palette block ends the file, else empty); false
// with the reason in *why. Sizes, run lengths and the end of the data are
// checked against the bytes; a picture over the limits above is refused.
bool DecodePcxPicture(const uint8_t* data, size_t size, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels,
                      std::vector<uint8_t>* palette, std::string* why);
