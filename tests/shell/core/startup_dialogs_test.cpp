// The greeting, template, preference and notice dialogs played by the
// scripted runner, and where the help requests lead.
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/world_reset.h"
#include "engine/core/engine_state.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "shell/core/app_commands.h"
#include "shell/core/command_tables.h"
#include "shell/core/dde_client.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"
#include "shell/core/warehouse.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace fs = std::filesystem;

namespace {

// Plays each dialog from a queued script of user actions, then compares its result, the values it
// wrote and the controls kept in the run's record. The script has to be queued before the dialog
// is called, and a dialog that must not appear is proved by an unchanged number of runs. The
// fixture gives every test a fresh settings folder and an empty run record. Engine and shell
// globals are outside that folder and outlive a test, so the tests that change the selection, the
// Alt key or the access flags put them back themselves.
ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

// Gives null for an id the dialog does not have; most callers use the result directly, so a
// missing control would crash the test. The pointer leads into the run's record and is good only
// as long as that record is.
const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The default 12345 marks a preference that was never written, which a default of 0 could not tell
// from one written as 0.
uint32_t Pref(const char* name) { return ReadSettingInt(kPreferencesSection, name, 12345); }

// The folder is a member, so it lasts through the whole test body and is then removed with the
// settings in it.
struct StartupDialogs : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        SettingsUseFolder(dir.path());
        Dialogs().ClearRuns();
    }
};

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::Cat;
using worldtest::I16s;
using worldtest::NameList;
using worldtest::Obj;
using worldtest::WithNames;

// Autosound entries of 16 bytes, each with its sound index.
Bytes Autosounds(std::initializer_list<int> sounds) {
    // A 16-bit count comes first, then one entry per sound with the index in its second 16-bit
    // field. Three sounds give 2 + 3 * 16 = 50 bytes.
    Bytes record = I16s({int(sounds.size())});
    for (int sound : sounds) {
        Bytes entry = I16s({0, sound});
        // Fills the rest of the entry with zeros, from 4 bytes up to 16.
        entry.resize(16, 0);
        record = Cat({record, entry});
    }
    return record;
}

// Object 1 "Lamp" has three autosounds (indices 2, 1 and 4 into its sound
// list 10, 11, 12; 4 is beyond the list and names sound 3 itself); object 2
// "Rock" has none.
void LoadSoundWorld() {
    ASSERT_EQ(InitEngine(nullptr), 0);
    const Bytes autosounds = Attr(ATTR_AUTOSOUNDS, Autosounds({2, 1, 4}));
    // The leading 3 is the count, not a sound. Indices into the list start at 1, so 2 means sound
    // 11 and 1 means sound 10, while 4 is past the end and gives 4 - 1 = 3.
    const Bytes soundsUsed = Attr(ATTR_SOUNDS_USED, I16s({3, 10, 11, 12}));
    const Obj root{0, {}, {}, -1, {}, {Obj{1, {}, {}, -1, {autosounds, soundsUsed}}, Obj{2}}};
    // The 256 zero bytes are the room for the header, and the objects follow it; the reset below
    // is given the same offset.
    const Bytes world = Cat({Bytes(256, 0), worldtest::Layout(root)});
    gWorldBlock = WithNames(world, NameList({{0, 1, "Lamp"}, {0, 2, "Rock"}}), &gWorldBlockUsed);
    gWorldBlockCapacity = gWorldBlockUsed;
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    // The header holds the record list's place as an offset from the block's start. It is read
    // last, once the block is complete and its address is final.
    gWorldRecordList = gWorldBlock + LoadI32(gWorldBlock, 240);
    gSoundBlock = WithNames({}, NameList({{6, 3, "Drum"}, {6, 10, "Bell"}, {6, 11, "Horn"}, {6, 12, "Gong"}}),
                                 &gSoundBlockUsed);
    // No access flag set means the world may be changed, which the autosound dialog needs in order
    // to show.
    gChunkAccessFlags[0] = 0;
}

// A global because the key query is a plain function without arguments, so a test has no other way
// to steer its answer.
bool gAltHeld = false;
bool AltHeld() { return gAltHeld; }

std::vector<std::string> gOpened;
bool RecordOpen(const std::string& url) {
    gOpened.push_back(url);
    return true;
}

}  // namespace

