/*
 * Changes how objects and the world are lit in the editor, and which shape an object has. Object
 * lighting first adds the colour records its options ask for, then relights the object's subtree
 * whenever the dialogue's settings change. These object edits run inside an undo step: bytes are
 * saved before they are overwritten, so Cancel can take the preview back. An insertion can move
 * the world block, so objects are carried as numbers and their headers looked up again. The editor
 * light's settings are shared state that stays between runs, while ambient light and fog are
 * edited without undo.
 */
#include "editors/world/world_lighting.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int16_t gEditorLightElevation = 8192;
uint16_t gEditorLightAzimuth = 0;
uint8_t gEditorAmbient = 64;
uint8_t gEditorLightRecord[kEditorLightRecordSize];

namespace {

constexpr int32_t kMaxRunLength = 0xFFFF;  // the object's total-length word
// The shape section whose colours lit colours are made from, when the shape has one.
constexpr int16_t kShapeSectionLitColours = 4;
// A click in the view while this bit of gEngineStateFlags is set is the view's own.
constexpr uint32_t kEngineViewClickBit = 0x10;
constexpr uint32_t kPointerInView = 0x5400000A;
constexpr int32_t kCurrentCellByte = 9;  // ATTR_ANIMATIONS: the current cell, from 1
constexpr uint16_t kInitialElevation = 8192;

bool sLightingStateMade = false;
int32_t sLightingCountdown = 0;

// Fills the light on first use; later calls leave the settings of the last run standing.
void EnsureEditorLight() {
    if (!sLightingStateMade) ResetEditorLighting();
}

int32_t RecordLength(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }
void SaveUndo(const uint8_t* p, int32_t length) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p); }

uint8_t* HeaderOf(int16_t n) { return n >= 0 ? GetObjectHeader(uint32_t(n)) : nullptr; }

// The shape's colour section of `type` (3 or 4) as a record of `recordType`;
// empty when the shape has none.
std::vector<uint8_t> ShapeSectionRecord(int16_t shape, int16_t section, int16_t recordType) {
    uint8_t* s = CheckedShapeSection(ShapeRecordOf(shape), section);
    if (!s) return {};
    // The section's own head becomes the record's head, so the length is copied along and the type
    // alone is rewritten.
    std::vector<uint8_t> record(s, s + LoadU16(s, T_SHAPESECTION::kLength));
    StoreI16(record.data(), ATTRHEAD_TYPE, recordType);
    return record;
}

// Each nonzero colour lowered while the colour below it lies higher in its shade range.
void LowerToShadeStart(std::vector<uint8_t>* record) {
    // Without shade ranges the record stays as it is. With shade values 0, 5, 4, 3 at colours 19
    // to 22, colour 22 steps down to 21 and 20 and stops there, because 5 is not below 0. Stopping
    // at colour 0 keeps c - 1 inside the table.
    if (!gPaletteShadeRanges) return;
    const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges);
    for (size_t at = ATTRREC_DATA; at < record->size(); ++at) {
        int32_t c = (*record)[at];
        while (c > 0 && shade[c] < shade[c - 1]) --c;
        (*record)[at] = uint8_t(c);
    }
}

// Puts `record` right after the record at `after` of object n (null: after
// its header), recorded for undo. Adds how far the block moved to *moved.
// False when the object would grow too long or the world could not grow.
bool InsertRecord(int16_t n, const uint8_t* after, const std::vector<uint8_t>& record, ptrdiff_t* moved) {
    // Callers tell the reasons for false apart by gOutOfMemoryFlag: an object that would grow too
    // long goes without the record, while lack of memory ends the whole walk. After a success,
    // addresses taken earlier may be stale.
    uint8_t* h = HeaderOf(n);
    if (!h || record.empty()) return false;
    const int32_t length = HeldRecordLength(LoadI16(record.data(), ATTRHEAD_TYPE), int32_t(record.size()));
    // At a run length of 65000 a held record of 600 bytes would make 65600, more than the 16-bit
    // length word can store.
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + length > kMaxRunLength) return false;
    uint8_t* at = after ? const_cast<uint8_t*>(after) + RecordLength(after) : h + OBJ_HEADER_SIZE;
    SaveUndo(h + OBJ_RUN_LENGTH, 2);
    *moved += PutAttributeRecord(at, 0, record.data(), int32_t(record.size()), UNDO_KIND_WORLD);
    if (gOutOfMemoryFlag) return false;
    gDirtyFlags |= CHUNKBIT_WORLD;
    return true;
}

