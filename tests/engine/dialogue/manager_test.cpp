// The dialogue manager: opening with the item index and layout, the open and
// close messages, chains and renumbering, closing by name and all together,
// saving and reopening around a reload, and the refusals.
#include "engine/dialogue/manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "tests/engine/dialogue/dialogue_test_support.h"

namespace {

// Messages the probe handler saw: code, dialogue, item.
struct Msg {
    uint16_t code;
    int16_t dialogue, item;
    bool operator==(const Msg&) const = default;
};
std::vector<Msg> gMsgs;
// Items that refuse to give the focus up, and items that take a private buffer at opening.
int16_t gRefuseFocusItem = -1;
int32_t gBufferSize;

int32_t Probe(T_DIALMSG* m) {
    gMsgs.push_back({m->msg, m->dialogue, m->itemNumber});
    if (m->msg == DIALMSG_OPEN && gBufferSize && m->itemNumber > 0) {
        void* b = AllocItemBuffer(gBufferSize);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(AllocItemBuffer(gBufferSize), nullptr);  // once per item
        EXPECT_EQ(GetItemBuffer(), b);
    }
    if (m->msg == DIALMSG_FOCUS && m->phase == FOCUS_LEAVING && m->itemNumber == gRefuseFocusItem) return 1;
    return 0;
}

// The shipped engine on its software display (320 x 240), with the probe as
// the handler of every type the test dialogues use.
struct DialogueManager : ::testing::Test {
    KeptItemHandlers keptHandlers;
    void SetUp() override {
        gMsgs.clear();
        ASSERT_EQ(InitEngine(nullptr), 0);
        ASSERT_NE(CurrentScreen(), nullptr);
        ASSERT_EQ(CurrentScreen()->width, 320);
        ASSERT_EQ(CurrentScreen()->height, 240);
        for (int t : {DIALITEM_MENU_ROOT, DIALITEM_DIALOG_ROOT, DIALITEM_TOOLBOX_ROOT, DIALITEM_BOX, DIALITEM_TEXT})
            gDialItemHandlers[t] = Probe;
        ResetDialogueManager();
    }
};

// Dialogues A .. G, each a 40 x 30 box at the top left with two text items.
std::string Small(const std::string& name) {
    return "dialogue " + name + " dialog\n    rect 0 0 40 30\n    item 1 text\n    item 2 text\n";
}
std::string Sevens() {
    std::string s;
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G"}) s += Small(n);
    return s;
}

int16_t Open(const char* name, int16_t parent = 0, void* data = nullptr) {
    return OpenDialogue(FindResourceDialogue(name), parent, data);
}
std::string NameOf(int16_t n) {
    return static_cast<const char*>(GetDialPointer(gOpenDialogues[n].root, SLOT_ROOT_NAME));
}
std::vector<int> Rect(int16_t n, int16_t item) {
    const T_ITEMSTATE& s = gOpenDialogues[n].items[item];
    return {s.x0, s.y0, s.x1, s.y1};
}

}  // namespace

TEST_F(DialogueManager, LayoutOnTheScreen) {
    UseWorldDialogues(
        "dialogue CENTRED dialog\n"
        "    rect centre 20 100 50\n"
        "    item 1 box\n"
        "        rect 10 5 0 -5\n"      // width to the far edge: 100 - 10
        "        item 3 text\n"
        "            rect -10 centre 0 8\n"  // from the far edge, half the parent: 45 wide
        "    item 2 box\n"
        "        rect 10 30 -5 10\n"     // width 100 - 10 - 5
        "dialogue EDGE dialog\n"
        "    rect -10 0 0 40\n");
    int16_t c = Open("CENTRED");
    ASSERT_EQ(c, 1);
    EXPECT_EQ(gOpenDialogues[c].indexSize, 4);
    EXPECT_EQ(Rect(c, 0), (std::vector<int>{109, 20, 208, 69}));  // (320 - 100 - 1) >> 1 = 109
    EXPECT_EQ(Rect(c, 1), (std::vector<int>{119, 25, 208, 64}));  // 90 x (50 - 5 - 5)
    EXPECT_EQ(Rect(c, 2), (std::vector<int>{119, 50, 203, 59}));  // 85 x 10
    // Item 3 in item 1's 90 x 40 box: width 45, x = -10 + 90 - 1 = 79 from 119;
    // centred height 8: (40 - 8 - 1) >> 1 = 15 from 25.
    EXPECT_EQ(Rect(c, 3), (std::vector<int>{198, 40, 242, 47}));
    EXPECT_EQ(gOpenDialogues[c].items[3].parent, 1);
    EXPECT_EQ(gOpenDialogues[c].items[0].parent, -1);
    // A root 160 wide (half the screen) at -10 + 320 - 1 = 309 is pushed back to 160.
    int16_t e = Open("EDGE");
    EXPECT_EQ(Rect(e, 0), (std::vector<int>{160, 0, 319, 39}));
    EXPECT_STREQ(gLastDialogueName, "EDGE");

    // A placement replaces the root's position for one opening only.
    ASSERT_EQ(CloseAllDialogues(), 2);
    PlaceNextDialogue(300, 5);
    c = Open("CENTRED");
    EXPECT_EQ(Rect(c, 0), (std::vector<int>{220, 5, 319, 54}));
    EXPECT_EQ(GetDialValue(gOpenDialogues[c].root, SLOT_X), kDialCentre);  // the slots kept
    EXPECT_EQ(GetDialValue(gOpenDialogues[c].root, SLOT_Y), 20);
    EXPECT_EQ(gNextDialogueX, -1);
    EXPECT_EQ(gNextDialogueY, -1);
    PlaceNextDialogue(-1, 400);  // outside the screen: the resource's own position
    e = Open("CENTRED");
    EXPECT_EQ(Rect(e, 0), (std::vector<int>{109, 20, 208, 69}));
}