// Getting Started: the choices, the "don't display" box written on OK only,
// and no window once the preference is set.
TEST_F(StartupDialogs, GettingStartedChoicesAndItsPreference) {
    // The cases share one settings folder and run in order. The one that writes the preference has
    // to be last, because from then on the dialog no longer appears.
    struct Case {
        std::vector<T_DIALOGACTION> script;
        int32_t result, choice;
        uint32_t written;  // NoInitialDialog afterwards (12345: absent)
    };
    // The first row presses nothing but OK, so it shows the default choice. The fourth ticks the
    // box and cancels: the choice falls back to the blank world and the tick is lost.
    const Case cases[] = {
        {{DialogPress(IDOK)}, IDOK, START_TEMPLATE, 12345},
        {{DialogPress(IDC_START_BLANK), DialogPress(IDOK)}, IDOK, START_BLANK, 12345},
        {{DialogPress(IDC_START_OPEN), DialogPress(IDOK)}, IDOK, START_OPEN, 12345},
        {{DialogPress(IDC_START_DONT_SHOW), DialogPress(IDCANCEL)}, IDCANCEL, START_BLANK, 12345},
        {{DialogPress(IDC_START_OPEN), DialogPress(IDC_START_DONT_SHOW), DialogPress(IDOK)}, IDOK, START_OPEN, 1},
    };
    for (const Case& c : cases) {
        Dialogs().Queue(c.script);
        // Starts at a value that is no choice, to prove that the dialog sets it on Cancel as well.
        int32_t choice = -1;
        EXPECT_EQ(RunGettingStartedDialog(&choice), c.result);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(Pref(kNoInitialDialog), c.written);
    }
    const T_SCRIPTEDRUN& first = Dialogs().Runs().front();
    EXPECT_EQ(first.templateNumber, IDD_GETTING_STARTED);
    EXPECT_TRUE(Control(first, IDC_START_TEMPLATE)->checked);
    EXPECT_FALSE(Control(first, IDC_START_DONT_SHOW)->checked);
    // Switched off: no window, choice 0.
    const size_t runs = Dialogs().Runs().size();
    int32_t choice = -1;
    // The result is 0 here, neither IDOK nor IDCANCEL, so a caller can tell that no window was
    // shown.
    EXPECT_EQ(RunGettingStartedDialog(&choice), 0);
    EXPECT_EQ(choice, START_BLANK);
    EXPECT_EQ(Dialogs().Runs().size(), runs);
}

