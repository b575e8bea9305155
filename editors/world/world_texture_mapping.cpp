/*
 * Builds, edits, removes and converts the texture-mapping records that objects carry in the world
 * block, together with the list of images those records refer to. An edit enters through
 * ApplyTextureToFacet, which picks the facets, sets the projection box, temporarily takes the
 * anchor's turn and parent out of the transform, and then handles the objects of a subtree one by
 * one. For each object the image is first given a place in its list, then the mapping record is
 * rebuilt or changed in place, and TidyTextureRecords brings the remaining records into line. A
 * load takes a separate route through RefreshObjectTextureMaps, which turns older texture records
 * into mapping records without undo. The box, the colour range, the cut object and the point
 * buffer are shared globals, so they must be set before the step that reads them, and calls must
 * not overlap. Records can move when one is inserted, resized or deleted, which is why pointers
 * are looked up again after such a step.
 */
#include "editors/world/world_texture_mapping.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/world_editor_services.h"

// Centre and half size, in world units, of the box that NormaliseShapePoints scales by. SetBox or
// RefreshOne must fill it first.
T_TEXMAPBOX gTexMapBox = {};
// Inclusive at both ends. It is consulted only when a Filter has no facet number of its own.
int32_t gTexColourRange[2] = {0, 255};
// The object whose parent link is cut while an apply runs; a negative value means none.
int16_t gTexCutObject = -1;
// Nonzero lets TidyTextureRecords drop list entries that no mapping entry refers to.
int32_t gTexPurge = 0;
// Gates the undo saves made while tidying. Those saves also pass through sRecordUndo, so both must
// be set for a deletion to be recorded.
int32_t gTexUndoOn = 1;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kBoxCorners = 8;
constexpr int32_t kLastColour = 255;
constexpr uint8_t kFacetNotMapped = FACET_MESH_HEAD;  // facets with this attribute bit get no entry
constexpr int32_t kMinMappedVertices = 3;
constexpr int32_t kAnimationsCellWord = 8;  // the current cell in the high byte
constexpr int32_t kAnimationsCellShift = 8;
constexpr uint32_t kConfigFlagLitColours = 0x200;
constexpr int32_t kRotationAngles = 3;

// Undo bytes are saved while this is set (a load's refresh records nothing).
bool sRecordUndo = true;
// The normalised points of the object being mapped, three per point.
std::vector<double> sPoints;

// Must run before the bytes at `at` change, since it hands over the live bytes. An edit that keeps
// the size passes the same length twice.
void SaveBytes(int32_t length, int32_t newLength, const uint8_t* at) {
    if (sRecordUndo) SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, newLength, at);
}

uint8_t* WorldEnd() { return gWorldBlock + gWorldBlockUsed; }

// Replaces the record `at` of oldLength bytes (0: an insertion at `at`).
void Replace(uint8_t* at, int32_t oldLength, const uint8_t* bytes, int32_t newLength, bool save = true) {
    assert(at && oldLength >= 0 && newLength >= 0);
    // New content goes through PutAttributeRecord, which is told by its last argument whether to
    // save undo. A deletion (null bytes or zero length) saves the old bytes itself and then closes
    // the gap.
    if (bytes && newLength > 0) {
        PutAttributeRecord(at, oldLength, bytes, newLength, save && sRecordUndo ? UNDO_KIND_WORLD : kRecordUnsaved);
        return;
    }
    if (save) SaveBytes(oldLength, newLength, at);
    // This call takes the new length before the old one, the reverse of SaveBytes and of this
    // function's own parameters.
    ReplaceWorldBytes(at, newLength, oldLength, WorldEnd(), bytes);
}

// Where a new record goes: right after the object's header record.
uint8_t* AfterHeader(int16_t object) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? h + LoadU16(h, ATTRHEAD_LENGTH) : nullptr;
}

int32_t Length(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }

// ---- the shape, read with every index checked ------------------------------------------------
struct ShapeView {
    uint8_t* shape = nullptr;
    const uint8_t* points = nullptr;  // section
    int32_t pointCount = 0;           // with the 8 corners
    const uint8_t* edges = nullptr;   // section
    int32_t edgeCount = 0;
    const uint8_t* facets = nullptr;  // section
    int32_t facetLength = 0;
    int32_t facetCount = 0;
};

uint8_t* ShapeOf(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? ShapeRecordOf(LoadI16(h, OBJ_SHAPE)) : nullptr;
}

// Fills the view and fails when the edges or facets are missing or too short for their heads. The
// pointers lead into the live shape, so a view is meant for immediate use and not for keeping.
bool ReadShape(int16_t object, ShapeView* v) {
    v->shape = ShapeOf(object);
    if (!v->shape) return false;
    v->points = CheckedShapeSection(v->shape, SHAPE_SECTION_POINTS);
    v->edges = CheckedShapeSection(v->shape, SHAPE_SECTION_EDGES);
    v->facets = CheckedShapeSection(v->shape, SHAPE_SECTION_FACETS);
    if (!v->edges || !v->facets) return false;
    if (Length(v->edges) < kSectionRecords || Length(v->facets) < kSectionRecords) return false;
    // A shape over the box corners alone may have no points section.
    const bool points = v->points && Length(v->points) >= kPointsFirst;
    // The eight box corners are counted along with the stored points: a section with 20 points
    // gives 28, and no usable section gives 8.
    v->pointCount = (points ? std::min<int32_t>(LoadU16(v->points, kPointsCount), kMaxShapePoints) : 0) + kBoxCorners;
    // The stored count is held to the number of whole edges the section length has room for, so an
    // edge index below edgeCount can be read.
    v->edgeCount = std::min<int32_t>(LoadU16(v->edges, kSectionCount), (Length(v->edges) - kSectionRecords) / T_SHAPEEDGE::kSize);
    v->facetLength = Length(v->facets);
    // Facet records vary in size, so this count cannot be checked by a division; ForEachFacet
    // tests each record as it reaches it.
    v->facetCount = LoadU16(v->facets, kSectionCount);
    return true;
}

// Calls f(facet record) for every facet record lying whole in the section.
template <typename F>
void ForEachFacet(const ShapeView& s, F f) {
    int32_t at = kSectionRecords;
    // The smallest possible record must fit before its vertex count may be read; the full size is
    // known only after that and is tested separately below.
    for (int32_t i = 0; i < s.facetCount && at + T_SHAPEFACET::Size(0) <= s.facetLength; ++i) {
        const uint8_t* facet = s.facets + at;
        const int32_t size = T_SHAPEFACET::Size(facet[T_SHAPEFACET::kVertexCount]);
        if (at + size > s.facetLength) return;
        f(facet);
        at += size;
    }
}

// The first facet with the number wins. Numbers are matched by search because they need not equal
// the position in the section.
const uint8_t* FindFacet(const ShapeView& s, int32_t number) {
    const uint8_t* found = nullptr;
    ForEachFacet(s, [&](const uint8_t* f) {
        if (!found && LoadU16(f, T_SHAPEFACET::kNumber) == number) found = f;
    });
    return found;
}

// Facets with fewer than three vertices span no plane, and the coordinate code relies on at least
// three being there.
bool Eligible(const uint8_t* facet) {
    return facet[T_SHAPEFACET::kVertexCount] >= kMinMappedVertices && !(facet[T_SHAPEFACET::kAttributes] & kFacetNotMapped);
}

// The point of vertex k of the facet: -1 when its edge or point lies outside the shape.
int32_t VertexPoint(const ShapeView& s, const uint8_t* facet, int32_t k) {
    // A reference packs an edge index with a direction bit. The bit picks which end of the edge is
    // the vertex, so two facets can share one edge and walk it in opposite directions.
    const uint16_t ref = LoadU16(facet, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k));
    const int32_t e = ref & kEdgeRefIndex;
    if (e >= s.edgeCount) return -1;
    const int32_t p = EdgeListPoint(reinterpret_cast<const int16_t*>(s.edges + kSectionRecords), e, (ref & kEdgeRefReversed) ? 1 : 0);
    // Only the upper bound needs a test here: a negative point number passes through and is still
    // read as a failure by FacetPoints.
    return p < s.pointCount ? p : -1;
}

