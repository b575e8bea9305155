#include "engine/run/facet_output.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/clipping.h"
#include "engine/run/display.h"
#include "engine/run/fog.h"
#include "engine/run/renderer.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/world_editor_services.h"

int16_t gProjectedCache[2 * 2048];
int32_t gPreviousFacing;
const uint8_t* gMarkerColourSection;

namespace {

// ---- state of the object being output --------------------------------------------------------

uint8_t** sWritePtr;
uint8_t** sEntryPtr;
uint8_t* sSection;  // the open kind-1 record
uint8_t* sAttach;   // the entry's kind-4 record, or null
const uint8_t* sAttachAttr;
int32_t sAttachCount;
const uint8_t* sColours;
int32_t sColourCount;
const uint8_t* sLit;
int32_t sLitCount;
const uint8_t* sMaps;
int32_t sMapCount;
const uint8_t* sTexMap;  // the object's texture-mapping record (coordinates per vertex), or null
const uint8_t* sImageList;
int32_t sImageListCount;
int32_t sEdgeCount;
const uint8_t* sFacetPlane;  // facet whose plane CornerOnFacetPlane uses
const int16_t* sFacetPlaneEdges;

// Per-edge clip cache of the clipping path.
struct EdgeClip {
    int8_t state;  // -1 not computed, 0 nothing visible, 1 visible
    uint8_t moved[2];
    int16_t screen[4];
    int16_t view[2][3];  // clipped (x, y, zoomed depth) of both ends
};
EdgeClip sEdgeClips[kMaxRenderEdges];

// A depth-sorted facet group being collected.
struct GroupMember {
    const uint8_t* facet;
    uint8_t colour;
    uint8_t attached;
    int32_t depth;
};
GroupMember sGroup[kMaxSortedGroup];
int32_t sGroupSize;

// Text-record scratch for the clipped outline of a textured facet (x, y, zs).
int16_t sOutline[3 * (2 * 2048 + 8)];

inline int32_t PointSize() { return std::clamp<int32_t>(gDrawListPointSize, 4, 20); }

// The edge reference of a facet's vertex v.
uint16_t FacetEdgeRef(const uint8_t* facet, int32_t v) { return LoadU16(facet, T_SHAPEFACET::kEdgeRefs + 2 * v); }

int16_t ViewWord(int32_t offset) { return LoadI16(gCurrentView, static_cast<size_t>(offset)); }

uint8_t* ListLimit() { return gDrawListBuffers[0] ? gDrawListBuffers[0] + gDrawListCapacity - 8 : nullptr; }

// ---- points ------------------------------------------------------------------------------------

int32_t EdgePoint(uint16_t ref, const int16_t* edges, bool second) {
    int32_t e = ref & kEdgeRefIndex;
    if (e >= sEdgeCount) return -1;
    return EdgeListPoint(edges, e, second ? 1 : 0);
}
// The vertex (edge start) of reference r.
int32_t VertexOf(uint16_t ref, const int16_t* edges) { return EdgePoint(ref, edges, (ref & kEdgeRefReversed) != 0); }

const int16_t* PointRecord(int32_t p) {
    if (p < 0 || (p & 0x7FFF) >= kViewPointCount) return nullptr;
    return ((p & 0x8000) ? gExtraPoints : gTransformedPoints) + (p & 0x7FFF) * kViewPointWords;
}
int32_t PointCode(int32_t p) {
    const int16_t* r = PointRecord(p);
    if (!r) return 0x1F;
    if (p & 0x8000) return ComputeClipCode(r[XP_X], r[XP_Y], r[XP_DEPTH]);
    return gClipCodes[p];
}

int32_t PointDepth(const int16_t* r) { return Clamp32(static_cast<int64_t>(r[XP_Z]) * (int64_t(1) << std::clamp<int16_t>(r[XP_SHIFT], 0, 31))); }

// View depth of a clipped point from its zoomed depth.
int32_t DepthFromZoomed(int32_t zs, int32_t shift) {
    int32_t scale = ViewWord(VIEWREC_SCALE);
    int64_t z = scale > 0 ? static_cast<int64_t>(zs) * 16384 / scale : zs;
    return Clamp32(z * (int64_t(1) << std::clamp(shift, 0, 31)));
}

void ProjectedPoint(int32_t p, int16_t* sx, int16_t* sy) {
    const int16_t* r = PointRecord(p);
    if (!r) {
        *sx = *sy = 0;
        return;
    }
    if (!(p & 0x8000)) {
        int16_t* c = gProjectedCache + 2 * p;
        if (c[0] < 0) ProjectToScreen(r[XP_X], r[XP_Y], r[XP_DEPTH], &c[0], &c[1]);
        // A projection that lands left of the screen is never cached as such.
        if (c[0] >= 0) {
            *sx = c[0];
            *sy = c[1];
            return;
        }
    }
    ProjectToScreen(r[XP_X], r[XP_Y], r[XP_DEPTH], sx, sy);
}

// ---- list writing --------------------------------------------------------------------------------

void WriteVertex(uint8_t* at, int16_t x, int16_t y, int32_t depth) {
    uint8_t v[20] = {};
    StoreI16(v, VERTEX_X, x);
    StoreI16(v, VERTEX_Y, y);
    v[VERTEX_MARK] = 255;
    StoreI32(v, VERTEX_DEPTH, depth);
    std::memcpy(at, v, static_cast<size_t>(PointSize()));
}

void OpenSection() {
    uint8_t* w = *sWritePtr;
    StoreI16(w, ITEM_KIND, DRAWREC_PRIMITIVES);
    StoreU16(w, ITEM_LENGTH, ITEM_POLYGONS);
    StoreI16(w, ITEM_COUNT, 0);
    sSection = w;
    *sWritePtr = w + ITEM_POLYGONS;
    StoreI16(*sWritePtr, ITEM_KIND, DISPITEM_END);
}

void CloseSection() {
    if (!sSection) return;
    StoreU16(sSection, ITEM_LENGTH, static_cast<uint16_t>(*sWritePtr - sSection));
    StoreI16(*sWritePtr, ITEM_KIND, DISPITEM_END);
}

// Makes room for `bytes` of primitives in the open section; false when the
// list has no room left.
bool Reserve(int32_t bytes) {
    uint8_t* limit = ListLimit();
    if (!limit || *sWritePtr + bytes + 8 > limit) {
        NoteDrawListFull();
        return false;
    }
    if (*sWritePtr - sSection + bytes > kMaxPrimitiveSection) {
        CloseSection();
        OpenSection();
        if (*sWritePtr + bytes + 8 > limit) {
            NoteDrawListFull();
            return false;
        }
    }
    return true;
}

void CountPrimitive() { StoreI16(sSection, ITEM_COUNT, static_cast<int16_t>(LoadI16(sSection, ITEM_COUNT) + 1)); }

// ---- sources -------------------------------------------------------------------------------------

// Current animation cel (the high byte of animation 0's position word).
int32_t CurrentCel() {
    if (!gCurrentAnimAttribute || LoadU16(gCurrentAnimAttribute, ATTRHEAD_LENGTH) < int32_t{ATTRREC_ENTRIES} + ANIM_POSITION + 2 ||
        LoadU16(gCurrentAnimAttribute, ATTRREC_COUNT) == 0)
        return 0;
    return LoadU16(gCurrentAnimAttribute, int32_t{ATTRREC_ENTRIES} + ANIM_POSITION) >> 8;
}

const uint8_t* ObjAttr(int32_t type) {
    if (gMarkerColourSection) return nullptr;
    return GetObjectAttr(static_cast<uint16_t>(gCurrentObjectNumber), type);
}

void ChooseSources() {
    sColours = nullptr;
    sColourCount = 0;
    sLit = nullptr;
    sLitCount = 0;
    sMaps = nullptr;
    sMapCount = 0;
    sTexMap = nullptr;
    sImageList = nullptr;
    sImageListCount = 0;
    sAttachAttr = nullptr;
    sAttachCount = 0;
    if (gMarkerColourSection) {
        sColours = gMarkerColourSection + T_SHAPESECTION::kData;
        sColourCount = LoadU16(gMarkerColourSection, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize;
        return;
    }
    if (const uint8_t* a = ObjAttr(ATTR_ANIMATED_COLOURS)) {
        int32_t perCel = LoadU16(a, ANIMCOL_PER_CEL), cels = LoadU16(a, ANIMCOL_CELS), length = LoadU16(a, ATTRHEAD_LENGTH);
        int32_t cel = CurrentCel();
        int32_t set = (cel < 1 || cel > cels) ? 0 : cel - 1;
        int32_t at = ANIMCOL_FIRST + set * perCel;
        if (at + perCel > length) at = ANIMCOL_FIRST;
        sColours = a + at;
        sColourCount = std::clamp(std::min(perCel, length - at), 0, 65535);
    } else if (const uint8_t* c = ObjAttr(ATTR_CURRENT_COLOURS)) {
        sColours = c + ATTRREC_DATA;
        sColourCount = LoadU16(c, ATTRHEAD_LENGTH) - ATTRREC_DATA;
    } else if (const uint8_t* s3 = FindDrawnShapeSection(gCurrentShapeRecord, SHAPE_SECTION_COLOURS)) {
        sColours = s3 + T_SHAPESECTION::kData;
        sColourCount = LoadU16(s3, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize;
    } else if (const uint8_t* s8 = FindDrawnShapeSection(gCurrentShapeRecord, SHAPE_SECTION_ANIMCOLOURS)) {
        // The section holds its colours per cel at +4 and the cels from +8,
        // like the animated-colours attribute.
        int32_t perCel = LoadU16(s8, ANIMCOL_PER_CEL), length = LoadU16(s8, T_SHAPESECTION::kLength);
        int32_t cels = perCel > 0 ? (length - ANIMCOL_FIRST) / perCel : 0;
        int32_t cel = CurrentCel();
        int32_t set = (cel < 1 || cel > cels) ? 0 : cel - 1;
        sColours = s8 + ANIMCOL_FIRST + set * perCel;
        sColourCount = std::max(0, std::min(perCel, length - ANIMCOL_FIRST - set * perCel));
    }
    if (gWorldConfigFlags & kConfigFlagLighting) {
        if (const uint8_t* lit = ObjAttr(ATTR_LIT_COLOURS)) {
            sLit = lit + ATTRREC_DATA;
            sLitCount = LoadU16(lit, ATTRHEAD_LENGTH) - ATTRREC_DATA;
        }
    }
    if (gTextureDetail < 4) {
        // Coordinates per vertex take the place of the older scale-and-offset entries.
        const uint8_t* texMap = ObjAttr(ATTR_TEXTURE_MAPPING);
        const uint8_t* maps = nullptr;
        if (texMap && LoadU16(texMap, ATTRHEAD_LENGTH) >= TEXMAP_ENTRIES && LoadU16(texMap, ATTRREC_COUNT) > 0) {
            sTexMap = texMap;
            sMapCount = LoadU16(texMap, ATTRREC_COUNT);
        } else {
            maps = ObjAttr(ATTR_TEXTURE);
            if (!maps) maps = FindDrawnShapeSection(gCurrentShapeRecord, SHAPE_SECTION_TEXTURES);
        }
        // The attribute and the shape section share their head: length at +2,
        // count at +4, entries from +6.
        if (maps && LoadU16(maps, ATTRHEAD_LENGTH) >= ATTRREC_ENTRIES) {
            sMaps = maps + ATTRREC_ENTRIES;
            sMapCount = std::min<int32_t>(LoadU16(maps, ATTRREC_COUNT),
                                          (LoadU16(maps, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / T_SHAPETEXTURE::kSize);
        }
        const uint8_t* list = ObjAttr(ATTR_TEXTURES_USED);
        if (!list) list = FindDrawnShapeSection(gCurrentShapeRecord, SHAPE_SECTION_TEXTURELIST);
        if (list && LoadU16(list, ATTRHEAD_LENGTH) >= ATTRREC_ENTRIES) {
            sImageList = list + ATTRREC_ENTRIES;
            sImageListCount = std::min<int32_t>(LoadU16(list, ATTRREC_COUNT), (LoadU16(list, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / 2);
        }
    }
    if (const uint8_t* att = ObjAttr(ATTR_ATTACHMENTS)) {
        sAttachAttr = att + ATTRREC_ENTRIES;
        sAttachCount = std::min<int32_t>(LoadU16(att, ATTRREC_COUNT),
                                         std::max(0, (LoadU16(att, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kAttachEntrySize));
    }
}

uint8_t TableColour(const uint8_t* table, int32_t count, uint16_t facetNumber) {
    // A marker's handle facets take their colours by handle number.
    if (gMarkerColourSection && facetNumber >= kHandleFacetBase) facetNumber = uint16_t(facetNumber - kHandleFacetBase);
    int32_t i = facetNumber == 0 ? 0 : facetNumber - 1;
    return (table && i < count) ? table[i] : 0;
}

// An image usable as a texture: size and pixels.
struct Texture {
    int16_t width, height;
    Ref32 pixels;
};

bool ImageFromBlock(const uint8_t* block, int32_t used, int32_t m, Texture* out) {
    if (!block || m < 0 || used < SPRT_RECORDS) return false;
    int32_t count = LoadI16(block, SPRT_COUNT);
    if (m >= count || SPRT_RECORDS + SPRT_RECORD_SIZE * (m + 1) > used) return false;
    const uint8_t* rec = block + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
    out->width = static_cast<int16_t>(LoadU16(rec, SPRTREC_WIDTH) & kSprtSizeMask);
    out->height = static_cast<int16_t>(LoadU16(rec, SPRTREC_HEIGHT) & kSprtSizeMask);
    out->pixels = LoadU32(rec, SPRTREC_PIXELS);
    return out->width > 0 && out->height > 0 && out->pixels != 0 && PtrOf(out->pixels) != nullptr;
}

// What the texture record takes from a facet's mapping: scale and offset
// (x, y), the pixel size and, for a mapping with coordinates per vertex, the
// three view-space points that stand for image coordinates (0, 0), (0, K)
// and (K, K) (K the scale).
struct MapHead {
    int16_t scale[2];
    uint16_t offset[2];
    int16_t pixelSize;
    bool ownPlane;
    int16_t plane[3][3];
};

// The image of a reference through the textures-used list (negative: an
// interface image); false when there is none to draw.
bool ImageOfReference(int32_t image, Texture* tex) {
    if (image == 0) return false;
    if (image < 0) return ImageFromBlock(gInterfaceImageBlock, gInterfaceImageBlockUsed, -image, tex);
    int32_t world = image;
    if (sImageList) {
        if (image >= sImageListCount) return false;
        world = LoadI16(sImageList, 2 * image);
        if (world <= 0) return false;
    }
    return ImageFromBlock(gImageBlock, gImageBlockUsed, world, tex);
}

// Largest image coordinate a vertex may carry; beyond it (or not a number) the facet is drawn plain.
constexpr double kMaxTextureCoordinate = 1.0e6;
constexpr int32_t kMaxRepeatScale = 127;  // whole images per plane step, the most an i16 8.8 scale holds

// The plane points of a mapping entry from its first three vertices: the
// affine map from the facet's plane to image coordinates, inverted at three
// whole-number image points. False when the mapping is degenerate or the
// points do not fit the record.
bool EntryPlane(const uint8_t* entry, const uint8_t* facet, const int16_t* edges, MapHead* head) {
    double uv[3][2], p[3][3];
    const double su = LoadI16(entry, TEXMAPENT_SCALE_X) / 256.0, sv = LoadI16(entry, TEXMAPENT_SCALE_Y) / 256.0;
    const double ou = (LoadU16(entry, TEXMAPENT_OFFSET_X) & 0xFF) / 256.0, ov = (LoadU16(entry, TEXMAPENT_OFFSET_Y) & 0xFF) / 256.0;
    for (int v = 0; v < 3; ++v) {
        const double u = LoadF32(entry, size_t(TEXMAPENT_COORDS + 8 * v)), w = LoadF32(entry, size_t(TEXMAPENT_COORDS + 8 * v + 4));
        if (!std::isfinite(u) || !std::isfinite(w) || std::fabs(u) > kMaxTextureCoordinate || std::fabs(w) > kMaxTextureCoordinate)
            return false;
        uv[v][0] = u * su + ou;
        uv[v][1] = w * sv + ov;
        const int16_t* q = PointRecord(VertexOf(FacetEdgeRef(facet, v), edges));
        if (!q) return false;
        for (int i = 0; i < 3; ++i) p[v][i] = q[i];
    }
    const double du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1], du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
    const double det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) < 1e-12) return false;
    const double span = std::max({std::fabs(du1), std::fabs(dv1), std::fabs(du2), std::fabs(dv2)});
    int32_t scale = span >= 1 ? 256 * std::min<int32_t>(kMaxRepeatScale, int32_t(std::lround(span))) : std::max<int32_t>(1, int32_t(std::lround(span * 256)));
    const double k = scale / 256.0;
    const double bu = std::floor(uv[0][0]), bv = std::floor(uv[0][1]);
    const double targets[3][2] = {{bu, bv}, {bu, bv + k}, {bu + k, bv + k}};
    for (int t = 0; t < 3; ++t) {
        // (s, r) with uv0 + s d1 + r d2 = target, then the plane point.
        const double eu = targets[t][0] - uv[0][0], ev = targets[t][1] - uv[0][1];
        const double s = (eu * dv2 - du2 * ev) / det, r = (du1 * ev - eu * dv1) / det;
        for (int i = 0; i < 3; ++i) {
            const double c = std::round(p[0][i] + s * (p[1][i] - p[0][i]) + r * (p[2][i] - p[0][i]));
            if (!(c >= INT16_MIN && c <= INT16_MAX)) return false;
            head->plane[t][i] = int16_t(c);
        }
    }
    head->ownPlane = true;
    head->scale[0] = head->scale[1] = int16_t(scale);
    head->offset[0] = head->offset[1] = 0;
    return true;
}

// The facet's usable mapping (null: none), its image and the head of its texture record.
const uint8_t* FindMapping(const uint8_t* facet, const int16_t* edges, Texture* tex, MapHead* head) {
    const uint16_t facetNumber = LoadU16(facet, T_SHAPEFACET::kNumber);
    *head = MapHead{};
    if (sTexMap) {
        const int32_t length = LoadU16(sTexMap, ATTRHEAD_LENGTH);
        int32_t at = TEXMAP_ENTRIES;
        for (int32_t i = 0; i < sMapCount; ++i) {
            if (length - at < TEXMAPENT_COORDS) return nullptr;
            const uint8_t* e = sTexMap + at;
            const int32_t n = LoadU16(e, TEXMAPENT_VERTICES);
            if (TEXMAPENT_COORDS + 8 * n > length - at) return nullptr;
            at += TEXMAPENT_COORDS + 8 * n;
            if (LoadU16(e, TEXMAPENT_FACET) != facetNumber) continue;
            // Coordinates for another vertex count than the facet's belong to another shape.
            if (n != facet[T_SHAPEFACET::kVertexCount] || n < 3) return nullptr;
            head->pixelSize = LoadI16(e, TEXMAPENT_PIXEL_SIZE);
            if (head->pixelSize < 0 || head->pixelSize + gTextureDetail > 3) return nullptr;
            if (!ImageOfReference(LoadU16(e, TEXMAPENT_IMAGE), tex)) return nullptr;
            return EntryPlane(e, facet, edges, head) ? e : nullptr;
        }
        return nullptr;
    }
    if (!sMaps) return nullptr;
    for (int32_t i = 0; i < sMapCount; ++i) {
        const uint8_t* m = sMaps + T_SHAPETEXTURE::kSize * i;
        if (LoadU16(m, T_SHAPETEXTURE::kFacet) != facetNumber) continue;
        int32_t level = LoadI16(m, T_SHAPETEXTURE::kPixelSize);
        if (level + gTextureDetail > 3) return nullptr;
        if (!ImageOfReference(LoadI16(m, T_SHAPETEXTURE::kListIndex), tex)) return nullptr;
        // Scale x, y and offset x, y, in the same order as the texture record's.
        head->scale[0] = LoadI16(m, T_SHAPETEXTURE::kScaleX);
        head->scale[1] = LoadI16(m, T_SHAPETEXTURE::kScaleY);
        head->offset[0] = LoadU16(m, T_SHAPETEXTURE::kOffsetX);
        head->offset[1] = LoadU16(m, T_SHAPETEXTURE::kOffsetY);
        head->pixelSize = int16_t(level);
        return m;
    }
    return nullptr;
}

// Writes the fixed part of a texture record (without its vertex triples) with
// `units` units; returns the record.
uint8_t* WriteTextureHead(const uint8_t* facet, const int16_t* edges, uint8_t colour, const MapHead& head,
                          const Texture& tex, int32_t units) {
    uint8_t* r = *sWritePtr;
    StoreU16(r, POLY_FACET, LoadU16(facet, T_SHAPEFACET::kNumber));
    r[POLY_FLAGS] = static_cast<uint8_t>(facet[T_SHAPEFACET::kAttributes] | POLYFLAG_ELLIPSE);
    r[POLY_COLOUR] = colour;
    StoreI16(r, TEXREC_UNITS, static_cast<int16_t>(units));
    StoreI16(r, TEXREC_WIDTH, tex.width);
    StoreI16(r, TEXREC_HEIGHT, tex.height);
    StoreU32(r, TEXREC_PIXELS, tex.pixels);
    StoreI16(r, TEXREC_SCALE_X, head.scale[0]);
    StoreI16(r, TEXREC_SCALE_Y, head.scale[1]);
    StoreU16(r, TEXREC_OFFSET_X, head.offset[0]);
    StoreU16(r, TEXREC_OFFSET_Y, head.offset[1]);
    StoreI16(r, TEXREC_LEVEL, static_cast<int16_t>(head.pixelSize + gTextureDetail));
    for (int v = 0; v < 3; ++v) {
        if (head.ownPlane) {
            for (int i = 0; i < 3; ++i) StoreI16(r, TEXREC_PLANE + kTexRecPointSize * v + 2 * i, head.plane[v][i]);
            continue;
        }
        const int16_t* p = PointRecord(VertexOf(FacetEdgeRef(facet, std::min<int32_t>(v, facet[T_SHAPEFACET::kVertexCount] - 1)), edges));
        for (int i = 0; i < 3; ++i) StoreI16(r, TEXREC_PLANE + kTexRecPointSize * v + 2 * i, p ? p[i] : 0);
    }
    StoreI16(r, TEXREC_ASPECT_X, ViewWord(VIEWREC_ASPECT_X));
    StoreI16(r, TEXREC_ASPECT_Y, ViewWord(VIEWREC_ASPECT_Y));
    StoreI16(r, TEXREC_RESERVED, 0);
    return r;
}

bool ColourIsPlain(uint8_t colour) {
    if (!gPaletteColourInfo) return true;
    return LoadU32(gPaletteColourInfo, static_cast<size_t>(colour) * 8 + 4) == 0;
}

// ---- quick path ------------------------------------------------------------------------------

int32_t FacetVertexCount(const uint8_t* facet) { return facet[T_SHAPEFACET::kVertexCount]; }

}  // namespace

int32_t EmitFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour) {
    int32_t n = FacetVertexCount(facet);
    uint8_t attr = facet[T_SHAPEFACET::kAttributes];
    if (colour == 0 && !(attr & FACET_KEEP_FILLING) && !(gWorldConfigFlags & kConfigFlagShowInvisibleFacets) && !(n >= 3 && sMapCount > 0))
        return 0;
    const int32_t ps = PointSize();
    Texture tex{};
    MapHead head{};
    const uint8_t* map = n >= 3 ? FindMapping(facet, edges, &tex, &head) : nullptr;
    int32_t textureUnits = map ? (TEXREC_POINTS - POLY_VERTICES + kTexRecPointSize * n + ps - 1) / ps : 0;
    int32_t bytes = POLY_VERTICES + n * ps + (map ? POLY_VERTICES + textureUnits * ps : 0);
    if (!Reserve(bytes)) return 0;
    if (map) {
        uint8_t* r = WriteTextureHead(facet, edges, colour, head, tex, textureUnits);
        for (int32_t v = 0; v < n; ++v) {
            const int16_t* p = PointRecord(VertexOf(FacetEdgeRef(facet, v), edges));
            for (int i = 0; i < 3; ++i) StoreI16(r, TEXREC_POINTS + kTexRecPointSize * v + 2 * i, p ? p[i] : 0);
        }
        *sWritePtr = r + POLY_VERTICES + textureUnits * ps;
        CountPrimitive();
    }
    uint8_t* w = *sWritePtr;
    StoreU16(w, POLY_FACET, LoadU16(facet, T_SHAPEFACET::kNumber));
    w[POLY_FLAGS] = attr;
    w[POLY_COLOUR] = colour;
    StoreU16(w, POLY_COUNT, static_cast<uint16_t>(n));
    // Vertices of the default size hold the screen position alone.
    const bool depth = ps > VERTEX_DEPTH;
    for (int32_t v = 0; v < n; ++v) {
        int32_t p = VertexOf(FacetEdgeRef(facet, v), edges);
        int16_t sx, sy;
        ProjectedPoint(p, &sx, &sy);
        uint8_t* at = w + POLY_VERTICES + v * ps;
        if (ps == VERTEX_MARK) {  // a vertex that ends before its mark byte: x and y alone
            StoreI16(at, VERTEX_X, sx);
            StoreI16(at, VERTEX_Y, sy);
            continue;
        }
        const int16_t* r = depth ? PointRecord(p) : nullptr;
        WriteVertex(at, sx, sy, r ? PointDepth(r) : 0);
    }
    *sWritePtr = w + POLY_VERTICES + n * ps;
    StoreI16(*sWritePtr, ITEM_KIND, DISPITEM_END);
    CountPrimitive();
    ++gFacetCount;
    return 1;
}

// ---- clipping path -------------------------------------------------------------------------------

namespace {

int32_t Region(int16_t x, int16_t y) {
    if (x <= ViewWord(VIEWREC_LEFT)) return 0;
    if (y >= ViewWord(VIEWREC_BOTTOM)) return 1;
    if (x >= ViewWord(VIEWREC_RIGHT)) return 2;
    if (y <= ViewWord(VIEWREC_TOP)) return 3;
    return -1;
}

const EdgeClip& ClipEdge(int32_t e, const int16_t* edges) {
    EdgeClip& c = sEdgeClips[e];
    if (c.state >= 0) return c;
    int32_t a = EdgeListPoint(edges, e, 0), b = EdgeListPoint(edges, e, 1);
    c.state = 0;
    if (a >= kViewPointCount || b >= kViewPointCount) return c;
    if (!ClipEdgeToView(a, b, c.screen)) return c;
    c.state = 1;
    c.moved[0] = gClipCodes[a] != 0;
    c.moved[1] = gClipCodes[b] != 0;
    for (int i = 0; i < 3; ++i) {
        c.view[0][i] = gClipEndA[i];
        c.view[1][i] = gClipEndB[i];
    }
    // Project again from the clipped ends so that a far-off end is clamped,
    // never wrapped, into its 16-bit field.
    ProjectToScreen(c.view[0][0], c.view[0][1], c.view[0][2], &c.screen[0], &c.screen[1]);
    ProjectToScreen(c.view[1][0], c.view[1][1], c.view[1][2], &c.screen[2], &c.screen[3]);
    return c;
}

// Polygon being built by the clipping path.
struct Outline {
    uint8_t* polygon;  // the polygon record's head
    int32_t count;
    int16_t lastX, lastY;
    int32_t pendingRegion;  // region of the last end moved by clipping (-1 none)
    int32_t firstRegion;    // first region met at a moved start (-1 none)
    int32_t shift;
    uint8_t* limit;
    bool full;
};
Outline sOut;

void AddOutlinePoint(int16_t x, int16_t y, int32_t depth, const int16_t* view) {
    if (sOut.count >= 2 * 2048 + 4) return;
    uint8_t* at = sOut.polygon + POLY_VERTICES + sOut.count * PointSize();
    if (at + 20 > sOut.limit) {
        sOut.full = true;
        return;
    }
    WriteVertex(at, x, y, depth);
    for (int i = 0; i < 3; ++i) sOutline[3 * sOut.count + i] = view[i];
    ++sOut.count;
    sOut.lastX = x;
    sOut.lastY = y;
}

// Emits view corners r1 .. r2 - 1 (counting round the view).
void InsertCorners(int32_t r1, int32_t r2) {
    if (r1 < 0 || r2 < 0 || r1 == r2) return;
    if (r2 < r1) r2 += 4;
    for (int32_t r = r1; r < r2; ++r) {
        int32_t corner = r & 3;
        int16_t view[3];
        int32_t zs = CornerOnFacetPlane(corner, view);
        AddOutlinePoint(ViewWord(VIEWREC_CORNERS + 4 * corner), ViewWord(VIEWREC_CORNERS + 2 + 4 * corner), DepthFromZoomed(zs, sOut.shift), view);
    }
}

// The outline comes back into the view at `region`: the view corners from
// where it went out go in, or, before it has gone out at all, the first such
// region is kept for closing the outline.
void ReenterAtRegion(int32_t region) {
    if (sOut.pendingRegion >= 0)
        InsertCorners(sOut.pendingRegion, region);
    else if (sOut.firstRegion < 0)
        sOut.firstRegion = region;
}

}  // namespace

uint8_t* EmitClippedVertex(int16_t x, int16_t y, int32_t depth, uint8_t*, uint8_t*, int32_t region) {
    if (region >= 0) {
        ReenterAtRegion(region);
        sOut.pendingRegion = -1;
    }
    int16_t view[3] = {0, 0, 0};
    AddOutlinePoint(x, y, depth, view);
    return sOut.polygon + POLY_VERTICES + sOut.count * PointSize();
}

int32_t CornerOnFacetPlane(int32_t corner, int16_t* out) {
    int64_t dx = (corner == 1 || corner == 2) ? 1 : -1;
    int64_t dy = (corner >= 2) ? 1 : -1;
    int32_t zs = 0;
    const int16_t *a = nullptr, *b = nullptr, *c = nullptr;
    if (sFacetPlane && sFacetPlane[T_SHAPEFACET::kVertexCount] >= 3) {
        b = PointRecord(VertexOf(FacetEdgeRef(sFacetPlane, 0), sFacetPlaneEdges));
        a = PointRecord(VertexOf(FacetEdgeRef(sFacetPlane, 1), sFacetPlaneEdges));
        c = PointRecord(VertexOf(FacetEdgeRef(sFacetPlane, 2), sFacetPlaneEdges));
    }
    if (a && b && c) {
        int64_t u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = b[i] - a[i];
            v[i] = c[i] - a[i];
        }
        int64_t nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        while (std::max({std::llabs(nrm[0]), std::llabs(nrm[1]), std::llabs(nrm[2])}) > 0x4000)
            for (int64_t& q : nrm) q /= 2;
        int64_t den = nrm[0] * dx + nrm[1] * dy + nrm[2];
        int64_t num = nrm[0] * a[0] + nrm[1] * a[1] + nrm[2] * a[2];
        zs = den != 0 ? Clamp32(num / den) : a[2];
    }
    if (out) {
        out[0] = Clamp16(dx * zs);
        out[1] = Clamp16(dy * zs);
        out[2] = Clamp16(zs);
    }
    return zs;
}

int32_t FacetSurroundsViewAxis(const uint8_t* facet, const int16_t* edges) {
    int32_t n = facet[T_SHAPEFACET::kVertexCount];
    for (int32_t v = 0; v < n; ++v) {
        uint16_t ref = FacetEdgeRef(facet, v);
        const int16_t* p = PointRecord(EdgePoint(ref, edges, (ref & 0x8000) != 0));
        const int16_t* q = PointRecord(EdgePoint(ref, edges, (ref & 0x8000) == 0));
        if (!p || !q) return 1;
        // Screen orientation (y down): negative for every edge of a facet
        // that winds round the view axis facing the eye.
        int64_t cross = static_cast<int64_t>(p[XP_Y]) * q[XP_X] - static_cast<int64_t>(p[XP_X]) * q[XP_Y];
        if (cross >= 0) return 1;
    }
    return 0;
}

int32_t ClipAndEmitFacet(const uint8_t* facet, const int16_t* edges, uint8_t colour) {
    int32_t n = facet[T_SHAPEFACET::kVertexCount];
    uint8_t attr = facet[T_SHAPEFACET::kAttributes];
    if (colour == 0 && !(attr & FACET_KEEP_FILLING) && !(gWorldConfigFlags & kConfigFlagShowInvisibleFacets) && sMapCount == 0) return 0;
    int32_t orCodes = 0, andCodes = 0x1F;
    for (int32_t v = 0; v < n; ++v) {
        int32_t code = PointCode(VertexOf(FacetEdgeRef(facet, v), edges));
        orCodes |= code;
        andCodes &= code;
    }
    if (gPlanView && (orCodes & CLIP_BEHIND)) return 0;
    if (orCodes == 0) return EmitFacet(facet, edges, colour);

    const int32_t ps = PointSize();
    Texture tex{};
    MapHead head{};
    const uint8_t* map = n >= 3 ? FindMapping(facet, edges, &tex, &head) : nullptr;
    uint8_t* start = *sWritePtr;
    int16_t sectionCount = LoadI16(sSection, ITEM_COUNT);
    uint8_t* limit = ListLimit();
    if (!limit || start + POLY_VERTICES + 64 + (map ? TEXREC_POINTS : 0) > limit) {
        NoteDrawListFull();
        return 0;
    }
    if (*sWritePtr - sSection + POLY_VERTICES + (n + 8) * ps + (map ? TEXREC_POINTS + kTexRecPointSize * (n + 8) : 0) > kMaxPrimitiveSection) {
        CloseSection();
        OpenSection();
        start = *sWritePtr;
        sectionCount = 0;
    }
    int32_t textureUnits = map ? (TEXREC_POINTS - POLY_VERTICES + ps - 1) / ps : 0;
    uint8_t* textureRecord = nullptr;
    if (map) {
        textureRecord = WriteTextureHead(facet, edges, colour, head, tex, textureUnits);
        *sWritePtr = textureRecord + POLY_VERTICES + textureUnits * ps;
    }
    sFacetPlane = facet;
    sFacetPlaneEdges = edges;
    sOut = Outline{};
    sOut.polygon = *sWritePtr;
    sOut.pendingRegion = -1;
    sOut.firstRegion = -1;
    sOut.limit = limit;
    {
        const int16_t* first = PointRecord(VertexOf(FacetEdgeRef(facet, 0), edges));
        sOut.shift = first ? first[XP_SHIFT] : 0;
    }
    for (int32_t v = 0; v < n; ++v) {
        uint16_t ref = FacetEdgeRef(facet, v);
        int32_t e = ref & kEdgeRefIndex;
        if (e >= sEdgeCount) continue;
        const EdgeClip& c = ClipEdge(e, edges);
        if (c.state != 1) continue;
        bool reversed = (ref & kEdgeRefReversed) != 0;
        int s = reversed ? 1 : 0, t = reversed ? 0 : 1;
        int16_t sx = c.screen[2 * s], sy = c.screen[2 * s + 1];
        int16_t ex = c.screen[2 * t], ey = c.screen[2 * t + 1];
        int32_t startPoint = EdgeListPoint(edges, e, s), endPoint = EdgeListPoint(edges, e, t);
        if (c.moved[s]) {
            int32_t region = Region(sx, sy);
            if (region >= 0) ReenterAtRegion(region);
            sOut.pendingRegion = -1;
            AddOutlinePoint(sx, sy, DepthFromZoomed(c.view[s][2], sOut.shift), c.view[s]);
        }
        if (sOut.count == 0 || ex != sOut.lastX || ey != sOut.lastY) {
            int32_t depth;
            const int16_t* ep = PointRecord(endPoint);
            if (c.moved[t] || !ep)
                depth = DepthFromZoomed(c.view[t][2], sOut.shift);
            else
                depth = PointDepth(ep);
            AddOutlinePoint(ex, ey, depth, c.view[t]);
        }
        (void)startPoint;
        if (c.moved[t]) sOut.pendingRegion = Region(ex, ey);
    }
    if (sOut.pendingRegion >= 0 && sOut.firstRegion >= 0) InsertCorners(sOut.pendingRegion, sOut.firstRegion);
    if (sOut.count > 1) {
        const uint8_t* firstV = sOut.polygon + POLY_VERTICES;
        if (LoadI16(firstV, VERTEX_X) == sOut.lastX && LoadI16(firstV, VERTEX_Y) == sOut.lastY) --sOut.count;
    }
    if (sOut.full) {
        NoteDrawListFull();
        sOut.count = 0;
    }

    uint16_t countWord = static_cast<uint16_t>(sOut.count);
    if (sOut.count == 0) {
        if (n >= 3 && andCodes == 0 && !sOut.full && FacetSurroundsViewAxis(facet, edges) == 0) {
            for (int32_t corner = 0; corner < 4; ++corner) {
                int16_t view[3];
                int32_t zs = CornerOnFacetPlane(corner, view);
                AddOutlinePoint(ViewWord(VIEWREC_CORNERS + 4 * corner), ViewWord(VIEWREC_CORNERS + 2 + 4 * corner), DepthFromZoomed(zs, sOut.shift),
                                view);
            }
            countWord = 4;
            if (!map && ColourIsPlain(colour)) {
                countWord = kWholeViewPolygon;
                ++gPolygonSkipCount;
            }
        }
        if (sOut.count == 0) {
            *sWritePtr = start;
            StoreI16(sSection, ITEM_COUNT, sectionCount);
            StoreI16(start, ITEM_KIND, DISPITEM_END);
            return 0;
        }
    }
    uint8_t* polygon = sOut.polygon;
    if (textureRecord) {
        // The outline's (x, y, zs) go behind the texture record's fixed part;
        // the polygon moves up by as many units.
        int32_t extra = (kTexRecPointSize * sOut.count + ps - 1) / ps;
        int32_t polygonBytes = POLY_VERTICES + sOut.count * ps;
        uint8_t* moved = polygon + extra * ps;
        if (moved + polygonBytes + 8 > limit) {
            NoteDrawListFull();
            *sWritePtr = start;
            StoreI16(sSection, ITEM_COUNT, sectionCount);
            StoreI16(start, ITEM_KIND, DISPITEM_END);
            return 0;
        }
        std::memmove(moved, polygon, static_cast<size_t>(polygonBytes));
        polygon = moved;
        for (int32_t i = 0; i < sOut.count; ++i)
            for (int k = 0; k < 3; ++k) StoreI16(textureRecord, TEXREC_POINTS + kTexRecPointSize * i + 2 * k, sOutline[3 * i + k]);
        StoreI16(textureRecord, TEXREC_UNITS, static_cast<int16_t>(textureUnits + extra));
        CountPrimitive();
    }
    StoreU16(polygon, POLY_FACET, LoadU16(facet, T_SHAPEFACET::kNumber));
    polygon[POLY_FLAGS] = attr;
    polygon[POLY_COLOUR] = colour;
    StoreU16(polygon, POLY_COUNT, countWord);
    *sWritePtr = polygon + POLY_VERTICES + sOut.count * ps;
    StoreI16(*sWritePtr, ITEM_KIND, DISPITEM_END);
    CountPrimitive();
    ++gFacetCount;
    return 1;
}

// ---- per object ------------------------------------------------------------------------------------

namespace {

// Finds the entry's last kind-1 record and its kind-4 record; opens a new
// section when the last one is not the entry's last record.
void FindEntryRecords(uint8_t* entry) {
    sSection = nullptr;
    sAttach = nullptr;
    uint8_t* last = nullptr;
    uint32_t at = kDrawEntryHeadSize;
    for (int guard = 0; guard < 100000 && entry + at < *sWritePtr; ++guard) {
        int16_t kind = LoadI16(entry, at);
        uint16_t length = LoadU16(entry, at + 2);
        if (kind == -1 || length < 4) break;
        if (kind == DRAWREC_PRIMITIVES) sSection = entry + at;
        if (kind == DRAWREC_ATTACHMENTS && !sAttach) sAttach = entry + at;
        last = entry + at;
        at += length;
    }
    // Primitives continue the entry's last record when it is a section.
    if (!sSection || sSection != last) OpenSection();
}

// Bit 15 of the attachment entries hanging on facet `number`; returns whether
// the facet carries an attachment.
bool MarkAttachments(uint16_t number, bool drawn) {
    bool carries = false;
    for (int32_t i = 0; i < sAttachCount; ++i) {
        const uint8_t* entry = sAttachAttr + kAttachEntrySize * i;
        if (LoadU16(entry, ATTACH_FACET) != number) continue;
        carries = true;
        if (!drawn || !sAttach) continue;
        uint16_t object = LoadU16(entry, ATTACH_OBJECT);
        int32_t entries = (LoadU16(sAttach, ITEM_LENGTH) - kItemHeadSize) / 2;
        for (int32_t k = 0; k < entries; ++k) {
            uint16_t w = LoadU16(sAttach, kItemHeadSize + 2 * k);
            if ((w & 0x7FFF) == (object & 0x7FFF)) StoreU16(sAttach, kItemHeadSize + 2 * k, static_cast<uint16_t>(w | 0x8000));
        }
    }
    return carries;
}

int32_t FacetDepth(const uint8_t* facet, const int16_t* edges) {
    int32_t best = INT32_MIN;
    for (int32_t v = 0; v < facet[T_SHAPEFACET::kVertexCount]; ++v) {
        const int16_t* p = PointRecord(VertexOf(FacetEdgeRef(facet, v), edges));
        if (p) best = std::max<int32_t>(best, p[XP_Z]);
    }
    return best;
}

// The facet's depth for the fog: the mean of its vertices' view z in world units.
int64_t FacetFogDepth(const uint8_t* facet, const int16_t* edges) {
    int64_t sum = 0;
    int32_t used = 0;
    for (int32_t v = 0; v < facet[T_SHAPEFACET::kVertexCount]; ++v) {
        const int16_t* p = PointRecord(VertexOf(FacetEdgeRef(facet, v), edges));
        if (!p) continue;
        sum += int64_t(p[XP_Z]) * (int64_t(1) << std::clamp<int32_t>(p[XP_SHIFT], 0, 31));
        ++used;
    }
    return used ? sum / used : 0;
}

// Closes the entry behind an attached group member and goes on in a copy of
// its head (and attachments record) linked as its next sibling.
void SplitEntry() {
    CloseSection();
    uint8_t* entry = *sEntryPtr;
    uint8_t* limit = ListLimit();
    int32_t attachBytes = sAttach ? LoadU16(sAttach, ITEM_LENGTH) : 0;
    uint8_t* fresh = *sWritePtr + 2;
    if (!limit || fresh + kDrawEntryHeadSize + attachBytes + 16 > limit) {
        NoteDrawListFull();
        return;
    }
    std::memcpy(fresh, entry, kDrawEntryHeadSize);
    if (sAttach) std::memcpy(fresh + kDrawEntryHeadSize, sAttach, static_cast<size_t>(attachBytes));
    StoreU32(fresh, DLE_NEXT, LoadU32(entry, DLE_NEXT));
    StoreU32(fresh, DLE_PREV, RefOf(entry));
    StoreU32(fresh, DLE_FIRST_CHILD, 0);
    if (uint8_t* after = static_cast<uint8_t*>(PtrOf(LoadU32(entry, DLE_NEXT)))) StoreU32(after, DLE_PREV, RefOf(fresh));
    StoreU32(entry, DLE_NEXT, RefOf(fresh));
    sAttach = sAttach ? fresh + kDrawEntryHeadSize : nullptr;
    *sEntryPtr = fresh;
    gCurrentDrawEntry = fresh;
    *sWritePtr = fresh + kDrawEntryHeadSize + attachBytes;
    OpenSection();
}

void OutputFacets(bool clipped, const uint8_t* facets, const int16_t* edges, uint8_t** writePtr, uint8_t** entry,
                  int32_t pointCount) {
    if (!facets || !edges || !writePtr || !*writePtr || !entry || !*entry) return;
    sWritePtr = writePtr;
    sEntryPtr = entry;
    // The edges' count word stands just before their records.
    sEdgeCount = std::min<int32_t>(
        LoadU16(reinterpret_cast<const uint8_t*>(edges) - kSectionRecords, kSectionCount), kMaxRenderEdges);
    FindEntryRecords(*entry);
    if (!sSection) return;
    ChooseSources();
    gShadeCache = -1.0f;
    if (clipped) {
        for (int32_t e = 0; e < sEdgeCount; ++e) sEdgeClips[e].state = -1;
    }
    for (int32_t p = 0; p < std::min(pointCount, kViewPointCount); ++p) gProjectedCache[2 * p] = -1;
    gPreviousFacing = 1;

    const bool sortGroups = !(CurrentScreenFlags() & SCREEN_NO_ORDER);
    // The facet section's end, from its head just before the count word.
    const uint8_t* section = facets - kSectionCount;
    const uint8_t* end = section + LoadU16(section, T_SHAPESECTION::kLength);
    int32_t count = LoadU16(section, kSectionCount);
    const uint8_t* f = section + kSectionRecords;
    int32_t groupLeft = 0;
    int32_t lastMember = -1;
    sGroupSize = 0;
    // A drawn keep-filling facet waits for the next facet: when that is not
    // drawn (or there is none), it is taken back so that its spans never
    // merge into an unrelated fill.
    uint8_t* holeStart = nullptr;
    uint8_t* holeSection = nullptr;
    int16_t holeSectionCount = 0;
    int32_t holeFacetCount = 0;
    auto withdrawHole = [&]() {
        if (holeStart && holeSection == sSection) {
            *sWritePtr = holeStart;
            StoreI16(sSection, ITEM_COUNT, holeSectionCount);
            gFacetCount = holeFacetCount;
            StoreI16(*sWritePtr, ITEM_KIND, DISPITEM_END);
        }
        holeStart = nullptr;
    };

    auto emitGroup = [&]() {
        for (int32_t i = 0; i < sGroupSize; ++i) {
            const GroupMember& m = sGroup[i];
            int32_t drawn = clipped ? ClipAndEmitFacet(m.facet, edges, m.colour) : EmitFacet(m.facet, edges, m.colour);
            if (drawn && m.attached) SplitEntry();
        }
        sGroupSize = 0;
        lastMember = -1;
    };

    for (int32_t i = 0; i < count; ++i) {
        if (f + T_SHAPEFACET::kEdgeRefs > end || f + T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]) > end) break;
        const uint8_t* facet = f;
        f += T_SHAPEFACET::Size(facet[T_SHAPEFACET::kVertexCount]);
        const uint8_t* next = (i + 1 < count && f + T_SHAPEFACET::kEdgeRefs <= end) ? f : nullptr;
        int32_t n = facet[T_SHAPEFACET::kVertexCount];
        uint8_t attr = facet[T_SHAPEFACET::kAttributes];
        uint16_t number = LoadU16(facet, T_SHAPEFACET::kNumber);

        if (attr & FACET_NOT_DRAWN) {
            if (sortGroups && n == 4) {
                if (sGroupSize > 0) emitGroup();
                groupLeft = static_cast<int32_t>(
                    std::min<int64_t>(int64_t{FacetEdgeRef(facet, 0)} * FacetEdgeRef(facet, 1) + 1, kMaxSortedGroup));
            }
            if (!(attr & FACET_SAME_PLANE)) gShadeCache = -1.0f;
            withdrawHole();
            continue;
        }

        // Facing. In the clipping path a facet wholly outside one plane is not
        // tested, unless attachments or the next facet need its facing.
        int32_t invert = (attr & FACET_INVERT_FACING) ? 1 : 0;
        bool skipTest = false;
        if (clipped && n > 0) {
            int32_t andCodes = 0x1F;
            for (int32_t v = 0; v < n; ++v) andCodes &= PointCode(VertexOf(FacetEdgeRef(facet, v), edges));
            skipTest = andCodes != 0 && sAttachCount == 0 && !(next && (next[T_SHAPEFACET::kAttributes] & FACET_TAKE_FACING));
        }
        bool drawn;
        if (attr & FACET_TAKE_FACING) {
            drawn = ((gPreviousFacing ^ invert) != 0) || (attr & FACET_DOUBLE_SIDED);
        } else if (skipTest) {
            drawn = false;
        } else if ((attr & FACET_DOUBLE_SIDED) && !clipped) {
            gPreviousFacing = 1;
            drawn = true;
        } else {
            int32_t front = IsFacetBackFacing(facet, edges) ? 0 : 1;
            gPreviousFacing = front ^ invert;
            drawn = front || (attr & FACET_DOUBLE_SIDED);
        }
        bool carries = MarkAttachments(number, drawn);

        int32_t emitted = 0;
        if (drawn) {
            uint8_t colour = TableColour(sColours, sColourCount, number);
            if (sLit) colour = ShadeFacet(facet, edges, TableColour(sLit, sLitCount, number));
            if (FogOn()) colour = FoggedColour(colour, FacetFogDepth(facet, edges));
            if (groupLeft > 0) {
                GroupMember m{facet, colour, static_cast<uint8_t>(carries ? 1 : 0), FacetDepth(facet, edges)};
                int32_t at = sGroupSize;
                if ((attr & FACET_GROUP_CONTINUES) && lastMember >= 0) {
                    at = lastMember + 1;
                } else {
                    for (int32_t k = 0; k < sGroupSize; ++k) {
                        if (carries ? sGroup[k].depth < m.depth : sGroup[k].depth <= m.depth) {
                            at = k;
                            break;
                        }
                    }
                }
                std::memmove(&sGroup[at + 1], &sGroup[at], sizeof(GroupMember) * static_cast<size_t>(sGroupSize - at));
                sGroup[at] = m;
                ++sGroupSize;
                lastMember = at;
                emitted = 1;
            } else {
                uint8_t* before = *sWritePtr;
                uint8_t* beforeSection = sSection;
                int16_t beforeCount = LoadI16(sSection, ITEM_COUNT);
                int32_t beforeFacets = gFacetCount;
                emitted = clipped ? ClipAndEmitFacet(facet, edges, colour) : EmitFacet(facet, edges, colour);
                if (emitted && !(attr & FACET_KEEP_FILLING)) {
                    holeStart = nullptr;  // the waiting facets merge into this one
                } else if (emitted && !holeStart && beforeSection == sSection) {
                    holeStart = before;  // the start of a run of keep-filling facets
                    holeSection = beforeSection;
                    holeSectionCount = beforeCount;
                    holeFacetCount = beforeFacets;
                } else if (emitted && holeSection != sSection) {
                    holeStart = nullptr;
                }
            }
        }
        if (!emitted) {
            if (!(attr & FACET_SAME_PLANE)) gShadeCache = -1.0f;
            withdrawHole();
        }
        if (groupLeft > 0 && --groupLeft == 0) emitGroup();
    }
    withdrawHole();
    if (sGroupSize > 0) emitGroup();
    CloseSection();
}

}  // namespace

void OutputFacetsQuick(const uint8_t* facets, const int16_t* edges, uint8_t** writePtr, uint8_t** entry,
                       int32_t pointCount) {
    OutputFacets(false, facets, edges, writePtr, entry, pointCount);
}

void OutputFacetsClipped(const uint8_t* facets, const int16_t* edges, uint8_t** writePtr, uint8_t** entry) {
    OutputFacets(true, facets, edges, writePtr, entry, kViewPointCount);
}

// ---- textured polygons on devices without their own list drawing --------------------------------

namespace {

// Calls row(y, x0, x1) for each line of a convex polygon, walking its two
// chains from the top vertex in 24.8 fixed point.
template <typename Row>
void WalkPolygonRows(const int16_t* xs, const int16_t* ys, int32_t n, Row row) {
    if (n < 3) return;
    int32_t top = 0, bottomY = ys[0];
    for (int32_t i = 1; i < n; ++i) {
        if (ys[i] < ys[top]) top = i;
        bottomY = std::max<int32_t>(bottomY, ys[i]);
    }
    struct Chain {
        int32_t at, step, left;  // current vertex, direction, edges left
        int32_t x, slope, endY;
    };
    // A chain's vertex numbers stay within one turn of the top either way.
    auto wrap = [n](int32_t i) {
        assert(i >= -n && i < 2 * n);
        return i < 0 ? i + n : i >= n ? i - n : i;
    };
    auto start = [&](Chain& c, int32_t y) {
        while (c.left > 0) {
            int32_t a = wrap(c.at), b = wrap(c.at + c.step);
            int32_t dy = ys[b] - ys[a];
            if (dy > 0 && ys[b] > y) {
                // Sides and heights are 16-bit: the quotient is worked out in 32 bits.
                c.slope = ((xs[b] - xs[a]) * 256) / dy;
                c.x = (xs[a] << 8) + (c.slope + 256) / 2 + c.slope * (y - ys[a]);
                c.endY = ys[b];
                return;
            }
            c.at += c.step;
            --c.left;
        }
        c.slope = 0;
        c.endY = INT32_MAX;
    };
    Chain ca{top, 1, n, 0, 0, 0}, cb{top, -1, n, 0, 0, 0};
    int32_t y = ys[top];
    start(ca, y);
    start(cb, y);
    if (ca.left == 0 && cb.left == 0) return;
    for (; y <= bottomY; ++y) {
        if (y >= ca.endY) {
            ca.at += ca.step;
            --ca.left;
            start(ca, y);
        }
        if (y >= cb.endY) {
            cb.at += cb.step;
            --cb.left;
            start(cb, y);
        }
        int32_t xa = ca.x, xb = cb.x;
        if (y == bottomY) {
            xa -= ca.slope / 2;
            xb -= cb.slope / 2;
        }
        row(y, std::min(xa, xb) >> 8, std::max(xa, xb) >> 8);
        ca.x += ca.slope;
        cb.x += cb.slope;
    }
}

void SendRun(int32_t y, int32_t x0, int32_t x1, uint8_t colour) {
    if (y < 0 || y >= static_cast<int32_t>(std::size(gSpanList.lines))) return;
    gSpanList.firstLine = static_cast<int16_t>(y);
    gSpanList.lineCount = 1;
    gSpanList.colour = colour;
    gSpanList.shade = 255;
    gSpanList.zero = 0;
    gSpanList.lines[y].count = 2;
    gSpanList.lines[y].x[0] = static_cast<int16_t>(x0);
    gSpanList.lines[y].x[1] = static_cast<int16_t>(x1);
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
    gSpanList.lines[y].count = 0;
    gSpanList.lineCount = 0;
}

// Texels of a line sent in one pixel-row operation at most; a longer line goes in pieces.
constexpr int32_t kTexelRowMax = 2048;

// Sends `count` texels of line y from x0 on (0: nothing drawn): one pixel-row
// operation, or, on a device without it, each run of one colour as a span.
void SendTexelRow(int32_t y, int32_t x0, const uint8_t* texels, int32_t count) {
    if (y < 0 || y >= static_cast<int32_t>(std::size(gSpanList.lines)) || count <= 0) return;
    T_PIXELROW row{static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(count), texels};
    if (CallDisplayOp(DISPOP_PIXEL_ROW, &row)) return;
    for (int32_t i = 0; i < count;) {
        const uint8_t colour = texels[i];
        int32_t j = i + 1;
        while (j < count && texels[j] == colour) ++j;
        if (colour != 0) SendRun(y, x0 + i, x0 + j - 1, colour);
        i = j;
    }
}

// Rows of one textured polygon gathered to go to the display many at a time
// (one pixel-rows operation), where the display takes them so; else each row
// goes as SendTexelRow sends it.
class RowBatch {
public:
    RowBatch() : together_(DisplayHasOp(DISPOP_PIXEL_ROW) && DisplayHasOp(DISPOP_PIXEL_ROWS)) {}
    ~RowBatch() { Send(); }
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // Where the next row's `count` texels (1 .. kTexelRowMax) go; what is
    // gathered is sent first when they would not fit.
    uint8_t* Room(int32_t count) {
        assert(count > 0 && count <= kTexelRowMax);
        if (rows_ == kRows || used_ + count > kTexels) Send();
        return texels_ + used_;
    }
    // Whether rows are gathered (the display takes batches of them).
    bool Together() const { return together_; }
    // Room for a row of `count` texels (1 .. kTexelRowMax) of line y from
    // x0 on, added at once, where rows are gathered and y is a line of the
    // span list; its texels are written into what it returns.
    uint8_t* Take(int32_t y, int32_t x0, int32_t count) {
        assert(together_ && y >= 0 && y < static_cast<int32_t>(std::size(gSpanList.lines)));
        uint8_t* const texels = Room(count);
        row_[rows_++] = {static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(count), texels};
        used_ += count;
        return texels;
    }
    // Adds the row whose texels Room gave.
    void Add(int32_t y, int32_t x0, int32_t count) {
        if (!together_) {
            SendTexelRow(y, x0, texels_ + used_, count);
            return;
        }
        if (y < 0 || y >= static_cast<int32_t>(std::size(gSpanList.lines)) || count <= 0) return;
        row_[rows_++] = {static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(count), texels_ + used_};
        used_ += count;
    }
    void Send() {
        if (rows_ == 0) return;
        T_PIXELROWS all{rows_, row_};
        if (!CallDisplayOp(DISPOP_PIXEL_ROWS, &all))
            for (int32_t i = 0; i < rows_; ++i) SendTexelRow(row_[i].y, row_[i].x, row_[i].pixels, row_[i].count);
        rows_ = used_ = 0;
    }

private:
    static constexpr int32_t kRows = 256;
    static constexpr int32_t kTexels = 2 * kTexelRowMax;
    const bool together_;
    int32_t rows_ = 0, used_ = 0;
    T_PIXELROW row_[kRows];
    uint8_t texels_[kTexels];
};

// How close (in texels) a quickly worked out texel position may come to a
// texel's edge before the pixel is worked out again the long way; the largest
// error a straight step between two exact points of a line may make (in
// texels; a piece of a line that would err more is divided per pixel); the
// pixels stepped between two exact points; and the largest texel position the
// quick ways take (beyond it, or not a number, the long way decides).
constexpr double kTexelEdgeMargin = 1.0 / 4096;
constexpr double kStepError = 1.0 / 256;
constexpr int32_t kStepPixels = 16;
// The fewest pixels of a line in the quick range worth stepping: a shorter
// line costs less with one division a pixel than with the exact points and
// wrapping a step needs.
constexpr int32_t kStepRowMin = 12;
constexpr double kQuickTexelLimit = 1 << 24;
// Stepped texel positions are 32.32 fixed point.
constexpr double kFixedOne = 4294967296.0;
constexpr int kFixedShift = 32;

// The lines of a polygon drawn within the view (each at least a pixel, in
// the span list's lines), top to bottom, and the box they fill.
struct PolygonLines {
    int32_t count = 0;
    int32_t left = INT32_MAX, right = INT32_MIN;
    int32_t y[kSpanListLines], x0[kSpanListLines], x1[kSpanListLines];

