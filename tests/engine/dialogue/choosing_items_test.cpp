// The items that choose and show, run by name through the headless host with
// the pointer and keyboard scripted one step per pass: pick lists (the
// framework's list as the user meets it; the shipped in-world EDIT_PICKLIST
// after scrolling, preselected, cancelled), the scroll box under them, list boxes, colour charts, and the
// object view of an object with children drawn before and after a drag.
// Results and data blocks are checked against hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/dialogue/scroll_bars.h"
#include "engine/dialogue/stacking.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/pick_dialogs.h"
#include "tests/engine/dialogue/dialogue_test_support.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/plain_display.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

enum : uint8_t {
    SC_ESCAPE = 0x01,
    SC_ENTER = 0x1C,
    SHIFT = 0x1,
    ALT = 0x8,
};
constexpr uint32_t kOk = 0x58000001, kCancel = 0x58000002;

struct Scripted : ::testing::Test {
    // The clock runs on from test to test: the items remember the times of
    // presses (a double click is two within the double-click time).
    inline static uint32_t clock = 1000;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetDialogueManager();
    }
    // Steps queued and run: a run that ends before its script leaves steps
    // behind for the next test.
    int posted = 0, ran = 0;
    void TearDown() override { EXPECT_EQ(ran, posted) << "steps of the script were not run"; }
    static const T_ITEMSTATE& Item(int16_t item) { return gOpenDialogues[gOpenDialogueCount].items[item]; }
    void Step(std::function<void()> step) {
        ++posted;
        HeadlessPostPerPump([this, step] {
            ++ran;
            clock += 500;
            gTimingDeviceStatus->milliseconds = int32_t(clock);
            step();
        });
    }
    // The pointer at a place of the item (read when the step runs); negative
    // offsets count from the item's far edges.
    void PointerAt(int16_t item, int dx, int dy, uint16_t buttons, uint8_t modifiers = 0) {
        Step([=] {
            const T_ITEMSTATE& s = Item(item);
            if (gKeyboardState) gKeyboardState->modifiers = modifiers;
            PointerDeviceSet(int16_t(dx >= 0 ? s.x0 + dx : s.x1 + 1 + dx), int16_t(dy >= 0 ? s.y0 + dy : s.y1 + 1 + dy),
                             buttons);
        });
    }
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
    void Key(uint8_t scan, uint8_t ch, uint8_t modifiers = 0) {
        Step([=] { KeyboardDeviceKey(scan, true, ch, modifiers); });
    }
};

// ---- pick lists -----------------------------------------------------------------------------------

// The entries "entry1" .. "entry<count>" with values 101 .. 100 + count.
struct PickEntries {
    std::vector<std::string> names;
    std::vector<T_PICKENTRY> entries;
    void Make(int count) {
        names.clear();
        entries.clear();
        for (int k = 1; k <= count; ++k) names.push_back("entry" + std::to_string(k));
        for (int k = 0; k < count; ++k) entries.push_back({names[size_t(k)].c_str(), 100 + k + 1, 0});
        entries.push_back({nullptr, 0, 0});
    }
};

// The pick lists as the user meets them: the framework's "Select Objects"
// list (and "Select Object" for a single choice), its rows the names sorted.
struct FrameworkPickList : ::testing::Test, PickEntries {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetDialogueManager();
        HeadlessDialogs().ClearRuns();
    }
    static std::string Rows() {
        for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().back().controls)
            if (c.id == IDC_PICKMULTI_LIST || c.id == IDC_PICKOBJ_LIST) return c.text;
        return "(no list)";
    }
};

TEST_F(FrameworkPickList, ChosenRowsComeBackInListOrder) {
    Make(4);
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKMULTI_LIST, 3), DialogSelect(IDC_PICKMULTI_LIST, 1), DialogPress(IDOK)});
    T_PICKENTRY* chosen = PickFromList("Choose", entries.data(), 0, nullptr);
    EXPECT_EQ(HeadlessDialogs().Runs().back().title, "Choose");
    ASSERT_EQ(chosen, entries.data());
    EXPECT_STREQ(chosen[0].text, "entry2");
    EXPECT_EQ(chosen[0].value, 102);
    EXPECT_STREQ(chosen[1].text, "entry4");
    EXPECT_EQ(chosen[1].value, 104);
    EXPECT_EQ(chosen[2].text, nullptr);
}

