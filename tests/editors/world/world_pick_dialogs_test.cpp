// The object pick lists as the engine's pick-list dialogues run them: the
// engine builds the pick block from a hand-made list, the framework list
// shows its entries sorted by name, and the choice comes back through the
// block's chosen bits; Filter rebuilds the list, Select hands the choice to
// the 3D view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/dialog_bases.h"

namespace {

struct PickDialogs : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        RegisterPickDialogs();
        HeadlessDialogs().ClearRuns();
        gPersistentDialogX = gPersistentDialogY = kPositionUnset;
    }
    void TearDown() override {
        gEditorDialogWnd = 0;
        RunExitRoutines();
    }
    static const T_SCRIPTEDRUN& LastRun() { return HeadlessDialogs().Runs().back(); }
    static const T_SCRIPTEDCONTROL* Shown(const T_SCRIPTEDRUN& run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.control.id == id) return &c;
        return nullptr;
    }
    // The {text, value} pairs the pick handed back.
    static std::vector<std::pair<std::string, int32_t>> Chosen(const T_PICKENTRY* list) {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const T_PICKENTRY* e = list; e && e->text; ++e) out.emplace_back(e->text, e->value);
        return out;
    }
};

using Choice = std::vector<std::pair<std::string, int32_t>>;

// Two entries named "Lamp", the second one preselected: the one-choice list
// (the block asks for it) shows the names sorted without regard to case and
// selects the first row with that name; OK chooses that row's entry. A
// double click chooses the row clicked.
TEST_F(PickDialogs, OneChoiceSelectsTheFirstRowOfThePreselectedName) {
    std::vector<T_PICKENTRY> list = {{"Lamp", 10, 0}, {"desk", 11, 0}, {"Chair", 12, 0}, {"Lamp", 13, 0}, {nullptr, 0, 0}};
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    const Choice chosen = Chosen(PickFromListWithDefault("Choose one", list.data(), PICKFLAG_PRESELECT, 13, nullptr));
    EXPECT_EQ(chosen, (Choice{{"Lamp", 10}}));
    const T_SCRIPTEDRUN& run = LastRun();
    EXPECT_EQ(run.templateNumber, IDD_PICK_OBJECT);
    EXPECT_EQ(run.title, "Choose one");
    EXPECT_EQ(Shown(run, IDC_PICKOBJ_LIST)->text, "Chair\ndesk\nLamp\nLamp");
    EXPECT_EQ(Shown(run, IDC_PICKOBJ_LIST)->row, 2);
    EXPECT_FALSE(Shown(run, IDC_PICKOBJ_FILTER)->visible);
    EXPECT_FALSE(Shown(run, IDC_PICKOBJ_SELECT)->visible);

    list = {{"Lamp", 10, 0}, {"desk", 11, 0}, {"Chair", 12, 0}, {nullptr, 0, 0}};
    HeadlessDialogs().Queue({DialogDoubleClick(IDC_PICKOBJ_LIST, 1, 5)});
    EXPECT_EQ(Chosen(PickFromListWithDefault(nullptr, list.data(), PICKFLAG_PRESELECT, kNoPreselection, nullptr)),
              (Choice{{"desk", 11}}));
    EXPECT_EQ(LastRun().title, "Select Object");
}

// The caption "Adopt Child" offers Select even when the block asks for no
// extra button; Select chooses nothing in the list and hands the choice to
// the view (the view becomes the open tool window).
TEST_F(PickDialogs, AdoptChildOffersSelectWhichPicksInTheView) {
    std::vector<T_PICKENTRY> list = {{"Lamp", 10, 0}, {"Desk", 11, 0}, {nullptr, 0, 0}};
    gViewWnd = 0x5151;
    T_PICKRUN run;
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDC_PICKOBJ_SELECT)});
    const T_PICKENTRY* chosen =
        RunPickListDialogue(kAdoptChildCaption, list.data(), PICKFLAG_PRESELECT, "EDIT_PICKLIST", 10, nullptr, nullptr, &run);
    EXPECT_EQ(run.answer, kPickInView);
    EXPECT_TRUE(Chosen(chosen).empty());
    EXPECT_EQ(gEditorDialogWnd, uintptr_t(0x5151));
    EXPECT_TRUE(Shown(LastRun(), IDC_PICKOBJ_SELECT)->visible);
    EXPECT_FALSE(Shown(LastRun(), IDC_PICKOBJ_FILTER)->visible);
    EXPECT_EQ(Shown(LastRun(), IDC_PICKOBJ_LIST)->row, -1);
    // The position is kept for the list's next opening.
    EXPECT_NE(gPersistentDialogX, kPositionUnset);
}

// The several-choice list: the preselected entry starts chosen; a second
// row added, OK gives both in list order; All and None choose every row or
// none; Cancel gives nothing back.
TEST_F(PickDialogs, SeveralChoicesComeBackInListOrder) {
    const std::vector<T_PICKENTRY> entries = {{"Lamp", 10, 0}, {"desk", 11, 0}, {"Chair", 12, 0}, {nullptr, 0, 0}};
    struct Case {
        const char* what;
        std::vector<T_DIALOGACTION> script;
        Choice expected;
    } cases[] = {
        {"one more row", {DialogSelect(IDC_PICKMULTI_LIST, 0), DialogPress(IDOK)}, {{"Lamp", 10}, {"Chair", 12}}},
        {"all", {DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)}, {{"Lamp", 10}, {"desk", 11}, {"Chair", 12}}},
        {"none", {DialogPress(IDC_PICKMULTI_NONE), DialogPress(IDOK)}, {}},
        {"cancel", {DialogSelect(IDC_PICKMULTI_LIST, 1), DialogPress(IDCANCEL)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<T_PICKENTRY> list = entries;
        HeadlessDialogs().Queue(c.script);
        EXPECT_EQ(Chosen(PickFromListWithDefault(nullptr, list.data(), 0, 10, nullptr)), c.expected);
        const T_SCRIPTEDRUN& run = LastRun();
        EXPECT_EQ(run.templateNumber, IDD_PICK_OBJECTS);
        EXPECT_EQ(Shown(run, IDC_PICKMULTI_LIST)->text, "Chair\ndesk\nLamp");
        EXPECT_FALSE(Shown(run, IDC_PICKMULTI_FILTER)->visible);
    }
}

// Filter ends the list with the rebuild answer; the engine rebuilds the list
// from the callback (which marks "desk" to be left out) and shows it again.
T_PICKENTRY* LeaveOutDesk(T_PICKENTRY* list) {
    for (T_PICKENTRY* e = list; e->text; ++e)
        if (std::string(e->text) == "desk") e->flags = PICKENTRY_CALLER_MARK;
    return list;
}

TEST_F(PickDialogs, FilterShowsTheListAgainWithoutTheEntriesLeftOut) {
    std::vector<T_PICKENTRY> list = {{"Lamp", 10, 0}, {"desk", 11, 0}, {"Chair", 12, 0}, {nullptr, 0, 0}};
    HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_FILTER)});
    HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)});
    EXPECT_EQ(Chosen(PickFromList(nullptr, list.data(), PICKFLAG_LEAVE_OUT_MARKED, LeaveOutDesk)),
              (Choice{{"Lamp", 10}, {"Chair", 12}}));
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(Shown(runs[0], IDC_PICKMULTI_FILTER)->visible);
    EXPECT_EQ(runs[0].result, kPickFilterCode);
    EXPECT_EQ(Shown(runs[1], IDC_PICKMULTI_LIST)->text, "Chair\nLamp");
}

}  // namespace