// Select Template: the blank world, then both folders' templates in one
// sorted list; a name in both folders opens the first folder's file.
TEST_F(StartupDialogs, SelectTemplateListsBothFoldersAndChoosesPaths) {
    // Both folders get a MEADOW, and the second also has a file of its own, to show how the lists
    // merge and which folder wins.
    const std::string first = dir.file("one"), second = dir.file("two");
    fs::create_directories(first + "/Templates");
    fs::create_directories(second + "/Templates");
    const std::string shipped = BuildDataDir() + "/Warehouse/Templates/";
    ASSERT_TRUE(fs::exists(shipped + "MEADOW.KMX"));
    fs::copy_file(shipped + "MEADOW.KMX", first + "/Templates/MEADOW.KMX");
    fs::copy_file(shipped + "NIGHT.KMX", first + "/Templates/NIGHT.KMX");
    fs::copy_file(shipped + "MEADOW.KMX", second + "/Templates/MEADOW.KMX");
    // Copied under a new name, so that one entry exists in the second folder alone.
    fs::copy_file(shipped + "DESERT.KMX", second + "/Templates/SOLO.KMX");
    WriteSettingString(kPreferencesSection, "WarehousePath", first.c_str(), nullptr);
    // This path ends in a slash and the first does not; the expected paths below have a single
    // slash in both cases.
    WriteSettingString(kPreferencesSection, "WarehousePath2", (second + "/").c_str(), nullptr);
    gHomeDir = BuildDataDir();

    // The first folder only: its two templates.
    Dialogs().Queue({DialogPress(IDOK)});  // nothing selected: OK does nothing
    std::string path;
    // The ignored OK leaves the dialog open, and it ends without a choice when the script has no
    // more steps.
    EXPECT_FALSE(RunSelectTemplateDialog(&path));
    EXPECT_EQ(Control(Dialogs().Runs().back(), IDC_TEMPLATE_LIST)->text, "Blank World\nMEADOW\nNIGHT");
    EXPECT_FALSE(Control(Dialogs().Runs().back(), IDOK)->enabled);

    // The second folder's path was already set above, but its templates are listed only with this
    // switch on.
    WriteSettingInt(kPreferencesSection, "UseWarehouse2", 1);
    struct Case {
        int32_t row;
        std::string path;
    };
    // Rows 1 and 2 are both MEADOW and lead to the same file of the first folder. Template paths
    // end in a small .kmx although the files were copied as .KMX, so the comparison is about the
    // text of the path; the blank world keeps its own spelling.
    const Case cases[] = {
        {0, BuildDataDir() + "/DEFAULT.KMX"},
        {1, first + "/Templates/MEADOW.kmx"},
        {2, first + "/Templates/MEADOW.kmx"},
        {3, first + "/Templates/NIGHT.kmx"},
        {4, second + "/Templates/SOLO.kmx"},
    };
    for (const Case& c : cases) {
        Dialogs().Queue({DialogSelect(IDC_TEMPLATE_LIST, c.row), DialogPress(IDOK)});
        ASSERT_TRUE(RunSelectTemplateDialog(&path)) << c.row;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(Control(Dialogs().Runs().back(), IDC_TEMPLATE_LIST)->text,
                  "Blank World\nMEADOW\nMEADOW\nNIGHT\nSOLO");
    }
    Dialogs().Queue({DialogSelect(IDC_TEMPLATE_LIST, 1), DialogPress(IDCANCEL)});
    EXPECT_FALSE(RunSelectTemplateDialog(&path));

    // No template folder: the blank world alone.
    WriteSettingString(kPreferencesSection, "WarehousePath", dir.file("none").c_str(), nullptr);
    // Switched off again, since the second folder still has templates that would be listed.
    WriteSettingInt(kPreferencesSection, "UseWarehouse2", 0);
    Dialogs().Queue({DialogPress(IDCANCEL)});
    RunSelectTemplateDialog(&path);
    EXPECT_EQ(Control(Dialogs().Runs().back(), IDC_TEMPLATE_LIST)->text, "Blank World");
}

// Preferences: every switch 0 shows four checked boxes; OK writes "not
// checked", Cancel nothing.
TEST_F(StartupDialogs, PreferencesShowAndWriteTheSwitches) {
    // This switch is a global and not a stored preference, so the fresh settings folder does not
    // reset it.
    gTextureMappingAltOnly = 0;
    Dialogs().Queue({DialogPress(IDC_PREF_GETTING_STARTED), DialogPress(IDC_PREF_PROPERTIES), DialogPress(IDCANCEL)});
    EXPECT_EQ(RunPreferencesDialog(), IDCANCEL);
    for (int32_t id : {IDC_PREF_GETTING_STARTED, IDC_PREF_APPLY_TEXTURE, IDC_PREF_APPLY_AUTOSOUND, IDC_PREF_PROPERTIES})
        EXPECT_NE(Control(Dialogs().Runs().back(), id), nullptr);
    EXPECT_EQ(Pref(kNoInitialDialog), 12345u);
    EXPECT_EQ(Pref(kNoPropertiesDlg), 12345u);

    // A press toggles a box. The boxes start checked, so one press clears them, and a cleared box
    // is stored as 1 because the switches mean "do not".
    Dialogs().Queue({DialogPress(IDC_PREF_GETTING_STARTED), DialogPress(IDC_PREF_APPLY_TEXTURE), DialogPress(IDOK)});
    EXPECT_EQ(RunPreferencesDialog(), IDOK);
    EXPECT_EQ(Pref(kNoInitialDialog), 1u);
    EXPECT_EQ(gTextureMappingAltOnly, 1);
    // OK writes the untouched boxes too: these two go from absent to 0.
    EXPECT_EQ(Pref(kNoAutosoundsDlg), 0u);
    EXPECT_EQ(Pref(kNoPropertiesDlg), 0u);

    // Shown again: the switched-off ones unchecked.
    Dialogs().Queue({DialogPress(IDC_PREF_APPLY_AUTOSOUND), DialogPress(IDOK)});
    RunPreferencesDialog();
    const T_SCRIPTEDRUN& run = Dialogs().Runs().back();
    EXPECT_FALSE(Control(run, IDC_PREF_GETTING_STARTED)->checked);
    EXPECT_FALSE(Control(run, IDC_PREF_APPLY_TEXTURE)->checked);
    EXPECT_FALSE(Control(run, IDC_PREF_APPLY_AUTOSOUND)->checked);  // unchecked by the script
    EXPECT_TRUE(Control(run, IDC_PREF_PROPERTIES)->checked);
    EXPECT_EQ(Pref(kNoAutosoundsDlg), 1u);
    gTextureMappingAltOnly = 0;
}