TEST_F(DialogueManager, OpenAndCloseMessagesInNumberOrderAndBuffersFreed) {
    UseWorldDialogues("dialogue M dialog\n    rect 0 0 50 50\n    item 2 text\n    item 1 box\n");
    gBufferSize = 300;
    const size_t before = ArenaBytesInUse();
    int16_t n = Open("M");
    ASSERT_EQ(n, 1);
    EXPECT_EQ(gMsgs, (std::vector<Msg>{{257, 1, 0}, {257, 1, 1}, {257, 1, 2}}));
    EXPECT_GT(ArenaBytesInUse(), before);
    gMsgs.clear();
    EXPECT_EQ(CloseDialogue(n, 0), 1);
    EXPECT_EQ(gMsgs, (std::vector<Msg>{{258, 1, 0}, {258, 1, 1}, {258, 1, 2}}));
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(ArenaBytesInUse(), before);  // index, regions and private buffers all freed
    EXPECT_EQ(CloseDialogue(n, 0), 0);  // no longer open
    EXPECT_EQ(CloseDialogue(0, 0), 0);  // the background is never closed
}

TEST_F(DialogueManager, SeventhDialogueIsRefused) {
    UseWorldDialogues(Sevens());
    int16_t n = 0;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) EXPECT_EQ(Open(name), ++n);
    EXPECT_EQ(Open("G"), -1);
    EXPECT_EQ(gOpenDialogueCount, 6);
    for (int16_t i = 1; i <= 6; ++i) EXPECT_EQ(NameOf(i), std::string(1, char('A' + i - 1)));
    EXPECT_EQ(CloseAllDialogues(), 6);
    EXPECT_EQ(gOpenDialogueCount, 0);
}

TEST_F(DialogueManager, ChainsRenumberingAndClosingFromTheFarEnd) {
    UseWorldDialogues(Sevens());
    // A, B chained to A, C chained to B, D top-level; E asks for A, which already has a child.
    ASSERT_EQ(Open("A"), 1);
    ASSERT_EQ(Open("B", 1), 2);
    ASSERT_EQ(Open("C", 2), 3);
    ASSERT_EQ(Open("D"), 4);
    ASSERT_EQ(Open("E", 1), 5);
    EXPECT_EQ(gOpenDialogues[5].parent, 0);
    EXPECT_EQ(gOpenDialogues[1].child, 2);
    // Closing B splices it out: C moves up to A, and the numbers above close the gap.
    ASSERT_EQ(CloseDialogue(2, 0), 1);
    EXPECT_EQ(NameOf(2), "C");
    EXPECT_EQ(NameOf(3), "D");
    EXPECT_EQ(gOpenDialogues[1].child, 2);
    EXPECT_EQ(gOpenDialogues[2].parent, 1);
    EXPECT_EQ(gOpenDialogues[2].child, -1);
    // A chain of three closes from its far end.
    ASSERT_EQ(Open("B", 2), 5);
    gMsgs.clear();
    ASSERT_EQ(CloseDialogueChain(1), 1);
    std::vector<int16_t> closed;
    for (const Msg& m : gMsgs)
        if (m.code == DIALMSG_CLOSE && m.item == 0) closed.push_back(m.dialogue);
    EXPECT_EQ(closed, (std::vector<int16_t>{5, 2, 1}));
    EXPECT_EQ(gOpenDialogueCount, 2);
    EXPECT_EQ(NameOf(1), "D");
    EXPECT_EQ(NameOf(2), "E");
    EXPECT_EQ(gDialogueScreenDirty, 1);
    // By name: only an open one closes.
    EXPECT_EQ(CloseDialogueByName("A"), 0);
    EXPECT_EQ(CloseDialogueByName("E"), 1);
    EXPECT_EQ(CloseDialogueByName("NOSUCH"), 0);
    EXPECT_EQ(gOpenDialogueCount, 1);
}

