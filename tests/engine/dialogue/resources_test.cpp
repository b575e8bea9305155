// Dialogue resources and value slots: look-up by name and number, reading and
// writing slots of every kind and type, bit fields, the data block's reach,
// and the check that refuses damaged resource blocks at load.
#include "engine/dialogue/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_chunks.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "tests/engine/dialogue/dialogue_test_support.h"
#include "tests/support/test_support.h"

namespace {

// A dialogue whose item 1 holds one slot of each form under test.
const char* const kSlots =
    "dialogue SLOTS dialog\n"
    "    item 1 hslider\n"
    "        value fixed 8 1.5\n"        // slot 11, 0x180
    "        end-a -2.7\n"               // slot 12
    "        end-b \"text\"\n"           // slot 13
    "        step 41\n"                  // slot 14
    "        span readonly 5\n"          // slot 15
    "        min-handle null int\n"      // slot 16
    "        page buffer int 2 bits 3 4\n"  // slot 17
    "        slots 19\n"
    "        slot18 unsigned buffer int 2 bits 3 4\n"
    "        slot19 buffer int 4 bits 4 32\n";

uint8_t* Item(const char* dialogue, int number) {
    uint8_t* root = FindResourceDialogue(dialogue);
    EXPECT_NE(root, nullptr) << dialogue;
    return FindDialItem(root, number);
}

}  // namespace

TEST(DialogueResources, LookUpByNameWorldFirstAndByNumber) {
    UseWorldDialogues("dialogue SHARED menu\n    item 1 text\ndialogue WORLD dialog\n    item 4 text\n    item 2 box\n");
    std::vector<uint8_t> system = CompileDialogues("dialogue SYS dialog\ndialogue SHARED toolbox\n");
    gResourceBlock = system.data();
    gResourceBlockUsed = static_cast<int32_t>(system.size());

    uint8_t* shared = FindResourceDialogue("SHARED");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadI16(shared, ITEMREC_TYPE), 1);  // the world's menu
    EXPECT_NE(FindResourceDialogue("SYS"), nullptr);
    EXPECT_EQ(FindResourceDialogue("shared"), nullptr);  // names are exact
    EXPECT_EQ(FindResourceDialogue("SHARE"), nullptr);
    EXPECT_EQ(FindResourceDialogue(nullptr), nullptr);

    uint8_t* world = FindResourceDialogue("WORLD");
    EXPECT_EQ(FindDialItem(world, 0), world);
    ASSERT_NE(FindDialItem(world, 2), nullptr);
    EXPECT_EQ(LoadI16(FindDialItem(world, 2), ITEMREC_TYPE), 5);
    EXPECT_EQ(FindDialItem(world, 3), nullptr);  // not in the block: stops at the end word
    EXPECT_EQ(FindDialItem(nullptr, 0), nullptr);
    EXPECT_EQ(FindDialItem(FindDialItem(world, 4), 4), nullptr);  // not a root

    // With the world's block emptied the system's dialogue is found.
    UseWorldDialogues("");
    EXPECT_EQ(LoadI16(gWorldResourceBlock, 256), -1);
    ASSERT_NE(FindResourceDialogue("SHARED"), nullptr);
    EXPECT_EQ(LoadI16(FindResourceDialogue("SHARED"), ITEMREC_TYPE), 3);
    EXPECT_EQ(FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, "SHARED"), nullptr);
    gResourceBlock = nullptr;
    gResourceBlockUsed = 0;
}

