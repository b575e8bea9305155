// Two small services around the start-up picture window.
//
// The packed bitmap block (what LoadBitmapResourceCopy returns): a
// BITMAPINFOHEADER (its size field at +0 gives the header length), then the
// colour table (4 bytes a colour), then the pixel rows.
//   +0 uint32 header size   +4 int32 width   +8 int32 height
//   +14 uint16 bits per pixel   +20 uint32 image size   +32 uint32 colours used
//
// The world stamp (engine/storage/world_stamp.h): its first option word (the
// int32 at 616) asks for the start-up picture to close once a world is read,
// unless the stamp reader's permission flags hold 0x10.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    DIB_HEADER_SIZE = 0,
    DIB_WIDTH = 4,
    DIB_HEIGHT = 8,
    DIB_BIT_COUNT = 14,
    DIB_SIZE_IMAGE = 20,
    DIB_CLR_USED = 32,
    kDibMinHeader = 40,
};
constexpr int32_t kDibColourSize = 4;
constexpr int32_t kDibMaxPaletteBits = 8;
constexpr int32_t kDibMaxBytes = 64 << 20;  // a picture larger than this is refused

// Copies a device-independent bitmap (header, colours, pixels: `size` bytes
// at `dib`) into an engine block (AllocMemory; the caller frees it with
// FreeMemory): the image size is biSizeImage, or, when 0,
// ((biBitCount * biWidth + 31) / 32) * 4 * |biHeight|; the colour count is
// biClrUsed, or, when 0 and biBitCount is 8 or less, 1 << biBitCount. In the
// copy a 0 image size and a 0 colour count (8 bits or less) are filled in.
// Null for a header that is short or unreadable, sizes that do not fit in
// `size`, and when no block can be had.
uint8_t* PackedBitmapCopy(const uint8_t* dib, size_t size);

// True when a world's stamp asks for the start-up picture to close.
bool StampClosesStartupPicture(const void* stamp, int32_t permission);
