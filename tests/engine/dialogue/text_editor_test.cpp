// Text search of the text editor on texts made here: the pattern matcher,
// whole words and case, find next, and find and replace without questions
// (every match, the marked block, the wrap-around offer, the capacity).
// Replacing with a question per match and the editor's run are in
// editable_items_test.cpp, where input is scripted.
#include "engine/dialogue/text_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"

namespace {

constexpr uint32_t kOk = 0x58000001, kCancel = 0x58000002;

struct Search : ::testing::Test {
    uint8_t* record = nullptr;
    char* text = nullptr;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        FreeTextEditRecord(record);
        if (text) FreeMemory(text);
    }
    void Start(const std::string& start, int32_t capacity, uint16_t flags, int32_t position = 0) {
        text = static_cast<char*>(AllocMemory(int32_t(std::max<size_t>(256, start.size() + 1))));
        ASSERT_NE(text, nullptr);
        std::memcpy(text, start.c_str(), start.size() + 1);
        record = NewTextEditRecord(nullptr, text, capacity, flags);
        ASSERT_NE(record, nullptr);
        StoreI32(record, TEXTEDIT_POSITION, position);
    }
    int32_t At(int32_t field) const { return LoadI32(record, field); }
    static std::vector<std::string> Alerts() {
        std::vector<std::string> texts;
        for (const HeadlessAlert& a : HeadlessAlerts()) texts.push_back(a.text);
        return texts;
    }
};

}  // namespace

TEST(TextPattern, MatchesAsTheLanguageSays) {
    struct Case {
        const char* text;
        const char* pattern;
        uint16_t flags;
        int32_t result, count;
    };
    constexpr uint16_t P = SEARCH_PATTERN, C = SEARCH_MATCH_CASE;
    const Case cases[] = {
        {"abc", "a?c", P, 1, 3},
        {"abbbc", "a*c", P, 1, 5},
        {"ab", "a*", P, 1, 1},
        {"a", "a*", P, -1, 1},          // the text ends at the star
        {"a-b", "a*bc", P, 0, 1},       // the rest never matches before the end
        {"bx", "[a-c]x", P, 1, 2},
        {"bx", "[^a-c]x", P, 0, 0},
        {"dx", "[^a-c]x", P, 1, 2},
        {"Bx", "[a-c]x", P, 0, 0},      // classes compare case
        {"-", "[a@-c]", P, 1, 1},       // the at sign takes "-" literally
        {"b", "[ab", P, 1, 1},          // a class without "]" ends with the pattern
        {"a*b", "a@*b", P, 1, 3},
        {"axb", "a@*b", P, 0, 1},
        {"ABC", "abc", 0, 1, 3},        // folded
        {"ABC", "abc", C, 0, 0},
        {"a*c", "a*c", 0, 1, 3},        // no pattern mode: literal
        {"abc", "a*c", 0, 0, 1},
        {"ab", "abc", 0, -1, 2},
        // Several stars: each takes the fewest characters that let the rest match.
        {"xaybzc", "*a*b", P, 1, 4},
        {"aab", "*ab", P, 1, 3},        // the rest fails at the first "a", matches at the second
        {"abab", "*b", P, 1, 2},
        {"aXbaYc", "a*c", P, 1, 6},
        {"abc", "a*b*", P, 1, 2},
        {"ab", "a*b*", P, 0, 1},        // the text ends at the last star: no match, counted to the first star
        {"xab", "x*c", P, 0, 1},
        {"ab", "*c", P, 0, 0},
        {"a?b", "*@?b", P, 1, 3},
        {"AxB", "a*[A-C]", P, 1, 3},
    };
    for (const Case& c : cases) {
        int32_t count = -7;
        EXPECT_EQ(MatchPattern(c.text, c.pattern, c.flags, &count), c.result) << c.text << " / " << c.pattern;
        EXPECT_EQ(count, c.count) << c.text << " / " << c.pattern;
    }
}

// Whole words: a letter or digit next to the match refuses it; a full stop
// or an underscore does not.
TEST_F(Search, WholeWordsAndCase) {
    Start("plan an1 an. An_ an", 64, SEARCH_WHOLE_WORD);
    struct Case {
        int32_t start, offset, length;
    };
    for (const Case& c : {Case{0, 9, 2}, Case{10, 3, 2}, Case{14, 3, 2}, Case{18, -1, 0}, Case{65, -1, 0}}) {
        int32_t n = 0;
        EXPECT_EQ(SearchTextFrom(record, c.start, "an", &n), c.offset) << c.start;
        if (c.offset >= 0) EXPECT_EQ(n, c.length);
    }
    StoreU16(record, TEXTEDIT_FLAGS, SEARCH_WHOLE_WORD | SEARCH_MATCH_CASE);
    int32_t n = 0;
    EXPECT_EQ(SearchTextFrom(record, 10, "an", &n), 7);  // "An_" is passed over
}

// Patterns of several stars over a long text that holds no match: every start
// and every split of the text between the stars is a candidate, which the
// search must not try one by one (that took minutes for a few thousand
// characters, with the program frozen). A match at the end is still found.
TEST_F(Search, ManyStarsOverALongTextEndAtOnce) {
    const std::string many(20000, 'a');
    Start(many, int32_t(many.size()) + 1, SEARCH_PATTERN);
    int32_t n = -7;
    EXPECT_EQ(SearchTextFrom(record, 0, "*a*a*a*a*b", &n), -1);
    EXPECT_EQ(SearchTextFrom(record, 0, "a*a*a*a*b", &n), -1);
    FreeTextEditRecord(record);
    FreeMemory(text);
    Start("xx" + many + "b", int32_t(many.size()) + 4, SEARCH_PATTERN);
    EXPECT_EQ(SearchTextFrom(record, 1, "a*a*a*a*b", &n), 1);
    EXPECT_EQ(n, int32_t(many.size()) + 1);
}

