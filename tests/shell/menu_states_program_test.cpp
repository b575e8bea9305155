// The menus and bars of the Qt program as a user finds them:
// - Settings > Preferences... acts again once a tool window (World > Fog...)
//   that greyed it while it was up has closed;
// - the move bar's menu greys Proportional Control Setup as the Settings
//   menu does (the default world brings no set-up dialogue);
// - Settings > Display Mode lists the display's modes in every editor that
//   has it, whatever the Settings title's mnemonic ("Se&ttings" in the shape
//   editor);
// - every editor's status bar shows its whole title ("RESOURCE");
// - while a menu is open the editor status bar keeps its fields (the menu's
//   prompts show as its items' tool tips);
// - the frame-rate pane holds four digits and the tenths.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/world/world_tree.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/exit_and_defaults.h"
#include "shell/application.h"
#include "shell/core/bar_templates.h"
#include "shell/core/command_tables.h"
#include "shell/core/display_modes.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/frame_bars.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"
#include "shell/core/status_panes.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/move_bar_widget.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

QWidget* VisibleWindow(int32_t dialog) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(dialog) && w->isVisible()) return w;
    return nullptr;
}

// The "Display Mode" popup of the menu bar, wherever it sits.
QMenu* DisplayModeMenu() {
    for (QAction* top : gMainFrame->menuBar()->actions())
        for (QAction* a : top->menu() ? top->menu()->actions() : QList<QAction*>())
            if (a->menu() && a->text() == QStringLiteral("&Display Mode")) return a->menu();
    return nullptr;
}

void Switch(uint32_t item, uint32_t mode) {
    QAction* a = EnabledMenuItem(item);
    ASSERT_NE(a, nullptr);
    a->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, mode);
}

}  // namespace

TEST(MenuStatesProgram, PreferencesActsAgainOnceAToolWindowClosed) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Preferred World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_NE(EnabledMenuItem(ID_PREFERENCES), nullptr);

    // World > Fog...: while its window is up the shell is blocked and the item grey.
    bool greyWhileUp = false;
    int polls = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, gMainFrame, [&] {
        QWidget* w = VisibleWindow(IDD_FOG);
        if (!w) return;
        if (polls++ == 0) {
            ShowMenus();
            greyWhileUp = !MenuAction(ID_PREFERENCES)->isEnabled();
        } else if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("ctl1"))) {
            ok->click();
        }
    });
    user.start(0);
    EnabledMenuItem(ID_FOG)->trigger();
    PassesUntil([&] { return gEditorDialogWnd == 0 && polls > 0; });
    user.stop();
    ASSERT_GT(polls, 0) << "the Fog window did not show";
    EXPECT_TRUE(greyWhileUp);
    ASSERT_EQ(gEditorDialogWnd, 0u);

    // Closed: Settings > Preferences... is there again and opens its dialog.
    QAction* preferences = EnabledMenuItem(ID_PREFERENCES);
    ASSERT_NE(preferences, nullptr);
    bool opened = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QStringLiteral("dlg%1").arg(IDD_PREFERENCES)) return;
        opened = true;
        if (auto* cancel = w->findChild<QAbstractButton*>(QStringLiteral("ctl2"))) cancel->click();
    });
    answer.start(0);
    preferences->trigger();
    Passes(1);
    answer.stop();
    EXPECT_TRUE(opened) << "Preferences did nothing";
    RunExitRoutines();
}

TEST(MenuStatesProgram, TheMoveBarsMenuGreysWhatTheSettingsMenuGreys) {
    TempDir dir;
    const std::string world = dir.file("Moved World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    for (const uint32_t mode : {uint32_t(MODE_WORLD_EDITOR), uint32_t(MODE_BEHOLDER)}) {
        SCOPED_TRACE(mode);
        if (gModeCode != mode) Switch(mode == uint32_t(MODE_BEHOLDER) ? ID_MODE_BEHOLDER : ID_MODE_WORLD, mode);
        ShowMenus();
        QAction* settings = MenuAction(ID_PROPORTIONAL_SETUP);
        ASSERT_NE(settings, nullptr);
        EXPECT_FALSE(settings->isEnabled()) << "the default world brings no set-up dialogue";
        CMoveBarWidget* bar = nullptr;  // (no meta-object of its own: found by its C++ type)
        for (QWidget* w : gMainFrame->findChildren<QWidget*>())
            if (auto* b = dynamic_cast<CMoveBarWidget*>(w)) bar = b;
        ASSERT_NE(bar, nullptr);
        int seen = -1;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(w);
                if (!menu || !menu->isVisible() || menu->objectName() != QStringLiteral("moveBarMenu")) continue;
                for (QAction* a : menu->actions())
                    if (a->data().toUInt() == ID_PROPORTIONAL_SETUP) seen = a->isEnabled() ? 1 : 0;
                menu->close();
            }
        });
        look.start(0);
        bar->OpenMenu(bar->width() / 2, bar->height() / 2, true);
        look.stop();
        EXPECT_EQ(seen, settings->isEnabled() ? 1 : 0) << "the move bar's item is not as the Settings menu's";
    }
    RunExitRoutines();
}