// Twenty names sorted by their numbers: entry1, entry2 .. entry20; the
// fourteenth row (13) is entry14, and Enter answers OK.
TEST_F(FrameworkPickList, ARowOfALongSortedListChoosesTheEntryItShows) {
    Make(20);
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKMULTI_LIST, 13), DialogEnter()});
    T_PICKENTRY* chosen = PickFromList(nullptr, entries.data(), 0, nullptr);
    std::string rows;
    for (int k = 1; k <= 20; ++k) rows += (rows.empty() ? "" : "\n") + std::string("entry") + std::to_string(k);
    EXPECT_EQ(Rows(), rows);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen[0].text, "entry14");
    EXPECT_EQ(chosen[0].value, 114);
    EXPECT_EQ(chosen[1].text, nullptr);
}

// A single choice (the preselecting call) opens on the preselected entry's
// row; Escape answers cancel and leaves the caller's array with a null first name.
TEST_F(FrameworkPickList, ThePreselectedEntryIsSelectedAndEscapeCancels) {
    Make(12);
    HeadlessDialogs().Queue({DialogEscape()});
    EXPECT_EQ(PickFromListWithDefault("t", entries.data(), PICKFLAG_PRESELECT, 105, nullptr), nullptr);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    EXPECT_EQ(run.templateNumber, IDD_PICK_OBJECT);
    // entry1, entry2, entry3, entry4, entry5: row 4.
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == IDC_PICKOBJ_LIST) EXPECT_EQ(c.row, 4);
    EXPECT_EQ(entries[0].text, nullptr);
}

TEST_F(FrameworkPickList, MarkedEntriesAreLeftOutWhenTheCallAsks) {
    Make(3);
    entries[1].flags = PICKENTRY_CALLER_MARK;
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKMULTI_LIST, 1), DialogPress(IDOK)});
    T_PICKENTRY* chosen = PickFromList(nullptr, entries.data(), PICKFLAG_LEAVE_OUT_MARKED, nullptr);
    EXPECT_EQ(Rows(), "entry1\nentry3");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen[0].text, "entry3");
    EXPECT_EQ(chosen[1].text, nullptr);
}

// The shipped in-world EDIT_PICKLIST, which serves where the framework's
// lists are not registered (set aside here): item 2 OK, item 3 Cancel,
// item 6 the scroll box, items 7..17 the rows, nine pixels apart.
struct PickList : Scripted, PickEntries {
    void SetUp() override {
        Scripted::SetUp();
        standIns.Register({"CEditWPickObjDlg", nullptr, nullptr, nullptr});
        standIns.Register({"CEditWPickMultiDlg", nullptr, nullptr, nullptr});
    }
    BridgeStandIns standIns;
    // Clicks the scroll box's down arrow (the bottom right corner of its content).
    void ClickDownArrow() {
        int16_t aw = 0, ah = 0;
        ScrollArrowSize(&aw, &ah);
        ClickAt(PICKITEM_LIST, -2 - aw / 2, -2 - ah / 2);
    }
    // The name row `item` shows (read when the step runs).
    void RowText(int16_t item, std::string* out) {
        Step([=] {
            const char* t = static_cast<const char*>(ReadOpenDialPointer(gOpenDialogueCount, item, SLOT_LABEL));
            *out = t ? t : "<null>";
        });
    }
};

TEST_F(PickList, AfterScrollingARowMarksTheEntryItShows) {
    Make(20);
    std::string first;
    ClickDownArrow();
    ClickDownArrow();
    RowText(7, &first);
    Click(7);  // now entry 3
    Click(2);
    T_PICKENTRY* chosen = PickFromList(nullptr, entries.data(), 0, nullptr);
    EXPECT_EQ(first, "entry3");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen[0].text, "entry3");
    EXPECT_EQ(chosen[0].value, 103);
    EXPECT_EQ(chosen[1].text, nullptr);
}

