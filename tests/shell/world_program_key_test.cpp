// A key that moves an object, set up in the Qt program as a user does it:
// the world editor, Attributes > Program... on object 1, the question
// answered OK, a program typed into the text window that binds the M key
// (scan code 0x32) to script flag 1 and, in a frame that finds the flag
// set, makes the object movable, moves it 500 units along x and clears the
// flag; File > Save in the viewer; the program started again on the saved
// world, M pressed in the Beholder for one frame: the object stands 500
// units further along x, and stays there once the key is up.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// 0x460041FF: the script-flag code that sets flag 1 to 255.
constexpr const char* kProgram =
    "funckey(0x32) = 0x460041FF;\n"
    "if (marker(1)) { movable(me, 1); xpos(me) = xpos(me) + 500; reset(1); }\n";
constexpr uint8_t kScanM = 0x32;

int32_t XOf(int object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? LoadI32(h, OBJ_POSITION) : INT32_MIN;
}

// Answers the question with OK and types the program into the text window.
struct User {
    int questions = 0, windows = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_TEXT))) {
                ++windows;
                text->setPlainText(QString::fromLatin1(kProgram));
                if (QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("ctl1"))) ok->click();
                return;
            }
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&OK")) {
                    ++questions;
                    b->click();
                    return;
                }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(WorldProgramKey, AKeyBoundByAProgramMovesItsObjectAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Key World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_PROGRAM);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        user.timer.stop();
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.windows, 1) << "the program compiled the first time";
        ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    gMainFrame->show();
    QApplication::processEvents();
    Passes(1);
    ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
    if (gModeCode != uint32_t(MODE_BEHOLDER)) {
        ShowMenus();
        MenuAction(ID_MODE_BEHOLDER)->trigger();
        Passes(1);
    }
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    Passes(2);  // the program has bound the key
    const int32_t x0 = XOf(1);
    Passes(2);
    EXPECT_EQ(XOf(1), x0) << "no key, no move";
    CWinKMXView* view = gMainFrame->View();
    QTest::keyPress(view, Qt::Key_M);
    ASSERT_EQ(gKeyboardState->keyStates[kScanM] & 0x02, 0x02);
    Passes(1);
    QTest::keyRelease(view, Qt::Key_M);
    Passes(2);
    EXPECT_EQ(XOf(1), x0 + 500);
    RunExitRoutines();
}
