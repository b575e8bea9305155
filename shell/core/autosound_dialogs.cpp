/*
 * Runs the two dialogs through which autosound entries and the single-shot options are edited.
 * OnInit fills the autosound controls from the block at gDialogueData, and Store checks them and
 * writes them back. Play works from the block and not from the controls, so Store has to succeed
 * before it. OK, Next, Previous and Insert store first as well, and every way out of the autosound
 * dialog sets both the engine's result code and the dialog's own end code. The trigger conversions
 * at the end are shared by filling and storing.
 */
#include "shell/core/autosound_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/world/world_attributes.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_sound.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

constexpr const char* kNoSound = "<none>";
constexpr int32_t kSoundNameBytes = 32;
constexpr int32_t kNoPreview = -1;
// One row per line, in the order of the TRIGGER_ values; kTriggerFlags is indexed by the same row
// number, so the three must change together.
constexpr const char* kTriggerRows = "Click\nClick on/off\nReset\nReset or Click\nReset or Click on/off\nKPL Controlled";
constexpr uint16_t kTriggerFlags[kTriggerChoices] = {ASNF_CLICK, ASNF_CLICK_ON_OFF, ASNF_RESET,
                                                     ASNF_RESET | ASNF_CLICK, ASNF_RESET | ASNF_CLICK_ON_OFF, 0};
// Box i belongs to checks[i] in SingleShotDialog, both when filling and when storing.
constexpr int32_t kSingleShotBoxes[3] = {IDC_SINGLESHOT_PROPERTIES, IDC_SINGLESHOT_IMPORTING, IDC_SINGLESHOT_PASTING};

// May be null, so callers test it before they read or write the block.
uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

// Sets the engine's result and the dialog's end code together. They differ for OK and Cancel,
// which pair a RESULT_ value with the button's id; the list buttons pass one value for both.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

void Remember(DialogControls& c) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
}

// The name of the sound that entry `entry` (from 1) of the current object's
// sounds-used list names, or "<none>".
std::string SoundOfEntry(int32_t entry) {
    const uint8_t* used =
        gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectAttr(uint32_t(gCurrentObject), ATTR_SOUNDS_USED) : nullptr;
    if (!used || entry < 1) return kNoSound;
    const int32_t length = LoadU16(used, ATTRHEAD_LENGTH);
    const int32_t count = LoadI16(used, ATTRREC_COUNT);
    const int32_t at = ATTRREC_ENTRIES + 2 * (entry - 1);
    // The entry must lie within the stored count and its two bytes within the record's length, so
    // a count larger than the record cannot lead to a read past its end.
    if (entry > count || at + 2 > length) return kNoSound;
    // Zeroed first, so the name is empty if nothing gets written to it.
    char name[kSoundNameBytes] = {};
    GetSoundName(name, LoadI16(used, size_t(at)));
    return name;
}