// With 12 entries and 11 rows the list scrolls by one entry at most: a second
// press of the down arrow is pulled back so that the page stays full. With 3
// entries the rows past them are hidden.
TEST_F(PickList, TheScrollBoxKeepsThePageFullAndHidesRowsPastTheList) {
    Make(12);
    int32_t offset[2] = {-1, -1};
    ClickDownArrow();
    Step([&] { offset[0] = ReadOpenDialValue(gOpenDialogueCount, PICKITEM_LIST, 11); });
    ClickDownArrow();
    Step([&] { offset[1] = ReadOpenDialValue(gOpenDialogueCount, PICKITEM_LIST, 11); });
    Key(SC_ESCAPE, 27);
    EXPECT_EQ(PickFromList(nullptr, entries.data(), 0, nullptr), nullptr);
    EXPECT_EQ(offset[0], 9);
    EXPECT_EQ(offset[1], 9);

    Make(3);
    uint32_t styles[2] = {};
    Step([&] {
        styles[0] = uint32_t(ReadOpenDialValue(gOpenDialogueCount, 9, SLOT_STYLE));
        styles[1] = uint32_t(ReadOpenDialValue(gOpenDialogueCount, 10, SLOT_STYLE));
    });
    Key(SC_ESCAPE, 27);
    PickFromList(nullptr, entries.data(), 0, nullptr);
    EXPECT_EQ(styles[0] & ITEMFLAG_HIDDEN, 0u);
    EXPECT_NE(styles[1] & ITEMFLAG_HIDDEN, 0u);
}

TEST_F(PickList, APreselectedEntryPastTheSecondShowsInTheThirdRow) {
    struct Case {
        int entry;
        int32_t offset;
        const char* thirdRow;
    };
    for (const Case c : {Case{5, 18, "entry5"}, Case{2, 0, "entry3"}}) {
        Make(20);
        int32_t offset = -1;
        std::string third;
        Step([&] { offset = ReadOpenDialValue(gOpenDialogueCount, PICKITEM_LIST, 11); });
        RowText(9, &third);
        Key(SC_ESCAPE, 27);
        EXPECT_EQ(PickFromListWithDefault("t", entries.data(), PICKFLAG_PRESELECT, uint32_t(100 + c.entry), nullptr),
                  nullptr);
        EXPECT_EQ(offset, c.offset) << c.entry;
        EXPECT_EQ(third, c.thirdRow) << c.entry;
        // Cancel leaves the caller's array with a null first name.
        EXPECT_EQ(entries[0].text, nullptr);
    }
}

TEST_F(PickList, NothingToShowRunsNoDialogueAndTheDataBlockComesBack) {
    uint8_t mine[4] = {};
    SetDialogueData(mine, 0, 4);
    T_PICKENTRY none[] = {{nullptr, 0, 0}};
    EXPECT_EQ(PickFromList(nullptr, none, 0, nullptr), nullptr);
    T_PICKENTRY allMarked[] = {{"a", 1, 1}, {nullptr, 0, 0}};
    EXPECT_EQ(PickFromList(nullptr, allMarked, PICKFLAG_LEAVE_OUT_MARKED, nullptr), nullptr);
    EXPECT_EQ(RunPickListDialogue(nullptr, allMarked, 0, "NO_SUCH_LIST", kNoPreselection, nullptr, nullptr), nullptr);
    EXPECT_EQ(gOpenDialogueCount, 0);
    EXPECT_EQ(gDialogueData, mine);
    EXPECT_EQ(gDialogueDataAfter, 4);
}