TEST_F(DialogueManager, ClosingTheFocusedDialogueNeedsTheItemsConsent) {
    UseWorldDialogues(Sevens());
    ASSERT_EQ(Open("A"), 1);
    ASSERT_EQ(SetDialogueFocus(1, 2), 1);
    ASSERT_EQ(Open("B", 1), 2);
    EXPECT_EQ(gOpenDialogues[2].returnItem, 2);  // the parent's item that had focus
    ASSERT_EQ(SetDialogueFocus(2, 1), 1);
    gOpenDialogues[1].returnItem = 2;  // as moving the focus down the chain leaves it
    gRefuseFocusItem = 1;
    gMsgs.clear();
    EXPECT_EQ(CloseDialogue(2, 0), 0);
    EXPECT_EQ(gOpenDialogueCount, 2);
    EXPECT_EQ(gActiveDialogue, 2);
    EXPECT_EQ(CloseAllDialogues(), -1);
    EXPECT_EQ(gMsgs, (std::vector<Msg>{{262, 2, 1}, {262, 2, 1}}));  // asked twice, refused twice
    gRefuseFocusItem = -1;
    gMsgs.clear();
    EXPECT_EQ(CloseDialogue(2, 0), 1);
    // Focus went back to the parent's return item: leaving B's item 1, entering A's item 2.
    EXPECT_EQ(gActiveDialogue, 1);
    EXPECT_EQ(gActiveItem, 2);
    EXPECT_EQ(gMsgs[0], (Msg{262, 2, 1}));
    EXPECT_EQ(gMsgs[1], (Msg{262, 1, 2}));
    EXPECT_EQ(CloseAllDialogues(), 1);
    EXPECT_EQ(gActiveDialogue, 0);
    EXPECT_EQ(gActiveItem, 0);
}

TEST_F(DialogueManager, BlocksThatCannotOpenChangeNothing) {
    UseWorldDialogues(
        "dialogue GOOD dialog\n    rect 0 0 40 30\n    item 1 text\n"
        "dialogue EMPTY dialog\n    rect 0 0 0 -300\n"
        "dialogue SECOND dialog\n    rect 0 0 40 30\n    item 1 text\n        style 0\n"
        "dialogue TYPE0 dialog\n    rect 0 0 40 30\n");
    uint8_t* second = FindResourceDialogue("SECOND");
    StoreU32(FindDialItem(second, 1), size_t(DialSlotOffset(SLOT_STYLE) + 2), ITEMFLAG_ROOT);  // a second root
    uint8_t* type0 = FindResourceDialogue("TYPE0");
    StoreI16(type0, ITEMREC_TYPE, DIALITEM_BACKGROUND);  // a root of no root type
    uint8_t* good = FindResourceDialogue("GOOD");
    std::vector<uint8_t> kept(good, good + 200);
    const size_t before = ArenaBytesInUse();
    EXPECT_EQ(OpenDialogue(nullptr, 0, nullptr), -1);
    EXPECT_EQ(OpenDialogue(FindResourceDialogue("EMPTY"), 0, nullptr), -1);  // an empty root rectangle
    EXPECT_EQ(OpenDialogue(second, 0, nullptr), -1);
    EXPECT_EQ(OpenDialogue(type0, 0, nullptr), -1);
    EXPECT_EQ(OpenDialogue(good, 3, nullptr), -1);  // parent out of range
    EXPECT_EQ(OpenDialogue(FindDialItem(good, 1), 0, nullptr), -1);  // not a root
    StoreI16(FindDialItem(good, 1), ITEMREC_SIBLING, 0);  // a link to the root
    EXPECT_EQ(OpenDialogue(good, 0, nullptr), -1);
    StoreI16(FindDialItem(good, 1), ITEMREC_SIBLING, -1);
    StoreI16(FindDialItem(good, 1), ITEMREC_REDRAW, 9);  // a redraw item that is not there
    EXPECT_EQ(OpenDialogue(good, 0, nullptr), -1);
    StoreI16(FindDialItem(good, 1), ITEMREC_REDRAW, 1);
    StoreI16(FindDialItem(good, 1), ITEMREC_NUMBER, 0);  // the root's number twice
    EXPECT_EQ(OpenDialogue(good, 0, nullptr), -1);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_TRUE(gMsgs.empty());
    EXPECT_EQ(ArenaBytesInUse(), before);
    StoreI16(FindDialItem(good, 0), ITEMREC_NUMBER, 0);
    EXPECT_EQ(std::memcmp(kept.data(), good, 4), 0);
}

