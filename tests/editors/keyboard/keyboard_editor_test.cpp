// The keyboard editor on the real engine, with its dialogs answered by the
// scripted runner: key tables edited, committed into the configuration as
// patches (or into a full table), stored into the preferences and discarded,
// each checked against hand-worked record bytes; damaged key tables left out
// with a message; a click on the keyboard picture at a hand-worked point
// picks the hand-worked key; the Edit Key, Marker Set and KPL Program
// dialogs' OK writes what the user chose and Cancel changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/keyboard/keyboard_codes.h"
#include "editors/keyboard/keyboard_editor.h"
#include "editors/keyboard/keyboard_mode_state.h"
#include "editors/keyboard/keyboard_picture.h"
#include "editors/keyboard/keyboard_tables.h"
#include "editors/layout/layout_user_functions.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/run/beholder.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/key_marker_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "tests/editors/layout/layout_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kWalkForward = 0x4600004D;  // function 77
constexpr uint32_t kWalkBack = 0x4600004E;     // function 78
constexpr uint32_t kTurnLeft = 0x4600004F;     // function 79
constexpr uint32_t kTurnRight = 0x46000050;    // function 80
constexpr int kJ = 0x24, kQ = 0x10, kS = 0x1F, kSpace = 0x39;

// A key-table record {type, 6 + 6 n, n, n x {key index, code}}.
Bytes KeyRecord(int type, std::initializer_list<std::pair<int, uint32_t>> keys) {
    Bytes r;
    Put16(r, type), Put16(r, int(6 + 6 * keys.size())), Put16(r, int(keys.size()));
    for (const auto& [key, code] : keys) Put16(r, key), Put32(r, code);
    return r;
}
Bytes Full(std::initializer_list<std::pair<int, uint32_t>> keys) { return KeyRecord(4, keys); }
Bytes Patch(std::initializer_list<std::pair<int, uint32_t>> keys) { return KeyRecord(18, keys); }

struct KeyboardEditor : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        gKeysScriptMode = 1;
        gDirtyFlags = 0;
        gKeysChanged = 0;
        gKeysEditorFilter = kDefaultKeysFilter;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        PointerDeviceSet(0, 0, 0);
    }
    void TearDown() override {
        if (gKeyboardEditorRunning) LeaveKeyboardEditor();
        gKeysScriptMode = 0;
    }
    static Bytes Config() { return Bytes(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed); }
    static Bytes Prefs() { return Bytes(gConfigBlock, gConfigBlock + gConfigBlockUsed); }
    static const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Loads table n into the working copy as the page command does.
    static void Page(int n) {
        DispatchKeysCommand(KeysPageCommand(n));
        ASSERT_EQ(gKeysTableNumber, n);
    }
    // The box of the picture that edits `key` (the first one).
    static int BoxOf(int key) {
        for (int i = 0; i < kKeyGridBoxes; ++i)
            if (gKeyGrid[i].key == key) return i;
        return -1;
    }
};

}  // namespace

// A configuration without key records: committing table 3 makes empty
// patches for tables 0..2 in front of table 3's patch; when nothing differs
// any more the empty trailing patches go again. The page command commits the
// page it leaves, loads the new one and offers its command names.
TEST_F(KeyboardEditor, CommitWritesPatchesInFrontOfTheTableAndRemovesEmptyTrailingOnes) {
    const Bytes prefs = Chunk({Full({{kQ, kWalkForward}, {kS, kWalkBack}})});
    InstallChunks(Chunk({}), prefs);
    const Bytes before = Config();
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    EXPECT_EQ(gEditorKind, EDITOR_KEYBOARD);
    Page(3);
    EXPECT_EQ(gKeysEditorPage, 0x010u);
    for (uint32_t code : gKeysWorkTable) ASSERT_EQ(code, 0u);
    gKeysWorkTable[kJ] = kWalkForward;
    gKeysChanged = 1;
    Page(0);  // leaving page 3 commits it
    EXPECT_EQ(gKeysEditorPage, 0x002u);
    EXPECT_FALSE(gKeysChanged);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_CONFIG, 0u);
    EXPECT_EQ(Config(), Chunk({Patch({}), Patch({}), Patch({}), Patch({{kJ, kWalkForward}})}));
    // 12 00 0C 00 01 00 24 00 4D 00 00 46: the patch of table 3 as bytes.
    const uint8_t patch3[] = {0x12, 0, 0x0C, 0, 1, 0, 0x24, 0, 0x4D, 0, 0, 0x46};
    EXPECT_EQ(0, std::memcmp(gLayoutBlock + 256 + 18, patch3, sizeof patch3));
    // Table 0 is the preferences' table.
    EXPECT_EQ(gKeysWorkTable[kQ], kWalkForward);
    EXPECT_EQ(gKeysWorkTable[kS], kWalkBack);

    Page(3);
    EXPECT_EQ(gKeysWorkTable[kJ], kWalkForward);
    gKeysWorkTable[kJ] = 0;
    gKeysChanged = 1;
    DispatchKeysCommand(KEYSCMD_COMMIT);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(Prefs(), prefs);
}