// Shows the count before lowering it, so three objects read 3, 2, 1. It stops at 0 if more objects
// come than were counted.
void ShowLightingProgress() {
    const std::string text = FormatChecked(Msg(MSG_LIGHTING_PROGRESS), {sLightingCountdown});
    ShowEditorPrompt(text.c_str(), 0);
    if (sLightingCountdown > 0) --sLightingCountdown;
}

// One object of ApplyLightingOptions; false after an out-of-memory failure.
bool ApplyToObject(int16_t n, uint8_t bits, ptrdiff_t* moved) {
    ShowLightingProgress();
    const int16_t shape = LoadI16(HeaderOf(n), OBJ_SHAPE);
    // An existing record is saved whole, whichever options were chosen, because the preview
    // overwrites its colours.
    if (const uint8_t* current = GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS)) {
        SaveUndo(current, RecordLength(current));
    } else if (bits & LIGHTOPT_ADD_CURRENT) {
        const std::vector<uint8_t> record = ShapeSectionRecord(shape, SHAPE_SECTION_COLOURS, ATTR_CURRENT_COLOURS);
        if (!record.empty() && !InsertRecord(n, nullptr, record, moved) && gOutOfMemoryFlag) return false;
    }
    // The preview writes the current cell of the animated colours too.
    if (const uint8_t* animated = GetObjectAttr(uint32_t(n), ATTR_ANIMATED_COLOURS))
        SaveUndo(animated, RecordLength(animated));
    if ((bits & LIGHTOPT_ADD_LIT) && !GetObjectAttr(uint32_t(n), ATTR_LIT_COLOURS)) {
        // Looked up again, since the step above may have inserted it. Lit colours start from the
        // object's current ones and stand right behind them; without any they start from the
        // shape's and stand behind the header.
        const uint8_t* current = GetObjectAttr(uint32_t(n), ATTR_CURRENT_COLOURS);
        std::vector<uint8_t> record;
        if (current) {
            record.assign(current, current + RecordLength(current));
            StoreI16(record.data(), ATTRHEAD_TYPE, ATTR_LIT_COLOURS);
        } else {
            record = ShapeSectionRecord(shape, SHAPE_SECTION_COLOURS, ATTR_LIT_COLOURS);
        }
        if (!record.empty()) {
            LowerToShadeStart(&record);
            if (!InsertRecord(n, current, record, moved) && gOutOfMemoryFlag) return false;
        }
    }
    return true;
}

// Handles an object, then its children by recursion, then its siblings in the loop. At depth 0 it
// stops after the first object's subtree, so that object's siblings stay untouched. The budget is
// shared by the levels and ends a sibling chain that loops back on itself.
bool ApplyChain(int16_t first, uint8_t bits, int32_t depth, ptrdiff_t* moved, int32_t* budget) {
    for (int16_t n = first; n >= 0 && *budget > 0; --*budget) {
        if (!HeaderOf(n)) return true;
        if (!ApplyToObject(n, bits, moved)) return false;
        // Numbers, not addresses: an insertion may move the block.
        if (const uint8_t* child = StoredObjectLink(HeaderOf(n), OBJ_CHILD))
            if (!ApplyChain(LoadI16(child, OBJ_NUMBER), bits, depth + 1, moved, budget)) return false;
        if (depth == 0) return true;
        const uint8_t* next = StoredObjectLink(HeaderOf(n), OBJ_SIBLING);
        n = next ? LoadI16(next, OBJ_NUMBER) : int16_t(-1);
    }
    return true;
}

