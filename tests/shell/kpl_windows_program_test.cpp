// The windows of running programs as a user meets them in the Qt program: in
// the world editor object 1 gets a program that prints two numbers and then
// divides by zero (Attributes > Program...), and Play runs the
// world. The print window "KPL Program Output" shows the printed lines, the
// newest at the bottom; the error window "KPL Run Time Error" shows the
// failing object, the message and the failing lines. Its Close takes it away.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/kpl_windows.h"
#include "shell/core/view_option_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Prints two numbers, then divides by zero, every frame.
constexpr const char* kProgram = "long a;\nprint(7);\nprint(300);\na = 1;\na = a / 0;\na = 2;\n";

template <typename T>
T* Control(QWidget* w, int32_t id) {
    return w ? w->findChild<T*>(QStringLiteral("ctl%1").arg(id)) : nullptr;
}

QWidget* TopLevel(int32_t dialog) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(dialog) && w->isVisible()) return w;
    return nullptr;
}

std::string ObjectName(uint32_t object) {
    const uint8_t* rec = FindObjectRecord(object, ATTR_STANDARD);
    if (!rec) return {};
    std::string name;
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    for (int32_t k = 0; k < STD_NAME_SIZE && STD_NAME + k < length && rec[STD_NAME + k]; ++k)
        name.push_back(char(rec[STD_NAME + k]));
    return name;
}

// Types the next program into the program editor and presses OK.
struct User {
    QTimer timer;
    std::string program;
    int programs = 0;
    std::vector<std::string> questions;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* text = Control<QPlainTextEdit>(w, IDC_EDIT_TEXT_TEXT)) {
                ++programs;
                text->setPlainText(QString::fromLatin1(program.c_str()));
                Control<QPushButton>(w, IDOK)->click();
                return;
            }
            // Any question on the way is answered OK.
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&OK") || b->text() == QStringLiteral("OK")) {
                    questions.push_back(w->windowTitle().toStdString() + ": " + (qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text().toStdString() : std::string()));
                    b->click();
                    return;
                }
        });
        timer.start(20);
    }
};

