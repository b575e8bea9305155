#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>

#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/shell_services.h"
#include "platform/settings.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"

namespace {

std::string Setting(const char* section, const char* name) {
    std::string v;
    SettingsRead(section, name, v);
    return v;
}

std::string BarKeyName(int32_t id) { return "Bar" + std::to_string(id); }

// The command ids a tool bar's table puts on the bar: its buttons, and one
// slot for each run of placeholders (the control that covers them; the
// colour swatch covers 33340 to 33343).
std::vector<uint32_t> TableButtons(int32_t id) {
    std::vector<uint32_t> ids;
    uint32_t lastPlaceholder = 0;
    for (const T_TOOLBUTTON& b : FindToolBarResource(id)->buttons) {
        const bool swatchRest = b.id > ID_SWATCH_FIRST && b.id <= ID_SWATCH_LAST;
        if (b.slot == T_TOOLSLOT::Button) ids.push_back(b.id);
        if (b.slot == T_TOOLSLOT::Placeholder && b.id != lastPlaceholder && !swatchRest) ids.push_back(b.id);
        lastPlaceholder = b.slot == T_TOOLSLOT::Placeholder ? b.id : 0;
    }
    return ids;
}

}  // namespace

TEST(MainFrame, CreationMakesEveryBarAndRestoresRememberedVisibility) {
    // What the user left last time: the world and image tool bars off, the
    // move bar off, the editor tool bar on.
    const int32_t saved[][2] = {{174, 0}, {165, 1}, {167, 1}, {168, 0}, {429, 1}, {472, 1}, {161, 0}, {59393, 1}};
    for (const auto& s : saved) WriteSettingInt("Bars", ("Bar" + std::to_string(s[0])).c_str(), uint32_t(s[1]));
    WritePreference("Position", "20,30,660,520");

    CWinKMXMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    EXPECT_EQ(gMainFrame, &frame);
    for (const T_BARDEF& def : kFrameBars) {
        QWidget* bar = frame.Bar(def.id);
        ASSERT_NE(bar, nullptr) << def.id;
        EXPECT_EQ(bar->objectName(), QStringLiteral("bar%1").arg(def.id));
    }
    EXPECT_EQ(frame.Bar(BAR_STATUS), frame.statusBar());
    // Every tool bar carries its table's commands, each with its picture.
    for (int32_t id : kRememberedToolBars) {
        std::vector<uint32_t> ids;
        for (QAction* a : static_cast<QToolBar*>(frame.Bar(id))->actions()) {
            if (a->isSeparator()) continue;
            ids.push_back(a->data().toUInt());
            if (!qobject_cast<QWidgetAction*>(a)) {
                EXPECT_FALSE(a->icon().isNull()) << id << " " << a->data().toUInt();
            }
        }
        EXPECT_EQ(ids, TableButtons(id)) << id;
    }
    // The tool bars keep what was saved as their remembered visibility and wait for their editor.
    for (const auto& s : saved) {
        if (s[0] == BAR_MOVE || s[0] == BAR_STATUS) continue;
        EXPECT_EQ(frame.Memory().Remembered(s[0]), s[1] != 0) << s[0];
    }
    for (int32_t id : kRememberedToolBars) EXPECT_FALSE(frame.BarVisible(id)) << id;
    for (int32_t id : kEditorStatusBars) EXPECT_FALSE(frame.BarVisible(id)) << id;
    EXPECT_FALSE(frame.BarVisible(BAR_FUNCTION));
    EXPECT_TRUE(frame.BarVisible(BAR_STATUS));
    // The move bar is shown whatever was saved, and remembers that it was off.
    EXPECT_TRUE(frame.BarVisible(BAR_MOVE));
    EXPECT_FALSE(frame.Memory().Remembered(BAR_MOVE));
    EXPECT_EQ(frame.geometry(), QRect(20, 30, 640, 490));
    // The frame menu greys "Function Bar" and enables "Interlace Display".
    ASSERT_EQ(frame.ActionsFor(ID_VIEW_FUNCTION_BAR).size(), 1u);
    EXPECT_FALSE(frame.ActionsFor(ID_VIEW_FUNCTION_BAR)[0]->isEnabled());
    EXPECT_TRUE(frame.ActionsFor(ID_INTERLACE_DISPLAY)[0]->isEnabled());
}

