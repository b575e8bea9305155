// System Colors in the Qt program as a user meets it: World > System
// Colors... in the world editor opens the System Colors window choosing the
// bounding cubes' colour; "Co&llision Cubes" is chosen and colour 200 clicked
// in the grid; OK. The collision cubes are drawn in colour 200 from then on
// and every other setting is as it was. With FW_SHOT_FILE set (the test run
// under Xvfb) the screen with the window is photographed into that file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstring>
#include <string>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/system_colours_dialog.h"
#include "shell/main_frame.h"
#include "shell/palette_grid_widget.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kColour = 200;

QWidget* SystemColoursWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("System Colors")) return w;
    return nullptr;
}

template <typename T>
T* Control(QWidget* w, int id) {
    return w->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// In the window, each step once the last one shows its effect: chooses the
// collision cubes; clicks the colour in the grid; (photographed first when
// asked) presses OK. A step that never shows its effect ends the window with
// Cancel, and the test fails on the step.
struct User {
    static constexpr int kTicksToRetry = 25;
    static constexpr int kTicksToGiveUp = 1500;
    int step = 0, ticks = 0;
    bool boundingFirst = false;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = SystemColoursWindow();
            if (!w) return;
            auto* grid = Control<PaletteGridWidget>(w, IDC_SYSCOL_GRID);
            auto* collision = Control<QAbstractButton>(w, IDC_SYSCOL_COLLISION);
            auto* bounding = Control<QAbstractButton>(w, IDC_SYSCOL_BOUNDING);
            if (!grid || !collision || !bounding) return;
            auto next = [this] { ++step, ticks = 0; };
            const bool again = ticks++ % kTicksToRetry == 0;
            if (ticks > kTicksToGiveUp) {
                if (auto* cancel = Control<QPushButton>(w, IDCANCEL)) cancel->click();
            } else if (step == 0) {
                boundingFirst = bounding->isChecked();
                collision->click();
                next();
            } else if (step == 1) {
                if (collision->isChecked() && grid->Grid().SelectionStart() == kColour) {
                    next();
                } else if (again && collision->isChecked()) {
                    grid->repaint();  // the grid maps a click by the size it was drawn at
                    const QPoint at((kColour % 16) * grid->width() / 16 + grid->width() / 32,
                                    (kColour / 16) * grid->height() / 16 + grid->height() / 32);
                    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
                }
            } else if (step == 2) {
                ShootScreen();
                if (auto* ok = Control<QPushButton>(w, IDOK)) ok->click();
                next();
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(SystemColoursProgram, AColourPickedForTheCollisionCubesIsKept) {
    TempDir dir;
    const std::string world = dir.file("Colours World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    if (gCnfgSettings[SETTINGS_COLLISION_COLOUR] == kColour) gCnfgSettings[SETTINGS_COLLISION_COLOUR] = 1;
    std::array<uint8_t, kSettingsRecordSize> expected;
    std::memcpy(expected.data(), gCnfgSettings, expected.size());
    expected[SETTINGS_COLLISION_COLOUR] = kColour;
    QAction* item = EnabledMenuItem(ID_SYSTEM_COLOURS);
    ASSERT_NE(item, nullptr);
    User user;
    item->trigger();
    Passes(3);
    EXPECT_EQ(user.step, 3) << "the step that did not show its effect";
    EXPECT_TRUE(user.boundingFirst);
    EXPECT_EQ(SystemColoursWindow(), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    std::array<uint8_t, kSettingsRecordSize> now;
    std::memcpy(now.data(), gCnfgSettings, now.size());
    EXPECT_EQ(now, expected);
    user.timer.stop();
    RunExitRoutines();
}
