/*
 * Paints one facet under a screen point with a colour byte, or reads that facet's colour back. A
 * pick gives an object and a facet counted from 1, and the shape's colour section bounds that
 * facet before painting. In the shape editor the paint goes into gShapeEditBuffer and so reaches
 * every object of the shape; otherwise it goes into colour records of the picked object alone.
 * Painting and taking both leave the object in gColourDialogueObject, which StepColourCells uses
 * later. A paint opens an undo step, saves old bytes before overwriting them, and records the
 * step's header last.
 */
#include "editors/world/world_facet_colours.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/run/display.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

uint8_t gFacetColourBlock[kFacetColourBlockSize];
uint8_t gShadeRangeMode;

namespace {

// ATTR_ANIMATIONS: i16 current cell x 256 at +8; byte 21 is 1 for a single cell.
constexpr int32_t ANIMREC_CELL = 8;
constexpr int32_t ANIMREC_SINGLE = 21;
constexpr int32_t kCellUnit = 256;
constexpr int32_t kColourRecordFirst = 4;  // facet f at +4 + f - 1

int32_t Length(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }

// The colour section of the object's shape (null for none).
const uint8_t* ShapeColours(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? CheckedShapeSection(ShapeRecordOf(LoadI16(h, OBJ_SHAPE)), SHAPE_SECTION_COLOURS) : nullptr;
}

}  // namespace

// Any value of byte 21 other than 1 counts as having cells; the length test comes first so that a
// short record is not read past its end.
bool ObjectHasCells(int16_t object) {
    if (object <= 0) return false;
    const uint8_t* a = GetObjectAttr(uint32_t(object), ATTR_ANIMATIONS);
    return a && Length(a) > ANIMREC_SINGLE && a[ANIMREC_SINGLE] != 1;
}

namespace {

// The animation's current cell from 0 (0 without an animation).
int32_t CurrentCell(int16_t object) {
    const uint8_t* a = GetObjectAttr(uint32_t(object), ATTR_ANIMATIONS);
    if (!a || Length(a) < ANIMREC_CELL + 2) return 0;
    // The stored cell counts from 1 in units of 256: 768 gives 768 / 256 - 1 = 2, and anything
    // below 512 gives 0.
    const int32_t cell = LoadI16(a, ANIMREC_CELL) / kCellUnit - 1;
    return cell > 0 ? cell : 0;
}

// The byte of facet f in the current cell of an animated-colour table (the
// object's ANIMATED_COLOURS record or a shape's animated-colours section,
// laid out alike); null when the table does not cover it.
uint8_t* CellColour(uint8_t* a, int16_t object, int32_t facet) {
    if (!a || Length(a) < ANIMCOL_FIRST || facet <= 0) return nullptr;
    const int32_t perCell = LoadU16(a, ANIMCOL_PER_CEL), cells = LoadU16(a, ANIMCOL_CELS);
    // A cell number beyond the table's count falls back to the first cell, so the offset below
    // stays within the cells the table declares.
    const int32_t cell = CurrentCell(object) < cells ? CurrentCell(object) : 0;
    if (facet > perCell) return nullptr;
    // Cells lie one after another, perCell bytes each: with 6 per cell, facet 3 of cell 2 is at
    // ANIMCOL_FIRST + 12 + 2.
    const int32_t at = ANIMCOL_FIRST + cell * perCell + facet - 1;
    return at < Length(a) ? a + at : nullptr;
}

uint8_t* AnimatedColour(int16_t object, int32_t facet) {
    return CellColour(GetObjectAttr(uint32_t(object), ATTR_ANIMATED_COLOURS), object, facet);
}

// The object's CURRENT_COLOURS covering the whole colour section: made from
// the section (right after the header) or grown with its bytes. False when
// memory ran out.
bool EnsureCurrentColours(int16_t object, const uint8_t* section) {
    const int32_t have = LoadU16(section, T_SHAPESECTION::kLength);
    // A shape of one facet gives the record its type's least length.
    const int32_t want = std::max<int32_t>(have, gAttrMinLength[ATTR_CURRENT_COLOURS]);
    uint8_t* h = GetObjectHeader(uint32_t(object));
    uint8_t* current = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS);
    if (current && Length(current) >= want) return true;
    // The object's run length is a 16-bit field. The test adds the whole new record even when it
    // replaces a shorter one, so it can refuse slightly early but the sum cannot wrap.
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + want > 0xFFFF) return false;
    std::vector<uint8_t> record(size_t(want), 0);
    // The copy brings the section's head along with the colours, which is why the type is
    // overwritten next; bytes past the section stay zero.
    std::memcpy(record.data(), section, size_t(have));
    StoreI16(record.data(), ATTRHEAD_TYPE, ATTR_CURRENT_COLOURS);
    int32_t oldLength = 0;
    uint8_t* at = h + LoadU16(h, ATTRHEAD_LENGTH);
    if (current) {
        oldLength = Length(current);
        // Colours the object already had win over the shape's, so only facets beyond the old
        // record take the section's values. The old record is shorter than want here, so the copy
        // fits.
        std::memcpy(record.data() + kColourRecordFirst, current + kColourRecordFirst, size_t(oldLength - kColourRecordFirst));
        at = current;
    }
    // An old length of 0 inserts the record, otherwise the old one is replaced. Object data can
    // move, so record pointers fetched earlier must be looked up again afterwards.
    PutAttributeRecord(at, oldLength, record.data(), want, UNDO_KIND_WORLD);
    return !gOutOfMemoryFlag;
}

