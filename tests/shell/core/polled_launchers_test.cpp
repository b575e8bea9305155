// The tool windows that stay open beside the view, driven through the bridge
// as the engine drives them: one request creates the window, later requests
// (by name, or by the null-name poll) read what the user did in it between
// two polls, and the window closes by its own buttons, by "~NAME" or by being
// destroyed behind the launcher's back. Where the real dialog class comes
// with its editor, a small stand-in registered here fills the fields its
// handlers would.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_view.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/small_dialogs.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

constexpr int32_t kOk = 0x58000001;
constexpr int32_t kCancel = 0x58000002;

// A stand-in of a polled dialog class. Its buttons do what the real
// dialog's handlers do with the launcher's fields:
//   Flags: OK/Cancel set the done (OK) or cancel flag, 1677 the undo flag;
//          flip facets and VRML export read the done flag for both.
//   Pressed: every button and check box stores its id as the pressed control.
enum class Style { Flags, Pressed };
struct StandInControls {
    Style style;
    std::vector<int32_t> buttons;
    std::vector<int32_t> checks = {};
    std::vector<int32_t> edits = {};
};

int gRefreshes = 0;
int32_t gMoveFrom = 0, gMoveTo = 0;  // the distance editor's list move the stand-in reports

class StandIn : public PolledDialog {
public:
    explicit StandIn(Style style) : style_(style) {}
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t*) override {
        if (id == IDC_DIST_LIST) {
            fromLevel = gMoveFrom;
            toLevel = gMoveTo;
        } else if (style_ == Style::Pressed) {
            pressed = id;
        } else if (id == IDC_FLIP_UNDO) {
            undoFlag = 1;
        } else if (id == IDOK) {
            doneFlag = 1;
        } else if (id == IDCANCEL) {
            cancelFlag = 1;
        }
        return false;
    }
    void Refresh(DialogControls& c) override {
        ++gRefreshes;
        // The print window's ShowLines: the ten lines into 3000..3009.
        for (int i = 0; i < 10; ++i) c.SetText(3000 + i, gKplPrintLines[i] ? gKplPrintLines[i] : "");
    }

private:
    Style style_;
};

std::deque<T_DLGTEMPLATE> gTemplates;
std::deque<Style> gStyles;

T_BRIDGEDIALOG StandInFor(const char* className, int32_t number, const StandInControls& controls) {
    T_DLGTEMPLATE t{number, "Stand-in", 300, 200, 8, "Sans Serif", {}};
    int16_t y = 0;
    for (int32_t id : controls.buttons) t.controls.push_back({T_CONTROLKIND::PushButton, id, "b", 0, y += 14, 40, 12});
    for (int32_t id : controls.checks) t.controls.push_back({T_CONTROLKIND::CheckBox, id, "c", 50, y += 14, 40, 12});
    for (int32_t id : controls.edits) t.controls.push_back({T_CONTROLKIND::Edit, id, "", 100, y += 14, 40, 12});
    gTemplates.push_back(t);
    static std::unique_ptr<BridgeDialog> (*const makers[2])(const char*) = {
        [](const char*) -> std::unique_ptr<BridgeDialog> { return std::make_unique<StandIn>(Style::Flags); },
        [](const char*) -> std::unique_ptr<BridgeDialog> { return std::make_unique<StandIn>(Style::Pressed); },
    };
    return {className, &gTemplates.back(), makers[controls.style == Style::Pressed], nullptr};
}

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }
ScriptedModelessWindow* Window(int32_t number) { return Dialogs().Modeless(number); }
void Press(int32_t number, int32_t id) {
    ScriptedModelessWindow* w = Window(number);
    ASSERT_NE(w, nullptr) << "no window " << number;
    w->Act(DialogPress(id));
}

// One request: the result handed out; 0x7777 when the bridge did not serve it.
int32_t Ask(const char* name) {
    int32_t result = 0x7777;
    return MfcDialogueForName(name, &result) == 1 ? result : 0x7777;
}

T_MOUSESTATE gPointer{};