    void Add(int32_t line, int32_t from, int32_t to) {
        assert(count < kSpanListLines && from <= to);
        y[count] = line, x0[count] = from, x1[count] = to;
        ++count;
        left = std::min(left, from);
        right = std::max(right, to);
    }
};

// The texture of a textured polygon: which texel shows at a screen pixel. The
// ray through the pixel meets the facet's plane (three view-space points p0,
// p1, p2), and the point's coordinates along the edges p0p1 and p1p2, scaled
// and offset, are the image coordinates u and v, wrapped into the image.
struct TextureMap {
    int32_t w = 0, h = 0;
    const uint8_t* pixels = nullptr;
    double su = 0, sv = 0, ou = 0, ov = 0;
    double p[3][3] = {}, e0[3] = {}, e1[3] = {}, nrm[3] = {};
    int i0 = 0, i1 = 0;  // the coordinate plane the plane is solved in
    double det = 0, planeD = 0;
    double hw = 0, hh = 0, cx = 0, cy = 0;

    // Reads the record; false when it maps nothing (no image, a degenerate plane).
    bool Load(const uint8_t* record) {
        w = LoadI16(record, TEXREC_WIDTH), h = LoadI16(record, TEXREC_HEIGHT);
        pixels = static_cast<const uint8_t*>(PtrOf(LoadU32(record, TEXREC_PIXELS)));
        if (w <= 0 || h <= 0 || !pixels) return false;
        su = LoadI16(record, TEXREC_SCALE_X) / 256.0, sv = LoadI16(record, TEXREC_SCALE_Y) / 256.0;
        ou = (LoadU16(record, TEXREC_OFFSET_X) & 0xFF) / 256.0, ov = (LoadU16(record, TEXREC_OFFSET_Y) & 0xFF) / 256.0;
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i) p[v][i] = LoadI16(record, TEXREC_PLANE + kTexRecPointSize * v + 2 * i);
        for (int i = 0; i < 3; ++i) {
            e0[i] = p[1][i] - p[0][i];
            e1[i] = p[2][i] - p[1][i];
        }
        nrm[0] = e0[1] * e1[2] - e0[2] * e1[1];
        nrm[1] = e0[2] * e1[0] - e0[0] * e1[2];
        nrm[2] = e0[0] * e1[1] - e0[1] * e1[0];
        // Solve in the coordinate plane where the normal is largest.
        int drop = 2;
        if (std::fabs(nrm[0]) >= std::fabs(nrm[1]) && std::fabs(nrm[0]) >= std::fabs(nrm[2])) drop = 0;
        else if (std::fabs(nrm[1]) >= std::fabs(nrm[2])) drop = 1;
        i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
        det = e1[i0] * e0[i1] - e1[i1] * e0[i0];
        if (det == 0) return false;
        planeD = nrm[0] * p[0][0] + nrm[1] * p[0][1] + nrm[2] * p[0][2];
        hw = ViewWord(VIEWREC_HALF_WIDTH), hh = ViewWord(VIEWREC_HALF_HEIGHT);
        cx = ViewWord(VIEWREC_CENTRE_X), cy = ViewWord(VIEWREC_CENTRE_Y);
        return hw > 0 && hh > 0;
    }

