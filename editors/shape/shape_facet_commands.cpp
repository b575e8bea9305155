/*
 * Edits the facets of the shape held in the edit buffer: makes one from the selected points,
 * deletes one picked with the pointer, or adds a whole grid of triangles. New records are first
 * built in local vectors and then appended to the points, edges and facets sections, with the
 * colours lengthened to match the new facet numbers. Facets refer to edges by index and edges
 * refer to points by number, so the append order and the numbers worked out beforehand must agree.
 * Both creating paths test their limits first, then journal the buffer before and after the
 * change, and roll the step back if an append fails.
 */
#include "editors/shape/shape_facet_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Number of the facet CreateFacetFromSelection made last; it is set once every append has
// succeeded.
int16_t gShapeLastFacet;

namespace {

// Stored points are numbered from 8, so with c stored points the next new one gets number c + 8.
constexpr int32_t kFirstStored = 8;
// A relative coordinate of 16384 is the full box size. CreateFacetMesh converts back with a shift
// by 14, so the two must change together.
constexpr int32_t kRelativeOne = 16384;
constexpr uint8_t kLowestPlainColour = 16;
constexpr int32_t kMaxFacetVertices = 255;
// A mesh head is laid out as a facet of four vertices, with room for four 16-bit references, so a
// walk by vertex count steps over it like any other record.
constexpr int32_t kMeshHeadSize = T_SHAPEFACET::kEdgeRefs + 8;
constexpr int32_t kTriangleSize = T_SHAPEFACET::kEdgeRefs + 6;
constexpr const char* kMeshTooManyPoints = "Cannot make mesh: too many points";
constexpr const char* kMeshTooManyEdges = "Cannot make mesh: too many edges";

// Null when the shape has no such section. Fetch the pointer again after an insert, because
// sections behind the insertion point move.
uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
int32_t Count(int32_t type) { return Sec(type) ? LoadU16(Sec(type), kSectionCount) : 0; }
uint32_t Options() { return gCnfgSettings ? LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) : 0; }
bool ButtonDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

// Scripts run without the box, so callers must also signal failure by returning early or by their
// result.
void Alert(int32_t message) {
    if (!gShapeScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// Appends bytes at the end of a section (length and, with `added`, count
// updated); false when the buffer has no room.
bool AppendToSection(int32_t type, const uint8_t* bytes, int32_t length, int32_t added) {
    // The length field has 16 bits, which sets the 0xFFFF limit. The bytes go in at the section's
    // end, so s still marks its start when the header is updated; the sections are then indexed
    // again because later ones have moved. A failure here does not undo earlier appends, which is
    // why callers journal first.
    uint8_t* s = Sec(type);
    if (!s || SecLength(s) + length > 0xFFFF) return false;
    if (!ReplaceShapeBufferBytes(s + SecLength(s), length, 0, bytes)) return false;
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + length));
    if (added) StoreU16(s, kSectionCount, uint16_t(LoadU16(s, kSectionCount) + added));
    IndexCurrentShapeSections();
    return true;
}

// Calls fn(record) for every facet record that lies whole in its section.
template <typename Fn>
void ForEachFacet(Fn fn) {
    // Records vary in size with their vertex count, so they can only be reached by walking from
    // the first. A record running past the section's end stops the walk, as does fn returning
    // false. The walk keeps raw pointers, so fn must not insert or remove buffer bytes.
    const uint8_t* s = Sec(SHAPE_SECTION_FACETS);
    if (!s) return;
    const uint8_t* end = s + SecLength(s);
    const uint8_t* f = s + kSectionRecords;
    for (int32_t i = 0; i < LoadU16(s, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > end) return;
        if (!fn(const_cast<uint8_t*>(f))) return;
        f += size;
    }
}

