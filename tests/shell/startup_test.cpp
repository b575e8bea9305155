// The program's greeting, templates, preferences, About and move bar, as a
// user reaches them offscreen: the dialogs are answered by clicking their
// widgets, the move bar by dragging it with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "editors/world/world_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"
#include "shell/main_frame.h"
#include "shell/move_bar_widget.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Answers the program's modal dialogs as they open: `answer` gets each new
// one (its template number) and acts on it.
class DialogAnswers {
public:
    explicit DialogAnswers(std::function<void(int32_t, QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == last_ || !w->objectName().startsWith(QStringLiteral("dlg"))) return;
            last_ = w;
            const int32_t number = w->objectName().mid(3).toInt();
            shown.push_back(number);
            answer_(number, w);
        });
        timer_.start(10);
    }
    std::vector<int32_t> shown;

private:
    std::function<void(int32_t, QWidget*)> answer_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

template <typename T>
T* Ctl(QWidget* dialog, int32_t id) {
    return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}
void Click(QWidget* dialog, int32_t id) { Ctl<QAbstractButton>(dialog, id)->click(); }

int32_t CameraOffset(int axis) { return LoadI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * axis)); }
uint16_t CameraAngle(int axis) { return LoadU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * axis)); }

// A first run: the greeting is on again, as it is without a settings file.
void GreetAgain() {
    WriteSettingInt(kPreferencesSection, kNoInitialDialog, 0);
    gShowGettingStartedOnce = 1;  // a new process greets once again
}

}  // namespace

// The greeting offers a template; the Select Template dialog lists the
// shipped templates and opens the chosen one as an untitled world.
TEST(Startup, FirstRunOpensTheChosenTemplateUntitled) {
    GreetAgain();
    QStringList rows;
    DialogAnswers answers([&](int32_t number, QWidget* d) {
        if (number == IDD_GETTING_STARTED) {
            EXPECT_TRUE(Ctl<QRadioButton>(d, IDC_START_TEMPLATE)->isChecked());
            Click(d, IDOK);
        } else if (number == IDD_SELECT_TEMPLATE) {
            auto* list = Ctl<QListWidget>(d, IDC_TEMPLATE_LIST);
            for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
            EXPECT_FALSE(Ctl<QPushButton>(d, IDOK)->isEnabled());
            QListWidgetItem* meadow = list->findItems(QStringLiteral("MEADOW"), Qt::MatchExactly).value(0);
            ASSERT_NE(meadow, nullptr);
            list->setCurrentItem(meadow);
            emit list->itemClicked(meadow);
            EXPECT_TRUE(Ctl<QPushButton>(d, IDOK)->isEnabled());
            Click(d, IDOK);
        }
    });
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    PassesUntil([&] { return gModeCode == uint32_t(MODE_WORLD_EDITOR) && answers.shown.size() >= 2 && gWorldLoaded; });
    Passes(3);
    EXPECT_EQ(answers.shown, (std::vector<int32_t>{IDD_GETTING_STARTED, IDD_SELECT_TEMPLATE}));
    EXPECT_EQ(rows, (QStringList{"Blank World", "DESERT", "MEADOW", "NIGHT"}));
    // The meadow's anchor is 60000 wide; the world has no file name.
    const uint8_t* anchor = GetObjectHeader(1);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(LoadI32(anchor, OBJ_SIZE), 60000);
    EXPECT_TRUE(gWorldFilePath.empty());
    EXPECT_TRUE(gMainFrame->windowTitle().startsWith(QStringLiteral("Untitled")));
    RunExitRoutines();
}

// "Don't display this dialog again" holds after a restart; Preferences
// turns the greeting back on.
TEST(Startup, DontShowSurvivesARestartAndPreferencesBringItBack) {
    GreetAgain();
    {
        DialogAnswers answers([](int32_t number, QWidget* d) {
            if (number != IDD_GETTING_STARTED) return;
            Click(d, IDC_START_BLANK);
            Click(d, IDC_START_DONT_SHOW);
            Click(d, IDOK);
        });
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        PassesUntil([&] { return gModeCode == uint32_t(MODE_WORLD_EDITOR) && !answers.shown.empty(); });
        EXPECT_EQ(answers.shown, std::vector<int32_t>{IDD_GETTING_STARTED});
        app.ExitInstance();
        RunExitRoutines();
    }
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kNoInitialDialog, 0), 1u);
    gShowGettingStartedOnce = 1;
    {
        DialogAnswers answers([](int32_t number, QWidget* d) {
            // Preferences: the greeting's box is off; turn it on.
            if (number != IDD_PREFERENCES) return;
            EXPECT_FALSE(Ctl<QCheckBox>(d, IDC_PREF_GETTING_STARTED)->isChecked());
            Click(d, IDC_PREF_GETTING_STARTED);
            Click(d, IDOK);
        });
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        PassesUntil([&] { return gModeCode == uint32_t(MODE_WORLD_EDITOR); });
        Passes(5);
        EXPECT_TRUE(answers.shown.empty());  // not greeted
        QAction* prefs = EnabledMenuItem(ID_PREFERENCES);
        ASSERT_NE(prefs, nullptr);
        prefs->trigger();
        EXPECT_EQ(answers.shown, std::vector<int32_t>{IDD_PREFERENCES});
        app.ExitInstance();
        RunExitRoutines();
    }
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kNoInitialDialog, 1), 0u);
    WriteSettingInt(kPreferencesSection, kNoInitialDialog, 1);
}