    // The texel at (x, y) by the ray's meeting with the plane (0 where the
    // ray runs along the plane).
    uint8_t Texel(int32_t x, int32_t y) const {
        double d[3] = {(x - cx) / hw, (cy - y) / hh, 1.0};
        double den = nrm[0] * d[0] + nrm[1] * d[1] + nrm[2] * d[2];
        if (den == 0) return 0;
        double t = planeD / den;
        double q[3] = {t * d[0] - p[0][0], t * d[1] - p[0][1], t * d[2] - p[0][2]};
        double a = (q[i0] * e0[i1] - q[i1] * e0[i0]) / det;
        double b = (e1[i0] * q[i1] - e1[i1] * q[i0]) / det;
        double u = a * su + ou, v = b * sv + ov;
        if (!std::isfinite(u) || !std::isfinite(v)) return 0;
        u -= std::floor(u);
        v -= std::floor(v);
        int32_t tx = std::clamp(static_cast<int32_t>(u * w), 0, w - 1);
        int32_t ty = std::clamp(static_cast<int32_t>(v * h), 0, h - 1);
        return pixels[ty * w + tx];
    }

    // Along line y the ray is d = (s / hw, k, 1) with s = x - cx and
    // k = (cy - y) / hh, and the texel positions are ratios of linear
    // functions of s: U = w u = (ua s + ub) / (da s + db) + uc (V = h v
    // alike), where ub, vb and db are linear in k.
    struct Steps {
        double da, ua, va, uc, vc;
        double ub0, ub1, vb0, vb1, db0, db1;  // ub = ub0 + ub1 k, ...
        // uc and vc with whole images added that make every quick position
        // positive, so that truncation takes its whole part.
        double ucPositive, vcPositive;
        bool masks;  // both sides powers of two: wrapping is masking
        int widthShift;  // where masks: the width's power of two
        // The same in 32.32 fixed point (times 2^32, which rounds alike):
        // ua, va, ucPositive, vcPositive, ub0, ub1, vb0 and vb1.
        double fixedUa, fixedVa, fixedUc, fixedVc, fixedUb0, fixedUb1, fixedVb0, fixedVb1;
        double kPerLine;  // 1 / hh: k = (cy - y) kPerLine
    };
    struct Line {
        int32_t y;
        double ub, vb, db;
        double bendU, bendV;  // |U''| |da s + db|^3 / 2 and the same of V
    };

