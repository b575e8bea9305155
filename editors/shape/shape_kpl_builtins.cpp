// The work of the script language's shape built-ins (opcodes 608 to 639) on
// the shape under edit; the stack side is engine/kpl/kpl_shape_ops.cpp.
//
// Every look-up stays inside the edit buffer: points through
// GetShapePointData, facets by a walk bounded by their section. A point or
// cell that does not exist gives -1 or the null reference. The corners'
// coordinates, which every shape shares, are handed out as a copy kept in
// the last bytes of the edit buffer, so that a write through such a
// reference leaves the corners as they are.
#include <algorithm>
#include <cstring>

#include "editors/shape/shape_animation.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_facet_commands.h"
#include "editors/shape/shape_point_commands.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo_journal.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"

namespace {

// The values run on without gaps from 608 to 639, and the code leans on that order: OP_RELX,
// OP_RELY and OP_RELZ must stay neighbours, because the axis is worked out as the opcode minus
// OP_RELX.
enum : int32_t {
    OP_GETTYPE = 608,
    OP_FIRSTSEL,
    OP_NEXTSEL,
    OP_SELECT,
    OP_DESELECT,
    OP_OBEY,
    OP_RELX,
    OP_RELY,
    OP_RELZ,
    OP_GEOMP1,
    OP_GEOMP2,
    OP_GEOMMUL,
    OP_GEOMSHF,
    OP_NEWREL,
    OP_NEWGEOM,
    OP_NEWFAC,
    OP_MKDYN,
    OP_MKSTAT,
    OP_GTOR,
    OP_CLRSEL,
    OP_REDRAW,
    OP_SHPCOL,
    OP_CLRSHP,
    OP_MESHFAC,
    OP_FACATTR,
    OP_SETCEL,
    OP_CEL,
    OP_NUMCELS,
    OP_FIRSTFAC,
    OP_NEXTFAC,
    OP_NUMPTS,
    OP_FACPNT,
};
// Breaks the build when an opcode is added or dropped here without the shared first number and
// count being changed to match.
static_assert(OP_FACPNT == kShapeBuiltinFirst + kShapeBuiltinCount - 1);

constexpr int32_t kNone = -1;
constexpr int32_t kCorners = 8;
constexpr int32_t kCornerCopySize = 6;
constexpr uint8_t kLowestPlainColour = 16;
constexpr int32_t kMaxMeshCount = 0x7FFF;
// Section lengths are stored in 16-bit words, so a section that grew past this would wrap its own
// length.
constexpr int32_t kMaxSectionLength = 0xFFFF;

// Null when the shape lacks the section. The pointer goes stale once bytes are inserted or removed
// in the buffer; rebuild the index and fetch it again.
uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

// The facet records that lie whole inside the facets section, in order.
template <typename Fn>
uint8_t* FindFacet(Fn match) {
    uint8_t* s = Sec(SHAPE_SECTION_FACETS);
    if (!s) return nullptr;
    const uint8_t* end = s + SecLength(s);
    uint8_t* f = s + kSectionRecords;
    // The vertex count is read only once the fixed part of the record, up to kEdgeRefs, is known
    // to lie in the section; the full size follows from that count.
    for (int32_t i = 0; i < LoadU16(s, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > end) return nullptr;
        // The second argument is the following record, or null when this is the last one by count
        // or the next one's fixed part would pass the section's end. A match may therefore read
        // the next facet's number directly.
        if (match(f, f + size + T_SHAPEFACET::kEdgeRefs <= end && i + 1 < LoadU16(s, kSectionCount) ? f + size : nullptr))
            return f;
        f += size;
    }
    return nullptr;
}
// Should two facets carry the same number, the one stored first is found.
uint8_t* FacetNumbered(int32_t n) {
    return FindFacet([n](const uint8_t* f, const uint8_t*) { return LoadU16(f, T_SHAPEFACET::kNumber) == n; });
}

// Point p's data in `cell` when it is of kind `kind` (the corners count as
// relative points and give their copy); null otherwise.
uint8_t* PointField(int32_t p, int32_t cell, uint16_t kind) {
    int16_t k = 0;
    const uint8_t* d = GetShapePointData(p, cell, &k);
    // The mask strips the flag bits, so a dynamic point still matches its plain kind.
    if (!d || (k & POINT_KIND_MASK) != kind) return nullptr;
    if (p < kCorners) {
        // The copy sits in the final 6 bytes, so it is refused once the shape itself reaches into
        // them.
        if (gShapeEditUsed > kShapeEditBufferSize - kCornerCopySize) return nullptr;
        uint8_t* copy = gShapeEditBuffer + kShapeEditBufferSize - kCornerCopySize;
        // There is one copy for all eight corners: the next corner looked up overwrites it, and an
        // earlier corner reference then shows the new corner's values.
        for (int a = 0; a < 3; ++a) StoreI16(copy, size_t(T_SHAPEPOINT::Coord(a)), gShapeCubeCorners[p][a]);
        return copy;
    }
    return const_cast<uint8_t*>(d);
}

// Swaps the points, edges, facets and colours sections for their empty forms and empties the point
// selection. Sections of other types stay in the buffer.
void ClearShape() {
    const uint8_t points[] = {0, 0, 8, 0, 0, 0, 1, 0};
    const uint8_t edges[] = {1, 0, 6, 0, 0, 0};
    const uint8_t facets[] = {2, 0, 6, 0, 0, 0};
    const uint8_t colours[] = {3, 0, 4, 0};
    const struct {
        int32_t type;
        const uint8_t* bytes;
        int32_t length;
    } forms[] = {{SHAPE_SECTION_POINTS, points, sizeof points},
                 {SHAPE_SECTION_EDGES, edges, sizeof edges},
                 {SHAPE_SECTION_FACETS, facets, sizeof facets},
                 {SHAPE_SECTION_COLOURS, colours, sizeof colours}};
    for (const auto& form : forms) {
        uint8_t* s = Sec(form.type);
        if (!s) continue;
        ReplaceShapeBufferBytes(s, form.length, SecLength(s), form.bytes);
        // A replacement of another length shifts the sections behind it, so the index is rebuilt
        // before the next turn looks up its section.
        IndexCurrentShapeSections();
    }
    // The selection named points that are gone.
    for (int16_t& link : gPointSelectionLinks) link = -1;
    // An empty selection has -2 as its head, while -1 is the link of a point outside the
    // selection. Scripts see both values through OP_FIRSTSEL and OP_NEXTSEL.
    gShapeSelectionHead = -2;
    gShapeSelectionCount = 0;
}

// Appends a four-reference facet flagged as a mesh head, whose first two references hold the count
// and 1 instead of edges. It gets a free number and a colour, and that number is returned. A
// missing section, a count out of range or lack of room gives -1.
int32_t MeshFacet(int32_t count) {
    uint8_t* facets = Sec(SHAPE_SECTION_FACETS);
    uint8_t* colours = Sec(SHAPE_SECTION_COLOURS);
    if (!facets || !colours || count < 0 || count > kMaxMeshCount) return kNone;
    const int32_t number = FreeFacetNumber();
    const int32_t have = SecLength(colours) - T_SHAPESECTION::kData;
    // Facet n keeps its colour in byte n - 1 of the colours data, so the section must hold at
    // least `number` bytes. With 10 colours and number 12 it grows by 2; with number 7 it stays as
    // it is.
    const int32_t grow = std::max(0, number - have);
    uint8_t head[T_SHAPEFACET::Size(4)] = {};
    head[T_SHAPEFACET::kVertexCount] = 4;
    head[T_SHAPEFACET::kAttributes] = FACET_MESH_HEAD;
    StoreU16(head, T_SHAPEFACET::kNumber, uint16_t(number));
    StoreU16(head, T_SHAPEFACET::kEdgeRefs, uint16_t(count));
    StoreU16(head, T_SHAPEFACET::kEdgeRefs + 2, 1);
    // The limits are tested together before the first byte changes, so a refusal leaves the shape
    // untouched. The last 6 bytes of the buffer are kept free for the corner copy.
    if (SecLength(facets) + int32_t(sizeof head) > kMaxSectionLength || SecLength(colours) + grow > kMaxSectionLength ||
        gShapeEditUsed + int32_t(sizeof head) + grow > kShapeEditBufferSize - kCornerCopySize)
        return kNone;
    ReplaceShapeBufferBytes(facets + SecLength(facets), sizeof head, 0, head);
    StoreU16(facets, T_SHAPESECTION::kLength, uint16_t(SecLength(facets) + int32_t(sizeof head)));
    StoreU16(facets, kSectionCount, uint16_t(LoadU16(facets, kSectionCount) + 1));
    IndexCurrentShapeSections();
    // The facet went in ahead of this look-up and may have shifted the colours, so the old pointer
    // must not be used.
    colours = Sec(SHAPE_SECTION_COLOURS);
    if (grow > 0) {
        ReplaceShapeBufferBytes(colours + SecLength(colours), grow, 0, nullptr);
        StoreU16(colours, T_SHAPESECTION::kLength, uint16_t(SecLength(colours) + grow));
        IndexCurrentShapeSections();
        colours = Sec(SHAPE_SECTION_COLOURS);
    }
    // Successive mesh facets step through the colours from 16 upward. After 255 the stored byte
    // wraps to 0, and the next call lifts it back to 16.
    uint8_t colour = gShapeFacetColour;
    if (colour < kLowestPlainColour) {
        colour = kLowestPlainColour;
        gShapeFacetColour = kLowestPlainColour;
    } else {
        gShapeFacetColour = uint8_t(colour + 1);
    }
    colours[T_SHAPESECTION::kData + number - 1] = colour;
    gShapeLastFacet = int16_t(number);
    gShapeEditModified = 1;
    return number;
}

// Gives the point where the k-th edge of facet n starts, k counting from 1. A reference holds an
// edge index and a direction flag; a reversed edge starts at its point B.
int32_t FacetPoint(int32_t n, int32_t k) {
    const uint8_t* f = FacetNumbered(n);
    if (!f || k < 1 || k > f[T_SHAPEFACET::kVertexCount]) return kNone;
    const uint16_t ref = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * (k - 1)));
    const uint8_t* edges = Sec(SHAPE_SECTION_EDGES);
    const int32_t e = ref & kEdgeRefIndex;
    // The edge index is tested against the stored count and against the section's length, so a
    // count larger than the section cannot lead the read outside it.
    if (!edges || e >= LoadU16(edges, kSectionCount) ||
        kSectionRecords + T_SHAPEEDGE::kSize * (e + 1) > SecLength(edges))
        return kNone;
    const uint8_t* edge = edges + kSectionRecords + T_SHAPEEDGE::kSize * e;
    return LoadU16(edge, (ref & kEdgeRefReversed) ? T_SHAPEEDGE::kPointB : T_SHAPEEDGE::kPointA);
}

}  // namespace

