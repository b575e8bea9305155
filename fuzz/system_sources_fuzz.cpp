// Fuzz driver for the sources of the shipped font and interface images: the
// first byte picks the parser (even: the font, odd: the images), the rest is
// the source text. A refused source must say on which line; a built chunk
// must hold only records whose bytes lie inside it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/content_chunks.h"
#include "engine/core/bytes.h"
#include "fuzz/fuzz_engine.h"

namespace {

void Need(bool ok) {
    if (!ok) std::abort();
}

// FONT: int16 count, count x int32 record offsets; a record is 6 bytes of
// cell data and count (0 = 256) glyphs of height x row-bytes.
void CheckFont(const Bytes& c) {
    Need(c.size() >= 258);
    const int32_t fonts = LoadI16(c.data(), 256);
    Need(fonts >= 1 && 258 + 4 * size_t(fonts) <= c.size());
    for (int32_t n = 0; n < fonts; ++n) {
        const size_t at = LoadU32(c.data(), 258 + 4 * size_t(n));
        Need(at + 6 <= c.size());
        const uint8_t* r = c.data() + at;
        const size_t count = r[3] ? r[3] : 256;
        Need(r[0] >= 1 && r[0] <= 32 && r[1] >= 1 && r[1] <= 64 && r[4] == (r[0] + 7) / 8 && r[5] <= r[1]);
        Need(at + 6 + count * r[1] * r[4] <= c.size());
    }
}

// SPRT: int16 count, count x {uint16 width | 0x4000 with a hot spot, uint16
// height, uint32 offset (0 empty)}; the pixels, then the hot spot's two int16.
void CheckImages(const Bytes& c) {
    Need(c.size() >= 258);
    const int32_t count = LoadI16(c.data(), 256);
    Need(count >= 1 && 258 + 8 * size_t(count) <= c.size());
    for (int32_t n = 0; n < count; ++n) {
        const size_t rec = 258 + 8 * size_t(n);
        const uint16_t w = LoadU16(c.data(), rec), h = LoadU16(c.data(), rec + 2);
        const size_t at = LoadU32(c.data(), rec + 4);
        if (at == 0) continue;
        const size_t bytes = size_t(w & 0x3FFF) * h + ((w & 0x4000) ? 4 : 0);
        Need(at + bytes <= c.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    const bool font = (bytes[0] & 1) == 0;
    const std::string source(reinterpret_cast<const char*>(bytes + 1), size - 1);
    Bytes chunk;
    std::string error;
    if (font ? !BuildFontChunk(source, &chunk, &error) : !BuildInterfaceImages(source, &chunk, &error)) {
        Need(error.rfind(font ? "font line " : "images line ", 0) == 0);
        return 0;
    }
    FuzzReached();
    if (font) CheckFont(chunk);
    else CheckImages(chunk);
    return 0;
}