// Edits one entry of the list per run; moving to another entry ends the dialog with a result code.
// The only state it keeps itself is the handle of the running preview.
class AutosoundDialog : public BridgeDialog {
public:
    // Covers an end that passes through none of the buttons; after a button has stopped the
    // preview this does nothing.
    ~AutosoundDialog() override { StopPreview(); }
    const char* ClassName() const override { return "CEditAutosoundDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        c.SetCheck(IDC_ASN_PURGE, purgeUnused != 0);
        c.SetText(IDC_ASN_TRIGGER, kTriggerRows);
        // The ranges are set before the positions further down, and without a block they are all
        // the sliders get.
        c.SetTrackRange(IDC_ASN_PITCH, kPitchMin, kPitchMax);
        c.SetTrackRange(IDC_ASN_VOLUME, kVolumeMin, kVolumeMax);
        const uint8_t* b = Data();
        if (!b) return;
        c.SetText(IDC_ASN_NUMBER, std::to_string(LoadI16(b, ATTRDLG_ENTRY_NUMBER)));
        c.SetText(IDC_ASN_COUNT, std::to_string(LoadI16(b, ATTRDLG_PERCENT)));
        const int16_t sound = LoadI16(b, ASNBLOCK_SOUND);
        c.SetText(IDC_ASN_SOUND, std::to_string(sound));
        c.SetText(IDC_ASN_CHANNEL, std::to_string(b[ASNBLOCK_CHANNEL]));
        c.SetText(IDC_ASN_SOUND_NAME, SoundOfEntry(sound));
        c.SetTrackPosition(IDC_ASN_PITCH, LoadI16(b, ASNBLOCK_PITCH));
        const int32_t level = LoadI32(b, ASNBLOCK_LEVEL);
        // A negative level is scaled back to the slider's 1..127: -128000 / 2000 gives 64. The
        // negation is done in 64 bits because the lowest int32 has no positive counterpart. Levels
        // from 0 up are shown as they are, with "Ambient" ticked.
        c.SetTrackPosition(IDC_ASN_VOLUME, level < 0 ? int32_t(-int64_t(level) / kDistanceLevelScale) : level);
        c.SetCheck(IDC_ASN_AMBIENT, level >= 0);
        const uint16_t flags = LoadU16(b, ASNBLOCK_FLAGS);
        c.SetCheck(IDC_ASN_LOOP, (flags & ASNF_LOOP) != 0);
        c.SetCheck(IDC_ASN_CHILD_TRIGGER, (flags & ASNF_CHILD_TRIGGER) != 0);
        c.SetListRow(IDC_ASN_TRIGGER, TriggerChoiceOf(flags));
    }
    void OnEditChange(DialogControls& c, int32_t id) override {
        if (id != IDC_ASN_SOUND) return;
        StopPreview();
        c.SetText(IDC_ASN_SOUND_NAME, SoundOfEntry(std::atoi(c.Text(IDC_ASN_SOUND).c_str())));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDC_ASN_PLAY:
                if (Store(c)) Play();
                return false;
            case IDOK:
                if (!Store(c)) return false;
                StopPreview();
                // The purge choice outlives the dialog only through OK; Delete reads the box
                // directly, and the other buttons leave the remembered value alone.
                purgeUnused = c.Checked(IDC_ASN_PURGE) ? 1 : 0;
                ResetPersistentPosition();
                return EndWith(int32_t(RESULT_OK), IDOK, endCode);
            case IDCANCEL:
                StopPreview();
                return EndWith(int32_t(RESULT_CANCEL), IDCANCEL, endCode);
            case IDC_ASN_NEXT:
            case IDC_ASN_PREVIOUS: {
                if (!Store(c)) return false;
                StopPreview();
                Remember(c);
                const int32_t r = id == IDC_ASN_NEXT ? DLGRESULT_NEXT : DLGRESULT_PREVIOUS;
                return EndWith(r, r, endCode);
            }
            // Does not call Store: the entry is going away, so a number out of range must not hold
            // up its deletion.
            case IDC_ASN_DELETE: {
                StopPreview();
                Remember(c);
                const int32_t r = c.Checked(IDC_ASN_PURGE) ? kDeletePurgeResult : DLGRESULT_DELETE;
                return EndWith(r, r, endCode);
            }
            case IDC_ASN_INSERT:
                if (!Store(c)) return false;
                // Closing the Insert Item dialog returns here with this one still open, its fields
                // already stored and a preview still playing.
                if (!RunInsertItem()) return false;
                StopPreview();
                Remember(c);
                *endCode = gDialogueResult;
                // RunInsertItem has already set gDialogueResult, so only the end code is copied
                // and EndWith is not needed.
                return true;
            default: return false;
        }
    }

