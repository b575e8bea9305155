// Shape selections: the bytes are a shape file read as Load Selection reads
// one (no pick list: every named shape is taken) and merged into the default
// world's shapes. The world's shape chunk must still pass the shape check,
// and the merged shapes exported again must make a chunk that passes it too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/world_open.h"
#include "fuzz/fuzz_engine.h"

namespace {

void RequireSoundChunk(const uint8_t* chunk, int32_t length) {
    std::string why;
    if (CheckShapeChunk(chunk, length, &why) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    gDirtyFlags = 0;
    const std::string path = FuzzWriteFile("IN.SHP", data, size);
    if (uint8_t* list = LoadShapeChunkFile(path.c_str(), 0)) {
        if ((MergeLoadedShapes(list) & 0xFFFF) == 0) {
            FuzzReached();
            RequireSoundChunk(gShapeBlock, gShapeBlockUsed);
            int32_t length = 0;
            if (uint8_t* block = BuildShapeBlockForExport(list, &length)) {
                RequireSoundChunk(block, length);
                FreeMemory(block);
            }
        }
        FreeMemory(list);
    }
    if (gShapeLoadedBlock) std::abort();  // a merge always lets the loaded chunk go
    NewWorld();
    FuzzEndRun();
    return 0;
}
