// The autosound editor and the single-shot options.
//
//   class                template                              dialogue
//   CEditAutosoundDlg    533 "Edit Autosound"                  EDIT_W_ASN       list block of ATTR_AUTOSOUNDS
//   CEditSingleShotDlg   582 "KPL Single Shot Options"         EDIT_SINGLESHOT  bits 0-2 of gKplSingleShot
//
// The autosound block: -4 int16 number of entries, +0 int16 the shown entry
// (from 1), +2 the 16-byte entry (engine/core/world_db.h AUTOSND_). The
// dialog writes the flags anew from the trigger choice, "Loop" (0x08) and
// "Child Trig" (0x10); the sound's entry in the object's sounds-used list
// (1..1000), the pitch (40..88), the channel (0..15, written as a whole
// word, so the playing note becomes 0) and the level (1..127; negated and
// times 2000 for a sound that follows the distance, "Ambient" not ticked).
// "Play" starts a preview of the entry on the current object, or stops a
// running one; every button that ends the dialog stops it first.
#pragma once

#include <cstdint>

#include "editors/world/world_attributes.h"
#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_AUTOSOUND = 533,
    IDD_SINGLE_SHOT = 582,
};
enum : int32_t {
    IDC_ASN_VOLUME = 2761,
    IDC_ASN_PITCH = 2762,
    IDC_ASN_LOOP = 2763,
    IDC_ASN_AMBIENT = 2764,
    IDC_ASN_TRIGGER = 2766,
    IDC_ASN_SOUND_NAME = 2767,
    IDC_ASN_PLAY = 2768,
    IDC_ASN_DELETE = 2772,
    IDC_ASN_NUMBER = 2776,
    IDC_ASN_COUNT = 2777,
    IDC_ASN_INSERT = 2794,
    IDC_ASN_CHANNEL = 2795,
    IDC_ASN_CHILD_TRIGGER = 2796,
    IDC_ASN_PREVIOUS = 2797,
    IDC_ASN_NEXT = 2798,
    IDC_ASN_SOUND = 2799,
    IDC_ASN_PURGE = 2870,
};
enum : int32_t {
    IDC_SINGLESHOT_PROPERTIES = 2906,
    IDC_SINGLESHOT_IMPORTING = 2907,
    IDC_SINGLESHOT_PASTING = 2908,
};
// The entry in the block (the entry's own offsets plus 2).
enum : int32_t {
    ASNBLOCK_FLAGS = 2,    // uint16
    ASNBLOCK_SOUND = 4,    // int16, 1-based entry of the sounds-used list
    ASNBLOCK_PITCH = 6,    // int16 MIDI note
    ASNBLOCK_CHANNEL = 8,  // int16: the channel in the low byte
    ASNBLOCK_LEVEL = 10,   // int32
};
// The autosound flags.
enum : uint16_t {
    ASNF_CLICK = 0x0001,
    ASNF_CLICK_ON_OFF = 0x0002,
    ASNF_RESET = 0x0004,
    ASNF_LOOP = 0x0008,
    ASNF_CHILD_TRIGGER = 0x0010,
    ASNF_TRIGGERS = 0x0007,
};
// The trigger choices in their list's order.
enum : int32_t {
    TRIGGER_CLICK,
    TRIGGER_CLICK_ON_OFF,
    TRIGGER_RESET,
    TRIGGER_RESET_OR_CLICK,
    TRIGGER_RESET_OR_CLICK_ON_OFF,
    TRIGGER_KPL,
    kTriggerChoices,
};
// The Delete result when unused sounds-used entries are to be purged.
constexpr int32_t kDeletePurgeResult = int32_t(ATTRRESULT_DELETE_AND_PURGE);
constexpr int32_t kDistanceLevelScale = 2000;
constexpr int32_t kPitchMin = 40, kPitchMax = 88, kPitchStep = 12;
constexpr int32_t kVolumeMin = 1, kVolumeMax = 127, kVolumeStep = 18;
constexpr int32_t kSoundEntryMin = 1, kSoundEntryMax = 1000;
constexpr int32_t kChannelMax = 15;

// The trigger choice the flags show, and the trigger flags of a choice.
int32_t TriggerChoiceOf(uint16_t flags);
uint16_t TriggerFlagsOf(int32_t choice);

extern const T_DLGTEMPLATE kAutosoundTemplate;
extern const T_DLGTEMPLATE kSingleShotTemplate;

void RegisterAutosoundDialogs();