TEST(MenuStatesProgram, DisplayModeListsTheModesAndEveryTitleAndFieldShows) {
    TempDir dir;
    const std::string world = dir.file("Titled World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    const size_t modes = DisplayModeItems().size();
    ASSERT_GT(modes, 0u);
    const struct {
        uint32_t item, mode;
        int32_t bar;
        bool displayModes;
    } kEditors[] = {
        {ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR), BAR_WORLD_STATUS, true},
        {ID_MODE_SHAPE, uint32_t(MODE_SHAPE_EDITOR), BAR_SHAPE_STATUS, true},
        {ID_MODE_IMAGE, uint32_t(MODE_IMAGE_EDITOR), BAR_IMAGE_STATUS, false},
        {ID_MODE_SOUND, uint32_t(MODE_SOUND_EDITOR), BAR_SOUND_STATUS, false},
        {ID_MODE_LAYOUT, MODE_LAYOUT_EDITOR, BAR_LAYOUT_STATUS, false},
        {ID_MODE_KEYS, MODE_KEYS_EDITOR, BAR_KEYS_STATUS, false},
        {ID_MODE_RESOURCE, MODE_RESOURCE_EDITOR, BAR_RESOURCE_STATUS, false},
    };
    for (const auto& e : kEditors) {
        SCOPED_TRACE(e.mode);
        ASSERT_NO_FATAL_FAILURE(Switch(e.item, e.mode));
        Passes(2);
        // Display Mode: the display's modes, no placeholder.
        if (e.displayModes) {
            QMenu* list = DisplayModeMenu();
            ASSERT_NE(list, nullptr);
            size_t shown = 0;
            for (QAction* a : list->actions()) {
                EXPECT_NE(a->data().toUInt(), uint32_t(ID_DISPLAY_MODE_DUMMY)) << "the placeholder is still there";
                shown += a->data().toUInt() >= ID_DISPLAY_MODE_FIRST && a->data().toUInt() <= ID_DISPLAY_MODE_LAST;
            }
            EXPECT_EQ(shown, modes);
        }
        // The status bar's title fits its place.
        CEditorStatusBar* bar = gMainFrame->EditorStatusBar(e.bar);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible()) << "the editor has no status bar";
        auto* title = bar->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_STATUS_TITLE));
        ASSERT_NE(title, nullptr);
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->contentsRect().width())
            << title->text().toStdString() << " is cut";
    }
    RunExitRoutines();
}

TEST(MenuStatesProgram, AnOpenMenuLeavesTheEditorStatusFieldsShowing) {
    TempDir dir;
    const std::string world = dir.file("Prompted World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    Passes(2);
    CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_WORLD_STATUS);
    ASSERT_NE(bar, nullptr);
    // A click on an object: the fields show its name, attribute and place.
    QPoint at(-1, -1);
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height() && at.x() < 0; y += 3)
        for (int x = 4; x < size.width() && at.x() < 0; x += 3) {
            T_PICKRESULT r{};
            if (PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object > 0) at = QPoint(x, y);
        }
    ASSERT_GE(at.x(), 0) << "no object in view";
    QWidget* view = gMainFrame->View();
    ClickViewAt(view, at);
    PassesUntil([&] { return gCurrentObject > 0; });
    ASSERT_GT(gCurrentObject, 0);
    Passes(2);
    bar->Refresh();
    std::vector<bool> shown;
    for (int i = 0; i < bar->FieldCount(); ++i) shown.push_back(bar->Field(i)->isVisible());
    ASSERT_NE(std::count(shown.begin(), shown.end(), true), 0);

    // The Edit menu opened from the menu bar, the pointer on Undo.
    QAction* edit = nullptr;
    for (QAction* top : gMainFrame->menuBar()->actions())
        if (top->text() == QStringLiteral("&Edit")) edit = top;
    ASSERT_NE(edit, nullptr);
    gMainFrame->menuBar()->setActiveAction(edit);
    QMenu* menu = edit->menu();
    EventsUntil([&] { return menu->isVisible(); });
    ASSERT_TRUE(menu->isVisible());
    QAction* undo = MenuAction(ID_EDIT_UNDO);
    menu->setActiveAction(undo);
    QApplication::processEvents();
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_EQ(undo->toolTip(), QString::fromLatin1(CommandText(ID_EDIT_UNDO).prompt)) << "the prompt is the tool tip";
    EXPECT_FALSE(bar->Message()->isVisible()) << "the prompt covers the fields";
    for (int i = 0; i < bar->FieldCount(); ++i) EXPECT_EQ(bar->Field(i)->isVisible(), shown[size_t(i)]) << i;
    menu->close();
    gMainFrame->menuBar()->setActiveAction(nullptr);
    QApplication::processEvents();
    RunExitRoutines();
}

TEST(MenuStatesProgram, TheFrameRatePaneHoldsFourDigitsAndTheTenths) {
    TempDir dir;
    const std::string world = dir.file("Rated World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    QLabel* pane = gMainFrame->Pane(PANE_FRAME_RATE);
    ASSERT_NE(pane, nullptr);
    EXPECT_GE(pane->contentsRect().width(), QFontMetrics(pane->font()).horizontalAdvance(QStringLiteral("1234.5")));
    RunExitRoutines();
}
