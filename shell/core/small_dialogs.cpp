/*
 * Holds the models and templates of a progress log, two password questions, a tidy-up question and
 * a timings window. The modal questions build a dialog on the stack, run it through RunModal and
 * copy its fields out only when the end code is IDOK. The log instead keeps its dialog and window
 * in gLog between calls, and is driven by the mode passed to ShowProgressLog. The timings window
 * is created by the bridge and fed by Refresh, which adds one record from gDialogueData per call.
 * In OnCommand, returning true with *end set closes or hides a dialog, and false keeps it open.
 */
#include "shell/core/small_dialogs.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/preferences.h"

// Element i sums the integer at offset 4 * i of each record since the last clear; the float that
// follows the twelve integers has its own sum.
int32_t gTimingSums[12];
float gTimingFrameSum;

namespace {

// ---- templates ------------------------------------------------------------------------------

const T_DLGTEMPLATE kVerifyShapeTemplate = {
    IDD_VERIFY_SHAPE,
    "Verify Shape",
    260,
    160,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::TextView, IDC_LOG_TEXT, "", 7, 7, 246, 124},
        {T_CONTROLKIND::PushButton, IDC_LOG_COPY, "&Copy", 7, 139, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "&Abort", 203, 139, 50, 14},
    },
};

const T_DLGTEMPLATE kEnterPasswordTemplate = {
    IDD_ENTER_PASSWORD,
    "Enter Password",
    186,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Password:", 7, 9, 40, 8},
        {T_CONTROLKIND::PasswordEdit, IDC_ENTER_PASSWORD, "", 50, 7, 76, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 132, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 25, 47, 14},
    },
};

const T_DLGTEMPLATE kSetPasswordTemplate = {
    IDD_SET_PASSWORD,
    "Set Password",
    186,
    62,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::CheckBox, IDC_SET_PROTECT, "P&rotect world", 7, 7, 100, 10},
        {T_CONTROLKIND::Static, -1, "&Password:", 7, 25, 40, 8},
        {T_CONTROLKIND::PasswordEdit, IDC_SET_PASSWORD, "", 50, 23, 76, 12},
        {T_CONTROLKIND::Static, -1, "&Confirm:", 7, 43, 40, 8},
        {T_CONTROLKIND::PasswordEdit, IDC_SET_CONFIRM, "", 50, 41, 76, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 132, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 25, 47, 14},
    },
};

const T_DLGTEMPLATE kTidyWorldTemplate = {
    IDD_TIDY_WORLD,
    "Tidy World",
    170,
    64,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::GroupBox, -1, "Remove unused", 7, 4, 100, 53},
        {T_CONTROLKIND::CheckBox, IDC_TIDY_SHAPES, "S&hapes", 14, 16, 80, 10},
        {T_CONTROLKIND::CheckBox, IDC_TIDY_SOUNDS, "&Sounds", 14, 29, 80, 10},
        {T_CONTROLKIND::CheckBox, IDC_TIDY_TEXTURES, "&Textures", 14, 42, 80, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 116, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 116, 25, 47, 14},
    },
};

// The timing record's fields in order: their value controls, labels and units.
struct TimingRow {
    int32_t control;
    const char* label;
    const char* unit;
};
// The row index ties a control to its place in the record: row 4 is control 2874 and reads offset
// 16. Reordering rows would put values under the wrong labels, even though the control numbers
// themselves are not in sequence.
const TimingRow kTimingRows[13] = {
    {2871, "OS:", "ms"},    {2872, "Move:", "ms"},  {2873, "KPL:", "ms"},     {2877, "Proc:", "ms"},
    {2874, "Sort:", "ms"},  {2878, "Copy:", "ms"},  {2875, "Horz:", "ms"},    {2879, "Draw:", "ms"},
    {2876, "Inst:", "ms"},  {2880, "Total:", "ms"}, {2881, "Facets:", ""},    {2882, "", "/s"},
    {2883, "Frames:", "/s"},
};
// Twelve 4-byte integers fill offsets 0 to 47 and the float fills 48 to 51, which makes 52 bytes.
constexpr int32_t kTimingRecordSize = 52;
constexpr int32_t kTimingFrames = 48;  // the float's offset
constexpr int16_t kTimingsRowHeight = 11;
constexpr int16_t kTimingsTop = 16;