// The colours section holds a byte for every facet number up to `highest`:
// missing bytes are appended, from `fill` (alternating with its lowest bit
// flipped when `alternate`).
bool ExtendColours(int32_t highest, uint8_t fill, bool alternate) {
    uint8_t* c = Sec(SHAPE_SECTION_COLOURS);
    if (!c) return false;
    // Facet numbers start at 1 and have one byte each, so the data length is also the highest
    // number with a colour. With 10 bytes and highest 12, two bytes are added; existing ones are
    // left alone.
    const int32_t have = SecLength(c) - T_SHAPESECTION::kData;
    if (have >= highest) return true;
    std::vector<uint8_t> bytes(size_t(highest - have), fill);
    if (alternate)
        for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] = uint8_t(fill ^ 1);
    return AppendToSection(SHAPE_SECTION_COLOURS, bytes.data(), int32_t(bytes.size()), 0);
}

// Every cell row of the animated colours holds at least f colours; the added
// bytes copy the start of the current cell's row.
bool ExtendAnimatedColours(int32_t f) {
    // A shape without animated colours needs nothing, which counts as success.
    uint8_t* a = Sec(SHAPE_SECTION_ANIMCOLOURS);
    if (!a) return true;
    const int32_t n = LoadU16(a, T_SHAPEANIMCOLOURS::kColours), steps = LoadU16(a, T_SHAPEANIMCOLOURS::kSteps);
    if (steps < 1 || n >= f) return true;
    if (T_SHAPEANIMCOLOURS::kTable + n * steps > SecLength(a)) return false;
    // The current cell counts from 1; it is clamped so that the row copied from below lies inside
    // the table.
    const int32_t current = std::clamp<int32_t>(gShapeCurrentCell, 1, steps) - 1;
    std::vector<uint8_t> table;
    const uint8_t* rows = a + T_SHAPEANIMCOLOURS::kTable;
    // Widening every row shifts all rows after the first, so the whole table is rebuilt and
    // replaced at once. With n = 3, f = 5 and 2 steps, each row gains the current row's first two
    // colours and the table grows from 6 to 10 bytes. If more colours are needed than the row has,
    // its last one repeats; an empty row gives 0.
    for (int32_t r = 0; r < steps; ++r) {
        table.insert(table.end(), rows + r * n, rows + (r + 1) * n);
        for (int32_t k = 0; k < f - n; ++k) table.push_back(n > 0 ? rows[current * n + std::min(k, n - 1)] : 0);
    }
    const int32_t oldTable = n * steps;
    const int32_t grow = int32_t(table.size()) - oldTable;
    if (SecLength(a) + grow > 0xFFFF) return false;
    if (!ReplaceShapeBufferBytes(a + T_SHAPEANIMCOLOURS::kTable, int32_t(table.size()), oldTable, table.data()))
        return false;
    StoreU16(a, T_SHAPESECTION::kLength, uint16_t(SecLength(a) + grow));
    StoreU16(a, T_SHAPEANIMCOLOURS::kColours, uint16_t(f));
    IndexCurrentShapeSections();
    return true;
}

// Facet f has its colour at index f - 1, both in the plain list and in every cell row, so the
// facet looks the same in all cells until they are edited apart. Numbers beyond either table are
// skipped, so the tables must be extended first.
void SetFacetColour(int32_t f, uint8_t colour) {
    if (uint8_t* c = Sec(SHAPE_SECTION_COLOURS); c && T_SHAPESECTION::kData + f <= SecLength(c))
        c[T_SHAPESECTION::kData + f - 1] = colour;
    if (uint8_t* a = Sec(SHAPE_SECTION_ANIMCOLOURS)) {
        const int32_t n = LoadU16(a, T_SHAPEANIMCOLOURS::kColours), steps = LoadU16(a, T_SHAPEANIMCOLOURS::kSteps);
        for (int32_t r = 0; r < steps && f <= n; ++r)
            if (T_SHAPEANIMCOLOURS::kTable + r * n + f <= SecLength(a)) a[T_SHAPEANIMCOLOURS::kTable + r * n + f - 1] = colour;
    }
}

