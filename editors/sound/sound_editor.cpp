/*
 * Runs the sound editor as a mode and keeps the work copy that its commands edit. SelectSound
 * copies one record out of gSoundBlock into a separate work area; StoreEditedSound puts the
 * changed copy back as an undo step, and selecting another sound stores pending edits first.
 * SoundEditorTick enters the editor when it is not running, turns a menu choice into an event and
 * drains the events into DispatchSoundCommand. Commands end the mode by setting gSoundStepResult,
 * which the tick returns. The work area has to exist before a sound is selected, and after it
 * moves the devices must be handed its new address.
 */
#include "editors/sound/sound_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/pointer.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_open.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"

// Null when there is no current sound, otherwise equal to gSoundEditBuffer.
uint8_t* gSoundEditRecord;
// Points into gSoundBlock, so it has to be worked out again whenever the block may have moved.
uint8_t* gSoundCurrentRecord;
char gSoundCurrentName[32];
uint8_t gSoundEditModified;
int32_t gSoundTotalSamples;
int32_t gSoundViewSamples;
int32_t gSoundViewStart;
// Both are -1 when no block is marked. The end is itself a sample of the block, so it must stay
// below gSoundTotalSamples.
int32_t gSoundBlockStart = -1, gSoundBlockEnd = -1;
int32_t gSoundMark = -1;
uint8_t gSoundPlayNote = kSoundDefaultPlayNote;
uint8_t gSoundPlayState;
// Negative when no voice plays; while it is 0 or more, a tick without events redraws the waveform.
int32_t gSoundVoice = -1;
uint8_t gSoundWaveEdit;
// MODE_STAY keeps the editor going. Any other value is the mode to go to next, and it also stops
// LightSoundCommand from touching the menus.
int32_t gSoundStepResult = MODE_STAY;
uint8_t gSoundEditorRunning;
uint32_t gCurrentSoundCommand;
uint8_t gSoundScriptMode;

namespace {

// gSoundMenuData points kSoundMenuBefore bytes into this area, so the dialogue data has room on
// both sides of that pointer.
uint8_t gSoundMenuArea[kSoundMenuBefore + kSoundMenuAfter];
uint8_t gSoundEditorIconEntry[kEditorIconEntrySize];
// A press on the view is the waveform's pick; the second button the history menu.
constexpr uint32_t kIconCodes[4] = {0, SOUNDCMD_VIEW_PRESS, SOUNDCMD_HISTORY, 0};
T_COMMANDHISTORY gSoundCommandHistory = {{SOUNDCMD_PLAY, SOUNDCMD_STOP, SOUNDCMD_NEXT, SOUNDCMD_PREVIOUS,
                                          SOUNDCMD_SELECT}, {}};

constexpr const char* kMainMenu = "MENU_N_MAIN";
constexpr const char* kToolsMenu = "MENU_N_TOOLS";
constexpr const char* kStatusMenu = "MENU_N_STATUS";
constexpr int32_t kSoundKeyTable = 7;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr int32_t kLeastWorkArea = 0x8000;
constexpr int32_t kWorkAreaMargin = 0x4000;
constexpr int32_t kLoadOp = 1;  // sound device operation +4
constexpr uint32_t kSaveChangesAnswerSave = RESULT_OK;

uint8_t* gWorkArea;  // the engine block: kSoundDeviceLead bytes, then the work record
uint32_t gLastSoundCommand;
// A time on TimingClock: until then the code in gLastSoundCommand is not run again.
int32_t gSoundRepeatGuardTime;
uint8_t gSoundDispatchDepth;
bool gSoundTickFoundNothing;

// Engine values that EnterSoundEditor replaces with its own and ExitSoundEditor puts back.
struct T_SOUNDSAVED {
    uint8_t* iconSet = nullptr;
    int32_t instrumentsDirty = 0;
};
T_SOUNDSAVED gSaved;

void SetMenuData() { SetDialogueData(gSoundMenuData, kSoundMenuBefore, kSoundMenuAfter); }

const T_COMMANDRUN kRun = {&gSoundCommandHistory, LightSoundCommand, nullptr, nullptr};

bool EventPending() {
    // The mask wraps the index into the ring, which needs kEventRingSize to be a power of two. A
    // head event with code 0 counts as nothing pending.
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

int32_t RecordSamples(const uint8_t* rec) { return SoundSampleCount(rec); }

void Unselect() { gSoundBlockStart = gSoundBlockEnd = gSoundMark = -1; }

// No current sound.
void NoCurrentSound() {
    gSoundEditRecord = nullptr;
    gSoundCurrentRecord = nullptr;
    gSoundCurrentSlot = -1;
    gSoundCurrentName[0] = 0;
    gSoundTotalSamples = gSoundViewSamples = gSoundViewStart = 0;
    gSoundEditModified = 0;
    Unselect();
}

}  // namespace

uint8_t* const gSoundMenuData = gSoundMenuArea + kSoundMenuBefore;

// Call this after the work area moves or another record is copied into it, since the devices are
// given its address.
void HandWorkRecordToDevices() {
    if (!gSoundEditBuffer) return;
    for (int32_t i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        // The devices get the start of the whole area, kSoundDeviceLead bytes before the record
        // itself.
        CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, kLoadOp, gSoundEditBuffer - kSoundDeviceLead);
    }
}

