#include "editors/world/world_create.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int16_t gCurrentLayer;

namespace {

// The template as it starts: record length 68, total 70, size and position
// 100 each, 300 at +50.
struct TemplateInit {
    TemplateInit(uint8_t* t) {
        StoreU16(t, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreU16(t, OBJ_RUN_LENGTH, kNewObjectTotal);
        for (int i = 0; i < 3; ++i) {
            StoreI32(t, size_t(OBJ_SIZE + 4 * i), 100);
            StoreI32(t, size_t(OBJ_POSITION + 4 * i), 100);
        }
        StoreI32(t, OBJ_RESERVED, kNewObjectReserved);
    }
};

constexpr const char* kObjectNameDialogue = "EDIT_W_OBJNAM";
constexpr const char* kNewObjectName = "Object[%d]";
// Duplicate modes.
enum : int32_t { DUP_PLACE = 0, DUP_CLONE = 1, DUP_REPLACEMENT = 2 };
// Pointer buttons: the main button, both.
constexpr uint8_t kInputHeld = 0x10;
constexpr uint16_t kEndMark = 0xFFFF;
constexpr int32_t kEndMarkSize = 2;
constexpr int32_t kLinkWordSize = 4;
constexpr int32_t kPositionBytes = 12;
// The undo step of Select and Drag and Place Current.
constexpr int32_t UNDO_STEP_PLACE = 27;
// Attribute types of an object created for a shape: those above this are refused.
constexpr int16_t kLastCreatableType = 39;
constexpr int32_t kCreatableSlots = kLastCreatableType + 1;
constexpr int16_t kNeverCreated[] = {ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM, ATTR_GLOBAL_TRIGGER_PROGRAM,
                                     ATTR_ATTACHMENTS, ATTR_SHOOT, ATTR_TEXT, ATTR_VIEWPOINTS};
// Shape sections an object created for a shape reads.
constexpr int16_t kSectionPoints = 0;
constexpr int16_t kSectionColours = 3;
constexpr int16_t kSectionLitColours = 4;
constexpr int16_t kSectionSize = 6;
constexpr int16_t kSectionAnimatedColours = 8;
constexpr int32_t kSectionHead = 4;
constexpr int32_t kPointsCells = 6;  // int16 animation cells in the points section
constexpr uint16_t kNoShapeData = 0x8000;
// ATTR_ANIMATIONS as a new object gets it.
enum : int32_t {
    NEWANIM_COUNT = 4,
    NEWANIM_FIRST = 6,
    NEWANIM_LAST = 7,
    NEWANIM_STEPS = 8,  // int16 x4, 256 each
};
constexpr int16_t kNewAnimationStep = 256;
// ATTR_SPEECH_BUBBLE and ATTR_DYNAMICS as a new object gets them.
constexpr int32_t kNewBubbleNone1 = 8;
constexpr int32_t kNewBubbleNone2 = BUBBLE_MESSAGE;
constexpr uint32_t kNewDynamicsFlags = 0x80000000u;
// ATTR_COLLISION_CUBOIDS and ATTR_TEXTURE start with one entry counted.
constexpr uint16_t kOneEntry = 1;

uint8_t gTemplateBytes[OBJ_HEADER_SIZE];
TemplateInit gTemplateInit(gTemplateBytes);

bool InputHeld() { return gKeyboardState && (gKeyboardState->heldFlags & kInputHeld); }
uint16_t Buttons() { return gMouseState ? gMouseState->buttons : 0; }

void PushResult(int32_t n) { PushKplValue(KPLTYPE_OBJNUM, n); }

// Makes room for `extra` more bytes in the world block before anything
// changes, so that no later step of the command can fail to grow it. The
// block may move: everything that points into it is corrected.
bool ReserveWorldRoom(int64_t extra) {
    if (!gWorldBlock) return false;
    const int64_t need = int64_t(gWorldBlockUsed) + extra + 8;
    if (need <= gWorldBlockCapacity) return true;
    if (need > INT32_MAX) return false;
    const int64_t want = std::min<int64_t>(INT32_MAX, std::max<int64_t>(need, int64_t(gWorldBlockCapacity) * 3 / 2));
    void* grown = ReallocMemory(gWorldBlock, int32_t(want));
    if (!grown) return false;
    const ptrdiff_t d = static_cast<uint8_t*>(grown) - gWorldBlock;
    gWorldBlock = static_cast<uint8_t*>(grown);
    gWorldBlockCapacity = int32_t(want);
    if (d != 0) {
        if (gWorldRecordList) gWorldRecordList += d;
        for (uint8_t*& v : gViewpointTable)
            if (v) v += d;
        RelocateWorldLinks(gWorldBlock + gWorldBlockUsed, 0, d, gWorldBlockUsed, gWorldBlock + kChunkHeaderSize);
        RebuildObjectTables();
        SetCurrentObject(gCurrentObject);
    }
    return true;
}

void OutOfRoom() {
    if (!gKplObjectCall) AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// The most index cells one object of any records can take (a record type is
// a signed 16-bit number).
constexpr int64_t kMaxObjectCells = int64_t(INT16_MAX) + 1;

// Whether the object index can take `cells` more cells: a world past the
// index's limit would lose objects from the index (and their numbers would
// look free) and could not be opened again. Says so when it cannot.
bool IndexTakes(int64_t cells) {
    const uint8_t* root = gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr;
    const int64_t need = (root ? CountAttributeSlots(root) : 0) + cells + kAttributePoolSpare;
    if (need <= kMaxAttributePoolCells) return true;
    if (!gKplObjectCall) AlertBox(Msg(MSG_ATTRIBUTE_POOL_FULL), ALERT_ERROR, ALERT_BUTTONS_OK);
    return false;
}

// Replaces bytes of the record list with the list's start held one byte
// lower, so that a change at its very start leaves it where it is.
void ReplaceRecordListBytes(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    --gWorldRecordList;
    ReplaceWorldBytes(at, newLength, oldLength, gWorldBlock + gWorldBlockCapacity, source);
    ++gWorldRecordList;
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, int32_t(gWorldRecordList - gWorldBlock));
}

// The start of the object groups: right after the end mark of the leading records.
uint8_t* ObjectGroupsStart() {
    uint8_t* q = gWorldRecordList;
    const uint8_t* end = gWorldBlock + gWorldBlockUsed;
    if (!q || q < gWorldBlock || q >= end) return nullptr;
    for (int32_t steps = 0; steps < kMaxObjects; ++steps) {
        if (end - q < kEndMarkSize) return nullptr;
        if (LoadU16(q, 0) == kEndMark) return q + kEndMarkSize;
        if (end - q < T_NAMERECORD::kHeadSize) return nullptr;
        const uint16_t len = LoadU16(q, T_NAMERECORD::kLength);
        if (len < T_NAMERECORD::kHeadSize || len > end - q) return nullptr;
        q += len;
    }
    return nullptr;
}

// Whether an object's name record already holds `name` (exact, case-sensitive).
bool ObjectNameInUse(const char* name) {
    uint8_t* q = ObjectGroupsStart();
    const uint8_t* end = gWorldBlock + gWorldBlockUsed;
    for (int32_t steps = 0; q && steps < 4 * kMaxObjects && end - q >= kEndMarkSize; ++steps) {
        if (LoadU16(q, 0) == kEndMark) {
            if (end - q < 2 * kEndMarkSize || LoadU16(q, kEndMarkSize) == kEndMark) return false;
            q += kEndMarkSize;
            continue;
        }
        if (end - q < T_NAMERECORD::kHeadSize) return false;
        const uint16_t len = LoadU16(q, T_NAMERECORD::kLength);
        if (len < T_NAMERECORD::kHeadSize || len > end - q) return false;
        if (LoadU16(q, T_NAMERECORD::kKind) == NAME_KIND_OBJECT && len >= T_SHAPENAME::kSize &&
            strncmp(reinterpret_cast<const char*>(q + T_SHAPENAME::kName), name, T_SHAPENAME::kNameSize) == 0)
            return true;
        q += len;
    }
    return false;
}

// A name record {kind, 38, number, name} and a group end.

// Appends an empty record list (two end marks) when the world has none.
bool EnsureRecordList(bool recordUndo) {
    if (gWorldRecordList) return true;
    uint8_t* end = gWorldBlock + gWorldBlockUsed;
    const uint8_t marks[2 * kEndMarkSize] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (recordUndo) SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, sizeof marks, end);
    const int32_t at = gWorldBlockUsed;
    ReplaceWorldBytes(end, sizeof marks, 0, gWorldBlock + gWorldBlockCapacity, marks);
    if (gOutOfMemoryFlag) return false;
    gWorldRecordList = gWorldBlock + at;
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
    return true;
}

// The shape's section of `type` and its length, or null.
uint8_t* ShapeSection(int16_t shape, int16_t type, int32_t* length) {
    if (shape < -1 || shape >= kShapeTableEntries - 1 || !gShapeRecordIndex[shape]) return nullptr;
    uint8_t* s = FindShapeSection(gShapeRecordIndex[shape], type);
    if (!s) return nullptr;
    *length = LoadU16(s, T_SHAPESECTION::kLength);
    return *length >= kSectionHead ? s : nullptr;
}

// The size a shape gives a new object: its size section, else 10000 each.
void ShapeSize(int16_t shape, int32_t size[3], bool* found) {
    int32_t len = 0;
    const uint8_t* s = ShapeSection(shape, kSectionSize, &len);
    *found = s && len >= kSectionHead + 12;
    for (int i = 0; i < 3; ++i) size[i] = *found ? LoadI32(s, size_t(kSectionHead + 4 * i)) : kDefaultNewObjectSize;
}

void ShowNoCurrentObject() {
    if (!gKplObjectCall) AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// The plan or elevation view shown, else the plan view of the current object.
void EnsurePlanView() {
    if (gPlanView) return;
    WorldCmd_Plan();
    RedrawWorldView();
}

void WaitButtonsUp(uint16_t buttons) {
    while (Buttons() & buttons)
        if (!PumpMessages()) return;
}

// Places the object under the pointer until the main button is pressed
// (the depth coordinate kept at `depth` when it is not null). False when
// the held-input key that started the command was let go meanwhile, or the
// user cancelled (Escape, the second button, another command).
bool PlaceWithPointer(int16_t number, bool heldAtStart, const int32_t* depth) {
    SuspendDialogueInput();
    const int32_t viewType = gPlanView ? gViewType : 0;
    const int32_t depthAxis = viewType == 0 ? 1 : viewType <= 2 ? 2 : 0;
    bool placed = true;
    auto follow = [&] {
        uint8_t* h = GetObjectHeader(uint16_t(number));
        if (!h) return true;
        UnlinkObject(h);
        if (heldAtStart && !InputHeld()) {
            placed = false;
            return false;
        }
        int32_t p[3];
        SnapEditPosition(&p[0], &p[1], &p[2], LoadI32(h, OBJ_SIZE), LoadI32(h, OBJ_SIZE + 4), LoadI32(h, OBJ_SIZE + 8),
                         viewType, gGridSnapStep, number);
        if (depth) p[depthAxis] = *depth;
        for (int i = 0; i < 3; ++i) StoreI32(h, size_t(OBJ_POSITION + 4 * i), p[i]);
        LinkObjectIntoTree(h);
        FillWorldStatus();
        RedrawWorldView();
        return true;
    };
    if (WaitForPointerPress(POINTER_BUTTON_MAIN, true, follow) == T_PRESSWAIT::Cancelled) placed = false;
    if (placed) WaitButtonsUp(POINTER_BUTTONS);
    ResumeDialogueInput();
    return placed;
}

// Takes the step being recorded back (the object and its name go again).
void TakeStepBack(int32_t stepCode) {
    RecordUndoStepHeader(stepCode);
    RollBackUndoStep(UNDO_GROUP_WORLD);
}

// ---- Create -------------------------------------------------------------------------------------------

// Runs the name dialogue until it gives a name no other object has. False on
// any answer but OK.
bool AskNewObjectName(uint8_t* group) {
    SetDialogueData(group, 0, kNewNameGroupSize);
    for (;;) {
        if (uint32_t(RunDialogue(kObjectNameDialogue)) != RESULT_OK) return false;
        char* name = reinterpret_cast<char*>(group + T_SHAPENAME::kName);
        name[T_SHAPENAME::kNameSize - 1] = 0;
        if (!gWorldRecordList || !ObjectNameInUse(name)) return true;
        AlertBox(Msg(MSG_NAME_IN_USE), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
}

// The shape the user picks (its number), or false when none is picked.
bool ChooseShape(int16_t* shape) {
    uint8_t* list = BuildShapeList(Msg(MSG_CHOOSE_NEW_OBJECT_SHAPE), PICKFLAG_PRESELECT, int32_t(kNoPreselection));
    const bool picked = list && ShapeListName(list, 0) != nullptr;
    if (picked) *shape = int16_t(ShapeListNumber(list, 0));
    FreeMemory(list);
    return picked;
}

// The template for the new object: shape, size, the current object's origin, number, layer.
void FillTemplate(int16_t number, int16_t shape) {
    uint8_t* t = gNewObjectTemplate;
    StoreI16(t, OBJ_NUMBER, number);
    StoreI16(t, OBJ_SHAPE, shape);
    StoreI16(t, OBJ_LAYER, gCurrentLayer);
    int32_t size[3];
    bool found = false;
    ShapeSize(shape, size, &found);
    for (int i = 0; i < 3; ++i) StoreI32(t, size_t(OBJ_SIZE + 4 * i), size[i]);
    if (gCurrentObject >= 0 && GetObjectHeader(uint16_t(gCurrentObject))) {
        int32_t p[3] = {0, 0, 0};
        LocalToWorldPosition(&p[0], &p[1], &p[2], uint16_t(gCurrentObject), 0, nullptr);
        for (int i = 0; i < 3; ++i) StoreI32(t, size_t(OBJ_POSITION + 4 * i), p[i]);
    }
}

}  // namespace

uint8_t gNewObjectTemplate[OBJ_HEADER_SIZE];
namespace {
struct CopyTemplate {
    CopyTemplate() { std::memcpy(gNewObjectTemplate, gTemplateBytes, OBJ_HEADER_SIZE); }
} gCopyTemplate;
}  // namespace

void WorldCmd_Create() {
    gCommandRepeat = 1;
    const bool heldAtStart = InputHeld();
    EnsurePlanView();
    PumpMessages();
    const int32_t number = LowestFreeObjectNumber(1);
    if (number < 0) {
        AlertBox(Msg(MSG_NO_FREE_OBJECT_NUMBER), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t group[kNewNameGroupSize];
    MakeNameGroup(group, NAME_KIND_OBJECT, uint16_t(number), "");
    if (!AskNewObjectName(group)) {
        RedrawWorldView();
        return;
    }
    // The name, the object and a record list when there is none: all room first.
    if (!IndexTakes(kCreatableSlots)) return;
    if (!ReserveWorldRoom(kNewNameGroupSize + kNewObjectTotal + 2 * kEndMarkSize)) {
        OutOfRoom();
        return;
    }
    BeginUndoStep();
    if (!EnsureRecordList(true)) return;
    uint8_t* place = ObjectGroupsStart();
    if (!place) {
        TakeStepBack(UNDO_STEP_CREATE);
        return;
    }
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_RECORDS, 0, kNewNameGroupSize, place);
    ReplaceRecordListBytes(place, kNewNameGroupSize, 0, group);
    if (gOutOfMemoryFlag) return;
    int16_t shape = 0;
    if (!ChooseShape(&shape)) {
        TakeStepBack(UNDO_STEP_CREATE);
        RedrawWorldView();
        return;
    }
    FillTemplate(int16_t(number), shape);
    uint8_t object[kNewObjectTotal];
    std::memcpy(object, gNewObjectTemplate, OBJ_HEADER_SIZE);
    StoreU16(object, OBJ_HEADER_SIZE, kEndMark);
    uint8_t* at = ObjectTreeEnd();
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, kNewObjectTotal, at);
    const int32_t atOffset = int32_t(at - gWorldBlock);
    ReplaceWorldBytes(at, kNewObjectTotal, 0, gWorldBlock + gWorldBlockCapacity, object);
    if (gOutOfMemoryFlag) {
        gCurrentObject = -1;
        return;
    }
    uint8_t* h = gWorldBlock + atOffset;
    AddNewObjectToFilter(h);
    LinkObjectIntoTree(h);
    RebuildObjectTables();
    SetCurrentObject(int16_t(number));
    if (gSelectedObject)
        for (int i = 0; i < 3; ++i)
            StoreI32(gWorldMenuBlock, size_t(WMENU_SIZE + 4 * i), LoadI32(gSelectedObject, size_t(OBJ_SIZE + 4 * i)));
    if (!PlaceWithPointer(int16_t(number), heldAtStart, nullptr)) {
        TakeStepBack(UNDO_STEP_CREATE);
        SetCurrentObject(-1);
        RedrawWorldView();
        return;
    }
    RecordUnlinkUndo();
    RebuildObjectTables();
    SetCurrentObject(int16_t(number));
    RecordUndoStepHeader(UNDO_STEP_CREATE);
    RedrawWorldView();
}

void AddNewObjectToFilter(uint8_t* header) {
    if (!header) return;
    std::vector<uint8_t*> pending{header};
    for (int32_t steps = 0; !pending.empty() && steps < kMaxObjects; ++steps) {
        uint8_t* h = pending.back();
        pending.pop_back();
        const int16_t layer = LoadI16(h, OBJ_LAYER);
        if (gDisplayFilterList && gDisplayFilterMode != FILTER_NONE) {
            if (AppendToDisplayFilter(LoadI16(h, OBJ_NUMBER), layer)) StoreI16(h, OBJ_LAYER, kFilterLayer);
        } else if (layer >= 0 && layer < 256) {
            gLayerVisibility[layer >> 5] &= ~(1u << (layer & 31));
        }
        // The children (an object not yet in the index has none to follow).
        const int32_t off = LoadI32(h, OBJ_CHILD);
        if (off != 0 && h != header) {
            if (uint8_t* next = FollowObjectLink(h, OBJ_SIBLING)) pending.push_back(next);
        }
        if (off != 0)
            if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD)) pending.push_back(child);
    }
}

// ---- the Duplicate family ---------------------------------------------------------------------------------

namespace {

// Everything DuplicateObject keeps across its steps.
struct T_DUPLICATE {
    int32_t mode;
    int16_t source;
    bool heldAtStart;
    int32_t savedChild;  // the source's first-child link (Duplicate Replacement clears it while it copies)
    int32_t objects;
    int16_t* map;
    bool mapAllocated;
};

void Refuse(const T_DUPLICATE& d) {
    gRenumberMap = nullptr;
    if (d.mapAllocated) FreeMemory(d.map);
    if (gKplObjectCall) PushResult(0);
}

// The sum of the positions of the object and its ancestors (rotations left out).
void SummedPosition(int16_t object, int32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    const uint8_t* h = GetObjectHeader(uint16_t(object));
    for (int32_t steps = 0; h && steps < kMaxTreeDepth; ++steps) {
        for (int i = 0; i < 3; ++i) out[i] = int32_t(uint32_t(out[i]) + uint32_t(LoadI32(h, size_t(OBJ_POSITION + 4 * i))));
        const Ref32 parent = LoadU32(h, OBJ_PARENT);
        h = parent ? static_cast<const uint8_t*>(PtrOf(parent)) : nullptr;
    }
}

// Mode 0: the copy at the summed position of the source, linked by
// containment and placed with the pointer in a plan or elevation view.
// False when the placing was given up (the step is then taken back).
bool PlaceCopy(const T_DUPLICATE& d, uint8_t* copy) {
    const int16_t number = LoadI16(copy, OBJ_NUMBER);
    int32_t p[3];
    SummedPosition(d.source, p);
    for (int i = 0; i < 3; ++i) StoreI32(copy, size_t(OBJ_POSITION + 4 * i), p[i]);
    LinkObjectIntoTree(copy);
    RebuildObjectTables();
    SetCurrentObject(number);
    if (gPlanView && !gKplObjectCall) {
        const int32_t viewType = gViewType;
        const int32_t depthAxis = viewType == 0 ? 1 : viewType <= 2 ? 2 : 0;
        if (!PlaceWithPointer(number, d.heldAtStart, &p[depthAxis])) {
            TakeStepBack(UNDO_STEP_DUPLICATE);
            gCommandRepeat = 0;
            SetCurrentObject(-1);
            RedrawWorldView();
            return false;
        }
    }
    if (!gKplObjectCall) RecordUnlinkUndo();
    RebuildObjectTables();
    uint8_t* h = GetObjectHeader(uint16_t(number));
    if (uint8_t* initial = h ? GetObjectAttr(uint16_t(number), ATTR_INITIAL_POSITION) : nullptr;
        initial && LoadU16(initial, ATTRHEAD_LENGTH) >= ATTRREC_DATA + 12)
        for (int i = 0; i < 3; ++i) StoreI32(initial, size_t(ATTRREC_DATA + 4 * i), LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
    return true;
}

// Modes 1 and 2: the copy becomes the source's next sibling.
void LinkCopyAfterSource(const T_DUPLICATE& d, uint8_t* copy) {
    uint8_t* src = GetObjectHeader(uint16_t(d.source));
    if (!src) return;
    uint8_t* next = FollowObjectLink(src, OBJ_SIBLING);
    if (!gKplObjectCall) SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kLinkWordSize, kLinkWordSize, src + OBJ_SIBLING);
    StoreI32(copy, OBJ_SIBLING, next ? int32_t(next - copy) : 0);
    StoreI32(src, OBJ_SIBLING, int32_t(copy - src));
}

}  // namespace

void DuplicateObject(int32_t mode) {
    T_DUPLICATE d{mode, gCurrentObject, InputHeld(), 0, 0, nullptr, false};
    uint8_t* src = d.source > 0 ? GetObjectHeader(uint16_t(d.source)) : nullptr;
    if (!src) {
        if (d.source == 0 && !gKplObjectCall) AlertBox(Msg(MSG_ROOT_NOT_COPIED), ALERT_ERROR, ALERT_BUTTONS_OK);
        else ShowNoCurrentObject();
        if (gKplObjectCall) PushResult(0);
        return;
    }
    if (!gKplObjectCall) {
        LiftDisplayFilter();
        if (mode == DUP_PLACE) {
            gCommandRepeat = 1;
        } else {
            gCommandRepeat = 0;
            d.heldAtStart = false;
        }
        ShowEditorPrompt(Msg(MSG_COPYING_OBJECTS), 0);
        if (mode == DUP_PLACE) EnsurePlanView();
        src = GetObjectHeader(uint16_t(d.source));
        if (!src) return ApplyDisplayFilter();
    }
    // Count what the copy needs.
    const int32_t freeNumbers = CountFreeObjectNumbers();
    // Duplicate Replacement counts and copies the object alone: its child
    // link is cleared for the count and the copy only, so that the index
    // keeps its children meanwhile.
    d.savedChild = LoadI32(src, OBJ_CHILD);
    if (mode == DUP_REPLACEMENT) StoreI32(src, OBJ_CHILD, 0);
    gSubtreeRecordBytes = gSubtreeNameBytes = gSubtreeAttributeCells = 0;
    gRenumberCount = 0;
    d.objects = CountSubtreeObjects(src);
    StoreI32(src, OBJ_CHILD, d.savedChild);
    gLightProgressCount = int16_t(std::min<int32_t>(d.objects, INT16_MAX));
    if (d.objects >= freeNumbers) {
        if (!gKplObjectCall) AlertBox(Msg(MSG_NO_FREE_OBJECT_NUMBER), ALERT_ERROR, ALERT_BUTTONS_OK);
        if (!gKplObjectCall) ApplyDisplayFilter();
        return Refuse(d);
    }
    if (!IndexTakes(gSubtreeAttributeCells)) {
        if (!gKplObjectCall) ApplyDisplayFilter();
        return Refuse(d);
    }
    // The renumbering map.
    const int32_t mapBytes = std::min(d.objects, kRenumberMapValues / 2) * kRenumberPairSize;
    if (gKplObjectCall || !gWorldEditBuffer || mapBytes > kWorldEditBufferSize) {
        d.map = static_cast<int16_t*>(AllocMemory(std::max<int32_t>(mapBytes, kRenumberPairSize)));
        d.mapAllocated = d.map != nullptr;
    } else {
        d.map = reinterpret_cast<int16_t*>(gWorldEditBuffer);
    }
    if (!d.map) {
        OutOfRoom();
        return Refuse(d);
    }
    gRenumberMap = d.map;
    // Room for the objects and their names, made before anything changes.
    const int32_t recordBytes = gSubtreeRecordBytes, nameBytes = gSubtreeNameBytes;
    uint8_t* endMark = RecordListEndMark();
    if (!ReserveWorldRoom(int64_t(recordBytes) + (endMark ? nameBytes : 0))) {
        OutOfRoom();
        if (!gKplObjectCall) ApplyDisplayFilter();
        return Refuse(d);
    }
    if (!gKplObjectCall) {
        ShowEditorPrompt(FormatChecked(Msg(MSG_COPY_PROGRESS), {d.objects}).c_str(), 0);
        BeginUndoStep();
    }
    uint8_t* place = ObjectTreeEnd();
    const int32_t placeOffset = int32_t(place - gWorldBlock);
    if (!gKplObjectCall) SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, recordBytes, place);
    ReplaceWorldBytes(place, recordBytes, 0, gWorldBlock + gWorldBlockCapacity, nullptr);
    int32_t nameOffset = -1;
    if (!gOutOfMemoryFlag) {
        if ((endMark = RecordListEndMark())) {
            nameOffset = int32_t(endMark - gWorldBlock);
            if (!gKplObjectCall)
                SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_RECORDS, kEndMarkSize, nameBytes + kEndMarkSize, endMark);
            ReplaceWorldBytes(endMark, nameBytes + kEndMarkSize, kEndMarkSize, gWorldBlock + gWorldBlockCapacity, nullptr);
            if (gOutOfMemoryFlag && gKplObjectCall)
                ReplaceWorldBytes(gWorldBlock + placeOffset, 0, recordBytes, gWorldBlock + gWorldBlockCapacity, nullptr);
        }
    }
    if (gOutOfMemoryFlag) return Refuse(d);

    // The copy into the two rooms.
    src = GetObjectHeader(uint16_t(d.source));
    if (mode == DUP_REPLACEMENT && src) StoreI32(src, OBJ_CHILD, 0);
    uint8_t* copy = CopySubtree(src, gWorldBlock + placeOffset, nameOffset >= 0 ? gWorldBlock + nameOffset : nullptr, 0);
    if (mode == DUP_REPLACEMENT && src) StoreI32(src, OBJ_CHILD, d.savedChild);
    if (!copy) {
        if (!gKplObjectCall) {
            TakeStepBack(UNDO_STEP_DUPLICATE);
            ApplyDisplayFilter();
            RedrawWorldView();
        } else {
            // The rooms go again: the world is as it was.
            if (nameOffset >= 0)
                ReplaceWorldBytes(gWorldBlock + nameOffset, kEndMarkSize, nameBytes + kEndMarkSize,
                                  gWorldBlock + gWorldBlockCapacity, reinterpret_cast<const uint8_t*>("\xFF\xFF"));
            ReplaceWorldBytes(gWorldBlock + placeOffset, 0, recordBytes, gWorldBlock + gWorldBlockCapacity, nullptr);
            SetCurrentObject(0);
            PushResult(0);
        }
        gRenumberMap = nullptr;
        if (d.mapAllocated) FreeMemory(d.map);
        return;
    }
    const int16_t number = LoadI16(copy, OBJ_NUMBER);
    ReportMissingReference(0, 0, MISSREF_CLEAR);
    RenumberSubtreeReferences(copy, 0, d.map, gRenumberCount, RENUMBER_OBJECTS);

    if (mode == DUP_PLACE) {
        if (!PlaceCopy(d, copy)) {
            gRenumberMap = nullptr;
            if (d.mapAllocated) FreeMemory(d.map);
            return;
        }
    } else {
        LinkCopyAfterSource(d, copy);
    }
    RebuildObjectTables();
    SetCurrentObject(number);
    if (!gKplObjectCall) {
        RecordUndoStepHeader(UNDO_STEP_DUPLICATE);
        ApplyDisplayFilter();
        RedrawWorldView();
    } else {
        PushResult(number);
    }
    if (d.mapAllocated) FreeMemory(d.map);
    gRenumberMap = nullptr;
}