private:
    // Every field back into the block; false (nothing stored) when a number is out of range.
    bool Store(DialogControls& c) {
        // Both numbers are parsed before the first write, so a refused field leaves the whole
        // block as it was. The message comes from the parser, and the focus goes to the field at
        // fault.
        int32_t sound = 0, channel = 0;
        std::string message;
        if (!ParseIntegerField(c.Text(IDC_ASN_SOUND), kSoundEntryMin, kSoundEntryMax, &sound, &message)) {
            AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
            c.SetFocus(IDC_ASN_SOUND);
            return false;
        }
        if (!ParseIntegerField(c.Text(IDC_ASN_CHANNEL), 0, kChannelMax, &channel, &message)) {
            AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
            c.SetFocus(IDC_ASN_CHANNEL);
            return false;
        }
        uint8_t* b = Data();
        // Without a block there is nothing to write, but true still lets the buttons end the
        // dialog.
        if (!b) return true;
        // Starts from the trigger bits alone and adds the two boxes: "Reset or Click on/off" with
        // both ticked gives 0x06 | 0x08 | 0x10 = 0x1E.
        uint16_t flags = TriggerFlagsOf(c.ListRow(IDC_ASN_TRIGGER));
        if (c.Checked(IDC_ASN_LOOP)) flags |= ASNF_LOOP;
        if (c.Checked(IDC_ASN_CHILD_TRIGGER)) flags |= ASNF_CHILD_TRIGGER;
        StoreU16(b, ASNBLOCK_FLAGS, flags);
        StoreI16(b, ASNBLOCK_SOUND, int16_t(sound));
        StoreI16(b, ASNBLOCK_PITCH, int16_t(c.TrackPosition(IDC_ASN_PITCH)));
        StoreI16(b, ASNBLOCK_CHANNEL, int16_t(channel));
        const int32_t volume = c.TrackPosition(IDC_ASN_VOLUME);
        // The sign carries the "Ambient" choice: volume 64 is stored as 64 when ticked and as
        // -128000 when not. OnInit reverses this.
        StoreI32(b, ASNBLOCK_LEVEL, c.Checked(IDC_ASN_AMBIENT) ? volume : -kDistanceLevelScale * volume);
        return true;
    }
    // Starts the preview, or stops the one that still plays.
    void Play() {
        if (preview_ != kNoPreview) {
            int32_t left = 0;
            // A preview may have run out by itself. If the query fails or reports nothing left,
            // the handle is dropped, so this press starts a new preview instead of stopping a
            // finished one.
            if (!SoundControl(preview_, SOUNDCTL_QUERY, 0, &left) || left == 0) preview_ = kNoPreview;
        }
        if (preview_ != kNoPreview) {
            StopPreview();
            return;
        }
        const uint8_t* b = Data();
        if (!b || gCurrentObject < 0) return;
        preview_ = PlayObjectSound(uint32_t(gCurrentObject), LoadI16(b, ASNBLOCK_SOUND), LoadI16(b, ASNBLOCK_PITCH),
                                   LoadI32(b, ASNBLOCK_LEVEL), b[ASNBLOCK_CHANNEL]);
        int32_t answer = 0;
        // Looping is switched on after the start, since it needs the handle that PlayObjectSound
        // returned.
        if (preview_ != kNoPreview && (LoadU16(b, ASNBLOCK_FLAGS) & ASNF_LOOP)) SoundControl(preview_, SOUNDCTL_LOOP, 1, &answer);
    }
    void StopPreview() {
        // StopAllSounds is not limited to the preview, so this test keeps other sounds playing
        // when no preview was started.
        if (preview_ == kNoPreview) return;
        StopAllSounds();
        preview_ = kNoPreview;
    }
    int32_t preview_ = kNoPreview;
};

// Works on checks[] alone: OK copies the three boxes back, Cancel leaves them, and any other id
// keeps the dialog open.
class SingleShotDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditSingleShotDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        for (int i = 0; i < 3; ++i) c.SetCheck(kSingleShotBoxes[i], checks[i] != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDOK) {
            for (int i = 0; i < 3; ++i) checks[i] = c.Checked(kSingleShotBoxes[i]) ? 1 : 0;
            ResetPersistentPosition();
        } else if (id != IDCANCEL) {
            return false;
        }
        *endCode = id;
        return true;
    }
};

// The factory handed to RegisterBridgeDialog; its argument is unused. Each call makes a new
// object, so no preview handle carries over from an earlier run.
template <class D>
std::unique_ptr<BridgeDialog> Make(const char*) {
    return std::make_unique<D>();
}