// A patch entry with code 0 unbinds a key the preferences' table binds; a
// configuration's full table takes every bound key of the working copy, not
// only the differences; the engine's key table follows after the commit.
TEST_F(KeyboardEditor, APatchUnbindsWithCode0AndAFullTableTakesEveryBoundKey) {
    const Bytes prefs = Chunk({Full({{kQ, kWalkForward}, {kS, kWalkBack}}), Full({{kQ, kWalkForward}})});
    InstallChunks(Chunk({Patch({}), Full({{0x30, kTurnRight}})}), prefs);
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    Page(0);
    gKeysWorkTable[kQ] = 0;
    gKeysChanged = 1;
    Page(1);
    // Table 1: the configuration's full table replaced the preferences' one.
    EXPECT_EQ(gKeysWorkTable[kQ], 0u);
    EXPECT_EQ(gKeysWorkTable[0x30], kTurnRight);
    gKeysWorkTable[0x20] = kTurnLeft;
    gKeysChanged = 1;
    DispatchKeysCommand(KEYSCMD_COMMIT);
    EXPECT_EQ(Config(), Chunk({Patch({{kQ, 0}}), Full({{0x20, kTurnLeft}, {0x30, kTurnRight}})}));
    EXPECT_EQ(Prefs(), prefs);
    SelectKeyTable(0);
    EXPECT_EQ(gKeyFunctionTable[kQ], 0u);
    EXPECT_EQ(gKeyFunctionTable[kS], kWalkBack);
}

// Store in Preferences writes every bound key into the preferences' record
// (a full table appended when the preferences have fewer), then commits: no
// difference is left, so the configuration's empty patches go again.
TEST_F(KeyboardEditor, StoreInPreferencesWritesAFullTableAndLeavesNoPatch) {
    InstallChunks(Chunk({}), Chunk({Full({{kQ, kWalkForward}})}));
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    Page(2);
    EXPECT_EQ(gKeysEditorPage, 0x008u);
    gKeysWorkTable[kJ] = kWalkForward;
    gKeysWorkTable[256 + kJ] = kWalkBack;  // Shift+J
    gKeysChanged = 1;
    DispatchKeysCommand(KEYSCMD_STORE_IN_PREFERENCES);
    EXPECT_EQ(Prefs(), Chunk({Full({{kQ, kWalkForward}}), Full({}), Full({{kJ, kWalkForward}, {256 + kJ, kWalkBack}})}));
    EXPECT_EQ(Config(), Chunk({}));
    EXPECT_EQ(gDirtyFlags & (CHUNKBIT_CONFIG | CHUNKBIT_PREFERENCES), CHUNKBIT_CONFIG | CHUNKBIT_PREFERENCES);
    EXPECT_FALSE(gKeysChanged);
    // Where the configuration holds a full table for it, committing after
    // the store keeps that table with the working copy's keys.
    InstallChunks(Chunk({Full({{kS, kTurnLeft}})}), Chunk({}));
    gKeysTableNumber = 0;
    LoadKeyTable(0);
    gKeysWorkTable[kJ] = kTurnRight;
    StoreKeyTableInPreferences();
    EXPECT_EQ(Prefs(), Chunk({Full({{kS, kTurnLeft}, {kJ, kTurnRight}})}));
    EXPECT_EQ(Config(), Chunk({Full({{kS, kTurnLeft}, {kJ, kTurnRight}})}));
}