    Steps StepsOf() const {
        Steps t{};
        // Divisions are few: the ray's part along s, and its parts along k and 1.
        const double perDet = 1 / det, perHw = 1 / hw;
        const double g[3] = {perHw, 0, 0}, gk[3] = {0, 1, 0}, g1[3] = {0, 0, 1};
        const double ku = planeD * su * perDet * w, kv = planeD * sv * perDet * h;
        auto alongU = [&](const double* d) { return ku * (d[i0] * e0[i1] - d[i1] * e0[i0]); };
        auto alongV = [&](const double* d) { return kv * (e1[i0] * d[i1] - e1[i1] * d[i0]); };
        t.da = nrm[0] * g[0];
        t.ua = alongU(g), t.va = alongV(g);
        t.ub0 = alongU(g1), t.ub1 = alongU(gk), t.vb0 = alongV(g1), t.vb1 = alongV(gk);
        t.db0 = nrm[2], t.db1 = nrm[1];
        t.uc = (ou - (p[0][i0] * e0[i1] - p[0][i1] * e0[i0]) * su * perDet) * w;
        t.vc = (ov - (e1[i0] * p[0][i1] - e1[i1] * p[0][i0]) * sv * perDet) * h;
        // Whole images up to the quick limit (the limit itself for a side of a power of two).
        auto wholeImages = [](int32_t side) {
            return (side & (side - 1)) == 0 ? kQuickTexelLimit : side * std::ceil(kQuickTexelLimit / side);
        };
        t.ucPositive = t.uc + wholeImages(w);
        t.vcPositive = t.vc + wholeImages(h);
        t.masks = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
        t.widthShift = t.masks ? std::countr_zero(static_cast<uint32_t>(w)) : 0;
        t.fixedUa = t.ua * kFixedOne, t.fixedVa = t.va * kFixedOne;
        t.fixedUc = t.ucPositive * kFixedOne, t.fixedVc = t.vcPositive * kFixedOne;
        t.fixedUb0 = t.ub0 * kFixedOne, t.fixedUb1 = t.ub1 * kFixedOne;
        t.fixedVb0 = t.vb0 * kFixedOne, t.fixedVb1 = t.vb1 * kFixedOne;
        t.kPerLine = 1 / hh;
        return t;
    }