T_DLGTEMPLATE MakeTimingsTemplate() {
    T_DLGTEMPLATE t{IDD_TIMINGS, "Timings", 176, 118, 8, "Sans Serif", {}};
    t.controls.push_back({T_CONTROLKIND::GroupBox, IDC_TIMINGS_DETAILS, "Details", 7, 4, 162, 88});
    // Two columns of five rows (the ten ms values), then Facets and Frames in full width.
    for (int i = 0; i < 10; ++i) {
        const TimingRow& r = kTimingRows[i];
        // Even rows go left and odd rows right, two to a line: i = 5 gives x = 91 and y = 16 + 2 *
        // 11 = 38.
        const int16_t x = int16_t(i % 2 == 0 ? 13 : 91), y = int16_t(kTimingsTop + (i / 2) * kTimingsRowHeight);
        // Only this row's label and unit need numbers of their own, because OnInit hides them; the
        // other rows use -1 there.
        const bool inst = r.control == IDC_TIMINGS_INST;
        t.controls.push_back({T_CONTROLKIND::Static, inst ? IDC_TIMINGS_INST_LABEL : -1, r.label, x, y, 28, 8});
        t.controls.push_back({T_CONTROLKIND::Static, r.control, "0", int16_t(x + 30), y, 24, 8});
        t.controls.push_back(
            {T_CONTROLKIND::Static, inst ? IDC_TIMINGS_INST_UNIT : -1, r.unit, int16_t(x + 56), y, 14, 8});
    }
    // The five lines above end at 16 + 5 * 11 = 71, where Facets goes; Frames follows at 82, still
    // inside the group box that ends at 92.
    const int16_t y = kTimingsTop + 5 * kTimingsRowHeight;
    t.controls.push_back({T_CONTROLKIND::Static, -1, "Facets:", 13, y, 28, 8});
    t.controls.push_back({T_CONTROLKIND::Static, 2881, "0", 43, y, 40, 8});
    t.controls.push_back({T_CONTROLKIND::Static, 2882, "0", 91, y, 40, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "/s", 133, y, 14, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "Frames:", 13, int16_t(y + kTimingsRowHeight), 28, 8});
    t.controls.push_back({T_CONTROLKIND::Static, 2883, "0.0", 43, int16_t(y + kTimingsRowHeight), 40, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "/s", 85, int16_t(y + kTimingsRowHeight), 14, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "&Update every", 7, 100, 50, 8});
    t.controls.push_back({T_CONTROLKIND::Edit, IDC_TIMINGS_INTERVAL, "", 58, 98, 30, 12});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "frames", 92, 100, 30, 8});
    return t;
}
const T_DLGTEMPLATE kTimingsTemplate = MakeTimingsTemplate();

// ---- log window -----------------------------------------------------------------------------

uint8_t gLogAborted;

// Model of the log window, with two states held in done. While it is 0 the OK button aborts the
// check; once it is 1 the same button hides the window. The model outlives a single check, so
// Reset must bring it back to the running state.
class VerifyShapeDialog : public DialogModel {
public:
    int32_t done = 0;
    std::string text;
    const char* ClassName() const override { return "CVerifyShapeDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDC_LOG_COPY) {
            c.CopyText(IDC_LOG_TEXT);
            return false;
        }
        // IDCANCEL is handled like OK, so dismissing the window during a check also aborts it
        // instead of hiding it.
        if (id != IDOK && id != IDCANCEL) return false;
        if (done) {
            *end = id;
            return true;  // the window hides
        }
        // The window stays open after an abort so that the log can still be read; Finish makes the
        // next press hide it.
        Append(c, "Aborted!\r\n");
        gLogAborted = 1;
        Finish(c);
        return false;
    }
    void Reset(DialogControls& c) {
        done = 0;
        text.clear();
        c.SetText(IDOK, "Abort");
        c.SetText(IDC_LOG_TEXT, text);
    }
    // The control is given the whole accumulated text each time, so text must hold everything
    // shown since Reset.
    void Append(DialogControls& c, const char* more) {
        text += more;
        c.SetText(IDC_LOG_TEXT, text);
    }
    void Finish(DialogControls& c) {
        done = 1;
        c.SetText(IDOK, "Done");
    }
};

// Members are destroyed in reverse order, so the window goes before the dialog it was created
// with. Keep the dialog declared first.
struct LogWindow {
    std::unique_ptr<VerifyShapeDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
};
LogWindow gLog;

