/*
 * Runs the two modal placing tools of the world editor, one for position and size and one for
 * rotation, and fits a group's box around its children. Each tool saves the shared editor state,
 * points the dialogue at its own data block, and loops: the dialogue returns a code, a pass
 * function acts on it, and the loop ends when the pass says so. Between codes, DrainToolEvents
 * lets ordinary world commands through with the caller's data in force. On leaving, the saved
 * state goes back, so everything a tool changes globally must be undone at the end of its command.
 */
#include "editors/world/world_place_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_nudges.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

uint8_t gMoveBoxActive;
uint8_t gRotateBoxActive;
// Both steps outlive the tools: each run starts with the step the last one ended with.
int32_t gMoveBoxStep = 1000;
int16_t gRotateBoxStep = 8192;
uint8_t gRotateBoxArea[kRotateBoxAreaSize];
// Indexed by the nudge code less kArrowFirst, so the order must follow the 18 nudge commands.
const int32_t gMoveBoxItemIds[18] = {6, 9, 8, 7, 10, 11, 35, 33, 36, 34, 37, 38, 44, 42, 45, 43, 46, 47};
// Indexed by the code less ROTBOX_X_MINUS, in the same order as kAxis and kSign in RotateChange.
const int32_t gRotateBoxItemIds[6] = {3, 6, 4, 5, 7, 8};

namespace placetools {

constexpr int32_t kAttrHeadSize = 4;
constexpr uint32_t kToolClose = RESULT_OK;
constexpr uint32_t kToolCancel = RESULT_CANCEL;
constexpr uint32_t kNoCode = 0xFFFFFFFF;
constexpr uint32_t kLitItemStyle = 0x80;
constexpr uint32_t kShowGroupObjectsBit = 0x4000;
constexpr uint8_t kRenderHandlesBit = 0x01;
constexpr uint32_t kArrowFirst = WORLDCMD_NUDGE_FIRST;
constexpr int32_t kArrowCount = 18;

// The Position tool's block (12 bytes, kept 4-aligned).
alignas(4) uint8_t sMoveBlock[kMoveBoxBlockSize];

uint8_t* Header(int32_t n) {
    return n >= 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr;
}
// The current object when there is one and it is not the root.
uint8_t* EditableCurrent() { return gCurrentObject > 0 ? Header(gCurrentObject) : nullptr; }
uint8_t* ParentOf(const uint8_t* h) { return PtrAs<uint8_t>(LoadU32(h, OBJ_PARENT)); }
uint8_t* RotationsOf(int32_t n) {
    uint8_t* r = n >= 0 && n < kMaxObjects ? GetObjectAttr(uint32_t(n), ATTR_ROTATIONS) : nullptr;
    // A record shorter than ROT_MIN_LENGTH counts as none, so callers may read the angles and the
    // centre without checking the length again.
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}
bool PointerHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTONS); }
bool MainButtonHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }
bool HandOverShown() { return gEngineStateFlags & ENGINE_HANDOVER_TOGGLED; }

// The state the tools change and give back.
struct T_SAVEDSTATE {
    // The initialisers take the snapshot at the moment the variable is declared, so a tool must
    // declare it before it changes any of these globals. RestoreData gives back only the dialogue
    // data; the other values are put back one by one by the tools.
    void* data = gDialogueData;
    int32_t before = gDialogueDataBefore, after = gDialogueDataAfter;
    const void* of = gDialogueDataReachOf;
    int16_t repeatInterval = gRepeatInterval;
    int32_t moveStep = gDefaultMoveStep;
    uint8_t throughMenus = gRedrawThroughMenus;
    uint16_t editorFlags = gWorldEditorFlags;
    void RestoreData() const {
        gDialogueData = data;
        gDialogueDataBefore = before;
        gDialogueDataAfter = after;
        gDialogueDataReachOf = of;
    }
};

// Object Dragging goes off while a tool runs.
void DraggingOff(const T_SAVEDSTATE& s) {
    // The test uses the saved flags, as in DraggingBack, so a tool that found dragging off leaves
    // it off at the end.
    if (!(s.editorFlags & WEFLAG_OBJECT_DRAGGING)) return;
    gWorldEditorFlags &= uint16_t(~WEFLAG_OBJECT_DRAGGING);
    gRenderOptionFlags &= uint8_t(~kRenderHandlesBit);
    RedrawWorldView();
}
void DraggingBack(const T_SAVEDSTATE& s) {
    if (!(s.editorFlags & WEFLAG_OBJECT_DRAGGING)) return;
    gRenderOptionFlags |= kRenderHandlesBit;
    gWorldEditorFlags = s.editorFlags;
}