// The notice: Yes and No write the box, Escape nothing; a set preference
// answers the default without a window.
TEST_F(StartupDialogs, NoticeRemembersDoNotShow) {
    // Escape counts as Cancel, so the ticked box is not stored and the next call still shows the
    // notice.
    int32_t dontShow = -1;
    Dialogs().Queue({DialogPress(IDC_NOTICE_DONT_SHOW), DialogEscape()});
    EXPECT_EQ(RunNoticeDialog("Use the card?", "NoHWDetect", IDNO, &dontShow), IDCANCEL);
    EXPECT_EQ(Pref("NoHWDetect"), 12345u);
    EXPECT_EQ(Control(Dialogs().Runs().back(), IDC_NOTICE_TEXT)->text, "Use the card?");

    Dialogs().Queue({DialogPress(IDYES)});
    EXPECT_EQ(RunNoticeDialog("Use the card?", "NoHWDetect", IDNO, &dontShow), IDYES);
    EXPECT_EQ(dontShow, 0);
    // The stored 0 differs from absent but does not silence the notice: the next call shows it
    // again.
    EXPECT_EQ(Pref("NoHWDetect"), 0u);

    Dialogs().Queue({DialogPress(IDC_NOTICE_DONT_SHOW), DialogPress(IDYES)});
    EXPECT_EQ(RunNoticeDialog("Use the card?", "NoHWDetect", IDNO, &dontShow), IDYES);
    EXPECT_EQ(dontShow, 1);
    const size_t runs = Dialogs().Runs().size();
    // The answer is the default passed in, IDNO, and not the Yes given last time. No script is
    // queued because no window may open.
    EXPECT_EQ(RunNoticeDialog("Use the card?", "NoHWDetect", IDNO, &dontShow), IDNO);
    EXPECT_EQ(Dialogs().Runs().size(), runs);
}

// Help requests open our pages: the main frame's context is the finder, a
// Warehouse help file serves one request, the tutorials follow their setting.
TEST_F(StartupDialogs, HelpRequestsOpenOurPages) {
    // The opener in use is kept and put back at the end, so later tests do not report to this
    // recorder.
    DesktopOpenFn saved = CurrentDesktopOpener();
    SetDesktopOpener(RecordOpen);
    gOpened.clear();
    // The pages are there (a page that is not is said in a message instead).
    TempDir pages;
    const std::string root = pages.path();
    // One folder name has a space, to check that it turns into %20 in the URL.
    for (const char* page : {"help/index.html", "help/context.html", "help/reference.html", "help/tutorial.html",
                             "w h/Objects/Blocks/vca.html", "tutorials/tutorial.html"}) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + page).parent_path());
        std::ofstream(root + "/" + page) << "<html></html>\n";
    }
    gHelpFolder = root + "/help";
    EXPECT_TRUE(WinHelp(0x20000 + kMainFrameHelpContext, HELP_CONTEXT));
    // The context number becomes the page's anchor in decimal: 0x20213 is 131072 + 531 = 131603.
    EXPECT_TRUE(WinHelp(0x20213, HELP_CONTEXT));
    // The .hlp name is turned into the .html page beside it. It holds for the next request only,
    // so 1001 goes to that page and 1002 to the general context page.
    gPendingHelpFile = root + "/w h/Objects/Blocks/vca.hlp";
    WinHelp(1001, HELP_CONTEXT);
    WinHelp(1002, HELP_CONTEXT);
    // A help command that is not handled answers false and opens nothing, so it has no entry in
    // the list below.
    EXPECT_FALSE(WinHelp(0, 2));
    WinHelp(0, HELP_INDEX);
    EXPECT_TRUE(RunApplicationCommand(ID_REFERENCE_BOOKS));
    // No tutorials folder is set yet, so this leads to the tutorial page among the help pages; the
    // same command after the setting opens the folder's own page.
    EXPECT_TRUE(RunApplicationCommand(ID_TUTORIALS));
    WriteSettingString(kPreferencesSection, "TutorialsPath", (root + "/tutorials").c_str(), nullptr);
    EXPECT_TRUE(RunApplicationCommand(ID_TUTORIALS));
    EXPECT_TRUE(RunApplicationCommand(ID_HELP));
    EXPECT_FALSE(RunApplicationCommand(ID_FILE_OPEN));
    const std::string at = "file://" + root;
    // Nine URLs in the order of the calls. The two calls that answer false add none.
    EXPECT_EQ(gOpened, (std::vector<std::string>{
                           at + "/help/index.html",
                           at + "/help/context.html#131603",
                           at + "/w%20h/Objects/Blocks/vca.html#1001",
                           at + "/help/context.html#1002",
                           at + "/help/index.html",
                           at + "/help/reference.html",
                           at + "/help/tutorial.html",
                           at + "/tutorials/tutorial.html",
                           at + "/help/index.html",
                       }));
    SetDesktopOpener(saved);
}

