// VRML scenes: the bytes as a .WRL file, imported into the world through the
// built-in VRML import library (its reader program, the drawing-exchange
// host's building, the packed chunks), the clipboard and the paste; then the
// clipboard is emptied and a new world made. Bytes that start as a
// reader's reply are read as one, as the library reads what the reader sends.
#include <cstdint>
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

void ImportAndForget(const uint8_t* data, size_t size) {
    ImportVrmlFile(FuzzWriteFile("FUZZ.WRL", data, size));
    // The pasted objects and the clipboard go before the run is checked.
    ClearClipboard();
    NewWorld();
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
        ImportAndForget(reinterpret_cast<const uint8_t*>(kWarmScene), sizeof kWarmScene - 1);
    }
    ImportAndForget(data, size);
    FuzzEndRun();
    return 0;
}
