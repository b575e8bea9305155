/*
 * Runs six option dialogs of the view: the entry dialogs for used sounds and distance instances,
 * the display, play and advanced display options, and the 'tween type choice. Each dialog class
 * fills its controls in OnInit from shared data and, when a button is pressed, writes them back in
 * OnCommand, where true ends the dialog with *endCode and false keeps it open. Four of them work
 * on the block at gDialogueData, while the advanced display options read and write gEnvironment
 * directly. Templates built at start-up give the layouts, and RegisterViewOptionDialogs ties class
 * names, templates and factories together. Two dialogs also have launch functions, which run them
 * modally and turn the end code into gDialogueResult.
 */
#include "shell/core/view_option_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/world/world_attributes.h"
#include "editors/world/world_selection.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

// An object's name starts at byte 6 of its record and takes at most 32 bytes.
constexpr int32_t kNameText = 6, kNameChars = 32;
constexpr int32_t kSoundNameBytes = 32;
// Item numbers of the previous and next buttons inside the EDIT_W_SNX dialogue, paired with the
// control ids in SoundsUsedDialog::OnInit.
constexpr int32_t kPreviousItem = 5, kNextItem = 6;
constexpr const char* kSoundsUsedDialogue = "EDIT_W_SNX";
constexpr const char* kWorldEditorForm = "EDIT_W_MONI";
constexpr int32_t kDistanceMax = 0x7FFFFFFF;
// 14 is DISBLOCK_OBJECT (12) plus the two bytes of its int16, so the copy ends just after the last
// field the dialog uses. A new field behind it needs a larger number.
constexpr int32_t kDistanceBlockKept = 14;  // the record copy saved around the object list
// Blocks of the dialogs.
enum : int32_t {
    SNXBLOCK_SOUND = 2,      // int16 sound number, -1 free
    DISBLOCK_DISTANCE = 4,   // int32
    DISBLOCK_OBJECT = 12,    // int16, 0 none
};

// Can be null, so each user tests it first. It is read afresh for each command because
// gDialogueData is a global that nested dialogues work with too.
uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

// Puts the result in both places a caller may look: the global gDialogueResult and the dialog's
// own end code. Returns true so that OnCommand can return it directly and end the dialog.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

// Has to run while the window still exists, so the callers do it before they end the dialog or
// start the insert.
void Remember(DialogControls& c) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
}

// The buffer starts zeroed, so a number for which no name is written shows as an empty field.
std::string SoundNameOf(int32_t n) {
    char name[kSoundNameBytes] = {};
    GetSoundName(name, n);
    return name;
}

// Zero, a negative number and a number without a record all give the text "-1"; the first two
// never reach the lookup.
std::string ObjectNameOrNone(int16_t n) {
    const uint8_t* rec = n > 0 ? FindObjectRecord(uint32_t(n), 0) : nullptr;
    if (!rec) return "-1";
    const char* text = reinterpret_cast<const char*>(rec + kNameText);
    // The length is capped at 32 because a name that fills its field need not have a terminating
    // zero.
    return std::string(text, strnlen(text, kNameChars));
}

// ---- sounds used ------------------------------------------------------------------------------------

class SoundsUsedDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWSoundsUsedDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        // If the dialogue resource exists, the disabled flags of its items 5 and 6 decide the two
        // buttons. This way needs no block, which is why the null test for the texts comes only
        // afterwards.
        if (FindDialogueByName(kSoundsUsedDialogue)) {
            ApplyItemDisabledFlags(kSoundsUsedDialogue, c, kPreviousItem, kNextItem, IDC_SNX_PREVIOUS, IDC_SNX_NEXT);
        } else if (b) {
            // Entry numbers count from 1. With entry 1 of 3, Previous is off (1 > 1 fails) and
            // Next is on (1 < 3); with entry 3 of 3 it is the other way round.
            c.Enable(IDC_SNX_PREVIOUS, LoadI16(b, ATTRDLG_ENTRY_NUMBER) > 1);
            c.Enable(IDC_SNX_NEXT, LoadI16(b, ATTRDLG_ENTRY_NUMBER) < LoadI16(b, ATTRDLG_PERCENT));
        }
        if (!b) return;
        c.SetText(IDC_SNX_NUMBER, std::to_string(LoadI16(b, ATTRDLG_ENTRY_NUMBER)));
        // In this dialog's block the ATTRDLG_PERCENT field holds the number of entries, not a
        // percentage.
        c.SetText(IDC_SNX_COUNT, std::to_string(LoadI16(b, ATTRDLG_PERCENT)));
        c.SetText(IDC_SNX_SOUND, SoundNameOf(LoadI16(b, SNXBLOCK_SOUND)));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_SNX_SELECT: {
                // Taken before the sound list opens, so the later store goes to this dialog's own
                // block whatever gDialogueData points to in the meantime.
                uint8_t* b = Data();
                T_PICKENTRY* chosen = nullptr;
                {
                    // The inner braces end the scope object before the choice is used, so it
                    // covers the run of the list and nothing more.
                    DialogueDataScope keep(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
                    chosen = BuildSoundList(Msg(MSG_SELECT_SOUND), PICKFLAG_PRESELECT);
                }
                if (chosen) {
                    // A first entry without text changes nothing. The array is freed in either
                    // case, so its value must be read before FreeMemory.
                    if (chosen[0].text && b) {
                        StoreI16(b, SNXBLOCK_SOUND, int16_t(chosen[0].value));
                        c.SetText(IDC_SNX_SOUND, SoundNameOf(chosen[0].value));
                    }
                    FreeMemory(chosen);
                }
                // Select only fills in a field; the dialog stays open.
                return false;
            }
            // The shared handler's return value is passed on, so it decides whether the dialog
            // ends and with which code.
            case IDC_SNX_PREVIOUS: return RunSharedButton(T_SHAREDBUTTON::EntryPrevious, c, true, endCode);
            case IDC_SNX_NEXT: return RunSharedButton(T_SHAREDBUTTON::EntryNext, c, true, endCode);
            case IDC_SNX_DELETE: return RunSharedButton(T_SHAREDBUTTON::EntryDelete, c, true, endCode);
            case IDC_SNX_INSERT:
                Remember(c);
                // If nothing was inserted the dialog stays open. Otherwise it ends with whatever
                // RunInsertItem left in gDialogueResult, so nothing may overwrite that global in
                // between.
                if (!RunInsertItem()) return false;
                *endCode = gDialogueResult;
                return true;
            case IDOK: return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, true, endCode);
            default: return false;
        }
    }
};

// ---- distance instance ---------------------------------------------------------------------------------

class DistanceInstanceDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWDistInstDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        c.SetText(IDC_DIS_DISTANCE, std::to_string(LoadU32(b, DISBLOCK_DISTANCE)));
        c.SetText(IDC_DIS_REPLACE, ObjectNameOrNone(LoadI16(b, DISBLOCK_OBJECT)));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        uint8_t* b = Data();
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_DIS_SELECT: {
                if (!b) return false;
                // The object list runs with the dialogue globals in use, so the first 14 bytes of
                // the block are set aside and copied back afterwards. The block must therefore be
                // at least that long.
                uint8_t kept[kDistanceBlockKept];
                std::memcpy(kept, b, sizeof kept);
                int16_t chosen = -1;
                {
                    DialogueDataScope keep(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
                    chosen = ChooseObjectByName(LoadI16(b, DISBLOCK_OBJECT), 1);
                }
                std::memcpy(b, kept, sizeof kept);
                // This must follow the copy back, which would otherwise undo the choice. A
                // negative result keeps the old object; 0 is stored and means none, shown as "-1".
                if (chosen >= 0) StoreI16(b, DISBLOCK_OBJECT, chosen);
                c.SetText(IDC_DIS_REPLACE, ObjectNameOrNone(LoadI16(b, DISBLOCK_OBJECT)));
                // The dialog is still open, so a result left over from the object list must not be
                // taken for this dialog's own.
                gDialogueResult = int32_t(RESULT_CANCEL);
                return false;
            }
            case IDC_DIS_CURRENT:
                // Ends the dialog with a code that asks the caller to take the distance from the
                // object; the text in the distance field is not stored.
                Remember(c);
                return EndWith(DLGRESULT_TAKE_FROM_OBJECT, DLGRESULT_TAKE_FROM_OBJECT, endCode);
            case IDC_DIS_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK: {
                std::string message;
                int32_t distance = 0;
                // Accepts 0 to 0x7FFFFFFF, the non-negative range of the int32 field. On a bad
                // entry the user sees the message, the focus returns to the field and the block is
                // left untouched.
                if (!ParseIntegerField(c.Text(IDC_DIS_DISTANCE), 0, kDistanceMax, &distance, &message)) {
                    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
                    c.SetFocus(IDC_DIS_DISTANCE);
                    return false;
                }
                // Stored before the shared OK runs, so that whatever reads the block from there on
                // finds the new distance.
                if (b) StoreI32(b, DISBLOCK_DISTANCE, distance);
                return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, true, endCode);
            }
            default: return false;
        }
    }
};