// The rebuild answer: with a callback the list is built anew from its array;
// without one the same list polls on.
TEST_F(PickList, TheRebuildAnswerBuildsTheListAnew) {
    UseWorldDialogues(
        "dialogue REBUILD dialog\n"
        "    rect 0 0 200 150\n"
        "    escape cancel\n"
        "    item 1 text\n"
        "        rect 0 0 40 12\n"
        "        style active|report\n"
        "        label \"again\"\n"
        "        action 0x54000003\n"
        "    item 2 text\n"
        "        rect 50 0 40 12\n"
        "        style active|report\n"
        "        label \"ok\"\n"
        "        action ok\n"
        "    item 6 scrollbox\n"
        "        rect 0 20 100 30\n"
        "        offset buffer int 0 bits 0 32\n"
        "        step 9\n"
        "        item 7 toggle\n"
        "            rect 0 0 80 9\n"
        "            style active\n"
        "            label bufptr text 9\n"
        "            value unsigned buffer int 17 bits 1 1\n"
        "            on 1\n"
        "            off 0\n");
    static std::vector<T_PICKENTRY> second = {{"second", 7, 0}, {nullptr, 0, 0}};
    Make(1);
    std::string before, after;
    RowText(7, &before);
    Click(1);
    RowText(7, &after);
    Click(7);
    Click(2);
    T_PICKENTRY* chosen = RunPickListDialogue(nullptr, entries.data(), 0, "REBUILD", kNoPreselection, nullptr,
                                              [](T_PICKENTRY*) { return second.data(); });
    EXPECT_EQ(before, "entry1");
    EXPECT_EQ(after, "second");
    ASSERT_EQ(chosen, second.data());
    EXPECT_STREQ(chosen[0].text, "second");

    Make(1);
    Click(1);
    RowText(7, &after);
    Click(7);
    Click(2);
    chosen = RunPickListDialogue(nullptr, entries.data(), 0, "REBUILD", kNoPreselection, nullptr, nullptr);
    EXPECT_EQ(after, "entry1");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen[0].text, "entry1");
}

TEST(PickListNames, CompareAndSortByNameWithUpperCaseFirst) {
    struct Case {
        const char *a, *b;
        int32_t result;
    };
    for (const Case c : {Case{"abc", "ABD", -1}, Case{"Abc", "abc", -1}, Case{"abc", "Abc", 1}, Case{"ab", "abc", -1},
                         Case{"abc", "ab", 1}, Case{"same", "same", 0}, Case{"", "", 0}, Case{"[", "a", -1},
                         // numbers in names by their value
                         Case{"Menu item 2", "menu item 10", -1}, Case{"menu item 10", "Menu item 9", 1},
                         Case{"item 10b", "item 10a", 1}, Case{"item 007", "item 7", -1}, Case{"a1", "a", 1},
                         Case{"2 items", "10 items", -1}, Case{"item 9", "item x", -1}})
        EXPECT_EQ(CompareListNames(c.a, c.b), c.result) << c.a << " " << c.b;

    T_PICKENTRY three[] = {{"beta", 1, 0}, {"Alpha", 2, 1}, {"alpha", 3, 0}};
    CombSortList(three, 3);
    EXPECT_STREQ(three[0].text, "Alpha");
    EXPECT_EQ(three[0].value, 2);
    EXPECT_EQ(three[0].flags, 1);
    EXPECT_STREQ(three[1].text, "alpha");
    EXPECT_STREQ(three[2].text, "beta");

    // A longer list comes out as a plain sort by the same order does.
    std::vector<std::string> names;
    for (int k = 0; k < 61; ++k) names.push_back(std::string(1, char('a' + (k * 37) % 26)) + char('A' + (k * 11) % 26));
    std::vector<T_PICKENTRY> list;
    for (const std::string& n : names) list.push_back({n.c_str(), 0, 0});
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        std::string la = a, lb = b;
        for (char& ch : la) ch = char(std::tolower(ch));
        for (char& ch : lb) ch = char(std::tolower(ch));
        return la != lb ? la < lb : a < b;
    });
    CombSortList(list.data(), int32_t(list.size()));
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].text, expected[k]) << k;
    T_PICKENTRY one[] = {{"x", 1, 0}};
    CombSortList(one, 1);
    CombSortList(one, 0);
    EXPECT_STREQ(one[0].text, "x");
}

// ---- list box -------------------------------------------------------------------------------------