// Discard Changes asks first; Cancel keeps everything, OK puts both chunks
// back as they were when the editor was entered and reloads the page.
TEST_F(KeyboardEditor, DiscardAsksAndThenPutsBothChunksBack) {
    const Bytes config = Chunk({Patch({{kS, kTurnLeft}})});
    const Bytes prefs = Chunk({Full({{kQ, kWalkForward}})});
    InstallChunks(config, prefs);
    gKeysScriptMode = 0;
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    Page(0);
    gKeysWorkTable[kJ] = kWalkForward;
    gKeysChanged = 1;
    DispatchKeysCommand(KEYSCMD_STORE_IN_PREFERENCES);
    const Bytes storedConfig = Config(), storedPrefs = Prefs();
    ASSERT_NE(storedPrefs, prefs);

    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    DispatchKeysCommand(COMMONCMD_DISCARD_CHANGES);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_UNDO_WILL_BE_LOST));
    EXPECT_EQ(Config(), storedConfig);
    EXPECT_EQ(Prefs(), storedPrefs);

    HeadlessQueueAlertAnswer(RESULT_OK);
    // The discard's row does not wait for the pointer: chosen again, it runs at once.
    DispatchKeysCommand(COMMONCMD_DISCARD_CHANGES);
    EXPECT_EQ(Config(), config);
    EXPECT_EQ(Prefs(), prefs);
    EXPECT_EQ(gKeysWorkTable[kJ], 0u);
    EXPECT_EQ(gKeysWorkTable[kS], kTurnLeft);
    EXPECT_FALSE(gKeysChanged);
}

