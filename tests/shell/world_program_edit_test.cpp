// A program given to an object in the Qt program as a user does it: the
// world editor, Attributes > Program... from the menu bar, the question
// whether to make the record answered OK, the program typed into the text
// window (first with an error, which keeps the window open with the error on
// its status line, then corrected), OK; File > Save in the viewer; the
// program started again on the saved world runs the program, and the object
// moves by the hand-worked amount each frame. With FW_SHOT_FILE set (the
// test run under Xvfb) the screen with the text window showing the error is
// photographed into that file with ImageMagick's import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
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
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kWrong = "long dx;\ndx = 300;\ncounter(1) = counter(1) + dy;\n";
constexpr const char* kRight = "long dx;\ndx = 300;\ncounter(1) = counter(1) + dx;\n";

QPushButton* ButtonNamed(QWidget* w, const char* text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

// Answers the modal windows as they come: the question with OK; the text
// window first with the wrong program, then (showing the error) with the right one.
struct User {
    int questions = 0, windows = 0;
    QString status;
    int caret = -1;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_TEXT))) {
                ++windows;
                if (windows == 2) {
                    if (auto* s = w->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_STATUS))) status = s->text();
                    caret = text->textCursor().position();
                    ShootScreen();
                }
                text->setPlainText(QString::fromLatin1(windows == 1 ? kWrong : kRight));
                if (QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("ctl1"))) ok->click();
                return;
            }
            if (QPushButton* ok = ButtonNamed(w, "&OK")) {
                ++questions;
                ok->click();
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(WorldProgramEdit, AProgramTypedInTheTextWindowRunsAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Program World.ZQL");
    SaveDefaultWorld(world);
    int32_t x0 = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
        x0 = LoadI32(gCounters, 4);
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_PROGRAM);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.windows, 2);
        // "dy" starts at 9 + 10 + 26 = 45: line 3, column 27.
        EXPECT_TRUE(user.status.startsWith(QStringLiteral("Error 19:"))) << user.status.toStdString();
        EXPECT_TRUE(user.status.contains(QStringLiteral("line 3, column 27"))) << user.status.toStdString();
        EXPECT_EQ(user.caret, 45);
        ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(1);
    ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
    if (gModeCode != uint32_t(MODE_BEHOLDER)) {
        ShowMenus();
        MenuAction(ID_MODE_BEHOLDER)->trigger();
        Passes(1);
    }
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    const int32_t before = LoadI32(gCounters, 4);
    Passes(2);
    const int32_t after = LoadI32(gCounters, 4);
    // Each frame the program adds 300 to counter 1.
    EXPECT_GT(after, before);
    EXPECT_EQ((after - before) % 300, 0);
    RunExitRoutines();
}
