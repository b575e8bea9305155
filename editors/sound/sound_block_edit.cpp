// Block editing of the work record and the sound clipboard.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_mode_state.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/field_utils.h"
#include "engine/shell_services.h"
#include "engine/storage/sound_chunk.h"

namespace {

// Full scale for RescaleCommand. The negative side is held to the same size, so 16-bit results
// stay within -32767..32767.
constexpr int32_t kFull16 = 32767;
constexpr int32_t kFull8 = 127;
constexpr int32_t kWidenShift = 8;  // 8-bit into 16-bit: x 256; back: arithmetic shift
constexpr int32_t kGrowSlack = 16;  // room for the byte mover beyond a grown record

int32_t Width() { return WorkSampleBytes(); }

// Counts bytes, record head included; subtract kSoundRecordHead to get the sample bytes.
int32_t RecordLength() { return LoadI32(gSoundEditRecord, SOUNDREC_LENGTH); }

// Samples are signed at both widths: an 8-bit byte of 0xFF reads as -1, and silence is 0.
int32_t Sample(int32_t i) {
    const uint8_t* p = WorkSamples();
    return Width() == 2 ? LoadI16(p, 2 * i) : int32_t(int8_t(p[i]));
}

// Stored at the record's width without clamping (the value wraps).
void PutSample(int32_t i, int64_t v) {
    uint8_t* p = WorkSamples();
    // The cast keeps the low 16 bits, so 40000 is stored as -25536.
    if (Width() == 2) StoreI16(p, 2 * i, int16_t(uint16_t(uint64_t(v))));
    else p[i] = uint8_t(uint64_t(v));
}

uint8_t* SampleAt(int32_t i) { return WorkSamples() + int64_t(i) * Width(); }

// A block inside the sound: 0 <= start <= end < the sample count.
bool BlockInside() {
    // Also false without a record, which lets most commands use this as their only guard.
    return gSoundEditRecord && gSoundBlockStart >= 0 && gSoundBlockStart <= gSoundBlockEnd &&
           gSoundBlockEnd < gSoundTotalSamples;
}

// Must run before the length field is overwritten, since it saves the old value.
void JournalLength() {
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, 4, 4, gSoundEditRecord + SOUNDREC_LENGTH);
}

// For edits that keep the size: call it before the first sample of start..end (both inclusive)
// changes.
void JournalSamples(int32_t start, int32_t end) {
    const int32_t bytes = (end - start + 1) * Width();
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, bytes, bytes, SampleAt(start));
}

// The view after the sample count changed.
void KeepViewInside() {
    // The lower bound drops to 0 for an empty sound, so the clamp's limits stay in order. With
    // 1000 samples and a view of 400 starting at 800, the start moves back to 600.
    gSoundViewSamples = std::clamp(gSoundViewSamples, std::min(1, gSoundTotalSamples), gSoundTotalSamples);
    if (gSoundViewSamples <= 0) gSoundViewSamples = gSoundTotalSamples;
    gSoundViewStart = std::clamp(gSoundViewStart, 0, std::max(0, gSoundTotalSamples - gSoundViewSamples));
}

void Changed() {
    gSoundEditModified = 1;
    KeepViewInside();
    DrawWaveform(1);
}

// Removes samples start..end (journalled into the open step); a record left
// shorter than the least length is filled up with silence.
void RemoveSamples(int32_t start, int32_t end) {
    assert(gSoundEditRecord && start >= 0 && start <= end);
    const int32_t w = Width();
    const int32_t n = (end - start + 1) * w;
    const int32_t length = RecordLength();
    JournalLength();
    // Offset of the first byte after the range. It equals the length when the range ends at the
    // last sample; then nothing is left to move and the record is just shortened.
    const int32_t from = kSoundRecordHead + (end + 1) * w;
    if (from <= length) {
        StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, length - n);
        // The removed bytes go into the journal (n bytes before, none after) before the tail
        // slides down over them.
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, n, 0, SampleAt(start));
        CopyInSlices(SampleAt(start), gSoundEditRecord + from, length - from);
        gSoundTotalSamples -= end - start + 1;
    }
    // The sample count is set from the least size here, so it covers the added silence as well as
    // the samples that were kept.
    if (RecordLength() < kSoundLeastRecordLength) {
        const int32_t kept = RecordLength() - kSoundRecordHead;
        std::memset(WorkSamples() + kept, 0, size_t(kSoundLeastSampleBytes - kept));
        StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, kSoundLeastRecordLength);
        gSoundTotalSamples = kSoundLeastSampleBytes / w;
    }
}

