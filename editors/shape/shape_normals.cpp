/*
 * Computes smoothed normals, one for each facet vertex in each animation cell, and stores them in
 * the shape as sections of their own. BuildShapeNormals does the reckoning on a plain block of
 * bytes: it finds the sections, lists the facets around each point, works out positions and plane
 * normals cell by cell, and blends neighbouring planes. The shape under edit takes the result
 * through the undo journal; shapes in the chunk are resized directly in gShapeBlock, which is why
 * those commands reset the journal. A check word over points, edges and facets tells later whether
 * stored normals are stale. Inserting or removing sections moves bytes, so the index has to be
 * rebuilt before the next look-up.
 */
#include "editors/shape/shape_normals.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kFirstStored = 8;
// A relative coordinate of 16384 means the full size of the axis: 8192 on an axis of 10000 gives
// 5000.
constexpr float kRelativeOne = 16384.0f;
// The quotient lies just above 32767, so truncating a component of exactly 1 gives 32767 and not
// 32766.
constexpr double kSlotScale = 1073741824.0 / 32769.0;  // 2^30 / 32769: normals of length 32767
constexpr int32_t kDefaultSize = 10000;

// Pointers into the caller's block, null for a section that was not found. They hold only until
// that block is resized.
struct Sections {
    const uint8_t* points = nullptr;
    const uint8_t* edges = nullptr;
    const uint8_t* facets = nullptr;
};

int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

// The first section of each kind the normals need, each lying whole before `end`.
Sections FindSections(const uint8_t* shape, const uint8_t* end) {
    Sections out;
    for (const uint8_t* s = shape; s + T_SHAPESECTION::kHeadSize <= end && LoadI16(s, 0) != kShapeEndMark;) {
        const int32_t length = SecLength(s);
        // A length below the head size would keep the walk on the spot or misread the head, so the
        // search ends there with what it has found.
        if (length < T_SHAPESECTION::kHeadSize || s + length > end) break;
        const int16_t type = LoadI16(s, T_SHAPESECTION::kType);
        if (type == SHAPE_SECTION_POINTS && !out.points && length >= kPointsFirst) out.points = s;
        // The minimum lengths guarantee that the counts in the section head can be read later
        // without another test.
        if (type == SHAPE_SECTION_EDGES && !out.edges && length >= kSectionRecords) out.edges = s;
        if (type == SHAPE_SECTION_FACETS && !out.facets && length >= kSectionRecords) out.facets = s;
        s += length;
    }
    return out;
}

// Exclusive-or of the section's 16-bit words, head included; an odd last byte is left out.
uint16_t XorWords(const uint8_t* s) {
    uint16_t x = 0;
    for (int32_t i = 0; i + 1 < SecLength(s); i += 2) x ^= LoadU16(s, size_t(i));
    return x;
}

// Calls fn(record) for every facet record lying whole in its section.
template <typename Fn>
void ForEachFacet(const uint8_t* s, Fn fn) {
    if (!s) return;
    const uint8_t* end = s + SecLength(s);
    const uint8_t* f = s + kSectionRecords;
    for (int32_t i = 0; i < LoadU16(s, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > end) return;
        fn(f);
        f += size;
    }
}

