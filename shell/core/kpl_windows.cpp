/*
 * Shows the output and run-time errors of KPL programs in two modeless windows and edits two
 * groups of settings in dialogs. The windows keep little themselves: the print window copies
 * shared lines into its controls, and the error window only notes the last button for its launcher
 * to poll. The frame-rate dialog reads and writes engine globals directly, while the application
 * type lives in the first byte of the block at gDialogueData. The first error window also writes
 * its size into its own template, which is why that template is not constant.
 */
#include "shell/core/kpl_windows.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_clock.h"
#include "engine/shell_services.h"
#include "engine/dialogue/resources.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

const int32_t kKplPrintLineIds[kKplPrintLineCount] = {
    IDC_KPLPRINT_LINE0, IDC_KPLPRINT_LINE1, IDC_KPLPRINT_LINE2, IDC_KPLPRINT_LINE3, IDC_KPLPRINT_LINE4,
    IDC_KPLPRINT_LINE5, IDC_KPLPRINT_LINE6, IDC_KPLPRINT_LINE7, IDC_KPLPRINT_LINE8, IDC_KPLPRINT_LINE9,
};

namespace {

// The framework's messages for real-number fields.
constexpr const char* kNotANumber = "Please enter a number.";
// With the frame-rate limits the two numbers print as 0 and 256, because %g drops trailing zeros.
constexpr const char* kNumberRange = "Please enter a number between %g and %g.";
// The message box of the framework: information, an OK button.
constexpr int32_t kMessageInformation = 1;
constexpr int32_t kMessageOk = 1;
// The largest value a 16-bit field keeps.
constexpr double kU16Max = 65535.0;

const T_DLGTEMPLATE kPrintTemplate = {
    IDD_KPL_PRINT,
    "KPL Program Output",
    180,
    138,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE0, "", 7, 7, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE1, "", 7, 17, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE2, "", 7, 27, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE3, "", 7, 37, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE4, "", 7, 47, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE5, "", 7, 57, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE6, "", 7, 67, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE7, "", 7, 77, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE8, "", 7, 87, 166, 9},
        {T_CONTROLKIND::Static, IDC_KPLPRINT_LINE9, "", 7, 97, 166, 9},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 65, 116, 50, 14},
    },
    true,
    false,
    0,
    0,
    true,  // the printed lines are read while the world's keys go on reaching it
};

// Resizable: the report follows the window both ways, the three left
// buttons stay at the bottom, "Close" at the bottom right. The report is
// read, not edited, and the window leaves the keyboard to the view.
T_DLGTEMPLATE gErrorTemplate = {
    IDD_KPL_ERROR,
    "KPL Run Time Error",
    280,
    160,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::TextView, IDC_KPLERR_TEXT, "", 7, 7, 266, 124, true, ANCHOR_GROW_WIDTH | ANCHOR_GROW_HEIGHT},
        {T_CONTROLKIND::CheckBox, IDC_KPLERR_PAUSE, "Pause on Error", 7, 139, 66, 12, true, ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::PushButton, IDC_KPLERR_STOP, "Stop KPL", 78, 138, 50, 14, true, ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::PushButton, IDC_KPLERR_EDITOR, "World Editor", 133, 138, 56, 14, true, ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::DefPushButton, IDCANCEL, "Close", 223, 138, 50, 14, true,
         ANCHOR_MOVE_RIGHT | ANCHOR_MOVE_DOWN},
    },
    true,
    true,
    0,
    0,
    true,
};

const T_DLGTEMPLATE kRatesTemplate = {
    IDD_FRAME_RATES,
    "Frame Rates",
    170,
    78,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Max Frame Rate", 7, 9, 60, 8},
        {T_CONTROLKIND::Edit, IDC_RATES_MAX_FRAME_RATE, "", 70, 7, 40, 12},
        {T_CONTROLKIND::Static, -1, "fps", 114, 9, 20, 8},
        {T_CONTROLKIND::Static, -1, "&Time Scale", 7, 27, 60, 8},
        {T_CONTROLKIND::Edit, IDC_RATES_TIME_SCALE, "", 70, 25, 40, 12},
        {T_CONTROLKIND::CheckBox, IDC_RATES_ENABLED, "&Enabled", 7, 43, 60, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 57, 58, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 113, 58, 50, 14},
    },
};

