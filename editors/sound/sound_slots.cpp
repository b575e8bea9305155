// Whole sounds: create, duplicate, rename, delete; the play and sample
// pitches; resampling to the play pitch.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_import.h"
#include "editors/sound/sound_mode_state.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/sound_chunk.h"

namespace {

// The block a first created sound starts from: one silent "__EMPTY" record.
constexpr int32_t kBuiltInCapacity = 1024;
constexpr int32_t kBuiltInRecordLength = 64;
// The built-in block runs on without gaps: record at 256, list end word at 320, name table at 322,
// which is a 2-byte lead, a 40-byte name group and a 2-byte end word, so 366 bytes are in use.
// Changing one length moves all the offsets after it.
constexpr int32_t kBuiltInListEnd = kSoundRecordsAt + kBuiltInRecordLength;  // 320
constexpr int32_t kBuiltInTable = kBuiltInListEnd + kSoundListEndSize;      // 322
constexpr int32_t kBuiltInUsed = kBuiltInTable + 2 + kSoundNameGroupLength + 2;  // 366
constexpr const char* kBuiltInFileName = "Z.SND";
constexpr const char* kBuiltInKind = "Sound";
constexpr int32_t kBuiltInCounter = 1;
constexpr uint8_t kBuiltInVersionMajor = 3, kBuiltInVersionMinor = 63;
constexpr int32_t kWorkAreaMargin = 0x4000;
constexpr int32_t kRateCodeBytes = 13;  // the record's head up to its rate code
// Durations are counted in 1/256 units and half a unit is added before the division, so sample
// counts round to the nearest whole number instead of down.
constexpr uint32_t kRoundHalf = 128, kDurationUnit = 256;

// The slot a new sound goes into: the first free one, else one past the last.
int32_t FirstFreeSlot() {
    // A slot counts as free by its name alone; its samples are not looked at. Names "A",
    // "__EMPTY", "B" give 1, "A", "B" give 2, and an empty list gives 0.
    const std::vector<std::string> names = SoundNames();
    int32_t n = 0;
    while (n < int32_t(names.size()) && names[size_t(n)] != gEmptySlotName) ++n;
    return n;
}

void Unselect() { gSoundBlockStart = gSoundBlockEnd = gSoundMark = -1; }

// Builds the block in fresh memory and sets gSoundBlock, its capacity and its used size only at
// the end, so a failed allocation leaves the globals as they were.
bool MakeBuiltInBlock() {
    auto* block = static_cast<uint8_t*>(AllocMemory(kBuiltInCapacity));
    if (!block) return false;
    std::memset(block, 0, kBuiltInCapacity);
    std::memcpy(block, kChunkBanner, kChunkBannerSize);
    const std::string text = FormatChecked(Msg(MSG_CHUNK_HEADER_TEXT),
                                           {kBuiltInKind, kBuiltInFileName, kBuiltInCounter,
                                            int32_t(kBuiltInVersionMajor), int32_t(kBuiltInVersionMinor)});
    // The copy is cut so that at least one zero byte from the memset stays between the text and
    // the reserved byte, which keeps a long header text terminated.
    std::memcpy(block + CHUNK_TEXT, text.data(), std::min<size_t>(text.size(), CHUNK_RESERVED_BYTE - CHUNK_TEXT - 1));
    StoreI32(block, CHUNK_TABLE_OFFSET, kBuiltInTable);
    std::memcpy(block + CHUNK_TAG, "SOUN", 4);
    StoreI32(block, CHUNK_COUNTER, kBuiltInCounter);
    block[CHUNK_VERSION_MAJOR] = kBuiltInVersionMajor;
    block[CHUNK_VERSION_MINOR] = kBuiltInVersionMinor;
    uint8_t* rec = block + kSoundRecordsAt;
    StoreI16(rec, SOUNDREC_FORMAT, SOUNDFMT_8BIT);
    // The length counts the record's head as well as its samples. The samples stay zero from the
    // memset, which is silence because 8-bit samples are signed here.
    StoreI32(rec, SOUNDREC_LENGTH, kBuiltInRecordLength);
    rec[SOUNDREC_RATE] = SOUNDRATE_11025;
    StoreI16(block, kBuiltInListEnd, kSoundListEnd);
    StoreI16(block, kBuiltInTable, kNameLeadEnd);
    uint8_t* group = block + kBuiltInTable + 2;
    StoreU16(group, T_NAMERECORD::kKind, NAME_KIND_SOUND);
    StoreU16(group, T_NAMERECORD::kLength, kSoundNameRecordLength);
    StoreU16(group, SNDNAME_SLOT, 0);
    StoreNameField(group + SNDNAME_TEXT, gEmptySlotName);
    StoreU16(group, kSoundNameRecordLength, kNameGroupEnd);
    // This word fills bytes 364 and 365, directly behind the 40-byte group, and closes the name
    // table.
    StoreU16(block, kBuiltInUsed - 2, kNameGroupEnd);
    gSoundBlock = block;
    gSoundBlockCapacity = kBuiltInCapacity;
    gSoundBlockUsed = kBuiltInUsed;
    return true;
}

// An offset of zero or less means there is no table. One too close to the end of the used bytes to
// hold even an empty table is also treated as absent.
bool TablePresent() {
    const int32_t table = LoadI32(gSoundBlock, CHUNK_TABLE_OFFSET);
    return table > 0 && table <= gSoundBlockUsed - kEmptySoundNameTableLength;
}

// Slot n's name record, made (with its default name) when it has none; the
// bytes the making adds are journalled into the open step.
uint8_t* NameRecordJournalled(int32_t n) {
    if (!gSoundBlock || n < 0) return nullptr;
    if (uint8_t* rec = FindSoundNameRecord(n)) return rec;
    if (!TablePresent()) {
        // Creating the table changes two places, so both are journalled beforehand: the four
        // offset bytes, overwritten in place, and the new bytes at the end of the block, saved
        // with an old length of 0.
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_NAMES, 4, 4, gSoundBlock + CHUNK_TABLE_OFFSET);
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_NAMES, 0, kEmptySoundNameTableLength, gSoundBlock + gSoundBlockUsed);
        if (EnsureSoundNameTable() < 0) return nullptr;
    }
    // The front is worked out from the globals after the table step, because the offset may have
    // been written just now.
    uint8_t* front = NameTableGroups(gSoundBlock + LoadI32(gSoundBlock, CHUNK_TABLE_OFFSET), gSoundBlock + gSoundBlockUsed);
    if (!front) return nullptr;
    // An old length of 0 marks an insertion: Undo has to take the whole new group out again from
    // the front of the groups.
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_NAMES, 0, kSoundNameGroupLength, front);
    if (SetSoundNameRecord(n, DefaultSoundName(n).c_str()) < 0) return nullptr;
    return FindSoundNameRecord(n);
}