// ---- passwords --------------------------------------------------------------------------------

// The text entered last; wiped before the next question replaces it.
std::string gLastPasswordText;

// The volatile pointer keeps the compiler from dropping the writes as dead stores. The zeros must
// be written before clear(), which sets the size to 0 and would leave the loop nothing to do.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// Asks for one password. OK moves the typed text into the password field and wipes the local
// string; the destructor wipes the field, so a caller must copy it while the dialog is alive.
class EnterPasswordDialog : public DialogModel {
public:
    std::string password;
    ~EnterPasswordDialog() override { Wipe(password); }
    const char* ClassName() const override { return "CEnterPasswordDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        c.LimitText(IDC_ENTER_PASSWORD, kPasswordMaxChars);
        c.SetFocus(IDC_ENTER_PASSWORD);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDOK) {
            std::string typed = c.Text(IDC_ENTER_PASSWORD);
            // The length is checked on the returned text as well as limited in the edit: a size()
            // of 19 passes, 20 brings the message and keeps the dialog open.
            if (typed.size() > size_t(kPasswordMaxChars)) {
                Wipe(typed);
                return TooLong(c, IDC_ENTER_PASSWORD);
            }
            password = typed;
            Wipe(typed);
        } else if (id != IDCANCEL) {
            return false;
        }
        // Reached on both OK and Cancel, so the edit is emptied whichever way the dialog ends.
        c.SetText(IDC_ENTER_PASSWORD, "");
        *end = id;
        return true;
    }
    // Shared by both password dialogs. It always returns false so that OnCommand can return its
    // result directly and stay open.
    static bool TooLong(DialogControls& c, int32_t id) {
        char message[64];
        std::snprintf(message, sizeof message, "Enter no more than %d characters.", kPasswordMaxChars);
        AlertBox(message, ALERT_WARNING, ALERT_BUTTONS_OK);
        c.SetFocus(id);
        return false;
    }
};

// Asks for a new password twice. The protect box decides whether the edits are enabled and whether
// they must match; the length limit applies in either case.
class SetPasswordDialog : public DialogModel {
public:
    int32_t protect = 1;
    std::string password, confirmation;
    ~SetPasswordDialog() override {
        Wipe(password);
        Wipe(confirmation);
    }
    const char* ClassName() const override { return "CSetPasswordDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        c.SetCheck(IDC_SET_PROTECT, protect != 0);
        for (int32_t id : {IDC_SET_PASSWORD, IDC_SET_CONFIRM}) {
            c.LimitText(id, kPasswordMaxChars);
            // The initial enabling must agree with the check box, since the command handler below
            // adjusts it only when the box is clicked.
            c.Enable(id, protect != 0);
        }
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDC_SET_PROTECT) {
            for (int32_t edit : {IDC_SET_PASSWORD, IDC_SET_CONFIRM}) c.Enable(edit, c.Checked(IDC_SET_PROTECT));
            return false;
        }
        if (id == IDOK) {
            protect = c.Checked(IDC_SET_PROTECT) ? 1 : 0;
            std::string a = c.Text(IDC_SET_PASSWORD), b = c.Text(IDC_SET_CONFIRM);
            const bool tooLong = a.size() > size_t(kPasswordMaxChars) || b.size() > size_t(kPasswordMaxChars);
            // With protection off a mismatch is accepted, because the caller then discards the
            // text: "abc" against "abd" is refused only while the box is checked.
            const bool differ = protect && a != b;
            if (tooLong || differ) {
                Wipe(a);
                Wipe(b);
                // Excess length is reported before a mismatch and leaves both edits as typed,
                // whereas a mismatch empties them.
                if (tooLong) return EnterPasswordDialog::TooLong(c, IDC_SET_PASSWORD);
                AlertBox(kPasswordsDiffer, ALERT_WARNING, ALERT_BUTTONS_OK);
                c.SetText(IDC_SET_PASSWORD, "");
                c.SetText(IDC_SET_CONFIRM, "");
                c.SetFocus(IDC_SET_PASSWORD);
                return false;
            }
            password = a;
            confirmation = b;
            Wipe(a);
            Wipe(b);
        } else if (id != IDCANCEL) {
            return false;
        }
        c.SetText(IDC_SET_PASSWORD, "");
        c.SetText(IDC_SET_CONFIRM, "");
        *end = id;
        return true;
    }
};

