/*
 * Changes the geometry of the shape in the edit buffer: mirror images and quarter turns, the size
 * of its box, the bases of geometric points, and fitting the box round what is in use. The
 * commands find their sections through gShapeEditSections and change the records in place, while
 * the box size lives in gShapeEditObject. Old bytes have to reach the undo journal after
 * BeginUndoStep and before they are overwritten, and RecordUndoStepHeader closes the step. Edges
 * and geometric points may name a box corner, which has no point record, so those references are
 * handled apart from the stored points.
 */
#include "editors/shape/shape_transforms.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"

namespace {

// Point numbers 0 to 7 mean the corners of the box; the first record in the points section is
// number 8.
constexpr int32_t kFirstStored = 8;
// A relative coordinate of 16384 is the full box side and 0 its start, so 4096 in a box 1000 wide
// lies at 250.
constexpr int32_t kRelativeOne = 16384;
constexpr int32_t kRelativeCentre = 8192;
constexpr int32_t kCubeUndoReserve = 42;  // the box and the step's records beside the points

// The transforms in command order: where each axis of the result comes from
// (axis index, negated) and the corner table.
struct T_TRANSFORM {
    // Result axis a is source axis from[a], negated when negate[a] is set. For (x, z, -y), from is
    // 0, 2, 1 and only the last entry of negate is 1.
    int8_t from[3];
    int8_t negate[3];
    // corner[k] is the number old corner k gets, with x as bit 2, y as bit 1 and z as bit 0. It
    // must agree with from and negate: under (x, z, -y), corner 1 has only z high, so the new y is
    // high and the new z, from the negated low y, is high too, giving 3.
    uint8_t corner[8];
    bool keepsFacing;  // a turn: facets keep their vertex order
};
// TransformShape indexes this table by command code less kFirstTransform, so the rows must stay in
// the order of the codes.
constexpr T_TRANSFORM kTransforms[12] = {
    {{0, 1, 2}, {1, 0, 0}, {4, 5, 6, 7, 0, 1, 2, 3}, false},  // Reflect X: (-x, y, z)
    {{0, 1, 2}, {0, 1, 0}, {2, 3, 0, 1, 6, 7, 4, 5}, false},  // Reflect Y: (x, -y, z)
    {{0, 1, 2}, {0, 0, 1}, {1, 0, 3, 2, 5, 4, 7, 6}, false},  // Reflect Z: (x, y, -z)
    {{0, 2, 1}, {0, 0, 1}, {1, 3, 0, 2, 5, 7, 4, 6}, true},   // Rotate X+: (x, z, -y)
    {{2, 1, 0}, {0, 0, 1}, {1, 5, 3, 7, 0, 4, 2, 6}, true},   // Rotate Y+: (z, y, -x)
    {{1, 0, 2}, {0, 1, 0}, {2, 3, 6, 7, 0, 1, 4, 5}, true},   // Rotate Z+: (y, -x, z)
    {{0, 2, 1}, {0, 1, 0}, {2, 0, 3, 1, 6, 4, 7, 5}, true},   // Rotate X-: (x, -z, y)
    {{2, 1, 0}, {1, 0, 0}, {4, 0, 6, 2, 5, 1, 7, 3}, true},   // Rotate Y-: (-z, y, x)
    {{1, 0, 2}, {1, 0, 0}, {4, 5, 0, 1, 6, 7, 2, 3}, true},   // Rotate Z-: (-y, x, z)
    {{1, 0, 2}, {0, 0, 0}, {0, 1, 4, 5, 2, 3, 6, 7}, false},  // Reflect X to Y: (y, x, z)
    {{2, 1, 0}, {0, 0, 0}, {0, 4, 2, 6, 1, 5, 3, 7}, false},  // Reflect X to Z: (z, y, x)
    {{0, 2, 1}, {0, 0, 0}, {0, 2, 1, 3, 4, 6, 5, 7}, false},  // Reflect Y to Z: (x, z, y)
};
constexpr uint32_t kFirstTransform = SHAPECMD_REFLECT_X;
constexpr uint32_t kLastTransform = SHAPECMD_REFLECT_Y_TO_Z;
constexpr uint32_t kFirstBoxStep = SHAPECMD_BOX_X_PLUS;
constexpr uint32_t kLastBoxStep = SHAPECMD_BOX_Z_MINUS;

uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
// A dynamic point stores this many coordinate sets. The floor of 1 keeps the record size above
// zero when the header holds 0.
int32_t Cells() {
    uint8_t* p = Sec(SHAPE_SECTION_POINTS);
    return p ? std::max<int32_t>(1, LoadU16(p, kPointsCells)) : 1;
}
// Points at three 32-bit sizes inside the object itself, so a write through it takes effect at
// once. Null without an object: SaveBox and SetBoxSize don't check, and their callers return early
// in that case.
uint8_t* Box() { return gShapeEditObject ? gShapeEditObject + OBJ_SIZE : nullptr; }
int32_t BoxSize(int a) { return Box() ? LoadI32(Box(), size_t(4 * a)) : 0; }
void SetBoxSize(int a, int32_t v) { StoreI32(Box(), size_t(4 * a), v); }
int32_t ShapeNumber() { return gShapeEditObject ? LoadI16(gShapeEditObject, OBJ_SHAPE) : -1; }

// Journals a section with equal old and new lengths, so it suits only changes that leave the
// section's size alone. Call it before the first write; a null section is skipped.
void SaveWhole(uint8_t* section) {
    if (section) SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, SecLength(section), SecLength(section), section);
}
void SaveBox() { SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 12, 12, Box()); }