std::string RecordName(const uint8_t* rec) {
    const char* text = reinterpret_cast<const char*>(rec + SNDNAME_TEXT);
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    return std::string(text, strnlen(text, kSoundNameSize - 1));
}

// Runs a one-byte dialogue on `value`; true on OK.
bool AskByte(const char* dialogue, uint8_t* value) {
    // The dialogue works directly on the byte at `value`, so callers pass a local copy and take it
    // over only when the answer is true.
    DialogueDataScope scope(value, 0, 1);
    return uint32_t(RunDialogue(dialogue)) == RESULT_OK;
}

// Both callers roll back their open undo step before they come here, so selecting the current slot
// again reloads the sound as the block holds it.
void NoMemoryForWorkArea() {
    AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
    AllocSoundEditBuffer();
    SelectSound(gSoundCurrentSlot);
}

}  // namespace

void CreateSound() {
    if (!CheckUndoRoom(-1)) return;
    // The work copy is about to be overwritten, so a pending edit has to reach the block first.
    if (gSoundEditModified) StoreEditedSound();
    uint8_t block[kNewSoundBlockSize] = {};
    StoreI16(block, NEWSOUND_SIXTEEN, 0);
    StoreU16(block, NEWSOUND_DURATION, kNewSoundDefaultDuration);
    {
        DialogueDataScope scope(block, 0, kNewSoundBlockSize);
        if (uint32_t(RunDialogue("EDIT_NEWSOUND")) != RESULT_OK) return;
    }
    const bool sixteen = LoadI16(block, NEWSOUND_SIXTEEN) != 0;
    // A duration of 256 gives exactly kSoundBaseRate samples and 384 gives one and a half times as
    // many. The count is in 8-bit samples, hence the doubling below for 16 bits.
    int32_t bytes = int32_t((uint32_t(LoadU16(block, NEWSOUND_DURATION)) * kSoundBaseRate + kRoundHalf) / kDurationUnit);
    if (sixteen) bytes *= 2;
    if (!gSoundBlock) {
        if (!MakeBuiltInBlock()) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
        gSoundCurrentRecord = gSoundBlock + kSoundRecordsAt;
        // Its free slot is current, as in a block that had one: the step
        // below then keeps the work copy, which Undo and Redo put back.
        DisableUndoRecording(1);
        SelectSound(0);
        DisableUndoRecording(0);
    }
    // One step: the work copy as it was, then the sound stored. When the
    // sound goes into the current (free) slot, Undo leaves that slot current
    // and only the work copy's record gives it back its empty sound. (Into
    // another slot, Undo selects the slot before, which reloads it.)
    const int32_t newLength = kSoundRecordHead + bytes;
    BeginUndoStep();
    // StoreAsNewSound and the name dialogue it runs each begin and end steps of their own. Holding
    // the steps joins these to the work copy saved below, so one Undo takes back the whole
    // creation.
    HoldUndoSteps(1);
    if (gSoundEditRecord && gSoundEditRecord == gSoundEditBuffer && gSoundCurrentSlot >= 0 &&
        gSoundCurrentSlot == FirstFreeSlot())
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, LoadI32(gSoundEditRecord, SOUNDREC_LENGTH), newLength,
                      gSoundEditRecord);
    // The capacity is compared with the sample bytes plus the margin; the margin also has to cover
    // the record's head, which `bytes` leaves out.
    if (!gSoundEditRecord || !gSoundEditBuffer || gSoundEditCapacity < bytes + kWorkAreaMargin) {
        if (!NewSoundEditBuffer(bytes + kWorkAreaMargin)) {
            HoldUndoSteps(0);
            RollBackUndoStep(UNDO_GROUP_SOUND);
            NoMemoryForWorkArea();
            return;
        }
        HandWorkRecordToDevices();
    }
    gSoundEditRecord = gSoundEditBuffer;
    // gSoundEditModified is not raised after this overwrite. If it were, StoreAsNewSound would
    // first store the new silent record into the slot that is still current.
    std::memset(gSoundEditRecord, 0, size_t(kSoundRecordHead + bytes));
    StoreI16(gSoundEditRecord, SOUNDREC_FORMAT, sixteen ? SOUNDFMT_16BIT : SOUNDFMT_8BIT);
    StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, kSoundRecordHead + bytes);
    gSoundEditRecord[SOUNDREC_RATE] = SOUNDRATE_11025;
    // The view counts samples, not bytes, so 16-bit sounds halve the byte count.
    gSoundTotalSamples = gSoundViewSamples = sixteen ? bytes / 2 : bytes;
    gSoundViewStart = 0;
    Unselect();
    StoreAsNewSound();
    HoldUndoSteps(0);
    RecordUndoStepHeader(0);
}