// Asks for journal room; true to go on.
bool Room(int64_t bytes) { return CheckUndoRoom(int32_t(std::min<int64_t>(bytes, INT32_MAX))) != 0; }

// Runs a change of the record's length as one step; false when it changed
// nothing. A change that leaves
// the record as it was (silence cut from a record at its least length,
// which silence fills up again) takes its step back: the journal would not
// see that its records, of other lengths, cancel out, and Undo would be
// spent on it.
bool OneStep(void (*change)()) {
    // A full copy of the record is needed because equal lengths alone do not prove that nothing
    // changed. The modified flag is kept too, since the change may set it before the step is
    // rolled back.
    const std::vector<uint8_t> before(gSoundEditRecord, gSoundEditRecord + RecordLength());
    const uint8_t modified = gSoundEditModified;
    BeginUndoStep();
    change();
    if (size_t(RecordLength()) == before.size() && std::memcmp(gSoundEditRecord, before.data(), before.size()) == 0) {
        RollBackUndoStep(UNDO_GROUP_SOUND);
        gSoundEditModified = modified;
        return false;
    }
    RecordUndoStepHeader(0);
    return true;
}

// Call only after ClipValid, because neither the pointer nor the size is checked here.
int32_t ClipSampleCount() {
    const int32_t bytes = gEditorClipboardSize - SNDCLIP_SAMPLES;
    return LoadI16(static_cast<const uint8_t*>(gEditorClipboard), SNDCLIP_FORMAT) == SOUNDFMT_16BIT ? bytes / 2 : bytes;
}

// Clip sample k at the record's width.
int32_t ClipSample(int32_t k) {
    const auto* clip = static_cast<const uint8_t*>(gEditorClipboard);
    const bool clip16 = LoadI16(clip, SNDCLIP_FORMAT) == SOUNDFMT_16BIT;
    const int32_t v = clip16 ? LoadI16(clip, SNDCLIP_SAMPLES + 2 * k) : int32_t(int8_t(clip[SNDCLIP_SAMPLES + k]));
    // Widening turns 100 into 25600; narrowing turns 25700 back into 100. The multiplication also
    // handles negative samples without shifting them left.
    if (Width() == 2) return clip16 ? v : v * (1 << kWidenShift);
    return clip16 ? (v >> kWidenShift) : v;
}

bool ClipValid() {
    if (!gEditorClipboard || gEditorClipboardKind != kSoundClipKind || gEditorClipboardSize < SNDCLIP_SAMPLES) return false;
    const int16_t format = LoadI16(static_cast<const uint8_t*>(gEditorClipboard), SNDCLIP_FORMAT);
    return format == SOUNDFMT_8BIT || format == SOUNDFMT_16BIT;
}

}  // namespace

int32_t SoundRateForStep(int32_t semitones) {
    constexpr int32_t kLowest = -144, kHighest = 203;  // 11025 x 2^16 and a little more fit an int32
    return SemitoneRate(std::clamp(semitones, kLowest, kHighest));
}

// Opens no undo step itself: RemoveSamples journals into the one its caller has open, as
// DeleteBlockCommand does through OneStep.
void DeleteSampleRange() {
    if (!BlockInside()) return;
    RemoveSamples(gSoundBlockStart, gSoundBlockEnd);
    gSoundEditModified = 1;
    KeepViewInside();
    HideBlockCommand();
}

void DeleteBlockCommand() {
    if (!BlockInside()) return;
    if (!Room(int64_t(gSoundBlockEnd - gSoundBlockStart + 1) * Width())) return;
    OneStep(DeleteSampleRange);
}

void CropCommand() {
    if (!BlockInside()) return;
    // Room for the samples outside the block: with 100 samples and block 20..29, 99 - 29 + 20 =
    // 90, which is 70 after it and 20 before it.
    if (!Room(int64_t(gSoundTotalSamples - 1 - gSoundBlockEnd + gSoundBlockStart) * Width())) return;
    const bool changed = OneStep([] {
        const int32_t s = gSoundBlockStart, e = gSoundBlockEnd, l = gSoundTotalSamples - 1;
        // The tail goes first. Removing the head first would shift the samples down, and e + 1 and
        // l would then point at the wrong ones.
        if (e < l) RemoveSamples(e + 1, l);
        if (s > 0) RemoveSamples(0, s - 1);
    });
    // Block and mark refer to the old sample numbers, so they are dropped even when the crop
    // changed nothing; the redraw below then shows them gone.
    gSoundBlockStart = gSoundBlockEnd = gSoundMark = -1;
    if (changed) Changed();
    else DrawWaveform(1);
}

