// The text window played by the scripted runner over the engine's text
// editor: Find, Find Next and Replace on a small text with hand-worked
// results (case, whole words, the wrap to the top, the question for each
// occurrence), the line ends it stores back, the Tab blanks and the pages of
// a printout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/text_editor.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/core/exit_and_defaults.h"
#include "host/headless/headless_host.h"
#include "shell/core/text_window.h"

namespace {

// Positions: "Cat" 0, "cat" 4, "catalog" 8, CR 15, "CAT" 16, "scat" 20 ("cat" at 21).
constexpr const char* kText = "Cat cat catalog\rCAT scat";

struct TextWindow : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        Close();
        RunExitRoutines();
    }
    // Ends one case of a table: the record and its text go, the alerts and runs are forgotten.
    void Close() {
        FreeTextEditRecord(record);
        if (text) FreeMemory(text);
        record = nullptr;
        text = nullptr;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void Open(const char* content, int32_t capacity = 200) {
        text = static_cast<char*>(AllocMemory(256));
        std::memset(text, 0, 256);
        std::strcpy(text, content);
        record = NewTextEditRecord(nullptr, text, capacity, 0);
        ASSERT_NE(record, nullptr);
    }
    // Runs the editor: the window's script, then the scripts of what it opens, in order.
    uint32_t RunEditor(std::vector<std::vector<T_DIALOGACTION>> scripts) {
        for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
        return uint32_t(RunTextEditor(record));
    }
    int32_t At(int32_t field) const { return LoadI32(record, field); }
    char* text = nullptr;
    uint8_t* record = nullptr;
};

T_DIALOGACTION Caret(int32_t at) { return DialogSelectText(IDC_EDIT_TEXT_TEXT, at, at); }

}  // namespace

TEST_F(TextWindow, FindAndFindNextSelectTheNextMatchWithoutWrapping) {
    const struct {
        const char* name;
        int32_t caret;
        std::string find;
        std::vector<int32_t> boxes;  // pressed in the Find dialog (Literal starts checked)
        int32_t start, end;          // the selection stored on OK
        bool notFound;
    } cases[] = {
        {"any case", 1, "cat", {}, 4, 7, false},
        {"any case finds the capitals", 0, "CAT", {}, 0, 3, false},
        {"match case", 0, "CAT", {IDC_FIND_MATCH_CASE}, 16, 19, false},
        {"whole word skips catalog", 5, "cat", {IDC_FIND_WHOLE_WORD}, 16, 19, false},
        {"whole word and case: none after the caret", 5, "cat", {IDC_FIND_WHOLE_WORD, IDC_FIND_MATCH_CASE}, 5, 5, true},
        {"no wrap to the top", 1, "Cat", {IDC_FIND_MATCH_CASE}, 1, 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Open(kText);
        std::vector<T_DIALOGACTION> find = {DialogSetText(IDC_FIND_TEXT, k.find)};
        for (int32_t id : k.boxes) find.push_back(DialogPress(id));
        find.push_back(DialogPress(IDOK));
        std::vector<std::vector<T_DIALOGACTION>> scripts = {
            {Caret(k.caret), DialogPress(IDC_EDIT_TEXT_FIND), DialogPress(IDOK)}, find};
        if (k.notFound) scripts.push_back({DialogPress(IDOK)});
        EXPECT_EQ(RunEditor(scripts), uint32_t(RESULT_OK));
        EXPECT_EQ(At(TEXTEDIT_SEL_START), k.start);
        EXPECT_EQ(At(TEXTEDIT_SEL_END), k.end);
        EXPECT_EQ(HeadlessAlerts().size(), k.notFound ? 1u : 0u);
        EXPECT_STREQ(text, kText);
        Close();
    }
}

// Find Next goes on from the end of the match shown, with the same text.
TEST_F(TextWindow, FindNextGoesOnFromTheMatchShown) {
    Open(kText);
    EXPECT_EQ(RunEditor({{Caret(0), DialogPress(IDC_EDIT_TEXT_FIND), DialogPress(IDC_EDIT_TEXT_FIND_NEXT),
                          DialogPress(IDC_EDIT_TEXT_FIND_NEXT), DialogPress(IDOK)},
                         {DialogSetText(IDC_FIND_TEXT, "cat"), DialogPress(IDOK)}}),
              uint32_t(RESULT_OK));
    // 0 "Cat", then 4 "cat", then 8 "catalog".
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 8);
    EXPECT_EQ(At(TEXTEDIT_SEL_END), 11);
}

