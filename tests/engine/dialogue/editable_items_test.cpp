// The item types that take input, run by name through the headless host with
// the pointer and keyboard scripted one step per pass: number fields with
// their formats and range, the name and text-line fields, the text page of
// the shipped text editor edited across lines and scrolled by keys and by its
// scroll bar, and sliders pressed and dragged. The data blocks are checked
// afterwards; a drawn page is compared with a hand-drawn map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/dialogue/stacking.h"
#include "engine/dialogue/text_line.h"
#include "engine/dialogue/text_page.h"
#include "engine/dialogue/text_editor.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/device_library.h"
#include "devices/device_api.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "tests/engine/dialogue/dialogue_test_support.h"
#include "tests/engine/dialogue/screen_support.h"
#include "testkit/old_resource_writer.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

// Scan codes, characters and modifiers of the keys the scripts press.
enum : uint8_t {
    SC_ESCAPE = 0x01,
    SC_DIGIT = 0x02,
    SC_BACKSPACE = 0x0E,
    SC_TAB = 0x0F,
    SC_ENTER = 0x1C,
    SC_LETTER = 0x1E,
    SC_C = 0x2E,
    SC_V = 0x2F,
    SC_HOME = 0x47,
    SC_UP = 0x48,
    SC_PAGE_UP = 0x49,
    SC_END = 0x4F,
    SC_DOWN = 0x50,
    SHIFT = 0x1,
    CTRL = 0x4,
};
constexpr uint32_t kOk = 0x58000001, kCancel = 0x58000002;

struct Scripted : ::testing::Test {
    uint32_t clock = 1000;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetDialogueManager();
    }
    static const T_ITEMSTATE& Item(int16_t item) { return gOpenDialogues[gOpenDialogueCount].items[item]; }
    void Step(std::function<void()> step) {
        HeadlessPostPerPump([this, step] {
            clock += 500;
            gTimingDeviceStatus->milliseconds = int32_t(clock);
            step();
        });
    }
    // The pointer at a place of the item (read when the step runs) with the buttons.
    void PointerAt(int16_t item, int dx, int dy, uint16_t buttons) {
        Step([=] { PointerDeviceSet(int16_t(Item(item).x0 + dx), int16_t(Item(item).y0 + dy), buttons); });
    }
    // Rests on the place, then presses and releases the main button.
    void ClickAt(int16_t item, int dx, int dy) {
        for (uint16_t buttons : {0, 0, 1, 0}) PointerAt(item, dx, dy, buttons);
    }
    void Click(int16_t item) {
        for (uint16_t buttons : {0, 0, 1, 0})
            Step([=] {
                const T_ITEMSTATE& s = Item(item);
                PointerDeviceSet(int16_t((s.x0 + s.x1) / 2), int16_t((s.y0 + s.y1) / 2), buttons);
            });
    }
    void Key(uint8_t scan, uint8_t ch, uint8_t mods = 0) {
        Step([=] { KeyboardDeviceKey(scan, true, ch, mods); });
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) Key(*p >= '0' && *p <= '9' ? SC_DIGIT : SC_LETTER, uint8_t(*p));
    }
};

// ---- fields ---------------------------------------------------------------------------------------

// Item 1 a number field (format, value slot and range from the case), item 2
// an object-name field on +4, item 3 a text line on the text at +8 (capacity
// 8, a field four columns wide), item 9 OK. Data: +0 the number, +4 the
// object, +8 the text.
std::string FieldsSource(uint32_t format, const char* valueType, const char* min, const char* max) {
    char source[2048];
    std::snprintf(source, sizeof source,
                  "dialogue FIELDS dialog\n"
                  "    rect 20 20 200 120\n"
                  "    escape cancel\n"
                  "    item 1 number\n"
                  "        rect 10 10 60 15\n"
                  "        style active|frame-editable|indented\n"
                  "        label \"________\"\n"
                  "        value buffer %s 0 bits 0 32\n"
                  "        min %s\n"
                  "        max %s\n"
                  "        format 0x%X\n"
                  "        font 6\n"
                  "    item 2 objectname\n"
                  "        rect 10 30 60 15\n"
                  "        style active|frame-editable\n"
                  "        label \"______\"\n"
                  "        value buffer int 4 bits 0 32\n"
                  "        font 6\n"
                  "    item 3 textline\n"
                  "        rect 10 50 40 15\n"
                  "        style active|frame-editable\n"
                  "        label \"____\"\n"
                  "        text buffer text 8\n"
                  "        capacity 8\n"
                  "        font 6\n"
                  "    item 9 text\n"
                  "        rect 10 80 54 15\n"
                  "        style active|default|report|frame-button\n"
                  "        label \"&OK\"\n"
                  "        action ok\n"
                  "        font 6\n",
                  valueType, min, max, unsigned(format));
    return source;
}

