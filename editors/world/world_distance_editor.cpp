/*
 * Lets the user edit a chain of sibling objects linked by distance records, which hold a distance,
 * 5/4 of it and the number of the next level. WorldCmd_DistanceEditor finds the chain's head,
 * copies the chain into a list in the world edit buffer and loops: write differences to the world,
 * redraw, run the dialogue on that list, dispatch its answer. Insert, Delete and Drop change world
 * links and list together, while Scale changes only the list and leaves the world to WritingPass
 * on the next round. World changes are saved for undo before they are made, and the level flags
 * must agree with the links because FindHead relies on both.
 */
#include "editors/world/world_distance_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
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
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Index into the list, not an object number; -1 when nothing is selected, which SelectionValid
// refuses.
int16_t gDistanceSelectedLevel = -1;
int16_t gDistanceHeadObject = -1;

namespace {

// Type and length (2 bytes each), two int32 distances and the int16 next number: 2 + 2 + 4 + 4 + 2
// = 14.
constexpr int32_t kDistanceRecordSize = 14;
// An object's run length is kept in 16 bits, so a run may not grow past this.
constexpr int32_t kMaxRunLength = 0xFFFF;
// As many levels as fit between the start of the level array and the end of the edit buffer.
constexpr int32_t kMaxLevels = (kWorldEditBufferSize - kWorldStatusBlockOffset - DISTBLK_LEVELS) / kDistanceLevelSize;
constexpr int32_t kPercent = 100;
constexpr uint32_t kEngineStateDrainAlways = 0x10;  // gEngineStateFlags: input drains even with a button held
// Bounds the wait for a press in the view, so that the pick cannot hang for good.
constexpr int32_t kPressWaitRounds = 1000000;
constexpr const char* kDialogue = "EDIT_W_DISTNC";
constexpr const char* kNotNamed = "Not named";
// The in-world dialogue's items: the list's scroll bar and the move button.
constexpr int32_t kListScrollItem = 2;
constexpr int32_t kScrollRangeSelector = 56;
constexpr int32_t kMoveItem = 13;
constexpr uint32_t kItemLit = 0x80;
constexpr const char* kPickTitle = "Select Object";
// The pick list's flag byte: one choice (bit 0) and bit 2.
constexpr int32_t kPickFlags = PICKFLAG_PRESELECT | PICKFLAG_LEAVE_OUT_MARKED;

// While set, a click on a line is the target of a move and not a new selection.
bool sMoveMode;
// The index the move started from; Drop checks it again against the list's length.
int32_t sMovedIndex;
int32_t sSteps;  // undo steps made in this run
// Why the loop comes round again: it decides whether the view is redrawn, and the dialogue reads
// it from the block.
int16_t sState;
// Ends the run, but only after one more MarkSelection and WritingPass.
bool sEnd;

uint8_t* B() { return gWorldEditBuffer + kWorldStatusBlockOffset; }
uint8_t* Level(int32_t i) { return B() + DISTBLK_LEVELS + kDistanceLevelSize * i; }
// The count lies in a block the dialogue also works on, so it is clamped here to keep level
// indexes inside the buffer.
int32_t Levels() { return std::clamp<int32_t>(LoadI16(B(), DISTBLK_COUNT), 0, kMaxLevels); }
void SetLevels(int32_t n) { StoreI16(B(), DISTBLK_COUNT, int16_t(n)); }
int16_t LevelObject(int32_t i) { return LoadI16(Level(i), DISTLEVEL_OBJECT); }
// The selection mark shares the word with the distance and must be stripped before any comparison
// or arithmetic.
int32_t LevelDistance(int32_t i) { return int32_t(LoadU32(Level(i), DISTLEVEL_DISTANCE) & ~kDistanceSelectedBit); }

uint8_t* Header(int32_t n) { return n >= 0 ? GetObjectHeader(uint32_t(n)) : nullptr; }
// A record too short for all its fields counts as none, so callers may read and write any field of
// what they get. The pointer holds only until world bytes are inserted or removed.
uint8_t* Rec(int32_t n) {
    uint8_t* r = n >= 0 ? GetObjectAttr(uint32_t(n), ATTR_DISTANCE_INSTANCE) : nullptr;
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= kDistanceRecordSize ? r : nullptr;
}
// 0 means both "no record" and "end of the chain"; object 0 is therefore never a next level.
int16_t NextOf(int32_t n) {
    const uint8_t* r = Rec(n);
    return r ? LoadI16(r, DISTINST_NEXT) : int16_t(0);
}
// Worked in 64 bits and clamped: 1000 gives 1250, and a distance near INT32_MAX stays there
// instead of wrapping.
int32_t Passed(int32_t d) { return int32_t(std::clamp<int64_t>(int64_t(d) * 5 / 4, INT32_MIN, INT32_MAX)); }

int32_t ParentOf(int32_t n) {
    const uint8_t* h = Header(n);
    const uint8_t* p = h ? IndexedParentHeader(h) : nullptr;
    return p ? LoadI16(p, OBJ_NUMBER) : -1;
}

// The children of n's parent (n alone for the root).
std::vector<int16_t> Siblings(int32_t n) {
    std::vector<int16_t> out;
    const uint8_t* h = Header(n);
    const uint8_t* p = h ? IndexedParentHeader(h) : nullptr;
    if (!p) {
        if (h) out.push_back(int16_t(n));
        return out;
    }
    // The count limit ends the walk even if damaged sibling links form a ring.
    for (const uint8_t* c = FollowObjectLink(p, OBJ_CHILD); c && int32_t(out.size()) < kMaxObjects;
         c = FollowObjectLink(c, OBJ_SIBLING))
        out.push_back(LoadI16(c, OBJ_NUMBER));
    return out;
}

bool InList(int32_t n) {
    for (int32_t i = 0; i < Levels(); ++i)
        if (LevelObject(i) == n) return true;
    return false;
}

// Gives an arena reference, or 0 for text outside the arena. It goes stale when world bytes move,
// hence RefreshNames before the dialogue runs.
Ref32 NameRef(int32_t n) {
    const uint8_t* rec = FindObjectNameRecord(int16_t(n));
    const char* name = rec ? reinterpret_cast<const char*>(rec + STD_NAME) : Msg(MSG_NO_NAME);
    return name && ArenaContains(name) ? RefOf(name) : 0;
}

std::string NameText(int32_t n) {
    const uint8_t* rec = FindObjectNameRecord(int16_t(n));
    if (!rec) return kNotNamed;
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    std::string s;
    // Stops at a zero byte, the field's size or the record's end, whichever comes first, as the
    // name need not be terminated.
    for (int32_t k = 0; k < STD_NAME_SIZE && STD_NAME + k < length && rec[STD_NAME + k]; ++k) s.push_back(char(rec[STD_NAME + k]));
    return s;
}

// ---- world changes, each recorded for undo ----------------------------------------------------------

void SaveBytes(const uint8_t* p, int32_t n) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, n, n, p); }


