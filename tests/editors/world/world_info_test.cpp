// World Information: the page steps on hand-made texts, and the command with
// its dialog played by the headless host's scripted user: pages typed,
// inserted and deleted, the root's text record written byte for byte, saved,
// opened again and undone; a damaged record and pages grown too long are
// refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_info.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/world_dialogs.h"
#include "shell/core/world_info_dialog.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

const std::string FF(1, '\f');

TEST(WorldInformationPages, EachCodeChangesTheTextAndThePageAsWorkedOut) {
    struct Case {
        const char* what;
        std::string text;
        int32_t page;
        uint32_t code;
        std::string expected;
        int32_t expectedPage;
    };
    const Case cases[] = {
        {"delete a middle page", "A" + FF + "B" + FF + "C", 1, INFOCODE_DELETE, "A" + FF + "C", 1},
        {"delete the last page", "A" + FF + "B", 1, INFOCODE_DELETE, "A", 0},
        {"delete the only page", "Only", 0, INFOCODE_DELETE, "", 0},
        {"insert before page 0", "A" + FF + "B", 0, INFOCODE_INSERT_BEFORE, FF + "A" + FF + "B", 0},
        {"insert after page 0", "A" + FF + "B", 0, INFOCODE_INSERT_AFTER, "A" + FF + FF + "B", 1},
        {"insert at the start", "A" + FF + "B", 1, INFOCODE_INSERT_AT_START, FF + "A" + FF + "B", 0},
        {"add at the end", "A" + FF + "B", 0, INFOCODE_ADD_AT_END, "A" + FF + "B" + FF, 2},
        {"previous on the first page", "A" + FF + "B", 0, INFOCODE_PREVIOUS, "A" + FF + "B", 0},
        {"next on the last page", "A" + FF + "B", 1, INFOCODE_NEXT, "A" + FF + "B", 1},
        {"next", "A" + FF + "B", 0, INFOCODE_NEXT, "A" + FF + "B", 1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int32_t page = c.page;
        EXPECT_TRUE(ApplyInfoPageCode(&text, &page, c.code)) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_EQ(page, c.expectedPage) << c.what;
    }
    EXPECT_EQ(InfoPage("A" + FF + "Bc" + FF, 1), "Bc");
    EXPECT_EQ(InfoPage("A" + FF + "Bc" + FF, 2), "");
    EXPECT_EQ(ReplaceInfoPage("A" + FF + "Bc" + FF + "D", 1, "xyz"), "A" + FF + "xyz" + FF + "D");
    // A full text takes no more separators.
    std::string full(size_t(kInfoTextMax), 'x');
    int32_t page = 0;
    EXPECT_FALSE(ApplyInfoPageCode(&full, &page, INFOCODE_ADD_AT_END));
    EXPECT_EQ(full.size(), size_t(kInfoTextMax));
}

// The root's text record as bytes: 13, text length + 1 + 4, text, 0.
Bytes TextRecord(const std::string& text) {
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return Attr(ATTR_TEXT, payload);
}

Bytes RootRecord() {
    const uint8_t* r = GetObjectAttr(0, ATTR_TEXT);
    return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
}

struct WorldInformation : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run(std::vector<std::vector<T_DIALOGACTION>> scripts) {
        for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(WORLDCMD_WORLD_INFORMATION);
    }
    // Whether run `run` was an alert showing message `message`.
    static bool AlertShown(size_t run, int message) {
        const auto& runs = HeadlessDialogs().Runs();
        if (run >= runs.size()) return false;
        for (const T_SCRIPTEDCONTROL& c : runs[run].controls)
            if (c.text == Msg(message)) return true;
        return false;
    }
    static std::string Shown(size_t run) {
        const auto& runs = HeadlessDialogs().Runs();
        if (run >= runs.size()) return "(no run)";
        for (const T_SCRIPTEDCONTROL& c : runs[run].controls)
            if (c.control.id == IDC_INFO_TEXT) return c.text;
        return "(no text)";
    }
};