TEST(DialogueResources, ValueSlotsConvertByTypeAndKind) {
    UseWorldDialogues(kSlots);
    uint8_t* item = Item("SLOTS", 1);
    ASSERT_NE(item, nullptr);
    // Fixed point 8.8.
    EXPECT_EQ(GetDialValue(item, 11), 1);
    EXPECT_DOUBLE_EQ(GetDialFloat(item, 11), 1.5);
    EXPECT_EQ(SetDialValue(item, 11, 3), 1);
    EXPECT_EQ(LoadU32(item, size_t(DialSlotOffset(11) + 2)), 0x300u);
    EXPECT_EQ(SetDialFloat(item, 11, 0.75f), 1);
    EXPECT_EQ(LoadU32(item, size_t(DialSlotOffset(11) + 2)), 0xC0u);
    // Float truncated toward zero.
    EXPECT_EQ(GetDialValue(item, 12), -2);
    EXPECT_NEAR(GetDialFloat(item, 12), -2.7, 1e-6);
    EXPECT_EQ(SetDialValue(item, 12, 7), 1);
    EXPECT_DOUBLE_EQ(GetDialFloat(item, 12), 7.0);
    // Text and integer.
    EXPECT_EQ(GetDialValue(item, 13), 0);
    EXPECT_STREQ(static_cast<const char*>(GetDialPointer(item, 13)), "text");
    EXPECT_EQ(SetDialValue(item, 13, 1), 0);  // pointer slots are never written
    EXPECT_EQ(GetDialPointer(item, 14), nullptr);
    EXPECT_EQ(GetDialValue(item, 14), 41);
    uintptr_t raw = 99;
    EXPECT_EQ(ReadDialValue(item, 14, &raw), DIALTYPE_INT);
    EXPECT_EQ(raw, 41u);
    // Read-only: both set functions refuse, the raw write does not.
    EXPECT_EQ(SetDialValue(item, 15, 9), 0);
    EXPECT_EQ(SetDialFloat(item, 15, 9.0f), 0);
    EXPECT_EQ(GetDialValue(item, 15), 5);
    EXPECT_EQ(SetDialValueRaw(item, 15, 0x9001, 9), 1);
    EXPECT_EQ(GetDialValue(item, 15), 9);
    // Null accepts a write and still reads 0.
    EXPECT_EQ(SetDialValue(item, 16, 12), 1);
    EXPECT_EQ(GetDialValue(item, 16), 0);
    // Slots 0 and 20 are refused; so is a slot past the record (a text item
    // of 10 slots holds no slot 12).
    for (int slot : {0, 20}) {
        raw = 77;
        EXPECT_EQ(ReadDialValue(item, slot, &raw), 0) << slot;
        EXPECT_EQ(raw, 77u);
        EXPECT_EQ(SetDialValue(item, slot, 1), 0);
        EXPECT_EQ(SetDialValueRaw(item, slot, 0x1001, 1), 0);
    }
    UseWorldDialogues("dialogue T dialog\n    item 1 text\n        label \"abcdefgh\"\n");
    uint8_t* text = Item("T", 1);
    EXPECT_EQ(SetDialValueRaw(text, 12, 0x1001, 1), 0);
    EXPECT_EQ(GetDialValue(text, 12), 0);
}

TEST(DialogueResources, BufferFieldsReadAndWriteInsideTheDataBlocksReach) {
    UseWorldDialogues(kSlots);
    uint8_t* item = Item("SLOTS", 1);
    ASSERT_NE(item, nullptr);
    uint8_t data[8] = {0x00, 0x00, 0xF5, 0x00, 0x30, 0x44, 0x33, 0x22};
    data[7] = 0x22;
    SetDialogueData(data, 0, sizeof data);
    // Start bit 3, width 4 over 0xF5: 1110 -> 14 unsigned, -2 signed.
    EXPECT_EQ(GetDialValue(item, 18), 14);
    EXPECT_EQ(GetDialValue(item, 17), -2);
    EXPECT_EQ(SetDialValue(item, 17, 9), 1);
    EXPECT_EQ(data[2], 0xCD);
    // Width 32 from bit 4 of byte 4 spans bytes 4..8: past the 8-byte reach.
    EXPECT_EQ(GetDialValue(item, 19), 0);
    EXPECT_EQ(SetDialValue(item, 19, 1), 0);
    uint8_t wide[10] = {0, 0, 0, 0, 0xA3, 0x44, 0x33, 0x22, 0x1B, 0xEE};
    SetDialogueData(wide, 0, sizeof wide);
    EXPECT_EQ(static_cast<uint32_t>(GetDialValue(item, 19)), 0xB223344Au);
    EXPECT_EQ(SetDialValue(item, 19, int32_t(0x12345678)), 1);
    const uint8_t after[10] = {0, 0, 0, 0, 0x83, 0x67, 0x45, 0x23, 0x11, 0xEE};
    EXPECT_EQ(std::memcmp(wide, after, sizeof wide), 0);  // the bits around the field kept
    // A data block set by plain assignment has no reach.
    gDialogueData = data;
    EXPECT_EQ(GetDialValue(item, 18), 0);
    EXPECT_EQ(SetDialValue(item, 17, 1), 0);
    EXPECT_EQ(data[2], 0xCD);
    gDialogueData = nullptr;
    EXPECT_EQ(GetDialValue(item, 18), 0);
}