class Polled : public ::testing::Test {
protected:
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        gEditorDialogName[0] = 0;
        gPointer = {};
        gMouseState = &gPointer;
        gRepeatDelay = 0;
        gRefreshes = 0;
    }
    void TearDown() override {
        ClosePolledWindows();
        gMouseState = nullptr;
        gDialogueData = nullptr;
    }
    // The stand-in takes the class's place until the test ends.
    void RegisterStandIn(const char* className, int32_t number, const StandInControls& controls) {
        standIns_.Register(StandInFor(className, number, controls));
    }
    BridgeStandIns standIns_;
    // The data block the engine prepares: `before` bytes of header, then `after` bytes.
    uint8_t* Block(int32_t before, int32_t after) {
        block_.assign(size_t(before + after), 0);
        SetDialogueData(block_.data() + before, before, after);
        return block_.data() + before;
    }
    std::vector<uint8_t> block_;
};

}  // namespace

// Flip facets, the common shape: a pointer button over the view is reported;
// Undo and Close pressed before one poll report the undo first and close on
// the next; the null-name poll reaches the open window's launcher.
TEST_F(Polled, FlipFacetsUndoBeforeCloseAndPointer) {
    RegisterStandIn("CEditWFlipFacDlg", 218, {Style::Flags, {IDOK, IDC_FLIP_UNDO}});
    gPointerPickCached = 5;
    EXPECT_EQ(Ask("EDIT_FACDIR"), -1);
    EXPECT_EQ(gPointerPickCached, 0);
    ASSERT_NE(Window(218), nullptr);
    EXPECT_TRUE(Window(218)->Visible());
    EXPECT_NE(gEditorDialogWnd, 0u);
    EXPECT_STREQ(gEditorDialogName, "EDIT_FACDIR");

    gPointer.buttons = 6;  // right and middle: only bits 0-1 count
    EXPECT_EQ(Ask(nullptr), 0x5400000A);
    EXPECT_EQ(gLastInputModifiers, 2);
    gPointer.buttons = 0;
    EXPECT_EQ(Ask(nullptr), -1);

    Press(218, IDC_FLIP_UNDO);
    Press(218, IDOK);
    EXPECT_EQ(Ask(nullptr), 0x43000002);
    EXPECT_NE(Window(218), nullptr);
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(Window(218), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    // A window destroyed behind the launcher's back counts as closed with OK.
    EXPECT_EQ(Ask("EDIT_FACDIR"), -1);
    Window(218)->Destroy();
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

// Light object: the four sliders into the data block each poll (elevation
// negated), the caption by editor, OK and Cancel close with their codes.
TEST_F(Polled, LightObjectCopiesSlidersAndClosesWithOkOrCancel) {
    RegisterStandIn("CEditWLightObjectDlg", 223,
                    {Style::Flags,
                     {IDOK, IDCANCEL},
                     {},
                     {IDC_LIGHT_AMBIENT, IDC_LIGHT_AZIMUTH, IDC_LIGHT_BRIGHTNESS, IDC_LIGHT_ELEVATION}});
    uint8_t* data = Block(0, LIGHTBLOCK_SIZE);
    std::memset(data, 0xEE, LIGHTBLOCK_SIZE);
    gEditorKind = EDITOR_SHAPE;
    EXPECT_EQ(Ask("EDIT_LIGHTSHAPE"), -1);
    ScriptedModelessWindow* w = Window(223);
    ASSERT_NE(w, nullptr);
    w->Act(DialogSetText(IDC_LIGHT_AMBIENT, "200"));
    w->Act(DialogSetText(IDC_LIGHT_AZIMUTH, "40000"));
    w->Act(DialogSetText(IDC_LIGHT_BRIGHTNESS, "5000"));
    w->Act(DialogSetText(IDC_LIGHT_ELEVATION, "-16384"));
    EXPECT_EQ(Ask(nullptr), -1);
    // Hand-worked: byte 5 = 200; +6 = 40000 as 16 bits (0x9C40); +1 = 16384; +3 = 5000.
    const uint8_t expected[LIGHTBLOCK_SIZE] = {0xEE, 0x00, 0x40, 0x88, 0x13, 200, 0x40, 0x9C};
    EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0);
    Press(223, IDCANCEL);
    EXPECT_EQ(Ask(nullptr), kCancel);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    gEditorKind = EDITOR_WORLD;
    EXPECT_EQ(Ask("EDIT_LIGHTOBJ"), -1);
    Press(223, IDOK);
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(Window(223), nullptr);
}

// VRML export: one window per export run; a finished window reports OK; a
// new run number replaces the old window.
TEST_F(Polled, VrmlExportWindowPerRun) {
    RegisterStandIn("CEditWVRMLExportDlg", 302, {Style::Flags, {IDOK}, {}, {IDC_VRML_OBJECT}});
    uint8_t* data = Block(0, 4);
    StoreI16(data, VRMLBLOCK_OBJECT, -3);
    StoreI16(data, VRMLBLOCK_PASS, 0);
    EXPECT_EQ(Ask("VRML_EXPORT"), -1);
    ScriptedModelessWindow* first = Window(302);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(first->Control(IDC_VRML_OBJECT)->text, "-1");  // no such object
    StoreI16(data, VRMLBLOCK_PASS, 1);
    EXPECT_EQ(Ask(nullptr), -1);
    ASSERT_NE(Window(302), nullptr);
    Press(302, IDOK);
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(Window(302), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

// The rotate box: a held button waits the repeat delay once, reports the
// held command, and the preview is redrawn twice more after the last repeat;
// with the pointer down too the held command wins. The move box lets the
// pointer win instead.
TEST_F(Polled, RotateAndMoveBoxesHeldButtons) {
    RegisterStandIn("CEditWRotBoxDlg", 233, {Style::Pressed, {IDOK}});
    RegisterStandIn("CEditWMoveBoxMainDlg", 228, {Style::Pressed, {IDOK}});
    constexpr int32_t kTurn = 0x4D000110, kMove = 0x4D000120;

    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), 0);  // the first request opens the box
    ASSERT_NE(Window(233), nullptr);
    gPointer.buttons = 1;
    gRotBoxHeldCommand = kTurn;
    gHeldButtonRepeats = 1;
    const int32_t redraws = gRotBoxPreviewRedraws;
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), kTurn);
    EXPECT_EQ(gHeldButtonRepeats, 0);
    EXPECT_EQ(gRotBoxPreviewRedraws, redraws + 1);
    gPointer.buttons = 0;
    gRotBoxHeldCommand = 0;  // released
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), 0);
    EXPECT_EQ(gRotBoxPreviewRedraws, redraws + 2);
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), 0);
    EXPECT_EQ(gRotBoxPreviewRedraws, redraws + 2);
    // A click after the release still reports the remembered command once.
    gHeldButtonRepeats = 1;
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), kTurn);
    // The box's window gone: the tool window is cleared, the object kept and shown again.
    Window(233)->Destroy();
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), 0);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Ask("EDIT_W_ROTBOX"), 0);
    ASSERT_NE(Window(233), nullptr);
    EXPECT_TRUE(Window(233)->Visible());
    gEditorDialogWnd = 0;

    EXPECT_EQ(Ask("EDIT_W_MOVBOX"), 0);
    gPointer.buttons = 1;
    gMoveBoxHeldCommand = kMove;
    gHeldButtonRepeats = 0;
    EXPECT_EQ(Ask("EDIT_W_MOVBOX"), 0x5400000A);
    gPointer.buttons = 0;
    gHeldButtonRepeats = 1;
    EXPECT_EQ(Ask("EDIT_W_MOVBOX"), kMove);
    gMoveBoxHeldCommand = 0;
}

