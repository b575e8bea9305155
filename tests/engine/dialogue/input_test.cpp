// Dialogue input through the headless host's pointer, keyboard and clock:
// enter and leave, press, click, double click and release by the timings,
// held-button repeat, moves, keys, pointer capture, which region is hit, and
// the routing and delivery of events to items with the focus moving first.
#include "engine/dialogue/input.h"

#include <gtest/gtest.h>

#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/stacking.h"
#include "host/headless/headless_host.h"
#include "tests/engine/dialogue/screen_support.h"

namespace {

// I: 20..119 x 20..79. Item 1 25..54 x 25..44 with child 3 at 27..36 x 27..36;
// item 2 70..99 x 25..44; item 4 25..54 x 55..69 is disabled.
const char* kInput =
    "dialogue I dialog\n"
    "    rect 20 20 100 60\n"
    "    background 3\n"
    "    item 1 box\n"
    "        rect 5 5 30 20\n"
    "        style active\n"
    "        item 3 box\n"
    "            rect 2 2 10 10\n"
    "            style active\n"
    "    item 2 box\n"
    "        rect 50 5 30 20\n"
    "        style active\n"
    "    item 4 box\n"
    "        rect 5 35 30 15\n"
    "        style active|disabled\n"
    "dialogue J dialog\n"
    "    rect 150 20 60 60\n"
    "    flags raise\n"
    "    background 15\n"
    "    item 1 box\n"
    "        rect 0 0 0 10\n"
    "        style active|drag-dialogue\n"
    "    item 2 box\n"
    "        rect 5 20 20 10\n"
    "        style active|immediate\n"
    "    item 3 box\n"
    "        rect 30 20 20 10\n"
    "        style active|hover\n"
    "dialogue K dialog\n"
    "    rect 160 30 60 60\n"
    "    background 13\n";

struct Input : DialogueScreen {
    void SetUp() override {
        DialogueScreen::SetUp();
        gPaintedKinds = 0xFFFE;
        UseWorldDialogues(kInput);
    }
    int16_t Show(const char* name) {
        const int16_t n = OpenDialogue(FindResourceDialogue(name), 0, nullptr);
        EXPECT_GE(n, 1);
        DrawDialogue(n, 1);
        return n;
    }
    T_DIALINPUT Poll(uint32_t t, int16_t x, int16_t y, uint16_t buttons) {
        gTimingDeviceStatus->milliseconds = int32_t(t);
        PointerDeviceSet(x, y, buttons);
        T_DIALINPUT e{};
        PollDialogueInput(&e);
        return e;
    }
    // One pass of a run: poll, route, deliver; the answer, 0 when not routed.
    int32_t Pass(uint32_t t, int16_t x, int16_t y, uint16_t buttons, T_DIALINPUT* out = nullptr) {
        T_DIALINPUT e = Poll(t, x, y, buttons);
        ForgetDialogueKey();
        int32_t answer = 0;
        if (RouteInputEvent(&e)) answer = DeliverInputEvent(&e);
        if (out) *out = e;
        return answer;
    }
};

TEST_F(Input, PointerEventsFollowTheTimings) {
    Show("I");
    struct Step {
        uint32_t t;
        int16_t x, y;
        uint16_t buttons;
        int16_t kind, item;
        uint16_t changed;
    };
    const Step steps[] = {
        {0, 75, 30, 0, DIALINPUT_ENTER, 2, 0},
        {10, 75, 30, 1, DIALINPUT_PRESS, 2, 1},
        {100, 77, 31, 0, DIALINPUT_CLICK, 2, 1},            // 90 ms, 2 and 1 pixels
        {150, 77, 31, 1, DIALINPUT_PRESS, 2, 1},
        {300, 77, 31, 0, DIALINPUT_DOUBLE_CLICK, 2, 1},     // 290 ms after the first click's press
        {1000, 77, 31, 1, DIALINPUT_PRESS, 2, 1},
        {1250, 77, 31, 0, DIALINPUT_RELEASE, 2, 1},         // held 250 ms
        {1300, 77, 31, 1, DIALINPUT_PRESS, 2, 1},
        {1310, 99, 44, 1, DIALINPUT_MOVE, 2, 0},
        {1320, 99, 44, 0, DIALINPUT_RELEASE, 2, 1},         // 22 and 13 pixels away
        {1330, 99, 44, 0, DIALINPUT_NONE, 2, 0},
        // Held: the first repeat after more than 300 ms, then every more than 80 ms.
        {2000, 99, 44, 1, DIALINPUT_PRESS, 2, 1},
        {2010, 99, 44, 1, DIALINPUT_NONE, 2, 0},
        {2310, 99, 44, 1, DIALINPUT_NONE, 2, 0},
        {2311, 99, 44, 1, DIALINPUT_REPEAT, 2, 1},
        {2391, 99, 44, 1, DIALINPUT_NONE, 2, 0},
        {2392, 99, 44, 1, DIALINPUT_REPEAT, 2, 1},
        {2473, 99, 44, 1, DIALINPUT_REPEAT, 2, 1},
        {3000, 99, 44, 0, DIALINPUT_RELEASE, 2, 1},
        // From region to region: leave the old one, then enter the new one.
        {3010, 50, 40, 0, DIALINPUT_LEAVE, 2, 0},
        {3020, 50, 40, 0, DIALINPUT_ENTER, 1, 0},
        // A child's region comes before its parent's.
        {3030, 30, 30, 0, DIALINPUT_LEAVE, 1, 0},
        {3040, 30, 30, 0, DIALINPUT_ENTER, 3, 0},
        // A disabled item's region is never hit: inside the dialogue, on no region.
        {3050, 30, 60, 0, DIALINPUT_LEAVE, 3, 0},
        {3060, 30, 60, 0, DIALINPUT_NONE, -1, 0},
        // Outside every dialogue: the background.
        {3070, 300, 200, 0, DIALINPUT_ENTER, 0, 0},
        // A jump into an item with the button going down between two polls:
        // the crossing first, then the press inside the item.
        {3080, 75, 30, 1, DIALINPUT_LEAVE, 0, 0},
        {3090, 75, 30, 1, DIALINPUT_ENTER, 2, 0},
        {3100, 75, 30, 1, DIALINPUT_PRESS, 2, 1},
    };
    for (const Step& s : steps) {
        const T_DIALINPUT e = Poll(s.t, s.x, s.y, s.buttons);
        EXPECT_EQ(e.kind, s.kind) << "t " << s.t;
        EXPECT_EQ(e.item, s.item) << "t " << s.t;
        EXPECT_EQ(e.character, s.changed) << "t " << s.t;
        EXPECT_EQ(e.time, s.t);
        if (s.item > 0) {
            EXPECT_EQ(e.dialogue, 1) << "t " << s.t;
        }
    }
}

TEST_F(Input, TheTimingsComeFromTheSettings) {
    Show("I");
    gRepeatDelay = 100;
    gRepeatInterval = 20;
    gClickTime = 50;
    Poll(0, 75, 30, 0);
    Poll(10, 75, 30, 1);
    EXPECT_EQ(Poll(70, 75, 30, 0).kind, DIALINPUT_RELEASE);  // 60 ms is no click now
    Poll(100, 75, 30, 1);
    Poll(110, 75, 30, 1);
    EXPECT_EQ(Poll(211, 75, 30, 1).kind, DIALINPUT_REPEAT);
    EXPECT_EQ(Poll(232, 75, 30, 1).kind, DIALINPUT_REPEAT);
}

TEST_F(Input, KeysAndCapturedPointerEvents) {
    Show("I");
    Poll(0, 75, 30, 0);
    KeyboardDeviceKey(0x1E, true, 'a', 0x8);
    T_DIALINPUT e = Poll(5, 75, 30, 0);
    EXPECT_EQ(e.kind, DIALINPUT_KEY);
    EXPECT_EQ(e.character, 'a');
    EXPECT_EQ(e.keyCode, 0x1E);
    EXPECT_EQ(e.modifiers, 0x8);
    EXPECT_EQ(e.item, 2);  // the previous state's
    EXPECT_EQ(gDialogueKeyPresent, 1);
    EXPECT_EQ(gDialogueKeySnapshot[0x1E], 0x02);

    // With the pointer captured, leaving the item keeps the events coming to it.
    gItemCapture = 1;
    e = Poll(10, 200, 200, 0);
    EXPECT_EQ(e.kind, DIALINPUT_MOVE);
    EXPECT_EQ(e.item, 2);
    gItemCapture = 0;
    EXPECT_EQ(Poll(20, 200, 200, 0).kind, DIALINPUT_LEAVE);
}

TEST_F(Input, EventsMoveTheFocusAndReachTheItem) {
    Show("I");
    Pass(0, 75, 30, 0);
    EXPECT_TRUE(gSeenMessages.empty());  // entering takes no focus
    EXPECT_EQ(Pass(10, 75, 30, 1), DELIVER_GO_ON);
    EXPECT_EQ(gActiveDialogue, 1);
    EXPECT_EQ(gActiveItem, 2);
    EXPECT_EQ(Pass(50, 75, 30, 0), DELIVER_GO_ON);
    const std::vector<SeenMessage> expected = {
        {DIALMSG_EXTERNAL, 0, 0, EXTERNAL_USER_PICK},  // the background's root lets focus go
        {DIALMSG_FOCUS, 0, 0, FOCUS_LEAVING},
        {DIALMSG_FOCUS, 1, 2, FOCUS_ENTERING},
        {DIALMSG_INPUT, 1, 2, DIALINPUT_PRESS},
        {DIALMSG_INPUT, 1, 2, DIALINPUT_CLICK},
    };
    EXPECT_EQ(gSeenMessages, expected);

    // A press on another item of the same dialogue moves focus there first
    // (leaving item 2 is the focused item's event; entering item 1 is no one's).
    Pass(60, 40, 40, 0);
    Pass(65, 40, 40, 0);
    gSeenMessages.clear();
    Pass(70, 40, 40, 1);
    EXPECT_EQ(gActiveItem, 1);
    EXPECT_EQ(gSeenMessages, (std::vector<SeenMessage>{{DIALMSG_FOCUS, 1, 2, FOCUS_LEAVING},
                                                       {DIALMSG_FOCUS, 1, 1, FOCUS_ENTERING},
                                                       {DIALMSG_INPUT, 1, 1, DIALINPUT_PRESS}}));
    // A refused focus leaves everything as it was.
    gRefuseFocusItem = 1;
    Pass(80, 40, 40, 0);
    Pass(90, 75, 30, 0);
    Pass(91, 75, 30, 0);
    gSeenMessages.clear();
    EXPECT_EQ(Pass(100, 75, 30, 1), 0);
    EXPECT_EQ(gActiveItem, 1);
    EXPECT_EQ(gSeenMessages, (std::vector<SeenMessage>{{DIALMSG_FOCUS, 1, 1, FOCUS_LEAVING}}));
    gRefuseFocusItem = -1;
}

TEST_F(Input, ClicksOnRegionsThatTakeNoneArriveAsReleases) {
    gPaintedKinds = 0xFFFE & ~(DIALINPUT_CLICK | DIALINPUT_DOUBLE_CLICK);
    Show("I");
    Pass(0, 75, 30, 0);
    Pass(10, 75, 30, 1);
    T_DIALINPUT e;
    Pass(20, 75, 30, 0, &e);
    EXPECT_EQ(e.kind, DIALINPUT_RELEASE);
    Pass(30, 75, 30, 1);
    Pass(40, 75, 30, 0, &e);
    EXPECT_EQ(e.kind, DIALINPUT_RELEASE);
    EXPECT_EQ(gSeenMessages.back(), (SeenMessage{DIALMSG_INPUT, 1, 2, DIALINPUT_RELEASE}));
}

TEST_F(Input, ItemStylesDecideTheAnswer) {
    Show("I");
    const int16_t j = Show("J");
    ASSERT_EQ(j, 2);
    // Hovering is enough for a hover item.
    Pass(0, 187, 45, 0);
    EXPECT_EQ(gActiveDialogue, 2);
    EXPECT_EQ(gActiveItem, 3);
    // An immediate item is chosen by a press and gets no input message.
    Pass(10, 160, 45, 0);
    Pass(15, 160, 45, 0);
    gSeenMessages.clear();
    EXPECT_EQ(Pass(20, 160, 45, 1), DELIVER_CHOOSE);
    EXPECT_EQ(gActiveItem, 2);
    for (const SeenMessage& m : gSeenMessages) EXPECT_NE(m.code, DIALMSG_INPUT);
    Pass(30, 160, 45, 0);
    // An item that asks for its dialogue to close ends the pass with it closed.
    gInputAnswer[3] = kAnswerClose;
    Pass(40, 187, 45, 0);
    EXPECT_EQ(Pass(45, 187, 45, 0), DELIVER_PASS_OVER);  // entering the hover item reaches it
    EXPECT_EQ(gActiveDialogue, 0);
    EXPECT_EQ(gOpenDialogueCount, 1);
    gInputAnswer[3] = 0;
}

TEST_F(Input, ARaiseDialogueComesToTheTopAndADragItemMovesIt) {
    Show("J");
    Show("K");  // over J: 160..219 x 30..89
    Pass(0, 152, 22, 0);
    PointerDeviceSet(152, 22, 1);
    HeadlessPost([] { PointerDeviceSet(132, 42, 0); });
    T_DIALINPUT e;
    EXPECT_EQ(Pass(10, 152, 22, 1, &e), DELIVER_PASS_OVER);
    EXPECT_EQ(e.dialogue, 2);  // J raised over K
    EXPECT_EQ(gOpenDialogues[2].items[0].x0, 130);
    EXPECT_EQ(gOpenDialogues[2].items[0].y0, 40);
    EXPECT_EQ(At(165, 50), 15);  // J over K
}

}  // namespace
