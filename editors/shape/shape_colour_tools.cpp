/*
 * Lights the facets of the shape under edit and edits its per-cell colours, both through the
 * section pointers in gShapeEditSections. LightShapeFacets changes the edit buffer while its tool
 * runs: a changed value goes through AimEditorLight and RelightEditedShape, and every way out of
 * its loop but OK rolls the undo step back. EditShapeAnimatedColours works on a copy in its own
 * memory block, which reaches the buffer only on OK or Delete. sState and sEditorLight outlast a
 * run and must be set up together, which State does on first use.
 */
#include "editors/shape/shape_colour_tools.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/events.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr const char* kLightDialogue = "EDIT_LIGHTSHAPE";
constexpr const char* kColoursDialogue = "EDIT_S_ACL";
constexpr int32_t kLightRecordSize = 68;
constexpr uint16_t kEditorLightFalloff = 100;  // hundredths: 1.0
constexpr int32_t kColourListSlotFirst = 11, kColourListSlotLast = 14;
constexpr int32_t kRowSteps = 16;
constexpr uint32_t kPointerInView = 0x5400000A;  // the light tool: a pointer button down over the view

// ---- the editor light ------------------------------------------------------------------------------

uint8_t sEditorLight[kLightRecordSize];
T_LIGHTSHAPESTATE sState;
bool sStateSet = false;

void MakeEditorLight() {
    std::memset(sEditorLight, 0, sizeof sEditorLight);
    StoreI16(sEditorLight, ATTRHEAD_TYPE, ATTR_LIGHT_SOURCE);
    StoreU16(sEditorLight, ATTRHEAD_LENGTH, kLightRecordSize);
    StoreI32(sEditorLight, LIGHT_RANGE, kEditorLightBrightness);
    StoreI32(sEditorLight, LIGHT_INITIAL_RANGE, kEditorLightIntensity);
    StoreU16(sEditorLight, LIGHT_FLAGS, LIGHT_ON | LIGHT_DIRECTIONAL | LIGHT_ONE_SIDED);
    StoreU16(sEditorLight, LIGHT_FALLOFF, kEditorLightFalloff);
    StoreU16(sEditorLight, LIGHT_INITIAL_FALLOFF, kEditorLightFalloff);
}

// Fills the state and the light record on first use, so neither tool nor query depends on an
// earlier reset. The result is a reference: writing through it changes what the next run starts
// with.
T_LIGHTSHAPESTATE& State() {
    if (!sStateSet) ResetLightShapeState();
    return sState;
}

uint8_t* EditSection(int32_t type) { return gShapeEditSections[type]; }
int32_t SectionLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

// The colours of the colours section (facet k at data byte k - 1).
int32_t ColourCount() {
    const uint8_t* c = EditSection(SHAPE_SECTION_COLOURS);
    return c ? std::max(0, SectionLength(c) - T_SHAPESECTION::kData) : 0;
}

// The animated-colours section's n and cells when it is whole; false otherwise.
bool AnimatedColoursShape(int32_t* n, int32_t* cells) {
    // n and cells are written as soon as the section's head is complete, even when the table then
    // proves too short, so a caller must not use them after a false result.
    const uint8_t* a = EditSection(SHAPE_SECTION_ANIMCOLOURS);
    if (!a || SectionLength(a) < T_SHAPEANIMCOLOURS::kTable) return false;
    *n = LoadU16(a, T_SHAPEANIMCOLOURS::kColours);
    *cells = LoadU16(a, T_SHAPEANIMCOLOURS::kSteps);
    // The product is taken in 64 bits because two 16-bit counts can exceed an int32: 65535 x 65535
    // is about 4.29 billion.
    return int64_t(*n) * *cells + T_SHAPEANIMCOLOURS::kTable <= SectionLength(a);
}

// The row of the current cell in the animated-colours section, or null
// without a section or for a cell outside it.
uint8_t* CurrentAnimatedRow(int32_t* n) {
    int32_t cells = 0;
    if (!AnimatedColoursShape(n, &cells) || gShapeCurrentCell < 1 || gShapeCurrentCell > cells || *n == 0) return nullptr;
    // Cells count from 1 and rows from 0: with 20 colours a row, cell 3 starts 40 bytes into the
    // table.
    return EditSection(SHAPE_SECTION_ANIMCOLOURS) + T_SHAPEANIMCOLOURS::kTable + size_t(gShapeCurrentCell - 1) * size_t(*n);
}

