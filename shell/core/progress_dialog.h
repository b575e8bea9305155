// The progress window of long operations (class CEditProgressDlg, template
// 483 "Progress"): a modeless window that shows the state the progress
// routines keep (gProgress, dialog_behaviour.h): the caption, the activity
// line, the turning mark, a bar with its percentage, and Cancel, which only
// notes the wish (ProgressCancelled answers it at the operation's next check).
//
// RegisterProgressDialog makes the class available to the bridge and
// installs the view hook, so that OpenProgressWindow shows the window
// through the current dialog runner; without a runner nothing is shown and
// the state is kept all the same.
#pragma once

#include <cstdint>

#include "shell/core/dialog_framework.h"

enum : int32_t {
    IDD_PROGRESS = 483,
    IDC_PROGRESS_ACTIVITY = 1601,
    IDC_PROGRESS_TURN = 1602,
    IDC_PROGRESS_BAR = 1603,
    IDC_PROGRESS_PERCENT = 1604,
};
// The bar's range: the percentage.
constexpr int32_t kProgressBarMax = 100;

extern const T_DLGTEMPLATE kProgressTemplate;

void RegisterProgressDialog();
// The hook's work: the window made, filled and shown while gProgress is
// open, taken down when it is not.
void RefreshProgressWindow();
// The open window's controls (null when none is shown), for tests.
DialogControls* ProgressWindowControls();