// An edge reference for the side p -> q: an existing edge {p, q} forwards,
// {q, p} reversed; -1 when there is none.
int32_t FindEdgeRef(int32_t p, int32_t q) {
    // Neighbouring facets can share one stored edge and run along it in opposite directions. If
    // edge 7 is stored as 9 to 10, asking for 10 to 9 gives 7 with the reversed bit set.
    const uint8_t* s = Sec(SHAPE_SECTION_EDGES);
    for (int32_t e = 0; s && e < Count(SHAPE_SECTION_EDGES); ++e) {
        const uint8_t* r = s + kSectionRecords + T_SHAPEEDGE::kSize * e;
        const int32_t a = LoadU16(r, T_SHAPEEDGE::kPointA), b = LoadU16(r, T_SHAPEEDGE::kPointB);
        if (a == p && b == q) return e;
        if (a == q && b == p) return e | kEdgeRefReversed;
    }
    return -1;
}

// Box size along axis a (0 x, 1 y, 2 z), or 0 when no object is selected.
int32_t BoxSize(int a) { return gSelectedObject ? LoadI32(gSelectedObject, size_t(OBJ_SIZE + 4 * a)) : 0; }

// Turns a position in object units into a fraction of the box: 500 in a box of 1000 gives 8192. A
// size of 0 is divided as 1, and results are clamped to 16 bits, so 2000 in that box gives 32767
// rather than wrapping from 32768.
int16_t Relative(int64_t v, int32_t size) {
    const int64_t s = size == 0 ? 1 : size;
    return int16_t(std::clamp<int64_t>(v * kRelativeOne / s, INT16_MIN, INT16_MAX));
}

}  // namespace

// Gives the colour for the facet after this one. In the next mode 5 jumps to 16 and 16 goes to 17;
// in the alternate mode 16 and 17 swap by their lowest bit; otherwise the colour stays.
uint8_t NextFacetColour(uint8_t colour, uint32_t options) {
    switch (options & FACETCOLOUR_MODE_MASK) {
        case FACETCOLOUR_NEXT: return colour < kLowestPlainColour ? kLowestPlainColour : uint8_t(colour + 1);
        case FACETCOLOUR_ALTERNATE: return uint8_t(colour ^ 1);
        default: return colour;
    }
}

int32_t FreeFacetNumber() {
    // Count facets cannot fill all the numbers 1 to Count + 1, so a gap always turns up within
    // this table and larger numbers can be ignored. With 1, 2 and 4 in use the answer is 3.
    std::vector<uint8_t> used(size_t(Count(SHAPE_SECTION_FACETS)) + 2, 0);
    ForEachFacet([&](uint8_t* f) {
        const size_t number = LoadU16(f, T_SHAPEFACET::kNumber);
        if (number < used.size()) used[number] = 1;
        return true;
    });
    for (size_t n = 1; n < used.size(); ++n)
        if (!used[n]) return int32_t(n);
    return int32_t(used.size());
}