void GiveProgram(User& user, int16_t object, const char* text) {
    SetCurrentObject(object);
    user.program = text;
    const int before = user.programs;
    QAction* program = EnabledMenuItem(ID_PROGRAM);
    ASSERT_NE(program, nullptr);
    program->trigger();
    Passes(3);
    ASSERT_EQ(user.programs, before + 1);
    ASSERT_NE(GetObjectAttr(uint32_t(object), ATTR_PROGRAM), nullptr);
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(KplWindowsProgram, PrintedLinesAndARunTimeErrorShowInTheirWindows) {
    TempDir dir;
    const std::string world = dir.file("Printing World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const std::string failing = ObjectName(1);
    User user;
    ASSERT_NO_FATAL_FAILURE(GiveProgram(user, 1, kProgram));
    user.timer.stop();
    EXPECT_EQ(TopLevel(IDD_KPL_PRINT), nullptr);
    EXPECT_EQ(TopLevel(IDD_KPL_ERROR), nullptr);

    // "Pause on Error" off: the error window shows and the world runs on.
    gWorldConfigFlags &= ~kConfigFlagPauseOnError;
    QAction* play = EnabledMenuItem(ID_PLAY);
    ASSERT_NE(play, nullptr);
    play->trigger();
    for (int i = 0; i < 40 && !(TopLevel(IDD_KPL_PRINT) && TopLevel(IDD_KPL_ERROR)); ++i) {
        Passes(1);
    }

    // The print window: each frame prints 7 then 300; the newest line is at the bottom.
    QWidget* print = TopLevel(IDD_KPL_PRINT);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->windowTitle(), QStringLiteral("KPL Program Output"));
    QLabel* bottom = Control<QLabel>(print, IDC_KPLPRINT_LINE9);
    QLabel* above = Control<QLabel>(print, IDC_KPLPRINT_LINE8);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(Trim(bottom->text().toStdString()), "300 (0x0000012C)");
    EXPECT_EQ(Trim(above->text().toStdString()), "7 (0x00000007)");

    // The error window: the object and the message, then the failing lines.
    QWidget* error = TopLevel(IDD_KPL_ERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("KPL Run Time Error"));
    auto* report = Control<QPlainTextEdit>(error, IDC_KPLERR_TEXT);
    ASSERT_NE(report, nullptr);
    const QStringList rows = report->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(rows.size(), 3) << report->toPlainText().toStdString();
    const std::string object =
        "Division by zero (object " + (failing.empty() ? std::string("1") : failing) + ")";
    EXPECT_EQ(rows[0].trimmed().toStdString(), object);
    bool place = false, before = false;
    for (const QString& r : rows) {
        if (r.contains(QStringLiteral("a = a ")) && r.contains(QStringLiteral("/ 0;"))) place = true;
        if (r.trimmed() == QStringLiteral("a = 1;")) before = true;
    }
    EXPECT_TRUE(place) << report->toPlainText().toStdString();
    EXPECT_TRUE(before) << report->toPlainText().toStdString();
    // The listing lines up in columns: the face found for the report's font is fixed-pitch.
    EXPECT_TRUE(QFontInfo(report->font()).fixedPitch()) << QFontInfo(report->font()).family().toStdString();

    // Close takes the error window away at the next frame, and it stays
    // away while the program fails again in every frame; the choice "Pause
    // on Error" stays as it was.
    Control<QPushButton>(error, IDCANCEL)->click();
    Passes(4);
    EXPECT_EQ(TopLevel(IDD_KPL_ERROR), nullptr);
    EXPECT_EQ(gWorldConfigFlags & kConfigFlagPauseOnError, 0u);
    play->trigger();
    Passes(2);
    RunExitRoutines();
}

// In the viewer, a program that sets the position of its object, which is
// not Movable and has no Initial Position or Dynamics, fails in every frame.
// The error window says what the object lacks; its report is read, not
// typed into, and the window leaves the keyboard to the view; Close keeps it
// away while the program goes on failing. Display Options' "Pause on KPL
// Error" ticked: the window opens again, when the viewer is entered again,
// with its "Pause on Error" ticked.
TEST(KplWindowsProgram, TheViewersErrorWindowSaysWhatIsMissingAndStaysClosed) {
    TempDir dir;
    const std::string world = dir.file("Fixed World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_EQ(LoadU32(GetObjectHeader(1), OBJ_FLAGS_A) & kFlagsAMovable, 0u);
    ASSERT_EQ(GetObjectAttr(1, ATTR_INITIAL_POSITION), nullptr);
    ASSERT_EQ(GetObjectAttr(1, ATTR_DYNAMICS), nullptr);
    const std::string name = ObjectName(1);
    {
        User user;
        ASSERT_NO_FATAL_FAILURE(GiveProgram(user, 1, "long a;\na = 5;\nxpos(me) = a;\n"));
    }
    gWorldConfigFlags &= ~kConfigFlagPauseOnError;
    auto enterViewer = [] {
        MenuAction(ID_MODE_BEHOLDER)->trigger();
        for (int i = 0; i < 40 && !TopLevel(IDD_KPL_ERROR); ++i) Passes(1);
    };
    enterViewer();
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    QWidget* error = TopLevel(IDD_KPL_ERROR);
    ASSERT_NE(error, nullptr);
    auto* report = Control<QPlainTextEdit>(error, IDC_KPLERR_TEXT);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->toPlainText().split(QLatin1Char('\n'))[0].trimmed().toStdString(),
              "Cannot set the position: the object is not Movable and has no Initial Position or Dynamics (object " +
                  (name.empty() ? std::string("1") : name) + ")");
    EXPECT_TRUE(report->isReadOnly());
    EXPECT_TRUE(error->testAttribute(Qt::WA_ShowWithoutActivating));
    ShootScreen("-viewer-error");
    Control<QPushButton>(error, IDCANCEL)->click();
    Passes(5);
    EXPECT_EQ(TopLevel(IDD_KPL_ERROR), nullptr) << "the window came back";

    // View > Display Options: "Pause on KPL Error" ticked, OK.
    int options = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&options] {
        QWidget* w = QApplication::activeModalWidget();
        auto* pause = Control<QCheckBox>(w, IDC_DISP_PAUSE_ON_ERROR);
        if (!pause) return;
        ++options;
        pause->setChecked(true);
        Control<QPushButton>(w, IDOK)->click();
    });
    answer.start(20);
    QAction* displayOptions = EnabledMenuItem(ID_DISPLAY_OPTIONS);
    ASSERT_NE(displayOptions, nullptr);
    displayOptions->trigger();
    Passes(3);
    answer.stop();
    EXPECT_EQ(options, 1);
    EXPECT_NE(gWorldConfigFlags & kConfigFlagPauseOnError, 0u);
    MenuAction(ID_MODE_WORLD)->trigger();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    enterViewer();
    error = TopLevel(IDD_KPL_ERROR);
    ASSERT_NE(error, nullptr);
    ASSERT_NE(Control<QCheckBox>(error, IDC_KPLERR_PAUSE), nullptr);
    EXPECT_TRUE(Control<QCheckBox>(error, IDC_KPLERR_PAUSE)->isChecked());
    Control<QPushButton>(error, IDCANCEL)->click();
    Passes(2);
    EXPECT_EQ(TopLevel(IDD_KPL_ERROR), nullptr);
    RunExitRoutines();
}
