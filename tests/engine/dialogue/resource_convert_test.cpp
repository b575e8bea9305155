// Old-layout resource blocks, made by the test's own writer, converted into the
// current layout: every item kind and rule against hand-worked records, the
// dialogue's frame, TAB and toolbox steps, the retry with more room, and the
// refusals of damaged blocks.
#include "engine/dialogue/resource_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "testkit/old_resource_writer.h"

namespace {

using oldres::Item;
using oldres::Writer;
using Slot = std::pair<uint16_t, uint32_t>;

// The converted block of `old`, copied out (null result: empty).
std::vector<uint8_t> Convert(const std::vector<uint8_t>& old, int32_t* capacity = nullptr) {
    T_CONVERTEDRESOURCE* r = ConvertResourceFile(old.data(), int32_t(old.size()));
    if (!r) return {};
    std::vector<uint8_t> out(r->block, r->block + r->used);
    if (capacity) *capacity = r->capacity;
    FreeMemory(r->block);
    FreeMemory(r);
    return out;
}

Slot SlotOf(const uint8_t* item, int32_t n) {
    return {LoadU16(item, DialSlotOffset(n)), LoadU32(item, DialSlotOffset(n) + 2)};
}
std::string TextAt(const uint8_t* item, int32_t slot) {
    return reinterpret_cast<const char*>(item + SlotOf(item, slot).second);
}
uint8_t* ItemOf(std::vector<uint8_t>& block, const char* name, int32_t number) {
    uint8_t* root = FindDialogueInBlock(block.data(), int32_t(block.size()), name);
    return root ? FindDialItem(root, number) : nullptr;
}

constexpr uint16_t INT = 0x1001, TEXT = 0x1003, NULLTEXT = 0x0003, FIELD_S = 0x2001, FIELD_U = 0x2021;
constexpr uint32_t U(int32_t v) { return uint32_t(v); }

// A small dialogue: a framed dialogue box root at (0, 0), an OK text, a text
// line, a toggle and a signed number field.
std::vector<uint8_t> SmallOld() {
    Writer w(1, 5);
    w.Dialogue(0, 0, "HELLO");
    w.Set(0, {.type = 2, .width = 100, .height = 50, .child = 1, .style = 0x800, .fg = 16, .bg = 17, .font = 6});
    w.Set(1, {.type = 1, .width = 60, .height = 10, .sibling = 2, .style = 0x8000, .fg = 3, .font = 6,
              .data = w.Text("OK"), .label = int32_t(0x58000001)});
    w.Set(2, {.type = 5, .x = 10, .y = 20, .width = 80, .height = 12, .sibling = 3, .style = 0x10000,
              .data = w.EdInfo(7, 20, 0, 0, 8, 0, 0, "Name: ____")});
    w.Set(3, {.type = 5, .x = 10, .y = 35, .width = 40, .height = 10, .sibling = 4, .style = 0x8010,
              .data = w.EdInfo(4, 0, 2, 1, 0, 0, 1, "On")});
    w.Set(4, {.type = 5, .x = -5, .y = 0, .width = 40, .height = 10, .style = 0x8000,
              .data = w.EdInfo(0x80, 0, 0, 16, 4, -100, 100, "N: ___")});
    return w.Build();
}

}  // namespace

