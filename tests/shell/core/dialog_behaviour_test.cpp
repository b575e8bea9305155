// What the world editor's dialogs share, on the scripted runner: a list
// dialog reopened after a stepping button opens where it was, the result
// codes the shared buttons leave, the range message, the number texts, the
// line-break conversion, the progress window's figures, the held arrow
// buttons' repeat, and the object name dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/progress_dialog.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kNextButton = 100;
constexpr int32_t kDeleteButton = 101;

// A list dialog: Next and Delete step, OK closes; `valid` says whether its
// fields read back without a fault.
class ListDialog : public DialogModel {
public:
    bool valid = true;
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        switch (id) {
            case kNextButton: return RunSharedButton(T_SHAREDBUTTON::EntryNext, c, valid, end);
            case kDeleteButton: return RunSharedButton(T_SHAREDBUTTON::EntryDelete, c, valid, end);
            case IDOK: return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, valid, end);
            case IDCANCEL: return RunSharedButton(T_SHAREDBUTTON::ModalCancel, c, valid, end);
        }
        return false;
    }
};

const T_DLGTEMPLATE kListTemplate = {600, "List", 160, 60, 8, "Sans Serif",
                                     {{T_CONTROLKIND::PushButton, kNextButton, "Next", 4, 40, 40, 12},
                                      {T_CONTROLKIND::PushButton, kDeleteButton, "Delete", 50, 40, 40, 12},
                                      {T_CONTROLKIND::DefPushButton, IDOK, "OK", 96, 40, 40, 12},
                                      {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 96, 24, 40, 12}}};

struct Opened {
    int32_t result;  // the run's end code
    T_RECT32 openedAt;
};
Opened Open(std::vector<T_DIALOGACTION> script, bool valid = true) {
    ScriptedDialogRunner& runner = HeadlessDialogs();
    runner.Queue(std::move(script));
    ListDialog model;
    model.valid = valid;
    runner.RunModal(kListTemplate, model);
    return {runner.Runs().back().result, runner.Runs().back().openedAt};
}

}  // namespace

// Next and Delete remember where the window is and the reopened dialog
// opens there; OK forgets it, so the next one opens at its normal place.
// A Next whose fields are at fault keeps the dialog open.
TEST(DialogBehaviour, AListDialogReopensWhereItWas) {
    const T_RECT32 moved = {300, 200, 460, 260};
    Opened r = Open({DialogMove(moved), DialogPress(kNextButton)});
    EXPECT_EQ(r.result, DLGRESULT_NEXT);
    EXPECT_EQ(gDialogueResult, DLGRESULT_NEXT);
    EXPECT_EQ(gPersistentDialogX, 300);
    EXPECT_EQ(gPersistentDialogY, 200);
    r = Open({DialogPress(kDeleteButton)});
    EXPECT_EQ(r.result, DLGRESULT_DELETE);
    EXPECT_EQ(r.openedAt.left, 300);
    EXPECT_EQ(r.openedAt.top, 200);
    r = Open({DialogPress(IDOK)});
    EXPECT_EQ(r.openedAt.left, 300);
    EXPECT_EQ(r.result, IDOK);
    EXPECT_EQ(gDialogueResult, int32_t(RESULT_OK));
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
    r = Open({DialogPress(IDCANCEL)});
    EXPECT_EQ(r.openedAt.left, 0);
    EXPECT_EQ(r.openedAt.top, 0);
    EXPECT_EQ(gDialogueResult, int32_t(RESULT_CANCEL));
    // Fields at fault: Next stays (the script's end then cancels).
    r = Open({DialogPress(kNextButton), DialogEscape()}, false);
    EXPECT_EQ(r.result, IDCANCEL);
    EXPECT_EQ(gDialogueResult, int32_t(RESULT_CANCEL));
    EXPECT_EQ(gPersistentDialogX, 0);  // the position was kept before the check
}

