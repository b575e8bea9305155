// The world information dialogs beside the page editor: the summary sheet
// (EDIT_COPYRGHT) shows its block's fields and writes back exactly the bytes
// worked out by hand; the page viewer (ALERT_HELP) has its OK on the row of
// Previous and Next, is shorter by the row it left and offers no Delete,
// Insert or Cancel. Both are played by the headless host's scripted user
// through the bridge.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/summary_dialog.h"
#include "shell/core/world_info_dialog.h"

namespace {

using Block = std::array<uint8_t, kSummaryBlockSize>;

const T_SCRIPTEDCONTROL& Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.control.id == id) return c;
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

struct SummarySheet : ::testing::Test {
    void SetUp() override {
        RegisterSummaryDialog();
        HeadlessDialogs().ClearRuns();
    }
    // EDIT_COPYRGHT over `block` with a scripted user; the result the engine gets.
    static int32_t Run(Block& block, std::vector<T_DIALOGACTION> script) {
        HeadlessDialogs().Queue(std::move(script));
        DialogueDataScope scope(block.data(), 0, int32_t(block.size()));
        int32_t result = 0;
        EXPECT_EQ(MfcDialogueForName("EDIT_COPYRGHT", &result), 1);
        return result;
    }
    // A block of 0xEE bytes with the date 7.3.2028 (year byte 128), an author
    // that fills its 32 bytes with no terminator and a description of two
    // lines ended by CR.
    static Block Filled() {
        Block b;
        b.fill(0xEE);
        b[SUMMARY_DAY] = 7, b[SUMMARY_MONTH] = 3, b[SUMMARY_YEAR] = 128;
        std::memset(b.data() + SUMMARY_AUTHOR, 'A', kSummaryTextSize);
        std::memcpy(b.data() + SUMMARY_COMPANY, "Harbour Works", 14);
        std::memcpy(b.data() + SUMMARY_COPYRIGHT, "(c) 2028", 9);
        StoreU32(b.data(), SUMMARY_FILENAME, 0);
        std::memcpy(b.data() + SUMMARY_DESCRIPTION, "Quay\rLighthouse", 16);
        return b;
    }
};

// OK with nothing typed: the fields come back as they were shown (the
// author cut to 31 characters and a terminator; the bytes after each
// terminator and between the fields untouched).
TEST_F(SummarySheet, ShowsTheFieldsAndOkStoresThemBack) {
    Block b = Filled();
    Block expected = b;
    expected[SUMMARY_AUTHOR + kSummaryTextSize - 1] = 0;
    EXPECT_EQ(Run(b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    EXPECT_EQ(run.title, "Edit Summary Information");
    EXPECT_EQ(Control(run, IDC_SUMMARY_DAY).text, "7");
    EXPECT_EQ(Control(run, IDC_SUMMARY_YEAR).text, "128");
    EXPECT_EQ(Control(run, IDC_SUMMARY_AUTHOR).text, std::string(31, 'A'));
    EXPECT_EQ(Control(run, IDC_SUMMARY_COMPANY).text, "Harbour Works");
    EXPECT_EQ(Control(run, IDC_SUMMARY_DESCRIPTION).text, "Quay\nLighthouse");
    EXPECT_EQ(b, expected);
}

// Typed fields: a date field without a number stores 0, a number keeps its
// low byte; the texts are cut to their room; the description's lines end
// with CR again.
TEST_F(SummarySheet, TypedFieldsAreStoredByteForByte) {
    Block b = Filled();
    Block expected = b;
    expected[SUMMARY_DAY] = 0;
    expected[SUMMARY_MONTH] = 300 & 0xFF;
    std::memcpy(expected.data() + SUMMARY_AUTHOR, "Ann", 4);
    const std::string longCompany(40, 'c');
    std::memcpy(expected.data() + SUMMARY_COMPANY, longCompany.data(), 31);
    expected[SUMMARY_COMPANY + 31] = 0;
    std::memcpy(expected.data() + SUMMARY_DESCRIPTION, "One\rTwo", 8);
    EXPECT_EQ(Run(b, {DialogSetText(IDC_SUMMARY_DAY, "x"), DialogSetText(IDC_SUMMARY_MONTH, "300"),
                      DialogSetText(IDC_SUMMARY_AUTHOR, "Ann"), DialogSetText(IDC_SUMMARY_COMPANY, longCompany),
                      DialogSetText(IDC_SUMMARY_DESCRIPTION, "One\nTwo"), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b, expected);
}

// Cancel and Delete write nothing; Delete answers its own code.
TEST_F(SummarySheet, CancelAndDeleteWriteNothing) {
    const Block before = Filled();
    Block b = before;
    EXPECT_EQ(Run(b, {DialogSetText(IDC_SUMMARY_AUTHOR, "Ann"), DialogPress(IDCANCEL)}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(b, before);
    EXPECT_EQ(Run(b, {DialogSetText(IDC_SUMMARY_AUTHOR, "Ann"), DialogPress(IDC_SUMMARY_DELETE)}), 0x54000001);
    EXPECT_EQ(b, before);
}

// The viewer: OK on the row of Previous (its own left edge and width), the
// window shorter by the distance between the two rows, no Delete, Insert or
// Cancel; the page editor keeps the template's layout.
TEST(WorldInfoViewer, OkSitsOnTheRowOfPreviousAndNext) {
    RegisterWorldInfoDialog();
    HeadlessDialogs().ClearRuns();
    const T_DLGCONTROL* previous = nullptr;
    const T_DLGCONTROL* ok = nullptr;
    for (const T_DLGCONTROL& c : kWorldInfoTemplate.controls) {
        if (c.id == IDC_INFO_PREVIOUS) previous = &c;
        if (c.id == IDOK) ok = &c;
    }
    ASSERT_TRUE(previous && ok);
    ASSERT_GT(ok->y, previous->y);
    char page[] = "A page";
    for (const char* name : {"ALERT_HELP", "EDIT_W_HELP"}) {
        SCOPED_TRACE(name);
        const bool viewing = std::string(name) == "ALERT_HELP";
        HeadlessDialogs().Queue({DialogPress(IDOK)});
        DialogueDataScope scope(page, 0, int32_t(sizeof page));
        int32_t result = 0;
        EXPECT_EQ(MfcDialogueForName(name, &result), 1);
        EXPECT_EQ(result, int32_t(RESULT_OK));
        const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
        const T_SCRIPTEDCONTROL& shownOk = Control(run, IDOK);
        EXPECT_EQ(shownOk.x, ok->x);
        EXPECT_EQ(shownOk.width, ok->width);
        EXPECT_EQ(shownOk.y, viewing ? previous->y : ok->y);
        EXPECT_EQ(shownOk.height, viewing ? previous->height : ok->height);
        EXPECT_EQ(run.closedAt.bottom - run.closedAt.top,
                  viewing ? kWorldInfoTemplate.height - (ok->y - previous->y) : kWorldInfoTemplate.height);
        for (int32_t id : {int32_t(IDC_INFO_DELETE), int32_t(IDC_INFO_INSERT), IDCANCEL})
            EXPECT_EQ(Control(run, id).visible, !viewing) << id;
        EXPECT_EQ(run.title, viewing ? "World Information" : "Edit World Information");
    }
}

}  // namespace