// A list box of the world's resources: 20 lines in a box that shows 5 (no
// frame, 44 pixels high: (43 - 1) / 8 = 5 visible at opening) and one of 3
// lines; the selected values at +0 and +4.
std::string ListSource(int height) {
    char source[1024];
    std::snprintf(source, sizeof source,
                  "dialogue LISTS dialog\n"
                  "    rect 10 10 300 200\n"
                  "    escape cancel\n"
                  "    item 1 list\n"
                  "        rect 10 10 120 %d\n"
                  "        style active|report\n"
                  "        label \"l0\\rl1\\rl2\\rl3\\rl4\\rl5\\rl6\\rl7\\rl8\\rl9\\rl10\\rl11\\rl12\\rl13\\rl14\\rl15\\rl16\\rl17\\rl18\\rl19\"\n"
                  "        value buffer int 0 bits 0 32\n"
                  "        first 0\n"
                  "        last 19\n"
                  "        action 0x10000001\n"
                  "        colour 15\n"
                  "        background 3\n"
                  "        font 6\n"
                  "    item 2 list\n"
                  "        rect 150 10 120 %d\n"
                  "        style active\n"
                  "        label \"a\\rb\\rc\"\n"
                  "        value buffer int 4 bits 0 32\n"
                  "        first 0\n"
                  "        last 2\n"
                  "        font 6\n",
                  height, height);
    return source;
}

struct ListBox : Scripted {
    int32_t values[2] = {0, 0};
    int16_t cw = 0, ch = 0;
    void SetUp() override {
        Scripted::SetUp();
        GetFontCellSize(6, &cw, &ch);
        ASSERT_EQ(ch, 8);
        UseWorldDialogues(ListSource(44));
        SetDialogueData(values, 0, sizeof values);
    }
};

TEST_F(ListBox, DownArrowScrollsOneLineAPressAndStopsAtTheLastLine) {
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    int16_t regions[2] = {};
    Step([&] {
        regions[0] = Item(1).regionCount;
        regions[1] = Item(2).regionCount;
    });
    for (int k = 0; k < 20; ++k) ClickAt(1, -1 - aw / 2, -1 - ah / 2);
    // The third row shown (the top line is now 15): value 17, chosen on release.
    ClickAt(1, 10, 2 * ch + 3);
    EXPECT_EQ(uint32_t(RunDialogue("LISTS")), 0x10000001u);
    EXPECT_EQ(values[0], 17);
    // Text region and the three of the bar; the short list has the text region alone.
    EXPECT_EQ(regions[0], 4);
    EXPECT_EQ(regions[1], 1);
}

TEST_F(ListBox, DraggingOverTheRowsMovesTheSelectionAndTheThumbHasItsLeastLength) {
    PointerAt(1, 10, 1, 0);
    PointerAt(1, 10, 1, 0);
    PointerAt(1, 10, 1, 1);
    PointerAt(1, 10, ch + 1, 1);
    int32_t during = -1;
    Step([&] { during = values[0]; });
    PointerAt(1, 10, 3 * ch + 1, 1);
    int16_t thumb[2] = {};
    Step([&] {
        const auto* b = static_cast<const uint8_t*>(Item(1).buffer);
        // visibleLines, topLine, hasBar, then the thumb at its aligned place.
        thumb[0] = LoadI16(b, 6);
        thumb[1] = LoadI16(b, 8);
    });
    PointerAt(1, 10, 3 * ch + 1, 0);
    EXPECT_EQ(uint32_t(RunDialogue("LISTS")), 0x10000001u);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(values[0], 3);
    // The track of a 44-pixel box less the arrows: 5 of 20 lines give a
    // thumb of a quarter of it, at least 6 pixels.
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    const int length = 44 - 2 * ah + 2;
    EXPECT_EQ(thumb[0], 0);
    EXPECT_EQ(thumb[1], std::max(length * 5 / 20, 6) - 1);
}

// Clicking the third visible row with the top line at 4 selects value 6.
TEST_F(ListBox, ARowIsTheTopLinePlusItsPlace) {
    int16_t aw = 0, ah = 0;
    ScrollArrowSize(&aw, &ah);
    for (int k = 0; k < 4; ++k) ClickAt(1, -1 - aw / 2, -1 - ah / 2);
    ClickAt(1, 10, 2 * ch + 3);
    EXPECT_EQ(uint32_t(RunDialogue("LISTS")), 0x10000001u);
    EXPECT_EQ(values[0], 6);
}

