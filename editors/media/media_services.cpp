#include "engine/media_editor_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_writer.h"

T_IMAGETABLEANSWER* gDeviceImageTableInfo[kDevicesPerClass];
int32_t gImageEditorOwnPointer;
int32_t gResourceEditPosition;
int32_t gResourceEditIndex;

namespace {

// Replaces bytes inside one engine block (a range the caller checked),
// growing it by half again (or to `grownTo` when given) while the bytes do
// not fit. 0, or -1 after the out-of-memory alert with gOutOfMemoryFlag set
// and nothing changed.
int16_t ReplaceBytes(uint8_t** block, int32_t* capacity, int32_t* used, uint8_t* at, int32_t newLength,
                     int32_t oldLength, const uint8_t* source, int32_t grownTo) {
    int32_t offset = static_cast<int32_t>(at - *block);
    int32_t delta = newLength - oldLength;
    if (*used + delta > *capacity - 8) {
        int32_t want = grownTo > 0 ? grownTo : *capacity + *capacity / 2;
        if (want < *used + delta + 8) want = *used + delta + 8;
        bool sourceInside = source != nullptr && source >= *block && source < *block + *capacity;
        int32_t sourceOffset = sourceInside ? static_cast<int32_t>(source - *block) : 0;
        void* grown = ReallocMemory(*block, want);
        if (grown == nullptr) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            gOutOfMemoryFlag = 1;
            return -1;
        }
        *block = static_cast<uint8_t*>(grown);
        *capacity = want;
        at = *block + offset;
        if (sourceInside) source = *block + sourceOffset;
    }
    if (ReplaceBlockBytes(at, newLength, oldLength, *block + *capacity, source, *used - offset) != 0) {
        gOutOfMemoryFlag = 1;
        return -1;
    }
    *used += delta;
    return 0;
}

// ReplaceBytes on a block that dialogues may stand on: they are closed
// before the bytes move, and those whose resource lies in the block are
// found again by name afterwards. -1 without a change for a range outside
// the block.
int16_t ReplaceInBlock(uint8_t** block, int32_t* capacity, int32_t* used, uint8_t* at, int32_t newLength,
                       int32_t oldLength, const uint8_t* source, int32_t grownTo = 0) {
    gOutOfMemoryFlag = 0;
    if (*block == nullptr || at < *block || newLength < 0 || oldLength < 0 || at + oldLength > *block + *used) {
        return -1;
    }
    void* open = SaveDialoguesOnBlock(*block);
    int16_t r = ReplaceBytes(block, capacity, used, at, newLength, oldLength, source, grownTo);
    if (open) ReopenDialogues(open);
    return r;
}

}  // namespace

// ---- layout editor ----------------------------------------------------------------------------
// The layout records, their services and the user functions are the layout
// editor's (editors/layout).

// ---- image editor ------------------------------------------------------------------------------
// The image slots and the image block's resizer are the image editor's
// (editors/image/image_data.cpp); the palette remapping stays here.

