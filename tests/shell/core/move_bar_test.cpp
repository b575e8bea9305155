// The move bar's logic: its layouts, its hit test along the button masks,
// the drag step's dead zones, speeds and modifiers, the help window after
// idle clicks, and the held buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "shell/core/move_bar.h"
#include "shell/core/shell_state.h"

namespace {

struct Window : T_MOVEBARWINDOW {
    int32_t x = 0, y = 0;
    int helpWindows = 0, menus = 0, redraws = 0;
    bool captured = false;
    std::string status;
    void Redraw() override { ++redraws; }
    bool CursorPosition(int32_t* px, int32_t* py) override {
        *px = x;
        *py = y;
        return true;
    }
    void Capture(bool on) override { captured = on; }
    void StatusText(const std::string& text) override { status = text; }
    void ShowHelpWindow() override { ++helpWindows; }
    void OpenMenu(int32_t, int32_t, bool) override { ++menus; }
    bool OpenSharedWorld() override { return false; }
};

// Channel c: code 0x100 + c for the negative direction, 0x200 + c for the positive one.
constexpr uint32_t Negative(int c) { return 0x100u + uint32_t(c); }
constexpr uint32_t Positive(int c) { return 0x200u + uint32_t(c); }

struct MoveBarTest : ::testing::Test {
    uint8_t table[kViewTypeTableSize] = {};
    T_KEYBOARDSTATE keyboard{};
    uint8_t* savedTable = nullptr;
    T_KEYBOARDSTATE* savedKeyboard = nullptr;
    Window window;
    CKMXMoveBar bar{&window};

    void SetUp() override {
        for (int c = 0; c < 5; ++c) {
            StoreU32(table, size_t(VIEWTYPE_CHANNELS + kViewTypeChannelSize * c), Negative(c));
            StoreU32(table, size_t(VIEWTYPE_CHANNELS + kViewTypeChannelSize * c + 20), Positive(c));
            table[VIEWTYPE_CHANNEL_SPEEDS + c] = 3;
        }
        savedTable = gViewTypeTable;
        savedKeyboard = gKeyboardState;
        gViewTypeTable = table;
        gKeyboardState = &keyboard;
        gModeCode = uint32_t(MODE_BEHOLDER);
        gEventReadIndex = gEventWriteIndex;
        bar.ComputePadRows();
        bar.Relayout(431);
    }
    void TearDown() override {
        gViewTypeTable = savedTable;
        gKeyboardState = savedKeyboard;
        gModeCode = 0;
        gEngineStateFlags = 0;
    }
    // The events posted since the last call.
    static std::vector<std::pair<uint32_t, int16_t>> Posted() {
        std::vector<std::pair<uint32_t, int16_t>> out;
        for (; gEventReadIndex != gEventWriteIndex; gEventReadIndex = uint16_t((gEventReadIndex + 1) % kEventRingSize))
            if (gEventRing[gEventReadIndex].code) out.emplace_back(gEventRing[gEventReadIndex].code, gEventRing[gEventReadIndex].value);
        return out;
    }
    static int32_t Centre(int32_t b) { return gMoveBarArt.x[size_t(b)] + kMoveBarButtonWidths[size_t(b)] / 2; }
    // A drag of pad b from its centre by (dx, dy), one drag step.
    void Drag(int32_t b, int32_t dx, int32_t dy) {
        const int32_t x = Centre(b), y = 21;
        ASSERT_TRUE(bar.Press(x, y));
        window.x = x + dx;
        window.y = y + dy;
        bar.DragStep();
    }
};

}  // namespace

