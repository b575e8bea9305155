// Current Colors given to an object in the Qt program as a user does it: a
// saved world whose object 1 has a shape of three facets on one face, listed
// 3, 1, 2 and coloured 10, 20, 30; the world editor, Attributes > Current
// Colors... from the menu bar, the question answered OK, the third row of the
// window (facet 2, drawn last and so the one seen) selected and colour 77
// clicked in the grid, OK; File > Save in the viewer; the program started
// again on the saved world has the record, and the renderer draws the face
// in colour 77. With FW_SHOT_FILE set (the test run under Xvfb) the screen
// with the Current Colors window is photographed into that file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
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
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr int kNewColour = 77;
const T_COLOURLISTDIALOG& kCurrent = kColourListDialogs[0];

QPushButton* ButtonNamed(QWidget* w, const char* text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

// The world: object 1 in front of an eye at the origin, its shape's three
// facets over the box's z = 0 face.
void SaveColourWorld(const std::string& path) {
    SaveBuiltWorld(path, {rendertest::ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}},
                                    {{0, 3, {0, 1, 2, 3}}, {0, 1, {0, 1, 2, 3}}, {0, 2, {0, 1, 2, 3}}}, {10, 20, 30})}, Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0}}});
}

QWidget* ColourWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Current Colors")) return w;
    return nullptr;
}

// Answers the question with OK; in the Current Colors window selects the
// third row, then clicks the colour in the grid, then (photographed first
// when asked) presses OK, one step per tick.
struct User {
    int questions = 0, steps = 0;
    QStringList rows;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* m = QApplication::activeModalWidget(); m && m->isVisible()) {
                if (QPushButton* ok = ButtonNamed(m, "&OK")) {
                    ++questions;
                    ok->click();
                }
                return;
            }
            QWidget* w = ColourWindow();
            if (!w) return;
            auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(kCurrent.list));
            QWidget* grid = w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(kCurrent.grid));
            if (!list || !grid) return;
            ++steps;
            if (steps == 1) {
                for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
                // A click on the row: it becomes current and the list tells the dialog.
                list->setCurrentRow(2);
                emit list->itemClicked(list->item(2));
            } else if (steps == 2) {
                const QPoint at((kNewColour % 16) * grid->width() / 16 + grid->width() / 32,
                                (kNewColour / 16) * grid->height() / 16 + grid->height() / 32);
                QTest::mouseClick(grid, Qt::LeftButton, {}, at);
            } else if (steps == 3) {
                ShootScreen();
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(kCurrent.ok))) ok->click();
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(WorldColourAttributesProgram, AFacetColourChangedInCurrentColorsIsDrawnAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Colour World.ZQL");
    SaveColourWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_CURRENT_COLOURS), nullptr);
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_CURRENT_COLOURS);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.questions, 1);
        EXPECT_GE(user.steps, 3);
        // The rows in the facet section's order.
        ASSERT_GE(user.rows.size(), 3);
        EXPECT_TRUE(user.rows[0].startsWith(QStringLiteral("Facet 3"))) << user.rows[0].toStdString();
        EXPECT_TRUE(user.rows[2].startsWith(QStringLiteral("Facet 2"))) << user.rows[2].toStdString();
        EXPECT_EQ(ColourWindow(), nullptr);
        const uint8_t* rec = GetObjectAttr(1, ATTR_CURRENT_COLOURS);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(Bytes(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH)), Attr(ATTR_CURRENT_COLOURS, Bytes{10, kNewColour, 30, 0}));
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    const uint8_t* rec = GetObjectAttr(1, ATTR_CURRENT_COLOURS);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(Bytes(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH)), Attr(ATTR_CURRENT_COLOURS, Bytes{10, kNewColour, 30, 0}));
    RunExitRoutines();
    // The saved world drawn by the renderer, seen from the origin: facet 2,
    // drawn last, in the new colour.
    rendertest::StartEngine();
    ASSERT_EQ(OpenWorldFile(world.c_str()), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gWorldConfigFlags = 0;
    gDetailLevel = 0;
    gTextureDetail = 0;
    rendertest::SetView({0, 0, 0});
    rendertest::DrawFrame(gWorldBlock + kChunkHeaderSize);
    EXPECT_EQ(rendertest::Pixel(100, 100), kNewColour);
    RunExitRoutines();
}