struct DrawnList : ::testing::Test {
    int W = 0, H = 0;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        DrawColoursAsTheirIndex(&W, &H);
        ResetDialogueManager();
    }
    uint8_t At(int x, int y) const { return DisplayDeviceSurface().pixels[size_t(y) * size_t(W) + size_t(x)]; }
};

// The selected row is filled with colour A and its text drawn in B; the
// others in A on B; a disabled list draws its text in palette index 8.
TEST_F(DrawnList, SelectedRowIsInvertedAndADisabledListIsGrey) {
    for (bool disabled : {false, true}) {
        UseWorldDialogues(ListSource(44));
        int32_t values[2] = {1, 0};
        SetDialogueData(values, 0, sizeof values);
        if (disabled) SetDialItemFlags(FindResourceDialogue("LISTS"), 1, ITEMFLAG_DISABLED);
        const int16_t n = OpenDialogue(FindResourceDialogue("LISTS"), 0, values);
        ASSERT_GE(n, 1);
        DrawDialogue(n, 1);
        AppendDisplayItem(-1, nullptr, 0, 1, 0);
        const T_ITEMSTATE& s = gOpenDialogues[n].items[1];
        // Rows start 2 pixels in; row 1 (value 1) is the selected one.
        int lit = 0, fg = 0, dark = 0;
        for (int y = s.y0 + 2; y < s.y0 + 2 + 8; ++y)
            for (int x = s.x0 + 2; x < s.x0 + 2 + 12; ++x) fg += At(x, y) == 15, dark += At(x, y) == 8;
        for (int y = s.y0 + 10; y < s.y0 + 18; ++y)
            for (int x = s.x0 + 2; x < s.x0 + 2 + 12; ++x) lit += At(x, y) == (disabled ? 8 : 15);
        if (!disabled) {
            EXPECT_GT(fg, 0);                 // "l0" in 15 on 3
            EXPECT_GT(lit, 12 * 8 / 2);       // the lit row mostly colour 15
        } else {
            EXPECT_EQ(fg, 0);
            EXPECT_GT(dark, 0);
        }
        CloseAllDialogues();
    }
}

// ---- colour chart ---------------------------------------------------------------------------------

// A 4 x 2 chart on 80 x 40 pixels (cells 20 x 20, no frame) for single
// choices, an 8 x 2 one in range mode; first/last at +0/+4 and +8/+12.
const char* kCharts =
    "dialogue CHARTS dialog\n"
    "    rect 10 10 300 200\n"
    "    escape cancel\n"
    "    item 1 colourchart\n"
    "        rect 10 10 80 40\n"
    "        style active|report\n"
    "        first buffer int 0 bits 0 32\n"
    "        columns 4\n"
    "        rows 2\n"
    "        last buffer int 4 bits 0 32\n"
    "        action 0x10000001\n"
    "        colour 15\n"
    "        background 3\n"
    "    item 2 colourchart\n"
    "        rect 10 60 160 40\n"
    "        style active|report\n"
    "        first buffer int 8 bits 0 32\n"
    "        columns 8\n"
    "        rows 2\n"
    "        last buffer int 12 bits 0 32\n"
    "        action 0x10000002\n"
    "        colour 15\n"
    "        background 3\n";

struct Charts : Scripted {
    int32_t values[4] = {0, -1, 0, 0};
    void SetUp() override {
        Scripted::SetUp();
        UseWorldDialogues(kCharts);
        SetDialogueData(values, 0, sizeof values);
    }
};

TEST_F(Charts, PressingACellChoosesItsColour) {
    // The third cell of the second row: x 40..59, y 20..39 of the chart.
    ClickAt(1, 45, 25);
    EXPECT_EQ(uint32_t(RunDialogue("CHARTS")), 0x10000001u);
    EXPECT_EQ(values[0], 6);
    EXPECT_EQ(values[1], -1);
}