// About and the more-worlds box: information boxes that close.
TEST_F(StartupDialogs, AboutShowsTheVersion) {
    Dialogs().Queue({DialogPress(IDOK)});
    EXPECT_TRUE(RunApplicationCommand(ID_APP_ABOUT));
    const T_SCRIPTEDRUN& run = Dialogs().Runs().back();
    EXPECT_EQ(run.templateNumber, IDD_ABOUT);
    EXPECT_EQ(run.result, IDOK);
    const std::string& text = Control(run, IDC_ABOUT_VERSION)->text;
    ASSERT_NE(text.find('\n'), std::string::npos);  // the notice on a second line
    // Just the first line is compared; the notice after the line break may change freely.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Halvorcast 3D Fablewick Version 5.50 (Build 4018)");
    Dialogs().Queue({DialogEscape()});
    EXPECT_EQ(RunMoreVirtualDialog(), IDCANCEL);
}

// Apply Autosound lists the selected object's autosounds through its sound
// list, keeps the last choice within the list, and OK writes every choice.
TEST_F(StartupDialogs, ApplyAutosoundListsTheObjectsAutosoundsAndWritesTheChoices) {
    LoadSoundWorld();
    WriteSettingInt(kPreferencesSection, kNoAutosoundsDlg, 0);
    gSelectedObject = GetObjectHeader(1);
    // Every value differs from what the script leaves behind, so each check below proves a write.
    // The choice 7 is also beyond the three rows.
    gAutosoundApplyToChildren = 1, gAutosoundEditAfterDrop = 1, gAutosoundDropChoice = 1, gAutosoundChoice = 7;

    // The children and edit boxes start on, so a press switches them off, while the last box
    // starts off and is switched on. It is stored as the preference that hides the dialog unless
    // Alt is held.
    Dialogs().Queue({DialogPress(IDC_AUTOSOUND_CHILDREN), DialogPress(IDC_AUTOSOUND_APPEND),
                     DialogPress(IDC_AUTOSOUND_EDIT), DialogSelect(IDC_AUTOSOUND_LIST, 1),
                     DialogPress(IDC_AUTOSOUND_ALT_ONLY), DialogPress(IDOK)});
    EXPECT_EQ(ApplyAutosound(), 1);
    const T_SCRIPTEDRUN& run = Dialogs().Runs().back();
    EXPECT_EQ(run.templateNumber, IDD_APPLY_AUTOSOUND);
    EXPECT_EQ(Control(run, IDC_AUTOSOUND_CHILDREN)->text, "Apply to all &children of 'Lamp'");
    // The rows keep the order of the object's autosounds, not of its sound list: indices 2, 1 and
    // 4 give sounds 11, 10 and 3. Sound 12, "Gong", is in the list but no autosound uses it.
    EXPECT_EQ(Control(run, IDC_AUTOSOUND_LIST)->text, "1  Horn\n2  Bell\n3  Drum");
    EXPECT_TRUE(Control(run, IDC_AUTOSOUND_LIST)->enabled);
    EXPECT_EQ(gAutosoundApplyToChildren, 0);
    EXPECT_EQ(gAutosoundEditAfterDrop, 0);
    EXPECT_EQ(gAutosoundDropChoice, 0);
    EXPECT_EQ(gAutosoundChoice, 1);
    EXPECT_EQ(Pref(kNoAutosoundsDlg), 1u);

    // Opened again: the choices as left, a choice beyond the list lowered to its last row.
    gAutosoundChoice = 7;
    // The OK above stored the preference that hides the dialog, so without Alt it would not open
    // again.
    gAltHeld = true;
    SetAltKeyQuery(AltHeld);
    Dialogs().Queue({DialogPress(IDC_AUTOSOUND_CHILDREN), DialogPress(IDCANCEL)});
    EXPECT_EQ(ApplyAutosound(), 0);
    const T_SCRIPTEDRUN& again = Dialogs().Runs().back();
    EXPECT_FALSE(Control(again, IDC_AUTOSOUND_EDIT)->checked);
    EXPECT_TRUE(Control(again, IDC_AUTOSOUND_APPEND)->checked);
    EXPECT_FALSE(Control(again, IDC_AUTOSOUND_REPLACE)->checked);
    EXPECT_TRUE(Control(again, IDC_AUTOSOUND_ALT_ONLY)->checked);
    // The choice 7 is shown as row 2, the last of three. The lowering stays within the dialog:
    // after Cancel the global is still 7.
    EXPECT_EQ(Control(again, IDC_AUTOSOUND_LIST)->row, 2);
    EXPECT_EQ(gAutosoundApplyToChildren, 0);  // Cancel writes nothing
    EXPECT_EQ(gAutosoundChoice, 7);

    // An object without autosounds: "<none>", disabled, the first row.
    gSelectedObject = GetObjectHeader(2);
    Dialogs().Queue({DialogPress(IDOK)});
    EXPECT_EQ(ApplyAutosound(), 1);
    const T_SCRIPTEDRUN& none = Dialogs().Runs().back();
    EXPECT_EQ(Control(none, IDC_AUTOSOUND_CHILDREN)->text, "Apply to all &children of 'Rock'");
    EXPECT_EQ(Control(none, IDC_AUTOSOUND_LIST)->text, "<none>");
    EXPECT_FALSE(Control(none, IDC_AUTOSOUND_LIST)->enabled);
    // OK on the empty list stores row 0, which replaces the 7 left from before.
    EXPECT_EQ(gAutosoundChoice, 0);
    gAltHeld = false;
    SetAltKeyQuery(nullptr);
    gSelectedObject = nullptr;
}

