/*
 * Keeps the texture manipulator's settings and answers two lookups on plain data: which box handle
 * a pick code means, and whether a facet has an entry in its object's texture-mapping record.
 */
#include "editors/world/pointer_tools.h"

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"

int32_t gTextureManipTool = 1;
int32_t gTextureManipScaleU = 100;
int32_t gTextureManipScaleV = 100;
int32_t gTextureManipMoveU = 0;
int32_t gTextureManipMoveV = 0;
int32_t gTextureManipRotateStep = 90;

namespace {

constexpr uint16_t kFirstHandleCode = 0xF000;
constexpr uint16_t kFirstMappedHandle = 43;
// Handles 43 to 66 are the box's edge handles a second time.
constexpr uint16_t kEdgeHandles[24] = {8, 7, 2, 9, 12, 6, 8, 10, 4, 5, 12, 11, 2, 1, 4, 3, 6, 5, 1, 7, 3, 11, 10, 9};

}  // namespace

uint16_t MapDragHandle(uint16_t code) {
    if (code < kFirstHandleCode) return kNoDragHandle;
    uint16_t h = uint16_t(code - kFirstHandleCode);
    // Code 0xF02B is handle 43, the table's first place, and comes back as edge handle 8.
    if (h >= kFirstMappedHandle && h < kFirstMappedHandle + 24) return kEdgeHandles[h - kFirstMappedHandle];
    return h;
}

int32_t FacetHasAppliedTexture(int16_t object, int16_t facet) {
    if (object < 0) return 0;
    const uint8_t* rec = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    if (!rec) return 0;
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    int32_t at = TEXMAP_ENTRIES;
    for (int32_t i = 0, count = LoadU16(rec, ATTRREC_COUNT); i < count; ++i) {
        // A count too large for the record ends here, before an entry head is read past its
        // length.
        if (length - at < TEXMAPENT_COORDS) return 0;
        const uint8_t* e = rec + at;
        if (LoadU16(e, TEXMAPENT_FACET) == uint16_t(facet)) return 1;
        // Entries vary in length, 8 bytes for each vertex behind the head.
        at += TEXMAPENT_COORDS + 8 * LoadU16(e, TEXMAPENT_VERTICES);
    }
    return 0;
}
