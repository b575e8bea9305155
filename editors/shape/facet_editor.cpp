#include "editors/shape/facet_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"

int16_t gHighestFacetNumber;
int16_t gPickedFacet;
uint8_t* gFacetOrderList;

namespace {

bool sRunning = false;

// Facet numbers with an entry in the texture section.
std::vector<uint8_t> TexturedNumbers(const uint8_t* shape) {
    std::vector<uint8_t> textured(0x10000, 0);
    const uint8_t* t = FindShapeSection(shape, SHAPE_SECTION_TEXTURES);
    if (!t) return textured;
    const int32_t length = LoadU16(t, T_SHAPESECTION::kLength);
    const int32_t n = length >= T_SHAPESECTION::kData + 2 ? LoadU16(t, T_SHAPESECTION::kData) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = T_SHAPESECTION::kData + 2 + i * T_SHAPETEXTURE::kSize;
        if (at + T_SHAPETEXTURE::kSize > length) break;
        textured[LoadU16(t, size_t(at + T_SHAPETEXTURE::kFacet))] = 1;
    }
    return textured;
}

uint8_t ColourOf(const uint8_t* shape, int32_t number) {
    if (number < 1) return 0;
    if (const uint8_t* anim = FindShapeSection(shape, SHAPE_SECTION_ANIMCOLOURS)) {
        const int32_t perRow = LoadU16(anim, T_SHAPEANIMCOLOURS::kColours);
        const int32_t rows = LoadU16(anim, T_SHAPEANIMCOLOURS::kSteps);
        const int32_t row = std::clamp(gShapeCurrentCell - 1, 0, std::max(rows - 1, 0));
        const int64_t at = T_SHAPEANIMCOLOURS::kTable + int64_t(row) * perRow + number - 1;
        return number <= perRow && row < rows && at < LoadU16(anim, T_SHAPESECTION::kLength) ? anim[at] : 0;
    }
    const uint8_t* colours = FindShapeSection(shape, SHAPE_SECTION_COLOURS);
    if (!colours) return 0;
    const int32_t at = T_SHAPESECTION::kData + number - 1;
    return at < LoadU16(colours, T_SHAPESECTION::kLength) ? colours[at] : 0;
}

// Input that arrived while the window was polled runs through the shape editor.
void ServeViewInput() {
    if (!PointerButtonsDown()) {
        gEventReadIndex = gEventWriteIndex;
        PostWheelZoom();
        PollInput();
    }
    // Only a pass that ran input redraws: an idle pass has nothing new to show.
    if (gEventReadIndex != gEventWriteIndex && gEventRing[gEventReadIndex & (kEventRingSize - 1)].code != 0) {
        void* data = gDialogueData;
        LoadShapeView(0);
        DrainEvents(DispatchShapeCommand);
        StoreShapeView(0);
        gDialogueData = data;
        gEventReadIndex = gEventWriteIndex;
        RedrawShapeEditor(0);
    }
    gEventReadIndex = gEventWriteIndex;
}

// What a run of the window can change: the buffer, the shape chunk, the
// shape under edit and its name.
struct RunStart {
    std::vector<uint8_t> buffer{gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed};
    std::vector<uint8_t> chunk{gShapeBlock, gShapeBlock + (gShapeBlock ? gShapeBlockUsed : 0)};
    int16_t shape = gShapeEditObject ? LoadI16(gShapeEditObject, OBJ_SHAPE) : int16_t(-1);
    std::string name{gShapeEditName ? gShapeEditName : ""};
    bool Unchanged() const {
        return gShapeEditBuffer && gShapeEditObject && LoadI16(gShapeEditObject, OBJ_SHAPE) == shape &&
               name == (gShapeEditName ? gShapeEditName : "") && int32_t(buffer.size()) == gShapeEditUsed &&
               std::equal(buffer.begin(), buffer.end(), gShapeEditBuffer) && gShapeBlock &&
               int32_t(chunk.size()) == gShapeBlockUsed && std::equal(chunk.begin(), chunk.end(), gShapeBlock);
    }
};

void PickFacet() {
    gPickedFacet = 0;
    if (!gMouseState) return;
    T_PICKRESULT hit{0, 0};
    PickAtPoint(gMouseState->x, gMouseState->y, &hit, kPickSkipNone);
    gPickedFacet = hit.facet;
}

}  // namespace