// A record {d, d x 5 / 4, next} right after the object's header; false when
// the object cannot take it.
bool NewRecord(int32_t n, int32_t d, int32_t next) {
    uint8_t* h = Header(n);
    // An existing record counts as success and keeps its distance and link, so callers can use
    // this simply to make sure there is one.
    if (!h || Rec(n)) return h != nullptr;
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + kDistanceRecordSize > kMaxRunLength) return false;
    uint8_t r[kDistanceRecordSize] = {};
    StoreI16(r, ATTRHEAD_TYPE, ATTR_DISTANCE_INSTANCE);
    StoreU16(r, ATTRHEAD_LENGTH, kDistanceRecordSize);
    StoreI32(r, DISTINST_KEEP_PASSED, d);
    StoreI32(r, DISTINST_PASS, Passed(d));
    StoreU16(r, DISTINST_NEXT, uint16_t(next));
    uint8_t* at = h + LoadU16(h, ATTRHEAD_LENGTH);
    // Recorded as 0 bytes becoming 14, and before the insertion, so that undo takes the whole
    // record out again.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, kDistanceRecordSize, at);
    ReplaceWorldBytes(at, kDistanceRecordSize, 0, gWorldBlock + gWorldBlockUsed, r);
    // The insertion reports failure only through this flag.
    return !gOutOfMemoryFlag;
}

