// The item-type dispatcher: handlers by type, the nesting limit, the dispatch
// context saved and restored around nested dispatches, and the placement of
// DrawDialItem.
#include "engine/dialogue/items.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/bytes.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "tests/engine/dialogue/dialogue_test_support.h"

namespace {

struct Seen {
    uint16_t msg;
    int16_t dialogue, item;
    int16_t x0, y0, x1, y1;
    int16_t depth;
};
std::vector<Seen> gSeen;
int32_t gCalls;

int32_t Record(T_DIALMSG* m) {
    gSeen.push_back({m->msg, gDispatchDialogue, gDispatchItemNumber, m->x0, m->y0, m->x1, m->y1, gDispatchDepth});
    return m->msg == DIALMSG_DRAW ? 0 : 7;
}

// Dispatches itself again, one level deeper each time, as long as it may.
int32_t Nest(T_DIALMSG* m) {
    ++gCalls;
    T_DIALMSG inner = *m;
    inner.itemNumber = static_cast<int16_t>(m->itemNumber + 1);
    DialItemDispatch(&inner);
    return 1;
}

uint8_t* Item(int number) { return FindDialItem(FindResourceDialogue("D"), number); }

// Every test starts with no handlers and nothing seen.
struct ItemDispatch : ::testing::Test {
    KeptItemHandlers keptHandlers;
    void SetUp() override {
        for (T_ITEMHANDLER& h : gDialItemHandlers) h = nullptr;
        gSeen.clear();
        gCalls = 0;
    }
};

}  // namespace

TEST_F(ItemDispatch, HandlersByTypeAndTypesWithout) {
    UseWorldDialogues("dialogue D dialog\n    item 1 text\n    item 2 type4\n    item 3 box\n");
    gDialItemHandlers[DIALITEM_TEXT] = Record;
    T_DIALMSG m;
    m.msg = DIALMSG_INPUT;
    m.item = Item(1);
    m.dialogue = 3;
    m.itemNumber = 1;
    EXPECT_EQ(DialItemDispatch(&m), 7);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].dialogue, 3);
    EXPECT_EQ(gSeen[0].item, 1);
    EXPECT_EQ(gSeen[0].depth, 1);
    // Type 4 and types without an installed handler answer 0; the depth stays 0.
    for (int n : {2, 3}) {
        m.item = Item(n);
        EXPECT_EQ(DialItemDispatch(&m), 0);
    }
    // A type word outside 0..28.
    std::vector<uint8_t> bogus(Item(1), Item(1) + 78);
    StoreI16(bogus.data(), ITEMREC_TYPE, 40);
    m.item = bogus.data();
    EXPECT_EQ(DialItemDispatch(&m), 0);
    EXPECT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gDispatchDepth, 0);
    EXPECT_EQ(gDispatchDialogue, -1);
    EXPECT_EQ(gDispatchItem, nullptr);
}

TEST_F(ItemDispatch, TwentyOneNestedDispatchesAndNoMore) {
    UseWorldDialogues("dialogue D dialog\n    item 1 text\n");
    gDialItemHandlers[DIALITEM_TEXT] = Nest;
    T_DIALMSG m;
    m.msg = DIALMSG_INPUT;
    m.item = Item(1);
    m.itemNumber = 100;
    EXPECT_EQ(DialItemDispatch(&m), 1);
    EXPECT_EQ(gCalls, 21);  // depths 0..20 start a dispatch; the 22nd is dropped
    EXPECT_EQ(gDispatchDepth, 0);
    EXPECT_EQ(gDispatchItemNumber, -1);
}

namespace {
// Checks that its own context is back after dispatching to another item.
bool gContextKept;
int32_t Outer(T_DIALMSG* m) {
    T_DIALMSG inner = *m;
    inner.item = Item(2);
    inner.dialogue = 5;
    inner.itemNumber = 2;
    DialItemDispatch(&inner);
    gContextKept = gDispatchItem == m->item && gDispatchDialogue == 4 && gDispatchItemNumber == 1 &&
                   gDispatchRoot == m->root;
    return 0;
}
}  // namespace

TEST_F(ItemDispatch, NestedDispatchRestoresTheContext) {
    UseWorldDialogues("dialogue D dialog\n    item 1 text\n    item 2 box\n");
    gDialItemHandlers[DIALITEM_TEXT] = Outer;
    gDialItemHandlers[DIALITEM_BOX] = Record;
    T_DIALMSG m;
    m.root = FindResourceDialogue("D");
    m.item = Item(1);
    m.dialogue = 4;
    m.itemNumber = 1;
    DialItemDispatch(&m);
    EXPECT_TRUE(gContextKept);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].dialogue, 5);
    EXPECT_EQ(gSeen[0].depth, 2);
}

TEST_F(ItemDispatch, DrawDialItemPlacesTheItemInItsParent) {
    UseWorldDialogues(
        "dialogue D dialog\n"
        "    item 1 box\n"
        "        rect centre 10 40 5\n"
        "    item 2 box\n"
        "        rect -50 -20 0 0\n"
        "    item 3 box\n"
        "        rect 10 centre -5 -30\n");
    gDialItemHandlers[DIALITEM_BOX] = Record;
    DrawDialItem(nullptr, 0, 0, 99, 99);
    EXPECT_TRUE(gSeen.empty());
    for (int n = 1; n <= 3; ++n) DrawDialItem(Item(n), 0, 0, 99, 99);
    ASSERT_EQ(gSeen.size(), 3u);
    // Centred: (0 + 99 - 40 - 1) >> 1 = 29 .. 68; y 10 .. 14.
    EXPECT_EQ((std::vector<int>{gSeen[0].x0, gSeen[0].y0, gSeen[0].x1, gSeen[0].y1}), (std::vector<int>{29, 10, 68, 14}));
    // From the far edge with no size: half the parent (50) from 99 - 50 = 49,
    // 49 .. 98; and from 99 - 20 = 79, 79 .. 128, as an open dialogue lays it out.
    EXPECT_EQ((std::vector<int>{gSeen[1].x0, gSeen[1].y0, gSeen[1].x1, gSeen[1].y1}), (std::vector<int>{49, 79, 98, 128}));
    // Width -5 reaches the far edge less 5: 10 .. 94. Centred with no size:
    // half the parent, (100 - 50 - 1) >> 1 = 24, 24 .. 73.
    EXPECT_EQ((std::vector<int>{gSeen[2].x0, gSeen[2].y0, gSeen[2].x1, gSeen[2].y1}), (std::vector<int>{10, 24, 94, 73}));
    for (const Seen& s : gSeen) EXPECT_EQ(s.depth, 1);
}
