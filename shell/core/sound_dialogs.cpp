/*
 * Builds the sound editor's dialogues in code and runs them over the engine's data block.
 * RegisterSoundDialogs hands the bridge a template and a factory for each; the length, pitch and
 * filter dialogues then read gDialogueData through Block in OnInit and write to it from their
 * event methods, while the sound name is copied in and out by its own launcher. Import/Export
 * Sounds stands apart: it works on the sound editor's slots, starts that editor when it is not
 * already running, and gives the former mode its state back afterwards.
 */
#include "shell/core/sound_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "editors/sound/sound_data.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_import.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/core/world_dialogs.h"

namespace {

constexpr int32_t kMessageInformation = 1;
constexpr int32_t kMessageOk = 1;
constexpr int32_t kLengthChars = 8;     // characters of the length edit that are read
constexpr float kDurationUnit = 256.0f;  // the duration word counts 1/256 seconds
// Seconds taken when the length edit holds no readable number, so an empty edit stores 1.0 * 256 =
// 256.
constexpr float kLengthNotANumber = 1.0f;
// The order of each severity button.
constexpr std::pair<int32_t, int16_t> kSeverities[] = {
    {IDC_SOUND_SEVERITY_3DB, 1}, {IDC_SOUND_SEVERITY_6DB, 2}, {IDC_SOUND_SEVERITY_9DB, 3}, {IDC_SOUND_SEVERITY_12DB, 4}};
// The fallback when no severity button is checked; it equals the last order in the table above.
constexpr int16_t kMostOrder = 4;

using K = T_CONTROLKIND;

T_DLGCONTROL Ok(int16_t x, int16_t y) { return {K::DefPushButton, IDOK, "OK", x, y, 50, 14}; }
T_DLGCONTROL Cancel(int16_t x, int16_t y) { return {K::PushButton, IDCANCEL, "Cancel", x, y, 50, 14}; }
T_DLGCONTROL Spare() { return {K::Edit, IDC_SOUND_SPARE, "", 7, 40, 10, 12, false}; }

T_DLGTEMPLATE CreateTemplate() {
    return {IDD_SOUND_CREATE, "Create Sound", 186, 92, 8, "Sans Serif",
            {{K::GroupBox, -1, "Sample Type", 7, 4, 110, 30},
             {K::RadioButton, IDC_SOUND_8_BITS, "&8 Bits", 14, 16, 45, 10},
             {K::RadioButton, IDC_SOUND_16_BITS, "1&6 Bits", 64, 16, 45, 10},
             {K::Static, -1, "&Length", 7, 42, 40, 8},
             {K::Trackbar, IDC_SOUND_LENGTH_TRACK, "", 7, 54, 110, 14},
             {K::Edit, IDC_SOUND_LENGTH_EDIT, "", 7, 72, 50, 12},
             {K::Static, -1, "Sec", 61, 74, 20, 8},
             Ok(129, 7), Cancel(129, 24)}};
}

// Both pitch dialogues share this layout; only the number, the texts and the id of the edit
// differ.
T_DLGTEMPLATE PitchTemplate(int32_t number, const char* caption, const char* label, int32_t edit) {
    return {number, caption, 186, 46, 8, "Sans Serif",
            {{K::Static, -1, label, 7, 9, 55, 8}, {K::Edit, edit, "", 64, 7, 50, 12}, Spare(), Ok(129, 7), Cancel(129, 24)}};
}

// y is the top of the group box and the buttons sit 12 units below it, so Severity(42) puts them
// at 54. The order of the buttons follows kSeverities.
std::vector<T_DLGCONTROL> Severity(int16_t y) {
    return {{K::GroupBox, -1, "Severity", 7, y, 170, 26},
            {K::RadioButton, IDC_SOUND_SEVERITY_3DB, "-&3dB", 14, int16_t(y + 12), 36, 10},
            {K::RadioButton, IDC_SOUND_SEVERITY_6DB, "-&6dB", 54, int16_t(y + 12), 36, 10},
            {K::RadioButton, IDC_SOUND_SEVERITY_9DB, "-&9dB", 94, int16_t(y + 12), 36, 10},
            {K::RadioButton, IDC_SOUND_SEVERITY_12DB, "-&12dB", 134, int16_t(y + 12), 40, 10}};
}

T_DLGTEMPLATE HiLoTemplate() {
    // One template serves both single-corner filters. It carries the low pass title, which
    // FilterDialog replaces at OnInit when it is given a caption.
    T_DLGTEMPLATE t{IDD_SOUND_HILO_PASS, "Low Pass Filter", 240, 80, 8, "Sans Serif",
                    {{K::Static, -1, "&Low Corner", 7, 9, 45, 8},
                     {K::Trackbar, IDC_SOUND_CORNER_TRACK, "", 7, 20, 110, 14},
                     {K::Edit, IDC_SOUND_CORNER_EDIT, "", 121, 21, 40, 12},
                     {K::Static, -1, "Hz", 165, 23, 14, 8}}};
    for (const T_DLGCONTROL& c : Severity(42)) t.controls.push_back(c);
    t.controls.push_back(Ok(183, 7));
    t.controls.push_back(Cancel(183, 24));
    return t;
}

T_DLGTEMPLATE BandTemplate() {
    T_DLGTEMPLATE t{IDD_SOUND_BAND_PASS, "Band Pass Filter", 240, 110, 8, "Sans Serif",
                    {{K::Static, -1, "&Low Corner", 7, 9, 45, 8},
                     {K::Trackbar, IDC_SOUND_BAND_LOWER_TRACK, "", 7, 20, 110, 14},
                     {K::Edit, IDC_SOUND_BAND_LOWER_EDIT, "", 121, 21, 40, 12},
                     {K::Static, -1, "Hz", 165, 23, 14, 8},
                     {K::Static, -1, "&High Corner", 7, 40, 45, 8},
                     {K::Trackbar, IDC_SOUND_BAND_UPPER_TRACK, "", 7, 51, 110, 14},
                     {K::Edit, IDC_SOUND_BAND_UPPER_EDIT, "", 121, 52, 40, 12},
                     {K::Static, -1, "Hz", 165, 54, 14, 8}}};
    for (const T_DLGCONTROL& c : Severity(72)) t.controls.push_back(c);
    t.controls.push_back(Ok(183, 7));
    t.controls.push_back(Cancel(183, 24));
    return t;
}

T_DLGTEMPLATE NameTemplate() {
    return {IDD_SOUND_NAME, "Sound Name", 186, 46, 8, "Sans Serif",
            {{K::Static, -1, "Name:", 7, 9, 25, 8},
             {K::Edit, IDC_SOUND_NAME_EDIT, "", 34, 7, 88, 12},
             Spare(), Ok(129, 7), Cancel(129, 24)}};
}

T_DLGTEMPLATE ImportExportTemplate() {
    return {IDD_IMPORT_EXPORT_SOUNDS, "Import/Export Sounds", 200, 140, 8, "Sans Serif",
            {{K::MultiListBox, IDC_SOUNDS_LIST, "", 7, 7, 126, 126},
             {K::PushButton, IDC_SOUNDS_RENAME, "&Rename", 143, 7, 50, 14},
             {K::PushButton, IDC_SOUNDS_IMPORT, "&Import", 143, 24, 50, 14},
             {K::PushButton, IDC_SOUNDS_DELETE, "&Delete", 143, 41, 50, 14},
             {K::DefPushButton, IDCANCEL, "Close", 143, 119, 50, 14}}};
}

// The templates have static lifetime because RegisterSoundDialogs passes their addresses on. They
// hold vectors built during static initialization, so registration has to come after that, not
// from another file's static initializer.
const T_DLGTEMPLATE kCreateTemplate = CreateTemplate();
const T_DLGTEMPLATE kSamplePitchTemplate =
    PitchTemplate(IDD_SOUND_SAMPLE_PITCH, "Sample Pitch", "Sample &Pitch", IDC_SOUND_SAMPLE_PITCH);
const T_DLGTEMPLATE kPlayPitchTemplate = PitchTemplate(IDD_SOUND_PLAY_PITCH, "Play Pitch", "Play &Pitch", IDC_SOUND_PLAY_PITCH);
const T_DLGTEMPLATE kHiLoTemplate = HiLoTemplate();
const T_DLGTEMPLATE kBandTemplate = BandTemplate();
const T_DLGTEMPLATE kNameTemplate = NameTemplate();
const T_DLGTEMPLATE kImportExportTemplate = ImportExportTemplate();

// Returns the engine's data block only when it has room for the bytes asked for, otherwise null.
// Callers fetch it anew at each event instead of keeping the pointer, and on null they show
// defaults and skip the store.
uint8_t* Block(int32_t bytes) {
    auto* block = static_cast<uint8_t*>(gDialogueData);
    return block && DialDataRoom(block) >= bytes ? block : nullptr;
}

// A whole number in an edit as the framework reads it: 0 when it is none.
int32_t EditInteger(const std::string& text) { return int32_t(std::strtol(text.c_str(), nullptr, 10)); }

// Orders outside 1 to 4 still check a button: 0 or below shows -3 dB and 7 shows -12 dB. All four
// buttons are set, so exactly one ends up checked whatever was checked before.
void CheckSeverity(DialogControls& c, int32_t order) {
    const int32_t id = order <= 1   ? IDC_SOUND_SEVERITY_3DB
                       : order == 2 ? IDC_SOUND_SEVERITY_6DB
                       : order == 3 ? IDC_SOUND_SEVERITY_9DB
                                    : IDC_SOUND_SEVERITY_12DB;
    for (const auto& [button, value] : kSeverities) c.SetCheck(button, button == id);
}

// The reverse of CheckSeverity: the first checked button in table order gives the order, for
// example -9 dB gives 3.
int16_t CheckedOrder(const DialogControls& c) {
    for (const auto& [button, value] : kSeverities)
        if (c.Checked(button)) return value;
    return kMostOrder;
}

// ---- Create Sound ------------------------------------------------------------------------------------------

std::string Seconds(uint16_t duration) {
    // Two decimals of the 1/256 second count: 384 gives "1.50". The largest word, 65535, gives
    // "256.00", well inside the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(duration) / double(kDurationUnit));
    return text;
}

class CreateSoundDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditNewSoundDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // The track and the edit are two views of one duration word. OnScroll and OnEditChange each
    // store that word and then refresh the other control, so a new way to change the length must
    // do both.
    void OnInit(DialogControls& c) override {
        // With no usable block the dialogue still opens, showing 8 bits and a length of 0.00.
        uint8_t* block = Block(kNewSoundBlockSize);
        const bool sixteen = block && LoadI16(block, NEWSOUND_SIXTEEN) != 0;
        c.SetCheck(IDC_SOUND_16_BITS, sixteen);
        c.SetCheck(IDC_SOUND_8_BITS, !sixteen);
        const uint16_t duration = block ? LoadU16(block, NEWSOUND_DURATION) : 0;
        c.SetTrackRange(IDC_SOUND_LENGTH_TRACK, 0, kSoundLengthTrackMax);
        // The word can lie beyond the track's range, since the edit accepts more than the track:
        // 120 seconds is 30720, above the track's 25344.
        c.SetTrackPosition(IDC_SOUND_LENGTH_TRACK, duration);
        c.SetText(IDC_SOUND_LENGTH_EDIT, Seconds(duration));
    }
    void OnScroll(DialogControls& c, int32_t id) override {
        uint8_t* block = Block(kNewSoundBlockSize);
        if (id != IDC_SOUND_LENGTH_TRACK || !block) return;
        const uint16_t duration = uint16_t(c.TrackPosition(id));
        // Stored at once rather than on OK, so a cancel does not bring the old length back.
        StoreU16(block, NEWSOUND_DURATION, duration);
        c.SetText(IDC_SOUND_LENGTH_EDIT, Seconds(duration));
    }
    void OnEditChange(DialogControls& c, int32_t id) override {
        uint8_t* block = Block(kNewSoundBlockSize);
        if (id != IDC_SOUND_LENGTH_EDIT || !block) return;
        // Characters past the eighth are ignored: "12.3456789" is read as "12.34567".
        const std::string text = c.Text(id).substr(0, kLengthChars);
        float seconds = 0;
        // The %f format also accepts "nan", which would pass through the clamp unchanged and has
        // no defined conversion to an integer, so it is treated like unreadable text.
        if (std::sscanf(text.c_str(), " %f", &seconds) != 1 || std::isnan(seconds)) seconds = kLengthNotANumber;
        // Negative input becomes 0. The upper limit keeps the product in 16 bits: 255.99 * 256 =
        // 65533.44, stored as 65533. An infinite value is also brought down to this limit.
        seconds = std::clamp(seconds, 0.0f, kSoundLengthMostSeconds);
        // The fraction is cut off, not rounded: 2.3 seconds is 588.8 and is stored as 588. The
        // edit keeps the text as typed, so the store does not disturb the typing.
        const uint16_t duration = uint16_t(seconds * kDurationUnit);
        StoreU16(block, NEWSOUND_DURATION, duration);
        c.SetTrackPosition(IDC_SOUND_LENGTH_TRACK, duration);
    }
    // Only OK and Cancel end the dialogue, by returning true with an end code; other commands
    // return false and leave it open.
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        // Unlike the length, the sample size reaches the block only on OK. The 8 bits button alone
        // decides, so anything but a checked "8 Bits" stores 1.
        if (uint8_t* block = Block(kNewSoundBlockSize))
            StoreI16(block, NEWSOUND_SIXTEEN, c.Checked(IDC_SOUND_8_BITS) ? 0 : 1);
        *endCode = IDOK;
        return true;
    }
};

