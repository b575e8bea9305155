// The print and error windows of running programs with their real dialog
// classes, the frame-rate settings and the application type, driven through
// the bridge by name as the engine drives them and played by the scripted
// runner as a user would fill them in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_clock.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/shell_state.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/kpl_windows.h"

namespace {

constexpr int32_t kOk = 0x58000001;
constexpr int32_t kCancel = 0x58000002;

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

int32_t Ask(const char* name) {
    int32_t result = 0x7777;
    return MfcDialogueForName(name, &result) == 1 ? result : 0x7777;
}

const T_SCRIPTEDCONTROL* RunControl(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return &c;
    return nullptr;
}

class KplWindows : public ::testing::Test {
protected:
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        Dialogs().ClearRuns();
        HeadlessClearAlerts();
    }
    void TearDown() override {
        ClosePolledWindows();
        gDialogueData = nullptr;
        for (char*& line : gKplPrintLines) line = nullptr;
    }
    uint8_t* Block(int32_t before, int32_t after) {
        block_.assign(size_t(before + after), 0);
        SetDialogueData(block_.data() + before, before, after);
        return block_.data() + before;
    }
    std::vector<uint8_t> block_;
};

}  // namespace

// The ten lines go to the statics from top to bottom in the order the
// resource places them (1421, 1423 .. 1430, 1422); Close only hides the
// window and the next print shows it again with the new lines.
TEST_F(KplWindows, PrintWindowShowsTheTenLinesAndSurvivesClose) {
    char text[10][8];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(text[i], sizeof text[i], "line %d", i);
        gKplPrintLines[i] = text[i];
    }
    EXPECT_EQ(Ask("KPL_PRINT"), 0);
    ScriptedModelessWindow* w = Dialogs().Modeless(IDD_KPL_PRINT);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(gEditorDialogWnd, 0u) << "the print window is never polled";
    const int32_t order[10] = {1421, 1423, 1424, 1425, 1426, 1427, 1428, 1429, 1430, 1422};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(w->Control(order[i])->text, text[i]) << i;

    w->Act(DialogPress(IDOK));
    EXPECT_FALSE(w->Visible());
    std::strcpy(text[9], "newest");
    EXPECT_EQ(Ask("KPL_PRINT"), 0);
    EXPECT_EQ(Dialogs().Modeless(IDD_KPL_PRINT), w) << "the hidden window is shown again, not made anew";
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->Control(1422)->text, "newest");
    gKplPrintOpen = 1;
    EXPECT_EQ(Ask("~KPL_PRINT"), kCancel);
    EXPECT_EQ(Dialogs().Modeless(IDD_KPL_PRINT), nullptr);
    EXPECT_EQ(gKplPrintOpen, 0);
}

// The report shows lone CRs as line breaks; "Close" keeps the pause choice,
// ticking "Pause on Error" closes the window at the next poll and stores the
// choice in the byte before the block; "World Editor" and "Stop KPL" give
// their codes. Every error window keeps the first one's size as its least.
TEST_F(KplWindows, ErrorWindowButtonsAndPauseChoice) {
    const char report[] = "Division by zero (object Lamp)\ra = 1;\r\na = a / 0;\r";
    struct Case {
        int32_t press;
        int32_t result;
        uint8_t pauseAfter;
    };
    const Case cases[] = {
        {IDCANCEL, 0x46000158, 1},
        {IDC_KPLERR_PAUSE, 0x46000158, 0},  // the box was ticked: the press clears it
        {IDC_KPLERR_STOP, 0x4600015A, 1},
        {IDC_KPLERR_EDITOR, 0x4D020026, 1},
    };
    int32_t firstWidth = 0, firstHeight = 0;
    for (const Case& k : cases) {
        uint8_t* data = Block(1, sizeof report);
        std::memcpy(data, report, sizeof report);
        data[-1] = 1;
        gDialogueResult = 0;
        EXPECT_EQ(Ask("KPL_ERROR"), 0);
        ScriptedModelessWindow* w = Dialogs().Modeless(IDD_KPL_ERROR);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Visible());
        EXPECT_NE(gEditorDialogWnd, 0u);
        EXPECT_EQ(w->Control(IDC_KPLERR_TEXT)->text,
                  "Division by zero (object Lamp)\r\na = 1;\r\na = a / 0;\r\n");
        // Read-only lines in a fixed-pitch font.
        EXPECT_EQ(w->Control(IDC_KPLERR_TEXT)->control.kind, T_CONTROLKIND::TextView);
        EXPECT_TRUE(w->Control(IDC_KPLERR_PAUSE)->checked);
        if (firstWidth == 0) {
            const T_RECT32 r = w->Controls().WindowRect();
            firstWidth = r.right - r.left;
            firstHeight = r.bottom - r.top;
            ASSERT_GT(firstWidth, 0);
            // A later window opened larger still may not shrink below this one.
            w->Controls().SetWindowRect({0, 0, firstWidth * 2, firstHeight * 2});
        }
        EXPECT_EQ(KplErrorMinimumWidth(), firstWidth);
        EXPECT_EQ(KplErrorMinimumHeight(), firstHeight);
        EXPECT_EQ(Ask(nullptr), 0) << "nothing pressed yet";
        w->Act(DialogPress(k.press));
        EXPECT_EQ(Ask(nullptr), k.result) << k.press;
        EXPECT_EQ(data[-1], k.pauseAfter) << k.press;
        EXPECT_EQ(Dialogs().Modeless(IDD_KPL_ERROR), nullptr);
        EXPECT_EQ(gEditorDialogWnd, 0u);
        EXPECT_EQ(gKplErrorPending, 0);
    }
    // "~" closes an open window with Cancel.
    uint8_t* data = Block(1, sizeof report);
    std::memcpy(data, report, sizeof report);
    EXPECT_EQ(Ask("KPL_ERROR"), 0);
    EXPECT_EQ(Ask("~KPL_ERROR"), kCancel);
    EXPECT_EQ(Dialogs().Modeless(IDD_KPL_ERROR), nullptr);
}