// Calls fn(kind word, cell data, cells) for every stored point record that
// lies whole in the points section.
template <typename Fn>
void ForEachPoint(Fn fn) {
    // fn also gets the point's number as its first argument, counted from 8 to match the numbers
    // that edges and the selection use.
    uint8_t* s = Sec(SHAPE_SECTION_POINTS);
    if (!s) return;
    const int32_t cells = Cells();
    const uint8_t* end = s + SecLength(s);
    uint8_t* r = s + kPointsFirst;
    for (int32_t i = 0; i < LoadU16(s, kPointsCount) && r + T_SHAPEPOINT::kStaticSize <= end; ++i) {
        const uint16_t kind = LoadU16(r, T_SHAPEPOINT::kKind);
        const int32_t n = (kind & POINT_DYNAMIC) ? cells : 1;
        // The number of cells is known only once the kind is read, so the full record is checked
        // here a second time. A record that runs past the section ends the walk, since the place
        // of the next one can't be relied on.
        if (r + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * n > end) return;
        fn(i + kFirstStored, kind, r + T_SHAPEPOINT::kData, n);
        r += T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * n;
    }
}

// Calls fn(record) for every facet record that lies whole in its section.
template <typename Fn>
void ForEachFacet(Fn fn) {
    uint8_t* s = Sec(SHAPE_SECTION_FACETS);
    if (!s) return;
    const uint8_t* end = s + SecLength(s);
    uint8_t* f = s + kSectionRecords;
    // The fixed head must fit before the vertex count in it is read, because that count gives the
    // size of the whole record.
    for (int32_t i = 0; i < LoadU16(s, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > end) return;
        fn(f);
        f += size;
    }
}

// The selection, most recent first.
std::vector<int32_t> Selection() {
    std::vector<int32_t> list;
    // The links form a chain through the point numbers. Capping the list at the number of slots
    // ends the walk even if the chain loops back on itself.
    for (int32_t p = gShapeSelectionHead; p >= 0 && p < kShapePointSlots && int32_t(list.size()) < kShapePointSlots;
         p = gPointSelectionLinks[p])
        list.push_back(p);
    return list;
}

}  // namespace

// Lets other code map a corner by the same table the transforms use. The ranges are checked by
// assert alone, so they go unchecked in builds with NDEBUG.
int32_t TransformedCorner(int32_t t, int32_t k) {
    assert(t >= 0 && t < 12 && k >= 0 && k < 8);
    return kTransforms[t].corner[k];
}