// ---- the two pitches ------------------------------------------------------------------------------------------

class PitchDialog : public BridgeDialog {
public:
    // Keeps the pointer, not a copy of the text, so className must outlive the dialogue; the
    // factories pass string literals.
    PitchDialog(const char* className, int32_t edit) : className_(className), edit_(edit) {}
    const char* ClassName() const override { return className_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The note is one signed byte at the start of the block: 0xFF is shown as -1, and a
        // missing block shows 0.
        const uint8_t* block = Block(1);
        c.SetText(edit_, std::to_string(block ? int32_t(int8_t(block[0])) : 0));
        c.SetFocus(edit_);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        int32_t value = 0;
        std::string message;
        // On a refused entry the message is shown, the focus returns to the edit and false keeps
        // the dialogue open. The block is written only after the parse succeeds.
        if (!ParseIntegerField(c.Text(edit_), 0, kSoundNoteMax, &value, &message)) {
            AlertBox(message.c_str(), kMessageInformation, kMessageOk);
            c.SetFocus(edit_);
            return false;
        }
        // A note from 0 to 127 fits the signed byte that OnInit reads, so it shows unchanged the
        // next time.
        if (uint8_t* block = Block(1)) block[0] = uint8_t(value);
        *endCode = IDOK;
        return true;
    }

private:
    const char* className_;
    int32_t edit_;
};

