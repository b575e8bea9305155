// The program's modeless windows as a user meets them: Position and Size
// (Edit > Position and Size..., Ctrl+P) and KPL Program Output belong to the
// main window, so a click on the main window does not bury them under it
// (the window system keeps a window in front of the one it belongs to). The
// output window, shown by a world's first print, leaves the keyboard to the
// main window: the world's keys go on reaching the world.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <string>

#include "devices/builtin_devices.h"
#include "editors/world/world_tree.h"
#include "engine/core/config.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/kpl_windows.h"
#include "shell/core/place_tool_dialogs.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

QWidget* Shown(int32_t dialog) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(dialog) && w->isVisible()) return w;
    return nullptr;
}

// The window the window system keeps `w` in front of.
QWindow* OwnerOf(QWidget* w) { return w && w->windowHandle() ? w->windowHandle()->transientParent() : nullptr; }

// Answers the program editor with `program` and OK.
class ProgramTyped {
public:
    explicit ProgramTyped(const char* program) {
        QObject::connect(&timer_, &QTimer::timeout, [this, program] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_TEXT));
            if (!text) {
                // "The object has no Program attribute. Create it?": its default button.
                QTest::keyClick(w, Qt::Key_Return);
                return;
            }
            text->setPlainText(QString::fromLatin1(program));
            w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
            ++typed;
        });
        timer_.start(kYieldMs);
    }
    int typed = 0;

private:
    QTimer timer_;
};

}  // namespace

TEST(ModelessWindowsProgram, StayInFrontOfTheMainWindowAndLeaveItTheKeys) {
    TempDir dir;
    const std::string world = dir.file("Printing World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    QApplication::setActiveWindow(gMainFrame);
    SetCurrentObject(1);

    // Position and Size: in front of the main window while it is up (its
    // command runs until the window's OK).
    QAction* positionAndSize = EnabledMenuItem(ID_POSITION_AND_SIZE);
    ASSERT_NE(positionAndSize, nullptr);
    QWindow* boxOwner = nullptr;
    {
        WhenShown user([] { return Shown(IDD_MOVE_BOX); }, [&](QWidget* box) {
            boxOwner = OwnerOf(box);
            box->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
        });
        positionAndSize->trigger();
        PassesUntil([&] { return user.shown && !Shown(IDD_MOVE_BOX); });
    }
    EXPECT_EQ(boxOwner, gMainFrame->windowHandle());

    // A world that prints, played: the output window comes in front of the
    // main window, which keeps the keyboard.
    {
        ProgramTyped typing("print(7);\n");
        QAction* program = EnabledMenuItem(ID_PROGRAM);
        ASSERT_NE(program, nullptr);
        program->trigger();
        PassesUntil([&] { return typing.typed > 0; });
        Passes(3);
    }
    ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
    QApplication::setActiveWindow(gMainFrame);
    gViewObject->setFocus();
    gWorldConfigFlags &= ~kConfigFlagPauseOnError;
    QAction* play = EnabledMenuItem(ID_PLAY);
    ASSERT_NE(play, nullptr);
    play->trigger();
    PassesUntil([] { return Shown(IDD_KPL_PRINT) != nullptr; });
    Passes(3);
    QWidget* print = Shown(IDD_KPL_PRINT);
    EXPECT_EQ(OwnerOf(print), gMainFrame->windowHandle());
    EXPECT_EQ(QApplication::activeWindow(), gMainFrame);
    // A key typed now goes where the keyboard is, and reaches the world.
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    QTest::keyPress(keys, Qt::Key_Up);
    EXPECT_TRUE(KeyboardDeviceKeyHeld());
    QTest::keyRelease(keys, Qt::Key_Up);
    play->trigger();
    Passes(2);
    RunExitRoutines();
}
