// The editable text line and the field utilities: keys edit a line held by an
// item of an open dialogue that owns the caret; object and shape names turn
// into numbers and back on the shipped default world.
#include "shell/core/dialogue_bridge.h"
#include "engine/dialogue/text_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "devices/builtin_devices.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/manager.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "tests/engine/dialogue/dialogue_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

// Set-1 scan codes and modifier bits of the keys the cases press.
enum : uint16_t {
    SC_BACKSPACE = 0x0E,
    SC_C = 0x2E,
    SC_X = 0x2D,
    SC_V = 0x2F,
    SC_HOME = 0x47,
    SC_LEFT = 0x4B,
    SC_RIGHT = 0x4D,
    SC_END = 0x4F,
    SC_DELETE = 0x53,
    SHIFT = 0x1,
    CTRL = 0x4,
};

struct Key {
    uint16_t ch, scan, mods;
};
Key Char(char c) { return {uint16_t(uint8_t(c)), 0x1E, 0}; }

struct TextLineTest : ::testing::Test {
    char text[64] = {};
    T_TEXTLINE line{};
    BridgeStandIns standIns;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // The help pages drawn in the world, not in the program's own viewer.
        standIns.Register({"CEditWInfoDlg", nullptr, nullptr, nullptr});
        ResetDialogueManager();
        // An open dialogue whose item 1 owns the caret: the line's caret is placed in it.
        static char page[] = "page";
        SetDialogueData(page, 0, sizeof page);
        gDialogueRedraw = 0;
        RunDialogue("ALERT_HELP");
        gDialogueRedraw = 1;
        ASSERT_EQ(gOpenDialogueCount, 1);
        gCaretDialogue = 1;
        gCaretItem = 1;
    }
    void Line(const char* start, int16_t capacity, int16_t caret, int16_t anchor = -1, int16_t end = -1,
              const char* filter = nullptr) {
        std::memset(text, 0, sizeof text);
        std::strcpy(text, start);
        line = T_TEXTLINE{};
        line.text = text;
        line.capacity = capacity;
        line.columns = 8;
        line.font = 6;
        line.caret = caret;
        line.anchor = anchor;
        line.selEnd = end;
        BuildCharFilter(filter, line.filter);
    }
};

