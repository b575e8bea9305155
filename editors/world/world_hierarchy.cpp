#include "editors/world/world_hierarchy.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr int32_t kLinkWord = 4;
constexpr int32_t kXyzBytes = 12;
constexpr const char* kPickObjectDialogue = "EDIT_PICKOBJ";
constexpr const char* kSelectParentTitle = "Select Parent";
constexpr const char* kAdoptChildTitle = "Adopt Child";
// EDIT_PICKOBJ keeps its list in item 4 and its rows in items 5 to 15.
constexpr int32_t kPickObjectList = 4;
constexpr int32_t kPickObjectFirstRow = 5;
// Exclude specific children: the pick list leaves out the entries the caller marked.
constexpr int32_t kExcludeListFlags = PICKFLAG_LEAVE_OUT_MARKED;
// A type's name from the list of attribute type names, at most 80 characters.
constexpr int32_t kAttributeTypeNameSize = 81;
// An object's records and end mark are counted in a uint16.
constexpr int32_t kMaxRunLength = 0xFFFF;
// Resize box: the in-world dialogue and the i16 percentage in front of its
// size block, preset to 100 (any other value rescales distances too).
constexpr const char* kResizeDialogue = "EDIT_W_RESIZE";
constexpr int32_t kResizePrefix = 2;
constexpr int16_t kResizePercentPreset = 100;

struct Box {
    int32_t mn[3], mx[3];
};

uint8_t* RootHeader() { return WorldRootHeader(); }
uint8_t* Linked(const uint8_t* h, int32_t field) { return StoredObjectLink(h, field); }
uint8_t* ParentOf(const uint8_t* h) { return IndexedParentHeader(h); }

int16_t NumberOf(const uint8_t* h) { return LoadI16(h, OBJ_NUMBER); }

const uint8_t* RotationsOf(const uint8_t* h) {
    const uint8_t* r = GetObjectAttr(LoadU16(h, OBJ_NUMBER), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}

Box BoxOf(const uint8_t* h) {
    Box b;
    RotatedBox(h, RotationsOf(h), &b.mn[0], &b.mx[0], &b.mn[1], &b.mx[1], &b.mn[2], &b.mx[2]);
    return b;
}

bool Contains(const Box& a, const Box& b) {
    for (int i = 0; i < 3; ++i)
        if (a.mn[i] > b.mn[i] || a.mx[i] < b.mx[i]) return false;
    return true;
}

// Levels above the object up to the root (the root and the Movable
// top-level objects 0); -1 when the chain is longer than a world may be.
int32_t LevelsAbove(const uint8_t* h) {
    int32_t levels = 0;
    for (const uint8_t* p = ParentOf(h); p; p = ParentOf(p))
        if (++levels > kMaxTreeDepth) return -1;
    return levels;
}

// The ranges the open step has saved: each is saved once, with the bytes it
// held before the step, since the journal's redo replays a step's records in
// the order undo met them and two records of one range would come back in
// the wrong order.
std::vector<std::pair<int32_t, int32_t>> sSavedInStep;

void OpenStep() {
    sSavedInStep.clear();
    BeginUndoStep();
}

// Saves `length` bytes at p for undo as they are now, or as `old` says they
// were (the four bytes of a link word changed already), once per step.
void SaveBytes(uint8_t* p, int32_t length, const int32_t* old = nullptr) {
    const std::pair<int32_t, int32_t> range{int32_t(p - gWorldBlock), length};
    if (std::find(sSavedInStep.begin(), sSavedInStep.end(), range) != sSavedInStep.end()) return;
    sSavedInStep.push_back(range);
    const int32_t now = old ? LoadI32(p, 0) : 0;
    if (old) StoreI32(p, 0, *old);
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p);
    if (old) StoreI32(p, 0, now);
}

void MarkWorldModified() { gDirtyFlags |= CHUNKBIT_WORLD; }