// Widths around the thresholds, the positions worked by hand from the layout rules.
TEST_F(MoveBarTest, LayoutsByWidthAndMode) {
    struct Case {
        uint32_t mode;
        int32_t width;
        int16_t layout;
        int32_t buttons;
        std::vector<uint16_t> x;
    };
    const Case cases[] = {
        {uint32_t(MODE_BEHOLDER), 431, 0, 7, {150, 189, 257, 400, 284, 315, 357}},
        {uint32_t(MODE_BEHOLDER), 800, 0, 7, {335, 374, 442, 769, 654, 685, 727}},
        {uint32_t(MODE_BEHOLDER), 430, 1, 4, {151, 190, 258, 399}},
        {uint32_t(MODE_BEHOLDER), 192, 1, 4, {32, 71, 139, 161}},
        {uint32_t(MODE_BEHOLDER), 191, 2, 3, {31, 70, 138}},
        {uint32_t(MODE_BEHOLDER), 100, 2, 3, {0, 39, 107}},
        {uint32_t(MODE_SHAPE_EDITOR), 800, 4, 3, {335, 374, 442}},
        {uint32_t(MODE_SHAPE_EDITOR), 430, 2, 3, {151, 190, 258}},
    };
    for (const Case& c : cases) {
        gModeCode = c.mode;
        bar.Relayout(c.width);
        EXPECT_EQ(gMoveBarArt.mode, c.layout) << c.width;
        EXPECT_EQ(MoveBarButtonCount(gMoveBarArt.mode), c.buttons) << c.width;
        for (size_t i = 0; i < c.x.size(); ++i) EXPECT_EQ(gMoveBarArt.x[i], c.x[i]) << c.width << " button " << i;
    }
}

// The masks decide: a cell's corner is outside its pad, a hidden button never hits.
TEST_F(MoveBarTest, HitTestFollowsTheMasksOfTheShownButtons) {
    EXPECT_EQ(bar.HitTest(Centre(0), 21), 0);
    EXPECT_EQ(bar.HitTest(gMoveBarArt.x[0], 0), -1);
    EXPECT_EQ(bar.HitTest(Centre(2), 21), 2);
    EXPECT_EQ(bar.HitTest(Centre(5), 21), 5);
    EXPECT_EQ(bar.HitTest(Centre(5), 2), -1);  // above the round button
    EXPECT_EQ(bar.HitTest(Centre(5), 42), -1);
    EXPECT_FALSE(bar.Press(5, 21));  // the left piece: not the bar's
    bar.Relayout(430);
    const int32_t levelAt = 284 + 15;  // where Level stood at width 431
    EXPECT_EQ(bar.HitTest(levelAt, 21), -1);
}