// Unlike ApplyChain this follows siblings from the top level on, so a caller that means one object
// alone has to cut its sibling link first.
void CopyChain(uint8_t* header, int32_t* budget) {
    for (uint8_t* h = header; h && *budget > 0; --*budget, h = StoredObjectLink(h, OBJ_SIBLING)) {
        const uint16_t n = LoadU16(h, OBJ_NUMBER);
        const uint8_t* current = GetObjectAttr(n, ATTR_CURRENT_COLOURS);
        uint8_t* animated = GetObjectAttr(n, ATTR_ANIMATED_COLOURS);
        if (current && animated && RecordLength(animated) >= ANIMCOL_FIRST) {
            const uint8_t* animations = GetObjectAttr(n, ATTR_ANIMATIONS);
            // The stored cell counts from 1: a byte of 3 means cell 2, whose colours start 2 x
            // perCell bytes after ANIMCOL_FIRST. A byte of 0 gives -1 and copies nothing; an
            // object without an animations record uses cell 0.
            const int32_t cell = animations && RecordLength(animations) > kCurrentCellByte
                                     ? int32_t(animations[kCurrentCellByte]) - 1
                                     : 0;
            const int32_t perCell = LoadU16(animated, ANIMCOL_PER_CEL);
            const int32_t cells = LoadU16(animated, ANIMCOL_CELS);
            // Only what both records hold is copied.
            const int64_t cellAt = ANIMCOL_FIRST + int64_t(cell) * perCell;
            if (cell >= 0 && cell < cells && cellAt < RecordLength(animated)) {
                const int64_t room = RecordLength(animated) - cellAt;
                const int64_t have = RecordLength(current) - ATTRREC_DATA;
                const int64_t count = std::min<int64_t>({int64_t(perCell), room, have});
                if (count > 0) std::memcpy(animated + cellAt, current + ATTRREC_DATA, size_t(count));
            }
        }
        if (uint8_t* child = StoredObjectLink(h, OBJ_CHILD)) CopyChain(child, budget);
    }
}

// The highest facet number of the shape (0 for a shape without facets).
int32_t HighestFacetNumber(int16_t shape) {
    // Facets differ in size, so the walk steps by the size each vertex count gives. The first
    // check covers the fixed part before it is read, the second the whole facet; when either
    // fails, the highest number found so far is returned.
    const uint8_t* s = CheckedShapeSection(ShapeRecordOf(shape), SHAPE_SECTION_FACETS);
    if (!s) return 0;
    const int32_t length = LoadU16(s, T_SHAPESECTION::kLength);
    if (length < kSectionRecords) return 0;
    int32_t highest = 0, at = kSectionRecords;
    for (int32_t i = LoadU16(s, kSectionCount); i > 0; --i) {
        if (at + T_SHAPEFACET::kEdgeRefs > length) break;
        const uint8_t* f = s + at;
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (at + size > length) break;
        if (!(f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD))
            highest = std::max<int32_t>(highest, LoadU16(f, T_SHAPEFACET::kNumber));
        at += size;
    }
    return highest;
}

// A colour record {type, highest + 4, `highest` colours from the section's
// data}; colours the section does not hold are 0.
std::vector<uint8_t> ResizedRecord(int16_t type, int32_t highest, const uint8_t* section) {
    // With highest 12 and a section of 8 colours the record is 16 bytes long, with 8 colours
    // copied and 4 left 0; a section of 20 colours gives its first 12.
    std::vector<uint8_t> record(size_t(ATTRREC_DATA + highest), 0);
    StoreI16(record.data(), ATTRHEAD_TYPE, type);
    StoreU16(record.data(), ATTRHEAD_LENGTH, uint16_t(record.size()));
    const int32_t have = std::max(0, int32_t(LoadU16(section, T_SHAPESECTION::kLength)) - T_SHAPESECTION::kData);
    std::memcpy(record.data() + ATTRREC_DATA, section + T_SHAPESECTION::kData, size_t(std::min(have, highest)));
    return record;
}