// The viewpoint editor: the first poll fills every control; a Select button
// hides the window until the engine has filled the pick's words; buttons
// map to their codes; OK closes.
TEST_F(Polled, ViewpointEditorRefreshPickAndButtons) {
    RegisterStandIn("CEditWViewPointDlg", 243,
                    {Style::Pressed,
                     {IDOK, 1602, 1920, IDC_VP_PATH, 4444},
                     {IDC_VP_XLOCK, IDC_VP_YLOCK, IDC_VP_ZLOCK, IDC_VP_INITIAL},
                     {IDC_VP_NUMBER, IDC_VP_NAME, IDC_VP_ATTACHED, IDC_VP_CONTROLLED}});
    uint8_t* data = Block(0, VPBLOCK_SIZE);
    auto* name = static_cast<char*>(AllocMemory(16));
    std::strcpy(name, "Harbour");
    data[VPBLOCK_LOCKS] = 0x05;  // X and Z
    data[VPBLOCK_NUMBER] = 0xFD;  // -3 as a signed byte
    StoreI16(data, VPBLOCK_ATTACHED, -1);
    StoreI16(data, VPBLOCK_CONTROLLED, 7);  // no world: names no object
    StoreU32(data, VPBLOCK_TEXT, RefOf(name));
    EXPECT_EQ(Ask("EDIT_VIEWPOINT"), -1);
    ScriptedModelessWindow* w = Window(243);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Control(IDC_VP_NUMBER)->text, "-3");
    EXPECT_EQ(w->Control(IDC_VP_NAME)->text, "Harbour");
    EXPECT_EQ(w->Control(IDC_VP_ATTACHED)->text, "-1");
    EXPECT_EQ(w->Control(IDC_VP_CONTROLLED)->text, "-1");
    EXPECT_TRUE(w->Control(IDC_VP_XLOCK)->checked);
    EXPECT_FALSE(w->Control(IDC_VP_YLOCK)->checked);
    EXPECT_TRUE(w->Control(IDC_VP_ZLOCK)->checked);
    EXPECT_TRUE(w->Control(IDC_VP_INITIAL)->visible);

    // Unchanged data is not written again: a user's edit of the field stays.
    w->Act(DialogSetText(IDC_VP_NAME, "typed"));
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(w->Control(IDC_VP_NAME)->text, "typed");
    data[VPBLOCK_TEXT_COUNT] = 1;
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(w->Control(IDC_VP_NAME)->text, "Harbour");

    Press(243, 1602);
    EXPECT_EQ(Ask(nullptr), 0x43000022);
    EXPECT_FALSE(w->Visible());
    StoreI16(data, VPBLOCK_ATTACHED, -2);  // the engine waits for the pick
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_FALSE(w->Visible());
    StoreI16(data, VPBLOCK_ATTACHED, 3);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_TRUE(w->Visible());

    struct Case {
        int32_t control, result;
    } cases[] = {{1920, 0x43000025}, {4444, -1}, {IDC_VP_XLOCK, 0x46000073}, {IDC_VP_INITIAL, 0x4300003A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Press(243, c.control);
        EXPECT_EQ(Ask(nullptr), c.result);
        EXPECT_TRUE(w->Visible());
    }
    Press(243, IDC_VP_PATH);
    EXPECT_EQ(Ask(nullptr), 0x4300002D);
    EXPECT_EQ(Window(243), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    FreeMemory(name);
}

// The path editor's radio buttons write the data block; the target controls
// are enabled for rotation type Target only.
TEST_F(Polled, ViewPathRadiosWriteTheBlock) {
    RegisterStandIn("CEditWVPPathDlg", 244,
                    {Style::Pressed, {IDCANCEL, 1507, 1573, 1652}, {}, {IDC_VPP_TARGET, IDC_VPP_KEY}});
    uint8_t* data = Block(0, VPPBLOCK_SIZE);
    data[VPPBLOCK_KEY] = 4;
    data[VPPBLOCK_ROTATION_TYPE] = 2;
    EXPECT_EQ(Ask("EDIT_VIEWPATH"), -1);
    ScriptedModelessWindow* w = Window(244);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Control(IDC_VPP_KEY)->text, "4");
    EXPECT_FALSE(w->Control(IDC_VPP_TARGET)->enabled);
    Press(244, 1507);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(data[VPPBLOCK_POSITION_TYPE], 1);
    Press(244, 1573);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(data[VPPBLOCK_ROTATION_TYPE], 1);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_TRUE(w->Control(IDC_VPP_TARGET)->enabled);
    Press(244, 1652);
    EXPECT_EQ(Ask(nullptr), 0x4300002F);
    Press(244, IDCANCEL);
    EXPECT_EQ(Ask(nullptr), kCancel);
    EXPECT_EQ(Window(244), nullptr);
}