    static Line LineOf(const Steps& t, int32_t y, double k) {
        Line l{};
        l.y = y;
        l.ub = t.ub0 + t.ub1 * k, l.vb = t.vb0 + t.vb1 * k, l.db = t.db0 + t.db1 * k;
        l.bendU = std::fabs(t.da * (t.ua * l.db - l.ub * t.da));
        l.bendV = std::fabs(t.da * (t.va * l.db - l.vb * t.da));
        return l;
    }

    // Writes the texels of line y from x0 on: pieces of kStepPixels stepped
    // straight between exact points where the line's perspective bends them
    // less than kStepError, the others with one division a pixel. A pixel
    // whose texel position lies within the margin of a texel's edge takes
    // Texel: the picture stays the one the ray gives.
    void Row(const Steps& t, int32_t y, int32_t x0, int32_t count, uint8_t* out) const {
        const Line l = LineOf(t, y, (cy - y) / hh);
        for (int32_t i = 0; i < count; i += kStepPixels) {
            const int32_t n = std::min(kStepPixels, count - i);
            if (!StepPiece(t, l, x0 + i, n, out + i)) DividePiece(t, l, x0 + i, n, out + i);
        }
    }

    // Pixels x0 .. x0 + n - 1 stepped from the exact positions at x0 and
    // x0 + n; false (nothing written) where the step would err too much.
    bool StepPiece(const Steps& t, const Line& l, int32_t x0, int32_t n, uint8_t* out) const {
        const double s0 = x0 - cx, s1 = s0 + n;
        const double den0 = t.da * s0 + l.db, den1 = t.da * s1 + l.db;
        if (!(den0 * den1 > 0)) return false;
        // A straight step errs at most n^2 / 8 max|U''|, largest where |den| is least.
        const double least = std::min(std::fabs(den0), std::fabs(den1));
        const double room = kStepError * least * least * least;
        if (!(0.25 * n * n * std::max(l.bendU, l.bendV) <= room)) return false;
        const double u0 = (t.ua * s0 + l.ub) / den0 + t.uc, u1 = (t.ua * s1 + l.ub) / den1 + t.uc;
        const double v0 = (t.va * s0 + l.vb) / den0 + t.vc, v1 = (t.va * s1 + l.vb) / den1 + t.vc;
        if (!(std::max({std::fabs(u0), std::fabs(u1), std::fabs(v0), std::fabs(v1)}) < kQuickTexelLimit)) return false;
        // Positions wrap: modulo the image's size in fixed point.
        const int64_t wrapU = static_cast<int64_t>(w) << kFixedShift, wrapV = static_cast<int64_t>(h) << kFixedShift;
        // c in fixed point rounded half away from zero (as llround rounds:
        // the whole part and the rest are exact), wrapped into [0, wrap);
        // an image of a power of two a side wraps by masking.
        const bool masks = t.masks;
        auto fixed = [masks](double c, int64_t wrap) {
            const double x = c * kFixedOne;
            int64_t f = static_cast<int64_t>(x);
            const double rest = x - static_cast<double>(f);
            if (rest >= 0.5) ++f;
            else if (rest <= -0.5) --f;
            if (masks) return f & (wrap - 1);
            f %= wrap;
            return f < 0 ? f + wrap : f;
        };
        int64_t u = fixed(u0, wrapU), v = fixed(v0, wrapV);
        const int64_t du = fixed((u1 - u0) / n, wrapU), dv = fixed((v1 - v0) / n, wrapV);
        const auto margin = static_cast<uint32_t>((kStepError + kTexelEdgeMargin) * kFixedOne);
        const int32_t width = w;
        const uint8_t* const image = pixels;
        for (int32_t j = 0; j < n; ++j) {
            const auto fu = static_cast<uint32_t>(u), fv = static_cast<uint32_t>(v);
            if (static_cast<uint32_t>(fu + margin) < 2 * margin || static_cast<uint32_t>(fv + margin) < 2 * margin)
                out[j] = Texel(x0 + j, l.y);
            else
                out[j] = image[static_cast<int32_t>(v >> kFixedShift) * width + static_cast<int32_t>(u >> kFixedShift)];
            u += du;
            if (u >= wrapU) u -= wrapU;
            v += dv;
            if (v >= wrapV) v -= wrapV;
        }
        return true;
    }