// The pointer buttons held now.
bool PointerHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTONS); }

// Nothing came from a polled tool: the view's own input is taken. True when
// it asks the tool to end.
bool TakeViewInput(const char* dialogue, uint32_t result) {
    // A result with the top bit set, such as 0xFFFFFFFF, or a click the view owns counts as
    // nothing from the tool; other codes stay with its loop. While a button is held and the click
    // is not the view's, input is left waiting.
    const bool viewOwnsClick = (gEngineStateFlags & kEngineViewClickBit) != 0;
    if (!(int32_t(result) < 0 || (result == kPointerInView && viewOwnsClick))) return false;
    if (PointerHeld() && !viewOwnsClick) return false;
    PollInput();
    if (DrainEvents(nullptr) == 0) return false;
    // The caller leaves its loop without an answer from the dialogue, so the dialogue is closed
    // here.
    CloseDialogueByName(dialogue);
    return true;
}

}  // namespace

void ResetEditorLighting() {
    gEditorLightElevation = int16_t(kInitialElevation);
    gEditorLightAzimuth = 0;
    gEditorAmbient = 64;
    uint8_t* r = gEditorLightRecord;
    std::memset(r, 0, kEditorLightRecordSize);
    StoreI16(r, ATTRHEAD_TYPE, ATTR_LIGHT_SOURCE);
    StoreU16(r, ATTRHEAD_LENGTH, kEditorLightRecordSize);
    StoreI32(r, LIGHT_RANGE, kEditorLightBrightness);
    StoreI32(r, LIGHT_INITIAL_RANGE, kEditorLightBrightness);
    StoreU16(r, LIGHT_FLAGS, kEditorLightFlags);
    StoreI32(r, EDITORLIGHT_VECTOR_LENGTH, kEditorLightVectorLength);
    StoreU16(r, LIGHT_FALLOFF, kEditorLightFalloff);
    StoreU16(r, LIGHT_INITIAL_FALLOFF, kEditorLightFalloff);
    std::memset(r + kEditorLightColour, 0xFF, kEditorLightColourBytes);
    sLightingStateMade = true;
}

// Sine and cosine have 14 fraction bits, 16384 being 1. Elevation splits the length into height
// and a level share, and azimuth splits that share into the first and third component. With length
// 1000, an elevation sine and cosine of 11585 and an azimuth cosine of 16384 and sine of 0, the
// result is {707, 707, 0}. The length is cut to 16 bits first, so it has to fit in them.
void EditorLightVector(uint16_t elevation, uint16_t azimuth, int32_t length, int32_t out[3]) {
    const int16_t l = int16_t(length);
    const int16_t y = int16_t((int32_t(SinAngle(elevation)) * l) >> 14);
    const int16_t h = int16_t((int32_t(CosAngle(elevation)) * l) >> 14);
    out[0] = int16_t((int32_t(CosAngle(azimuth)) * h) >> 14);
    out[1] = y;
    out[2] = int16_t((int32_t(SinAngle(azimuth)) * h) >> 14);
}

// Gives how far insertions moved the block, for callers that hold addresses into it; 0 for a null
// header or after lack of memory. Depth 0 keeps to the object and its subtree, another depth takes
// its later siblings too.
ptrdiff_t ApplyLightingOptions(uint8_t* header, uint8_t bits, int32_t depth) {
    if (!header) return 0;
    ptrdiff_t moved = 0;
    int32_t budget = kMaxObjects;
    if (!ApplyChain(LoadI16(header, OBJ_NUMBER), bits, depth, &moved, &budget)) return 0;
    return moved;
}

