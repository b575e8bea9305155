// A viewpoint in the Qt program, as a user makes and uses it: the program
// started on a saved world goes to the world editor; World > Viewpoints...
// opens the "Viewpoints" window on viewpoint 1, Store puts the camera
// there, OK closes; File > Save writes the world. Started again on that
// file, with the camera walked away, the window's Goto puts the camera back
// where it was stored (Cancel then leaves it there).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

#include "editors/world/world_viewpoints.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/view_step.h"
#include "shell/core/viewpoint_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Xyz = std::array<int32_t, 3>;

Xyz Eye() {
    Xyz e;
    for (int i = 0; i < 3; ++i) e[size_t(i)] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    return e;
}

QWidget* ViewpointsWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(IDD_VIEWPOINTS) && w->isVisible()) return w;
    return nullptr;
}

// Clicks the buttons `ids` of the Viewpoints window in turn once it is up,
// each two passes of the loop after the one before, while the program runs
// the world editor's passes, until the window is gone; true when it is.
bool ClickThroughViewpoints(QAction* open, const std::vector<int>& ids) {
    auto button = [](int id) {
        QWidget* w = ViewpointsWindow();
        return w ? w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(id)) : nullptr;
    };
    LoopSteps user;
    for (int id : ids) user.steps.push_back({[=] { return button(id) != nullptr; }, [=] { button(id)->click(); }});
    open->trigger();
    PassesWithSteps(user);
    PassesUntil([] { return gEditorDialogWnd == 0; });
    return ViewpointsWindow() == nullptr;
}

}  // namespace

TEST(ViewpointsProgram, AViewpointStoredAndSavedIsWhereGoToViewpointPutsTheCameraAfterRestart) {
    TempDir dir;
    const std::string world = dir.file("Viewpoint World.ZQL");
    SaveDefaultWorld(world);
    Xyz stored{};
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        QAction* viewpoints = EnabledMenuItem(ID_WORLD_VIEWPOINTS);
        ASSERT_NE(viewpoints, nullptr);

        ASSERT_TRUE(ClickThroughViewpoints(viewpoints, {IDC_VP_STORE, IDOK}));
        // The camera now looks through viewpoint 1, stored where it stood.
        const uint8_t* record = GetObjectAttr(0, ATTR_VIEWPOINTS);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(LoadI16(record, ATTRREC_COUNT), kNewViewpointCount);
        ASSERT_NE(gViewpointTable[0], nullptr);
        EXPECT_EQ(gViewViewpoints[gCurrentUser], 0);
        stored = Eye();

        QAction* save = EnabledMenuItem(ID_FILE_SAVE);
        ASSERT_NE(save, nullptr);
        save->trigger();
        PassesUntil([] { return (gDirtyFlags & CHUNKBIT_WORLD) == 0; });
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(again, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_NE(gViewpointTable[0], nullptr);
    // The camera walks forward (the Up key's function) away from the viewpoint.
    PostEvent(kFunctionCodeFamily + 77, 0);
    PostEvent(kFunctionCodeFamily + 77, 0);
    Passes(3);
    ASSERT_NE(Eye(), stored);

    // Viewpoints..., Goto, Cancel: the camera goes to viewpoint 1 and stays.
    QAction* viewpoints = EnabledMenuItem(ID_WORLD_VIEWPOINTS);
    ASSERT_NE(viewpoints, nullptr);
    ASSERT_TRUE(ClickThroughViewpoints(viewpoints, {IDC_VP_GOTO, IDCANCEL}));
    EXPECT_EQ(gViewViewpoints[gCurrentUser], 0);
    EXPECT_EQ(Eye(), stored);
    RunExitRoutines();
}

// In the viewer View > Viewpoints... opens the same window, which its Cancel
// closes; View > Interlace Display turns interlacing on, its item checked.
TEST(ViewpointsProgram, TheViewerOpensTheViewpointsWindowAndTurnsInterlacingOn) {
    TempDir dir;
    const std::string world = dir.file("Viewed.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    gMainFrame->show();
    QApplication::processEvents();
    StayInTheViewer();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    QAction* open = EnabledMenuItem(ID_VIEWPOINTS);
    ASSERT_NE(open, nullptr);
    // The window runs while the viewer waits for it: the user's Cancel comes
    // while it is up.
    bool shown = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, gMainFrame, [&shown] {
        QWidget* w = ViewpointsWindow();
        if (!w) return;
        shown = true;
        ShootScreen("-viewer");
        w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDCANCEL))->click();
    });
    user.start(0);
    open->trigger();
    PassesUntil([&] { return shown && !ViewpointsWindow() && gEditorDialogWnd == 0; });
    user.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ViewpointsWindow(), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    QAction* interlace = EnabledMenuItem(ID_INTERLACE_DISPLAY);
    ASSERT_NE(interlace, nullptr);
    ASSERT_FALSE(interlace->isChecked());
    interlace->trigger();
    Passes(2);
    EXPECT_TRUE(MenuAction(ID_INTERLACE_DISPLAY)->isChecked());
    RunExitRoutines();
}
