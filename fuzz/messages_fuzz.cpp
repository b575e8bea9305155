// Message files: the bytes are the world messages of the sample world, which
// is opened and its message table read; then they are the system message
// file, loaded and read, and the shipped file is put back.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/config.h"
#include "engine/core/message_table.h"
#include "engine/storage/component_loaders.h"
#include "fuzz/fuzz_engine.h"

namespace {

size_t ReadAllTexts() {
    size_t total = 0;
    for (const char* text : gWorldMessageTable)
        if (text) total += std::strlen(text);
    for (int n = 0; n < kMessageCount; ++n) total += std::strlen(Msg(n));
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    static const FuzzBytes shipped = FuzzReadFile(FuzzHomeDir() + "/SYSTEM.MSG");
    if (FuzzOpenSampleWith(".MSG", data, size)) {
        FuzzReached();
        ReadAllTexts();
    }
    FuzzEndRun();

    std::string system = FuzzHomeDir() + "/SYSTEM.MSG";
    FuzzWriteFile("SYSTEM.MSG", data, size);
    std::rename((FuzzWorkDir() + "/SYSTEM.MSG").c_str(), system.c_str());
    LoadSystemMessages(0);
    ReadAllTexts();
    FuzzWriteFile("SYSTEM.MSG", shipped);
    std::rename((FuzzWorkDir() + "/SYSTEM.MSG").c_str(), system.c_str());
    if (LoadSystemMessages(0) != 0 && LoadSystemMessages(0) < 0) std::abort();
    FuzzEndRun();
    return 0;
}