// The light's direction from the two angles, its length the intensity.
void AimEditorLight(int16_t angle1, int16_t angle2) {
    // The sines and cosines carry 14 fraction bits, hence the shifts. The elevation first shortens
    // the horizontal part: at 4000, 45 degrees up and azimuth 0, level is about 2828, which gives
    // roughly (2828, 2828, 0).
    const int32_t intensity = LoadI32(sEditorLight, LIGHT_INITIAL_RANGE);
    const ANGLE16 v = ANGLE16(angle1), w = ANGLE16(angle2);
    const int32_t level = (intensity * CosAngle(v)) >> 14;
    StoreI32(sEditorLight, LIGHT_POSITION, (CosAngle(w) * level) >> 14);
    StoreI32(sEditorLight, LIGHT_POSITION + 4, (SinAngle(v) * intensity) >> 14);
    StoreI32(sEditorLight, LIGHT_POSITION + 8, (SinAngle(w) * level) >> 14);
}

// Relights the object under edit by the editor light alone and shows it.
void RelightEditedShape() {
    // The attribute table is indexed by object number, so the number must be in range and lead
    // back to this very object before its row is touched. Only the two table pointers are cleared
    // here; no attribute record is changed.
    const int32_t number = LoadI16(gShapeEditObject, OBJ_NUMBER);
    if (number >= 0 && number < kMaxObjects && GetObjectHeader(uint32_t(number)) == gShapeEditObject &&
        gObjectAttrTop[number] >= ATTR_LIT_COLOURS) {
        gObjectAttrTable[number][ATTR_LIGHT_SOURCE] = nullptr;
        gObjectAttrTable[number][ATTR_LIT_COLOURS] = nullptr;
    }
    // The relight takes its light from the global gEditorLight, so the tool's record stands in for
    // it during this call only.
    uint8_t* light = gEditorLight;
    gEditorLight = sEditorLight;
    RelightWorld(gShapeEditObject, 1);
    gEditorLight = light;
    // A shape with animated colours also gets the result in the current cell's row. The smaller
    // count bounds the copy, as the row and the colours section can differ in length. The colours
    // section must exist, which LightShapeFacets checks.
    int32_t n = 0;
    if (uint8_t* row = CurrentAnimatedRow(&n))
        std::memcpy(row, EditSection(SHAPE_SECTION_COLOURS) + T_SHAPESECTION::kData, size_t(std::min(n, ColourCount())));
    MarkObjectsUsingShape(LoadI16(gShapeEditObject, OBJ_SHAPE));
    RedrawShapeEditor(1);
}

}  // namespace

void ResetLightShapeState() {
    // The values are positional: angle1, angle2, brightness, ambient.
    sState = {kLightShapeAngle1, 0, kEditorLightBrightness, kLightShapeAmbient};
    sStateSet = true;
    MakeEditorLight();
}

T_LIGHTSHAPESTATE LightShapeState() { return State(); }