struct Fields : Scripted {
    uint8_t data[32] = {};
    void Use(uint32_t format, const char* valueType, const char* min, const char* max) {
        UseWorldDialogues(FieldsSource(format, valueType, min, max));
        std::memset(data, 0, sizeof data);
        std::memcpy(data + 8, "abcdefghijkl", 12);
        SetDialogueData(data, 0, sizeof data);
    }
    // The edit text of a field while it has the focus (read when the step runs).
    void Shown(int16_t item, std::string* out) {
        Step([=] {
            const auto* line = static_cast<const T_TEXTLINE*>(Item(item).buffer);
            *out = line && line->text ? line->text : "<none>";
        });
    }
};

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(Fields, NumbersShowByTheirFormatAndStoreWhatIsTyped) {
    struct Case {
        const char* what;
        uint32_t format;
        const char* type;
        const char* min;
        const char* max;
        uint32_t start;   // bits at +0
        const char* shown;
        const char* typed;
        uint32_t stored;  // bits at +0 afterwards
    };
    const Case cases[] = {
        {"integer", 0x000, "int", "0", "100", 7, "7", "42", 42},
        {"fixed, 2 decimals", 0x200100, "float", "0", "10", FloatBits(3.14159f), "3.14", "2.5", FloatBits(2.5f)},
        {"angle, 1 decimal", 0x100400, "int", "0", "65535", 16384, "90.0", "45", 8192},
        {"hexadecimal: typed letters become capitals", 0x300, "int", "0", "1000", 255, "FF", "1f", 31},
        {"a refused character is not typed", 0x000, "int", "0", "100", 5, "5", "1x2", 12},
    };
    for (const Case& c : cases) {
        Use(c.format, c.type, c.min, c.max);
        StoreU32(data, 0, c.start);
        std::string shown, typed;
        // The field is the first TAB stop: it has the focus when the dialogue opens.
        Shown(1, &shown);
        Type(c.typed);
        Shown(1, &typed);
        Click(9);
        EXPECT_EQ(uint32_t(RunDialogue("FIELDS")), kOk) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(LoadU32(data, 0), c.stored) << c.what << " typed " << typed;
        EXPECT_EQ(gCaretDialogue, 0) << c.what;
        EXPECT_EQ(HeadlessPerPumpLeft(), 0) << c.what;
    }
}

TEST_F(Fields, ANumberOutOfRangeKeepsTheFocusUntilEscapeRestoresIt) {
    Use(0, "int", "0", "100");
    StoreU32(data, 0, 7);
    std::string afterEscape;
    int16_t focusAfterTab = -1;
    Type("250");
    Key(SC_TAB, 9);
    Step([&] { focusAfterTab = gActiveItem; });
    Click(9);  // OK cannot take the focus either
    Key(SC_ESCAPE, 27);
    Shown(1, &afterEscape);
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("FIELDS")), kCancel);
    EXPECT_EQ(focusAfterTab, 1);
    EXPECT_EQ(afterEscape, "7");
    EXPECT_EQ(LoadU32(data, 0), 7u);
}