// The move itself inside an open undo step (see ReparentObject).
int32_t MoveUnder(uint8_t* obj, uint8_t* parent) {
    if (!CanReparent(obj, parent)) return -1;
    // The pivot in world coordinates.
    int32_t pivot[3] = {0, 0, 0};
    if (const uint8_t* rot = RotationsOf(obj))
        for (int i = 0; i < 3; ++i) pivot[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
    int32_t w[3] = {pivot[0], pivot[1], pivot[2]};
    LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(NumberOf(obj)), 0, nullptr);
    // Out of its chain, each changed link word recorded as it was.
    gLinkUndoWord = nullptr;
    gLinkUndoSiblingWord = nullptr;
    UnlinkObject(obj);
    if (gLinkUndoWord) SaveBytes(gLinkUndoWord, kLinkWord, &gLinkUndoOld);
    if (gLinkUndoSiblingWord) SaveBytes(gLinkUndoSiblingWord, kLinkWord, &gLinkUndoSiblingOld);
    SaveBytes(parent + OBJ_CHILD, kLinkWord);
    SaveBytes(obj + OBJ_SIBLING, kLinkWord);
    SaveBytes(obj + OBJ_POSITION, kXyzBytes);
    // In front of the parent's children.
    uint8_t* first = Linked(parent, OBJ_CHILD);
    StoreI32(obj, OBJ_SIBLING, first ? int32_t(first - obj) : 0);
    StoreI32(parent, OBJ_CHILD, int32_t(obj - parent));
    StoreU32(obj, OBJ_PARENT, RefOf(parent));
    // The pivot keeps its world position in the new frame.
    WorldToLocalPosition(&w[0], &w[1], &w[2], uint32_t(NumberOf(parent)));
    for (int i = 0; i < 3; ++i)
        StoreI32(obj, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(w[i]) - uint32_t(pivot[i])));
    RenumberObjectTree();
    MarkWorldModified();
    return 0;
}

// The current object's header, or null after the no-current-object alert
// (also for the root when `rootAllowed` is false).
uint8_t* CurrentHeader(bool rootAllowed) {
    if (gCurrentObject == 0 && rootAllowed) return RootHeader();
    uint8_t* h = gCurrentObject > 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (!h) AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
    return h;
}

// The object's parent, the root for a Movable top-level object.
uint8_t* ParentOrRoot(uint8_t* h) {
    uint8_t* p = ParentOf(h);
    return p ? p : RootHeader();
}

// One undo step of several moves, opened at the first move that is accepted
// and named at the end; no move, no step.
struct MoveStep {
    int32_t moved = 0;
    int32_t Move(uint8_t* obj, uint8_t* parent) {
        if (!CanReparent(obj, parent)) return -1;
        if (moved++ == 0) OpenStep();
        return MoveUnder(obj, parent);
    }
    void Close(int32_t code) {
        if (moved == 0) return;
        // The index as a replay of the step would leave it.
        RebuildObjectTables();
        RecordUndoStepHeader(code);
        MarkWorldModified();
        TakeDragSnapshot();
    }
};

// Moves each listed object under `parent` (0: the root), in list order.
void MoveAllUnder(MoveStep& step, const std::vector<int16_t>& objects, int16_t parent) {
    for (int16_t n : objects) {
        uint8_t* p = parent == 0 ? RootHeader() : GetObjectHeader(uint32_t(parent));
        uint8_t* o = GetObjectHeader(uint32_t(n));
        if (p && o) step.Move(o, p);
    }
}

// The direct children of h by number, in chain order.
std::vector<int16_t> ChildrenOf(const uint8_t* h) {
    std::vector<int16_t> out;
    for (uint8_t* c = Linked(h, OBJ_CHILD); c && int32_t(out.size()) < kMaxObjects; c = Linked(c, OBJ_SIBLING))
        out.push_back(NumberOf(c));
    return out;
}

// Waits until the main pointer button is up and then down again. False when
// the wait was cancelled (Escape, the second button, another command) or the
// program is closing.
bool WaitForMainButtonPress() { return WaitForPointerPress(POINTER_BUTTON_MAIN, true) == T_PRESSWAIT::Pressed; }

