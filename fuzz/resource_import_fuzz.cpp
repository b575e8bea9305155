// Fuzz driver for the import of dialogue blocks into the world's resources:
// the input is a "RESC" chunk (or the bytes after its header) merged into a
// world that holds one dialogue of each built-in template. A refused block
// leaves the world's bytes as they were; an accepted one leaves a block the
// engine's check still accepts, whose dialogue names are all different and
// which our text form decompiles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "editors/resource/resource_block.h"
#include "editors/resource/resource_dialogues.h"
#include "editors/resource/resource_view.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

void Run(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return;
    const FuzzBytes chunk = FuzzResourceChunk(bytes, size);

    uint8_t* const keptBlock = gWorldResourceBlock;
    const int32_t keptCapacity = gWorldResourceBlockCapacity, keptUsed = gWorldResourceBlockUsed;
    const int16_t keptCount = gResourceCount;
    gWorldResourceBlock = nullptr;
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = 0;
    gResourceCount = 0;
    gResQuietRebuild = 1;
    for (int32_t t = 1; t < kResTemplateCount; ++t)
        if (!CreateDialogueFromTemplate(t)) std::abort();
    const FuzzBytes before(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed);

    // A refusal is reported in gMessageText, as to a script (an alert box
    // would keep a save area for the program's life).
    const int32_t keptQuiet = gLoadingFromScript;
    gLoadingFromScript = 1;
    gMessageText = nullptr;
    T_PICKENTRY* list = TakeResourceBlockForImport(chunk.data(), int32_t(chunk.size()));
    gLoadingFromScript = keptQuiet;
    if (!list) {
        if (FuzzBytes(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed) != before) std::abort();
    } else {
        FuzzReached();
        if (MergeImportedResources(list) != 0) std::abort();
        FreeMemory(list);
        const int32_t n = VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr);
        if (n < 3 || n != gResourceCount) std::abort();
        std::set<std::string> names;
        for (int32_t i = 0; i < n; ++i)
            if (!names.insert(DialogueBlockName(gWorldResourceBlock + WorldDialogueOffset(i))).second) std::abort();
        std::string text, error;
        if (!DecompileResources(gWorldResourceBlock, gWorldResourceBlockUsed, &text, &error)) std::abort();
    }

    ClearSelection();
    ResetUndoJournal();
    FreeMemory(gWorldResourceBlock);
    gWorldResourceBlock = keptBlock;
    gWorldResourceBlockCapacity = keptCapacity;
    gWorldResourceBlockUsed = keptUsed;
    gResourceCount = keptCount;
    gResQuietRebuild = 0;
    gResDialogueRoot = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
