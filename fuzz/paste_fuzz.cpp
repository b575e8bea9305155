// The clipboard's objects, as clip art and imports hand them to the world:
// the bytes are a 32-bit length, that many bytes of the "WRLD" chunk (the
// object runs and their name table) and the rest as the "SHAP" chunk (the
// shapes after shape -1 and their names); a part shorter than a chunk header
// goes behind an empty one. Both are put in the clipboard and pasted into the
// open world, which is then drawn for a few frames; then the clipboard is
// emptied and a new world made.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/world/world_object_paste.h"
#include "engine/core/chunk_header.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/world_open.h"
#include "fuzz/fuzz_engine.h"

namespace {

constexpr int32_t kFrames = 2;

FuzzBytes AsChunk(const uint8_t* data, size_t size) {
    if (size >= size_t(kChunkHeaderSize)) return FuzzBytes(data, data + size);
    FuzzBytes chunk(size_t(kChunkHeaderSize), 0);
    chunk.insert(chunk.end(), data, data + size);
    return chunk;
}

void Forget() {
    ClearClipboard();
    NewWorld();
}

// The bytes put in the clipboard and pasted; then frames, and the clipboard
// and the pasted objects gone again.
void Paste(const uint8_t* data, size_t size) {
    FuzzSource source(data, size);
    const size_t worldLength = size_t(source.U32());
    const FuzzBytes rest = source.Rest();
    const size_t split = std::min(worldLength, rest.size());
    const FuzzBytes world = AsChunk(rest.data(), split), shapes = AsChunk(rest.data() + split, rest.size() - split);
    ClearClipboard();
    if (ClipboardPutChunk(world.data(), int32_t(world.size()), "WRLD") >= 0 &&
        (rest.size() == split || ClipboardPutChunk(shapes.data(), int32_t(shapes.size()), "SHAP") >= 0)) {
        const int32_t r = PasteClipboardObjects();
        if (std::getenv("FW_FUZZ_VERBOSE")) std::fprintf(stderr, "paste: %s\n", r == 0 ? "pasted" : "refused");
        if (r == 0) {
            FuzzReached();
            FuzzRunFrames(kFrames);
        }
    }
    Forget();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sample is pasted once before the first input: what a paste makes
    // once for the program's life (the undo journal's room, the editor's
    // tables) is made in the first run.
    FuzzWarmRun(Paste, FuzzPasteSample, data, size);
    return 0;
}