TEST(MainFrame, ClosingSavesRememberedBarsAndThePosition) {
    {
        CWinKMXMainFrame frame;
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.show();
        // The shape editor came and went while its tool bar was on; the user
        // turned the move bar off.
        frame.RestoreToolBar(BAR_SHAPE_TOOLS, false);
        EXPECT_TRUE(frame.BarVisible(BAR_SHAPE_TOOLS));
        frame.HideToolBar(BAR_SHAPE_TOOLS);
        EXPECT_FALSE(frame.BarVisible(BAR_SHAPE_TOOLS));
        frame.OnCommand(ID_VIEW_MOVE_BAR);
        EXPECT_FALSE(frame.BarVisible(BAR_MOVE));
        frame.setGeometry(40, 50, 700, 500);
        EXPECT_TRUE(frame.close());
    }
    EXPECT_EQ(Setting("Preferences", "Position"), "40,50,740,550");
    EXPECT_EQ(Setting("Bars", "Bar165"), "1");
    EXPECT_EQ(Setting("Bars", "Bar161"), "0");
    EXPECT_EQ(Setting("Bars", "Bar174"), "1");
    EXPECT_EQ(Setting("Bars", "Bar472"), "0");
    EXPECT_FALSE(Setting("Bars", "Layout").empty());

    CWinKMXMainFrame again;
    ASSERT_EQ(again.OnCreate(), 0);
    EXPECT_EQ(again.geometry(), QRect(40, 50, 700, 500));
    EXPECT_TRUE(again.Memory().Remembered(BAR_SHAPE_TOOLS));
    EXPECT_TRUE(again.BarVisible(BAR_MOVE));
    EXPECT_FALSE(again.Memory().Remembered(BAR_MOVE));
}