// ---- display options -------------------------------------------------------------------------------------

struct T_OPTIONBOX {
    int32_t id;
    uint32_t bit;
    bool inverted;  // ticked when the bit is clear
};
constexpr T_OPTIONBOX kOptionBoxes[] = {
    {IDC_DISP_GROUPS, DISPOPT_GROUPS, false},
    {IDC_DISP_OUTER_CUBOIDS, DISPOPT_OUTER_CUBOIDS, false},
    {IDC_DISP_COLLISION_CUBOIDS, DISPOPT_COLLISION_CUBOIDS, false},
    {IDC_DISP_SORTING_CUBOIDS, DISPOPT_SORTING_CUBOIDS, false},
    {IDC_DISP_INVISIBLE, DISPOPT_INVISIBLE, false},
    {IDC_DISP_AXES, DISPOPT_AXES, false},
    {IDC_DISP_ZOOM_HORIZON, DISPOPT_HORIZON_UNSCALED, true},
    {IDC_DISP_PAUSE_ON_ERROR, DISPOPT_PAUSE_ON_ERROR, false},
};

// The first icon of icon set 0, while the set is selected (null when it has none).
uint8_t* FirstIcon() {
    if (!gIconSet || LoadU16(gIconSet, ICONSET_COUNT) == 0) return nullptr;
    return gIconSet + ICONSET_RECORDS;
}

// Selects icon set 0 for the time of one use and the set before again after it.
struct IconSetZero {
    int32_t before = gIconSetNumber;
    IconSetZero() { SelectIconSet(0); }
    ~IconSetZero() { SelectIconSet(before); }
};

// Edits the option word at the start of the block and, through the first icon of icon set 0, the
// Type 12 command. The dialog serves two forms, which differ in whether Selected Objects or
// Timings can be changed.
class DisplayOptionsDialog : public BridgeDialog {
public:
    // A null name counts as not being the world editor's form. The result is fixed for the life of
    // the dialog, and OnInit and Store must agree on it.
    explicit DisplayOptionsDialog(const char* name) : worldForm_(name && std::strcmp(name, kWorldEditorForm) == 0) {}
    const char* ClassName() const override { return "CEditWDispOptsDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // Exactly one of these two boxes is enabled. The other still shows its bit, and Store
        // carries that bit over from the old word.
        c.Enable(IDC_DISP_SELECTED, worldForm_);
        c.Enable(IDC_DISP_TIMINGS, !worldForm_);
        const uint8_t* b = Data();
        if (!b) return;
        const uint32_t w = LoadU32(b, 0);
        // For an inverted row the comparison flips the bit: with DISPOPT_HORIZON_UNSCALED set,
        // true != true is false and the box is clear. Store applies the same test the other way,
        // so an untouched box gives its bit back unchanged.
        for (const T_OPTIONBOX& o : kOptionBoxes) c.SetCheck(o.id, ((w & o.bit) != 0) != o.inverted);
        c.SetCheck(IDC_DISP_SELECTED, (w & DISPOPT_SELECTED) != 0);
        c.SetCheck(IDC_DISP_TIMINGS, (w & DISPOPT_TIMINGS) != 0);
        // If both lighting bits are set, "once" wins; if neither is, None is ticked.
        const int32_t light = (w & DISPOPT_LIGHT_ONCE) ? IDC_DISP_LIGHT_ONCE
                              : (w & DISPOPT_LIGHT_EVERY_FRAME) ? IDC_DISP_LIGHT_EVERY
                                                                : IDC_DISP_LIGHT_NONE;
        c.SetCheck(light, true);
        IconSetZero zero;
        const uint8_t* icon = FirstIcon();
        // Without an icon the command is taken as 1 rather than 0, because 0 would enable the box
        // with nothing to write to.
        const uint32_t command = icon ? LoadU32(icon, ICON_CODES) : 1;
        // Only an icon with no command or with the Type 12 command may be toggled. With any other
        // command the box is off, since Store would replace that command.
        type12Enabled_ = command == 0 || command == kTriggerEvent12Command;
        c.Enable(IDC_DISP_TYPE12, type12Enabled_);
        c.SetCheck(IDC_DISP_TYPE12, command == kTriggerEvent12Command);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDOK:
                Store(c);
                *endCode = IDOK;
                return true;
            case IDC_DISP_ADVANCED: {
                // The options are stored before the advanced form opens, so they stay changed
                // however that form ends.
                Store(c);
                int32_t result = 0;
                // Shows the form again until it gives a positive result. A return of 0 also leaves
                // the loop, which would otherwise never end when result stays at 0.
                while (result <= 0)
                    if (MfcDialogueForName("EDIT_W_ADVD", &result) == 0) break;
                *endCode = 0;
                return true;
            }
            default: return false;
        }
    }

