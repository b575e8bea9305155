// What the world editor's framework dialogs share beyond their bases
// (dialog_bases.h): the buttons that end a dialog with a result code for the
// engine, the number conventions and the range check, the line-break
// conversion of texts edited in a framework edit, the progress window's
// state, the engine dialogue's disabled items mirrored onto buttons, and the
// held arrow buttons of the tool windows.
//
// A result code always goes into gDialogueResult before the dialog ends.
//
// Result codes (OK and Cancel are the engine's RESULT_OK and RESULT_CANCEL):
//   0x58000003 a choice made in the 3D view instead (pick lists, kPickInView)
//   0x58000004 pick a shape
//   0x54000001 Delete (the record, or the current entry of a list)
//   0x54000002 Previous entry, 0x54000003 Next entry (Filter of pick lists)
//   0x54000005 pick a layer
//   0x54000006..9 insert a new entry before, after, first, last
//   0x54000010 take the value from the object
//   0x5400000A a pointer button is down in the 3D view while a tool window is open
//   -1 nothing happened in this poll (tool windows)
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/progress_window.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_framework.h"

enum : int32_t {
    DLGRESULT_OK = int32_t(RESULT_OK),
    DLGRESULT_CANCEL = int32_t(RESULT_CANCEL),
    DLGRESULT_PICK_SHAPE = 0x58000004,
    DLGRESULT_DELETE = 0x54000001,
    DLGRESULT_PREVIOUS = 0x54000002,
    DLGRESULT_NEXT = 0x54000003,
    DLGRESULT_PICK_LAYER = 0x54000005,
    DLGRESULT_INSERT_BEFORE = 0x54000006,
    DLGRESULT_INSERT_AFTER = 0x54000007,
    DLGRESULT_INSERT_FIRST = 0x54000008,
    DLGRESULT_INSERT_LAST = 0x54000009,
    DLGRESULT_POINTER_IN_VIEW = 0x5400000A,
    DLGRESULT_TAKE_FROM_OBJECT = 0x54000010,
    DLGRESULT_NOTHING = -1,
};

// ---- shared buttons ------------------------------------------------------------------------------
enum class T_SHAREDBUTTON : uint8_t {
    EntryDelete,      // position kept; Delete
    EntryNext,        // position kept; when the fields are valid: Next
    EntryPrevious,    // position kept; when the fields are valid: Previous
    EntryOK,          // when valid: OK, the position forgotten
    ValidatedOK,      // when valid: OK, the position left alone
    AttributeDelete,  // Delete, no position kept
    TakeFromObject,   // take the value from the object
    ModalCancel,      // Cancel
};
// Runs one shared button of a dialog whose window is `controls`; `valid` is
// whether its fields were read back without a fault (the buttons that do not
// check ignore it). True when the dialog ends, with *endCode its end code
// (the result code itself, IDOK or IDCANCEL); the result code is in
// gDialogueResult first.
bool RunSharedButton(T_SHAREDBUTTON button, DialogControls& controls, bool valid, int32_t* endCode);
// The modeless tool windows' OK and Cancel: the result, no tool window open.
void ModelessOk();
void ModelessCancel();

// ---- numbers -------------------------------------------------------------------------------------
// An ANGLE16 in degrees, "%.2f" of value * 360 / 65536; a signed field shows
// 180 degrees and more as value - 360.
std::string FormatAngle16(uint16_t value, bool isSigned);
// An 8.8 fixed-point value (256 = 1.0) as "%.2f" of value / 256.
std::string FormatFixed8(int32_t value, bool isSigned);
// The range message "Please enter a number between %ld and %ld\n%s".
std::string RangeMessage(int32_t min, int32_t max, const char* field);
// 0 when min <= value <= max; otherwise shows the range message and returns
// nonzero (the caller keeps its dialog open and writes nothing).
int32_t CheckNumberRange(int32_t min, int32_t max, int32_t value, const char* field);

// ---- items of the engine dialogue ----------------------------------------------------------------
// Disables control a when item a of the named engine dialogue carries the
// disabled flag 0x4000 in its style slot, and control b likewise for item b
// (the engine sets the flag on its Previous and Next items).
void ApplyItemDisabledFlags(const char* dialogueName, DialogControls& controls, int32_t itemA, int32_t itemB,
                            int32_t controlA, int32_t controlB);
constexpr uint32_t kDialItemDisabled = 0x4000;

// ---- line breaks ---------------------------------------------------------------------------------
// In the NUL-terminated text of gDialogueData from byte `start` on: removes
// every LF that follows a CR, in place.
void CollapseLineBreaks(int32_t start);
// Inserts an LF after every CR not followed by one, while the text from
// `start` stays shorter than `limit` bytes (the terminator included).
void ExpandLineBreaks(int32_t start, int32_t limit);

// ---- the progress window -------------------------------------------------------------------------
// One progress window at most (template 483). The shell shows its state
// through the view hook; tests read the state.
struct T_PROGRESSSTATE {
    bool open = false;
    std::string caption;
    std::string percentText;  // "%d%%"
    int32_t percent = 0;
    std::string activity;
    std::string turningMark;
    bool cancelRequested = false;  // its Cancel button was pressed
    int32_t pumps = 0;             // messages pumped for it
};
extern T_PROGRESSSTATE gProgress;
extern int32_t gProgressCancelled;
extern int32_t gProgressRange;
extern int32_t gProgressShown;
extern int16_t gProgressTurn;
// Redraws the window from gProgress (the Qt program's; null: nothing shown).
extern std::function<void()> gProgressViewHook;
// Opens the window when none is (TRUE then, FALSE when one was open), takes
// the caption when given, then UpdateProgress(max(position, 0), range < 0 ?
// 100 : range, text or "").
bool OpenProgressWindow(int32_t position, int32_t range, const char* text, const char* caption);
// Nothing without an open window. A range >= 0 is kept (0 becomes 1); a
// position >= 0 is limited to it and shown as a percentage (position * 100 /
// range up to 65536, else position / (range / 100)) when that is 0 or new,
// with one message pump; a text goes to the activity line; the turning mark
// steps through "/", "---", "\\", "|".
void UpdateProgress(int32_t position, int32_t range, const char* text);
void CloseProgressWindow();
// Closes an open window whose Cancel was pressed and notes it; the note.
int32_t ProgressCancelled();

// ---- held arrow buttons --------------------------------------------------------------------------
// The state of one owner-drawn arrow button of the rotate and position tools:
// bit 0 pressed with the space bar, bit 1 has the keyboard focus.
struct T_SINGLECLICKBUTTON {
    int32_t state = 0;
    // Key and focus events.
    void SpaceDown() { state |= 1; }
    void KeyUp() { state &= ~1; }
    void FocusIn() { state |= 2; }
    void FocusOut() { state &= ~3; }
    // Whether it draws pressed: the main button down over it, or the space bar.
    bool Pressed(bool mainButtonDown, bool pointerInside) const {
        return (mainButtonDown && pointerInside) || (state & 1);
    }
};
// The held command of a tool window and its repeat: a press records its
// engine command; the first poll after a press waits `delayMs` (pumping) and
// reads the held command again, so a quick click gives one command; later
// polls hand the held command on; a poll with none resets the repeat.
struct T_HELDREPEAT {
    uint32_t held = 0;
    bool repeating = false;
    // The command the engine gets from this poll (0 for none).
    uint32_t Poll(uint32_t delayMs, const std::function<void(uint32_t)>& waitPumping);
};
