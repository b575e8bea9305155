#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless_host.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialog_framework.h"

namespace {

// A dialog of a named class on a chosen base; OK and Cancel end it.
class Placed : public DialogModel {
public:
    Placed(const char* className, T_DIALOGBASE base) : name_(className), base_(base) {}
    const char* ClassName() const override { return name_; }
    T_DIALOGBASE Base() const override { return base_; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t* end) override {
        if (id != IDOK && id != IDCANCEL) return false;
        *end = id;
        return true;
    }

private:
    const char* name_;
    T_DIALOGBASE base_;
};

const T_DLGTEMPLATE kPlacedTemplate = {500, "Placed", 120, 60, 8, "Sans Serif",
                                       {{T_CONTROLKIND::DefPushButton, IDOK, "OK", 4, 40, 40, 12},
                                        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 50, 40, 40, 12}}};
constexpr T_RECT32 kTemplatePlace = {0, 0, 120, 60};

bool Same(const T_RECT32& a, const T_RECT32& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs one dialog of the class, moved to `moveTo` (when given) and ended with `end`: where it opened.
T_RECT32 Open(const char* className, T_DIALOGBASE base, const T_RECT32* moveTo = nullptr, int32_t end = IDOK) {
    ScriptedDialogRunner& runner = HeadlessDialogs();
    std::vector<T_DIALOGACTION> script;
    if (moveTo) script.push_back(DialogMove(*moveTo));
    script.push_back(end == IDOK ? DialogPress(IDOK) : DialogEscape());
    runner.Queue(script);
    Placed model(className, base);
    runner.RunModal(kPlacedTemplate, model);
    return runner.Runs().back().openedAt;
}

}  // namespace

// A dialog reopens at the rectangle of the last window of its class; other
// classes keep their own; the bases' own names are never restored.
TEST(DialogBases, PlacementIsKeptPerClassForTheRun) {
    FreeDialogPlacements();  // what the dialogs of earlier tests of the process left
    const T_RECT32 a1 = {100, 50, 340, 170}, a2 = {10, 20, 250, 140}, b1 = {400, 300, 500, 400};
    EXPECT_TRUE(Same(Open("CEditWGridDlg", T_DIALOGBASE::DialogWithHelp, &a1), kTemplatePlace));
    EXPECT_TRUE(Same(Open("CEditWSorDlg", T_DIALOGBASE::PermanentDialog, &b1), kTemplatePlace));
    EXPECT_TRUE(Same(Open("CEditWGridDlg", T_DIALOGBASE::DialogWithHelp, &a2, IDCANCEL), a1));
    EXPECT_TRUE(Same(Open("CEditWGridDlg", T_DIALOGBASE::DialogWithHelp), a2));
    EXPECT_TRUE(Same(Open("CEditWSorDlg", T_DIALOGBASE::PermanentDialog), b1));

    // A class that reports its base's name: "CDialogWithHelp" is not even
    // recorded, "CPersistentDialog" is recorded but never restored.
    Open("CDialogWithHelp", T_DIALOGBASE::DialogWithHelp, &a1);
    EXPECT_EQ(gDialogPlacements.count("CDialogWithHelp"), 0u);
    EXPECT_TRUE(Same(Open("CDialogWithHelp", T_DIALOGBASE::DialogWithHelp), kTemplatePlace));
    Open(nullptr, T_DIALOGBASE::PersistentDialog, &a1);
    ASSERT_EQ(gDialogPlacements.count("CPersistentDialog"), 1u);
    EXPECT_TRUE(Same(Open(nullptr, T_DIALOGBASE::PersistentDialog), kTemplatePlace));
    // A dialog on none of the bases keeps no placement, even with a class name.
    Open("CAboutDlg", T_DIALOGBASE::PlainDialog, &a1);
    EXPECT_EQ(gDialogPlacements.count("CAboutDlg"), 0u);
    EXPECT_TRUE(Same(Open("CAboutDlg", T_DIALOGBASE::PlainDialog), kTemplatePlace));

    // Sheets keep their own store; the question-mark sheet itself is never
    // restored, a sheet class of its own is.
    RecordPlacement(T_DIALOGBASE::PropertySheetWithQuestionMark, "CPropertySheetWithQuestionMark", a1);
    EXPECT_EQ(PlacementToRestore(T_DIALOGBASE::PropertySheetWithQuestionMark, "CPropertySheetWithQuestionMark"),
              nullptr);
    RecordPlacement(T_DIALOGBASE::PropertySheetWithQuestionMark, "CDeviceSetupSheet", b1);
    const T_RECT32* sheet = PlacementToRestore(T_DIALOGBASE::PropertySheetWithQuestionMark, "CDeviceSetupSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(Same(*sheet, b1));
    EXPECT_EQ(PlacementToRestore(T_DIALOGBASE::DialogWithHelp, "CDeviceSetupSheet"), nullptr);
    EXPECT_EQ(PlacementToRestore(T_DIALOGBASE::PermanentPropertySheet, "CEditWGridDlg"), nullptr);

    FreeDialogPlacements();
    EXPECT_TRUE(gDialogPlacements.empty());
    EXPECT_TRUE(gSheetPlacements.empty());
    EXPECT_TRUE(Same(Open("CEditWGridDlg", T_DIALOGBASE::DialogWithHelp), kTemplatePlace));
}

// A persistent dialog opens at the requested position, unless its class has
// a saved rectangle; its OK makes the position unset again, Cancel keeps it.
TEST(DialogBases, PersistentDialogOpensAtTheRequestedPosition) {
    EXPECT_EQ(gPersistentDialogX, 0x8000);
    EXPECT_EQ(gPersistentDialogY, 0x8000);
    EXPECT_TRUE(Same(Open("CEditKeyDialog", T_DIALOGBASE::PersistentDialog, nullptr, IDCANCEL), kTemplatePlace));
    FreeDialogPlacements();

    RememberPosition(300, 0x8000);  // only one of the two unset: the position counts
    const T_RECT32 requested = {300, 0x8000, 420, 0x8000 + 60};
    EXPECT_TRUE(Same(Open("CEditKeyDialog", T_DIALOGBASE::PersistentDialog, nullptr, IDCANCEL), requested));
    EXPECT_EQ(gPersistentDialogX, 300);
    const T_RECT32 moved = {40, 40, 160, 100};
    EXPECT_TRUE(Same(Open("CEditKeyDialog", T_DIALOGBASE::PersistentDialog, &moved, IDCANCEL), requested));
    EXPECT_TRUE(Same(Open("CEditKeyDialog", T_DIALOGBASE::PersistentDialog), moved));  // the saved rectangle wins
    EXPECT_EQ(gPersistentDialogX, 0x8000);
    EXPECT_EQ(gPersistentDialogY, 0x8000);
    // Other bases ignore the requested position.
    RememberPosition(5, 6);
    EXPECT_TRUE(Same(Open("CEditFrameRates", T_DIALOGBASE::DialogWithHelp), kTemplatePlace));
    EXPECT_EQ(gPersistentDialogX, 5);
}

// F1 over a control: the first id from that control on along its later
// siblings, skipping controls without one (-1).
TEST(DialogBases, HelpIdsFromControlIds) {
    struct Case {
        std::vector<int32_t> chain;
        uint32_t helpId;
    } cases[] = {
        {{1030}, 0x50406},           {{-1, 1030, 1031}, 0x50406}, {{-1, -1, 0}, 0x50000},
        {{-1}, 0},                   {{}, 0},                     {{2, -1}, 0x50002},
    };
    for (const Case& c : cases) EXPECT_EQ(FindDialogItemHelpId(c.chain), c.helpId);
}