void WorldCmd_PlaceCurrent() {
    uint8_t* h = gCurrentObject > 0 ? GetObjectHeader(uint16_t(gCurrentObject)) : nullptr;
    if (!h) return ShowNoCurrentObject();
    const int16_t number = gCurrentObject;
    gCommandRepeat = 1;
    EnsurePlanView();
    BeginUndoStep();
    h = GetObjectHeader(uint16_t(number));
    if (!h) return;
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kPositionBytes, kPositionBytes, h + OBJ_POSITION);
    SuspendDialogueInput();
    const int32_t viewType = gPlanView ? gViewType : 0;
    bool first = true;
    // The object follows the pointer until a press; Escape or another
    // command leaves it where it was last shown.
    auto follow = [&] {
        uint8_t* o = GetObjectHeader(uint16_t(number));
        if (!o) return false;
        UnlinkObject(o);
        if (first) RecordUnlinkUndo();
        first = false;
        int32_t p[3];
        SnapEditPosition(&p[0], &p[1], &p[2], LoadI32(o, OBJ_SIZE), LoadI32(o, OBJ_SIZE + 4), LoadI32(o, OBJ_SIZE + 8),
                         viewType, gGridSnapStep, number);
        for (int i = 0; i < 3; ++i) StoreI32(o, size_t(OBJ_POSITION + 4 * i), p[i]);
        LinkObjectIntoTree(o);
        FillWorldStatus();
        RedrawWorldView();
        return true;
    };
    WaitForPointerPress(POINTER_BUTTONS, false, follow);
    WaitButtonsUp(POINTER_BUTTONS);
    ResumeDialogueInput();
    if (!first) RecordUnlinkUndo();
    RebuildObjectTables();
    SetCurrentObject(number);
    RecordUndoStepHeader(UNDO_STEP_PLACE);
}

