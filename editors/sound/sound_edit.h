// The sound editor's commands that change the work record or the slots:
//   - block editing (sound_block_edit.cpp): delete, crop, rescale, reverse,
//     fades, and cut, copy, paste, add and merge through the editors' shared
//     clipboard; each is one undo step of group 8 over the work record;
//   - the spectral filters and the transform under them (sound_filters.cpp);
//   - the slots (sound_slots.cpp): create, duplicate, rename, delete, the two
//     pitches and resampling.
//
// A sound clip in the editors' clipboard (kind kSoundClipKind, size 4 + the
// sample bytes):
//    0  int16  format of the record it came from (SOUNDFMT_)
//    2  int16  rate code of that record (0..255)
//    4  ...    the samples
#pragma once

#include <cstdint>

constexpr int32_t kSoundClipKind = 8;
enum : int32_t {
    SNDCLIP_FORMAT = 0,
    SNDCLIP_RATE = 2,
    SNDCLIP_SAMPLES = 4,
};
// A record never shrinks below this (64 sample bytes of silence at the end).
constexpr int32_t kSoundLeastRecordLength = 76;
constexpr int32_t kSoundLeastSampleBytes = kSoundLeastRecordLength - 12;
// The most sample bytes a record may hold: its length stays a positive int32
// with room for the work area's margin.
constexpr int64_t kSoundMaxSampleBytes = 0x3FFF0000;

// Samples per second of the rate code 64 ('@').
constexpr int32_t kSoundBaseRate = 11025;
// SemitoneRate with the step kept where the rate fits in 32 bits.
int32_t SoundRateForStep(int32_t semitones);

// ---- block editing --------------------------------------------------------------------------------------
// Removes samples gSoundBlockStart .. gSoundBlockEnd of the work record
// (journalled into the open undo step), then hides the block.
void DeleteSampleRange();
// Mixes the clip into the block (or inserts it at the mark): each sample
// becomes (own x ownWeight + clip x clipWeight) / 2.
void MixClipboard(int32_t clipWeight, int32_t ownWeight);
void DeleteBlockCommand();
void CropCommand();
void RescaleCommand();
void ReverseCommand();
void FadeInCommand();
void FadeOutCommand();
void CopyBlockCommand();
void CutBlockCommand();
void PasteCommand();
void PasteAddCommand();
void PasteMergeCommand();

// ---- filters ----------------------------------------------------------------------------------------------
constexpr int32_t kFftMaxOrder = 10;
constexpr int32_t kFftInverseFlag = 0x8000;  // bit 15 of the flags: the inverse transform
constexpr int32_t kFilterFrame = 256;
constexpr int32_t kFilterCurveSize = kFilterFrame + 1;
constexpr double kHzToBin = 0.02322;  // about 256 / 11025
// The filters' settings blocks (the dialogues' data), kept between uses.
enum : int32_t {
    FILTER_CUTOFF = 0,   // low and high pass: int32, the low 16 bits used
    FILTER_ORDER = 4,    // int32 (band pass: int16)
    kFilterSettingsSize = 8,
    BANDPASS_LOWER = 0,  // int16
    BANDPASS_UPPER = 2,  // int16
    BANDPASS_ORDER = 4,  // int16, then 2 spare bytes
};
extern uint8_t gLowPassSettings[kFilterSettingsSize];
extern uint8_t gHighPassSettings[kFilterSettingsSize];
extern uint8_t gBandPassSettings[kFilterSettingsSize];

// Radix-2 transform of 2^order points in place (order 1 .. 10); flags as a
// signed 16-bit value below 0 selects the inverse (scaled by 1 / N). 0, or -1
// for a bad order or a null array.
int16_t ComputeFft(float* re, float* im, int32_t order, int32_t flags);
// The gain curves (H[256 - k] = H[k]).
void LowPassCurve(int32_t cutoff, int32_t order, float h[kFilterCurveSize]);
void HighPassCurve(int32_t cutoff, int32_t order, float h[kFilterCurveSize]);
void BandPassCurve(int32_t lower, int32_t upper, int32_t order, float h[kFilterCurveSize]);
// Filters the block (or the whole sound) of the work record by overlapping
// frames of 256, as one undo step.
void ApplySpectralFilter(const float h[kFilterCurveSize]);
void LowPassCommand();
void HighPassCommand();
void BandPassCommand();

// ---- slots, pitch and resampling ------------------------------------------------------------------------
// The Create Sound dialogue's block.
enum : int32_t {
    NEWSOUND_SIXTEEN = 0,   // int16: 0 8-bit, 1 16-bit
    NEWSOUND_DURATION = 2,  // uint16: 1/256 seconds
    kNewSoundBlockSize = 4,
};
constexpr uint16_t kNewSoundDefaultDuration = 256;
// The rename dialogue's block: the name being edited, then the name before.
constexpr int32_t kSoundNameEditSize = 40;
constexpr int32_t kSoundNameBlockSize = 2 * kSoundNameEditSize;

void CreateSound();
void StoreAsNewSound();
// Asks for the current sound's name until a valid one is confirmed.
void Launch_EDIT_N_NAME();
// The Delete command: the current sound becomes a free slot.
void ResetSoundEditBuffer();
void PlayPitchCommand();
void SamplePitchCommand();
void ResampleCommand();