private:
    // Rebuilds the option word and, where allowed, the icon's command. Both OK and Advanced call
    // it, and without a block it does nothing.
    void Store(DialogControls& c) {
        uint8_t* b = Data();
        if (!b) return;
        const uint32_t old = LoadU32(b, 0);
        // Starts from zero instead of the old word, so a bit that neither the table nor the lines
        // below handle is dropped. A new option bit must be added here to survive.
        uint32_t w = 0;
        for (const T_OPTIONBOX& o : kOptionBoxes)
            if (c.Checked(o.id) != o.inverted) w |= o.bit;
        // The box that is disabled in this form does not count; its bit comes from the old word.
        if (worldForm_) {
            w |= old & DISPOPT_TIMINGS;
            if (c.Checked(IDC_DISP_SELECTED)) w |= DISPOPT_SELECTED;
        } else {
            w |= old & DISPOPT_SELECTED;
            if (c.Checked(IDC_DISP_TIMINGS)) w |= DISPOPT_TIMINGS;
        }
        // At most one lighting bit is written; with None ticked both stay clear.
        if (c.Checked(IDC_DISP_LIGHT_ONCE)) w |= DISPOPT_LIGHT_ONCE;
        else if (c.Checked(IDC_DISP_LIGHT_EVERY)) w |= DISPOPT_LIGHT_EVERY_FRAME;
        StoreU32(b, 0, w);
        // Set by OnInit, and false there unless the icon's command was one this box may replace.
        if (!type12Enabled_) return;
        // Must stay alive until after AddIconToList, since both the icon pointer and the write
        // back depend on set 0 being selected.
        IconSetZero zero;
        uint8_t* icon = FirstIcon();
        if (!icon) return;
        // A copy of the record with the new command, put back in its place.
        uint8_t copy[kIconRecordSize];
        std::memcpy(copy, icon, sizeof copy);
        StoreU32(copy, ICON_CODES, c.Checked(IDC_DISP_TYPE12) ? kTriggerEvent12Command : 0);
        // An unchanged record is not written, so pressing OK without touching the box does not
        // mark the configuration as changed.
        if (std::memcmp(copy, icon, sizeof copy) == 0) return;
        // Written back as icon 0 of icon set 0 through the layout records, so
        // that the editor's element list follows it.
        if (AddIconToList(copy, 0, 0, 1) < 0) return;
        // Reached only when the command really changed and the record was accepted.
        gDirtyFlags |= CHUNKBIT_CONFIG;
    }
    bool worldForm_;
    bool type12Enabled_ = false;
};

// ---- play options ---------------------------------------------------------------------------------------

struct T_PLAYBOX {
    int32_t id;
    uint8_t bit;
};
constexpr T_PLAYBOX kPlayBoxes[] = {{IDC_PLAY_MOVEMENT, PLAYBOX_MOVEMENT},
                                    {IDC_PLAY_KPL, PLAYBOX_KPL},
                                    {IDC_PLAY_ONLY_SELECTED, PLAYBOX_ONLY_SELECTED},
                                    {IDC_PLAY_AUTO_UPDATE, PLAYBOX_AUTO_UPDATE}};

