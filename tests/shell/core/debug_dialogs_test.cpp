// The script debugger's dialogs through the bridge, on data blocks built
// here: the options byte with its kept bits, the debugger window's lists,
// picks and results, and the variable display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/debug_dialogs.h"
#include "shell/core/dialogue_bridge.h"

namespace {

const T_SCRIPTEDCONTROL& Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return run.controls.front();
}

int32_t Launch(const char* name) {
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1);
    return result;
}

// Engine memory that the blocks' Ref32 fields point at.
struct Texts {
    std::vector<void*> blocks;
    Ref32 operator()(const std::string& t) {
        auto* p = static_cast<char*>(AllocMemory(int32_t(t.size() + 1)));
        std::memcpy(p, t.c_str(), t.size() + 1);
        blocks.push_back(p);
        return RefOf(p);
    }
    ~Texts() {
        for (void* b : blocks) FreeMemory(b);
    }
};

// The options byte: the radio groups show its bits; OK writes the chosen
// ones and keeps bits 2, 6 and 7 and a group with no button chosen.
TEST(DebugDialogs, OptionsEditTheLowByteOnly) {
    struct Case {
        uint32_t before;
        std::vector<int32_t> presses;
        int32_t result;
        uint32_t after;
    };
    const Case cases[] = {
        {0x12345602, {IDC_DBGOPT_SOME, IDC_DBGOPT_HEX, IDOK}, 0x58000001, 0x12345621},
        {0xC7, {IDC_DBGOPT_STRINGS, IDC_DBGOPT_ASCII, IDOK}, 0x58000001, 0xDF},  // 3: no button shown, kept
        {0x38, {IDC_DBGOPT_NONE, IDC_DBGOPT_DECIMAL, IDC_DBGOPT_NUMBERS, IDC_DBGOPT_POINTERS, IDOK}, 0x58000001, 0x00},
        {0x01, {IDC_DBGOPT_ALL, IDCANCEL}, 0x58000002, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        auto* cell = static_cast<uint8_t*>(AllocMemory(4));
        StoreU32(cell, 0, c.before);
        DialogueDataScope scope(cell, 0, 4);
        HeadlessDialogs().ClearRuns();
        std::vector<T_DIALOGACTION> script;
        for (int32_t id : c.presses) script.push_back(DialogPress(id));
        HeadlessDialogs().Queue(script);
        EXPECT_EQ(Launch("DEBUG_OPTS"), c.result);
        EXPECT_EQ(LoadU32(cell, 0), c.after);
        FreeMemory(cell);
    }
}

TEST(DebugDialogs, OptionsShowTheBits) {
    auto* cell = static_cast<uint8_t*>(AllocMemory(4));
    StoreU32(cell, 0, 0x03 | 0x20);
    DialogueDataScope scope(cell, 0, 4);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    Launch("DEBUG_OPTS");
    const T_SCRIPTEDRUN& r = HeadlessDialogs().Runs().back();
    EXPECT_FALSE(Control(r, IDC_DBGOPT_ALL).checked || Control(r, IDC_DBGOPT_SOME).checked ||
                 Control(r, IDC_DBGOPT_NONE).checked);
    EXPECT_TRUE(Control(r, IDC_DBGOPT_HEX).checked);
    EXPECT_TRUE(Control(r, IDC_DBGOPT_NUMBERS).checked);
    EXPECT_TRUE(Control(r, IDC_DBGOPT_POINTERS).checked);
    FreeMemory(cell);
}

// The debugger window: object "-1" without a name record, the lists up to
// their first empty text, the listing cut at CR with its LFs skipped; a
// listing pick goes into the word before the block, a variable pick gives
// its visible row, the scroll rows go back, the close box gives Run.
TEST(DebugDialogs, DebuggerWindowShowsTheBlockAndAnswers) {
    Texts text;
    constexpr int32_t kSize = 17678;
    auto* block = static_cast<uint8_t*>(AllocMemory(kSize));
    std::memset(block, 0, kSize);
    uint8_t* data = block + 2;
    StoreU16(data, DBGDLG_OBJECT, 77);
    StoreU32(data, DBGDLG_INSTRUCTION, text("(proc call)"));
    StoreU32(data, DBGDLG_STACK, text("5"));
    StoreU32(data, DBGDLG_STACK + 4, text("#3"));
    StoreU32(data, DBGDLG_STACK + 8, text(""));
    StoreU32(data, DBGDLG_STACK + 12, text("hidden"));
    for (int k = 0; k < 12; ++k) StoreU32(data, DBGDLG_VARIABLES + 4 * k, text("v" + std::to_string(k) + "=0"));
    StoreI16(data, DBGDLG_VAR_TOP, 2 * 4);
    const char listing[] = "long a;\r\n\r\na = 1;\r\n\n\x0F" "b = 2;\r\n";
    std::memcpy(data + DBGDLG_LISTING, listing, sizeof listing);
    DialogueDataScope scope(data, 2, kSize - 2);

    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_DBG_LISTING, 3)});
    HeadlessDialogs().Queue({DialogSelect(IDC_DBG_VARIABLES, 9)});
    HeadlessDialogs().Queue({DialogPress(IDC_DBG_STEP)});
    HeadlessDialogs().Queue({DialogEscape()});
    EXPECT_EQ(Launch("DEBUG_KPL"), 0x5800000C);
    EXPECT_EQ(LoadI16(block, 0), 3);
    const T_SCRIPTEDRUN& r = HeadlessDialogs().Runs().back();
    EXPECT_EQ(Control(r, IDC_DBG_OBJECT).text, "-1");
    EXPECT_EQ(Control(r, IDC_DBG_INSTRUCTION).text, "(proc call)");
    EXPECT_EQ(Control(r, IDC_DBG_STACK).text, "5\n#3");
    // The mark of the current instruction shows as "»" (0xBB in the engine's code page).
    EXPECT_EQ(Control(r, IDC_DBG_LISTING).text, "long a;\n\na = 1;\n\xBB" "b = 2;");
    EXPECT_EQ(Control(r, IDC_DBG_LISTING).row, -1);  // the selection went again
    EXPECT_EQ(Launch("DEBUG_KPL"), 0x55000007);  // row 9 with row 2 at the top
    EXPECT_EQ(LoadI16(data, DBGDLG_VAR_TOP), 8);
    EXPECT_EQ(Launch("DEBUG_KPL"), 0x58000001);
    EXPECT_EQ(Launch("DEBUG_KPL"), 0x58000002);
    FreeMemory(block);
}