// The facet's n vertex points; false when one lies outside the shape.
bool FacetPoints(const ShapeView& s, const uint8_t* facet, std::vector<int32_t>* out) {
    // On failure the vector is left partly filled, so callers must test the result before using
    // it.
    const int32_t n = facet[T_SHAPEFACET::kVertexCount];
    out->resize(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        (*out)[size_t(k)] = VertexPoint(s, facet, k);
        if ((*out)[size_t(k)] < 0) return false;
    }
    return true;
}

// ---- record walks ----------------------------------------------------------------------------

void ResetMappingHead(uint8_t* e) {
    // The initial fields are copies of the current ones, so the image and pixel size must already
    // be stored in the entry when this runs.
    StoreU16(e, TEXMAPENT_INITIAL_IMAGE, LoadU16(e, TEXMAPENT_IMAGE));
    StoreU16(e, TEXMAPENT_INITIAL_PIXEL_SIZE, LoadU16(e, TEXMAPENT_PIXEL_SIZE));
    StoreI16(e, TEXMAPENT_SCALE_X, kScaleOne);
    StoreI16(e, TEXMAPENT_SCALE_Y, kScaleOne);
    StoreU16(e, TEXMAPENT_OFFSET_X, 0);
    StoreU16(e, TEXMAPENT_OFFSET_Y, 0);
}

// A record under construction: head, then entries.
struct RecordBuilder {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    explicit RecordBuilder(uint16_t flags) {
        // The resize zero-fills the head, so length and count stay 0 until Finish writes them. The
        // bytes are no valid record before that.
        bytes.resize(TEXMAP_ENTRIES);
        StoreI16(bytes.data(), ATTRHEAD_TYPE, ATTR_TEXTURE_MAPPING);
        StoreU16(bytes.data(), TEXMAP_FLAGS, flags);
    }
    // Add does not enforce this limit. Code that may grow a record beyond its source has to ask
    // first; copying a subset of an existing record cannot exceed the old size.
    bool Fits(int32_t size) const { return int32_t(bytes.size()) + size <= kMaxTexRecordLength; }
    void Add(const uint8_t* entry, int32_t size) {
        bytes.insert(bytes.end(), entry, entry + size);
        ++count;
    }
    void Finish() {
        StoreU16(bytes.data(), ATTRHEAD_LENGTH, uint16_t(bytes.size()));
        StoreU16(bytes.data(), ATTRREC_COUNT, uint16_t(count));
    }
};

// ---- the facet filter ------------------------------------------------------------------------
struct Filter {
    int32_t facet;  // -1: every facet in the colour range
    const uint8_t* colours;
    int32_t colourCount;
    // An explicit facet number ignores colours altogether. Otherwise the number is a 1-based index
    // into the colour table, so facet 5 is judged by colours[4], and a number outside the table is
    // refused.
    bool Takes(int32_t number) const {
        if (facet >= 0) return number == facet;
        if (number < 1 || number > colourCount) return false;
        const int32_t c = colours[number - 1];
        return c >= gTexColourRange[0] && c <= gTexColourRange[1];
    }
};

// The colour pointer leads into live record or shape data, so a filter should be made after
// insertions that could move it and used before the next one.
Filter MakeFilter(int16_t object, int32_t facet) {
    Filter f{facet, nullptr, 0};
    f.colours = FacetColoursOfObject(object, &f.colourCount);
    return f;
}

// ---- geometry --------------------------------------------------------------------------------
struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Comp(V3 a, int i) { return i == 0 ? a.x : i == 1 ? a.y : a.z; }
// Points are stored as three consecutive doubles, so point 4 starts at index 12.
V3 Point(const double* pts, int32_t p) { return {pts[3 * p], pts[3 * p + 1], pts[3 * p + 2]}; }

// Solves d = s a + t b in the coordinate plane that leaves out the normal's
// largest component (ties: the first axis). False when the plane is degenerate.
bool SolveInPlane(V3 d, V3 a, V3 b, V3 normal, double* s, double* t) {
    const double nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    // The largest normal component marks the plane in which the facet's projection has the most
    // area, which keeps the determinant away from zero. A normal of (0, 0, 5) leaves out z and
    // solves in x and y.
    const int drop = (nx >= ny && nx >= nz) ? 0 : (ny >= nz ? 1 : 2);
    const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
    // Cramer's rule on two equations. With a = (1, 0), b = (0, 2) and d = (3, 4) the determinant
    // is 2, giving s = 3 and t = 2.
    const double det = Comp(a, i0) * Comp(b, i1) - Comp(a, i1) * Comp(b, i0);
    // s and t are not written in this case, so callers set both to zero beforehand.
    if (det == 0) return false;
    *s = (Comp(d, i0) * Comp(b, i1) - Comp(d, i1) * Comp(b, i0)) / det;
    *t = (Comp(a, i0) * Comp(d, i1) - Comp(a, i1) * Comp(d, i0)) / det;
    return true;
}

// Lays a flat coordinate frame on the facet: u runs from the first vertex towards the last, v at
// right angles to it in the facet's plane. The values are lengths, not yet fractions; FacetCoords
// stretches them to 0..1.
void FitFacetCoords(const std::vector<int32_t>& vp, const double* pts, std::vector<double>* uv) {
    const size_t n = vp.size();
    const V3 p0 = Point(pts, vp[0]);
    const V3 a = Sub(Point(pts, vp[n - 1]), p0), b = Sub(Point(pts, vp[1]), p0);
    // This double cross product is the part of b perpendicular to a, scaled by a's squared length.
    // It points to the side on which the second vertex lies, so that vertex gets a positive v.
    const V3 c = Cross(Cross(a, b), a);
    const double la = std::sqrt(Dot(a, a)), lc = std::sqrt(Dot(c, c));
    uv->assign(2 * n, 0.0);
    // When the first and last vertices coincide, or the first three directions give no plane,
    // every coordinate stays zero and the divisions below are avoided.
    if (la == 0 || lc == 0) return;
    const V3 au{a.x / la, a.y / la, a.z / la}, cu{c.x / lc, c.y / lc, c.z / lc};
    const V3 normal = Cross(au, cu);
    for (size_t k = 0; k < n; ++k) {
        double s = 0, t = 0;
        SolveInPlane(Sub(Point(pts, vp[k]), p0), au, cu, normal, &s, &t);
        (*uv)[2 * k] = s;
        (*uv)[2 * k + 1] = t;
    }
}

void BoxFacetCoords(const std::vector<int32_t>& vp, const double* pts, std::vector<double>* uv) {
    const size_t n = vp.size();
    const V3 p0 = Point(pts, vp[0]);
    // Taken from the two edges that meet at the first vertex. Its length does not matter, only
    // which component is largest and what sign it has.
    const V3 nrm = Cross(Sub(Point(pts, vp[n - 1]), p0), Sub(Point(pts, vp[1]), p0));
    const double ax = std::fabs(nrm.x), ay = std::fabs(nrm.y), az = std::fabs(nrm.z);
    // Ties favour y, then z, then x: a normal of (1, 1, 0) is mapped along y and (1, 0, 1) along
    // z.
    const int axis = (ay >= ax && ay >= az) ? 1 : (az >= ax ? 2 : 0);
    uv->assign(2 * n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const V3 p = Point(pts, vp[k]);
        double u, v;
        if (axis == 0) {
            // Normalised points run from -0.5 to 0.5 within the box, so the 0.5 moves them to
            // 0..1. The sign of the normal reverses one coordinate, because opposite sides are
            // seen from opposite directions and one would otherwise show the image mirrored.
            u = nrm.x < 0 ? 0.5 - p.z : p.z + 0.5;
            v = 0.5 - p.y;
        } else if (axis == 1) {
            u = p.x + 0.5;
            v = nrm.y < 0 ? p.z + 0.5 : 0.5 - p.z;
        } else {
            u = nrm.z < 0 ? p.x + 0.5 : 0.5 - p.x;
            v = 0.5 - p.y;
        }
        (*uv)[2 * k] = u;
        (*uv)[2 * k + 1] = v;
    }
}