TEST(DialogBehaviour, TheOtherSharedButtonsAndModelessEnds) {
    struct FakeWindow : DialogControls {
        void SetTitle(const std::string&) override {}
        void SetText(int32_t, const std::string&) override {}
        std::string Text(int32_t) const override { return {}; }
        void Show(int32_t, bool) override {}
        void Enable(int32_t, bool) override {}
        void SetId(int32_t, int32_t) override {}
        void SetCheck(int32_t, bool) override {}
        bool Checked(int32_t) const override { return false; }
        void LimitText(int32_t, int32_t) override {}
        void SetFocus(int32_t) override {}
        T_RECT32 WindowRect() const override { return {7, 9, 50, 50}; }
        void SetWindowRect(const T_RECT32&) override {}
        void SetControlSize(int32_t, int32_t, int32_t) override {}
    } window;
    const struct {
        T_SHAREDBUTTON button;
        bool valid;
        bool ends;
        int32_t end, result;
        bool positionKept;
    } cases[] = {
        {T_SHAREDBUTTON::AttributeDelete, true, true, DLGRESULT_DELETE, DLGRESULT_DELETE, false},
        {T_SHAREDBUTTON::TakeFromObject, true, true, DLGRESULT_TAKE_FROM_OBJECT, DLGRESULT_TAKE_FROM_OBJECT, false},
        {T_SHAREDBUTTON::ValidatedOK, true, true, IDOK, int32_t(RESULT_OK), false},
        {T_SHAREDBUTTON::ValidatedOK, false, false, 0, 0, false},
        {T_SHAREDBUTTON::EntryPrevious, true, true, DLGRESULT_PREVIOUS, DLGRESULT_PREVIOUS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.button));
        ResetPersistentPosition();
        gDialogueResult = 0;
        int32_t end = 0;
        EXPECT_EQ(RunSharedButton(c.button, window, c.valid, &end), c.ends);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(gDialogueResult, c.result);
        EXPECT_EQ(gPersistentDialogX, c.positionKept ? 7 : kPositionUnset);
    }
    gEditorDialogWnd = 1234;
    ModelessOk();
    EXPECT_EQ(gDialogueResult, int32_t(RESULT_OK));
    EXPECT_EQ(gEditorDialogWnd, 0u);
    gEditorDialogWnd = 1234;
    ModelessCancel();
    EXPECT_EQ(gDialogueResult, int32_t(RESULT_CANCEL));
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

// Both ends of a range pass; one past either end shows the message.
TEST(DialogBehaviour, RangeCheckAndNumberTexts) {
    HeadlessClearAlerts();
    EXPECT_EQ(CheckNumberRange(1, 200, 1, "Size"), 0);
    EXPECT_EQ(CheckNumberRange(1, 200, 200, "Size"), 0);
    EXPECT_NE(CheckNumberRange(1, 200, 0, "Size"), 0);
    EXPECT_NE(CheckNumberRange(-5, 5, 6, "Angle"), 0);
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Please enter a number between 1 and 200\nSize");
    EXPECT_EQ(HeadlessAlerts()[1].text, "Please enter a number between -5 and 5\nAngle");

    const struct {
        uint16_t value;
        bool isSigned;
        const char* text;
    } angles[] = {{0x4000, false, "90.00"}, {0xC000, false, "270.00"}, {0xC000, true, "-90.00"},
                  {0x8000, true, "-180.00"}, {0x7FFF, true, "179.99"}, {0xFFFF, false, "359.99"}};
    for (const auto& a : angles) EXPECT_EQ(FormatAngle16(a.value, a.isSigned), a.text) << a.value;
    EXPECT_EQ(FormatFixed8(384, true), "1.50");
    EXPECT_EQ(FormatFixed8(-128, true), "-0.50");
    EXPECT_EQ(FormatFixed8(-128, false), "16777215.50");
}

// CR becomes CR LF for the edit and back; a text already in CR LF stays;
// the limit stops the growth; bytes before `start` are left alone.
TEST(DialogBehaviour, LineBreaksBothWays) {
    char text[64];
    gDialogueData = text;
    std::strcpy(text, "one\rtwo\r");
    ExpandLineBreaks(0, sizeof text);
    EXPECT_STREQ(text, "one\r\ntwo\r\n");
    ExpandLineBreaks(0, sizeof text);
    EXPECT_STREQ(text, "one\r\ntwo\r\n");
    CollapseLineBreaks(0);
    EXPECT_STREQ(text, "one\rtwo\r");
    // Length 5 below a limit of 7: one LF fits (length 6), a second would reach 7.
    std::strcpy(text, "a\rb\rc");
    ExpandLineBreaks(0, 7);
    EXPECT_STREQ(text, "a\r\nb\rc");
    std::strcpy(text, "x\r\ny\r\nz");
    CollapseLineBreaks(3);
    EXPECT_STREQ(text, "x\r\ny\rz");
    // An LF alone is kept.
    std::strcpy(text, "p\nq");
    CollapseLineBreaks(0);
    EXPECT_STREQ(text, "p\nq");
    gDialogueData = nullptr;
}

