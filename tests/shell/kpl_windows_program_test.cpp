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

#include <map>
#include <string>
#include <vector>

#include "editors/world/world_tree.h"
#include "devices/builtin_devices.h"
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
#include "shell/view.h"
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

namespace {

// A 4 x 2 PCX picture made by hand: rows {100, 101, 102, 103} and {110 x 4}
// (the second a run of four), then the palette block: 100 red, 101 green,
// 102 blue, 103 yellow, 110 (10, 20, 30), the rest black.
std::vector<uint8_t> HandMadePcx() {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;  // maker, version, run lengths, 8 bits
    b[8] = 3, b[10] = 1;                       // xmax 3, ymax 1
    b[12] = 72, b[14] = 72;                    // resolution
    b[65] = 1, b[66] = 4, b[68] = 1;           // one plane, 4 bytes a row, a colour palette
    b.insert(b.end(), {100, 101, 102, 103, 0xC4, 110});
    b.push_back(12);
    std::vector<uint8_t> palette(768, 0);
    const uint8_t colours[][4] = {{100, 255, 0, 0}, {101, 0, 255, 0}, {102, 0, 0, 255}, {103, 255, 255, 0}, {110, 10, 20, 30}};
    for (const auto& c : colours)
        for (int k = 0; k < 3; ++k) palette[size_t(3 * c[0] + k)] = c[1 + k];
    b.insert(b.end(), palette.begin(), palette.end());
    return b;
}

}  // namespace

// A program shows a picture file beside its world while an alert waits:
// display("TITLE.PCX", 0) puts the picture's pixels at the screen's top-left
// and keeps the palette the world had; display("TITLE.PCX", 1) applies the
// picture's own, and the view paints the picture's colours. Both answer 0;
// a file that is no picture answers -3.
TEST(KplWindowsProgram, DisplayShowsAPictureFileWithOrWithoutItsPalette) {
    TempDir dir;
    const std::string world = dir.file("Titled World.ZQL");
    SaveDefaultWorld(world);
    WriteBytes(dir.file("TITLE.PCX"), HandMadePcx());
    WriteBytes(dir.file("NOTES.PCX"), std::vector<uint8_t>{'n', 'o', 't', 'e', 's'});
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    {
        User user;
        ASSERT_NO_FATAL_FAILURE(GiveProgram(user, 1,
                                            "long shown; long kept; long applied; long bad;\n"
                                            "if (shown == 0) {\n shown = 1;\n"
                                            " kept = display(\"TITLE.PCX\", 0);\n alert(\"kept\", 0);\n"
                                            " applied = display(\"TITLE.PCX\", 1);\n alert(\"applied\", 0);\n"
                                            " bad = display(\"NOTES.PCX\", 1);\n"
                                            " if (kept == 0 && applied == 0 && bad == -3) alert(\"answered\", 0);\n"
                                            " else alert(\"wrong answers\", 0);\n}\n"));
        user.timer.stop();
    }
    struct Seen {
        std::vector<uint8_t> pixels, palette;
        QRgb painted = 0;
    };
    std::map<std::string, Seen> seen;
    const T_DISPLAYSURFACE before = DisplayDeviceSurface();
    ASSERT_NE(before.palette, nullptr);
    const std::vector<uint8_t> worldPalette(before.palette, before.palette + 768);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        std::string said;
        for (QLabel* l : box->findChildren<QLabel*>())
            for (const char* text : {"kept", "applied", "answered", "wrong answers"})
                if (l->text() == QString::fromLatin1(text)) said = text;
        if (said.empty() || seen.count(said)) return;
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        Seen& now = seen[said];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) now.pixels.push_back(s.presented[size_t(y) * size_t(s.width) + size_t(x)]);
        now.palette.assign(s.palette, s.palette + 768);
        now.painted = gMainFrame->View()->grab().toImage().pixel(0, 0);
        ShootScreen(("-display-" + said).c_str());
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) b->click();
    });
    answer.start(20);
    gWorldConfigFlags &= ~kConfigFlagPauseOnError;
    EnabledMenuItem(ID_PLAY)->trigger();
    PassesUntil([&] { return seen.size() == 3 && !QApplication::activeModalWidget(); });
    Passes(2);
    answer.stop();
    const std::vector<uint8_t> picture = {100, 101, 102, 103, 110, 110, 110, 110};
    EXPECT_EQ(seen["kept"].pixels, picture);
    EXPECT_EQ(seen["kept"].palette, worldPalette) << "the world's palette is kept";
    EXPECT_EQ(seen["applied"].pixels, picture);
    const std::vector<uint8_t> applied = seen["applied"].palette;
    ASSERT_EQ(applied.size(), 768u);
    EXPECT_EQ(std::vector<uint8_t>(applied.begin() + 300, applied.begin() + 312),
              (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(applied.begin() + 330, applied.begin() + 333), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(seen["applied"].painted, qRgb(255, 0, 0)) << "the view paints the picture's red";
    EXPECT_EQ(seen.count("answered"), 1u) << "0, 0 and -3";
    RunExitRoutines();
}