TEST(DebugDialogs, VariableDisplayListsTheValues) {
    Texts text;
    auto* block = static_cast<uint8_t*>(AllocMemory(6 + 3 * 4));
    StoreU32(block, 0, text("short w[3];"));
    StoreI16(block, 4, 3);
    for (int k = 0; k < 3; ++k) StoreU32(block, 6 + 4 * k, text("w[" + std::to_string(k) + "]=" + std::to_string(k * 7)));
    DialogueDataScope scope(block, 0, 6 + 3 * 4);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    EXPECT_EQ(Launch("DEBUG_VARS"), 0x58000001);
    const T_SCRIPTEDRUN& r = HeadlessDialogs().Runs().back();
    EXPECT_EQ(Control(r, IDC_VARDISP_NAME).text, "short w[3];");
    EXPECT_EQ(Control(r, IDC_VARDISP_VALUES).text, "w[0]=0\nw[1]=7\nw[2]=14");
    // A count beyond the block shows only what the block holds.
    StoreI16(block, 4, 30000);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Launch("DEBUG_VARS");
    EXPECT_EQ(Control(HeadlessDialogs().Runs().back(), IDC_VARDISP_VALUES).text, "w[0]=0\nw[1]=7\nw[2]=14");
    FreeMemory(block);
}

}  // namespace