// The figures the progress window shows, its turning mark and its cancel.
TEST(DialogBehaviour, ProgressWindow) {
    UpdateProgress(5, 10, "nothing open");
    EXPECT_FALSE(gProgress.open);
    EXPECT_TRUE(OpenProgressWindow(-3, 200, "Reading", "Loading"));
    EXPECT_FALSE(OpenProgressWindow(0, -1, nullptr, nullptr));  // one is open: range 100 now
    EXPECT_EQ(gProgress.caption, "Loading");
    EXPECT_EQ(gProgress.percentText, "0%");
    UpdateProgress(-1, 200, nullptr);
    UpdateProgress(50, -1, nullptr);
    EXPECT_EQ(gProgress.percentText, "25%");
    UpdateProgress(500, -1, "Beyond");
    EXPECT_EQ(gProgress.percentText, "100%");
    EXPECT_EQ(gProgress.activity, "Beyond");
    // Above 65536 the position is divided by a hundredth of the range.
    UpdateProgress(600000, 1000000, nullptr);
    EXPECT_EQ(gProgress.percentText, "60%");
    UpdateProgress(0, 0, nullptr);  // a range of 0 counts as 1
    EXPECT_EQ(gProgressRange, 1);
    // The mark turns with every call.
    const char* const kMarks[] = {"/", "---", "\\", "|"};
    for (int i = 0; i < 5; ++i) {
        const int16_t turn = gProgressTurn;
        UpdateProgress(-1, -1, nullptr);
        EXPECT_EQ(gProgress.turningMark, kMarks[turn % 4]);
        EXPECT_EQ(gProgressTurn, turn + 1);
    }
    EXPECT_EQ(ProgressCancelled(), 0);
    gProgress.cancelRequested = true;
    EXPECT_EQ(ProgressCancelled(), 1);
    EXPECT_FALSE(gProgress.open);
    EXPECT_TRUE(OpenProgressWindow(0, 10, nullptr, nullptr));
    EXPECT_EQ(ProgressCancelled(), 0);
    CloseProgressWindow();
    EXPECT_FALSE(gProgress.open);
}

// A quick click gives one command, a held button one per poll after the
// delay; the space bar presses a focused button until the key comes up.
TEST(DialogBehaviour, HeldArrowButtons) {
    constexpr uint32_t kCommand = 0x4D008085;
    T_HELDREPEAT quick;
    quick.held = kCommand;
    int waits = 0;
    EXPECT_EQ(quick.Poll(250, [&](uint32_t ms) {
        ++waits;
        EXPECT_EQ(ms, 250u);
        quick.held = 0;  // released during the delay
    }),
              kCommand);
    EXPECT_EQ(quick.Poll(250, [&](uint32_t) { ++waits; }), 0u);
    EXPECT_EQ(waits, 1);

    T_HELDREPEAT held;
    held.held = kCommand;
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(held.Poll(250, [&](uint32_t) { ++waits; }));
    EXPECT_EQ(got, std::vector<uint32_t>(4, kCommand));
    EXPECT_EQ(waits, 2);
    held.held = 0;
    EXPECT_EQ(held.Poll(250, [&](uint32_t) { ++waits; }), 0u);
    EXPECT_FALSE(held.repeating);

    T_SINGLECLICKBUTTON button;
    EXPECT_FALSE(button.Pressed(false, true));
    EXPECT_TRUE(button.Pressed(true, true));
    EXPECT_FALSE(button.Pressed(true, false));
    button.FocusIn();
    button.SpaceDown();
    EXPECT_TRUE(button.Pressed(false, false));
    button.KeyUp();
    EXPECT_FALSE(button.Pressed(false, false));
    button.SpaceDown();
    button.FocusOut();
    EXPECT_EQ(button.state, 0);
}

