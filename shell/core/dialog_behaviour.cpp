/*
 * Holds the dialog behaviour that needs no widgets: ending a dialog from a shared button,
 * formatting and checking numbers, converting line breaks in the dialogue text, tracking progress
 * and repeating a held button. Buttons report through gDialogueResult and an end code, and the
 * text functions edit gDialogueData in place. Progress lives in globals that UpdateProgress
 * changes and gProgressViewHook is called to show, so the line-break loops can report to it
 * whether or not a window is open.
 */
#include "shell/core/dialog_behaviour.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"

T_PROGRESSSTATE gProgress;
int32_t gProgressCancelled;
// Starts at 1 because UpdateProgress divides by it; a range of 0 passed there is stored as 1 for
// the same reason.
int32_t gProgressRange = 1;
int32_t gProgressShown;
int16_t gProgressTurn;
std::function<void()> gProgressViewHook;

namespace {

constexpr const char* kRangeFormat = "Please enter a number between %ld and %ld\n%s";
constexpr const char* kTurningMarks[] = {"/", "---", "\\", "|"};
constexpr int32_t kTurningMarkCount = 4;
constexpr int32_t kPercentDirectLimit = 65536;
constexpr double kFullTurn = 65536.0;
constexpr double kDegrees = 360.0;
constexpr double kFixed8One = 256.0;
constexpr char kCR = '\r';
constexpr char kLF = '\n';

char* DialogueText() { return static_cast<char*>(gDialogueData); }

// Ends the dialog with `code` as both its result and its end code.
bool EndWith(int32_t code, int32_t* endCode) {
    gDialogueResult = code;
    *endCode = code;
    return true;
}

void RememberWindow(DialogControls& c) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
}

void ShowProgress() {
    if (gProgressViewHook) gProgressViewHook();
}

}  // namespace

// ---- shared buttons ------------------------------------------------------------------------------

bool RunSharedButton(T_SHAREDBUTTON button, DialogControls& c, bool valid, int32_t* endCode) {
    // True means the dialog ends and *endCode is set. False keeps it open and leaves both *endCode
    // and gDialogueResult untouched.
    switch (button) {
        case T_SHAREDBUTTON::EntryDelete:
            RememberWindow(c);
            return EndWith(DLGRESULT_DELETE, endCode);
        case T_SHAREDBUTTON::EntryNext:
        case T_SHAREDBUTTON::EntryPrevious:
            // The corner is stored before the validity check, so a refused Next or Previous still
            // updates the requested position.
            RememberWindow(c);
            if (!valid) return false;
            return EndWith(button == T_SHAREDBUTTON::EntryNext ? DLGRESULT_NEXT : DLGRESULT_PREVIOUS, endCode);
        case T_SHAREDBUTTON::EntryOK:
        case T_SHAREDBUTTON::ValidatedOK:
            if (!valid) return false;
            gDialogueResult = int32_t(RESULT_OK);
            // Only EntryOK clears the requested position; ValidatedOK leaves it for the next
            // persistent dialog.
            if (button == T_SHAREDBUTTON::EntryOK) ResetPersistentPosition();
            *endCode = IDOK;
            return true;
        case T_SHAREDBUTTON::AttributeDelete: return EndWith(DLGRESULT_DELETE, endCode);
        case T_SHAREDBUTTON::TakeFromObject: return EndWith(DLGRESULT_TAKE_FROM_OBJECT, endCode);
        case T_SHAREDBUTTON::ModalCancel:
            gDialogueResult = int32_t(RESULT_CANCEL);
            *endCode = IDCANCEL;
            return true;
    }
    return false;
}

void ModelessOk() {
    // There is no end code here: the result is stored and the editor dialog's window handle is
    // cleared.
    gDialogueResult = int32_t(RESULT_OK);
    gEditorDialogWnd = 0;
}

void ModelessCancel() {
    gDialogueResult = int32_t(RESULT_CANCEL);
    gEditorDialogWnd = 0;
}

// ---- numbers -------------------------------------------------------------------------------------

std::string FormatAngle16(uint16_t value, bool isSigned) {
    double degrees = value * kDegrees / kFullTurn;
    // A full turn is 65536 units. 49152 gives 270.00 unsigned and -90.00 signed; exactly half a
    // turn, 32768, gives -180.00 when signed.
    if (isSigned && degrees >= kDegrees / 2) degrees -= kDegrees;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", degrees);
    return text;
}

