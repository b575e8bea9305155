// Edit > System Colors of the shape editor and of the other editors, played
// by the headless host's scripted user between the passes of the windows'
// loops: the colours picked land in the settings bytes worked out by hand;
// the shape editor's Cancel and the other editors' Cancel change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "editors/common/common_commands.h"
#include "editors/common/editor_system_colours.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/resources.h"
#include "host/headless/headless_host.h"
#include "shell/core/editor_system_colours_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

using Settings = std::array<uint8_t, kSettingsRecordSize>;

// One point at (5, 0, 0) and a size section.
Bytes OnePoint() { return Cat({Section(0, I16s({1, 1, 0, 5, 0, 0})), Section(6, I32s({1000, 1000, 1000}))}); }

Settings CurrentSettings() {
    Settings s;
    std::memcpy(s.data(), gCnfgSettings, s.size());
    return s;
}

ScriptedModelessWindow* Window(int32_t number) { return HeadlessDialogs().Modeless(number); }

struct SystemColours : ShapeEditor {
    Settings saved{};
    void SetUp() override {
        Start(OnePoint());
        saved = CurrentSettings();
    }
    void TearDown() override {
        std::memcpy(gCnfgSettings, saved.data(), saved.size());
        ShapeEditor::TearDown();
    }
};

// The window opens on the background (settings byte 7) with its colour in
// the grid; X Axis chosen and colour 100 picked, Bounding Cube chosen and
// colour 9 picked: OK writes 100 into byte 4 and 9 into byte 3 and nothing else.
TEST_F(SystemColours, ShapeEditorOkWritesThePickedColoursIntoTheirBytes) {
    gCnfgSettings[SETTINGS_SHAPE_BACKGROUND] = 33;
    Settings expected = CurrentSettings();
    expected[4] = 100;
    expected[3] = 9;
    int32_t shownFirst = -1;
    bool backgroundChecked = false;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* w = Window(IDD_SHAPE_SYSTEM_COLOURS);
        ASSERT_NE(w, nullptr);
        shownFirst = w->Controls().Grid(IDC_SSYSCOL_GRID)->SelectionStart();
        backgroundChecked = w->Control(IDC_SSYSCOL_BACKGROUND)->checked;
        w->Act(DialogPress(IDC_SSYSCOL_X_AXIS));
    });
    HeadlessPostPerPump([] { Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SSYSCOL_GRID, 100)); });
    HeadlessPostPerPump([] { Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPress(IDC_SSYSCOL_BOUNDING_CUBE)); });
    HeadlessPostPerPump([] {
        Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SSYSCOL_GRID, 9));
        Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPress(IDOK));
    });
    Command(COMMONCMD_SYSTEM_COLOURS);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(shownFirst, 33);
    EXPECT_TRUE(backgroundChecked);
    EXPECT_EQ(CurrentSettings(), expected);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Window(IDD_SHAPE_SYSTEM_COLOURS), nullptr);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Cancel (and Escape) answer as OK does but write nothing: the settings are
// copied back as they were.
TEST_F(SystemColours, ShapeEditorCancelChangesNothing) {
    const Settings before = CurrentSettings();
    for (const T_DIALOGACTION& end : {DialogPress(IDCANCEL), DialogEscape()}) {
        HeadlessPostPerPump([] { Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPress(IDC_SSYSCOL_Z_AXIS)); });
        HeadlessPostPerPump([end] {
            Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(DialogPickColour(IDC_SSYSCOL_GRID, 77));
            Window(IDD_SHAPE_SYSTEM_COLOURS)->Act(end);
        });
        Command(COMMONCMD_SYSTEM_COLOURS);
        EXPECT_EQ(CurrentSettings(), before);
        EXPECT_EQ(gEditorDialogWnd, 0u);
    }
}

// The other editors' window sets their one background colour: the image
// editor's byte 29, the sound editor's 31, the resource editor's 32, the
// layout's 30, the keys' 33. A colour picked is in the block at once; OK
// keeps it, Cancel does not. An editor kind without a colour writes nothing.
TEST_F(SystemColours, OtherEditorsSetTheirBackgroundColour) {
    struct Case {
        uint8_t kind;
        int32_t byte;
        bool ok;
    };
    const Case cases[] = {{EDITOR_IMAGE, 29, true},  {EDITOR_SOUND, 31, true},   {EDITOR_RESOURCE, 32, true},
                          {EDITOR_LAYOUT, 30, true}, {EDITOR_KEYBOARD, 33, true}, {EDITOR_IMAGE, 29, false},
                          {EDITOR_BEHOLDER, -1, true}};
    const uint8_t kind = gEditorKind;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        gEditorKind = EditorKind(c.kind);
        if (c.byte >= 0) gCnfgSettings[c.byte] = 3;
        Settings expected = CurrentSettings();
        if (c.byte >= 0 && c.ok) expected[size_t(c.byte)] = 7;
        int32_t shown = -1, inBlock = -1;
        bool checked = false;
        HeadlessPostPerPump([&] {
            ScriptedModelessWindow* w = Window(IDD_EDITOR_SYSTEM_COLOURS);
            ASSERT_NE(w, nullptr);
            shown = w->Controls().Grid(IDC_MSYSCOL_GRID)->SelectionStart();
            checked = w->Control(IDC_MSYSCOL_BACKGROUND)->checked;
            w->Act(DialogPickColour(IDC_MSYSCOL_GRID, 7));
        });
        HeadlessPostPerPump([&] {
            if (c.byte >= 0) inBlock = static_cast<uint8_t*>(gDialogueData)[EDSYSCOLS_SETTINGS + c.byte];
            Window(IDD_EDITOR_SYSTEM_COLOURS)->Act(DialogPress(c.ok ? IDOK : IDCANCEL));
        });
        EXPECT_EQ(EditSystemColours(kEditorSystemColoursDialogue, 0), c.ok);
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        EXPECT_TRUE(checked);
        if (c.byte >= 0) {
            EXPECT_EQ(shown, 3);
            EXPECT_EQ(inBlock, 7);
        }
        EXPECT_EQ(CurrentSettings(), expected);
        EXPECT_EQ(gEditorDialogWnd, 0u);
    }
    gEditorKind = EditorKind(kind);
}

}  // namespace