// The object name dialog: OK writes a changed name; an empty name keeps the
// dialog open (here the script then ends it unanswered) and changes nothing.
TEST(DialogBehaviour, ObjectNameDialog) {
    uint8_t block[48];
    std::memset(block, 0, sizeof block);
    std::memcpy(block + OBJNAME_FIELD, "Lamp", 4);
    gDialogueData = block;
    int32_t result = 0;
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, ""), DialogPress(IDOK)});
    EXPECT_EQ(MfcDialogueForName("EDIT_W_OBJNAM", &result), 1);
    EXPECT_EQ(result, int32_t(RESULT_CANCEL));
    EXPECT_STREQ(reinterpret_cast<char*>(block + OBJNAME_FIELD), "Lamp");
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    EXPECT_EQ(run.templateNumber, IDD_OBJECT_NAME);
    EXPECT_EQ(run.title, "Object Name");
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Desk"), DialogEnter()});
    EXPECT_EQ(MfcDialogueForName("EDIT_W_OBJNAM", &result), 1);
    EXPECT_EQ(result, int32_t(RESULT_OK));
    EXPECT_STREQ(reinterpret_cast<char*>(block + OBJNAME_FIELD), "Desk");
    gDialogueData = nullptr;
}

// The progress window as the shell shows it: made on open with the caption,
// the activity line, the turning mark, the bar and its percentage as the
// routines set them; Cancel keeps it up until the operation's check, which
// closes it; a routine that reports while none is open shows nothing.
TEST(DialogBehaviour, ProgressWindowShowsTheFiguresAndTakesACancel) {
    RegisterProgressDialog();
    ScriptedDialogRunner& runner = HeadlessDialogs();
    UpdateProgress(3, 10, "nobody asked");
    EXPECT_EQ(runner.Modeless(IDD_PROGRESS), nullptr);
    const char* const kMarks[] = {"/", "---", "\\", "|"};
    const int16_t turn = gProgressTurn;
    ASSERT_TRUE(OpenProgressWindow(0, 40, "Reading the shapes...", "Import DXF"));
    ScriptedModelessWindow* w = runner.Modeless(IDD_PROGRESS);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    auto text = [&](int32_t id) { return w->Control(id) ? w->Control(id)->text : std::string("(none)"); };
    EXPECT_EQ(text(IDC_PROGRESS_ACTIVITY), "Reading the shapes...");
    EXPECT_EQ(text(IDC_PROGRESS_PERCENT), "0%");
    EXPECT_EQ(text(IDC_PROGRESS_TURN), kMarks[turn % 4]);
    EXPECT_EQ(w->Controls().TrackPosition(IDC_PROGRESS_BAR), 0);
    UpdateProgress(10, -1, nullptr);  // 10 of 40
    EXPECT_EQ(text(IDC_PROGRESS_PERCENT), "25%");
    EXPECT_EQ(w->Controls().TrackPosition(IDC_PROGRESS_BAR), 25);
    EXPECT_EQ(text(IDC_PROGRESS_TURN), kMarks[(turn + 1) % 4]);
    UpdateProgress(40, -1, "Putting it into the world...");
    EXPECT_EQ(text(IDC_PROGRESS_PERCENT), "100%");
    EXPECT_EQ(text(IDC_PROGRESS_ACTIVITY), "Putting it into the world...");
    EXPECT_EQ(w->Controls().TrackPosition(IDC_PROGRESS_BAR), kProgressBarMax);

    w->Act(DialogPress(IDCANCEL));
    EXPECT_TRUE(gProgress.cancelRequested);
    EXPECT_NE(runner.Modeless(IDD_PROGRESS), nullptr) << "up until the operation asks";
    EXPECT_EQ(ProgressCancelled(), 1);
    EXPECT_FALSE(gProgress.open);
    EXPECT_EQ(runner.Modeless(IDD_PROGRESS), nullptr);
    EXPECT_EQ(ProgressWindowControls(), nullptr);

    // A new window starts without the cancel.
    ASSERT_TRUE(OpenProgressWindow(-1, -1, nullptr, nullptr));
    EXPECT_EQ(ProgressCancelled(), 0);
    EXPECT_NE(ProgressWindowControls(), nullptr);
    CloseProgressWindow();
    EXPECT_EQ(ProgressWindowControls(), nullptr);
    gProgressViewHook = nullptr;
}