void ClearLights(const char* dialogue, const int32_t* ids, int32_t count) {
    if (uint8_t* d = FindDialogueByName(dialogue))
        for (int32_t i = 0; i < count; ++i) ClearDialItemFlags(d, ids[i], kLitItemStyle);
}
void Light(const char* dialogue, int32_t id) {
    if (uint8_t* d = FindDialogueByName(dialogue)) SetDialItemFlags(d, id, kLitItemStyle);
}

// Input events arrived while the window was polled: drained through the
// world dispatcher with the caller's data block in force. True when one of
// them ends the tool (its exit code kept for the editor's tick).
bool DrainToolEvents(const T_SAVEDSTATE& s, void* toolBlock, int32_t before, int32_t after, bool* ran) {
    *ran = false;
    // Whatever was queued before is dropped, so that only input from this poll is looked at. An
    // unchanged index or a zero code means nothing came.
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    if (gEventReadIndex == gEventWriteIndex || e.code == 0) return false;
    *ran = true;
    // The commands run from here expect the caller's dialogue data, not the tool's. The tool's
    // block is put back before the result is examined, so both outcomes leave it in force.
    s.RestoreData();
    const uint32_t r = DrainEvents(DispatchWorldCommand);
    SetDialogueData(toolBlock, before, after);
    if (r == 0) return false;
    // A result of 1 becomes MODE_QUIT; other non-zero results are passed on unchanged as the exit
    // code.
    gWorldEditorExitCode = r == 1 ? MODE_QUIT : int32_t(r);
    return true;
}

// ---- Position and Size -----------------------------------------------------------------------------

// The ancestors of the current object marked as open groups, with the flag
// words they had.
struct T_MARK {
    // The object is held by number rather than by address, so that it can be found again after
    // world bytes were inserted or removed.
    int16_t object;
    uint32_t flags;
};
std::vector<T_MARK> sMarked;

// Walks from the parent upwards and stops at object 0, the root, or at kMaxMarkedAncestors. The
// current object itself is not marked. Calling this twice without UnmarkAncestors between would
// lose the original flag words, since the list is cleared first.
void MarkAncestors() {
    sMarked.clear();
    uint8_t* h = Header(gCurrentObject);
    for (uint8_t* p = h ? ParentOf(h) : nullptr; p && int32_t(sMarked.size()) < kMaxMarkedAncestors; p = ParentOf(p)) {
        const int16_t n = LoadI16(p, OBJ_NUMBER);
        if (n == 0) break;
        const uint32_t flags = LoadU32(p, OBJ_FLAGS_A);
        sMarked.push_back({n, flags});
        StoreU32(p, OBJ_FLAGS_A, flags | FLAGA_OPEN_GROUP);
    }
}
// Writes back whole flag words, so a flag changed on an ancestor while it was marked is
// overwritten. The pointer pick and the drained events therefore run between an unmark and a new
// mark, which also follows a change of the current object.
void UnmarkAncestors() {
    for (const T_MARK& m : sMarked)
        if (uint8_t* p = Header(m.object)) StoreU32(p, OBJ_FLAGS_A, m.flags);
    sMarked.clear();
}

// A run of nudges ends when another command comes between: the nudges go
// on with their step only while the command before was of their kind.
int32_t sRunState = 0;
void CloseNudgeRun() {
    sRunState = 0;
    gLastCommandCode = kNoCode;
}

void MoveBoxArrow(uint32_t code) {
    if (!EditableCurrent()) return;
    if (code != WORLDCMD_CLONE && code != WORLDCMD_DUPLICATE_REPLACEMENT) {
        // The arrow buttons send one set of codes and the offset held in the block shifts them to
        // another nudge kind: an offset of 6 turns the first moving nudge into the first box
        // nudge. Clone and duplicate are commands of their own and must not be shifted.
        code += uint32_t(LoadI16(sMoveBlock, MOVBOX_ARROW_OFFSET));
        if (code >= kArrowFirst && code < kArrowFirst + kArrowCount)
            Light(kMoveBoxDialogue, gMoveBoxItemIds[code - kArrowFirst]);
    }
    const bool move = code >= kArrowFirst && code < kArrowFirst + 6;
    const bool box = code >= kArrowFirst + 6 && code < kArrowFirst + kArrowCount;
    const int32_t state = move ? 1 : box ? 2 : 0;
    // Going from moving to box nudges, or to a command that is neither, ends the run, so the next
    // nudge does not count as a continuation. The same kind again leaves the run open.
    if (sRunState != 0 && state != sRunState) CloseNudgeRun();
    sRunState = state;
    DispatchWorldCommand(code);
    SetCurrentObject(gCurrentObject);
    RedrawWorldView();
}