// Copies the work record into the first free slot, replacing the empty record there, or appends it
// when no slot is free. The new slot becomes current and the user is asked for its name, all as
// one undo step.
void StoreAsNewSound() {
    if (!gSoundBlock || !gSoundEditRecord) {
        DrawWaveform(1);
        return;
    }
    const int32_t length = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH);
    if (!CheckUndoRoom(length)) return;
    // An edit belongs to the current slot and is written there first; the same samples then go
    // into the new slot too. The pointers are tested again afterwards.
    if (gSoundEditModified) StoreEditedSound();
    if (!gSoundBlock || !gSoundEditRecord) return;
    const int32_t count = CountSounds();
    const int32_t target = FirstFreeSlot();
    // With three sounds and slot 1 empty, the target is 1 and its record is replaced. With none
    // empty, the target is 3 and the offset is the place just behind the last record.
    const int32_t at = target < count ? SoundRecordOffset(target) : SoundRecordOffset(count);
    if (at < 0) return;
    // An old length of 0 turns the replacement below into a pure insertion.
    const int32_t oldLength = target < count ? LoadI32(gSoundBlock, at + SOUNDREC_LENGTH) : 0;
    BeginUndoStep();
    HoldUndoSteps(1);
    // The current slot number is journalled before it changes, so that Undo also returns to the
    // slot that was current.
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_ADDRESS, sizeof gSoundCurrentSlot, sizeof gSoundCurrentSlot,
                  reinterpret_cast<const uint8_t*>(&gSoundCurrentSlot));
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUNDS, oldLength, length, gSoundBlock + at);
    InsertSoundBlockBytes(gSoundBlock + at, length, oldLength, gSoundEditRecord);
    // The insertion reports failure through this flag. The current slot has not been changed yet,
    // so rolling back the step is enough.
    if (gOutOfMemoryFlag) {
        HoldUndoSteps(0);
        RollBackUndoStep(UNDO_GROUP_SOUND);
        return;
    }
    gSoundCurrentSlot = int16_t(target);
    // The record's address is looked up anew, since the insertion can shift records and change the
    // block.
    gSoundCurrentRecord = SoundRecord(target);
    gDirtyFlags |= CHUNKBIT_SOUNDS;
    // Voices are stopped before the devices get the changed block, as they could still be reading
    // sample data at the old places.
    StopAllSounds();
    HandSoundsToDevices();
    HandWorkRecordToDevices();
    GetSoundName(gSoundCurrentName, target);
    gSoundEditModified = 0;
    Launch_EDIT_N_NAME();
    HoldUndoSteps(0);
    RecordUndoStepHeader(0);
    gSoundViewStart = 0;
    Unselect();
    gSoundEditModified = 0;
    DrawWaveform(1);
}