TEST_F(Fields, NameFieldStoresTheNumberTypedAndRefusesAnEmptyName) {
    Use(0, "int", "0", "100");
    StoreU32(data, 4, 900);
    std::string shown;
    Key(SC_TAB, 9);
    Shown(2, &shown);
    Type("7");
    Click(9);
    EXPECT_EQ(uint32_t(RunDialogue("FIELDS")), kOk);
    EXPECT_EQ(LoadU32(data, 4), 7u);
    // Objects without a name show their number.
    EXPECT_EQ(shown, "900");
    // Emptied, the field names nothing: focus stays until Escape brings the name back.
    int16_t focus = -1;
    Key(SC_TAB, 9);
    Key(SC_BACKSPACE, 8);
    Click(9);
    Step([&] { focus = gActiveItem; });
    Key(SC_ESCAPE, 27);
    Shown(2, &shown);
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("FIELDS")), kCancel);
    EXPECT_EQ(focus, 2);
    EXPECT_EQ(shown, "7");
    EXPECT_EQ(LoadU32(data, 4), 7u);
}

TEST_F(Fields, TextLineEditsItsCapacityOfALongerTextAndWritesNoMore) {
    Use(0, "int", "0", "100");
    std::string shown;
    int16_t caret = 0, scroll = 0, anchor = 0, end = 0;
    Key(SC_TAB, 9);
    Key(SC_TAB, 9);
    Shown(3, &shown);
    Step([&] {
        const auto* line = static_cast<const T_TEXTLINE*>(Item(3).buffer);
        caret = line->caret, scroll = line->scroll, anchor = line->anchor, end = line->selEnd;
    });
    Key(SC_END, 0);
    Key(SC_BACKSPACE, 8);
    Type("Z");
    Type("Q");  // full: refused
    Click(9);
    EXPECT_EQ(uint32_t(RunDialogue("FIELDS")), kOk);
    // Eight of twelve characters, all selected, the caret after the last and
    // the text scrolled so that its end shows in the four columns.
    EXPECT_EQ(shown, "abcdefgh");
    EXPECT_EQ(caret, 8);
    EXPECT_EQ(scroll, 4);
    EXPECT_EQ(anchor, 0);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 12), std::string("abcdefgZ\0jkl", 12));
}

// ---- the text page of the shipped text editor -------------------------------------------------------

// The text-edit record the editor runs on: +4 the text (a reference), +12 the
// caret, +16 and +20 the selection, +32 the capacity.
struct TextEditor : Scripted {
    uint8_t record[70] = {};
    char* text = nullptr;
    void SetUp() override {
        Scripted::SetUp();
        // The in-world editor and its question: the shell's dialogs for them are taken off the bridge.
        standIns.Register({"CEditTText2Dlg", nullptr, nullptr, nullptr});
        standIns.Register({"CEditTCrepDlg", nullptr, nullptr, nullptr});
    }
    BridgeStandIns standIns;
    void Start(const std::string& start, int32_t capacity) {
        text = static_cast<char*>(AllocMemory(512));
        ASSERT_NE(text, nullptr);
        std::memcpy(text, start.c_str(), start.size() + 1);
        StoreU32(record, 4, RefOf(text));
        StoreI32(record, 12, 0);
        StoreI32(record, 16, -1);
        StoreI32(record, 20, -1);
        StoreI32(record, 32, capacity);
        SetDialogueData(record, 0, sizeof record);
    }
    // Item 4 is the page; its text area starts 11 pixels right of the item
    // (frame 3, gap 2, margin column 6) and 5 below it.
    void ClickText(int column, int row) { ClickAt(4, 11 + column * 6 + 1, 5 + row * 8 + 1); }
    static int32_t Slot(int32_t slot) {
        return GetDialValue(FindDialItem(FindResourceDialogue("EDIT_T_TEXT2"), 4), slot);
    }
};