// ---- Select and Drag ------------------------------------------------------------------------------

namespace {

// At most this many objects are dragged together.
constexpr int32_t kMaxDragged = 99;

struct T_DRAGGED {
    int16_t number;
    int32_t start[3];  // its origin in world coordinates when the drag began
    int32_t now[3];    // where the last pass put it
    uint8_t* linkWord;  // the link words its last linking changed, as they were before
    int32_t linkOld;
    uint8_t* siblingWord;
    int32_t siblingOld;
};

// The depth axis of the view: y in the plan, z in the north and south
// elevations, x in the east and west ones.
int32_t DepthAxis(int32_t viewType) { return viewType == 0 ? 1 : viewType <= 2 ? 2 : 0; }

// Waits until no button is down, then until one is; false when the
// program is closing, the held-input key that started the command was let
// go, or the user cancelled (Escape, another command).
bool WaitForSelectionClick(bool heldAtStart) {
    auto held = [&] { return !heldAtStart || InputHeld(); };
    return WaitForPointerPress(POINTER_BUTTONS, true, held) == T_PRESSWAIT::Pressed;
}

void SnapAtPointer(int32_t p[3], int32_t viewType) {
    SnapEditPosition(&p[0], &p[1], &p[2], 0, 0, 0, viewType, gGridSnapStep, -1);
}

}  // namespace

