/*
 * Plays dialogs, alerts and menu captions without a real window and checks what they leave behind.
 * A test queues actions on a scripted runner, the runner feeds them to a model's OnCommand, and
 * the finished run is recorded with its title and controls for the test to read back. The
 * framework test owns its runner, while the alert test uses the shared headless one and has to
 * clear the runs recorded there. Menu captions are also state that outlives a test, so their test
 * first forgets the shown menu.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/alert_box.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/menu_captions.h"

namespace {

// A dialog that ends on OK with the text of its edit, and only when the text is not empty.
class NameModel : public DialogModel {
public:
    std::string name;
    void OnInit(DialogControls& c) override {
        c.SetText(10, "start");
        c.Show(3, false);
    }
    // Returning false keeps the dialog open, and `end` is written only on the paths that return
    // true. Cancel is answered before the text is looked at, so Escape can end the dialog with an
    // empty edit; `name` then keeps its earlier value.
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDCANCEL) {
            *end = IDCANCEL;
            return true;
        }
        if (id != IDOK || c.Text(10).empty()) return false;
        name = c.Text(10);
        *end = IDOK;
        return true;
    }
};

const T_DLGTEMPLATE kNameTemplate = {900, "Name", 120, 40, 8, "Sans Serif",
                                     {{T_CONTROLKIND::Edit, 10, "", 4, 4, 100, 12},
                                      {T_CONTROLKIND::DefPushButton, IDOK, "OK", 4, 20, 40, 12},
                                      {T_CONTROLKIND::PushButton, 3, "Hidden", 50, 20, 40, 12}}};

// Searches by the template's id, not the run-time `id`, because a dialog may renumber its buttons
// while it runs. The pointer leads into `run` and lasts only as long as that record.
const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t templateId) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.control.id == templateId) return &c;
    return nullptr;
}

}  // namespace

TEST(DialogFramework, DialogUnitsToPixels) {
    // x * baseX / 4 and y * baseY / 8, to the nearest pixel.
    T_PIXELRECT a = DialogUnitsToPixels(2, 55, 50, 12, 6, 13);
    EXPECT_EQ(a.x, 3);        // 12 / 4
    EXPECT_EQ(a.y, 89);       // 715 / 8 = 89.4
    EXPECT_EQ(a.width, 75);   // 300 / 4
    // A half rounds up: 12 * 13 / 8 = 19.5 gives 20.
    EXPECT_EQ(a.height, 20);  // 156 / 8 = 19.5
    T_PIXELRECT b = DialogUnitsToPixels(111, 55, 165, 71, 7, 16);
    EXPECT_EQ(b.x, 194);      // 777 / 4 = 194.25
    EXPECT_EQ(b.y, 110);
    EXPECT_EQ(b.width, 289);  // 1155 / 4 = 288.75
    EXPECT_EQ(b.height, 142);
}

TEST(DialogFramework, ScriptedRunsPlayEditsAndPressesAndFallBackToTheDefaultButton) {
    ScriptedDialogRunner runner;
    // One model serves all three runs, so `name` carries over from one to the next.
    NameModel model;
    // A hidden button and an empty name are refused; the script then ends the dialog.
    runner.Queue({DialogPress(3), DialogSetText(10, ""), DialogPress(IDOK), DialogSetText(10, "Ada"), DialogPress(IDOK)});
    EXPECT_EQ(runner.RunModal(kNameTemplate, model), IDOK);
    EXPECT_EQ(model.name, "Ada");
    // No script: the default button, with the text OnInit put there.
    EXPECT_EQ(runner.RunModal(kNameTemplate, model), IDOK);
    EXPECT_EQ(model.name, "start");
    // A script that leaves the name empty: the default button does not end it, Escape does.
    runner.Queue({DialogSetText(10, "")});
    EXPECT_EQ(runner.RunModal(kNameTemplate, model), IDCANCEL);
    ASSERT_EQ(runner.Runs().size(), 3u);
    EXPECT_EQ(runner.Runs()[0].title, "Name");
    EXPECT_FALSE(Control(runner.Runs()[0], 3)->visible);
}

// Alerts through the headless host's scripted runner: what each kind shows
// and what its first button answers.
TEST(AlertBox, TemplateFilledByKind) {
    // `type` picks the title (0 and 3 give the error one) and `kind` picks the buttons. `ids`
    // holds the command id each shown button gets at run time; the 0 of a hidden button is never
    // compared.
    struct Case {
        int32_t type, kind;
        const char* title;
        const char* captions[5];  // buttons 1041..1045, "" = hidden
        int32_t ids[5];
        uint32_t firstButton;
    };
    const char* kApp = "Halvorcast 3D Fablewick";
    const char* kErr = "Halvorcast 3D Fablewick - Error";
    const Case cases[] = {
        {3, 1, kErr, {"", "&OK", "", "", ""}, {0, 1, 0, 0, 0}, RESULT_OK},
        {1, 9, kApp, {"", "&OK", "", "", ""}, {0, 1, 0, 0, 0}, RESULT_OK},
        {2, 2, kApp, {"", "&Cancel", "", "", ""}, {0, 2, 0, 0, 0}, RESULT_CANCEL},
        {0, 3, kErr, {"", "", "", "&OK", "&Cancel"}, {0, 0, 0, 1, 2}, RESULT_OK},
        {2, 4, kApp, {"", "", "", "&OK", "&Cancel"}, {0, 0, 0, 1, 2}, RESULT_OK},
        {3, 5, kErr, {"&OK", "Continue", "&Cancel", "", ""}, {1, 3, 2, 0, 0}, RESULT_OK},
        {2, 6, kApp, {"&Save", "&Discard", "&Cancel", "", ""}, {1, 3, 2, 0, 0}, RESULT_OK},
        {2, 7, kApp, {"&Remap", "&Leave", "&Cancel", "", ""}, {1, 3, 2, 0, 0}, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The runner is shared, so without this the run count below would include earlier cases
        // and index 0 would be a stale run.
        HeadlessDialogs().ClearRuns();
        EXPECT_EQ(AlertBox("Replace A.WLD?", c.type, c.kind), c.firstButton);
        ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
        const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
        EXPECT_EQ(run.templateNumber, IDD_ALERT);
        EXPECT_EQ(run.title, c.title);
        EXPECT_EQ(Control(run, IDC_ALERT_TEXT)->text, "Replace A.WLD?");
        for (int i = 0; i < 5; ++i) {
            // Relies on the five button ids being consecutive. In kind 5, template button 1041 is
            // found here although its run-time id is 1.
            const T_SCRIPTEDCONTROL* b = Control(run, IDC_ALERT_BUTTON1 + i);
            EXPECT_EQ(b->visible, *c.captions[i] != 0) << i;
            if (b->visible) {
                EXPECT_EQ(b->text, c.captions[i]);
                EXPECT_EQ(b->id, c.ids[i]);
            }
        }
    }
    // A null text still shows an alert, with a substitute message, and kind 2 has Cancel as its
    // only button.
    EXPECT_EQ(AlertBox(nullptr, 1, 2), RESULT_CANCEL);
    EXPECT_EQ(HeadlessAlerts().back().text, "Bad String");
}

TEST(MenuCaptions, TitlesBecomeCaptions) {
    EXPECT_EQ(MenuCaptionText("File/Open"), "File Open");
    // A run of carriage returns and spaces shrinks to one space.
    EXPECT_EQ(MenuCaptionText("Move\r\r  Fast"), "Move Fast");
    EXPECT_EQ(MenuCaptionText(" lead"), " lead");
    // 36 characters are cut to 32: the 26 letters and six digits.
    EXPECT_EQ(MenuCaptionText("abcdefghijklmnopqrstuvwxyz0123456789"), "abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(MenuCaptionText(""), "");
    EXPECT_EQ(MenuCaptionText(nullptr), "");
}

TEST(MenuCaptions, CaptionsKeptAndMissingMenusChangeNothing) {
    ForgetShownMenuName();  // an earlier test's world may have shown its menu
    EXPECT_EQ(SetFunctionBarCaption(2, "Jump"), 0);  // no bar window: stored only
    EXPECT_EQ(FunctionBarCaption(2), "Jump");
    // The return value is 0 for a stored caption too, so only reading index 8 back as empty shows
    // that it was refused.
    EXPECT_EQ(SetFunctionBarCaption(8, "Nine"), 0);
    EXPECT_EQ(FunctionBarCaption(8), "");
    EXPECT_EQ(ShownMenuName(), "UNKNOWN");
    EXPECT_EQ(MenuCaptionsFromDialogue("UNKNOWN"), 0);
    EXPECT_EQ(MenuCaptionsFromDialogue("MENU_NOT_THERE"), 0);
    EXPECT_EQ(ShownMenuName(), "UNKNOWN");
    // The failed lookups above must leave captions set earlier as they were.
    EXPECT_EQ(FunctionBarCaption(2), "Jump");
}
