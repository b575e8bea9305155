// ARJ archives: the bytes are an archive, every member extracted into the
// work folder.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "platform/arj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    std::string archive = FuzzWriteFile("FUZZ.ARJ", data, size);
    std::string error;
    if (!ArjExtractAll(archive, &error).empty()) FuzzReached();
    FuzzEndRun();
    return 0;
}
