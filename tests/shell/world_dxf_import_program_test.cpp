// A DXF drawing imported in the Qt program as a user imports it: the world
// editor, File > Import DXF... from the menu bar, "Imp&ort" in the Data
// Conversion dialog, the drawing's file (queued as the file selector's
// answer), the conversion with its progress window; File > Save in the
// viewer; the program started again finds the drawing's objects under the
// root and its shape after the world's shapes. With FW_SHOT_FILE set (the
// test run under Xvfb) the world view with the imported drawing is
// photographed with ImageMagick's import (the options dialog, then the
// world), the file name given a suffix for each. OK in the dialog imports
// too, and its Import button shows whole on its page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/progress_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "testkit/dxf_writer.h"

namespace {

// A drawing of a staircase: a block "STEP" (a box 40 x 10 x 10 of 3DFACEs)
// inserted three times, each one higher and further on, on a red layer.
std::string Staircase() {
    const DxfPoint p[8] = {{0, 0, 0},   {40, 0, 0},   {40, 10, 0},  {0, 10, 0},
                           {0, 0, 10},  {40, 0, 10},  {40, 10, 10}, {0, 10, 10}};
    const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    DxfWriter w;
    w.Layers({{"0", 7}, {"STAIRS", 1}});
    w.Section("BLOCKS").Block("STEP", {0, 0, 0});
    for (const auto& q : f) w.Face(p[q[0]], p[q[1]], p[q[2]], p[q[3]], "STAIRS", 1);
    w.EndBlock().EndSection().Section("ENTITIES");
    for (int k = 0; k < 3; ++k) w.Insert("STEP", {0, 10.0 * k, 10.0 * k}, {1, 1, 1}, 0);
    return w.EndSection().End();
}

std::string ObjectName(int n) {
    const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

std::string ShapeName(int s) {
    uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(s), NAME_KIND_SHAPE);
    return rec ? std::string(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName)) : "";
}


// Presses "Imp&ort" in the Data Conversion dialog and OK in the block and
// object choices when they come.
struct User {
    int dialogs = 0, choices = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* import = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_CONV_IMPORT))) {
                ++dialogs;
                ShootScreen("-options");
                import->click();
            } else if (w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(IDC_DXF_SEL_LIST))) {
                // The block and object choices: everything comes chosen; OK takes it.
                ++choices;
                ShootScreen(choices == 1 ? "-blocks" : "-objects");
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))) ok->click();
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(WorldDxfImportProgram, AnImportedDrawingIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Stairs World.ZQL");
    const std::string drawing = dir.file("STAIRS.DXF");
    std::ofstream(drawing, std::ios::binary) << Staircase();
    SaveDefaultWorld(world);
    int model = -1, shape = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        IndexShapeBlock();
        shape = CountIndexedShapes() - 1;
        const int topBefore = LastTopLevel();
        QAction* item = EnabledMenuItem(ID_IMPORT_DXF);
        ASSERT_NE(item, nullptr);
        QueueFileChoice(drawing);
        User user;
        item->trigger();
        Passes(4);
        EXPECT_EQ(user.dialogs, 1);
        EXPECT_EQ(user.choices, 2);
        user.timer.stop();
        model = LastTopLevel();
        ASSERT_NE(model, topBefore) << "the drawing's object joined the root's children";
        // Named after its file, placed where a paste comes and made current.
        EXPECT_EQ(ObjectName(model), "STAIRS");
        EXPECT_EQ(gCurrentObject, model);
        EXPECT_EQ(ShapeName(shape), "STEP:SubOb000");
        EXPECT_EQ(gEditorDialogWnd, 0u) << "the progress window closed";
        Passes(2);
        ShootScreen("-world");
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & (CHUNKBIT_WORLD | CHUNKBIT_SHAPES), 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(LastTopLevel(), model);
    EXPECT_EQ(ObjectName(model), "STAIRS");
    // Three steps under it, each holding the step's shape.
    int steps = 0;
    for (const uint8_t* h = FollowObjectLink(GetObjectHeader(uint32_t(model)), OBJ_CHILD); h;
         h = FollowObjectLink(h, OBJ_SIBLING)) {
        ++steps;
        EXPECT_EQ(LoadI16(h, OBJ_SHAPE), shape);
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ShapeName(shape), "STEP:SubOb000");
    RunExitRoutines();
}