void WorldCmd_SelectAndDrag() {
    SuspendDialogueInput();
    struct Resume {
        ~Resume() { ResumeDialogueInput(); }
    } resume;
    const bool heldAtStart = InputHeld();
    if (gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) {
        gWorldEditorFlags &= uint8_t(~WEFLAG_OBJECT_DRAGGING);
        gRenderOptionFlags &= uint8_t(~RENDEROPT_HANDLES);
        RedrawWorldView();
    }
    if (!gPlanView) {
        if (gCurrentObject <= 0 || !GetObjectHeader(uint16_t(gCurrentObject))) return ShowNoCurrentObject();
        WorldCmd_Plan();
        RedrawWorldView();
    }
    gCurrentObject = -1;
    // Selection: clicks with a shift key held add objects; a click without one starts the drag.
    std::vector<T_DRAGGED> list;
    for (;;) {
        if (!WaitForSelectionClick(heldAtStart)) break;
        gPointerPickCached = 0;
        T_PICKRESULT pick{};
        PickAtPoint(gMouseState->x, gMouseState->y, &pick, kPickSkipNone);
        if (pick.object > 0 && GetObjectHeader(uint16_t(pick.object))) {
            gCurrentObject = pick.object;
            bool listed = false;
            for (const T_DRAGGED& d : list) listed = listed || d.number == pick.object;
            if (!listed) {
                list.push_back(T_DRAGGED{pick.object, {}, {}, nullptr, 0, nullptr, 0});
                RedrawWorldView();
            }
        }
        gCommandRepeat = 1;
        const bool adding = gKeyboardState && (gKeyboardState->modifiers & KBMOD_SHIFT);
        if (!adding || int32_t(list.size()) >= kMaxDragged) break;
    }
    if (list.empty() || !(Buttons() & POINTER_BUTTONS)) return;
    // The drag: every listed object moves by the pointer's way from its first point.
    const int32_t viewType = gPlanView ? gViewType : 0;
    const int32_t depthAxis = DepthAxis(viewType);
    int32_t from[3];
    SnapAtPointer(from, viewType);
    BeginUndoStep();
    for (T_DRAGGED& d : list) {
        uint8_t* h = GetObjectHeader(uint16_t(d.number));
        d.start[0] = d.start[1] = d.start[2] = 0;
        LocalToWorldPosition(&d.start[0], &d.start[1], &d.start[2], uint32_t(d.number), 0, nullptr);
        std::memcpy(d.now, d.start, sizeof d.now);
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kPositionBytes, kPositionBytes, h + OBJ_POSITION);
        for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING))
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kPositionBytes, kPositionBytes, c + OBJ_POSITION);
    }
    bool moved = false;
    while (Buttons() & POINTER_BUTTONS) {
        if (heldAtStart && !InputHeld()) break;
        int32_t at[3];
        SnapAtPointer(at, viewType);
        at[depthAxis] = from[depthAxis];
        const bool childrenStay = Buttons() & POINTER_BUTTON_SECOND;
        for (T_DRAGGED& d : list) {
            uint8_t* h = GetObjectHeader(uint16_t(d.number));
            if (!h) continue;
            UnlinkObject(h);
            if (!moved) RecordUnlinkUndo();
        }
        for (T_DRAGGED& d : list) {
            uint8_t* h = GetObjectHeader(uint16_t(d.number));
            if (!h) continue;
            int32_t p[3];
            for (int i = 0; i < 3; ++i) p[i] = int32_t(uint32_t(d.start[i]) + uint32_t(at[i]) - uint32_t(from[i]));
            if (gGridSnapStep > 0)
                for (int i = 0; i < 3; ++i)
                    if (i != depthAxis) p[i] -= p[i] % gGridSnapStep;
            for (int i = 0; i < 3; ++i) StoreI32(h, size_t(OBJ_POSITION + 4 * i), p[i]);
            LinkObjectIntoTree(h);
            d.linkWord = gLinkUndoWord;
            d.linkOld = gLinkUndoOld;
            d.siblingWord = gLinkUndoSiblingWord;
            d.siblingOld = gLinkUndoSiblingOld;
            // With the second button the children keep their places in the world.
            if (childrenStay)
                for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING))
                    for (int i = 0; i < 3; ++i) {
                        const size_t f = size_t(OBJ_POSITION + 4 * i);
                        StoreI32(c, f, int32_t(uint32_t(LoadI32(c, f)) - (uint32_t(p[i]) - uint32_t(d.now[i]))));
                    }
            std::memcpy(d.now, p, sizeof d.now);
        }
        moved = true;
        RebuildObjectTables();
        FillWorldStatus();
        RedrawWorldView();
        if (!PumpMessages()) break;
    }
    WaitButtonsUp(POINTER_BUTTONS);
    if (moved)
        for (const T_DRAGGED& d : list) {
            gLinkUndoWord = d.linkWord;
            gLinkUndoOld = d.linkOld;
            gLinkUndoSiblingWord = d.siblingWord;
            gLinkUndoSiblingOld = d.siblingOld;
            RecordUnlinkUndo();
        }
    RecordUndoStepHeader(UNDO_STEP_PLACE);
    if (moved) gDirtyFlags |= CHUNKBIT_WORLD;
    RedrawWorldView();
}

