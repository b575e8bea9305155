// The password, tidy-world and log dialogs of the shell, played by the
// scripted runner as a user would fill them in.
#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless_host.h"
#include "shell/core/small_dialogs.h"

namespace {

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// Enter Password: the text typed, or null on Cancel; the edit takes at most
// 19 characters; the run's record shows marks, never the text.
TEST(SmallDialogs, EnterPassword) {
    Dialogs().ClearRuns();
    Dialogs().Queue({DialogSetText(IDC_ENTER_PASSWORD, "rosebud"), DialogPress(IDOK)});
    const char* typed = AskWorldPasswordDialog();
    ASSERT_NE(typed, nullptr);
    EXPECT_STREQ(typed, "rosebud");
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    EXPECT_EQ(Dialogs().Runs()[0].templateNumber, IDD_ENTER_PASSWORD);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Enter Password");
    for (const T_SCRIPTEDCONTROL& c : Dialogs().Runs()[0].controls) EXPECT_EQ(c.text.find("rosebud"), std::string::npos);

    Dialogs().Queue({DialogSetText(IDC_ENTER_PASSWORD, "abcdefghijklmnopqrstuvwxyz"), DialogPress(IDOK)});
    typed = AskWorldPasswordDialog();
    ASSERT_NE(typed, nullptr);
    EXPECT_STREQ(typed, "abcdefghijklmnopqrs");

    Dialogs().Queue({DialogSetText(IDC_ENTER_PASSWORD, "rosebud"), DialogPress(IDCANCEL)});
    EXPECT_EQ(AskWorldPasswordDialog(), nullptr);
}

// Set Password: differing texts with protection on show the message, empty
// both edits and keep the dialog open; with protection off they are accepted
// and the password becomes null; Cancel leaves the caller's text alone; the
// protect box enables and disables both edits.
TEST(SmallDialogs, SetPassword) {
    HeadlessClearAlerts();
    Dialogs().ClearRuns();
    Dialogs().Queue({DialogSetText(IDC_SET_PASSWORD, "one"), DialogSetText(IDC_SET_CONFIRM, "two"), DialogPress(IDOK),
                     DialogSetText(IDC_SET_PASSWORD, "same"), DialogSetText(IDC_SET_CONFIRM, "same"),
                     DialogPress(IDOK)});
    const char* text = "untouched";
    ASSERT_EQ(SetWorldPasswordDialog(&text), 1);
    EXPECT_STREQ(text, "same");
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "The passwords you typed do not match");
    EXPECT_EQ(HeadlessAlerts()[0].buttonKind, 1);

    // The mismatch emptied both edits: a second OK with only the confirmation typed differs again.
    HeadlessClearAlerts();
    Dialogs().Queue({DialogSetText(IDC_SET_PASSWORD, "one"), DialogSetText(IDC_SET_CONFIRM, "two"), DialogPress(IDOK),
                     DialogSetText(IDC_SET_CONFIRM, "one"), DialogPress(IDOK), DialogPress(IDCANCEL)});
    text = "untouched";
    EXPECT_EQ(SetWorldPasswordDialog(&text), 0);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(HeadlessAlerts().size(), 2u);

    Dialogs().ClearRuns();
    Dialogs().Queue({DialogSetText(IDC_SET_PASSWORD, "one"), DialogSetText(IDC_SET_CONFIRM, "two"),
                     DialogPress(IDC_SET_PROTECT), DialogPress(IDOK)});
    ASSERT_EQ(SetWorldPasswordDialog(&text), 1);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    const T_SCRIPTEDRUN& run = Dialogs().Runs()[0];
    EXPECT_FALSE(Control(run, IDC_SET_PROTECT)->checked);
    EXPECT_FALSE(Control(run, IDC_SET_PASSWORD)->enabled);
    EXPECT_FALSE(Control(run, IDC_SET_CONFIRM)->enabled);
}

// Tidy World: the three checks as the user left them on OK; nothing on Cancel.
TEST(SmallDialogs, TidyWorld) {
    Dialogs().Queue({DialogPress(IDC_TIDY_SOUNDS), DialogPress(IDC_TIDY_SHAPES), DialogPress(IDOK)});
    int32_t sounds = 7, textures = 7, shapes = 7;
    ASSERT_EQ(TidyWorldOptionsDialog(&sounds, &textures, &shapes), 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(textures, 0);
    EXPECT_EQ(shapes, 1);
    Dialogs().Queue({DialogPress(IDC_TIDY_TEXTURES), DialogPress(IDCANCEL)});
    sounds = textures = shapes = 7;
    EXPECT_EQ(TidyWorldOptionsDialog(&sounds, &textures, &shapes), 0);
    EXPECT_EQ(sounds + textures + shapes, 21);
}

// The log window: a new log empties it; Abort appends "Aborted!", reports
// the abort and ignores further text until the next new log; Done hides it;
// Copy puts the whole text on the clipboard.
TEST(SmallDialogs, ProgressLog) {
    EXPECT_EQ(ShowProgressLog("checking\r\n", 0), 0);
    ScriptedModelessWindow* w = Dialogs().Modeless(IDD_VERIFY_SHAPE);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->Control(IDOK)->text, "Abort");
    EXPECT_EQ(ShowProgressLog("shape 1\r\n", 1), 0);
    w->Act(DialogPress(IDOK));
    EXPECT_EQ(w->Control(IDOK)->text, "Done");
    EXPECT_EQ(ShowProgressLog("shape 2\r\n", 1), 1);
    EXPECT_EQ(w->Control(IDC_LOG_TEXT)->text, "checking\r\nshape 1\r\nAborted!\r\n");
    w->Act(DialogPress(IDC_LOG_COPY));
    EXPECT_EQ(gScriptedClipboardText, "checking\r\nshape 1\r\nAborted!\r\n");
    w->Act(DialogPress(IDOK));
    EXPECT_FALSE(w->Visible());

    EXPECT_EQ(ShowProgressLog(nullptr, 0), 0);
    EXPECT_EQ(Dialogs().Modeless(IDD_VERIFY_SHAPE), w);  // one window for the run
    EXPECT_EQ(w->Control(IDC_LOG_TEXT)->text, "");
    EXPECT_EQ(ShowProgressLog("all good\r\n", 2), 0);
    EXPECT_EQ(w->Control(IDOK)->text, "Done");
    EXPECT_EQ(w->Control(IDC_LOG_TEXT)->text, "all good\r\n");
    CloseProgressLog();
}