TEST_F(TextEditor, TypingAcrossLinesWithClipboardAndCapacity) {
    Start("alpha\rbravo\rcharlie", 32);
    ClickText(0, 0);
    Key(SC_END, 0);                // 5
    Type("!");                     // "alpha!", 6
    Key(SC_DOWN, 0);               // column 6 cut to "bravo": 12
    Key(SC_ENTER, 13);             // a line break, 13
    Key(SC_TAB, 9);                // four blanks, 17
    Key(SC_HOME, 0, CTRL);
    Key(SC_END, 0, SHIFT);         // "alpha!" selected
    Key(SC_C, 3, CTRL);
    Key(SC_END, 0, CTRL);
    Key(SC_V, 22, CTRL);           // 31 characters
    Type("z");                     // a 32nd would reach the capacity
    Key(SC_UP, 0, SHIFT);          // selects back to column 13 of "    " (cut to 4): offset 17
    Click(5);
    EXPECT_EQ(uint32_t(RunDialogue("EDIT_T_TEXT2")), kOk);
    EXPECT_STREQ(text, "alpha!\rbravo\r    \rcharliealpha!");
    EXPECT_EQ(LoadI32(record, 12), 17);
    EXPECT_EQ(LoadI32(record, 16), 31);
    EXPECT_EQ(LoadI32(record, 20), 17);
}

TEST_F(TextEditor, KeysScrollTheCaretIntoView) {
    // Forty lines "L00" .. "L39": 13 lines of 43 columns show.
    std::string start;
    for (int k = 0; k < 40; ++k) start += (k ? "\r" : "") + std::string("L") + char('0' + k / 10) + char('0' + k % 10);
    Start(start, 400);
    int32_t top[4] = {}, caret[4] = {};
    auto note = [&](int k) {
        Step([&, k] {
            top[k] = ReadOpenDialValue(1, 4, 16);
            caret[k] = LoadI32(record, 12);
        });
    };
    ClickText(1, 2);
    note(0);
    Key(SC_END, 0, CTRL);
    note(1);
    Key(SC_PAGE_UP, 0);
    Key(SC_DOWN, 0);
    note(2);
    Key(SC_HOME, 0, CTRL);
    note(3);
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("EDIT_T_TEXT2")), kCancel);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(caret[0], 2 * 4 + 1);
    // The end: line 39 becomes the last of 13 shown.
    EXPECT_EQ(top[1], 27);
    EXPECT_EQ(caret[1], 159);
    // A page up moves top and caret by 13 lines (line 26, column 3); one line
    // down from the last shown line scrolls by one.
    EXPECT_EQ(top[2], 15);
    EXPECT_EQ(caret[2], 27 * 4 + 3);
    EXPECT_EQ(top[3], 0);
    EXPECT_EQ(caret[3], 0);
}

TEST_F(TextEditor, DraggingTheVerticalThumbScrolls) {
    std::string start;
    for (int k = 0; k < 40; ++k) start += "line\r";
    start.pop_back();
    Start(start, 400);
    // The vertical track region starts 13 pixels below the item, 275 right
    // of it; its 99-pixel track holds a 32-pixel thumb at the top (13 of 40
    // lines). Pressed 10 pixels into the thumb and moved 40 down: the thumb
    // can travel 64 pixels for 27 lines, so the top line becomes 40 * 27 / 64.
    PointerAt(4, 280, 23, 0);
    PointerAt(4, 280, 23, 0);
    PointerAt(4, 280, 23, 1);
    PointerAt(4, 280, 63, 1);
    PointerAt(4, 280, 63, 0);
    int32_t top = -1;
    Step([&] { top = ReadOpenDialValue(1, 4, 16); });
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("EDIT_T_TEXT2")), kCancel);
    EXPECT_EQ(top, 16);
    EXPECT_EQ(gItemCapture, 0);
}