// Edits the option bits in the first byte of the block, one box for each row of kPlayBoxes. Other
// commands than OK and Cancel leave the dialog open.
class PlayOptionsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWPlayOptsDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        if (const uint8_t* b = Data())
            for (const T_PLAYBOX& p : kPlayBoxes) c.SetCheck(p.id, (b[0] & p.bit) != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDOK) {
            // Changes one bit at a time in place, so bits of the byte without a box keep their
            // value.
            if (uint8_t* b = Data())
                for (const T_PLAYBOX& p : kPlayBoxes) b[0] = c.Checked(p.id) ? uint8_t(b[0] | p.bit) : uint8_t(b[0] & ~p.bit);
        } else if (id != IDCANCEL) {
            return false;
        }
        *endCode = id;
        return true;
    }
};

// ---- advanced display options ---------------------------------------------------------------------------

constexpr int32_t kDepthRadios[4] = {IDC_ADV_AUTOMATIC, IDC_ADV_PRESORT, IDC_ADV_NO_PRESORT, IDC_ADV_OFF};

// A clip distance: the decimal number its first characters give ("%lu").
int32_t ReadDistance(const std::string& text) {
    return int32_t(uint32_t(std::strtoul(text.substr(0, kClipFieldChars).c_str(), nullptr, 10)));
}

// Works on gEnvironment instead of the dialogue block: the depth mode and two switches in its
// option word, and the two clip distances. Nothing is written before OK.
class AdvancedDisplayDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEdtiWAdvDisplayDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The same limit cuts the text in ReadDistance, so what can be typed is also what is read.
        c.LimitText(IDC_ADV_NEAR, kClipFieldChars);
        c.LimitText(IDC_ADV_FAR, kClipFieldChars);
        if (!gEnvironment) return;
        const uint32_t w = LoadU32(gEnvironment, ENV_OPTIONS);
        // The masked value indexes kDepthRadios directly, so the mask must give 0 to 3 and the
        // order of the radios is the order of the stored modes.
        c.SetCheck(kDepthRadios[w & ENVOPT_DEPTH_MODE], true);
        // The word holds the negative options, so a ticked box means a clear bit; OK turns them
        // round again.
        c.SetCheck(IDC_ADV_DITHERING, !(w & ENVOPT_NO_DITHERING));
        c.SetCheck(IDC_ADV_PERSPECTIVE, !(w & ENVOPT_NO_PERSPECTIVE));
        c.SetText(IDC_ADV_NEAR, std::to_string(LoadU32(gEnvironment, ENV_NEAR_CLIP)));
        c.SetText(IDC_ADV_FAR, std::to_string(LoadU32(gEnvironment, ENV_FAR_CLIP)));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        if (gEnvironment) {
            // Clears only the fields this dialog sets; the other bits of the option word pass
            // through unchanged.
            uint32_t w = LoadU32(gEnvironment, ENV_OPTIONS) & ~(ENVOPT_DEPTH_MODE | ENVOPT_NO_DITHERING | ENVOPT_NO_PERSPECTIVE);
            for (uint32_t m = 0; m < 4; ++m)
                if (c.Checked(kDepthRadios[m])) w |= m;
            if (!c.Checked(IDC_ADV_DITHERING)) w |= ENVOPT_NO_DITHERING;
            if (!c.Checked(IDC_ADV_PERSPECTIVE)) w |= ENVOPT_NO_PERSPECTIVE;
            StoreU32(gEnvironment, ENV_OPTIONS, w);
            int32_t nearClip = ReadDistance(c.Text(IDC_ADV_NEAR));
            int32_t farClip = ReadDistance(c.Text(IDC_ADV_FAR));
            // Keeps near at 1 or more for an entry of 0, then far no smaller than near. Entries of
            // 0 and 0 become 1 and 1; 50 and 20 become 50 and 50. The order matters, as far is
            // compared with the corrected near.
            if (nearClip == 0) nearClip = 1;
            if (farClip < nearClip) farClip = nearClip;
            StoreI32(gEnvironment, ENV_NEAR_CLIP, nearClip);
            StoreI32(gEnvironment, ENV_FAR_CLIP, farClip);
        }
        *endCode = IDOK;
        return true;
    }
};