// Makes the work area larger and keeps its contents. True also when it is already large enough;
// false without an area or when memory runs out, and then the pointers and the capacity stay as
// they were.
bool GrowSoundEditBuffer(int32_t capacity) {
    if (!gWorkArea || capacity <= gSoundEditCapacity) return gWorkArea != nullptr;
    uint8_t* const before = gWorkArea;
    const bool current = gSoundEditRecord != nullptr;
    auto* grown = static_cast<uint8_t*>(ReallocMemory(gWorkArea, kSoundDeviceLead + capacity));
    if (!grown) return false;
    // Only the added tail is cleared. Growing from 49152 to 60000 zeroes 10848 bytes, starting
    // 49152 bytes after the lead.
    std::memset(grown + kSoundDeviceLead + gSoundEditCapacity, 0, size_t(capacity - gSoundEditCapacity));
    gWorkArea = grown;
    gSoundEditBuffer = gWorkArea + kSoundDeviceLead;
    gSoundEditCapacity = capacity;
    if (current) gSoundEditRecord = gSoundEditBuffer;
    // The record's contents are unchanged, so the devices need telling only when the address is a
    // new one.
    if (gWorkArea != before) HandWorkRecordToDevices();
    return true;
}

// Unlike GrowSoundEditBuffer this drops the old contents: the new record is all zero, and filling
// it and handing it to the devices is left to the caller. The new area is allocated before the old
// one is freed, so a failure loses nothing.
bool NewSoundEditBuffer(int32_t capacity) {
    if (gSoundPlayState == SOUNDPLAY_RECORDING) StopAllSounds();
    auto* area = static_cast<uint8_t*>(AllocMemory(kSoundDeviceLead + capacity));
    if (!area) return false;
    std::memset(area, 0, size_t(kSoundDeviceLead + capacity));
    const bool current = gSoundEditRecord != nullptr;
    FreeMemory(gWorkArea);
    gWorkArea = area;
    gSoundEditBuffer = gWorkArea + kSoundDeviceLead;
    gSoundEditCapacity = capacity;
    gSoundEditRecord = current ? gSoundEditBuffer : nullptr;
    return true;
}

bool SoundEditingRefused() { return ChunkEditingRefused("SOUN"); }

void SoundCmd_NotAvailable() {
    if (!gSoundScriptMode) ShowNotAvailable(kSoundEditorName, SoundCommandName(gCurrentSoundCommand));
}

// Also 1 when there is no current sound, so a caller can divide by it.
int32_t WorkSampleBytes() {
    return gSoundEditRecord && LoadI16(gSoundEditRecord, SOUNDREC_FORMAT) == SOUNDFMT_16BIT ? 2 : 1;
}

