// LZ-compressed (SZDD) files: the bytes are a file, expanded (or copied
// when it is not compressed).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "platform/szdd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    std::string packed = FuzzWriteFile("FUZZ.ZQ_", data, size);
    if (ExpandLzFile(packed, FuzzWorkDir() + "/FUZZ.ZQL") == SZDD_OK) FuzzReached();
    FuzzEndRun();
    return 0;
}