// ---- the filters --------------------------------------------------------------------------------------------

// One corner: its trackbar and edit and its word in the block.
struct T_CORNER {
    // The first two are control ids; offset counts bytes from the start of the filter block.
    int32_t track, edit, offset;
};

// Serves the single-corner filters and the band pass alike: the corner list says which controls
// exist and which word each one owns. Corners are stored as they change, the severity only on OK.
class FilterDialog : public BridgeDialog {
public:
    // wideWords selects 32-bit stores instead of 16-bit ones and must match the layout the offsets
    // refer to. className and caption are kept as pointers, so they must outlive the dialogue.
    FilterDialog(const char* className, std::vector<T_CORNER> corners, bool wideWords, const char* caption)
        : className_(className), corners_(std::move(corners)), wide_(wideWords), caption_(caption) {}
    const char* ClassName() const override { return className_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // A null caption leaves the template's title in place.
        if (caption_) c.SetTitle(caption_);
        uint8_t* block = Block(kFilterSettingsSize);
        CheckSeverity(c, block ? LoadI16(block, FILTER_ORDER) : 1);
        for (const T_CORNER& k : corners_) {
            const int32_t value = block ? LoadI16(block, k.offset) : 0;
            c.SetTrackRange(k.track, 0, kSoundCornerMax);
            c.SetTrackPosition(k.track, value);
            c.SetText(k.edit, std::to_string(value));
        }
    }
    void OnScroll(DialogControls& c, int32_t id) override {
        // The id picks the corner; an id that belongs to no track in the list changes nothing.
        for (const T_CORNER& k : corners_)
            if (k.track == id) {
                Store(k, c.TrackPosition(id));
                c.SetText(k.edit, std::to_string(c.TrackPosition(id)));
            }
    }
    void OnEditChange(DialogControls& c, int32_t id) override {
        for (const T_CORNER& k : corners_)
            if (k.edit == id) {
                // Text that is not a number counts as 0, and the value is held within the track's
                // range: "20000" stores 11000 and "-5" stores 0. The edit itself keeps what was
                // typed.
                const int32_t value = std::clamp(EditInteger(c.Text(id)), 0, kSoundCornerMax);
                Store(k, value);
                c.SetTrackPosition(k.track, value);
            }
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        if (uint8_t* block = Block(kFilterSettingsSize)) {
            if (wide_) StoreI32(block, FILTER_ORDER, CheckedOrder(c));
            else StoreI16(block, BANDPASS_ORDER, CheckedOrder(c));
        }
        *endCode = IDOK;
        return true;
    }

private:
    // The width matters because a 32-bit store also covers the two bytes after a 16-bit word. The
    // largest corner, 11000, fits either width. Without a block the change shows in the controls
    // only.
    void Store(const T_CORNER& k, int32_t value) {
        uint8_t* block = Block(kFilterSettingsSize);
        if (!block) return;
        if (wide_) StoreI32(block, k.offset, value);
        else StoreI16(block, k.offset, int16_t(value));
    }
    const char* className_;
    std::vector<T_CORNER> corners_;
    bool wide_;
    const char* caption_;
};