uint8_t* WorkSamples() { return gSoundEditRecord ? gSoundEditRecord + SOUNDREC_SAMPLES : nullptr; }

// ---- the work copy ----------------------------------------------------------------------------------------

void FreeSoundEditBuffer() {
    if (gSoundPlayState == SOUNDPLAY_RECORDING) StopAllSounds();  // the device writes into the area
    gSoundPlayState = SOUNDPLAY_STOPPED;
    gSoundVoice = -1;
    FreeMemory(gWorkArea);
    gWorkArea = nullptr;
    gSoundEditBuffer = nullptr;
    gSoundEditCapacity = 0;
    gSoundEditRecord = nullptr;
}

// Frees the old area first, so edits worth keeping must be stored before the call. Afterwards
// gSoundEditRecord is null until a sound is selected.
bool AllocSoundEditBuffer() {
    FreeSoundEditBuffer();
    int32_t largest = 0;
    // Sizing for the longest record lets any sound of the block be selected without a new
    // allocation.
    for (const int32_t at : SoundRecordOffsets(gSoundBlock, gSoundBlockUsed))
        largest = std::max(largest, LoadI32(gSoundBlock, at + SOUNDREC_LENGTH));
    // With a longest record of 20000 bytes the floor wins: 32768 + 16384 = 49152. With 100000
    // bytes it is 100000 + 16384 = 116384.
    const int32_t capacity = std::max(largest, kLeastWorkArea) + kWorkAreaMargin;
    gWorkArea = static_cast<uint8_t*>(AllocMemory(kSoundDeviceLead + capacity));
    if (!gWorkArea) return false;
    std::memset(gWorkArea, 0, size_t(kSoundDeviceLead + capacity));
    gSoundEditBuffer = gWorkArea + kSoundDeviceLead;
    gSoundEditCapacity = capacity;
    return true;
}

// Makes slot n current and loads its record into the work area. The same slot may be given again:
// that reloads it but records no undo step.
void SelectSound(int32_t n) {
    // A recording fills the work record in place: it ends before another sound comes in.
    if (gSoundPlayState == SOUNDPLAY_RECORDING) {
        StopAllSounds();
        gSoundPlayState = SOUNDPLAY_STOPPED;
        gSoundVoice = -1;
    }
    if (!gSoundBlock || CountSounds() == 0 || !gSoundEditBuffer) {
        NoCurrentSound();
        DrawWaveform(0);
        return;
    }
    // This must come before gSoundCurrentSlot changes, because the store writes to the slot that
    // is current.
    if (gSoundEditModified) StoreEditedSound();
    // Storing can free the block when no named sound is left, so the test is made a second time.
    if (!gSoundBlock || CountSounds() == 0) {
        NoCurrentSound();
        DrawWaveform(0);
        return;
    }
    const int32_t count = CountSounds();
    // The number wraps at both ends: with 5 sounds, 5 becomes 0 and -1 becomes 4.
    if (n >= count) n = 0;
    if (n < 0) n = count - 1;
    if (n != gSoundCurrentSlot) {
        BeginUndoStep();
        // Saves the slot number while it still holds the old value, so that undo can return to the
        // sound being left.
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_ADDRESS, sizeof gSoundCurrentSlot, sizeof gSoundCurrentSlot,
                      reinterpret_cast<const uint8_t*>(&gSoundCurrentSlot));
        RecordUndoStepHeader(0);
    }
    gSoundCurrentSlot = int16_t(n);
    uint8_t* rec = SoundRecord(n);
    const int32_t length = LoadI32(rec, SOUNDREC_LENGTH);
    gSoundTotalSamples = gSoundViewSamples = RecordSamples(rec);
    GetSoundName(gSoundCurrentName, n);
    gSoundViewStart = 0;
    Unselect();
    gSoundCurrentRecord = rec;
    // A record can have outgrown the area since it was allocated. The new area is sized from the
    // block as it is now, so this record fits.
    if (length > gSoundEditCapacity && !AllocSoundEditBuffer()) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        NoCurrentSound();
        return;
    }
    std::memcpy(gSoundEditBuffer, rec, size_t(length));
    gSoundEditRecord = gSoundEditBuffer;
    HandWorkRecordToDevices();
    gSoundEditModified = 0;
    // A free slot is not drawn, so the free slots StepThroughSounds passes over do not show on the
    // way.
    if (std::strncmp(gSoundCurrentName, gEmptySlotName, sizeof gSoundCurrentName) != 0) DrawWaveform(0);
}

