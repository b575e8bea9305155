// What the engine asks of its host for long operations: the progress
// window. Defined by the shell's dialog behaviour (shell/core), which both
// hosts link; the window shows only where a dialog runner can make it.
#pragma once

#include <cstdint>

// One window at most, with a bar, its percentage, an activity line, a turning
// mark and Cancel. Opens it when none is open (true then, false when one
// was), takes the caption when given, then UpdateProgress(max(position, 0),
// range < 0 ? 100 : range, text or "").
bool OpenProgressWindow(int32_t position, int32_t range, const char* text, const char* caption);
// Nothing without an open window. A range >= 0 is kept (0 becomes 1); a
// position >= 0 (limited to the range) shows as a percentage, with one pass
// of the message pump when it changed; a text goes to the activity line.
void UpdateProgress(int32_t position, int32_t range, const char* text);
void CloseProgressWindow();
// Closes an open window whose Cancel was pressed and notes it; 1 once noted
// (until the next window opens), else 0.
int32_t ProgressCancelled();

// The log window of long checks: mode 0 starts a new log, 1 appends, 2 marks
// its end; a null text only lets the user abort. 1 once the user aborted,
// else 0. Defined by the shell's small dialogs (shell/core/small_dialogs.h).
int32_t ShowProgressLog(const char* text, int32_t mode);