// ---- Sound Name ---------------------------------------------------------------------------------------------

class SoundNameDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CSoundName"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // nameText carries the name both ways: LaunchSoundName fills it before the dialogue runs and
    // reads it after OK. A cancel leaves it as it was.
    void OnInit(DialogControls& c) override {
        c.LimitText(IDC_SOUND_NAME_EDIT, kSoundNameChars);
        c.SetText(IDC_SOUND_NAME_EDIT, nameText);
        c.SetFocus(IDC_SOUND_NAME_EDIT);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        // The cut keeps the 31 character limit here even if the edit should hold more. An empty
        // name is accepted.
        nameText = c.Text(IDC_SOUND_NAME_EDIT).substr(0, kSoundNameChars);
        *endCode = IDOK;
        return true;
    }
};

// ---- Import/Export Sounds -------------------------------------------------------------------------------------

class ImportExportSoundsDialog;
// Points at the open dialogue without owning it. The constructor sets it and the destructor clears
// it, so ImportExportSoundsOpen needs only a null test.
ImportExportSoundsDialog* gImportExportSoundsDialog;

// Ties the sound editor's state to the object's lifetime: the constructor starts the editor if it
// is not running, and the destructor ends only an editor started here. The list shows names, while
// the commands act on slots.
class ImportExportSoundsDialog : public DialogModel {
public:
    ImportExportSoundsDialog() {
        gImportExportSoundsDialog = this;
        // The kind and key table are read before EnterSoundEditor, so the destructor can return to
        // the values from before the start.
        savedKind_ = gEditorKind;
        savedKeys_ = gKeyTableNumber;
        ownsEditor_ = !gSoundEditorRunning;
        // A zero result means the editor started. The caller checks Started before running the
        // dialogue.
        if (ownsEditor_) started_ = EnterSoundEditor() == 0;
        else started_ = true;
    }
    ~ImportExportSoundsDialog() override {
        gImportExportSoundsDialog = nullptr;
        if (ownsEditor_ && started_) {
            // The exit comes first and the saved kind and key table are set after it, so the saved
            // values are the ones that remain.
            ExitSoundEditor();
            gEditorKind = savedKind_;
            SelectKeyTable(savedKeys_);
        }
    }
    bool Started() const { return started_; }
    bool OwnsEditor() const { return ownsEditor_; }
    const char* ClassName() const override { return "CImportExportSounds"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override { Load(c); }
    // OK and Close end the dialogue, and a change in the list only refreshes the buttons. Import,
    // Delete and Rename break out of the switch to reload the list, and the dialogue stays open.
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDOK:
            case IDCANCEL: *endCode = id; return true;
            case IDC_SOUNDS_LIST: Buttons(c); return false;
            case IDC_SOUNDS_IMPORT: ImportSoundsForDialog(); break;
            case IDC_SOUNDS_DELETE:
                // Chosen returns its own vector of slots, so the loop does not depend on the list
                // while sounds are being reset.
                for (int32_t slot : Chosen(c)) {
                    if (!gSoundBlock) break;
                    // ResetSoundEditBuffer takes no slot argument, so each sound has to be
                    // selected before it.
                    SelectSound(slot);
                    ResetSoundEditBuffer();
                }
                break;
            case IDC_SOUNDS_RENAME: {
                const std::vector<int32_t> chosen = Chosen(c);
                if (chosen.empty()) return false;
                // Rename is enabled for exactly one chosen row; if the command arrives with more,
                // the topmost row is taken.
                SelectSound(chosen.front());
                Launch_EDIT_N_NAME();
                break;
            }
            default: return false;
        }
        // A command can change names and with them the sort order, so the text and the row-to-slot
        // table are rebuilt together.
        Load(c);
        return false;
    }