// The smaller of the stored count and the number of whole records the section holds, so an index
// below it can be read. Null edges count as 0, which makes VertexPoint answer -1.
int32_t EdgeCount(const uint8_t* edges) {
    return edges ? std::min<int32_t>(LoadU16(edges, kSectionCount), (SecLength(edges) - kSectionRecords) / T_SHAPEEDGE::kSize) : 0;
}
int32_t EdgeEnd(const uint8_t* edges, int32_t e, int end) {
    return LoadU16(edges, size_t(kSectionRecords + T_SHAPEEDGE::kSize * e + (end ? T_SHAPEEDGE::kPointB : T_SHAPEEDGE::kPointA)));
}
// The starting point of edge reference j of a facet; -1 for a reference past the edges.
int32_t VertexPoint(const uint8_t* f, int32_t j, const uint8_t* edges) {
    const uint16_t ref = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j));
    const int32_t e = ref & kEdgeRefIndex;
    if (e >= EdgeCount(edges)) return -1;
    return EdgeEnd(edges, e, (ref & kEdgeRefReversed) ? 1 : 0);
}
// A mesh head keeps counts where other facets keep edge references, so it must not be read as a
// polygon. Fewer than three vertices span no plane.
bool HasPlane(const uint8_t* f) {
    return !(f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && f[T_SHAPEFACET::kVertexCount] >= 3;
}

// Positions of all points for one cell, x, y, z per point (the corners first).
void PointPositions(const uint8_t* points, int32_t cell, const int32_t size[3], std::vector<float>* out) {
    const int32_t count = points ? LoadU16(points, kPointsCount) : 0;
    out->resize(size_t(3 * (kFirstStored + count)), 0.0f);
    // The bits of the corner number choose the axes: 4 for x, 2 for y, 1 for z. Corner 5 thus lies
    // at full size in x and z and at 0 in y.
    for (int32_t k = 0; k < kFirstStored; ++k)
        for (int a = 0; a < 3; ++a) (*out)[size_t(3 * k + a)] = (k & (4 >> a)) ? float(size[a]) : 0.0f;
    if (!points) return;
    const int32_t cells = std::max<int32_t>(1, LoadU16(points, kPointsCells));
    const uint8_t* end = points + SecLength(points);
    const uint8_t* r = points + kPointsFirst;
    for (int32_t i = 0; i < count && r + T_SHAPEPOINT::kStaticSize <= end; ++i) {
        const uint16_t kind = LoadU16(r, T_SHAPEPOINT::kKind);
        // A dynamic point stores one data block per cell, a static one a single block.
        const int32_t n = (kind & POINT_DYNAMIC) ? cells : 1;
        if (r + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * n > end) return;
        // Cells count from 1. For a static point n is 1, so cell 3 falls back to its only block.
        const uint8_t* d = r + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * (std::min(cell, n) - 1);
        float* p = &(*out)[size_t(3 * (kFirstStored + i))];
        if (!(kind & POINT_NO_POSITION)) {
            switch (kind & POINT_KIND_MASK) {
                case POINT_RELATIVE:
                    for (int a = 0; a < 3; ++a) p[a] = float(LoadI16(d, size_t(2 * a))) * float(size[a]) / kRelativeOne;
                    break;
                case POINT_GEOMETRIC: {
                    const int32_t A = LoadI16(d, GEOPOINT_BASE_A), B = LoadI16(d, GEOPOINT_BASE_B);
                    // The point lies on the line from A to B at factor / 2^shift: factor 3 and
                    // shift 2 give 0.75, so between 0 and 1000 it lands on 750. Factor 0 counts as
                    // 1, and the shift is capped at 31 because shifting a 32-bit value further is
                    // undefined.
                    const int32_t m = std::max<int32_t>(1, d[GEOPOINT_FACTOR]);
                    const float f = float(m) / float(1u << std::min<int32_t>(d[GEOPOINT_SHIFT], 31));
                    const int32_t known = kFirstStored + count;
                    if (A < 0 || B < 0 || A >= known || B >= known) break;
                    for (int a = 0; a < 3; ++a) {
                        // The bases are read from the positions worked out so far, so the result
                        // depends on the order of the points in the section.
                        const float pa = (*out)[size_t(3 * A + a)], pb = (*out)[size_t(3 * B + a)];
                        p[a] = pa + (pb - pa) * f;
                    }
                    break;
                }
                case POINT_ABSOLUTE:
                    for (int a = 0; a < 3; ++a) p[a] = float(LoadI16(d, size_t(2 * a)));
                    break;
                default:
                    for (int a = 0; a < 3; ++a) p[a] = float(LoadU16(d, size_t(2 * a)));
                    break;
            }
        }
        // The step covers the blocks of every cell, also for a point without a position, so the
        // next record is met at its start.
        r += T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * n;
    }
}

uint8_t* EditSection(int32_t type) { return gShapeEditSections[type]; }
uint8_t* EditEnd() { return gShapeEditBuffer + gShapeEditUsed; }

}  // namespace

// `cell` counts from 1. The result holds three floats per point, the eight corners first, so
// stored point i starts at element 3 * (8 + i).
void ShapePointPositions(const uint8_t* points, int32_t cell, const int32_t size[3], std::vector<float>* out) {
    PointPositions(points, cell, size, out);
}