// Projects every point in place for the planar, cylindrical and spherical
// kinds: x holds u and y holds v afterwards.
void ProjectPoints(int32_t kind, double* pts, int32_t count) {
    // The points are overwritten, so this may run only once on a freshly normalised buffer. The
    // third value is cleared since later steps read just u and v.
    for (int32_t i = 0; i < count; ++i) {
        double* p = pts + 3 * i;
        const double x = p[0], y = p[1], z = p[2];
        double u, v;
        if (kind == TEXMAP_CYLINDRICAL || kind == TEXMAP_SPHERICAL) {
            double theta = std::atan2(x, z);
            // atan2 gives -pi..pi; the shift makes one full turn from 0 up to 2 pi, so u falls
            // from 1 towards 0. A point at x = 1, z = 0 has an angle of pi / 2 and gets u = 0.75.
            if (theta < 0) theta += 2 * kPi;
            u = 1 - theta / (2 * kPi);
            // Both forms put v = 0 at the top: the cylinder at y = 0.5, the sphere where the
            // direction points straight up, as the elevation pi / 2 gives 1 - pi / pi.
            v = kind == TEXMAP_CYLINDRICAL ? 0.5 - y : 1 - (std::atan2(y, std::sqrt(x * x + z * z)) + kPi / 2) / kPi;
        } else {
            u = x + 0.5;
            v = z + 0.5;
        }
        p[0] = u;
        p[1] = v;
        p[2] = 0;
    }
}

// The facet's coordinates for the mapping type; false when a vertex lies
// outside the shape.
bool FacetCoords(const ShapeView& s, const uint8_t* facet, int32_t mappingType, const double* pts, std::vector<double>* uv) {
    std::vector<int32_t> vp;
    // Fit and box work on the facet's own geometry in space, while the other kinds only pick up
    // what ProjectPoints already left in the buffer.
    if (!FacetPoints(s, facet, &vp)) return false;
    const size_t n = vp.size();
    const int32_t kind = mappingType & TEXMAP_KIND_MASK;
    if (kind == TEXMAP_FIT) FitFacetCoords(vp, pts, uv);
    else if (kind == TEXMAP_BOX) BoxFacetCoords(vp, pts, uv);
    else {
        uv->assign(2 * n, 0.0);
        for (size_t k = 0; k < n; ++k) {
            (*uv)[2 * k] = pts[3 * vp[k]];
            (*uv)[2 * k + 1] = pts[3 * vp[k] + 1];
        }
    }
    // Reads the first pair without a check, so the facet needs at least one vertex; the caller
    // passes eligible facets, which have three or more.
    double minU = (*uv)[0], maxU = minU, minV = (*uv)[1], maxV = minV;
    for (size_t k = 0; k < n; ++k) {
        minU = std::min(minU, (*uv)[2 * k]);
        maxU = std::max(maxU, (*uv)[2 * k]);
        minV = std::min(minV, (*uv)[2 * k + 1]);
        maxV = std::max(maxV, (*uv)[2 * k + 1]);
    }
    // A spread above half a turn means the facet crosses the seam where u jumps from 1 to 0.
    // Raising the low side keeps it short: 0.95 and 0.05 become 0.95 and 1.05, a width of 0.1
    // instead of 0.9 running backwards round the whole image.
    if ((kind == TEXMAP_CYLINDRICAL || kind == TEXMAP_SPHERICAL) && maxU - minU > 0.5) {
        for (size_t k = 0; k < n; ++k)
            if ((*uv)[2 * k] < 0.5) (*uv)[2 * k] += 1;
    }
    // Stretches the facet's own extent to exactly 0..1 in each direction. An extent of zero gives
    // 0 rather than a division by zero.
    if (kind == TEXMAP_FIT) {
        for (size_t k = 0; k < n; ++k) {
            (*uv)[2 * k] = maxU > minU ? ((*uv)[2 * k] - minU) / (maxU - minU) : 0;
            (*uv)[2 * k + 1] = maxV > minV ? ((*uv)[2 * k + 1] - minV) / (maxV - minV) : 0;
        }
    }
    // Only the planar projection along y has its v turned over, so 0.2 becomes 0.8.
    if (kind == TEXMAP_PLANAR && (mappingType & TEXMAP_AXIS_MASK) == TEXMAP_AXIS_Y)
        for (size_t k = 0; k < n; ++k) (*uv)[2 * k + 1] = 1 - (*uv)[2 * k + 1];
    return true;
}

void WriteEntryHead(uint8_t* e, int32_t facet, int32_t n, uint16_t imageRef) {
    StoreU16(e, TEXMAPENT_FACET, uint16_t(facet));
    StoreU16(e, TEXMAPENT_VERTICES, uint16_t(n));
    StoreU16(e, TEXMAPENT_IMAGE, imageRef);
    // ResetMappingHead copies this zero and the image above into the initial fields, so it has to
    // come last.
    StoreU16(e, TEXMAPENT_PIXEL_SIZE, 0);
    ResetMappingHead(e);
}

void WriteCoords(uint8_t* e, const std::vector<double>& uv) {
    // Coordinates are computed as doubles but stored as 32-bit floats, u and v alternating in
    // vertex order.
    for (size_t k = 0; k < uv.size(); ++k) StoreF32(e, TEXMAPENT_COORDS + 4 * k, float(uv[k]));
}

// The new mapping record for the selected eligible facets; empty when no entry.
std::vector<uint8_t> BuildMappingRecord(int16_t object, const Filter& filter, uint16_t imageRef, int32_t mappingType,
                                        double* pts, int32_t count) {
    ShapeView s;
    // Without facet colours nothing is built, even when the filter names a single facet.
    if (!filter.colours || !ReadShape(object, &s)) return {};
    const int32_t kind = mappingType & TEXMAP_KIND_MASK;
    // Fit and box need the points in space, so these are left as they are.
    if (kind != TEXMAP_FIT && kind != TEXMAP_BOX) ProjectPoints(kind, pts, count);
    RecordBuilder b(TEXMAPF_LIT);
    // ForEachFacet cannot be stopped from inside the callback, so this flag turns the remaining
    // calls into no-ops.
    bool full = false;
    std::vector<double> uv;
    std::vector<uint8_t> entry;
    ForEachFacet(s, [&](const uint8_t* facet) {
        if (full || !Eligible(facet)) return;
        const int32_t n = facet[T_SHAPEFACET::kVertexCount];
        if (!b.Fits(TexMapEntrySize(n))) {
            full = true;  // this facet and all after it get no entry
            return;
        }
        const int32_t number = LoadU16(facet, T_SHAPEFACET::kNumber);
        if (!filter.Takes(number) || !FacetCoords(s, facet, mappingType, pts, &uv)) return;
        // The buffer is reused between facets and must be cleared, so that no byte of an earlier
        // entry survives in fields that are not written.
        entry.assign(size_t(TexMapEntrySize(n)), 0);
        WriteEntryHead(entry.data(), number, n, imageRef);
        WriteCoords(entry.data(), uv);
        b.Add(entry.data(), int32_t(entry.size()));
    });
    // An empty result tells the caller to leave the existing record as it is, which differs from a
    // record with no entries.
    if (b.count == 0) return {};
    b.Finish();
    return b.bytes;
}

