// Four small shell dialogs that engine code calls directly:
//
// Log window (template 563 "Verify Shape", class CVerifyShapeDlg on
// CDialogWithHelp): a modeless window that shows the progress of a long
// check in a read-only text 2816 and lets the user abort it with OK (1,
// "Abort" while running, "Done" afterwards); "&Copy" (2817) copies the whole
// text to the clipboard. One window for the run, hidden between checks.
//
// Enter Password (567, CEnterPasswordDlg): the password edit 2827, at most 19
// characters. Set Password (568, CSetPasswordDlg): "P&rotect world" (2830,
// checked at start), "&Password" (2829) and "&Confirm" (2828); OK with the
// box checked and the two texts differing (byte compare) shows "The
// passwords you typed do not match", empties both edits and keeps the
// dialog open. Both edits show marks only; the text entered last is kept in
// one buffer, wiped before the next question, and never written anywhere.
//
// Tidy World (566, CTidyWorldDlg): "Remove unused" S&hapes (2826), &Sounds
// (2825), &Textures (2824), all unchecked at start.
//
// Timings (574, CTimingsPanelDlg): the run-time viewer's frame timings,
// opened by the MENU_V_TIMES launcher; it shows averages of the 52-byte
// timing record (engine/run/beholder.h) over "&Update every" N "frames"
// (edit 2884, the preference "TimingsUpdate", default 1). An interval of 0
// or less is kept as -12345: updates off.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_VERIFY_SHAPE = 563;
constexpr int32_t IDD_TIDY_WORLD = 566;
constexpr int32_t IDD_ENTER_PASSWORD = 567;
constexpr int32_t IDD_SET_PASSWORD = 568;
constexpr int32_t IDD_TIMINGS = 574;
enum : int32_t {
    IDC_LOG_TEXT = 2816,
    IDC_LOG_COPY = 2817,
    IDC_ENTER_PASSWORD = 2827,
    IDC_SET_PROTECT = 2830,
    IDC_SET_PASSWORD = 2829,
    IDC_SET_CONFIRM = 2828,
    IDC_TIDY_SHAPES = 2826,
    IDC_TIDY_SOUNDS = 2825,
    IDC_TIDY_TEXTURES = 2824,
    IDC_TIMINGS_INTERVAL = 2884,
    IDC_TIMINGS_FIRST = 2871,  // 2871..2883: the values, in the order of the table below
    IDC_TIMINGS_INST = 2876,
    IDC_TIMINGS_INST_LABEL = 2885,
    IDC_TIMINGS_INST_UNIT = 2886,
    IDC_TIMINGS_DETAILS = 2887,
};
constexpr int32_t kPasswordMaxChars = 19;
constexpr int32_t kTimingsOff = -12345;
constexpr const char* kPasswordsDiffer = "The passwords you typed do not match";

// The log: mode 0 starts a new log (window made on first use, emptied,
// shown, the abort cleared), 2 marks its end, others append. An aborted log
// ignores text until the next mode 0. Returns 1 once the user aborted, else 0.
int32_t ShowProgressLog(const char* text, int32_t mode);
// Hides and destroys the log window (at exit).
void CloseProgressLog();

// The typed password (valid until the next question) or null on cancel.
const char* AskWorldPasswordDialog();
// 1 on OK with *textOut the new text (null when protection is off or the
// text is empty); 0 on cancel with *textOut unchanged.
int32_t SetWorldPasswordDialog(const char** textOut);
// 1 on OK with the three checks stored (0 or 1); else 0 and nothing stored.
int32_t TidyWorldOptionsDialog(int32_t* sounds, int32_t* textures, int32_t* shapes);

// The timing window's sums of the 13 values (12 integers and the frame rate).
extern int32_t gTimingSums[12];
extern float gTimingFrameSum;

// Registers the timings window with the bridge.
void RegisterSmallDialogs();