// Each preference the dialog changes is written, read back after a restart
// and shown again; Apply Texture is the texture mapping's Alt-only switch.
TEST(Startup, PreferencesAreKeptAcrossARestart) {
    gTextureMappingAltOnly = 0;
    for (const char* name : {kNoAutosoundsDlg, kNoPropertiesDlg}) WriteSettingInt(kPreferencesSection, name, 0);
    {
        DialogAnswers answers([](int32_t number, QWidget* d) {
            if (number != IDD_PREFERENCES) return;
            for (int32_t id : {IDC_PREF_APPLY_TEXTURE, IDC_PREF_APPLY_AUTOSOUND, IDC_PREF_PROPERTIES}) {
                EXPECT_TRUE(Ctl<QCheckBox>(d, id)->isChecked()) << id;
                Click(d, id);
            }
            Click(d, IDOK);
        });
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        StayInTheViewer();
        Passes(2);
        ShowMenus();
        MenuAction(ID_PREFERENCES)->trigger();
        EXPECT_EQ(answers.shown, std::vector<int32_t>{IDD_PREFERENCES});
        EXPECT_EQ(gTextureMappingAltOnly, 1);
        app.ExitInstance();
        RunExitRoutines();
    }
    gTextureMappingAltOnly = 0;
    QStringList unchecked;
    DialogAnswers answers([&](int32_t number, QWidget* d) {
        if (number != IDD_PREFERENCES) return;
        for (int32_t id : {IDC_PREF_GETTING_STARTED, IDC_PREF_APPLY_TEXTURE, IDC_PREF_APPLY_AUTOSOUND, IDC_PREF_PROPERTIES})
            if (!Ctl<QCheckBox>(d, id)->isChecked()) unchecked << Ctl<QCheckBox>(d, id)->text();
        Click(d, IDCANCEL);
    });
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    EXPECT_EQ(gTextureMappingAltOnly, 1);  // read back at the start
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kNoAutosoundsDlg, 0), 1u);
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kNoPropertiesDlg, 0), 1u);
    ShowMenus();
    MenuAction(ID_PREFERENCES)->trigger();
    EXPECT_EQ(unchecked, (QStringList{"&Getting Started", "Apply &Texture", "Apply &Autosound", "&Properties"}));
    gTextureMappingAltOnly = 0;
    RunExitRoutines();
}

TEST(Startup, AboutShowsTheVersion) {
    QString version;
    DialogAnswers answers([&](int32_t number, QWidget* d) {
        if (number != IDD_ABOUT) return;
        version = Ctl<QLabel>(d, IDC_ABOUT_VERSION)->text();
        Click(d, IDOK);
    });
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    QAction* about = EnabledMenuItem(ID_APP_ABOUT);
    ASSERT_NE(about, nullptr);
    about->trigger();
    EXPECT_TRUE(version.startsWith(QStringLiteral("Halvorcast 3D Fablewick Version 5.50 (Build 4018)\n"))) << version.toStdString();
    RunExitRoutines();
}

// Dragging the pads of the default world's move bar: 40 pixels up on the
// middle pad climbs by (38 / 2) << 6 = 1216 a poll; 40 pixels right on the
// left pad turns by (38 / 2) << 3 = 152 a poll; nothing once released.
TEST(Startup, MoveBarDragsMoveTheCamera) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->resize(800, 600);
    QApplication::processEvents();
    Passes(3);
    CMoveBarWidget* bar = nullptr;
    for (QWidget* w : gMainFrame->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<CMoveBarWidget*>(w)) bar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->width(), 430);
    ASSERT_EQ(gMoveBarArt.mode, 0);

    auto drag = [&](int32_t pad, QPoint by, int axis, bool angle, int32_t step) {
        const QPoint at(gMoveBarArt.x[size_t(pad)] + kMoveBarButtonWidths[size_t(pad)] / 2, 21);
        const int32_t before = angle ? CameraAngle(axis) : CameraOffset(axis);
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QTest::mouseMove(bar, at + by);
        // One drag step a frame while the pad is held.
        const uint32_t frames = ViewStepFrames();
        Passes(5);
        const int32_t steps = int32_t(ViewStepFrames() - frames);
        const int32_t after = angle ? CameraAngle(axis) : CameraOffset(axis);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at + by);
        Passes(3);
        const int32_t released = angle ? CameraAngle(axis) : CameraOffset(axis);
        const int32_t moved = angle ? int16_t(uint16_t(after - before)) : after - before;
        EXPECT_GT(steps, 0);
        EXPECT_EQ(moved, steps * step);
        EXPECT_EQ(released, after);
    };
    drag(MOVEBAR_PAD_SLIDE, QPoint(0, -40), 1, false, 1216);
    drag(MOVEBAR_PAD_MOVE, QPoint(40, 0), 1, true, -152);
    EXPECT_EQ(CurrentMoveBar()->dragging, 0);
    RunExitRoutines();
}
