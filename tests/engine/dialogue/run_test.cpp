// Running dialogues by name from the shipped system resources through the
// headless host: the pointer and keyboard are scripted one step per pass of
// the run, and the results and data blocks are checked.
#include "shell/core/dialogue_bridge.h"
#include "engine/dialogue/run_dialogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/shell_state.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

// Scan codes and characters of the keys the scripts press.
enum : uint8_t {
    SCAN_ESCAPE = 0x01,
    SCAN_S = 0x1F,
    SCAN_N = 0x31,
    SCAN_B = 0x30,
    SCAN_ENTER = 0x1C,
    MOD_ALT = 0x08,
};

struct RunByName : ::testing::Test {
    uint32_t clock = 1000;
    BridgeStandIns standIns;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // The help pages drawn in the world, not in the program's own viewer.
        standIns.Register({"CEditWInfoDlg", nullptr, nullptr, nullptr});
        ResetDialogueManager();
    }
    // The centre of item `item` of the top open dialogue (read when the step runs).
    static void ItemCentre(int16_t item, int16_t* x, int16_t* y) {
        const T_ITEMSTATE& s = gOpenDialogues[gOpenDialogueCount].items[item];
        *x = int16_t((s.x0 + s.x1) / 2);
        *y = int16_t((s.y0 + s.y1) / 2);
    }
    void Step(std::function<void()> step) {
        HeadlessPostPerPump([this, step] {
            clock += 500;
            gTimingDeviceStatus->milliseconds = int32_t(clock);
            step();
        });
    }
    // Moves onto the item, presses and releases the main button. The pointer
    // rests one pass after the move: leaving one region and entering the next
    // are two polls.
    void Click(int16_t item) {
        for (uint16_t buttons : {0, 0, 1, 0})
            Step([item, buttons] {
                int16_t x, y;
                ItemCentre(item, &x, &y);
                PointerDeviceSet(x, y, buttons);
            });
    }
    void Key(uint8_t scan, uint8_t ch, uint8_t mods = 0) {
        Step([=] { KeyboardDeviceKey(scan, true, ch, mods); });
    }
};

TEST_F(RunByName, AlertAnswersEachButton) {
    struct Case {
        const char* what;
        std::function<void(RunByName*)> script;
        uint32_t result;
    };
    const Case cases[] = {
        {"click Back", [](RunByName* t) { t->Click(3); }, 0x54000002},
        {"click Next", [](RunByName* t) { t->Click(4); }, 0x54000003},
        {"click OK", [](RunByName* t) { t->Click(5); }, 0x58000001},
        {"Escape", [](RunByName* t) { t->Key(SCAN_ESCAPE, 27); }, 0x58000002},
        {"Enter takes the default item", [](RunByName* t) { t->Key(SCAN_ENTER, 13); }, 0x58000001},
        {"Alt+N", [](RunByName* t) { t->Key(SCAN_N, 0, MOD_ALT); }, 0x54000003},
        {"Alt+B", [](RunByName* t) { t->Key(SCAN_B, 0, MOD_ALT); }, 0x54000002},
    };
    static char page[] = "A page of help.";
    for (const Case& c : cases) {
        SetDialogueData(page, 0, sizeof page);
        c.script(this);
        EXPECT_EQ(uint32_t(RunDialogue("ALERT_HELP")), c.result) << c.what;
        EXPECT_EQ(gOpenDialogueCount, 0) << c.what;
        EXPECT_EQ(gActiveDialogue, 0) << c.what;
        EXPECT_EQ(HeadlessPerPumpLeft(), 0) << c.what;
    }
}

TEST_F(RunByName, MenuEntryChosenByPointerAndByHotKey) {
    Click(3);
    EXPECT_EQ(uint32_t(RunDialogue("MENU_FILE")), 0x4600013Bu);  // Save
    EXPECT_EQ(gOpenDialogueCount, 0);
    // The letter alone reaches a menu entry.
    Key(SCAN_S, 's');
    EXPECT_EQ(uint32_t(RunDialogue("MENU_FILE")), 0x4600013Bu);
    Key(SCAN_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("MENU_FILE")), 0x58000002u);
}

TEST_F(RunByName, UnknownNameCancelsAndOpensNothing) {
    EXPECT_EQ(uint32_t(RunDialogue("NO_SUCH_DIALOGUE")), 0x58000002u);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(RunDialogue(""), -1);
}

// A poll hands out the code the shell's view stored (a function-bar click)
// once, and opens nothing.
TEST_F(RunByName, APollReturnsTheShellsStoredCode) {
    gDialogueResult = 0x46000050;
    EXPECT_EQ(uint32_t(RunDialogue("")), 0x46000050u);
    EXPECT_EQ(gDialogueResult, 0);
    EXPECT_EQ(RunDialogue(nullptr), -1);
    EXPECT_EQ(gOpenDialogueCount, 0);
}