    // What holds all over a box of pixels (columns x0 .. x1, lines y0 ..
    // y1): every pixel lies in the quick range (the ray meets the plane on
    // one side all over it and no texel position reaches kQuickTexelLimit),
    // and no piece of two pixels or more on any of its lines may be stepped.
    struct BoxPlan {
        bool quick = false, stepless = false;
    };

    // A ratio of linear functions runs monotonically wherever its divisor
    // keeps its sign, so the box's corners decide the quick range. The
    // bends are linear in k within their magnitudes, and the divisor's
    // magnitude is largest at a corner: a box whose least bend (on one side
    // of zero all over) is too much for stepping where the divisor is
    // largest is too much for stepping anywhere in it.
    BoxPlan PlanBox(const Steps& t, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
        BoxPlan plan;
        if (x0 > x1 || y0 > y1) return plan;
        double first = 0, most = 0;
        for (const int32_t y : {y0, y1})
            for (const int32_t x : {x0, x1}) {
                const double k = (cy - y) * t.kPerLine;
                const double s = x - cx, den = t.da * s + t.db0 + t.db1 * k;
                if (first == 0) first = den;
                if (!(den * first > 0)) return plan;
                const double r = 1 / den;
                const double u = (t.ua * s + t.ub0 + t.ub1 * k) * r + t.uc, v = (t.va * s + t.vb0 + t.vb1 * k) * r + t.vc;
                if (!(std::max(std::fabs(u), std::fabs(v)) < kQuickTexelLimit)) return plan;
                most = std::max(most, std::fabs(den));
            }
        plan.quick = true;
        // The signed bends at the box's top and bottom lines.
        auto bends = [&](int32_t y, double* u, double* v) {
            const double k = (cy - y) * t.kPerLine;
            const double ub = t.ub0 + t.ub1 * k, vb = t.vb0 + t.vb1 * k, db = t.db0 + t.db1 * k;
            *u = t.da * (t.ua * db - ub * t.da);
            *v = t.da * (t.va * db - vb * t.da);
        };
        double u0, v0, u1, v1;
        bends(y0, &u0, &v0);
        bends(y1, &u1, &v1);
        auto least = [](double a, double b) { return a * b > 0 ? std::min(std::fabs(a), std::fabs(b)) : 0.0; };
        plan.stepless = std::max(least(u0, u1), least(v0, v1)) > kStepError * most * most * most;
        return plan;
    }