const T_DLGTEMPLATE kAppTypeTemplate = {
    IDD_APP_TYPE,
    "Application Type",
    150,
    74,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::RadioButton, IDC_APPTYPE_BOTH, "&Both DOS and Windows", 7, 7, 100, 10},
        {T_CONTROLKIND::RadioButton, IDC_APPTYPE_DOS, "&DOS Only", 7, 20, 100, 10},
        {T_CONTROLKIND::RadioButton, IDC_APPTYPE_WINDOWS, "&Windows Only", 7, 33, 100, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 37, 53, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 93, 53, 50, 14},
    },
};

// The index is the application type itself, so the order must follow the APPTYPE_ values;
// AppTypeDialog converts between index and stored byte.
constexpr int32_t kAppTypeIds[kAppTypeCount] = {IDC_APPTYPE_BOTH, IDC_APPTYPE_DOS, IDC_APPTYPE_WINDOWS};

// The first error window's size, recorded once per process.
bool sFirstErrorRecorded = false;
// Full-width copies of the size; the template holds it only in 16 bits.
int32_t sFirstErrorWidth = 0, sFirstErrorHeight = 0;

// Looks at gDialogueData on each call and can return null, so callers test the result before using
// it.
uint8_t* Block() { return static_cast<uint8_t*>(gDialogueData); }

// Reads one field. On bad input it shows the reason, puts the focus back on that field and leaves
// *value alone, so the caller need only return false to keep the dialog open.
bool TakeReal(DialogControls& c, int32_t id, double* value) {
    std::string message;
    if (ParseRealField(c.Text(id), kRatesFieldMin, kRatesFieldMax, value, &message)) return true;
    AlertBox(message.c_str(), kMessageInformation, kMessageOk);
    c.SetFocus(id);
    return false;
}

std::string TwoPlaces(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// Rounds a non-negative value to the nearest whole number, kept within 16 bits.
uint16_t RoundedU16(double v) {
    // Adding a half before floor rounds to the nearest whole number: 16.67 becomes 17.
    const double r = std::floor(v + 0.5);
    // Written as a negated test so that NaN, which fails every comparison, gives 0 as well as
    // negative values do.
    if (!(r >= 0.0)) return 0;
    // The cap must come before the conversion, since converting a double that does not fit in 16
    // bits is undefined.
    return uint16_t(std::min(r, kU16Max));
}

// Factories for the bridge's table; the name argument is ignored, as each one makes a fixed class.
std::unique_ptr<BridgeDialog> MakePrint(const char*) { return std::make_unique<KplPrintDialog>(); }
std::unique_ptr<BridgeDialog> MakeError(const char*) { return std::make_unique<KplErrorDialog>(); }
std::unique_ptr<BridgeDialog> MakeRates(const char*) { return std::make_unique<FrameRatesDialog>(); }
std::unique_ptr<BridgeDialog> MakeAppType(const char*) { return std::make_unique<AppTypeDialog>(); }

// FILE_APP_TYPE presets nothing: the dialog gives its own result.
void LaunchAppType(const char* name) {
    // Takes the template and the factory from the registered entry, so RegisterKplWindows must
    // have run. Without an entry or a runner it returns with gDialogueResult untouched.
    const T_BRIDGEDIALOG* d = FindBridgeDialog("CFileAppTypeDialog");
    DialogRunner* runner = CurrentDialogRunner();
    if (!d || !runner) return;
    std::unique_ptr<BridgeDialog> dialog = d->make(name);
    runner->RunModal(*d->tmpl, *dialog);
}

}  // namespace

