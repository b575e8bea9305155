// Animated Colors edited in the Qt program as a user does it: a saved world
// whose object 1 has a shape of three facets (listed 3, 1, 2) and two cells
// of animated colours, {10, 20, 30} and {11, 21, 31} for facets 1, 2, 3; the
// world editor, Attributes > Animated Colors... from the menu bar; in the
// window the third row (facet 2) clicked and colour 77 picked, "&Next", the
// third row clicked again and colour 99 picked, OK; File > Save in the
// viewer; the program started again on the saved world has both cells as
// edited.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/anim_colours_dialog.h"
#include "shell/main_frame.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

Bytes Cells(Bytes first, Bytes second) { return Attr(ATTR_ANIMATED_COLOURS, Cat({I16s({4, 2}), first, second})); }

void SaveWorld(const std::string& path) {
    SaveBuiltWorld(path, {rendertest::ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}},
                                    {{0, 3, {0, 1, 2, 3}}, {0, 1, {0, 1, 2, 3}}, {0, 2, {0, 1, 2, 3}}}, {10, 20, 30})}, Obj{0, {}, {20000, 20000, 20000}, -1, {},
                  {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0, {Cells({10, 20, 30, 0}, {11, 21, 31, 0})}}}});
}

QWidget* ColourWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Animated Colors")) return w;
    return nullptr;
}
template <typename W>
W* Ctl(QWidget* w, int32_t id) {
    return w->findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

void ClickColour(QWidget* grid, int colour) {
    const QPoint at((colour % 16) * grid->width() / 16 + grid->width() / 32,
                    (colour / 16) * grid->height() / 16 + grid->height() / 32);
    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
}

// One step per tick while the window is up: row 2 and 77, Next, (once the
// window shows cell 2) row 2 and 99, OK.
struct User {
    int steps = 0;
    QString firstCell, secondCell;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = ColourWindow();
            if (!w) return;
            auto* list = Ctl<QListWidget>(w, IDC_WACL_TREE);
            QWidget* grid = Ctl<QWidget>(w, IDC_WACL_GRID);
            auto* cell = Ctl<QLineEdit>(w, IDC_WACL_CELL);
            if (!list || !grid || !cell || list->count() < 3) return;
            auto clickRow = [list] {
                list->setCurrentRow(2);
                emit list->itemClicked(list->item(2));
            };
            switch (steps) {
                case 0: firstCell = cell->text(); clickRow(); break;
                case 1: ClickColour(grid, 77); break;
                case 2: Ctl<QPushButton>(w, IDC_WACL_NEXT)->click(); break;
                case 3:
                    if (cell->text() != QStringLiteral("2")) return;  // the engine has not moved yet
                    secondCell = cell->text();
                    clickRow();
                    break;
                case 4: ClickColour(grid, 99); break;
                case 5: Ctl<QPushButton>(w, IDC_WACL_OK)->click(); break;
                default: return;
            }
            ++steps;
        });
        timer.start(20);
    }
};

Bytes RecordOf1() {
    const uint8_t* rec = GetObjectAttr(1, ATTR_ANIMATED_COLOURS);
    return rec ? Bytes(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH)) : Bytes{};
}

}  // namespace

TEST(WorldAnimatedColoursProgram, ColoursEditedCellByCellAreThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Animated World.ZQL");
    SaveWorld(world);
    const Bytes edited = Cells({10, 77, 30, 0}, {11, 99, 31, 0});
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_ANIMATED_COLOURS);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.steps, 6);
        EXPECT_EQ(user.firstCell, QStringLiteral("1"));
        EXPECT_EQ(user.secondCell, QStringLiteral("2"));
        EXPECT_EQ(ColourWindow(), nullptr);
        EXPECT_EQ(RecordOf1(), edited);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(RecordOf1(), edited);
    RunExitRoutines();
}