TEST_F(TextWindow, ReplaceAllWholeWordsWrapsAndAsksForEachOccurrence) {
    const struct {
        const char* name;
        int32_t caret;
        std::string find, with;
        std::vector<int32_t> boxes;
        std::vector<std::vector<T_DIALOGACTION>> answers;  // questions and notices, in order
        std::string result;
    } cases[] = {
        {"all whole words, any case", 0, "cat", "dog", {IDC_REPLACE_WHOLE_WORD, IDC_REPLACE_ALL},
         {{DialogPress(IDOK)}}, "dog dog catalog\rdog scat"},
        // From 9 only "scat" holds a lower-case "cat"; the wrap takes those at 4 and 8.
        {"all, match case, wrapped", 9, "cat", "X", {IDC_REPLACE_MATCH_CASE, IDC_REPLACE_ALL},
         {{DialogPress(IDOK)}, {DialogPress(IDOK)}}, "Cat X Xalog\rCAT sX"},
        // From the end of the text nothing follows: the wrap takes them all.
        {"all from the end, wrapped", 24, "cat", "X", {IDC_REPLACE_ALL},
         {{DialogPress(IDOK)}, {DialogPress(IDOK)}}, "X X Xalog\rX sX"},
        {"asked from the end, wrapped", 24, "cat", "X", {IDC_REPLACE_MATCH_CASE},
         {{DialogPress(IDOK)}, {DialogPress(IDOK)}, {DialogPress(IDOK)}, {DialogPress(IDOK)}, {DialogPress(IDOK)}},
         "Cat X Xalog\rCAT sX"},
        {"all, match case, wrap declined", 9, "cat", "X", {IDC_REPLACE_MATCH_CASE, IDC_REPLACE_ALL},
         {{DialogPress(IDCANCEL)}, {DialogPress(IDOK)}}, "Cat cat catalog\rCAT sX"},
        {"asked: replace, skip, replace", 0, "cat", "dog", {IDC_REPLACE_WHOLE_WORD},
         {{DialogPress(IDOK)}, {DialogPress(IDC_REPLACE_SKIP)}, {DialogPress(IDOK)}, {DialogPress(IDOK)}},
         "dog cat catalog\rdog scat"},
        {"asked: cancel stops at once", 0, "cat", "dog", {IDC_REPLACE_WHOLE_WORD},
         {{DialogPress(IDOK)}, {DialogPress(IDCANCEL)}}, "dog cat catalog\rCAT scat"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Open(kText);
        std::vector<T_DIALOGACTION> options = {DialogSetText(IDC_REPLACE_FIND, k.find), DialogSetText(IDC_REPLACE_WITH, k.with)};
        for (int32_t id : k.boxes) options.push_back(DialogPress(id));
        options.push_back(DialogPress(IDOK));
        std::vector<std::vector<T_DIALOGACTION>> scripts = {
            {Caret(k.caret), DialogPress(IDC_EDIT_TEXT_REPLACE), DialogPress(IDOK)}, options};
        for (const auto& a : k.answers) scripts.push_back(a);
        EXPECT_EQ(RunEditor(scripts), uint32_t(RESULT_OK));
        EXPECT_STREQ(text, k.result.c_str());
        Close();
    }
}

// CR LF and lone CR line ends show as lines and come back as single CRs;
// Cancel leaves the text; Delete answers 0x54000001; the status line shows
// the record's message.
TEST_F(TextWindow, LineEndsStatusAndResults) {
    Open("one\r\ntwo\rthree");
    SetTextEditMessage(record, nullptr, nullptr, nullptr);
    EXPECT_EQ(RunEditor({{DialogPress(IDOK)}}), uint32_t(RESULT_OK));
    EXPECT_STREQ(text, "one\rtwo\rthree");
    ASSERT_FALSE(HeadlessDialogs().Runs().empty());
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == IDC_EDIT_TEXT_TEXT) EXPECT_EQ(c.text, "one\ntwo\nthree");

    EXPECT_EQ(RunEditor({{DialogSetText(IDC_EDIT_TEXT_TEXT, "gone"), DialogEscape()}}), uint32_t(RESULT_CANCEL));
    EXPECT_STREQ(text, "one\rtwo\rthree");
    EXPECT_EQ(RunEditor({{DialogPress(IDC_EDIT_TEXT_DELETE)}}), 0x54000001u);
    EXPECT_STREQ(text, "one\rtwo\rthree");
    // A text longer than the capacity is cut to it.
    FreeTextEditRecord(record);
    record = NewTextEditRecord(nullptr, text, 5, 0);
    EXPECT_EQ(RunEditor({{DialogSetText(IDC_EDIT_TEXT_TEXT, "123456789"), DialogPress(IDOK)}}), uint32_t(RESULT_OK));
    EXPECT_STREQ(text, "12345");
}

TEST(TextWindowHelpers, TabBlanksReachTheNextEvenColumnAtMostFiftyTimes) {
    EXPECT_EQ(TabBlankCount(3, 1), 1);
    EXPECT_EQ(TabBlankCount(4, 1), 2);
    EXPECT_EQ(TabBlankCount(0, 60), 100);
    EXPECT_EQ(TabBlankCount(5, 60), 99);
}

TEST(TextWindowHelpers, PagesEndAtTheCrThatCompletesTheirLastLine) {
    EXPECT_EQ(LinesPerPage(1000, 20), 50);
    EXPECT_EQ(LinesPerPage(10, 20), 1);
    // Exactly one page of three lines is one page.
    EXPECT_EQ(SplitPages("a\r\nb\r\nc\r\n", 3), (std::vector<std::string>{"a\r\nb\r\nc\r\n"}));
    EXPECT_EQ(SplitPages("a\r\nb\r\nc\r\nd", 2), (std::vector<std::string>{"a\r\nb\r\n", "c\r\nd"}));
    EXPECT_TRUE(SplitPages("", 2).empty());
}