void WorldCmd_Duplicate() { DuplicateObject(DUP_PLACE); }
void WorldCmd_DuplicateReplacement() { DuplicateObject(DUP_REPLACEMENT); }
void WorldCmd_Clone() { DuplicateObject(DUP_CLONE); }

// ---- objects for scripts and device libraries ---------------------------------------------------------------

namespace {

// The records of a new object for a shape, in type order, and the object's end word.
std::vector<uint8_t> BuildShapeObject(int16_t number, int16_t index, const bool present[kCreatableSlots]) {
    const bool shapeData = !(uint16_t(index) & kNoShapeData);
    int32_t len = 0;
    const uint8_t* points = shapeData ? ShapeSection(index, kSectionPoints, &len) : nullptr;
    const int32_t cells = points && len >= kPointsCells + 2 ? std::max<int32_t>(0, LoadI16(points, kPointsCells)) : 0;
    int32_t colourLen = 0, litLen = 0, animLen = 0, sizeLen = 0;
    const uint8_t* colours = shapeData ? ShapeSection(index, kSectionColours, &colourLen) : nullptr;
    const uint8_t* lit = shapeData ? ShapeSection(index, kSectionLitColours, &litLen) : nullptr;
    const uint8_t* animated = shapeData ? ShapeSection(index, kSectionAnimatedColours, &animLen) : nullptr;
    const uint8_t* sizeSection = shapeData ? ShapeSection(index, kSectionSize, &sizeLen) : nullptr;
    if (sizeSection && sizeLen < kSectionHead + 12) sizeSection = nullptr;
    const int32_t colourCount = colours ? colourLen - kSectionHead : 0;
    int32_t size[3];
    for (int i = 0; i < 3; ++i) size[i] = sizeSection ? LoadI32(sizeSection, size_t(kSectionHead + 4 * i)) : kDefaultNewObjectSize;

    std::vector<uint8_t> out;
    for (int16_t type = 0; type < kCreatableSlots; ++type) {
        if (!present[type]) continue;
        int32_t length = type < kAttrTypeCount ? int32_t(gAttrMinLength[type]) : int32_t(ATTRREC_DATA);
        if (type == ATTR_CURRENT_COLOURS || type == ATTR_INITIAL_COLOURS || type == ATTR_LIT_COLOURS ||
            type == ATTR_INITIAL_LIT_COLOURS)
            length = colourCount + ATTRREC_DATA;
        if (type == ATTR_ANIMATED_COLOURS) length = animated ? animLen : ANIMCOL_FIRST + colourCount * cells;
        if (type == ATTR_STANDARD) length = OBJ_HEADER_SIZE;
        // Never below the type's minimum, which a load asks of every record.
        length = std::max<int32_t>(length, type < kAttrTypeCount ? int32_t(gAttrMinLength[type]) : int32_t(ATTRREC_DATA));
        if (length > UINT16_MAX) length = UINT16_MAX;
        const size_t at = out.size();
        out.resize(at + size_t(length), 0);
        uint8_t* r = out.data() + at;
        StoreI16(r, ATTRHEAD_TYPE, type);
        StoreU16(r, ATTRHEAD_LENGTH, uint16_t(length));
        switch (type) {
            case ATTR_STANDARD:
                StoreI16(r, OBJ_NUMBER, number);
                for (int i = 0; i < 3; ++i) StoreI32(r, size_t(OBJ_SIZE + 4 * i), size[i]);
                StoreI16(r, OBJ_SHAPE, index);
                StoreI16(r, OBJ_LAYER, gCurrentLayer);
                break;
            case ATTR_CURRENT_COLOURS:
            case ATTR_INITIAL_COLOURS:
                if (colours) std::memcpy(r + ATTRREC_DATA, colours + kSectionHead, size_t(std::min(length, colourLen) - ATTRREC_DATA));
                break;
            case ATTR_ROTATIONS:
                if (length >= ROT_PIVOT + 12)
                    for (int i = 0; i < 3; ++i) StoreI32(r, size_t(ROT_PIVOT + 4 * i), size[i] / 2);
                break;
            case ATTR_ANIMATIONS:
                if (length >= NEWANIM_STEPS + 8) {
                    StoreU16(r, NEWANIM_COUNT, kOneEntry);
                    r[NEWANIM_FIRST] = 1;
                    r[NEWANIM_LAST] = uint8_t(std::min(cells, 255));
                    for (int i = 0; i < 4; ++i) StoreI16(r, size_t(NEWANIM_STEPS + 2 * i), kNewAnimationStep);
                }
                break;
            case ATTR_ANIMATED_COLOURS:
                if (animated) std::memcpy(r + ATTRREC_DATA, animated + kSectionHead, size_t(std::min(length, animLen) - ATTRREC_DATA));
                else if (length >= ANIMCOL_FIRST) {
                    StoreU16(r, ANIMCOL_PER_CEL, uint16_t(colourCount));
                    StoreU16(r, ANIMCOL_CELS, uint16_t(cells));
                }
                break;
            case ATTR_INITIAL_SIZE:
                if (length >= ATTRREC_DATA + 12)
                    for (int i = 0; i < 3; ++i) StoreI32(r, size_t(ATTRREC_DATA + 4 * i), size[i]);
                break;
            case ATTR_SPEECH_BUBBLE:
                if (length >= kNewBubbleNone2 + 2) {
                    StoreI16(r, kNewBubbleNone1, -1);
                    StoreI16(r, kNewBubbleNone2, -1);
                }
                break;
            case ATTR_COLLISION_CUBOIDS:
            case ATTR_TEXTURE:
                StoreU16(r, ATTRREC_COUNT, kOneEntry);
                break;
            case ATTR_DYNAMICS:
                if (length >= DYN_INITIAL_FLAGS + 4) {
                    StoreU32(r, DYN_FLAGS, kNewDynamicsFlags);
                    StoreU32(r, DYN_INITIAL_FLAGS, kNewDynamicsFlags);
                }
                break;
            case ATTR_LIT_COLOURS:
            case ATTR_INITIAL_LIT_COLOURS:
                if (lit) std::memcpy(r + ATTRREC_DATA, lit + kSectionHead, size_t(std::min(length, litLen) - ATTRREC_DATA));
                break;
            default: break;
        }
    }
    out.push_back(0xFF), out.push_back(0xFF);
    StoreU16(out.data(), OBJ_RUN_LENGTH, uint16_t(std::min<size_t>(out.size(), UINT16_MAX)));
    return out;
}

// Inserts a name group at the start of the object groups (making a record
// list when there is none); false when the world cannot grow.
bool InsertNameGroup(int16_t number, const char* name) {
    if (!EnsureRecordList(false)) return false;
    uint8_t* place = ObjectGroupsStart();
    if (!place) return false;
    uint8_t group[kNewNameGroupSize];
    MakeNameGroup(group, NAME_KIND_OBJECT, uint16_t(number), name);
    ReplaceRecordListBytes(place, kNewNameGroupSize, 0, group);
    return !gOutOfMemoryFlag;
}

}  // namespace