    // Row for a line whose every pixel is known to lie in the quick range
    // (PlanBox): pieces are stepped as Row steps them where the line's
    // perspective allows stepping a whole piece, else the line goes with
    // one division a pixel without a check per piece; `stepless`: stepping
    // is known not to be allowed.
    void RowInRange(const Steps& t, int32_t y, int32_t x0, int32_t count, bool stepless, uint8_t* out) const {
        // k by a product: a rounding apart from the quotient, far inside the margin.
        const double k = (cy - y) * t.kPerLine;
        if (stepless) {
            const double db = t.db0 + t.db1 * k;
            const double fixedUb = t.fixedUb0 + t.fixedUb1 * k, fixedVb = t.fixedVb0 + t.fixedVb1 * k;
            if (t.masks) DivideInRange<true>(QuickOf(t), y, db, fixedUb, fixedVb, x0, count, out);
            else DivideInRange<false>(QuickOf(t), y, db, fixedUb, fixedVb, x0, count, out);
            return;
        }
        const Line l = LineOf(t, y, k);
        const int32_t n = std::min(kStepPixels, count);
        const double s0 = x0 - cx;
        const double den0 = t.da * s0 + l.db, den1 = t.da * (s0 + count) + l.db;
        const double least = std::min(std::fabs(den0), std::fabs(den1));
        if (count >= kStepRowMin && den0 * den1 > 0 &&
            0.25 * n * n * std::max(l.bendU, l.bendV) <= kStepError * least * least * least) {
            for (int32_t i = 0; i < count; i += kStepPixels) {
                const int32_t m = std::min(kStepPixels, count - i);
                if (!StepPiece(t, l, x0 + i, m, out + i)) DividePiece(t, l, x0 + i, m, out + i);
            }
            return;
        }
        const double fixedUb = l.ub * kFixedOne, fixedVb = l.vb * kFixedOne;
        if (t.masks) DivideInRange<true>(QuickOf(t), y, l.db, fixedUb, fixedVb, x0, count, out);
        else DivideInRange<false>(QuickOf(t), y, l.db, fixedUb, fixedVb, x0, count, out);
    }