namespace {

// Moves by step (1 or -1) to the next slot in use, wrapping round the ends, and records the whole
// move as one undo step.
void StepThroughSounds(int32_t step) {
    if (!gSoundEditRecord) {
        SelectSound(0);
        return;
    }
    // Asked before anything changes: a refusal leaves the current sound and its edits in place.
    if (gSoundEditModified && !CheckUndoRoom(LoadI32(gSoundEditRecord, SOUNDREC_LENGTH))) return;
    if (gSoundEditModified) StoreEditedSound();  // a step of its own
    // The store may have removed the last sound together with its block.
    if (!gSoundEditRecord) {
        DrawWaveform(1);
        return;
    }
    // The free slots passed on the way are no choice of the user's: the
    // move is one step from the sound before to the one reached, and none
    // when a whole turn comes back to it.
    const int16_t start = gSoundCurrentSlot;
    DisableUndoRecording(1);
    // With slots 1 and 2 free, a step of 1 from slot 0 stops at slot 3. Comparing with start ends
    // the loop when every other slot is free.
    do {
        SelectSound(gSoundCurrentSlot + step);
    } while (gSoundEditRecord && SoundSlotFree(gSoundCurrentSlot) && gSoundCurrentSlot != start);
    DisableUndoRecording(0);
    if (gSoundEditRecord && gSoundCurrentSlot != start) {
        const int16_t reached = gSoundCurrentSlot;
        // The old number is put back for a moment because SaveUndoBytes is given the variable
        // itself, which must hold the value undo restores.
        gSoundCurrentSlot = start;
        BeginUndoStep();
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_ADDRESS, sizeof gSoundCurrentSlot, sizeof gSoundCurrentSlot,
                      reinterpret_cast<const uint8_t*>(&gSoundCurrentSlot));
        RecordUndoStepHeader(0);
        gSoundCurrentSlot = reached;
    }
    DrawWaveform(1);
}

}  // namespace

void NextSound() { StepThroughSounds(1); }
void PreviousSound() { StepThroughSounds(-1); }

void SelectSoundByName() {
    if (gSoundScriptMode) return;
    T_PICKENTRY* chosen = BuildSoundList(Msg(MSG_SELECT_SOUND), PICKFLAG_PRESELECT);
    if (!chosen) return;
    // A first entry without text means nothing was picked. The list is the caller's to free either
    // way.
    if (chosen[0].text) SelectSound(chosen[0].value);
    FreeMemory(chosen);
    DrawWaveform(1);
}