// ---- the textures-used list ------------------------------------------------------------------
int32_t ListCount(const uint8_t* list) {
    // Counts the reserved entry 0 as well, and never more entries than the record's length can
    // hold.
    return std::min<int32_t>(LoadU16(list, TEXUSED_COUNT), (Length(list) - TEXUSED_ENTRIES) / kTexUsedEntrySize);
}
uint16_t ListEntry(const uint8_t* list, int32_t i) { return LoadU16(list, size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * i)); }

std::vector<uint8_t> MakeList(const std::vector<uint16_t>& images) {
    std::vector<uint8_t> r(size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * images.size()));
    StoreI16(r.data(), ATTRHEAD_TYPE, ATTR_TEXTURES_USED);
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(r.size()));
    StoreU16(r.data(), TEXUSED_COUNT, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) StoreU16(r.data(), TEXUSED_ENTRIES + kTexUsedEntrySize * i, images[i]);
    return r;
}

// Returns the list position that mapping entries store as their image reference, adding the image
// when it is missing. -1 means this object must be skipped. Adding may insert or resize a record,
// so record pointers taken before the call are stale afterwards.
int32_t TexturesUsedIndex(int16_t object, int32_t image, int32_t operation) {
    ShapeView s;
    int32_t colourCount = 0;
    if (!FacetColoursOfObject(object, &colourCount) || !ReadShape(object, &s)) return -1;
    // Only an apply may give an object its first mapping; the other operations have nothing to
    // work on without one.
    if (!GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING) && operation != TEXOP_APPLY) return -1;
    // A removal stores no reference, so the list is not touched and 0 merely signals that the work
    // may go on.
    if (operation == TEXOP_REMOVE) return 0;
    uint8_t* list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    if (!list || Length(list) < TEXUSED_ENTRIES) {
        if (list) return -1;  // a list too short to read is left alone
        // Entry 0 is reserved, so the first image of a new list lands at position 1.
        const std::vector<uint8_t> fresh = MakeList({0, uint16_t(image)});
        Replace(AfterHeader(object), 0, fresh.data(), int32_t(fresh.size()));
        return 1;
    }
    const int32_t count = ListCount(list);
    for (int32_t i = 1; i < count; ++i)
        if (ListEntry(list, i) == image) return i;
    // An emptied position is reused before the list grows. This keeps existing references valid
    // and needs only a two-sided save of the one entry.
    for (int32_t i = 1; i < count; ++i) {
        if (ListEntry(list, i) != 0) continue;
        uint8_t* at = list + TEXUSED_ENTRIES + kTexUsedEntrySize * i;
        SaveBytes(kTexUsedEntrySize, kTexUsedEntrySize, at);
        StoreU16(at, 0, uint16_t(image));
        return i;
    }
    // A list at its size limit refuses the image, and the object is then left without the new
    // texture.
    if (Length(list) + kTexUsedEntrySize > kMaxTexRecordLength) return -1;
    std::vector<uint16_t> images;
    for (int32_t i = 0; i < count; ++i) images.push_back(ListEntry(list, i));
    // Appending keeps earlier positions unchanged. A list of 0, 7, 9 that receives 12 becomes 0,
    // 7, 9, 12 and the result is 3.
    images.push_back(uint16_t(image));
    if (images.size() == 1) images.insert(images.begin(), 0);  // entry 0 stays the empty one
    const std::vector<uint8_t> grown = MakeList(images);
    Replace(list, Length(list), grown.data(), int32_t(grown.size()));
    return int32_t(images.size()) - 1;
}

void DeleteRecord(int16_t object, int32_t type) {
    // Does nothing when the object has no such record. The undo choice here follows gTexUndoOn,
    // unlike the default of Replace.
    if (uint8_t* r = GetObjectAttr(uint32_t(object), type)) Replace(r, Length(r), nullptr, 0, gTexUndoOn != 0);
}

// The bytes of the object's records from its header to its end mark, the mark included.
int32_t RunLength(const uint8_t* h) {
    // Adds up record lengths until a negative type marks the end, then adds the two bytes of the
    // mark: records of 40, 12 and 8 bytes give 62.
    const uint8_t* end = WorldEnd();
    const uint8_t* p = h;
    while (end - p >= 4 && LoadI16(p, ATTRHEAD_TYPE) >= 0) {
        const int32_t len = Length(p);
        // A length below 4 could stop the walk from advancing, and one past the world's end would
        // lead outside the block, so either gives -1.
        if (len < 4 || len > end - p) return -1;
        p += len;
    }
    return int32_t(p - h) + 2;
}

}  // namespace

// Brings an object's texture records into agreement after a change. The order matters: whether the
// list may go depends on which of the other two records are left, and the run length can be
// counted only once all sizes are final.
void TidyTextureRecords(int16_t object) {
    uint8_t* map = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    if (map && LoadU16(map, ATTRREC_COUNT) == 0) {
        DeleteRecord(object, ATTR_TEXTURE_MAPPING);
        map = nullptr;
    }
    // A mapping replaces the older texture record, so the two do not stay side by side.
    if (map && GetObjectAttr(uint32_t(object), ATTR_TEXTURE)) DeleteRecord(object, ATTR_TEXTURE);
    // Looked up again because a deletion above can have moved the mapping.
    map = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    if (!map && !GetObjectAttr(uint32_t(object), ATTR_TEXTURE)) DeleteRecord(object, ATTR_TEXTURES_USED);
    uint8_t* list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    if (map && list && gTexPurge && Length(list) >= TEXUSED_ENTRIES) {
        const int32_t count = ListCount(list);
        std::vector<uint8_t> used(size_t(count), 0);
        ForEachTextureMapEntry(map, [&](uint8_t* e) {
            // The initial image counts as a use too, otherwise a purge could remove an image that
            // the entry still refers to through that field.
            for (int32_t field : {TEXMAPENT_IMAGE, TEXMAPENT_INITIAL_IMAGE}) {
                const int32_t r = LoadU16(e, size_t(field));
                if (r >= 1 && r < count) used[size_t(r)] = 1;
            }
        });
        std::vector<uint16_t> kept{0};
        // Maps old positions to new ones. For a list of 0, 5, 8, 5 with positions 1 and 3 in use,
        // the kept list is 0, 5 and both positions become 1, so duplicates are merged as well.
        std::vector<int32_t> remap(size_t(count), 0);
        for (int32_t i = 1; i < count; ++i) {
            if (!used[size_t(i)]) continue;
            const uint16_t image = ListEntry(list, i);
            const auto same = std::find(kept.begin() + 1, kept.end(), image);
            if (same != kept.end()) {
                remap[size_t(i)] = int32_t(same - kept.begin());
            } else {
                kept.push_back(image);
                remap[size_t(i)] = int32_t(kept.size()) - 1;
            }
        }
        // An equal size means that nothing was dropped or merged, so both records can stay
        // untouched.
        if (int32_t(kept.size()) < count) {
            // The references are rewritten before the list is replaced, while the mapping pointer
            // still holds. The size does not change, hence the equal lengths.
            if (gTexUndoOn) SaveBytes(Length(map), Length(map), map);
            ForEachTextureMapEntry(map, [&](uint8_t* e) {
                for (int32_t field : {TEXMAPENT_IMAGE, TEXMAPENT_INITIAL_IMAGE}) {
                    const int32_t r = LoadU16(e, size_t(field));
                    // A reference beyond the list has no new position and is left as it stands.
                    if (r < count) StoreU16(e, size_t(field), uint16_t(remap[size_t(r)]));
                }
            });
            const std::vector<uint8_t> shorter = MakeList(kept);
            list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
            Replace(list, Length(list), shorter.data(), int32_t(shorter.size()), gTexUndoOn != 0);
        }
    }
    if (uint8_t* h = GetObjectHeader(uint32_t(object))) {
        const int32_t run = RunLength(h);
        // The field has 16 bits, so a longer run, or a walk that failed, leaves the stored value
        // alone. An unchanged value causes no undo entry.
        if (run > 0 && run <= 0xFFFF && LoadU16(h, OBJ_RUN_LENGTH) != run) {
            if (gTexUndoOn) SaveBytes(2, 2, h + OBJ_RUN_LENGTH);
            StoreU16(h, OBJ_RUN_LENGTH, uint16_t(run));
        }
    }
}