// The editor run on its record: the list message's line shows (once), Print
// with no block marked asks first and, printing not being available, reports
// the failure; the editor comes back until OK.
TEST_F(TextEditor, RunTextEditorPrintsAndShowsTheMessageLine) {
    auto engineText = [](const char* s) {
        char* p = static_cast<char*>(AllocMemory(int32_t(std::strlen(s) + 1)));
        std::strcpy(p, s);
        return p;
    };
    char* body = engineText("alpha");
    char* list = engineText("first\rsecond\rthird");
    uint8_t* edit = NewTextEditRecord(engineText("Notes"), body, 64, 0);
    ASSERT_NE(edit, nullptr);
    SetTextEditMessageFromList(edit, list, 1, 0, 255);
    std::string shown[2];
    Step([&] { shown[0] = static_cast<const char*>(ReadOpenDialPointer(1, 2, SLOT_LABEL)); });
    Click(3);
    HeadlessClearAlerts();
    HeadlessQueueAlertAnswer(kOk);
    Step([&] { shown[1] = static_cast<const char*>(ReadOpenDialPointer(1, 2, SLOT_LABEL)); });
    Click(5);
    EXPECT_EQ(uint32_t(RunTextEditor(edit)), kOk);
    EXPECT_EQ(shown[0], "second");
    EXPECT_EQ(shown[1], "second");
    EXPECT_EQ(LoadI16(edit, TEXTEDIT_MESSAGE_MODE), TEXTMSG_NONE);
    EXPECT_EQ(LoadU32(edit, TEXTEDIT_MESSAGE), RefOf(list));
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_TEXT_PRINT_WHOLE));
    EXPECT_EQ(HeadlessAlerts()[1].text, Msg(MSG_TEXT_PRINT_FAILED));
    FreeTextEditRecord(edit);
}

// A device library reaches the editor through its service cells alone: the
// record made by one cell edits the library's text, the range and message
// cells set the caret, the selection and the line under the text, the run
// answers OK, and the free cell gives the record back.
TEST_F(TextEditor, ALibraryRunsTheEditorThroughItsCells) {
    auto engineText = [](const char* s) {
        char* p = static_cast<char*>(AllocMemory(int32_t(std::strlen(s) + 1)));
        std::strcpy(p, s);
        return p;
    };
    InitApiVectors();
    const auto make = reinterpret_cast<FWAPI_NewTextEditRecord>(gApiVectors[APICELL_NEW_TEXT_EDIT_RECORD]);
    const auto run = reinterpret_cast<FWAPI_RunTextEditor>(gApiVectors[APICELL_RUN_TEXT_EDITOR]);
    const auto range = reinterpret_cast<FWAPI_InitTextEditRange>(gApiVectors[APICELL_INIT_TEXT_EDIT_RANGE]);
    const auto message = reinterpret_cast<FWAPI_InitTextEditFind>(gApiVectors[APICELL_INIT_TEXT_EDIT_FIND]);
    const auto release = reinterpret_cast<FWAPI_FreeTextEditRecord>(gApiVectors[APICELL_FREE_TEXT_EDIT_RECORD]);
    char* body = engineText("seven words");
    uint8_t* edit = make(engineText("Notes"), body, 64, 0);
    ASSERT_NE(edit, nullptr);
    range(edit, 6, 6, 11);
    message(edit, engineText("checked"), nullptr, nullptr);
    std::string shown;
    int32_t selection[2] = {};
    Step([&] {
        shown = static_cast<const char*>(ReadOpenDialPointer(1, 2, SLOT_LABEL));
        selection[0] = LoadI32(edit, TEXTEDIT_SEL_START);
        selection[1] = LoadI32(edit, TEXTEDIT_SEL_END);
    });
    Click(5);
    EXPECT_EQ(uint32_t(run(edit)), kOk);
    EXPECT_EQ(shown, "checked");
    EXPECT_EQ(selection[0], 6);
    EXPECT_EQ(selection[1], 11);
    EXPECT_EQ(LoadI32(edit, TEXTEDIT_POSITION), 6);
    EXPECT_STREQ(body, "seven words");
    release(edit);
}

// The editor's search buttons: Find asks for the text and selects the first
// match, Find Next the next one; Replace asks for both texts and the flags
// (here: replace all), goes past the end and, offered, on from the top.
TEST_F(TextEditor, SearchButtonsFindAndReplace) {
    Start("one two three two", 64);
    uint8_t* edit = NewTextEditRecord(nullptr, text, 64, 0);
    ASSERT_NE(edit, nullptr);
    HeadlessClearAlerts();
    int32_t selection[4] = {};
    Click(7);
    Type("two");
    Click(6);
    Step([&] {
        selection[0] = LoadI32(edit, TEXTEDIT_SEL_START);
        selection[1] = LoadI32(edit, TEXTEDIT_SEL_END);
    });
    Click(8);
    Step([&] {
        selection[2] = LoadI32(edit, TEXTEDIT_SEL_START);
        selection[3] = LoadI32(edit, TEXTEDIT_SEL_END);
    });
    Click(9);
    Click(4);
    Type("2");
    Click(9);
    Click(10);
    Click(5);
    EXPECT_EQ(uint32_t(RunTextEditor(edit)), kOk);
    EXPECT_EQ(selection[0], 4);
    EXPECT_EQ(selection[1], 7);
    EXPECT_EQ(selection[2], 14);
    EXPECT_EQ(selection[3], 17);
    EXPECT_STREQ(text, "one 2 three 2");
    EXPECT_EQ(LoadU16(edit, TEXTEDIT_FLAGS), SEARCH_REPLACE_ALL);
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Continue searching at\r start of text?");
    EXPECT_EQ(HeadlessAlerts()[1].text, Msg(MSG_TEXT_REPLACED));
    FreeTextEditRecord(edit);
}