// Replaces the current slot's record with the work copy and writes its name, both in one undo
// step. Does nothing without a current sound.
void StoreEditedSound() {
    if (!gSoundEditRecord || !gSoundBlock || gSoundCurrentSlot < 0) return;
    uint8_t* rec = SoundRecord(gSoundCurrentSlot);
    if (!rec) return;
    const int32_t oldLength = LoadI32(rec, SOUNDREC_LENGTH);
    const int32_t newLength = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH);
    BeginUndoStep();
    // The old bytes go into the journal before they are overwritten; both lengths are given
    // because an edit can change the record's size.
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUNDS, oldLength, newLength, rec);
    // Kept as an offset because the insertion may move gSoundBlock, after which rec can no longer
    // be used.
    const int32_t at = int32_t(rec - gSoundBlock);
    InsertSoundBlockBytes(rec, newLength, oldLength, gSoundEditRecord);
    // gSoundEditModified stays set here, so the edit remains in the work copy and can be stored
    // later.
    if (gOutOfMemoryFlag) {
        RollBackUndoStep(UNDO_GROUP_SOUND);
        return;
    }
    gSoundCurrentRecord = gSoundBlock + at;
    gDirtyFlags |= CHUNKBIT_SOUNDS;
    // Looked up only after the insertion, for the same reason: the name record may have moved.
    if (uint8_t* name = FindSoundNameRecord(gSoundCurrentSlot)) {
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUNDS, kSoundNameSize, kSoundNameSize, name + SNDNAME_TEXT);
        StoreNameField(name + SNDNAME_TEXT, gSoundCurrentName);
    }
    RecordUndoStepHeader(0);
    // Cleared before the SelectSound below, which would otherwise call this function again.
    gSoundEditModified = 0;
    HandSoundsToDevices();
    HandWorkRecordToDevices();
    if (FreeSoundBlockIfEmpty()) {
        // No named sound is left and the block went: the journal's steps are
        // of its bytes.
        ResetUndoJournal();
        SelectSound(0);
        Unselect();
    }
}

// ---- undo and discard ---------------------------------------------------------------------------------

void UndoSoundEdit() {
    // Taken before the replay, since the step may itself change gSoundCurrentSlot;
    // SoundJournalReplayed compares the two.
    const int16_t slot = gSoundCurrentSlot;
    const std::string done = UndoLastStep(UNDO_GROUP_SOUND);
    SoundJournalReplayed(slot);
    ShowSoundPrompt(done.c_str());
}

void RedoSoundEdit() {
    const int16_t slot = gSoundCurrentSlot;
    const std::string done = RedoLastStep(UNDO_GROUP_SOUND);
    SoundJournalReplayed(slot);
    ShowSoundPrompt(done.c_str());
}

// Brings the editor's state back in line after undo or redo changed bytes underneath it. The
// argument is the slot that was current before the replay.
void SoundJournalReplayed(int16_t slot) {
    if (gSoundEditRecord) {
        if (gSoundCurrentSlot == slot) {
            gSoundTotalSamples = RecordSamples(gSoundEditRecord);
            gSoundViewSamples = std::min(gSoundViewSamples, gSoundTotalSamples);
            GetSoundName(gSoundCurrentName, gSoundCurrentSlot);
        } else {
            // The step went back to another sound. The work copy was of the
            // sound it left, whose stored bytes the step has put back: every
            // change of the work copy since that sound was chosen is a step of
            // its own, taken back before this one, so it is not stored again
            // (over a slot the step emptied, say) but let go.
            const int16_t wanted = gSoundCurrentSlot;
            // The slot number is set back to the sound being left, so that SelectSound makes the
            // change itself and loads the record.
            gSoundCurrentSlot = slot;
            gSoundEditModified = 0;
            DisableUndoRecording(1);
            SelectSound(wanted);
            DisableUndoRecording(0);
        }
    }
    if (gSoundEditRecord) {
        // A step that stored an edit, taken back, leaves the edit in the
        // work copy alone: it is modified whenever it differs from the block.
        const uint8_t* stored = gSoundCurrentSlot >= 0 ? SoundRecord(gSoundCurrentSlot) : nullptr;
        const int32_t length = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH);
        // The lengths are compared first, so memcmp runs only on records of equal size and does
        // not read past the stored one.
        gSoundEditModified = !stored || LoadI32(stored, SOUNDREC_LENGTH) != length ||
                             std::memcmp(stored, gSoundEditRecord, size_t(length)) != 0;
        // A block or mark beyond the sound the step left goes.
        if (gSoundBlockEnd >= gSoundTotalSamples || gSoundMark >= gSoundTotalSamples) Unselect();
    }
    DrawWaveform(1);
}