void MoveBoxParent() {
    // The marks belong to the old object's ancestors and go before the selection changes; they are
    // set anew for the new object at the end.
    UnmarkAncestors();
    CloseNudgeRun();
    const int16_t kept = gCurrentObject;
    uint8_t* h = Header(gCurrentObject);
    uint8_t* parent = h ? ParentOf(h) : nullptr;
    const int16_t to = parent ? LoadI16(parent, OBJ_NUMBER) : int16_t(-1);
    // No parent gives -1 and the root gives 0; in both cases the selection stays, because the root
    // cannot be edited.
    if (to < 1) SetCurrentObject(kept);
    else SetCurrentObject(to);
    RedrawWorldView();
    gLastCommandCode = kNoCode;
    WaitForPointerRelease();
    MarkAncestors();
}

bool RunMoveBoxPass(uint32_t code, const T_SAVEDSTATE& saved) {
    // The dialogue edits the step in the block. Copying it to gDefaultMoveStep before the code is
    // handled lets a nudge in this same pass use the new step.
    gMoveBoxStep = gDefaultMoveStep = LoadI32(sMoveBlock, MOVBOX_STEP);
    ClearLights(kMoveBoxDialogue, gMoveBoxItemIds, kArrowCount);
    if ((code & kPlaceToolCommandMask) == kPlaceToolCommandFamily) {
        MoveBoxArrow(code);
        return false;
    }
    switch (code) {
        case MOVBOX_GROUPS:
        case MOVBOX_WRAP:
        case MOVBOX_UNDO:
        case MOVBOX_INCLUDE:
            CloseNudgeRun();
            if (code == MOVBOX_GROUPS) {
                DispatchWorldCommand(WORLDCMD_SHOW_GROUP_OBJECTS);
                // The option bit is read back from the configuration after the command rather than
                // flipped here, so the dialogue shows what the command really left.
                uint16_t o = LoadU16(sMoveBlock, MOVBOX_OPTIONS);
                o = (gWorldConfigFlags & kShowGroupObjectsBit) ? uint16_t(o | MOVBOX_OPT_GROUPS_SHOWN)
                                                               : uint16_t(o & ~MOVBOX_OPT_GROUPS_SHOWN);
                StoreU16(sMoveBlock, MOVBOX_OPTIONS, o);
            } else if (code == MOVBOX_WRAP) {
                WrapBoxAroundChildren();
            } else if (code == MOVBOX_UNDO) {
                DispatchWorldCommand(COMMONCMD_UNDO);
            } else {
                DispatchWorldCommand(WORLDCMD_GROUP_ENCLOSED);
            }
            SetDialogueData(sMoveBlock, 0, kMoveBoxBlockSize);
            gLastCommandCode = kNoCode;
            RedrawWorldView();
            WaitForPointerRelease();
            return false;
        case MOVBOX_PARENT:
            MoveBoxParent();
            return false;
        case PLACETOOL_POINTER:
            // While the hand-over is shown a pointer code selects nothing and goes on to the event
            // draining below.
            if (HandOverShown()) break;
            UnmarkAncestors();
            CloseNudgeRun();
            gPointerPickCached = 0;
            DispatchWorldCommand(WORLDCMD_SELECT_AT_POINTER);
            RedrawWorldView();
            gLastCommandCode = kNoCode;
            sRunState = 0;
            MarkAncestors();
            return false;
        default:
            break;
    }
    // With a button still down the pass ends without polling, so the events are drained only after
    // the release.
    if (PointerHeld() && !HandOverShown()) return false;
    UnmarkAncestors();
    bool ran = false;
    const bool end = DrainToolEvents(saved, sMoveBlock, 0, kMoveBoxBlockSize, &ran);
    if (ran) {
        CloseNudgeRun();
        RedrawWorldView();
        gLastCommandCode = kNoCode;
    }
    MarkAncestors();
    return end;
}

// ---- Rotate --------------------------------------------------------------------------------------------

struct T_ROTATESTATE {
    // True from BeginUndoStep until the step's header is recorded or the step is rolled back;
    // changes in between share one undo step.
    bool stepOpen = false;
    // It stays false when OpenRotateStep inserts a record, which is how Cancel knows that the
    // record was made here and must go again.
    bool hadRecord = false;           // when the block was last loaded
    uint8_t kept[ROT_MIN_LENGTH] = {};  // the record as found, for Cancel
    uint16_t remembered[3] = {};      // the angles as last loaded
    bool end = false;
};

