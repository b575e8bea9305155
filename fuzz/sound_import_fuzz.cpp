// Sound import through the sound editor's reader: the bytes are a sound file
// (a WAVE file, a raw "GOLD SAMPLE" file or a sound chunk, told apart by
// their content as the reader tells them) read as Import Sound reads it;
// what reads is merged into the world's sounds twice (the second merge finds
// every record already there), then once more after the world's samples
// changed (every record comes in again under its name, numbered where the
// world has it), packed for export and the packed block and the world's
// block checked as a load would check them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editors/sound/sound_data.h"
#include "editors/sound/sound_import.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/sound_chunk.h"
#include "fuzz/fuzz_engine.h"

namespace {

void MustLoad(const uint8_t* block, int32_t size, const char* what) {
    std::string why;
    if (block && CheckSoundChunk(block, size, &why) != 0) {
        std::fprintf(stderr, "sound_import: %s no longer loads: %s\n", what, why.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    const std::string path = FuzzWriteFile("IN.WAV", data, size);
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2)  // the world's sounds no longer those of the file
            for (const int32_t at : SoundRecordOffsets(gSoundBlock, gSoundBlockUsed))
                if (LoadI32(gSoundBlock, at + SOUNDREC_LENGTH) > kSoundRecordHead) gSoundBlock[at + SOUNDREC_SAMPLES] ^= 1;
        T_PICKENTRY* list = ReadSoundFile(path.c_str(), 0, true);
        if (!list) break;
        if (pass == 0) FuzzReached();
        AddSoundsToWorld(list);
        MustLoad(gSoundBlock, gSoundBlockUsed, "the world's sounds");
        int32_t packed = 0;
        uint8_t* block = BuildSoundBlockForExport(list, &packed);
        MustLoad(block, packed, "the exported sounds");
        FreeMemory(block);
        FreeMemory(list);
    }
    for (int32_t n = CountSounds(); n >= 1; --n) DeleteSoundSlot(n);
    FuzzEndRun();
    return 0;
}