// Tries the sources in order: lit colours when the configuration asks for them, the object's
// animated colours, its current colours, then the shape's animated and plain colours. The table is
// indexed by facet number minus one. The pointer leads into live data, and null comes with a count
// of 0.
const uint8_t* FacetColoursOfObject(int16_t object, int32_t* count) {
    *count = 0;
    if (!GetObjectHeader(uint32_t(object))) return nullptr;
    auto cellOf = [&]() -> int32_t {
        const uint8_t* a = GetObjectAttr(uint32_t(object), ATTR_ANIMATIONS);
        // The word ends at byte 10, so a shorter record counts as having no current cell. A word
        // of 0x0300 gives cell 3.
        if (!a || Length(a) < kAnimationsCellWord + 2) return 0;
        return LoadU16(a, kAnimationsCellWord) >> kAnimationsCellShift;
    };
    // A block of colours per cell: size at +4, blocks at +6, from +8.
    auto cellBlock = [&](const uint8_t* r, int32_t length, int32_t cell) -> const uint8_t* {
        const int32_t size = LoadU16(r, ANIMCOL_PER_CEL), blocks = LoadU16(r, ANIMCOL_CELS);
        if (size <= 0) return nullptr;
        // Cells count from 1, and a number out of range falls back to the first block. With 6
        // colours per cell, cell 3 starts 12 bytes after the first block.
        const int32_t index = (cell < 1 || cell > blocks) ? 0 : cell - 1;
        int32_t at = ANIMCOL_FIRST + index * size;
        // A block that runs past the record also falls back to the first. If even that does not
        // fit, null lets the caller go on to the next source.
        if (at + size > length) at = ANIMCOL_FIRST;
        if (at + size > length) return nullptr;
        *count = size;
        return r + at;
    };
    if (gWorldConfigFlags & kConfigFlagLitColours)
        if (const uint8_t* lit = GetObjectAttr(uint32_t(object), ATTR_LIT_COLOURS); lit && Length(lit) > ATTRREC_DATA) {
            *count = Length(lit) - ATTRREC_DATA;
            return lit + ATTRREC_DATA;
        }
    if (const uint8_t* a = GetObjectAttr(uint32_t(object), ATTR_ANIMATED_COLOURS); a && Length(a) >= ANIMCOL_FIRST)
        if (const uint8_t* b = cellBlock(a, Length(a), cellOf())) return b;
    if (const uint8_t* c = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS); c && Length(c) > ATTRREC_DATA) {
        *count = Length(c) - ATTRREC_DATA;
        return c + ATTRREC_DATA;
    }
    uint8_t* shape = ShapeOf(object);
    if (!shape) return nullptr;
    const uint8_t* s8 = CheckedShapeSection(shape, SHAPE_SECTION_ANIMCOLOURS);
    // The shape's animated colours come first only for an object that has animations, or when the
    // shape offers no plain colours to use instead.
    if (s8 && Length(s8) >= ANIMCOL_FIRST && (GetObjectAttr(uint32_t(object), ATTR_ANIMATIONS) || !CheckedShapeSection(shape, SHAPE_SECTION_COLOURS)))
        if (const uint8_t* b = cellBlock(s8, Length(s8), cellOf())) return b;
    if (const uint8_t* s3 = CheckedShapeSection(shape, SHAPE_SECTION_COLOURS); s3 && Length(s3) > T_SHAPESECTION::kHeadSize) {
        *count = Length(s3) - T_SHAPESECTION::kHeadSize;
        return s3 + T_SHAPESECTION::kData;
    }
    return nullptr;
}

// Returns -1 for an unknown object or facet. Otherwise the vertex count comes back even if a
// vertex is out of range, in which case the vector is empty; callers have to check both.
int32_t FacetVertexPoints(int16_t object, int32_t facet, std::vector<int32_t>* points) {
    points->clear();
    ShapeView s;
    if (!GetObjectHeader(uint32_t(object)) || !ReadShape(object, &s)) return -1;
    const uint8_t* f = FindFacet(s, facet);
    if (!f) return -1;
    if (!FacetPoints(s, f, points)) points->clear();
    return f[T_SHAPEFACET::kVertexCount];
}

// Pairs of facet number and vertex count in section order. Facets that could not be mapped are
// included, since no eligibility test is made.
std::vector<std::pair<int32_t, int32_t>> ShapeFacetVertexCounts(int16_t object) {
    std::vector<std::pair<int32_t, int32_t>> out;
    ShapeView s;
    if (!GetObjectHeader(uint32_t(object)) || !ReadShape(object, &s)) return out;
    ForEachFacet(s, [&](const uint8_t* f) { out.push_back({LoadU16(f, T_SHAPEFACET::kNumber), f[T_SHAPEFACET::kVertexCount]}); });
    return out;
}

// Installs ready-made records as a single undo step. An empty vector deletes the matching record,
// or does nothing when there is none. The contents are not compared with the shape or with each
// other.
int32_t ReplaceTextureRecords(int16_t object, const std::vector<uint8_t>& mapping, const std::vector<uint8_t>& list) {
    assert(mapping.empty() || (mapping.size() >= size_t(TEXMAP_ENTRIES) && mapping.size() <= size_t(kMaxTexRecordLength)));
    assert(list.empty() || (list.size() >= size_t(TEXUSED_ENTRIES) && list.size() <= size_t(kMaxTexRecordLength)));
    if (object <= 0 || !GetObjectHeader(uint32_t(object))) return 0;
    BeginUndoStep();
    for (const auto& [type, bytes] : {std::pair<int32_t, const std::vector<uint8_t>*>{ATTR_TEXTURE_MAPPING, &mapping},
                                      std::pair<int32_t, const std::vector<uint8_t>*>{ATTR_TEXTURES_USED, &list}}) {
        const int32_t n = int32_t(bytes->size());
        // Looked up inside the loop because replacing the mapping can move the list.
        if (uint8_t* old = GetObjectAttr(uint32_t(object), type)) Replace(old, Length(old), n ? bytes->data() : nullptr, n);
        else if (n) Replace(AfterHeader(object), 0, bytes->data(), n);
    }
    if (uint8_t* h = GetObjectHeader(uint32_t(object))) {
        const int32_t run = RunLength(h);
        if (run > 0 && run <= 0xFFFF && LoadU16(h, OBJ_RUN_LENGTH) != run) {
            SaveBytes(2, 2, h + OBJ_RUN_LENGTH);
            StoreU16(h, OBJ_RUN_LENGTH, uint16_t(run));
        }
    }
    RecordUndoStepHeader(0);
    return 1;
}

// Returns the first entry for the facet, inside the live record, so the pointer lasts only until
// the records change.
uint8_t* FindFacetMapping(int16_t object, int32_t facet) {
    if (object == 0 || facet < 0) return nullptr;
    uint8_t* found = nullptr;
    ForEachTextureMapEntry(GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING), [&](uint8_t* e) {
        if (!found && LoadU16(e, TEXMAPENT_FACET) == facet) found = e;
    });
    return found;
}