void RescaleCommand() {
    if (!gSoundEditRecord || gSoundTotalSamples <= 0) return;
    int32_t start = 0, end = gSoundTotalSamples - 1;
    // Without a block the whole sound is rescaled; a block reaching outside the sound is refused.
    if (gSoundBlockStart >= 0 && gSoundBlockStart <= gSoundBlockEnd) {
        if (!BlockInside()) return;
        start = gSoundBlockStart, end = gSoundBlockEnd;
    }
    int32_t peak = 0;
    for (int32_t i = start; i <= end; ++i) peak = std::max(peak, std::abs(Sample(i)));
    const int32_t full = Width() == 2 ? kFull16 : kFull8;
    // A silent range would divide by zero, and one already at full scale has nothing to gain. The
    // second test also catches -32768, whose magnitude exceeds kFull16.
    if (peak <= 0 || peak >= full) return;
    if (!Room(int64_t(end - start + 1) * Width())) return;
    BeginUndoStep();
    JournalSamples(start, end);
    // Scales by full / peak, adding half the peak before the division. With a 16-bit peak of 1000,
    // a sample of 500 gives (500 + 500 * 32767) / 1000 = 16384. The 64-bit product keeps large
    // samples from overflowing.
    for (int32_t i = start; i <= end; ++i) PutSample(i, (int64_t(peak / 2) + int64_t(Sample(i)) * full) / peak);
    RecordUndoStepHeader(0);
    Changed();
}

void ReverseCommand() {
    if (!BlockInside()) return;
    if (!Room(int64_t(gSoundBlockEnd - gSoundBlockStart + 1) * Width())) return;
    BeginUndoStep();
    JournalSamples(gSoundBlockStart, gSoundBlockEnd);
    // Swaps pairs from both ends inwards; the middle sample of an odd count stays in place.
    for (int32_t a = gSoundBlockStart, b = gSoundBlockEnd; a < b; ++a, --b) {
        const int32_t va = Sample(a);
        PutSample(a, Sample(b));
        PutSample(b, va);
    }
    RecordUndoStepHeader(0);
    Changed();
}

namespace {

void Fade(bool in) {
    // A block of one sample is refused because e - s is the divisor below.
    if (!BlockInside() || gSoundBlockStart >= gSoundBlockEnd) return;
    const int32_t s = gSoundBlockStart, e = gSoundBlockEnd;
    if (!Room(int64_t(e - s + 1) * Width())) return;
    BeginUndoStep();
    JournalSamples(s, e);
    for (int32_t i = s; i <= e; ++i) {
        const int64_t v = Sample(i);
        // The ramp is linear and reaches both ends: five samples of 100 fade in as 0, 25, 50, 75,
        // 100, and fade out in the opposite order.
        PutSample(i, in ? v * (i - s) / (e - s) : int64_t(e - i) * v / (e - s));
    }
    RecordUndoStepHeader(0);
    Changed();
}

}  // namespace

void FadeInCommand() { Fade(true); }
void FadeOutCommand() { Fade(false); }

void CopyBlockCommand() {
    if (!BlockInside()) return;
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    // The clipboard is marked empty before the allocation, so a failure leaves no dangling
    // pointer, and CutBlockCommand can tell that there is no copy.
    gEditorClipboard = nullptr;
    gEditorClipboardKind = -1;
    gEditorClipboardSize = 0;
    const int32_t bytes = (gSoundBlockEnd - gSoundBlockStart + 1) * Width();
    auto* clip = static_cast<uint8_t*>(AllocMemory(SNDCLIP_SAMPLES + bytes));
    if (!clip) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    StoreI16(clip, SNDCLIP_FORMAT, LoadI16(gSoundEditRecord, SOUNDREC_FORMAT));
    StoreI16(clip, SNDCLIP_RATE, gSoundEditRecord[SOUNDREC_RATE]);
    std::memcpy(clip + SNDCLIP_SAMPLES, SampleAt(gSoundBlockStart), size_t(bytes));
    gEditorClipboard = clip;
    gEditorClipboardKind = kSoundClipKind;
    gEditorClipboardSize = SNDCLIP_SAMPLES + bytes;
}

void CutBlockCommand() {
    if (!BlockInside()) return;
    CopyBlockCommand();
    // The block is deleted only once the clipboard holds it; if the copy ran out of memory, the
    // sound stays whole.
    if (gEditorClipboard && gEditorClipboardKind == kSoundClipKind) DeleteBlockCommand();
}