TEST_F(Charts, DraggingInRangeModeSpansTheCells) {
    // Cells of 20 x 20: colour 3 at x 60.., colour 9 at x 20.. of the second row.
    PointerAt(2, 65, 5, 0);
    PointerAt(2, 65, 5, 0);
    PointerAt(2, 65, 5, 1);
    PointerAt(2, 25, 25, 1);
    PointerAt(2, 25, 25, 0);
    EXPECT_EQ(uint32_t(RunDialogue("CHARTS")), 0x10000002u);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 9);
}

// A 16 x 16 chart in a 130 x 130 content box: cells 8 pixels wide except
// every eighth, 9; cell 0 shows colour B crossed by colour A; the selection
// (colour 6 of a 4-column chart) is outlined in colour A around its cell.
TEST_F(DrawnList, ChartCellsAndTheTransparentCell) {
    UseWorldDialogues(
        "dialogue CHART dialog\n"
        "    rect 0 0 300 200\n"
        "    item 1 colourchart\n"
        "        rect 10 10 130 130\n"
        "        first -1\n"
        "        columns 16\n"
        "        rows 16\n"
        "        last -1\n"
        "        colour 15\n"
        "        background 3\n"
        "    item 2 colourchart\n"
        "        rect 160 10 80 40\n"
        "        first 6\n"
        "        columns 4\n"
        "        rows 2\n"
        "        last -1\n"
        "        colour 15\n"
        "        background 3\n");
    const int16_t n = OpenDialogue(FindResourceDialogue("CHART"), 0, nullptr);
    ASSERT_GE(n, 1);
    DrawDialogue(n, 1);
    AppendDisplayItem(-1, nullptr, 0, 1, 0);
    const int x0 = gOpenDialogues[n].items[1].x0, y0 = gOpenDialogues[n].items[1].y0;
    // Row 1 (y 8..15): columns by their left edges 0, 8, ..., 56, 65, 73, ...
    const int left[] = {0, 8, 16, 24, 32, 40, 48, 56, 65, 73, 81, 89, 97, 105, 113, 121};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(At(x0 + left[c], y0 + 12), 16 + c) << c;
        EXPECT_EQ(At(x0 + (c < 15 ? left[c + 1] - 1 : 129), y0 + 12), 16 + c) << c;
    }
    // Cell 0: diagonals in 15, the rest in 3.
    EXPECT_EQ(At(x0, y0), 15);
    EXPECT_EQ(At(x0 + 3, y0 + 3), 15);
    EXPECT_EQ(At(x0 + 5, y0 + 1), 3);
    // Colour 6 of the 4 x 2 chart: x 40..59, y 20..39; its outline one pixel out.
    const int cx = gOpenDialogues[n].items[2].x0, cy = gOpenDialogues[n].items[2].y0;
    EXPECT_EQ(At(cx + 39, cy + 30), 15);
    EXPECT_EQ(At(cx + 60, cy + 30), 15);
    EXPECT_EQ(At(cx + 50, cy + 19), 15);
    EXPECT_EQ(At(cx + 41, cy + 30), 6);
    EXPECT_EQ(At(cx + 50, cy + 21), 6);
    CloseAllDialogues();
}

// ---- object view ----------------------------------------------------------------------------------

