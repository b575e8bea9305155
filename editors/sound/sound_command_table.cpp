// The sound editor's command table: 78 rows in the editor's order.
#include <algorithm>
#include <array>
#include <iterator>

#include "editors/common/editor_frame.h"
#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_import.h"
#include "editors/sound/sound_view.h"
#include "editors/common/editor_system_colours.h"
#include "engine/core/undo.h"
#include "engine/run/beholder.h"

namespace {

// Edit > System Colors: the waveform's background colour (EDIT_SYSCOLS), then the view redrawn.
void SoundCmd_SystemColours() {
    // No outcome of this call is tested, so the redraw below follows however the dialogue was
    // left.
    EditSystemColours(kEditorSystemColoursDialogue, 0);
    // Has to come second: drawn before the call, the waveform would still show the old background.
    RedrawWaveformCommand();
}

// The flag column of kRows, where a row holds either W or 0. Undo, Redo and the rows from Low Pass
// to Crop carry it, the ExitToMode rows do not.
constexpr uint16_t W = CMDF_WAIT_RELEASE;
// The modes the shell owns the codes of.
constexpr int32_t kLayoutEditorMode = 0x4D000004;
// Handed to ExitToMode as a template argument, so it has to stay a compile-time constant.
constexpr int32_t kKeyboardEditorMode = 0x4D000005;
// The mode numbers have gaps, 5 being followed by 7 here, so none can be had by counting on from
// its neighbour.
constexpr int32_t kResourceEditorMode = 0x4D000007;

// A row gives a code, its handler, its flag and its name. The array's size is kSoundCommandCount:
// a row too many does not compile, while a row too few leaves a zeroed one at the end, so the
// count has to change with the rows. A shared code means what its row makes of it:
// COMMONCMD_EDIT_WORLD_SCRIPT redraws the waveform here, and COMMONCMD_LOAD_CLIP_ART runs
// LoadSoundsCommand.
constexpr T_COMMANDROW kRows[kSoundCommandCount] = {
    {COMMONCMD_LOAD_WORLD_CHUNK, OpenSoundFileCommand, 0, "open sound file"},
    {COMMONCMD_SAVE_WORLD_CHUNK_AS, SaveSoundFileCommand, 0, "save sound file with a new name"},
    {COMMONCMD_NEW_WORLD_CHUNK, NewSoundFileCommand, 0, "new sound file"},
    {COMMONCMD_LOAD_CLIP_ART, LoadSoundsCommand, 0, "Load"},
    {COMMONCMD_SAVE_CLIP_ART, ExportSoundsCommand, 0, "Save Selection"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup..."},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password..."},
    {COMMONCMD_OPEN_PALETTE, FunctionCommand<FUNC_OPEN_PALETTE>, 0, "open palette file"},
    {COMMONCMD_OPEN_MESSAGES, FunctionCommand<FUNC_OPEN_MESSAGES>, 0, "open message file"},
    {COMMONCMD_OPEN_APPLICATION, FunctionCommand<FUNC_OPEN_APPLICATION>, 0, "open application file"},
    {COMMONCMD_SAVE_PALETTE_AS, FunctionCommand<FUNC_SAVE_PALETTE_AS>, 0, "save palette file"},
    {COMMONCMD_SAVE_MESSAGES_AS, FunctionCommand<FUNC_SAVE_MESSAGES_AS>, 0, "save message file"},
    {COMMONCMD_SAVE_FONT, FunctionCommand<FUNC_SAVE_FONT>, 0, "save font file"},
    {COMMONCMD_SAVE_PREFERENCES_AS, FunctionCommand<FUNC_SAVE_PREFERENCES_AS>, 0, "save preferences file"},
    {COMMONCMD_CLEAR_PALETTE, FunctionCommand<FUNC_CLEAR_PALETTE>, 0, "clear palette file"},
    {COMMONCMD_CLEAR_MESSAGES, FunctionCommand<FUNC_CLEAR_MESSAGES>, 0, "clear message file"},
    {COMMONCMD_CLEAR_APPLICATIONS, FunctionCommand<FUNC_CLEAR_APPLICATIONS>, 0, "clear application file"},
    {COMMONCMD_EDIT_WORLD_SCRIPT, RedrawWaveformCommand, 0, "redraw"},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FunctionCommand<FUNC_EDIT_PALETTE_SCRIPT>, 0, "edit palette script"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FunctionCommand<FUNC_EDIT_MESSAGES_SCRIPT>, 0, "edit messages script"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, FunctionCommand<FUNC_EDIT_CONFIGURATION_SCRIPT>, 0, "edit configuration script"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, FunctionCommand<FUNC_EDIT_PREFERENCES_SCRIPT>, 0, "edit preferences script"},
    {COMMONCMD_SYSTEM_COLOURS, SoundCmd_SystemColours, 0, "System Colors..."},
    {COMMONCMD_DEVICE_SETUP, FunctionCommand<FUNC_DEVICE_SETUP>, 0, "Setup..."},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Do Nothing"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_UNDO, UndoSoundEdit, W, "Undo"},
    {SOUNDCMD_REDO, RedoSoundEdit, W, "Redo"},
    {COMMONCMD_DISCARD_CHANGES, DiscardSoundEdits, 0, "Discard Changes"},
    {COMMONCMD_BEHOLDER, ExitToMode<gSoundStepResult, MODE_BEHOLDER>, 0, "switch to the viewer"},
    {COMMONCMD_WORLD_EDITOR, ExitToMode<gSoundStepResult, MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_SHAPE_EDITOR, ExitToMode<gSoundStepResult, MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_LAYOUT_EDITOR, ExitToMode<gSoundStepResult, kLayoutEditorMode>, 0, "layout editor"},
    {COMMONCMD_KEYBOARD_EDITOR, ExitToMode<gSoundStepResult, kKeyboardEditorMode>, 0, "keyboard editor"},
    {COMMONCMD_IMAGE_EDITOR, ExitToMode<gSoundStepResult, MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_RESOURCE_EDITOR, ExitToMode<gSoundStepResult, kResourceEditorMode>, 0, "resource editor"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gSoundStepResult, MODE_BROWSER>, 0, "browser-style viewing"},
    {COMMONCMD_EXIT, ExitToMode<gSoundStepResult, MODE_QUIT>, 0, "Exit"},
    {SOUNDCMD_IMPORT, ImportSoundCommand, W, "Import Sound..."},
    {SOUNDCMD_PLAY, PlayCommand, W, "Play"},
    {SOUNDCMD_DELETE, ResetSoundEditBuffer, W, "Delete"},
    {SOUNDCMD_RENAME, Launch_EDIT_N_NAME, 0, "Rename"},
    {SOUNDCMD_NEXT, NextSound, W, "Next"},
    {SOUNDCMD_PREVIOUS, PreviousSound, W, "Previous"},
    {SOUNDCMD_SELECT, SelectSoundByName, 0, "Select..."},
    {SOUNDCMD_RESCALE, RescaleCommand, 0, "Rescale"},
    {SOUNDCMD_ZOOM_IN, ZoomInCommand, W, "Zoom In"},
    {SOUNDCMD_ZOOM_OUT, ZoomOutCommand, W, "Zoom Out"},
    {SOUNDCMD_FAST_FORWARD, FastForwardCommand, 0, "Fast Forward"},
    {SOUNDCMD_REWIND, RewindCommand, 0, "Rewind"},
    {SOUNDCMD_PLAY_PITCH, PlayPitchCommand, 0, "Play Pitch..."},
    {SOUNDCMD_SAMPLE_PITCH, SamplePitchCommand, 0, "Sample Pitch..."},
    {SOUNDCMD_VIEW_PRESS, WaveformPressCommand, 0, "pick in the waveform"},
    {SOUNDCMD_HISTORY, SoundHistoryCommand, 0, "command history"},
    {SOUNDCMD_BLOCK_START, BlockStartAtMarkCommand, 0, "block start at mark"},
    {SOUNDCMD_BLOCK_END, BlockEndAtMarkCommand, 0, "block end at mark"},
    {SOUNDCMD_HIDE_BLOCK, HideBlockCommand, 0, "Hide Block"},
    {SOUNDCMD_LOW_PASS, LowPassCommand, W, "Low Pass..."},
    {SOUNDCMD_HIGH_PASS, HighPassCommand, W, "High Pass..."},
    {SOUNDCMD_BAND_PASS, BandPassCommand, W, "Band Pass..."},
    {SOUNDCMD_DELETE_BLOCK, DeleteBlockCommand, W, "Delete"},
    {SOUNDCMD_FADE_IN, FadeInCommand, W, "Fade In"},
    {SOUNDCMD_FADE_OUT, FadeOutCommand, W, "Fade Out"},
    {SOUNDCMD_WAVE_EDIT, ToggleWaveEdit, W, "Wave Edit"},
    {SOUNDCMD_CUT, CutBlockCommand, W, "Cut"},
    {SOUNDCMD_COPY, CopyBlockCommand, W, "Copy"},
    {SOUNDCMD_PASTE, PasteCommand, W, "Paste"},
    {SOUNDCMD_PASTE_ADD, PasteAddCommand, W, "Add"},
    {SOUNDCMD_PASTE_MERGE, PasteMergeCommand, W, "Merge"},
    {SOUNDCMD_REVERSE, ReverseCommand, W, "Reverse"},
    {SOUNDCMD_CROP, CropCommand, W, "Crop"},
    {SOUNDCMD_DUPLICATE, StoreAsNewSound, W, "Duplicate"},
    {SOUNDCMD_RESAMPLE, ResampleCommand, W, "Resample"},
    {SOUNDCMD_CREATE, CreateSound, W, "Create..."},
    {SOUNDCMD_STOP, StopCommand, W, "Stop"},
    {SOUNDCMD_RECORD, RecordCommand, W, "Record"},
    {SOUNDCMD_SELECT_ALL, SelectWholeSoundCommand, W, "Select Whole Sound"},
};