void LightShapeFacets() {
    uint8_t* colours = EditSection(SHAPE_SECTION_COLOURS);
    if (!gShapeEditObject || !colours) return;
    T_LIGHTSHAPESTATE& st = State();
    uint8_t block[kLightShapeBlockSize] = {};
    StoreI16(block, LIGHTSHAPE_ANGLE1, st.angle1);
    StoreI16(block, LIGHTSHAPE_ANGLE2, st.angle2);
    // The brightness comes from the light record, not from st; MakeEditorLight and the loop below
    // keep the two equal.
    StoreI16(block, LIGHTSHAPE_BRIGHTNESS, int16_t(LoadI32(sEditorLight, LIGHT_RANGE)));
    block[LIGHTSHAPE_AMBIENT] = st.ambient;
    // The loop overwrites the global ambient level, so it is kept here and put back after the
    // loop, however the tool ends.
    const uint8_t worldAmbient = gAmbientLight;

    BeginUndoStep();
    // The old and the new length are equal because lighting overwrites colours in place and moves
    // no bytes.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, SectionLength(colours), SectionLength(colours), colours);
    int32_t n = 0;
    // The colours section starts from the current cell's row because RelightEditedShape copies the
    // section back over that row. A colour the relight leaves alone thus returns to the row
    // unchanged. Both places are saved before either is written.
    if (uint8_t* row = CurrentAnimatedRow(&n)) {
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, n, n, row);
        std::memcpy(colours + T_SHAPESECTION::kData, row, size_t(std::min(n, ColourCount())));
    }
    RecordUndoStepHeader(kShapeColourStepCode);

    // Forces a relight on the first pass, when the block still equals the state and no difference
    // would be found.
    bool first = true;
    T_LIGHTSHAPESTATE shown = st;
    for (;;) {
        // The values the tool holds now; a change relights.
        const T_LIGHTSHAPESTATE now = {LoadI16(block, LIGHTSHAPE_ANGLE1), LoadI16(block, LIGHTSHAPE_ANGLE2),
                                       LoadI16(block, LIGHTSHAPE_BRIGHTNESS), block[LIGHTSHAPE_AMBIENT]};
        if (first || now.angle1 != shown.angle1 || now.angle2 != shown.angle2 || now.brightness != shown.brightness ||
            now.ambient != shown.ambient) {
            first = false;
            shown = now;
            // st refers to sState, so the values are remembered for the next run even when this
            // one is cancelled.
            st = now;
            StoreI32(sEditorLight, LIGHT_RANGE, now.brightness);
            gAmbientLight = now.ambient;
            AimEditorLight(now.angle1, now.angle2);
            RelightEditedShape();
        }
        uint32_t result;
        {
            DialogueDataScope scope(block, 0, kLightShapeBlockSize);
            result = uint32_t(RunDialogue(kLightDialogue));
        }
        if (gRunShowedNothing) {
            // No light tool: nothing changes.
            RollBackUndoStep(UNDO_GROUP_SHAPE);
            break;
        }
        if (result == RESULT_OK) {
            gShapeEditModified = 1;
            break;
        }
        if (result == RESULT_CANCEL) {
            RollBackUndoStep(UNDO_GROUP_SHAPE);
            break;
        }
        // The view's input is handled only when the tool gave no answer of its own or the pointer
        // went down over the view. A command there counts as leaving the tool, with the same
        // rollback as Cancel.
        if (int32_t(result) <= 0 || result == kPointerInView) {
            // Nothing chosen in the tool: the view's own input; a command there ends the tool.
            PollInput();
            if (DrainEvents(PaletteDialogueCommand) != 0) {
                CloseDialogueByName(kLightDialogue);
                RollBackUndoStep(UNDO_GROUP_SHAPE);
                break;
            }
        }
    }
    gAmbientLight = worldAmbient;
    IndexCurrentShapeSections();
    RedrawShapeEditor(1);
}

// ---- animated colours ---------------------------------------------------------------------------------

