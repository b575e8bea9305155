/*
 * Expands the run-length data of an 8-bit PCX picture into one byte per pixel. The header fields
 * are checked first, then the data's length against the rows it must fill, and only then is the
 * pixel buffer made. The outputs are set after the last check, so a refusal changes nothing but
 * *why.
 */
#include "platform/pcx_picture.h"

#include <algorithm>
#include <cstring>

namespace {

// The cast to int16_t keeps the sign: bytes FF FF give -1, where U16 gives 65535.
int32_t I16(const uint8_t* d, int32_t at) { return int16_t(uint16_t(d[at] | (d[at + 1] << 8))); }
uint32_t U16(const uint8_t* d, int32_t at) { return uint32_t(d[at] | (d[at + 1] << 8)); }

bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Every two bytes of data give at most 63 pixels.
constexpr size_t kLongestRun = 63;

}  // namespace

bool DecodePcxPicture(const uint8_t* d, size_t size, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels,
                      std::vector<uint8_t>* palette, std::string* why) {
    if (!d || size < PCX_HEAD || d[PCX_MAKER] != kPcxMaker) return Refuse(why, "it is not a PCX picture");
    if (d[PCX_ENCODING] != kPcxRunLengths || d[PCX_BITS] != 8 || d[PCX_PLANES] != 1)
        return Refuse(why, "it is not an 8-bit PCX picture");
    // Both edges are inclusive: xmin 0 and xmax 319 make 320 pixels.
    const int64_t w = int64_t(I16(d, PCX_XMAX)) - I16(d, PCX_XMIN) + 1;
    const int64_t h = int64_t(I16(d, PCX_YMAX)) - I16(d, PCX_YMIN) + 1;
    if (w < 1 || h < 1) return Refuse(why, "the picture has no pixels");
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) return Refuse(why, "the picture is too large");
    const size_t rowBytes = U16(d, PCX_ROW_BYTES);
    if (rowBytes < size_t(w)) return Refuse(why, "its rows are shorter than its width");
    // The palette block ends the file when its marker stands 769 bytes from the end.
    size_t end = size;
    const bool hasPalette = size >= PCX_HEAD + kPcxPaletteBlock && d[size - kPcxPaletteBlock] == kPcxPaletteMark;
    if (hasPalette) end = size - kPcxPaletteBlock;
    // A file too short for its rows is refused before anything is made.
    const size_t total = rowBytes * size_t(h);
    // Counting 63 pixels for each byte is a loose upper bound, so data that passes can still run
    // out in the loop below.
    if (total > (end - PCX_HEAD) * kLongestRun) return Refuse(why, "the pixel data ends early");
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    size_t at = PCX_HEAD, filled = 0;
    while (filled < total) {
        if (at >= end) return Refuse(why, "the pixel data ends early");
        uint8_t b = d[at++];
        size_t run = 1;
        if (b >= kPcxRunMark) {
            // A count of 0 (byte 0xC0) writes nothing but still uses two bytes, so the loop moves
            // on.
            run = b & 0x3F;
            if (at >= end) return Refuse(why, "the pixel data ends early");
            b = d[at++];
        }
        if (run > total - filled) return Refuse(why, "a run goes past the end of the picture");
        // The padding at the end of each row is dropped.
        for (size_t left = run; left > 0;) {
            // A run is split at row ends. With rowBytes 4, w 3 and filled 3, a run of 3 first
            // spends one byte on padding, then writes two pixels at the start of row 1.
            const size_t y = filled / rowBytes, x = filled % rowBytes;
            const size_t n = std::min(left, rowBytes - x);
            if (x < size_t(w)) std::memset(&out[y * size_t(w) + x], b, std::min(n, size_t(w) - x));
            filled += n;
            left -= n;
        }
    }
    *width = int32_t(w);
    *height = int32_t(h);
    *pixels = std::move(out);
    palette->clear();
    if (hasPalette) palette->assign(d + size - 768, d + size);
    return true;
}