int16_t CreateObjectForShape(int16_t index, const int16_t* types, int32_t count) {
    const int32_t number = LowestFreeObjectNumber(1);
    if (number < 0) return 0;
    bool present[kCreatableSlots] = {};
    present[ATTR_STANDARD] = true;
    for (int32_t i = 0; types && i < count && types[i] >= 0; ++i) {
        if (types[i] > kLastCreatableType) {
            gKplStatus = KPLERR_TYPE;
            return -1;
        }
        present[types[i]] = true;
    }
    for (int16_t never : kNeverCreated) present[never] = false;
    const std::vector<uint8_t> object = BuildShapeObject(int16_t(number), index, present);
    if (object.size() > UINT16_MAX) return 0;
    char name[T_SHAPENAME::kNameSize];
    FormatCheckedInto(name, sizeof name, kNewObjectName, {number});
    const bool hadList = gWorldRecordList != nullptr;
    if (!IndexTakes(kCreatableSlots)) return 0;
    if (!ReserveWorldRoom(int64_t(object.size()) + kNewNameGroupSize + (hadList ? 0 : 2 * kEndMarkSize))) return 0;
    if (!InsertNameGroup(int16_t(number), name)) return 0;
    uint8_t* at = ObjectTreeEnd();
    const int32_t atOffset = int32_t(at - gWorldBlock);
    ReplaceWorldBytes(at, int32_t(object.size()), 0, gWorldBlock + gWorldBlockCapacity, object.data());
    if (gOutOfMemoryFlag) return 0;
    uint8_t* h = gWorldBlock + atOffset;
    LinkObjectAtTopLevel(h);
    RebuildObjectTables();
    AddNewObjectToFilter(GetObjectHeader(uint16_t(number)));
    return int16_t(number);
}

