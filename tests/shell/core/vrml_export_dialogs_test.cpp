// The VRML export converter's two dialogs with their real classes, run by
// name through the bridge as the converter runs them: the options on the
// converter's block, and the progress window polled while it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/shell_state.h"
#include "shell/core/vrml_export_dialogs.h"

namespace {

constexpr int32_t kOk = 0x58000001;
constexpr int32_t kCancel = 0x58000002;

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

int32_t Ask(const char* name) {
    int32_t result = 0x7777;
    return MfcDialogueForName(name, &result) == 1 ? result : 0x7777;
}

class VrmlExportDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        Dialogs().ClearRuns();
    }
    void TearDown() override {
        ClosePolledWindows();
        gDialogueData = nullptr;
    }
    uint8_t* Block(int32_t size) {
        block_.assign(size_t(size), 0);
        SetDialogueData(block_.data(), 0, size);
        return block_.data();
    }
    std::vector<uint8_t> block_;
};

}  // namespace

// The options: the units field shows +0, the boxes bits 1 and 0 of +4; OK
// writes them back keeping the other bits; a field without a number gives 0;
// Cancel writes nothing.
TEST_F(VrmlExportDialogs, OptionsWriteUnitsAndTwoBits) {
    struct Case {
        int32_t units;
        uint32_t flags;
        std::vector<T_DIALOGACTION> script;
        int32_t result;
        int32_t unitsAfter;
        uint32_t flagsAfter;
    };
    const Case cases[] = {
        // Units 100, LODs on, comments off: the other bits stay.
        {1000, 0xF0000001u,
         {DialogSetText(IDC_VRMLOPT_UNITS, "100"), DialogPress(IDC_VRMLOPT_LODS), DialogPress(IDC_VRMLOPT_COMMENTS),
          DialogPress(IDOK)},
         kOk, 100, 0xF0000002u},
        {1000, 0x3u, {DialogSetText(IDC_VRMLOPT_UNITS, "metres"), DialogPress(IDOK)}, kOk, 0, 0x3u},
        {-25, 0x0u, {DialogPress(IDOK)}, kOk, -25, 0x0u},
        {1000, 0x2u, {DialogSetText(IDC_VRMLOPT_UNITS, "5"), DialogPress(IDC_VRMLOPT_COMMENTS), DialogPress(IDCANCEL)},
         kCancel, 1000, 0x2u},
    };
    for (const Case& k : cases) {
        uint8_t* b = Block(kVrmlOptionsSize);
        StoreI32(b, VRMLOPT_UNITS, k.units);
        StoreU32(b, VRMLOPT_FLAGS, k.flags);
        Dialogs().ClearRuns();
        Dialogs().Queue(k.script);
        EXPECT_EQ(Ask("VRML_Options"), k.result) << k.units;
        ASSERT_EQ(Dialogs().Runs().size(), 1u);
        const T_SCRIPTEDRUN& run = Dialogs().Runs()[0];
        EXPECT_EQ(run.title, "VRML Export Options");
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.id == IDC_VRMLOPT_UNITS && k.script.size() == 1) EXPECT_EQ(c.text, std::to_string(k.units));
        EXPECT_EQ(LoadI32(b, VRMLOPT_UNITS), k.unitsAfter);
        EXPECT_EQ(LoadU32(b, VRMLOPT_FLAGS), k.flagsAfter);
    }
}

// The progress window: while the state is 0 each poll shows the name of the
// object being written in the same window; when the converter sets the
// state a new window shows the completion text and Close, and its Close
// ends the dialogue with OK.
TEST_F(VrmlExportDialogs, ProgressShowsTheObjectThenCompletion) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    auto name = [](uint32_t object) {
        const uint8_t* rec = FindObjectRecord(object, ATTR_STANDARD);
        std::string n;
        for (int32_t k = 0; rec && k < STD_NAME_SIZE && STD_NAME + k < LoadU16(rec, ATTRHEAD_LENGTH) && rec[STD_NAME + k]; ++k)
            n.push_back(char(rec[STD_NAME + k]));
        return n;
    };
    // An object of the default world that has a name, then one without (the
    // field then shows "-1").
    std::vector<int16_t> named, unnamed;
    for (int16_t n = 1; n < 200; ++n) (name(uint32_t(n)).empty() ? unnamed : named).push_back(n);
    ASSERT_FALSE(named.empty());
    ASSERT_FALSE(unnamed.empty());
    const std::string first = name(uint32_t(named[0])), second = "-1";
    uint8_t* b = Block(4);
    StoreI16(b, VRMLBLOCK_OBJECT, named[0]);
    StoreI16(b, VRMLBLOCK_PASS, 0);
    EXPECT_EQ(Ask("VRML_EXPORT"), -1);
    ScriptedModelessWindow* w = Dialogs().Modeless(IDD_VRML_EXPORT);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_TRUE(w->Control(IDC_VRMLEXP_EXPORTING)->visible);
    EXPECT_TRUE(w->Control(IDC_VRML_OBJECT)->visible);
    EXPECT_FALSE(w->Control(IDC_VRMLEXP_COMPLETE)->visible);
    EXPECT_FALSE(w->Control(IDOK)->visible);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(w->Control(IDC_VRML_OBJECT)->text, first);
    StoreI16(b, VRMLBLOCK_OBJECT, unnamed[0]);
    EXPECT_EQ(Ask(nullptr), -1);
    EXPECT_EQ(Dialogs().Modeless(IDD_VRML_EXPORT), w) << "not made anew while the state stays 0";
    EXPECT_EQ(w->Control(IDC_VRML_OBJECT)->text, second);

    StoreI16(b, VRMLBLOCK_PASS, 1);
    EXPECT_EQ(Ask(nullptr), -1);
    ScriptedModelessWindow* done = Dialogs().Modeless(IDD_VRML_EXPORT);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Control(IDC_VRMLEXP_COMPLETE)->visible);
    EXPECT_EQ(done->Control(IDC_VRMLEXP_COMPLETE)->control.caption, std::string("VRML Export operation complete."));
    EXPECT_TRUE(done->Control(IDOK)->visible);
    EXPECT_FALSE(done->Control(IDC_VRMLEXP_EXPORTING)->visible);
    EXPECT_FALSE(done->Control(IDC_VRML_OBJECT)->visible);
    EXPECT_EQ(Ask(nullptr), -1) << "the completion stays until Close";
    done->Act(DialogPress(IDOK));
    EXPECT_EQ(Ask(nullptr), kOk);
    EXPECT_EQ(Dialogs().Modeless(IDD_VRML_EXPORT), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    RunExitRoutines();
}