// The object a click in the view selects, with the current object put back
// afterwards (the current one itself when the click selects nothing else);
// -1 when the pump ends before the click.
int32_t PickInView() {
    const int16_t previous = gCurrentObject;
    if (!WaitForMainButtonPress()) return -1;
    const uint8_t keptThroughMenus = gRedrawThroughMenus;
    gRedrawThroughMenus &= uint8_t(~kRedrawThroughMenusBit);
    // The pointer has moved since the pick under it was last taken.
    gPointerPickCached = 0;
    WorldCmd_SelectAtPointer();
    gRedrawThroughMenus = keptThroughMenus;
    const int32_t chosen = gCurrentObject;
    SetCurrentObject(previous);
    return chosen;
}

// The object chosen in the EDIT_PICKOBJ list of every named object but the
// current one, or by a click in the view after Pick in View: its number, 0
// (the root) for OK with nothing marked, -1 for Cancel or a list that could
// not be shown.
int32_t PickObject(const char* title) {
    std::vector<T_PICKENTRY> list = BuildObjectNameList();
    std::vector<T_PICKENTRY> entries;
    for (const T_PICKENTRY& e : list)
        if (e.text == nullptr || e.value != gCurrentObject) entries.push_back(e);
    if (entries.size() <= 1) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    CombSortList(entries.data(), int32_t(entries.size()) - 1);
    T_PICKRUN run;
    run.listItem = kPickObjectList;
    run.firstRow = kPickObjectFirstRow;
    T_PICKENTRY* chosen =
        RunPickListDialogue(title, entries.data(), 0, kPickObjectDialogue, kNoPreselection, nullptr, nullptr, &run);
    if (run.answer == kPickInView) return PickInView();
    if (!chosen) return -1;
    return chosen->text ? chosen->value : 0;
}

}  // namespace

bool CanReparent(const uint8_t* obj, const uint8_t* parent) {
    uint8_t* root = RootHeader();
    if (!root || !obj || !parent || obj == root) return false;
    // Not under itself or its own descendant.
    int32_t steps = 0;
    for (const uint8_t* p = parent; p; p = ParentOf(p)) {
        if (p == obj) return false;
        if (++steps > kMaxTreeDepth) return false;
    }
    const int32_t above = LevelsAbove(parent);
    return above >= 0 && above + 1 + SubtreeDepth(obj) < kMaxTreeDepth;
}

int32_t ReparentObject(uint8_t* obj, uint8_t* parent) {
    if (!CanReparent(obj, parent)) return -1;
    OpenStep();
    MoveUnder(obj, parent);
    RebuildObjectTables();
    RecordUndoStepHeader(kStepReparent);
    return 0;
}

void UngroupChildren() {
    uint8_t* h = CurrentHeader(false);
    if (!h) return;
    // Each child in turn becomes the parent's first child: their order reverses.
    MoveStep step;
    MoveAllUnder(step, ChildrenOf(h), NumberOf(ParentOrRoot(h)));
    step.Close(kStepUngroup);
}

void ExcludeChosenChildren() {
    uint8_t* h = CurrentHeader(false);
    if (!h) return;
    std::vector<T_PICKENTRY> entries;
    for (int16_t n : ChildrenOf(h))
        if (const uint8_t* r = FindObjectNameRecord(n)) entries.push_back({reinterpret_cast<const char*>(r + OBJNAMEREC_NAME), n, 0});
    if (entries.empty()) return;
    entries.push_back({nullptr, 0, 0});
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_CHOOSE_OBJECTS_TITLE), entries.data(), kExcludeListFlags, nullptr);
    if (!chosen) return;
    std::vector<int16_t> out;
    for (T_PICKENTRY* e = chosen; e->text; ++e) out.push_back(int16_t(e->value));
    if (out.empty()) return;
    h = GetObjectHeader(uint32_t(gCurrentObject));
    if (!h) return;
    MoveStep step;
    MoveAllUnder(step, out, NumberOf(ParentOrRoot(h)));
    step.Close(kStepUngroup);
}

void GroupEnclosedObjects() {
    uint8_t* h = CurrentHeader(false);
    if (!h) return;
    const Box own = BoxOf(h);
    std::vector<int16_t> enclosed;
    uint8_t* parent = ParentOf(h);
    // A Movable top-level object's siblings are the other top-level objects.
    uint8_t* first = parent ? Linked(parent, OBJ_CHILD) : RootHeader();
    for (uint8_t* s = first; s && int32_t(enclosed.size()) < kMaxObjects; s = Linked(s, OBJ_SIBLING))
        if (s != h && s != RootHeader() && Contains(own, BoxOf(s))) enclosed.push_back(NumberOf(s));
    MoveStep step;
    MoveAllUnder(step, enclosed, NumberOf(h));
    step.Close(kStepGroup);
}