// Loads the stored record over the work copy. The modified flag is cleared first, or SelectSound
// would store the very edits being thrown away. The journal is emptied because its steps belong to
// the discarded copy.
void DiscardSoundEdits() {
    if (!CheckUndoRoom(-1)) return;
    gSoundEditModified = 0;
    const int16_t slot = gSoundCurrentSlot;
    gSoundCurrentSlot = -1;  // reloads even the same slot
    DisableUndoRecording(1);
    SelectSound(slot < 0 ? 0 : slot);
    DisableUndoRecording(0);
    ResetUndoJournal();
    DrawWaveform(1);
}

void SoundHistoryCommand() { RepeatFromHistory(&gSoundCommandHistory, gSoundDispatchDepth, DispatchSoundCommand); }

// ---- the sound file commands ----------------------------------------------------------------------------

void OpenSoundFileCommand() {
    // The edit has to be in the block before the file command runs, because the work area is
    // replaced below.
    if (gSoundEditModified) StoreEditedSound();
    // The journal's steps are of the sounds a loaded file replaces.
    if (FileCmd_LoadSounds() == 0) ResetUndoJournal();
    // The loaded sounds may be longer than the old ones, so the area is sized afresh.
    if (!AllocSoundEditBuffer()) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        NoCurrentSound();
        return;
    }
    gSoundEditModified = 0;
    gSoundCurrentSlot = -1;
    if (SoundEditingRefused()) {
        // Leaves the tick with a mode result and no sound selected.
        gSoundStepResult = MODE_SOUND_EDITOR;
        return;
    }
    // The work area is new: the first sound is loaded into it, no choice of the user's.
    DisableUndoRecording(1);
    SelectSound(0);
    DisableUndoRecording(0);
    DrawWaveform(1);
}

void SaveSoundFileCommand() {
    // The work copy is separate from the block, so pending edits must be moved there before
    // saving.
    if (gSoundEditModified) StoreEditedSound();
    FileCmd_SaveSounds();
    DrawWaveform(1);
}

void NewSoundFileCommand() {
    if (gSoundEditModified) StoreEditedSound();
    if (gDirtyFlags & CHUNKBIT_SOUNDS) {
        const uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL);
        // Any answer but OK cancels the command and leaves the sounds as they are.
        if (answer != kSaveChangesAnswerSave) return;
        FileCmd_SaveSounds();
    }
    StopAllSounds();
    // The devices let go of the block before it is freed, so they keep no pointer into released
    // memory.
    HandSoundBlockToDevices(nullptr);
    FreeMemory(gSoundBlock);
    gSoundBlock = nullptr;
    gSoundBlockUsed = gSoundBlockCapacity = 0;
    gDirtyFlags &= ~CHUNKBIT_SOUNDS;
    gSoundVoice = -1;
    gSoundPlayState = SOUNDPLAY_STOPPED;
    NoCurrentSound();
    // The journal's steps were of the sounds that went.
    ResetUndoJournal();
    // Without a block this takes the path for no current sound.
    SelectSound(0);
    DrawWaveform(1);
}

// ---- the mode ------------------------------------------------------------------------------------------

void PlaceSoundEditorIcon() {
    if (const T_SCREENDESC* s = CurrentScreen()) PlaceEditorIcon(gSoundEditorIconEntry, 0, 0, uint16_t(s->width), uint16_t(s->height));
}

namespace {

// A run of the engine that ends inside the editor ends the editor's run with
// it (its buffers go with the engine's memory): the next run enters the
// editor afresh.
void EndEditorRunWithTheEngine() {
    // ExitSoundEditor clears this flag, so after a normal exit the routine finds nothing to do.
    if (gSoundEditorRunning) {
        gSoundEditorRunning = 0;
        gEditorKind = EDITOR_NONE;
        FreeSoundStatusTexts();
        FreeSoundEditBuffer();
        NoCurrentSound();
    }
}

}  // namespace

