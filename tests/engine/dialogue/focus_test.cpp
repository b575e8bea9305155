// Focus by keys through the headless keyboard: TAB and Shift+TAB along the
// TAB ring past items that cannot take focus, Enter to the default item, hot
// keys in the focused dialogue and in other top-level dialogues, keys handed
// back to the engine by a toolbox, and focus along a chain.
#include "engine/dialogue/focus.h"

#include <gtest/gtest.h>

#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/stacking.h"
#include "tests/engine/dialogue/screen_support.h"

namespace {

// F's TAB ring: 1, 2 (disabled), 4 (under a parent with its children
// closed), 5 (hidden), 6 (default), 7.
const char* kFocus =
    "dialogue F dialog\n"
    "    rect 10 10 200 100\n"
    "    item 1 box\n"
    "        rect 5 5 40 12\n"
    "        style active\n"
    "        label \"&Alpha\"\n"
    "    item 2 box\n"
    "        rect 50 5 40 12\n"
    "        style active|disabled\n"
    "        label \"&Beta\"\n"
    "    item 3 box\n"
    "        rect 5 20 90 20\n"
    "        style nochildren\n"
    "        item 4 box\n"
    "            rect 2 2 40 12\n"
    "            style active\n"
    "            label \"&Gamma\"\n"
    "    item 5 box\n"
    "        rect 5 45 40 12\n"
    "        style active|hidden\n"
    "    item 6 box\n"
    "        rect 50 45 40 12\n"
    "        style active|default\n"
    "        label \"&Delta\"\n"
    "    item 7 box\n"
    "        rect 95 45 40 12\n"
    "        style active\n"
    "        label \"&Echo\"\n"
    "dialogue G dialog\n"
    "    rect 10 150 60 30\n"
    "    item 1 box\n"
    "        rect 5 5 40 12\n"
    "        style active\n"
    "dialogue H dialog\n"
    "    rect 220 10 60 60\n"
    "    item 1 box\n"
    "        rect 5 5 40 12\n"
    "        style active\n"
    "        label \"&Zulu\"\n"
    "dialogue HC dialog\n"
    "    rect 220 80 60 30\n"
    "    item 1 box\n"
    "        rect 5 5 40 12\n"
    "        style active\n"
    "        label \"&Quebec\"\n"
    "dialogue T toolbox\n"
    "    rect 100 150 60 30\n"
    "    flags nonblocking\n"
    "    item 1 box\n"
    "        rect 5 5 40 12\n"
    "        style active\n";

constexpr uint8_t kCodeE = 0x12, kCodeZ = 0x2C, kCodeQ = 0x10, kCodeX = 0x2D, kCodeEnter = 0x1C;

struct Focus : DialogueScreen {
    void SetUp() override {
        DialogueScreen::SetUp();
        UseWorldDialogues(kFocus);
        for (auto [code, ch] : {std::pair{kCodeE, 'e'}, {kCodeZ, 'z'}, {kCodeQ, 'q'}, {kCodeX, 'x'}})
            gKeyboardState->charTable[code] = uint8_t(ch);
    }
    int16_t Show(const char* name, int16_t parent = 0) {
        const int16_t n = OpenDialogue(FindResourceDialogue(name), parent, nullptr);
        EXPECT_GE(n, 1) << name;
        DrawDialogue(n, 1);
        return n;
    }
    // One pass of a run with a key: poll, route, deliver; a key no item took
    // goes to HandleDialogueKey; a key it took is delivered again. Its answer.
    int32_t Key(uint8_t code, uint8_t ch, uint8_t mods = 0) {
        KeyboardDeviceKey(code, true, ch, mods);
        T_DIALINPUT e{};
        ForgetDialogueKey();
        gDialogueRedispatch = 0;
        PollDialogueInput(&e);
        if (RouteInputEvent(&e)) DeliverInputEvent(&e);
        else ReturnKeyToSystem();
        int32_t taken = 0;
        if (gDialogueKeyForSystem) taken = HandleDialogueKey(&e);
        if (gDialogueRedispatch && RouteInputEvent(&e)) DeliverInputEvent(&e);
        KeyboardDeviceKey(code, false, ch, mods);
        return taken;
    }
    void FocusOn(int16_t d, int16_t i) { ASSERT_EQ(SetDialogueFocus(d, i), 1); }
};

TEST_F(Focus, TabAndShiftTabFollowTheRingPastItemsThatCannotTakeFocus) {
    const int16_t f = Show("F");
    FocusOn(f, 1);
    const int16_t forward[] = {6, 7, 1, 6};
    for (int16_t expected : forward) {
        EXPECT_EQ(Key(kTabKeyCode, 9), 0);
        EXPECT_EQ(gActiveItem, expected);
    }
    const int16_t backward[] = {1, 7, 6, 1};
    for (int16_t expected : backward) {
        Key(kTabKeyCode, 9, 0x1);
        EXPECT_EQ(gActiveItem, expected);
    }
    EXPECT_EQ(IsItemReachable(f, 4), 0);
    EXPECT_EQ(IsItemReachable(f, 2), 0);
    EXPECT_EQ(IsItemReachable(f, 3), 1);
    EXPECT_EQ(NextTabItem(f, 1, 1), 6);
    EXPECT_EQ(NextTabItem(9, 1, 1), 1);
}

TEST_F(Focus, TabWithOneStopLeavesTheFocus) {
    const int16_t g = Show("G");
    FocusOn(g, 1);
    gSeenMessages.clear();
    Key(kTabKeyCode, 9);
    EXPECT_EQ(gActiveItem, 1);
    for (const SeenMessage& m : gSeenMessages) EXPECT_NE(m.code, DIALMSG_FOCUS);
}

TEST_F(Focus, EnterGoesToTheDefaultItemAndReachesIt) {
    const int16_t f = Show("F");
    FocusOn(f, 1);
    gSeenMessages.clear();
    EXPECT_EQ(Key(kCodeEnter, 13), 1);
    EXPECT_EQ(gActiveItem, 6);
    EXPECT_EQ(FindDefaultItem(f), 6);
    // The same key goes to the item that has focus first, then, used, to the default item.
    EXPECT_EQ(gSeenMessages, (std::vector<SeenMessage>{{DIALMSG_INPUT, f, 1, DIALINPUT_KEY},
                                                       {DIALMSG_FOCUS, f, 1, FOCUS_LEAVING},
                                                       {DIALMSG_FOCUS, f, 6, FOCUS_ENTERING},
                                                       {DIALMSG_INPUT, f, 6, DIALINPUT_KEY}}));
    // Without a default item Enter finds nothing.
    const int16_t g = Show("G");
    FocusOn(g, 1);
    EXPECT_EQ(FindDefaultItem(g), -1);
    EXPECT_EQ(Key(kCodeEnter, 13), 0);
    EXPECT_EQ(gActiveDialogue, g);
}

TEST_F(Focus, HotKeysReachItemsOfTheFocusedAndOtherTopLevelDialogues) {
    const int16_t f = Show("F");
    const int16_t h = Show("H");
    const int16_t hc = Show("HC", h);
    FocusOn(f, 1);
    // A letter alone needs the item's leave; Alt+letter does not.
    EXPECT_EQ(Key(kCodeE, 'e'), 0);
    EXPECT_EQ(gActiveItem, 1);
    EXPECT_EQ(Key(kCodeE, 0, KEYMOD_ALT), 1);
    EXPECT_EQ(gActiveItem, 7);
    // An item of another top-level dialogue.
    gSeenMessages.clear();
    EXPECT_EQ(Key(kCodeZ, 0, KEYMOD_ALT), 1);
    EXPECT_EQ(gActiveDialogue, h);
    EXPECT_EQ(gActiveItem, 1);
    // The key reaches the focused item first; then F's root is asked to let focus go.
    ASSERT_GE(gSeenMessages.size(), 2u);
    EXPECT_EQ(gSeenMessages[0], (SeenMessage{DIALMSG_INPUT, f, 7, DIALINPUT_KEY}));
    EXPECT_EQ(gSeenMessages[1], (SeenMessage{DIALMSG_EXTERNAL, f, 0, EXTERNAL_USER_PICK}));
    EXPECT_EQ(gSeenMessages.back(), (SeenMessage{DIALMSG_INPUT, h, 1, DIALINPUT_KEY}));
    // A chained dialogue other than the focused one is not searched.
    FocusOn(f, 1);
    EXPECT_EQ(Key(kCodeQ, 0, KEYMOD_ALT), 0);
    EXPECT_EQ(gActiveDialogue, f);
    EXPECT_NE(hc, 0);
}

TEST_F(Focus, AToolboxGivesAKeyNothingTookBackToTheEngine) {
    const int16_t t = Show("T");
    FocusOn(t, 1);
    KeyboardDeviceKey(kCodeX, true, 'x', 0);
    T_DIALINPUT e{};
    ForgetDialogueKey();
    PollDialogueInput(&e);
    ASSERT_EQ(RouteInputEvent(&e), 1);
    DeliverInputEvent(&e);
    gKeyboardState->keyStates[kCodeX] = 0;  // the key taken from the engine meanwhile
    EXPECT_EQ(HandleDialogueKey(&e), 0);
    EXPECT_EQ(gKeyboardState->keyStates[kCodeX], 0x02);
    EXPECT_EQ(gDialogueKeyPresent, 0);
    // Outside a key of this pass nothing is done.
    EXPECT_EQ(HandleDialogueKey(&e), 0);
}

TEST_F(Focus, FocusFollowsTheChainDownAndBack) {
    const int16_t f = Show("F");
    const int16_t g = Show("G", f);
    FocusOn(f, 7);
    EXPECT_EQ(DialogueFocusRelation(g, 1), FOCUS_BELOW_IN_CHAIN);
    EXPECT_EQ(FocusChainChild(), 1);
    EXPECT_EQ(gActiveDialogue, g);
    EXPECT_EQ(gActiveItem, 1);
    EXPECT_EQ(gOpenDialogues[f].returnItem, 7);
    EXPECT_EQ(DialogueFocusRelation(f, 1), FOCUS_UNRELATED);
    EXPECT_EQ(FocusChainParent(), 1);
    EXPECT_EQ(gActiveDialogue, f);
    EXPECT_EQ(gActiveItem, 7);
    EXPECT_EQ(FocusChainChild(), 1);
    // A focus change across dialogues settles through the focused root.
    EXPECT_EQ(SendFocusChange(f, 6, EXTERNAL_USER_PICK), 1);
    EXPECT_EQ(gActiveDialogue, f);
    EXPECT_EQ(gActiveItem, 6);
}

}  // namespace