bool ParseRealField(const std::string& text, double min, double max, double* value, std::string* message) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod leaves end at the start when it finds no number, which rejects empty and blank text.
    bool number = end != begin;
    // Only white space may follow the number, so "30 " passes and "30fps" does not. The cast is
    // needed because isspace is undefined for negative char values.
    for (const char* p = end; number && *p; ++p) number = std::isspace(static_cast<unsigned char>(*p)) != 0;
    // strtod also accepts "inf" and "nan" and returns infinity for something like 1e999, so the
    // finite test turns these away as not being numbers.
    if (!number || !std::isfinite(v)) {
        *message = kNotANumber;
        return false;
    }
    // Both limits are themselves allowed, and *value is written only after this test passes.
    if (v < min || v > max) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, kNumberRange, min, max);
        *message = buffer;
        return false;
    }
    *value = v;
    return true;
}

// No frame rate (0) means no shortest frame time.
uint16_t MinFrameTimeForRate(double framesPerSecond) {
    // Also keeps the division below away from zero.
    if (framesPerSecond <= 0.0) return 0;
    // A rate of 60 gives 16.67, stored as 17 ms. A tiny rate such as 0.01 would need 100000 ms and
    // is held at 65535.
    return RoundedU16(kMillisecondsPerSecond / framesPerSecond);
}

// Scale 1.00 is stored as 256 and 0.50 as 128. The field's maximum of 256 would give 65536, one
// more than fits, and is held at 65535.
uint16_t TimeScaleForValue(double scale) { return RoundedU16(scale * kTimeScaleOne); }

// ---- the print window ----------------------------------------------------------------------

void KplPrintDialog::OnInit(DialogControls&) { pressed = -1; }

// Close and the close box hide the window (the framework's handling of a
// modeless dialog); the next print shows it again.
bool KplPrintDialog::OnCommand(DialogControls&, int32_t id, int32_t* endCode) {
    if (id != IDOK && id != IDCANCEL) return false;
    *endCode = id;
    return true;
}

// Rewrites every line on each call; a null entry becomes empty text, so nothing older stays
// visible in its control.
void KplPrintDialog::Refresh(DialogControls& c) {
    for (int32_t i = 0; i < kKplPrintLineCount; ++i) c.SetText(kKplPrintLineIds[i], gKplPrintLines[i] ? gKplPrintLines[i] : "");
}

// ---- the error window ----------------------------------------------------------------------

void KplErrorDialog::OnInit(DialogControls& c) {
    // -1 means no button yet; without it a reopened window could hand the launcher the previous
    // window's command.
    pressed = -1;
    // Only the first window sets the minimum. Later ones leave here, so their own size never
    // replaces it.
    if (sFirstErrorRecorded) return;
    const T_RECT32 r = c.WindowRect();
    // Set after the rectangle is read, and never cleared again while the process runs.
    sFirstErrorRecorded = true;
    sFirstErrorWidth = std::max(0, r.right - r.left);
    sFirstErrorHeight = std::max(0, r.bottom - r.top);
    // Every later error window keeps at least this size.
    gErrorTemplate.minWidth = int16_t(std::min<int32_t>(sFirstErrorWidth, INT16_MAX));
    // Clamped before narrowing, because a size above 32767 would not fit the 16-bit field.
    gErrorTemplate.minHeight = int16_t(std::min<int32_t>(sFirstErrorHeight, INT16_MAX));
}

// A button click becomes the last command; the launcher's next poll acts on
// it and closes the window.
bool KplErrorDialog::OnCommand(DialogControls&, int32_t id, int32_t*) {
    // Every id is kept, including the check box's, and a later command replaces one that has not
    // been polled. Returning false leaves the closing to the launcher.
    pressed = id;
    return false;
}

// Both sizes are zero until the first error window has opened.
int32_t KplErrorMinimumWidth() { return sFirstErrorWidth; }
int32_t KplErrorMinimumHeight() { return sFirstErrorHeight; }