void DeleteRecord(int32_t n) {
    // Asks for the attribute directly and not through Rec, so a record of another length is
    // removed too, by its own length.
    uint8_t* r = n >= 0 ? GetObjectAttr(uint32_t(n), ATTR_DISTANCE_INSTANCE) : nullptr;
    if (!r) return;
    const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, 0, r);
    ReplaceWorldBytes(r, 0, length, gWorldBlock + gWorldBlockUsed, nullptr);
}

void SetDistance(int32_t n, int32_t d) {
    uint8_t* r = Rec(n);
    if (!r) return;
    // The two distances lie side by side, so 8 bytes cover both.
    SaveBytes(r + DISTINST_KEEP_PASSED, 8);
    StoreI32(r, DISTINST_KEEP_PASSED, d);
    StoreI32(r, DISTINST_PASS, Passed(d));
}

// Does nothing for an object without a record; make one first where the link must hold.
void SetNext(int32_t n, int32_t next) {
    uint8_t* r = Rec(n);
    if (!r) return;
    SaveBytes(r + DISTINST_NEXT, 2);
    StoreU16(r, DISTINST_NEXT, uint16_t(next));
}

// Gives the object the flags of a level after the head, or of a head. An
// object that has them already is left alone: the mark the renderer keeps
// of an instance the eye has passed is the view's, not an edit to undo.
void SetLevelFlags(int32_t n, bool level) {
    uint8_t* h = Header(n);
    if (!h) return;
    const uint32_t a = LoadU32(h, OBJ_FLAGS_A), b = LoadU32(h, OBJ_FLAGS_B);
    const uint32_t newA = level ? a | kLevelFlagA : a & ~kLevelFlagA;
    const uint32_t newB = level ? b | kLevelFlagB : b & kHeadMaskB;
    // Flags that differ only in the passed mark count as equal, and no undo bytes are saved for
    // them.
    if (newA == a && ((newB ^ b) & ~kFlagsBDistancePassed) == 0) return;
    SaveBytes(h + OBJ_FLAGS_A, 8);
    StoreU32(h, OBJ_FLAGS_A, newA);
    StoreU32(h, OBJ_FLAGS_B, newB);
}

// Closes the step and counts it, so that Undo here cannot go back beyond what this run has done.
void EndStep() {
    RecordUndoStepHeader(kUndoStepDistance);
    ++sSteps;
}

// ---- the list ------------------------------------------------------------------------------------

void PutLevel(int32_t i, int32_t n, uint32_t distance) {
    StoreU32(Level(i), DISTLEVEL_NAME, NameRef(n));
    StoreU32(Level(i), DISTLEVEL_DISTANCE, distance);
    StoreI16(Level(i), DISTLEVEL_OBJECT, int16_t(n));
}

void InsertLevel(int32_t at, int32_t n, uint32_t distance) {
    const int32_t count = Levels();
    if (count >= kMaxLevels) return;
    // The entries from `at` on move up one place: with 4 levels and `at` 1, three entries move.
    // The regions overlap, hence memmove.
    std::memmove(Level(at + 1), Level(at), size_t(kDistanceLevelSize * (count - at)));
    PutLevel(at, n, distance);
    SetLevels(count + 1);
}

void RemoveLevel(int32_t at) {
    const int32_t count = Levels();
    std::memmove(Level(at), Level(at + 1), size_t(kDistanceLevelSize * (count - at - 1)));
    SetLevels(count - 1);
}

