// The sound editor's status bar: its fields from the editor's menu area (the
// data block the engine hands the bar with MENU_N_STATUS, laid out in
// editors/sound/sound_mode_state.h).
//
// Fields: the sound's name, "Sound: n", its length in bytes (8-bit) or words
// (16-bit) and seconds, "Play: n" (the play note), "Pitch: n" (its rate
// code), "Mark: s sec" while a mark is set, "Zoom x n", and the play state
// with the play position. Without a current sound the bar shows "No sounds"
// over empty fields.
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the sound bar's refresh (SetEditorStatusRefresh).
void InstallSoundStatusRefresh();
void RefreshSoundStatusBar(CEditorStatusBar& bar);
// The eight field texts of a menu area (empty for a field left blank) and
// the message (empty for none).
std::vector<std::string> SoundStatusTexts(const unsigned char* block);
std::string SoundStatusMessage(const unsigned char* block);
