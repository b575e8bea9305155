// Loads of one stored part: the first byte picks the loader, the rest is the
// file it reads (a palette, messages, sounds, images, resources, a font, a
// picture for a data slot, a world or shapes through their load commands,
// images mapped to the world palette after their load).
// Whatever loads is run for a frame; then the default world, the shipped
// font and an empty slot are put back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/data_files.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_writer.h"
#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_host.h"

namespace {

constexpr int32_t kSlot = 31;

int32_t LoadSlot(const char* path) { return LoadDataSlotFile(path, kSlot, 1); }
int32_t LoadWorldCommand(const char* path) {
    HeadlessQueueFileChoice(path);
    return FileCmd_LoadWorld();
}
int32_t LoadShapesCommand(const char* path) {
    HeadlessQueueFileChoice(path);
    return FileCmd_LoadShapes();
}
// The mapped images must still pass the check a load makes.
int32_t LoadAndRemapImages(const char* path) {
    if (LoadSpritesFile(path) != 0 || RemapAllImagesToPalette() != 0) return -1;
    std::vector<int32_t> converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    if (CheckImageChunk(gImageBlock, gImageBlockUsed, kWorldImageCount, nullptr) != 0) std::abort();
    ImageOffsetsToRefs(gImageBlock, converted);
    return 0;
}

struct Loader {
    const char* file;
    int32_t (*load)(const char* path);
};
const Loader kLoaders[] = {
    {"IN.PAL", LoadPaletteFile},  {"IN.MSG", LoadMessagesFile}, {"IN.SND", LoadSoundsFile},
    {"IN.SPR", LoadSpritesFile},  {"IN.RSC", LoadResourcesFile}, {"IN.FNT", LoadFontFile},
    {"IN.PCX", LoadSlot},         {"IN.WLD", LoadWorldCommand},  {"IN.SHP", LoadShapesCommand},
    {"MAP.SPR", LoadAndRemapImages},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    static const std::string shippedFont = FuzzHomeDir() + "/SYSTEM.FNT";
    static const int32_t fontCapacity = gFontBlockCapacity;
    if (size < 1) return 0;
    const Loader& l = kLoaders[data[0] % (sizeof kLoaders / sizeof kLoaders[0])];
    gDirtyFlags = 0;  // no save-changes question
    std::string path = FuzzWriteFile(l.file, data + 1, size - 1);
    if (l.load(path.c_str()) == 0) {
        FuzzReached();
        FuzzRunFrames(1);
    }

    NewWorld();
    if (l.load == LoadFontFile) {
        if (LoadFontFile(shippedFont.c_str()) != 0) std::abort();
        if (gFontBlockCapacity != fontCapacity) {
            void* back = ReallocMemory(gFontBlock, fontCapacity);
            if (back == nullptr) std::abort();
            gFontBlock = static_cast<uint8_t*>(back);
            gFontBlockCapacity = fontCapacity;
        }
    }
    FreeMemory(gDataSlots[kSlot]);
    gDataSlots[kSlot] = nullptr;
    gDataSlotLength[kSlot] = gDataSlotCapacity[kSlot] = 0;
    FuzzEndRun();
    return 0;
}
