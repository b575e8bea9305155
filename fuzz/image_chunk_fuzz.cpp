// Image chunks through the image editor's operations: the bytes are an
// image file, loaded as File > Image File > Open loads it (the check refuses
// what is damaged); what loads has its name list made, every image named,
// the first image copied and renamed, then every image deleted, the block
// checked again after each step as a load would check it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/image/image_data.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_slots.h"
#include "engine/core/bytes.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/file_commands.h"
#include "fuzz/fuzz_engine.h"

namespace {

// The block as it would be saved must pass the load's check.
void CheckStillLoadable() {
    const std::vector<uint8_t> stored = StoredImageBlock();
    if (stored.empty()) return;
    std::string why;
    if (CheckImageChunk(stored.data(), int32_t(stored.size()), kWorldImageCount, &why) != 0) {
        std::fprintf(stderr, "image_chunk: the block no longer loads: %s\n", why.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    const std::string path = FuzzWriteFile("IN.SPR", data, size);
    gImageScriptMode = 1;
    if (LoadSpritesFile(path.c_str()) == 0 && CheckImageBlock() == 0) {
        FuzzReached();
        EnsureImageNameList();
        CheckStillLoadable();
        const int32_t n = ImageSlotCount();
        for (int32_t m = 1; m < n; ++m) (void)ImageName(m);
        gCurrentImage = 1;
        if (ImageSlotUsed(1)) {
            const uint8_t* rec = ImageSlotRecord(1);
            const int32_t added =
                AddImageData(LoadU16(rec, SPRTREC_WIDTH), LoadU16(rec, SPRTREC_HEIGHT), ImageSlotData(1), ADDIMAGE_QUIET);
            CheckStillLoadable();
            if (added > 0) {
                gCurrentImage = int16_t(added);
                RenameCurrentImage("Fuzzed copy");
                CheckStillLoadable();
            }
        }
        for (int32_t m = ImageSlotCount() - 1; m >= 1; --m) {
            DeleteImageSlot(m);
            CheckStillLoadable();
        }
    }
    gImageScriptMode = 0;
    // The images go with the run (the block grew as the operations asked).
    gCurrentImage = 1;
    if (ImageSlotCount() > 1) {
        for (int32_t m = ImageSlotCount() - 1; m >= 1; --m) DeleteImageSlot(m);
    }
    FreeMemory(gImageBlock);
    gImageBlock = nullptr;
    gImageBlockUsed = gImageBlockCapacity = 0;
    gImageCount = 0;
    FuzzEndRun();
    return 0;
}