// Joins the selected points into one closed facet, reusing edges that already exist in either
// direction, and clears the selection once the facet is made.
void CreateFacetFromSelection() {
    // The points in selection order, the first selected first.
    std::vector<int32_t> points;
    // The links run from the most recently selected point back to the first, so inserting at the
    // front restores the order of selection. A negative link ends the chain, and the size test
    // ends the walk even if the links form a loop.
    for (int32_t p = gShapeSelectionHead; p >= 0 && p < kShapePointSlots && int32_t(points.size()) < kShapePointSlots;
         p = gPointSelectionLinks[p])
        points.insert(points.begin(), p);
    if (points.empty()) {
        Alert(MSG_SHAPE_NO_SELECTION);
        return;
    }
    const int32_t n = int32_t(points.size());
    // The new edges the facet needs, and the limits, before anything changes.
    std::vector<uint16_t> refs(static_cast<size_t>(n));
    std::vector<uint8_t> newEdges;
    int32_t edges = Count(SHAPE_SECTION_EDGES);
    for (int32_t j = 0; j < n; ++j) {
        // The modulo adds the closing side from the last point back to the first.
        const int32_t p = points[size_t(j)], q = points[size_t((j + 1) % n)];
        int32_t ref = FindEdgeRef(p, q);
        // Edges planned for this facet are not in the section yet, so they are searched
        // separately. With two points 8 and 9, the first side plans edge 8 to 9 and the closing
        // side finds it here, reversed.
        for (size_t k = 0; ref < 0 && k < newEdges.size(); k += T_SHAPEEDGE::kSize) {
            const int32_t a = LoadU16(newEdges.data(), k), b = LoadU16(newEdges.data(), k + 2);
            const int32_t index = Count(SHAPE_SECTION_EDGES) + int32_t(k / T_SHAPEEDGE::kSize);
            if (a == p && b == q) ref = index;
            else if (a == q && b == p) ref = index | kEdgeRefReversed;
        }
        if (ref < 0) {
            // The index is the one the edge will have after the append, so the new edges must go
            // in at the end and in this order.
            ref = edges++;
            newEdges.resize(newEdges.size() + T_SHAPEEDGE::kSize);
            StoreU16(newEdges.data(), newEdges.size() - 4, uint16_t(p));
            StoreU16(newEdges.data(), newEdges.size() - 2, uint16_t(q));
        }
        refs[size_t(j)] = uint16_t(ref);
    }
    // The vertex count is stored in one byte, hence the limit of 255. Leaving here needs no
    // rollback, since only local vectors have been filled.
    if (edges > kMaxShapeEdges || n > kMaxFacetVertices) {
        Alert(MSG_SHAPE_TOO_MANY_EDGES);
        RedrawShapeEditor(1);
        return;
    }
    const int32_t f = FreeFacetNumber();
    std::vector<uint8_t> record(size_t(T_SHAPEFACET::Size(n)), 0);
    record[T_SHAPEFACET::kVertexCount] = uint8_t(n);
    StoreU16(record.data(), T_SHAPEFACET::kNumber, uint16_t(f));
    for (int32_t j = 0; j < n; ++j) StoreU16(record.data(), size_t(T_SHAPEFACET::kEdgeRefs + 2 * j), refs[size_t(j)]);
    BeginUndoStep();
    JournalShapeBufferBefore();
    // Edges go in before the facet that refers to them, and the chain stops at the first failure.
    // The fill of 0 is just a placeholder for new colour bytes; this facet's own colour is set
    // afterwards.
    const bool done = (newEdges.empty() || AppendToSection(SHAPE_SECTION_EDGES, newEdges.data(), int32_t(newEdges.size()),
                                                           int32_t(newEdges.size() / T_SHAPEEDGE::kSize))) &&
                      AppendToSection(SHAPE_SECTION_FACETS, record.data(), int32_t(record.size()), 1) &&
                      ExtendColours(f, 0, false) && ExtendAnimatedColours(f);
    if (!done) {
        // The buffer had no room: the journalled bytes go back.
        JournalShapeBufferAfter();
        RecordUndoStepHeader(SHAPESTEP_CREATE_FACET);
        RollBackUndoStep(UNDO_GROUP_SHAPE);
        Alert(MSG_SHAPE_TOO_LONG);
        return;
    }
    gShapeLastFacet = int16_t(f);
    // Done before the after-journal, so that the colour belongs to the same undo step as the
    // facet.
    SetFacetColour(f, gShapeFacetColour);
    gShapeFacetColour = NextFacetColour(gShapeFacetColour, Options());
    for (int16_t& link : gPointSelectionLinks) link = -1;
    gShapeSelectionHead = -1;
    gShapeSelectionCount = 0;
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_CREATE_FACET);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