// Find and replace asking per match ("EDIT_T_CREP"): replace, skip, cancel.
TEST_F(TextEditor, ReplaceAsksForEachMatch) {
    Start("x x x", 64);
    uint8_t* edit = record;
    HeadlessClearAlerts();
    for (int16_t button : {2, 3, 4}) Click(button);
    EXPECT_EQ(uint32_t(FindReplaceDialogue(edit, "x", "yy")), kCancel);
    EXPECT_STREQ(text, "yy x x");
    EXPECT_EQ(LoadI32(edit, TEXTEDIT_SEL_START), 5);  // the cancelled match
    EXPECT_EQ(LoadI32(edit, TEXTEDIT_SEL_END), 6);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// ---- a dialogue converted from the old layout -----------------------------------------------------

// Focus starts in its text line (the first of its TAB ring), typing fills the
// data block, a click sets the toggle, and its OK text ends the run.
TEST_F(Scripted, ConvertedOldDialogueRuns) {
    oldres::Writer w(1, 4);
    w.Dialogue(0, 0, "OLD_FORM");
    w.Set(0, {.type = 2, .x = 20, .y = 20, .width = 200, .height = 80, .child = 1, .style = 0x800});
    w.Set(1, {.type = 1, .x = 10, .y = 50, .width = 40, .height = 12, .sibling = 2, .style = 0x8040, .font = 10,
              .data = w.Text("OK"), .label = int32_t(kOk)});
    w.Set(2, {.type = 5, .x = 10, .y = 10, .width = 120, .height = 12, .sibling = 3, .style = 0x8000, .font = 10,
              .data = w.EdInfo(7, 8, 0, 0, 0, 0, 0, "Name ________")});
    w.Set(3, {.type = 5, .x = 10, .y = 30, .width = 60, .height = 12, .style = 0x8000, .font = 10,
              .data = w.EdInfo(4, 0, 0, 1, 8, 0, 1, "Lit")});
    const std::vector<uint8_t> old = w.Build();
    T_CONVERTEDRESOURCE* converted = ConvertResourceFile(old.data(), int32_t(old.size()));
    ASSERT_NE(converted, nullptr) << gConvertMessage;
    UseWorldResources(std::vector<uint8_t>(converted->block, converted->block + converted->used));
    FreeMemory(converted->block);
    FreeMemory(converted);
    uint8_t data[16] = {};
    SetDialogueData(data, 0, sizeof data);
    Type("Ann");
    Click(3);
    Click(1);
    EXPECT_EQ(uint32_t(RunDialogue("OLD_FORM")), kOk);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "Ann");
    EXPECT_EQ(data[8], 1);
}

// ---- sliders --------------------------------------------------------------------------------------

// A horizontal slider 109 pixels long (D = 108) and a vertical one, 0..100 in
// steps of 1, page 10, a handle of 10 pixels; values as floats at +0 and +4.
const char* kSliders =
    "dialogue SLIDERS dialog\n"
    "    rect 20 20 200 200\n"
    "    escape cancel\n"
    "    item 1 hslider\n"
    "        rect 10 10 109 12\n"
    "        style active\n"
    "        value buffer float 0\n"
    "        end-a 0\n"
    "        end-b 100\n"
    "        step 1\n"
    "        span 0\n"
    "        min-handle 10\n"
    "        page 10\n"
    "    item 2 vslider\n"
    "        rect 10 40 12 109\n"
    "        style active\n"
    "        value buffer float 4\n"
    "        end-a 0\n"
    "        end-b 100\n"
    "        step 1\n"
    "        span 0\n"
    "        min-handle 10\n"
    "        page 10\n";