// Returns 0 once the editor is running, otherwise the mode to go to instead. The checks that can
// fail come before the engine's values are replaced, so a failed entry has none to restore.
int32_t EnterSoundEditor() {
    gSoundVoice = -1;
    if (FindDialogueByName(kMainMenu) == nullptr) return MODE_BEHOLDER;
    // A damaged sound block is not edited: the alert names the fault.
    if (CheckSoundBlock() < 0) return MODE_BEHOLDER;
    std::memset(gSoundMenuArea, 0, sizeof gSoundMenuArea);
    if (!AllocSoundEditBuffer() || !AllocateSoundStatusTexts()) {
        FreeSoundEditBuffer();
        FreeSoundStatusTexts();
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return MODE_BEHOLDER;
    }
    gEditorKind = EDITOR_SOUND;
    gSoundMenuData[SNDMENU_EDITOR_KIND] = EDITOR_SOUND;
    StoreI16(gSoundMenuData, SNDMENU_FLAGS, SNDFLAG_NO_SOUND);
    StoreI16(gSoundMenuData, SNDMENU_TEXT_COUNTDOWN, 0);
    RefreshEditorMenus(gAllEditorMenusEnabled);
    gSaved.instrumentsDirty = gInstrumentsDirty;
    gInstrumentsDirty = 1;
    gSaved.iconSet = gIconSet;
    gIconSet = BuildEditorIconSet(gSoundEditorIconEntry, kIconCodes);
    gSoundEditModified = 0;
    gSoundPlayState = SOUNDPLAY_STOPPED;
    gSoundWaveEdit = 0;
    Unselect();
    RegisterExitRoutineOnce(EndEditorRunWithTheEngine);
    gSoundEditorRunning = 1;
    gSoundStepResult = MODE_STAY;
    SetMenuData();
    gDialogueRedraw = 0;
    OpenEditorMenus({kMainMenu, kToolsMenu, kStatusMenu});
    gDialogueRedraw = 1;
    SetMenuData();
    SelectKeyTable(kSoundKeyTable);
    gSoundCurrentSlot = -1;
    SelectSound(0);
    // The first sound that is not a free slot, or slot 0.
    if (gSoundEditRecord && SoundSlotFree(gSoundCurrentSlot)) {
        PreviousSound();
        NextSound();
    }
    // Drops the steps recorded by the selections above, so undo starts with the first change the
    // user makes.
    ResetUndoJournal();
    PlaceSoundEditorIcon();
    DrawWaveform(1);
    if (gSoundDeviceCount == 0 && !gSoundScriptMode) {
        ClearAllScreens();
        PresentFrame();
        AlertBox(Msg(MSG_NO_SOUND_DEVICE), ALERT_INFO, ALERT_BUTTONS_OK);
    }
    return 0;
}

// One pass of the editor: menus, then input, then commands. Returns MODE_STAY to be called again,
// or the mode to change to.
int32_t SoundEditorTick() {
    if (!gSoundEditorRunning) {
        const int32_t r = EnterSoundEditor();
        if (r != 0) return r;
    }
    if (ChunkEditingRefused("WRLD")) return RefuseProtectedWorld();
    gSoundStepResult = MODE_STAY;
    int32_t chosen;
    {
        DialogueDataScope scope(gSoundMenuData, kSoundMenuBefore, kSoundMenuAfter);
        chosen = RunDialogue("");
    }
    if (chosen >= 1) {
        // Discards the queued events so that the menu choice is the one event run in this tick.
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
    } else {
        PollInput();  // events posted since the last tick stay to be run
    }
    const bool pending = EventPending();
    gSoundTickFoundNothing = chosen < 1 && !pending && gSoundVoice < 0;
    if (pending) {
        const uint32_t r = DrainEvents(DispatchSoundCommand);
        // A result set by a command takes precedence. Otherwise 1 from the event loop means quit
        // and any other nonzero value is taken as a mode.
        if (r != 0 && gSoundStepResult == MODE_STAY) gSoundStepResult = r == 1 ? MODE_QUIT : int32_t(r);
    } else if (gSoundVoice >= 0) {
        DrawWaveform(1);
    }
    gEventReadIndex = gEventWriteIndex;
    // Repaints after something cleared the screen, but not when the editor is about to leave it.
    if (gScreenCleared && gSoundStepResult == MODE_STAY) {
        gScreenCleared = 0;
        DrawWaveform(0);
    }
    SetMenuData();
    std::this_thread::yield();
    return gSoundStepResult;
}

