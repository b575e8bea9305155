#include "editors/world/world_selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_pick_filter.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int32_t gSelectListMode = 1;
int16_t gLightProgressCount;
uint8_t gKplObjectCall;

namespace {

constexpr uint16_t kRecordListEnd = 0xFFFF;
constexpr int32_t kEndMarkSize = 2;
// Undo record kinds as the journal's group and kind arguments take them.
constexpr int32_t kGroupWorld = UNDO_GROUP_WORLD;
constexpr int32_t kKindWorld = UNDO_KIND_WORLD;
constexpr int32_t kKindRecords = UNDO_KIND_WORLD_RECORDS;
// Every tenth object deleted refreshes the progress text.
constexpr int32_t kProgressEvery = 10;
// The bytes a delete records per object beyond its records and names.
constexpr int32_t kUndoBytesPerObject = 46;
// Function code: the camera takes over the offsets of the viewpoint's object.
constexpr uint32_t kFuncAttachViewOffsets = 111;
// The pick list's flags for Select By Name.
constexpr int32_t kSelectListFlags = 5;
constexpr int32_t kKplInteger = 0;
// A link word recorded when an object is unlinked.
constexpr int32_t kLinkWordBytes = 4;

const uint8_t* WorldEnd() { return gWorldBlock + gWorldBlockUsed; }

bool InsideWorld(const uint8_t* p, int32_t bytes) {
    return gWorldBlock && p >= gWorldBlock && bytes >= 0 && WorldEnd() - p >= bytes;
}

// The link `field` of h (byte offset from h), or null.
uint8_t* Linked(const uint8_t* h, int32_t field) {
    const int32_t off = LoadI32(h, size_t(field));
    if (off == 0) return nullptr;
    uint8_t* to = const_cast<uint8_t*>(h) + off;
    return InsideWorld(to, OBJ_HEADER_SIZE) && to >= gWorldBlock + kChunkHeaderSize ? to : nullptr;
}

uint8_t* ParentOf(const uint8_t* h) {
    const Ref32 r = LoadU32(h, OBJ_PARENT);
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

uint8_t* RootHeader() { return gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr; }

void NoCurrentObject() { AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK); }

// ---- the record list -------------------------------------------------------------------------

// The length of the record at p, or 0 when it does not lie inside the world.
uint16_t RecordLength(const uint8_t* p) {
    if (!InsideWorld(p, 4)) return 0;
    const uint16_t len = LoadU16(p, T_NAMERECORD::kLength);
    return len >= T_NAMERECORD::kHeadSize && InsideWorld(p, len) ? len : 0;
}

// The end mark of the world-level records, or null when the list is damaged.
uint8_t* WorldLevelEnd() {
    uint8_t* q = gWorldRecordList;
    for (;;) {
        if (!InsideWorld(q, kEndMarkSize)) return nullptr;
        if (LoadU16(q, T_NAMERECORD::kKind) == kRecordListEnd) return q;
        const uint16_t len = RecordLength(q);
        if (len == 0) return nullptr;
        q += len;
    }
}

// Calls visit(groupStart, groupBytes with its end mark, record) for every
// record of every object group; stops when visit answers true.
template <typename Visit>
void WalkObjectGroups(Visit visit) {
    uint8_t* q = gWorldRecordList ? WorldLevelEnd() : nullptr;
    if (!q) return;
    q += kEndMarkSize;
    while (InsideWorld(q, kEndMarkSize) && LoadU16(q, T_NAMERECORD::kKind) != kRecordListEnd) {
        uint8_t* group = q;
        uint8_t* end = q;
        while (InsideWorld(end, kEndMarkSize) && LoadU16(end, T_NAMERECORD::kKind) != kRecordListEnd) {
            const uint16_t len = RecordLength(end);
            if (len == 0) return;
            end += len;
        }
        if (!InsideWorld(end, kEndMarkSize)) return;
        const int32_t bytes = int32_t(end - group) + kEndMarkSize;
        for (uint8_t* r = group; r < end; r += LoadU16(r, T_NAMERECORD::kLength))
            if (visit(group, bytes, r)) return;
        q = end + kEndMarkSize;
    }
}

bool IsNameRecord(const uint8_t* r) {
    return LoadU16(r, OBJNAMEREC_KIND) == NAME_KIND_OBJECT && LoadU16(r, OBJNAMEREC_LENGTH) >= kObjectNameRecordSize;
}

// The group that holds object n's name record: its start and its bytes with
// the end mark; null when the object has none.
uint8_t* NameGroupOf(int16_t n, int32_t* bytes) {
    uint8_t* found = nullptr;
    WalkObjectGroups([&](uint8_t* group, int32_t length, uint8_t* r) {
        if (!IsNameRecord(r) || LoadI16(r, OBJNAMEREC_NUMBER) != n) return false;
        found = group;
        *bytes = length;
        return true;
    });
    return found;
}

std::string NameOf(const uint8_t* r) {
    const char* name = reinterpret_cast<const char*>(r + OBJNAMEREC_NAME);
    return std::string(name, strnlen(name, kObjectNameChars));
}

// Replaces world bytes of the record list with the list held one byte lower,
// so that a change at its very start leaves it where it is.
ptrdiff_t ReplaceRecordBytes(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    const bool lower = gWorldRecordList != nullptr;
    if (lower) --gWorldRecordList;
    const ptrdiff_t moved = ReplaceWorldBytes(at, newLength, oldLength, gWorldBlock + gWorldBlockCapacity, source);
    if (lower) {
        ++gWorldRecordList;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, int32_t(gWorldRecordList - gWorldBlock));
    }
    return moved;
}