// Key tables are checked as they come from a file: a damaged one is named
// (its table number and fault) and left out, so the keys stay as the other
// chunk gives them; the rest of the configuration is used.
TEST_F(KeyboardEditor, ADamagedKeyTableIsNamedAndLeftOut) {
    Bytes shortCount = Patch({{kJ, kTurnLeft}});
    shortCount[4] = 2;  // two keys claimed, one there
    Bytes outside = Patch({{kJ, kTurnLeft}});
    outside[6] = 0x00, outside[7] = 0x04;  // key index 1024
    Bytes tooShort;
    Put16(tooShort, 18), Put16(tooShort, 4);
    const struct {
        Bytes record;
        const char* fault;
    } cases[] = {{shortCount, "its count of keys does not match its length"},
                 {outside, "a key lies outside the table"},
                 {tooShort, "shorter than its head"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Bytes config = Chunk({Patch({}), c.record});
        Bytes prefs = Chunk({Full({}), Full({{kQ, kWalkForward}})});
        EXPECT_GE(CheckConfigEntries(config.data(), int32_t(config.size())), 2);
        EXPECT_EQ(KeyTableFault(config.data() + 256 + 6, int32_t(c.record.size())), std::string(c.fault));
        HeadlessClearAlerts();
        EXPECT_EQ(ReportDamagedKeyTables(config.data(), int32_t(config.size()), MSG_KEY_TABLE_DAMAGED), 1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text, FormatChecked(Msg(MSG_KEY_TABLE_DAMAGED), {1, c.fault}));
        EXPECT_NE(HeadlessAlerts()[0].text.find("Key table 1 "), std::string::npos);
        InstallChunks(config, prefs);
        SelectKeyTable(1);
        EXPECT_EQ(gKeyFunctionTable[kQ], kWalkForward);
        EXPECT_EQ(gKeyFunctionTable[kJ], 0u);
        // The editor reads it as no record and its commit replaces it.
        ASSERT_EQ(EnterKeyboardEditor(), 0);
        Page(1);
        EXPECT_EQ(gKeysWorkTable[kQ], kWalkForward);
        gKeysWorkTable[kS] = kWalkBack;
        gKeysChanged = 1;
        DispatchKeysCommand(KEYSCMD_COMMIT);
        EXPECT_EQ(Config(), Chunk({Patch({}), Patch({{kS, kWalkBack}})}));
        LeaveKeyboardEditor();
    }
}

// The picture: (235, 135) lies in the fourth row's seventh letter box (x 225
// .. 252, y 124 .. 151), box 65 with scan code 0x24 (J): its pick code is
// (65 + 1) x 256 + 0x24 = 0x4224, and the Edit Key dialog shows key 0x24. A
// click on the left Shift key (not editable) opens nothing, nor one between
// the boxes.
TEST_F(KeyboardEditor, AClickOnThePicturePicksTheKeyUnderThePointer) {
    InstallChunks(Chunk({}), Chunk({Full({})}));
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    EXPECT_EQ(KeyBoxAt(235, 135), 65);
    EXPECT_EQ(gKeyGrid[65].key, kJ);
    EXPECT_EQ(KeyPickCode(65), 0x4224u);
    EXPECT_EQ(KeyBoxAt(20, 160), 76);  // the left Shift key
    EXPECT_EQ(gKeyGrid[76].flags & KEYBOX_NOT_EDITABLE, KEYBOX_NOT_EDITABLE);
    EXPECT_EQ(KeyBoxAt(20, 60), -1);   // between the rows

    const struct {
        int16_t x, y;
        bool opens;
    } clicks[] = {{235, 135, true}, {20, 160, false}, {20, 60, false}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.x);
        HeadlessDialogs().ClearRuns();
        if (c.opens) HeadlessDialogs().Queue({DialogEscape()});
        PointerDeviceSet(c.x, c.y, 0);
        PostEvent(KEYSCMD_PICK_AT_POINTER, 0);
        EXPECT_EQ(KeyboardEditorTick(), MODE_STAY);
        ASSERT_EQ(HeadlessDialogs().Runs().size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
        EXPECT_EQ(run.templateNumber, IDD_EDIT_KEY);
        EXPECT_EQ(Control(run, IDC_KEY_CODE)->text, "0x24");
    }
    EXPECT_FALSE(gKeysChanged);
}

// Edit Key: OK writes the four codes back (an Alt-only binding travels
// through unchanged); a Shift user function enables only the middle KPL
// button; Cancel changes nothing; Delete clears all four banks; Select picks
// a function from the page's command names.
TEST_F(KeyboardEditor, EditKeyOkWritesTheCodesCancelChangesNothingDeleteClears) {
    InstallChunks(Chunk({}), Chunk({Full({})}));
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    Page(0);
    const int box = BoxOf(kJ);
    ASSERT_EQ(box, 65);
    constexpr uint32_t kUserFunction3 = 0x46008003;
    gKeysWorkTable[256 + kJ] = kUserFunction3;
    gKeysWorkTable[768 + kJ] = kTurnRight;  // Alt+J only
    const std::vector<uint32_t> start(gKeysWorkTable, gKeysWorkTable + kKeyTableSize);

    HeadlessDialogs().Queue({DialogEscape()});
    EditKey(KeyPickCode(box));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    {
        const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
        EXPECT_FALSE(Control(run, IDC_KEY_PLAIN_KPL)->enabled);
        EXPECT_TRUE(Control(run, IDC_KEY_SHIFT_KPL)->enabled);
        EXPECT_FALSE(Control(run, IDC_KEY_CTRL_KPL)->enabled);
        EXPECT_EQ(Control(run, IDC_KEY_SHIFT_NAME)->text, std::string(GetEventCodeName(kUserFunction3)));
    }
    EXPECT_EQ(std::vector<uint32_t>(gKeysWorkTable, gKeysWorkTable + kKeyTableSize), start);
    EXPECT_FALSE(gKeysChanged);

    HeadlessDialogs().Queue({DialogPress(IDOK)});
    EditKey(KeyPickCode(box));
    EXPECT_EQ(std::vector<uint32_t>(gKeysWorkTable, gKeysWorkTable + kKeyTableSize), start);
    EXPECT_TRUE(gKeysChanged);

    // Select for the plain key: the pick list of the viewer page's names
    // (the user reads it first and closes it), its row for walking forward
    // chosen; then OK.
    const std::string forward = GetEventCodeName(kWalkForward);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDC_KEY_PLAIN_SELECT)});
    HeadlessDialogs().Queue({DialogEscape()});
    HeadlessDialogs().Queue({DialogEscape()});
    EditKey(KeyPickCode(box));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 3u);
    const T_SCRIPTEDCONTROL* list = Control(HeadlessDialogs().Runs()[1], IDC_PICKOBJ_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(HeadlessDialogs().Runs()[1].title, Msg(MSG_KEY_PICK_TITLES));
    int row = 0;
    const std::string rows = "\n" + list->text + "\n";
    const size_t at = rows.find("\n" + forward + "\n");
    ASSERT_NE(at, std::string::npos) << list->text;
    for (size_t i = 0; i < at; ++i) row += rows[i] == '\n';
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDC_KEY_PLAIN_SELECT)});
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    EditKey(KeyPickCode(box));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 3u);
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[2], IDC_KEY_PLAIN_NAME)->text, forward);
    EXPECT_EQ(gKeysWorkTable[kJ], kWalkForward);
    EXPECT_EQ(gKeysWorkTable[256 + kJ], kUserFunction3);
    EXPECT_EQ(gKeysWorkTable[768 + kJ], kTurnRight);

    HeadlessDialogs().Queue({DialogPress(IDC_KEY_DELETE)});
    EditKey(KeyPickCode(box));
    for (int bank = 0; bank < 4; ++bank) EXPECT_EQ(gKeysWorkTable[256 * bank + kJ], 0u) << bank;

    // The shift keys cannot be edited: no dialog.
    HeadlessDialogs().ClearRuns();
    EditKey(KeyPickCode(BoxOf(0x2A)));
    EXPECT_TRUE(HeadlessDialogs().Runs().empty());
}

