// Motion given in the Qt program as a user gives it: the world editor,
// Attributes > Angular Velocity... from the menu bar, the question whether
// to make the record answered OK, 4.5 degrees typed for y (current and
// initial), OK; File > Save in the viewer; the program started again on the
// saved world turns the object by the typed angle in every frame of the
// viewer: 4.5 degrees are trunc(4.505 x 65536 / 360) = 820 turn units, so
// five frames turn it by 4100.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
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

constexpr uint16_t kTypedTurn = 820;  // 4.5 degrees
constexpr int kFrames = 5;
constexpr int kRotationY = 6;         // ROTATIONS: the current y angle
constexpr int kVelocityY = 6, kInitialVelocityY = 12;

QPushButton* ButtonNamed(QWidget* w, const char* text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

// Answers the question with OK and the Angular Velocity dialog with 4.5 in
// both y fields and OK.
struct User {
    int questions = 0, dialogs = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            auto* y = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_ANG_Y));
            auto* initialY = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_ANG_INITIAL_Y));
            if (y && initialY) {
                ++dialogs;
                y->setText(QStringLiteral("4.5"));
                initialY->setText(QStringLiteral("4.5"));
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

uint16_t TurnY() {
    const uint8_t* r = GetObjectAttr(1, ATTR_ROTATIONS);
    return r ? LoadU16(r, kRotationY) : 0;
}

}  // namespace

TEST(WorldMotionProgram, AnAngularVelocityTypedInTheDialogTurnsTheObjectAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Turning World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_ANGULAR_VELOCITY), nullptr);
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_ANGULAR_VELOCITY);
        ASSERT_NE(item, nullptr);
        // The motion dialogs are offered now.
        EXPECT_TRUE(MenuAction(ID_DYNAMICS)->isEnabled());
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.dialogs, 1);
        const uint8_t* rec = GetObjectAttr(1, ATTR_ANGULAR_VELOCITY);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(LoadU16(rec, kVelocityY), kTypedTurn);
        EXPECT_EQ(LoadU16(rec, kInitialVelocityY), kTypedTurn);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    const uint8_t* rec = GetObjectAttr(1, ATTR_ANGULAR_VELOCITY);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(LoadU16(rec, kVelocityY), kTypedTurn);
    const uint16_t before = TurnY();
    Passes(kFrames);
    EXPECT_EQ(uint16_t(TurnY() - before), uint16_t(kFrames * kTypedTurn));
    RunExitRoutines();
}
