// VRML scenes: the bytes as a .WRL file, imported into the world through the
// built-in VRML import library (its reader program, the drawing-exchange
// host's building, the packed chunks), the clipboard and the paste; then the
// clipboard is emptied and a new world made. Bytes that start as a reader's
// reply go the same way: the reader found next to the drivers
// (vrml_reader_standin.cpp) hands a reply back as it stands, so the library
// checks, builds and packs it without the scene library's start, which is
// most of a scene's run. Bytes of neither kind, which the reader refuses from
// their first line, are passed over after the first run.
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

// A scene and a reply that import: the first run takes them in once before
// the fuzzer's bytes, so that what a paste makes once for the program's life
// (the undo journal's room, the editor's tables) is made in the first run.
constexpr char kWarmScene[] =
    "#VRML V2.0 utf8\nTransform { translation 1 0 0 children [ DEF B Shape { geometry Box { } } ] }\n"
    "Transform { rotation 0 1 0 1 children [ USE B ] }\n";

std::string WarmReply() {
    VrmlReply reply;
    VrmlReplyMesh mesh{"M", {}};
    mesh.faces.push_back({{255, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    reply.meshes.push_back(mesh);
    reply.instances.push_back({0, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}});
    return WriteVrmlReply(reply);
}

// Inputs tried and inputs that came in, of each kind, told at the end so
// that a run shows that the fuzzer's bytes reach the import.
size_t sTried[2], sImported[2];

void TellImports() {
    std::fprintf(stderr, "vrml_fuzz: %zu of %zu scenes and %zu of %zu replies imported\n", sImported[0], sTried[0],
                 sImported[1], sTried[1]);
}

bool ImportAndForget(const uint8_t* data, size_t size) {
    const bool imported = ImportVrmlFile(FuzzWriteFile("FUZZ.WRL", data, size));
    // The pasted objects and the clipboard go before the run is checked.
    ClearClipboard();
    NewWorld();
    return imported;
}

bool IsReply(const uint8_t* data, size_t size) {
    return size >= sizeof kVrmlReplyMagic && std::memcmp(data, kVrmlReplyMagic, sizeof kVrmlReplyMagic) == 0;
}

// The reader takes only VRML 2.0 text: anything else it refuses from its
// first line, after the scene library's start, always the same way.
constexpr char kSceneHeader[] = "#VRML V2.0";
bool IsScene(const uint8_t* data, size_t size) {
    return size >= sizeof kSceneHeader - 1 && std::memcmp(data, kSceneHeader, sizeof kSceneHeader - 1) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    static bool warm = false;
    if (!warm) {
        warm = true;
        // When these do not import, the reader, its stand-in or the library
        // cannot start here and every run would test nothing.
        const std::string reply = WarmReply();
        if (!ImportAndForget(reinterpret_cast<const uint8_t*>(kWarmScene), sizeof kWarmScene - 1)) {
            std::fprintf(stderr, "vrml_fuzz: the warm-up scene does not import; the VRML import cannot start\n");
            std::abort();
        }
        if (!ImportAndForget(reinterpret_cast<const uint8_t*>(reply.data()), reply.size())) {
            std::fprintf(stderr, "vrml_fuzz: the warm-up reply does not import; the reader beside the driver is missing\n");
            std::abort();
        }
        // A file of neither kind is refused once here; later ones are passed over.
        constexpr char kNoScene[] = "#Inventor V2.1 ascii\nCube { }\n";
        if (ImportAndForget(reinterpret_cast<const uint8_t*>(kNoScene), sizeof kNoScene - 1)) {
            std::fprintf(stderr, "vrml_fuzz: a file that is no VRML 2.0 scene imports\n");
            std::abort();
        }
        std::atexit(TellImports);
    }
    if (!IsReply(data, size) && !IsScene(data, size)) {
        FuzzEndRun();
        return 0;
    }
    const int kind = IsReply(data, size) ? 1 : 0;
    ++sTried[kind];
    if (ImportAndForget(data, size)) {
        ++sImported[kind];
        FuzzReached();
    }
    FuzzEndRun();
    return 0;
}