TEST_F(DialogueManager, SaveAndReopenAroundAReload) {
    // A 20-character name can only be made by hand: a 19-character name with
    // room after it, then one more character.
    UseWorldDialogues(Sevens() + "dialogue ABCDEFGHIJKLMNOPQRS dialog\n    rect 0 0 40 30\n    length 112\n");
    uint8_t* longName = FindResourceDialogue("ABCDEFGHIJKLMNOPQRS");
    ASSERT_NE(longName, nullptr);
    longName[90 + 19] = 'T';
    uint8_t blockA[8] = {1}, blockD[8] = {4};
    SetDialogueData(blockA, 0, 8);
    ASSERT_EQ(Open("A", 0, blockA), 1);
    ASSERT_EQ(Open("B", 1), 2);  // chained: not saved
    ASSERT_EQ(OpenDialogue(longName, 0, nullptr), 3);
    EXPECT_STREQ(gLastDialogueName, "ABCDEFGHIJKLMNOPQRS");  // cut to 19 characters
    ASSERT_EQ(Open("D", 0, blockD), 4);
    void* saved = SaveOpenDialogues();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(ReopenDialogues(saved), 1);
    ASSERT_EQ(gOpenDialogueCount, 2);
    EXPECT_EQ(NameOf(1), "A");
    EXPECT_EQ(gOpenDialogues[1].data, blockA);
    EXPECT_EQ(gOpenDialogues[1].dataAfter, 8);  // the reach came back with the block
    EXPECT_EQ(NameOf(2), "D");
    EXPECT_EQ(gOpenDialogues[2].data, blockD);
    // A dialogue whose resource is gone fails to reopen; the others still do.
    saved = SaveOpenDialogues();
    UseWorldDialogues(Small("D"));
    EXPECT_EQ(ReopenDialogues(saved), 0);
    ASSERT_EQ(gOpenDialogueCount, 1);
    EXPECT_EQ(NameOf(1), "D");
    EXPECT_EQ(ReopenDialogues(nullptr), 0);
}

// Before a block goes: the dialogues whose data block (with its reach) or
// resource lies in it close, chains with them, a refusing focused item
// overruled; the others stay. Those whose resource lay there are listed by
// name on their data blocks, unless the data block lay there too.
TEST_F(DialogueManager, DialoguesOnABlockThatGoes) {
    UseWorldDialogues(Sevens());
    auto* lent = static_cast<uint8_t*>(AllocMemory(64));
    auto* other = static_cast<uint8_t*>(AllocMemory(64));
    ASSERT_EQ(Open("A"), 1);
    ASSERT_EQ(Open("B", 1), 2);  // chained to A
    SetDialogueData(other + 8, 8, 8);
    ASSERT_EQ(Open("C", 0, other + 8), 3);
    SetDialogueData(lent + 60, 0, 4);
    ASSERT_EQ(Open("D", 0, lent + 60), 4);
    SetDialogueData(other, 0, 64);
    ASSERT_EQ(Open("E", 4, other), 5);  // chained to D
    SetDialogueData(nullptr, 0, 0);
    VU2_FindDial("C");
    // Only the reach counts: C's reach ends at other + 16, the block starts 256 further.
    EXPECT_EQ(CloseDialoguesOnBlock(other + 256), 0);  // not a block
    EXPECT_EQ(CloseDialoguesOnBlock(lent), 2);         // D and the E chained to it
    EXPECT_EQ(gOpenDialogueCount, 3);
    EXPECT_EQ(NameOf(3), "C");
    ASSERT_EQ(SetDialogueFocus(1, 1), 1);
    gRefuseFocusItem = 1;
    void* saved = SaveDialoguesOnBlock(gWorldResourceBlock);
    gRefuseFocusItem = -1;
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(gActiveDialogue, 0);
    EXPECT_EQ(gActiveItem, 0);
    EXPECT_EQ(gCurrentDial, nullptr);  // the selection went with its block
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(ReopenDialogues(saved), 1);
    ASSERT_EQ(gOpenDialogueCount, 2);  // B was chained: not listed
    EXPECT_EQ(NameOf(1), "A");
    EXPECT_EQ(NameOf(2), "C");
    EXPECT_EQ(gOpenDialogues[2].data, other + 8);
    EXPECT_EQ(gOpenDialogues[2].dataBefore, 8);
    // A dialogue whose data block lies in the block is closed and not listed.
    EXPECT_EQ(SaveDialoguesOnBlock(other), nullptr);
    EXPECT_EQ(gOpenDialogueCount, 1);
    EXPECT_EQ(SaveDialoguesOnBlock(nullptr), nullptr);
    EXPECT_EQ(CloseAllDialogues(), 1);
    FreeMemory(lent);
    FreeMemory(other);
}