// ---- frame rates ---------------------------------------------------------------------------

void FrameRatesDialog::OnInit(DialogControls& c) {
    // The reverse of MinFrameTimeForRate, with 0 meaning no limit. Stored times are whole
    // milliseconds, so a typed 60 comes back as 1000 / 17 = 58.82; confirming that again yields
    // 17.
    const double rate = gMinFrameTime ? kMillisecondsPerSecond / gMinFrameTime : 0.0;
    c.SetText(IDC_RATES_MAX_FRAME_RATE, TwoPlaces(rate));
    c.SetText(IDC_RATES_TIME_SCALE, TwoPlaces(double(gTimeScale) / kTimeScaleOne));
    c.SetCheck(IDC_RATES_ENABLED, (gWorldConfigFlags & kConfigFlagFrameLimit) != 0);
}

bool FrameRatesDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    // Cancel leaves the settings and gDialogueResult as they were.
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    double rate = 0, scale = 0;
    // Both fields are read before any global changes, so one bad field stores nothing. The test
    // stops at the first failure, so the user sees one message at a time.
    if (!TakeReal(c, IDC_RATES_MAX_FRAME_RATE, &rate) || !TakeReal(c, IDC_RATES_TIME_SCALE, &scale)) return false;
    gMinFrameTime = MinFrameTimeForRate(rate);
    gTimeScale = TimeScaleForValue(scale);
    // Both bits are cleared and only the frame-limit bit can come back, from the check box; after
    // OK the rate-option bit is always off.
    gWorldConfigFlags &= ~(kConfigFlagFrameLimit | kConfigFlagRateOption);
    if (c.Checked(IDC_RATES_ENABLED)) gWorldConfigFlags |= kConfigFlagFrameLimit;
    gDialogueResult = DLGRESULT_OK;
    *endCode = IDOK;
    return true;
}

// ---- application type ----------------------------------------------------------------------

void AppTypeDialog::OnInit(DialogControls& c) {
    const uint8_t* b = Block();
    if (!b) return;
    // The byte is taken as signed and divided by 4: 8 gives index 2, Windows only. An index
    // outside 0 to 2, as from 12, checks no button.
    const int32_t index = int32_t(int8_t(b[0])) / kAppTypeScale;
    for (int32_t i = 0; i < kAppTypeCount; ++i) c.SetCheck(kAppTypeIds[i], i == index);
}

bool AppTypeDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        gDialogueResult = DLGRESULT_CANCEL;
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    // The checked button's index times 4 goes into byte 0, so DOS only stores 4. If none is
    // checked the byte keeps its value, and without a block OK still ends the dialog.
    if (uint8_t* b = Block()) {
        for (int32_t i = 0; i < kAppTypeCount; ++i)
            if (c.Checked(kAppTypeIds[i])) b[0] = uint8_t(i * kAppTypeScale);
    }
    gDialogueResult = DLGRESULT_OK;
    // Forgets the requested position once the dialog is confirmed; Cancel returns earlier and
    // keeps it.
    gPersistentDialogX = kPositionUnset;
    gPersistentDialogY = kPositionUnset;
    *endCode = IDOK;
    return true;
}

// Only the application type brings a launcher; the other three entries pass null. The error
// template goes in by address, so the minimum size written by the first error window shows through
// the registered entry too.
void RegisterKplWindows() {
    RegisterBridgeDialog({"CKPLPrintDlg", &kPrintTemplate, MakePrint, nullptr});
    RegisterBridgeDialog({"CKPLErrorDlg", &gErrorTemplate, MakeError, nullptr});
    RegisterBridgeDialog({"CEditFrameRates", &kRatesTemplate, MakeRates, nullptr});
    RegisterBridgeDialog({"CFileAppTypeDialog", &kAppTypeTemplate, MakeAppType, LaunchAppType});
}