// ---- transforms --------------------------------------------------------------------------------------------
void TransformShape() {
    const uint32_t code = gCurrentShapeCommand;
    if (code < kFirstTransform || code > kLastTransform || !gShapeEditObject) return;
    const T_TRANSFORM& t = kTransforms[code - kFirstTransform];
    BeginUndoStep();
    gShapeEditModified = 1;
    SaveWhole(Sec(SHAPE_SECTION_POINTS));
    // Taken before the box sizes are exchanged at the end, so these are the centres of the old
    // box.
    const int32_t absoluteCentre[3] = {BoxSize(0) / 2, BoxSize(1) / 2, BoxSize(2) / 2};
    ForEachPoint([&](int32_t, uint16_t kind, uint8_t* data, int32_t cells) {
        for (int32_t c = 0; c < cells; ++c) {
            uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
            // A geometric point holds the numbers of two base points in place of coordinates.
            // Bases from 8 up keep their numbers, because the stored points stay in their places;
            // only corner numbers have to be mapped.
            if ((kind & POINT_KIND_MASK) == POINT_GEOMETRIC) {
                for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                    const int16_t b = LoadI16(d, size_t(field));
                    if (b >= 0 && b < kFirstStored) StoreI16(d, size_t(field), int16_t(t.corner[b]));
                }
                continue;
            }
            // Coordinates about the centre, in 16-bit arithmetic.
            int16_t v[3];
            // All three coordinates are read before any is written, since an exchange of axes
            // needs values that the write loop would already have replaced. Reflect X on a
            // relative x of 4096 gives -4096 about the centre, then 4096, and stores 12288.
            for (int a = 0; a < 3; ++a) {
                const int32_t centre = (kind & POINT_KIND_MASK) == POINT_RELATIVE ? kRelativeCentre : absoluteCentre[a];
                // Wrapping to 16 bits lets unsigned coordinates pass through the signed load. In a
                // box 40000 wide, x = 40000 loads as -25536, less 20000 wraps to 20000, and
                // Reflect X then stores 0.
                v[a] = int16_t(LoadI16(d, size_t(T_SHAPEPOINT::Coord(a))) - centre);
            }
            for (int a = 0; a < 3; ++a) {
                const int32_t centre = (kind & POINT_KIND_MASK) == POINT_RELATIVE ? kRelativeCentre : absoluteCentre[a];
                const int16_t w = t.negate[a] ? int16_t(-v[t.from[a]]) : v[t.from[a]];
                StoreI16(d, size_t(T_SHAPEPOINT::Coord(a)), int16_t(w + centre));
            }
        }
    });
    if (uint8_t* e = Sec(SHAPE_SECTION_EDGES)) {
        SaveWhole(e);
        // The count is held to what the section's length has room for, so a count that is too
        // large can't lead past its end.
        const int32_t count = std::min<int32_t>(LoadU16(e, kSectionCount), (SecLength(e) - kSectionRecords) / T_SHAPEEDGE::kSize);
        for (int32_t i = 0; i < count; ++i)
            for (const int field : {T_SHAPEEDGE::kPointA, T_SHAPEEDGE::kPointB}) {
                uint8_t* end = e + kSectionRecords + T_SHAPEEDGE::kSize * i + field;
                // Edge ends that name a stored point stay valid, because that point's own
                // coordinates have moved.
                if (LoadU16(end, 0) < kFirstStored) StoreU16(end, 0, t.corner[LoadU16(end, 0)]);
            }
    }
    if (!t.keepsFacing) {
        // A mirror image turns the facets inside out: reverse each vertex order.
        SaveWhole(Sec(SHAPE_SECTION_FACETS));
        ForEachFacet([](uint8_t* f) {
            const int32_t n = f[T_SHAPEFACET::kVertexCount];
            // Records with the mesh head flag are left alone, as they are when WrapBoundingCube
            // collects edge references.
            if ((f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) || n == 0) return;
            std::vector<uint16_t> refs(static_cast<size_t>(n));
            for (int32_t j = 0; j < n; ++j) refs[size_t(j)] = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j));
            std::reverse(refs.begin(), refs.end());
            // Reversal swaps the start and end of each edge, so the references shift by one as
            // well as turning round. Four references 0, 1, 2, 3 become 2, 1, 0, 3, each with its
            // direction bit flipped, and the outline starts from what was its last corner.
            std::rotate(refs.begin(), refs.begin() + 1, refs.end());
            for (int32_t j = 0; j < n; ++j)
                StoreU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j), uint16_t(refs[size_t(j)] ^ kEdgeRefReversed));
        });
        if (uint8_t* x = Sec(SHAPE_SECTION_TEXTURES)) {
            SaveWhole(x);
            const int32_t count = std::min<int32_t>(LoadU16(x, kSectionCount), (SecLength(x) - kSectionRecords) / T_SHAPETEXTURE::kSize);
            for (int32_t i = 0; i < count; ++i) {
                uint8_t* r = x + kSectionRecords + T_SHAPETEXTURE::kSize * i;
                const int16_t scale = LoadI16(r, T_SHAPETEXTURE::kScaleX);
                // Mirrors the texture along x to go with the mirrored facet: offset 10 with scale
                // 100 becomes offset 110 with scale -100, which covers the same span backwards.
                // The offset has to use the scale from before its sign changes.
                StoreI16(r, T_SHAPETEXTURE::kOffsetX, int16_t(LoadI16(r, T_SHAPETEXTURE::kOffsetX) + scale));
                StoreI16(r, T_SHAPETEXTURE::kScaleX, int16_t(-scale));
            }
        }
    }
    SaveBox();
    // A turn or an exchange swaps the two box sizes it exchanges.
    int32_t moved[3] = {BoxSize(t.from[0]), BoxSize(t.from[1]), BoxSize(t.from[2])};
    for (int a = 0; a < 3; ++a) SetBoxSize(a, moved[a]);
    RecordUndoStepHeader(SHAPESTEP_TRANSFORM);
    MarkObjectsUsingShape(ShapeNumber());
    RedrawShapeEditor(1);
}