// Controls are listed as kind, id, text, left, top, width and height; labels the code never
// addresses have id -1. List rows and slider ranges are not part of the template and come from
// OnInit.
T_DLGTEMPLATE AutosoundTemplate() {
    return {IDD_AUTOSOUND, "Edit Autosound", 262, 176, 8, "Sans Serif",
            {
                {K::Static, -1, "Autosound", 7, 7, 38, 8},
                {K::Static, IDC_ASN_NUMBER, "", 46, 7, 20, 8},
                {K::Static, -1, "of", 68, 7, 10, 8},
                {K::Static, IDC_ASN_COUNT, "", 80, 7, 20, 8},
                {K::Static, -1, "&Sound", 7, 24, 30, 8},
                {K::Edit, IDC_ASN_SOUND, "", 40, 22, 36, 12},
                {K::Static, IDC_ASN_SOUND_NAME, "", 80, 24, 110, 8},
                {K::Static, -1, "&Trigger", 7, 42, 30, 8},
                {K::ListBox, IDC_ASN_TRIGGER, "", 40, 40, 100, 40},
                {K::CheckBox, IDC_ASN_LOOP, "&Loop", 148, 40, 50, 10},
                {K::CheckBox, IDC_ASN_CHILD_TRIGGER, "&Child Trig", 148, 54, 60, 10},
                {K::CheckBox, IDC_ASN_AMBIENT, "&Ambient", 148, 68, 50, 10},
                {K::Static, -1, "P&itch", 7, 88, 30, 8},
                {K::Trackbar, IDC_ASN_PITCH, "", 40, 86, 150, 14},
                {K::Static, -1, "&Volume", 7, 106, 30, 8},
                {K::Trackbar, IDC_ASN_VOLUME, "", 40, 104, 150, 14},
                {K::Static, -1, "C&hannel", 7, 124, 30, 8},
                {K::Edit, IDC_ASN_CHANNEL, "", 40, 122, 30, 12},
                {K::PushButton, IDC_ASN_PLAY, "Pla&y", 80, 121, 40, 14},
                {K::CheckBox, IDC_ASN_PURGE, "&Purge unused 'sounds used' entries", 7, 140, 160, 10},
                {K::PushButton, IDC_ASN_PREVIOUS, "&Previous", 7, 156, 44, 14},
                {K::PushButton, IDC_ASN_NEXT, "&Next", 55, 156, 44, 14},
                {K::PushButton, IDC_ASN_INSERT, "&Insert", 103, 156, 44, 14},
                {K::PushButton, IDC_ASN_DELETE, "&Delete", 151, 156, 44, 14},
                {K::DefPushButton, IDOK, "OK", 208, 6, 48, 14},
                {K::PushButton, IDCANCEL, "Cancel", 208, 24, 48, 14},
            }};
}

T_DLGTEMPLATE SingleShotTemplate() {
    return {IDD_SINGLE_SHOT, "KPL Single Shot Options", 226, 70, 8, "Sans Serif",
            {
                {K::Static, -1, "Execute a single frame of an object's KPL when:", 7, 7, 170, 8},
                {K::CheckBox, IDC_SINGLESHOT_PROPERTIES, "Changing properties", 14, 20, 150, 10},
                {K::CheckBox, IDC_SINGLESHOT_IMPORTING, "Importing from file or warehouse", 14, 34, 150, 10},
                {K::CheckBox, IDC_SINGLESHOT_PASTING, "Pasting from clipboard", 14, 48, 150, 10},
                {K::DefPushButton, IDOK, "OK", 174, 6, 46, 14},
                {K::PushButton, IDCANCEL, "Cancel", 174, 24, 46, 14},
            }};
}

}  // namespace

// Registration passes the addresses of these objects, so they live at file scope and not inside
// the functions that build them.
const T_DLGTEMPLATE kAutosoundTemplate = AutosoundTemplate();
const T_DLGTEMPLATE kSingleShotTemplate = SingleShotTemplate();

// Reset alone is tested first because the sum below would give it 3, the row of "Reset or Click".
// Click with Reset (0x05) gives 0 + 3 = 3, and on/off with Reset (0x06) gives 1 + 3 = 4. If both
// click bits are set, on/off wins.
int32_t TriggerChoiceOf(uint16_t flags) {
    if ((flags & ASNF_TRIGGERS) == 0) return TRIGGER_KPL;
    if ((flags & ASNF_TRIGGERS) == ASNF_RESET) return TRIGGER_RESET;
    return ((flags & ASNF_CLICK_ON_OFF) ? 1 : 0) + ((flags & ASNF_RESET) ? 3 : 0);
}

// The reverse of TriggerChoiceOf; a row outside the list gives 0, the same as "KPL Controlled".
uint16_t TriggerFlagsOf(int32_t choice) {
    return choice >= 0 && choice < kTriggerChoices ? kTriggerFlags[choice] : 0;
}

void RegisterAutosoundDialogs() {
    RegisterBridgeDialog({"CEditAutosoundDlg", &kAutosoundTemplate, Make<AutosoundDialog>, nullptr});
    RegisterBridgeDialog({"CEditSingleShotDlg", &kSingleShotTemplate, Make<SingleShotDialog>, nullptr});
}
