// System Colors and Remap Colors of the world editor with their windows,
// played by the headless host's scripted user between the passes of the
// windows' loops: the colours picked land in the settings bytes worked out by
// hand (Cancel and the close box change nothing); the remap window steps
// through the ranges, keeps each range the user gave and remaps the current
// object's colours through them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_remap.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/colour_options_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/remap_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/core/system_colours_dialog.h"
#include "shell/core/world_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Settings = std::array<uint8_t, kSettingsRecordSize>;

Settings CurrentSettings() {
    Settings s;
    std::memcpy(s.data(), gCnfgSettings, s.size());
    return s;
}

// The window of template `number` while the loop pumps.
ScriptedModelessWindow* Window(int32_t number) { return HeadlessDialogs().Modeless(number); }

struct ColourWindows : ::testing::Test {
    Settings saved{};
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        // Shape 0: three facets coloured 16, 20, 40. Object 2 (current
        // colours 16, 24, 31) holds object 3 (initial colours 17, 30, 200);
        // object 4 (current colours 18) stands beside them.
        LoadShapes({Cat({Section(SHAPE_SECTION_COLOURS, {16, 20, 40})})});
        LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {
                                  Obj{2, {}, {}, 0, {Attr(ATTR_CURRENT_COLOURS, {16, 24, 31})}, {
                                      Obj{3, {}, {}, 0, {Attr(ATTR_INITIAL_COLOURS, {17, 30, 200})}, {}}}},
                                  Obj{4, {}, {}, 0, {Attr(ATTR_CURRENT_COLOURS, {18})}, {}}}},
                          4096);
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        saved = CurrentSettings();
    }
    void TearDown() override {
        std::memcpy(gCnfgSettings, saved.data(), saved.size());
        CloseRemapColoursWindow();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
};

// ---- system colours ------------------------------------------------------------------------------

// The window opens choosing the bounding cubes' colour (settings byte 3).
// Collision cubes chosen and colour 200 picked, then the selected object
// chosen and colour 17 picked: OK writes 200 into byte 8 and 17 into byte
// 27, and every other byte stays.
TEST_F(ColourWindows, SystemColoursOkWritesThePickedColoursIntoTheirBytes) {
    gCnfgSettings[SETTINGS_BOX_COLOUR] = 5;
    gCnfgSettings[SETTINGS_COLLISION_COLOUR] = 6;
    gCnfgSettings[SETTINGS_SELECTED_BOX_COLOUR] = 7;
    Settings expected = CurrentSettings();
    expected[8] = 200;
    expected[27] = 17;
    int32_t shownFirst = -1;
    bool boundingChecked = false, selectedChecked = true;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* w = Window(IDD_SYSTEM_COLOURS);
        ASSERT_NE(w, nullptr);
        shownFirst = w->Controls().Grid(IDC_SYSCOL_GRID)->SelectionStart();
        boundingChecked = w->Control(IDC_SYSCOL_BOUNDING)->checked;
        selectedChecked = w->Control(IDC_SYSCOL_SELECTED)->checked;
        w->Act(DialogPress(IDC_SYSCOL_COLLISION));
    });
    HeadlessPostPerPump([] { Window(IDD_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SYSCOL_GRID, 200)); });
    HeadlessPostPerPump([] { Window(IDD_SYSTEM_COLOURS)->Act(DialogPress(IDC_SYSCOL_SELECTED)); });
    HeadlessPostPerPump([] {
        // The grid shows the selected object's colour before the pick.
        EXPECT_EQ(Window(IDD_SYSTEM_COLOURS)->Controls().Grid(IDC_SYSCOL_GRID)->SelectionStart(), 7);
        Window(IDD_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SYSCOL_GRID, 17));
        Window(IDD_SYSTEM_COLOURS)->Act(DialogPress(IDOK));
    });
    Run(WORLDCMD_SYSTEM_COLOURS);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(shownFirst, 5);
    EXPECT_TRUE(boundingChecked);
    EXPECT_FALSE(selectedChecked);
    EXPECT_EQ(CurrentSettings(), expected);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Window(IDD_SYSTEM_COLOURS), nullptr);  // the window went with the run
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Colours picked and then Cancel, or the close box: nothing changes.
TEST_F(ColourWindows, SystemColoursCancelAndTheCloseBoxChangeNothing) {
    const Settings before = CurrentSettings();
    for (const T_DIALOGACTION& end : {DialogPress(IDCANCEL), DialogEscape()}) {
        HeadlessPostPerPump([] { Window(IDD_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SYSCOL_GRID, 99)); });
        HeadlessPostPerPump([] { Window(IDD_SYSTEM_COLOURS)->Act(DialogPress(IDC_SYSCOL_SORTING)); });
        HeadlessPostPerPump([end] {
            Window(IDD_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SYSCOL_GRID, 98));
            Window(IDD_SYSTEM_COLOURS)->Act(end);
        });
        Run(WORLDCMD_SYSTEM_COLOURS);
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        EXPECT_EQ(CurrentSettings(), before);
        EXPECT_EQ(gEditorDialogWnd, 0u);
    }
}

// While another engine dialog window is open the launcher returns at once
// and leaves the result word as it is.
TEST_F(ColourWindows, SystemColoursWaitForAnotherOpenWindow) {
    gEditorDialogWnd = 0x5151;
    gDialogueResult = 0x4D000077;
    uint8_t block[2 + kSysColsSettingsCopy] = {};
    gDialogueData = block;
    LaunchSystemColours("EDIT_SYSCOLS");
    EXPECT_EQ(gDialogueResult, 0x4D000077);
    EXPECT_EQ(Window(IDD_SYSTEM_COLOURS), nullptr);
    gDialogueData = nullptr;
    gEditorDialogWnd = 0;
    gDialogueResult = 0;
}