// Each case one drag step from a pad's centre; amounts worked by hand:
// dead zone |other| / 8 + 2, clamp to 127, halve, shift by speed - 3.
TEST_F(MoveBarTest, DragStepPostsScaledChannelCodes) {
    struct Case {
        const char* what;
        int32_t pad, dx, dy;
        uint8_t speedChannel, speed, modifiers;
        std::vector<std::pair<uint32_t, int16_t>> posted;
        uint16_t picture;
    };
    const Case cases[] = {
        // h = 40 - 2 = 38 -> 19; pad 0's horizontal axis is reversed: channel 0 negative.
        {"turn right", 0, 40, 0, 0, 3, 0, {{Negative(0), 19}}, DIR_RIGHT},
        // h = 10 - (20/8 + 2) = 6 -> 3, reversed: channel 0 negative; v = -20 + (10/8 + 2) = -17 -> -8.
        {"forward and right", 0, 10, -20, 0, 3, 0, {{Negative(0), 3}, {Negative(1), 8}}, DIR_UP_RIGHT},
        // Pad 2 takes no horizontal movement: v = -20 - 2 = -18 -> -9.
        {"look up", 2, 50, -20, 0, 3, 0, {{Negative(3), 9}}, DIR_UP},
        // Within the dead zone: h 2 <= 2, v 3 - 2 = 1 -> 0.
        {"dead zone", 1, 2, 3, 0, 3, 0, {}, DIR_NONE},
        // Pad 1: h = -30 + (130/8 + 2) = -12 -> -6 on channel 4; v = 130 - (30/8 + 2) = 125 -> 62 on
        // channel 2, speed 5: 62 << 2.
        {"slide left and sink", 1, -30, 130, 2, 5, 0, {{Negative(4), 6}, {Positive(2), 248}}, DIR_DOWN_LEFT},
        // A drag wider than the dead zone of the other axis: h 30 <= 300/8 + 2, nothing sideways.
        {"steep", 1, -30, 300, 2, 3, 0, {{Positive(2), 63}}, DIR_DOWN},
        // Shift and control: four times; 63 << 2 = 252 -> 1008.
        {"modifiers", 0, 0, 300, 1, 5, 0x05, {{Positive(1), 1008}}, DIR_DOWN},
        // Speed 1: 63 >> 2 = 15.
        {"slow", 0, 0, 300, 1, 1, 0, {{Positive(1), 15}}, DIR_DOWN},
        // Speed 22: 63 << 19 is capped at 0x7FFF.
        {"capped", 0, 0, 300, 1, 22, 0, {{Positive(1), 0x7FFF}}, DIR_DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table[VIEWTYPE_CHANNEL_SPEEDS + c.speedChannel] = c.speed;
        keyboard.modifiers = c.modifiers;
        Posted();
        Drag(c.pad, c.dx, c.dy);
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_EQ(bar.pictureColumn, c.picture);
        EXPECT_TRUE(bar.Release(window.x, window.y));
        EXPECT_FALSE(window.captured);
        EXPECT_EQ(gEngineStateFlags & ENGINE_MOVE_BAR_PRESS, 0u);
        for (int ch = 0; ch < 5; ++ch) table[VIEWTYPE_CHANNEL_SPEEDS + ch] = 3;
        keyboard.modifiers = 0;
    }
}

// Pad rows follow the table: a channel without its code or speed is off.
TEST_F(MoveBarTest, PadRowsFollowTheViewTypeTable) {
    EXPECT_EQ(bar.padRows, (std::array<uint16_t, 3>{PADROW_BOTH, PADROW_BOTH, 0}));
    StoreU32(table, size_t(VIEWTYPE_CHANNELS + kViewTypeChannelSize * 1), 0);  // walk: no code
    table[VIEWTYPE_CHANNEL_SPEEDS + 4] = 0;                                      // slide: no speed
    table[VIEWTYPE_CHANNEL_SPEEDS + 3] = 0;
    bar.ComputePadRows();
    EXPECT_EQ(bar.padRows, (std::array<uint16_t, 3>{PADROW_FIRST, PADROW_SECOND, 1}));
}

// Four clicks on pads without movement open the help on the fourth; a
// posted movement starts the count again.
TEST_F(MoveBarTest, IdleClicksOpenTheHelpWindow) {
    auto click = [&](int32_t pad) {
        bar.Press(Centre(pad), 21);
        bar.Release(Centre(pad), 21);
    };
    for (int i = 0; i < 3; ++i) click(i);
    EXPECT_EQ(window.helpWindows, 0);
    click(0);
    EXPECT_EQ(window.helpWindows, 1);
    EXPECT_EQ(bar.dragging, 0);  // the fourth press did not start a drag
    click(1);
    click(1);
    Drag(0, 0, -40);
    bar.Release(window.x, window.y);
    EXPECT_FALSE(Posted().empty());
    for (int i = 0; i < 3; ++i) click(2);
    EXPECT_EQ(window.helpWindows, 1);
    click(2);
    EXPECT_EQ(window.helpWindows, 2);
}

// Reset posts its code when released on itself, nothing when the pointer left it.
TEST_F(MoveBarTest, HeldButtonsActOnlyWhenReleasedOverThemselves) {
    Posted();
    ASSERT_TRUE(bar.Press(Centre(MOVEBAR_RESET), 21));
    EXPECT_EQ(bar.pictureColumn, 1);
    EXPECT_EQ(gEngineStateFlags & ENGINE_MOVE_BAR_PRESS, uint32_t(ENGINE_MOVE_BAR_PRESS));
    bar.Move(Centre(MOVEBAR_RESET) + 40, 21);
    EXPECT_EQ(bar.pictureColumn, 0);
    EXPECT_TRUE(bar.Release(Centre(MOVEBAR_RESET) + 40, 21));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(window.status, "Ready");

    ASSERT_TRUE(bar.Press(Centre(MOVEBAR_RESET), 21));
    bar.Release(Centre(MOVEBAR_RESET), 21);
    ASSERT_TRUE(bar.Press(Centre(MOVEBAR_LEVEL), 21));
    EXPECT_EQ(window.status, "Ensure that the view is level");
    bar.Release(Centre(MOVEBAR_LEVEL), 21);
    EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, int16_t>>{{FunctionCode(63), 0}, {FunctionCode(64), 0}}));
    EXPECT_EQ(gEngineStateFlags & ENGINE_MOVE_BAR_PRESS, 0u);

    // The menu button opens the menu; the right button does outside plug-in mode nothing.
    ASSERT_TRUE(bar.Press(Centre(MOVEBAR_MENU), 21));
    EXPECT_EQ(window.menus, 1);
    bar.MenuClosed();
    EXPECT_EQ(gEngineStateFlags & ENGINE_MOVE_BAR_PRESS, 0u);
    EXPECT_FALSE(bar.RightPress(Centre(0), 21));
}
