/*
 * Builds a palette PNG in memory and can save it to a file. EncodeIndexedPng writes the signature,
 * then the IHDR, PLTE, IDAT and IEND chunks in that order, each framed by PutChunk.
 * WriteIndexedPng opens its file only once encoding has succeeded, so a bad image leaves an
 * existing file untouched.
 */
#include "host/headless/png_writer.h"

#include <zlib.h>

#include <cstdio>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutU32(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so the start is noted here.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    PutU32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const uint8_t* paletteRgb) {
    // Multiplied in 64 bits so the product cannot overflow; 16384 x 16384 is exactly the limit and
    // passes.
    if (width <= 0 || height <= 0 || !indices || !paletteRgb || int64_t(width) * height > (int64_t(1) << 28)) return {};
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, uint32_t(width));
    PutU32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
    PutChunk(out, "IHDR", ihdr);
    // Reads 768 bytes, so the palette needs all 256 entries even when the image uses fewer.
    PutChunk(out, "PLTE", std::vector<uint8_t>(paletteRgb, paletteRgb + 768));
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) + 1));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), indices + size_t(y) * size_t(width), indices + size_t(y + 1) * size_t(width));
    }
    // This is the worst-case size; compress2 replaces it with the real length, to which the buffer
    // is then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteIndexedPng(const std::string& path, int32_t width, int32_t height, const uint8_t* indices,
                     const uint8_t* paletteRgb) {
    std::vector<uint8_t> bytes = EncodeIndexedPng(width, height, indices, paletteRgb);
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its own failure
    // also counts.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