// Without an environment, or with a value that is not finite, the answer is 0, the cosine of 90
// degrees: facets then blend when they meet at less than a right angle.
float ShapeSmoothingCosine() {
    if (!gEnvironment) return 0.0f;
    float c = 0.0f;
    std::memcpy(&c, gEnvironment + ENV_SMOOTHING_COSINE, sizeof c);
    return std::isfinite(c) ? c : 0.0f;
}

// The same function serves when normals are built and when they are checked, so a change to it
// makes the normals already stored look stale. The normals section itself does not enter the word.
uint16_t ShapeNormalsCheckWord(const uint8_t* shape, const uint8_t* end) {
    const Sections s = FindSections(shape, end);
    uint16_t x = 0;
    if (s.edges && SecLength(s.edges) >= 2) x ^= XorWords(s.edges);
    if (s.facets) x ^= XorWords(s.facets);
    if (s.points && LoadU16(s.points, kPointsCount) >= 1) x ^= XorWords(s.points);
    return x;
}

// Takes the cross product of the two sides leaving the second vertex and turns it round. Vertices
// (1,0,0), (0,0,0), (0,1,0) give (0,0,-1). Later vertices have no influence. The result stays zero
// when a point cannot be found or the three lie on one line.
void FacetPlaneNormal(const uint8_t* f, const uint8_t* edges, const std::vector<float>& points, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!edges || f[T_SHAPEFACET::kVertexCount] < 3) return;
    const float* v[3];
    for (int j = 0; j < 3; ++j) {
        const int32_t p = VertexPoint(f, j, edges);
        if (p < 0 || size_t(3 * p + 2) >= points.size()) return;
        v[j] = &points[size_t(3 * p)];
    }
    const float a[3] = {v[0][0] - v[1][0], v[0][1] - v[1][1], v[0][2] - v[1][2]};
    const float b[3] = {v[2][0] - v[1][0], v[2][1] - v[1][1], v[2][2] - v[1][2]};
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f || !std::isfinite(length)) return;
    for (int k = 0; k < 3; ++k) out[k] = -n[k] / length;
}

