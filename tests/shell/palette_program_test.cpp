// The palette editor in the Qt program as a user meets it: World > Palette...
// in the world editor opens the Palette window; colour 77 clicked in its
// grid, its red typed as 200, "&Insert" (a copy of the palette added and
// shown), OK. The world saved from the viewer has both palettes with the new
// colour when the program starts again. With FW_SHOT_FILE set (the test run
// under Xvfb) the screen with the Palette window is photographed into that
// file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kColour = 77;
constexpr int kRed = 200;
int gSavedPalettes;  // the palettes of the world before one was added

// The n-th (from 0) record data of a kind in the palette chunk, read here on its own.
const uint8_t* PaletteRecord(int kind, int n) {
    for (int at = 256; at + 4 <= gPaletteBlockUsed;) {
        const int k = int16_t(gPaletteBlock[at] | gPaletteBlock[at + 1] << 8);
        if (k < 0) break;
        if (k == kind && n-- == 0) return gPaletteBlock + at + 4;
        at += gPaletteBlock[at + 2] | gPaletteBlock[at + 3] << 8;
    }
    return nullptr;
}

QWidget* PaletteWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Palette")) return w;
    return nullptr;
}

template <typename T>
T* Control(QWidget* w, int id) {
    return w->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// In the Palette window, each step once the window shows the last one's
// effect: clicks the colour in the grid; once the edits show its red, types
// the new red; once the colour has it, adds a palette; once the title names
// the new palette, (photographed first when asked) presses OK. The click and
// the typing are done again when their effect has not shown after a while
// (a busy machine may lay the window out late); a step that never shows its
// effect ends the window with Cancel, and the test fails on the step.
struct User {
    static constexpr int kTicksToRetry = 25;
    static constexpr int kTicksToGiveUp = 1500;
    int step = 0, ticks = 0;
    QString shownRed, wantedTitle, title;
    QTimer timer;
    User(int originalRed, int palettesAfter)
        : shownRed(QString::number(originalRed)), wantedTitle(QStringLiteral("Palette %1 of %1").arg(palettesAfter)) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = PaletteWindow();
            if (!w) return;
            QWidget* grid = Control<QWidget>(w, IDC_PAL_GRID);
            auto* red = Control<QLineEdit>(w, IDC_PAL_EDIT1);
            QWidget* label = Control<QWidget>(w, IDC_PAL_TITLE);
            if (!grid || !red || !label) return;
            auto next = [this] { ++step, ticks = 0; };
            const bool again = ticks++ % kTicksToRetry == 0;
            if (ticks > kTicksToGiveUp) {
                if (auto* cancel = Control<QPushButton>(w, IDCANCEL)) cancel->click();
            } else if (step == 0) {
                if (red->text() == shownRed) {
                    next();
                } else if (again) {
                    grid->repaint();  // the grid maps a click by the size it was drawn at
                    const QPoint at((kColour % 16) * grid->width() / 16 + grid->width() / 32,
                                    (kColour / 16) * grid->height() / 16 + grid->height() / 32);
                    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
                }
            } else if (step == 1) {
                if (gPaletteRgb[3 * kColour] == kRed) {
                    if (auto* insert = Control<QPushButton>(w, IDC_PAL_INSERT)) insert->click();
                    next();
                } else if (again) {
                    red->setFocus();
                    red->selectAll();
                    QTest::keyClicks(red, QString::number(kRed));
                }
            } else if (step == 2 && label->property("text").toString() == wantedTitle) {
                title = wantedTitle;
                ShootScreen();
                if (auto* ok = Control<QPushButton>(w, IDOK)) ok->click();
                next();
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(PaletteProgram, AColourChangedInThePaletteWindowIsSavedWithTheWorld) {
    TempDir dir;
    const std::string world = dir.file("Palette World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_NE(PaletteRecord(0, 0), nullptr);
        ASSERT_NE(PaletteRecord(0, 0)[3 * kColour], kRed);
        int palettes = 0;
        while (PaletteRecord(0, palettes)) ++palettes;
        QAction* item = EnabledMenuItem(ID_WORLD_PALETTE);
        ASSERT_NE(item, nullptr);
        User user(gPaletteRgb[3 * kColour], palettes + 1);
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.step, 3) << "the step that did not show its effect";
        EXPECT_EQ(user.title, QStringLiteral("Palette %1 of %1").arg(palettes + 1));
        EXPECT_EQ(PaletteWindow(), nullptr);
        EXPECT_EQ(gColourGridRow, 0);
        EXPECT_EQ(gPaletteRgb[3 * kColour], kRed);
        EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PALETTE);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_PALETTE, 0u);
        RunExitRoutines();
        gSavedPalettes = palettes;
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    const int added = gSavedPalettes;
    for (int n : {0, added}) {
        const uint8_t* rgb = PaletteRecord(0, n);
        ASSERT_NE(rgb, nullptr) << n;
        EXPECT_EQ(rgb[3 * kColour], kRed) << n;
        EXPECT_NE(PaletteRecord(1, n), nullptr);
        EXPECT_NE(PaletteRecord(2, n), nullptr);
    }
    EXPECT_EQ(PaletteRecord(0, added + 1), nullptr);
    RunExitRoutines();
}
