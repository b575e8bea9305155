// The world editor's view in the Qt program: started on a world the test
// made, switched to the world editor through the Mode menu, it shows after a
// number of ticks the same picture as the headless host's world-editor frame
// of that world.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/startup.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/main_loop.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::string Line(const std::string& path) {
    const char* argv[] = {"fablewick", path.c_str()};
    return CommandLineText(2, argv);
}

// The default world with its first object moved, saved where the test says.
void MakeWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 600);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// One pass of the main loop: the pump, then the view's step.
void Passes(int n) {
    for (int i = 0; i < n; ++i) {
        PumpMessages();
        if (gMouseState && !gSkipViewStep) ViewStep(gMouseState->x, gMouseState->y);
    }
}

// The menu-bar action of a command id (searched through the popups).
QAction* MenuAction(uint32_t id) {
    std::vector<QMenu*> menus;
    for (QAction* top : gMainFrame->menuBar()->actions())
        if (top->menu()) menus.push_back(top->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            else if (a->data().toUInt() == id) return a;
        }
    return nullptr;
}

// The headless host's world-editor frame of a world after `frames` view steps
// in a window of `size` (the first step switches to the editor), as RGB; an
// empty name is the default world.
QImage HeadlessEditorFrame(const TempDir& dir, const std::string& world, int frames, QSize size) {
    const std::string png = dir.file("editor.png");
    std::remove(png.c_str());
    const std::string command = "SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + ShellTestSettingsFolder() +
                                "/user' XDG_CONFIG_DIRS='" + ShellTestSettingsFolder() + "/system' '" +
                                FW_HEADLESS_PROGRAM + "' --world-editor --frames " + std::to_string(frames) +
                                " --size " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                " --png '" + png + "' " + (world.empty() ? std::string() : "'" + world + "'") + " >'" + dir.file("out.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

}  // namespace

TEST(WorldEditorView, ShowsTheFrameTheHeadlessEditorDraws) {
    TempDir dir;
    const std::string world = dir.file("Viewed World.ZQL");
    MakeWorld(world);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(Line(world)));
    gEventReadIndex = gEventWriteIndex;  // the start's switch: the user makes it below
    gMainFrame->resize(720, 560);
    QApplication::processEvents();

    // Two passes in the Beholder, then Mode > World Editor and eight ticks.
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    QAction* item = MenuAction(ID_MODE_WORLD);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Passes(8);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    // The editor's bars took room: the view's size now.
    const QSize client = gMainFrame->View()->ClientSize();
    ASSERT_GT(client.width(), 100);
    const QImage shown = gMainFrame->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), client);

    // The headless host draws the editor's menus into the view, where the
    // program has them on its frame: the view is compared inside them (right
    // of the tool panel, below the menu bar, above the status lines).
    const QRect inside(client.width() * 15 / 100, client.height() / 10, client.width() * 85 / 100,
                       client.height() * 78 / 100);
    const QImage headless = HeadlessEditorFrame(dir, world, 10, client);
    ASSERT_EQ(headless.size(), shown.size());
    EXPECT_EQ(DifferingPixels(shown.copy(inside), headless.copy(inside)), 0);
    // What is compared shows the test's world: its moved object puts it apart from the default world's.
    const QImage standard = HeadlessEditorFrame(dir, "", 10, client);
    EXPECT_GT(DifferingPixels(shown.copy(inside), standard.copy(inside)), 0);
    RunExitRoutines();
}