void DeleteFacetAtPointer() {
    ShowShapeStatusMessage(Msg(MSG_SHAPE_DELETE_FACET_PROMPT), 0);
    const T_PRESSWAIT wait = WaitForPointerPress(POINTER_BUTTON_MAIN, true);
    ShowShapeStatusMessage(nullptr, 0);
    // Escape, the second button or another command leave every facet as it is.
    if (wait != T_PRESSWAIT::Pressed) return;
    gShapeEditModified = 1;
    gShapeCommandRepeat = 1;
    if (!gMouseState || !gShapeEditObject) return;
    T_PICKRESULT hit{0, 0};
    PickAtPoint(gMouseState->x, gMouseState->y, &hit, kPickSkipNone);
    // The pick can land on any object, so the hit must belong to the object being edited; facet 0
    // means no facet was hit.
    if (hit.object != LoadI16(gShapeEditObject, OBJ_NUMBER) || hit.facet == 0) return;
    uint8_t* found = nullptr;
    // The pick gives a facet number, not a position, and the records need not be in number order,
    // so they are searched.
    ForEachFacet([&](uint8_t* f) {
        if (LoadU16(f, T_SHAPEFACET::kNumber) == uint16_t(hit.facet)) found = f;
        return found == nullptr;
    });
    if (!found) return;
    BeginUndoStep();
    DeleteShapeFacet(found);
    RecordUndoStepHeader(SHAPESTEP_DELETE_FACET);
    RedrawShapeEditor(1);
}