// The distance editor: a move in the list runs its steps one per request
// (hand-worked from the step table), ending with the list's refresh; then
// the buttons, an entry not in use, OK; "~" closes an open editor and does
// nothing without one.
TEST_F(Polled, DistanceEditorStepsButtonsAndClose) {
    RegisterStandIn("CEditWDistEditDlg", 211, {Style::Pressed, {IDOK, IDC_DIST_INSERT, IDC_DIST_LIST}});
    EXPECT_EQ(Ask("~EDIT_W_DISTNC"), 0);
    EXPECT_EQ(Window(211), nullptr);
    uint8_t* data = Block(6, DISTBLOCK_ENTRIES + 5 * kDistanceEntrySize);
    StoreI16(data, DISTBLOCK_COUNT, 4);
    for (int i = 0; i < 4; ++i) StoreU32(data, DISTBLOCK_ENTRIES + i * kDistanceEntrySize, 0x80000000u);
    EXPECT_EQ(Ask("EDIT_W_DISTNC"), 0);
    ASSERT_NE(Window(211), nullptr);
    EXPECT_EQ(Ask(nullptr), 0);  // nothing pressed, nothing moved

    // The user moves level 0 to level 2.
    gMoveFrom = 0, gMoveTo = 2;
    Press(211, IDC_DIST_LIST);
    struct Step {
        int32_t result, value;
    } steps[] = {{0x55000000, 20}, {0x4D000003, 20}, {0x55000000, 0}, {0x55000000, 0},
                 {0x4D000003, 0},  {0x55000000, 10}, {0x55000000, 0}, {0, 0}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LoadU16(data, DISTBLOCK_FLAGS) & 1, 0);
        EXPECT_EQ(Ask(nullptr), steps[i].result);
        EXPECT_EQ(LoadI16(data, DISTBLOCK_VALUE), steps[i].value);
    }
    EXPECT_EQ(LoadU16(data, DISTBLOCK_FLAGS) & 1, 1);
    EXPECT_EQ(gRefreshes, 1);

    Press(211, IDC_DIST_INSERT);
    EXPECT_EQ(Ask(nullptr), 0x4D000001);
    ASSERT_NE(Window(211), nullptr);
    StoreI16(data, DISTBLOCK_VALUE, 40);  // entry 4: not in use
    EXPECT_EQ(Ask(nullptr), 0x55000000);
    StoreI16(data, DISTBLOCK_VALUE, 30);
    Press(211, IDOK);
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(Window(211), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    EXPECT_EQ(Ask("EDIT_W_DISTNC"), 0);
    EXPECT_EQ(Ask("~EDIT_W_DISTNC"), kCancel);
    EXPECT_EQ(Window(211), nullptr);
}

