// The ZQL stream: the bytes are a stream file, expanded into a plain file
// (from its name and from the file already open) and read slice by slice
// through the stream calls. What expands must come
// back the same after compressing it again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/storage/zql_stream.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    std::string stream = FuzzWriteFile("FUZZ.ZQL", data, size);
    std::string plain = FuzzWorkDir() + "/FUZZ.KMX";
    const int32_t result = ZqlDecompressFile(stream.c_str(), plain.c_str());
    // Expanded into a new file of its own: the same answer and bytes, and
    // nothing left behind when it fails.
    std::string made;
    const int32_t resultNew = ZqlDecompressToNewFile(stream.c_str(), FuzzWorkDir(), "world", ".KMX", &made);
    if (resultNew != result || made.empty() != (result != 0) ||
        (result == 0 && FuzzReadFile(made) != FuzzReadFile(plain))) {
        std::fprintf(stderr, "zql_fuzz: expanding into a new file differs (%d, %d)\n", int(result), int(resultNew));
        std::abort();
    }
    if (!made.empty()) std::remove(made.c_str());
    // The same from the file already open (as a world is opened): the same
    // answer and bytes again.
    if (FILE* open = std::fopen(stream.c_str(), "rb")) {
        std::setvbuf(open, nullptr, _IONBF, 0);
        const int32_t resultOpen = ZqlDecompressToNewFile(open, FuzzWorkDir(), "world", ".KMX", &made);
        if (resultOpen != result || made.empty() != (result != 0) ||
            (result == 0 && FuzzReadFile(made) != FuzzReadFile(plain))) {
            std::fprintf(stderr, "zql_fuzz: expanding an open file differs (%d, %d)\n", int(result), int(resultOpen));
            std::abort();
        }
        if (!made.empty()) std::remove(made.c_str());
    }
    if (result == 0) {
        FuzzReached();
        FuzzBytes expanded = FuzzReadFile(plain);
        std::string again = FuzzWorkDir() + "/AGAIN.ZQL", back = FuzzWorkDir() + "/BACK.KMX";
        if (ZqlCompressFile(plain.c_str(), again.c_str()) != 0 || ZqlDecompressFile(again.c_str(), back.c_str()) != 0 ||
            FuzzReadFile(back) != expanded) {
            std::fprintf(stderr, "zql_fuzz: an expanded stream does not survive compressing again\n");
            std::abort();
        }
    }
    int32_t version = 0;
    if (T_ZQLSTREAM* s = ZqlOpen(stream.c_str(), &version, 0)) {
        uint8_t slice[1000];
        int32_t want = 1 + int32_t(size % 997);
        for (int guard = 0; guard < 100000 && ZqlRead(s, slice, want) > 0; ++guard) {
        }
        ZqlClose(s);
    }
    FuzzEndRun();
    return 0;
}