private:
    // Translates rows to slots: with slots_ {5, 2, 9} and rows 0 and 2 chosen, it returns {5, 9}.
    std::vector<int32_t> Chosen(const DialogControls& c) const {
        std::vector<int32_t> out;
        for (size_t row = 0; row < slots_.size(); ++row)
            if (c.ListChosen(IDC_SOUNDS_LIST, int32_t(row))) out.push_back(slots_[row]);
        return out;
    }
    // Delete works on one or more rows, Rename on exactly one. Call it after each change of the
    // choice, as Load and the list command do.
    void Buttons(DialogControls& c) {
        const size_t chosen = Chosen(c).size();
        c.Enable(IDC_SOUNDS_DELETE, chosen >= 1);
        c.Enable(IDC_SOUNDS_RENAME, chosen == 1);
    }
    // The named sounds, sorted as the list shows them, each row keeping its slot.
    void Load(DialogControls& c) {
        std::vector<std::pair<std::string, int32_t>> rows;
        const std::vector<std::string> names = SoundNames();
        // Empty slots are recognised by their name alone. The index n is the slot number and must
        // be taken before sorting.
        for (size_t n = 0; n < names.size(); ++n)
            if (names[n] != gEmptySlotName) rows.push_back({names[n], int32_t(n)});
        // Case is ignored, and the stable sort keeps names that differ only in case in slot order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return ::strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
        std::string text;
        slots_.clear();
        for (const auto& [name, slot] : rows) {
            // The test looks at slots_ rather than text, so a blank first name still gets a line
            // of its own and the rows stay in step. With "Wind" in slot 0 and "bell" in slot 2 the
            // text is "bell", newline, "Wind", and slots_ is {2, 0}.
            if (!slots_.empty()) text += '\n';
            text += name;
            slots_.push_back(slot);
        }
        c.SetText(IDC_SOUNDS_LIST, text);
        // The choice is cleared because a row may now stand for another slot; Buttons then
        // disables Delete and Rename.
        for (size_t row = 0; row < slots_.size(); ++row) c.SetListChosen(IDC_SOUNDS_LIST, int32_t(row), false);
        Buttons(c);
    }

    // The slot behind each list row, in the order shown; valid only for the text set by the same
    // Load.
    std::vector<int32_t> slots_;
    EditorKind savedKind_ = EDITOR_NONE;
    int32_t savedKeys_ = 0;
    bool ownsEditor_ = false;
    bool started_ = false;
};