// ---- the box size ----------------------------------------------------------------------------------------------
void EditShapeSize() {
    if (!gShapeEditObject) return;
    uint8_t* block = gShapeDialogueBlock;
    std::memset(block, 0, kCubeBlockSize);
    for (int a = 0; a < 3; ++a) StoreI32(block, size_t(4 * a), BoxSize(a));
    DialogueDataScope scope(block, 0, kShapeDialogueBlockSize);
    // Fit only refills the size fields and shows the dialogue again, so nothing in the shape
    // changes until OK. A result other than those two leaves the command with no undo step begun.
    for (;;) {
        const uint32_t result = uint32_t(RunDialogue("EDIT_S_CUBE"));
        if (result == RESULT_OK) break;
        if (result != kCubeFitResult) return;
        // Fit: the largest coordinate of the absolute points on each axis.
        int32_t fit[3] = {-1, -1, -1};
        ForEachPoint([&](int32_t, uint16_t kind, uint8_t* data, int32_t cells) {
            const uint16_t k = kind & POINT_KIND_MASK;
            if (k != POINT_ABSOLUTE && k != POINT_ABSOLUTE_UNSIGNED) return;
            for (int32_t c = 0; c < cells; ++c)
                for (int a = 0; a < 3; ++a) {
                    const uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
                    // The same 16 bits mean different sizes by kind: 0xFFFF is -1 in a signed
                    // point and 65535 in an unsigned one.
                    const int32_t v = k == POINT_ABSOLUTE ? LoadI16(d, size_t(2 * a)) : LoadU16(d, size_t(2 * a));
                    fit[a] = std::max(fit[a], v);
                }
        });
        // An x still at -1 means that no absolute point had an x of 0 or more, as when there are
        // none. The present size is then offered on all three axes.
        if (fit[0] == -1)
            for (int a = 0; a < 3; ++a) fit[a] = BoxSize(a);
        for (int a = 0; a < 3; ++a) StoreI32(block, size_t(4 * a), fit[a]);
    }
    uint8_t* points = Sec(SHAPE_SECTION_POINTS);
    // Asked before the step begins, so a refusal leaves the shape as it was.
    if (!CheckUndoRoom((points ? SecLength(points) : 0) + kCubeUndoReserve)) return;
    const int32_t size[3] = {LoadI32(block, CUBE_SIZE_X), LoadI32(block, CUBE_SIZE_Y), LoadI32(block, CUBE_SIZE_Z)};
    BeginUndoStep();
    SaveBox();
    if (block[CUBE_OPTIONS] & kCubeKeepPoints) {
        // The relative points stay where they are in object units.
        SaveWhole(points);
        ForEachPoint([&](int32_t, uint16_t kind, uint8_t* data, int32_t cells) {
            if ((kind & POINT_KIND_MASK) != POINT_RELATIVE) return;
            for (int32_t c = 0; c < cells; ++c)
                for (int a = 0; a < 3; ++a) {
                    // A new size of 0 can't be divided by, so the coordinates on that axis stay as
                    // they are.
                    if (size[a] == 0) continue;
                    uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
                    // BoxSize must still give the old size here, which is why the new sizes are
                    // stored only after this loop. When a side goes from 1000 to 2000, a
                    // coordinate of 8192 becomes 4096, and both lie at 500. The product is taken
                    // in 64 bits because it can exceed 32.
                    const int64_t v = int64_t(LoadI16(d, size_t(2 * a))) * BoxSize(a) / size[a];
                    StoreI16(d, size_t(2 * a), int16_t(v));
                }
        });
    }
    RecordUndoStepHeader(SHAPESTEP_BOX_SIZE);
    for (int a = 0; a < 3; ++a) SetBoxSize(a, size[a]);
    DispatchShapeCommand(SHAPECMD_RESET_VIEW);
    gShapeEditModified = 1;
}