// The object view of object 0 of a small world: child 1 is a 200 x 200 quad
// in the plane z = 0 (colour 40) with a grandchild. The camera looks at the
// child's centre from 1000 units on the -z side (elevation 0, heading 0),
// straight at the quad; a drag a quarter of the view's width to the right
// turns the heading by a quarter turn, and the camera then looks along the
// quad's plane from its side, so the centre shows the view's background.
struct ObjectView : Scripted {
    uint8_t data[16] = {};
    float camera[3] = {0, 0, 1000};
    void SetUp() override {
        Scripted::SetUp();
        int w = 0, h = 0;
        DrawColoursAsTheirIndex(&w, &h);
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        gTextureDetail = 0;
        using namespace rendertest;
        LoadShapes({QuadShape(40)});
        Obj grandchild{2, {0, 0, 0}, {10, 10, 10}, -1};
        Obj child{1, {0, 0, 0}, {200, 200, 0}, 0, {}, {grandchild}};
        uint8_t* root = LoadWorld(Obj{0, {0, 0, 0}, {0, 0, 0}, -1, {}, {child}});
        gViewViewpoints[gCurrentUser] = kDefaultViewpoint;
        StoreU32(data, 0, RefOf(root));
        std::memcpy(data + 4, camera, sizeof camera);
        UseWorldDialogues(
            "dialogue VIEW dialog\n"
            "    rect 10 10 260 200\n"
            "    escape cancel\n"
            "    item 1 objecttree\n"
            "        rect 20 20 161 121\n"
            "        style active|report\n"
            "        object bufptr text 0\n"
            "        elevation buffer float 4\n"
            "        heading buffer float 8\n"
            "        distance buffer float 12\n"
            "        action 0x10000001\n");
        SetDialogueData(data, 0, sizeof data);
    }
    float Slot(int k) const {
        float f;
        std::memcpy(&f, data + 4 * k, 4);
        return f;
    }
    // The pixel at the centre of the view (read when the step runs).
    void Centre(int* out) {
        Step([=] {
            const T_ITEMSTATE& s = Item(1);
            *out = DisplayDeviceSurface().pixels[size_t((s.y0 + s.y1) / 2) * size_t(DisplayDeviceSurface().width) +
                                                 size_t((s.x0 + s.x1) / 2)];
        });
    }
};

TEST_F(ObjectView, ADragTurnsTheCameraAndTheViewIsDrawnAgain) {
    int before = -1, after = -1, corner = -1;
    uint8_t keptView[kViewRecordSize];
    Step([&] { std::memcpy(keptView, gCurrentView, sizeof keptView); });
    Centre(&before);
    Step([&] {
        const T_ITEMSTATE& s = Item(1);
        corner = DisplayDeviceSurface().pixels[size_t(s.y0 + 5) * size_t(DisplayDeviceSurface().width) + size_t(s.x0 + 5)];
    });
    // The content is 161 - 2 * frame wide; the message rectangle is the item:
    // x1 - x0 = 160, so 40 pixels are a quarter turn.
    PointerAt(1, 60, 60, 0);
    PointerAt(1, 60, 60, 0);
    PointerAt(1, 60, 60, 1);
    PointerAt(1, 100, 60, 1);
    Centre(&after);
    PointerAt(1, 100, 60, 0);
    EXPECT_EQ(uint32_t(RunDialogue("VIEW")), 0x10000001u);
    EXPECT_EQ(before, 40);
    EXPECT_EQ(corner, 1);
    EXPECT_EQ(Slot(2), 16384.0f);
    EXPECT_EQ(Slot(1), 0.0f);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(gItemCapture, 0);
    // The engine's view is as it was.
    EXPECT_EQ(std::memcmp(keptView, gCurrentView, sizeof keptView), 0);
}

TEST_F(ObjectView, VerticalDragsTurnTheElevationAndShiftDragsMoveTheCamera) {
    // Down by the whole height (y1 - y0 = 120): a whole turn the other way.
    PointerAt(1, 60, 0, 0);
    PointerAt(1, 60, 0, 0);
    PointerAt(1, 60, 0, 1);
    PointerAt(1, 60, 120, 1);
    PointerAt(1, 60, 120, 0);
    EXPECT_EQ(uint32_t(RunDialogue("VIEW")), 0x10000001u);  // chosen on release
    EXPECT_EQ(Slot(1), 0.0f);
    // With Shift, up by 40 pixels (a third): 1 - 3 * (-40) / 120 = 2 times as
    // far; then down by 60: 1 - 3 * 60 / 120 is below a half, so halved.
    float distance[2] = {};
    PointerAt(1, 60, 80, 0, SHIFT);
    PointerAt(1, 60, 80, 1, SHIFT);
    PointerAt(1, 60, 40, 1, SHIFT);
    Step([&] { distance[0] = Slot(3); });
    PointerAt(1, 60, 100, 1, SHIFT);
    Step([&] { distance[1] = Slot(3); });
    PointerAt(1, 60, 100, 0, 0);
    EXPECT_EQ(uint32_t(RunDialogue("VIEW")), 0x10000001u);
    EXPECT_EQ(distance[0], 2000.0f);
    EXPECT_EQ(distance[1], 1000.0f);
}

}  // namespace