// KPL error window: "~" with none open does nothing; the text shows lone CRs
// as CR LF; the buttons give their codes and "Pause on Error" writes the byte
// before the block.
TEST_F(Polled, KplErrorWindow) {
    RegisterStandIn("CKPLErrorDlg", 295,
                    {Style::Pressed, {IDCANCEL, IDC_KPLERR_STOP}, {IDC_KPLERR_PAUSE}, {IDC_KPLERR_TEXT}});
    EXPECT_EQ(Ask("~KPL_ERROR"), 0);
    EXPECT_EQ(Window(295), nullptr);
    const char text[] = "line 1\rline 2\r\nline 3\r";
    uint8_t* data = Block(1, sizeof text);
    std::memcpy(data, text, sizeof text);
    data[-1] = 1;
    gKplErrorPending = 1;
    EXPECT_EQ(Ask("KPL_ERROR"), 0);
    ScriptedModelessWindow* w = Window(295);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Control(IDC_KPLERR_TEXT)->text, "line 1\r\nline 2\r\nline 3\r\n");
    EXPECT_TRUE(w->Control(IDC_KPLERR_PAUSE)->checked);
    EXPECT_EQ(Ask(nullptr), 0);  // nothing pressed
    Press(295, IDC_KPLERR_PAUSE);  // unchecks it
    EXPECT_EQ(Ask(nullptr), 0x46000158);
    EXPECT_EQ(data[-1], 0);
    EXPECT_EQ(Window(295), nullptr);
    EXPECT_EQ(gKplErrorPending, 0);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    EXPECT_EQ(Ask("KPL_ERROR"), 0);
    Press(295, IDC_KPLERR_STOP);
    EXPECT_EQ(Ask(nullptr), 0x4600015A);
    EXPECT_EQ(Ask("KPL_ERROR"), 0);
    EXPECT_EQ(Ask("~KPL_ERROR"), kCancel);
    EXPECT_EQ(Window(295), nullptr);
}

