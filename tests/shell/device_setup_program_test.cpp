// The device setup sheet in the Qt program as a user reaches it: View >
// Devices... in the viewer opens "3D Fablewick Setup" on its Devices page.
// The user turns the sound device off, sets the Display page's angular step,
// installs a device from an information file with "&Add", ticks "&Save
// settings" and presses OK; the program started again lists the new device
// and keeps the sound device off. A second run checks that the Display page
// refuses to be left with a value out of range and that Cancel stores
// nothing. With FW_SHOT_FILE set (the test run under Xvfb) the Devices page
// is photographed with ImageMagick's import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/start/engine_start.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/device_setup.h"
#include "shell/core/dialog_framework.h"
#include "shell/device_setup_sheet.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

template <typename W>
W* Ctl(QWidget* in, int32_t id) {
    return in->findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

// The user: each step runs once its window is the one in front and says
// whether it is done; alerts are read and answered (Escape: OK) on the way.
struct User {
    std::vector<std::function<bool(QWidget*)>> steps;
    std::vector<std::string> alerts;
    size_t next = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (w->objectName() == QStringLiteral("dlg177")) {
                if (auto* text = Ctl<QLabel>(w, 1008)) alerts.push_back(text->text().toStdString());
                QMetaObject::invokeMethod(w, "reject", Qt::DirectConnection);
                return;
            }
            if (next < steps.size() && steps[next](w)) ++next;
        });
        timer.start(20);
    }
};

QStringList Rows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

// Runs an action that may open a modal window after the user's tick has
// returned (a window opened inside the tick would stop the ticks).
void Later(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

bool IsSheet(QWidget* w) { return w == gDeviceSetupSheet; }

void OpenDeviceSetup() {
    QAction* item = EnabledMenuItem(ID_DEVICE_SETUP);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Passes(3);
}

}  // namespace

TEST(DeviceSetupProgram, ChangesMadeInTheSheetAreThereAfterRestart) {
    UserDataHome data;
    ShippedHome home;
    TempDir package;
    std::filesystem::copy_file(BuildDataDir() + "/../testdev/FWTEST.DEV", package.file("FWTEST.DEV"));
    std::ofstream(package.file("fwtest.inf")) << "FWTEST.DEV\n\n9\n7\n2 5 6\n";
    setenv("SDL_AUDIODRIVER", "none", 1);
    QStringList shown;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        StayInTheViewer();
        gMainFrame->resize(800, 600);
        gMainFrame->show();
        Passes(2);
        User user;
        user.steps = {
            [&](QWidget* w) {  // the Devices page: sound off
                if (!IsSheet(w)) return false;
                auto* list = Ctl<QListWidget>(w, IDC_DEVICE_LIST);
                shown = Rows(list);
                list->setCurrentRow(4);
                Ctl<QPushButton>(w, IDC_DEVICE_DISABLE)->click();
                return true;
            },
            [&](QWidget* w) {  // "&Add" and the .inf
                if (!IsSheet(w)) return false;
                ShootScreen();
                Later([w] { Ctl<QPushButton>(w, IDC_DEVICE_ADD)->click(); });
                return true;
            },
            [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog) return false;
                TypeFileChoice(dialog, QString::fromStdString(package.file("fwtest.inf")));
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                return true;
            },
            [&](QWidget* w) {  // the Display page, "Save settings", OK
                if (!IsSheet(w)) return false;
                gDeviceSetupSheet->Tabs()->setCurrentIndex(kDisplayPageIndex);
                QApplication::processEvents();
                Ctl<QLineEdit>(w, IDC_ANGLE_EDIT)->setText(QStringLiteral("45"));
                // Every label's "&" is a mnemonic (a label shows it only with a buddy), not a character shown.
                for (QLabel* label : gDeviceSetupSheet->displayPage->findChildren<QLabel*>())
                    if (label->text().contains(QLatin1Char('&')))
                        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString() << " shows its &";
                Ctl<QCheckBox>(gDeviceSetupSheet->displayPage, IDC_SAVE_SETTINGS)->click();
                Later([w] { Ctl<QPushButton>(w, IDOK)->click(); });
                return true;
            },
        };
        OpenDeviceSetup();
        EXPECT_EQ(user.next, user.steps.size());
        EXPECT_EQ(shown, (QStringList{"Keyboard:    \tKeyboard        \tEnabled", "Pointing:    \tPointer         \tEnabled",
                                      "Display:     \tSoftware display\tEnabled", "Timing:      \tMonotonic timer \tEnabled",
                                      "Sound:       \tSound           \tEnabled"}));
        EXPECT_EQ(user.alerts, (std::vector<std::string>{Msg(2629)}));
        // Applied at once: the sound class has no device, the step is the new one.
        EXPECT_EQ(gSoundDeviceCount, 0);
        EXPECT_EQ(gDefaultTurnStep, 8192);
        EXPECT_FALSE(gDirtyFlags & CHUNKBIT_PREFERENCES) << "saved";
        // The library went into the user's own folder, not the program's.
        EXPECT_TRUE(std::filesystem::exists(SettingsUserDataFolder() + "FWTEST.DEV"));
        EXPECT_FALSE(std::filesystem::exists(home.file("FWTEST.DEV")));
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->show();
    Passes(2);
    const int16_t turnStep = gDefaultTurnStep;
    User user;
    user.steps = {
        [&](QWidget* w) {
            if (!IsSheet(w)) return false;
            shown = Rows(Ctl<QListWidget>(w, IDC_DEVICE_LIST));
            // A value out of range keeps the user on the Display page.
            gDeviceSetupSheet->Tabs()->setCurrentIndex(kDisplayPageIndex);
            QApplication::processEvents();
            Ctl<QLineEdit>(w, IDC_ANGLE_EDIT)->setText(QStringLiteral("90.5"));
            Later([] { gDeviceSetupSheet->Tabs()->setCurrentIndex(kDevicesPageIndex); });
            return true;
        },
        [&](QWidget* w) {
            if (!IsSheet(w)) return false;
            EXPECT_EQ(gDeviceSetupSheet->Tabs()->currentIndex(), kDisplayPageIndex);
            Ctl<QLineEdit>(w, IDC_ANGLE_EDIT)->setText(QStringLiteral("30"));
            Later([w] { Ctl<QPushButton>(w, IDCANCEL)->click(); });
            return true;
        },
    };
    OpenDeviceSetup();
    EXPECT_EQ(user.next, user.steps.size());
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[4], "Sound:       \tSound           \tDisabled");
    EXPECT_EQ(shown[5], "Serial:      \tTest device     \tDisabled");
    EXPECT_EQ(user.alerts, (std::vector<std::string>{kValuesOutOfRangeText}));
    EXPECT_EQ(gDefaultTurnStep, turnStep) << "Cancel stores nothing";
    EXPECT_EQ(gSoundDeviceCount, 0);
    RunExitRoutines();
    unsetenv("SDL_AUDIODRIVER");
}