// Marker Set: marker 63 with Set (-1) turns 0x46004000 into 0x46007FFF;
// Set keeps a typed marker and replaces the value; marker 64 is refused and
// the dialog stays open; Cancel leaves the code.
TEST_F(KeyboardEditor, MarkerSetComposesTheCodeAndRefusesAMarkerOutOfRange) {
    T_MARKERPICK pick{"marker", kMarkerSettingFirst};
    HeadlessDialogs().Queue({DialogSetText(IDC_MARKER_NUMBER, "63"), DialogSetText(IDC_MARKER_VALUE, "12"),
                             DialogPress(IDC_MARKER_SET), DialogPress(IDOK)});
    EXPECT_TRUE(ComposeMarkerSetting(&pick));
    EXPECT_EQ(pick.code, 0x46007FFFu);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_MARKER_VALUE)->text, "-1");
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_MARKER_NUMBER)->text, "63");

    // Marker 5, value 3: 0x46004000 | 5 << 8 | 3 = 0x46004503.
    pick.code = kMarkerSettingFirst;
    HeadlessDialogs().Queue({DialogSetText(IDC_MARKER_NUMBER, "5"), DialogSetText(IDC_MARKER_VALUE, "3"), DialogPress(IDOK)});
    EXPECT_TRUE(ComposeMarkerSetting(&pick));
    EXPECT_EQ(pick.code, 0x46004503u);

    HeadlessDialogs().ClearRuns();
    HeadlessClearAlerts();
    HeadlessDialogs().Queue({DialogSetText(IDC_MARKER_NUMBER, "64"), DialogPress(IDOK), DialogEscape()});
    EXPECT_FALSE(ComposeMarkerSetting(&pick));
    EXPECT_EQ(pick.code, 0x46004503u);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, FormatChecked(Msg(MSG_ENTER_NUMBER_IN_RANGE), {0, 63}));
    EXPECT_EQ(HeadlessDialogs().Runs().back().templateNumber, IDD_MARKER_SET);
    EXPECT_EQ(HeadlessDialogs().Runs().back().result, IDCANCEL);  // open until Escape
}