// Frame rates: the fields open with two decimals; OK stores the rounded
// frame time and time scale, sets the limit bit from "&Enabled" and clears
// the rate option bit; an out-of-range value keeps the dialog open with the
// framework's message; Cancel changes nothing.
TEST_F(KplWindows, FrameRatesStoreRoundedValues) {
    struct Case {
        const char* rate;
        const char* scale;
        bool enabled;
        uint16_t frameTime, timeScale;
    };
    const Case cases[] = {
        {"25", "1", true, 40, 256},     // 1000 / 25 = 40; 1 x 256
        {"0", "0.5", false, 0, 128},    // no rate: no shortest frame
        {"30", "2.003", true, 33, 513}, // 33.33 -> 33; 512.77 -> 513
        {"256", "256", false, 4, 65535}, // 3.9 -> 4; 65536 is more than 16 bits keep
    };
    for (const Case& k : cases) {
        gMinFrameTime = 50;
        gTimeScale = 384;
        gWorldConfigFlags = kConfigFlagRateOption | (k.enabled ? 0u : kConfigFlagFrameLimit) | kConfigFlagCrosshair;
        Dialogs().ClearRuns();
        Dialogs().Queue({DialogSetText(IDC_RATES_MAX_FRAME_RATE, k.rate), DialogSetText(IDC_RATES_TIME_SCALE, k.scale),
                         DialogPress(IDC_RATES_ENABLED), DialogPress(IDOK)});
        EXPECT_EQ(Ask("EDIT_RATES"), kOk) << k.rate;
        ASSERT_EQ(Dialogs().Runs().size(), 1u);
        EXPECT_EQ(Dialogs().Runs()[0].title, "Frame Rates");
        EXPECT_EQ(gMinFrameTime, k.frameTime) << k.rate;
        EXPECT_EQ(gTimeScale, k.timeScale) << k.scale;
        EXPECT_EQ(gWorldConfigFlags, (k.enabled ? kConfigFlagFrameLimit : 0u) | kConfigFlagCrosshair) << k.rate;
    }

    // The opening values; a rate above 256 is refused with the message and
    // the dialog stays; Cancel then leaves everything.
    gMinFrameTime = 40;
    gTimeScale = 128;
    gWorldConfigFlags = kConfigFlagFrameLimit;
    Dialogs().ClearRuns();
    Dialogs().Queue({DialogSetText(IDC_RATES_MAX_FRAME_RATE, "300"), DialogPress(IDOK),
                     DialogSetText(IDC_RATES_MAX_FRAME_RATE, "fast"), DialogPress(IDOK), DialogPress(IDCANCEL)});
    EXPECT_EQ(Ask("EDIT_RATES"), kCancel);
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Please enter a number between 0 and 256.");
    EXPECT_EQ(HeadlessAlerts()[1].text, "Please enter a number.");
    EXPECT_EQ(gMinFrameTime, 40);
    EXPECT_EQ(gTimeScale, 128);
    EXPECT_EQ(gWorldConfigFlags, kConfigFlagFrameLimit);
    Dialogs().ClearRuns();
    Dialogs().Queue({DialogPress(IDCANCEL)});
    Ask("EDIT_RATES");
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    const T_SCRIPTEDRUN& run = Dialogs().Runs()[0];
    EXPECT_EQ(RunControl(run, IDC_RATES_MAX_FRAME_RATE)->text, "25.00");
    EXPECT_EQ(RunControl(run, IDC_RATES_TIME_SCALE)->text, "0.50");
    EXPECT_TRUE(RunControl(run, IDC_RATES_ENABLED)->checked);
}

// Application type: byte 4 selects "&DOS Only" and OK writes 4 again; a
// choice of "&Windows Only" writes 8; OK forgets the requested position;
// Cancel answers 0x58000002 and leaves the byte.
TEST_F(KplWindows, ApplicationTypeIsTheByteOverFour) {
    uint8_t* data = Block(0, 4);
    data[0] = 4;
    gPersistentDialogX = 10;
    gPersistentDialogY = 20;
    Dialogs().Queue({DialogPress(IDOK)});
    EXPECT_EQ(Ask("FILE_APP_TYPE"), kOk);
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Application Type");
    EXPECT_TRUE(RunControl(Dialogs().Runs()[0], IDC_APPTYPE_DOS)->checked);
    EXPECT_FALSE(RunControl(Dialogs().Runs()[0], IDC_APPTYPE_BOTH)->checked);
    EXPECT_EQ(data[0], 4);
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(gPersistentDialogY, kPositionUnset);

    Dialogs().Queue({DialogPress(IDC_APPTYPE_WINDOWS), DialogPress(IDOK)});
    EXPECT_EQ(Ask("FILE_APP_TYPE"), kOk);
    EXPECT_EQ(data[0], 8);
    Dialogs().Queue({DialogPress(IDC_APPTYPE_BOTH), DialogPress(IDCANCEL)});
    EXPECT_EQ(Ask("FILE_APP_TYPE"), kCancel);
    EXPECT_EQ(data[0], 8);
}
