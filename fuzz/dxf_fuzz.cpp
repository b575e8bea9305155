// Drawings: the bytes as a DXF file, converted by the built-in converter
// library (through its reader program) and the host services into shapes
// and objects, then released; a sum of the bytes picks whether space is cut
// into octants, by facet limit or by level counts, and the merge limit.
// Bytes that start as a reader's reply are read as one, as the converter
// reads what comes back from the reader.
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/dxf_reply.h"
#include "engine/core/bytes.h"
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
    uint32_t sum = 0;
    for (size_t k = 0; k < size; ++k) sum = sum * 31 + data[k];
    gDxfOptions = kDxfOptionsInitial | ((sum & 1) ? uint32_t(DXFBLOCKF_SUBDIVIDE) : 0u);
    gDxfUseLevels = int32_t((sum >> 1) & 1);
    StoreI32(gDxfSubdivision, 8, int32_t((sum >> 2) % 8));        // facet limit
    for (int a = 0; a < 3; ++a) StoreI32(gDxfSubdivision, 12 + 4 * a, int32_t((sum >> (5 + 2 * a)) % 4));  // levels
    StoreI32(gDxfSubdivision, 24, int32_t((sum >> 11) % 10));     // merge limit
    RunDxfConverter(path.c_str());
    FinishDxfConversion();
    FuzzEndRun();
    return 0;
}
