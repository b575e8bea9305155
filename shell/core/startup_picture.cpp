/*
 * Copies a packed bitmap into a new AllocMemory block after checking its sizes, writing derived
 * values into size fields left at 0, and decides whether a world's stamp closes the startup
 * picture.
 */
#include "shell/core/startup_picture.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/shell_services.h"
#include "engine/storage/world_stamp.h"

uint8_t* PackedBitmapCopy(const uint8_t* dib, size_t size) {
    if (!dib || size < size_t(kDibMinHeader)) return nullptr;
    const uint32_t header = LoadU32(dib, DIB_HEADER_SIZE);
    if (header < uint32_t(kDibMinHeader) || header > size) return nullptr;
    const int64_t width = LoadI32(dib, DIB_WIDTH);
    const int64_t height = LoadI32(dib, DIB_HEIGHT);
    const uint16_t bits = LoadU16(dib, DIB_BIT_COUNT);
    int64_t image = LoadU32(dib, DIB_SIZE_IMAGE);
    const bool computed = image == 0;
    if (computed) {
        if (width <= 0 || bits == 0 || bits > 32) return nullptr;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits take (120 + 31) / 32 * 4 = 16. A
        // negative height counts by its magnitude.
        image = (bits * width + 31) / 32 * 4 * (height < 0 ? -height : height);
    }
    int64_t colours = LoadU32(dib, DIB_CLR_USED);
    const bool counted = colours == 0 && bits <= kDibMaxPaletteBits;
    // A zero count means a full palette: 4 bits give 16 colours.
    if (counted) colours = int64_t(1) << bits;
    const int64_t total = int64_t(header) + kDibColourSize * colours + image;
    if (total > kDibMaxBytes || total > int64_t(size)) return nullptr;
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(total)));
    if (!block) return nullptr;
    std::memcpy(block, dib, size_t(total));
    // Only the copy is changed, never dib.
    if (computed) StoreU32(block, DIB_SIZE_IMAGE, uint32_t(image));
    if (counted) StoreU32(block, DIB_CLR_USED, uint32_t(colours));
    return block;
}

bool StampClosesStartupPicture(const void* stamp, int32_t permission) {
    return stamp && LoadI32(stamp, STAMP_PRESENCE) != 0 && !(permission & STAMP_PERM_NOTIFY);
}