uint8_t* BuildFacetOrderList(int32_t* bytes) {
    const uint8_t* shape = gShapeEditBuffer;
    const uint8_t* facets = shape ? FindShapeSection(shape, SHAPE_SECTION_FACETS) : nullptr;
    // The records that lie whole inside their section.
    std::vector<const uint8_t*> records;
    if (facets && LoadU16(facets, T_SHAPESECTION::kLength) >= kSectionRecords) {
        const uint8_t* end = facets + LoadU16(facets, T_SHAPESECTION::kLength);
        const uint8_t* r = facets + kSectionRecords;
        for (int32_t i = 0, count = LoadU16(facets, kSectionCount); i < count; ++i) {
            if (r + T_SHAPEFACET::kEdgeRefs > end || r + T_SHAPEFACET::Size(r[0]) > end) break;
            records.push_back(r);
            r += T_SHAPEFACET::Size(r[0]);
        }
    }
    const int32_t size = int32_t(records.size()) * FACORD_ENTRY_SIZE + FACORD_LIST_EXTRA;
    auto* list = static_cast<uint8_t*>(AllocMemory(size));
    if (!list) return nullptr;
    std::memset(list, 0, size_t(size));
    list[FACORD_SEVEN] = kFacetOrderSeven;
    const std::vector<uint8_t> textured = TexturedNumbers(shape);
    gHighestFacetNumber = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* r = records[i];
        uint8_t* e = list + FACORD_ENTRIES + i * FACORD_ENTRY_SIZE;
        const uint16_t number = LoadU16(r, T_SHAPEFACET::kNumber);
        gHighestFacetNumber = int16_t(std::max<int32_t>(gHighestFacetNumber, number & 0x7FFF));
        StoreI16(e, FACENTRY_NUMBER, int16_t(number));
        e[FACENTRY_COLOUR] = ColourOf(shape, number);
        e[FACENTRY_ATTRIBUTES] = uint8_t(r[T_SHAPEFACET::kAttributes] | (textured[number] ? FACET_TEXTURED : 0));
        uint8_t v = std::min<uint8_t>(r[T_SHAPEFACET::kVertexCount], kFacetOrderMaxVertices);
        if (r[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) v += kFacetOrderMeshHead;
        if (number < kFacetSelectionSlots && gFacetSelection[number] != -1) v |= kFacetOrderSelected;
        e[FACENTRY_VERTICES] = v;
    }
    if (bytes) *bytes = size;
    return list;
}

void RunFacetEditorSession() {
    int32_t size = 0;
    gFacetOrderList = BuildFacetOrderList(&size);
    if (!gFacetOrderList) return;
    DialogueDataScope scope(gFacetOrderList, 0, size);
    std::fill(std::begin(gFacetSelection), std::end(gFacetSelection), int16_t(-1));
    gFacetSelectionHead = -2;
    gFacetSelectionFrontOnly = 0;
    // A new run lists the shape's rows afresh, whatever another window (the
    // facet colour picker's press in the view) left in the window's state.
    gFacetEditorState = 0;
    RedrawShapeEditor(0);
    for (;;) {
        gShapeEditModified = 1;
        const uint32_t result = uint32_t(RunDialogue(kFacetEditorDialogue));
        // The dialogue exists only as the shell's window: without it nothing can end the loop.
        if (gRunShowedNothing || result == RESULT_OK) break;
        if (int32_t(result) < 1) ServeViewInput();
        gShapeWheelDelta = 0;
        if (result == kFacetEditorPick) PickFacet();
        if (result == kFacetEditorFrontOnly) gFacetSelectionFrontOnly ^= 1;
        if (!gShapeEditBuffer) break;
    }
    FreeMemory(gFacetOrderList);
    gFacetOrderList = nullptr;
    gFacetSelectionHead = 0;
    RedrawShapeEditor(1);
}

void RunFacetEditor() {
    if (sRunning || !gShapeEditBuffer) return;
    sRunning = true;
    // One step for the whole run: every change made while the window is open
    // (the tree's rows, the colours, Copy To and the commands it runs)
    // journals itself into it, in the order it is made.
    BeginUndoStep();
    const RunStart start;
    HoldUndoSteps(1);
    RunFacetEditorSession();
    HoldUndoSteps(0);
    // A run that changed nothing (a facet flipped and flipped back, or only
    // the selection changed) leaves no step behind.
    if (start.Unchanged() && !(gUndoFlags & UNDOFLAG_STEP_LOST)) RollBackUndoStep(UNDO_GROUP_SHAPE);
    else RecordUndoStepHeader(SHAPESTEP_FACET_EDITOR);
    sRunning = false;
}
