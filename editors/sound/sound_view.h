// The sound editor's view: the current sound's work copy drawn as a
// waveform across the whole screen of the current display, with the
// selected block, the mark and the play position; the status fields of the
// menu area; the mapping between screen columns and samples; the pointer in
// the waveform (mark and block, or drawing samples in Wave Edit mode); the
// zoom and scroll commands; play, stop and record through the sound devices.
//
// Colours are palette indexes: the background is the settings byte
// SETTINGS_WAVEFORM_BACKGROUND; the block 1 on a background of 2, else 2;
// the play position 3; the mark 15; the samples 13. Positive samples go down
// the screen from the middle line (H - 20) / 2.
#pragma once

#include <cstdint>

enum : uint8_t {
    kWaveBlockColour = 2,
    kWaveBlockColourOnTwo = 1,
    kWavePlayColour = 3,
    kWaveMarkColour = 15,
    kWaveSampleColour = 13,
};
enum : int32_t {
    kWaveTop = 15,          // the block and the marker lines run from here
    kWaveBottomMargin = 25, // ... to H - this
    kWaveStatusRoom = 20,   // the middle line is (H - this) / 2
};

// Screen column <-> sample of the current view (W the screen's width).
int32_t SoundXToSample(int32_t x);
int32_t SoundSampleToX(int32_t s);
// Draws the waveform and fills the status fields; refresh != 0 also shows
// them in the in-world menus. Nothing while the sound chunk may not be edited.
void DrawWaveform(int32_t refresh);
// The status fields alone (DrawWaveform's last step).
void UpdateSoundStatus();
// The status texts' engine blocks (the menu area holds their Ref32).
bool AllocateSoundStatusTexts();
void FreeSoundStatusTexts();
// Shows `text` on the status line in place of the fields until the
// waveform was drawn again kSoundPromptRedraws times; an empty text shows
// nothing. Redraws the waveform.
constexpr int16_t kSoundPromptRedraws = 2;
void ShowSoundPrompt(const char* text);

// ---- commands ------------------------------------------------------------------------------------------
void ZoomInCommand();
void ZoomOutCommand();
void FastForwardCommand();
void RewindCommand();
void BlockStartAtMarkCommand();
void BlockEndAtMarkCommand();
void HideBlockCommand();
void SelectWholeSoundCommand();
void WaveformPressCommand();
void PlayCommand();
void StopCommand();
void RecordCommand();
void ToggleWaveEdit();
bool IsWaveEditOn();
// Plays sound `program` (its number + 1) of the world on channel 2 at note
// 64 until it ends or a pointer button is down (then it is stopped).
void PlaySoundUntilInput(int32_t program);
// The common redraw (0x4D02001B).
void RedrawWaveformCommand();