// Moves the object's points into box coordinates and turns them so that the chosen axis becomes y.
// The result is the shared buffer sPoints: the caller does not free it, and the next call
// overwrites it.
double* NormaliseShapePoints(int16_t object, int32_t mappingType, double a1, double a2, int32_t* count) {
    *count = 0;
    ShapeView s;
    if (!ReadShape(object, &s)) return nullptr;
    // The link is cleared again for each object, so the world positions computed below keep
    // leaving the parent out.
    if (gTexCutObject >= 0)
        if (uint8_t* cut = GetObjectHeader(uint32_t(gTexCutObject))) StoreU32(cut, OBJ_PARENT, 0);
    const int32_t n = s.pointCount;
    sPoints.resize(size_t(3 * n));
    // A named axis replaces the angles passed in; they count only for the remaining case. Axis X
    // sends (x, y, z) to (-z, x, -y) and axis Z sends it to (x, z, -y), so the projections can
    // treat y as height throughout.
    switch (mappingType & TEXMAP_AXIS_MASK) {
        case TEXMAP_AXIS_Y: a1 = a2 = 0; break;
        case TEXMAP_AXIS_X: a1 = a2 = kPi / 2; break;
        case TEXMAP_AXIS_Z: a1 = 0; a2 = kPi / 2; break;
        default: break;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t w[3];
        GetObjectPoint(uint32_t(object), uint32_t(i), &w[0], &w[1], &w[2]);
        LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(object), 0, nullptr);
        double p[3];
        // Divides by the full size: with centre 100 and half size 50, the world values 50 and 150
        // become -0.5 and 0.5. A box that is flat in one direction gives 0 there instead of
        // dividing by zero.
        for (int k = 0; k < 3; ++k)
            p[k] = gTexMapBox.half[k] == 0 ? 0 : (double(w[k]) - gTexMapBox.centre[k]) / (2.0 * gTexMapBox.half[k]);
        // The turn about y comes before the turn about x; swapping them would send the axes
        // elsewhere.
        if (a1 != 0) {
            const double x = p[0] * std::cos(a1) - p[2] * std::sin(a1), z = p[0] * std::sin(a1) + p[2] * std::cos(a1);
            p[0] = x;
            p[2] = z;
        }
        if (a2 != 0) {
            const double z = p[2] * std::cos(a2) - p[1] * std::sin(a2), y = p[2] * std::sin(a2) + p[1] * std::cos(a2);
            p[2] = z;
            p[1] = y;
        }
        std::copy(p, p + 3, sPoints.begin() + 3 * i);
    }
    *count = n;
    return sPoints.data();
}

namespace {

// One object of a subtree walk.
void MapTexturesOfObject(int16_t object, int32_t facet, int32_t image, int32_t operation, int32_t mappingType) {
    // Comes first because it may insert or grow the list, which would spoil the filter's colour
    // pointer and the record pointer taken below.
    const int32_t ref = TexturesUsedIndex(object, image, operation);
    if (ref < 0) return;
    const Filter filter = MakeFilter(object, facet);
    uint8_t* old = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    if (operation == TEXOP_REMOVE) {
        if (!old) return;
        // The entries that stay are copied to a new record under the old flags.
        RecordBuilder b(LoadU16(old, TEXMAP_FLAGS));
        int32_t total = 0;
        ForEachTextureMapEntry(old, [&](uint8_t* e) {
            ++total;
            if (!filter.Takes(LoadU16(e, TEXMAPENT_FACET))) b.Add(e, TexMapEntrySize(LoadU16(e, TEXMAPENT_VERTICES)));
        });
        // With nothing taken, the record is not rewritten and no undo is saved. When no entry is
        // left, the record itself is deleted.
        if (b.count < total) {
            b.Finish();
            Replace(old, Length(old), b.count ? b.bytes.data() : nullptr, b.count ? int32_t(b.bytes.size()) : 0);
        }
    } else if (operation == TEXOP_REIMAGE) {
        // One save of the whole record covers all the entries changed below. The record must exist
        // here, as TexturesUsedIndex refuses this operation without one.
        SaveBytes(Length(old), Length(old), old);
        ForEachTextureMapEntry(old, [&](uint8_t* e) {
            if (!filter.Takes(LoadU16(e, TEXMAPENT_FACET))) return;
            // Coordinates, scale and offset are kept; only the image reference and its initial
            // copy change.
            StoreU16(e, TEXMAPENT_IMAGE, uint16_t(ref));
            StoreU16(e, TEXMAPENT_INITIAL_IMAGE, uint16_t(ref));
        });
    } else {
        int32_t count = 0;
        double* pts = NormaliseShapePoints(object, mappingType, 0, 0, &count);
        if (!pts) return;
        std::vector<uint8_t> fresh = BuildMappingRecord(object, filter, uint16_t(ref), mappingType, pts, count);
        if (!fresh.empty()) {
            old = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
            if (old) {
                // Fresh entries go in first, then the old ones for facets that were not mapped
                // again: old facets 1, 2, 3 and fresh 2, 5 give 2, 5, 1, 3. At the size limit it
                // is therefore old entries that are left out. The old record's flags are kept.
                RecordBuilder b(LoadU16(old, TEXMAP_FLAGS));
                std::vector<int32_t> mapped;
                ForEachTextureMapEntry(fresh.data(), [&](uint8_t* e) {
                    mapped.push_back(LoadU16(e, TEXMAPENT_FACET));
                    b.Add(e, TexMapEntrySize(LoadU16(e, TEXMAPENT_VERTICES)));
                });
                ForEachTextureMapEntry(old, [&](uint8_t* e) {
                    const int32_t size = TexMapEntrySize(LoadU16(e, TEXMAPENT_VERTICES));
                    if (std::find(mapped.begin(), mapped.end(), LoadU16(e, TEXMAPENT_FACET)) == mapped.end() && b.Fits(size))
                        b.Add(e, size);
                });
                b.Finish();
                Replace(old, Length(old), b.bytes.data(), int32_t(b.bytes.size()));
            } else {
                Replace(AfterHeader(object), 0, fresh.data(), int32_t(fresh.size()));
            }
        }
    }
    TidyTextureRecords(object);
}

// The object numbers of the walk: the anchor, its following siblings when
// asked, and with children the subtrees of all of them, parents first.
void CollectSubtree(int16_t object, bool siblings, bool children, std::vector<int16_t>* out) {
    std::vector<uint8_t*> pending;
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return;
    std::vector<uint8_t*> roots{h};
    // The cap on the count ends the loop even if the sibling links form a ring.
    if (siblings)
        for (uint8_t* s = StoredObjectLink(h, OBJ_SIBLING); s && int32_t(roots.size()) < kMaxObjects; s = StoredObjectLink(s, OBJ_SIBLING))
            roots.push_back(s);
    // Pushed in reverse so that the stack hands them back in stored order. If A has children B and
    // C, and B has child D, the result is A, B, D, C.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.push_back(*it);
    while (!pending.empty() && int32_t(out->size()) < kMaxObjects) {
        uint8_t* p = pending.back();
        pending.pop_back();
        out->push_back(LoadI16(p, OBJ_NUMBER));
        if (!children) continue;
        std::vector<uint8_t*> kids;
        for (uint8_t* c = StoredObjectLink(p, OBJ_CHILD); c && int32_t(kids.size()) < kMaxObjects; c = StoredObjectLink(c, OBJ_SIBLING))
            kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
    }
}

void MapTexturesInSubtree(int16_t anchor, int32_t facet, int32_t image, int32_t operation, int32_t mappingType, bool siblings,
                          bool children) {
    // Object numbers are collected in full before the first change, because headers can move while
    // records are edited and a walk over pointers would then go astray.
    std::vector<int16_t> objects;
    CollectSubtree(anchor, siblings, children, &objects);
    for (int16_t o : objects) MapTexturesOfObject(o, facet, image, operation, mappingType);
}

// An object counts as its own ancestor here. The step limit ends the climb if the parent links
// form a ring.
bool IsAncestorOrSelf(const uint8_t* candidate, const uint8_t* h) {
    for (int32_t steps = 0; h && steps < kMaxObjects; ++steps, h = IndexedParentHeader(h))
        if (h == candidate) return true;
    return false;
}

void SetBox(int16_t anchor, int32_t kind, bool apply) {
    // 64-bit values keep the sums and differences of 32-bit coordinates from overflowing. Only the
    // anchor's corners are measured, so its children are mapped in the same box and share one
    // continuous image.
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (uint32_t c = 0; c < uint32_t(kBoxCorners); ++c) {
        int32_t w[3];
        GetObjectPoint(uint32_t(anchor), c, &w[0], &w[1], &w[2]);
        LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(anchor), 0, nullptr);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<int64_t>(lo[k], w[k]);
            hi[k] = std::max<int64_t>(hi[k], w[k]);
        }
    }
    int64_t half[3];
    for (int k = 0; k < 3; ++k) {
        // The shifts round down: limits of -10 and 21 give centre 5 and half size 15.
        gTexMapBox.centre[k] = int32_t((lo[k] + hi[k]) >> 1);
        half[k] = (hi[k] - lo[k]) >> 1;
    }
    if (apply) {
        if (kind == TEXMAP_SPHERICAL) {
            // Half the box diagonal, so the sphere reaches the corners: half sizes 3, 4 and 12
            // give a radius of 13.
            const int64_t r = int64_t(std::floor(std::sqrt(double(half[0]) * half[0] + double(half[1]) * half[1] + double(half[2]) * half[2])));
            half[0] = half[1] = half[2] = r;
        } else if (kind == TEXMAP_BOX) {
            // A cube keeps the image at the same scale on all six sides.
            half[0] = half[1] = half[2] = std::max({half[0], half[1], half[2]});
        }
    }
    for (int k = 0; k < 3; ++k) gTexMapBox.half[k] = int32_t(std::min<int64_t>(half[k], INT32_MAX));
}