uint8_t* RotBlock() { return RotateBoxBlock(); }
uint16_t BlockAngle(int axis) { return LoadU16(RotBlock(), size_t(ROT_ANGLES + 2 * axis)); }
void SetBlockAngle(int axis, uint16_t v) { StoreU16(RotBlock(), size_t(ROT_ANGLES + 2 * axis), v); }
int16_t StepWord() { return LoadI16(gRotateBoxArea, 0); }

// A new record in the block: no angles, the centre at half the object's size
// (100 on each axis without a current object).
void NewRecordInBlock(uint8_t* b, const uint8_t* h) {
    // Used where the object has no record, so the dialogue always has a complete one to show. An
    // object of size 300 on an axis gets its centre at 150.
    std::memset(b, 0, kRotateBoxBlockSize);
    StoreI16(b, ATTRHEAD_TYPE, int16_t(ATTR_ROTATIONS));
    StoreU16(b, ATTRHEAD_LENGTH, uint16_t(ROT_MIN_LENGTH));
    for (int i = 0; i < 3; ++i)
        StoreI32(b, size_t(ROT_PIVOT + 4 * i), h ? LoadI32(h, size_t(OBJ_SIZE + 4 * i)) / 2 : 100);
}

int32_t RecordLength(const uint8_t* r) {
    // A record may be longer than the block; the cap keeps copies in either direction inside the
    // block.
    return std::min<int32_t>(LoadU16(r, ATTRHEAD_LENGTH), kRotateBoxBlockSize);
}

// The block from the current object: its record, or a new one.
void LoadRotateBlock(T_ROTATESTATE& st) {
    const uint8_t* h = Header(gCurrentObject);
    const uint8_t* r = h ? RotationsOf(gCurrentObject) : nullptr;
    if (r) {
        // Clearing first keeps bytes of a longer record loaded earlier from staying behind a
        // shorter one.
        std::memset(RotBlock(), 0, kRotateBoxBlockSize);
        std::memcpy(RotBlock(), r, size_t(RecordLength(r)));
    } else {
        NewRecordInBlock(RotBlock(), h);
    }
    st.hadRecord = r != nullptr;
    // Taken at each load, not once per run: after another object is selected or an undo, Cancel
    // goes back to the state of that later load.
    std::memcpy(st.kept, RotBlock(), sizeof st.kept);
    for (int i = 0; i < 3; ++i) st.remembered[i] = BlockAngle(i);
}

void SaveWorldUndo(const uint8_t* p, int32_t length) {
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p);
}

// Inserts the block as the object's rotations record right after its header
// (undo saved); false when the world could not grow.
bool InsertRecordFromBlock(int16_t n) {
    uint8_t* h = Header(n);
    if (!h) return false;
    // The old run length and flag word are saved before they change, and the insertion is recorded
    // as 0 bytes becoming ROT_MIN_LENGTH. Saving after ReplaceWorldBytes would keep the new values
    // instead of the old ones.
    SaveWorldUndo(h + OBJ_RUN_LENGTH, 2);
    SaveWorldUndo(h + OBJ_FLAGS_A, 4);
    StoreU32(h, OBJ_FLAGS_A, LoadU32(h, OBJ_FLAGS_A) | FLAGA_HAS_ROTATIONS);
    uint8_t* at = h + OBJ_HEADER_SIZE;
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, ROT_MIN_LENGTH, at);
    // The record's own length must equal the number of bytes inserted, whatever the block held
    // before.
    StoreU16(RotBlock(), ATTRHEAD_LENGTH, uint16_t(ROT_MIN_LENGTH));
    ReplaceWorldBytes(at, ROT_MIN_LENGTH, 0, gWorldBlock + gWorldBlockUsed, RotBlock());
    return !gOutOfMemoryFlag;
}

// The first change of a run opens its undo step: the record saved, or a new
// record made from the block. False when the world could not grow.
bool OpenRotateStep(T_ROTATESTATE& st) {
    if (st.stepOpen) return true;
    BeginUndoStep();
    // Set before the insertion can fail, so that the step already begun is still closed when the
    // tool ends.
    st.stepOpen = true;
    if (uint8_t* r = RotationsOf(gCurrentObject)) {
        SaveWorldUndo(r, RecordLength(r));
        return true;
    }
    return InsertRecordFromBlock(gCurrentObject);
}
void CloseRotateStep(T_ROTATESTATE& st) {
    if (st.stepOpen) RecordUndoStepHeader(kUndoStepPlaceTool);
    st.stepOpen = false;
}