// A null pointer means that the record is absent or does not reach the facet, and is skipped; an
// unchanged byte adds nothing to the undo step.
void SetByte(uint8_t* p, uint8_t colour) {
    if (!p || *p == colour) return;
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 1, 1, p);
    *p = colour;
}

uint8_t* RecordColour(int16_t object, int32_t type, int32_t facet) {
    uint8_t* r = GetObjectAttr(uint32_t(object), type);
    const int32_t at = kColourRecordFirst + facet - 1;
    return r && at < Length(r) ? r + at : nullptr;
}

// The hit starts as zeros, so a pick that leaves it untouched fails the test on object and facet.
bool PickedFacet(int16_t x, int16_t y, T_PICKRESULT* hit) {
    *hit = {0, 0};
    PickAtPoint(x, y, hit, kPickSkipNone);
    return hit->object > 0 && hit->facet > 0 && GetObjectHeader(uint32_t(hit->object));
}

}  // namespace

// Moves the animation of the object last painted or sampled by whole cells, dropping any fraction
// of a cell, and wraps at the ends. With a range of 1 to 4, a step of +1 from 4 gives 5 and so 1,
// and a step of -1 from 1 gives 0 and so 4. A range whose last is below its first is not wrapped.
void StepColourCells(int32_t by) {
    const int16_t object = int16_t(gColourDialogueObject);
    uint8_t* a = GetObjectAttr(uint32_t(object), ATTR_ANIMATIONS);
    if (!ObjectHasCells(object) || !a) return;
    const int32_t first = a[ATTRREC_ENTRIES + 0], last = a[ATTRREC_ENTRIES + 1];
    int32_t cell = LoadI16(a, ANIMREC_CELL) / kCellUnit + by;
    if (last >= first) {
        if (cell > last) cell = first;
        if (cell < first) cell = last;
    }
    StoreI16(a, ANIMREC_CELL, int16_t(cell * kCellUnit));
    RefreshEditorView();
}


// Goes by the object's shape number, so other objects sharing the shape are marked too.
void MarkShapeUsersDirty(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    if (h) MarkObjectsUsingShape(LoadI16(h, OBJ_SHAPE));
}

void RefreshEditorView() {
    if (gEditorKind == EDITOR_SHAPE) {
        if (gShapeEditorRefresh) gShapeEditorRefresh(false);
        return;
    }
    if (gEditorKind == EDITOR_IMAGE) {
        // The image editor's picture stays on the screen; shown again, it
        // takes the colours the palette has now.
        PresentFrame();
        return;
    }
    RedrawWorldView();
}

