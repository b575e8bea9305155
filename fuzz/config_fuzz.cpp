// The world configuration: the bytes are the configuration member of the
// sample world, which is opened; then the key tables, icon sets and views it
// holds are selected and a few frames run.
#include <cstdint>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".CFG", data, size)) {
        FuzzReached();
        for (int32_t n = 0; n < 3; ++n) SelectKeyTable(n), SelectIconSet(n);
        for (int32_t v = 0; v < gViewCount && v < 8; ++v) SelectView(v);
        FuzzRunFrames(2);
    }
    FuzzEndRun();
    return 0;
}