// ---- remap colours ----------------------------------------------------------------------------------

// The runs a user drags in the two grids.
void DragRuns(ScriptedModelessWindow* w, int from, int to, int onto, int ontoLast) {
    w->Controls().Grid(IDC_REMAP_SOURCE)->SetSelection(from, to);
    w->Controls().Grid(IDC_REMAP_DESTINATION)->SetSelection(onto, ontoLast);
}

// Range 1 given as 16..31 onto 32..35, Next (range 2 shows the engine's
// empty range), Previous (range 1 shows what was given), OK: the ranges kept
// and the current object's subtree remapped (16 to 32, 24 to 34, 31 to 35,
// 17 to 32, 30 to 35); object 4 outside it keeps its colour; Undo puts back
// every byte.
TEST_F(ColourWindows, RemapWindowStepsThroughRangesAndRemapsTheSubtree) {
    std::memset(gRemapRanges, 0, sizeof gRemapRanges);
    std::memset(gRemapRanges[1], 9, kRemapRangeSize);
    gRemapOptions = REMAPOPT_MAP_CURRENT;
    gCurrentObject = 2;
    const std::vector<uint8_t> world(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the options
    struct Seen {
        std::string title;
        bool previous, next;
        int sourceFirst, sourceLast;
    };
    std::vector<Seen> seen;
    auto look = [&seen] {
        ScriptedModelessWindow* w = Window(IDD_REMAP_COLOURS);
        ASSERT_NE(w, nullptr);
        const PaletteGrid* g = w->Controls().Grid(IDC_REMAP_SOURCE);
        seen.push_back({w->Title(), w->Control(IDC_REMAP_PREVIOUS)->enabled,
                        w->Control(IDC_REMAP_NEXT)->enabled, g->SelectionStart(), g->SelectionEnd()});
    };
    HeadlessPostPerPump([&] {
        look();
        DragRuns(Window(IDD_REMAP_COLOURS), 16, 31, 32, 35);
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_NEXT));
    });
    HeadlessPostPerPump([&] {
        look();
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_PREVIOUS));
    });
    HeadlessPostPerPump([&] {
        look();
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDOK));
    });
    Run(WORLDCMD_REMAP_COLOURS);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].previous);
    EXPECT_TRUE(seen[0].next);
    EXPECT_EQ(seen[0].title, "Remap Colors - Range 1");
    EXPECT_EQ(seen[1].title, "Remap Colors - Range 2");
    EXPECT_EQ(seen[1].sourceFirst, 9);  // range 2 as the engine kept it
    EXPECT_TRUE(seen[1].previous);
    EXPECT_EQ(seen[2].title, "Remap Colors - Range 1");
    EXPECT_EQ(seen[2].sourceFirst, 16);
    EXPECT_EQ(seen[2].sourceLast, 31);
    EXPECT_FALSE(seen[2].previous);
    EXPECT_EQ(Bytes(gRemapRanges[0], gRemapRanges[0] + 4), (Bytes{16, 31, 32, 35}));
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Window(IDD_REMAP_COLOURS), nullptr);

    auto colours = [](int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r + ATTRREC_DATA, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    };
    EXPECT_EQ(colours(2, ATTR_CURRENT_COLOURS), (Bytes{32, 34, 35}));
    EXPECT_EQ(colours(3, ATTR_INITIAL_COLOURS), (Bytes{32, 35, 200}));
    EXPECT_EQ(colours(4, ATTR_CURRENT_COLOURS), (Bytes{18}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), world);
}

// A fresh window edits range 1; Next 31 times reaches range 32, whose caption
// names it and whose Next is disabled; Clear goes back to range 1 and the
// engine empties every range; Cancel then changes no colour.
TEST_F(ColourWindows, RemapWindowReachesRange32AndClearGoesBackToRange1) {
    for (auto& r : gRemapRanges) std::memset(r, 7, kRemapRangeSize);
    gCurrentObject = 2;
    const std::vector<uint8_t> world(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the options
    std::string firstTitle, lastTitle, clearedTitle;
    bool lastNext = true;
    HeadlessPostPerPump([&] {
        firstTitle = Window(IDD_REMAP_COLOURS)->Title();
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_NEXT));
    });
    for (int i = 1; i < 31; ++i) HeadlessPostPerPump([] { Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_NEXT)); });
    HeadlessPostPerPump([&] {
        lastTitle = Window(IDD_REMAP_COLOURS)->Title();
        lastNext = Window(IDD_REMAP_COLOURS)->Control(IDC_REMAP_NEXT)->enabled;
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_NEXT));  // disabled: nothing
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDC_REMAP_CLEAR));
    });
    HeadlessPostPerPump([&] {
        clearedTitle = Window(IDD_REMAP_COLOURS)->Title();
        Window(IDD_REMAP_COLOURS)->Act(DialogPress(IDCANCEL));
    });
    Run(WORLDCMD_REMAP_COLOURS);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(firstTitle, "Remap Colors - Range 1");
    EXPECT_EQ(lastTitle, "Remap Colors - Range 32");
    EXPECT_FALSE(lastNext);
    EXPECT_EQ(clearedTitle, "Remap Colors - Range 1");
    for (const auto& r : gRemapRanges) EXPECT_EQ(Bytes(r, r + kRemapRangeSize), Bytes(kRemapRangeSize, 0));
    EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), world);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

}  // namespace
