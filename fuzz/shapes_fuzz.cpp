// Shapes: the bytes are the shape member of the sample world, which is
// opened and run for a few frames.
#include <cstdint>

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".SHP", data, size)) {
        FuzzReached();
        FuzzRunFrames(3);
    }
    FuzzEndRun();
    return 0;
}
