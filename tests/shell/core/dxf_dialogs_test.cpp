// The DXF conversion dialogs played by the scripted runner: the options
// dialog refuses a number out of its range and answers Import with the
// fields stored; Cancel stores nothing; the progress window shows its block
// (texts through their references) and, closed by the user, answers cancel,
// which stops the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editors/world/world_dxf_import.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kCancel = 0x58000002;

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

int32_t Ask(const char* name) {
    int32_t result = 0x7777;
    return MfcDialogueForName(name, &result) == 1 ? result : 0x7777;
}

struct DxfDialogs : ::testing::Test {
    std::vector<uint8_t> block = std::vector<uint8_t>(gDxfOptionsBlock, gDxfOptionsBlock + kDxfOptionsBlockSize);
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        Dialogs().ClearRuns();
        HeadlessClearAlerts();
        SetDialogueData(block.data(), 0, int32_t(block.size()));
    }
    void TearDown() override {
        ClosePolledWindows();
        gDialogueData = nullptr;
    }
};

}  // namespace

TEST_F(DxfDialogs, OptionsRefuseOutOfRangeThenImportStoresTheFields) {
    const uint16_t flags = LoadU16(block.data(), DXFOPTS_IMPORT_FLAGS);
    Dialogs().Queue({DialogSetText(IDC_CONV_CHILDREN, "40"), DialogPress(IDC_CONV_IMPORT),
                     DialogSetText(IDC_CONV_CHILDREN, "12"), DialogSetText(IDC_CONV_HEIGHT, "9000"),
                     DialogPress(IDC_CONV_COOKIE), DialogPress(IDC_CONV_IMPORT)});
    EXPECT_EQ(uint32_t(Ask("CONV_MAIN")), kDxfAnswerImport);
    ASSERT_EQ(HeadlessAlerts().size(), 1u) << "the range message for 40 children";
    EXPECT_NE(HeadlessAlerts()[0].text.find("between 2 and 16"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_EQ(LoadU16(block.data(), DXFOPTS_OPTIMUM_CHILDREN), 12);
    EXPECT_EQ(LoadI32(block.data(), DXFOPTS_LIGHT_HEIGHT), 8192) << "a height above the top is the top";
    EXPECT_EQ(LoadU16(block.data(), DXFOPTS_IMPORT_FLAGS), flags ^ 0x0004) << "the cookie cutter toggled";
}

TEST_F(DxfDialogs, OptionsCancelStoresNothing) {
    const std::vector<uint8_t> before = block;
    Dialogs().Queue({DialogSetText(IDC_CONV_FACETS, "100"), DialogPress(IDC_CONV_CUBES), DialogPress(IDCANCEL)});
    EXPECT_EQ(Ask("CONV_MAIN"), kCancel);
    EXPECT_EQ(block, before);
}

TEST_F(DxfDialogs, ProgressWindowShowsItsBlockAndEscapeStops) {
    EXPECT_EQ(Ask("~DXF_PROGRESS"), 0) << "closing a window that is not open does nothing";
    EXPECT_EQ(Dialogs().Modeless(374), nullptr);
    auto* b = static_cast<uint8_t*>(AllocMemory(kDxfProgressSize + 16));
    ASSERT_NE(b, nullptr);
    std::memset(b, 0, kDxfProgressSize + 16);
    std::strcpy(reinterpret_cast<char*>(b + kDxfProgressSize), "Cube");
    StoreI32(b, DXFPROG_PERCENT, 40);
    b[DXFPROG_ACTIVITY] = 8;
    StoreU32(b, DXFPROG_ITEM, RefOf(b + kDxfProgressSize));
    StoreI16(b, DXFPROG_SUBOBJECTS, 3);
    b[DXFPROG_SPINNER] = 0xE1;  // low bits 01
    SetDialogueData(b, 0, kDxfProgressSize + 16);
    Ask("DXF_PROGRESS");
    ScriptedModelessWindow* w = Dialogs().Modeless(374);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(gEditorDialogWnd, 0u);
    EXPECT_EQ(w->Control(IDC_DXF_ACTIVITY)->text, "Cookie Cutter");
    EXPECT_EQ(w->Control(IDC_DXF_PERCENT)->text, "40");
    EXPECT_EQ(w->Control(IDC_DXF_BAR)->text, std::string(10, '#'));
    EXPECT_EQ(w->Control(IDC_DXF_ITEM)->text, "Cube");
    EXPECT_EQ(w->Control(IDC_DXF_SUBOBJECTS)->text, "3");
    EXPECT_EQ(w->Control(IDC_DXF_SPINNER)->text, "---");
    b[DXFPROG_ACTIVITY] = 99;  // out of the list: no text
    Ask("DXF_PROGRESS");
    EXPECT_EQ(w->Control(IDC_DXF_ACTIVITY)->text, "");
    w->Act(DialogEscape());
    EXPECT_EQ(Ask("DXF_PROGRESS"), kCancel);
    EXPECT_EQ(Dialogs().Modeless(374), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    FreeMemory(b);
}
