// Drawings: the bytes as a DXF file, converted by the built-in converter
// library (through its reader program) and the host services into shapes
// and objects, then released. Bytes that start as a reader's reply are read
// as one, as the converter reads what comes back from the reader.
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/dxf_reply.h"
#include "engine/storage/dxf_host.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof kDxfReplyMagic && std::memcmp(data, kDxfReplyMagic, sizeof kDxfReplyMagic) == 0) {
        DxfReply reply;
        ReadDxfReply(data, size, reply);
        return 0;
    }
    FuzzStartEngine();
    std::string path = FuzzWriteFile("FUZZ.DXF", data, size);
    gDxfUnitScale = 1000.0;
    RunDxfConverter(path.c_str());
    FinishDxfConversion();
    FuzzEndRun();
    return 0;
}