// ---- the bridge -------------------------------------------------------------------------------------------------

std::unique_ptr<BridgeDialog> MakeCreate(const char*) { return std::make_unique<CreateSoundDialog>(); }
std::unique_ptr<BridgeDialog> MakeSamplePitch(const char*) {
    return std::make_unique<PitchDialog>("CEditNSPitchDlg", IDC_SOUND_SAMPLE_PITCH);
}
std::unique_ptr<BridgeDialog> MakePlayPitch(const char*) {
    return std::make_unique<PitchDialog>("CEditNPPitchDlg", IDC_SOUND_PLAY_PITCH);
}
std::unique_ptr<BridgeDialog> MakeHiLo(const char* name) {
    // Only the exact name "EDIT_LOPASS" keeps the low pass title; any other name, or none, gets
    // the high pass one. Both edit the same cutoff word.
    const bool lowPass = name && std::strcmp(name, "EDIT_LOPASS") == 0;
    return std::make_unique<FilterDialog>(
        "CEditHiLoPassDlg", std::vector<T_CORNER>{{IDC_SOUND_CORNER_TRACK, IDC_SOUND_CORNER_EDIT, FILTER_CUTOFF}}, true,
        lowPass ? nullptr : "High Pass Filter");
}
std::unique_ptr<BridgeDialog> MakeBand(const char*) {
    return std::make_unique<FilterDialog>(
        "CEditBandPassDlg",
        std::vector<T_CORNER>{{IDC_SOUND_BAND_UPPER_TRACK, IDC_SOUND_BAND_UPPER_EDIT, BANDPASS_UPPER},
                              {IDC_SOUND_BAND_LOWER_TRACK, IDC_SOUND_BAND_LOWER_EDIT, BANDPASS_LOWER}},
        false, nullptr);
}
std::unique_ptr<BridgeDialog> MakeName(const char*) { return std::make_unique<SoundNameDialog>(); }

