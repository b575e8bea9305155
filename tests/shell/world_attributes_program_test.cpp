// An attribute edited in the Qt program as a user edits it: the world editor,
// Attributes > Initial Size... from the menu bar, the question whether to
// make the record answered OK, a number typed into the dialog, OK; File >
// Save in the viewer; the program started again finds the record with the
// typed number. With FW_SHOT_FILE set (the test run under Xvfb) the screen
// with the open dialog is photographed into that file with ImageMagick's
// import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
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
#include "shell/core/attribute_dialogs.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

QPushButton* ButtonNamed(QWidget* w, const char* text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

// Answers the modal windows as they come: the question with OK; the Initial
// Size dialog with the number in X and OK (photographed first when asked).
struct User {
    int questions = 0, dialogs = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* x = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_ISIZE_X))) {
                ++dialogs;
                x->setText(QStringLiteral("4321"));
                ShootScreen();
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

TEST(WorldAttributesProgram, AnInitialSizeTypedInTheDialogIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Sized World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_INITIAL_SIZE), nullptr);
        // The selection commands choose the object a user clicks; here it is made current directly.
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_INITIAL_SIZE);
        ASSERT_NE(item, nullptr);
        // What the program cannot edit yet is grey.
        EXPECT_FALSE(MenuAction(ID_BENDING)->isEnabled());
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.dialogs, 1);
        const uint8_t* rec = GetObjectAttr(1, ATTR_INITIAL_SIZE);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(LoadI32(rec, 4), 4321);
        const int32_t y = LoadI32(GetObjectHeader(1), OBJ_SIZE + 4);
        EXPECT_EQ(LoadI32(rec, 8), y);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    const uint8_t* rec = GetObjectAttr(1, ATTR_INITIAL_SIZE);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(LoadU16(rec, ATTRHEAD_LENGTH), 16);
    EXPECT_EQ(LoadI32(rec, 4), 4321);
    RunExitRoutines();
}