// Cancel is set first, so a missing runner and any end code but IDOK both count as cancelled.
void LaunchAdvancedDisplay(const char*) {
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    AdvancedDisplayDialog dialog;
    if (runner->RunModal(kAdvancedDisplayTemplate, dialog) == IDOK) gDialogueResult = DLGRESULT_OK;
}

// ---- 'tween type ----------------------------------------------------------------------------------------

class TweenTypeDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return nullptr; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        // The button's offset becomes the result: the third button, IDC_TWEEN_FIRST + 2, gives
        // kTweenResultBase + 2. This needs the button ids to be consecutive.
        if (id >= IDC_TWEEN_FIRST && id < IDC_TWEEN_FIRST + kTweenTypes) {
            *endCode = kTweenResultBase + (id - IDC_TWEEN_FIRST);
            return true;
        }
        if (id != IDCANCEL) return false;
        *endCode = DLGRESULT_CANCEL;
        return true;
    }
};

void LaunchTweenType(const char*) {
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    TweenTypeDialog dialog;
    const int32_t code = runner->RunModal(kTweenTypeTemplate, dialog);
    // Here the end code is itself the result, so it is passed on as it is; -1 leaves the cancel
    // set above.
    if (code != -1) gDialogueResult = code;
}

// Factory for the dialogs that do not care which form opened them; the name is ignored.
template <class D>
std::unique_ptr<BridgeDialog> Make(const char*) {
    return std::make_unique<D>();
}
// Has its own factory because the form's name decides which boxes are enabled.
std::unique_ptr<BridgeDialog> MakeDisplayOptions(const char* name) { return std::make_unique<DisplayOptionsDialog>(name); }

// ---- templates ------------------------------------------------------------------------------------------

T_DLGTEMPLATE SoundsUsedTemplate() {
    return {IDD_SOUNDS_USED, "Sounds Used", 210, 84, 8, "Sans Serif",
            {
                {K::Static, -1, "Entry", 7, 9, 24, 8},
                {K::Static, IDC_SNX_NUMBER, "", 34, 9, 20, 8},
                {K::Static, -1, "of", 56, 9, 10, 8},
                {K::Static, IDC_SNX_COUNT, "", 68, 9, 20, 8},
                {K::Static, -1, "Sound", 7, 27, 26, 8},
                {K::Edit, IDC_SNX_SOUND, "", 36, 25, 80, 12},
                {K::PushButton, IDC_SNX_SELECT, "&Select", 120, 24, 34, 14},
                {K::PushButton, IDC_SNX_PREVIOUS, "&Previous", 7, 62, 44, 14},
                {K::PushButton, IDC_SNX_NEXT, "&Next", 55, 62, 44, 14},
                {K::PushButton, IDC_SNX_INSERT, "&Insert", 103, 62, 44, 14},
                {K::PushButton, IDC_SNX_DELETE, "&Delete", 151, 62, 44, 14},
                {K::DefPushButton, IDOK, "OK", 158, 6, 46, 14},
                {K::PushButton, IDCANCEL, "Cancel", 158, 24, 46, 14},
            }};
}

// In a Windows dialog a label's mnemonic moves the focus to the next control that can take it, so
// a label must stay just ahead of its field.
T_DLGTEMPLATE DistanceInstanceTemplate() {
    return {IDD_DISTANCE_INSTANCE, "Distance Instance", 214, 70, 8, "Sans Serif",
            {
                {K::Static, -1, "&At Distance", 7, 9, 48, 8},
                {K::Edit, IDC_DIS_DISTANCE, "", 58, 7, 60, 12},
                {K::PushButton, IDC_DIS_CURRENT, "C&urrent Dist", 122, 6, 46, 14},
                {K::Static, -1, "&Replace With", 7, 29, 48, 8},
                {K::Static, IDC_DIS_REPLACE, "", 58, 29, 60, 8},
                {K::PushButton, IDC_DIS_SELECT, "&Select", 122, 26, 46, 14},
                {K::PushButton, IDC_DIS_DELETE, "&Delete", 7, 50, 46, 14},
                {K::DefPushButton, IDOK, "OK", 172, 6, 38, 14},
                {K::PushButton, IDCANCEL, "Cancel", 172, 24, 38, 14},
            }};
}