// ---- tidy world -------------------------------------------------------------------------------

class TidyWorldDialog : public DialogModel {
public:
    int32_t shapes = 0, sounds = 0, textures = 0;
    const char* ClassName() const override { return "CTidyWorldDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        c.SetCheck(IDC_TIDY_SHAPES, shapes);
        c.SetCheck(IDC_TIDY_SOUNDS, sounds);
        c.SetCheck(IDC_TIDY_TEXTURES, textures);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        // The fields change only on OK; Cancel ends the dialog with their starting values intact.
        if (id == IDOK) {
            shapes = c.Checked(IDC_TIDY_SHAPES);
            sounds = c.Checked(IDC_TIDY_SOUNDS);
            textures = c.Checked(IDC_TIDY_TEXTURES);
        } else if (id != IDCANCEL) {
            return false;
        }
        *end = id;
        return true;
    }
};

// ---- timings ----------------------------------------------------------------------------------

void ClearTimingSums() {
    std::memset(gTimingSums, 0, sizeof gTimingSums);
    gTimingFrameSum = 0;
}

// Averages timing records over a number of frames that the user can edit. interval is the length
// of a round and countdown the records still due in it; both are set together, and both hold
// kTimingsOff while updates are off. The sums are globals, so each change of interval clears them
// to keep rounds of different lengths apart.
class TimingsDialog : public PolledDialog {
public:
    int32_t interval = 1, countdown = 1;
    // The interval is saved when the dialog is destroyed. The off state is written as -12345 and,
    // being below 1, reads back as off.
    ~TimingsDialog() override { WritePreference("TimingsUpdate", std::to_string(interval).c_str()); }
    const char* ClassName() const override { return "CTimingsPanelDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        const std::string stored = ReadPreference("TimingsUpdate", "1");
        int32_t value = 1;
        // A stored text that does not begin with a number falls back to 1, which shows every
        // record.
        if (std::sscanf(stored.c_str(), "%d", &value) != 1) value = 1;
        interval = countdown = value <= 0 ? kTimingsOff : value;
        // Remembering the exact text put in the edit keeps TakeEditedInterval from taking it for a
        // user's change.
        shownInterval_ = std::to_string(interval);
        c.SetText(IDC_TIMINGS_INTERVAL, shownInterval_);
        // The "Inst:" row stays hidden; the details frame is laid out without it.
        for (int32_t id : {IDC_TIMINGS_INST_LABEL, IDC_TIMINGS_INST, IDC_TIMINGS_INST_UNIT}) c.Show(id, false);
        ClearTimingSums();
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* end) override {
        if (id != IDOK && id != IDCANCEL) return false;
        *end = id;
        return true;  // the window hides: the launcher then closes it
    }
    // One frame's record from gDialogueData; every interval frames the averages.
    void Refresh(DialogControls& c) override {
        // Done before the record is added, so a new interval starts with this frame; it also has
        // to run while updates are off, or the user could not turn them on again.
        TakeEditedInterval(c);
        const auto* data = static_cast<const uint8_t*>(gDialogueData);
        // The room check covers the whole record, up to the end of the float at offset 52, before
        // anything is read.
        if (countdown == kTimingsOff || !data || DialDataRoom(data) < kTimingRecordSize) return;
        for (int i = 0; i < 12; ++i) gTimingSums[i] += LoadI32(data, 4 * i);
        float frames;
        // memcpy reads the float out of the byte block without relying on its alignment or
        // breaking the aliasing rules.
        std::memcpy(&frames, data + kTimingFrames, sizeof frames);
        gTimingFrameSum += frames;
        // With an interval of 3, the first two records are only summed; the third brings countdown
        // to 0 and shows the averages.
        if (--countdown > 0) return;
        char text[32];
        // The interval is at least 1 here, since the off value returned earlier. Integer division
        // drops the fraction: a sum of 10 over 4 frames shows 2.
        for (int i = 0; i < 12; ++i) c.SetText(kTimingRows[i].control, std::to_string(gTimingSums[i] / interval));
        std::snprintf(text, sizeof text, "%4.1f", double(gTimingFrameSum / float(interval)));
        c.SetText(kTimingRows[12].control, text);
        countdown = interval;
        ClearTimingSums();
    }

private:
    // The user changed the interval: a number (0 or less: updates off)
    // restarts the countdown and clears the sums; other text keeps the old value.
    void TakeEditedInterval(DialogControls& c) {
        const std::string shown = c.Text(IDC_TIMINGS_INTERVAL);
        if (shown == shownInterval_) return;
        // Stored before parsing, so text that is not a number is examined once and not again at
        // each refresh.
        shownInterval_ = shown;
        int32_t value;
        // An empty edit, as while the user is retyping, also ends here and keeps the running
        // interval. Leading digits suffice: "10x" counts as 10.
        if (std::sscanf(shown.c_str(), "%d", &value) != 1) return;
        interval = countdown = value <= 0 ? kTimingsOff : value;
        ClearTimingSums();
    }
    std::string shownInterval_;
};