// Returns finished sections ready to insert before the end mark. The normals run cell by cell,
// within a cell facet by facet in stored order, and within a facet vertex by vertex. Empty when
// edges, facets or vertices are lacking, or when there are more than 65535 vertices.
std::vector<uint8_t> BuildShapeNormals(const uint8_t* shape, const uint8_t* end, const int32_t size[3], float cosine) {
    const Sections sec = FindSections(shape, end);
    if (!sec.edges || !sec.facets) return {};
    std::vector<const uint8_t*> facets;
    int64_t slots = 0;
    ForEachFacet(sec.facets, [&](const uint8_t* f) {
        facets.push_back(f);
        slots += f[T_SHAPEFACET::kVertexCount];
    });
    const int32_t cells = sec.points ? std::max<int32_t>(1, LoadU16(sec.points, kPointsCells)) : 1;
    const int64_t total = slots * cells;
    // The slot count per cell is stored in a 16-bit word of each section.
    if (total == 0 || slots > 0xFFFF) return {};
    // The facets at each point: those with an edge that ends there.
    const int32_t pointCount = kFirstStored + (sec.points ? LoadU16(sec.points, kPointsCount) : 0);
    std::vector<std::vector<int32_t>> around(static_cast<size_t>(pointCount));
    for (size_t g = 0; g < facets.size(); ++g) {
        const uint8_t* f = facets[g];
        if (!HasPlane(f)) continue;
        for (int32_t j = 0; j < f[T_SHAPEFACET::kVertexCount]; ++j) {
            const int32_t e = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j)) & kEdgeRefIndex;
            if (e >= EdgeCount(sec.edges)) continue;
            for (int end2 = 0; end2 < 2; ++end2) {
                const int32_t p = EdgeEnd(sec.edges, e, end2);
                // Adjoining edges of a facet share a point, so the facet would be listed twice
                // there. Looking at the last entry suffices, because facets are handled one after
                // another.
                if (p < pointCount && (around[size_t(p)].empty() || around[size_t(p)].back() != int32_t(g)))
                    around[size_t(p)].push_back(int32_t(g));
            }
        }
    }
    const uint16_t check = ShapeNormalsCheckWord(shape, end);
    std::vector<int16_t> normals;
    normals.reserve(size_t(3 * total));
    std::vector<float> positions, planes(3 * facets.size());
    for (int32_t c = 1; c <= cells; ++c) {
        PointPositions(sec.points, c, size, &positions);
        // The planes of the whole cell are needed before blending starts, since a neighbour may
        // come later in the list.
        for (size_t g = 0; g < facets.size(); ++g)
            if (HasPlane(facets[g])) FacetPlaneNormal(facets[g], sec.edges, positions, &planes[3 * g]);
        for (size_t g = 0; g < facets.size(); ++g) {
            const uint8_t* f = facets[g];
            const int32_t n = f[T_SHAPEFACET::kVertexCount];
            for (int32_t j = 0; j < n; ++j) {
                // Facets without a plane still fill their slots with a marker, so that the slots
                // of the facets after them keep their places.
                if (!HasPlane(f)) {
                    normals.insert(normals.end(), {0, kNoNormalY, 0});
                    continue;
                }
                const float* N = &planes[3 * g];
                // The sum starts with the facet's own normal, so a vertex without suitable
                // neighbours keeps the flat one.
                double S[3] = {N[0], N[1], N[2]};
                const int32_t p = VertexPoint(f, j, sec.edges);
                if (p >= 0 && p < pointCount)
                    for (int32_t h : around[size_t(p)]) {
                        const float* G = &planes[3 * size_t(h)];
                        // Skips the facet itself, which is in its own list and already counted,
                        // and likewise others bearing the same number.
                        if (LoadU16(facets[size_t(h)], T_SHAPEFACET::kNumber) == LoadU16(f, T_SHAPEFACET::kNumber)) continue;
                        // Compares the angle between the planes. With a cosine of 0.5 a neighbour
                        // at 45 degrees (0.707) is blended in, one at 90 degrees (0) is not, so
                        // that edge stays sharp.
                        if (G[0] * N[0] + G[1] * N[1] + G[2] * N[2] > cosine)
                            for (int a = 0; a < 3; ++a) S[a] += G[a];
                    }
                const double length = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
                const double k = length > 0 ? kSlotScale / length : 0.0;
                // Brings the sum to stored length, with x and y negated and z kept. A sum of
                // (0,1,1) becomes (0,-23169,23169); a zero sum stays zero.
                normals.insert(normals.end(), {int16_t(std::trunc(-S[0] * k)), int16_t(std::trunc(-S[1] * k)),
                                               int16_t(std::trunc(S[2] * k))});
            }
        }
    }
    assert(int64_t(normals.size()) == 3 * total);
    // Sections of at most 10920 normals each.
    std::vector<uint8_t> out;
    // The full list is cut without regard to cells: 25000 normals make sections of 10920, 10920
    // and 3160. A full one holds 65520 bytes of normals, which keeps its length within 16 bits.
    // The head repeats the same slots, cells and check word each time.
    for (int64_t first = 0; first < total; first += T_SHAPENORMALS::kMaxPerSection) {
        const int64_t count = std::min<int64_t>(total - first, T_SHAPENORMALS::kMaxPerSection);
        const size_t at = out.size();
        out.resize(at + size_t(T_SHAPENORMALS::kHeadSize + 6 * count), 0);
        StoreI16(out.data(), at + T_SHAPESECTION::kType, SHAPE_SECTION_NORMALS);
        StoreU16(out.data(), at + T_SHAPESECTION::kLength, uint16_t(T_SHAPENORMALS::kHeadSize + 6 * count));
        StoreU16(out.data(), at + T_SHAPENORMALS::kSlots, uint16_t(slots));
        StoreU16(out.data(), at + T_SHAPENORMALS::kCells, uint16_t(cells));
        StoreU16(out.data(), at + T_SHAPENORMALS::kCheck, check);
        for (int64_t i = 0; i < 3 * count; ++i)
            StoreI16(out.data(), at + size_t(T_SHAPENORMALS::kHeadSize + 2 * i), normals[size_t(3 * first + i)]);
    }
    return out;
}