// Asks for the current sound's name until an acceptable one is given. A name that CheckSoundName
// refuses is asked for again as typed; any answer other than OK puts the starting name back and
// asks again.
void Launch_EDIT_N_NAME() {
    if (!gSoundEditRecord || !gSoundBlock || gSoundCurrentSlot < 0) return;
    const int32_t slot = gSoundCurrentSlot;
    BeginUndoStep();
    uint8_t* rec = NameRecordJournalled(slot);
    if (!rec) {
        RecordUndoStepHeader(0);
        return;
    }
    char text[kSoundNameBlockSize] = {};
    std::string name = RecordName(rec);
    if (name == gEmptySlotName) name = DefaultSoundName(slot);
    std::memcpy(text, name.data(), std::min<size_t>(name.size(), kSoundNameSize - 1));
    // The second half of the block keeps the starting name, from which the loop restores the first
    // half.
    std::memcpy(text + kSoundNameEditSize, text, kSoundNameEditSize);
    bool accepted = false;
    for (;;) {
        uint32_t result;
        {
            DialogueDataScope scope(text, 0, kSoundNameBlockSize);
            result = uint32_t(RunDialogue("EDIT_N_NAME"));
        }
        text[kSoundNameSize - 1] = 0;
        // Without a dialogue that can ask, the name stays as it was.
        if (gRunShowedNothing) break;
        if (result == RESULT_OK) {
            if (CheckSoundName(text, slot)) {
                accepted = true;
                break;
            }
            continue;
        }
        std::memcpy(text, text + kSoundNameEditSize, kSoundNameEditSize);
    }
    // The record is looked up again after the dialogue instead of trusting the pointer taken
    // before it.
    rec = FindSoundNameRecord(slot);
    if (accepted && rec) {
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_NAMES, kSoundNameSize, kSoundNameSize, rec + SNDNAME_TEXT);
        StoreNameField(rec + SNDNAME_TEXT, text);
        std::snprintf(gSoundCurrentName, sizeof gSoundCurrentName, "%s", text);
        gDirtyFlags |= CHUNKBIT_SOUNDS;
    }
    RecordUndoStepHeader(0);
    DrawWaveform(1);
}

