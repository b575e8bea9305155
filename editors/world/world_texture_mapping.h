// Laying world images onto the facets of an object's shape.
//
// Three attribute records carry the placement (offsets from the record's
// start; world_db.h names the mapping record's):
//   ATTR_TEXTURES_USED (28): {i16 28, u16 6 + 2 x count, u16 count, u16
//       world image number per entry}; entry 0 is the reserved empty entry
//       (always 0), an entry 0 at index 1 or above is a free slot.
//   ATTR_TEXTURE_MAPPING (32): {i16 32, u16 length, u16 count, u16 flags},
//       then T_TEXMAPENTRY x count (20 + 8 x n bytes each): facet, n, image
//       reference (index into the textures-used list) current and initial,
//       pixel size current and initial, x and y scale (256 = 1.0), x and y
//       offset (1/256 of the image, low byte), n x (f32 u, f32 v).
//   ATTR_TEXTURE (26), the older form: 26-byte entries laid out as
//       T_SHAPETEXTURE (scale and offset per facet only); converted into
//       mapping entries when a world is loaded.
//
// A mapping type word holds a kind in bits 0-2 and an orientation in bits
// 5-6. An apply projects the shape's points, normalised to the object's box
// (-0.5 .. 0.5 on every axis), and writes one entry per eligible facet (more
// than 2 vertices, not a mesh head). Every change of the world goes through
// ReplaceWorldBytes after SaveUndoBytes, one undo step per apply.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"

// Mapping type word.
enum : int32_t {
    TEXMAP_FIT = 0,  // each facet on its own, filling the image
    TEXMAP_PLANAR = 1,
    TEXMAP_CYLINDRICAL = 2,
    TEXMAP_SPHERICAL = 3,
    TEXMAP_BOX = 4,
    TEXMAP_KIND_MASK = 0x07,
    TEXMAP_AXIS_X = 0x00,
    TEXMAP_AXIS_Y = 0x20,
    TEXMAP_AXIS_Z = 0x40,
    TEXMAP_AXIS_FREE = 0x60,
    TEXMAP_AXIS_MASK = 0x60,
};

// Apply flags.
enum : int32_t {
    TEXAPPLY_CHILDREN = 0x01,       // the anchor and its whole subtree (ignored with SINGLE_FACET)
    TEXAPPLY_ROTATED = 0x02,        // project in world positions, rotations kept
    TEXAPPLY_NO_UNDO_STEP = 0x04,   // the caller opens and closes the undo step
    TEXAPPLY_SINGLE_FACET = 0x08,   // only the given facet of the given object
    TEXAPPLY_COLOUR_RANGE = 0x10,   // only facets coloured in the given facet's shade range
    TEXAPPLY_PURGE = 0x20,          // drop textures-used entries nothing references
};

// Mapping record flags (at TEXMAP_FLAGS).
constexpr uint16_t TEXMAPF_LIT = 0x10;  // shade the textures by the facet colour's shade range

// Textures-used list.
enum : int32_t {
    TEXUSED_COUNT = 4,
    TEXUSED_ENTRIES = 6,
    kTexUsedEntrySize = 2,
    kNewTexUsedLength = 10,  // {28, 10, 2, 0, image}
};
constexpr int32_t kTexMapEntryVertexBytes = 8;  // f32 u, f32 v
constexpr int32_t kMaxTexRecordLength = 65535;
constexpr int16_t kScaleOne = 256;

// Operations of MapTexturesInSubtree.
enum : int32_t {
    TEXOP_APPLY = 1,
    TEXOP_REIMAGE = 2,
    TEXOP_REMOVE = 3,
};

// The projection box: centre and half extents.
struct T_TEXMAPBOX {
    int32_t centre[3];
    int32_t half[3];
};
extern T_TEXMAPBOX gTexMapBox;
extern int32_t gTexColourRange[2];  // first and last colour of the selected range
extern int16_t gTexCutObject;       // the object whose parent link is cut during an apply, -1 none
extern int32_t gTexPurge;           // purge request for the tidy step
extern int32_t gTexUndoOn;          // the tidy step saves undo bytes (initially 1)

// Applies (mappingType >= 0), re-images (mappingType negative: coordinates
// kept) or removes (image 0) the texture of the object's facets: the given
// facet with TEXAPPLY_SINGLE_FACET, its colour's shade range with
// TEXAPPLY_COLOUR_RANGE, else every eligible facet; with TEXAPPLY_CHILDREN
// the subtree too. 1 when it ran, 0 when nothing was done.
int32_t ApplyTextureToFacet(int16_t object, int16_t facet, int32_t image, int32_t mappingType, int32_t flags);
// The object's mapping entry for the facet, or null (FacetHasAppliedTexture,
// pointer_tools.h, tells whether there is one).
uint8_t* FindFacetMapping(int16_t object, int32_t facet);
// The vertex count of the object's facet, -1 when its shape has no such
// facet; `points` gets the facet's point numbers (empty when one of its edges
// or points lies outside the shape).
int32_t FacetVertexPoints(int16_t object, int32_t facet, std::vector<int32_t>* points);
// The facets of the object's shape as (facet number, vertex count), in the
// order of the shape (empty without a readable shape).
std::vector<std::pair<int32_t, int32_t>> ShapeFacetVertexCounts(int16_t object);
// Puts a new mapping record and textures-used list in place of the object's
// (an empty one deletes the record; a record the object lacks goes right
// after its header record) as one undo step; 0 when there is no such object.
int32_t ReplaceTextureRecords(int16_t object, const std::vector<uint8_t>& mapping, const std::vector<uint8_t>& list);
// The object's current facet colours (facet n at index n - 1) and their
// number, or null with count 0.
const uint8_t* FacetColoursOfObject(int16_t object, int32_t* count);

// The internal steps, for the texture tools that build on them.
double* NormaliseShapePoints(int16_t object, int32_t mappingType, double angle1, double angle2, int32_t* count);
void TidyTextureRecords(int16_t object);
// The bytes of a T_TEXMAPENTRY of n vertices.
inline int32_t TexMapEntrySize(int32_t n) { return 20 + kTexMapEntryVertexBytes * n; }

// Calls f(entry) for each entry of a texture mapping record that lies whole
// inside the record.
template <typename F>
void ForEachTextureMapEntry(uint8_t* rec, F f) {
    if (!rec) return;
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    int32_t at = TEXMAP_ENTRIES;
    for (int32_t i = 0, count = LoadU16(rec, ATTRREC_COUNT); i < count; ++i) {
        if (length - at < TEXMAPENT_COORDS) return;
        uint8_t* e = rec + at;
        const int32_t size = TexMapEntrySize(LoadU16(e, TEXMAPENT_VERTICES));
        if (size > length - at) return;
        f(e);
        at += size;
    }
}