// Grows or shrinks one side of the box by the step from the settings, or by 0 when no settings are
// loaded.
void ResizeShapeCubeByStep() {
    const uint32_t code = gCurrentShapeCommand;
    if (code < kFirstBoxStep || code > kLastBoxStep || !gShapeEditObject) return;
    const int32_t s = gCnfgSettings ? LoadI16(gCnfgSettings, SETTINGS_RELATIVE_STEP) : 0;
    // Only the first command of a run saves the box. SaveBox covers all three sides, so the run
    // may change axis and one undo still brings back the size from before it.
    if (gLastShapeCommand < kFirstBoxStep || gLastShapeCommand > kLastBoxStep) {
        // A run of steps is undone as one.
        BeginUndoStep();
        SaveBox();
        RecordUndoStepHeader(SHAPESTEP_BOX_SIZE);
    }
    // The codes come in pairs, one pair to an axis, with the growing command first. An offset of 3
    // gives axis 1 and an odd remainder, so y shrinks.
    const int a = int((code - kFirstBoxStep) / 2);
    const bool grow = ((code - kFirstBoxStep) % 2) == 0;
    SetBoxSize(a, int32_t(int64_t(BoxSize(a)) + (grow ? s : -s)));
    RedrawShapeEditor(1);
    gShapeEditModified = 1;
}

// ---- geometric points --------------------------------------------------------------------------------------------
void FlipGeometricPoints() {
    // Exchanges the two bases of each selected geometric point, in every cell it has. Selected
    // points of other kinds are passed over, and the step is closed even when nothing was flipped.
    BeginUndoStep();
    std::vector<uint8_t> selected(kShapePointSlots, 0);
    // The chain becomes a flag for each point number, so the walk over the records can test
    // membership directly.
    for (int32_t p : Selection()) selected[size_t(p)] = 1;
    ForEachPoint([&](int32_t n, uint16_t kind, uint8_t* data, int32_t cells) {
        if ((kind & POINT_KIND_MASK) != POINT_GEOMETRIC || !selected[size_t(n)]) return;
        for (int32_t c = 0; c < cells; ++c) {
            uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, T_SHAPEPOINT::kCellData, T_SHAPEPOINT::kCellData, d);
            const int16_t a = LoadI16(d, GEOPOINT_BASE_A);
            StoreI16(d, GEOPOINT_BASE_A, LoadI16(d, GEOPOINT_BASE_B));
            StoreI16(d, GEOPOINT_BASE_B, a);
            gShapeEditModified = 1;
        }
    });
    RecordUndoStepHeader(0);
    MarkObjectsUsingShape(ShapeNumber());
    RedrawShapeEditor(1);
}