// Empties the current slot: the work record becomes the shortest silent sound, named as a free
// slot, and is stored. The slot itself remains, so the numbers of the other sounds do not change.
void ResetSoundEditBuffer() {
    if (!CheckUndoRoom(-1)) return;
    if (!gSoundEditRecord || !gSoundBlock || gSoundCurrentSlot < 0) return;
    // The free slot's name is written through its name record.
    if (!FindSoundNameRecord(gSoundCurrentSlot) &&
        SetSoundNameRecord(gSoundCurrentSlot, DefaultSoundName(gSoundCurrentSlot).c_str()) < 0)
        return;
    std::memset(gSoundEditRecord, 0, kSoundLeastRecordLength);
    StoreI16(gSoundEditRecord, SOUNDREC_FORMAT, SOUNDFMT_8BIT);
    StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, kSoundLeastRecordLength);
    gSoundEditRecord[SOUNDREC_RATE] = SOUNDRATE_11025;
    std::snprintf(gSoundCurrentName, sizeof gSoundCurrentName, "%s", gEmptySlotName);
    gSoundTotalSamples = gSoundViewSamples = kSoundLeastSampleBytes;
    gSoundViewStart = 0;
    Unselect();
    gSoundEditModified = 1;
    StoreEditedSound();
    if (gSoundBlock) {
        // With the flag down, moving to the next sound finds no pending edit to store a second
        // time.
        gSoundEditModified = 0;
        NextSound();
    }
    // Clearing the journal means that emptying a slot cannot be undone, nor can the steps before
    // it.
    ResetUndoJournal();
    DrawWaveform(1);
}

void PlayPitchCommand() {
    // The play note is editor state and not part of the record, so no undo step is made and the
    // sound is not marked as modified.
    uint8_t note = gSoundPlayNote;
    if (AskByte("EDIT_N_PPTCH", &note)) gSoundPlayNote = note;
    DrawWaveform(1);
}

void SamplePitchCommand() {
    if (!gSoundEditRecord) return;
    uint8_t code = gSoundEditRecord[SOUNDREC_RATE];
    // A code answered OK unchanged, or the dialog cancelled, changes nothing.
    if (AskByte("EDIT_N_SPTCH", &code) && code != gSoundEditRecord[SOUNDREC_RATE]) {
        BeginUndoStep();
        // Only the rate code changes; the samples stay as they are, so a single byte is
        // journalled.
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, 1, 1, gSoundEditRecord + SOUNDREC_RATE);
        gSoundEditRecord[SOUNDREC_RATE] = code;
        RecordUndoStepHeader(0);
        gSoundEditModified = 1;
    }
    DrawWaveform(1);
}