// ---- device services ------------------------------------------------------------------------------------------

namespace {

// The bytes of a run of records that starts with a header: up to and with
// its end word, within `room`; 0 when the run does not start with a header,
// does not end inside `room`, or is longer than an object may be.
int32_t RecordRunLength(const uint8_t* records, size_t room) {
    room = std::min<size_t>(room, UINT16_MAX);
    if (room < OBJ_HEADER_SIZE + kEndMarkSize || LoadI16(records, ATTRHEAD_TYPE) != ATTR_STANDARD ||
        LoadU16(records, ATTRHEAD_LENGTH) < OBJ_HEADER_SIZE)
        return 0;
    size_t at = 0;
    while (room - at >= kEndMarkSize) {
        if (LoadI16(records, at + ATTRHEAD_TYPE) < 0) return int32_t(at + kEndMarkSize);
        if (room - at < ATTRREC_DATA) return 0;
        const uint16_t len = LoadU16(records, at + ATTRHEAD_LENGTH);
        if (len < ATTRREC_DATA || len > room - at) return 0;
        at += len;
    }
    return 0;
}

// The name group of the object, its length with the end mark, or null.
uint8_t* NameGroupOf(int16_t number, int32_t* length) {
    uint8_t* group = gWorldRecordList ? FindObjectRecord(uint16_t(number), NAME_KIND_OBJECT) : nullptr;
    if (!group) return nullptr;
    uint8_t* r = NameGroupEnd(group);
    if (!r) return nullptr;
    *length = int32_t(r - group) + kEndMarkSize;
    return group;
}

}  // namespace

