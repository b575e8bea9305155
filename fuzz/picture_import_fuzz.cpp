// Picture import into the world's images: the bytes after the first are a
// picture file, added as a texture (remapped through its palette when bit 0
// of the first byte is set) the way a dropped picture is added; the image
// block must still pass the load's check, a second import of the same file
// must give the same image, and every image goes again at the end.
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
        std::fprintf(stderr, "picture_import: the block no longer loads: %s\n", why.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzStartEngine();
    const bool remap = (data[0] & 1) != 0;
    const std::string path = FuzzWriteFile("IN.PCX", data + 1, size - 1);
    gImageScriptMode = 1;
    const int32_t first = ImportImageAsTexture(path.c_str(), remap);
    CheckStillLoadable();
    if (first > 0) {
        FuzzReached();
        if (ImportImageAsTexture(path.c_str(), remap) != first) std::abort();
        CheckStillLoadable();
    }
    gImageScriptMode = 0;
    for (int32_t m = ImageSlotCount() - 1; m >= 1; --m) DeleteImageSlot(m);
    FreeMemory(gImageBlock);
    gImageBlock = nullptr;
    gImageBlockUsed = gImageBlockCapacity = 0;
    gImageCount = 0;
    FuzzEndRun();
    return 0;
}