struct Sliders : Scripted {
    float values[2] = {50, 50};
    void SetUp() override {
        Scripted::SetUp();
        UseWorldDialogues(kSliders);
        SetDialogueData(values, 0, sizeof values);
    }
};

TEST_F(Sliders, PressBesideTheHandlePagesAndStopsAtTheEnd) {
    // Handle centre at 0 + trunc(50 * 98 / 100 + 5) = 54: a press at 100 is right of it.
    ClickAt(1, 100, 5);
    Key(SC_ESCAPE, 27);
    RunDialogue("SLIDERS");
    EXPECT_EQ(values[0], 60.0f);
    values[0] = 100;
    ClickAt(1, 100, 5);
    Key(SC_ESCAPE, 27);
    RunDialogue("SLIDERS");
    EXPECT_EQ(values[0], 100.0f);
    // Vertical: values grow upwards, so a press below the handle pages down.
    ClickAt(2, 5, 100);
    Key(SC_ESCAPE, 27);
    RunDialogue("SLIDERS");
    EXPECT_EQ(values[1], 40.0f);
}

TEST_F(Sliders, DraggingTheHandleSnapsToSteps) {
    // Horizontal: the handle is pressed at its centre (54) and moved to 43:
    // x = 43 - 5 - 0 = 38, value = trunc(38 * 100 / 99) = 38.
    PointerAt(1, 54, 5, 0);
    PointerAt(1, 54, 5, 0);
    PointerAt(1, 54, 5, 1);
    PointerAt(1, 43, 5, 1);
    PointerAt(1, 43, 5, 0);
    // Vertical: centre at 108 - 54 = 54; moved to 20: x = 108 - 5 - 20 = 83.
    PointerAt(2, 5, 54, 0);
    PointerAt(2, 5, 54, 0);
    PointerAt(2, 5, 54, 1);
    PointerAt(2, 5, 20, 1);
    PointerAt(2, 5, 20, 0);
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(uint32_t(RunDialogue("SLIDERS")), kCancel);
    EXPECT_EQ(values[0], 38.0f);
    EXPECT_EQ(values[1], 83.0f);
    EXPECT_EQ(gItemCapture, 0);
}

// ---- a drawn page ---------------------------------------------------------------------------------

struct DrawnPage : DialogueScreen {};

TEST_F(DrawnPage, CellsAndSelectionMatchAHandDrawnMap) {
    // The page at 30,30 with no frame: its text starts 2 pixels in, at 32,32.
    // Text "AB", "CD" with "B", the line break and "C" selected; colours 15 on 3.
    UseWorldDialogues(
        "dialogue PAGE dialog\n"
        "    rect 20 20 160 80\n"
        "    item 1 textpage\n"
        "        rect 10 10 100 50\n"
        "        text buffer text 0\n"
        "        capacity 16\n"
        "        selection-start 1\n"
        "        selection-end 4\n"
        "        colour 15\n"
        "        background 3\n"
        "        font 6\n");
    char text[16] = "AB\rCD";
    SetDialogueData(text, 0, sizeof text);
    const int16_t n = OpenDialogue(FindResourceDialogue("PAGE"), 0, text);
    ASSERT_GE(n, 1);
    DrawDialogue(n, 1);
    // Glyph rows from the system font: 'W' is colour 15, 'o' colour 3.
    const std::vector<std::string> top = Rows(32, 32, 24, 2);
    EXPECT_EQ(top[0], "oWWWoo" "ooooWW" "WWWWWW" "WWWWWW");  // A, B inverted, the selected line end
    EXPECT_EQ(top[1], "WoooWo" "oWWWoW" "WWWWWW" "WWWWWW");
    const std::vector<std::string> second = Rows(32, 40, 24, 1);
    EXPECT_EQ(second[0], "WoooWW" "WWWooo" "oooooo" "oooooo");  // C inverted, D, blanks
    EXPECT_EQ(Rows(32, 48, 24, 1)[0], std::string(24, 'o'));     // below the text
}