TEST_F(TextLineTest, KeysEditTheLine) {
    struct Case {
        const char* what;
        const char* start;
        int16_t capacity, caret, anchor, end;
        const char* filter;
        const char* clipboard;
        std::vector<Key> keys;
        const char* text;
        int16_t caretAfter, anchorAfter, endAfter;
        int32_t lastResult;
    };
    const Case cases[] = {
        {"typing inserts at the caret", "held", 8, 3, -1, -1, nullptr, nullptr, {Char('l'), Char('o')}, "hellod", 5, -1, -1, 1},
        {"a full field refuses a character", "abcd", 4, 4, -1, -1, nullptr, nullptr, {Char('x')}, "abcd", 4, -1, -1, 0},
        {"typing over a selection replaces it, also when full", "abcd", 4, 3, 1, 3, nullptr, nullptr, {Char('x')}, "axd", 2, -1, -1, 1},
        {"Backspace at the start changes nothing", "abc", 8, 0, -1, -1, nullptr, nullptr, {{8, SC_BACKSPACE, 0}}, "abc", 0, -1, -1, 1},
        {"Backspace removes the character before the caret", "abc", 8, 2, -1, -1, nullptr, nullptr, {{8, SC_BACKSPACE, 0}}, "ac", 1, -1, -1, 1},
        {"Delete at the end changes nothing", "abc", 8, 3, -1, -1, nullptr, nullptr, {{0, SC_DELETE, 0}}, "abc", 3, -1, -1, 1},
        {"Delete removes the selection", "abcdef", 8, 4, 1, 4, nullptr, nullptr, {{0, SC_DELETE, 0}}, "aef", 1, -1, -1, 1},
        {"Shift+Left selects from the caret", "abcdefg", 8, 5, -1, -1, nullptr, nullptr, {{0, SC_LEFT, SHIFT}}, "abcdefg", 4, 5, 4, 1},
        {"Left without Shift drops the selection", "abcdefg", 8, 5, -1, -1, nullptr, nullptr, {{0, SC_LEFT, SHIFT}, {0, SC_LEFT, 0}}, "abcdefg", 3, -1, -1, 1},
        {"Home and End", "hello", 8, 2, -1, -1, nullptr, nullptr, {{0, SC_END, 0}}, "hello", 5, -1, -1, 1},
        {"Shift+Home selects to the start", "hello", 8, 2, -1, -1, nullptr, nullptr, {{0, SC_HOME, SHIFT}}, "hello", 0, 2, 0, 1},
        {"Right stops at the end", "ab", 8, 2, -1, -1, nullptr, nullptr, {{0, SC_RIGHT, 0}}, "ab", 2, -1, -1, 1},
        {"a refused character changes nothing", "12", 8, 2, -1, -1, "A0-9", nullptr, {Char('a')}, "12", 2, -1, -1, 0},
        {"a map section turns a-f into A-F", "", 8, 0, -1, -1, "AA-F0-9;Ma-fA-F", nullptr, {Char('b'), Char('7'), Char('g')}, "B7", 2, -1, -1, 0},
        {"paste stops at the first refused character", "", 8, 0, -1, -1, "A0-9", "12a3", {{0, SC_V, CTRL}}, "12", 2, -1, -1, 1},
        {"paste is cut at the field's length", "ab", 5, 2, -1, -1, nullptr, "123456", {{0, SC_V, CTRL}}, "ab123", 5, -1, -1, 1},
        {"paste replaces the selection", "abcd", 4, 0, 0, 4, nullptr, "xy", {{0, SC_V, CTRL}}, "xy", 2, -1, -1, 1},
        {"Ctrl+C without a selection does nothing", "abc", 8, 1, -1, -1, nullptr, "kept", {{0, SC_C, CTRL}, {0, SC_V, CTRL}}, "akeptbc", 5, -1, -1, 1},
        {"Ctrl+X cuts, Ctrl+V puts it back", "abcdef", 8, 0, 1, 3, nullptr, nullptr, {{0, SC_X, CTRL}, {0, SC_END, 0}, {0, SC_V, CTRL}}, "adefbc", 6, -1, -1, 1},
    };
    for (const Case& c : cases) {
        Line(c.start, c.capacity, c.caret, c.anchor, c.end, c.filter);
        if (c.clipboard) SetDialogueClipboard(c.clipboard, int32_t(std::strlen(c.clipboard)));
        int32_t result = -1;
        for (const Key& k : c.keys) {
            int32_t redraw = 0;
            result = EditTextLineKey(&line, k.ch, k.scan, k.mods, &redraw);
        }
        EXPECT_STREQ(text, c.text) << c.what;
        EXPECT_EQ(line.caret, c.caretAfter) << c.what;
        EXPECT_EQ(line.anchor, c.anchorAfter) << c.what;
        EXPECT_EQ(line.selEnd, c.endAfter) << c.what;
        EXPECT_EQ(result, c.lastResult) << c.what;
        EXPECT_EQ(text[c.capacity + 1], 0) << c.what << ": written past the field";
    }
}

TEST_F(TextLineTest, CaretScrollsTheLineAndStandsBeforeItsCell) {
    int16_t cell = 0, height = 0;
    GetFontCellSize(6, &cell, &height);
    const int16_t left = gOpenDialogues[1].items[1].x0;
    // Five characters right-aligned in eight columns: the first stands in the fourth cell.
    Line("abcde", 20, 0);
    line.rightAligned = 1;
    SetTextLineCaret(&line, 5, 0);
    EXPECT_EQ(line.scroll, -3);
    EXPECT_EQ(gCaret.x, left + (5 + 3) * cell - 1);
    // Twelve characters: moving past the right edge scrolls the caret to just after the last cell.
    Line("abcdefghijkl", 20, 0);
    EXPECT_EQ(SetTextLineCaret(&line, 10, 0), 1);
    EXPECT_EQ(line.scroll, 2);
    EXPECT_EQ(gCaret.x, left + 8 * cell - 1);
    EXPECT_EQ(SetTextLineCaret(&line, 1, 0), 1);
    EXPECT_EQ(line.scroll, 1);
    EXPECT_EQ(gCaret.shown, 1);
    // Drawing cuts the text at a carriage return; the caret and selection stay inside it.
    Line("ab\rcd", 20, 5, 1, 4);
    DrawTextLine(&line, 0, 0, 0, 7, 2);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(line.caret, 2);
    EXPECT_EQ(line.anchor, 1);
    EXPECT_EQ(line.selEnd, 2);
}