// Plain results come back as the return value. Reference opcodes return 0 and set `field` and
// `fieldSize`, with a null field for the null reference. Two entries of `args` are read whatever
// the opcode, so the caller must supply both.
int32_t RunShapeBuiltin(int32_t opcode, const int32_t* args, void** field, int32_t* fieldSize) {
    *field = nullptr;
    *fieldSize = 0;
    if (!gShapeEditBuffer || !gShapeEditObject) return kNone;
    const int32_t a = args[0], b = args[1];
    const auto ref = [&](uint8_t* at, int32_t size) {
        *field = at;
        *fieldSize = size;
        return 0;
    };
    switch (opcode) {
        case OP_GETTYPE: {
            int16_t kind = 0;
            // The kind is returned with its flag bits, unlike the masked comparison in PointField,
            // and is looked up in cell 1.
            return GetShapePointData(a, 1, &kind) ? kind : kNone;
        }
        case OP_FIRSTSEL: return gShapeSelectionHead;
        case OP_NEXTSEL: return a >= 0 && a < kShapePointSlots ? gPointSelectionLinks[a] : kNone;
        case OP_SELECT: AddPointToSelection(a); return 0;
        case OP_DESELECT: RemovePointFromSelection(a); return 0;
        case OP_OBEY: DispatchShapeCommand(uint32_t(a)); return 0;
        case OP_RELX:
        case OP_RELY:
        case OP_RELZ: {
            uint8_t* d = PointField(a, b, POINT_RELATIVE);
            // For OP_RELZ the difference is 2, which picks the third coordinate. Each coordinate
            // is a 16-bit word, hence size 2.
            return ref(d ? d + T_SHAPEPOINT::Coord(opcode - OP_RELX) : nullptr, 2);
        }
        case OP_GEOMP1:
        case OP_GEOMP2: {
            uint8_t* d = PointField(a, b, POINT_GEOMETRIC);
            return ref(d ? d + (opcode == OP_GEOMP1 ? GEOPOINT_BASE_A : GEOPOINT_BASE_B) : nullptr, 2);
        }
        case OP_GEOMMUL:
        case OP_GEOMSHF: {
            uint8_t* d = PointField(a, b, POINT_GEOMETRIC);
            return ref(d ? d + (opcode == OP_GEOMMUL ? GEOPOINT_FACTOR : GEOPOINT_SHIFT) : nullptr, 1);
        }
        case OP_NEWREL: CreateRelativePoint(); return 0;
        case OP_NEWGEOM: CreateGeometricPoint(); return 0;
        case OP_NEWFAC: CreateFacetFromSelection(); return gShapeLastFacet;
        case OP_MKDYN:
            gShapeScriptMode = uint8_t(b >= 1 && b <= kAnimChannelCount ? b : 1);
            // Cells are added only to a shape that has fewer than two. With a = 4 a one-cell shape
            // is resized to 4 cells, while a shape of 3 cells keeps its 3.
            if (ShapeCellCount() < 2 && a >= 1 && a <= kMaxShapeCells && ResizeShapeCells(a)) gShapeEditModified = 1;
            MakePointsDynamic();
            ClearPointSelection();
            return 0;
        case OP_MKSTAT: MakePointsStatic(); ClearPointSelection(); return 0;
        case OP_GTOR: GeometricToRelative(); ClearPointSelection(); return 0;
        case OP_CLRSEL: ClearPointSelection(); return 0;
        case OP_REDRAW:
            // The mode is 0 during the redraw and 1 afterwards, whatever it was before, so a value
            // set by OP_MKDYN does not outlast a redraw.
            gShapeScriptMode = 0;
            RedrawShapeEditor(1);
            gShapeScriptMode = 1;
            return 0;
        case OP_SHPCOL: {
            uint8_t* c = Sec(SHAPE_SECTION_COLOURS);
            const bool inside = c && a >= 1 && a <= SecLength(c) - T_SHAPESECTION::kData;
            return ref(inside ? c + T_SHAPESECTION::kData + a - 1 : nullptr, 1);
        }
        case OP_CLRSHP: ClearShape(); return 0;
        case OP_MESHFAC: return MeshFacet(a);
        case OP_FACATTR: {
            uint8_t* f = FacetNumbered(a);
            return ref(f ? f + T_SHAPEFACET::kAttributes : nullptr, 1);
        }
        case OP_SETCEL:
            // Cells count from 1; a number outside the shape's cells is ignored and the current
            // cell stays.
            if (a >= 1 && a <= ShapeCellCount()) {
                gShapeCurrentCell = int16_t(a);
                ShowShapeCell(a, false);
            }
            return 0;
        case OP_CEL: return gShapeCurrentCell;
        case OP_NUMCELS: return ShapeCellCount();
        case OP_FIRSTFAC: {
            const uint8_t* f = FindFacet([](const uint8_t*, const uint8_t*) { return true; });
            return f ? LoadU16(f, T_SHAPEFACET::kNumber) : kNone;
        }
        case OP_NEXTFAC: {
            const uint8_t* next = nullptr;
            // The search ends at facet a and keeps its follower. An unknown number and the last
            // facet both leave `next` null and give -1, which ends a script's loop.
            FindFacet([&](const uint8_t* f, const uint8_t* after) {
                if (LoadU16(f, T_SHAPEFACET::kNumber) != a) return false;
                next = after;
                return true;
            });
            return next ? LoadU16(next, T_SHAPEFACET::kNumber) : kNone;
        }
        case OP_NUMPTS: {
            const uint8_t* f = FacetNumbered(a);
            return f ? f[T_SHAPEFACET::kVertexCount] : kNone;
        }
        case OP_FACPNT: return FacetPoint(a, b);
        default: return kNone;
    }
}
