// Fog set in the Qt program as a user does: World > Fog... opens the "Fog"
// window; the user types a start of 1 and an end of 2, checks "Enable",
// picks a colour in the grid and presses OK; the world is saved and the
// program started again on it. Every object farther than 2 from the eye is
// then all fog: a point of the view that shows an object is drawn in the
// colour picked (a palette entry no other entry shares, so the nearest one
// to the fog's red, green and blue is that entry itself).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>

#include "devices/builtin_devices.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/hierarchy.h"
#include "engine/run/display.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/plain_display.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

QWidget* FogWindowWidget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg482") && w->isVisible()) return w;
    return nullptr;
}

// A palette entry (from 16 on, not `other`) whose red, green and blue no other entry has.
int UniqueEntry(int other) {
    for (int e = 16; e < 256; ++e) {
        bool unique = e != other;
        for (int o = 0; o < 256 && unique; ++o)
            if (o != e && std::memcmp(gPaletteRgb + 3 * o, gPaletteRgb + 3 * e, 3) == 0) unique = false;
        if (unique) return e;
    }
    return -1;
}

// The view drawn with every colour as its own index; a point showing an
// object (its colour in *colour), or (-1, -1).
QPoint ObjectPoint(int* colour) {
    int width = 0, height = 0;
    DrawColoursAsTheirIndex(&width, &height);
    RedrawWorldView();
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    for (int y = s.height / 4; y < s.height * 3 / 4; y += 4)
        for (int x = s.width / 4; x < s.width * 3 / 4; x += 4) {
            T_PICKRESULT r{0, 0};
            PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone);
            if (r.object > 0 && r.facet > 0) {
                *colour = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
                return QPoint(x, y);
            }
        }
    return QPoint(-1, -1);
}

void TypeInto(QWidget* window, int id, const char* text) {
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

}  // namespace

TEST(FogProgram, FogSetInItsWindowIsSavedAndFogsAFarObject) {
    TempDir dir;
    const std::string world = dir.file("Fogged.ZQL");
    SaveDefaultWorld(world);
    int entry = -1;
    QPoint at;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_NE(gEnvironment, nullptr);
        int before = -1;
        at = ObjectPoint(&before);
        ASSERT_GE(at.x(), 0) << "no object in the view";
        entry = UniqueEntry(before);
        ASSERT_GT(entry, 0);
        QAction* fog = EnabledMenuItem(ID_FOG);
        ASSERT_NE(fog, nullptr);

        // The user's steps once the window is up, each two passes of the
        // loop after the one before.
        bool shown = false;
        int step = 0;
        LoopSteps user;
        auto act = [&] {
            QWidget* w = FogWindowWidget();
            shown = true;
            switch (step++) {
                case 0: TypeInto(w, IDC_FOG_START, "1"); break;
                case 1: TypeInto(w, IDC_FOG_END, "2"); break;
                case 2:
                    if (auto* b = w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDC_FOG_ENABLE)))
                        if (!b->isChecked()) b->click();
                    break;
                case 3:
                    if (QWidget* grid = w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(IDC_FOG_GRID))) {
                        const T_GRIDRECT r = PaletteGrid::SwatchRect(entry, grid->width(), grid->height());
                        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                    }
                    break;
                case 4:
                    ShootScreen("-fog");
                    break;
                case 5:
                    if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("ctl1"))) ok->click();
                    break;
                default: break;
            }
        };
        for (int i = 0; i < 6; ++i) user.steps.push_back({[] { return FogWindowWidget() != nullptr; }, act});
        fog->trigger();
        PassesWithSteps(user);
        PassesUntil([] { return gEditorDialogWnd == 0; });
        ASSERT_TRUE(shown);
        EXPECT_EQ(FogWindowWidget(), nullptr);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_START), 1);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_END), 2);
        EXPECT_NE(LoadU32(gEnvironment, ENV_OPTIONS) & 0x30u, 0u);
        EXPECT_EQ(std::memcmp(gEnvironment + ENV_FOG_COLOUR, gPaletteRgb + 3 * entry, 3), 0);
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_NE(gEnvironment, nullptr);
    EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_START), 1);
    EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_END), 2);
    int after = -1;
    const QPoint again = ObjectPoint(&after);
    ASSERT_GE(again.x(), 0);
    EXPECT_EQ(after, entry);
    RunExitRoutines();
}