TEST(DialogueResources, BufPtrFieldsGoThroughEngineReferences) {
    UseWorldDialogues(
        "dialogue P dialog\n"
        "    item 1 list\n"
        "        value bufptr int 4 bits 0 16\n"
        "        first bufptr text 4\n"
        "        last bufptr float 8\n");
    uint8_t* item = Item("P", 1);
    auto* target = static_cast<uint8_t*>(AllocMemory(16));
    ASSERT_NE(target, nullptr);
    std::strcpy(reinterpret_cast<char*>(target), "row");
    StoreU16(target, 8, 0x1234);
    uint8_t block[12] = {};
    StoreU32(block, 4, RefOf(target) + 8);  // the field's bytes
    StoreU32(block, 8, RefOf(target));
    SetDialogueData(block, 0, sizeof block);
    EXPECT_EQ(GetDialValue(item, 11), 0x1234);
    EXPECT_EQ(SetDialValue(item, 11, 0x55AA), 1);
    EXPECT_EQ(LoadU16(target, 8), 0x55AA);
    EXPECT_EQ(GetDialPointer(item, 12), target + 8);
    EXPECT_EQ(SetDialFloat(item, 13, 2.5f), 1);
    float f;
    std::memcpy(&f, target, 4);
    EXPECT_EQ(f, 2.5f);
    // A null reference stores nothing but answers 1; a reference outside every
    // engine block reads 0 and is not written.
    StoreU32(block, 4, 0);
    EXPECT_EQ(SetDialValue(item, 11, 1), 1);
    EXPECT_EQ(GetDialValue(item, 11), 0);
    StoreU32(block, 4, 0x3FFFFF00);
    EXPECT_EQ(GetDialValue(item, 11), 0);
    EXPECT_EQ(SetDialValue(item, 11, 1), 0);
    FreeMemory(target);
    SetDialogueData(nullptr, 0, 0);
}

