// Clip-art files loaded into the open world: the bytes are a clip-art
// container (the file Save Clip Art writes), written as a file and merged
// into the open world with its colours mapped. A refused file must leave the
// world's objects, shapes, images and sounds byte for byte as they were; a
// merged one is drawn for a few frames before the default world comes back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/world/world_clip_art.h"
#include "engine/core/engine_state.h"
#include "fuzz/fuzz_engine.h"

namespace {

constexpr int32_t kFrames = 2;

FuzzBytes Block(const uint8_t* block, int32_t used) { return block ? FuzzBytes(block, block + used) : FuzzBytes(); }

struct WorldParts {
    FuzzBytes world, shapes, images, sounds;
    static WorldParts Now() {
        return {Block(gWorldBlock, gWorldBlockUsed), Block(gShapeBlock, gShapeBlockUsed), Block(gImageBlock, gImageBlockUsed),
                Block(gSoundBlock, gSoundBlockUsed)};
    }
    bool operator==(const WorldParts&) const = default;
};

void Load(const uint8_t* data, size_t size) {
    const std::string path = FuzzWriteFile("FUZZ.VCA", data, size);
    const WorldParts before = WorldParts::Now();
    std::string why;
    const int32_t top = LoadClipArt(path.c_str(), CLIPLOAD_REMAP | CLIPLOAD_QUIET, &why);
    if (std::getenv("FW_FUZZ_VERBOSE")) std::fprintf(stderr, "clip art: %s %s\n", top > 0 ? "merged" : "refused", why.c_str());
    if (top > 0) {
        FuzzReached();
        // The merged objects, shapes, images, sounds and dialogues stay in
        // the world: the default world must come back at the run's end, or
        // every merge is kept and the arena grows run by run.
        FuzzWorldChanged();
        FuzzRunFrames(kFrames);
        return;
    }
    if (!(WorldParts::Now() == before)) {
        std::fprintf(stderr, "a refused clip art changed the world (%s)\n", why.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sample is loaded once before the first input: what a load makes
    // once for the program's life is made in the first run.
    FuzzWarmRun(Load, [] { return FuzzClipArtSample(); }, data, size);
    return 0;
}