// Adds to what is there and does not replace it, so existing normals have to be removed first. The
// undo record goes into the step the caller has open.
void ComputeEditedShapeNormals() {
    if (!gShapeEditBuffer || !gShapeEditObject || gShapeEditUsed < 2) return;
    int32_t size[3];
    for (int a = 0; a < 3; ++a) size[a] = LoadI32(gShapeEditObject, size_t(OBJ_SIZE + 4 * a));
    const std::vector<uint8_t> sections = BuildShapeNormals(gShapeEditBuffer, EditEnd(), size, ShapeSmoothingCosine());
    if (sections.empty()) return;
    uint8_t* at = EditEnd() - 2;  // before the end mark
    // The journal is told of the insertion before the bytes move: 0 bytes go, sections.size()
    // come.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 0, int32_t(sections.size()), at);
    if (!ReplaceShapeBufferBytes(at, int32_t(sections.size()), 0, sections.data())) return;
    IndexCurrentShapeSections();
}

// Removes the normals sections one at a time, each with its own undo record. A shape without
// normals returns at once and is not marked as modified.
void RemoveEditedShapeNormals() {
    if (!EditSection(SHAPE_SECTION_NORMALS)) return;
    for (;;) {
        uint8_t* s = gShapeEditBuffer;
        // The walk starts at the front on every turn, as the removal has shifted what followed. It
        // halts at the end mark, at a normals section or at a length too short to step over.
        while (s + T_SHAPESECTION::kHeadSize <= EditEnd() && LoadI16(s, 0) != kShapeEndMark &&
               LoadI16(s, T_SHAPESECTION::kType) != SHAPE_SECTION_NORMALS && SecLength(s) >= T_SHAPESECTION::kHeadSize)
            s += SecLength(s);
        if (s + T_SHAPESECTION::kHeadSize > EditEnd() || LoadI16(s, T_SHAPESECTION::kType) != SHAPE_SECTION_NORMALS) break;
        const int32_t length = SecLength(s);
        if (length < T_SHAPESECTION::kHeadSize || s + length > EditEnd()) break;
        // The old bytes must reach the journal before they are cut out, or undo would have nothing
        // to put back.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, length, 0, s);
        // A failed removal leaves the section in place, so going on would find it again forever.
        if (!ReplaceShapeBufferBytes(s, 0, length, nullptr)) break;
        IndexCurrentShapeSections();
    }
    IndexCurrentShapeSections();
    gShapeEditModified = 1;
}

void RefreshStaleNormals() {
    // Looking at one section is enough, because BuildShapeNormals writes the same check word into
    // each.
    const uint8_t* n = EditSection(SHAPE_SECTION_NORMALS);
    if (!n || SecLength(n) < T_SHAPENORMALS::kHeadSize) return;
    if (LoadU16(n, T_SHAPENORMALS::kCheck) == ShapeNormalsCheckWord(gShapeEditBuffer, EditEnd())) return;
    RemoveEditedShapeNormals();
    ComputeEditedShapeNormals();
    IndexCurrentShapeSections();
    gShapeEditModified = 1;
}

namespace {

// The shape n of the chunk as a whole: its start and stored length; false for
// an empty slot or a shape that runs past the chunk.
bool ChunkShape(int32_t n, uint8_t** start, int32_t* length) {
    // The table is shifted by one: shape 0 stands in entry 1.
    uint8_t* s = gShapeRecordTable[n + 1];
    if (!s || s < gShapeBlock + kShapeChunkHeader || s >= gShapeBlock + gShapeBlockUsed) return false;
    *length = ShapeStoredLength(s, gShapeBlock + gShapeBlockUsed);
    *start = s;
    // A stored shape has at least its two-byte end mark; callers subtract those 2 bytes without a
    // further test.
    return *length >= 2;
}

// The size section's box, or 10000 on every axis.
void ChunkShapeSize(const uint8_t* shape, int32_t size[3]) {
    const uint8_t* s = FindShapeSection(shape, SHAPE_SECTION_SIZE);
    for (int a = 0; a < 3; ++a)
        size[a] = s && SecLength(s) >= kSizeSectionLength ? LoadI32(s, size_t(T_SHAPESECTION::kData + 4 * a)) : kDefaultSize;
}

}  // namespace