// True when the last tick had no choice, no event and no playing voice, so nothing needs another
// tick until input arrives.
bool SoundEditorWaits() { return gSoundTickFoundNothing && gSoundEditorRunning && gSoundStepResult == MODE_STAY; }

// Undoes EnterSoundEditor and returns the step result. A second call returns at once, because the
// running flag is already clear.
int32_t ExitSoundEditor() {
    if (!gSoundEditorRunning) return gSoundStepResult;
    if (gPointerHiddenForDraw) {
        ShowPointer();
        gPointerHiddenForDraw = 0;
    }
    // Runs while the work area still exists. If CheckUndoRoom refuses, the edits are not stored
    // and go with the area below.
    if (gSoundEditRecord && gSoundEditModified && CheckUndoRoom(LoadI32(gSoundEditRecord, SOUNDREC_LENGTH)))
        StoreEditedSound();
    gSoundEditorRunning = 0;
    gInstrumentsDirty = gSaved.instrumentsDirty;
    gIconSet = gSaved.iconSet;
    gEditorKind = EDITOR_NONE;
    // Sounds are stopped before the work area is freed, since a device may be using it.
    StopAllSounds();
    gSoundVoice = -1;
    gSoundPlayState = SOUNDPLAY_STOPPED;
    HandSoundsToDevices();
    gDialogueRedraw = 0;
    CloseEditorMenus({kStatusMenu, kToolsMenu, kMainMenu});
    gDialogueRedraw = 1;
    // Takes the dialogue data away only if it is still this editor's, leaving any other owner's
    // pointer alone.
    if (gDialogueData == gSoundMenuData) SetDialogueData(nullptr, 0, 0);
    FreeSoundStatusTexts();
    ClearAllScreens();
    FreeSoundEditBuffer();
    NoCurrentSound();
    return gSoundStepResult;
}

void LeaveSoundEditorMode() { ExitSoundEditor(); }

// Returns 0 on every path, so draining goes on; a command that ends the mode reports it through
// gSoundStepResult.
int32_t DispatchSoundCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return 0;
    // A nonzero low half of the result drops this command.
    if (ShowPendingMessage() & 0xFFFF) return 0;
    const T_COMMANDENTRY* row = FindSoundCommand(code);
    if (!row) {
        CallCommandFallback(code);
        return 0;
    }
    // A repeat of the last command within the guard time is dropped.
    if (code == gLastSoundCommand && TimingClock() < gSoundRepeatGuardTime) return 0;
    gLastSoundCommand = code;
    // Commands can nest, as when SoundHistoryCommand dispatches an earlier one. The outer code is
    // put back so that messages naming the current command stay right.
    const uint32_t outer = gCurrentSoundCommand;
    gCurrentSoundCommand = code;
    RunCommandRow(kRun, *row, code, gSoundDispatchDepth, gSoundRepeatGuardTime);
    gCurrentSoundCommand = outer;
    return 0;
}

void LightSoundCommand(uint32_t code, bool on) {
    if (gSoundStepResult != MODE_STAY) return;
    // The editor's own codes and the common codes are two separate ranges, each with its own
    // lights in the menu data.
    if (!SetCommandLight({{kSoundCommandBase, kSoundCommandSpan, gSoundMenuData + SNDMENU_LIGHTS},
                          {kCommonCommandBase, kCommonCommandSpan, gSoundMenuData + SNDMENU_COMMON_LIGHTS}},
                         code, on))
        return;
    if (gSoundEditorRunning) RefreshEditorStatus(gSoundMenuData, kSoundMenuBefore, kSoundMenuAfter);
}
