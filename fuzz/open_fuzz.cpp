// The whole open: the bytes are a world file (a plain container, a stream or
// an older packed form), opened through File Open and run for a few frames.
#include <cstdint>
#include <cstring>

#include "engine/storage/chunk_file.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    // A plain container gets the container extension, anything else the
    // compressed world's.
    bool container = size >= size_t(kChunkHeaderSize) && std::memcmp(data, kChunkBanner, kChunkBannerSize) == 0 &&
                     std::memcmp(data + CHUNK_TAG, ".KMX", 4) == 0;
    if (FuzzOpenWorld(FuzzWriteFile(container ? "FUZZ.KMX" : "FUZZ.ZQL", data, size))) {
        FuzzReached();
        FuzzRunFrames(3);
    }
    FuzzEndRun();
    return 0;
}