void CopyColoursToAnimationCell(uint8_t* header) {
    int32_t budget = kMaxObjects;
    CopyChain(header, &budget);
}

void RelightObjectByEditorLight(int16_t object) {
    EnsureEditorLight();
    uint8_t* h = HeaderOf(object);
    if (!h) return;
    // The object's subtree alone: its sibling link cut for the call, the
    // root's own light source hidden.
    const int32_t sibling = LoadI32(h, OBJ_SIBLING);
    // h is used again to put the link back, so nothing up to there may move the world block.
    StoreI32(h, OBJ_SIBLING, 0);
    uint8_t* rootLight = nullptr;
    if (GetObjectHeader(0) && gObjectAttrTop[0] >= ATTR_LIGHT_SOURCE) {
        rootLight = gObjectAttrTable[0][ATTR_LIGHT_SOURCE];
        gObjectAttrTable[0][ATTR_LIGHT_SOURCE] = nullptr;
    }
    uint8_t* previous = gEditorLight;
    gEditorLight = gEditorLightRecord;
    RelightWorld(h, 1);
    gEditorLight = previous;
    // The cells are filled while the cut stands: the siblings' records stay as they are.
    CopyColoursToAnimationCell(h);
    if (rootLight) gObjectAttrTable[0][ATTR_LIGHT_SOURCE] = rootLight;
    StoreI32(h, OBJ_SIBLING, sibling);
}

// Gives the current object another shape as one undo step and fits its colour records to it. False
// means there is no current object; lack of memory still returns true.
bool SetObjectShapeType(int16_t shape) {
    const int16_t object = gCurrentObject;
    uint8_t* h = HeaderOf(object);
    if (!h) return false;
    const int16_t old = LoadI16(h, OBJ_SHAPE);
    BeginUndoStep();
    SaveUndo(h + OBJ_SHAPE, 2);
    StoreI16(h, OBJ_SHAPE, shape);
    static constexpr int16_t kColourRecords[] = {ATTR_CURRENT_COLOURS, ATTR_INITIAL_COLOURS, ATTR_LIT_COLOURS,
                                                 ATTR_INITIAL_LIT_COLOURS};
    bool any = false;
    for (int16_t type : kColourRecords) any = any || GetObjectAttr(uint32_t(object), type) != nullptr;
    if (any) {
        // A colour record has a byte for each facet number up to the highest, so records are
        // rebuilt only if that number differs. If it does not, or the new shape has no colours,
        // the old records stay.
        const int32_t oldHighest = HighestFacetNumber(old), newHighest = HighestFacetNumber(shape);
        uint8_t* list = ShapeRecordOf(shape);
        const uint8_t* colours = CheckedShapeSection(list, SHAPE_SECTION_COLOURS);
        const uint8_t* lit = CheckedShapeSection(list, kShapeSectionLitColours);
        if (oldHighest != newHighest && colours) {
            for (int16_t type : kColourRecords) {
                // Looked up in each pass, because resizing the record before may have moved this
                // one.
                uint8_t* r = GetObjectAttr(uint32_t(object), type);
                if (!r) continue;
                const bool litRecord = type == ATTR_LIT_COLOURS || type == ATTR_INITIAL_LIT_COLOURS;
                const std::vector<uint8_t> record = ResizedRecord(type, newHighest, litRecord && lit ? lit : colours);
                const int32_t oldLength = RecordLength(r);
                h = HeaderOf(object);
                // A record that would push the object past its length limit keeps its old size;
                // the others are still tried.
                if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) - oldLength + int32_t(record.size()) > kMaxRunLength) continue;
                SaveUndo(h + OBJ_RUN_LENGTH, 2);
                PutAttributeRecord(r, oldLength, record.data(), int32_t(record.size()), UNDO_KIND_WORLD);
                // Out of memory: the step is already taken back.
                if (gOutOfMemoryFlag) return true;
            }
        }
    }
    RecordUndoStepHeader(kUndoStepShapeType);
    gDirtyFlags |= CHUNKBIT_WORLD;
    return true;
}