namespace {

// A drawing of kBoxes boxes, each a block of its own size inserted once along a row.
constexpr int kBoxes = 16;
std::string Row48() {
    const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    DxfWriter w;
    w.Layers({{"0", 7}, {"BOXES", 3}});
    w.Section("BLOCKS");
    for (int b = 0; b < kBoxes; ++b) {
        const double x = 10 + b, y = 5 + b % 7, z = 3 + b % 5;
        const DxfPoint p[8] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
        w.Block("BOX" + std::to_string(b), {0, 0, 0});
        for (const auto& q : f) w.Face(p[q[0]], p[q[1]], p[q[2]], p[q[3]], "BOXES", 3);
        w.EndBlock();
    }
    w.EndSection().Section("ENTITIES");
    for (int b = 0; b < kBoxes; ++b) w.Insert("BOX" + std::to_string(b), {70.0 * b, 0, 0}, {1, 1, 1}, 0);
    return w.EndSection().End();
}

// What a user sees of the progress window while it is up: its title, the
// highest percentage its bar showed and the activity lines it showed.
struct ProgressWatch {
    QString title;
    int highest = -1, looks = 0;
    QStringList activities;
    QTimer timer;
    ProgressWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* bar = w->isVisible() ? w->findChild<QProgressBar*>(QStringLiteral("ctl%1").arg(IDC_PROGRESS_BAR))
                                           : nullptr;
                // The progress window is the main window's child: the main
                // window finds its bar too, but the bar is the window's.
                if (!bar || bar->window() != w) continue;
                if (looks++ == 0) {
                    ShootScreen("-progress");
                    // Where no screen-capture program is installed, the screen as Qt grabs it.
                    if (const char* shot = std::getenv("FW_SHOT_FILE")) {
                        QApplication::processEvents();
                        QString path = QString::fromLocal8Bit(shot);
                        path.insert(path.lastIndexOf('.'), QStringLiteral("-progress-qt"));
                        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
                    }
                }
                title = w->windowTitle();
                highest = std::max(highest, bar->value());
                auto* activity = w->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_PROGRESS_ACTIVITY));
                if (activity && !activities.contains(activity->text())) activities << activity->text();
            }
        });
        timer.start(5);
    }
};

}  // namespace

// A drawing of 16 boxes: while the converted drawing goes into the world the
// progress window is up with its bar moving and says what it does; it is
// gone afterwards and the world has the drawing's objects.
TEST(WorldDxfImportProgram, ALargeDrawingShowsTheProgressWindow) {
    TempDir dir;
    const std::string world = dir.file("Row World.ZQL");
    const std::string drawing = dir.file("ROW.DXF");
    std::ofstream(drawing, std::ios::binary) << Row48();
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    IndexShapeBlock();
    const int shapesBefore = CountIndexedShapes();
    const int topBefore = LastTopLevel();
    QAction* item = EnabledMenuItem(ID_IMPORT_DXF);
    ASSERT_NE(item, nullptr);
    QueueFileChoice(drawing);
    User user;
    ProgressWatch watch;
    item->trigger();
    Passes(4);
    watch.timer.stop();
    user.timer.stop();
    EXPECT_EQ(user.dialogs, 1);
    EXPECT_GT(watch.looks, 0) << "the progress window was seen";
    EXPECT_EQ(watch.title, "Import DXF");
    EXPECT_GT(watch.highest, 0);
    EXPECT_TRUE(watch.activities.contains("Reading the converted shapes...")) << watch.activities.join("|").toStdString();
    EXPECT_FALSE(gProgress.open);
    EXPECT_EQ(ProgressWindowControls(), nullptr) << "the window is gone";
    EXPECT_NE(LastTopLevel(), topBefore) << "the drawing's object joined the root's children";
    IndexShapeBlock();
    EXPECT_GT(CountIndexedShapes(), shapesBefore);
    RunExitRoutines();
}

// The Data Conversion dialog as the user first meets it: its Import button
// lies whole on the Import page, and OK there imports as Import does.
TEST(WorldDxfImportProgram, OkOnTheImportPageImportsAndTheImportButtonShowsWhole) {
    TempDir dir;
    const std::string world = dir.file("Ok World.ZQL");
    const std::string drawing = dir.file("STAIRS.DXF");
    std::ofstream(drawing, std::ios::binary) << Staircase();
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const int topBefore = LastTopLevel();
    QueueFileChoice(drawing);
    bool whole = false;
    int options = 0, choices = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* import = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_CONV_IMPORT))) {
            ++options;
            QWidget* page = import->parentWidget();
            whole = import->isVisible() && page->rect().contains(import->geometry());
            if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))) ok->click();
        } else if (w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(IDC_DXF_SEL_LIST))) {
            ++choices;
            if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))) ok->click();
        }
    });
    user.start(20);
    EnabledMenuItem(ID_IMPORT_DXF)->trigger();
    Passes(4);
    user.stop();
    EXPECT_EQ(options, 1);
    EXPECT_TRUE(whole) << "the Import button is cut off by its page";
    EXPECT_EQ(choices, 2) << "OK did not import";
    EXPECT_NE(LastTopLevel(), topBefore) << "the drawing's object joined the root's children";
    EXPECT_EQ(ObjectName(LastTopLevel()), "STAIRS");
    RunExitRoutines();
}