// The editor selects level i itself: the list's position follows, so that
// the window shows the same row as selected.
void Select(int32_t i) {
    gDistanceSelectedLevel = int16_t(i);
    StoreI16(B(), DISTBLK_SCROLL, int16_t(std::max(i, 0) * kDistanceScrollLine));
}

void Rebuild() {
    SetLevels(BuildDistanceLevelList(Level(0), gDistanceHeadObject, kMaxLevels));
    // A selection past the end falls to the last level; an empty list gives -1, no selection.
    if (gDistanceSelectedLevel >= Levels()) Select(Levels() - 1);
}

// Leaves the mark on the selected level alone, whatever the dialogue or a moved entry left behind.
void MarkSelection() {
    for (int32_t i = 0; i < Levels(); ++i) {
        const uint32_t d = LoadU32(Level(i), DISTLEVEL_DISTANCE) & ~kDistanceSelectedBit;
        StoreU32(Level(i), DISTLEVEL_DISTANCE, i == gDistanceSelectedLevel ? d | kDistanceSelectedBit : d);
    }
}

void RefreshNames() {
    for (int32_t i = 0; i < Levels(); ++i) StoreU32(Level(i), DISTLEVEL_NAME, NameRef(LevelObject(i)));
}

// ---- the writing pass ------------------------------------------------------------------------------

bool EntryDiffers(int32_t i, int32_t n) {
    const uint8_t* r = Rec(LevelObject(i));
    const int32_t d = LevelDistance(i);
    const bool last = i == n - 1;
    // Without a record the list shows 0, so only another value calls for writing.
    if (!r) return d != 0;
    // The last level has no link to keep, so a distance of 0 there means its record is to go.
    if (last && d == 0) return true;
    return LoadI32(r, DISTINST_KEEP_PASSED) != d;
}

void WritingPass() {
    const int32_t n = Levels();
    bool any = false;
    // Looks before it writes: a round that changed nothing must not make an undo step.
    for (int32_t i = 0; i < n && !any; ++i) any = EntryDiffers(i, n);
    if (!any) return;
    sState = DISTSTATE_WRITTEN;
    BeginUndoStep();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t object = LevelObject(i), d = LevelDistance(i);
        const bool last = i == n - 1;
        if (!Rec(object)) {
            // The new record takes its link from the list's order: the following level, or 0 for
            // the last.
            if (d != 0) NewRecord(object, d, last ? 0 : LevelObject(i + 1));
        } else if (last && d == 0) {
            DeleteRecord(object);
        } else if (LoadI32(Rec(object), DISTINST_KEEP_PASSED) != d) {
            SetDistance(object, d);
        }
    }
    EndStep();
}

// ---- the commands ----------------------------------------------------------------------------------

void NoCurrentObject() { AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK); }

bool SelectionValid() { return gDistanceSelectedLevel >= 0 && gDistanceSelectedLevel < Levels(); }

// The object the user picks in the view after the list's pick button: the
// main button released, pressed again over the object.
int32_t PickInView() {
    WaitForPointerRelease();
    // Input is polled here because the dialogue loop is not running during the pick.
    for (int32_t round = 0; round < kPressWaitRounds && !PointerButtonsDown(); ++round) {
        if (WaitMessages() == 0) return -1;
        PollInput();
    }
    T_PICKRESULT hit{0, 0};
    if (gMouseState) PickAtPoint(gMouseState->x, gMouseState->y, &hit, kPickSkipNone);
    // Waits the button out, so that this press is not taken as a click in the dialogue that
    // follows.
    WaitForPointerRelease();
    return hit.object > 0 ? hit.object : -1;
}