void RemoveNormalsFromChunk() {
    IndexShapeBlock();
    for (int32_t n = 0; n <= kMaxShapeNumber; ++n) {
        uint8_t* shape = nullptr;
        int32_t length = 0;
        if (!ChunkShape(n, &shape, &length)) continue;
        bool removed = false;
        for (uint8_t* s = shape; s + T_SHAPESECTION::kHeadSize <= shape + length - 2 && LoadI16(s, 0) != kShapeEndMark;) {
            const int32_t l = SecLength(s);
            if (l < T_SHAPESECTION::kHeadSize || s + l > shape + length - 2) break;
            if (LoadI16(s, T_SHAPESECTION::kType) != SHAPE_SECTION_NORMALS) {
                s += l;
                continue;
            }
            // Resizing may move the block, so the places are kept as offsets and turned back into
            // pointers afterwards. The following section has then slid to the same offset, so the
            // walk goes on without a step.
            const int32_t at = int32_t(s - gShapeBlock), from = int32_t(shape - gShapeBlock);
            ResizeShapeBlock(s, 0, l, gShapeBlock + gShapeBlockCapacity, nullptr);
            if (gOutOfMemoryFlag) break;
            shape = gShapeBlock + from;
            s = gShapeBlock + at;
            length -= l;
            removed = true;
        }
        // The shapes behind this one have moved, and the next turn reads their starts from the
        // table.
        if (removed) IndexShapeBlock();
    }
    IndexShapeBlock();
}

// Inserts before the end mark and leaves the table as it was, so the caller must run
// IndexShapeBlock before using another shape. Existing normals are not removed here.
void ComputeChunkShapeNormals(int32_t n) {
    uint8_t* shape = nullptr;
    int32_t length = 0;
    if (!ChunkShape(n, &shape, &length)) return;
    int32_t size[3];
    ChunkShapeSize(shape, size);
    const std::vector<uint8_t> sections = BuildShapeNormals(shape, shape + length - 2, size, ShapeSmoothingCosine());
    if (sections.empty()) return;
    ResizeShapeBlock(shape + length - 2, int32_t(sections.size()), 0, gShapeBlock + gShapeBlockCapacity, sections.data());
}

int32_t RemoveAllShapeNormals() {
    if (AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return 0;
    // Pending edits go into the chunk first, because the edit buffer is filled anew from it below
    // and they would be lost.
    if (gShapeEditModified) CommitShapeEditBuffer();
    RemoveNormalsFromChunk();
    gDirtyFlags |= CHUNKBIT_SHAPES;
    CopyShapeToEditBuffer(0);
    // The recorded steps describe the buffer as it was before the refill and can no longer be
    // applied.
    ResetUndoJournal();
    return 1;
}

void EditShapeNormals() {
    const uint32_t result = uint32_t(RunDialogue("EDIT_S_NORM"));
    if (result == NORMALS_ALL || result == NORMALS_DELETE_ALL) {
        if (RemoveAllShapeNormals() && result == NORMALS_ALL) {
            IndexShapeBlock();
            // Cleared so that an earlier shortage does not keep the loop from starting; a shortage
            // during the loop ends it, and the shapes done so far keep their normals.
            gOutOfMemoryFlag = 0;
            for (int32_t n = 0; n <= kMaxShapeNumber && !gOutOfMemoryFlag; ++n) {
                uint8_t* shape = nullptr;
                int32_t length = 0;
                if (!ChunkShape(n, &shape, &length)) continue;
                const Sections sec = FindSections(shape, shape + length - 2);
                if (!sec.edges || !sec.facets) continue;
                ComputeChunkShapeNormals(n);
                // The inserted sections push the later shapes along, so their starts are looked up
                // afresh.
                IndexShapeBlock();
            }
            // RemoveAllShapeNormals filled the buffer before the new normals existed, so it is
            // filled once more.
            CopyShapeToEditBuffer(0);
            ResetUndoJournal();
        }
        RedrawShapeEditor(1);
        return;
    }
    // Until a dialog serves the smoothing angle, the normals are computed with the angle the world has.
    if (result == RESULT_OK || (result != NORMALS_DELETE && gRunShowedNothing)) {
        // Removal and new computation share one undo step, so a single undo brings back the former
        // normals.
        BeginUndoStep();
        RemoveEditedShapeNormals();
        ComputeEditedShapeNormals();
        RecordUndoStepHeader(0);
        IndexCurrentShapeSections();
        gShapeEditModified = 1;
    } else if (result == NORMALS_DELETE) {
        BeginUndoStep();
        RemoveEditedShapeNormals();
        RecordUndoStepHeader(0);
    }
    RedrawShapeEditor(1);
}