// Appends a grid of nx by nz points in a plane of constant y, with its edges and two triangles per
// square. Returns false with the shape left as it was when a limit is passed or the buffer has no
// room.
bool BuildFacetMesh(const uint8_t* block) {
    const int32_t xs = LoadI32(block, MESH_X_SPACING), zs = LoadI32(block, MESH_Z_SPACING);
    // Held in 64 bits so that the products in the limit tests cannot overflow.
    const int64_t nx = LoadI32(block, MESH_NX), nz = LoadI32(block, MESH_NZ);
    const int32_t sx0 = LoadI32(block, MESH_START_X), sy0 = LoadI32(block, MESH_START_Y), sz0 = LoadI32(block, MESH_START_Z);
    const int32_t c = ShapeStoredPointCount();
    const int32_t edgesBefore = Count(SHAPE_SECTION_EDGES);
    if (nx < 1 || nz < 1 || nx * nz + c + kFirstStored > kShapePointSlots) {
        ShowShapeStatusMessage(kMeshTooManyPoints, 2);
        return false;
    }
    // This is an upper bound, not the exact count: 3 by 2 points are counted as 23 edges while 9
    // are made. A mesh close to the limit can therefore be refused although its edges would fit.
    if (nx + nz * (3 * nx + 1) + edgesBefore >= kMaxShapeEdges + 1) {
        ShowShapeStatusMessage(kMeshTooManyEdges, 2);
        return false;
    }
    BeginUndoStep();
    // The box size lies in the object and not in the edit buffer, so its three 32-bit values are
    // saved separately from the buffer journal.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 12, 12, gSelectedObject + OBJ_SIZE);
    JournalShapeBufferBefore();
    // Far corner of the grid: 10 points spaced 1000 from 0 end at 9000. The box grows to reach it
    // along x and z but never shrinks.
    const int64_t lastX = sx0 + (nx - 1) * int64_t(xs), lastZ = sz0 + (nz - 1) * int64_t(zs);
    StoreI32(gSelectedObject, OBJ_SIZE, int32_t(std::clamp<int64_t>(std::max<int64_t>(BoxSize(0), lastX), INT32_MIN, INT32_MAX)));
    StoreI32(gSelectedObject, OBJ_SIZE + 8, int32_t(std::clamp<int64_t>(std::max<int64_t>(BoxSize(2), lastZ), INT32_MIN, INT32_MAX)));
    // Read after the box has grown, because the new points are stored as fractions of the final
    // size.
    const int32_t s[3] = {BoxSize(0), BoxSize(1), BoxSize(2)};
    // Points, row by row.
    std::vector<uint8_t> points;
    for (int64_t j = 0; j < nz; ++j)
        for (int64_t k = 0; k < nx; ++k) {
            uint8_t r[T_SHAPEPOINT::kStaticSize];
            StoreU16(r, T_SHAPEPOINT::kKind, POINT_RELATIVE);
            StoreI16(r, T_SHAPEPOINT::kData, Relative(sx0 + k * xs, s[0]));
            StoreI16(r, T_SHAPEPOINT::kData + 2, Relative(sy0, s[1]));
            StoreI16(r, T_SHAPEPOINT::kData + 4, Relative(sz0 + j * zs, s[2]));
            points.insert(points.end(), r, r + sizeof r);
        }
    const int32_t M0 = c + kFirstStored;
    // Edges: per row its row edges, diagonals and columns; then the last row's row edges.
    std::vector<uint8_t> edges;
    auto edge = [&](int64_t a, int64_t b) {
        edges.resize(edges.size() + T_SHAPEEDGE::kSize);
        StoreU16(edges.data(), edges.size() - 4, uint16_t(a));
        StoreU16(edges.data(), edges.size() - 2, uint16_t(b));
    };
    // BuildFacetMesh's triangles find edges by arithmetic alone, so this order is fixed. For nx =
    // 3, counting points from M0, the first row gives 0-1, 1-2, then diagonals 0-4, 1-5, then
    // columns 0-3, 1-4, 2-5: 3 * nx - 2 = 7 edges per row of squares.
    for (int64_t j = 0; j + 1 < nz; ++j) {
        const int64_t M = M0 + j * nx;
        for (int64_t k = 1; k < nx; ++k) edge(M + k - 1, M + k);
        for (int64_t k = 0; k + 1 < nx; ++k) edge(M + k, M + nx + k + 1);
        for (int64_t k = 0; k < nx; ++k) edge(M + k, M + nx + k);
    }
    for (int64_t k = 1; k < nx; ++k) edge(M0 + (nz - 1) * nx + k - 1, M0 + (nz - 1) * nx + k);
    // Facets: a mesh head, then two triangles per square, numbered above every number in use.
    const int32_t F = ShapeHighestFacetNumber();
    std::vector<uint8_t> facets(kMeshHeadSize, 0);
    facets[T_SHAPEFACET::kVertexCount] = 4;
    facets[T_SHAPEFACET::kAttributes] = FACET_MESH_HEAD;
    StoreU16(facets.data(), T_SHAPEFACET::kNumber, uint16_t(F + 1));
    // In a mesh head the first two references hold the grid's size instead of edges: squares per
    // row, and twice the number of square rows. For 10 by 10 points these are 9 and 18, whose
    // product is the 162 triangles that follow.
    StoreU16(facets.data(), T_SHAPEFACET::kEdgeRefs, uint16_t(nx - 1));
    StoreU16(facets.data(), T_SHAPEFACET::kEdgeRefs + 2, uint16_t(2 * (nz - 1)));
    int32_t number = F + 2;
    auto triangle = [&](int64_t r0, int64_t r1, int64_t r2) {
        const size_t at = facets.size();
        facets.resize(at + kTriangleSize, 0);
        facets[at + T_SHAPEFACET::kVertexCount] = 3;
        StoreU16(facets.data(), at + T_SHAPEFACET::kNumber, uint16_t(number++));
        StoreU16(facets.data(), at + T_SHAPEFACET::kEdgeRefs, uint16_t(r0));
        StoreU16(facets.data(), at + T_SHAPEFACET::kEdgeRefs + 2, uint16_t(r1));
        StoreU16(facets.data(), at + T_SHAPEFACET::kEdgeRefs + 4, uint16_t(r2));
    };
    // G is the index of the first edge of this row of squares, starting after the edges already in
    // the shape.
    for (int64_t j = 0, G = edgesBefore; j + 1 < nz; ++j, G += 3 * nx - 2)
        for (int64_t k = 0; k + 1 < nx; ++k) {
            // h is the square's near side, d its diagonal, v its left column and h2 its far side,
            // which is the next row's row edge. For nx = 3 and k = 0 these are G, G + 2, G + 4 and
            // G + 7. The triangles run 0-1-4 and 0-4-3, both turning the same way, with the
            // diagonal used once in each direction.
            const int64_t h = G + k, d = G + nx - 1 + k, v = G + 2 * (nx - 1) + k, h2 = G + 3 * nx - 2 + k;
            triangle(h, v + 1, d | kEdgeRefReversed);
            triangle(d, h2 | kEdgeRefReversed, v | kEdgeRefReversed);
        }
    const int32_t facetRecords = int32_t(1 + (nz - 1) * 2 * (nx - 1));
    // Colours below 16 are raised to 16. The fill alternates with its lowest bit flipped, so when
    // every new facet needs a colour byte the two triangles of a square differ, for example 16 and
    // 17.
    const uint8_t fill = std::max(gShapeFacetColour, kLowestPlainColour);
    const bool done = AppendToSection(SHAPE_SECTION_POINTS, points.data(), int32_t(points.size()), int32_t(nx * nz)) &&
                      AppendToSection(SHAPE_SECTION_EDGES, edges.data(), int32_t(edges.size()),
                                      int32_t(edges.size() / T_SHAPEEDGE::kSize)) &&
                      AppendToSection(SHAPE_SECTION_FACETS, facets.data(), int32_t(facets.size()), facetRecords) &&
                      ExtendColours(number - 1, fill, true);
    // The step is completed whether or not the appends worked, because the rollback below takes
    // back a whole recorded step.
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_MESH);
    if (!done) {
        RollBackUndoStep(UNDO_GROUP_SHAPE);
        Alert(MSG_SHAPE_TOO_LONG);
        return false;
    }
    gShapeEditModified = 1;
    return true;
}