// The open dialogues are items of the resource blocks: an engine that stops
// forgets them with the blocks, and one started again opens its first
// dialogue as number 1 with nothing left of the last run to draw.
TEST_F(DialogueManager, AnEngineThatStopsLeavesNoDialogueOpen) {
    ASSERT_EQ(Open("EDIT_NET"), 1);
    ASSERT_EQ(gOpenDialogueCount, 1);
    RunExitRoutines();
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(gOpenDialogues[1].root, nullptr);
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(Open("EDIT_NET"), 1);
}

TEST_F(DialogueManager, DataBlockOfAnOpenDialogueAndOwnerTags) {
    UseWorldDialogues(
        "dialogue V dialog\n    rect 0 0 40 30\n    flags nonblocking|floating\n"
        "    item 1 text\n        slots 11\n        slot11 buffer int 1 bits 0 8\n");
    uint8_t block[2] = {0, 42};
    SetDialogueData(block, 0, 2);
    EXPECT_EQ(SetScriptDialogueMode(1), 0);
    int16_t n = Open("V", 0, block);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(gOpenDialogues[n].flags, 0x1005u);  // slot 12 and the owner tag
    SetDialogueData(nullptr, 0, 0);
    EXPECT_EQ(ReadOpenDialValue(n, 1, SLOT_VALUE), 42);  // through the dialogue's own block
    EXPECT_EQ(gDialogueData, nullptr);
    EXPECT_EQ(ReadOpenDialValue(n, 7, SLOT_VALUE), 0);
    EXPECT_EQ(DialogueOwnedByCurrentMode(n), 1);
    EXPECT_EQ(SetScriptDialogueMode(0), 1);
    EXPECT_EQ(DialogueOwnedByCurrentMode(n), 0);
    EXPECT_EQ(DialogueOwnedByCurrentMode(5), 1);  // not open
    EXPECT_EQ(SetDialogueSavedPointer(-68), -1);
    EXPECT_EQ(SetDialogueSavedPointer(-1), -68);
}

TEST_F(DialogueManager, LinksThatLoopAreLaidOutOnce) {
    // Each item names the other as child and as sibling: a walk that followed
    // every link would never end.
    UseWorldDialogues(
        "dialogue LOOP dialog\n    rect 0 0 100 100\n"
        "    item 1 box\n        rect 1 1 50 50\n        child 2\n        next 2\n"
        "    item 2 box\n        rect 2 2 20 20\n        child 1\n        next 1\n");
    int16_t n = Open("LOOP");
    ASSERT_EQ(n, 1);
    EXPECT_EQ(gOpenDialogues[n].items[1].parent, 0);
    EXPECT_EQ(gOpenDialogues[n].items[2].parent, 0);  // reached first as item 1's sibling
    EXPECT_EQ(Rect(n, 2), (std::vector<int>{2, 2, 21, 21}));
}

TEST_F(DialogueManager, BadNumberForAChainIsAnInternalError) {
    EXPECT_EXIT(CloseDialogueChain(3), ::testing::ExitedWithCode(255), "");
    UseWorldDialogues(Sevens());
    ASSERT_EQ(Open("A"), 1);
    ASSERT_EQ(SetDialogueFocus(1, 1), 1);
    gActiveDialogue = 0;  // focus on the background with an item other than 0
    EXPECT_EXIT(DialogueFocusRelation(1, 2), ::testing::ExitedWithCode(255), "");
}