std::string FormatFixed8(int32_t value, bool isSigned) {
    // The value has 8 fraction bits, so 384 reads 1.50. The cast decides how the top bit counts:
    // -128 reads -0.50 signed but 16777215.50 unsigned.
    const double v = isSigned ? double(value) : double(uint32_t(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v / kFixed8One);
    return text;
}

std::string RangeMessage(int32_t min, int32_t max, const char* field) {
    char text[512];
    std::snprintf(text, sizeof text, kRangeFormat, long(min), long(max), field ? field : "");
    return text;
}

int32_t CheckNumberRange(int32_t min, int32_t max, int32_t value, const char* field) {
    // Both ends are allowed. The result is 0 for a good value and 1 once the alert has been shown,
    // so callers can add up or test failures.
    if (value >= min && value <= max) return 0;
    AlertBox(RangeMessage(min, max, field).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    return 1;
}

// ---- items of the engine dialogue ----------------------------------------------------------------

void ApplyItemDisabledFlags(const char* name, DialogControls& c, int32_t itemA, int32_t itemB, int32_t controlA,
                            int32_t controlB) {
    uint8_t* dialogue = name ? FindDialogueByName(name) : nullptr;
    if (!dialogue) return;
    // Controls are only ever turned off here; a clear flag does not enable one again.
    if (GetDialItemFlags(dialogue, itemA) & kDialItemDisabled) c.Enable(controlA, false);
    if (GetDialItemFlags(dialogue, itemB) & kDialItemDisabled) c.Enable(controlB, false);
}

// ---- line breaks ---------------------------------------------------------------------------------

void CollapseLineBreaks(int32_t start) {
    char* text = DialogueText();
    if (!text || start < 0) return;
    char* in = text + start;
    char* out = in;
    for (; *in; ++in) {
        // The test looks at the last character kept, not the last one read, so every LF in a run
        // after one CR is dropped: "a CR LF LF b" becomes "a CR b". The check against the start
        // keeps out[-1] from reading before the range. Since out never passes in, the text can
        // shrink in place.
        if (*in == kLF && out > text + start && out[-1] == kCR) {
            UpdateProgress(int32_t(in - text), -1, nullptr);
            continue;
        }
        *out++ = *in;
    }
    *out = 0;
}

void ExpandLineBreaks(int32_t start, int32_t limit) {
    char* text = DialogueText();
    if (!text || start < 0) return;
    char* base = text + start;
    int32_t length = int32_t(std::strlen(base));
    for (int32_t i = 0; i < length; ++i) {
        // A CR already followed by LF is left alone, so running this twice adds nothing. A CR at
        // the very end still gets its LF, because the terminator follows it. The limit counts from
        // start: with length 5 and limit 7 one LF fits, making 6 characters and the terminator.
        if (base[i] != kCR || base[i + 1] == kLF) continue;
        // The terminator and the new LF must both fit below the limit.
        if (length + 2 > limit) break;
        std::memmove(base + i + 2, base + i + 1, size_t(length - i));  // with the terminator
        base[i + 1] = kLF;
        ++length;
        UpdateProgress(start + i + 1, -1, nullptr);
    }
}

// ---- the progress window -------------------------------------------------------------------------

bool OpenProgressWindow(int32_t position, int32_t range, const char* text, const char* caption) {
    bool opened = false;
    // Only the call that really opens the window clears the old state and the cancel mark and
    // returns true. A call while it is open reuses it and returns false, so a nested user can tell
    // that the window is not its own.
    if (!gProgress.open) {
        gProgress = T_PROGRESSSTATE{};
        gProgress.open = true;
        gProgressCancelled = 0;
        opened = true;
    }
    if (caption) gProgress.caption = caption;
    // A negative range means 100 here, and null text empties the activity line, whereas in
    // UpdateProgress both mean no change.
    UpdateProgress(std::max(position, 0), range < 0 ? 100 : range, text ? text : "");
    return opened;
}

void UpdateProgress(int32_t position, int32_t range, const char* text) {
    if (!gProgress.open) return;
    if (range >= 0) gProgressRange = range == 0 ? 1 : range;
    if (position >= 0) {
        const int32_t p = std::min(position, gProgressRange);
        // Small positions are scaled in 64 bits and then divided. Larger ones are divided by a
        // hundredth of the range instead: 100000 of 200000 is 100000 / 2000 = 50.
        const int32_t percent = p <= kPercentDirectLimit ? int32_t(int64_t(p) * 100 / gProgressRange)
                                                         : p / std::max(gProgressRange / 100, 1);
        // Redrawing the percentage and pumping messages happen only when the figure changes, which
        // keeps per-character callers cheap. At 0 percent they happen on each call.
        if (percent == 0 || percent != gProgressShown) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%d%%", int(percent));
            gProgress.percentText = buffer;
            gProgress.percent = percent;
            gProgressShown = percent;
            ++gProgress.pumps;
            ShowProgress();
            PumpMessages();
        }
    }
    if (text) gProgress.activity = text;
    // The mark moves on even when the percentage stands still, so long steps still show activity.
    gProgress.turningMark = kTurningMarks[gProgressTurn % kTurningMarkCount];
    ++gProgressTurn;
    ShowProgress();
}

void CloseProgressWindow() {
    if (!gProgress.open) return;
    // Only the open flag changes; the texts and percentage stay until the next opening resets
    // them.
    gProgress.open = false;
    ShowProgress();
}

int32_t ProgressCancelled() {
    // A cancel request closes the window and is then kept in gProgressCancelled, so later calls
    // still return 1 until a new window is opened.
    if (gProgress.open && gProgress.cancelRequested) {
        CloseProgressWindow();
        gProgressCancelled = 1;
    }
    return gProgressCancelled;
}

// ---- held arrow buttons --------------------------------------------------------------------------

uint32_t T_HELDREPEAT::Poll(uint32_t delayMs, const std::function<void(uint32_t)>& waitPumping) {
    if (held == 0) {
        repeating = false;
        return 0;
    }
    if (!repeating) {
        // The command is copied first because held can drop to 0 while waitPumping handles
        // messages. After this first delay, later polls return the held command at once, until a
        // poll finds the button released and re-arms the delay.
        const uint32_t first = held;
        waitPumping(delayMs);
        repeating = true;
        // Released meanwhile: the click gives its one command.
        return held ? held : first;
    }
    return held;
}
