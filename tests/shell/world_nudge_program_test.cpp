// Nudging in the Qt program, as a user does it: the program started on a
// saved world goes to the world editor, a click selects an object, Alt+Page
// Up twice lifts it two steps, Alt+Shift+Page Up raises its top face by a
// step, Alt+Right moves it and Edit > Undo takes that move back (its text on
// the status bar's prompt line); File > Save writes the world, and started
// again on that file the object is where the steps put it. Edit > Redo takes
// an undone step again, from the menu and with the desktop's Redo keys.
//
// With FW_NUDGE_SHOT_HOLD_MS set the program stays that long with the prompt
// showing, for a screenshot of the running window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <string>

#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/preferences.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/world_status_refresh.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// A point over an unturned object whose parent is the root, and that object.
int16_t PlainObjectInView(QPoint* at) {
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 3)
        for (int x = 4; x < size.width(); x += 3) {
            T_PICKRESULT r{};
            const int16_t n = PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object;
            if (n <= 0 || GetObjectAttr(uint32_t(n), ATTR_ROTATIONS)) continue;
            const uint8_t* parent = PtrAs<uint8_t>(LoadU32(GetObjectHeader(uint32_t(n)), OBJ_PARENT));
            if (!parent || LoadI16(parent, OBJ_NUMBER) != 0) continue;
            *at = QPoint(x, y);
            return n;
        }
    return 0;
}

std::array<int32_t, 6> PlaceAndSize(int16_t n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    std::array<int32_t, 6> v{};
    for (int i = 0; i < 3; ++i) {
        v[size_t(i)] = LoadI32(h, size_t(OBJ_POSITION + 4 * i));
        v[size_t(3 + i)] = LoadI32(h, size_t(OBJ_SIZE + 4 * i));
    }
    return v;
}

void Press(QWidget* view, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(view, key, modifiers);
    Passes(2);
}

}  // namespace

TEST(WorldNudgeProgram, StepKeysMoveAndSizeTheObjectAndTheWorldKeepsIt) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Nudged World.ZQL");
    SaveDefaultWorld(world);
    int16_t chosen = 0;
    std::array<int32_t, 6> expected{};
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        gMainFrame->show();
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();

        // A click of the main button over the object selects it.
        QPoint at;
        chosen = PlainObjectInView(&at);
        ASSERT_GT(chosen, 0) << "no unturned top-level object in view";
        QWidget* view = gMainFrame->View();
        QTest::mouseMove(view, at);
        QTimer::singleShot(50, [view, at] {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &release);
        });
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        Passes(2);
        ASSERT_EQ(gCurrentObject, chosen);

        // Two steps up, the top face a step higher; a step right, undone.
        const int32_t step = gDefaultMoveStep;
        ASSERT_GT(step, 0);
        expected = PlaceAndSize(chosen);
        expected[1] += 2 * step;
        expected[4] += step;
        view->setFocus();
        Press(view, Qt::Key_PageUp, Qt::AltModifier);
        Press(view, Qt::Key_PageUp, Qt::AltModifier);
        Press(view, Qt::Key_PageUp, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(PlaceAndSize(chosen), expected);
        Press(view, Qt::Key_Right, Qt::AltModifier);
        EXPECT_NE(PlaceAndSize(chosen), expected);
        MenuAction(ID_EDIT_UNDO)->trigger();
        Passes(3);
        EXPECT_EQ(PlaceAndSize(chosen), expected);

        // The prompt line shows the undo's text.
        CEditorStatusBar* bar = gMainFrame->findChild<CEditorStatusBar*>(QStringLiteral("content%1").arg(BAR_WORLD_STATUS));
        ASSERT_NE(bar, nullptr);
        bar->Refresh();
        const std::string prompt = WorldStatusPrompt(gWorldMenuBlock);
        EXPECT_EQ(prompt, std::string(gEditorPromptText));
        EXPECT_FALSE(prompt.empty());
        EXPECT_EQ(bar->Message()->text().toStdString(), prompt);
        if (const char* hold = std::getenv("FW_NUDGE_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));

        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    ASSERT_NE(GetObjectHeader(uint32_t(chosen)), nullptr);
    EXPECT_EQ(PlaceAndSize(chosen), expected);
    RunExitRoutines();
}

// Edit > Redo, right under Undo: grey while nothing was undone, the desktop's
// Redo key shown beside it. After Undo it takes the step again, from the menu
// and with every key the desktop gives Redo, and is grey again once it did.
TEST(WorldNudgeProgram, RedoUnderUndoTakesAnUndoneStepAgainFromTheMenuAndWithTheDesktopsKeys) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Redone World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    QPoint at;
    const int16_t chosen = PlainObjectInView(&at);
    ASSERT_GT(chosen, 0);
    SetCurrentObject(chosen);
    Passes(1);

    ShowMenus();
    QAction* undo = MenuAction(ID_EDIT_UNDO);
    QAction* redo = MenuAction(ID_EDIT_REDO);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr) << "no Edit > Redo";
    const QList<QAction*> edit = undo->parentWidget()->actions();
    EXPECT_EQ(edit.indexOf(redo), edit.indexOf(undo) + 1) << "Redo is not right under Undo";
    const QString key = QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo\t") + key);
    EXPECT_FALSE(redo->isEnabled()) << "Redo acts with nothing undone";

    QWidget* view = gMainFrame->View();
    view->setFocus();
    const std::array<int32_t, 6> home = PlaceAndSize(chosen);
    Press(view, Qt::Key_Right, Qt::AltModifier);
    const std::array<int32_t, 6> moved = PlaceAndSize(chosen);
    ASSERT_NE(moved, home);
    MenuAction(ID_EDIT_UNDO)->trigger();
    Passes(3);
    ASSERT_EQ(PlaceAndSize(chosen), home);
    ShowMenus();
    EXPECT_TRUE(redo->isEnabled()) << "Redo is grey after an undo";
    redo->trigger();
    Passes(3);
    EXPECT_EQ(PlaceAndSize(chosen), moved) << "Edit > Redo";
    ShowMenus();
    EXPECT_FALSE(redo->isEnabled()) << "Redo acts after the redo";

    // Every binding the desktop has for Redo, after another undo each time.
    for (const QKeySequence& binding : QKeySequence::keyBindings(QKeySequence::Redo)) {
        SCOPED_TRACE(binding.toString().toStdString());
        MenuAction(ID_EDIT_UNDO)->trigger();
        Passes(3);
        ASSERT_EQ(PlaceAndSize(chosen), home);
        view->setFocus();
        Press(view, binding[0].key(), binding[0].keyboardModifiers());
        EXPECT_EQ(PlaceAndSize(chosen), moved);
    }
    RunExitRoutines();
}
