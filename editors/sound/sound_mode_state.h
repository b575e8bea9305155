// The sound editor's mode state: the menu area, the current sound and its
// work copy, the view, the block and mark, playback; and the mode's entry
// points (defined in sound_editor.cpp). The view, the import and the
// commands include this header; the mode includes them.
//
// The editor edits a copy of the current sound's record, the work record at
// gSoundEditBuffer; StoreEditedSound writes it back into the sound block as
// one undo step. The work area keeps 256 bytes in front of the record, so
// that the address 256 bytes before it (or before a header built inside it)
// may be handed to the sound device as a one-sound block.
//
// The in-world menus MENU_N_MAIN, MENU_N_TOOLS and MENU_N_STATUS get the menu
// area as their data block (laid out as every editor's,
// editors/common/editor_frame.h; the negative offsets are in front of it):
//
//    -9  uint8[8]   lit bits of the common commands 0x4D020000 + n (n < 64)
//    -1  uint8      the editor kind (128)
//     0  uint8[16]  lit bits of the sound commands 0x4D010000 + n (n < 128)
//    16  uint8      1 while Wave Edit is on
//    18  uint8      play state (SOUNDPLAY_)
//    20  int16      flags (SNDFLAG_)
//    22  int16      slot + 1
//    24  Ref32      the current sound's name
//    28  int32      sample bytes (8-bit), minus the sample count (16-bit)
//    32  float      length in seconds
//    36  float      mark in seconds (0 unset)
//    40  float      play position in seconds (0 not playing)
//    44  int16      play note
//    46  int16      rate code
//    48  int16      zoom: total samples / shown samples
//    52  Ref32      the text shown while flag bit 1 is set
//    56  int16      redraws for which the text stays
//    60  Ref32      the status line's fields as text
#pragma once

#include <cstdint>

#include "editors/common/editor_frame.h"
#include "editors/sound/sound_codes.h"
#include "engine/core/events.h"

// ---- the menu area -------------------------------------------------------------------------------
enum : int32_t {
    SNDMENU_COMMON_LIGHTS = EDMENU_COMMON_LIGHTS,
    SNDMENU_EDITOR_KIND = EDMENU_EDITOR_KIND,
    SNDMENU_LIGHTS = 0,
    SNDMENU_WAVE_EDIT = 16,
    SNDMENU_PLAY_STATE = 18,
    SNDMENU_FLAGS = 20,
    SNDMENU_NUMBER = 22,
    SNDMENU_NAME = 24,
    SNDMENU_LENGTH = 28,
    SNDMENU_SECONDS = 32,
    SNDMENU_MARK = 36,
    SNDMENU_POSITION = 40,
    SNDMENU_PLAY_NOTE = 44,
    SNDMENU_RATE_CODE = 46,
    SNDMENU_ZOOM = 48,
    SNDMENU_TEXT = 52,
    SNDMENU_TEXT_COUNTDOWN = 56,
    SNDMENU_STATUS_TEXT = 60,
    kSoundMenuBefore = kEditorMenuBefore,
    kSoundMenuAfter = 64,
};
enum : int16_t {
    SNDFLAG_NO_SOUND = 0x1,
    SNDFLAG_SHOW_TEXT = 0x2,
};
enum : uint8_t {
    SOUNDPLAY_STOPPED = 0,
    SOUNDPLAY_PLAYING = 1,
    SOUNDPLAY_RECORDING = 2,
};
extern uint8_t* const gSoundMenuData;

// ---- mode state ------------------------------------------------------------------------------------
// The work area: kSoundDeviceLead bytes, then the work record.
constexpr int32_t kSoundDeviceLead = 256;
extern uint8_t* gSoundEditRecord;     // gSoundEditBuffer while a sound is current, else null
extern uint8_t* gSoundCurrentRecord;  // the current sound's record in gSoundBlock
extern char gSoundCurrentName[32];
extern uint8_t gSoundEditModified;    // the work copy differs from the block
extern int32_t gSoundTotalSamples;
extern int32_t gSoundViewSamples;
extern int32_t gSoundViewStart;
extern int32_t gSoundBlockStart, gSoundBlockEnd;  // the selected block, inclusive; -1 unset
extern int32_t gSoundMark;                        // -1 unset
extern uint8_t gSoundPlayNote;
extern uint8_t gSoundPlayState;
extern int32_t gSoundVoice;          // the playing or recording voice, -1 none
extern uint8_t gSoundWaveEdit;
extern int32_t gSoundStepResult;     // -1 stay, 0 end the program, else the next mode
extern uint8_t gSoundEditorRunning;
extern uint32_t gCurrentSoundCommand;
extern uint8_t gSoundScriptMode;     // no dialogs or alerts of the pick lists (tests, scripts)

// ---- interfaces --------------------------------------------------------------------------------------
// 0 when the editor runs; the Beholder's mode code when it cannot start.
int32_t EnterSoundEditor();
// -1 to stay, else the next mode code (0 ends the program).
int32_t SoundEditorTick();
// The last tick found nothing to do: the main loop may sleep until input.
bool SoundEditorWaits();
// Stores an edit and puts back what entering changed.
int32_t ExitSoundEditor();
void LeaveSoundEditorMode();
// Places the editor's click area (its icon) over the whole screen as it is now.
void PlaceSoundEditorIcon();
// Runs one command code (the drain's handler too).
int32_t DispatchSoundCommand(uint32_t code);
// Sets or clears a command's lit bit and refreshes the in-world menus.
void LightSoundCommand(uint32_t code, bool on);
// The command table's look-up and what the program can do of its rows.
const T_COMMANDENTRY* FindSoundCommand(uint32_t code);
const char* SoundCommandName(uint32_t code);
bool SoundCommandAvailable(uint32_t code);
void SoundCmd_NotAvailable();
// Whether the sound chunk's access flags forbid editing it.
bool SoundEditingRefused();

// ---- the current sound -------------------------------------------------------------------------------
// The work area (a new one, as large as the largest record and at least
// 0x8000 bytes, plus 0x4000); false without memory.
bool AllocSoundEditBuffer();
void FreeSoundEditBuffer();
// Hands the work area (the record and the lead in front of it) to every
// sound device as a one-sound block.
void HandWorkRecordToDevices();
// Grows the work area to `capacity` record bytes, its bytes kept (a moved
// area goes to the devices again); false without memory, nothing changed.
bool GrowSoundEditBuffer(int32_t capacity);
// Replaces the work area by a new, zeroed one of `capacity` record bytes;
// false without memory, the old one kept.
bool NewSoundEditBuffer(int32_t capacity);
// Makes slot n current (past the last: slot 0 for n >= 0, the last slot for
// n < 0), storing an edit first; a change of slot is one undo step.
void SelectSound(int32_t n);
void NextSound();
void PreviousSound();
void SelectSoundByName();
// Writes the work record (and its name) back into the block as one undo step.
void StoreEditedSound();
// The samples of the work record and their width (1 or 2 bytes).
int32_t WorkSampleBytes();
uint8_t* WorkSamples();
