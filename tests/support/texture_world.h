// What the Qt program's texture tests share: the default world saved with
// images of one colour added, the first object whose shape has facets to
// texture, and the pixels of a colour on the display.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "devices/builtin_devices.h"
#include "editors/world/world_texture_mapping.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"

// Images 1 to `images` (2 x 2 pixels of `colour` each, unnamed) as the
// engine's image block, slot 0 empty.
inline void InstallImages(int images, uint8_t colour) {
    constexpr int kSide = 2;
    constexpr uint8_t kImageChunkVersion[2] = {5, 10};
    const int slotCount = images + 1;
    const int32_t pixels = SPRT_RECORDS + SPRT_RECORD_SIZE * slotCount;
    const int32_t size = pixels + kSide * kSide * images;
    auto* block = static_cast<uint8_t*>(AllocMemory(size));
    std::memset(block, 0, size_t(size));
    // The chunk header: banner, tag and version.
    std::memcpy(block, kChunkBanner, kChunkBannerSize);
    std::memcpy(block + CHUNK_TAG, "SPRT", 4);
    block[CHUNK_VERSION_MAJOR] = kImageChunkVersion[0];
    block[CHUNK_VERSION_MINOR] = kImageChunkVersion[1];
    StoreI16(block, SPRT_COUNT, int16_t(slotCount));
    for (int n = 1; n < slotCount; ++n) {
        uint8_t* r = block + SPRT_RECORDS + SPRT_RECORD_SIZE * n;
        StoreU16(r, SPRTREC_WIDTH, kSide);
        StoreU16(r, SPRTREC_HEIGHT, kSide);
        StoreU32(r, SPRTREC_PIXELS, RefOf(block + pixels + kSide * kSide * (n - 1)));
    }
    std::memset(block + pixels, colour, size_t(kSide * kSide * images));
    if (gImageBlock) FreeMemory(gImageBlock);
    gImageBlock = block;
    gImageBlockUsed = gImageBlockCapacity = size;
    gImageCount = slotCount;
}

// The default world with images 1 to `images` (InstallImages) added, saved
// at `path`, the engine stopped again.
inline void SaveDefaultWorldWithImages(const std::string& path, int images, uint8_t colour) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    ASSERT_NE(GetObjectHeader(1), nullptr);
    InstallImages(images, colour);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES | CHUNKBIT_IMAGES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// The first object of the world whose shape has facets to texture, -1 for none.
inline int16_t TexturableObject() {
    for (int16_t n = 1; n < kMaxObjects; ++n) {
        const uint8_t* h = GetObjectHeader(uint32_t(n));
        int32_t colours = 0;
        if (!h || !FacetColoursOfObject(n, &colours) || colours == 0) continue;
        const uint8_t* shape = ShapeRecordOf(LoadI16(h, OBJ_SHAPE));
        if (shape && FindShapeSection(shape, SHAPE_SECTION_FACETS)) return n;
    }
    return -1;
}

// The display's pixels of colour `colour` (-1 without a surface).
inline int ColourPixels(uint8_t colour) {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.pixels) return -1;
    int n = 0;
    for (int i = 0; i < s.width * s.height; ++i) n += s.pixels[i] == colour;
    return n;
}