void ExcludeFromParent() {
    uint8_t* h = CurrentHeader(false);
    if (!h) return;
    uint8_t* parent = ParentOf(h);
    if (!parent || parent == RootHeader()) return;
    if (ReparentObject(h, ParentOrRoot(parent)) == 0) {
        MarkWorldModified();
        TakeDragSnapshot();
    }
}

void MakeTopLevel() {
    uint8_t* h = CurrentHeader(false);
    if (!h || !ParentOf(h)) return;
    if (ReparentObject(h, RootHeader()) == 0) {
        MarkWorldModified();
        TakeDragSnapshot();
    }
}

void IncludeInEnclosingObject() {
    uint8_t* h = CurrentHeader(false);
    if (!h || !ParentOf(h)) return;
    const int16_t n = NumberOf(h);
    MoveStep step;
    step.Move(h, RootHeader());
    h = GetObjectHeader(uint32_t(n));
    Box own = BoxOf(h);
    uint8_t* c = Linked(RootHeader(), OBJ_CHILD);
    for (int32_t steps = 0; c && h && steps < kMaxObjects; ++steps) {
        if (c == h || !Contains(BoxOf(c), own) || !CanReparent(h, c)) {
            c = Linked(c, OBJ_SIBLING);
            continue;
        }
        const int16_t container = NumberOf(c);
        step.Move(h, c);
        h = GetObjectHeader(uint32_t(n));
        c = GetObjectHeader(uint32_t(container));
        own = BoxOf(h);
        c = Linked(c, OBJ_CHILD);
    }
    step.Close(kStepGroup);
}

