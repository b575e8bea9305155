/*
 * Checks that message texts can be loaded from a chunk over the built-in ones, and that formatting
 * applies a conversion only to an argument of fitting type. MessBuilder assembles a chunk body in
 * memory, FillMessageTable walks it, and Msg reads the outcome. The table is shared by the whole
 * process, so the table tests call ResetMessageTable before they load or read. The formatting test
 * passes its texts directly and needs no reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/message_table.h"

namespace {

// A MESS chunk body: 256 header bytes, then the records, then the end mark.
struct MessBuilder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
    MessBuilder& add(int16_t n, const char* text) {
        // The stored length covers the whole record, the 4-byte head and the terminator included:
        // "first" gives 4 + 5 + 1 = 10.
        size_t len = 4 + std::strlen(text) + 1;
        size_t at = bytes.size();
        bytes.resize(at + len);
        StoreI16(bytes.data(), at, n);
        StoreU16(bytes.data(), at + 2, static_cast<uint16_t>(len));
        std::memcpy(bytes.data() + at + 4, text, std::strlen(text) + 1);
        return *this;
    }
    std::vector<uint8_t> done() {
        size_t at = bytes.size();
        bytes.resize(at + 2);
        StoreI16(bytes.data(), at, -1);
        return bytes;
    }
};

}  // namespace

TEST(MessageTable, BuiltInTextsAndEmptyFileRange) {
    ResetMessageTable();
    EXPECT_STREQ(Msg(1), "CNFG");
    EXPECT_STREQ(Msg(15), "RESC");
    EXPECT_STREQ(Msg(32), "BIN");
    EXPECT_STREQ(Msg(87), " not found.");
    EXPECT_STREQ(Msg(103), " access denied.");
    EXPECT_STREQ(Msg(104), ".KMX\\");
    EXPECT_STREQ(Msg(126), "NOTNAMED.CFG");
    EXPECT_STREQ(Msg(138), "1");
    EXPECT_STREQ(Msg(139), "");
    EXPECT_STREQ(Msg(3299), "");
    EXPECT_STREQ(Msg(-1), "");
    EXPECT_STREQ(Msg(3300), "");
}

TEST(MessageTable, FileReplacesBuiltInsAndSkipsHighNumbers) {
    ResetMessageTable();
    auto block = MessBuilder().add(87, " is missing.").add(220, "%s %s %d").add(3300, "too high").done();
    // The result counts the records walked, so number 3300, which is too high to store, still
    // makes it 3.
    EXPECT_EQ(FillMessageTable(block.data(), block.size()), 3);
    EXPECT_STREQ(Msg(87), " is missing.");
    EXPECT_STREQ(Msg(220), "%s %s %d");
    EXPECT_STREQ(Msg(221), "");
}

TEST(MessageTable, DamagedRecordsStopTheWalk) {
    struct Case {
        const char* what;
        size_t cut;         // bytes removed from the end
        int patchAt;        // record byte to patch (-1 none), counted from 256
        uint16_t patchLen;  // new record length
    };
    const Case cases[] = {
        {"no end mark", 2, -1, 0},
        {"length past the block", 0, 2, 400},
        {"length shorter than its head", 0, 2, 3},
        {"text without terminator", 0, 2, 6},
    };
    // The first record is 10 bytes long. A length of 6 leaves room for "fi" and no terminator, 3
    // does not even cover the head, and 400 runs past the 279-byte block.
    for (const Case& c : cases) {
        ResetMessageTable();
        auto block = MessBuilder().add(150, "first").add(151, "second").done();
        block.resize(block.size() - c.cut);
        if (c.patchAt >= 0) StoreU16(block.data(), 256 + c.patchAt, c.patchLen);
        EXPECT_EQ(FillMessageTable(block.data(), block.size()), -1) << c.what;
    }
}

TEST(FormatChecked, AppliesMatchingConversionsOnly) {
    EXPECT_EQ(FormatChecked("%d.%02d", {5, 10}), "5.10");
    EXPECT_EQ(FormatChecked("%s file %s", {"World", "CITY.WLD"}), "World file CITY.WLD");
    EXPECT_EQ(FormatChecked("%-6s|%5.1f|%x|%c%%", {"ab", 2.25, 255, 65}), "ab    |  2.2|ff|A%");
    // A text where a number is expected, or a conversion with no argument left,
    // is written as it stands.
    EXPECT_EQ(FormatChecked("%s and %d", {7}), "%s and 7");
    // A refused conversion does not use up its argument: above, %s stays as text and the 7 goes on
    // to %d.
    EXPECT_EQ(FormatChecked("%d %d", {1}), "1 %d");
    EXPECT_EQ(FormatChecked("%n%p", {1, 2}), "%n%p");
    char small[6];
    // Six bytes hold five characters and the terminator. The result is the length written, not the
    // 11 characters of the full text.
    EXPECT_EQ(FormatCheckedInto(small, sizeof small, "%s", {"overflowing"}), 5);
    EXPECT_STREQ(small, "overf");
}
