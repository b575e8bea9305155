// Texture records of an object: the first byte chooses which records the
// rest becomes on object 1 of the default world, which takes the sample
// world's images first (bit 0: an older texture record, bit 1: a
// texture-mapping record, bit 2: a textures-used list; the bytes are shared
// out in that order, two length bytes before each). The load's conversion
// runs on the object, frames are drawn, then every mapping kind is applied to
// a facet, the entries are stepped, dragged and read into the coordinates
// editor's pages and back, and removed again. The records as they were loaded
// are read into pages first. The world is not opened from a file: that would
// be most of a run's time, and none of it texture work.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editors/world/world_texture_entries.h"
#include "editors/world/world_texture_mapping.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/storage/file_commands.h"
#include "engine/world_editor_services.h"
#include "fuzz/fuzz_engine.h"
#include "shell/core/texture_coords_dialog.h"

namespace {

constexpr int kRecordKinds = 3;
constexpr int16_t kRecordTypes[kRecordKinds] = {ATTR_TEXTURE, ATTR_TEXTURE_MAPPING, ATTR_TEXTURES_USED};
constexpr int32_t kMaxPayload = 4096;
constexpr int kKindsPerFacet = 5;

// Puts a record of `type` with the payload right after object 1's header.
void PutRecord(int16_t type, const FuzzBytes& payload) {
    uint8_t* h = GetObjectHeader(1);
    if (!h) return;
    FuzzBytes r(4 + payload.size());
    StoreI16(r.data(), ATTRHEAD_TYPE, type);
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(r.size()));
    std::copy(payload.begin(), payload.end(), r.begin() + 4);
    ReplaceWorldBytes(h + LoadU16(h, ATTRHEAD_LENGTH), int32_t(r.size()), 0, gWorldBlock + gWorldBlockUsed, r.data());
}

// The object's mapping entries read into pages as the coordinates editor
// does, and the records built from them put back.
void ReadPagesAndWriteBack() {
    gTexCoords.Clear();
    for (const auto& [facet, vertices] : ShapeFacetVertexCounts(1)) gTexCoords.facetVertices[facet] = vertices;
    uint8_t* map = GetObjectAttr(1, ATTR_TEXTURE_MAPPING);
    const uint8_t* list = GetObjectAttr(1, ATTR_TEXTURES_USED);
    if (list && LoadU16(list, ATTRHEAD_LENGTH) < TEXUSED_ENTRIES) list = nullptr;
    ForEachTextureMapEntry(map, [&](uint8_t* e) { gTexCoords.pages.push_back(PageFromMappingEntry(e, list)); });
    std::vector<uint8_t> mapping, used;
    if (BuildRecordsFromPages(list, &mapping, &used)) ReplaceTextureRecords(1, mapping, used);
    gTexCoords.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(kRecordKinds) * (kMaxPayload + 2) + 1) return 0;
    FuzzStartEngine();
    FuzzSource src(data, size);
    const uint8_t which = src.Byte();
    FuzzWorldChanged();  // the default world comes back at the run's end
    if (LoadSpritesFile(FuzzWriteFile("textures.spr", FuzzSampleMember(".SPR")).c_str()) == 0 && GetObjectHeader(1)) {
        bool put = false;
        for (int k = 0; k < kRecordKinds; ++k) {
            if (!(which & (1 << k))) continue;
            const int32_t length = std::min<int32_t>(kMaxPayload, src.Byte() | src.Byte() << 8);
            FuzzBytes payload;
            for (int32_t i = 0; i < length && !src.empty(); ++i) payload.push_back(src.Byte());
            PutRecord(kRecordTypes[k], payload);
            put = true;
        }
        // The input reached the object once it put a record of its own there.
        if (put) FuzzReached();
        RefreshObjectTextureMaps(1);
        ReadPagesAndWriteBack();
        FuzzRunFrames(2);
        for (int kind = 0; kind < kKindsPerFacet; ++kind) ApplyTextureToFacet(1, 1, 1, kind | TEXMAP_AXIS_Y, 0);
        ApplyTextureStep(1, 1, TEXOP_ROTATE_STEP, 0);
        ApplyTextureStep(1, 1, TEXOP_FLIP_U, TEXAPPLY_COLOUR_RANGE);
        if (BeginTextureDrag(1, 1, 0, 100, 100)) {
            DragTextureMove(0, 140, 90);
            DragTextureScale(0, 10, 300);
            DragTextureRotate(0, 45);
            EndTextureDrag();
        }
        ReadPagesAndWriteBack();
        FuzzRunFrames(1);
        ApplyTextureToFacet(1, 0, 0, 0, TEXAPPLY_PURGE);
        ResetUndoJournal();
    }
    FuzzEndRun();
    return 0;
}