// Rewrites the samples so that the sound keeps its pitch when its rate code becomes the play note.
// It reads the stored record and writes the work copy, so input and output never overlap.
void ResampleCommand() {
    if (!gSoundEditRecord) return;
    HideBlockCommand();
    if (gSoundPlayNote == gSoundEditRecord[SOUNDREC_RATE]) return;
    if (!CheckUndoRoom(-1)) return;
    // The source is the record in the block, so it must hold the latest edit before it is read.
    if (gSoundEditModified) StoreEditedSound();
    const uint8_t* source = gSoundEditRecord && gSoundCurrentSlot >= 0 ? SoundRecord(gSoundCurrentSlot) : nullptr;
    if (!source) return;
    const int32_t rate = SoundRateForStep(int32_t(gSoundPlayNote) - source[SOUNDREC_RATE]);
    // This is how far the reading position advances per output sample: 2.0 halves the sound, 0.5
    // doubles it. 1000 source bytes thus become 500 or 2000.
    const float step = float(rate) * (1.0f / float(kSoundBaseRate));
    const int32_t sourceBytes = LoadI32(source, SOUNDREC_LENGTH) - kSoundRecordHead;
    const double outBytes = std::trunc(double(sourceBytes) / double(step));
    if (outBytes > double(kSoundMaxSampleBytes)) {
        AlertBox(Msg(MSG_SOUND_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    int32_t n = int32_t(outBytes);
    // One undo step: the work record as it was, replaced by the resampled one.
    const bool sixteenBits = LoadI16(source, SOUNDREC_FORMAT) == SOUNDFMT_16BIT;
    // A 16-bit sound needs whole samples, so an odd byte count is rounded down: 501 becomes 500.
    const int32_t newLength = kSoundRecordHead + (sixteenBits ? 2 * (n / 2) : n);
    BeginUndoStep();
    if (!SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, LoadI32(gSoundEditRecord, SOUNDREC_LENGTH), newLength,
                       gSoundEditRecord)) {
        RollBackUndoStep(UNDO_GROUP_SOUND);
        return;
    }
    // More room is needed only when the step is below 1; otherwise the result is no longer than
    // the source, which the work area already holds.
    if (rate < kSoundBaseRate && gSoundEditCapacity < n + kWorkAreaMargin) {
        if (!NewSoundEditBuffer(n + kWorkAreaMargin)) {
            RollBackUndoStep(UNDO_GROUP_SOUND);
            NoMemoryForWorkArea();
            return;
        }
        gSoundEditRecord = gSoundEditBuffer;
        // The new area is zeroed, so the head up to the rate code is copied from the source;
        // length and rate are set after the loop. The source lies in the sound block and survives
        // the exchange of the work area.
        std::memcpy(gSoundEditRecord, source, kRateCodeBytes);
        HandWorkRecordToDevices();
    }
    const bool sixteen = LoadI16(source, SOUNDREC_FORMAT) == SOUNDFMT_16BIT;
    const int32_t inCount = SoundSampleCount(source);
    // From here on `n` counts samples instead of bytes.
    if (sixteen) n /= 2;
    auto in = [&](int64_t k) -> float {
        if (inCount <= 0) return 0.0f;
        // The index is held at the last sample, so reading the right-hand neighbour at the end
        // repeats that sample instead of running past the record.
        k = std::min<int64_t>(k, inCount - 1);
        return sixteen ? float(LoadI16(source, kSoundRecordHead + 2 * int32_t(k)))
                       : float(int8_t(source[kSoundRecordHead + k]));
    };
    uint8_t* out = gSoundEditRecord + kSoundRecordHead;
    int64_t k = 0;
    float f = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Mixes two neighbouring samples by the fraction and cuts towards zero: 10 and 13 at 0.5
        // give 11. The result lies between the two, so it fits the sample width.
        const double v = std::trunc((1.0 - double(f)) * in(k) + double(f) * in(k + 1));
        if (sixteen) StoreI16(out, 2 * i, int16_t(int32_t(v)));
        else out[i] = uint8_t(int8_t(int32_t(v)));
        f += step;
        const float whole = std::trunc(f);
        // The whole part moves into `k` and `f` stays below 1, which keeps the fraction precise in
        // long sounds. With a step of 1.5 the positions are 0, then 1 and a half, then 3.
        k += int64_t(whole);
        f -= whole;
    }
    gSoundEditRecord[SOUNDREC_RATE] = gSoundPlayNote;
    gSoundTotalSamples = gSoundViewSamples = n;
    StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, kSoundRecordHead + (sixteen ? 2 * n : n));
    // The journal was given `newLength` before the loop, so Undo and Redo depend on the finished
    // record having exactly this length.
    assert(LoadI32(gSoundEditRecord, SOUNDREC_LENGTH) == newLength);
    RecordUndoStepHeader(0);
    // The result is in the work copy alone so far; the block keeps the old samples until the edit
    // is stored.
    gSoundEditModified = 1;
    gSoundViewStart = 0;
    Unselect();
    DrawWaveform(1);
}