int16_t InsertObjectRecords(const uint8_t* records, const char* name, int32_t numberIn) {
    if (!records || !gWorldBlock) return -1;
    // A device's block bounds the walk; other memory is read up to an object's largest size.
    const size_t room = ArenaContains(records) ? ArenaBytesFrom(records) : size_t(UINT16_MAX);
    const int32_t length = RecordRunLength(records, room);
    if (length == 0) return -1;
    const int32_t number = numberIn < 0 ? LowestFreeObjectNumber(1) : numberIn;
    if (number <= 0 || number >= kMaxObjects) return -1;
    std::vector<uint8_t> object(records, records + length);
    StoreI16(object.data(), OBJ_NUMBER, int16_t(number));
    StoreI32(object.data(), OBJ_CHILD, 0);
    StoreI32(object.data(), OBJ_SIBLING, 0);
    StoreU16(object.data(), OBJ_RUN_LENGTH, uint16_t(length));
    char text[T_SHAPENAME::kNameSize] = {};
    if (name) std::memcpy(text, name, strnlen(name, T_SHAPENAME::kNameSize - 1));
    else FormatCheckedInto(text, sizeof text, kNewObjectName, {number});
    if (!IndexTakes(kMaxObjectCells)) return -1;
    if (!ReserveWorldRoom(int64_t(length) + kNewNameGroupSize + 2 * kEndMarkSize)) return -1;
    // The name: the object's group is replaced, else a new group comes first.
    int32_t groupLength = 0;
    if (uint8_t* group = NameGroupOf(int16_t(number), &groupLength)) {
        uint8_t fresh[kNewNameGroupSize];
        MakeNameGroup(fresh, NAME_KIND_OBJECT, uint16_t(number), text);
        ReplaceRecordListBytes(group, kNewNameGroupSize, groupLength, fresh);
        if (gOutOfMemoryFlag) return -1;
    } else if (!InsertNameGroup(int16_t(number), text)) {
        return -1;
    }
    // The records: an existing object's are replaced where they lie, else they go at the end of the tree.
    int32_t atOffset;
    if (uint8_t* old = GetObjectHeader(uint16_t(number))) {
        UnlinkObject(old);
        // Its children stay its children: the child link is carried over the change.
        atOffset = int32_t(old - gWorldBlock);
        const int32_t oldLength = LoadU16(old, OBJ_RUN_LENGTH);
        const int32_t childLink = LoadI32(old, OBJ_CHILD);
        const int64_t child = childLink ? int64_t(atOffset) + childLink : 0;
        ReplaceWorldBytes(old, length, oldLength, gWorldBlock + gWorldBlockCapacity, object.data());
        if (gOutOfMemoryFlag) return -1;
        if (child != 0) {
            const int64_t moved = child >= atOffset + oldLength ? child + (length - oldLength) : child;
            StoreI32(gWorldBlock + atOffset, OBJ_CHILD, int32_t(moved - atOffset));
        }
    } else {
        uint8_t* at = ObjectTreeEnd();
        atOffset = int32_t(at - gWorldBlock);
        ReplaceWorldBytes(at, length, 0, gWorldBlock + gWorldBlockCapacity, object.data());
        if (gOutOfMemoryFlag) return -1;
    }
    LinkObjectIntoTree(gWorldBlock + atOffset);
    RebuildObjectTables();
    gDirtyFlags |= CHUNKBIT_WORLD;
    return int16_t(number);
}

void SelectObjectForScript(int16_t n) { SetCurrentObject(n); }

int16_t DeleteObjectByNumber(int32_t n) {
    uint8_t* h = n >= 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!h) return -1;
    // A device library calls this outside any program: the subtree goes
    // without a dialogue or undo record, and nothing goes onto the value
    // stack (only a script's Delete pushes its count).
    const uint8_t kept = gKplObjectCall;
    gKplObjectCall = 1;
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    gLightProgressCount = int16_t(std::min<int32_t>(CountSubtreeObjects(h), INT16_MAX));
    SetCurrentObject(-1);
    DeleteSubtree(h);
    SetCurrentObject(-1);
    gKplObjectCall = kept;
    return 0;
}

// ---- a new object's programs ------------------------------------------------------------------------------

int16_t RunObjectProgramsOnce(int16_t object, int32_t flag) {
    uint8_t* h = object >= 0 && object < kMaxObjects ? GetObjectHeader(uint16_t(object)) : nullptr;
    if (!h) return -1;
    const uint32_t dirty = gDirtyFlags;
    gDirtyFlags = 0;
    const uint32_t events = gFrameEvents;
    if (flag) gFrameEvents |= 1;
    const int32_t offset = int32_t(h - gWorldBlock);
    RunProgramsOnTree(h, 5);
    gFrameEvents = events;
    StopAllSounds();
    uint8_t* after = GetObjectHeader(uint16_t(object));
    if (!after || int32_t(after - gWorldBlock) != offset || gDirtyFlags != 0) ResetUndoJournal();
    gDirtyFlags |= dirty;
    return after ? object : int16_t(-1);
}

uint8_t* FirstObjectGroup() { return ObjectGroupsStart(); }
void ReplaceInRecordList(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    ReplaceRecordListBytes(at, newLength, oldLength, source);
}
bool MakeRecordList(bool recordUndo) { return EnsureRecordList(recordUndo); }
void FillNameGroup(uint8_t* out, int16_t number, const char* name, uint16_t kind) {
    MakeNameGroup(out, kind, uint16_t(number), name);
}
std::string DefaultObjectName(int32_t number) { return FormatChecked(kNewObjectName, {number}); }

// ---- shared with the drawing import ------------------------------------------------------------------------

bool WorldRoomFor(int64_t extra) { return ReserveWorldRoom(extra); }
bool WorldIndexTakes(int64_t cells) { return IndexTakes(cells); }
void WorldTakeStepBack(int32_t stepCode) { TakeStepBack(stepCode); }