// The block into the object's record (its length kept).
void WriteBlockToRecord() {
    uint8_t* r = RotationsOf(gCurrentObject);
    if (!r) return;
    const int32_t length = RecordLength(r);
    // The head with type and length is skipped: the record keeps its size in the world, and any
    // bytes beyond the block's size stay untouched.
    std::memcpy(r + kAttrHeadSize, RotBlock() + kAttrHeadSize, size_t(length - kAttrHeadSize));
    gDirtyFlags |= CHUNKBIT_WORLD;
}

// Removes the object's rotations record as one undo step; the block reset.
void DeleteRotations(T_ROTATESTATE& st) {
    uint8_t* h = Header(gCurrentObject);
    uint8_t* r = h ? RotationsOf(gCurrentObject) : nullptr;
    if (!r) return;
    // A step still open is finished first, so one Undo brings back the record and the next takes
    // back the turns before it.
    CloseRotateStep(st);
    BeginUndoStep();
    NewRecordInBlock(RotBlock(), h);
    // The full stored length is used, not the capped RecordLength, because the whole record has to
    // leave the world.
    const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
    SaveWorldUndo(h + OBJ_RUN_LENGTH, 2);
    SaveWorldUndo(h + OBJ_FLAGS_A, 4);
    StoreU32(h, OBJ_FLAGS_A, LoadU32(h, OBJ_FLAGS_A) & ~FLAGA_HAS_ROTATIONS);
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, 0, r);
    ReplaceWorldBytes(r, 0, length, gWorldBlock + gWorldBlockUsed, nullptr);
    RecordUndoStepHeader(kUndoStepPlaceTool);
    gDirtyFlags |= CHUNKBIT_WORLD;
    RedrawWorldView();
}

void SetCentreToHalfSize(uint8_t* copy) {
    if (const uint8_t* h = Header(gCurrentObject))
        for (int i = 0; i < 3; ++i) StoreI32(copy, size_t(ROT_PIVOT + 4 * i), LoadI32(h, size_t(OBJ_SIZE + 4 * i)) / 2);
}

// Centre: the rotations dialogue on a copy of the block. True when it
// deleted the record (the tool then ends).
bool RunCentre(T_ROTATESTATE& st) {
    uint8_t* copy = RotBlock() + ROTBOX_EDIT_COPY;
    std::memcpy(copy, RotBlock(), kRotateBoxBlockSize);
    // The larger reach before the copy takes in the block itself and the same two bytes ahead of
    // it that the Rotate dialogue uses.
    SetDialogueData(copy, ROTBOX_EDIT_COPY + 2, kRotateBoxBlockSize);
    CloseDialogueByName(kRotateBoxDialogue);
    uint32_t r = kNoCode;
    bool deleted = false;
    for (;;) {
        // Runs before each showing, so an answer other than delete, OK or cancel brings the
        // dialogue back with the centre at half the object's size.
        SetCentreToHalfSize(copy);
        r = uint32_t(RunDialogueByName(kRotationsDialogue));
        if (r == PLACETOOL_ROT_DELETE) {
            DeleteRotations(st);
            deleted = true;
            break;
        }
        if (r == kToolClose || r == kToolCancel) break;
    }
    SetDialogueData(RotBlock(), 2, kRotateBoxBlockSize);
    if (deleted) return true;
    if (r != kToolCancel) std::memcpy(RotBlock(), copy, kRotateBoxBlockSize);
    // The angles now in the block count as loaded. Otherwise OK in the Rotate tool would see them
    // as changed and overwrite the initial angles chosen in this dialogue.
    for (int i = 0; i < 3; ++i) st.remembered[i] = BlockAngle(i);
    return false;
}

// The codes that turn the current object (0x4D000001 .. 0x4D000008).
void RotateChange(uint32_t code, T_ROTATESTATE& st) {
    if (!EditableCurrent()) return;
    // The step opens before the block changes, so the undo data holds the record as it was. For an
    // object without a record the block is inserted here and filled with the new angle below.
    if (!OpenRotateStep(st)) {
        st.end = true;
        return;
    }
    const int16_t step = StepWord();
    if (code >= ROTBOX_X_MINUS && code <= ROTBOX_Z_PLUS) {
        const int index = int(code - ROTBOX_X_MINUS);
        Light(kRotateBoxDialogue, gRotateBoxItemIds[index]);
        // X minus, X plus, Y plus, Y minus, Z minus, Z plus.
        static constexpr int kAxis[6] = {0, 0, 1, 1, 2, 2};
        static constexpr int kSign[6] = {-1, 1, 1, -1, -1, 1};
        const int axis = kAxis[index];
        // Angles wrap in 16 bits: with a step of 8192, X minus from 0 gives 57344, and X plus from
        // there gives 65536, which is 0 again.
        const uint16_t v = uint16_t(BlockAngle(axis) + kSign[index] * step);
        SetBlockAngle(axis, v);
        StoreU16(RotBlock(), size_t(ROT_INITIAL + 2 * axis), v);
    } else if (code == ROTBOX_TAKE_INITIAL) {
        for (int i = 0; i < 3; ++i) StoreU16(RotBlock(), size_t(ROT_INITIAL + 2 * i), BlockAngle(i));
    } else if (code == ROTBOX_CENTRE) {
        for (int i = 0; i < 3; ++i) StoreU16(RotBlock(), size_t(ROT_INITIAL + 2 * i), BlockAngle(i));
        if (RunCentre(st)) {
            // The record is gone, so the tool ends without writing the block back.
            st.end = true;
            return;
        }
    }
    WriteBlockToRecord();
    RedrawWorldView();
}

