// The sound editor's framework dialogs (all on CDialogWithHelp):
//   Create Sound (EDIT_NEWSOUND): 8 or 16 bits and the length (a trackbar of
//     0 .. 99 seconds in 1/256 s and an edit in seconds up to 255.99);
//   Sample Pitch (EDIT_N_SPTCH) and Play Pitch (EDIT_N_PPTCH): one note 0..127;
//   Low Pass and High Pass Filter (EDIT_LOPASS, EDIT_HIPASS): the corner in Hz
//     (0 .. 11000) and the severity (-3, -6, -9 or -12 dB: order 1 to 4);
//   Band Pass Filter (EDIT_BANDPASS): the lower and upper corners and the
//     severity;
//   Sound Name (EDIT_N_NAME): the name, at most 31 characters;
//   Import/Export Sounds (the main frame's command): the world's named sounds
//     in a sorted list of several choices, with Rename, Import and Delete done
//     by the sound editor's own commands while the dialog is open.
//
// The dialogs read and write the engine's data block directly: a moved
// trackbar or an edited number goes into the block at once (and stays there
// after Cancel: the block is the engine's kept setting); OK answers
// 0x58000001, anything else 0x58000002.
#pragma once

#include <cstdint>

enum : int32_t {
    IDD_SOUND_NAME = 184,
    IDD_IMPORT_EXPORT_SOUNDS = 253,
    IDD_SOUND_CREATE = 278,
    IDD_SOUND_SAMPLE_PITCH = 279,
    IDD_SOUND_HILO_PASS = 280,
    IDD_SOUND_BAND_PASS = 282,
    IDD_SOUND_PLAY_PITCH = 283,
};
enum : int32_t {
    IDC_SOUND_PLAY_PITCH = 1159,
    IDC_SOUND_BAND_UPPER_EDIT = 1160,
    IDC_SOUND_NAME_EDIT = 1458,
    IDC_SOUND_LENGTH_TRACK = 1766,
    IDC_SOUND_SAMPLE_PITCH = 1767,
    IDC_SOUND_8_BITS = 1768,
    IDC_SOUND_16_BITS = 1769,
    IDC_SOUND_CORNER_TRACK = 1770,
    IDC_SOUND_SEVERITY_3DB = 1771,
    IDC_SOUND_SEVERITY_6DB = 1772,
    IDC_SOUND_SEVERITY_9DB = 1773,
    IDC_SOUND_SEVERITY_12DB = 1774,
    IDC_SOUND_CORNER_EDIT = 1778,
    IDC_SOUND_BAND_LOWER_EDIT = 1779,
    IDC_SOUND_BAND_LOWER_TRACK = 1780,
    IDC_SOUND_LENGTH_EDIT = 1783,
    IDC_SOUND_BAND_UPPER_TRACK = 1786,
    IDC_SOUND_SPARE = 1826,  // a hidden edit
    IDC_SOUNDS_LIST = 1909,
    IDC_SOUNDS_IMPORT = 1910,
    IDC_SOUNDS_DELETE = 1911,
    IDC_SOUNDS_RENAME = 1912,
};
constexpr int32_t kSoundLengthTrackMax = 0x6300;  // 99 seconds in 1/256 s
constexpr float kSoundLengthMostSeconds = 255.99f;
constexpr int32_t kSoundCornerMax = 11000;
constexpr int32_t kSoundNoteMax = 127;
constexpr int32_t kSoundNameChars = 31;

// Makes the sound dialogs available to the bridge (both hosts call it at start).
void RegisterSoundDialogs();
// The Import/Export Sounds dialog, modal; the sound editor's state exists
// while it is open.
void RunImportExportSoundsDialog();
// Whether the Import/Export Sounds dialog is open.
bool ImportExportSoundsOpen();