    // What the pixels of a line in the quick range are worked out from, in
    // 32.32 fixed point (scaling by a power of two rounds alike: the
    // products are DividePiece's times 2^32 exactly).
    struct QuickPixels {
        double da, ua, va, uc, vc;
        const uint8_t* image;
        uint32_t width, height;
        // A power-of-two image's row of a position: its whole part masked
        // and times the width, taken by one shift and mask of the fixed position.
        int rowShift;
        uint64_t rowMask;
    };
    QuickPixels QuickOf(const Steps& t) const {
        return {t.da,
                t.fixedUa,
                t.fixedVa,
                t.fixedUc,
                t.fixedVc,
                pixels,
                static_cast<uint32_t>(w),
                static_cast<uint32_t>(h),
                kFixedShift - t.widthShift,
                static_cast<uint64_t>(h - 1) << t.widthShift};
    }

    // Pixels x0 .. x0 + n - 1 of a line in the quick range, one division
    // each, as DividePiece works them out (to within a few roundings): the
    // positions in 32.32 fixed point, whose low word is the place within the
    // texel. A pixel within the margin of a texel's edge takes Texel.
    // (db and the fixed ub and vb are line y's.)
    template <bool kMasks>
    void DivideInRange(const QuickPixels& quick, int32_t y, double db, double fixedUb, double fixedVb, int32_t x0,
                       int32_t n, uint8_t* out) const {
        // Copies the stores to out cannot be taken to change.
        const QuickPixels q = quick;
        // Places strictly inside (margin, 1 - margin) of a texel, offset to start at 0.
        constexpr auto kLow = static_cast<uint32_t>(kTexelEdgeMargin * kFixedOne) + 1;
        constexpr uint32_t kInside = static_cast<uint32_t>(-kLow) - kLow;
        // The divisor and numerators run on by additions from exact values
        // at the start of each piece of kStepPixels: a few roundings more
        // than the products', far inside the margin.
        for (int32_t i = 0; i < n; i += kStepPixels) {
            const int32_t end = std::min(n, i + kStepPixels);
            const double s = x0 + i - cx;
            double den = q.da * s + db, nu = q.ua * s + fixedUb, nv = q.va * s + fixedVb;
            for (int32_t j = i; j < end; ++j) {
                const double r = 1 / den;
                const auto fu = static_cast<int64_t>(nu * r + q.uc), fv = static_cast<int64_t>(nv * r + q.vc);
                den += q.da;
                nu += q.ua;
                nv += q.va;
                if ((static_cast<uint32_t>(fu) - kLow > kInside) | (static_cast<uint32_t>(fv) - kLow > kInside)) {
                    out[j] = Texel(x0 + j, y);
                    continue;
                }
                if constexpr (kMasks) {
                    out[j] = q.image[((static_cast<uint64_t>(fv) >> q.rowShift) & q.rowMask) +
                                     ((static_cast<uint64_t>(fu) >> kFixedShift) & (q.width - 1))];
                } else {
                    const auto iu = static_cast<uint32_t>(fu >> kFixedShift) % q.width;
                    const auto iv = static_cast<uint32_t>(fv >> kFixedShift) % q.height;
                    out[j] = q.image[iv * q.width + iu];
                }
            }
        }
    }

    // Lines of a polygon whose box PlanBox found all in the quick range,
    // each line of the span list and no longer than a pixel row, gathered
    // into the batch: with one division a pixel where no line may be
    // stepped (`stepless`) or the line is too short to be worth stepping,
    // else as RowInRange works them out.
    template <bool kMasks>
    void QuickLines(const Steps& t, const PolygonLines& lines, bool stepless, RowBatch& batch) const {
        const QuickPixels quick = QuickOf(t);
        const double lineCy = cy, kPerLine = t.kPerLine;
        const double db0 = t.db0, db1 = t.db1, ub0 = t.fixedUb0, ub1 = t.fixedUb1, vb0 = t.fixedVb0, vb1 = t.fixedVb1;
        for (int32_t i = 0; i < lines.count; ++i) {
            const int32_t y = lines.y[i], x0 = lines.x0[i], count = lines.x1[i] - x0 + 1;
            assert(count > 0 && count <= kTexelRowMax);
            uint8_t* const texels = batch.Take(y, x0, count);
            if (stepless || count < kStepRowMin) {
                // k by a product: a rounding apart from the quotient, far inside the margin.
                const double k = (lineCy - y) * kPerLine;
                DivideInRange<kMasks>(quick, y, db0 + db1 * k, ub0 + ub1 * k, vb0 + vb1 * k, x0, count, texels);
            } else {
                RowInRange(t, y, x0, count, false, texels);
            }
        }
    }

    // Pixels x0 .. x0 + n - 1 with one division each; each pixel by Texel
    // where the piece reaches a place the ray runs along the plane or
    // positions out of the quick range.
    void DividePiece(const Steps& t, const Line& l, int32_t x0, int32_t n, uint8_t* out) const {
        const double s0 = x0 - cx, s1 = s0 + (n - 1);
        const double den0 = t.da * s0 + l.db, den1 = t.da * s1 + l.db;
        const double r0 = 1 / den0, r1 = 1 / den1;
        const double u0 = (t.ua * s0 + l.ub) * r0 + t.uc, u1 = (t.ua * s1 + l.ub) * r1 + t.uc;
        const double v0 = (t.va * s0 + l.vb) * r0 + t.vc, v1 = (t.va * s1 + l.vb) * r1 + t.vc;
        // Between the ends den keeps its sign, so U and V run monotonically.
        if (!(den0 * den1 > 0) ||
            !(std::max({std::fabs(u0), std::fabs(u1), std::fabs(v0), std::fabs(v1)}) < kQuickTexelLimit)) {
            for (int32_t j = 0; j < n; ++j) out[j] = Texel(x0 + j, l.y);
            return;
        }
        // Copies the stores to out cannot be taken to change.
        const double da = t.da, db = l.db, ua = t.ua, ub = l.ub, va = t.va, vb = l.vb;
        const double uc = t.ucPositive, vc = t.vcPositive;
        const int64_t width = w, height = h;
        const bool masks = t.masks;
        const uint8_t* const image = pixels;
        double s = s0;
        for (int32_t j = 0; j < n; ++j, s += 1) {
            const double r = 1 / (da * s + db);
            const double u = (ua * s + ub) * r + uc, v = (va * s + vb) * r + vc;
            auto iu = static_cast<int64_t>(u), iv = static_cast<int64_t>(v);
            const double fu = u - static_cast<double>(iu), fv = v - static_cast<double>(iv);
            if (!(std::fabs(fu - 0.5) < 0.5 - kTexelEdgeMargin) | !(std::fabs(fv - 0.5) < 0.5 - kTexelEdgeMargin)) {
                out[j] = Texel(x0 + j, l.y);
                continue;
            }
            if (masks) {
                iu &= width - 1;
                iv &= height - 1;
            } else {
                iu %= width;
                iv %= height;
            }
            out[j] = image[iv * width + iu];
        }
    }
};

}  // namespace

int32_t DrawTexturedPolygon(const uint8_t* record, const uint8_t* polygon) {
    if (!record || !polygon || !(record[POLY_FLAGS] & POLYFLAG_ELLIPSE)) return 0;
    int32_t n = LoadU16(polygon, POLY_COUNT) & kPolyCountMask;
    if (n < 3 || n > 2 * kViewPointCount) return 0;
    TextureMap map;
    if (!map.Load(record)) return 0;
    const int32_t left = ViewWord(VIEWREC_LEFT), right = ViewWord(VIEWREC_RIGHT), top = ViewWord(VIEWREC_TOP), bottom = ViewWord(VIEWREC_BOTTOM);
    const int32_t ps = PointSize();
    int16_t xs[2 * kViewPointCount], ys[2 * kViewPointCount];
    for (int32_t v = 0; v < n; ++v) {
        xs[v] = LoadI16(polygon, static_cast<size_t>(6 + v * ps));
        ys[v] = LoadI16(polygon, static_cast<size_t>(8 + v * ps));
    }
    // The lines within the view and the span list's lines; the box they
    // fill (a line's ends may round a pixel past the polygon's corners):
    // where all of it is in the quick range, lines skip the checks of each
    // piece, and where no line of it may be stepped, the test for stepping
    // too. Lines outside the span list's are never drawn.
    const int32_t lineTop = std::max(top, 0);
    const int32_t lineBottom = std::min(bottom, kSpanListLines - 1);
    PolygonLines lines;
    WalkPolygonRows(xs, ys, n, [&](int32_t y, int32_t x0, int32_t x1) {
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        if (y >= lineTop && y <= lineBottom && x0 <= x1) lines.Add(y, x0, x1);
    });
    if (lines.count == 0) return 1;
    const TextureMap::Steps steps = map.StepsOf();
    const TextureMap::BoxPlan plan =
        map.PlanBox(steps, lines.left, lines.right, lines.y[0], lines.y[lines.count - 1]);
    RowBatch batch;
    // The common case, lines in the quick range no longer than a pixel row
    // gathered for the display, goes by a loop of its own.
    if (plan.quick && batch.Together() && lines.right - lines.left < kTexelRowMax) {
        if (steps.masks) map.QuickLines<true>(steps, lines, plan.stepless, batch);
        else map.QuickLines<false>(steps, lines, plan.stepless, batch);
        return 1;
    }
    for (int32_t i = 0; i < lines.count; ++i) {
        const int32_t y = lines.y[i];
        for (int32_t from = lines.x0[i]; from <= lines.x1[i]; from += kTexelRowMax) {
            const int32_t count = std::min(kTexelRowMax, lines.x1[i] - from + 1);
            uint8_t* const texels = batch.Room(count);
            if (plan.quick) map.RowInRange(steps, y, from, count, plan.stepless, texels);
            else map.Row(steps, y, from, count, texels);
            batch.Add(y, from, count);
        }
    }
    return 1;
}