namespace {

constexpr int32_t kPaletteBytes = 768;
constexpr int32_t kColours = 256;
constexpr int32_t kFirstRemapTarget = 16;  // the world's first 16 colours are never chosen
constexpr int32_t kFarthest = 0x7FFF;      // above every colour distance (at most 3 x 255)
constexpr uint16_t kPaletteFollows = 0x8000;  // height word: an own palette follows the image's data
                                              // (slot 0: the shared palette follows the slot table)
constexpr int32_t kHotSpotBytes = 4;

// One image of a chunk as it lies on disk: where its data starts, its pixel
// and hot-spot bytes, and whether its own palette follows them.
struct StoredImage {
    int32_t slot;
    int32_t at;
    int32_t pixels;
    int32_t hotSpot;
    bool ownPalette;
    int32_t Length() const { return pixels + hotSpot + (ownPalette ? kPaletteBytes : 0); }
};

int32_t RefuseRemap(const std::string& why) {
    static std::string text;
    text = "The images cannot be mapped to the world palette: " + why + ".";
    gMessageText = text.c_str();
    return -1;
}

// The images of a chunk in file form whose data lies inside it, own palette
// included; false (with the reason) when one does not, or when two share
// bytes.
bool FindStoredImages(const std::vector<uint8_t>& chunk, int32_t count, int32_t firstData,
                      std::vector<StoredImage>* images, std::string* why) {
    const int32_t used = static_cast<int32_t>(chunk.size());
    int64_t total = 0;
    for (int32_t m = 1; m < count; ++m) {
        const uint8_t* rec = chunk.data() + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        const uint32_t at = LoadU32(rec, SPRTREC_PIXELS);
        if (at == 0) continue;
        const uint16_t w = LoadU16(rec, SPRTREC_WIDTH), h = LoadU16(rec, SPRTREC_HEIGHT);
        StoredImage image{m, static_cast<int32_t>(at), (w & kSprtSizeMask) * (h & kSprtSizeMask),
                          (w & kSprtHotSpot) ? kHotSpotBytes : 0, (h & kPaletteFollows) != 0};
        if (image.at < firstData || int64_t(image.at) + image.Length() > used) {
            *why = "an image or its palette lies outside the image file";
            return false;
        }
        total += image.Length();
        images->push_back(image);
    }
    if (total > used - firstData) {
        *why = "images of the file share their data";
        return false;
    }
    return true;
}

}  // namespace

void BuildRemapTable(const uint8_t* palette, const uint8_t* world, uint8_t* table) {
    for (int32_t i = 0; i < kColours; ++i) {
        const uint8_t* c = palette + 3 * i;
        int32_t best = kFarthest, nearest = kFirstRemapTarget;
        for (int32_t j = kFirstRemapTarget; j < kColours && best > 0; ++j) {
            const uint8_t* w = world + 3 * j;
            const int32_t d = std::abs(c[0] - w[0]) + std::abs(c[1] - w[1]) + std::abs(c[2] - w[2]);
            if (d < best) {
                best = d;
                nearest = j;
            }
        }
        table[i] = static_cast<uint8_t>(nearest);
    }
}