void WidenForCylinder(int32_t mappingType) {
    // Picks the two directions across the cylinder's axis; the one along it keeps its size. SetBox
    // must have run, since its half sizes are the input.
    int a = 0, b = 1;  // axis Z and free: x and y
    if ((mappingType & TEXMAP_AXIS_MASK) == TEXMAP_AXIS_X) a = 1, b = 2;
    else if ((mappingType & TEXMAP_AXIS_MASK) == TEXMAP_AXIS_Y) a = 0, b = 2;
    // The radius reaches the box's edges: half sizes 30 and 40 both become 50.
    const double r = std::floor(std::sqrt(double(gTexMapBox.half[a]) * gTexMapBox.half[a] + double(gTexMapBox.half[b]) * gTexMapBox.half[b]));
    gTexMapBox.half[a] = gTexMapBox.half[b] = int32_t(std::min<double>(r, INT32_MAX));
}

}  // namespace

// Image 0 removes mappings, a negative mapping type only swaps the image, and anything else
// projects anew. Returns 0 before any world data is changed when the object is missing or the
// colour range cannot be found, and 1 otherwise, even if no facet was affected.
int32_t ApplyTextureToFacet(int16_t object, int16_t facet, int32_t image, int32_t mappingType, int32_t flags) {
    uint8_t* h = object != 0 ? GetObjectHeader(uint32_t(object)) : nullptr;
    if (!h) return 0;
    gTexPurge = (flags & TEXAPPLY_PURGE) ? 1 : 0;
    gTexCutObject = -1;
    gTexColourRange[0] = 0;
    gTexColourRange[1] = kLastColour;
    if (flags & TEXAPPLY_COLOUR_RANGE) {
        int32_t count = 0;
        const uint8_t* colours = FacetColoursOfObject(object, &count);
        if (!colours || facet < 1 || facet > count || colours[facet - 1] == 0) return 0;
        int32_t c = colours[facet - 1];
        const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges);
        // Widens the facet's colour to its whole run of shades. Walking back stops where the
        // previous entry is not positive, and the value at the start tells how many colours
        // follow. If entries 16 to 19 held 3, 2, 1, 0 after a 0, colour 18 would give the range
        // 16..19.
        if (shade) {
            while (c > 0 && shade[c - 1] > 0) --c;
            gTexColourRange[0] = c;
            gTexColourRange[1] = std::min(kLastColour, c + std::max<int32_t>(0, shade[c]));
        } else {
            gTexColourRange[0] = gTexColourRange[1] = c;
        }
    }
    const int32_t operation = image == 0 ? TEXOP_REMOVE : (mappingType < 0 ? TEXOP_REIMAGE : TEXOP_APPLY);
    const bool single = (flags & TEXAPPLY_SINGLE_FACET) != 0;
    // A single facet number belongs to one object's shape, so it rules out going on to the
    // children.
    const bool children = (flags & TEXAPPLY_CHILDREN) && !single;
    int16_t anchor = object;
    // When the selected object lies above the one given, the walk starts there and covers the
    // whole selected subtree.
    if (children && gSelectedObject && IsAncestorOrSelf(gSelectedObject, h)) anchor = LoadI16(gSelectedObject, OBJ_NUMBER);
    uint8_t* anchorHeader = GetObjectHeader(uint32_t(anchor));
    assert(anchorHeader);

    // Project in the anchor's own frame: its turn (or the selected ancestor's) and its parent left out.
    int16_t turned = -1, parent = -1;
    int16_t savedAngles[kRotationAngles] = {};
    if (!(flags & TEXAPPLY_ROTATED)) {
        turned = (gSelectedObject && IsAncestorOrSelf(gSelectedObject, anchorHeader)) ? LoadI16(gSelectedObject, OBJ_NUMBER) : anchor;
        if (uint8_t* rot = GetObjectAttr(uint32_t(turned), ATTR_ROTATIONS); rot && Length(rot) >= ROT_MIN_LENGTH) {
            // The angles are zeroed in the live record and kept aside for the end of the function.
            // No return may be added between here and that restoring.
            for (int i = 0; i < kRotationAngles; ++i) {
                savedAngles[i] = LoadI16(rot, size_t(ROT_ANGLES + 2 * i));
                StoreI16(rot, size_t(ROT_ANGLES + 2 * i), 0);
            }
        } else {
            turned = -1;
        }
        if (const uint8_t* p = IndexedParentHeader(anchorHeader)) {
            // Kept as a number, since the parent's header can move while records are edited.
            parent = LoadI16(p, OBJ_NUMBER);
            StoreU32(anchorHeader, OBJ_PARENT, 0);
            gTexCutObject = anchor;
        }
    }
    const int32_t kind = mappingType < 0 ? -1 : (mappingType & TEXMAP_KIND_MASK);
    // Must follow the zeroed angles and the cut link, as it measures world positions. Only an
    // apply projects, so only then is the box enlarged for its kind.
    SetBox(anchor, kind, operation == TEXOP_APPLY);
    if (operation == TEXOP_APPLY && kind == TEXMAP_CYLINDRICAL) WidenForCylinder(mappingType);

    // Leaving the step out lets a caller gather several calls under a step of its own.
    const bool step = !(flags & TEXAPPLY_NO_UNDO_STEP);
    if (step) BeginUndoStep();
    // Without a single facet, -1 makes the filter choose by colour range, which is 0..255 unless
    // it was narrowed above.
    MapTexturesInSubtree(anchor, single ? facet : -1, image, operation, mappingType, false, children);
    if (step) RecordUndoStepHeader(0);

    if (!(flags & TEXAPPLY_ROTATED)) {
        if (turned >= 0)
            if (uint8_t* rot = GetObjectAttr(uint32_t(turned), ATTR_ROTATIONS); rot && Length(rot) >= ROT_MIN_LENGTH)
                for (int i = 0; i < kRotationAngles; ++i) StoreI16(rot, size_t(ROT_ANGLES + 2 * i), savedAngles[i]);
        if (parent >= 0)
            if (uint8_t* a = GetObjectHeader(uint32_t(anchor)))
                if (uint8_t* p = GetObjectHeader(uint32_t(parent))) StoreU32(a, OBJ_PARENT, RefOf(p));
    }
    gTexCutObject = -1;
    return 1;
}