void WorldCmd_SetShapeType() {
    const uint8_t* h = HeaderOf(gCurrentObject);
    if (!h) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* list = BuildShapeList(Msg(MSG_CHOOSE_NEW_OBJECT_SHAPE), PICKFLAG_PRESELECT, LoadI16(h, OBJ_SHAPE));
    if (!list) return;
    const bool picked = ShapeListName(list, 0) != nullptr;
    const int16_t shape = picked ? int16_t(ShapeListNumber(list, 0)) : int16_t(0);
    FreeMemory(list);
    if (!picked) return;
    SetObjectShapeType(shape);
    RedrawWorldView();
}

// Runs two dialogues: the first chooses the colour records to add, the second is polled and
// previews the light until OK, Cancel or input for the view. The undo step opened between them
// spans the preview, so Cancel takes back added records and colours together.
void WorldCmd_ObjectLighting() {
    EnsureEditorLight();
    const int16_t object = gCurrentObject;
    if (!HeaderOf(object)) return;
    uint8_t block[kLightObjectBlockSize] = {};
    block[LIGHTOBJ_OPTIONS] = kLightOptionsInitial;
    uint32_t result;
    {
        DialogueDataScope scope(block, 0, kLightObjectBlockSize);
        result = uint32_t(RunDialogue(kLightOptionsDialogue));
    }
    if (gRunShowedNothing) AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
    if (result != RESULT_OK) return;

    BeginUndoStep();
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    sLightingCountdown = CountSubtreeObjects(HeaderOf(object));
    ApplyLightingOptions(HeaderOf(object), block[LIGHTOBJ_OPTIONS], 0);
    ShowEditorPrompt("", 0);
    if (!HeaderOf(object)) return;
    RedrawWorldView();

    StoreI16(block, LIGHTOBJ_ELEVATION, gEditorLightElevation);
    StoreI16(block, LIGHTOBJ_BRIGHTNESS, int16_t(LoadI32(gEditorLightRecord, LIGHT_RANGE)));
    block[LIGHTOBJ_AMBIENT] = gEditorAmbient;
    StoreU16(block, LIGHTOBJ_AZIMUTH, gEditorLightAzimuth);
    // The preview borrows the world's ambient level. It is put back after OK as well, and the
    // chosen level lives on in gEditorAmbient.
    const uint8_t worldAmbient = gAmbientLight;
    gRedrawNoPresent = 1;

    bool first = true, cancelled = false;
    uint8_t shown[kLightObjectBlockSize] = {};
    for (;;) {
        {
            DialogueDataScope scope(block, 0, kLightObjectBlockSize);
            result = uint32_t(RunDialogue(kLightObjectDialogue));
        }
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            cancelled = true;
            break;
        }
        if (result == RESULT_OK) break;
        if (result == RESULT_CANCEL) {
            cancelled = true;
            break;
        }
        if (TakeViewInput(kLightObjectDialogue, result)) {
            cancelled = true;
            break;
        }
        // Polling can return with unchanged settings, so relighting waits for a change. What lies
        // before the elevation is not compared, and first makes the initial pass light the object
        // in any case.
        if (!first && std::memcmp(block + LIGHTOBJ_ELEVATION, shown + LIGHTOBJ_ELEVATION,
                                  kLightObjectBlockSize - LIGHTOBJ_ELEVATION) == 0)
            continue;
        first = false;
        std::memcpy(shown, block, sizeof shown);
        gEditorAmbient = gAmbientLight = block[LIGHTOBJ_AMBIENT];
        // The settings stay as the starting values for the next run, after Cancel too.
        gEditorLightElevation = LoadI16(block, LIGHTOBJ_ELEVATION);
        gEditorLightAzimuth = LoadU16(block, LIGHTOBJ_AZIMUTH);
        StoreI32(gEditorLightRecord, LIGHT_RANGE, LoadI16(block, LIGHTOBJ_BRIGHTNESS));
        int32_t v[3];
        EditorLightVector(uint16_t(gEditorLightElevation), gEditorLightAzimuth,
                          LoadI32(gEditorLightRecord, EDITORLIGHT_VECTOR_LENGTH), v);
        for (int i = 0; i < 3; ++i) StoreI32(gEditorLightRecord, size_t(LIGHT_POSITION + 4 * i), v[i]);
        RelightObjectByEditorLight(object);
        RedrawWorldView();
    }
    gAmbientLight = worldAmbient;
    gRedrawNoPresent = 0;
    // The header comes before the roll back, so that RollBackUndoStep finds a complete step.
    RecordUndoStepHeader(0);
    if (cancelled) RollBackUndoStep(UNDO_GROUP_WORLD);
    else gDirtyFlags |= CHUNKBIT_WORLD;
    RedrawWorldView();
}