// Worked out from kRows at compile time, so a command is added or changed in kRows alone. It has
// to stand below kRows, which its initialiser reads.
constexpr std::array<T_COMMANDENTRY, kSoundCommandCount> kTable = CommandEntries(kRows);

}  // namespace

// Searches kTable, the same entries SoundCommandAvailable hands on. A code gets into them only
// through a row of kRows, whether it is the editor's own or a shared one.
const T_COMMANDENTRY* FindSoundCommand(uint32_t code) { return FindCommandEntry(kTable, code); }

// Takes the name from the fourth column of kRows. A name does not identify a command: "Delete"
// stands for both SOUNDCMD_DELETE and SOUNDCMD_DELETE_BLOCK.
const char* SoundCommandName(uint32_t code) { return CommandRowName(kRows, code); }

// Answers in three steps, a refusal in either of the first two being final: the current sound, the
// held Redo step, then the shared check over the table. With no sound, SOUNDCMD_PLAY is refused at
// the first step, while SOUNDCMD_IMPORT and SOUNDCMD_CREATE go on to the last. A new command that
// works on the current sound has to be added to kNeedSound, since nothing in its row says so.
bool SoundCommandAvailable(uint32_t code) {
    // The commands on the current sound need one.
    constexpr uint32_t kNeedSound[] = {
        SOUNDCMD_PLAY, SOUNDCMD_RECORD, SOUNDCMD_SELECT_ALL, COMMONCMD_SAVE_CLIP_ART, SOUNDCMD_DELETE, SOUNDCMD_RENAME,
        SOUNDCMD_RESCALE, SOUNDCMD_SAMPLE_PITCH, SOUNDCMD_LOW_PASS, SOUNDCMD_HIGH_PASS, SOUNDCMD_BAND_PASS,
        SOUNDCMD_DELETE_BLOCK, SOUNDCMD_FADE_IN, SOUNDCMD_FADE_OUT, SOUNDCMD_CUT, SOUNDCMD_COPY, SOUNDCMD_PASTE,
        SOUNDCMD_PASTE_ADD, SOUNDCMD_PASTE_MERGE, SOUNDCMD_REVERSE, SOUNDCMD_CROP, SOUNDCMD_DUPLICATE, SOUNDCMD_RESAMPLE};
    // The order of the list does not matter, as it is compared code by code.
    // COMMONCMD_SAVE_CLIP_ART is in it although the code is shared, because its row here runs
    // ExportSoundsCommand.
    const bool needsSound = std::find(std::begin(kNeedSound), std::end(kNeedSound), code) != std::end(kNeedSound);
    // The test is on the record being edited, not on CountSounds(), so sounds in the block do not
    // by themselves make these commands available.
    if (needsSound && !gSoundEditRecord) return false;
    // Redo is grey until Undo took a step back.
    if (code == SOUNDCMD_REDO && !RedoStepHeld()) return false;
    // Passing the two tests above is not enough: the table has the last word, also for commands
    // such as SOUNDCMD_STOP that kNeedSound leaves out.
    return CommandAvailable(kTable, code, SoundCmd_NotAvailable);
}