void RotateDrag(T_ROTATESTATE& st) {
    // The selection may move to another object, so the step of the object turned before is closed
    // first; a whole drag then forms one step.
    CloseRotateStep(st);
    gPointerPickCached = 0;
    DispatchWorldCommand(WORLDCMD_SELECT_AT_POINTER);
    const int16_t x0 = gMouseState ? gMouseState->x : 0, y0 = gMouseState ? gMouseState->y : 0;
    const uint8_t* r = RotationsOf(gCurrentObject);
    const uint16_t startX = r ? LoadU16(r, ROT_ANGLES) : 0, startY = r ? LoadU16(r, ROT_ANGLES + 2) : 0;
    bool first = true;
    while (MainButtonHeld() && EditableCurrent()) {
        // Loading and opening the step wait for the first round of the loop, so a click released
        // at once leaves the record and the undo journal alone.
        if (first) {
            LoadRotateBlock(st);
            if (!st.hadRecord)
                for (int i = 0; i < 3; ++i) SetBlockAngle(i, 0);
            if (!OpenRotateStep(st)) {
                st.end = true;
                return;
            }
            first = false;
        }
        const int16_t step = StepWord();
        // Both angles are worked out from the start of the drag, not from the last round, so
        // rounding to the step does not add up. Moving left raises the Y angle and moving down
        // raises the X angle.
        int16_t y = int16_t(startY + int16_t((x0 - gMouseState->x) * kAngleUnitsPerPixel));
        int16_t x = int16_t(startX + int16_t((gMouseState->y - y0) * kAngleUnitsPerPixel));
        if (step != 0) {
            // Rounds towards zero to a multiple of the step: with 8192, 20000 becomes 16384 and
            // -20000 becomes -16384. A step of 0 turns the rounding off and would otherwise divide
            // by zero.
            y = int16_t(y / step * step);
            x = int16_t(x / step * step);
        }
        SetBlockAngle(1, uint16_t(y));
        SetBlockAngle(0, uint16_t(x));
        WriteBlockToRecord();
        // The bit is set only around this redraw, since the tool's command cleared it for its
        // whole run.
        gRedrawThroughMenus |= kRedrawThroughMenusBit;
        RedrawWorldView();
        gRedrawThroughMenus &= uint8_t(~kRedrawThroughMenusBit);
        if (!PumpMessages()) break;
    }
}

void RotateReload(T_ROTATESTATE& st) {
    // The root is treated like no object, so the block gets a new record with the centre at 100.
    if (gCurrentObject < 1) gCurrentObject = -1;
    LoadRotateBlock(st);
}

