// Fuzz driver for the dialogue resource compiler: the input is a text source.
// A source that compiles must give a block the engine's check accepts, which
// must decompile, and the text must compile back to the same bytes. Refused
// sources must say where: "fuzz:LINE: ...".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/resource_text.h"
#include "engine/dialogue/resources.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string source(reinterpret_cast<const char*>(bytes), size);
    Bytes chunk;
    std::string error;
    if (!CompileResources({{"fuzz", source}}, &chunk, &error)) {
        if (error.rfind("fuzz:", 0) != 0) std::abort();
        return 0;
    }
    FuzzReached();
    const int32_t used = static_cast<int32_t>(chunk.size());
    if (VerifyResourceBlock(chunk.data(), used, nullptr) < 0) std::abort();
    std::string text;
    if (!DecompileResources(chunk.data(), used, &text, &error)) std::abort();
    Bytes again;
    if (!CompileResources({{"again", text}}, &again, &error) || again != chunk) std::abort();
    return 0;
}
