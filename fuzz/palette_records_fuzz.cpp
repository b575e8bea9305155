// Palette record lists a device library hands to the palette store service:
// the first two bytes are the palette number, the rest the list. The list is
// checked where it lies (an exact-size copy, so that reading past it shows);
// a list the check passes is stored, then the palette is selected and
// deleted again, and the default world put back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editors/world/world_palette_dialogue.h"
#include "engine/core/config.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 2 + 4 * kPaletteRecordListMax) return 0;
    FuzzStartEngine();
    const int32_t n = data[0] | data[1] << 8;
    std::vector<uint8_t> list(data + 2, data + size);
    if (CheckPaletteRecordList(list.data(), int32_t(list.size())) >= 0) {
        // The service reads no further than the longest well-formed list.
        list.resize(std::max<size_t>(list.size(), kPaletteRecordListMax));
        const int16_t stored = StorePalette(list.data(), n);
        if (stored > 0) {
            FuzzReached();
            SelectPalette(stored - 1);
            DeletePalette(stored);
        }
        // The palette chunk grew: the default world (and its palette) goes back.
        NewWorld();
    }
    FuzzEndRun();
    return 0;
}