void EditShapeAnimatedColours() {
    if (!gShapeEditObject || !gShapeEditBuffer) return;
    int32_t n = 0, cells = 0;
    const bool hasSection = AnimatedColoursShape(&n, &cells);
    // Without a whole section the table is sized from the shape itself: its highest facet number
    // by its cell count.
    if (!hasSection) {
        n = ShapeHighestFacetNumber();
        cells = ShapeCellCount();
    }
    if (n <= 0 || cells <= 0) return;
    uint8_t* dialogue = nullptr;
    const int32_t rows = n * cells;
    const int32_t blockSize = rows + kSaclBlockHead;
    // The section's length field is 16 bits wide, so a larger table could not be stored. 20 facets
    // by 12 cells need 248 bytes; 300 by 255 would need 76508 and end the command here.
    if (blockSize > 0xFFFF) return;
    auto* block = static_cast<uint8_t*>(AllocMemory(blockSize));
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* table = block + kSaclBlockHead;
    if (hasSection) {
        std::memcpy(table, EditSection(SHAPE_SECTION_ANIMCOLOURS) + T_SHAPEANIMCOLOURS::kTable, size_t(rows));
    } else {
        // Each new row starts as the shape's plain colours. Facets beyond the colours section keep
        // the 0 set first.
        const int32_t have = std::min(n, ColourCount());
        std::memset(table, 0, size_t(rows));
        for (int32_t c = 0; c < cells; ++c)
            std::memcpy(table + size_t(c) * size_t(n), EditSection(SHAPE_SECTION_COLOURS) + T_SHAPESECTION::kData, size_t(have));
    }
    uint8_t* data = block + kSaclDataAt;
    const int16_t cell = int16_t(std::clamp<int32_t>(gShapeCurrentCell, 1, cells));
    StoreI16(data, SACL_CELL, cell);
    StoreI16(data, SACL_ROW, int16_t((cell - 1) * n));
    StoreI16(data, SACL_CELLS, int16_t(cells));
    const int32_t lastRow = (cells - 1) * n;

    for (;;) {
        // The row word lies in the dialogue's data, so it is bounded on each pass. At most
        // lastRow, it leaves n whole bytes of table behind it for the chart and for Delete.
        const int32_t row = std::clamp<int32_t>(LoadI16(data, SACL_ROW), 0, lastRow);
        StoreI16(data, SACL_ROW, int16_t(row));
        if ((dialogue = FindDialogueByName(kColoursDialogue)) != nullptr) {
            const int16_t current = LoadI16(data, SACL_CELL);
            (current <= 1 ? SetDialItemFlags : ClearDialItemFlags)(dialogue, SACL_ITEM_PREVIOUS, ITEMFLAG_DISABLED);
            (current >= cells ? SetDialItemFlags : ClearDialItemFlags)(dialogue, SACL_ITEM_NEXT, ITEMFLAG_DISABLED);
            // The chart's slots take the first and last offset of the row: 40 and 59 for cell 3
            // with 20 colours.
            SetDialItemSlot(dialogue, SACL_ITEM_CHART, kColourListSlotFirst, row);
            SetDialItemSlot(dialogue, SACL_ITEM_CHART, kColourListSlotLast, row + n - 1);
        }
        uint32_t result;
        {
            // The second argument covers the 6 bytes ahead of data, where the cell count and row
            // offset lie at negative offsets.
            DialogueDataScope scope(data, kSaclDataAt, rows + SACL_ROWS);
            result = uint32_t(RunDialogue(kColoursDialogue));
        }
        // Leaving here opens no undo step, as the edits so far are only in the work block.
        if (gRunShowedNothing || result == RESULT_CANCEL) break;
        const int16_t current = LoadI16(data, SACL_CELL);
        if (result == SACL_PREVIOUS || result == SACL_NEXT) {
            const int32_t step = result == SACL_NEXT ? 1 : -1;
            if (current + step >= 1 && current + step <= cells) {
                StoreI16(data, SACL_CELL, int16_t(current + step));
                StoreI16(data, SACL_ROW, int16_t(row + step * n));
            }
            continue;
        }
        // Moves the row offset alone; the current cell number stays.
        if (result >= SACL_ROW_STEP && result < SACL_ROW_STEP + kRowSteps) {
            StoreI16(data, SACL_ROW, int16_t(std::min(lastRow, row + int32_t(result - SACL_ROW_STEP))));
            continue;
        }
        if (result == SACL_DELETE) {
            // The current cell's colours stay as the shape's colours; the section goes.
            uint8_t* colours = EditSection(SHAPE_SECTION_COLOURS);
            BeginUndoStep();
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeEditUsed));
            // The colours are written before the animated section is cut out, since closing that
            // gap can move the sections behind it and leave this pointer stale.
            if (colours) {
                SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, SectionLength(colours), SectionLength(colours), colours);
                std::memcpy(colours + T_SHAPESECTION::kData, table + row, size_t(std::min(n, ColourCount())));
            }
            if (uint8_t* a = EditSection(SHAPE_SECTION_ANIMCOLOURS)) {
                const int32_t length = SectionLength(a);
                SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, length, 0, a);
                ReplaceShapeBufferBytes(a, 0, length, nullptr);
            }
            RecordUndoStepHeader(kShapeColourStepCode);
            gShapeEditModified = 1;
            break;
        }
        if (result == RESULT_OK) {
            // The section head is laid over the words the dialogue used for cell count, row offset
            // and current cell. They are lost from here on, so each path below must leave the
            // loop.
            StoreI16(block, T_SHAPESECTION::kType, SHAPE_SECTION_ANIMCOLOURS);
            StoreU16(block, T_SHAPESECTION::kLength, uint16_t(blockSize));
            StoreU16(block, T_SHAPEANIMCOLOURS::kColours, uint16_t(n));
            StoreU16(block, T_SHAPEANIMCOLOURS::kSteps, uint16_t(cells));
            uint8_t* old = EditSection(SHAPE_SECTION_ANIMCOLOURS);
            // An old length of 0 turns the replacement into an insertion.
            uint8_t* at = old ? old : gShapeEditBuffer + gShapeEditUsed - 2;  // before the end mark
            const int32_t oldLength = old ? SectionLength(old) : 0;
            BeginUndoStep();
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeEditUsed));
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, oldLength, blockSize, at);
            if (!ReplaceShapeBufferBytes(at, blockSize, oldLength, block)) {
                RollBackUndoStep(UNDO_GROUP_SHAPE);
                AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
                break;
            }
            RecordUndoStepHeader(kShapeColourStepCode);
            gShapeEditModified = 1;
            break;
        }
    }
    IndexCurrentShapeSections();
    RedrawShapeEditor(1);
    FreeMemory(block);
}