// The rename dialogue's block: the name (char[40]), then the name before.
void LaunchSoundName(const char*) {
    // Set first, so that a missing block, a missing runner or a cancel all leave the cancel answer
    // standing.
    gDialogueResult = DLGRESULT_CANCEL;
    auto* block = Block(kSoundNameEditSize);
    DialogRunner* runner = CurrentDialogRunner();
    if (!block || !runner) return;
    SoundNameDialog dialog;
    char* field = reinterpret_cast<char*>(block);
    // The bounded length stops the read after 31 characters even when the field has no terminating
    // zero.
    dialog.nameText.assign(field, strnlen(field, kSoundNameChars));
    if (runner->RunModal(kNameTemplate, dialog) != IDOK) return;
    // Clearing before the copy removes the tail of a longer old name and leaves a zero after the
    // new one, which memcpy does not write.
    std::memset(field, 0, kSoundNameEditSize);
    std::memcpy(field, dialog.nameText.data(), std::min<size_t>(dialog.nameText.size(), kSoundNameChars));
    gDialogueResult = DLGRESULT_OK;
}

}  // namespace

// Each entry joins a class name, a template, a factory and an optional launcher. Sound Name alone
// brings a launcher, because its text has to be moved between the block and nameText.
void RegisterSoundDialogs() {
    RegisterBridgeDialog({"CEditNewSoundDlg", &kCreateTemplate, MakeCreate, nullptr});
    RegisterBridgeDialog({"CEditNSPitchDlg", &kSamplePitchTemplate, MakeSamplePitch, nullptr});
    RegisterBridgeDialog({"CEditNPPitchDlg", &kPlayPitchTemplate, MakePlayPitch, nullptr});
    RegisterBridgeDialog({"CEditHiLoPassDlg", &kHiLoTemplate, MakeHiLo, nullptr});
    RegisterBridgeDialog({"CEditBandPassDlg", &kBandTemplate, MakeBand, nullptr});
    RegisterBridgeDialog({"CSoundName", &kNameTemplate, MakeName, LaunchSoundName});
}

void RunImportExportSoundsDialog() {
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    // Read before the dialogue exists, because its constructor may enter the sound editor.
    const uint32_t mode = gModeCode;
    bool owned = false;
    {
        // The inner scope makes the destructor leave the sound editor before the mode is restored
        // below; owned is copied out because the dialogue is gone by then.
        ImportExportSoundsDialog dialog;
        if (!dialog.Started()) return;
        owned = dialog.OwnsEditor();
        runner->RunModal(kImportExportTemplate, dialog);
    }
    // The sound editor's state came and went under another mode (its exit
    // clears the screens): that mode takes its menus, bars and screen back
    // as a mode switch gives them.
    if (owned && mode != uint32_t(MODE_SOUND_EDITOR) && ModeAvailable(mode) && gEngineRunning) {
        RestoreModeAfterEditor(uint32_t(MODE_SOUND_EDITOR));
    }
}

bool ImportExportSoundsOpen() { return gImportExportSoundsDialog != nullptr; }