// The whole block of a small dialogue, worked out by hand: header, record
// heads with their links and TAB ring, every slot, the strings, the root's
// block length and the end marks.
TEST(ResourceConvert, SmallDialogueGivesTheHandWorkedBlock) {
    std::vector<uint8_t> old = SmallOld();
    std::vector<uint8_t> block = Convert(old);
    ASSERT_FALSE(block.empty()) << gConvertMessage;
    EXPECT_TRUE(TagEquals(block.data(), CHUNK_TAG, "RESC"));
    EXPECT_EQ(block[CHUNK_VERSION_MAJOR], 5);
    EXPECT_EQ(block[CHUNK_VERSION_MINOR], 10);
    EXPECT_EQ(LoadI32(block.data(), CHUNK_TABLE_OFFSET), 0);
    // Records: root 90 + "HELLO" (6) = 96; OK 78 + "OK" (3, padded 4) = 82;
    // text line 96 + "Name: ____" (11 -> 12) = 108; toggle 96 + "On" (4) = 100;
    // number 102 + "N: ___" (7 -> 8) = 110; the end word: 498 in all.
    ASSERT_EQ(block.size(), 256u + 498 + 2);
    EXPECT_EQ(LoadI16(block.data(), 256 + 496), -1);
    EXPECT_EQ(LoadI16(block.data(), 256 + 498), -1);

    struct Head {
        int32_t at;
        int16_t type, length, number, child, sibling, tabNext, tabPrev, redraw;
    };
    const Head heads[] = {
        {256, 2, 96, 0, 1, -1, 2, -1, 0},
        {352, 6, 82, 1, -1, 2, -1, -1, 1},
        {434, 8, 108, 2, -1, 3, 4, 4, 2},
        {542, 7, 100, 3, -1, 4, -1, -1, 3},
        {642, 18, 110, 4, -1, -1, 2, 2, 4},
    };
    for (const Head& h : heads) {
        const uint8_t* item = block.data() + h.at;
        SCOPED_TRACE(h.number);
        EXPECT_EQ(LoadI16(item, 0), h.type);
        EXPECT_EQ(LoadI16(item, 2), h.length);
        EXPECT_EQ(LoadI16(item, 4), h.number);
        EXPECT_EQ(LoadI16(item, 6), h.child);
        EXPECT_EQ(LoadI16(item, 8), h.sibling);
        EXPECT_EQ(LoadI16(item, 10), h.tabNext);
        EXPECT_EQ(LoadI16(item, 12), h.tabPrev);
        EXPECT_EQ(LoadI16(item, 14), h.redraw);
        EXPECT_EQ(LoadI16(item, 16), 0);
    }
    const uint8_t* root = block.data() + 256;
    const std::vector<Slot> rootSlots = {
        {INT, U(-32768)}, {INT, U(-32768)}, {INT, 104}, {INT, 54}, {INT, 0x20000800}, {INT, 1},
        {INT, 13},        {INT, 0x58000002}, {TEXT, 90}, {INT, 6},   {INT, 498},        {INT, 0}};
    for (int32_t s = 1; s <= 12; ++s) EXPECT_EQ(SlotOf(root, s), rootSlots[s - 1]) << "root slot " << s;
    EXPECT_EQ(TextAt(root, 9), "HELLO");

    // Children of the framed root move by (2, 2).
    const uint8_t* ok = block.data() + 352;
    const std::vector<Slot> okSlots = {{INT, 2},  {INT, 2},          {INT, 60},   {INT, 10}, {INT, 0x8000},
                                       {INT, 3},  {INT, 0},          {INT, 0x58000001}, {TEXT, 78}, {INT, 6}};
    for (int32_t s = 1; s <= 10; ++s) EXPECT_EQ(SlotOf(ok, s), okSlots[s - 1]) << "OK slot " << s;
    EXPECT_EQ(TextAt(ok, 9), "OK");

    const uint8_t* line = block.data() + 434;
    EXPECT_EQ(SlotOf(line, 1), Slot(INT, 12));
    EXPECT_EQ(SlotOf(line, 2), Slot(INT, 22));
    EXPECT_EQ(SlotOf(line, 5), Slot(INT, 0x18000));  // drag becomes active too
    EXPECT_EQ(SlotOf(line, 8), Slot(INT, 0));
    EXPECT_EQ(SlotOf(line, 9), Slot(TEXT, 96));
    EXPECT_EQ(TextAt(line, 9), "Name: ____");
    EXPECT_EQ(SlotOf(line, 11), Slot(0x2003, 0x07000008));
    EXPECT_EQ(SlotOf(line, 12), Slot(NULLTEXT, 0));
    EXPECT_EQ(SlotOf(line, 13), Slot(INT, 20));

    const uint8_t* toggle = block.data() + 542;
    EXPECT_EQ(SlotOf(toggle, 5), Slot(INT, 0x8000));  // the reset bit cleared
    EXPECT_EQ(TextAt(toggle, 9), "On");
    EXPECT_EQ(SlotOf(toggle, 11), Slot(FIELD_U, 0x40000000));  // bit 2, 1 bit wide, offset 0
    EXPECT_EQ(SlotOf(toggle, 12), Slot(INT, 1));
    EXPECT_EQ(SlotOf(toggle, 13), Slot(INT, 0));

    const uint8_t* number = block.data() + 642;
    EXPECT_EQ(SlotOf(number, 1), Slot(INT, U(-32768)));  // negative: centred, and stays so
    EXPECT_EQ(SlotOf(number, 2), Slot(INT, 2));
    EXPECT_EQ(TextAt(number, 9), "N: ___");
    EXPECT_EQ(SlotOf(number, 11), Slot(FIELD_S, 0x0F000004));  // signed, 16 bits at offset 4
    EXPECT_EQ(SlotOf(number, 12), Slot(INT, U(-100)));
    EXPECT_EQ(SlotOf(number, 13), Slot(INT, 100));
    EXPECT_EQ(SlotOf(number, 14), Slot(INT, 0));

    EXPECT_EQ(CountResourceDialogues(block.data(), int32_t(block.size())), 1);
}