// A plug-in's frame is the host's window, at the host's place and with the
// bars hidden: closing it leaves the place and the bars the program itself
// left last time, for its next start of its own.
TEST(MainFrame, APluginRunLeavesTheProgramsOwnPlaceAndBars) {
    {
        CWinKMXMainFrame frame;
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.show();
        frame.setGeometry(40, 50, 700, 500);
        EXPECT_TRUE(frame.close());
    }
    const std::string position = Setting("Preferences", "Position");
    ASSERT_EQ(position, "40,50,740,550");
    std::vector<std::string> bars;
    for (const T_BARDEF& def : kFrameBars) bars.push_back(Setting("Bars", BarKeyName(def.id).c_str()));
    const std::string layout = Setting("Bars", "Layout");

    gPluginMode = 1;
    {
        // No browser stands behind this plug-in: its start says so, and the
        // user closes the message; the frame closes as the start asks.
        WhenShown answer([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                         [](QMessageBox* box) { box->close(); });
        CWinKMXMainFrame plugin;
        ASSERT_EQ(plugin.OnCreate(), 0);
        EXPECT_TRUE(answer.shown);
        plugin.show();
        plugin.setGeometry(0, 0, 740, 440);
        EventsUntil([&] { return !plugin.isVisible(); });
    }
    gPluginMode = 0;
    EXPECT_EQ(Setting("Preferences", "Position"), position);
    for (int i = 0; i < kFrameBarCount; ++i)
        EXPECT_EQ(Setting("Bars", BarKeyName(kFrameBars[i].id).c_str()), bars[i]) << kFrameBars[i].id;
    EXPECT_EQ(Setting("Bars", "Layout"), layout);

    CWinKMXMainFrame again;
    ASSERT_EQ(again.OnCreate(), 0);
    EXPECT_EQ(again.geometry(), QRect(40, 50, 700, 500));
}

TEST(MainFrame, PositionsThatDoNotParseLeaveTheFrameWhereItWasCreated) {
    CWinKMXMainFrame reference;
    QRect created = reference.geometry();
    for (const char* text : {"max", "min", "1,2,3", "100000,100000,100600,100400"}) {
        WritePreference("Position", text);
        CWinKMXMainFrame frame;
        ASSERT_EQ(frame.OnCreate(), 0);
        EXPECT_EQ(frame.geometry(), created) << text;
    }
}

TEST(MainFrame, MenusPutUpByName) {
    CWinKMXMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    // No menu resource of that name: no menu bar.
    frame.PutUpEngineMenu("MENU_NO_SUCH_MENU");
    EXPECT_FALSE(frame.HasMenuBarItems());
    frame.PutUpEngineMenu(kBrowserMenuName);
    EXPECT_TRUE(frame.HasMenuBarItems());
    // "&Settings" > "&Display Mode" lists the display's one mode in place of "Dummy".
    EXPECT_TRUE(frame.ActionsFor(ID_DISPLAY_MODE_DUMMY).empty());
    ASSERT_EQ(frame.ActionsFor(ID_DISPLAY_MODE_DUMMY + 4).size(), 1u);
    frame.UpdateCommandUI();
    QAction* mode = frame.ActionsFor(ID_DISPLAY_MODE_DUMMY + 4)[0];
    EXPECT_EQ(mode->text(), QStringLiteral("8-bit palette"));
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_TRUE(mode->isChecked());
    // Back on the frame menu, its greyed item is still greyed.
    frame.SetFrameMenu();
    EXPECT_FALSE(frame.ActionsFor(ID_VIEW_FUNCTION_BAR)[0]->isEnabled());
    // The viewer menu holds File: Open, Reset World, Summary Info, Print,
    // Print Preview, Print Setup, recent files, Exit; Help: Index, the
    // program's page, About.
    std::vector<uint32_t> viewer = MenuCommandIds(*FindMenuResource(IDR_VIEWER_MENU));
    EXPECT_EQ(viewer, (std::vector<uint32_t>{ID_FILE_OPEN, ID_RESET_WORLD, ID_WORLD_INFORMATION, ID_FILE_PRINT,
                                             ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_FILE_MRU_FIRST, ID_APP_EXIT,
                                             ID_HELP_INDEX, ID_MORE_VIRTUAL, ID_APP_ABOUT}));
}

TEST(MainFrame, ViewpointCommandsFollowTheButtonStates) {
    CWinKMXMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    frame.SetFrameMenu();
    int16_t values[100];
    for (int16_t& v : values) v = 0;
    values[5] = -1;
    // The world binds the digit keys of viewpoints 1 to 9 ('1' to '9'), not
    // that of viewpoint 10 ('0').
    for (uint8_t scan = SCAN_1; scan < SCAN_1 + 9; ++scan) gKeyFunctionTable[scan] = 0x460000A0u + (scan - SCAN_1);
    // The first call takes the states as they are (the engine's start made
    // one already: the test's is the first one again).
    gViewpointKeyCheckOff = 1;
    frame.SetFrameButtonStates(values);
    EXPECT_EQ(frame.ButtonEnabled(4), 1);
    EXPECT_EQ(frame.ButtonEnabled(5), 0);
    EXPECT_EQ(frame.ButtonEnabled(9), 1);
    EXPECT_EQ(frame.SelectEditorButton(3), 3);
    EXPECT_EQ(frame.CurrentEditorButton(), 3);
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.ActionsFor(kViewpointCommands[3])[0]->isChecked());
    EXPECT_FALSE(frame.ActionsFor(kViewpointCommands[4])[0]->isChecked());
    EXPECT_TRUE(frame.ActionsFor(kViewpointCommands[4])[0]->isEnabled());
    EXPECT_FALSE(frame.ActionsFor(kViewpointCommands[5])[0]->isEnabled());
    // The command does nothing without its key in a world of one user: its item is grey.
    EXPECT_FALSE(frame.ActionsFor(kViewpointCommands[9])[0]->isEnabled());
    // Later calls keep only viewpoints whose digit key the world binds.
    for (uint8_t scan = SCAN_1; scan < SCAN_1 + 9; ++scan) gKeyFunctionTable[scan] = 0;
    frame.SetFrameButtonStates(values);
    EXPECT_EQ(frame.ButtonEnabled(3), 0);
    EXPECT_EQ(frame.ButtonEnabled(10), 1);
    EXPECT_EQ(frame.SelectEditorButton(-1), -1);
    EXPECT_EQ(frame.CurrentEditorButton(), 3);
}
