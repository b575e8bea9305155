// The data a dragged palette item carries (shell/core/world_palettes.h) over
// any bytes, as a drag from another program may bring them under our type:
// what is taken has a text that fits the drag and no new line, and writing
// it again gives data that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "shell/core/world_palettes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    T_DRAGEXTENT extent{};
    if (!ParsePaletteItemData(bytes, &text, &extent)) return 0;
    FuzzReached();
    if (text.empty() || text.size() >= size_t(kDragItemTextSize) || text.find('\n') != std::string::npos) __builtin_trap();
    std::string again;
    T_DRAGEXTENT back{};
    if (!ParsePaletteItemData(PaletteItemData(text, extent), &again, &back)) __builtin_trap();
    if (again != text) __builtin_trap();
    for (int i = 0; i < 3; ++i)
        if (back.size[i] != extent.size[i] || back.rotation16[i] != extent.rotation16[i] ||
            back.rotation32[i] != extent.rotation32[i])
            __builtin_trap();
    return 0;
}
