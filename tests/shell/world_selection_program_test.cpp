// Selecting, naming and saving in the Qt program, as a user does it: the
// program started on a saved world goes to the world editor, a click of the
// main button over an object selects it, Object > Rename opens the name
// dialog, File > Save writes the world; started again on that file, the
// object is found by its new name.
#include <gtest/gtest.h>

#include "shell/core/preferences.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The default world, saved where the test says.
void MakeWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// A point of the view over an object other than the root in the frame last
// drawn, and that object; {-1, -1} and 0 when none shows.
int16_t ObjectInView(QPoint* at) {
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 3)
        for (int x = 4; x < size.width(); x += 3) {
            T_PICKRESULT r{};
            if (PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object > 0) {
                *at = QPoint(x, y);
                return r.object;
            }
        }
    *at = QPoint(-1, -1);
    return 0;
}

// Runs `act` on the modal dialog once one shows.
void WhenModalShows(std::function<void(QWidget*)> act) {
    QTimer::singleShot(10, [act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) act(dialog);
        else WhenModalShows(act);
    });
}

}  // namespace

TEST(WorldSelectionProgram, SelectRenameSaveAndFindAgain) {
    // The Warehouse palette stays out of the way of the pointer over the view.
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Named World.ZQL");
    MakeWorld(world);
    int16_t chosen = 0;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_RENAME_OBJECT)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_FILE_SAVE)->isEnabled());

        // A click of the main button over an object selects it.
        QPoint at;
        chosen = ObjectInView(&at);
        ASSERT_GT(chosen, 0) << "no object in view";
        QWidget* view = gMainFrame->View();
        QTest::mouseMove(view, at);
        // The press runs the view's step at once; the button comes up while
        // the command waits for it.
        QTimer::singleShot(50, [view, at] {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &release);
        });
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        Passes(2);
        ASSERT_EQ(gCurrentObject, chosen);

        // Object > Rename: the name dialog, a new name typed, OK.
        bool shown = false;
        WhenModalShows([&](QWidget* dialog) {
            shown = dialog->objectName() == QStringLiteral("dlg%1").arg(IDD_OBJECT_NAME);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_OBJECT_NAME));
            ASSERT_NE(edit, nullptr);
            edit->setText("Beacon");
            dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(1))->click();
        });
        MenuAction(ID_RENAME_OBJECT)->trigger();
        Passes(3);
        EXPECT_TRUE(shown);
        EXPECT_EQ(FindObjectByName("Beacon"), chosen);

        // File > Save writes the open world's file.
        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    EXPECT_EQ(FindObjectByName("Beacon"), chosen);
    RunExitRoutines();
}