// Weights count in halves. With an own sample of 1000 and a clip sample of 600, (2, 0) gives 600,
// (2, 2) gives 1600 and (1, 1) gives 800. With a block the clip is fitted to it; without one, room
// is inserted at the mark.
void MixClipboard(int32_t clipWeight, int32_t ownWeight) {
    if (!gSoundEditRecord) return;
    if (!ClipValid()) {
        AlertBox(Msg(MSG_NO_SOUND_CLIP), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // A block of a single sample counts as no block, so the clip is inserted instead of being
    // squeezed into one sample.
    if (gSoundBlockStart >= gSoundBlockEnd) gSoundBlockStart = gSoundBlockEnd = -1;
    // A block that does not lie inside the sound is refused.
    if (gSoundBlockStart >= 0 && !BlockInside()) return;
    const int32_t w = Width();
    const auto* clip = static_cast<const uint8_t*>(gEditorClipboard);
    const bool clip16 = LoadI16(clip, SNDCLIP_FORMAT) == SOUNDFMT_16BIT;
    // The clip keeps its pitch at the record's rate.
    const double q = double(SoundRateForStep(LoadI16(clip, SNDCLIP_RATE) - gSoundEditRecord[SOUNDREC_RATE])) /
                     double(kSoundBaseRate);
    const bool insert = gSoundBlockStart < 0;
    int32_t inserted = 0, growth = 0, at = 0;
    if (insert) {
        // The clip's bytes at the record's rate, to the nearest byte.
        const int64_t m = std::llround(double(gEditorClipboardSize - SNDCLIP_SAMPLES) * q);
        // Converts to samples in the clip's format, then to bytes at the record's width: 1000
        // bytes of 8-bit clip at q = 1 add 2000 bytes to a 16-bit record.
        const int64_t samples = clip16 ? m / 2 : m;
        const int64_t length = int64_t(RecordLength()) - kSoundRecordHead + samples * w;
        if (samples <= 0) return;
        if (length > kSoundMaxSampleBytes) {
            AlertBox(Msg(MSG_SOUND_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
        inserted = int32_t(samples);
        growth = inserted * w;
        // No mark means the start of the sound; a mark at the sample count appends.
        at = std::clamp(gSoundMark < 0 ? 0 : gSoundMark, 0, gSoundTotalSamples);
    }
    const int32_t blockBytes = insert ? growth : (gSoundBlockEnd - gSoundBlockStart + 1) * w;
    if (!Room(blockBytes)) return;
    // Journal room and buffer are secured before the step opens, so a failure here leaves nothing
    // to roll back. Pointers into the record are taken only afterwards.
    if (insert && gSoundEditCapacity < RecordLength() + growth + kGrowSlack &&
        !GrowSoundEditBuffer(RecordLength() + growth + kGrowSlack)) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    BeginUndoStep();
    JournalLength();
    if (insert) {
        const int32_t length = RecordLength();
        uint8_t* place = SampleAt(at);
        SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, 0, growth, place);
        std::memmove(place + growth, place, size_t(gSoundEditRecord + length - place));
        // The gap is silenced because the mix below reads it as the own sound. An inserted merge
        // therefore comes out at half the clip's level, while paste and add give the clip
        // unchanged.
        std::memset(place, 0, size_t(growth));
        StoreI32(gSoundEditRecord, SOUNDREC_LENGTH, length + growth);
        gSoundTotalSamples += inserted;
        gSoundBlockStart = at;
        gSoundBlockEnd = at + inserted - 1;
    } else {
        JournalSamples(gSoundBlockStart, gSoundBlockEnd);
    }
    const int32_t s = gSoundBlockStart, e = gSoundBlockEnd;
    const int32_t clipSamples = ClipSampleCount();
    // Clip samples per target sample. A clip of 50 over a block of 100 gives 0.5, so clip samples
    // are repeated; a longer clip has samples skipped. In an existing block this fit replaces q,
    // so the pitch follows the block's length.
    const double step = double(clipSamples) / double(e - s + 1);
    for (int32_t i = s; i <= e && clipSamples > 0; ++i) {
        // The minimum keeps rounding in the product from reading past the clip's last sample.
        const int32_t k = std::min(int32_t(double(i - s) * step), clipSamples - 1);
        PutSample(i, (int64_t(Sample(i)) * ownWeight + int64_t(ClipSample(k)) * clipWeight) / 2);
    }
    RecordUndoStepHeader(0);
    if (gSoundBlockStart == gSoundBlockEnd) gSoundBlockStart = gSoundBlockEnd = -1;
    Changed();
}

void PasteCommand() { MixClipboard(2, 0); }
void PasteAddCommand() { MixClipboard(2, 2); }
void PasteMergeCommand() { MixClipboard(1, 1); }