void WrapAroundChildren() {
    uint8_t* h = CurrentHeader(false);
    if (!h || !Linked(h, OBJ_CHILD)) return;
    int32_t mn[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, mx[3] = {0, 0, 0};
    for (int16_t n : ChildrenOf(h)) {
        const Box b = BoxOf(GetObjectHeader(uint32_t(n)));
        for (int i = 0; i < 3; ++i) {
            mn[i] = std::min(mn[i], b.mn[i]);
            mx[i] = std::max(mx[i], b.mx[i]);
        }
    }
    OpenStep();
    SaveBytes(h + OBJ_SIZE, 2 * kXyzBytes);
    for (int i = 0; i < 3; ++i) {
        const size_t pos = size_t(OBJ_POSITION + 4 * i), size = size_t(OBJ_SIZE + 4 * i);
        StoreI32(h, pos, int32_t(uint32_t(LoadI32(h, pos)) + uint32_t(mn[i])));
        StoreI32(h, size, int32_t(uint32_t(mx[i]) - uint32_t(mn[i])));
    }
    if (uint8_t* rot = const_cast<uint8_t*>(RotationsOf(h))) {
        SaveBytes(rot + ROT_PIVOT, kXyzBytes);
        for (int i = 0; i < 3; ++i) {
            const size_t at = size_t(ROT_PIVOT + 4 * i);
            StoreI32(rot, at, int32_t(uint32_t(LoadI32(rot, at)) - uint32_t(mn[i])));
        }
    }
    for (int16_t n : ChildrenOf(h)) {
        uint8_t* c = GetObjectHeader(uint32_t(n));
        SaveBytes(c + OBJ_POSITION, kXyzBytes);
        for (int i = 0; i < 3; ++i) {
            const size_t at = size_t(OBJ_POSITION + 4 * i);
            StoreI32(c, at, int32_t(uint32_t(LoadI32(c, at)) - uint32_t(mn[i])));
        }
    }
    RecordUndoStepHeader(kStepWrap);
    MarkWorldModified();
    TakeDragSnapshot();
}

void SelectNewParent() {
    if (!CurrentHeader(false)) return;
    const int32_t chosen = PickObject(kSelectParentTitle);
    if (chosen < 0) return;
    uint8_t* parent = chosen == 0 ? RootHeader() : GetObjectHeader(uint32_t(chosen));
    uint8_t* h = GetObjectHeader(uint32_t(gCurrentObject));
    if (!parent || !h) return;
    if (ReparentObject(h, parent) == 0) TakeDragSnapshot();
}

void AdoptChild() {
    if (!CurrentHeader(true)) return;
    const int32_t chosen = PickObject(kAdoptChildTitle);
    if (chosen <= 0) return;
    uint8_t* child = GetObjectHeader(uint32_t(chosen));
    uint8_t* h = gCurrentObject == 0 ? RootHeader() : GetObjectHeader(uint32_t(gCurrentObject));
    if (!child || !h) return;
    if (ReparentObject(child, h) == 0) TakeDragSnapshot();
}

// ---- drag children, attachments by clicking, box resize ----------------------------------------

void ToggleDragChildren() { gRenderOptionFlags ^= RENDEROPT_NO_DRAG_CHILDREN; }

namespace {

// Waits until no pointer button is down and then until one is; the buttons
// pressed, 0 when the wait was cancelled (Escape, another command) or the
// program is closing.
uint16_t WaitForAnyButtonPress() {
    if (WaitForPointerPress(POINTER_BUTTONS, true) != T_PRESSWAIT::Pressed) return 0;
    return uint16_t(gMouseState->buttons & POINTER_BUTTONS);
}

// The stored ATTACHMENTS record of `object` made whole: its entries as many
// as both its count and its length allow.
std::vector<uint8_t> AttachmentsCopy(const uint8_t* r) {
    std::vector<uint8_t> rec(r, r + LoadU16(r, ATTRHEAD_LENGTH));
    if (rec.size() < size_t(ATTRREC_ENTRIES)) rec.resize(ATTRREC_ENTRIES, 0);
    const int32_t room = (int32_t(rec.size()) - ATTRREC_ENTRIES) / kAttachEntrySize;
    const int32_t n = std::min<int32_t>(LoadU16(rec.data(), ATTRREC_COUNT), room);
    rec.resize(size_t(ATTRREC_ENTRIES + n * kAttachEntrySize));
    StoreU16(rec.data(), ATTRREC_COUNT, uint16_t(n));
    StoreU16(rec.data(), ATTRHEAD_LENGTH, uint16_t(rec.size()));
    return rec;
}

}  // namespace

void AddAttachmentAtPointer() {
    if (gCurrentObject == 0) {
        char name[kAttributeTypeNameSize] = {};
        GetBackslashField(ATTR_ATTACHMENTS, name, kAttributeTypeNameSize - 1, Msg(MSG_ATTRIBUTE_TYPE_NAMES));
        const std::string text = FormatChecked(Msg(MSG_FMT_NOT_ON_ROOT), {name});
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (!CurrentHeader(false)) return;
    const int16_t attached = gCurrentObject;
    ShowEditorPrompt(Msg(MSG_ATTACH_AT_POINTER), 0);
    const uint16_t buttons = WaitForAnyButtonPress();
    if (buttons == 0) return;
    // The pointer has moved since the pick under it was last taken.
    gPointerPickCached = 0;
    T_PICKRESULT pick{};
    PickAtPointer(&pick);
    uint8_t* host = pick.object > 0 ? GetObjectHeader(uint32_t(pick.object)) : nullptr;
    if (!host) return;
    const uint8_t* stored = GetObjectAttr(uint32_t(pick.object), ATTR_ATTACHMENTS);
    std::vector<uint8_t> rec;
    int32_t oldLength = 0, offset = LoadU16(host, ATTRHEAD_LENGTH);
    if (stored) {
        rec = AttachmentsCopy(stored);
        oldLength = LoadU16(stored, ATTRHEAD_LENGTH);
        offset = int32_t(stored - host);
    } else {
        rec.assign(ATTRREC_ENTRIES, 0);
        StoreI16(rec.data(), ATTRHEAD_TYPE, ATTR_ATTACHMENTS);
        StoreU16(rec.data(), ATTRHEAD_LENGTH, ATTRREC_ENTRIES);
    }
    int32_t n = LoadU16(rec.data(), ATTRREC_COUNT);
    if (buttons & POINTER_BUTTON_SECOND) {
        // The first entry for that facet and this object goes.
        int32_t k = 0;
        while (k < n && !(LoadU16(rec.data(), size_t(ATTRREC_ENTRIES + k * kAttachEntrySize + ATTACH_FACET)) == uint16_t(pick.facet) &&
                          LoadU16(rec.data(), size_t(ATTRREC_ENTRIES + k * kAttachEntrySize + ATTACH_OBJECT)) == uint16_t(attached)))
            ++k;
        if (k == n) return;
        auto at = rec.begin() + ATTRREC_ENTRIES + k * kAttachEntrySize;
        rec.erase(at, at + kAttachEntrySize);
        --n;
    } else {
        if (int32_t(LoadU16(host, OBJ_RUN_LENGTH)) + ATTRREC_ENTRIES + kAttachEntrySize > kMaxRunLength) {
            AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
        uint8_t entry[kAttachEntrySize] = {};
        StoreU16(entry, ATTACH_FACET, uint16_t(pick.facet));
        StoreU16(entry, ATTACH_OBJECT, uint16_t(attached));
        rec.insert(rec.end(), entry, entry + kAttachEntrySize);
        ++n;
    }
    StoreU16(rec.data(), ATTRREC_COUNT, uint16_t(n));
    StoreU16(rec.data(), ATTRHEAD_LENGTH, uint16_t(rec.size()));
    // The last entry removed takes the record with it.
    const int32_t newLength = n > 0 ? int32_t(rec.size()) : 0;
    BeginUndoStep();
    uint8_t* place = host + offset;
    if (newLength) {
        PutAttributeRecord(place, oldLength, rec.data(), newLength, UNDO_KIND_WORLD);
    } else {
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, oldLength, 0, place);
        ReplaceWorldBytes(place, 0, oldLength, gWorldBlock + gWorldBlockUsed, nullptr);
    }
    MarkWorldModified();
    RedrawWorldView();
    if (!gOutOfMemoryFlag) RecordUndoStepHeader(kStepAttachment);
}

void ResizeBoxCommand() {
    uint8_t* h = CurrentHeader(false);
    uint8_t* b = gWorldStatusBlock;
    if (!h || !b) return;
    const int16_t number = gCurrentObject;
    std::memset(b, 0, kSizeChangeSize);
    for (int i = 0; i < 3; ++i) {
        StoreI32(b, size_t(SIZECHANGE_NEW + 4 * i), LoadI32(h, size_t(OBJ_SIZE + 4 * i)));
        StoreI32(b, size_t(SIZECHANGE_OLD + 4 * i), LoadI32(h, size_t(OBJ_SIZE + 4 * i)));
    }
    StoreI16(b - kResizePrefix, 0, kResizePercentPreset);
    uint32_t result;
    {
        DialogueDataScope scope(b, kResizePrefix, kSizeChangeSize);
        result = uint32_t(RunDialogue(kResizeDialogue));
    }
    if (result != RESULT_OK) return;
    h = GetObjectHeader(uint32_t(number));
    if (!h) return;
    // Sizes below 1 would leave a box with no inside: refused.
    for (int i = 0; i < 3; ++i)
        if (LoadI32(b, size_t(SIZECHANGE_NEW + 4 * i)) < 1) return;
    const bool distances = LoadI16(b - kResizePrefix, 0) != kResizePercentPreset;
    uint8_t change[kSizeChangeSize];
    std::memcpy(change, b, kSizeChangeSize);
    BeginUndoStep();
    // Only the object and its subtree: its sibling link is cut around the call.
    const int32_t sibling = LoadI32(h, OBJ_SIBLING);
    StoreI32(h, OBJ_SIBLING, 0);
    {
        DialogueDataScope scope(change, 0, kSizeChangeSize);
        ScaleObjectToSizeBlock(h, false, distances);
    }
    StoreI32(h, OBJ_SIBLING, sibling);
    RecordUndoStepHeader(kStepResize);
    MarkWorldModified();
    TakeDragSnapshot();
    RedrawWorldView();
}