// When the dialog shows: never while the world may not be changed; with
// NoAutosoundsDlg set only while Alt is held (1 at once otherwise).
TEST_F(StartupDialogs, ApplyAutosoundShowsOnlyWhenAllowedAndAsked) {
    LoadSoundWorld();
    gSelectedObject = GetObjectHeader(1);
    SetAltKeyQuery(AltHeld);
    struct Case {
        // The access flags are tested ahead of the preference and the key: with 0x04 the result is
        // 0 even while Alt is held, whereas 0x03 does not stop the dialog.
        int32_t access;
        uint32_t noDialog;
        bool alt;
        int32_t result;
        bool shown;
    };
    // In the fourth row the dialog is switched off and Alt is up, so the call answers 1, as after
    // an OK, without asking.
    const Case cases[] = {
        {0x04, 0, false, 0, false}, {0x04, 1, true, 0, false}, {0x03, 0, false, 1, true},
        {0, 1, false, 1, false},    {0, 1, true, 1, true},
    };
    for (const Case& c : cases) {
        gChunkAccessFlags[0] = c.access;
        WriteSettingInt(kPreferencesSection, kNoAutosoundsDlg, c.noDialog);
        gAltHeld = c.alt;
        Dialogs().ClearRuns();
        // A script is queued only for a dialog that will show; an unused one could be played by
        // the next case.
        if (c.shown) Dialogs().Queue({DialogPress(IDOK)});
        EXPECT_EQ(ApplyAutosound(), c.result) << c.access << c.noDialog << c.alt;
        EXPECT_EQ(Dialogs().Runs().size(), c.shown ? 1u : 0u) << c.access << c.noDialog << c.alt;
    }
    // These globals outlive the test, so the flags, the key and the selection are cleared for
    // whatever runs next.
    gChunkAccessFlags[0] = 0;
    gAltHeld = false;
    SetAltKeyQuery(nullptr);
    gSelectedObject = nullptr;
}