// The sibling the user chooses to add after the selected level; -1 for none.
int32_t ChooseSibling(int32_t selected) {
    std::vector<std::string> names;
    std::vector<int16_t> numbers;
    for (int16_t s : Siblings(selected))
        if (!InList(s)) {
            names.push_back(NameText(s));
            numbers.push_back(s);
        }
    if (numbers.empty()) {
        AlertBox(Msg(MSG_NO_SIBLING_TO_ADD), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    std::vector<T_PICKENTRY> entries;
    // The entries point into the strings of `names`, so they are made only once that vector has
    // stopped growing.
    for (size_t i = 0; i < numbers.size(); ++i) entries.push_back({names[i].c_str(), numbers[i], 0});
    // The end mark; it is left out of the count given to the sort so that it stays last.
    entries.push_back({nullptr, 0, 0});
    CombSortList(entries.data(), int32_t(numbers.size()));
    CloseDialogueByName(kDialogue);
    const int32_t keptMode = gSelectListMode;
    gSelectListMode = 0;
    T_PICKRUN run;
    const T_PICKENTRY* chosen =
        RunPickListDialogue(kPickTitle, entries.data(), kPickFlags, "EDIT_PICKLIST", kNoPreselection, nullptr, nullptr, &run);
    gSelectListMode = keptMode;
    if (run.answer == kPickInView) return PickInView();
    // An entry without text is the end mark and not a choice.
    return chosen && chosen[0].text ? chosen[0].value : -1;
}

void Insert() {
    if (!SelectionValid()) {
        NoCurrentObject();
        return;
    }
    sState = DISTSTATE_SELECTION;
    const int32_t sel = gDistanceSelectedLevel, n = Levels();
    const int32_t level = LevelObject(sel);
    const int32_t choice = ChooseSibling(level);
    if (choice < 0 || !Header(choice)) return;
    // The pick list offers only unlisted siblings, but a pick in the view can hit any object, so
    // parent and membership are tested here.
    if (ParentOf(choice) != ParentOf(level)) {
        AlertBox(Msg(MSG_LEVEL_OTHER_PARENT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (InList(choice)) {
        AlertBox(Msg(MSG_DISTANCE_OWN_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    BeginUndoStep();
    if (!Rec(level)) {
        // A level without a record starts at the distance of the level before it, or at the
        // default when it is the head.
        if (!NewRecord(level, sel > 0 ? LevelDistance(sel - 1) : kFirstLevelDistance, 0)) return;
        if (sel != 0) SetLevelFlags(level, true);
    }
    // Read before the link is overwritten: the old successor becomes the chosen object's. In 4 ->
    // 6, adding 5 after 4 gives 4 -> 5 -> 6.
    const int32_t remembered = NextOf(level);
    SetNext(level, choice);
    SetLevelFlags(choice, true);
    const uint8_t* own = Rec(level);
    // Copied out now, because adding a record for the chosen object can move the one `own` points
    // to.
    const int32_t keep = own ? LoadI32(own, DISTINST_KEEP_PASSED) : 0, pass = own ? LoadI32(own, DISTINST_PASS) : 0;
    if (!Rec(choice)) {
        // At the end of the chain the object gets no record, and the list shows 0. Elsewhere it
        // takes over both distances; the second is stored separately because NewRecord would
        // derive it as 5/4 of the first.
        if (sel != n - 1 && NewRecord(choice, keep, remembered))
            if (uint8_t* r = Rec(choice)) StoreI32(r, DISTINST_PASS, pass);
    } else {
        // The link the object had in another chain, needed to close that chain after it leaves.
        const int32_t formerNext = NextOf(choice);
        uint8_t* r = Rec(choice);
        SaveBytes(r + DISTINST_KEEP_PASSED, 8);
        StoreI32(r, DISTINST_KEEP_PASSED, keep);
        StoreI32(r, DISTINST_PASS, pass);
        SetNext(choice, remembered);
        // Out of any other chain it was in.
        bool linked = false;
        for (int16_t s : Siblings(choice))
            if (s != level && s != choice && Rec(s) && NextOf(s) == choice) {
                SetNext(s, formerNext);
                linked = true;
            }
        // No sibling led to the object, so it headed its old chain and its former successor
        // becomes the head. Taking 7 out of 7 -> 8 -> 9 leaves 8 as head.
        if (!linked && formerNext != 0) SetLevelFlags(formerNext, false);
    }
    const uint8_t* added = Rec(choice);
    InsertLevel(sel + 1, choice, added ? uint32_t(LoadI32(added, DISTINST_KEEP_PASSED)) : 0);
    Select(sel + 1);
    EndStep();
    sState = DISTSTATE_LIST;
}

void Delete() {
    if (!SelectionValid()) {
        NoCurrentObject();
        return;
    }
    const int32_t sel = gDistanceSelectedLevel, n = Levels();
    const int32_t level = LevelObject(sel);
    BeginUndoStep();
    DeleteRecord(level);
    // Out of the chain, the object must not keep the mark of a later level, or FindHead would look
    // for a predecessor.
    SetLevelFlags(level, false);
    // With the head gone, the second level takes over as head and as current object.
    if (sel == 0 && n > 1) {
        const int32_t head = LevelObject(1);
        SetLevelFlags(head, false);
        gDistanceHeadObject = int16_t(head);
        SetCurrentObject(int16_t(head));
    } else if (sel > 0) {
        // Closes the gap: in 4 -> 5 -> 6, deleting 5 links 4 to 6, and deleting 6 sets the link of
        // 5 to 0.
        SetNext(LevelObject(sel - 1), sel + 1 < n ? LevelObject(sel + 1) : 0);
    }
    RemoveLevel(sel);
    Select(std::max(sel - 1, 0));
    EndStep();
    sState = DISTSTATE_LIST;
    if (Levels() == 0) {
        CloseDialogueByName(kDialogue);
        sEnd = true;
    }
}

// The move button of the in-world dialogue goes dark (nothing when the
// window serves the name).
void UnlightMove() {
    if (uint8_t* d = FindDialogueByName(kDialogue)) ClearDialItemFlags(d, kMoveItem, kItemLit);
}

void StartMove() {
    if (!SelectionValid() || Levels() < 2) {
        UnlightMove();
        return;
    }
    sMovedIndex = gDistanceSelectedLevel;
    sMoveMode = true;
}

// In move mode: the moved level goes right after the level on line `t`.
void Drop(int32_t t) {
    const int32_t f = sMovedIndex, n = Levels();
    // A refused line leaves move mode on, so the next click can name another target.
    if (t < 0 || t >= n || f < 0 || f >= n || t == f || LevelObject(t) == LevelObject(f)) return;
    const int32_t moved = LevelObject(f), target = LevelObject(t);
    const int32_t start = f > 0 ? LevelDistance(f - 1) : kFirstLevelDistance;
    BeginUndoStep();
    // Both objects need a record to hold their links; `start` is used only where one is made.
    if (!NewRecord(moved, start, 0) || !NewRecord(target, start, 0)) return;
    const int32_t movedNext = NextOf(moved);
    if (f == 0) {
        SetLevelFlags(moved, true);
        SetLevelFlags(movedNext, false);
        gDistanceHeadObject = int16_t(movedNext);
        SetCurrentObject(int16_t(movedNext));
    } else {
        SetNext(LevelObject(f - 1), movedNext);
    }
    // Read after the moved level is unlinked. If the target stood right before it, the target's
    // link now names the level behind, not the moved level itself. Moving 6 after 4 in 4 -> 5 -> 6
    // gives 4 -> 6 -> 5.
    SetNext(moved, NextOf(target));
    SetNext(target, moved);
    // The list entry goes with its distance.
    uint8_t entry[kDistanceLevelSize];
    std::memcpy(entry, Level(f), sizeof entry);
    RemoveLevel(f);
    // Removing the entry shifts the later ones down. Moving 0 after 2 ends at (2 - 1) + 1 = 2;
    // moving 2 after 0 ends at 1.
    const int32_t to = (t > f ? t - 1 : t) + 1;
    InsertLevel(to, moved, LoadU32(entry, DISTLEVEL_DISTANCE));
    Select(to);
    EndStep();
    UnlightMove();
    sMoveMode = false;
    sState = DISTSTATE_LIST;
}

void Scale() {
    const int32_t p = LoadI32(B(), DISTBLK_SCALE);
    if (p == kPercent) return;
    for (int32_t i = 0; i < Levels(); ++i) {
        const uint32_t mark = LoadU32(Level(i), DISTLEVEL_DISTANCE) & kDistanceSelectedBit;
        // A percentage, rounded down: 2000 at 150 gives 3000. The product is taken in 64 bits, and
        // a negative scale gives 0.
        const int64_t d = std::clamp<int64_t>(int64_t(LevelDistance(i)) * p / kPercent, 0, INT32_MAX);
        StoreU32(Level(i), DISTLEVEL_DISTANCE, uint32_t(d) | mark);
    }
}

int32_t FindHead(int32_t n);

// The window's own Undo: the world's last step taken back, and the list
// built again from the head of the chain the head shown belongs to now (the
// steps record the world alone: the window's selection and head are its
// view, and a step that changed no byte of the world is no step to undo).
void Undo() {
    if (sSteps <= 0) return;
    WorldCmd_Undo();
    --sSteps;
    // The step taken back may have changed which object is the head, so it is looked up anew from
    // the restored links.
    if (Header(gDistanceHeadObject)) gDistanceHeadObject = int16_t(FindHead(gDistanceHeadObject));
    Rebuild();
    Select(std::clamp<int32_t>(gDistanceSelectedLevel, 0, std::max(Levels() - 1, 0)));
    sState = DISTSTATE_LIST;
}

void LineClick(uint32_t code) {
    // The code's low byte is the visible row; the scroll position adds the rows above it. Row 2
    // with the list three lines down is level 5.
    int32_t line = int32_t(code & 0xFF) + LoadI16(B(), DISTBLK_SCROLL) / kDistanceScrollLine;
    if (sMoveMode) {
        Drop(line);
        return;
    }
    sState = DISTSTATE_SELECTION;
    if (line >= Levels()) {
        // A line past the list: the last level, and the list's position with it.
        line = Levels() - 1;
        StoreI16(B(), DISTBLK_SCROLL, int16_t(line * kDistanceScrollLine));
    }
    gDistanceSelectedLevel = int16_t(std::max(line, 0));
}

void Idle() {
    if (!PointerButtonsDown() || (gEngineStateFlags & kEngineStateDrainAlways)) {
        PollInput();
        if (DrainEvents(nullptr) != 0) sEnd = true;
    }
    // Leads to a redraw on the next round, so the view stays live while the user does nothing.
    sState = DISTSTATE_LIST;
}

// The head of the chain the object belongs to: while it is a level after a
// head, the sibling whose record leads to it.
int32_t FindHead(int32_t n) {
    // Goes back one link a round; the limit ends the walk if the links form a ring.
    for (int32_t guard = 0; guard < kMaxObjects; ++guard) {
        const uint8_t* h = Header(n);
        if (!h || !(LoadU32(h, OBJ_FLAGS_A) & kLevelFlagA)) return n;
        int32_t before = -1;
        for (int16_t s : Siblings(n))
            if (s != n && Rec(s) && NextOf(s) == n) before = s;
        // Marked as a later level but led to by no sibling: the object itself serves as head.
        if (before < 0) return n;
        n = before;
    }
    return n;
}

void Dispatch(uint32_t code) {
    switch (code) {
        // Both answers just end the run. Changes are already in the world by then, and Cancel does
        // not take them back.
        case RESULT_OK:
        case RESULT_CANCEL: sEnd = true; break;
        case DISTCMD_INSERT: Insert(); break;
        case DISTCMD_DELETE: Delete(); break;
        case DISTCMD_MOVE: StartMove(); break;
        case DISTCMD_SCALE: Scale(); break;
        case DISTCMD_UNDO: Undo(); break;
        default:
            if (code >= DISTCMD_LINE_FIRST && code <= DISTCMD_LINE_LAST) LineClick(code);
            else Idle();
            break;
    }
}

}  // namespace

// Follows the links from `head`, one entry for each level, and returns the number written, 0 for a
// missing head. A level without a record is listed with distance 0 and ends the chain.
int32_t BuildDistanceLevelList(uint8_t* list, int16_t head, int32_t room) {
    const uint8_t* h = Header(head);
    if (!h || !list || room <= 0) return 0;
    const uint32_t parent = LoadU32(h, OBJ_PARENT);
    std::vector<bool> seen(size_t(kMaxObjects), false);
    int32_t n = 0;
    for (int32_t o = head; n < room;) {
        seen[size_t(o)] = true;
        const uint8_t* r = Rec(o);
        uint8_t* e = list + kDistanceLevelSize * n++;
        StoreU32(e, DISTLEVEL_NAME, NameRef(o));
        StoreU32(e, DISTLEVEL_DISTANCE, r ? uint32_t(LoadI32(r, DISTINST_KEEP_PASSED)) & ~kDistanceSelectedBit : 0);
        StoreI16(e, DISTLEVEL_OBJECT, int16_t(o));
        const int32_t next = r ? NextOf(o) : 0;
        const uint8_t* nh = next > 0 ? Header(next) : nullptr;
        // Also ends at a missing object, one already listed or one under another parent, so
        // damaged links can neither loop nor lead out of the siblings.
        if (!nh || seen[size_t(next)] || LoadU32(nh, OBJ_PARENT) != parent) break;
        o = next;
    }
    return n;
}

void WorldCmd_DistanceEditor() {
    if (!Header(gCurrentObject)) {
        NoCurrentObject();
        return;
    }
    if (!gWorldEditBuffer) return;
    // The editor may be opened on any level; it then shows the whole chain and makes the head
    // current.
    const int32_t head = FindHead(gCurrentObject);
    SetCurrentObject(int16_t(head));
    gDistanceHeadObject = int16_t(head);
    // Clears the block up to the level array, so the scale, the scroll position and the count must
    // be set after it.
    std::memset(B() - kDistanceBlockBefore, 0, kDistanceBlockBefore + DISTBLK_LEVELS);
    StoreI32(B(), DISTBLK_SCALE, kDistanceScaleStart);
    Select(0);
    Rebuild();
    sMoveMode = false;
    sSteps = 0;
    sEnd = false;
    sState = DISTSTATE_LIST;
    gRedrawNoPresent = 1;
    UnlightMove();
    for (;;) {
        MarkSelection();
        // Comes before the test for the end, so that distances changed just before closing still
        // reach the world.
        WritingPass();
        if (sEnd) break;
        RefreshNames();
        StoreI16(B(), DISTBLK_STATE, sState);
        // The range is the position of the last level: with 4 levels, three lines.
        if (uint8_t* d = FindDialogueByName(kDialogue))
            SetDialItemValue(d, kListScrollItem, kScrollRangeSelector, uint32_t(Levels() * kDistanceScrollLine - kDistanceScrollLine));
        // A mere change of selection alters nothing in the view and needs no redraw.
        if (sState != DISTSTATE_NONE && sState != DISTSTATE_SELECTION) {
            const uint8_t kept = gRedrawThroughMenus;
            gRedrawThroughMenus = uint8_t(kept & ~kRedrawThroughMenusBit);
            RedrawWorldView();
            gRedrawThroughMenus = kept;
        }
        // Used up for this round; a command that wants a redraw sets it again.
        sState = DISTSTATE_NONE;
        uint32_t code;
        {
            // The scope closes before Dispatch, whose commands can run dialogues of their own.
            DialogueDataScope scope(B(), kDistanceBlockBefore, kWorldEditBufferSize - kWorldStatusBlockOffset);
            code = uint32_t(RunDialogue(kDialogue));
        }
        // Without a dialogue on show no answer could ever end the loop.
        if (gRunShowedNothing) break;
        Dispatch(code);
    }
    gDirtyFlags |= CHUNKBIT_WORLD;
    gRedrawNoPresent = 0;
    sMoveMode = false;
}