// ---- limits ---------------------------------------------------------------------------------------

TEST_F(DrawnPage, AHugePageKeepsToItsLineTableAndLineWidth) {
    UseWorldDialogues(
        "dialogue PAGE dialog\n"
        "    rect 0 0 200 100\n"
        "    item 1 textpage\n"
        "        rect 0 0 100 20000\n"
        "        style active\n"
        "        text buffer text 0\n"
        "        capacity 9000\n"
        "        line-width 100000\n"
        "        font 6\n");
    std::vector<char> text(9000, 0);
    for (int k = 0; k < 8000; ++k) text[size_t(k)] = (k % 9 == 8) ? '\r' : char('a' + k % 7);
    SetDialogueData(text.data(), 0, int32_t(text.size()));
    const int16_t n = OpenDialogue(FindResourceDialogue("PAGE"), 0, text.data());
    ASSERT_GE(n, 1);
    DrawDialogue(n, 1);
    const auto* page = static_cast<const T_TEXTPAGE*>(gOpenDialogues[n].items[1].buffer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->visibleLines, kPageLineSlots);
    EXPECT_EQ(page->lineWidth, kMaxPageLineWidth);
    EXPECT_EQ(page->laidOut, kPageLineSlots);
    EXPECT_EQ(page->totalLines, 8000 / 9 + 1);
    EXPECT_EQ(CloseAllDialogues(), 1);
}

// ---- the page engine ------------------------------------------------------------------------------

TEST(TextPageEngine, DisplayLinesBreakAtCarriageReturnsAndTheLineWidth) {
    struct Case {
        const char* text;
        int32_t width;
        int32_t total;
        std::vector<int32_t> shown;  // of the first lines
    };
    const Case cases[] = {
        {"", 10, 1, {0}},
        {"ab\r", 10, 2, {2, 0}},
        {"abcdefghijklmnopqrstuvwxy", 10, 3, {10, 10, 5}},
        {"abcdefghij\rk", 10, 2, {10, 1}},
        {"abcdefghij", 10, 1, {10}},
    };
    for (const Case& c : cases) {
        T_TEXTPAGE page{};
        std::string text = c.text;
        page.text = text.data();
        page.lineWidth = int16_t(c.width);
        page.visibleLines = 5;
        page.visibleColumns = 10;
        EXPECT_EQ(LayoutPageFromTop(&page), c.total) << c.text;
        ASSERT_EQ(page.laidOut, int16_t(c.shown.size())) << c.text;
        for (size_t k = 0; k < c.shown.size(); ++k) EXPECT_EQ(page.lines[k].shown, c.shown[k]) << c.text << " line " << k;
        EXPECT_EQ(page.textLength, int32_t(text.size())) << c.text;
    }
}

TEST(TextPageEngine, ExtendingASelectionByOneMarksOnlyThatCell) {
    std::string text = "abcdefgh\rijkl";
    T_TEXTPAGE page{};
    page.text = text.data();
    page.lineWidth = 20;
    page.visibleLines = 4;
    page.visibleColumns = 20;
    page.totalLines = LayoutPageFromTop(&page);
    page.anchor = 2;
    page.selEnd = 5;
    page.caret = 5;
    EXPECT_EQ(UpdatePageSelection(&page, 2, 6), 1);
    EXPECT_EQ(page.dirty[0], 5);
    EXPECT_EQ(page.dirty[1], 0);
    EXPECT_EQ(page.dirty[2], 5);
    EXPECT_EQ(page.dirty[3], 0);
    // Moving below the page scrolls it by exactly the lines needed.
    page.visibleLines = 1;
    page.totalLines = LayoutPageFromTop(&page);
    EXPECT_EQ(MovePageCaretToOffset(&page, 11, 0), 1);
    EXPECT_EQ(page.topLine, 1);
    EXPECT_EQ(page.caret, 11);
    EXPECT_EQ(page.anchor, -1);
}

}  // namespace
