// The dialogue resource compiler and decompiler: text sources against
// hand-worked record bytes, refused sources with their lines, and the round
// trip chunk -> text -> chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "tests/support/test_support.h"

namespace {

// One item record written field by field from hand-worked numbers.
struct Rec {
    // Its size is fixed by the length given to the constructor; slot() and text() write into it
    // without growing it, so that length must cover every slot and text added.
    std::vector<uint8_t> b;
    // All bytes start as zero, so slots, text ends and padding that a case does not mention are
    // expected to be zero in the compiled record too.
    Rec(size_t length, int16_t type, int16_t number, int16_t child, int16_t sibling, int16_t tabNext, int16_t tabPrev,
        int16_t redraw, uint16_t hotkey = 0)
        : b(length, 0) {
        // The order here is the record's layout: type at byte 0, length at 2, number at 4, and so
        // on to the hot key at 16. Nine words make 18 bytes, which is where slot 1 begins.
        const int16_t head[] = {type, int16_t(length), number, child, sibling, tabNext, tabPrev, redraw, int16_t(hotkey)};
        for (int i = 0; i < 9; ++i) StoreI16(b.data(), size_t(2 * i), head[i]);
    }
    // Slots count from 1 and take six bytes each, a flags word and then a 32-bit value. Slot 1
    // lies at 12 + 6 = 18 and slot 12 at 84 to 89, so a root's name can start at 90. A number
    // below 1 would overwrite the head. Returning the record lets calls be chained inside the case
    // table.
    Rec& slot(int n, uint16_t flags, uint32_t value) {
        StoreU16(b.data(), size_t(12 + 6 * n), flags);
        StoreU32(b.data(), size_t(14 + 6 * n), value);
        return *this;
    }
    // Copies the characters without a closing zero; that comes from the zero fill, so the record
    // must leave room for it. "AB" at 90 in a record of 94 bytes leaves two zeros: one ends the
    // text, the other keeps the length even.
    Rec& text(size_t at, const std::string& s) {
        std::memcpy(b.data() + at, s.data(), s.size());
        return *this;
    }
};

// The data after the chunk header: the blocks, each ended by -1, then -1.
std::vector<uint8_t> Blocks(const std::vector<std::vector<Rec>>& blocks) {
    std::vector<uint8_t> out;
    for (const auto& recs : blocks) {
        for (const Rec& r : recs) out.insert(out.end(), r.b.begin(), r.b.end());
        // The mark stands where the next record's type word would be, so a reader stepping by
        // record lengths meets -1 in place of a type.
        out.push_back(0xFF);
        out.push_back(0xFF);
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    return out;
}

// Without an error pointer a refusal fails the running test and shows the message; with one, the
// caller expects the refusal and gets the message instead. A refusal gives empty bytes either way.
// The source is always called t.dlg, the name the expected messages start with.
Bytes Compile(const std::string& text, std::string* error = nullptr) {
    Bytes chunk;
    std::string why;
    bool ok = CompileResources({{"t.dlg", text}}, &chunk, &why);
    if (error) *error = why;
    else EXPECT_TRUE(ok) << why;
    return ok ? chunk : Bytes{};
}

// A chunk with nothing past its 256 header bytes gives an empty vector, so a failed compile shows
// up as a mismatch and not as iterators out of range.
std::vector<uint8_t> Data(const Bytes& chunk) {
    return chunk.size() > 256 ? std::vector<uint8_t>(chunk.begin() + 256, chunk.end()) : std::vector<uint8_t>{};
}

}  // namespace

// The expected numbers can be worked out by hand. Slot 11 of a root is the block's length with its
// end mark: 92 + 82 + 84 + 90 + 2 = 350 in the second case. There the TAB ring runs root, 1, 3 and
// back, leaving out box 2, which is not active. "fixed 8 -0.5" is -0.5 x 256 = -128, or
// 0xFFFFFF80, and a buffer offset of -8 keeps only its low 24 bits, 0x00FFFFF8.
TEST(ResourceCompiler, SourcesGiveHandWorkedRecords) {
    struct Case {
        const char* name;
        const char* source;
        // One inner list per dialogue, its root first and then the items in source order, nested
        // ones straight after their parent.
        std::vector<std::vector<Rec>> blocks;
    };
    // Root records: 18 + 12 x 6 = 90 bytes of head and slots, then the name.
    const Case cases[] = {
        {"a bare dialog",
         "dialogue AB dialog\n"
         "    rect 1 2 3 4\n",
         {{Rec(94, 2, 0, -1, -1, -1, -1, 0)
               .slot(1, 0x1001, 1).slot(2, 0x1001, 2).slot(3, 0x1001, 3).slot(4, 0x1001, 4)
               .slot(5, 0x1001, 0x20000000).slot(9, 0x1003, 90).slot(11, 0x1001, 96).text(90, "AB")}}},
        {"nesting, the TAB ring, hot keys and a bit field",
         "dialogue X menu\n"
         "    flags floating|raise   # root slot 12\n"
         "    item 1 entry\n"
         "        style active\n"
         "        label \"&Go\"\n"
         "        action 0x46000010\n"
         "    item 2 box\n"
         "        border 2\n"
         "        item 3 radioentry\n"
         "            style active\n"
         "            value buffer int 12 bits 3 4\n"
         "            own 2\n",
         {{Rec(92, 1, 0, 1, -1, 1, 3, 0)
               .slot(5, 0x1001, 0x20000000).slot(9, 0x1003, 90).slot(11, 0x1001, 350).slot(12, 0x1001, 0xC).text(90, "X"),
           Rec(82, 23, 1, -1, 2, 3, -1, 1, 'G')
               .slot(5, 0x1001, 0x8000).slot(8, 0x1001, 0x46000010).slot(9, 0x1003, 78).text(78, "&Go"),
           Rec(84, 5, 2, 3, -1, -1, -1, 2).slot(11, 0x1001, 2),
           Rec(90, 24, 3, -1, -1, -1, 1, 3)
               .slot(5, 0x1001, 0x8000).slot(11, 0x2001, 0x6300000C).slot(12, 0x1001, 2)}}},
        {"floats, fixed point, read-only, null, pointers and raw slots",
         "dialogue F toolbox\n"
         "    item 1 hslider\n"
         "        label \"A\\x80\"\n"
         "        value 1.5\n"
         "        end-a fixed 8 -0.5\n"
         "        end-b readonly 7\n"
         "        step null int\n"
         "        span bufptr text -8\n"
         "        slot16 raw 0x7001 0xDEADBEEF\n"
         "        redraw parent\n",
         {{Rec(92, 3, 0, 1, -1, -1, -1, 0)
               .slot(5, 0x1001, 0x20000000).slot(9, 0x1003, 90).slot(11, 0x1001, 218).text(90, "F"),
           Rec(124, 12, 1, -1, -1, -1, -1, 0)
               .slot(9, 0x1003, 120).slot(11, 0x1002, 0x3FC00000).slot(12, 0x1017, 0xFFFFFF80).slot(13, 0x9001, 7)
               .slot(14, 0x0001, 0).slot(15, 0x5003, 0x00FFFFF8).slot(16, 0x7001, 0xDEADBEEF).text(120, "A\x80")}}},
        {"explicit links, slot count, padding and tail; two blocks",
         "dialogue P dialog\n"
         "    tab-next none\n"
         "    item 7 text\n"
         "        slots 11\n"
         "        length 96\n"
         "        style active|frame-button\n"
         "        next none\n"
         "        hotkey q\n"
         "    item 9 toggle\n"
         "        child none\n"
         "        redraw 7\n"
         "        tail 0102\n"
         "dialogue Q dialog\n",
         {{Rec(92, 2, 0, 7, -1, -1, 7, 0)
               .slot(5, 0x1001, 0x20000000).slot(9, 0x1003, 90).slot(11, 0x1001, 92 + 96 + 98 + 2).text(90, "P"),
           Rec(96, 6, 7, -1, -1, -1, -1, 7, 'q').slot(5, 0x1001, 0x9000),
           Rec(98, 7, 9, -1, -1, -1, -1, 7).text(96, "\x01\x02")},
          {Rec(92, 2, 0, -1, -1, -1, -1, 0)
               .slot(5, 0x1001, 0x20000000).slot(9, 0x1003, 90).slot(11, 0x1001, 94).text(90, "Q")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes chunk = Compile(c.source);
        // Must stop the test here, since the reads at 244 to 255 below need a full header and a
        // refused source gives no bytes.
        ASSERT_GT(chunk.size(), 256u);
        EXPECT_TRUE(TagEquals(chunk.data(), 244, "RESC"));
        EXPECT_EQ(chunk[254], 5);
        EXPECT_EQ(chunk[255], 10);
        EXPECT_EQ(Data(chunk), Blocks(c.blocks));
    }
}

TEST(ResourceCompiler, BadSourcesAreRefusedAtTheirLine) {
    struct Case {
        const char* source;
        const char* where;  // "t.dlg:N:" the message starts with
        const char* what;   // a part of the message
    };
    const Case cases[] = {
        {"# first\n    item 1 text\n", "t.dlg:2:", "before the first 'dialogue'"},
        {"dialogue A dialog\n    item 1 widget\n", "t.dlg:2:", "'widget' is not an item type"},
        {"dialogue A text\n", "t.dlg:1:", "not a root type"},
        {"dialogue ABCDEFGHIJKLMNOPQRST dialog\n", "t.dlg:1:", "1 to 19 characters"},
        {"dialogue A dialog\n    item 1 text\n    item 1 box\n", "t.dlg:3:", "numbered twice"},
        {"dialogue A dialog\n    item 0 text\n", "t.dlg:2:", "1 to 32767"},
        {"dialogue A dialog\n    item 1 text\n        slot12 5\n", "t.dlg:3:", "add 'slots 12'"},
        {"dialogue A dialog\n    item 1 text\n\n        child 4\n", "t.dlg:4:", "which the dialogue lacks"},
        {"dialogue A dialog\n    item 2 text\n        redraw 5\n", "t.dlg:3:", "redraws item 5"},
        {"dialogue A dialog\n    item 1 text\n        colour bright\n", "t.dlg:3:", "'bright' is neither"},
        {"dialogue A dialog\n    item 1 text\n        label \"open\n", "t.dlg:3:", "closing quote"},
        {"dialogue A dialog\n\titem 1 text\n", "t.dlg:2:", "tab character"},
        {"dialogue A dialog\nrect 1 2 3 4\n", "t.dlg:2:", "must be indented"},
        {"dialogue A dialog\n    item 1 hslider\n        value fixed 8 0.3\n", "t.dlg:3:", "whole multiple"},
        {"dialogue A dialog\n    item 1 text\n        length 19\n", "t.dlg:3:", "even number"},
        {"dialogue A dialog\n    item 1 toggle\n        value buffer int 4\n", "t.dlg:3:", "needs 'bits"},
        {"dialogue A dialog\n    item 1 text\n        style root|active\n", "t.dlg:2:", "second root item"},
        {"dialogue A dialog\n    item 1 text\n        style fixed 2 -1.0\n", "t.dlg:2:", "second root item"},
        {"dialogue A dialog\n    block-length 200\n", "t.dlg:2:", "computed"},
        {"dialogue A dialog\n    item 1 text\n        wobble 3\n", "t.dlg:3:", "not a property or slot"},
        {"dialogue A dialog\n    item 1 text\n        x 4 5\n", "t.dlg:3:", "unexpected '5'"},
        {"dialogue A dialog\n    item 1 text\n        label \"a\\q\"\n", "t.dlg:3:", "unknown escape"},
        {"dialogue A dialog\n    item 1 text\n        length 80\n        label \"some text\"\n", "t.dlg:2:",
         "not an even length of at least"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string error;
        // Passing the error pointer keeps Compile from failing the test on the refusal that is
        // wanted here.
        EXPECT_TRUE(Compile(c.source, &error).empty());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
    // A fault in the second of two sources names that source.
    Bytes chunk;
    std::string error;
    EXPECT_FALSE(CompileResources({{"a.dlg", "dialogue A dialog\n"}, {"b.dlg", "\n\ndialogue B menu\n    x\n"}}, &chunk,
                                  &error));
    EXPECT_EQ(error.rfind("b.dlg:4:", 0), 0u) << error;
}

TEST(ResourceDecompiler, CompileDecompileCompileGivesTheSameBytes) {
    // Plain dialogues, and records only the exact forms reproduce: a shared
    // text offset, slots past the type's count, a sibling chain out of file
    // order, a spare word after the texts and an odd hot key.
    const char* source =
        "dialogue \"Odd name #1\" dialog\n"
        "    rect centre centre 200 100\n"
        "    style drag-dialogue|0x4\n"
        "    block-length raw 0x1081 0\n"
        "    escape cancel\n"
        "    colour scheme.item-fg\n"
        "    background 23\n"
        "    item 1 text\n"
        "        rect -60 -20 54 15\n"
        "        style active|default|frame-button\n"
        "        label \"&OK \\\"now\\\"\"\n"
        "        action ok\n"
        "        font 10\n"
        "    item 2 list\n"
        "        label \"one\\rtwo\"\n"
        "        value unsigned buffer int -3 bits 7 32\n"
        "        first fixed 16 -1.0000152587890625\n"
        "        last 2.5e+10\n"
        "        item 3 check\n"
        "            style hidden|0x1000000\n"
        "            hotkey 0x23\n"
        "            slots 19\n"
        "            slot19 bufptr float 100\n"
        "            slot18 readonly null text\n"
        "    item 4 number\n"
        "        slot13 raw 0x0FC1 5\n"
        "        min raw 0x1002 12\n"  // a subnormal float
        "        tab-next 2\n"
        "        tab-prev 4\n"
        "        next 2\n"
        "        child 3\n"
        "        length 120\n"
        "dialogue M menu\n"
        "    name readonly \"M\"\n"
        "    item 5 cascade\n"
        "        action \"SUBMENU\"\n"
        "        style cascade|active\n"
        "    item 6 entry\n"
        "        tail 0000\n"
        "        label raw 0x1003 78\n";
    Bytes first = Compile(source);
    // Needed before the comparisons below, because two refused compiles would both be empty and so
    // look equal.
    ASSERT_FALSE(first.empty());
    std::string text, error;
    ASSERT_TRUE(DecompileResources(first.data(), int32_t(first.size()), &text, &error)) << error;
    Bytes second = Compile(text);
    EXPECT_EQ(second, first) << text;
    // Hand-made bytes the compiler never writes take the exact forms: here
    // non-zero bytes in item 4's padding.
    Bytes odd = first;
    // Steps from the first root record by the length word at +2 until the number word at +4 is 4.
    // Nothing stops it at an end mark, so item 4 must stay in the first dialogue of the source.
    size_t at = 256;
    while (LoadI16(odd.data(), at + 4) != 4) at += LoadU16(odd.data(), at + 2);
    // Both bytes of 0x0203 are non-zero, and bytes 110 and 111 lie within the 120 that the source
    // sets as this item's length, so stepping by lengths still works.
    StoreI16(odd.data(), at + 110, 0x0203);
    std::string oddText;
    ASSERT_TRUE(DecompileResources(odd.data(), int32_t(odd.size()), &oddText, &error)) << error;
    EXPECT_EQ(Compile(oddText), odd) << oddText;
    // Bytes after the end mark belong to no dialogue: they are named and left out.
    Bytes trailing = first;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    ASSERT_TRUE(DecompileResources(trailing.data(), int32_t(trailing.size()), &oddText, &error)) << error;
    EXPECT_NE(oddText.find("# 4 bytes after the end mark"), std::string::npos);
    // The result equals the chunk without the extra bytes; the note about them starts with # and
    // so compiles to nothing.
    EXPECT_EQ(Compile(oddText), first);
}

TEST(ResourceDecompiler, DamagedChunksAreRefusedWithTheEnginesReason) {
    Bytes chunk = Compile("dialogue A dialog\n    item 1 text\n");
    ASSERT_FALSE(chunk.empty());
    std::string text, error;
    // The last four bytes are the block's end mark and the final one, so the records themselves
    // stay whole but nothing ends them.
    Bytes cut(chunk.begin(), chunk.end() - 4);
    EXPECT_FALSE(DecompileResources(cut.data(), int32_t(cut.size()), &text, &error));
    EXPECT_FALSE(error.empty());
    Bytes textRoot = chunk;
    // Byte 256 is the first after the header, the type word of the first root.
    StoreI16(textRoot.data(), 256, 6);  // a text item where the root stands
    EXPECT_FALSE(DecompileResources(textRoot.data(), int32_t(textRoot.size()), &text, &error));
    EXPECT_NE(error.find("root item"), std::string::npos) << error;
}

// The command-line tool writes its output under the name given, case and
// blanks kept, reads it back under that name, and leaves no file behind when
// it cannot write.
TEST(ResourceTool, WritesTheFileNameAsGiven) {
    TempDir dir;
    const std::string source = std::string(FW_SOURCE_DIR) + "/content/dialogues/function_bar.dlg";
    const std::string out = dir.file("Menu Bar.rsc"), text = dir.file("back.dlg");
    // Single quotes keep a path with a blank, such as "Menu Bar.rsc", as one argument, so no path
    // may contain a single quote. Error output goes to err.txt in the same folder, which is why
    // the listing below expects that file. The result is 0 when the tool succeeds.
    auto run = [&](const std::string& args) {
        return std::system(("'" + std::string(FW_RESC_PROGRAM) + "' " + args + " 2>'" + dir.file("err.txt") + "'").c_str());
    };
    ASSERT_EQ(run("compile '" + out + "' '" + source + "'"), 0);
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) names.push_back(f.path().filename().string());
    // A directory is listed in no fixed order. Sorted by character code, the capital M comes
    // before the small e.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Menu Bar.rsc", "err.txt"}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadBytes(out).data()) + 244, 4), "RESC");

    ASSERT_EQ(run("decompile '" + out + "' '" + text + "'"), 0);
    const Bytes back = ReadBytes(text);
    EXPECT_NE(std::string(back.begin(), back.end()).find("dialogue PROP_MENU0"), std::string::npos);

    // The output's folder does not exist; the tool has to report failure, and the next check shows
    // that it did not create the folder either.
    EXPECT_NE(run("compile '" + dir.file("no folder/x.rsc") + "' '" + source + "'"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no folder")));
}