int32_t RemapAllImagesToPalette() {
    if (gImageBlock == nullptr) return 0;  // no images, nothing to map
    if (gPaletteRgb == nullptr) return RefuseRemap("there is no world palette");
    const uint8_t* world = gPaletteRgb;

    // The chunk as it lies on disk, in a copy; the block stays in force until
    // the new chunk replaces it.
    const std::vector<int32_t> converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    const std::vector<uint8_t> old(gImageBlock, gImageBlock + gImageBlockUsed);
    ImageOffsetsToRefs(gImageBlock, converted);
    std::string why;
    if (CheckImageChunk(old.data(), static_cast<int32_t>(old.size()), kWorldImageCount, &why) < 0)
        return RefuseRemap(why);
    const int32_t count = LoadI16(old.data(), SPRT_COUNT);
    std::vector<bool> inBlock(static_cast<size_t>(count), false);
    for (int32_t m : converted) inBlock[static_cast<size_t>(m)] = true;
    for (int32_t m = 1; m < count; ++m)
        if (!inBlock[static_cast<size_t>(m)] && LoadU32(old.data(), SPRT_RECORDS + SPRT_RECORD_SIZE * m + SPRTREC_PIXELS) != 0)
            return RefuseRemap("an image lies outside the image block");

    const int32_t tableEnd = SPRT_RECORDS + SPRT_RECORD_SIZE * count;
    const bool shared = count > 0 && (LoadU16(old.data(), SPRT_RECORDS + SPRTREC_HEIGHT) & kPaletteFollows);
    const int32_t firstData = tableEnd + (shared ? kPaletteBytes : 0);
    if (firstData > static_cast<int32_t>(old.size())) return RefuseRemap("the shared palette runs past the end of the image file");
    std::vector<StoredImage> images;
    if (!FindStoredImages(old, count, firstData, &images, &why)) return RefuseRemap(why);
    const uint8_t* sharedPalette = shared ? old.data() + tableEnd : nullptr;

    // The new chunk: the header, the slot table, the world palette as the
    // shared palette, each image's pixels mapped to the world palette and its
    // hot spot (own palettes dropped), then what followed the image data.
    int32_t dataEnd = firstData;
    for (const StoredImage& image : images) dataEnd = std::max(dataEnd, image.at + image.Length());
    std::vector<uint8_t> out(old.begin(), old.begin() + tableEnd);
    if (count > 0) {
        uint8_t* slot0 = out.data() + SPRT_RECORDS;
        StoreU16(slot0, SPRTREC_WIDTH, 0);
        StoreU16(slot0, SPRTREC_HEIGHT, kPaletteFollows);
        StoreU32(slot0, SPRTREC_PIXELS, 0);
        out.insert(out.end(), world, world + kPaletteBytes);
    }
    for (const StoredImage& image : images) {
        const uint8_t* data = old.data() + image.at;
        const uint8_t* palette = image.ownPalette ? data + image.pixels + image.hotSpot : sharedPalette;
        uint8_t* rec = out.data() + SPRT_RECORDS + SPRT_RECORD_SIZE * image.slot;
        StoreU16(rec, SPRTREC_HEIGHT, LoadU16(rec, SPRTREC_HEIGHT) & ~kPaletteFollows);
        StoreU32(rec, SPRTREC_PIXELS, static_cast<uint32_t>(out.size()));
        const size_t start = out.size();
        out.insert(out.end(), data, data + image.pixels + image.hotSpot);
        if (palette != nullptr && std::memcmp(palette, world, kPaletteBytes) != 0) {
            uint8_t table[kColours];
            BuildRemapTable(palette, world, table);
            if (!image.ownPalette) table[0] = 0;  // with the shared palette colour 0 stays transparent
            for (int32_t i = 0; i < image.pixels; ++i) out[start + i] = table[out[start + i]];
        }
    }
    const int32_t shift = static_cast<int32_t>(out.size()) - dataEnd;
    out.insert(out.end(), old.begin() + dataEnd, old.end());
    // The name list and a stamp that followed the image data move with it.
    for (int32_t field : {CHUNK_TABLE_OFFSET, CHUNK_STAMP_OFFSET}) {
        const int32_t at = LoadI32(old.data(), field);
        StoreI32(out.data(), field, at >= dataEnd && at < static_cast<int32_t>(old.size()) ? at + shift : 0);
    }

    if (out == old) return 0;
    if (ReplaceImageBlock(out.data(), static_cast<int32_t>(out.size())) < 0) return -1;
    gDirtyFlags |= CHUNKBIT_IMAGES;
    return 0;
}

void ReleaseDeviceImageTableInfo(int32_t device) {
    if (device < 0 || device >= kDevicesPerClass || gDeviceImageTableInfo[device] == nullptr) return;
    FreeMemory(gDeviceImageTableInfo[device]->pairs);
    gDeviceImageTableInfo[device]->pairs = nullptr;
    gDeviceImageTableInfo[device] = nullptr;
}

// ---- sound editor --------------------------------------------------------------------------------
// The sound slots are the sound editor's (editors/sound/sound_data.cpp), the
// transform too (editors/sound/sound_filters.cpp).

// ---- resource editor -------------------------------------------------------------------------------
// Adding, deleting and importing dialogue blocks are the resource editor's
// (editors/resource/resource_dialogues.cpp).

int16_t ReplaceResourceBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    return ReplaceInBlock(&gWorldResourceBlock, &gWorldResourceBlockCapacity, &gWorldResourceBlockUsed, at,
                          newLength, oldLength, source);
}

// The work buffer is a fixed area larger than the item copy it holds: what a
// growth pushes past its end is free space.
int16_t ReplaceResourceWorkBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    if (gResourceWork == nullptr || at < gResourceWork || at > gResourceWork + gResourceWorkSize) return -1;
    return ReplaceBlockBytes(at, newLength, oldLength, gResourceWork + gResourceWorkSize, source, 0);
}