// Returns true also when the facet already has the colour; false means that no usable facet was
// hit or the record could not be made.
bool PaintFacetAt(int16_t x, int16_t y, uint8_t colour) {
    T_PICKRESULT hit;
    if (!PickedFacet(x, y, &hit)) return false;
    const bool shapeEditor = gEditorKind == EDITOR_SHAPE;
    // The edit buffer holds a single shape, so only a hit on the selected object is accepted.
    if (shapeEditor && GetObjectHeader(uint32_t(hit.object)) != gSelectedObject) return false;
    gColourDialogueObject = uint16_t(hit.object);
    const uint8_t* section =
        shapeEditor ? (gShapeEditBuffer ? FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_COLOURS) : nullptr)
                    : ShapeColours(hit.object);
    // The section holds one byte per facet after its head: with 8 colour bytes, facet 8 passes and
    // facet 9 is refused.
    if (!section || LoadU16(section, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize < hit.facet) return false;
    // A facet that has the colour already (a button held over several
    // passes) is left alone: no empty undo step hides the paint from Undo.
    auto differs = [colour](const uint8_t* q) { return q && *q != colour; };
    if (shapeEditor) {
        // The shape under edit: every object of the shape shows the change.
        uint8_t* p = gShapeEditBuffer + (section - gShapeEditBuffer) + T_SHAPESECTION::kData + hit.facet - 1;
        // Only the cell that the picked object shows now is painted; the shape's other cells keep
        // their colours. The pointer is null when the shape has no such table.
        uint8_t* cell = CellColour(FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_ANIMCOLOURS), hit.object, hit.facet);
        if (!differs(p) && !differs(cell)) return true;
        BeginUndoStep();
        for (uint8_t* q : {p, cell}) {
            if (!q || *q == colour) continue;
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 1, 1, q);
            *q = colour;
        }
        gDirtyFlags |= CHUNKBIT_SHAPES;
        MarkShapeUsersDirty(hit.object);
        RecordUndoStepHeader(kUndoStepFacetPaint);
        if (gShapeEditorRefresh) gShapeEditorRefresh(true);
        // Colour 0 waits for the button to come up, so a held button does not go on to paint
        // another facet; other colours can be dragged across facets.
        if (colour == 0) WaitForPointerRelease();
        return true;
    }
    // A missing or too short record never counts as already painted, since it must first be made
    // or grown to cover the section.
    const uint8_t* current = GetObjectAttr(uint32_t(hit.object), ATTR_CURRENT_COLOURS);
    if (current && Length(current) >= LoadU16(section, T_SHAPESECTION::kLength) &&
        !differs(RecordColour(hit.object, ATTR_CURRENT_COLOURS, hit.facet)) &&
        !differs(RecordColour(hit.object, ATTR_INITIAL_COLOURS, hit.facet)) && !differs(AnimatedColour(hit.object, hit.facet)))
        return true;
    BeginUndoStep();
    // This must precede the writes below: without the record, RecordColour gives null and SetByte
    // would skip the paint. Each write fetches its pointer afresh because the records may have
    // moved.
    if (!EnsureCurrentColours(hit.object, section)) return false;
    SetByte(RecordColour(hit.object, ATTR_CURRENT_COLOURS, hit.facet), colour);
    // The initial and animated colours are changed only where the object has those records; they
    // are not created here.
    SetByte(RecordColour(hit.object, ATTR_INITIAL_COLOURS, hit.facet), colour);
    SetByte(AnimatedColour(hit.object, hit.facet), colour);
    gDirtyFlags |= CHUNKBIT_WORLD;
    RecordUndoStepHeader(kUndoStepFacetPaint);
    RefreshEditorView();
    if (colour == 0) WaitForPointerRelease();
    return true;
}

bool TakeFacetColourAt(int16_t x, int16_t y, uint8_t* colour) {
    T_PICKRESULT hit;
    if (!PickedFacet(x, y, &hit)) return false;
    gColourDialogueObject = uint16_t(hit.object);
    // The sources are tried from the most specific: the object's animated cell, then its current
    // colours, then the shape's own section. The first that covers the facet gives the colour.
    const uint8_t* p = AnimatedColour(hit.object, hit.facet);
    if (!p) p = RecordColour(hit.object, ATTR_CURRENT_COLOURS, hit.facet);
    if (!p) {
        const uint8_t* section = ShapeColours(hit.object);
        // The offset must lie inside the section, whose length includes its head; facet 1 is the
        // first data byte.
        if (section && T_SHAPESECTION::kData + hit.facet - 1 < LoadU16(section, T_SHAPESECTION::kLength))
            p = section + T_SHAPESECTION::kData + hit.facet - 1;
    }
    if (!p) return false;
    *colour = *p;
    return true;
}

