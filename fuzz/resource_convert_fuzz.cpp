// Fuzz driver for the converter of old-layout resource blocks: the input is
// an old block (given the "RSRC" tag and a version below 4 when it has a
// header, so that the bytes reach the conversion). What converts must pass
// the loaders' check or be refused by it; what passes must have every
// dialogue findable by its name and open and close on the screen.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resource_convert.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

void Exercise(uint8_t* block, int32_t used) {
    uint8_t data[64] = {};
    for (int32_t pos = DIALRES_FIRST_BLOCK; LoadI16(block, size_t(pos)) != kDialEndMark;) {
        uint8_t* root = block + pos;
        auto* name = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
        if (!name || !FindDialogueInBlock(block, used, name)) std::abort();  // the check let an unfindable block through
        SetDialogueData(data + 16, 16, 48);
        const int16_t n = OpenDialogue(root, 0, data + 16);
        if (n > 0) CloseAllDialogues();
        pos += GetDialValue(root, SLOT_ROOT_LENGTH);
    }
    SetDialogueData(nullptr, 0, 0);
}

void Run(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return;
    FuzzBytes old(bytes, bytes + size);
    if (old.size() >= size_t(kChunkHeaderSize)) {
        std::memcpy(&old[CHUNK_TAG], "RSRC", 4);
        old[CHUNK_VERSION_MAJOR] &= 3;
    }
    T_CONVERTEDRESOURCE* converted = ConvertResourceFile(old.data(), int32_t(old.size()));
    if (!converted) return;
    FuzzReached();
    if (converted->used > converted->capacity || converted->used < DIALRES_EMPTY_SIZE) std::abort();
    if (CountResourceDialogues(converted->block, converted->used) >= 0) Exercise(converted->block, converted->used);
    FreeMemory(converted->block);
    FreeMemory(converted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