TEST(DialogueResources, BitFieldsSpanFiveBytesAndKeepTheirNeighbours) {
    uint8_t b[6] = {0xF5, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadBitField(b, 3, 4, 0, 1), 14u);
    EXPECT_EQ(ReadBitField(b, 3, 4, 0, 0), 0xFFFFFFFEu);
    EXPECT_EQ(WriteBitField(b, 3, 4, 0, 9), 9u);
    EXPECT_EQ(b[0], 0xCD);
    // Start bit 11 is byte 1, bit 3; a width above 32 counts as 32.
    uint8_t c[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(WriteBitField(c, 12, 40, 0, 0), 0u);
    const uint8_t cleared[6] = {0xFF, 0x0F, 0, 0, 0, 0xF0};
    EXPECT_EQ(std::memcmp(c, cleared, 6), 0);
    EXPECT_EQ(ReadBitField(c, 4, 8, 1, 1), 0u);
    EXPECT_EQ(ReadBitField(nullptr, 0, 8, 0, 1), 0u);
    EXPECT_EQ(WriteBitField(nullptr, 0, 8, 0, 1), 0u);
    EXPECT_EQ(BitFieldBytes(4, 32), 5);
    EXPECT_EQ(BitFieldBytes(0, 8), 1);
}

TEST(DialogueResources, DamagedBlocksAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = CompileDialogues(
        "dialogue A dialog\n"
        "    item 1 text\n"
        "        label \"x\"\n"
        "    item 2 box\n"
        "        style 0\n");
    ASSERT_FALSE(good.empty());
    ASSERT_EQ(VerifyResourceBlock(good.data(), int32_t(good.size()), nullptr), 1);
    // Offsets: root at 256 (92 bytes), item 1 at 348 (80), item 2 at 428 (84),
    // the block's end word at 512, the list's end word at 514.
    const size_t root = 256, one = 348, two = 428;
    ASSERT_EQ(LoadI16(good.data(), one + 4), 1);
    ASSERT_EQ(LoadI16(good.data(), two + 4), 2);
    struct Case {
        const char* what;  // part of the reason
        size_t at;
        int16_t value;     // stored as int16 at `at` (at == 0: the file is cut)
        size_t cut = 0;
    };
    const Case cases[] = {
        {"does not begin with a menu, dialog or toolbox", root, 6},                 // F5: a text root
        {"does not begin with a menu, dialog or toolbox", root, 0},                 // the background type
        {"root bit", root + 12 + 6 * 5 + 2 + 2, 0},                                  // style without 0x20000000
        {"bad length", root + 12 + 6 * 11 + 2, 4000},                                // block length past the file
        {"end word", root + 12 + 6 * 11 + 2, 428 - 256 + 2},                         // length ending inside item 2
        {"unknown type", one, 29},
        {"bad record length", one + 2, 81},                                          // odd
        {"negative number", two + 4, -3},
        {"same number", two + 4, 1},
        {"second root", two + 12 + 6 * 5 + 4, 0x2000},                               // root bit on item 2
        {"child or sibling", one + 8, 7},                                            // sibling 7
        {"child or sibling", two + 6, 0},                                            // child is the root
        {"TAB link", one + 10, 5},
        {"redraw item", two + 14, 3},
        {"text lies outside", one + 12 + 6 * 9 + 2, 200},                            // label offset
        {"no name", root + 12 + 6 * 9 + 2, 93},                                      // name offset past the NUL
        {"no end mark", 0, 0, 2},
        {"too short", 0, 0, good.size() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.cut) bad.resize(bad.size() - c.cut);
        else StoreI16(bad.data(), c.at, c.value);
        T_RESOURCEFAULT fault{};
        EXPECT_EQ(VerifyResourceBlock(bad.data(), int32_t(bad.size()), &fault), -1);
        ASSERT_NE(fault.what, nullptr);
        EXPECT_NE(std::string(fault.what).find(c.what), std::string::npos) << fault.what;
    }
    // A root bit read through a fixed-point style, as the manager reads it:
    // 0xC0000000 with one fraction bit reads 0xE0000000.
    std::vector<uint8_t> fixedStyle = good;
    StoreU16(fixedStyle.data(), two + 12 + 6 * 5, 0x1010);
    StoreU32(fixedStyle.data(), two + 12 + 6 * 5 + 2, 0xC0000000);
    T_RESOURCEFAULT fault{};
    EXPECT_EQ(VerifyResourceBlock(fixedStyle.data(), int32_t(fixedStyle.size()), &fault), -1);
    EXPECT_NE(std::string(fault.what).find("second root"), std::string::npos);
}

TEST(DialogueResources, DamagedResourceFileIsRefusedAndTheResourcesInUseStay) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_NE(FindResourceDialogue("EDIT_PICKLIST"), nullptr);  // the shipped system resources
    TempDir dir;
    gDefaultDir = dir.path() + "/";
    std::vector<uint8_t> good = CompileDialogues("dialogue MINE dialog\n    item 1 text\n");
    std::vector<uint8_t> bad = good;
    StoreI16(bad.data(), 256, 6);  // a text item where the root stands
    ASSERT_GT(SaveChunkFile(dir.file("GOOD.RSC").c_str(), good.data(), int32_t(good.size()), "RESC", 0), 0);
    ASSERT_GT(SaveChunkFile(dir.file("BAD.RSC").c_str(), bad.data(), int32_t(bad.size()), "RESC", 0), 0);
    auto useLayout = [](const char* file) {
        Bytes cfg = MakeChunk("CNFG", "", 0, ConfigNameEntry(CFG_WORLD_RESOURCES, file));
        PutI16(cfg, -1);
        gLayoutBlock = static_cast<uint8_t*>(AllocMemory(int32_t(cfg.size())));
        std::memcpy(gLayoutBlock, cfg.data(), cfg.size());
        gLayoutBlockCapacity = gLayoutBlockUsed = int32_t(cfg.size());
    };
    gWorldResourceBlockCapacity = 4096;
    gWorldResourceBlock = static_cast<uint8_t*>(AllocMemory(gWorldResourceBlockCapacity));
    useLayout("GOOD.RSC");
    ASSERT_EQ(LoadConfigWorldResources(0), 0) << gMessageText;
    ASSERT_NE(FindResourceDialogue("MINE"), nullptr);
    EXPECT_EQ(gResourceCount, 1);
    const std::vector<uint8_t> inUse(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed);

    useLayout("BAD.RSC");
    EXPECT_EQ(LoadConfigWorldResources(0), -1);
    EXPECT_NE(std::string(gMessageText).find("Failed to verify resource file"), std::string::npos) << gMessageText;
    EXPECT_NE(std::string(gMessageText).find("root item"), std::string::npos) << gMessageText;
    EXPECT_EQ(std::vector<uint8_t>(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed), inUse);
    EXPECT_NE(FindResourceDialogue("MINE"), nullptr);
    EXPECT_NE(FindResourceDialogue("EDIT_PICKLIST"), nullptr);
}
