/*
 * Shows the modal alert box and hands back the 32-bit result of the button pressed. AlertBox
 * builds an AlertModel, which picks captions and results from kKinds, and runs it over
 * kAlertTemplate. During the run OnInit dresses the window and OnCommand turns a control id back
 * into a result. FlushInputAfterDialog stands apart from that path and shares only the key-state
 * helper with it.
 */
#include "shell/core/alert_box.h"

#include <cstring>

#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_strings.h"

// The two button rows share the line y = 55 and overlap (1041 spans x 2 to 52, 1044 spans x 26 to
// 76), so a kind must not mix buttons of both rows.
const T_DLGTEMPLATE kAlertTemplate = {
    IDD_ALERT,
    "",
    165,
    71,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::StaticCentre, IDC_ALERT_TEXT, "", 4, 8, 156, 39},
        {T_CONTROLKIND::PushButton, IDC_ALERT_BUTTON1 + 0, "", 2, 55, 50, 12},
        {T_CONTROLKIND::PushButton, IDC_ALERT_BUTTON1 + 1, "", 56, 55, 50, 12},
        {T_CONTROLKIND::PushButton, IDC_ALERT_BUTTON1 + 2, "", 111, 55, 50, 12},
        {T_CONTROLKIND::PushButton, IDC_ALERT_BUTTON1 + 3, "", 26, 55, 50, 12},
        {T_CONTROLKIND::PushButton, IDC_ALERT_BUTTON1 + 4, "", 89, 55, 50, 12},
    },
};

namespace {

struct T_ALERTBUTTON {
    int index;  // 0..4 for buttons 1041..1045
    const char* caption;
    uint32_t result;
};

// Only the first `count` entries of `buttons` are read; the rest are zero.
struct T_ALERTKIND {
    int count;
    T_ALERTBUTTON buttons[3];
};

// Kinds 1 to 7; index 0 serves kind 1 and every kind outside 2..7.
const T_ALERTKIND kKinds[8] = {
    {1, {{1, "&OK", RESULT_OK}}},
    {1, {{1, "&OK", RESULT_OK}}},
    {1, {{1, "&Cancel", RESULT_CANCEL}}},
    {2, {{3, "&OK", RESULT_OK}, {4, "&Cancel", RESULT_CANCEL}}},
    {2, {{3, "&OK", RESULT_OK}, {4, "&Cancel", RESULT_CANCEL}}},
    {3, {{0, "&OK", RESULT_OK}, {1, "Continue", RESULT_THIRD}, {2, "&Cancel", RESULT_CANCEL}}},
    {3, {{0, "&Save", RESULT_OK}, {1, "&Discard", RESULT_THIRD}, {2, "&Cancel", RESULT_CANCEL}}},
    {3, {{0, "&Remap", RESULT_OK}, {1, "&Leave", RESULT_THIRD}, {2, "&Cancel", RESULT_CANCEL}}},
};

// Set for the length of RunModal, so that an alert raised while another is up does not open a
// second window.
bool gAlertOnScreen;

std::string Cut(const char* s, size_t max) {
    std::string t = s ? s : "";
    return t.size() > max ? t.substr(0, max) : t;
}

// With onlyNonZero, entries at 0 stay 0; otherwise all 256 are overwritten.
void SetKeyStates(bool onlyNonZero) {
    if (!gKeyboardState || !gKeyboardState->keyStates) return;
    for (int i = 0; i < 256; ++i)
        if (!onlyNonZero || gKeyboardState->keyStates[i]) gKeyboardState->keyStates[i] = KEYSTATE_FLUSHED;
}

}  // namespace

AlertModel::AlertModel(const char* text, int32_t messageType, int32_t buttonKind)
    : message_(text ? text : "Bad String"), type_(messageType), kind_(buttonKind) {
    const bool productTitle = messageType == ALERT_INFO || messageType == ALERT_WARNING;
    title_ = productTitle ? Cut(ShellString(IDS_PRODUCT_TITLE), kAlertTitleMax)
                          : Cut(ShellString(IDS_ERROR_TITLE), kAlertErrorTitleMax);
    // -1 marks a button that is not shown; OnInit and OnCommand both test for it.
    for (int i = 0; i < kAlertButtons; ++i) results_[i] = -1;
    // An unlisted kind, such as 9, takes the OK entry, which also keeps the index inside kKinds.
    const bool known = buttonKind >= ALERT_BUTTONS_CANCEL && buttonKind <= ALERT_BUTTONS_REMAP_LEAVE_CANCEL;
    const T_ALERTKIND& k = kKinds[known ? buttonKind : ALERT_BUTTONS_OK];
    for (int b = 0; b < k.count; ++b) {
        captions_[k.buttons[b].index] = k.buttons[b].caption;
        results_[k.buttons[b].index] = int32_t(k.buttons[b].result);
    }
}

void AlertModel::OnInit(DialogControls& controls) {
    controls.SetTitle(title_);
    controls.SetText(IDC_ALERT_TEXT, message_);
    for (int i = 0; i < kAlertButtons; ++i) controls.SetText(IDC_ALERT_BUTTON1 + i, captions_[i]);
    // The texts must be set before this loop: SetId renames a shown button, and 1041 + i no longer
    // finds it afterwards.
    for (int i = 0; i < kAlertButtons; ++i) {
        if (results_[i] == -1)
            controls.Show(IDC_ALERT_BUTTON1 + i, false);
        else
            controls.SetId(IDC_ALERT_BUTTON1 + i, results_[i] & 0xFFFF);
    }
}

bool AlertModel::OnCommand(DialogControls&, int32_t id, int32_t* endCode) {
    // Puts back the high bits that OnInit cut off: id 1 becomes 0x58000001. Id 2 is handled apart
    // because a kind 1 box has no Cancel button to match.
    uint32_t code = id == IDCANCEL ? (kind_ == 1 ? RESULT_OK : RESULT_CANCEL) : 0x58000000u + uint32_t(id);
    for (int i = 0; i < kAlertButtons; ++i) {
        if (results_[i] != -1 && uint32_t(results_[i]) == code) {
            *endCode = int32_t(code);
            return true;
        }
    }
    return false;
}

// Answers Cancel without showing anything when an alert is already up or there is no dialog
// runner.
uint32_t AlertBox(const char* text, int32_t messageType, int32_t buttonKind) {
    if (gAlertOnScreen) return RESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return RESULT_CANCEL;
    gAlertOnScreen = true;
    SetKeyStates(true);
    AlertModel model(text, messageType, buttonKind);
    int32_t result = runner->RunModal(kAlertTemplate, model);
    gAlertOnScreen = false;
    return uint32_t(result);
}

void FlushInputAfterDialog() {
    if (ShellLoopHost* host = LoopHost()) host->DiscardPendingInput();
    SetKeyStates(false);
}