// Every edit-info kind and old item type, one child each under an unframed
// root; the edit info is {param 3, bit 1, 4 bits, offset 12, 0, 50, "T"}
// unless the case says otherwise. F = offset 12 + (3 << 24) + (1 << 29).
TEST(ResourceConvert, EveryKindConvertsByItsRule) {
    constexpr uint32_t F = 0x2300000C;
    struct Case {
        const char* what;
        int16_t oldType;
        int32_t kind;  // edit-info kind for old type 5, else the data word
        int32_t first, second;
        std::string text;
        uint32_t style;
        int16_t type;
        int32_t size;  // head and slots
        std::vector<std::pair<int32_t, Slot>> slots;
    };
    const std::vector<Case> cases = {
        {"slider h", 5, 2, 0, 50, "T", 0, 12, 120,
         {{11, {FIELD_U, F}}, {12, {INT, 0}}, {13, {INT, 50}}, {14, {INT, 1}}, {15, {INT, 0}}, {16, {INT, 3}},
          {17, {INT, 5}}}},
        {"slider v, signed", 5, 0x83, -1000, 1000, "T", 0, 13, 120,
         {{11, {FIELD_S, F}}, {12, {INT, U(-1000)}}, {14, {INT, 20}}, {17, {INT, 200}}}},
        {"chart: 16 colours read unsigned", 5, 0x85, 4, 4, "T", 0x3000000, 11, 102,
         {{5, {INT, 0}}, {6, {INT, 15}}, {7, {INT, 1}}, {11, {FIELD_U, F}}, {12, {INT, 4}}, {13, {INT, 4}},
          {14, {INT, U(-1)}}}},
        {"chart of rectangles, signed", 5, 0x8F, 2, 2, "T", 0, 11, 102,
         {{5, {INT, 0x3000000}}, {11, {FIELD_S, F}}}},
        {"enumerated", 5, 6, 0, 50, "a\\b\\c", 0, 14, 102,
         {{9, {TEXT, 102}}, {11, {FIELD_U, F}}, {12, {INT, 0}}, {13, {INT, 50}}, {14, {INT, 3}}}},
        {"object name", 5, 8, 0, 50, "T", 0, 9, 96, {{9, {TEXT, 96}}, {11, {FIELD_U, F}}, {13, {INT, 50}}}},
        {"shape name", 5, 9, 0, 50, "T", 0, 10, 96, {{9, {TEXT, 96}}, {11, {FIELD_U, F}}}},
        {"text page: (100 - 4) / 6 = 16 columns", 5, 10, 0, 50, "T", 0, 16, 132,
         {{11, {0x2003, 0x0700000C}}, {12, {NULLTEXT, 0}}, {13, {INT, 50}}, {14, {INT, 15}}, {15, {INT, 0}},
          {16, {INT, 0}}, {17, {INT, U(-1)}}, {18, {INT, U(-1)}}, {19, {INT, U(-1)}}}},
        {"scroll box, framed", 5, 11, 0, 50, "T", 0, 15, 126,
         {{1, {INT, 8}}, {3, {INT, 104}}, {5, {INT, 0x800}}, {11, {FIELD_U, F}}, {14, {INT, 3}}, {16, {INT, 8}},
          {17, {INT, 3}}, {18, {INT, 'T'}}}},
        {"colour text", 5, 12, 0, 50, "T", 0, 6, 78, {{7, {FIELD_U, F}}, {9, {TEXT, 78}}}},
        {"colour rectangle", 5, 14, 0, 50, "T", 0, 6, 78, {{5, {INT, 0x2000000}}, {7, {FIELD_U, F}}}},
        {"text through a pointer, param 3", 5, 13, 0, 50, "T", 0, 6, 78,
         {{5, {INT, 0x600000}}, {9, {0x5003, F}}}},
        {"object tree", 5, 18, 1, 50, "T", 0, 17, 102,
         {{8, {0x1000, 77}}, {11, {FIELD_U, F}}, {12, {INT, 768}}, {13, {INT, 256}}, {14, {0x1002, 0x42480000}}}},
        {"scaled image", 5, 19, 0, 50, "T", 0, 6, 78, {{5, {INT, 0xF00000}}, {9, {FIELD_U, F}}}},
        {"unknown kind: box", 5, 20, 0, 50, "T", 0xFFFF, 5, 84, {{5, {INT, 0x4900}}, {11, {TEXT, 2}}}},
        {"hex number", 5, 1, 0, 50, "T", 0, 18, 102, {{9, {TEXT, 102}}, {14, {INT, 0x303}}}},
        {"angle", 5, 16, 0, 50, "T", 0, 18, 102, {{11, {FIELD_U, F}}, {14, {INT, 0x230403}}}},
        {"fixed point", 5, 17, 0, 50, "T", 0, 18, 102,
         {{11, {0x2037, F}}, {12, {0x1017, 0}}, {13, {0x1017, 50}}, {14, {INT, 0x230103}}}},
        {"interface image", 3, 7, 0, 0, "", 0, 6, 78, {{9, {INT, U(-7)}}, {8, {INT, 77}}}},
        {"world image", 7, 7, 0, 0, "", 0, 6, 78, {{9, {INT, 7}}}},
        {"unknown old type", 9, 0, 0, 0, "", 0x10000, 5, 84, {{5, {INT, 0x0}}, {11, {TEXT, 2}}}},
        {"active frame: a button", 2, 0, 0, 0, "", 0x8000, 6, 78, {{5, {INT, 0x8000}}, {8, {INT, 77}}}},
        {"frame 0: inset by 1", 2, 0, 0, 0, "", 0, 5, 84,
         {{1, {INT, 11}}, {3, {INT, 98}}, {5, {INT, 0}}, {9, {INT, 0}}, {11, {INT, 0}}}},
        {"framed, size 2: 4, out by 1 then the frame", 2, 2, 0, 0, "", 0x800, 5, 84,
         {{1, {INT, 7}}, {3, {INT, 106}}, {5, {INT, 0x800}}, {11, {INT, 4}}}},
        {"unframed, size 1: inset by 2, then framed", 2, 1, 0, 0, "", 0, 5, 84,
         {{1, {INT, 10}}, {3, {INT, 100}}, {5, {INT, 0x800}}, {11, {INT, 1}}}},
    };
    const int32_t n = int32_t(cases.size());
    Writer w(1, n + 1);
    w.Dialogue(0, 0, "KINDS");
    w.Set(0, {.type = 2, .width = 300, .height = 200, .child = 1});
    for (int32_t k = 0; k < n; ++k) {
        const Case& c = cases[size_t(k)];
        Item it{.type = c.oldType, .x = 10, .y = 10, .width = 100, .height = 20,
                .sibling = uint8_t(k + 1 < n ? k + 2 : kOldNoItem), .style = c.style, .label = 77};
        it.data = c.oldType == 5 ? w.EdInfo(uint8_t(c.kind), 3, 1, 4, 12, c.first, c.second, c.text) : c.kind;
        w.Set(k + 1, it);
    }
    std::vector<uint8_t> block = Convert(w.Build());
    ASSERT_FALSE(block.empty()) << gConvertMessage;
    ASSERT_EQ(CountResourceDialogues(block.data(), int32_t(block.size())), 1) << gMessageText;
    for (int32_t k = 0; k < n; ++k) {
        const Case& c = cases[size_t(k)];
        SCOPED_TRACE(c.what);
        const uint8_t* item = ItemOf(block, "KINDS", k + 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(LoadI16(item, ITEMREC_TYPE), c.type);
        EXPECT_GE(LoadU16(item, ITEMREC_LENGTH), c.size);
        for (const auto& [slot, expected] : c.slots) EXPECT_EQ(SlotOf(item, slot), expected) << "slot " << slot;
    }
    EXPECT_EQ(TextAt(ItemOf(block, "KINDS", 5), 9), "a\rb\rc");
}

// Dialogue-wide rules: a toolbox root marks its result items; the TAB ring
// holds the editable items only; a gap in the numbering converts the items
// in between; labels as texts, old colours, redraw through the parent, long
// and multi-line texts aligned left; an item whose edit info or text lies
// outside the block is left out and its neighbours linked past it.
TEST(ResourceConvert, DialogueRulesAndItemsLeftOut) {
    Writer w(2, 9);
    w.Dialogue(0, 0, "TOOLS");
    w.Dialogue(1, 3, "GAPS");
    // TOOLS: a tool root, a button with a result, a field.
    w.Set(0, {.type = 6, .x = 5, .y = 0, .width = 60, .height = 30, .child = 1});
    w.Set(1, {.type = 1, .width = 20, .height = 10, .sibling = 2, .style = 0x2, .bg = 16,
              .data = w.Text("Two\rlines"), .label = w.Text("EDIT_OTHER")});
    w.Set(2, {.type = 5, .width = 20, .height = 10, .style = 0x1000, .data = w.EdInfo(7, 8, 0, 0, 0, 0, 0, "__")});
    // GAPS (items 3..8): root, 1, 5 as 1's sibling and 2 as 5's; 2 has its
    // edit info in the directory, 3 (not reached) a text past the block, 4
    // (not reached) is a plain unknown item.
    w.Set(3, {.type = 4, .child = 1});
    w.Set(4, {.type = 1, .width = 6, .sibling = 5, .data = w.Text("Too long")});
    w.Set(5, {.type = 5, .data = 10});
    w.Set(6, {.type = 1, .data = 1 << 20});
    w.Set(7, {.type = 9});
    w.Set(8, {.type = 5, .sibling = 2, .data = w.EdInfo(0, 0, 0, 8, 0, 0, 9, "#")});
    std::vector<uint8_t> block = Convert(w.Build());
    ASSERT_FALSE(block.empty()) << gConvertMessage;
    ASSERT_EQ(CountResourceDialogues(block.data(), int32_t(block.size())), 2) << gMessageText;

    const uint8_t* tools = ItemOf(block, "TOOLS", 0);
    EXPECT_EQ(LoadI16(tools, ITEMREC_TYPE), 2);
    EXPECT_EQ(SlotOf(tools, 1), Slot(INT, 5));
    EXPECT_EQ(SlotOf(tools, 2), Slot(INT, U(-32768)));
    EXPECT_EQ(SlotOf(tools, 12), Slot(INT, 5));  // 1, and the toolbox bits
    EXPECT_EQ(LoadI16(tools, ITEMREC_TAB_NEXT), 2);  // a ring of one: only the root names it
    const uint8_t* button = ItemOf(block, "TOOLS", 1);
    EXPECT_EQ(SlotOf(button, 5), Slot(INT, 0x100442));  // label text, multi-line, toolbox choose bits
    EXPECT_EQ(TextAt(button, 8), "EDIT_OTHER");
    EXPECT_EQ(TextAt(button, 9), "Two\rlines");
    EXPECT_EQ(SlotOf(button, 7), Slot(INT, 7));
    const uint8_t* field = ItemOf(block, "TOOLS", 2);
    EXPECT_EQ(LoadI16(field, ITEMREC_REDRAW), 0);  // redrawn through its parent
    EXPECT_EQ(LoadI16(field, ITEMREC_TAB_NEXT), -1);
    EXPECT_EQ(SlotOf(field, 5), Slot(INT, 0));  // label 0 is a zero value, no choose bits

    uint8_t* gaps = FindDialogueInBlock(block.data(), int32_t(block.size()), "GAPS");
    ASSERT_NE(gaps, nullptr);
    EXPECT_EQ(LoadI16(gaps, ITEMREC_TYPE), 1);
    const uint8_t* first = FindDialItem(gaps, 1);
    EXPECT_EQ(SlotOf(first, 5), Slot(INT, 0x100000));  // 8 characters of 6 pixels in 6
    EXPECT_EQ(LoadI16(first, ITEMREC_SIBLING), 5);
    EXPECT_EQ(FindDialItem(gaps, 2), nullptr);  // edit info inside the directory
    EXPECT_EQ(FindDialItem(gaps, 3), nullptr);  // text past the block
    ASSERT_NE(FindDialItem(gaps, 4), nullptr);
    EXPECT_EQ(LoadI16(FindDialItem(gaps, 4), ITEMREC_TYPE), 5);
    const uint8_t* fifth = FindDialItem(gaps, 5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(LoadI16(fifth, ITEMREC_TYPE), 18);
    EXPECT_EQ(LoadI16(fifth, ITEMREC_SIBLING), -1);  // its sibling, item 2, was left out
}

// A dialogue that does not fit the first block makes the conversion start
// again with 1024 bytes more for it and each later dialogue: old size 1568
// gives 639 x 1568 / 256 + 4096 = 8009 bytes; eight 1078-byte texts need 8980.
TEST(ResourceConvert, ADialogueThatDoesNotFitRetriesWithMoreRoom) {
    Writer w(2, 10);
    w.Dialogue(0, 0, "RETRY");
    w.Dialogue(1, 9, "B");
    const int32_t text = w.Text(std::string(999, 'x'));
    w.Set(0, {.type = 2, .width = 100, .height = 100, .child = 1});
    for (int32_t k = 1; k <= 8; ++k)
        w.Set(k, {.type = 1, .width = 10, .sibling = uint8_t(k < 8 ? k + 1 : kOldNoItem), .data = text});
    w.Set(9, {.type = 2, .width = 10, .height = 10});
    std::vector<uint8_t> old = w.Build();
    ASSERT_EQ(old.size(), 1568u);
    int32_t capacity = 0;
    std::vector<uint8_t> block = Convert(old, &capacity);
    ASSERT_FALSE(block.empty()) << gConvertMessage;
    EXPECT_EQ(capacity, 8009 + 2 * 1024);
    EXPECT_EQ(block.size(), 256u + 96 + 8 * 1078 + 2 + 92 + 2 + 2);
    EXPECT_EQ(CountResourceDialogues(block.data(), int32_t(block.size())), 2);
}

// Blocks that cannot be converted are refused with their reason.
TEST(ResourceConvert, DamagedBlocksAreRefused) {
    std::vector<uint8_t> good = SmallOld();
    struct Case {
        const char* why;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"File is not a resource file", [](auto& b) { std::memcpy(&b[CHUNK_TAG], "RESC", 4); }},
        {"File is not a resource file", [](auto& b) { b.resize(200); }},
        {"Cannot convert this version resource file", [](auto& b) { b[CHUNK_VERSION_MAJOR] = 4; }},
        {"Dialogue directory exceeds resource size", [](auto& b) { StoreI16(b.data(), OLDRES_COUNT, 900); }},
        {"Dialogue directory exceeds resource size", [](auto& b) { StoreI16(b.data(), OLDRES_COUNT, -1); }},
        {"Item record exceeds resource size", [](auto& b) { StoreI16(b.data(), OLDRES_DIRECTORY, 400); }},
        {"Item record exceeds resource size", [](auto& b) { StoreI16(b.data(), OLDRES_DIRECTORY, -1); }},
        {"Item record exceeds resource size",
         [](auto& b) { b[OLDRES_DIRECTORY + OLDDIR_SIZE + OLDITEM_CHILD] = 200; }},  // the root's child
        {"Conversion failure - No root item",
         [](auto& b) { StoreI16(b.data(), OLDRES_DIRECTORY + OLDDIR_SIZE + OLDITEM_TYPE, 1); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> old = good;
        c.damage(old);
        gConvertMessage = nullptr;
        EXPECT_EQ(ConvertResourceFile(old.data(), int32_t(old.size())), nullptr) << c.why;
        EXPECT_STREQ(gConvertMessage, c.why);
    }
}