// The mnemonic letters of the check boxes and radio buttons are all different; a new one needs a
// letter still free.
T_DLGTEMPLATE DisplayOptionsTemplate() {
    return {IDD_DISPLAY_OPTIONS, "Display Options", 236, 172, 8, "Sans Serif",
            {
                {K::GroupBox, -1, "Show", 4, 4, 112, 138},
                {K::CheckBox, IDC_DISP_GROUPS, "&Groups", 10, 16, 100, 10},
                {K::CheckBox, IDC_DISP_OUTER_CUBOIDS, "O&uter Cuboids", 10, 28, 100, 10},
                {K::CheckBox, IDC_DISP_COLLISION_CUBOIDS, "Co&llision Cuboids", 10, 40, 100, 10},
                {K::CheckBox, IDC_DISP_SORTING_CUBOIDS, "So&rting Cuboids", 10, 52, 100, 10},
                {K::CheckBox, IDC_DISP_SELECTED, "&Selected Objects", 10, 64, 100, 10},
                {K::CheckBox, IDC_DISP_TIMINGS, "Display &Timings", 10, 76, 100, 10},
                {K::CheckBox, IDC_DISP_INVISIBLE, "&Invisible Objects", 10, 88, 100, 10},
                {K::CheckBox, IDC_DISP_AXES, "World A&xes", 10, 100, 100, 10},
                {K::CheckBox, IDC_DISP_ZOOM_HORIZON, "&Zoom Horizon", 10, 112, 100, 10},
                {K::CheckBox, IDC_DISP_PAUSE_ON_ERROR, "&Pause on KPL Error", 10, 124, 100, 10},
                {K::GroupBox, -1, "Lighting", 120, 4, 66, 52},
                {K::RadioButton, IDC_DISP_LIGHT_NONE, "N&one", 126, 16, 56, 10},
                {K::RadioButton, IDC_DISP_LIGHT_ONCE, "Onc&e", 126, 28, 56, 10},
                {K::RadioButton, IDC_DISP_LIGHT_EVERY, "E&very Frame", 126, 40, 56, 10},
                {K::CheckBox, IDC_DISP_TYPE12, "Activate Type 12", 120, 62, 90, 10},
                {K::PushButton, IDC_DISP_ADVANCED, "Advanced...", 120, 80, 60, 14},
                {K::DefPushButton, IDOK, "OK", 190, 6, 42, 14},
                {K::PushButton, IDCANCEL, "Cancel", 190, 24, 42, 14},
            }};
}

T_DLGTEMPLATE PlayOptionsTemplate() {
    return {IDD_PLAY_OPTIONS, "Play Options", 196, 66, 8, "Sans Serif",
            {
                {K::CheckBox, IDC_PLAY_MOVEMENT, "&Movement Active", 7, 8, 130, 10},
                {K::CheckBox, IDC_PLAY_KPL, "Execute &KPL", 7, 21, 130, 10},
                {K::CheckBox, IDC_PLAY_ONLY_SELECTED, "Update Only S&elected Object", 7, 34, 130, 10},
                {K::CheckBox, IDC_PLAY_AUTO_UPDATE, "&Auto Update Active", 7, 47, 130, 10},
                {K::DefPushButton, IDOK, "OK", 144, 6, 46, 14},
                {K::PushButton, IDCANCEL, "Cancel", 144, 24, 46, 14},
            }};
}