TEST_F(Search, FindNextSelectsEachMatchAndDoesNotWrap) {
    Start("One two one TWO", 64, 0);
    FindNextInText(record, "two");
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 4);
    EXPECT_EQ(At(TEXTEDIT_SEL_END), 7);
    EXPECT_EQ(At(TEXTEDIT_POSITION), 5);
    FindNextInText(record, "two");
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 12);
    EXPECT_EQ(At(TEXTEDIT_POSITION), 13);
    EXPECT_TRUE(Alerts().empty());
    FindNextInText(record, "two");  // from the last match + 1: not found, no wrap
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 12);
    EXPECT_EQ(At(TEXTEDIT_POSITION), 13);
    EXPECT_EQ(Alerts(), std::vector<std::string>{Msg(MSG_TEXT_NOT_FOUND)});
    FindNextInText(record, "");  // nothing at all
    EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(Search, ReplaceAllWithoutAsking) {
    Start("cat catalog Cat", 64, SEARCH_REPLACE_ALL | SEARCH_WHOLE_WORD);
    EXPECT_EQ(uint32_t(FindReplaceDialogue(record, "cat", "dog")), kOk);
    EXPECT_STREQ(text, "dog catalog dog");
    EXPECT_EQ(At(TEXTEDIT_SEL_START), -1);
    EXPECT_EQ(At(TEXTEDIT_POSITION), 15);
    EXPECT_EQ(Alerts(), std::vector<std::string>{Msg(MSG_TEXT_REPLACED)});
    HeadlessClearAlerts();
    InitTextEditRange(record, 0, -1, -1);
    EXPECT_EQ(FindReplaceDialogue(record, "cow", "dog"), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{Msg(MSG_TEXT_NOT_FOUND)});
}

// From position 4 of "ab ab ab": the match at 6 first; the offer to go on
// from the top takes the matches that start before 4.
TEST_F(Search, WrapAroundIsOfferedOnce) {
    for (uint32_t answer : {kOk, kCancel}) {
        SCOPED_TRACE(answer);
        Start("ab ab ab", 64, SEARCH_REPLACE_ALL, 4);
        HeadlessClearAlerts();
        HeadlessQueueAlertAnswer(answer);
        FindReplaceDialogue(record, "ab", "X");
        EXPECT_STREQ(text, answer == kOk ? "X X X" : "ab ab X");
        ASSERT_EQ(Alerts().size(), 2u);
        EXPECT_EQ(Alerts()[0], "Continue searching at\r start of text?");
        EXPECT_EQ(Alerts()[1], Msg(MSG_TEXT_REPLACED));
        FreeTextEditRecord(record);
        FreeMemory(text);
        record = nullptr;
        text = nullptr;
    }
}

// The marked block [3, 7) of "aa aa aa aa": the match at 6 runs past its end.
TEST_F(Search, MarkedBlockStopsAtItsEnd) {
    Start("aa aa aa aa", 64, SEARCH_REPLACE_ALL | SEARCH_BLOCK_ONLY, 9);
    InitTextEditRange(record, 9, 3, 7);
    EXPECT_EQ(FindReplaceDialogue(record, "aa", "X"), 6);
    EXPECT_STREQ(text, "aa X aa aa");
    EXPECT_EQ(At(TEXTEDIT_POSITION), 9);
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 3);
    EXPECT_EQ(At(TEXTEDIT_SEL_END), 6);
    // Without a block nothing happens.
    InitTextEditRange(record, 0, -1, -1);
    HeadlessClearAlerts();
    EXPECT_EQ(FindReplaceDialogue(record, "aa", "X"), 0);
    EXPECT_STREQ(text, "aa X aa aa");
    EXPECT_TRUE(Alerts().empty());
}

// A replacement that would reach the capacity is skipped; the match counts.
TEST_F(Search, ReplacementsThatDoNotFitAreSkipped) {
    Start("ab ab", 7, SEARCH_REPLACE_ALL);
    FindReplaceDialogue(record, "ab", "abc");  // 5 + 1 = 6 fits below 7; then 7 does not
    EXPECT_STREQ(text, "abc ab");
    EXPECT_EQ(At(TEXTEDIT_SEL_START), 4);  // the skipped match stays selected
    EXPECT_EQ(At(TEXTEDIT_SEL_END), 6);
    EXPECT_EQ(Alerts(), std::vector<std::string>{Msg(MSG_TEXT_REPLACED)});
}

TEST_F(Search, NewRecordsAndMessages) {
    Start("x", 10, SEARCH_PROGRAM);
    EXPECT_EQ(LoadU8(record, TEXTEDIT_VARIANT), 2);
    EXPECT_EQ(At(TEXTEDIT_SEL_START), -1);
    EXPECT_EQ(At(TEXTEDIT_SEL_END), -1);
    EXPECT_EQ(LoadI16(record, TEXTEDIT_MESSAGE_MODE), TEXTMSG_TEXT);
    EXPECT_EQ(LoadU16(record, TEXTEDIT_FLAGS), SEARCH_PROGRAM);
    for (int32_t field : {TEXTEDIT_TITLE, TEXTEDIT_MESSAGE, TEXTEDIT_FIND, TEXTEDIT_REPLACE})
        EXPECT_STREQ(PtrAs<const char>(LoadU32(record, field)), "") << field;
    EXPECT_EQ(RunTextEditor(nullptr), int32_t(kCancel));
}
