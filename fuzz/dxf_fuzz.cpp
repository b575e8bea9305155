// Drawings: the bytes as a DXF file, converted by the built-in converter
// library through the host services into shapes and objects, then released.
#include <cstdint>
#include <string>

#include "engine/storage/dxf_host.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    std::string path = FuzzWriteFile("FUZZ.DXF", data, size);
    gDxfUnitScale = 1000.0;
    RunDxfConverter(path.c_str());
    FinishDxfConversion();
    FuzzEndRun();
    return 0;
}
