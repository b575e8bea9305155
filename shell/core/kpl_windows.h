// The windows of running KPL programs and the small dialogs beside them:
//   - the print window (CKPLPrintDlg, dialog 267 "KPL Program Output"): the
//     last ten printed lines, served by the polled launcher LaunchKplPrint;
//     its Close and the close box only hide it, the next print shows it again;
//   - the run-time error window (CKPLErrorDlg, dialog 295 "KPL Run Time
//     Error", resizable): the report in a fixed-pitch edit, "Pause on
//     Error", "Stop KPL", "World Editor" and "Close"; a button press is kept
//     as the last command, which LaunchKplError turns into a result at its
//     next poll. The window never shrinks below the size of the first error
//     window of the process;
//   - the frame-rate settings (CEditFrameRates, dialog 447 "Frame Rates",
//     EDIT_RATES): gMinFrameTime, gTimeScale and the frame-limit bit;
//   - the application type (CFileAppTypeDialog, dialog 453 "Application
//     Type", FILE_APP_TYPE): byte 0 of the block is the type times 4.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/polled_launchers.h"

enum : int32_t {
    IDD_KPL_PRINT = 267,
    IDD_KPL_ERROR = 295,
    IDD_FRAME_RATES = 447,
    IDD_APP_TYPE = 453,
    // The print window's ten lines, from top to bottom.
    IDC_KPLPRINT_LINE0 = 1421,
    IDC_KPLPRINT_LINE1 = 1423,
    IDC_KPLPRINT_LINE2 = 1424,
    IDC_KPLPRINT_LINE3 = 1425,
    IDC_KPLPRINT_LINE4 = 1426,
    IDC_KPLPRINT_LINE5 = 1427,
    IDC_KPLPRINT_LINE6 = 1428,
    IDC_KPLPRINT_LINE7 = 1429,
    IDC_KPLPRINT_LINE8 = 1430,
    IDC_KPLPRINT_LINE9 = 1422,
    // Frame rates.
    IDC_RATES_MAX_FRAME_RATE = 2484,
    IDC_RATES_TIME_SCALE = 2486,
    IDC_RATES_ENABLED = 2482,
    // Application type.
    IDC_APPTYPE_BOTH = 2502,
    IDC_APPTYPE_DOS = 2503,
    IDC_APPTYPE_WINDOWS = 2504,
};
constexpr int32_t kKplPrintLineCount = 10;
extern const int32_t kKplPrintLineIds[kKplPrintLineCount];

// The frame-rate fields' range (both).
constexpr double kRatesFieldMin = 0.0;
constexpr double kRatesFieldMax = 256.0;
// gTimeScale of real time.
constexpr int32_t kTimeScaleOne = 256;
constexpr double kMillisecondsPerSecond = 1000.0;

// Application types (byte 0 of the FILE_APP_TYPE block is the type times 4).
enum : int32_t {
    APPTYPE_BOTH = 0,
    APPTYPE_DOS = 1,
    APPTYPE_WINDOWS = 2,
    kAppTypeCount = 3,
    kAppTypeScale = 4,
};

// The framework's check of a real-number field: true with the value when the
// text (blanks around it allowed) is a decimal number from min to max;
// otherwise the message says why.
bool ParseRealField(const std::string& text, double min, double max, double* value, std::string* message);

// What OK of the frame-rate dialog stores for a typed maximum frame rate and
// time scale (both already in range).
uint16_t MinFrameTimeForRate(double framesPerSecond);
uint16_t TimeScaleForValue(double scale);

class KplPrintDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CKPLPrintDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    // The ten lines of gKplPrintLines into their statics.
    void Refresh(DialogControls& controls) override;
};

class KplErrorDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CKPLErrorDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

class FrameRatesDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditFrameRates"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

class AppTypeDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CFileAppTypeDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// The size of the first error window of the process (zero until one opened):
// no later error window can be made smaller.
int32_t KplErrorMinimumWidth();
int32_t KplErrorMinimumHeight();

// Makes the four dialog classes available to the bridge (both hosts call it at start).
void RegisterKplWindows();
