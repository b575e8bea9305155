// Drawings: the bytes as a DXF file, converted by the built-in converter
// library (through its reader program) and the host services into shapes
// and objects, then released; a sum of the bytes picks whether space is cut
// into octants, by facet limit or by level counts, and the merge limit.
// Bytes that start as a reader's reply are read as one, as the converter
// reads what comes back from the reader: whole, and with its faces read one
// at a time from their places in the bytes, which must agree. A binary drawing is turned into its
// text form here, in the driver's own process, as the reader program does
// before its library reads it (so that the turning's coverage is seen), and
// the text form goes on to the converter; one the turning refuses goes no
// further, as the reader would refuse it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/dxf_binary.h"
#include "devices/dxf_reply.h"
#include "engine/core/bytes.h"
#include "engine/storage/dxf_host.h"
#include "fuzz/fuzz_engine.h"

namespace {

// A drawing that must convert: one face.
constexpr char kWarmDrawing[] =
    "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
    "12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n";

size_t sTried, sConverted, sBinary, sBinaryRead;

void TellConversions() {
    std::fprintf(stderr, "dxf_fuzz: %zu of %zu drawings converted; %zu of %zu binary drawings read as text\n", sConverted,
                 sTried, sBinaryRead, sBinary);
}

// The first run converts the warm drawing: when it does not, the reader or
// the converter cannot start here and every run would test nothing.
void CheckTheConverterStarts() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    gDxfUnitScale = 1000.0;
    gDxfOptions = kDxfOptionsInitial;
    const std::string path = FuzzWriteFile("WARM.DXF", reinterpret_cast<const uint8_t*>(kWarmDrawing),
                                           sizeof kWarmDrawing - 1);
    const int32_t r = RunDxfConverter(path.c_str());
    FinishDxfConversion();
    if (r != 0) {
        std::fprintf(stderr, "dxf_fuzz: the warm-up drawing does not convert; the DXF converter cannot start\n");
        std::abort();
    }
    std::atexit(TellConversions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof kDxfReplyMagic && std::memcmp(data, kDxfReplyMagic, sizeof kDxfReplyMagic) == 0) {
        // Read whole, and with its faces left in the bytes and read one at a
        // time, as the converter reads a large drawing's: both ways alike.
        DxfReply kept, offsets;
        const std::string why = ReadDxfReply(data, size, kept);
        if (ReadDxfReply(data, size, offsets, DxfReplyFaces::kOffsets) != why) std::abort();
        if (!why.empty()) return 0;
        for (size_t b = 0; b < offsets.blocks.size(); ++b) {
            if (offsets.blocks[b].faceRecords.size() != kept.blocks[b].faces.size()) std::abort();
            for (size_t f = 0; f < offsets.blocks[b].faceRecords.size(); ++f) {
                DxfReplyFace face;
                if (!ReadDxfReplyFace(data, size, offsets.blocks[b].faceRecords[f], face) ||
                    face.corners.size() != kept.blocks[b].faces[f].corners.size())
                    std::abort();
            }
        }
        FuzzReached();
        return 0;
    }
    FuzzStartEngine();
    CheckTheConverterStarts();
    std::string text;
    if (IsBinaryDxf(data, size)) {
        ++sBinary;
        if (!DxfBinaryToText(data, size, text).empty()) return 0;
        ++sBinaryRead;
    }
    std::string path = text.empty() ? FuzzWriteFile("FUZZ.DXF", data, size)
                                    : FuzzWriteFile("FUZZ.DXF", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    gDxfUnitScale = 1000.0;
    uint32_t sum = 0;
    for (size_t k = 0; k < size; ++k) sum = sum * 31 + data[k];
    gDxfOptions = kDxfOptionsInitial | ((sum & 1) ? uint32_t(DXFBLOCKF_SUBDIVIDE) : 0u);
    gDxfUseLevels = int32_t((sum >> 1) & 1);
    StoreI32(gDxfSubdivision, 8, int32_t((sum >> 2) % 8));        // facet limit
    for (int a = 0; a < 3; ++a) StoreI32(gDxfSubdivision, 12 + 4 * a, int32_t((sum >> (5 + 2 * a)) % 4));  // levels
    StoreI32(gDxfSubdivision, 24, int32_t((sum >> 11) % 10));     // merge limit
    ++sTried;
    if (RunDxfConverter(path.c_str()) == 0) {
        ++sConverted;
        FuzzReached();
    }
    FinishDxfConversion();
    FuzzEndRun();
    return 0;
}