TEST_F(RunByName, WithoutRedrawADialogueOpensAndAPollRunsIt) {
    static char page[] = "text";
    SetDialogueData(page, 0, sizeof page);
    gDialogueRedraw = 0;
    EXPECT_EQ(RunDialogue("ALERT_HELP"), -1);
    EXPECT_EQ(gOpenDialogueCount, 1);
    gDialogueRedraw = 1;
    Click(5);
    EXPECT_EQ(uint32_t(RunDialogue("ALERT_HELP")), 0x58000001u);
    EXPECT_EQ(gOpenDialogueCount, 0);
}

// A sub-dialogue run while another dialogue has the focus is chained to it for
// the run and hands the focus back when it is chosen.
TEST_F(RunByName, SubDialogueChainsToTheFocusedDialogue) {
    static char page[] = "A page of help.";
    SetDialogueData(page, 0, sizeof page);
    gDialogueRedraw = 0;
    EXPECT_EQ(RunDialogue("ALERT_HELP"), -1);
    gDialogueRedraw = 1;
    ASSERT_EQ(gOpenDialogueCount, 1);
    int16_t parent = -9, child = -9, count = 0;
    Step([&] {
        count = gOpenDialogueCount;
        parent = gOpenDialogues[2].parent;
        child = gOpenDialogues[1].child;
    });
    Click(4);  // "Block"
    EXPECT_EQ(uint32_t(RunDialogue("EDIT_T_CPRBLCK")), 0x10000004u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(parent, 1);
    EXPECT_EQ(child, 2);
    EXPECT_EQ(gOpenDialogueCount, 1);
    EXPECT_EQ(gActiveDialogue, 1);
    // The first dialogue runs on and answers Escape.
    Key(SCAN_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("ALERT_HELP")), 0x58000002u);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
}

TEST_F(RunByName, SelectorsReachSlotsAndLinks) {
    uint8_t* menu = FindDialogueByName("MENU_FILE");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetDialItemValue(menu, 3, 12), 0x4600013Bu);   // selector 12: slot 8
    EXPECT_EQ(GetDialItemValue(menu, 14, 18), 255u);         // the last entry has no next sibling
    EXPECT_EQ(GetDialItemValue(menu, 3, 18), 4u);
    EXPECT_EQ(GetDialItemValue(menu, 3, 13), 0u);            // not mapped
    EXPECT_EQ(SetDialItemValue(menu, 3, 13, 7), 0u);
    // A call on one dialogue keeps the selection of another.
    uint8_t* other = VU2_FindDial("MENU_KMX");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SetDialItemValue(menu, 3, 18, 255), 255u);
    EXPECT_EQ(GetDialItemValue(menu, 3, 18), 255u);
    EXPECT_EQ(gCurrentDial, other);
    uint8_t state[kEditorMenuStateSize] = {};
    state[2] = 1;  // MENU_FILE item 3 stays enabled
    RefreshEditorMenus(state);
    EXPECT_EQ(GetDialItemFlags(menu, 3) & 0x4000u, 0u);
    EXPECT_EQ(GetDialItemFlags(menu, 1) & 0x4000u, 0x4000u);
    EXPECT_EQ(GetDialItemFlags(other, 4) & 0x4000u, 0x4000u);
}

// The caret and selection of a text page are its slots 17..19, written into
// the data block; selectors 17 and 18 stay the item tree's links.
TEST_F(RunByName, TextPageCaretSlotsAreNotTheLinks) {
    uint8_t* editor = FindDialogueByName("EDIT_T_TEXT2");
    ASSERT_NE(editor, nullptr);
    static uint8_t block[70];
    SetDialogueData(block, 0, sizeof block);
    const uint32_t link = GetDialItemValue(editor, 4, 17);
    EXPECT_EQ(SetDialItemSlot(editor, 4, 17, 7), 1);
    EXPECT_EQ(SetDialItemSlot(editor, 4, 18, 2), 1);
    EXPECT_EQ(SetDialItemSlot(editor, 4, 19, 5), 1);
    EXPECT_EQ(LoadI32(block, 12), 7);
    EXPECT_EQ(LoadI32(block, 16), 2);
    EXPECT_EQ(LoadI32(block, 20), 5);
    EXPECT_EQ(GetDialItemSlot(editor, 4, 17), 7u);
    EXPECT_EQ(GetDialItemValue(editor, 4, 17), link);
    EXPECT_EQ(SetDialItemSlot(editor, 4, 20, 1), 0);
    EXPECT_EQ(SetDialItemSlot(editor, 99, 17, 1), 0);
}

TEST(DialogueSelection, AccessorsWithoutASelectionEndTheProgram) {
    EXPECT_EXIT(GetCurrentDialItemValue(1, 1), ::testing::ExitedWithCode(255), "");
}

}  // namespace