// KPL Program: a program that does not compile shows the dialog again with
// the error under it and the caret at the failing place; Cancel then changes
// nothing; OK of a function's own text writes the same record back; Delete
// removes the record.
TEST_F(KeyboardEditor, UserProgramDialogShowsTheErrorAndOkCancelDeleteActOnTheRecord) {
    // User function 2 compiled from a small program, as the record {9, 5 + L, 2, code}.
    const char* program = "long x; x = 5;";
    std::vector<uint8_t> code(4096), comments(1024), names(1024);
    const int32_t length = CompileKpl(program, int32_t(std::strlen(program)), code.data(), int32_t(code.size()),
                                      comments.data(), int32_t(comments.size()), names.data(), int32_t(names.size()));
    ASSERT_GE(length, 0);
    ASSERT_EQ(length & 0x8000, 0);
    Bytes record;
    Put16(record, 9), Put16(record, 5 + length), record.push_back(2);
    record.insert(record.end(), code.begin(), code.begin() + length);
    const Bytes config = Chunk({record});
    InstallChunks(config, Chunk({}));

    HeadlessDialogs().Queue({DialogSetText(IDC_USERKPL_TEXT, "long x;\nx = (5;"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogEscape()});
    Launch_EDIT_USERKPL(0x46008002);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_USERKPL_ERROR)->text, "");
    const T_SCRIPTEDCONTROL* error = Control(HeadlessDialogs().Runs()[1], IDC_USERKPL_ERROR);
    EXPECT_EQ(error->text.rfind("ERROR: ", 0), 0u) << error->text;
    // On the second line, past "x = ".
    int line = 0, column = 0;
    ASSERT_EQ(std::sscanf(error->text.c_str() + error->text.rfind(" (line "), " (line %d, column %d)", &line, &column), 2)
        << error->text;
    EXPECT_EQ(line, 2);
    EXPECT_GT(column, 4);
    EXPECT_EQ(error->control.textColour, kUserKplErrorColour);  // dark red
    const T_SCRIPTEDCONTROL* text = Control(HeadlessDialogs().Runs()[1], IDC_USERKPL_TEXT);
    EXPECT_EQ(text->text, "long x;\nx = (5;");
    EXPECT_EQ(text->anchor, text->caret);
    EXPECT_EQ(text->caret, 8 + column - 1);  // "long x;\n" and the column
    EXPECT_EQ(Config(), config);

    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Launch_EDIT_USERKPL(0x46008002);
    EXPECT_EQ(Config(), config);

    HeadlessDialogs().Queue({DialogSetText(IDC_USERKPL_TEXT, "b = 2;"), DialogPress(IDC_USERKPL_DELETE)});
    Launch_EDIT_USERKPL(0x46008002);
    EXPECT_EQ(Config(), Chunk({}));

    // The error texts by number.
    EXPECT_EQ(UserKplErrorText(0), "");
    EXPECT_EQ(UserKplErrorText(7), "7");
    EXPECT_EQ(UserKplErrorText(19), "ERROR: Unknown word");
    EXPECT_EQ(UserKplErrorText(33), "ERROR: Expecting '\"'");
    EXPECT_EQ(UserKplErrorText(48), "ERROR: Unknown error");
}

// A typed user function that does not compile shows the error; OK on the
// same text again ends the edit with the compiler's message (the one the
// dialog showed) and leaves the configuration as it was. A program that
// compiles is stored, and posting its code in the viewer runs it: what it
// prints is the print window's newest line.
TEST_F(KeyboardEditor, TypedUserFunctionsEndOnARepeatedErrorAndRunWhenTheirCodeIsPosted) {
    // An empty configuration; the views stay those of the preferences.
    InstallChunks(Chunk({}), Prefs());
    const Bytes config = Config();
    HeadlessDialogs().Queue({DialogSetText(IDC_USERKPL_TEXT, "print(;"), DialogPress(IDOK)});
    Launch_EDIT_USERKPL(0x46008005);  // the second pass is not scripted: its OK is pressed
    // The dialog twice, then the alert.
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 3u);
    EXPECT_EQ(HeadlessDialogs().Runs()[1].templateNumber, HeadlessDialogs().Runs()[0].templateNumber);
    const std::string shown = Control(HeadlessDialogs().Runs()[1], IDC_USERKPL_ERROR)->text;
    EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, shown);
    EXPECT_EQ(Config(), config);

    HeadlessDialogs().Queue({DialogSetText(IDC_USERKPL_TEXT, "print(42);"), DialogPress(IDOK)});
    Launch_EDIT_USERKPL(0x46008005);
    ASSERT_NE(Config(), config);
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    HeadlessRunFrames(1);
    PostEvent(0x46008005, 0);
    HeadlessRunFrames(1);
    ASSERT_NE(gKplPrintLines[9], nullptr);
    EXPECT_EQ(std::string(gKplPrintLines[9]).substr(0, 15), "42 (0x0000002A)");
    LeaveBeholder();
}