// KPL print window: every print copies the lines in; it never becomes the
// tool window; "~" closes it and clears the open flag.
TEST_F(Polled, KplPrintWindow) {
    RegisterStandIn("CKPLPrintDlg", 267,
                    {Style::Pressed, {IDOK}, {}, {3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009}});
    char first[] = "first", second[] = "second";
    gKplPrintLines[0] = first;
    gKplPrintOpen = 1;
    EXPECT_EQ(Ask("KPL_PRINT"), 0);
    ScriptedModelessWindow* w = Window(267);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(w->Control(3000)->text, "first");
    gKplPrintLines[1] = second;
    EXPECT_EQ(Ask("KPL_PRINT"), 0);
    EXPECT_EQ(w->Control(3001)->text, "second");
    EXPECT_EQ(Ask("~KPL_PRINT"), kCancel);
    EXPECT_EQ(Window(267), nullptr);
    EXPECT_EQ(gKplPrintOpen, 0);
    gKplPrintLines[0] = gKplPrintLines[1] = nullptr;
}

// The timings window (the real dialog): every third frame it shows the
// three-frame averages (integer division); hidden by the user it closes on
// the next request and turns the timings display off.
TEST_F(Polled, TimingsWindowAveragesAndCloses) {
    WritePreference("TimingsUpdate", "3");
    EXPECT_EQ(Ask("~MENU_V_TIMES"), 0);
    EXPECT_EQ(Window(IDD_TIMINGS), nullptr);
    uint8_t* record = Block(0, 52);
    auto frame = [&](int32_t base, float fps) {
        for (int i = 0; i < 12; ++i) StoreI32(record, 4 * i, base + i);
        std::memcpy(record + 48, &fps, 4);
    };
    frame(1, 10.0f);
    EXPECT_EQ(Ask("MENU_V_TIMES"), 0);
    ScriptedModelessWindow* w = Window(IDD_TIMINGS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(w->Control(IDC_TIMINGS_INTERVAL)->text, "3");
    EXPECT_FALSE(w->Control(IDC_TIMINGS_INST)->visible);
    EXPECT_EQ(w->Control(2871)->text, "0");
    frame(2, 20.0f);
    Ask("MENU_V_TIMES");
    EXPECT_EQ(w->Control(2871)->text, "0");
    frame(4, 31.0f);
    Ask("MENU_V_TIMES");
    // OS: (1 + 2 + 4) / 3 = 2; Total (field 9): (10 + 11 + 13) / 3 = 11; frames 61 / 3.
    EXPECT_EQ(w->Control(2871)->text, "2");
    EXPECT_EQ(w->Control(2880)->text, "11");
    EXPECT_EQ(w->Control(2883)->text, "20.3");

    // 0 turns the updates off; it is kept as -12345 and read so at the next start.
    w->Act(DialogSetText(IDC_TIMINGS_INTERVAL, "0"));
    frame(100, 1.0f);
    for (int i = 0; i < 4; ++i) Ask("MENU_V_TIMES");
    EXPECT_EQ(w->Control(2871)->text, "2");
    gWorldConfigFlags |= kConfigFlagShowTimings;
    w->Act(DialogEscape());  // the user closes it: hidden
    EXPECT_EQ(Ask("MENU_V_TIMES"), kCancel);
    EXPECT_EQ(Window(IDD_TIMINGS), nullptr);
    EXPECT_EQ(gWorldConfigFlags & kConfigFlagShowTimings, 0u);
    EXPECT_EQ(ReadPreference("TimingsUpdate", ""), "-12345");
    EXPECT_EQ(Ask("MENU_V_TIMES"), 0);
    EXPECT_EQ(Window(IDD_TIMINGS)->Control(IDC_TIMINGS_INTERVAL)->text, "-12345");
}

// ---- texture manipulator ------------------------------------------------------------------------

namespace {

constexpr int32_t IDD_MANIP_TEXTURE = 570;
// The stand-in's buttons: Close (action 1), Done (action 2), Undo (action 3),
// and Apply, which takes the values the user typed (gTyped) as the real
// dialog's controls would, with action 4 (a setting changed).
constexpr int32_t kTexClose = 1, kTexDone = 2, kTexUndo = 3001, kTexApply = 3002;

struct TexValues {
    int32_t facet, toolIndex, children, purge, scaleU, scaleV, moveU, moveV, rotate;
};
TexValues gTyped{};
TexValues gShownAtInit{};
int gTexUpdates = 0;

class TextureStandIn : public TextureManipDialog {
public:
    TextureStandIn() { sLast = this; }
    ~TextureStandIn() override { sLast = nullptr; }
    void OnInit(DialogControls&) override { gShownAtInit = Values(); }
    bool OnCommand(DialogControls&, int32_t id, int32_t*) override {
        if (id == kTexClose) action = 1;
        if (id == kTexDone) action = 2;
        if (id == kTexUndo) action = 3;
        if (id == kTexApply) {
            facetSelection = gTyped.facet, toolIndex = gTyped.toolIndex, allChildren = gTyped.children;
            purge = gTyped.purge, scaleU = gTyped.scaleU, scaleV = gTyped.scaleV, moveU = gTyped.moveU;
            moveV = gTyped.moveV, rotateStep = gTyped.rotate;
            action = 4;
        }
        return false;
    }
    void UpdateControls(DialogControls&) override { ++gTexUpdates; }
    TexValues Values() const {
        return {facetSelection, toolIndex, allChildren, purge, scaleU, scaleV, moveU, moveV, rotateStep};
    }
    static TextureStandIn* sLast;
};
TextureStandIn* TextureStandIn::sLast = nullptr;

T_BRIDGEDIALOG TextureStandInDialog() {
    static const T_DLGTEMPLATE t = [] {
        T_DLGTEMPLATE d{IDD_MANIP_TEXTURE, "Manipulate Textures", 300, 200, 8, "Sans Serif", {}};
        int16_t y = 0;
        for (int32_t id : {kTexClose, kTexDone, kTexUndo, kTexApply})
            d.controls.push_back({T_CONTROLKIND::PushButton, id, "b", 0, y += 14, 40, 12});
        return d;
    }();
    return {kTextureManipClass, &t,
            [](const char*) -> std::unique_ptr<BridgeDialog> { return std::make_unique<TextureStandIn>(); }, nullptr};
}

bool operator==(const TexValues& a, const TexValues& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void SetSettings(const TexValues& v) {
    gTextureMappingFacetSelection = v.facet, gTextureManipTool = v.toolIndex + 1;
    gTextureMappingAllChildren = v.children, gTextureMappingPurge = v.purge;
    gTextureManipScaleU = v.scaleU, gTextureManipScaleV = v.scaleV;
    gTextureManipMoveU = v.moveU, gTextureManipMoveV = v.moveV, gTextureManipRotateStep = v.rotate;
}
TexValues Settings() {
    return {gTextureMappingFacetSelection, gTextureManipTool - 1, gTextureMappingAllChildren, gTextureMappingPurge,
            gTextureManipScaleU, gTextureManipScaleV, gTextureManipMoveU, gTextureManipMoveV, gTextureManipRotateStep};
}

class TextureManip : public Polled {
protected:
    void SetUp() override {
        Polled::SetUp();
        gTexUpdates = 0;
        gWorldEditorFlags = 1;
        gWorldViewOptions = 0x81;
        // Tool 4 (flip horizontally): list index 3.
        SetSettings({1, 3, 1, 0, 150, 50, -10, 20, 45});
        if (!gUndoBuffer) {
            gUndoBufferSize = 4000;
            gUndoBuffer = static_cast<uint8_t*>(AllocMemory(4000));
        }
        ResetUndoJournal();
    }
};

}  // namespace

// Opening turns texture manipulation on and hands the dialog the settings
// (the tool as its list index); a change copies the nine values back (tool =
// index + 1); Undo also takes back the newest world step; an idle poll shows
// the three settings the world editor changed meanwhile, once.
TEST_F(TextureManip, OpenCopyBackUndoAndRefresh) {
    if (!FindBridgeDialog(kTextureManipClass)) {
        // Not available while its dialog class is missing: nothing opens, the flags stay.
        EXPECT_FALSE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
        EXPECT_EQ(Window(IDD_MANIP_TEXTURE), nullptr);
        EXPECT_EQ(gWorldEditorFlags, 1);
        EXPECT_EQ(gWorldViewOptions, 0x81);
    }
    standIns_.Register(TextureStandInDialog());
    EXPECT_TRUE(Launch_MANIP_TEXTURE("~MANIP_TEXTURE"));  // a close with nothing open opens nothing
    EXPECT_EQ(Window(IDD_MANIP_TEXTURE), nullptr);

    ASSERT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    ScriptedModelessWindow* w = Window(IDD_MANIP_TEXTURE);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(gWorldEditorFlags, 2);
    EXPECT_EQ(gWorldViewOptions, 0x80);
    EXPECT_TRUE((gShownAtInit == TexValues{1, 3, 1, 0, 150, 50, -10, 20, 45})) << "filled before its window";
    EXPECT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    EXPECT_EQ(gTexUpdates, 0);

    // The user picks "Delete" (index 8) and new steps.
    gTyped = {2, 8, 0, 1, 200, 300, 5, -5, -90};
    w->Act(DialogPress(kTexApply));
    EXPECT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    EXPECT_EQ(gTextureManipTool, 9);
    EXPECT_TRUE((Settings() == TexValues{2, 8, 0, 1, 200, 300, 5, -5, -90}));
    EXPECT_EQ(TextureStandIn::sLast->action, 0);

    // Undo: one world step recorded over four bytes, taken back by the poll.
    uint8_t bytes[4] = {1, 2, 3, 4};
    BeginUndoStep();
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4, 4, bytes), 1);
    std::memset(bytes, 9, 4);
    RecordUndoStepHeader(1);
    w->Act(DialogPress(kTexUndo));
    EXPECT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(TextureStandIn::sLast->action, 0);
    EXPECT_EQ(gWorldEditorFlags, 2) << "Undo does not close";

    // The world editor changes the facet selection and purge: shown once.
    gTextureMappingFacetSelection = 0;
    gTextureMappingPurge = 0;
    gTextureManipScaleU = 77;  // not one of the three: the dialog keeps its own
    EXPECT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    EXPECT_EQ(gTexUpdates, 1);
    EXPECT_TRUE((TextureStandIn::sLast->Values() == TexValues{0, 8, 0, 0, 200, 300, 5, -5, -90}));
    EXPECT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
    EXPECT_EQ(gTexUpdates, 1);
}

