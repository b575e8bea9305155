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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof kVrmlReplyMagic && std::memcmp(data, kVrmlReplyMagic, sizeof kVrmlReplyMagic) == 0) {
        VrmlReply reply;
        ReadVrmlReply(data, size, reply);
        return 0;
    }
    FuzzStartEngine();
    ImportVrmlFile(FuzzWriteFile("FUZZ.WRL", data, size));
    // The pasted objects and the clipboard go before the run is checked.
    ClearClipboard();
    NewWorld();
    FuzzEndRun();
    return 0;
}
