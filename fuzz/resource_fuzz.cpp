// Fuzz driver for dialogue resource blocks as the loader takes them: the
// input is a "RESC" chunk (or the bytes after its header). Whatever the
// engine's check accepts must be safe to use: every dialogue is found by its
// name, every item by its number, every slot of every item is read and
// written over a small data block with its reach, and every dialogue opens
// and closes on the screen. An accepted block must also decompile, and the
// text compile back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "fuzz/fuzz_engine.h"

namespace {

// The roots of the block, in order.
std::vector<uint8_t*> Roots(uint8_t* block) {
    std::vector<uint8_t*> roots;
    for (int32_t pos = DIALRES_FIRST_BLOCK; LoadI16(block, size_t(pos)) != kDialEndMark;) {
        roots.push_back(block + pos);
        pos += GetDialValue(block + pos, SLOT_ROOT_LENGTH);
    }
    return roots;
}

void Exercise(uint8_t* block) {
    uint8_t data[64] = {};
    const std::vector<uint8_t*> roots = Roots(block);
    // Look-ups, and every dialogue opened and closed.
    for (uint8_t* root : roots) {
        auto* name = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
        if (!name || !FindResourceDialogue(name)) std::abort();  // the check let an unfindable block through
        for (int32_t at = 0; LoadI16(root, size_t(at)) != kDialEndMark; at += LoadU16(root, size_t(at + 2)))
            if (FindDialItem(root, LoadI16(root + at, ITEMREC_NUMBER)) == nullptr) std::abort();
        SetDialogueData(data + 16, 16, 48);
        const int16_t n = OpenDialogue(root, 0, data + 16);
        if (n > 0) {
            (void)ReadOpenDialValue(n, 1, SLOT_VALUE);
            (void)ReadOpenDialPointer(n, 1, SLOT_LABEL);
            CloseAllDialogues();
        }
    }
    // Every slot of every item read and written (slots 0 and 20 are refused).
    for (uint8_t* root : roots) {
        for (int32_t at = 0; LoadI16(root, size_t(at)) != kDialEndMark; at += LoadU16(root, size_t(at + 2))) {
            uint8_t* item = root + at;
            SetDialogueData(data + 16, 16, 48);
            for (int32_t slot = 0; slot <= 20; ++slot) {
                (void)GetDialValue(item, slot);
                (void)GetDialFloat(item, slot);
                if (const char* p = static_cast<const char*>(GetDialPointer(item, slot))) (void)std::strlen(p);
                SetDialValue(item, slot, slot * 7 - 30);
                SetDialFloat(item, slot, 1.5f * float(slot));
            }
        }
    }
}

void Run(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return;
    FuzzBytes chunk = FuzzResourceChunk(bytes, size);
    const int32_t used = static_cast<int32_t>(chunk.size());
    if (VerifyResourceBlock(chunk.data(), used, nullptr) < 0) return;
    FuzzReached();

    // The text form gives the same bytes back, up to the end mark (bytes
    // after it belong to no dialogue).
    std::string text, error;
    if (!DecompileResources(chunk.data(), used, &text, &error)) std::abort();
    Bytes again;
    if (!CompileResources({{"fuzz", text}}, &again, &error)) std::abort();
    if (again.size() > chunk.size() || !std::equal(again.begin() + 256, again.end(), chunk.begin() + 256)) std::abort();
    if (LoadI16(chunk.data(), again.size() - 2) != kDialEndMark) std::abort();

    // The engine uses the block as the world's resources.
    auto* block = static_cast<uint8_t*>(AllocMemory(used));
    if (!block) return;
    std::memcpy(block, chunk.data(), chunk.size());
    uint8_t* keptBlock = gWorldResourceBlock;
    const int32_t keptUsed = gWorldResourceBlockUsed;
    gWorldResourceBlock = block;
    gWorldResourceBlockUsed = used;
    Exercise(block);
    gWorldResourceBlock = keptBlock;
    gWorldResourceBlockUsed = keptUsed;
    SetDialogueData(nullptr, 0, 0);
    FreeMemory(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