// ---- the bounding cube -----------------------------------------------------------------------------------------------
void WrapBoundingCube() {
    if (!gShapeEditObject) return;
    BeginUndoStep();
    // Removing edges can change the layout of the buffer, so the buffer is journalled as a whole
    // around the work instead of section by section. Each way out from here has to call
    // JournalShapeBufferAfter.
    JournalShapeBufferBefore();
    // Edges that no facet uses go first, as on commit.
    {
        std::vector<uint8_t> used(size_t(Sec(SHAPE_SECTION_EDGES) ? LoadU16(Sec(SHAPE_SECTION_EDGES), kSectionCount) : 0), 0);
        ForEachFacet([&](uint8_t* f) {
            const int32_t n = f[T_SHAPEFACET::kVertexCount];
            if (f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) return;
            for (int32_t j = 0; j < n; ++j) {
                // The mask drops the direction bit and leaves the edge's index. An index past the
                // edge count is ignored.
                const size_t e = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j)) & kEdgeRefIndex;
                if (e < used.size()) used[e] = 1;
            }
        });
        // Runs from the highest index down, so that a removal which closes the gap can't shift the
        // edges still to be tested away from their flags.
        for (int32_t e = int32_t(used.size()) - 1; e >= 0; --e)
            if (!used[size_t(e)]) DeleteShapeEdge(e);
    }
    // The corners in use: edge ends and bases of geometric points.
    bool corner[kFirstStored] = {};
    // The section is looked up again here, after the removals, and not kept from before them.
    if (uint8_t* e = Sec(SHAPE_SECTION_EDGES)) {
        const int32_t count = std::min<int32_t>(LoadU16(e, kSectionCount), (SecLength(e) - kSectionRecords) / T_SHAPEEDGE::kSize);
        for (int32_t i = 0; i < count; ++i)
            for (const int field : {T_SHAPEEDGE::kPointA, T_SHAPEEDGE::kPointB}) {
                const uint16_t p = LoadU16(e, size_t(kSectionRecords + T_SHAPEEDGE::kSize * i + field));
                if (p < kFirstStored) corner[p] = true;
            }
    }
    // Each bound starts at the far end of the 16-bit range, so an axis on which nothing is found
    // keeps hi below lo.
    int32_t hi[3] = {-32768, -32768, -32768}, lo[3] = {32767, 32767, 32767};
    ForEachPoint([&](int32_t, uint16_t kind, uint8_t* data, int32_t cells) {
        for (int32_t c = 0; c < cells; ++c) {
            const uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
            if ((kind & POINT_KIND_MASK) == POINT_GEOMETRIC) {
                for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                    const int16_t b = LoadI16(d, size_t(field));
                    if (b >= 0 && b < kFirstStored) corner[b] = true;
                }
            } else if ((kind & POINT_KIND_MASK) == POINT_RELATIVE) {
                for (int a = 0; a < 3; ++a) {
                    hi[a] = std::max<int32_t>(hi[a], LoadI16(d, size_t(2 * a)));
                    lo[a] = std::min<int32_t>(lo[a], LoadI16(d, size_t(2 * a)));
                }
            }
        }
    });
    for (int k = 0; k < kFirstStored; ++k) {
        if (!corner[k]) continue;
        for (int a = 0; a < 3; ++a) {
            // Axis x is bit 2 of the corner number, y bit 1, z bit 0.
            if (k & (4 >> a)) hi[a] = std::max(hi[a], kRelativeOne);
            else lo[a] = std::min(lo[a], 0);
        }
    }
    // An axis lacking one of its bounds gives no extent to fit. With no relative points and corner
    // 5 alone in use, x has hi 16384 and lo 32767, and the box stays as it is. Unused edges may be
    // gone already, so the journal still has to be completed.
    if (hi[0] < lo[0] || hi[1] < lo[1] || hi[2] < lo[2]) {
        JournalShapeBufferAfter();
        RecordUndoStepHeader(0);
        RedrawShapeEditor(1);
        return;
    }
    SaveBox();
    for (int a = 0; a < 3; ++a) {
        // The box shrinks or grows to the part in use: relative x from 4096 to 12288 in a box 1000
        // wide gives 8192 * 1000 / 16384 = 500.
        SetBoxSize(a, int32_t(int64_t(hi[a] - lo[a]) * BoxSize(a) / kRelativeOne));
        // A flat axis has just been given size 0. Only then is hi raised by one, to keep the
        // division below from being by zero; all points on that axis then become 0.
        if (hi[a] == lo[a]) hi[a] = lo[a] + 1;
    }
    ForEachPoint([&](int32_t, uint16_t kind, uint8_t* data, int32_t cells) {
        if ((kind & POINT_KIND_MASK) != POINT_RELATIVE) return;
        for (int32_t c = 0; c < cells; ++c)
            for (int a = 0; a < 3; ++a) {
                uint8_t* d = data + T_SHAPEPOINT::kCellData * c;
                // Stretches the range lo to hi onto 0 to 16384, so that 4096, 8192 and 12288 in
                // that example become 0, 8192 and 16384. The bounds took in every cell of every
                // relative point, so the result fits 16 bits.
                const int64_t v = (int64_t(LoadI16(d, size_t(2 * a))) - lo[a]) * kRelativeOne / (hi[a] - lo[a]);
                StoreI16(d, size_t(2 * a), int16_t(v));
            }
    });
    JournalShapeBufferAfter();
    RecordUndoStepHeader(0);
    gShapeEditModified = 1;
    MarkObjectsUsingShape(ShapeNumber());
    RedrawShapeEditor(1);
}