std::unique_ptr<BridgeDialog> MakeTimings(const char*) { return std::make_unique<TimingsDialog>(); }

// Runs a modal dialog through the current runner; its end code, -1 without one.
int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    // The -1 returned without a runner differs from IDOK, so callers treat that case like a
    // cancel.
    DialogRunner* runner = CurrentDialogRunner();
    return runner ? runner->RunModal(tmpl, model) : -1;
}

}  // namespace

int32_t ShowProgressLog(const char* text, int32_t mode) {
    // Only mode 0 creates or shows the window; text sent in other modes before a log was started
    // is dropped.
    if (mode == 0) {
        if (!gLog.window || !gLog.window->Exists()) {
            DialogRunner* runner = CurrentDialogRunner();
            // The old window object is released before a new one is made for the same dialog
            // model, which is kept.
            gLog.window.reset();
            if (!gLog.dialog) gLog.dialog = std::make_unique<VerifyShapeDialog>();
            if (runner) gLog.window = runner->CreateModeless(kVerifyShapeTemplate, *gLog.dialog);
        }
        if (gLog.window) {
            // Also done for a freshly made window, so both cases start with empty text and an
            // "Abort" button.
            gLog.dialog->Reset(gLog.window->Controls());
            gLog.window->Show(true);
        }
        gLogAborted = 0;
    }
    // Not part of an else: a mode 0 call goes on to append its own text as the first of the new
    // log. After an abort the text is skipped and only the result is returned, so the checking
    // code has to look at it to stop.
    if (gLog.window && gLog.window->Exists() && !gLogAborted) {
        DialogControls& c = gLog.window->Controls();
        if (text) gLog.dialog->Append(c, text);
        if (mode == 2) gLog.dialog->Finish(c);
    }
    return gLogAborted;
}

void CloseProgressLog() {
    // The window was created with a reference to the dialog, so it must go first.
    gLog.window.reset();
    gLog.dialog.reset();
}

const char* AskWorldPasswordDialog() {
    Wipe(gLastPasswordText);
    EnterPasswordDialog dialog;
    // Null means no answer; OK with an empty edit returns a pointer to an empty string instead.
    if (RunModal(kEnterPasswordTemplate, dialog) != IDOK) return nullptr;
    // Copied because the dialog wipes its own text when this function returns. The buffer is
    // shared with SetWorldPasswordDialog, so a call to either function invalidates the pointer.
    gLastPasswordText = dialog.password;
    return gLastPasswordText.c_str();
}

int32_t SetWorldPasswordDialog(const char** textOut) {
    Wipe(gLastPasswordText);
    SetPasswordDialog dialog;
    if (RunModal(kSetPasswordTemplate, dialog) != IDOK) return 0;
    // Unchecking protection gives an empty text, which the next line reports as null; a protected
    // world with an empty password gives the same result.
    gLastPasswordText = dialog.protect ? dialog.password : std::string();
    if (textOut) *textOut = gLastPasswordText.empty() ? nullptr : gLastPasswordText.c_str();
    return 1;
}

int32_t TidyWorldOptionsDialog(int32_t* sounds, int32_t* textures, int32_t* shapes) {
    TidyWorldDialog dialog;
    if (RunModal(kTidyWorldTemplate, dialog) != IDOK) return 0;
    if (sounds) *sounds = dialog.sounds;
    if (textures) *textures = dialog.textures;
    if (shapes) *shapes = dialog.shapes;
    return 1;
}

// The template is registered by address, so it has to be a namespace-scope object that lasts for
// the run.
void RegisterSmallDialogs() { RegisterBridgeDialog({"CTimingsPanelDlg", &kTimingsTemplate, MakeTimings, nullptr}); }