// The four radios stand in the order of kDepthRadios, and so in that of the stored mode numbers.
T_DLGTEMPLATE AdvancedDisplayTemplate() {
    return {IDD_ADVANCED_DISPLAY, "Advanced Display Options", 220, 118, 8, "Sans Serif",
            {
                {K::GroupBox, -1, "Z-Buffer", 4, 4, 84, 64},
                {K::RadioButton, IDC_ADV_AUTOMATIC, "&Automatic", 10, 16, 70, 10},
                {K::RadioButton, IDC_ADV_PRESORT, "P&re-Sort", 10, 28, 70, 10},
                {K::RadioButton, IDC_ADV_NO_PRESORT, "&No Pre-Sort", 10, 40, 70, 10},
                {K::RadioButton, IDC_ADV_OFF, "O&ff", 10, 52, 70, 10},
                {K::CheckBox, IDC_ADV_DITHERING, "&Dithering", 96, 16, 80, 10},
                {K::CheckBox, IDC_ADV_PERSPECTIVE, "&Perspective Correction", 96, 30, 110, 10},
                {K::Static, -1, "&Near clip distance", 7, 78, 70, 8},
                {K::Edit, IDC_ADV_NEAR, "", 80, 76, 70, 12},
                {K::Static, -1, "&Far clip distance", 7, 96, 70, 8},
                {K::Edit, IDC_ADV_FAR, "", 80, 94, 70, 12},
                {K::DefPushButton, IDOK, "OK", 166, 76, 48, 14},
                {K::PushButton, IDCANCEL, "Cancel", 166, 94, 48, 14},
            }};
}

// The row of five buttons: margins of 7/4 of a character's width and 7/8 of
// its height, one character's width between the buttons.
T_DLGTEMPLATE TweenTypeTemplate() {
    constexpr int16_t kLeft = 7, kTop = 7, kGap = 4, kWidth = 30, kHeight = 26;
    // The width is 2 * 7 + 4 * 4 + 5 * 30 = 180 and the height 2 * 7 + 26 = 40. The 4 and 5 are
    // written out, so they and the captions must follow a change of kTweenTypes.
    T_DLGTEMPLATE t{IDD_TWEEN_TYPE, "Choose 'Tween Type", int16_t(2 * kLeft + 4 * kGap + 5 * kWidth),
                    int16_t(2 * kTop + kHeight), 8, "Sans Serif", {}};
    static const char* const kCaptions[kTweenTypes] = {"&1", "&2", "&3", "&4", "&5"};
    // The buttons start at 7, 41, 75, 109 and 143; the last ends at 173, which leaves the margin
    // of 7 on the right.
    for (int k = 0; k < kTweenTypes; ++k)
        t.controls.push_back({K::PushButton, IDC_TWEEN_FIRST + k, kCaptions[k], int16_t(kLeft + k * (kWidth + kGap)), kTop,
                              kWidth, kHeight});
    return t;
}

}  // namespace

// Built during static initialisation, so start-up code in another source file must not rely on
// them. They last as long as the program, which lets the registrations below hold their addresses.
const T_DLGTEMPLATE kSoundsUsedTemplate = SoundsUsedTemplate();
const T_DLGTEMPLATE kDistanceInstanceTemplate = DistanceInstanceTemplate();
const T_DLGTEMPLATE kDisplayOptionsTemplate = DisplayOptionsTemplate();
const T_DLGTEMPLATE kPlayOptionsTemplate = PlayOptionsTemplate();
const T_DLGTEMPLATE kAdvancedDisplayTemplate = AdvancedDisplayTemplate();
const T_DLGTEMPLATE kTweenTypeTemplate = TweenTypeTemplate();

// Each row gives the class name, the template, the factory and, for two dialogs, a launch
// function. Where ClassName() returns a name, it is spelled exactly as here; change both together.
void RegisterViewOptionDialogs() {
    RegisterBridgeDialog({"CEditWSoundsUsedDlg", &kSoundsUsedTemplate, Make<SoundsUsedDialog>, nullptr});
    RegisterBridgeDialog({"CEditWDistInstDlg", &kDistanceInstanceTemplate, Make<DistanceInstanceDialog>, nullptr});
    RegisterBridgeDialog({"CEditWDispOptsDlg", &kDisplayOptionsTemplate, MakeDisplayOptions, nullptr});
    RegisterBridgeDialog({"CEditWPlayOptsDlg", &kPlayOptionsTemplate, Make<PlayOptionsDialog>, nullptr});
    RegisterBridgeDialog({"CEdtiWAdvDisplayDlg", &kAdvancedDisplayTemplate, Make<AdvancedDisplayDialog>, LaunchAdvancedDisplay});
    RegisterBridgeDialog({"CTweenTypeDlg", &kTweenTypeTemplate, Make<TweenTypeDialog>, LaunchTweenType});
}