// One pass of the Rotate tool; true when the tool ends.
bool RunRotateBoxPass(uint32_t code, T_ROTATESTATE& st, const T_SAVEDSTATE& saved) {
    ClearLights(kRotateBoxDialogue, gRotateBoxItemIds, 6);
    if (code == PLACETOOL_POINTER && HandOverShown()) code = kNoCode;
    if (code >= ROTBOX_X_MINUS && code <= ROTBOX_TAKE_INITIAL) {
        RotateChange(code, st);
        return st.end;
    }
    switch (code) {
        case PLACETOOL_POINTER:
            RotateDrag(st);
            if (st.end) return true;
            RotateReload(st);
            return false;
        case ROTBOX_PARENT: {
            // Closed while the old object is still current, so that turns of the parent go into a
            // step of their own.
            CloseRotateStep(st);
            const int16_t kept = gCurrentObject;
            uint8_t* h = Header(gCurrentObject);
            uint8_t* parent = h ? ParentOf(h) : nullptr;
            const int16_t to = parent ? LoadI16(parent, OBJ_NUMBER) : int16_t(-1);
            SetCurrentObject(to < 1 ? kept : to);
            RedrawWorldView();
            gLastCommandCode = kNoCode;
            RotateReload(st);
            return false;
        }
        case ROTBOX_UNDO:
            // Closing first makes the run of turns a complete step that Undo can take back as a
            // whole. The block is then loaded again, because the record may have changed or gone.
            CloseRotateStep(st);
            DispatchWorldCommand(COMMONCMD_UNDO);
            SetDialogueData(RotBlock(), 2, kRotateBoxBlockSize);
            RotateReload(st);
            RedrawWorldView();
            WaitForPointerRelease();
            return false;
        case ROTBOX_DELETE:
            DeleteRotations(st);
            CloseDialogueByName(kRotateBoxDialogue);
            return true;
        case kToolCancel:
            if (!st.hadRecord) {
                if (st.stepOpen) {
                    // The record the arrows made goes with their step: the
                    // world is as it was and nothing is left for Undo.
                    st.stepOpen = false;
                    RollBackUndoStep(UNDO_GROUP_WORLD);
                    RedrawWorldView();
                } else {
                    // Without an open step there is nothing to roll back; a record whose step was
                    // closed meanwhile is removed by a new step, and without a record the call
                    // does nothing.
                    DeleteRotations(st);
                }
                CloseDialogueByName(kRotateBoxDialogue);
                return true;
            }
            if (uint8_t* r = RotationsOf(gCurrentObject))
                std::memcpy(r, st.kept, std::min<size_t>(sizeof st.kept, size_t(RecordLength(r))));
            return true;
        case kToolClose:
            if (gCurrentObject > 0 && Header(gCurrentObject)) {
                bool changed = false;
                for (int i = 0; i < 3; ++i) changed = changed || BlockAngle(i) != st.remembered[i];
                // Angles that differ from those last loaded become the initial angles too;
                // otherwise the initial angles stay as they are.
                if (changed)
                    for (int i = 0; i < 3; ++i) StoreU16(RotBlock(), size_t(ROT_INITIAL + 2 * i), BlockAngle(i));
                // Opening the step inserts the block when the object has no record, so OK leaves
                // the object with one even if nothing was turned.
                if (!OpenRotateStep(st)) return true;
                WriteBlockToRecord();
            }
            return true;
        default:
            break;
    }
    if (PointerHeld() && !HandOverShown()) return false;
    bool ran = false;
    const bool end = DrainToolEvents(saved, RotBlock(), 2, kRotateBoxBlockSize, &ran);
    if (ran) {
        CloseRotateStep(st);
        SetDialogueData(RotBlock(), 2, kRotateBoxBlockSize);
    }
    return end;
}

}  // namespace placetools

using namespace placetools;

void WorldCmd_PositionAndSize() {
    // The tool dispatches world commands while it runs, so the flag keeps it from being started
    // inside itself.
    if (gMoveBoxActive || !FindDialogueByName(kMoveBoxDialogue)) return;
    const T_SAVEDSTATE saved;
    gMoveBoxActive = 1;
    std::memset(sMoveBlock, 0, sizeof sMoveBlock);
    StoreU16(sMoveBlock, MOVBOX_OPTIONS,
             uint16_t((gWorldConfigFlags & kShowGroupObjectsBit) ? MOVBOX_OPT_COLLISIONS | MOVBOX_OPT_GROUPS_SHOWN
                                                                  : MOVBOX_OPT_COLLISIONS));
    StoreI32(sMoveBlock, MOVBOX_STEP, gMoveBoxStep);
    SetDialogueData(sMoveBlock, 0, kMoveBoxBlockSize);
    uint8_t* const keptPositionBlock = gPositionSizeBlock;
    gPositionSizeBlock = sMoveBlock;
    gLastCommandCode = kNoCode;
    gRedrawNoPresent = 1;
    gRedrawThroughMenus &= uint8_t(~kRedrawThroughMenusBit);
    gRepeatInterval = -1;
    DraggingOff(saved);
    sRunState = 0;
    MarkAncestors();
    for (;;) {
        const uint32_t code = uint32_t(RunDialogueByName(kMoveBoxDialogue));
        // Close, and also a window that could not be shown (cancel).
        if (code == kToolClose || code == kToolCancel) {
            // Closing runs no pass, so the step is read from the block here or a last edit would
            // be lost.
            gMoveBoxStep = LoadI32(sMoveBlock, MOVBOX_STEP);
            break;
        }
        if (RunMoveBoxPass(code, saved)) break;
    }
    CloseNudgeRun();
    FreeDragSnapshot();
    // The flag words must be back before the current object is set again and the editor goes on,
    // or the ancestors would stay marked as open groups.
    UnmarkAncestors();
    gRepeatInterval = saved.repeatInterval;
    gRedrawThroughMenus = saved.throughMenus;
    gDefaultMoveStep = saved.moveStep;
    saved.RestoreData();
    gPositionSizeBlock = keptPositionBlock;
    gRedrawNoPresent = 0;
    SetCurrentObject(gCurrentObject);
    TakeDragSnapshot();
    DraggingBack(saved);
    gMoveBoxActive = 0;
}