void CreateFacetMesh() {
    uint8_t* block = gShapeDialogueBlock;
    const int32_t defaults[7] = {1000, 1000, 10, 10, 0, 0, 0};
    for (int i = 0; i < 7; ++i) StoreI32(block, size_t(4 * i), defaults[i]);
    // Taken before the mesh is built, since afterwards the count would include the new points and
    // their numbers could not be derived from it.
    const int32_t c = ShapeStoredPointCount();
    DialogueDataScope scope(block, 0, kShapeDialogueBlockSize);
    const uint32_t result = uint32_t(RunDialogue("EDIT_S_MESHSIZE"));
    // Any other answer builds the mesh, but only OK goes on to the point-by-point dialogue.
    if (result == RESULT_CANCEL) return;
    const int32_t count = LoadI32(block, MESH_NX) * LoadI32(block, MESH_NZ);
    if (!BuildFacetMesh(block)) return;
    // OK positions the new points one by one, each as one more record of the step.
    for (int32_t i = 0; result == RESULT_OK && i < count; ++i) {
        const int32_t n = c + kFirstStored + i;
        for (int16_t& link : gPointSelectionLinks) link = -1;
        // The point becomes the whole selection: -2 marks the end of the chain, whereas -1 marks a
        // point that is not selected.
        gPointSelectionLinks[n] = -2;
        gShapeSelectionHead = int16_t(n);
        gShapeSelectionCount = 1;
        RedrawShapeEditor(1);
        uint8_t* data = const_cast<uint8_t*>(GetShapePointData(n, 1, nullptr));
        if (!data) break;
        // Reverses Relative for display: 8192 in a box of 1000 shows as 500.
        for (int a = 0; a < 3; ++a)
            StoreI32(block, size_t(MESH_START_X + 4 * a), int32_t((int64_t(LoadI16(data, size_t(2 * a))) * BoxSize(a)) >> 14));
        if (uint32_t(RunDialogue("EDIT_S_MESHPNT")) != RESULT_OK) break;
        // The data pointer is fetched again because the dialogue has run since the first call.
        data = const_cast<uint8_t*>(GetShapePointData(n, 1, nullptr));
        // The three 16-bit coordinates are saved before they are overwritten, so undo can restore
        // them.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 6, 6, data);
        for (int a = 0; a < 3; ++a)
            StoreI16(data, size_t(2 * a), Relative(LoadI32(block, size_t(MESH_START_X + 4 * a)), BoxSize(a)));
    }
    for (int16_t& link : gPointSelectionLinks) link = -1;
    // Any negative head ends the walk in CreateFacetFromSelection at once, so -2 here and -1 there
    // both read as an empty selection.
    gShapeSelectionHead = -2;
    gShapeSelectionCount = 0;
    RedrawShapeEditor(1);
}