// ---- conversion of the older texture record at load ----------------------------------------
namespace {

struct LegacyPlane {
    V3 p0, e0, e1, normal;
};

// Needs at least three vertices. The edges run from the first vertex to the second and from the
// second to the third.
LegacyPlane SetLegacyFacetPlane(const std::vector<int32_t>& vp, const double* pts) {
    LegacyPlane lp;
    lp.p0 = Point(pts, vp[0]);
    lp.e0 = Sub(Point(pts, vp[1]), lp.p0);
    lp.e1 = Sub(Point(pts, vp[2]), Point(pts, vp[1]));
    lp.normal = Cross(lp.e0, lp.e1);
    return lp;
}

void LegacyVertexCoords(const LegacyPlane& lp, V3 p, double* u, double* v) {
    // u is measured along e1 and v along e0, which puts the second vertex at (0, 1) and the third
    // at (1, 1), in line with the fixed corners in ConvertTextureRecord. A degenerate plane gives
    // (0, 0).
    double a = 0, b = 0;
    SolveInPlane(Sub(p, lp.p0), lp.e1, lp.e0, lp.normal, &a, &b);
    *u = a;
    *v = b;
}

// Makes one mapping entry for each old entry whose facet exists and is eligible, and skips the
// others. It returns a separate buffer and changes nothing in the world, so `tex` may point into
// it.
std::vector<uint8_t> ConvertTextureRecord(int16_t object, const uint8_t* tex, const double* pts) {
    ShapeView s;
    if (!ReadShape(object, &s) || Length(tex) < ATTRREC_ENTRIES) return {};
    RecordBuilder b(0);
    const int32_t count = std::min<int32_t>(LoadU16(tex, ATTRREC_COUNT), (Length(tex) - ATTRREC_ENTRIES) / T_SHAPETEXTURE::kSize);
    std::vector<int32_t> vp;
    std::vector<uint8_t> entry;
    std::vector<double> uv;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* t = tex + ATTRREC_ENTRIES + T_SHAPETEXTURE::kSize * i;
        const uint8_t* facet = FindFacet(s, LoadU16(t, T_SHAPETEXTURE::kFacet));
        if (!facet || !Eligible(facet) || !FacetPoints(s, facet, &vp)) continue;
        const int32_t n = int32_t(vp.size());
        if (!b.Fits(TexMapEntrySize(n))) break;
        // Scales are signed with 8 fraction bits, so 384 means 1.5. Offsets use just their low
        // byte, so 64 means a quarter of the image.
        const double su = LoadI16(t, T_SHAPETEXTURE::kScaleX) / 256.0, sv = LoadI16(t, T_SHAPETEXTURE::kScaleY) / 256.0;
        const double ou = (LoadU16(t, T_SHAPETEXTURE::kOffsetX) & 0xFF) / 256.0, ov = (LoadU16(t, T_SHAPETEXTURE::kOffsetY) & 0xFF) / 256.0;
        // True when the image is mirrored or reaches past its edge: a scale of 0.5 with an offset
        // of 0.75 ends at 1.25.
        const bool tiled = su < 0 || su + ou > 1 || sv < 0 || sv + ov > 1;
        static constexpr double kBase[3][2] = {{0, 0}, {0, 1}, {1, 1}};
        uv.assign(size_t(2 * n), 0.0);
        LegacyPlane lp{};
        for (int32_t k = 0; k < n; ++k) {
            double u, v;
            // The first three vertices have fixed corners; later ones are placed by their position
            // in the plane those three span, which is worked out once, at the fourth vertex.
            if (k < 3) {
                u = kBase[k][0];
                v = kBase[k][1];
            } else {
                if (k == 3) lp = SetLegacyFacetPlane(vp, pts);
                LegacyVertexCoords(lp, Point(pts, vp[size_t(k)]), &u, &v);
                // An image that does not repeat must not be sampled past its edge, so stray
                // vertices are pulled back into it.
                if (!tiled) {
                    u = std::clamp(u, 0.0, 1.0);
                    v = std::clamp(v, 0.0, 1.0);
                }
            }
            uv[size_t(2 * k)] = u * su + ou;
            uv[size_t(2 * k + 1)] = v * sv + ov;
        }
        entry.assign(size_t(TexMapEntrySize(n)), 0);
        uint8_t* e = entry.data();
        StoreU16(e, TEXMAPENT_FACET, LoadU16(facet, T_SHAPEFACET::kNumber));
        StoreU16(e, TEXMAPENT_VERTICES, uint16_t(n));
        StoreU16(e, TEXMAPENT_IMAGE, LoadU16(t, T_SHAPETEXTURE::kSecondSet));
        // The second set repeats the layout of the first, so the pixel size lies as far from its
        // start as it does from the list index in the first set.
        StoreU16(e, TEXMAPENT_PIXEL_SIZE, LoadU16(t, T_SHAPETEXTURE::kSecondSet + (T_SHAPETEXTURE::kPixelSize - T_SHAPETEXTURE::kListIndex)));
        ResetMappingHead(e);
        WriteCoords(e, uv);
        b.Add(e, int32_t(entry.size()));
    }
    if (b.count == 0) return {};
    b.Finish();
    return b.bytes;
}

// Converts a single object. Its own texture record comes before the shape's, and an object that
// already has a mapping is skipped, so refreshing it again changes nothing there.
void RefreshOne(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return;
    uint8_t* shape = ShapeOf(object);
    const uint8_t* tex = GetObjectAttr(uint32_t(object), ATTR_TEXTURE);
    const uint8_t* shapeList = nullptr;
    std::vector<uint8_t> texCopy;
    if (!tex && shape) {
        tex = CheckedShapeSection(shape, SHAPE_SECTION_TEXTURES);
        shapeList = CheckedShapeSection(shape, SHAPE_SECTION_TEXTURELIST);
    }
    if (!tex || GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING)) return;
    // A box around the origin with half the object's size on each side; conversion does not use
    // the box of an apply.
    for (int k = 0; k < 3; ++k) {
        gTexMapBox.centre[k] = 0;
        gTexMapBox.half[k] = LoadI32(h, size_t(OBJ_SIZE + 4 * k)) >> 1;
    }
    int32_t count = 0;
    double* pts = NormaliseShapePoints(object, TEXMAP_AXIS_Y, 0, 0, &count);
    if (!pts) return;
    std::vector<uint8_t> list;
    // The shape's list is taken along only with the shape's textures, and only if the object has
    // no list. It is copied and given the attribute type, as the shape's own copy must stay
    // unchanged.
    if (shapeList && !GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED) && Length(shapeList) >= TEXUSED_ENTRIES) {
        list.assign(shapeList, shapeList + Length(shapeList));
        StoreI16(list.data(), ATTRHEAD_TYPE, ATTR_TEXTURES_USED);
    }
    // Built before the insertions below, which may move the data that tex points to.
    const std::vector<uint8_t> record = ConvertTextureRecord(object, tex, pts);
    if (record.empty()) return;
    Replace(AfterHeader(object), 0, record.data(), int32_t(record.size()), false);
    // Inserted at the same place as the mapping, so the list ends up in front of it, directly
    // after the header.
    if (!list.empty()) Replace(AfterHeader(object), 0, list.data(), int32_t(list.size()), false);
    TidyTextureRecords(object);
}

}  // namespace

// Converts the object and all its descendants but not its siblings. Undo and purging are off
// during the walk, so list positions keep their meaning. Afterwards sRecordUndo returns to its
// earlier value, while gTexUndoOn is set to 1 whatever it was before.
void RefreshObjectTextureMaps(int16_t object) {
    if (!GetObjectHeader(uint32_t(object))) return;
    const bool recording = sRecordUndo;
    sRecordUndo = false;
    gTexUndoOn = 0;
    gTexPurge = 0;
    gTexCutObject = -1;
    std::vector<int16_t> objects;
    CollectSubtree(object, false, true, &objects);
    for (int16_t o : objects) RefreshOne(o);
    gTexUndoOn = 1;
    sRecordUndo = recording;
}
