/*
 * Turns one facet of a shape round by rewriting its edge references where they lie. A screen point
 * is picked into an object and facet number, the object leads to the facets section in use, and a
 * walk through that section finds the record to change. Which bytes are edited, and which undo
 * group records them, depends on gEditorKind. The old bytes go to the undo journal before the
 * first write.
 */
#include "editors/world/world_facet_direction.h"

#include <cstring>
#include <vector>

#include "editors/world/palette_dialogue_block.h"
#include "editors/world/world_facet_colours.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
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
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

namespace {

bool InShapeEditor() { return gEditorKind == EDITOR_SHAPE; }

// The facets section of the shape the object shows (null for none): in the
// shape editor the edit buffer's, and only for the object under edit.
uint8_t* FacetSection(int16_t object) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return nullptr;
    if (InShapeEditor()) {
        if (h != gSelectedObject || !gShapeEditBuffer) return nullptr;
        return FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_FACETS);
    }
    uint8_t* shape = ShapeRecordOf(LoadI16(h, OBJ_SHAPE));
    return shape ? FindShapeSection(shape, SHAPE_SECTION_FACETS) : nullptr;
}

// The drawn facet record numbered `facet` inside the section (null when the
// section does not hold it whole).
uint8_t* FindFacet(uint8_t* section, int32_t facet) {
    // Facet records vary in length, so the facet is found by stepping from the first. The result
    // points into the section itself, and writing through it changes the shape.
    const int32_t length = LoadU16(section, T_SHAPESECTION::kLength);
    if (length < kSectionRecords) return nullptr;
    int32_t at = kSectionRecords;
    for (int32_t i = LoadU16(section, kSectionCount); i > 0; --i) {
        // The fixed part must fit before the vertex count is read from it; the whole record is
        // checked once its size is known.
        if (at + T_SHAPEFACET::kEdgeRefs > length) return nullptr;
        uint8_t* f = section + at;
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (at + size > length) return nullptr;
        // A mesh head is passed over even when its number matches, but its size still counts
        // towards the next record.
        if (!(f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && LoadU16(f, T_SHAPEFACET::kNumber) == facet) return f;
        at += size;
    }
    return nullptr;
}

}  // namespace

bool FlipFacet(int16_t object, int32_t facet) {
    if (object <= 0 || facet <= 0) return false;
    uint8_t* section = FacetSection(object);
    uint8_t* f = section ? FindFacet(section, facet) : nullptr;
    if (!f) return false;
    const int32_t n = f[T_SHAPEFACET::kVertexCount];
    uint8_t* refs = f + T_SHAPEFACET::kEdgeRefs;
    const bool shapeEditor = InShapeEditor();
    BeginUndoStep();
    const int32_t group = shapeEditor ? UNDO_GROUP_SHAPE : gEditorKind == EDITOR_BEHOLDER ? UNDO_GROUP_BEHOLDER
                                                                                           : UNDO_GROUP_WORLD;
    // Old and new lengths are equal because a turn never resizes the record. Leaving here keeps
    // the references untouched.
    if (!SaveUndoBytes(group, shapeEditor ? UNDO_KIND_SHAPE_EDIT : UNDO_KIND_SHAPES, 2 * n, 2 * n, refs)) return false;
    RecordUndoStepHeader(kUndoStepFacetFlip);
    // Reversing in place would overwrite references still to be read, hence the copy.
    std::vector<uint16_t> old(static_cast<size_t>(n));
    for (int32_t v = 0; v < n; ++v) old[size_t(v)] = LoadU16(refs, 2 * v);
    // With n = 3, {5, 0x8007, 9} becomes {0x8009, 7, 0x8005}. A second turn restores the first
    // order.
    for (int32_t v = 0; v < n; ++v) StoreU16(refs, 2 * v, uint16_t(old[size_t(n - 1 - v)] ^ kEdgeRefReversed));
    gDirtyFlags |= CHUNKBIT_SHAPES;
    MarkShapeUsersDirty(object);
    if (shapeEditor && gShapeEditorRefresh) gShapeEditorRefresh(true);
    else RefreshEditorView();
    return true;
}

bool FlipFacetAt(int16_t x, int16_t y) {
    // Starts at object 0 and facet 0, which FlipFacet refuses.
    T_PICKRESULT hit{0, 0};
    PickAtPoint(x, y, &hit, kPickSkipNone);
    const bool flipped = FlipFacet(hit.object, hit.facet);
    // Waits even when nothing was turned, so one long press is not taken for two turns that cancel
    // out.
    WaitForPointerRelease();
    return flipped;
}

void WorldCmd_FlipFacets() {
    RunFacetDirectionDialogue("EDIT_FACDIR");
    RedrawWorldView();
}
