// Images: the bytes are the image member of the sample world, which is
// opened and run for a few frames; then they are the interface image file,
// loaded, and the shipped file is put back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/config.h"
#include "engine/storage/component_loaders.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    static const FuzzBytes shipped = FuzzReadFile(FuzzHomeDir() + "/SYSTEM.SPR");
    if (FuzzOpenSampleWith(".SPR", data, size)) {
        FuzzReached();
        FuzzRunFrames(2);
    }
    FuzzEndRun();

    std::string system = FuzzHomeDir() + "/SYSTEM.SPR";
    FuzzWriteFile("SYSTEM.SPR", data, size);
    std::rename((FuzzWorkDir() + "/SYSTEM.SPR").c_str(), system.c_str());
    if (LoadConfigInterfaceImages(0) == 0) FuzzRunFrames(1);
    FuzzWriteFile("SYSTEM.SPR", shipped);
    std::rename((FuzzWorkDir() + "/SYSTEM.SPR").c_str(), system.c_str());
    if (LoadConfigInterfaceImages(0) != 0) std::abort();
    FuzzEndRun();
    return 0;
}
