// World records: the bytes are the world member of the sample world, which
// is opened and run for a few frames; objects are looked up, picked and
// their points read, and the first viewpoints visited.
#include <cstdint>

#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".WLD", data, size)) {
        FuzzRunFrames(3);
        for (uint32_t n = 0; n < 4; ++n) {
            for (uint32_t kind = 0; kind < 3; ++kind) FindObjectRecord(n, kind);
            int32_t x, y, z;
            for (uint32_t point = 0; point < 3; ++point) GetObjectPoint(n, point, &x, &y, &z);
        }
        T_PICKRESULT pick;
        for (int16_t at : {0, 80, 160}) PickAtPoint(at, at, &pick, 0);
        for (int32_t v = 0; v < 3; ++v) GoToViewpoint(v);
        FuzzRunFrames(1);
    }
    FuzzEndRun();
    return 0;
}
