/*
 * Packs the drawing host's global output lists into one contiguous chunk, either the objects or
 * the shapes. DxfOutputChunk picks the packer by id, lets it fill a local vector, and copies the
 * finished bytes into an engine block. Both packers start with a zeroed header, append the data,
 * and fill in the table offset once the data before the name table has its final size. The global
 * lists are only read, so they must already be complete when a chunk is requested.
 */
#include "engine/storage/dxf_output_chunks.h"

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"

namespace {

constexpr uint8_t kEndWord[2] = {0xFF, 0xFF};
constexpr int32_t kVersionMajor = 5, kVersionMinor = 10;
constexpr int32_t kSizeSectionLength = 16;

// A null pointer or a count of zero or less appends nothing.
void Append(std::vector<uint8_t>& out, const uint8_t* p, int32_t n) {
    if (p && n > 0) out.insert(out.end(), p, p + n);
}

void StartHeader(std::vector<uint8_t>& out, const char* id, const char* text) {
    out.assign(kChunkHeaderSize, 0);
    std::memcpy(out.data() + CHUNK_TEXT, text, std::strlen(text));
    std::memcpy(out.data() + CHUNK_TAG, id, 4);
    out[CHUNK_VERSION_MAJOR] = uint8_t(kVersionMajor);
    out[CHUNK_VERSION_MINOR] = uint8_t(kVersionMinor);
}

// The objects after the root must lie back to back, each run inside the list.
bool ObjectsConsistent() {
    if (!gDxfObjects || gDxfRootLength < OBJ_HEADER_SIZE || gDxfObjectBytes <= gDxfRootLength) return false;
    for (int32_t off = gDxfRootLength; off < gDxfObjectBytes;) {
        // The remaining bytes must hold a whole header before the run length is read from it.
        if (gDxfObjectBytes - off < OBJ_HEADER_SIZE) return false;
        const int32_t len = LoadU16(gDxfObjects, size_t(off + OBJ_RUN_LENGTH));
        // The lower bound also keeps the loop moving, since a run length of 0 would never advance
        // off.
        if (len < OBJ_HEADER_SIZE || len > gDxfObjectBytes - off) return false;
        off += len;
    }
    return true;
}

bool WorldChunk(std::vector<uint8_t>& out) {
    if (!ObjectsConsistent()) return false;
    StartHeader(out, kWorldChunkId, "\n\n\rImported objects \n\r\x1A");
    Append(out, gDxfObjects + gDxfRootLength, gDxfObjectBytes - gDxfRootLength);
    Append(out, kEndWord, 2);
    // Taken before the next end word is appended, so the offset points at the -1 that opens the
    // name records.
    StoreI32(out.data(), CHUNK_TABLE_OFFSET, int32_t(out.size()));
    Append(out, kEndWord, 2);
    // A name list that is not a whole number of records is left out, and the table is then just
    // its two end words.
    if (gDxfObjectNames && gDxfObjectNameBytes % kDxfNameRecordSize == 0)
        Append(out, gDxfObjectNames, gDxfObjectNameBytes);
    Append(out, kEndWord, 2);
    return true;
}

bool ShapeChunk(std::vector<uint8_t>& out) {
    int32_t first = 0;
    // Only tests that the list has a readable run for shape -1; that run is not copied, as the
    // section built below takes its place.
    if (!gDxfShapes || !DxfShapeRun(-1, &first)) return false;
    StartHeader(out, kShapeChunkId, "\n\n\rImported shapes \n\r\x1A");
    // 4 bytes of type and length, three 4-byte sizes and the 2-byte end mark: 18 bytes.
    uint8_t empty[kSizeSectionLength + 2];
    StoreI16(empty, T_SHAPESECTION::kType, SHAPE_SECTION_SIZE);
    StoreU16(empty, T_SHAPESECTION::kLength, kSizeSectionLength);
    for (int a = 0; a < 3; ++a) StoreI32(empty, size_t(T_SHAPESECTION::kData + 4 * a), kEmptyShapeSize);
    StoreI16(empty, kSizeSectionLength, kShapeEndMark);
    Append(out, empty, int32_t(sizeof empty));
    for (int32_t s = 0; s < gDxfShapeCount; ++s) {
        int32_t length = 0;
        // The run's length includes its own end mark, so none is added here.
        const uint8_t* run = DxfShapeRun(s, &length);
        if (!run) return false;
        Append(out, run, length);
    }
    Append(out, kEndWord, 2);
    StoreI32(out.data(), CHUNK_TABLE_OFFSET, int32_t(out.size()));
    // The host's name list starts with the table's end of leading records.
    if (gDxfShapeNames && gDxfShapeNameBytes >= 2) Append(out, gDxfShapeNames, gDxfShapeNameBytes);
    else Append(out, kEndWord, 2);
    Append(out, kEndWord, 2);
    return true;
}

}  // namespace

uint8_t* DxfOutputChunk(const char* id, int32_t* length) {
    if (length) *length = 0;
    if (!id) return nullptr;
    std::vector<uint8_t> out;
    bool ok = std::strcmp(id, kWorldChunkId) == 0   ? WorldChunk(out)
              : std::strcmp(id, kShapeChunkId) == 0 ? ShapeChunk(out)
                                                    : false;
    // A failed packer may leave a partly filled vector, which is dropped here while *length stays
    // 0.
    if (!ok || out.size() > size_t(INT32_MAX)) return nullptr;
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(out.size())));
    if (!block) return nullptr;
    std::memcpy(block, out.data(), out.size());
    if (length) *length = int32_t(out.size());
    return block;
}