void WorldCmd_RotateObject() {
    if (gRotateBoxActive || !FindDialogueByName(kRotateBoxDialogue)) return;
    const T_SAVEDSTATE saved;
    SetDialogueData(RotBlock(), 2, kRotateBoxBlockSize);
    StoreI16(gRotateBoxArea, 0, gRotateBoxStep);
    DraggingOff(saved);
    T_ROTATESTATE st;
    LoadRotateBlock(st);
    gRedrawNoPresent = 1;
    gRedrawThroughMenus &= uint8_t(~kRedrawThroughMenusBit);
    gRepeatInterval = -1;
    gRotateBoxActive = 1;
    for (;;) {
        const uint32_t code = uint32_t(RunDialogueByName(kRotateBoxDialogue));
        const bool end = RunRotateBoxPass(code, st, saved);
        gRotateBoxStep = StepWord();
        if (end) break;
        if (gOutOfMemoryFlag && st.end) break;
    }
    RedrawWorldView();
    // Finishes a step left open by OK or by Cancel; after a roll back none is open and nothing is
    // recorded.
    CloseRotateStep(st);
    gRotateBoxStep = StepWord();
    gRedrawNoPresent = 0;
    DraggingBack(saved);
    gRotateBoxActive = 0;
    gRedrawThroughMenus = saved.throughMenus;
    gRepeatInterval = saved.repeatInterval;
    saved.RestoreData();
}

// Moves the box's origin to the lowest corner of the children and takes the shift off the centre
// and each child, so they stay in place. With the object at 1000 and children spanning 50 to 250,
// the position becomes 1050 and the size 200, and a child at 50 goes to 0: 1050 + 0 is still 1000
// + 50.
void WrapBoxAroundChildren() {
    uint8_t* h = EditableCurrent();
    if (!h) return;
    uint8_t* first = FollowObjectLink(h, OBJ_CHILD);
    if (!first) return;
    int32_t mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
    bool any = false;
    for (uint8_t* c = first; c; c = FollowObjectLink(c, OBJ_SIBLING)) {
        int32_t lo[3], hi[3];
        RotatedBox(c, RotationsOf(LoadI16(c, OBJ_NUMBER)), &lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
        for (int i = 0; i < 3; ++i) {
            // The first child sets the limits outright; starting from the zeros would wrongly draw
            // the origin into the box.
            mn[i] = any ? std::min(mn[i], lo[i]) : lo[i];
            mx[i] = any ? std::max(mx[i], hi[i]) : hi[i];
        }
        any = true;
    }
    BeginUndoStep();
    // Six 32-bit values in one save, for size and position together; this relies on the two lying
    // side by side.
    SaveWorldUndo(h + OBJ_SIZE, 24);
    for (int i = 0; i < 3; ++i) {
        const size_t p = size_t(OBJ_POSITION + 4 * i), s = size_t(OBJ_SIZE + 4 * i);
        // Unsigned arithmetic makes extreme coordinates wrap instead of being undefined signed
        // overflow.
        StoreI32(h, p, int32_t(uint32_t(LoadI32(h, p)) + uint32_t(mn[i])));
        StoreI32(h, s, int32_t(uint32_t(mx[i]) - uint32_t(mn[i])));
    }
    if (uint8_t* r = RotationsOf(gCurrentObject)) {
        SaveWorldUndo(r + ROT_PIVOT, 12);
        for (int i = 0; i < 3; ++i) {
            const size_t p = size_t(ROT_PIVOT + 4 * i);
            StoreI32(r, p, int32_t(uint32_t(LoadI32(r, p)) - uint32_t(mn[i])));
        }
    }
    for (uint8_t* c = first; c; c = FollowObjectLink(c, OBJ_SIBLING)) {
        SaveWorldUndo(c + OBJ_POSITION, 12);
        for (int i = 0; i < 3; ++i) {
            const size_t p = size_t(OBJ_POSITION + 4 * i);
            StoreI32(c, p, int32_t(uint32_t(LoadI32(c, p)) - uint32_t(mn[i])));
        }
    }
    RecordUndoStepHeader(kUndoStepWrapBox);
    gDirtyFlags |= CHUNKBIT_WORLD;
}
