/*
 * Mirrors the shared state gProgress in a modeless window and passes the user's Cancel back
 * through the same state. RefreshProgressWindow does the work each time it is called: it creates
 * the window if needed, copies the texts and the percentage into it, or removes it once gProgress
 * is no longer open. RegisterProgressDialog has to run first, since the refresh finds its template
 * and factory by class name.
 */
#include "shell/core/progress_dialog.h"

#include <memory>

#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"

namespace {

constexpr const char* kClassName = "CEditProgressDlg";

const T_DLGTEMPLATE kTemplate = {
    IDD_PROGRESS,
    "Progress",
    220,
    74,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_PROGRESS_ACTIVITY, "", 8, 8, 180, 8},
        {T_CONTROLKIND::StaticCentre, IDC_PROGRESS_TURN, "", 194, 8, 18, 8},
        {T_CONTROLKIND::ProgressBar, IDC_PROGRESS_BAR, "", 8, 24, 176, 12},
        {T_CONTROLKIND::Static, IDC_PROGRESS_PERCENT, "0%", 190, 26, 24, 8},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 85, 50, 50, 14},
    },
};

class ProgressDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return kClassName; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override { c.SetTrackRange(IDC_PROGRESS_BAR, 0, kProgressBarMax); }
    // Cancel (or Escape, or the close box) notes the wish and keeps the window:
    // the operation asks at its next check and closes it then.
    bool OnCommand(DialogControls&, int32_t id, int32_t*) override {
        if (id == IDCANCEL) gProgress.cancelRequested = true;
        return false;
    }
};

std::unique_ptr<BridgeDialog> MakeProgress(const char*) { return std::make_unique<ProgressDialog>(); }

struct Window {
    std::unique_ptr<BridgeDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
};
Window sWindow;

// The window was created with a reference to the dialog, so it is destroyed first; the other order
// would leave it referring to a dead object.
void TakeDown() {
    sWindow.window.reset();
    sWindow.dialog.reset();
}

}  // namespace

const T_DLGTEMPLATE kProgressTemplate = kTemplate;

void RefreshProgressWindow() {
    if (!gProgress.open) {
        TakeDown();
        return;
    }
    // A window object can outlive the window it stands for; then both halves are dropped and a
    // fresh pair is made.
    if (!sWindow.window || !sWindow.window->Exists()) {
        TakeDown();
        const T_BRIDGEDIALOG* cls = FindBridgeDialog(kClassName);
        DialogRunner* runner = CurrentDialogRunner();
        if (!cls || !runner) return;
        sWindow.dialog = cls->make(nullptr);
        sWindow.window = runner->CreateModeless(*cls->tmpl, *sWindow.dialog);
        // Without a window the dialog is dropped too, so the next refresh starts again from
        // nothing.
        if (!sWindow.window) {
            sWindow.dialog.reset();
            return;
        }
    }
    DialogControls& c = sWindow.window->Controls();
    // An empty caption leaves the title as it is, at first the template's "Progress".
    if (!gProgress.caption.empty()) c.SetTitle(gProgress.caption);
    c.SetText(IDC_PROGRESS_ACTIVITY, gProgress.activity);
    c.SetText(IDC_PROGRESS_TURN, gProgress.turningMark);
    c.SetText(IDC_PROGRESS_PERCENT, gProgress.percentText);
    c.SetTrackPosition(IDC_PROGRESS_BAR, gProgress.percent);
    // Shown only after the controls are filled, so a new window does not appear with its template
    // texts.
    if (!sWindow.window->Visible()) sWindow.window->Show(true);
}

DialogControls* ProgressWindowControls() {
    return sWindow.window && sWindow.window->Exists() ? &sWindow.window->Controls() : nullptr;
}

void RegisterProgressDialog() {
    RegisterBridgeDialog({kClassName, &kProgressTemplate, MakeProgress, nullptr});
    gProgressViewHook = RefreshProgressWindow;
}