// ---- making an object current ----------------------------------------------------------------

void MakeCurrent(uint8_t* header) {
    gCommandObjectRecord = header;
    gCurrentObject = LoadI16(header, OBJ_NUMBER);
    SetCurrentObject(gCurrentObject);
}

// The current object's header for a navigation or naming command, or null
// after the alert.
uint8_t* CurrentRecord() {
    uint8_t* h = gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (!h) NoCurrentObject();
    return h;
}

// ---- rename steps ----------------------------------------------------------------------------

// The place a new name group goes: right after the world-level records.
// Makes an empty list at the end of the world first when there is none.
uint8_t* NewGroupPlace() {
    if (gWorldRecordList == nullptr) {
        const uint8_t empty[2 * kEndMarkSize] = {0xFF, 0xFF, 0xFF, 0xFF};
        const int32_t at = gWorldBlockUsed;
        ReplaceWorldBytes(gWorldBlock + at, sizeof empty, 0, gWorldBlock + gWorldBlockCapacity, empty);
        if (gOutOfMemoryFlag) return nullptr;
        gWorldRecordList = gWorldBlock + at;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
    }
    uint8_t* end = WorldLevelEnd();
    return end ? end + kEndMarkSize : nullptr;
}

// Runs the name dialogue on `record` until it gives a name no other object
// has; false when the user cancelled.
bool AskForNewName(uint8_t* record) {
    void* const saved = gDialogueData;
    gDialogueData = record;
    bool named = false;
    for (;;) {
        if (uint32_t(RunDialogue("EDIT_W_OBJNAM")) != RESULT_OK) break;
        record[OBJNAMEREC_NAME + kObjectNameKept] = 0;
        if (FindObjectByName(reinterpret_cast<const char*>(record + OBJNAMEREC_NAME)) < 0) {
            named = true;
            break;
        }
        AlertBox(Msg(MSG_NAME_IN_USE), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    gDialogueData = saved;
    return named;
}

// ---- delete steps ----------------------------------------------------------------------------

// The user's current viewpoint is attached to object n.
bool ViewpointOn(int16_t n) {
    if (gCurrentViewpoint < 0 || gCurrentViewpoint >= kMaxViewpoints) return false;
    const uint8_t* vp = gViewpointTable[gCurrentViewpoint];
    return vp && LoadI16(vp, VPENT_OBJECT) == n;
}

void ShowDeleteProgress() {
    if (gKplObjectCall || gLightProgressCount % kProgressEvery != 0) return;
    ShowEditorPrompt(FormatChecked(Msg(MSG_DELETE_PROGRESS), {int(gLightProgressCount)}).c_str(), 1);
}

// Removes the object's name group, recorded for undo. The object's header
// afterwards (the block may have moved).
uint8_t* RemoveNameGroup(uint8_t* obj) {
    int32_t bytes = 0;
    uint8_t* group = NameGroupOf(LoadI16(obj, OBJ_NUMBER), &bytes);
    if (!group) return obj;
    if (!gKplObjectCall) SaveUndoBytes(kGroupWorld, kKindRecords, bytes, 0, group);
    return obj + ReplaceRecordBytes(group, 0, bytes, nullptr);
}

// ---- deleting a subtree in one move -----------------------------------------------------------

// A subtree that fills one run of world bytes from its top object on (as the
// world lays a subtree out), with the record-list span that holds its name
// groups: what deleting it at once removes.
struct SubtreePlan {
    std::vector<int16_t> numbers;
    int32_t bytes = 0;             // the run of the objects' records
    uint8_t* names = nullptr;      // first byte of the span of name groups, null when none
    int32_t nameSpan = 0;          // the span's bytes
    std::vector<uint8_t> kept;     // the span without the subtree's groups
};

// The objects of obj's subtree; false when they do not fill one run of bytes
// from obj on, or one of them holds the user's viewpoint (its camera is
// handed over object by object).
bool PlanObjects(uint8_t* obj, SubtreePlan* plan) {
    std::vector<const uint8_t*> pending{obj};
    std::vector<const uint8_t*> headers;
    bool top = true;
    while (!pending.empty()) {
        if (headers.size() >= size_t(kMaxObjects)) return false;
        const uint8_t* o = pending.back();
        pending.pop_back();
        const int16_t n = LoadI16(o, OBJ_NUMBER);
        if (ViewpointOn(n)) return false;
        headers.push_back(o);
        plan->numbers.push_back(n);
        if (!top)
            if (const uint8_t* sibling = Linked(o, OBJ_SIBLING)) pending.push_back(sibling);
        if (const uint8_t* child = Linked(o, OBJ_CHILD)) pending.push_back(child);
        top = false;
    }
    // The runs must follow each other without a gap from obj on.
    std::sort(headers.begin(), headers.end());
    const uint8_t* expect = obj;
    for (const uint8_t* h : headers) {
        const int32_t length = LoadU16(h, OBJ_RUN_LENGTH);
        if (h != expect || length < OBJ_HEADER_SIZE || !InsideWorld(h, length)) return false;
        expect = h + length;
    }
    plan->bytes = int32_t(expect - obj);
    return true;
}

// The span of the record list from the first to the last name group of the
// subtree's objects (each object's first group, as NameGroupOf finds it),
// and the span's bytes without those groups. False when the span does not lie
// behind the objects' run.
bool PlanNames(const uint8_t* obj, SubtreePlan* plan) {
    std::vector<bool> inSubtree(size_t(kMaxObjects), false), found(size_t(kMaxObjects), false);
    for (int16_t n : plan->numbers)
        if (n >= 0 && n < kMaxObjects) inSubtree[size_t(n)] = true;
    std::vector<std::pair<uint8_t*, int32_t>> groups;
    WalkObjectGroups([&](uint8_t* group, int32_t bytes, uint8_t* r) {
        if (!IsNameRecord(r)) return false;
        const int16_t n = LoadI16(r, OBJNAMEREC_NUMBER);
        if (n < 0 || n >= kMaxObjects || !inSubtree[size_t(n)] || found[size_t(n)]) return false;
        found[size_t(n)] = true;
        if (groups.empty() || groups.back().first != group) groups.emplace_back(group, bytes);
        return false;
    });
    if (groups.empty()) return true;
    uint8_t* first = groups.front().first;
    const uint8_t* end = groups.back().first + groups.back().second;
    if (first < obj + plan->bytes) return false;
    plan->names = first;
    plan->nameSpan = int32_t(end - first);
    const uint8_t* from = first;
    for (const auto& [group, bytes] : groups) {
        plan->kept.insert(plan->kept.end(), from, static_cast<const uint8_t*>(group));
        from = group + bytes;
    }
    return true;
}

// Deletes obj's subtree as one unlink, one removal of its name groups and one
// of its objects' run, each recorded for undo as one change; -1 when the
// subtree cannot go that way (the caller then deletes object by object).
int32_t DeleteSubtreeAtOnce(uint8_t* obj) {
    SubtreePlan plan;
    if (!PlanObjects(obj, &plan) || !PlanNames(obj, &plan)) return -1;
    // The step must fit the journal as a whole, as the object-by-object
    // records would.
    constexpr int32_t kRecordRoom = 4 * UNDOREC_HEADER_SIZE + 2 * kLinkWordBytes;
    if (!gKplObjectCall && int64_t(plan.bytes) + plan.nameSpan + kRecordRoom > int64_t(gUndoBufferSize) - 2) return -1;
    const int32_t count = int32_t(plan.numbers.size());
    const int32_t at = int32_t(obj - gWorldBlock);
    const int32_t sibling = LoadI32(obj, OBJ_SIBLING);
    UnlinkObject(obj);
    if (!gKplObjectCall) RecordUnlinkUndo();
    // The journal keeps the top object as it was linked.
    StoreI32(obj, OBJ_SIBLING, sibling);
    if (plan.names) {
        const int32_t keptBytes = int32_t(plan.kept.size());
        if (!gKplObjectCall) SaveUndoBytes(kGroupWorld, kKindRecords, plan.nameSpan, keptBytes, plan.names);
        ReplaceRecordBytes(plan.names, keptBytes, plan.nameSpan, plan.kept.data());
        if (gOutOfMemoryFlag) return 0;
    }
    obj = gWorldBlock + at;
    if (!gKplObjectCall) SaveUndoBytes(kGroupWorld, kKindWorld, plan.bytes, 0, obj);
    ReplaceWorldBytes(obj, 0, plan.bytes, gWorldBlock + gWorldBlockCapacity, nullptr);
    gLightProgressCount = int16_t(gLightProgressCount - count);
    return count;
}

// Deletes obj's subtree object by object, the deepest first.
int32_t DeleteEachObject(uint8_t* obj) {
    if (obj == nullptr || obj == RootHeader()) return 0;
    const int16_t number = LoadI16(obj, OBJ_NUMBER);
    if (ViewpointOn(number)) DispatchFunctionCode(kFunctionCodeFamily + kFuncAttachViewOffsets);
    int32_t count = 0;
    for (int32_t guard = 0; guard < kMaxObjects; ++guard) {
        obj = GetObjectHeader(uint32_t(number));
        uint8_t* child = obj ? Linked(obj, OBJ_CHILD) : nullptr;
        if (!child) break;
        const int32_t deleted = DeleteEachObject(child);
        if (deleted == 0) break;  // a child that cannot go: the rest stays
        count += deleted;
    }
    obj = GetObjectHeader(uint32_t(number));
    if (!obj) return count;
    --gLightProgressCount;
    ShowDeleteProgress();
    const int32_t sibling = LoadI32(obj, OBJ_SIBLING);
    UnlinkObject(obj);
    if (!gKplObjectCall) RecordUnlinkUndo();
    obj = RemoveNameGroup(obj);
    if (gOutOfMemoryFlag) return count;
    // The journal keeps the object as it was linked.
    StoreI32(obj, OBJ_SIBLING, sibling);
    const int32_t length = LoadU16(obj, OBJ_RUN_LENGTH);
    if (!gKplObjectCall) SaveUndoBytes(kGroupWorld, kKindWorld, length, 0, obj);
    ReplaceWorldBytes(obj, 0, length, gWorldBlock + gWorldBlockCapacity, nullptr);
    return count + 1;
}

void PushScriptResult(int32_t value) {
    if (gKplObjectCall) PushKplValue(kKplInteger, value);
}

}  // namespace

// ---- selection -------------------------------------------------------------------------------

void WorldCmd_SelectAtPointer() {
    if (!gMouseState || !(gMouseState->buttons & POINTER_BUTTON_MAIN)) return;
    T_PICKRESULT pick{};
    PickAtPointer(&pick);
    if (pick.object <= 0) return;
    const int16_t dragBefore = gDragObject;
    if (gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) SelectObjectUnlessAncestorCurrent(pick.object);
    else SetCurrentObject(pick.object);
    gCommandObjectRecord = gSelectedObject;
    if (gDragObject == dragBefore) return;
    RedrawWorldView();
    while (gMouseState->buttons & POINTER_BUTTON_MAIN)
        if (!PumpMessages()) break;
}

std::vector<T_PICKENTRY> BuildObjectNameList() {
    std::vector<T_PICKENTRY> list;
    if (gDisplayFilterList != nullptr) {
        const int16_t count = LoadI16(gDisplayFilterList, FILTER_COUNT);
        for (int16_t k = 1; k < count; ++k) {
            const int16_t n = LoadI16(gDisplayFilterList, size_t(k * kFilterEntrySize + FILTER_OBJECT));
            if (const uint8_t* r = FindObjectNameRecord(n))
                list.push_back({reinterpret_cast<const char*>(r + OBJNAMEREC_NAME), n, 0});
        }
    } else {
        WalkObjectGroups([&](uint8_t*, int32_t, uint8_t* r) {
            if (IsNameRecord(r))
                list.push_back({reinterpret_cast<const char*>(r + OBJNAMEREC_NAME), LoadI16(r, OBJNAMEREC_NUMBER), 0});
            return false;
        });
    }
    list.push_back({nullptr, 0, 0});
    return list;
}

void WorldCmd_Select() {
    if (gDialogueData) StoreI16(static_cast<uint8_t*>(gDialogueData), 0, gCurrentObject);
    std::vector<T_PICKENTRY> list = BuildObjectNameList();
    T_PICKENTRY* chosen =
        PickFromListWithDefault(Msg(MSG_CHOOSE_OBJECTS_TITLE), list.data(), kSelectListFlags, uint32_t(uint16_t(gCurrentObject)), FilterObjectPickList);
    if (chosen && chosen->text && chosen->text[0]) {
        gCurrentObject = int16_t(chosen->value);
        if (gCurrentObject < 0 || gCurrentObject >= kMaxObjects || !GetObjectHeader(uint32_t(gCurrentObject))) {
            NoCurrentObject();
            gCurrentObject = -1;
        }
        RedrawWorldView();
        return;
    }
    gCurrentObject = chosen ? -2 : -1;
}

int16_t ChooseObjectByName(int16_t start, int32_t mode) {
    const int16_t remembered = gCurrentObject;
    gCurrentObject = start;
    gSelectListMode = mode;
    WorldCmd_Select();
    const int16_t chosen = gCurrentObject;
    gCurrentObject = remembered;
    gSelectListMode = 1;
    return chosen;
}

// ---- navigation ------------------------------------------------------------------------------

void WorldCmd_Child() {
    if (uint8_t* h = CurrentRecord())
        if (uint8_t* child = Linked(h, OBJ_CHILD)) MakeCurrent(child);
}

void WorldCmd_Parent() {
    if (uint8_t* h = CurrentRecord())
        if (uint8_t* parent = ParentOf(h)) MakeCurrent(parent);
}

void WorldCmd_NextSibling() {
    if (uint8_t* h = CurrentRecord())
        if (uint8_t* next = Linked(h, OBJ_SIBLING)) MakeCurrent(next);
}

void WorldCmd_PreviousSibling() {
    uint8_t* h = CurrentRecord();
    if (!h) return;
    uint8_t* parent = ParentOf(h);
    uint8_t* o = parent ? Linked(parent, OBJ_CHILD) : RootHeader();
    uint8_t* before = nullptr;
    for (int32_t steps = 0; o && o != h && steps < kMaxObjects; ++steps) {
        before = o;
        o = Linked(o, OBJ_SIBLING);
    }
    if (o == h && before) MakeCurrent(before);
}

// ---- naming ----------------------------------------------------------------------------------

uint8_t* FindObjectNameRecord(int16_t n) {
    uint8_t* found = nullptr;
    WalkObjectGroups([&](uint8_t*, int32_t, uint8_t* r) {
        if (!IsNameRecord(r) || LoadI16(r, OBJNAMEREC_NUMBER) != n) return false;
        found = r;
        return true;
    });
    return found;
}

int16_t FindObjectByName(const char* name) {
    int16_t found = -1;
    WalkObjectGroups([&](uint8_t*, int32_t, uint8_t* r) {
        if (!IsNameRecord(r) || NameOf(r) != name) return false;
        found = LoadI16(r, OBJNAMEREC_NUMBER);
        return true;
    });
    return found;
}

void WorldCmd_Rename() {
    uint8_t* h = CurrentRecord();
    if (!h) return;
    const int16_t n = LoadI16(h, OBJ_NUMBER);
    uint8_t record[kObjectNameRecordSize] = {};
    uint8_t* place = FindObjectNameRecord(n);
    const bool fresh = place == nullptr;
    if (fresh) {
        StoreI16(record, OBJNAMEREC_KIND, NAME_KIND_OBJECT);
        StoreU16(record, OBJNAMEREC_LENGTH, kObjectNameRecordSize);
        StoreI16(record, OBJNAMEREC_NUMBER, n);
    } else {
        std::memcpy(record, place, kObjectNameRecordSize);
    }
    if (!AskForNewName(record)) return;
    if (fresh && !(place = NewGroupPlace())) return;
    BeginUndoStep();
    if (fresh) {
        // The new record and its group's end mark go in as one change: two
        // insertions at the same place would come back in the wrong order
        // on redo, where the journal moves an insertion at that place past
        // the other.
        uint8_t group[kObjectNameRecordSize + kEndMarkSize];
        std::memcpy(group, record, kObjectNameRecordSize);
        StoreU16(group, kObjectNameRecordSize, kRecordListEnd);
        SaveUndoBytes(kGroupWorld, kKindRecords, 0, sizeof group, place);
        ReplaceRecordBytes(place, sizeof group, 0, group);
    } else {
        // A longer record keeps its bytes beyond the name.
        SaveUndoBytes(kGroupWorld, kKindRecords, kObjectNameRecordSize, kObjectNameRecordSize, place);
        ReplaceRecordBytes(place, kObjectNameRecordSize, kObjectNameRecordSize, record);
    }
    if (!gOutOfMemoryFlag) RecordUndoStepHeader(kRenameStepCode);
}

// ---- deletion --------------------------------------------------------------------------------

void WorldCmd_Delete() {
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    uint8_t* h = gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (!h || gCurrentObject == 0) {
        if (gKplObjectCall) PushScriptResult(0);
        else if (!h) NoCurrentObject();
        else AlertBox(Msg(MSG_ROOT_NOT_DELETABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    const int32_t n = CountSubtreeObjects(h);
    gLightProgressCount = int16_t(n);
    PushScriptResult(n);
    if (!gKplObjectCall) {
        // Asked before the step opens: a Delete answered Cancel leaves no step.
        if (gLastCommandCode != WORLDCMD_DELETE_UNCONFIRMED && n != 1) {
            const std::string question = FormatChecked(Msg(MSG_DELETE_CONFIRM), {n});
            if (AlertBox(question.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return;
        }
        if (CheckUndoRoom(gSubtreeNameBytes + kUndoBytesPerObject * n + gSubtreeRecordBytes + 1) == 0) return;
        BeginUndoStep();
    }
    gCurrentObject = -1;
    if (!gKplObjectCall) RedrawWorldView();
    const int32_t k = DeleteSubtree(h);
    if (!gKplObjectCall) {
        const std::string done = FormatChecked(Msg(MSG_DELETE_DONE), {k, k == 1 ? "" : Msg(MSG_PLURAL_ENDING)});
        ShowEditorPrompt(done.c_str(), 1);
    }
    SetCurrentObject(-1);
    if (!gKplObjectCall) RecordUndoStepHeader(UNDO_STEP_DELETE);
}

int32_t DeleteSubtree(uint8_t* obj) {
    if (obj == nullptr || obj == RootHeader()) return 0;
    const int32_t count = DeleteSubtreeAtOnce(obj);
    return count >= 0 ? count : DeleteEachObject(obj);
}

// ---- play options ----------------------------------------------------------------------------

void WorldCmd_PlayOptions() {
    uint8_t* s = gCnfgSettings;
    if (!s) return;
    uint8_t block[kUpFlagsBlockSize] = {s[SETTINGS_PLAY_OPTIONS], s[SETTINGS_OBJECT_NUMBERS]};
    void* const saved = gDialogueData;
    gDialogueData = block;
    const uint32_t result = uint32_t(RunDialogue("EDIT_W_UPFLAGS"));
    gDialogueData = saved;
    if (result != RESULT_OK) return;
    s[SETTINGS_PLAY_OPTIONS] = block[UPFLAGS_PLAY_OPTIONS];
    s[SETTINGS_OBJECT_NUMBERS] = block[UPFLAGS_OBJECT_NUMBERS];
}

void WorldCmd_Play() {
    uint8_t* s = gCnfgSettings;
    if (!s) return;
    constexpr uint8_t kPlayBits = PLAYOPT_PLAY | PLAYOPT_EXECUTE_KPL | PLAYOPT_MOVEMENT;
    if (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY) s[SETTINGS_PLAY_OPTIONS] &= uint8_t(~kPlayBits);
    else s[SETTINGS_PLAY_OPTIONS] |= kPlayBits;
    if (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_PLAY;
    else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_PLAY);
    // Programs run afresh: a report closed before shows again.
    if (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY) ForgetClosedKplReport();
}

void WorldCmd_DebugOptions() { KplDebugOptions(); }

void WorldCmd_DecompileNumbers() {
    if (uint8_t* s = gCnfgSettings) s[SETTINGS_OBJECT_NUMBERS] = 1;
    gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_OBJECT_NUMBERS;
}

void WorldCmd_DecompileNames() {
    if (uint8_t* s = gCnfgSettings) s[SETTINGS_OBJECT_NUMBERS] = 0;
    gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_OBJECT_NUMBERS);
}