// A world without information: the question answered OK; a title of two
// lines typed, Insert > After, a second page typed, OK. The record holds the
// lines ended by CR and the pages split by a form feed; saved and opened
// again it is the same bytes; Undo takes it away again.
TEST_F(WorldInformation, TypedPagesAreStoredSavedAndReadBackByteForByte) {
    ASSERT_EQ(GetObjectAttr(0, ATTR_TEXT), nullptr);
    ASSERT_NE(FindDialogueByName(kWorldInfoDialogue), nullptr);
    ASSERT_NE(GetObjectHeader(0), nullptr);
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_WORLD_INFORMATION));
    Run({
        {},  // the question: OK
        {DialogSetText(IDC_INFO_TEXT, "Harbour\nby night"), DialogPress(IDC_INFO_INSERT)},
        {DialogPress(IDC_INSERT_AFTER)},
        {DialogSetText(IDC_INFO_TEXT, "Second page"), DialogPress(IDC_INFO_PREVIOUS)},
        {DialogPress(IDOK)},
    });
    // The controls as each run ended: the alert, Insert Item opened over the
    // page editor, the first page typed, the new page typed, the first page
    // again as it was stored (one line per CR).
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 5u);
    EXPECT_TRUE(AlertShown(0, MSG_CREATE_WORLD_INFO));
    EXPECT_EQ(HeadlessDialogs().Runs()[1].templateNumber, IDD_INSERT_ITEM);
    EXPECT_EQ(Shown(3), "Second page");
    EXPECT_EQ(Shown(4), "Harbour\nby night");
    const Bytes expected = {13, 0, 4 + 28 + 1, 0, 'H', 'a', 'r', 'b', 'o', 'u', 'r', '\r', 'b', 'y', ' ', 'n', 'i', 'g', 'h',
                            't', '\f', 'S', 'e', 'c', 'o', 'n', 'd', ' ', 'p', 'a', 'g', 'e', 0};
    EXPECT_EQ(RootRecord(), expected);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);

    TempDir dir;
    const std::string path = dir.file("Information.ZQL");
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(GetObjectAttr(0, ATTR_TEXT), nullptr);
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0);
    EXPECT_EQ(RootRecord(), expected);
}

// Deleting the only page leaves an empty text, and OK then deletes the
// record; Cancel before that changes nothing.
TEST_F(WorldInformation, EmptyTextDeletesTheRecordAndCancelKeepsIt) {
    InsertAttribute(0, TextRecord("Only page"));
    ExitWorldEditor();
    ASSERT_EQ(EnterWorldEditor(), 0);
    const Bytes before = RootRecord();
    ASSERT_FALSE(before.empty());
    Run({{DialogSetText(IDC_INFO_TEXT, "Changed"), DialogPress(IDCANCEL)}});
    EXPECT_EQ(RootRecord(), before);
    Run({{DialogPress(IDC_INFO_DELETE)}, {DialogPress(IDOK)}});
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 3u);
    EXPECT_EQ(Shown(2), "");
    EXPECT_EQ(GetObjectAttr(0, ATTR_TEXT), nullptr);
}

// A record whose text runs past the room of the pages (no terminator in
// 32,001 bytes) is refused before any dialog opens; a page typed so long
// that the pages together would pass their room keeps the world as it was.
TEST_F(WorldInformation, OverLongTextIsRefusedWithAMessage) {
    InsertAttribute(0, Attr(ATTR_TEXT, Bytes(size_t(kInfoTextMax) + 2, 'x')));
    ExitWorldEditor();
    ASSERT_EQ(EnterWorldEditor(), 0);
    const Bytes before = RootRecord();
    Run({{DialogPress(IDOK)}});
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);  // the alert, no page editor
    EXPECT_TRUE(AlertShown(0, MSG_WORLD_INFO_TOO_LONG));
    EXPECT_EQ(RootRecord(), before);
}

TEST_F(WorldInformation, APageThatMakesTheTextTooLongIsNotTaken) {
    InsertAttribute(0, TextRecord(std::string(size_t(kInfoTextMax) - 10, 'a') + FF + "b"));
    ExitWorldEditor();
    ASSERT_EQ(EnterWorldEditor(), 0);
    const Bytes before = RootRecord();
    Run({{DialogPress(IDC_INFO_NEXT)}, {DialogSetText(IDC_INFO_TEXT, std::string(20, 'b')), DialogPress(IDOK)},
         {}, {DialogPress(IDCANCEL)}});
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 4u);
    EXPECT_TRUE(AlertShown(2, MSG_WORLD_INFO_TOO_LONG));
    EXPECT_EQ(Shown(3), "b");  // the page as it was
    EXPECT_EQ(RootRecord(), before);
}

}  // namespace
