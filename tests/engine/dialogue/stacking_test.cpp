// Dialogues on the screen: drawing with the screen saved under each, closing
// in either order, raising, dragging with the background restored, dialogues
// without a saved background, floating toolboxes hidden and refreshed, and
// the size of a screen capture.
#include "engine/dialogue/stacking.h"

#include <gtest/gtest.h>

#include "engine/dialogue/focus.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "tests/engine/dialogue/screen_support.h"

namespace {

// A over B over C: A 10..69 x 10..49, B 40..99 x 30..69 (chained to nothing),
// C 70..129 x 50..89; A holds a button-framed box.
const char* kThree =
    "dialogue A dialog\n"
    "    rect 10 10 60 40\n"
    "    background 3\n"
    "    item 1 box\n"
    "        rect 4 4 20 10\n"
    "        style frame-button|active\n"
    "        background 13\n"
    "dialogue B dialog\n"
    "    rect 40 30 60 40\n"
    "    background 13\n"
    "dialogue C dialog\n"
    "    rect 70 50 60 40\n"
    "    background 15\n"
    "dialogue N dialog\n"
    "    rect 20 20 30 30\n"
    "    flags nobackground\n"
    "    background 7\n"
    "dialogue T toolbox\n"
    "    rect 200 100 40 30\n"
    "    flags nonblocking|refresh|floating\n"
    "    background 8\n";

struct Stacking : DialogueScreen {
    void SetUp() override {
        DialogueScreen::SetUp();
        UseWorldDialogues(kThree);
    }
    int16_t Show(const char* name, int16_t parent = 0) {
        const int16_t n = OpenDialogue(FindResourceDialogue(name), parent, nullptr);
        EXPECT_GE(n, 1) << name;
        DrawDialogue(n, 1);
        return n;
    }
    std::string NameOf(int16_t n) const {
        return static_cast<const char*>(GetDialPointer(gOpenDialogues[n].root, SLOT_ROOT_NAME));
    }
};

TEST_F(Stacking, OverlappingDialoguesDrawInStackingOrderAndCloseInEitherOrder) {
    const auto scene = Frame();
    Show("A");
    Show("B");
    Show("C");
    ASSERT_NE(gOpenDialogues[1].background, nullptr);
    EXPECT_EQ(At(12, 12), 3);   // A alone
    EXPECT_EQ(At(50, 40), 13);  // B over A
    EXPECT_EQ(At(80, 60), 15);  // C over B
    EXPECT_EQ(At(14, 14), 1);   // the box's outer frame line
    EXPECT_EQ(At(9, 9), 100 + (9 / 4 + 9 / 4) % 7);
    EXPECT_EQ(gDialogueScreenDirty, 0);  // presented
    const auto three = Frame();
    // Redrawing the lowest takes the two above it down and puts them back.
    DrawDialogue(1, 1);
    EXPECT_EQ(Frame(), three);

    // Closing in any order gives the screen back exactly.
    const std::vector<std::vector<int16_t>> orders = {{1, 1, 1}, {3, 2, 1}, {2, 1, 1}};
    for (const auto& order : orders) {
        for (int16_t n : order) ASSERT_EQ(CloseDialogue(n, 1), 1);
        EXPECT_EQ(Frame(), scene) << order[0] << order[1] << order[2];
        Show("A");
        Show("B");
        Show("C");
        EXPECT_EQ(Frame(), three);
    }
}

TEST_F(Stacking, RaisingTheLowestDrawsItLastAndRenumbersLinksAndFocus) {
    Show("B");
    Show("C", 1);
    Show("A");
    const auto expected = Frame();
    ASSERT_EQ(CloseAllDialogues(), 3);

    Show("A");
    Show("B");
    Show("C", 2);
    gActiveDialogue = 1;
    gCaretDialogue = 2;
    EXPECT_EQ(RaiseDialogue(1), 3);
    EXPECT_EQ(NameOf(1), "B");
    EXPECT_EQ(NameOf(2), "C");
    EXPECT_EQ(NameOf(3), "A");
    EXPECT_EQ(gOpenDialogues[1].child, 2);
    EXPECT_EQ(gOpenDialogues[2].parent, 1);
    EXPECT_EQ(gActiveDialogue, 3);
    EXPECT_EQ(gCaretDialogue, 1);
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(At(50, 40), 3);  // A over B now

    // The top one stays where it is.
    EXPECT_EQ(RaiseDialogue(3), 3);
    EXPECT_EQ(NameOf(3), "A");
    EXPECT_EQ(Frame(), expected);
    gActiveDialogue = 0;
    gCaretDialogue = 0;
}

TEST_F(Stacking, DraggingMovesTheDialogueAndRestoresWhereItWas) {
    const auto scene = Frame();
    Show("A");
    Show("B");
    const T_DIALREGION region = gOpenDialogues[1].regions[0];
    // Pressed at (12, 12), released 30 right and 5 down.
    PointerDeviceSet(12, 12, 1);
    HeadlessPost([] { PointerDeviceSet(42, 17, 0); });
    MoveDialogue(1);
    const T_ITEMSTATE& root = gOpenDialogues[1].items[0];
    EXPECT_EQ((std::vector<int>{root.x0, root.y0, root.x1, root.y1}), (std::vector<int>{40, 15, 99, 54}));
    EXPECT_EQ(gOpenDialogues[1].items[1].x0, 44);
    EXPECT_EQ(gOpenDialogues[1].regions[0].x0, region.x0 + 30);
    EXPECT_EQ(gOpenDialogues[1].regions[0].y1, region.y1 + 5);
    EXPECT_EQ(gOpenDialogues[1].regionsUsed, 1);  // drawn again, the box keeps its one region
    EXPECT_EQ(GetDialValue(gOpenDialogues[1].root, SLOT_X), 40);
    EXPECT_EQ(GetDialValue(gOpenDialogues[1].root, SLOT_Y), 15);
    EXPECT_EQ(At(15, 12), 100 + (15 / 4 + 12 / 4) % 7);  // the old place shows the scene again
    EXPECT_EQ(At(60, 35), 13);                          // B still over A
    EXPECT_EQ(At(45, 16), 3);
    const auto moved = Frame();

    // The same screen as A opened at its new place under B; closing gives the scene.
    ASSERT_EQ(CloseAllDialogues(), 2);
    EXPECT_EQ(Frame(), scene);
    Show("A");
    Show("B");
    EXPECT_EQ(Frame(), moved);
}

TEST_F(Stacking, EscapeDuringADragLeavesTheDialogueWhereItWas) {
    Show("A");
    const auto before = Frame();
    PointerDeviceSet(12, 12, 1);
    HeadlessPost([] {
        PointerDeviceSet(80, 60, 1);
        KeyboardDeviceKey(kEscapeKeyCode, true, kEscapeCharacter, 0);
    });
    MoveDialogue(1);
    EXPECT_EQ(gOpenDialogues[1].items[0].x0, 10);
    EXPECT_EQ(gOpenDialogues[1].items[0].y0, 10);
    EXPECT_EQ(Frame(), before);
}

TEST_F(Stacking, ADragStaysOnTheScreen) {
    Show("A");
    PointerDeviceSet(12, 12, 1);
    HeadlessPost([] { PointerDeviceSet(0, 0, 0); });
    MoveDialogue(1);
    EXPECT_EQ(gOpenDialogues[1].items[0].x0, 0);
    EXPECT_EQ(gOpenDialogues[1].items[0].y0, 0);
    PointerDeviceSet(5, 5, 1);
    HeadlessPost([this] { PointerDeviceSet(int16_t(W - 1), int16_t(H - 1), 0); });
    MoveDialogue(1);
    EXPECT_EQ(gOpenDialogues[1].items[0].x1, W - 1);
    EXPECT_EQ(gOpenDialogues[1].items[0].y1, H - 1);
}

TEST_F(Stacking, ADialogueWithoutBackgroundIsDrawnAndClosedWithoutCapture) {
    const int16_t n = Show("N");
    EXPECT_EQ(gOpenDialogues[n].background, nullptr);
    EXPECT_EQ(At(25, 25), 7);
    ASSERT_EQ(CloseDialogue(n, 1), 1);
    EXPECT_EQ(At(25, 25), 7);  // nothing to put back
}

TEST_F(Stacking, AFloatingToolboxIsHiddenAfterARunAndRefreshedOverTheNewScreen) {
    Show("A");
    const int16_t t = Show("T");
    const auto shown = Frame();
    HideFloatingDialogues(1);
    EXPECT_EQ(gOpenDialogueCount, 2);
    EXPECT_EQ(At(210, 110), 100 + (210 / 4 + 110 / 4) % 7);
    EXPECT_EQ(At(12, 12), 3);  // A is not floating and stays
    // The 3D view draws something new under the toolbox before the next run.
    for (int y = 100; y < 130; ++y)
        for (int x = 200; x < 240; ++x) Pixels()[y * W + x] = 42;
    const auto newScreen = Frame();
    EXPECT_EQ(RefreshFloatingDialogues(1), 0);
    EXPECT_EQ(At(210, 110), 8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < 200 || x >= 240 || y < 100 || y >= 130) {
                ASSERT_EQ(At(x, y), shown[size_t(y * W + x)]);
            }
    HideFloatingDialogues(1);
    EXPECT_EQ(Frame(), newScreen);
    EXPECT_EQ(t, 2);
}

TEST_F(Stacking, ACaptureNeedsItsPixelsAndTheDisplaysSpareBytes) {
    // The software display's full capture is 10 + W x H bytes: 8 bits a pixel,
    // and (w x h x 8 + 8 x 10) / 8 + 4 bytes for a w x h rectangle.
    EXPECT_EQ(ScreenRectSize(0, 0, 9, 4), 10 * 5 + 14);
    EXPECT_EQ(ScreenRectSize(9, 4, 0, 0), 10 * 5 + 14);
    EXPECT_EQ(ScreenRectSize(3, 3, 3, 3), 15);
    void* capture = SaveScreenRect(30, 40, 20, 35);  // corners in either order
    ASSERT_NE(capture, nullptr);
    const auto before = Frame();
    Clear(5);
    RestoreScreenRect(capture);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 20 && x <= 30 && y >= 35 && y <= 40;
            ASSERT_EQ(At(x, y), inside ? before[size_t(y * W + x)] : 5) << x << "," << y;
        }
}

}  // namespace
