// The DXF conversion dialogs played by the scripted runner: the options
// dialog refuses a number out of its range and answers Import with the
// fields stored; Cancel stores nothing; the progress window shows its block
// (texts through their references) and, closed by the user, answers cancel,
// which stops the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/world/world_dxf_import.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/dxf_selection.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kCancel = 0x58000002;

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

// A control of the last dialog run, as it was when the dialog ended.
T_SCRIPTEDCONTROL Control(int32_t id) {
    const auto& runs = HeadlessDialogs().Runs();
    if (runs.empty()) return {};
    for (const T_SCRIPTEDCONTROL& c : runs.back().controls)
        if (c.id == id) return c;
    return {};
}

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
        // The blocks a test put into the host's table go with it, as a
        // conversion's end takes them: the next conversion starts with none.
        FinishDxfConversion();
    }
};

}  // namespace

TEST_F(DxfDialogs, OptionsRefuseOutOfRangeThenImportStoresTheFields) {
    const uint16_t flags = LoadU16(block.data(), DXFOPTS_IMPORT_FLAGS);
    Dialogs().Queue({DialogSetText(IDC_CONV_CHILDREN, "40"), DialogPress(IDC_CONV_IMPORT),
                     DialogSetText(IDC_CONV_CHILDREN, "12"), DialogSelect(IDC_CONV_SHEET, 2),
                     DialogSetText(IDC_CONV_HEIGHT, "9000"), DialogSelect(IDC_CONV_SHEET, 0),
                     DialogPress(IDC_CONV_COOKIE), DialogPress(IDC_CONV_IMPORT)});
    EXPECT_EQ(uint32_t(Ask("CONV_MAIN")), kDxfAnswerImport);
    ASSERT_EQ(HeadlessAlerts().size(), 1u) << "the range message for 40 children";
    EXPECT_NE(HeadlessAlerts()[0].text.find("between 2 and 16"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_EQ(LoadU16(block.data(), DXFOPTS_OPTIMUM_CHILDREN), 12);
    EXPECT_EQ(LoadI32(block.data(), DXFOPTS_LIGHT_HEIGHT), 8192) << "a height above the top is the top";
    EXPECT_EQ(LoadU16(block.data(), DXFOPTS_IMPORT_FLAGS), flags ^ 0x0004) << "the cookie cutter toggled";
}

// OK does what the page shown is for: the Import and Lighting pages import,
// the Export page exports where an export converter is there and otherwise
// only keeps the fields.
TEST_F(DxfDialogs, OptionsOkImportsOrExportsByThePageShown) {
    const struct {
        int32_t page;
        uint32_t answer;
    } kPages[] = {{0, kDxfAnswerImport},
                  {2, kDxfAnswerImport},
                  {1, ExportVrmlServed() ? kDxfAnswerExport : uint32_t(kCancel)}};
    for (const auto& p : kPages) {
        SCOPED_TRACE(p.page);
        Dialogs().Queue({DialogSetText(IDC_CONV_CHILDREN, "9"), DialogSelect(IDC_CONV_SHEET, p.page), DialogPress(IDOK)});
        EXPECT_EQ(uint32_t(Ask("CONV_MAIN")), p.answer);
        EXPECT_EQ(LoadU16(block.data(), DXFOPTS_OPTIMUM_CHILDREN), 9) << "OK keeps the fields";
        StoreU16(block.data(), DXFOPTS_OPTIMUM_CHILDREN, 4);
    }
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

// ---- block and object choices ----------------------------------------------------------------------

// The block choice on the host's table: a click leaves B out, a double
// click on A's light half lights it, "C&ut" twice leaves no block cut, and
// OK writes the three flags back, every other bit kept.
TEST_F(DxfDialogs, BlockChoiceTakesASubsetWithItsFlags) {
    ResetDxfState();
    gDxfChoiceAllBits = 0;
    const uint16_t start[3] = {DXFSEL_CHOSEN | DXFSEL_CUT, DXFSEL_CHOSEN, DXFSEL_CHOSEN | DXFSEL_LIGHT};
    const char* names[3] = {"A", "B", "*MODEL"};
    for (int k = 0; k < 3; ++k) {
        uint8_t* rec = AddDxfBlock();
        ASSERT_NE(rec, nullptr);
        std::strcpy(reinterpret_cast<char*>(rec), names[k]);
        StoreU16(rec, DXFBLOCK_FLAGS, uint16_t(LoadU16(rec, DXFBLOCK_FLAGS) | start[k]));
    }
    auto flags = [](int k) { return LoadU16(gDxfBlocks + k * kDxfBlockSize, DXFBLOCK_FLAGS); };
    const uint16_t others = uint16_t(flags(0) & ~(DXFSEL_CHOSEN | DXFSEL_CUT | DXFSEL_LIGHT));

    // Cancel writes nothing.
    Dialogs().Queue({DialogSelect(IDC_DXF_SEL_LIST, 1), DialogPress(IDCANCEL)});
    EXPECT_EQ(Ask("DXF_SEL_BLOCKS"), kCancel);
    EXPECT_EQ(flags(1), others | DXFSEL_CHOSEN);

    Dialogs().Queue({DialogSelect(IDC_DXF_SEL_LIST, 1), DialogDoubleClick(IDC_DXF_SEL_LIST, 0, 14),
                     DialogPress(IDC_DXF_SEL_CUT), DialogPress(IDC_DXF_SEL_CUT), DialogPress(IDOK)});
    EXPECT_EQ(Ask("DXF_SEL_BLOCKS"), 0x58000001);
    EXPECT_EQ(flags(0), others | DXFSEL_CHOSEN | DXFSEL_LIGHT);
    EXPECT_EQ(flags(1), others);
    EXPECT_EQ(flags(2), others | DXFSEL_CHOSEN | DXFSEL_LIGHT);
    // The rows show each block's flags before its name.
    EXPECT_EQ(Control(IDC_DXF_SEL_LIST).text, "[--- Light] A\n[--- -----] B\n[--- Light] *MODEL\n");
    ResetDxfState();
}

// The object choice on its block: "&None", then one row picked, OK: only
// that object is chosen. Explode is greyed (the converter never explodes).
// A count larger than the block shows nothing and writes nothing.
TEST_F(DxfDialogs, ObjectChoiceTakesASubset) {
    constexpr int kRows = 3;
    auto* b = static_cast<uint8_t*>(AllocMemory(2 + 6 * kRows));
    auto* names = static_cast<char*>(AllocMemory(3 * 8));
    ASSERT_TRUE(b && names);
    StoreI16(b, 0, kRows);
    for (int k = 0; k < kRows; ++k) {
        std::snprintf(names + 8 * k, 8, "OBJ%d", k);
        StoreU32(b, 2 + 6 * k, RefOf(names + 8 * k));
        b[2 + 6 * k + 4] = DXFSEL_CHOSEN;
        b[2 + 6 * k + 5] = 0;
    }
    SetDialogueData(b, 0, 2 + 6 * kRows);
    Dialogs().Queue({DialogPress(IDC_DXF_SEL_NONE), DialogSelect(IDC_DXF_SEL_LIST, 2), DialogPress(IDOK)});
    EXPECT_EQ(Ask("DXF_SEL_OBJS"), 0x58000001);
    EXPECT_EQ(b[2 + 4], 0);
    EXPECT_EQ(b[2 + 6 + 4], 0);
    EXPECT_EQ(b[2 + 12 + 4], DXFSEL_CHOSEN);
    EXPECT_EQ(Control(IDC_DXF_SEL_LIST).text, "[-------] OBJ0\n[-------] OBJ1\n[-------] OBJ2\n");
    EXPECT_FALSE(Control(IDC_DXF_SEL_EXPLODE).enabled);

    StoreI16(b, 0, kRows + 1);
    Dialogs().Queue({DialogPress(IDC_DXF_SEL_ALL), DialogPress(IDOK)});
    Ask("DXF_SEL_OBJS");
    EXPECT_EQ(Control(IDC_DXF_SEL_LIST).text, "");
    EXPECT_EQ(b[2 + 4], 0) << "nothing written";
    FreeMemory(names);
    FreeMemory(b);
}
