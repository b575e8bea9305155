// Image-chunk merge: the bytes are an image chunk file, loaded as Load
// Selection loads it (the check refuses what is damaged) and merged into
// the world's images twice (the second finds most of them present: an image
// whose own palette turned out to be the shared one is added again); the
// world's block must still pass the load's check after each step, the display
// must take the images a merge added, and the second merge gives as many
// numbers as the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/image/image_data.h"
#include "editors/image/image_exchange.h"
#include "editors/image/image_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/media_editor_services.h"
#include "engine/storage/component_loaders.h"
#include "fuzz/fuzz_engine.h"

namespace {

void CheckStillLoadable() {
    const std::vector<uint8_t> stored = StoredImageBlock();
    if (stored.empty()) return;
    std::string why;
    if (CheckImageChunk(stored.data(), int32_t(stored.size()), kWorldImageCount, &why) != 0) {
        std::fprintf(stderr, "image_merge: the block no longer loads: %s\n", why.c_str());
        std::abort();
    }
}

// The merged numbers (absolute) of one load and merge, or empty when nothing loaded.
std::vector<int32_t> LoadAndMerge(const std::string& path) {
    T_PICKENTRY* list = LoadImageChunkFile(path.c_str(), false);
    if (!list) return {};
    std::vector<int32_t> numbers;
    if (MergeLoadedImages(list) == 0) {
        for (T_PICKENTRY* e = list; e->text; ++e) numbers.push_back(e->value < 0 ? -e->value : e->value);
        if (RebuildDeviceImages() != 0) {
            std::fprintf(stderr, "image_merge: the display refuses the merged images: %s\n",
                         gMessageText ? gMessageText : "");
            std::abort();
        }
    }
    FreeMemory(list);
    CheckStillLoadable();
    return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    const std::string path = FuzzWriteFile("IN.SPR", data, size);
    gImageScriptMode = 1;
    const std::vector<int32_t> first = LoadAndMerge(path);
    if (!first.empty()) {
        FuzzReached();
        const std::vector<int32_t> again = LoadAndMerge(path);
        if (!again.empty() && again.size() != first.size()) std::abort();
    }
    gImageScriptMode = 0;
    FreeLoadedImages();
    for (int32_t m = ImageSlotCount() - 1; m >= 1; --m) DeleteImageSlot(m);
    FreeMemory(gImageBlock);
    gImageBlock = nullptr;
    gImageBlockUsed = gImageBlockCapacity = 0;
    gImageCount = 0;
    FuzzEndRun();
    return 0;
}