TEST(FieldNames, ShapeNamesToNumbersAndBack) {
    ASSERT_EQ(InitEngine((BuildDataDir() + "/DEFAULT.KMX").c_str()), 0);
    // The default world's one shape besides the group is named "cube"; a
    // second shape is stored as "cupboard".
    uint8_t* cube = nullptr;
    NameTableForEach(gShapeNameTable, gShapeBlock + gShapeBlockUsed, NAME_KIND_SHAPE, [&](uint8_t* r) {
        if (!cube && LoadI16(r, T_SHAPENAME::kSlot) >= 0) cube = r;
    });
    ASSERT_NE(cube, nullptr);
    const int32_t number = LoadI16(cube, T_SHAPENAME::kSlot);
    StoreNameField(cube + T_SHAPENAME::kName, "cube");
    const int32_t cupboard = StoreShapeInSlot(gEmptySlotShape, "cupboard", 50);
    ASSERT_GT(cupboard, number);
    cube = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(number), NAME_KIND_SHAPE);
    ASSERT_NE(cube, nullptr);
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {
        {"cu", number},          // cube leaves two characters over, cupboard six
        {"CUBE", number},        // a whole match, letter case ignored
        {"cupb", cupboard},
        {"0x1F", 31},            // no name: the text as a number
        {" 12", 12},
        {"", -1},
        {"zz", 0},               // neither a name nor a number
    };
    for (const Case& c : cases) EXPECT_EQ(NameToNumber(c.text, NAMEKIND_SHAPE), c.number) << c.text;
    EXPECT_EQ(NameToNumber("cube", 7), -1);
    EXPECT_STREQ(GetNumberedName(number, NAMEKIND_SHAPE), "cube");
    EXPECT_STREQ(GetNumberedName(cupboard, NAMEKIND_SHAPE), "cupboard");
    StoreNameField(cube + T_SHAPENAME::kName, gEmptySlotName);
    EXPECT_STREQ(GetNumberedName(number, NAMEKIND_SHAPE), std::to_string(number).c_str());
    EXPECT_STREQ(GetNumberedName(4321, NAMEKIND_OBJECT), "4321");
}

// A shape-name field run by name: the field's own open step (its text state
// and region) is the item type's, so a small field hands the shared focus
// and input routines their state here.
int32_t ShapeNameField(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_OPEN: {
            auto* line = static_cast<T_TEXTLINE*>(AllocItemBuffer(sizeof(T_TEXTLINE)));
            if (!line) return 0;
            line->columns = 12;
            line->font = 6;
            line->anchor = line->selEnd = -1;
            AddItemRegion(m, 0, ACCEPT_EDITABLE_TEXT);
            return 0;
        }
        case DIALMSG_FOCUS: return NameFieldFocus(m, SLOT_VALUE, NAMEKIND_SHAPE);
        case DIALMSG_INPUT: return EditFieldInput(m);
        default: return 0;
    }
}

TEST(FieldNames, ANameFieldStoresTheNumberItsTextNames) {
    ASSERT_EQ(InitEngine((BuildDataDir() + "/DEFAULT.KMX").c_str()), 0);
    ResetDialogueManager();
    const int32_t cupboard = StoreShapeInSlot(gEmptySlotShape, "cupboard", 50);
    const int32_t cup = StoreShapeInSlot(gEmptySlotShape, "cup", 50);
    ASSERT_GT(cupboard, 0);
    ASSERT_GT(cup, cupboard);
    UseWorldDialogues(
        "dialogue NAME_FIELD dialog\n"
        "    rect centre centre 120 44\n"
        "    item 1 shapename\n"
        "        rect 4 4 80 12\n"
        "        style active\n"
        "        value buffer int 0 bits 0 32\n"
        "    item 2 text\n"
        "        rect 4 22 54 15\n"
        "        style default|report|frame-button|active\n"
        "        label \"&OK\"\n"
        "        action ok\n");
    T_ITEMHANDLER kept = gDialItemHandlers[DIALITEM_SHAPE_NAME];
    gDialItemHandlers[DIALITEM_SHAPE_NAME] = ShapeNameField;
    static uint8_t block[4];
    StoreI32(block, 0, cupboard);
    SetDialogueData(block, 0, sizeof block);
    // The field opens with "cupboard" selected. Delete empties it: an empty
    // name names nothing, so Enter cannot take the focus to OK; "cu" then
    // names "cup" (one character over), and Enter stores it.
    const struct {
        uint8_t scan, ch;
    } keys[] = {{0x53, 0}, {0x1C, 13}, {0x2E, 'c'}, {0x16, 'u'}, {0x1C, 13}};
    std::vector<std::string> texts;
    for (const auto& k : keys)
        HeadlessPostPerPump([k, &texts] {
            const T_TEXTLINE* line = static_cast<const T_TEXTLINE*>(gOpenDialogues[1].items[1].buffer);
            texts.push_back(line && line->text ? line->text : "<none>");
            KeyboardDeviceKey(k.scan, true, k.ch, 0);
        });
    EXPECT_EQ(uint32_t(RunDialogue("NAME_FIELD")), 0x58000001u);
    gDialItemHandlers[DIALITEM_SHAPE_NAME] = kept;
    EXPECT_EQ(texts, (std::vector<std::string>{"cupboard", "", "", "c", "cu"}));
    EXPECT_EQ(LoadI32(block, 0), cup);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(gCaretDialogue, 0);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
}

}  // namespace