// The picture as drawn: with the filter at plain bindings only, a key bound
// only with Shift is not lit; its markers name the bound shift states from
// message 1494; a binding of 0x46000000 counts as none.
TEST_F(KeyboardEditor, ThePictureLightsTheKeysTheFilterSelects) {
    InstallChunks(Chunk({}), Chunk({Full({{kJ, kWalkForward}, {256 + kQ, kWalkBack}, {kS, kUnboundFunction}})}));
    ASSERT_EQ(EnterKeyboardEditor(), 0);
    Page(0);
    DrawKeyTable();
    EXPECT_EQ(gKeyGrid[BoxOf(kJ)].flags & KEYBOX_BOUND_BITS, KEYBOX_PLAIN_BOUND);
    EXPECT_EQ(gKeyGrid[BoxOf(kQ)].flags & KEYBOX_BOUND_BITS, KEYBOX_SHIFT_BOUND);
    EXPECT_EQ(gKeyGrid[BoxOf(kS)].flags & KEYBOX_BOUND_BITS, 0);
    char marks[4];
    KeyMarkerText(KEYBOX_PLAIN_BOUND | KEYBOX_CTRL_BOUND, marks);
    const std::string m = Msg(MSG_KEY_MARKER_CHARACTERS);
    ASSERT_EQ(m.size(), 3u);
    const std::string want = {m[0], ' ', m[2]};
    EXPECT_EQ(std::string(marks), want);
    // Show Shift and Show Ctrl off: only plain bindings count.
    DispatchKeysCommand(KEYSCMD_FILTER_SHIFT);
    // Show Ctrl chosen with a pointer press (its button, released a pump later).
    gMouseState->buttons = 1;
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    // The clock stands still, so the repeat comes within the guard however
    // slowly the machine runs.
    SetTimingClock([] { return uint32_t(50000); });
    DispatchKeysCommand(KEYSCMD_FILTER_CTRL);
    EXPECT_EQ(gKeysEditorFilter, KEYFILTER_PLAIN | 0x0008);
    DispatchKeysCommand(KEYSCMD_FILTER_CTRL);  // the press's repeat within the guard is ignored
    EXPECT_EQ(gKeysEditorFilter, KEYFILTER_PLAIN | 0x0008);
    SetTimingClock(nullptr);
    gKeysEditorFilter = kDefaultKeysFilter;
}

// The in-world menus: every entry of the drop-downs runs a row of the
// editor's table (the eight pages, the three filters among them).
TEST_F(KeyboardEditor, EveryInWorldMenuEntryRunsARowOfTheTable) {
    const struct {
        const char* menu;
        int entries;
    } menus[] = {{"MENU_K_FILE", 7}, {"MENU_K_EDIT", 5}, {"MENU_K_KEYS", 8}, {"MENU_K_VIEW", 4}, {"MENU_K_MODE", 7}};
    ASSERT_NE(FindResourceDialogue("MENU_K_MAIN"), nullptr);
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu);
        uint8_t* root = FindResourceDialogue(m.menu);
        ASSERT_NE(root, nullptr);
        for (int n = 1; n <= m.entries; ++n) {
            const uint8_t* item = FindDialItem(root, n);
            ASSERT_NE(item, nullptr) << n;
            const uint32_t code = uint32_t(GetDialValue(item, SLOT_ACTION));
            EXPECT_NE(FindKeysCommand(code), nullptr) << n << " " << std::hex << code;
        }
        EXPECT_EQ(FindDialItem(root, m.entries + 1), nullptr);
    }
    for (int table = 0; table < kKeyTables; ++table) EXPECT_EQ(KeysPageTable(KeysPageCommand(table)), table);
}