// The present level and the starting level are edited as percentages. The starting level goes into
// the general entry, which may come from the preferences, so fromPrefs decides which of the two is
// marked as changed.
void WorldCmd_AmbientLight() {
    int32_t fromPrefs = 0;
    uint8_t* entry = FindConfigEntry(CFG_GENERAL, 0, CONFIG_LAYOUT_THEN_PREFS, &fromPrefs);
    if (!entry || ConfigEntryLength(entry) <= GENERAL_AMBIENT) return;
    uint8_t block[kAmbientBlockSize];
    block[AMBIENTBLOCK_CURRENT] = uint8_t(AmbientPercent(gAmbientLight));
    block[AMBIENTBLOCK_INITIAL] = uint8_t(AmbientPercent(entry[GENERAL_AMBIENT]));
    uint32_t result;
    {
        DialogueDataScope scope(block, 0, kAmbientBlockSize);
        result = uint32_t(RunDialogue(kAmbientDialogue));
    }
    if (gRunShowedNothing) AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
    if (result != RESULT_OK) return;
    // A percentage past 100 counts as 100.
    gAmbientLight = uint8_t(AmbientLevel(std::min<int32_t>(block[AMBIENTBLOCK_CURRENT], 100)));
    const uint8_t initial = uint8_t(AmbientLevel(std::min<int32_t>(block[AMBIENTBLOCK_INITIAL], 100)));
    if (initial != entry[GENERAL_AMBIENT]) {
        entry[GENERAL_AMBIENT] = initial;
        gDirtyFlags |= fromPrefs ? CHUNKBIT_PREFERENCES : CHUNKBIT_CONFIG;
    }
    RedrawWorldView();
}

// The dialogue gets no data block here and the loop watches gEnvironment itself: found keeps the
// values for Cancel, drawn those last shown, which limits redraws in the loop to real changes.
void WorldCmd_Fog() {
    if (!gEnvironment) return;
    uint8_t found[kEnvironmentSize], drawn[kEnvironmentSize];
    std::memcpy(found, gEnvironment, kEnvironmentSize);
    std::memcpy(drawn, gEnvironment, kEnvironmentSize);
    for (;;) {
        const uint32_t result = uint32_t(RunDialogue(kFogDialogue));
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        if (result == RESULT_OK) break;
        if (result == RESULT_CANCEL) {
            std::memcpy(gEnvironment, found, kEnvironmentSize);
            break;
        }
        if (std::memcmp(gEnvironment, drawn, kEnvironmentSize) != 0) {
            std::memcpy(drawn, gEnvironment, kEnvironmentSize);
            RedrawWorldView();
        }
        // Input for the view ends the tool with the values as they stand, unlike object lighting,
        // where it counts as Cancel.
        if (TakeViewInput(kFogDialogue, result)) break;
    }
    gDirtyFlags |= CHUNKBIT_CONFIG;
    RedrawWorldView();
}
