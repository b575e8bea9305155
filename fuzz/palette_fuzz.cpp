// Palettes: the bytes are the palette member of the sample world, which is
// opened; its first palettes are selected and a few frames run.
#include <cstdint>

#include "engine/core/config.h"
#include "engine/storage/component_loaders.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".PAL", data, size)) {
        FuzzReached();
        for (int32_t n = 3; n >= 0; --n) SelectPalette(n);
        FuzzRunFrames(2);
    }
    FuzzEndRun();
    return 0;
}
