// VRML scenes: the bytes as a .WRL file, imported into the world through the
// built-in VRML import library (its reader program, the drawing-exchange
// host's building, the packed chunks), the clipboard and the paste; then the
// clipboard is emptied and a new world made. Bytes that start as a
// reader's reply are read as one, as the library reads what the reader sends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/vrml_reply.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/world_open.h"
#include "fuzz/fuzz_engine.h"
#include "shell/core/vrml_import.h"

namespace {

// A scene that imports: the first run takes it in once before the fuzzer's
// bytes, so that what a paste makes once for the program's life (the undo
// journal's room, the editor's tables) is made in the first run.
constexpr char kWarmScene[] =
    "#VRML V2.0 utf8\nTransform { translation 1 0 0 children [ DEF B Shape { geometry Box { } } ] }\n"
    "Transform { rotation 0 1 0 1 children [ USE B ] }\n";

// Scenes tried and scenes that came in, told at the end so that a run shows
// that the fuzzer's scenes reach the import.
size_t sTried, sImported;

void TellImports() { std::fprintf(stderr, "vrml_fuzz: %zu of %zu scenes imported\n", sImported, sTried); }

bool ImportAndForget(const uint8_t* data, size_t size) {
    const bool imported = ImportVrmlFile(FuzzWriteFile("FUZZ.WRL", data, size));
    // The pasted objects and the clipboard go before the run is checked.
    ClearClipboard();
    NewWorld();
    return imported;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof kVrmlReplyMagic && std::memcmp(data, kVrmlReplyMagic, sizeof kVrmlReplyMagic) == 0) {
        VrmlReply reply;
        ReadVrmlReply(data, size, reply);
        return 0;
    }
    FuzzStartEngine();
    static bool warm = false;
    if (!warm) {
        warm = true;
        // A scene that must import: when it does not, the reader or the
        // library cannot start here and every run would test nothing.
        if (!ImportAndForget(reinterpret_cast<const uint8_t*>(kWarmScene), sizeof kWarmScene - 1)) {
            std::fprintf(stderr, "vrml_fuzz: the warm-up scene does not import; the VRML import cannot start\n");
            std::abort();
        }
        std::atexit(TellImports);
    }
    ++sTried;
    if (ImportAndForget(data, size)) {
        ++sImported;
        FuzzReached();
    }
    FuzzEndRun();
    return 0;
}