// Every way of closing gives back the saved editor flags joined with the
// object manipulator's bit as it is at the close, and bit 0 of the view
// options follows that bit.
TEST_F(TextureManip, CloseRestoresTheEditorFlags) {
    standIns_.Register(TextureStandInDialog());
    enum How { ByName, CloseButton, DoneButton, Destroyed };
    struct Case {
        How how;
        uint16_t atOpen, atClose, restored;
        uint8_t options;
    } cases[] = {
        {ByName, 0x0, 0x3, 0x1, 0x81},       // dragging turned on meanwhile stays on
        {CloseButton, 0x1, 0x2, 0x1, 0x81},  // the saved dragging bit comes back
        {DoneButton, 0x0, 0x2, 0x0, 0x80},
        {Destroyed, 0x4, 0x3, 0x5, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        gWorldEditorFlags = c.atOpen;
        gWorldViewOptions = 0x81;
        ASSERT_TRUE(Launch_MANIP_TEXTURE("MANIP_TEXTURE"));
        ScriptedModelessWindow* w = Window(IDD_MANIP_TEXTURE);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(gWorldViewOptions, 0x80);
        gWorldEditorFlags = c.atClose;
        gWorldViewOptions = 0x81;
        const char* name = "MANIP_TEXTURE";
        if (c.how == ByName) name = "~MANIP_TEXTURE";
        if (c.how == CloseButton) w->Act(DialogPress(kTexClose));
        if (c.how == DoneButton) w->Act(DialogPress(kTexDone));
        if (c.how == Destroyed) w->Destroy();
        const TexValues before = Settings();
        EXPECT_TRUE(Launch_MANIP_TEXTURE(name));
        EXPECT_EQ(Window(IDD_MANIP_TEXTURE), nullptr);
        EXPECT_EQ(TextureStandIn::sLast, nullptr) << "the dialog object is deleted";
        EXPECT_EQ(gWorldEditorFlags, c.restored);
        EXPECT_EQ(gWorldViewOptions, c.options);
        EXPECT_TRUE(Settings() == before) << "a close copies nothing back";
    }
}

// Every polled row has its launcher.
TEST(PolledRows, EveryPolledRowHasALauncher) {
    std::vector<std::string> without;
    for (const T_BRIDGEROW* table : {gDialogueHandlerTable, gDialogueHandlerTable2}) {
        const int rows = table == gDialogueHandlerTable ? kDialogueHandlerRows : kDialogueHandlerRows2;
        for (int i = 0; i < rows; ++i)
            if (table[i].kind == T_BRIDGEKIND::Polled && !table[i].launcher) without.push_back(table[i].name);
    }
    EXPECT_EQ(without, std::vector<std::string>{});
}
